// Trace memory as the debugger reads it: the tracer's registers, frame
// numbers, the decoding of raw frames into the kernel's records, and the
// read, seek, count, selection and search exports.
#include "pod.h"
#include "podbrk.h"
#include "podtrc.h"

#include <drvframe.h>

#include <cstring>

namespace {

// Reads the target's trace memory, a ring of fixed-size slots, and turns it into records, frame
// numbers and counts for the debugger. pod_trc_read_op hands out the handlers; each one refuses
// while tracing runs, and read, seek and count then call trc_refresh, which derives the newest
// slot and the wrap state that the slot arithmetic depends on. From there a slot is fetched
// through a Reader, filtered by kind, selection or search condition, and either decoded or
// counted. The shared state g holds the cursor as a slot, while callers see frame numbers counted
// from the oldest frame, so trc_frame_no and trc_slot_of convert at the border.
constexpr uint32_t kStatus = 0x802001C;
constexpr uint32_t kCount = 0x8020014;
constexpr uint32_t kChunk = 1024;

// newest and cursor are slots, not frame numbers. sel is the 11-bit access mask that trc_selected
// tests. search is kept as the caller's raw 64 bytes: address from at 0, to at 4, address mask at
// 8, data value at 12, data mask at 16, data switch at 20, kind at 22.
struct {
    uint32_t newest = 0, cursor = 0;
    uint8_t status = 0;
    bool has = false;
    uint32_t sel = 0x7FF;
    uint8_t search[64] = {};
} g;

// Copies instead of casting because the fields may lie at unaligned offsets.
uint32_t u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
bool b(uint8_t v, int n) {
    return (v >> n) & 1;
}

// Bits 7 and 6 of byte 3 tell the frame kinds apart: 7 clear is an execution frame, 10 a snap, 11
// a status. In an execution frame bit 6 is therefore free for another meaning, which
// trc_decode_exec uses.
bool isExec(const TrcRaw& f) {
    return !b(f.r[3], 7);
}
bool isSnap(const TrcRaw& f) {
    return b(f.r[3], 7) && !b(f.r[3], 6);
}
bool isStatus(const TrcRaw& f) {
    return (f.r[3] & 0xC0) == 0xC0;
}
// Either bit 3 (opcode) or bit 4 counts as a fetch here, whereas trc_decode_exec and gatherCode
// insist on bit 4 before they use the code byte.
bool hasFetch(const TrcRaw& f) {
    return f.r[3] & 0x18;
}
bool opFetch(const TrcRaw& f) {
    return b(f.r[3], 3);
}
bool hasRead(const TrcRaw& f) {
    return b(f.r[7], 3);
}
bool hasWrite(const TrcRaw& f) {
    return b(f.r[7], 4);
}
uint32_t fetchTarget(const TrcRaw& f) {
    return trc_target(f.r[3] & 7, u16(f.r + 1));
}
uint32_t dataTarget(const TrcRaw& f) {
    return trc_target(f.r[7] & 7, u16(f.r + 5));
}

// Time order over the stored frames.
uint32_t oldest() {
    // Until the ring wraps, slot 0 is the oldest. Afterwards it is the slot after the newest: with
    // 8 slots, newest 3 gives 4 and newest 7 gives 0.
    if (!trc_wrapped()) return 0;
    return g.newest + 1 == trc_size() ? 0 : g.newest + 1;
}
// At the newest frame this returns false and leaves s where it was; earlier does the same at the
// oldest. Callers rely on that to put the cursor next to a record without checking for the end.
bool later(uint32_t& s) {
    if (s == g.newest) return false;
    s = s + 1 == trc_size() ? 0 : s + 1;
    return true;
}
bool earlier(uint32_t& s) {
    if (s == oldest()) return false;
    s = s == 0 ? trc_size() - 1 : s - 1;
    return true;
}
bool step(uint32_t& s, bool back) {
    return back ? earlier(s) : later(s);
}

// Slots read in chunks of at most 1024 that never cross the end of memory
// or the newest frame of an unwrapped trace.
class Reader {
  public:
    // The reference points into buf_ and holds only until a call that loads another chunk. Code
    // that looks ahead while still using a frame needs a second Reader.
    const TrcRaw& at(uint32_t s) {
        if (!valid_ || s < base_ || s >= base_ + n_) {
            // Chunks start at multiples of 1024, so scanning backwards also reuses a loaded chunk.
            // For slot 1500 of an unwrapped trace with newest 1800, base_ is 1024, end is cut to
            // 1801 and 777 slots are read.
            base_ = s / kChunk * kChunk;
            uint32_t end = base_ + kChunk;
            if (end > trc_size()) end = trc_size();
            if (!trc_wrapped() && end > g.newest + 1) end = g.newest + 1;
            // Guarantees that the requested slot is inside the chunk, even if it lies past the
            // newest frame, so the index below stays within what was read.
            if (end <= s) end = s + 1;
            n_ = end - base_;
            trc_read_slots(base_, n_, buf_);
            valid_ = true;
        }
        return buf_[s - base_];
    }

