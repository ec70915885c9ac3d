// The call-trace records that differ in this driver; every other export's
// record is the first-core driver's catalogue. Records read fields through
// the records' own layout (8-byte pointers) and never dump beyond what the
// export accepts.
#include "pod.h"
#include "podevn.h"

#include <ctrc.h>
#include <exdrv.h>
#include <ctrc.h>

#include <algorithm>
#include <cstring>

namespace {

// A null address gives a zeroed T instead of a read, so the record functions can log fields of a
// missing argument as 0. The memcpy lets the address be unaligned.
template <typename T> T valueAt(uintptr_t a) {
    T v{};
    if (a) std::memcpy(&v, reinterpret_cast<const void*>(a), sizeof v);
    return v;
}

const void* at(uintptr_t a) {
    return reinterpret_cast<const void*>(a);
}

// The most data words ex_socunitinfo2 takes or gives for TYPE.
uint16_t unitWords(uint16_t type) {
    // A type not listed yields 0, so socunitRecord dumps no data words for it.
    switch (type) {
    case 0x100:
        return 3;
    case 0x111:
        return 2;
    case 0x140:
        return 4;
    case 0x141:
        return 5;
    case 0x202:
    case 0x205:
        return 16;
    case 0x200:
    case 0x203:
    case 0x8000:
        return 1;
    case 0x201:
    case 0x204:
        return 0x3FFF;
    default:
        return 0;
    }
}

// Unit 0x100's three identification words are written as 0.
void socunitRecord(const FrameCall& c) {
    // The count is logged as the caller passed it, while the dump is cut to the type's limit:
    // count 10 with type 0x111 gives 10 in field 384 and two words in field 316.
    const uint16_t type = uint16_t(c.a[1]);
    ctrc_value(314, 2, uint16_t(c.a[0]));
    ctrc_value(315, 2, type);
    const uint16_t count = valueAt<uint16_t>(c.a[2]);
    ctrc_value(384, 2, count);
    const uint32_t n = std::min<uint32_t>(count, unitWords(type));
    if (type == 0x100) {
        // The three elements match unitWords(0x100), which caps n at 3; raising that limit without
        // enlarging this array would read past its end.
        const uint32_t zero[3] = {};
        ctrc_block(316, 196, zero, n);
    } else {
        ctrc_block(316, 196, at(c.a[3]), c.a[3] ? n : 0);
    }
}

// The id count comes from the caller's record, so the dump is capped at 20; a null id list dumps
// nothing.
void stubRecord(const FrameCall& c) {
    ctrc_value(192, 2, uint16_t(c.a[0]));
    ctrc_value(193, 2, uint16_t(c.a[1]));
    const PodStubRec r = valueAt<PodStubRec>(c.a[2]);
    ctrc_block(194, 130, r.ids, r.ids ? std::min<uint32_t>(r.count, 20) : 0);
    ctrc_value(195, 4, r.addr);
}

// Both counts are logged uncut and the lists are capped, at 20 event ids and 100 items. With 150
// items, field 415 holds 150 and 100 triples follow.
void dmmRecord(const FrameCall& c) {
    ctrc_value(411, 2, uint16_t(c.a[0]));
    ctrc_value(412, 2, uint16_t(c.a[1]));
    const uint16_t events = valueAt<uint16_t>(c.a[2]);
    ctrc_value(413, 2, events);
    ctrc_block(414, 130, at(c.a[3]), c.a[3] ? std::min<uint32_t>(events, 20) : 0);
    const uint16_t items = valueAt<uint16_t>(c.a[4]);
    ctrc_value(415, 2, items);
    // Without an item list the record ends here, even when the item count above is not 0.
    if (!c.a[5]) return;
    const auto* it = static_cast<const uint8_t*>(at(c.a[5]));
    for (uint16_t i = 0; i < std::min<uint16_t>(items, 100); ++i) {
        uint32_t w[3];
        // An item is 12 bytes, three 32-bit words; item 2 starts at byte 24. Copying avoids any
        // alignment demand on the caller's list.
        std::memcpy(w, it + 12u * i, sizeof w);
        ctrc_value(416, 4, w[0]);
        ctrc_value(417, 4, w[1]);
        ctrc_value(418, 4, w[2]);
    }
}

void setenvRecord(const FrameCall& c) {
    ctrc_value(78, 2, uint16_t(c.a[0]));
    // A null argument leaves the copy zeroed, so the five fields are still written.
    const ExEnv e = valueAt<ExEnv>(c.a[1]);
    ctrc_value(79, 2, e.trcmem_size);
    ctrc_value(80, 2, e.btrcmem_size);
    ctrc_value(81, 1, e.brk_mode);
    ctrc_value(82, 1, e.flsafe_sw);
    ctrc_value(83, 1, e.trcp_bksw);
}

// ex_trcsnap2: the lists at most as long as a snapshot takes; the SFR
// addresses are 32-bit words.
void snapRecord(const FrameCall& c) {
    ctrc_value(221, 2, uint16_t(c.a[0]));
    ctrc_value(222, 2, uint16_t(c.a[1]));
    const ExTrcSnap r = valueAt<ExTrcSnap>(c.a[2]);
    uint32_t events = 0;
    // The list ends at a zero id or after 20 entries: 5, 9, 0 counts as 2. The null and bound
    // tests stand before the read so that a 21st entry is not touched.
    while (r.event_list && events < 20 &&
           valueAt<uint16_t>(reinterpret_cast<uintptr_t>(r.event_list + events)))
        ++events;
    ctrc_block(223, 130, r.event_list, events);
    // A null array dumps no elements, though its count is still logged beside it.
    const auto upTo16 = [](const void* p, uint16_t n) { return p ? std::min<uint32_t>(n, 16) : 0; };
    ctrc_value(224, 2, r.regs);
    ctrc_block(225, 130, r.reg_ids, upTo16(r.reg_ids, r.regs));
    ctrc_value(226, 2, r.sfrs);
    ctrc_block(227, 132, r.sfr_addrs, upTo16(r.sfr_addrs, r.sfrs));
    ctrc_block(228, 129, r.sfr_sizes, upTo16(r.sfr_sizes, r.sfrs));
    ctrc_value(229, 2, r.areas);
    ctrc_block(230, 129, r.widths, upTo16(r.widths, r.areas));
    ctrc_block(231, 132, r.starts, upTo16(r.starts, r.areas));
    ctrc_block(232, 132, r.ends, upTo16(r.ends, r.areas));
}

// A value of WIDTH bytes at BASE + OFF (0 without a record).
uint32_t fieldOf(uintptr_t base, uint32_t off, int width) {
    uint32_t v = 0;
    // The bytes land in the low end of v on a little-endian host, so WIDTH must not exceed 4.
    if (base) std::memcpy(&v, reinterpret_cast<const uint8_t*>(base) + off, size_t(width));
    return v;
}
void word(uint16_t id, uintptr_t base, uint32_t off) {
    ctrc_value(id, 2, fieldOf(base, off, 2));
}
// A text of at most N bytes at BASE + OFF, cut at N.
void textOf(uint16_t id, uintptr_t base, uint32_t off, uint32_t n) {
    // The 29th byte stays 0, which terminates a source that fills all 28 bytes.
    char t[29] = {};
    if (base) std::memcpy(t, reinterpret_cast<const uint8_t*>(base) + off, std::min<size_t>(n, 28));
    ctrc_block(id, CTRC_TEXT, t, 0);
}

// ex_initexec: the first-core record without field 410.
void initexecRecord(const FrameCall& c) {
    ctrc_value(86, 2, uint16_t(c.a[1]));
    const ExInitInf i = valueAt<ExInitInf>(c.a[2]);
    // Tells a missing record from one with an empty text: the former passes null for field 95, not
    // the zeroed copy's member.
    const bool has = c.a[2] != 0;
    ctrc_block(87, CTRC_TEXT, nullptr, 0);
    ctrc_value(88, 2, i.data_num);
    ctrc_value(89, 1, i.vdd_mode);
    ctrc_value(90, 1, i.clk_mode);
    ctrc_value(91, 1, i.pin_mode);
    // mask_fg is split: its low byte goes here and its upper half to field 281. 0x00120001 gives 1
    // here and 0x12 there; bits 8 to 15 are not logged.
    ctrc_value(92, 1, uint8_t(i.mask_fg));
    ctrc_value(93, 1, i.mode2);
    ctrc_block(95, CTRC_TEXT, has ? i.devfile_inf : nullptr, 0);
    ctrc_value(281, 2, uint16_t(i.mask_fg >> 16));
    ctrc_value(282, 2, uint16_t(i.sel_fg >> 16));
}

// ex_regread: all registers (0xFFFF) are 7 here.
void regreadRecord(const FrameCall& c) {
    const uint16_t count = uint16_t(c.a[1]);
    ctrc_value(139, 2, uint16_t(c.a[0]));
    ctrc_value(140, 2, count);
    // For 0xFFFF there is no id list to log, so just the 7 values are dumped; other counts are
    // capped at 64 for ids and values alike.
    const uint32_t n = count == 0xFFFF ? 7 : std::min<uint32_t>(count, 64);
    if (count != 0xFFFF) ctrc_block(141, 130, at(c.a[2]), n);
    ctrc_block(142, 132, at(c.a[3]), n);
}

// After the common head come six words from offset 50, then four groups of four from offset 62
// that reuse ids 380 to 383, and a last word at 94 under 380. Group 1, word 2 is id 382 at 62 + 8
// + 4 = 74.
void boardinfoRecord(uintptr_t b) {
    ctrc_board_head(b);
    for (uint16_t i = 0; i < 6; ++i)
        word(uint16_t(378 + i), b, 50u + 2u * i);
    for (uint32_t g = 0; g < 4; ++g)
        for (uint16_t i = 0; i < 4; ++i)
            word(uint16_t(380 + i), b, 62u + 8u * g + 2u * i);
    word(380, b, 94);
}

// The layout is a 28-byte text followed by the board head, so words 78 and 80 are
// boardinfoRecord's 50 and 52 shifted by 28. The null test on r + 28 keeps a missing record from
// turning into address 28.
void boardinfo2Record(uintptr_t r) {
    textOf(419, r, 0, 28);
    ctrc_board_head(r ? r + 28 : 0);
    word(378, r, 78);
    word(379, r, 80);
    for (uint32_t e = 0; e < 9; ++e) {
        const uint32_t off = 84 + 8 * e;
        // Entries 0 to 3 are written even when zero; entries 4 to 8 need a nonzero first word.
        // With a null record fieldOf gives 0, so these five are skipped.
        if (e >= 4 && !fieldOf(r, off, 2)) continue;
        for (uint16_t i = 0; i < 3; ++i)
            word(uint16_t(381 + i), r, off + 2u * i);
    }
    const BoardInfo2* b = static_cast<const BoardInfo2*>(at(r));
    ctrc_block(420, CTRC_TEXT, b ? b->devfile : nullptr, 0);
    for (int i = 0; b && i < 9; ++i) {
        if (i >= 4 && !b->pins[i].name[0]) continue;
        // The source name may fill its 12 bytes without a terminator; the 13th byte here supplies
        // it.
        char name[13] = {};
        std::memcpy(name, b->pins[i].name, 12);
        ctrc_block(421, CTRC_TEXT, name, 0);
        ctrc_value(422, 4, b->pins[i].value);
    }
}

// Decides whether this driver writes the record itself, and yields the trace class and the code to
// log it under. A false result sends the call to the first-core record. A code added here also
// needs a case in pod_trace_record, or its record has no fields.
bool own(uint8_t code, uint16_t* cls, uint8_t* as) {
    *as = code;
    switch (code) {
    case 2:
    case 6:
    case 104:
    case 106:
    case 113:
        *cls = CTRC_SESSION;
        return true;
    case 9:
        *cls = CTRC_ALL;
        return true;
    case podcode::ex_stubset2:
    case 73:
    case podcode::ex_trcsnap2:
        *cls = CTRC_TRACE;
        return true;
    case 120: // under ex_evnintgcond's code
        *cls = CTRC_EVENTS;
        *as = 23;
        return true;
    case podcode::ex_setdmm2:
        *cls = CTRC_EXEC;
        return true;
    case 18:
        *cls = CTRC_REGS;
        return true;
    case 100:
    case 101:
    case podcode::ex_ccmread:
    case podcode::ex_ccmclear:
        *cls = CTRC_MEMORY;
        *as = code == podcode::ex_ccmread    ? podcode::ex_rrmread
              : code == podcode::ex_ccmclear ? podcode::ex_rrmclear
                                             : code;
        return true;
    default:
        return false;
    }
}

} // namespace

