// Trace frames: walking the kernel's buffer, decoding its records and
// turning a decoded frame into view lines.
#include "trc_frames.h"

#include "trc_reader.h"

#include "evt_list.h"
#include "util/nodelist.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdio>
#include <cstring>

// Splits the kernel's packed trace records into fixed slots, decodes each into a TrcDecodedFrame
// and expands that into view lines. The walker needs the length given here to find the next
// record, and 0 marks an unknown type. dbTrcDllDecodeRecord then picks the decoder by type, and
// dbTrcDllFrameToLines turns its result into a main line, perhaps followed by a reset line and a
// source line. Record, decoded frame and view line each number their flag bits differently, so a
// bit must be followed through each stage. Results go into the caller's buffers.
uint32_t trcRecordLength(uint32_t type) {
    switch (type) {
    case TRC_REC_BUS: return 64;
    case TRC_REC_SNAP: return 24;
    case TRC_REC_BREAK: return 12;
    default: return 0;
    }
}

// Returns the number of whole records copied. A bus, a snap and a break record take 64 + 24 + 12 =
// 100 bytes; with 99 bytes the last one is left out and the result is 2.
uint32_t dbTrcDllWalkRecords(const uint8_t* buf, size_t bytes, uint32_t delivered,
                             uint8_t (*slots)[TRC_SLOT_SIZE]) {
    const uint32_t n = delivered < uint32_t(TRC_READ_MAX) ? delivered : uint32_t(TRC_READ_MAX);
    size_t off = 0;
    uint32_t i = 0;
    for (; i < n; ++i) {
        if (bytes - off < 8) break;
        const uint32_t len = trcRecordLength(trcLe32(buf + off));
        // Without a length the start of the next record is unknown, so the walk ends here and
        // keeps what it has.
        if (len == 0) {
            dbTrcDiag("dbTrcDllBrkTrcReadEx", "TraceType Error");
            break;
        }
        if (bytes - off < len) break;
        // Clears the rest of the slot, so a short record leaves no bytes of an earlier one behind.
        std::memset(slots[i], 0, TRC_SLOT_SIZE);
        std::memcpy(slots[i], buf + off, len);
        off += len;
    }
    return i;
}

namespace {

bool bit(uint32_t v, int n) {
    return (v >> n) & 1;
}

// The first set bit in the caller's order wins, and no set bit means 32. For a read, whose bits
// are 8, 9, 10 and 14, a bus word of 0x0200 gives 16.
uint8_t sizeOf(uint16_t bus, const int (&bits)[4]) {
    static const uint8_t kSizes[4] = {8, 16, 32, 4};
    for (int i = 0; i < 4; ++i)
        if (bit(bus, bits[i])) return kSizes[i];
    return 32;
}

} // namespace

void dbTrcDllDecodeBus(const uint8_t* r, TrcDecodedFrame* out) {
    std::memset(out, 0, sizeof *out);
    out->frame = trcLe32(r + 4);
    const uint16_t src = trcLe16(r + 8), content = trcLe16(r + 10), bus = trcLe16(r + 12),
                   cyc = trcLe16(r + 14);
    // One source is kept when several bits are set: the cycle bit first, then source bits 1, 2 and
    // 0.
    out->source = bit(cyc, 0) ? 5 : bit(src, 1) ? 2 : bit(src, 2) ? 4 : bit(src, 0) ? 3 : 0;
    out->type = TRC_REC_BUS;
    TrcBusBody& b = out->bus;
    // Fetch kind: bits 4-7, or bits 0-3 when those are clear (M1, BRM1, OP, IF).
    const uint16_t kind = (bus & 0xF0) ? (bus >> 4) & 0xF : bus & 0xF;
    const bool ifetch = bit(kind, 3);
    if (bit(content, 0) || bit(content, 1) || ifetch) {
        if (bit(content, 0) || ifetch) {
            b.content |= 4;
            // An IF cycle has a status but no address of its own, so the address bit stays clear
            // and the address column blank.
            if (!ifetch) {
                b.content |= 1;
                b.fetchAddr = trcLe32(r + 16);
            }
            // The tests run in order of precedence: a bus word of 0x0020 gives kind 2, hence
            // status 2, shown as "BRM1".
            b.fetchStatus = bit(kind, 1)   ? 2
                            : bit(kind, 0) ? 3
                            : bit(kind, 2) ? 4
                            : ifetch       ? 15
                            : bit(cyc, 2)  ? 14
                                           : 15;
        }
        if (bit(content, 1)) b.content |= 2;
        b.fetchData[0] = trcLe32(r + 20);
        b.fetchData[1] = trcLe32(r + 32);
        b.fetchData[2] = trcLe32(r + 40);
        b.fetchSize = 8;
    }
    if (bit(content, 2)) {
        b.content |= 0x40;
        b.accAddr = trcLe32(r + 28);
        b.accData = b.readData = trcLe32(r + 32);
        if (bit(content, 3)) b.content |= 0x80;
        b.accSize = sizeOf(bus, {8, 9, 10, 14});
        b.accStatus = 12;
        // A read with a write in the same frame becomes status 11 and keeps the read's address and
        // size; only the write data is added.
        if (bit(content, 4)) {
            b.accStatus = 11;
            b.writeData = trcLe32(r + 40);
        }
    } else if (bit(content, 4)) {
        b.content |= 0x40;
        b.accAddr = trcLe32(r + 36);
        b.accData = b.writeData = trcLe32(r + 40);
        if (bit(content, 5)) b.content |= 0x80;
        b.accSize = sizeOf(bus, {11, 12, 13, 15});
        b.accStatus = 13;
    }
    // Comes after the read and write cases because it overrides their status.
    if (bit(cyc, 2)) b.accStatus = 14;
    if (bit(content, 6)) {
        b.more |= 4;
        b.probe = trcLe16(r + 24);
    }
    if (bit(content, 7)) {
        b.more |= 8;
        // Bit 11 replaces the recorded time with the fixed value 0xFFFFFF.
        b.time = bit(content, 11) ? 0xFFFFFF : trcLe32(r + 44);
    }
    if (bit(content, 9)) {
        b.more |= 0x20;
        const uint16_t n = trcLe16(r + 52);
        // The count is limited to the size of the array, which also bounds the copy below.
        b.insCount = uint8_t(n < sizeof b.ins ? n : sizeof b.ins);
        std::memcpy(b.ins, r + 56, b.insCount);
    }
    // Marks an M1 or BRM1 fetch, the only frames for which dbTrcDllFrameToLines looks up a source
    // line.
    if ((b.content & 4) && (b.fetchStatus == 2 || b.fetchStatus == 3)) out->flags |= 1;
    b.resetCause = bit(cyc, 10) ? 1 : bit(cyc, 11) ? 2 : bit(cyc, 13) ? 8 : bit(cyc, 12) ? 4 : 0;
    b.resetFlag = b.resetCause != 0;
}