  private:
    TrcRaw buf_[kChunk];
    uint32_t base_ = 0, n_ = 0;
    bool valid_ = false;
};

// Instruction length by first byte; 0xFE takes the second byte's rule.
const uint8_t kLen[256] = {
    1, 1, 3, 3, 3, 1, 1, 1, 3, 2, 2, 2, 2, 2, 2, 1, 3, 3, 3, 3, 3,    1, 3, 1, 3, 2, 2,    2, 2,
    2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 2, 2, 2, 2, 2, 1, 1, 0xFE, 1, 1, 1, 1, 1, 1,    3, 2,
    2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 2, 2, 2, 2, 2,    1, 1, 1, 1, 1, 1,    1, 1,
    1, 3, 2, 2, 2, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 3, 2, 2, 2,    2, 2, 2, 1, 1, 0xFE, 1, 1,
    1, 1, 1, 1, 3, 2, 2, 2, 2, 2, 2, 1, 1, 2, 1, 2, 1, 1, 1, 1, 3,    2, 2, 2, 3, 2, 3,    1, 1,
    2, 1, 2, 1, 1, 1, 1, 3, 2, 3, 3, 3, 2, 3, 1, 2, 2, 2, 2, 2, 2,    2, 2, 3, 2, 1, 1,    3, 2,
    2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 3, 2, 2, 1, 1, 1, 1,    1, 1, 1, 1, 1, 3,    1, 3,
    1, 3, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 3, 1, 3, 1, 2, 1,    1, 1, 1, 1, 1, 1,    1, 1,
    3, 1, 3, 1, 3, 1, 4, 1, 2, 1, 2, 1, 2, 1, 2, 1, 3, 1, 2, 1, 3,    1, 4, 1};

uint32_t secondRule(uint8_t f, uint8_t s) {
    // For first byte 0x31, a second byte of 0x05 gives 4, 0x0A gives 2 and 0x0C gives 3; from 0x80
    // up, bit 2 alone decides, so 0x84 gives 3 and 0x80 gives 2.
    if (f == 0x31) {
        if (s >= 0x80) return b(s, 2) ? 3 : 2;
        const uint8_t lo = s & 0x0F;
        return lo < 8 ? 4 : lo < 12 ? 2 : 3;
    }
    if (f == 0x71) return s >= 0x01 && s <= 0x7F && s != 0x10 ? 3 : 2;
    return 2;
}

// The code bytes of the opcode frame at SLOT into the record body.
void gatherCode(Reader& rd, uint32_t slot, const TrcRaw& op, uint8_t* body) {
    // The code bytes go to offset 52 of the body, their number to offset 48, and bit 0x0200 of the
    // valid word at offset 6 says that both can be used. That bit is set only when the whole
    // instruction was found.
    uint8_t* bytes = body + 52;
    bytes[0] = op.r[0];
    // 0xFE also works as a provisional length: it is larger than any real one, so the loop goes on
    // until the second byte arrives and secondRule replaces it.
    uint32_t len = kLen[op.r[0]];
    uint32_t expect = (uint32_t(op.r[3] & 7) << 16 | u16(op.r + 1)) + 1;
    uint32_t have = 1;
    for (uint32_t s = slot; have < len && later(s);) {
        const TrcRaw& f = rd.at(s);
        // Frames without a code byte, such as pure data accesses, may lie between the bytes of one
        // instruction and are passed over.
        if (!b(f.r[3], 4)) continue;
        // A new opcode or a gap in the addresses means the rest of the instruction was not
        // recorded in sequence. Bytes copied so far stay in the body, but without the valid bit.
        if (opFetch(f) || (uint32_t(f.r[3] & 7) << 16 | u16(f.r + 1)) != expect) return;
        bytes[have++] = f.r[0];
        ++expect;
        if (len == 0xFE) len = secondRule(bytes[0], bytes[1]);
    }
    // The trace ended before the instruction was complete.
    if (have < len) return;
    put16(body + 48, uint16_t(len));
    put16(body + 6, uint16_t(u16(body + 6) | 0x0200));
}

// Different bounds mean an inclusive range. Equal bounds mean one address in which the set mask
// bits are ignored: from 0x1200 with mask 0xFF accepts 0x12AB, since both sides become 0x12FF.
bool addrTest(uint32_t a) {
    const uint32_t f = u32(g.search), t = u32(g.search + 4), k = u32(g.search + 8);
    return f != t ? f <= a && a <= t : (f | k) == (a | k);
}
// A nonzero switch at offset 20 turns the data comparison off. Otherwise only the low byte counts
// and set mask bits are ignored: value 0x40 with mask 0x0F accepts 0x4A.
bool dataTest(uint8_t d) {
    const uint32_t v = u32(g.search + 12), m = u32(g.search + 16);
    if (u16(g.search + 20) != 0) return true;
    return (v | m | 0xFFFFFF00u) == (uint32_t(d) | m | 0xFFFFFF00u);
}

bool tracing() {
    return pod_run_state(1) & 0x8;
}

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

// Modes 1 and 2 take every frame, and 257 and 258 the selected ones. Modes 2 and 258 filter no
// further; record only marks their search matches.
bool qualifiesRead(uint16_t mode, const TrcRaw& f) {
    switch (mode) {
    case 1:
    case 2:
        return true;
    case 3:
        return isSnap(f);
    case 4:
        return trc_search_match(f);
    case 257:
    case 258:
        return trc_selected(f);
    default: // 260
        return trc_search_match(f) && trc_selected(f);
    }
}

// One record for slot S into OUT; its size.
uint32_t record(Reader& code, uint16_t mode, uint32_t s, const TrcRaw& f, uint8_t* out) {
    // Clears the full 64 bytes whatever the kind, so OUT needs that much room even for a 12-byte
    // status record. The returned size includes the 4-byte kind word, and the next record follows
    // directly after it.
    std::memset(out, 0, 64);
    if (isStatus(f)) {
        put32(out, 3);
        trc_decode_status(f, s, out + 4);
        return 12;
    }
    if (isSnap(f)) {
        put32(out, 2);
        trc_decode_snap(f, s, out + 4);
        return 24;
    }
    put32(out, 1);
    uint8_t* body = out + 4;
    trc_decode_exec(f, s, body);
    if ((mode == 2 || mode == 258) && trc_search_match(f))
        put16(body + 10, uint16_t(u16(body + 10) | 0x8000));
    // Access bit 0x0010 marks an opcode fetch that trc_decode_exec reported; only such a frame
    // starts an instruction.
    if (mode != 3 && (u16(body + 8) & 0x0010)) gatherCode(code, s, f, body);
    return 64;
}

int32_t opRead(const FrameCall& c) {
    // The request holds the mode at 0, direction at 2, wanted count at 4 and buffer pointer at 16.
    // The handler writes the record count to 8 and the byte count to 12.
    uint8_t* req = ptr<uint8_t>(c.a[0]);
    auto* out = ptr<uint32_t>(c.a[1]);
    if (tracing()) return kDrvTracing;
    if (!req) return kDrvBadCondition;
    const uint16_t mode = u16(req), dir = u16(req + 2);
    const uint32_t wanted = u32(req + 4);
    uint8_t* buf;
    std::memcpy(&buf, req + 16, sizeof buf);
    const bool modeOk = mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 257 ||
                        mode == 258 || mode == 260;
    if (!modeOk || wanted == 0 || dir > 1 || !buf) return kDrvBadCondition;
    if (!trc_refresh()) return kDrvNotTraced;
    const bool back = dir == 1;
    // Simple reads stop at the wanted count. The others scan on for one more qualifying frame, so
    // that the cursor shows whether there is more to read.
    const bool simple = mode == 1 || mode == 2 || (!back && (mode == 257 || mode == 258));
    // gatherCode runs ahead through code while f still refers into rd; sharing one Reader could
    // overwrite f during the loop.
    Reader rd, code;
    uint32_t n = 0, bytes = 0, last = 0, s = g.cursor;
    for (;;) {
        const TrcRaw& f = rd.at(s);
        if (qualifiesRead(mode, f)) {
            // With wanted 2 and matches at slots 5, 9 and 14, a forward read reaches 14 and sets
            // the cursor to 10. Without the match at 14 the cursor would stay at 9.
            if (n == wanted) { // one more qualifying frame after the last record
                g.cursor = last;
                step(g.cursor, back);
                break;
            }
            bytes += record(code, mode, s, f, buf + bytes);
            last = s;
            ++n;
            if (simple && n == wanted) {
                g.cursor = last;
                step(g.cursor, back);
                break;
            }
        }
        if (!step(s, back)) {
            // The trace ran out. Unfiltered modes park the cursor at that end; filtered ones keep
            // it at the last record, or one past it for simple reads. If nothing qualified, the
            // cursor does not move.
            if (mode == 1 || mode == 2) {
                g.cursor = back ? oldest() : g.newest;
            } else if (n) {
                g.cursor = last;
                if (simple) later(g.cursor);
            }
            break;
        }
    }
    // Running out of frames is not an error: the result is still 0, and the caller must compare
    // the count with what it asked for.
    put32(req + 8, n);
    put32(req + 12, bytes);
    if (out) *out = trc_frame_no(g.cursor);
    return 0;
}

// Mode 1 does not come here, because opSeek handles it by plain stepping.
bool qualifiesSeek(uint16_t mode, const TrcRaw& f) {
    switch (mode) {
    case 3:
        return isSnap(f);
    case 4:
        return trc_search_match(f);
    case 257:
        return trc_selected(f);
    case 260:
        return trc_search_match(f) && trc_selected(f);
    default: // 6
        return isStatus(f);
    }
}

// Turns an origin code into a slot, which is written only when the result is 0. Origin 0 is the
// start of the cursor's block, 1 the cursor, 2 the next status frame, 3 the latest trigger frame,
// 4 the oldest, 5 the newest and 6 the given frame number.
int32_t seekOrigin(uint16_t origin, uint32_t given, uint32_t* slot) {
    Reader rd;
    uint32_t s = g.cursor;
    switch (origin) {
    case 0:
        *slot = oldest();
        // Steps back before testing, so a cursor that sits on a status frame finds the one before
        // it. The block starts just after that frame, or at the oldest frame if there is none.
        while (earlier(s))
            if (isStatus(rd.at(s))) {
                *slot = s;
                later(*slot);
                break;
            }
        if (g.cursor == oldest()) *slot = g.cursor;
        return 0;
    case 1:
        *slot = s;
        return 0;
    case 2:
        // Unlike origin 0, this tests the cursor's own frame first.
        do
            if (isStatus(rd.at(s))) {
                *slot = s;
                return 0;
            }
        while (later(s));
        return kDrvNoTraceBlock;
    case 3:
        s = g.newest;
        do {
            const TrcRaw& f = rd.at(s);
            if (isExec(f) && b(f.r[10], 6)) {
                *slot = s;
                return 0;
            }
        } while (earlier(s));
        return kDrvNoTriggerFrame;
    case 4:
        *slot = oldest();
        return 0;
    case 5:
        *slot = g.newest;
        return 0;
    default:
        // The range check must come before trc_slot_of, which subtracts the ring size at most
        // once.
        if (given >= trc_size() || (!trc_wrapped() && given > g.newest)) return kDrvNoTraceBlock;
        *slot = trc_slot_of(given);
        return 0;
    }
}

int32_t opSeek(const FrameCall& c) {
    const uint8_t* rec = ptr<const uint8_t>(c.a[0]);
    auto* io = ptr<uint32_t>(c.a[1]);
    if (tracing()) return kDrvTracing;
    if (!rec) return kDrvBadCondition;
    const uint16_t mode = u16(rec), origin = u16(rec + 2), dir = u16(rec + 8);
    const uint32_t count = u32(rec + 4);
    const bool modeOk =
        mode == 1 || mode == 3 || mode == 4 || mode == 6 || mode == 257 || mode == 260;
    if (!modeOk || origin > 6 || dir > 1 || count > trc_size()) return kDrvBadCondition;
    if (!trc_refresh()) return kDrvNotTraced;
    const bool back = dir == 1;
    uint32_t s = 0;
    int32_t rc = seekOrigin(origin, io ? *io : 0, &s);
    // A count of 0 moves the cursor to the origin and no further.
    if (!rc && count) {
        Reader rd;
        if (mode == 1) {
            // The origin counts as the first frame, so count 1 stays on it and count 5 takes four
            // steps.
            for (uint32_t i = 1; i < count && !rc; ++i)
                if (!step(s, back)) rc = kDrvNoTraceBlock;
        } else {
            // Seeking status frames forward takes one extra hit: from an origin that is itself a
            // status frame, count 1 lands on the next one. Backwards, the first step leaves the
            // origin instead. In the other filtered modes the origin may be the first hit.
            uint32_t need = mode == 6 && !back ? count + 1 : count;
            bool ok = true;
            if (mode == 6 && back) ok = earlier(s);
            while (ok) {
                // need drops only on a qualifying frame, and leaving by this break keeps ok true,
                // which marks success.
                if (qualifiesSeek(mode, rd.at(s)) && --need == 0) break;
                ok = step(s, back);
            }
            if (!ok) rc = kDrvNoTraceBlock;
        }
    }
    // A failed seek leaves the cursor alone, and the caller then gets back the frame number of the
    // old position.
    if (!rc) g.cursor = s;
    if (io) *io = trc_frame_no(g.cursor);
    return rc;
}

int32_t opDataCount(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* out = ptr<uint32_t>(c.a[1]);
    // first and last are frame numbers, both inclusive.
    const uint32_t first = uint32_t(c.a[2]);
    uint32_t last = uint32_t(c.a[3]);
    if (tracing()) return kDrvTracing;
    const bool modeOk = mode == 1 || mode == 3 || mode == 4 || mode == 257 || mode == 260;
    if (!modeOk || last < first || !out) return kDrvBadCondition;
    if (!trc_refresh()) return kDrvNotTraced;
    // The highest existing frame number; a range starting beyond it counts as empty, and one
    // ending beyond it is cut.
    const uint32_t end = trc_wrapped() ? trc_size() - 1 : g.newest;
    if (first > end) {
        *out = 0;
        return 0;
    }
    if (last > end) last = end;
    if (mode == 1) {
        *out = last - first + 1;
        return 0;
    }
    Reader rd;
    uint32_t n = 0;
    const uint32_t from = trc_slot_of(first);
    for (uint32_t i = 0; i <= last - first; ++i) {
        // Consecutive frame numbers can run over the end of the ring. With 8 slots, newest 2 and
        // frames 3 to 6, from is 6 and the slots are 6, 7, 0 and 1.
        const TrcRaw& f = rd.at((from + i) % trc_size());
        const bool q = mode == 3     ? b(f.r[3], 7)
                       : mode == 4   ? trc_search_match(f)
                       : mode == 257 ? trc_selected(f)
                                     : trc_search_match(f) && trc_selected(f);
        n += q;
    }
    *out = n;
    return 0;
}

int32_t opDataSel(const FrameCall& c) {
    auto* p = ptr<uint32_t>(c.a[1]);
    if (tracing()) return kDrvTracing;
    if (!p) return kDrvBadCondition;
    // Operation 1 reads the mask back and 0 sets it; a mask must fit in 11 bits.
    if (c.a[0] == 1) {
        *p = g.sel;
        return 0;
    }
    if (c.a[0] != 0 || *p >= 0x800) return kDrvBadCondition;
    g.sel = *p;
    return 0;
}

int32_t opSearch(const FrameCall& c) {
    auto* p = ptr<uint8_t>(c.a[1]);
    if (tracing()) return kDrvTracing;
    if (!p) return kDrvBadCondition;
    if (c.a[0] == 1) {
        std::memcpy(p, g.search, 64);
        return 0;
    }
    if (c.a[0] != 0) return kDrvBadCondition;
    const uint16_t sw = u16(p + 20), kind = u16(p + 22);
    const bool kindOk =
        kind == 1 || kind == 6 || kind == 7 || kind == 8 || kind == 16 || kind == 40;
    const uint32_t v = u32(p + 12), m = u32(p + 16);
    // The condition is checked in full before it is copied, so a rejected one leaves the old in
    // force. With the data comparison on, the unmasked value must fit a byte: value 0x1FF with
    // mask 0 is refused, with mask 0x100 it passes.
    if ((sw != 0 && sw != 0xFFFF) || u32(p + 4) < u32(p) || !kindOk ||
        (sw == 0 && (v & ~m) >= 0x100))
        return kDrvBadCondition;
    std::memcpy(g.search, p, 64);
    return 0;
}

} // namespace

