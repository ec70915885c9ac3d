// The fake emulator's tracer: ex_trcrun, ex_trcmode, ex_trcevent,
// ex_trcseek and ex_trcread (ex_trcclear: fake_trcclear.cpp; the other trace
// calls answer 2, as the driver).
// Changes, seeks and reads answer 0x0302 while the tracer runs.
//
// Trace memory: `frames` frames numbered first .. first + frames - 1, the
// oldest first. Frame n is of type n % 3 + 1 (64, 24 or 12 bytes); its u32
// at offset 4 is n, every later byte (n + offset) & 0xFF.
// The driver shows a window of `window` frames, at first over the newest.
// Seek origins: 0 the window's first frame, 1 the caller's position, 2 the
// window's last frame; 3-6 count as 1.
// Seek modes 1, 3, 4, 257 and 260 move count - 1 frames from the origin,
// forward (direct 0) or backward (1), and stop at the window's edges.
// Mode 6 pages: the window moves count windows toward newer (direct 0) or
// older (1) frames and stops at the memory's edges; a window already at
// that edge answers 0x0400; the result is the origin's frame in the new
// window (origin 1: the position brought into it).
// ex_trcread delivers up to num frames from the position in the direction
// while they lie in the window, and leaves the position on the frame after
// the last one delivered.
#include "faketrc.h"

#include "drv_table.h"
#include "fakedrv.h"
#include <exdrv.h>

#include <cstring>
#include <map>
#include <set>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool g_tracing = false;
// The mode record: offsets 12-15 are one u32 for the driver.
ExTrcMode g_mode{};
uint32_t g_timeSw = 0;
std::map<uint16_t, std::set<uint16_t>> g_events;
uint32_t g_first = 0, g_frames = 0, g_window = 0, g_winStart = 0;

uint32_t frameSize(uint32_t n) {
    static const uint32_t sizes[] = {64, 24, 12};
    return sizes[n % 3];
}

uint32_t winFirst() {
    return g_winStart;
}
uint32_t winLast() {
    return g_winStart + g_window - 1;
}
uint32_t clampToWindow(int64_t n) {
    if (n < winFirst()) return winFirst();
    if (n > winLast()) return winLast();
    return uint32_t(n);
}

[[maybe_unused]] int32_t trcRun(uint64_t v) {
    if (v > 1) return 0x0400;
    g_tracing = v == 0;
    return 0;
}

[[maybe_unused]] int32_t trcMode(uint64_t func, ExTrcMode* m) {
    if (func > 1 || !m) return 0x0400;
    if (g_tracing) return 0x0302;
    if (func == 1) {
        *m = g_mode;
        memcpy(reinterpret_cast<uint8_t*>(m) + 12, &g_timeSw, 4);
        return 0;
    }
    uint32_t timeSw = 0;
    memcpy(&timeSw, reinterpret_cast<const uint8_t*>(m) + 12, 4);
    if (m->tcycle > 1 || (m->tmode > 1 && m->tmode != 256) || m->fullstop > 4 || timeSw >= 4)
        return 0x0400;
    g_mode = *m;
    g_timeSw = timeSw;
    return 0;
}

[[maybe_unused]] int32_t trcEvent(uint64_t func, ExEvnList* l) {
    if (func > 2 || !l || l->type > 10 || l->type == 4) return 0x0400;
    if (g_tracing) return 0x0302;
    std::set<uint16_t>& held = g_events[l->type];
    if (func == 1) {
        if (held.empty()) return 0x0307;
        uint16_t i = 0;
        for (auto it = held.begin(); it != held.end() && i < 20; ++it)
            l->ids[i++] = *it;
        l->count = i;
        return 0;
    }
    if (l->count < 1 || l->count > 20 || !l->ids) return 0x0400;
    for (uint16_t i = 0; i < l->count; ++i)
        if (func == 0)
            held.insert(l->ids[i]);
        else
            held.erase(l->ids[i]);
    return 0;
}

bool oneOf(uint16_t v, std::initializer_list<uint16_t> set) {
    for (uint16_t s : set)
        if (v == s) return true;
    return false;
}

[[maybe_unused]] int32_t trcSeek(const ExTrcSeek* s, uint32_t* pos) {
    if (!s || !pos || !oneOf(s->mode, {1, 3, 4, 6, 257, 260}) || s->origin > 6 || s->direct > 1 ||
        s->count > fakeTraceSize())
        return 0x0400;
    if (g_tracing) return 0x0302;
    if (g_frames == 0) return 0x0303;
    const int64_t step = s->direct ? -1 : 1;
    if (s->mode == 6) {
        const uint32_t oldest = g_first, newest = g_first + g_frames - g_window;
        if (s->direct ? g_winStart == oldest : g_winStart == newest) return 0x0400;
        const int64_t moved = int64_t(g_winStart) + step * int64_t(s->count) * g_window;
        g_winStart = uint32_t(moved < oldest ? oldest : moved > newest ? newest : moved);
        *pos = s->origin == 0 ? winFirst() : s->origin == 2 ? winLast() : clampToWindow(*pos);
        return 0;
    }
    const int64_t from = s->origin == 0 ? winFirst() : s->origin == 2 ? winLast() : *pos;
    const int64_t by = s->count ? int64_t(s->count) - 1 : 0;
    *pos = clampToWindow(from + step * by);
    return 0;
}

