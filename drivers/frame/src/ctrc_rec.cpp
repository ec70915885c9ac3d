// The fields of the event-link, trace, coverage, timer, trigger-output,
// combination-switch and RAM-monitor records, shared by the drivers. Fields
// are read through the records' own layout (8-byte pointers); no dump runs
// past what the export takes.
#include "ctrc.h"
#include "drvframe.h"
#include "exdrv.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// At most the ids of one event list, the words of one search list, the
// bytes of one monitor-window read and of one coverage write or read, and
// the samples of one RAM-monitor read.
constexpr uint32_t kMaxIds = 64, kMaxTrcIds = 20, kMaxTimIds = 2, kMaxRirm = 2048,
                   kMaxCovBytes = 1024, kMaxRrm = 16;

template <typename T> T valueAt(uintptr_t a) {
    T v{};
    if (a) std::memcpy(&v, reinterpret_cast<const void*>(a), sizeof v);
    return v;
}
const void* ptrAt(uintptr_t a) {
    return reinterpret_cast<const void*>(a);
}

void v16(uint16_t id, uint32_t v) {
    ctrc_value(id, 2, v & 0xFFFF);
}
void v32(uint16_t id, uint32_t v) {
    ctrc_value(id, 4, v);
}

// A dump of 16-bit words up to the first zero word, at most MAX of them.
void zeroEnded(uint16_t id, const uint16_t* p, uint32_t max) {
    uint32_t n = 0;
    if (p)
        while (n < max && valueAt<uint16_t>(reinterpret_cast<uintptr_t>(p + n)))
            ++n;
    ctrc_block(id, 130, p, n);
}

// A dump of N elements of KIND at P (a null pointer gives "(null)").
void dump(uint16_t id, uint8_t kind, const void* p, uint32_t n) {
    ctrc_block(id, kind, p, p ? n : 0);
}

void evncond(const FrameCall& c) {
    v16(24, uint32_t(c.a[0]));
    v16(25, uint32_t(c.a[1]));
    const auto r = valueAt<ExEvnCond>(c.a[2]);
    for (uint16_t i = 0; i < 5; ++i)
        v32(uint16_t(26 + i), r.d32[i]);
    for (uint16_t i = 0; i < 6; ++i)
        v16(uint16_t(31 + i), r.d16[i]);
}

void evnintg(const FrameCall& c, bool second) {
    v16(37, uint32_t(c.a[0]));
    v16(38, uint32_t(c.a[1]));
    const auto r = valueAt<ExEvnIntg>(c.a[2]);
    for (uint16_t i = 0; i < 5; ++i)
        zeroEnded(uint16_t(39 + i), r.lists[i], kMaxIds);
    if (!second) {
        v16(44, r.w[0]);
        return;
    }
    // The five flag words as one dump, as the record lists them.
    const uint16_t* w = c.a[2] ? reinterpret_cast<const uint16_t*>(c.a[2] + offsetof(ExEvnIntg, w))
                               : nullptr;
    dump(396, 130, w, 5);
    v16(44, r.pass_count);
    v16(397, r.w6);
}

void trgout(const FrameCall& c) {
    v16(45, uint32_t(c.a[0]));
    const auto r = valueAt<ExTrgOut>(c.a[2]);
    v16(46, r.count);
    dump(47, 130, r.ids, std::min<uint32_t>(r.count, kMaxIds));
}

void trcmode(const FrameCall& c) {
    v16(202, uint32_t(c.a[0]));
    const auto r = valueAt<ExTrcMode>(c.a[1]);
    v16(203, r.tcycle);
    v16(204, r.tmode);
    v16(276, r.tmode2);
    v16(205, r.fullstop);
    v16(277, r.time_sw);
}

void trcevent(const FrameCall& c) {
    v16(198, uint32_t(c.a[0]));
    const auto r = valueAt<ExEvnList>(c.a[1]);
    v16(199, r.type);
    v16(200, r.count);
    zeroEnded(201, r.ids, std::min<uint32_t>(r.count, kMaxTrcIds));
}

void trcsearch(const FrameCall& c) {
    v16(233, uint32_t(c.a[0]));
    const auto r = valueAt<ExTrcSearch>(c.a[1]);
    const uint16_t words[] = {234, 235, 237, 238, 239};
    for (int i = 0; i < 5; ++i)
        v32(words[i], r.d32[i]);
    for (uint16_t i = 0; i < 4; ++i)
        v16(uint16_t(240 + i), r.d16[i]);
}