// Returns null for a code that has no handler here, so the caller must check before calling.
int32_t (*pod_trc_read_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_trcsearch:
        return opSearch;
    case podcode::ex_trcseek:
        return opSeek;
    case podcode::ex_trcread:
        return opRead;
    case podcode::ex_trcdatasel:
        return opDataSel;
    case podcode::ex_trcdatacount:
        return opDataCount;
    default:
        return nullptr;
    }
}

uint32_t trc_size() {
    return pod_env_trace_size();
}
uint32_t trc_newest() {
    return g.newest;
}
// Reflects the status byte of the last trc_refresh or reset, not the live register.
bool trc_wrapped() {
    return g.status & 0x08;
}
void trc_cursor_to_newest() {
    g.cursor = g.newest;
}

bool trc_refresh() {
    // The count register gives the next slot to be written, so the newest is one below it. A count
    // of 0 is ambiguous: with the wrap bit set the writer has just passed the last slot, without
    // it nothing was recorded.
    const uint32_t a[2] = {kStatus, kCount};
    uint32_t v[2] = {};
    pod_read_words(a, 2, v);
    g.status = uint8_t(v[0]);
    const uint32_t n = v[1];
    if (n != 0 && n <= trc_size()) {
        g.newest = n - 1;
        g.has = true;
    } else if (n == 0 && (g.status & 0x08)) {
        g.newest = trc_size() - 1;
        g.has = true;
    } else {
        g.newest = 0;
        g.has = false;
    }
    // The cursor may stem from a longer or larger trace; an impossible position moves to the
    // newest frame.
    if (g.cursor >= trc_size() || (!trc_wrapped() && g.cursor > g.newest)) g.cursor = g.newest;
    return g.has;
}