void putFrame(uint8_t* at, uint32_t n) {
    const uint32_t size = frameSize(n);
    const uint32_t type = n % 3 + 1;
    memcpy(at, &type, 4);
    memcpy(at + 4, &n, 4);
    for (uint32_t i = 8; i < size; ++i)
        at[i] = uint8_t(n + i);
}

[[maybe_unused]] int32_t trcRead(ExTrcReq* r, uint32_t* pos) {
    if (!r || !pos || !oneOf(r->mode, {1, 2, 3, 4, 257, 258, 260}) || r->direct > 1 || r->num == 0)
        return 0x0400;
    if (g_tracing) return 0x0302;
    if (g_frames == 0) return 0x0303;
    auto* buf = static_cast<uint8_t*>(r->buf);
    int64_t n = *pos;
    r->frames = r->bytes = 0;
    while (r->frames < r->num && n >= winFirst() && n <= winLast()) {
        if (buf) putFrame(buf + r->bytes, uint32_t(n));
        r->bytes += frameSize(uint32_t(n));
        ++r->frames;
        n += r->direct ? -1 : 1;
    }
    if (r->frames) *pos = uint32_t(n);
    return 0;
}

void put(std::vector<uint8_t>& v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}

} // namespace

bool fakeTrcBehave(int idx, const uint64_t* a, int32_t* rc) {
#if FAKE_KIND == FAKE_KIND_POD
    switch (idx) {
    case EXI_ex_trcrun:
        *rc = trcRun(a[0]);
        return true;
    case EXI_ex_trcmode:
        *rc = trcMode(a[0], reinterpret_cast<ExTrcMode*>(a[1]));
        return true;
    case EXI_ex_trcevent:
        *rc = trcEvent(a[0], reinterpret_cast<ExEvnList*>(a[1]));
        return true;
    case EXI_ex_trcseek:
        *rc = trcSeek(reinterpret_cast<const ExTrcSeek*>(a[0]), reinterpret_cast<uint32_t*>(a[1]));
        return true;
    case EXI_ex_trcread:
        *rc = trcRead(reinterpret_cast<ExTrcReq*>(a[0]), reinterpret_cast<uint32_t*>(a[1]));
        return true;
    default:
        return false;
    }
#else
    (void)idx;
    (void)a;
    (void)rc;
    return false;
#endif
}

std::vector<uint8_t> fakeTrcRecord(int idx, const uint64_t* a) {
    std::vector<uint8_t> v;
    switch (idx) {
    case EXI_ex_trcevent: {
        const auto* l = reinterpret_cast<const ExEvnList*>(a[1]);
        if (!l) break;
        put(v, &l->type, 2);
        put(v, &l->count, 2);
        if (l->ids && l->count <= 20) put(v, l->ids, size_t(l->count) * 2);
        break;
    }
    case EXI_ex_trcmode:
        if (a[1]) put(v, reinterpret_cast<const void*>(a[1]), sizeof(ExTrcMode));
        break;
    case EXI_ex_trcseek:
    case EXI_ex_trcread:
        if (a[0]) put(v, reinterpret_cast<const void*>(a[0]), idx == EXI_ex_trcseek ? 10 : 8);
        if (a[1]) put(v, reinterpret_cast<const void*>(a[1]), 4);
        break;
    default:
        break;
    }
    return v;
}

void fakeTrcReset() {
    g_tracing = false;
    g_mode = ExTrcMode{};
    g_timeSw = 0;
    g_events.clear();
    g_first = g_frames = g_window = g_winStart = 0;
}

FAKE_EXPORT void fake_set_trace(uint32_t first, uint32_t frames, uint32_t window) {
    g_first = first;
    g_frames = frames;
    g_window = window == 0 || window > frames ? frames : window;
    g_winStart = first + frames - g_window;
}

FAKE_EXPORT int fake_tracer_running(void) {
    return g_tracing;
}

FAKE_EXPORT int fake_trace_events(uint16_t type, uint16_t* out, int max) {
    const auto it = g_events.find(type);
    if (it == g_events.end()) return 0;
    int n = 0;
    for (uint16_t e : it->second)
        if (n < max) out[n++] = e;
    return int(it->second.size());
}