void trcseek(const FrameCall& c) {
    const auto r = valueAt<ExTrcSeek>(c.a[0]);
    v16(216, r.mode);
    v16(217, r.origin);
    v16(218, r.count);
    v16(219, r.direct);
    v32(220, valueAt<uint32_t>(c.a[1]));
}

void trcread(const FrameCall& c) {
    const auto r = valueAt<ExTrcReq>(c.a[0]);
    v16(206, r.mode);
    v16(207, r.num);
    v16(208, r.direct);
    v16(209, r.frames);
    v16(210, r.bytes);
    // A frame's record takes at most 64 bytes.
    dump(211, 209, r.buf, uint32_t(std::min<uint64_t>(r.bytes, uint64_t(r.num) * 64)));
    v32(212, valueAt<uint32_t>(c.a[1]));
}

void covclear(const FrameCall& c) {
    v16(6, uint32_t(c.a[0]));
    v32(7, valueAt<uint32_t>(c.a[1]));
    v32(8, c.a[1] ? valueAt<uint32_t>(c.a[1] + 4) : 0);
}

void covsearch(const FrameCall& c) {
    v16(253, uint32_t(c.a[0]));
    const auto r = valueAt<ExCovSearch>(c.a[1]);
    v32(254, r.d32[0]);
    v32(255, r.d32[1]);
    v32(257, r.d32[2]);
    v16(258, r.count);
    v16(259, r.w14);
    v16(260, r.w20);
    dump(261, 130, r.items, std::min<uint32_t>(r.count, kMaxIds));
}

void covread(const FrameCall& c) {
    const uint16_t type = uint16_t(c.a[0]), mode = uint16_t(c.a[1]);
    v16(12, type);
    v16(13, mode);
    const auto r = valueAt<ExCovReq>(c.a[2]);
    const uint32_t d[7] = {r.saddr, r.eaddr, r.size, r.exe_cnt, r.read_cnt, r.write_cnt, r.used_cnt};
    for (uint16_t i = 0; i < 7; ++i)
        v32(uint16_t(14 + i), d[i]);
    if (type > 1) return;
    const uint32_t u = mode == 1 ? 64 : mode == 2 ? 1024 : 1;
    uint32_t n = r.size / 2 / u;
    // Never more than the range asked for; one byte holds two flags.
    if (r.eaddr >= r.saddr) n = uint32_t(std::min<uint64_t>(n, (uint64_t(r.eaddr) - r.saddr + 1) / 2 / u));
    if (u == 1) n = std::min(n, kMaxCovBytes);
    dump(21, 193, r.data, n);
}

void covwrite(const FrameCall& c) {
    const auto r = valueAt<ExCovWriteReq>(c.a[0]);
    v32(278, r.saddr);
    v32(279, r.eaddr);
    const uint32_t n = r.eaddr >= r.saddr ? uint32_t((uint64_t(r.eaddr) - r.saddr + 2) / 2) : 0;
    dump(280, 193, r.data, std::min(n, kMaxCovBytes));
}

void timsw(const FrameCall& c) {
    const auto r = valueAt<ExTimSw>(c.a[0]);
    v16(189, r.sw);
    v16(190, r.count);
    dump(191, 130, r.timers, std::min<uint32_t>(r.count, kMaxTimIds));
}

void timeread(const FrameCall& c) {
    v16(181, uint32_t(c.a[0]));
    const auto r = valueAt<ExTimeResult>(c.a[1]);
    v32(182, r.d0);
    v32(183, r.d4);
    v16(184, r.w8);
    v16(185, r.w10);
    for (uint16_t i = 0; i < 3; ++i)
        v32(uint16_t(186 + i), r.d12[i]);
}

void timeevent2(const FrameCall& c) {
    v16(352, uint32_t(c.a[0]));
    v16(353, uint32_t(c.a[1]));
    const auto r = valueAt<ExTimEvent2>(c.a[2]);
    v16(354, r.w0);
    v16(355, r.w2);
    zeroEnded(356, r.start, kMaxTrcIds);
    zeroEnded(357, r.stop, kMaxTrcIds);
    for (uint16_t i = 0; i < 4; ++i)
        v32(uint16_t(358 + i), r.d[i]);
}