void trc_read_slots(uint32_t first, uint32_t count, TrcRaw* out) {
    // The shared static buffer means two calls must not overlap.
    static uint8_t raw[kChunk * 32];
    while (count) {
        const uint32_t k = count < kChunk ? count : kChunk;
        // A slot takes 32 bytes of trace memory, of which the first 12 are kept. The limit of 1024
        // slots keeps the byte count at 32768, within 16 bits.
        pod_read_block((first + 0x800000u) * 32u, uint16_t(k * 32), raw);
        for (uint32_t i = 0; i < k; ++i)
            std::memcpy(out[i].r, raw + 32 * i, 12);
        first += k;
        out += k;
        count -= k;
    }
}

// Frame 0 is the oldest. In a wrapped ring of 8 with newest 2, slot 3 is frame 0, slot 7 is frame
// 4, slot 0 is frame 5 and slot 2 is frame 7.
uint32_t trc_frame_no(uint32_t slot) {
    if (!trc_wrapped()) return slot;
    return slot > g.newest ? slot - g.newest - 1 : trc_size() + slot - g.newest - 1;
}

// Inverse of trc_frame_no: in the same ring frame 5 gives 8, which folds to slot 0. N must be
// below the ring size.
uint32_t trc_slot_of(uint32_t n) {
    if (!trc_wrapped()) return n;
    const uint32_t s = g.newest + 1 + n;
    return s >= trc_size() ? s - trc_size() : s;
}