// Record kinds 0, 1 and 2 become 11, 12 and 13, the numbers snapColumns tests. Other kinds leave
// the body zero, and the line shows no name or value.
void dbTrcDllDecodeSnap(const uint8_t* r, TrcDecodedFrame* out) {
    std::memset(out, 0, sizeof *out);
    out->frame = trcLe32(r + 4);
    out->type = TRC_REC_SNAP;
    TrcSnapBody& s = out->snap;
    const uint8_t kind = r[9];
    if (kind == 0) {
        s.kind = 11;
        s.reg.id = trcLe16(r + 12);
        s.reg.value = trcLe32(r + 16);
        uint8_t size = 0;
        // The size comes in bytes and is kept in bits, so 4 becomes 32. If the lookup fails the
        // width stays 0 and the value prints as blanks.
        if (RegGetRegSize(s.reg.id, &size) == 0) s.reg.width = uint8_t(size * 8);
    } else if (kind == 1 || kind == 2) {
        s.kind = kind == 1 ? 12 : 13;
        s.mem.addr = trcLe32(r + 12);
        switch (trcLe16(r + 10)) {
        case 1: s.mem.size = 16; break;
        case 2: s.mem.size = 32; break;
        case 3: s.mem.size = 1; break;
        case 4: s.mem.size = 64; break;
        default: s.mem.size = 8; break;
        }
        s.mem.value = trcLe32(r + 16);
        s.mem.value2 = trcLe32(r + 20);
    }
}

void dbTrcDllDecodeBreak(const uint8_t* r, TrcDecodedFrame* out) {
    std::memset(out, 0, sizeof *out);
    out->frame = trcLe32(r + 4);
    out->type = TRC_REC_BREAK;
    out->brk = trcLe32(r + 8);
}

int dbTrcDllDecodeRecord(const uint8_t* rec, TrcDecodedFrame* out) {
    switch (trcLe32(rec)) {
    case TRC_REC_BUS: dbTrcDllDecodeBus(rec, out); return 0;
    case TRC_REC_SNAP: dbTrcDllDecodeSnap(rec, out); return 0;
    case TRC_REC_BREAK: dbTrcDllDecodeBreak(rec, out); return 0;
    default:
        std::memset(out, 0, sizeof *out);
        dbTrcDiag("dbTrcDllReadData", "type");
        return -1;
    }
}

