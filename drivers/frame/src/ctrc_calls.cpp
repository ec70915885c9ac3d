// The call-trace records of the export calls, written by every driver for
// the exports they share.
#include <ctrc.h>
#include <drvframe.h>
#include <exdrv.h>
#include <frame_exports.h>

#include <array>
#include <cstring>

namespace {

// At most the registers, SFR items and breaks that one record lists.
constexpr uint32_t kMaxRegs = 64, kMaxItems = 64;

// Turns the raw arguments of an export call into one trace record. ctrc_call_record looks up the
// class of the call's code, asks ctrc_enabled whether to record, and then wraps fields between
// ctrc_begin and ctrc_end. fields picks the layout by code and reads the caller's structures
// through pointers held as integers, mostly by byte offset; codes it does not list go to
// ctrc_catalogue_fields. The helpers at, valueAt and textAt turn a null pointer into zeros or
// empty text, so many records keep their shape without a structure.
template <typename T> const T* ptr(uintptr_t a) {
    return reinterpret_cast<const T*>(a);
}

// Copies the bytes, so the address may be unaligned; a null address gives a zero value.
template <typename T> T valueAt(uintptr_t a) {
    T v{};
    if (a) std::memcpy(&v, ptr<void>(a), sizeof v);
    return v;
}

// Unit of a memory record's count: by the access size code.
uint32_t unitOf(uint16_t accSize) {
    return accSize == 1 ? 2 : accSize == 2 ? 4 : 1;
}

// The class of each first-core code (0 for codes without an export there).
constexpr std::array<uint16_t, 256> kClassOf = [] {
    std::array<uint16_t, 256> t{};
    struct Row {
        uint8_t code;
        uint16_t cls;
    };
    // The table is filled at compile time from the export list. Rows marked kExNone are skipped,
    // and codes without a row keep class 0, which ctrc_call_record does not record.
    constexpr Row rows[] = {
#define CTRC_CLASS_OF(name, code, pod, cls) {code, cls},
        FRAME_EXPORT_CODES(CTRC_CLASS_OF)
#undef CTRC_CLASS_OF
    };
    for (const Row& r : rows)
        if (r.code != kExNone) t[r.code] = r.cls;
    return t;
}();

uint16_t classOf(uint8_t code) {
    return kClassOf[code];
}

// A value of WIDTH bytes at BASE + OFF (0 without a record).
uint32_t at(uintptr_t base, uint32_t off, int width) {
    // Starts from zero, so a width of 1 or 2 fills just the low bytes. Width must not exceed 4,
    // the size of v.
    uint32_t v = 0;
    if (base) std::memcpy(&v, ptr<uint8_t>(base) + off, size_t(width));
    return v;
}
void fieldAt(uint16_t id, int width, uintptr_t base, uint32_t off) {
    ctrc_value(id, width, at(base, off, width));
}
// A text of at most N bytes at BASE + OFF (null or unterminated records cut).
void textAt(uint16_t id, uintptr_t base, uint32_t off, uint32_t n) {
    // The zeroed buffer keeps at least one byte free: 48 bytes leave a zero at t[48], and 64 or
    // more are cut to 63. A field without a terminator thus still ends.
    char t[64] = {};
    if (base) std::memcpy(t, ptr<uint8_t>(base) + off, n < sizeof t ? n : sizeof t - 1);
    ctrc_block(id, CTRC_TEXT, t, 0);
}

// Four texts of 48 bytes at offsets 0, 48, 96 and 144 get ids 155 to 158. The rest follows the
// table, whose order is that of the ids, not of the offsets.
void envRecord(uintptr_t e) {
    for (uint16_t i = 0; i < 4; ++i)
        textAt(uint16_t(155 + i), e, 48u * i, 48);
    struct F {
        uint16_t id;
        int width;
        uint32_t off;
    };
    static const F kFields[] = {{159, 1, 260}, {160, 1, 261}, {161, 1, 262}, {162, 2, 240},
                                {163, 1, 264}, {164, 2, 244}, {165, 1, 265}, {166, 2, 250},
                                {167, 2, 252}, {168, 2, 254}, {169, 2, 256}};
    for (const F& f : kFields)
        fieldAt(f.id, f.width, e, f.off);
}

// The board record's fields from BASE (ex_boardinfo, and ex_boardinfo2 at 28).
void boardFields(uintptr_t b) {
    ctrc_board_head(b);
    for (uint16_t i = 0; i < 6; ++i)
        fieldAt(uint16_t(378 + i), 2, b, 50u + 2u * i);
    // Eight entries of 8 bytes from offset 64; one whose first halfword is 0 is skipped. Their ids
    // 381 to 383 are the same as those of the last three halfwords above, so a reader has to tell
    // them apart by order.
    for (uint32_t k = 0; k < 8 && b; ++k) {
        const uint32_t e = 64 + 8 * k;
        if (at(b, e, 2) == 0) continue;
        fieldAt(381, 2, b, e);
        fieldAt(382, 2, b, e + 2);
        fieldAt(383, 2, b, e + 4);
    }
}

void boardInfo2Record(uintptr_t r) {
    textAt(419, r, 0, 28);
    // A null record must stay 0: adding 28 to it would give an address that passes the null checks
    // in at and textAt.
    boardFields(r ? r + 28 : 0);
    const auto* rec = ptr<BoardInfo2>(r);
    ctrc_block(420, CTRC_TEXT, rec ? rec->devfile : nullptr, 0);
    for (int i = 0; rec && i < 9; ++i) {
        // The first two pins are recorded even without a name, the other seven only with one.
        if (i >= 2 && !rec->pins[i].name[0]) continue;
        // The name field may use all 12 bytes, so the copy gets a thirteenth for the zero.
        char name[13] = {};
        std::memcpy(name, rec->pins[i].name, 12);
        ctrc_block(421, CTRC_TEXT, name, 0);
        ctrc_value(422, 4, rec->pins[i].value);
    }
}

// Unit 0x100's three ID words are recorded as 0.
void unitRecord(const FrameCall& c, int32_t result) {
    const uint16_t fn = uint16_t(c.a[0]), unit = uint16_t(c.a[1]);
    ctrc_value(314, 2, fn);
    ctrc_value(315, 2, unit);
    // A successful EX_REF call ends here with just the two arguments; count and words are not
    // recorded.
    if (fn == EX_REF && result == 0) return;
    const uint16_t count = valueAt<uint16_t>(c.a[2]);
    ctrc_value(384, 2, count);
    uint32_t w[16] = {};
    // The count above is recorded as passed, but no more than 16 words are copied, the size of w.
    // A null data pointer leaves them zero.
    const uint32_t n = count < 16 ? count : 16;
    if (c.a[3]) std::memcpy(w, ptr<uint32_t>(c.a[3]), 4 * n);
    if (unit == 0x100)
        for (uint32_t i = 1; i < 4 && i < n; ++i)
            w[i] = 0;
    ctrc_block(316, 196, w, n);
}

void sfrRecord(const FrameCall& c) {
    const bool read = c.code == excode::ex_sfrread;
    const uint16_t count = uint16_t(c.a[2]); // the second argument is the check flag
    ctrc_value(147, 2, uint16_t(c.a[0]));
    ctrc_value(read ? 148 : 149, 2, uint16_t(c.a[1]));
    ctrc_value(150, 2, count);
    for (uint32_t i = 0; c.a[3] && i < count && i < kMaxItems; ++i) {
        // Items are 14 bytes apart with 4-byte fields at offsets 2, 6 and 10, so they are
        // unaligned and have to go through fieldAt's byte copy.
        const uintptr_t item = c.a[3] + 14 * uintptr_t(i);
        fieldAt(151, 2, item, 0);
        fieldAt(152, 4, item, 2);
        fieldAt(153, 4, item, 6);
        fieldAt(154, 4, item, 10);
    }
}

// The structure is six 4-byte words at offsets 0 to 20, then eight halfwords at 24 to 38. The ids
// come from tables because they do not run in sequence.
void evncond2Record(const FrameCall& c) {
    ctrc_value(24, 2, uint16_t(c.a[0]));
    ctrc_value(25, 2, uint16_t(c.a[1]));
    const uintptr_t r = c.a[2];
    const uint16_t words[] = {26, 27, 28, 391, 392, 30};
    for (uint32_t i = 0; i < 6; ++i)
        fieldAt(words[i], 4, r, 4 * i);
    const uint16_t halves[] = {31, 32, 393, 394, 34, 35, 395, 36};
    for (uint32_t i = 0; i < 8; ++i)
        fieldAt(halves[i], 2, r, 24 + 2 * i);
}

// Records c.before as the count and also uses it to bound the items, which are 12 bytes apart.
// Function 3 has no item list in its record.
void swbrkRecord(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]);
    ctrc_value(51, 2, fn);
    ctrc_value(52, 2, c.before);
    if (fn == 3) return;
    for (uint32_t i = 0; c.a[2] && i < c.before && i < kMaxItems; ++i) {
        const uintptr_t item = c.a[2] + 12 * uintptr_t(i);
        fieldAt(53, 2, item, 0);
        fieldAt(54, 2, item, 2);
        fieldAt(55, 4, item, 4);
        ctrc_block(56, 129, ptr<uint8_t>(item) + 8, 2);
    }
}