void trc_reset_read() {
    // Forgets the recorded frames and clears the wrap bit, but keeps the selection mask and search
    // condition.
    g.newest = g.cursor = 0;
    g.has = false;
    g.status &= uint8_t(~0x0C);
}

void trc_read_reset_state() {
    g = decltype(g){};
}

void trc_init_read() {
    trc_reset_read();
    g.sel = 0x7FF;
    std::memset(g.search, 0, sizeof g.search);
    // These defaults let any fetch or data access match: both bounds are 0 and the mask ignores 24
    // address bits, the data comparison is off, and kind 16 accepts either access.
    put32(g.search + 8, 0xFFFFFF);
    put32(g.search + 16, 0xFFFFFFFF);
    put16(g.search + 20, 0xFFFF);
    put16(g.search + 22, 16);
    put16(g.search + 26, 0xFFFF);
}

uint32_t trc_target(uint8_t bank, uint16_t a) {
    // Each 16 KB page of a nonzero bank gets its own upper half, with the offset placed at 0x8000.
    // Bank 1 with 0x9234 is page 6, offset 0x1234, so 0x61234 less 0x28000 gives 0x39234.
    if (bank == 0) return a;
    return ((uint32_t(4 * bank + (a >> 14)) << 16) | (a & 0x3FFFu)) - 0x28000u;
}