// Runs after the call, since it takes the result. The class is tested before any argument is
// dereferenced, so a disabled class costs no reads.
void pod_trace_record(const FrameCall& c, int32_t result) {
    uint16_t cls = 0;
    uint8_t as = c.code;
    if (!own(c.code, &cls, &as)) {
        ctrc_call_record(c, result);
        return;
    }
    if (!ctrc_enabled(cls)) return;
    // The restart precedes ctrc_begin so that the opening call's record is begun after it; with
    // the session class disabled no restart happens.
    if (c.code == 2) ctrc_restart(); // a new session's trace
    ctrc_begin(as, result);
    // Selects by the real code, not by the logged one: code 120 is logged as 23, and the two ccm
    // calls under the rrm codes.
    switch (c.code) {
    case 2:
        initexecRecord(c);
        break;
    case 6:
        setenvRecord(c);
        break;
    case 18:
        regreadRecord(c);
        break;
    case 104:
        boardinfoRecord(c.a[0]);
        break;
    case 113:
        boardinfo2Record(c.a[0]);
        break;
    case 106:
        socunitRecord(c);
        break;
    case podcode::ex_stubset2:
        stubRecord(c);
        break;
    case podcode::ex_setdmm2:
        dmmRecord(c);
        break;
    case 100:
    case podcode::ex_ccmread:
        ctrc_rrm_fields(c, true, 0x10000);
        break;
    case 101:
    case podcode::ex_ccmclear:
        ctrc_rrm_fields(c, false, 0);
        break;
    case 73: // the rate is a 16-bit value here
        ctrc_trcrate_fields(c, 2);
        break;
    case 120:
        ctrc_evnintg_fields(c, true);
        break;
    case podcode::ex_trcsnap2:
        snapRecord(c);
        break;
    default: // ex_stkmapping: no fields
        break;
    }
    ctrc_end();
}

namespace pod {

int32_t Debug1(uint32_t a, uint32_t b, uint32_t c, const char* d) {
    // Keeps the low 16 bits, so a result of -1 reaches the caller as 65535.
    return int32_t(ctrc_debug1(HWND(uintptr_t(a)), b, c, d) & 0xFFFF);
}

// Both arguments are accepted and ignored.
int32_t Debug2(uintptr_t, uintptr_t) {
    return ctrc_debug2();
}

int32_t Debug3(uint32_t a, uint32_t b, char* c, uint32_t d) {
    return ctrc_debug3(a, b, c, d);
}

} // namespace pod