// A null request leaves the record with its header only. Data lengths are passed in full, since
// ctrc_block does the cutting at the shared limit.
void memRecord(uint8_t code, const ExMemReq* r) {
    if (!r) return;
    const uint32_t unit = unitOf(r->acc_size);
    const void* data = r->data;
    switch (code) {
    case excode::ex_memread:
        ctrc_value(116, 1, r->mode);
        ctrc_value(117, 4, r->addr);
        ctrc_value(118, 4, r->number);
        ctrc_value(119, 2, r->acc_size);
        // The number is used directly as a byte count, without the access size unit that the
        // write, fill and search records apply.
        ctrc_block(120, 193, data, r->number);
        break;
    case excode::ex_memwrite:
    case excode::ex_memfill: {
        // Write and fill share one layout under different ids; only fill adds the number field.
        const bool fill = code == excode::ex_memfill;
        ctrc_value(fill ? 317 : 129, 1, r->mode);
        ctrc_value(fill ? 109 : 130, 4, r->addr);
        ctrc_value(fill ? 110 : 131, 4, r->addr2);
        if (fill) ctrc_value(111, 4, r->number);
        ctrc_value(fill ? 112 : 132, 2, r->acc_size);
        // The count is in access units: size code 2 means 4 bytes, so a count of 3 records 12
        // bytes.
        ctrc_block(fill ? 113 : 133, 129, data, unit * r->count);
        ctrc_value(fill ? 114 : 134, 2, r->count);
        ctrc_value(fill ? 115 : 135, 2, r->verify);
        break;
    }
    case excode::ex_memcopy:
        ctrc_value(103, 1, r->mode);
        ctrc_value(104, 4, r->addr);
        ctrc_value(105, 4, r->addr2);
        ctrc_value(106, 4, r->number);
        ctrc_value(107, 2, r->acc_size);
        ctrc_value(108, 2, r->verify);
        break;
    case excode::ex_memsearch:
        ctrc_value(121, 4, r->addr);
        ctrc_value(122, 4, r->addr2);
        ctrc_value(123, 4, r->number);
        ctrc_value(124, 2, r->acc_size);
        ctrc_block(125, 129, data, unit * r->count);
        ctrc_value(126, 2, r->count);
        ctrc_value(127, 1, r->result);
        ctrc_value(128, 2, r->direction);
        break;
    case excode::ex_memcompare:
        ctrc_value(96, 4, r->addr);
        ctrc_value(97, 4, r->addr2);
        ctrc_value(98, 4, r->number);
        ctrc_value(99, 2, r->acc_size);
        // Each counted result takes 16 bytes here, whatever the access size is.
        ctrc_block(100, 193, data, 16 * uint32_t(r->count));
        ctrc_value(101, 2, r->count);
        ctrc_value(102, 1, r->result);
        break;
    }
}