// Returns 1 when it also filled lines[1] with a reset line, so the caller must provide room for
// two.
int dbTrcDllBusLines(const TrcDecodedFrame* f, TrcViewLine* lines) {
    const TrcBusBody& b = f->bus;
    TrcBusLine& l = lines[0].bus;
    // Clears only the bus part, because the caller has already set the kind, marks and source of
    // this line.
    std::memset(&l, 0, sizeof l);
    l.frame = f->frame;
    l.valid = 2;
    if (b.content & 1) {
        l.valid |= 4;
        l.fetchAddr = b.fetchAddr;
    }
    if (b.content & 2) {
        l.valid |= 8;
        // Shifting by 32 would be undefined, hence the separate case. A size of 8 gives the mask
        // 0xFF.
        const uint32_t mask =
            b.fetchSize >= 32 ? 0xFFFFFFFFu : (1u << b.fetchSize) - 1;
        for (int i = 0; i < 3; ++i)
            l.fetchData[i] = b.fetchData[i] & mask;
        l.fetchSize = b.fetchSize;
    }
    if (b.content & 4) {
        l.valid |= 0x10;
        l.fetchStatus = b.fetchStatus;
    }
    if (b.content & 0x40) {
        // One content bit covers both the address and the status here. The data has its own bit,
        // and 0x40 in content does not mean the same as 0x40 in valid.
        l.valid |= 0x20 | 0x80;
        l.accAddr = b.accAddr;
        l.accStatus = b.accStatus;
    }
    if (b.content & 0x80) {
        l.valid |= 0x40;
        l.accData = b.accData;
        l.readData = b.readData;
        l.writeData = b.writeData;
        l.accSize = b.accSize;
    }
    if (b.more & 8) {
        l.lineFlags |= 2;
        l.time = b.time;
    }
    if (b.more & 4) {
        l.lineFlags |= 1;
        l.probe = b.probe;
    }
    if (b.more & 0x20) {
        l.lineFlags |= 8;
        l.insCount = b.insCount;
        std::memcpy(l.ins, b.ins, b.insCount);
    }
    if (!b.resetCause) return 0;
    TrcViewLine& r = lines[1];
    std::memset(&r, 0, sizeof r);
    r.kind = TRC_LINE_BUS;
    // Bit 0x2 stays clear, so the reset line counts as unnumbered when displayed and printed.
    r.bus.valid = 1;
    r.bus.lineFlags = 0x10;
    r.bus.resetCause = b.resetCause;
    return 1;
}

// Needs room for four entries: a bus line, a reset line and a source line make n 3, and lines[3]
// is still written at the end.
int dbTrcDllFrameToLines(uint16_t mode, TrcDecodedFrame* f, TrcViewLine* lines,
                         uint16_t* flags) {
    *flags = 0;
    TrcViewLine& first = lines[0];
    std::memset(&first, 0, sizeof first);
    // Relies on the record types having the same values as the matching line kinds.
    first.kind = f->type;
    int n = 0;
    switch (f->type) {
    case TRC_REC_BUS:
        if (f->bus.content & 1) first.marks = dbEvtGetAddrMarks(f->bus.fetchAddr);
        first.source = f->source;
        n = 1 + dbTrcDllBusLines(f, lines);
        *flags = uint16_t(TRC_LF_LINES | (n == 2 ? TRC_LF_RESET : 0));
        break;
    case TRC_REC_SNAP:
        first.snap.frame = f->frame;
        first.snap.body = f->snap;
        n = 1;
        *flags = TRC_LF_LINES;
        break;
    case TRC_REC_BREAK:
        first.brk.frame = f->frame;
        first.brk.bits = f->brk;
        n = 1;
        *flags = TRC_LF_LINES;
        break;
    default:
        first.kind = TRC_LINE_EMPTY;
        return 0;
    }
    if ((mode & TRC_MODE_MIX) && (f->flags & 1)) {
        TrcViewLine& s = lines[n];
        std::memset(&s, 0, sizeof s);
        if (dbTrcDllSourceText(f->bus.fetchAddr, s.text) == 0) {
            s.kind = TRC_LINE_SOURCE;
            ++n;
            *flags = uint16_t(*flags | TRC_LF_SOURCE);
        } else {
            // Bit 0 of the flags stays set only if a source line was really added; the other
            // branch clears it for the same reason.
            f->flags &= uint8_t(~1);
        }
    } else {
        f->flags &= uint8_t(~1);
    }
    lines[n].marks = 0;
    lines[n].source = 0;
    return n;
}

// Succeeds only for the first address of a source line. On failure the text is "?" and the result
// is nonzero.
uint32_t dbTrcDllSourceText(uint32_t address, char* text) {
    std::snprintf(text, SRC_LINE_SIZE, "?");
    uint32_t program = 0;
    if (FioGetAddr2Prog(address, &program) != 0) return kSymNoDebugInfo;
    char file[SYM_NAME_MAX] = "", func[SYM_NAME_MAX] = "";
    uint16_t line = 0;
    if (uint32_t rc = SymGetLine(program, address, file, func, &line)) return rc;
    uint32_t start = 0;
    // If a line starts at 0x100, address 0x104 also maps to it but is refused here, so a line's
    // text is not repeated for each of its instructions.
    if (SymGetAddr(program, file, line, &start) != 0 || start != address) return kSymNoDebugInfo;
    char buf[SRC_LINE_SIZE] = "";
    // Reads into a local buffer so that a failed read leaves the "?" in place.
    if (uint32_t rc = srcGetLineText(int32_t(program), file, line, buf)) return rc;
    std::memcpy(text, buf, SRC_LINE_SIZE);
    text[SRC_LINE_SIZE - 1] = 0;
    return 0;
}