void rirmread(const FrameCall& c) {
    const auto r = valueAt<ExRirmRead>(c.a[0]);
    v32(136, r.addr);
    v16(137, r.count);
    dump(138, 193, r.buf, std::min<uint32_t>(r.count, kMaxRirm));
}

void rrmmapping(const FrameCall& c) {
    v16(335, uint32_t(c.a[0]));
    v16(336, valueAt<uint16_t>(c.a[1]));
    const auto r = valueAt<ExRrmMap>(c.a[2]);
    v32(337, r.s_addr);
    v32(338, r.size);
    v16(339, r.w0);
    v16(340, r.w1);
    v16(341, r.w2);
    v16(342, r.w3);
}

// A text of at most N (below 64) bytes at BASE + OFF.
void textAt(uint16_t id, uintptr_t base, uint32_t off, uint32_t n) {
    char t[64] = {};
    if (base) std::memcpy(t, reinterpret_cast<const uint8_t*>(base) + off, n);
    ctrc_block(id, CTRC_TEXT, t, 0);
}

} // namespace

void ctrc_board_head(uintptr_t base) {
    textAt(373, base, 0, 8);
    textAt(375, base, 8, 28);
    textAt(376, base, 36, 8);
    v32(377, base ? valueAt<uint32_t>(base + 44) : 0);
    v16(374, base ? valueAt<uint16_t>(base + 48) : 0);
}

void ctrc_rrm_fields(const FrameCall& c, bool read, uint32_t most) {
    v16(344, uint32_t(c.a[0]));
    v32(345, uint32_t(c.a[1]));
    v32(346, uint32_t(c.a[2]));
    if (!read) return;
    const uint32_t n = std::min<uint32_t>(uint32_t(c.a[2]), most);
    if (c.a[3]) ctrc_block(347, 193, ptrAt(c.a[3]), n);
    if (c.a[4]) ctrc_block(348, 193, ptrAt(c.a[4]), n);
}

void ctrc_trcrate_fields(const FrameCall& c, int width) {
    v16(213, uint32_t(c.a[0]));
    ctrc_value(214, width, width == 2 ? valueAt<uint16_t>(c.a[1]) : valueAt<uint32_t>(c.a[1]));
}

void ctrc_evnintg_fields(const FrameCall& c, bool second) {
    evnintg(c, second);
}

bool ctrc_catalogue_fields(const FrameCall& c) {
    switch (c.code) {
    case 22: evncond(c); break;
    case 23: evnintg(c, false); break;
    case 120: evnintg(c, true); break;
    case 102: trgout(c); break;
    case 70:
        v16(3, uint32_t(c.a[0]));
        v32(4, valueAt<uint32_t>(c.a[1]));
        v32(5, valueAt<uint32_t>(c.a[2]));
        break;
    case 28: v16(244, uint32_t(c.a[0])); break;
    case 29: v16(215, uint32_t(c.a[0])); break;
    case 30: trcmode(c); break;
    case 31: break;
    case 32: trcevent(c); break;
    case 33: trcsearch(c); break;
    case 34: trcseek(c); break;
    case 36:
    case 39: {
        const bool delay = c.code == 36;
        v16(delay ? 196 : 251, uint32_t(c.a[0]));
        v16(delay ? 197 : 252, valueAt<uint16_t>(c.a[1]));
        break;
    }
    case 37: trcread(c); break;
    case 73: ctrc_trcrate_fields(c, 4); break;
    case 42: v16(23, uint32_t(c.a[0])); break;
    case 43: v16(22, uint32_t(c.a[0])); break;
    case 44: covclear(c); break;
    case 45: covsearch(c); break;
    case 46: covread(c); break;
    case 47: covwrite(c); break;
    case 48:
    case 49: timsw(c); break;
    case 50: v16(175, uint32_t(c.a[0])); break;
    case 51: timeread(c); break;
    case 52: timeevent2(c); break;
    case 57: rirmread(c); break;
    case 98: rrmmapping(c); break;
    case 100: ctrc_rrm_fields(c, true, kMaxRrm); break;
    case 101: ctrc_rrm_fields(c, false, 0); break;
    default: return false;
    }
    return true;
}