void regRecord(const FrameCall& c) {
    const bool read = c.code == excode::ex_regread;
    const uint16_t count = uint16_t(c.a[1]);
    ctrc_value(read ? 139 : 143, 2, uint16_t(c.a[0]));
    ctrc_value(read ? 140 : 144, 2, count);
    // A count of 0xFFFF stands for 9 values here. Other counts stop at 64, whose 4-byte values
    // make 256 bytes and so just fit the section's initial limit.
    const uint32_t n = count == 0xFFFF ? 9 : count > kMaxRegs ? kMaxRegs : count;
    // A read with count 0xFFFF gets no register list in the record, only the values.
    if (!read || count != 0xFFFF) ctrc_block(read ? 141 : 145, 130, ptr<void>(c.a[2]), n);
    ctrc_block(read ? 142 : 146, 132, ptr<void>(c.a[3]), n);
}

// Each case must read the arguments with the types and order of its own export, because c.a holds
// plain integers that nothing checks.
void fields(const FrameCall& c, int32_t result) {
    switch (c.code) {
    case excode::ex_exit:
    case excode::ex_reset:
        ctrc_value(84, 2, uint16_t(c.a[0]));
        break;
    case excode::ex_initexec: {
        ctrc_value(86, 2, uint16_t(c.a[1]));
        const auto* i = ptr<ExInitInf>(c.a[2]);
        // Written as the text "(null)" in every case; c.a[0] is not read for this call.
        ctrc_block(87, CTRC_TEXT, nullptr, 0);
        ctrc_value(88, 2, i ? i->data_num : 0);
        ctrc_value(89, 1, i ? i->vdd_mode : 0);
        ctrc_value(90, 1, i ? i->clk_mode : 0);
        ctrc_value(410, 1, i ? i->reserved1 : 0);
        ctrc_value(91, 1, i ? i->pin_mode : 0);
        // mask_fg is split over two fields: 0x00120034 shows 34 here and 0012 under id 281. Bits 8
        // to 15 are not recorded.
        ctrc_value(92, 1, i ? uint8_t(i->mask_fg) : 0);
        ctrc_value(93, 1, i ? i->mode2 : 0);
        ctrc_block(95, CTRC_TEXT, i ? i->devfile_inf : nullptr, 0);
        ctrc_value(281, 2, i ? uint16_t(i->mask_fg >> 16) : 0);
        ctrc_value(282, 2, i ? uint16_t(i->sel_fg >> 16) : 0);
        break;
    }
    case excode::ex_getenv:
        envRecord(c.a[0]);
        break;
    case excode::ex_getstatus:
        for (uint16_t i = 0; i < 4; ++i)
            fieldAt(uint16_t(171 + i), 4, c.a[0], 4u * i);
        break;
    case excode::ex_setenv:
        ctrc_value(78, 2, uint16_t(c.a[0]));
        fieldAt(79, 2, c.a[1], 0);
        fieldAt(80, 2, c.a[1], 4);
        fieldAt(390, 1, c.a[1], 8);
        fieldAt(81, 1, c.a[1], 9);
        fieldAt(82, 1, c.a[1], 10);
        fieldAt(83, 1, c.a[1], 12);
        break;
    case excode::ex_mapping:
        fieldAt(71, 2, c.a[0], 0);
        fieldAt(72, 2, c.a[0], 2);
        fieldAt(73, 4, c.a[0], 4);
        fieldAt(74, 4, c.a[0], 8);
        break;
    case excode::ex_sfrread:
    case excode::ex_sfrwrite:
        sfrRecord(c);
        break;
    case excode::ex_run:
        ctrc_value(48, 1, uint8_t(c.a[0]));
        ctrc_value(49, 4, uint32_t(c.a[1]));
        ctrc_value(50, 4, uint32_t(c.a[2]));
        break;
    case excode::ex_step:
        ctrc_value(57, 1, uint8_t(c.a[0]));
        ctrc_value(58, 2, uint16_t(c.a[1]));
        for (uint16_t i = 0; i < 3; ++i)
            ctrc_value(uint16_t(59 + i), 4, uint32_t(c.a[2 + i]));
        break;
    case excode::ex_hwbrkevent: {
        ctrc_value(45, 2, uint16_t(c.a[0]));
        const auto* l = ptr<ExIdList>(c.a[1]);
        // A null list counts as 0 items, and ctrc_block then writes "(null)" in place of the ids.
        const uint16_t n = l ? l->count : 0;
        ctrc_value(46, 2, n);
        ctrc_block(47, 130, l ? l->ids : nullptr, n < kMaxItems ? n : kMaxItems);
        break;
    }
    case excode::ex_swbrkcond:
        swbrkRecord(c);
        break;
    case excode::ex_boardinfo:
        boardFields(c.a[0]);
        break;
    case excode::ex_socunitinfo2:
        unitRecord(c, result);
        break;
    case excode::ex_evncond2:
        evncond2Record(c);
        break;
    case excode::ex_initimem2:
        ctrc_value(398, 2, uint16_t(c.a[0]));
        fieldAt(399, 4, c.a[1], 4);
        // Five words at offsets 12 to 28, under ids 400 to 404.
        for (uint16_t i = 0; i < 5; ++i)
            fieldAt(uint16_t(400 + i), 4, c.a[1], 12u + 4u * i);
        break;
    case excode::ex_boardinfo2:
        boardInfo2Record(c.a[0]);
        break;
    case excode::ex_initimem:
        // Without a structure no fields are written at all, unlike ex_initexec, which records
        // zeros.
        if (const auto* m = ptr<ExIMem>(c.a[0])) {
            ctrc_value(64, 4, m->rom_size);
            ctrc_value(65, 4, m->ram_sadr);
            ctrc_value(66, 4, m->ram_size);
            ctrc_value(67, 4, m->xram_sadr);
            ctrc_value(68, 4, m->xram_size);
        }
        break;
    case excode::ex_stkmapping:
        ctrc_value(405, 2, uint16_t(c.a[0]));
        ctrc_value(406, 4, uint32_t(c.a[1]));
        ctrc_value(407, 4, uint32_t(c.a[2]));
        break;
    case excode::ex_memread:
    case excode::ex_memwrite:
    case excode::ex_memfill:
    case excode::ex_memcopy:
    case excode::ex_memsearch:
    case excode::ex_memcompare:
        memRecord(c.code, ptr<ExMemReq>(c.a[0]));
        break;
    case excode::ex_regread:
    case excode::ex_regwrite:
        regRecord(c);
        break;
    case excode::ex_trcdatacount:
        ctrc_value(247, 2, uint16_t(c.a[0]));
        ctrc_value(248, 4, valueAt<uint32_t>(c.a[1]));
        ctrc_value(249, 4, uint32_t(c.a[2]));
        ctrc_value(250, 4, uint32_t(c.a[3]));
        break;
    case excode::ex_clock:
        ctrc_value(62, 2, uint16_t(c.a[0]));
        ctrc_value(63, 2, valueAt<uint16_t>(c.a[1]));
        break;
    case excode::ex_pincont:
        ctrc_value(75, 2, uint16_t(c.a[0]));
        ctrc_value(76, 4, valueAt<uint32_t>(c.a[1]));
        break;
    case excode::ex_sysclk:
        ctrc_value(408, 4, uint32_t(c.a[0]));
        ctrc_value(409, 4, uint32_t(c.a[1]));
        break;
    case excode::ex_timemode:
        ctrc_value(271, 2, uint16_t(c.a[0]));
        ctrc_value(272, 2, uint16_t(c.a[1]));
        ctrc_value(273, 2, valueAt<uint16_t>(c.a[2]));
        ctrc_value(274, 2, valueAt<uint16_t>(c.a[3]));
        ctrc_value(275, 2, valueAt<uint16_t>(c.a[4]));
        break;
    case excode::ex_m_montimeout:
        ctrc_value(297, 2, uint16_t(c.a[0]));
        ctrc_value(298, 4, valueAt<uint32_t>(c.a[1]));
        break;
    case excode::ex_timeread2:
        ctrc_value(362, 2, uint16_t(c.a[0]));
        // The record is a halfword at offset 0 and nine words at offsets 4 to 36; a null pointer
        // leaves only the first argument.
        if (c.a[1]) {
            ctrc_value(363, 2, valueAt<uint16_t>(c.a[1]));
            for (int i = 0; i < 9; ++i)
                ctrc_value(uint16_t(364 + i), 4, valueAt<uint32_t>(c.a[1] + 4 + 4 * uintptr_t(i)));
        }
        break;
    default:
        ctrc_catalogue_fields(c);
        break;
    }
}

} // namespace