bool trc_register_area(const TrcRaw& f) {
    // Two address windows of bank 0. Data accesses there are left out of decoding, selection and
    // search alike.
    if (f.r[7] & 7) return false;
    const uint16_t a = u16(f.r + 5);
    return (a >= 0xFEE0 && a <= 0xFEFF) || (a >= 0xFF1C && a <= 0xFF1E);
}

void trc_decode_exec(const TrcRaw& f, uint32_t slot, uint8_t* o) {
    std::memset(o, 0, 60);
    put32(o, trc_frame_no(slot));
    const uint8_t r3 = f.r[3], r7 = f.r[7], r10 = f.r[10], r11 = f.r[11];
    // The order decides: bit 6 of byte 3 outranks the rest, and the low nibble of byte 10 matters
    // only when bit 0 of byte 11 is set.
    put16(o + 4, b(r3, 6) ? 20 : !b(r11, 0) ? 17 : (r10 & 0x0F) ? 19 : 18);
    uint16_t valid = 0, access = 0;
    // An opcode fetch of byte 0xE0 is not reported, so its record has no fetch access and
    // gatherCode is not run for it.
    if (b(r3, 4) && !(b(r3, 3) && f.r[0] == 0xE0)) {
        valid |= 0x0003;
        access |= b(r3, 3) ? 0x0010 : 0x0040;
        put32(o + 12, fetchTarget(f));
        put32(o + 16, f.r[0]);
    }
    const bool reg = trc_register_area(f);
    if (hasRead(f) && !reg) {
        valid |= 0x000C;
        access |= 0x0100;
        put32(o + 24, dataTarget(f));
        put32(o + 28, f.r[4]);
    }
    if (hasWrite(f) && !reg) {
        valid |= 0x0030;
        access |= 0x0800;
        put32(o + 32, dataTarget(f));
        put32(o + 36, f.r[8]);
    }
    put16(o + 6, valid);
    put16(o + 8, access);
    // Packs flags from four bytes into bits 0 to 14. Byte 10 equal to 0x43 contributes 0x31: bit 6
    // goes to bit 0 and the low nibble 3 to bits 4 to 7. Bit 15 stays clear for record's search
    // mark.
    uint16_t st = uint16_t(b(r10, 6) | b(r10, 7) << 1 | b(r3, 5) << 2 | b(r7, 6) << 3 |
                           (r10 & 0x0F) << 4 | ((r10 >> 4) & 3) << 8 | b(r11, 1) << 10 |
                           b(r11, 2) << 11 | b(r11, 3) << 12 | b(r11, 4) << 13 | b(r7, 7) << 14);
    put16(o + 10, st);
}