// ex_getstatus: every call with class 1, else the first success after
// failures and at most ten failures in a row.
bool statusRecorded(int32_t result) {
    // Both class bits have to be on for this shortcut, and it leaves the failure count as it is.
    if (ctrc_classon(CTRC_GETSTATUS | CTRC_SESSION)) return true;
    const uint32_t fails = ctrc_fail_count();
    // After 12 failures in a row, the first ten were recorded and the last two not; the next
    // success is recorded because the count is 12, and the one after it is not.
    if (result == 0) {
        ctrc_set_fail_count(0);
        return fails != 0;
    }
    // The count lives in the shared section, so failures seen by different processes add up.
    // ctrc_debug1 resets it when the mask is 0.
    ctrc_set_fail_count(fails + 1);
    return fails < 10;
}

void ctrc_call_record(const FrameCall& c, int32_t result) {
    const uint16_t cls = classOf(c.code);
    // ctrc_enabled may open or close the trace file and write notes, so it runs before this record
    // is begun.
    if (!cls || !ctrc_enabled(cls)) return;
    // Decided before ctrc_begin, since a record once begun has to be ended.
    if (c.code == excode::ex_getstatus && !statusRecorded(result)) return;
    if (c.code == excode::ex_initexec) ctrc_restart(); // a new session's trace (both cores)
    ctrc_begin(c.code, result);
    fields(c, result);
    ctrc_end();
}