void trc_decode_snap(const TrcRaw& f, uint32_t slot, uint8_t* o) {
    std::memset(o, 0, 20);
    put32(o, trc_frame_no(slot));
    o[4] = f.r[2] >> 4;
    const uint8_t kind = f.r[2] & 0x0F;
    o[5] = kind;
    const uint16_t code = u16(f.r + 6);
    if (kind == 0) {
        static const uint16_t kLow[] = {0, 2, 4, 6, 12, 14, 16, 18, 0x202};
        static const uint16_t kHigh[] = {1, 3, 5, 7, 13, 15, 17, 19};
        // Only the low 11 bits of the code pick the value's form. Codes in kLow take byte 4 and
        // those in kHigh byte 5, with width 0; any other takes both bytes with width 1. Code 4
        // thus reads byte 4 and code 5 reads byte 5.
        const uint16_t c = code & 0x7FF;
        uint32_t v = u16(f.r + 4);
        uint16_t width = 1;
        for (uint16_t k : kLow)
            if (c == k) v = f.r[4], width = 0;
        for (uint16_t k : kHigh)
            if (c == k) v = f.r[5], width = 0;
        put16(o + 6, width);
        put32(o + 8, code);
        put32(o + 12, v);
    } else if (kind == 1) {
        put16(o + 6, f.r[8]);
        put32(o + 8, code);
        put32(o + 12, u16(f.r + 4));
    } else {
        put16(o + 6, f.r[7]);
        put32(o + 8, uint32_t(f.r[6]) * 65536 + u16(f.r + 4));
        put32(o + 12, u32(f.r + 8));
    }
    put32(o + 16, u16(f.r));
}

void trc_decode_status(const TrcRaw& f, uint32_t slot, uint8_t* o) {
    put32(o, trc_frame_no(slot));
    // This bit overrides the cause word, which is then not looked at.
    if (b(f.r[0], 0)) {
        put32(o + 4, 0x80000);
        return;
    }
    static const struct {
        uint8_t bit;
        uint32_t status;
    } kMap[] = {{24, 0x1},       {9, 0x2},       {16, 0x4},       {17, 0x8},
                {18, 0x10},      {20, 0x40},     {23, 0x80},      {28, 0x100},
                {21, 0x200},     {19, 0x400},    {25, 0x800},     {31, 0x10010000},
                {30, 0x20000},   {26, 0x40000},  {27, 0x100000},  {22, 0x200000},
                {13, 0x400000},  {14, 0x800000}, {15, 0x1000000}, {29, 0x2000000},
                {11, 0x4000000}, {6, 0x8000000}, {3, 0x20000000}, {10, 0x40000000}};
    const uint32_t w1 = u32(f.r + 4);
    uint32_t st = 0;
    for (const auto& m : kMap)
        if ((w1 >> m.bit) & 1) st |= m.status;
    put32(o + 4, st);
}

bool trc_selected(const TrcRaw& f) {
    // Snap and status frames pass whatever the mask, so a selection filters only execution frames.
    if (!isExec(f)) return true;
    const uint32_t m = g.sel;
    const bool reg = trc_register_area(f);
    return (hasFetch(f) && (m & 3)) || (opFetch(f) && (m & 0x200)) ||
           (hasRead(f) && (m & 0xC) && !reg) || (hasWrite(f) && (m & 0x30) && !reg);
}

bool trc_search_match(const TrcRaw& f) {
    if (!isExec(f)) return false;
    const uint16_t kind = u16(g.search + 22);
    const bool reg = trc_register_area(f);
    const bool fetch = hasFetch(f) && addrTest(fetchTarget(f)) && dataTest(f.r[0]);
    // A read and a write in one frame share an address, and it is enough that either value
    // matches.
    const bool data = (hasRead(f) || hasWrite(f)) && !reg && addrTest(dataTarget(f)) &&
                      (u16(g.search + 20) != 0 || (hasRead(f) && dataTest(f.r[4])) ||
                       (hasWrite(f) && dataTest(f.r[8])));
    switch (kind) {
    case 1:
        return fetch;
    case 6:
        return data;
    case 7:
        return hasRead(f) && !reg && addrTest(dataTarget(f)) && dataTest(f.r[4]);
    case 8:
        return hasWrite(f) && !reg && addrTest(dataTarget(f)) && dataTest(f.r[8]);
    case 16:
        return fetch || data;
    default:
        return false;
    }
}
