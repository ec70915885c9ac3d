// Trace view lines as text.
#include "trc_format.h"

#include "app/printjob.h"
#include "dcl.h"
#include "prjkeys.h"
#include "das_asm.h"
#include "session/kif.h"
#include "src_draw.h"
#include "trc_datamgr.h"
#include "util/fmtval.h"

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds the text of one trace view line and feeds the same text to the trace save.
// dbtrcprnMakeLine chooses by line kind: snap lines go to snapColumns, ordinary bus lines to
// busColumns, while break, reset and source lines get a blank lead and plain text. The decoder in
// trc_frames.cpp sets the valid bits and status codes read here, so both sides must change
// together. For printing, dbtrcprnPrintStep reads blocks of lines, and its buffer lives in the
// step's user2 from BEGIN to END or CANCELLED; g_printed counts the lines across steps.
struct BrkRow {
    uint32_t bit;
    const char* text;
};
// Searched in this order.
constexpr BrkRow kBrkRows[32] = {
    {0x200000, "Retry Over"},
    {0x20000, "Fetch Guard"},
    {0x400000, "Read Protect"},
    {0x8, "Write Protect"},
    {0x10, "SFR Illegal"},
    {0x800000, "SFR Read Protect"},
    {0x1000000, "SFR Write Protect"},
    {0x100000, "IMS(IXS) Illegal"},
    {0x100, "Stack Overflow"},
    {0x2000000, "Stack Underflow"},
    {0x400, "Uninitialize Memory read"},
    {0x4, "Non Map Break"},
    {0x4000000, "Uninitialize Stack Pointer"},
    {0x40000, "Flash Illegal"},
    {0x8000000, "Peripheral Break"},
    {0x10000000, "Escape Break"},
    {0x80, "Compulsory Break"},
    {0x20000000, "Before Execution"},
    {0x1, "Event Break"},
    {0x200, "Software Break"},
    {0x40, "Step Break"},
    {0x800, "Time Over Break"},
    {0x2, "Trace Full Break"},
    {0x40000000, "Trace Delay"},
    {0x10000, "Unspecified Illegal"},
    {0x20, "Relocation Break"},
    {0x1000, "Target VCC Break"},
    {0x2000, "Latchup Break"},
    {0x4000, "Target Reset Error"},
    {0x8000, "Target Clock"},
    {0x80000, "Trace Stop"},
    {0x80000000, "Time Stamp Overflow"},
};
// Excludes the terminator, so a caller of dbtrcprnGetBrkStsStrID needs kBrkMax + 1 bytes.
constexpr size_t kBrkMax = 250;

// The codes are those dbTrcDllDecodeBus stores in fetchStatus. A null result becomes a blank
// column, not a missing one.
const char* fetchStatusText(uint8_t s) {
    switch (s) {
    case 2:
        return "BRM1";
    case 3:
        return "M1";
    case 4:
        return "OP";
    case 14:
        return "VECT";
    case 15:
        return "IF";
    default:
        return nullptr;
    }
}
// Code 14 replaces the read or write code in the decoder, so busColumns then shows VECT with
// neither read nor write data.
const char* accStatusText(uint8_t s) {
    switch (s) {
    case 11:
        return "RW";
    case 12:
        return "R";
    case 13:
        return "W";
    case 14:
        return "VECT";
    default:
        return nullptr;
    }
}

// The line under construction, bounded by TRC_LINE_MAX.
struct Line {
    // Grows freely here; dbtrcprnMakeLine cuts it to TRC_LINE_MAX before copying it out.
    std::string s;
    void add(const std::string& t) { s += t; }
    void blanks(size_t n) { s.append(n, ' '); }
    // TEXT in exactly WIDTH, padded to TITLE, and a blank.
    void column(const std::string& text, uint16_t width, uint8_t title) {
        // A hidden column takes no room at all, not even its separating blank. dbtrcprnColumnAt
        // counts on this.
        if (width == TRC_WIDTH_HIDDEN) return;
        std::string t = text.substr(0, width);
        // The text is cut to the width first, so a long title widens the column but not the text.
        // With width 4 and title 8, "1A" gets six blanks here and the separator makes nine
        // characters.
        t.resize(std::max<size_t>(width, title), ' ');
        s += t;
        s += ' ';
    }
};

// The width is a minimum: 0x1A in width 4 gives "001A", while a larger number keeps all its
// digits. The cap of 8 keeps the result within the buffer.
std::string hexField(uint32_t v, int width) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", std::min(width, 8), v);
    return b;
}

// Each size has a bit of its own, so codes can be combined; disassembly passes 31, which is all
// five. A size without a code, such as the 64 a snap record may carry, gives 0.
uint16_t sfrSizeCode(uint8_t bits) {
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 4;
    case 16:
        return 8;
    case 32:
        return 16;
    default:
        return 0;
    }
}

std::string formatValue(uint32_t value, uint8_t size, uint16_t width, int radix) {
    char b[FMT_TEXTMAX + 1] = {};
    dbtrcprnFormatValue(b, value, size, width, radix);
    return b;
}

// Borrows the fetch address and fetch data widths for its two columns. Both are shown even when
// the fetch columns are hidden, with 4 and 8 as the widths to fall back on.
void snapColumns(const TrcViewLine* line, const TrcDisplayItems* it, Line& out) {
    const TrcSnapBody& sn = line->snap.body;
    // Name column.
    const uint16_t w = it->fetchAddrWidth == TRC_WIDTH_HIDDEN ? 4 : it->fetchAddrWidth;
    char name[300] = {};
    uint32_t number = 0;
    if (sn.kind == 11) {
        number = sn.reg.id;
        // A failed lookup clears the name, so the column shows the register number or address in
        // hex instead. Kind 13 has no lookup and shows its address.
        if (RegGetRegSym(sn.reg.id, name) != 0) name[0] = 0;
    } else if (sn.kind == 12) {
        number = sn.mem.addr;
        if (SfrGetSym(sn.mem.addr, 0, sfrSizeCode(sn.mem.size), name) != 0) name[0] = 0;
    } else if (sn.kind == 13) {
        number = sn.mem.addr;
    }
    std::string col;
    if (sn.kind >= 11 && sn.kind <= 13) col = name[0] ? std::string(name) : hexField(number, w);
    // Only pads: a name longer than the column is kept whole and pushes the value to the right.
    if (col.size() < w) col.resize(w, ' ');
    col.resize(std::max<size_t>(col.size(), it->titleAddr), ' ');
    out.add(col + " ");
    // Value column.
    uint16_t vw = it->fetchDataWidth;
    // Width 8 also selects hex, because the radix is derived from the width.
    if (vw == TRC_WIDTH_HIDDEN) vw = 8;
    std::string val;
    if (sn.kind == 11)
        val = formatValue(sn.reg.value, sn.reg.width, vw, dbtrcprnRadixCode(vw));
    else if (sn.kind == 12 || sn.kind == 13)
        val = formatValue(sn.mem.value, sn.mem.size, vw, dbtrcprnRadixCode(vw));
    // Unlike the name, the value is cut as well as padded.
    val.resize(std::max<size_t>(vw, it->titles[0]), ' ');
    out.add(val + " ");
    // Kind.
    out.add("SNAP  ");
}

// Recorded instruction bytes take precedence over the access comment. Without them, the access
// address is named first as an SFR, then as a symbol with an offset; an empty result leaves the
// column blank.
std::string disassembly(const TrcBusLine& b) {
    char text[DAS_TEXT_MAX] = {};
    if (b.lineFlags & 0x8) {
        if (b.insCount == 0) return "****";
        // The zeroed space after the copied bytes gives the disassembler defined input past the
        // end of a short instruction.
        uint8_t bytes[DAS_CODE_MAX + 16] = {};
        std::memcpy(bytes, b.ins, std::min<size_t>(b.insCount, sizeof b.ins));
        const int n = dasDisassembleAt(b.fetchAddr, bytes, text, sizeof text);
        if (n != b.insCount || text[0] == '?') return "???";
        return text;
    }
    if (!(b.valid & 0x20)) return "";
    char name[64] = {};
    if (SfrGetSym(b.accAddr, 0, 31, name) == 0 && name[0]) {
        std::snprintf(text, sizeof text, "%c %s", ';', name);
        return text;
    }
    char symbol[1024] = {};
    uint32_t offset = 0;
    if (SymGetOffset(kifAddrToProg(b.accAddr), b.accAddr, symbol, &offset) != 0) return "";
    dbtrcprnSymbolComment(text, symbol, offset);
    return text;
}

// A field whose valid bit is clear still goes through Line::column as empty text, so the columns
// after it stay aligned.
void busColumns(const TrcViewLine* line, const TrcDisplayItems* it, Line& out) {
    const TrcBusLine& b = line->bus;
    const int fr = dbtrcprnRadixCode(it->fetchDataWidth);
    const int ar = dbtrcprnRadixCode(it->readDataWidth);
    out.column((b.valid & 0x4) ? hexField(b.fetchAddr, it->fetchAddrWidth) : "", it->fetchAddrWidth,
               it->titleAddr);
    out.column((b.valid & 0x8) ? formatValue(b.fetchData[0], b.fetchSize, it->fetchDataWidth, fr)
                               : "",
               it->fetchDataWidth, it->titles[0]);
    const char* fs = (b.valid & 0x10) ? fetchStatusText(b.fetchStatus) : nullptr;
    out.column(fs ? fs : "", it->fetchStatusWidth, it->titles[1]);
    out.column((b.valid & 0x20) ? hexField(b.accAddr, it->accAddrWidth) : "", it->accAddrWidth,
               it->titles[2]);
    const bool data = (b.valid & 0x40) != 0;
    // Status 11 fills both data columns, 12 only the read column and 13 only the write column.
    const bool rd = data && (b.accStatus == 12 || b.accStatus == 11);
    const bool wr = data && (b.accStatus == 13 || b.accStatus == 11);
    out.column(rd ? formatValue(b.readData, b.accSize, it->readDataWidth, ar) : "",
               it->readDataWidth, it->titles[3]);
    out.column(wr ? formatValue(b.writeData, b.accSize, it->writeDataWidth,
                                dbtrcprnRadixCode(it->writeDataWidth))
                  : "",
               it->writeDataWidth, it->titles[4]);
    const char* as = (b.valid & 0x80) ? accStatusText(b.accStatus) : nullptr;
    out.column(as ? as : "", it->accStatusWidth, it->titles[5]);
    if (it->disasmWidth == TRC_WIDTH_HIDDEN) return;
    // The test comes before the subtraction because size_t would wrap below zero. With 380
    // characters already in the line, 20 are left for the disassembly.
    const size_t room = out.s.size() >= TRC_LINE_MAX ? 0 : TRC_LINE_MAX - out.s.size();
    const size_t width = std::min<size_t>({TRC_LINE_MAX, room, it->disasmWidth});
    out.add(disassembly(b).substr(0, width));
}

// The lowest set bit wins. The decoder stores a single cause, so the order matters only if that
// changes.
const char* resetText(uint8_t causes) {
    if (causes & 1) return "External Reset";
    if (causes & 2) return "Internal Reset";
    if (causes & 4) return "Pseudo Emulation Reset";
    if (causes & 8) return "POC Reset";
    return "";
}

// Tab stops lie every 4 output columns: a tab after "ab" adds two blanks, a tab at column 4 adds
// four.
std::string expandTabs(const char* text) {
    std::string out;
    for (const char* p = text; *p && p < text + sizeof(TrcViewLine::text); ++p) {
        if (*p == '\t')
            out.append(4 - out.size() % 4, ' ');
        else
            out += *p;
    }
    return out;
}

} // namespace

// The width doubles as the radix setting, so giving a data column another width can change how its
// numbers read. These codes differ from the dialog's radix codes, where 2 is HEX and 4 is DEC.
int dbtrcprnRadixCode(uint16_t width) {
    switch (width) {
    case 10:
        return 2;
    case 16:
        return 4;
    case 32:
        return 8;
    default:
        return 1;
    }
}

// Hex is written here with a fixed digit count per size; the other radixes go through
// fmtValueToText. A size without a case yields only blanks, and 24 bits has a case in hex only.
void dbtrcprnFormatValue(char* out, uint32_t value, uint8_t size, uint16_t width, int radix) {
    out[0] = 0;
    if (radix == 1) {
        int digits = 0;
        switch (size) {
        case 1:
            digits = 1;
            value &= 1;
            break;
        case 8:
            digits = 2;
            break;
        case 16:
            digits = 4;
            break;
        case 24:
            digits = 6;
            break;
        case 32:
            digits = 8;
            break;
        default:
            break;
        }
        if (digits) {
            // Eight digits need no mask, and shifting a 32-bit value by 32 would be undefined. For
            // 16 bits the mask is 0xFFFF, so 0x12345 prints as "2345".
            if (digits < 8) value &= (1u << (digits * 4)) - 1;
            std::snprintf(out, FMT_TEXTMAX, "%0*X", digits, value);
        }
    } else {
        uint16_t type = 0;
        switch (size) {
        case 1:
            type = FMT_BIT;
            value &= 1;
            break;
        case 8:
            type = FMT_UCHAR;
            value &= 0xFF;
            break;
        case 16:
            type = FMT_USHORT;
            value &= 0xFFFF;
            break;
        case 32:
            type = FMT_ULONG;
            break;
        default:
            break;
        }
        if (type) fmtValueToText(out, &value, uint16_t(radix), type);
    }
    const size_t n = std::strlen(out);
    const size_t w = std::min<size_t>(width, FMT_TEXTMAX - 1);
    // Only pads. Text longer than the width is returned whole, and the caller cuts it.
    if (n < w) {
        std::memset(out + n, ' ', w - n);
        out[w] = 0;
    }
}

// Texts follow the table order, not the bit order: 0x9 gives "Write Protect / Event Break". Each
// named bit is cleared, so what is left at the end has no row; the table now covers all 32 bits,
// and -1 can arise only if a row is removed or changed.
int dbtrcprnGetBrkStsStrID(char* out, uint32_t bits) {
    std::string s;
    for (const BrkRow& r : kBrkRows) {
        if (!bits) break;
        if (!(bits & r.bit)) continue;
        const std::string piece = s.empty() ? std::string(r.text) : std::string(" / ") + r.text;
        if (s.size() + piece.size() > kBrkMax) {
            // A text that would not fit is dropped whole together with the rest. Clearing the bits
            // makes this count as success, not as unnamed bits.
            bits = 0;
            break;
        }
        s += piece;
        bits &= ~r.bit;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    if (bits) {
        dbTrcDiag("dbtrcprnGetBrkStsStrID", "brkSts");
        return -1;
    }
    return 0;
}

void dbtrcprnSymbolComment(char* out, const char* symbol, uint32_t offset) {
    out[0] = 0;
    // Rejects "_", "__x" and "_@x" as well as names without an underscore, leaving the result
    // empty.
    if (symbol[0] != '_' || symbol[1] == '_' || symbol[1] == '@' || symbol[1] == 0) return;
    if (offset)
        std::snprintf(out, TRC_LINE_MAX + 1, "%c %s+%#x", ';', symbol, offset);
    else
        std::snprintf(out, TRC_LINE_MAX + 1, "%c %s", ';', symbol);
}

void dbtrcprnMarkText(char* out, const TrcViewLine* line) {
    out[0] = 0;
    // The marks belong to the fetch address, so a line without one has no mark text.
    if (line->kind != TRC_LINE_BUS || !(line->bus.valid & 0x4) || !line->marks) return;
    srcMarkText(out, line->marks & 0xFFFF);
}

void dbtrcprnSourceLetter(char* out, const TrcViewLine* line, int) {
    const char* t = "";
    switch (line->source) {
    case 1:
    case 3:
        t = "A";
        break;
    case 2:
        t = "Q";
        break;
    case 4:
        t = "S";
        break;
    case 5:
        t = "T";
        break;
    case 6:
        t = "D";
        break;
    case 8:
        t = "N";
        break;
    // Codes without a letter give an empty string, which dbtrcprnPrintLine prints as a blank.
    default:
        break;
    }
    std::strcpy(out, t);
}

uint32_t dbtrcprnMakeLine(const TrcViewLine* line, const TrcDisplayItems* it, char* out) {
    out[0] = 0;
    const uint8_t kind = line->kind;
    if (kind < TRC_LINE_BUS || kind > TRC_LINE_SOURCE) return 0;
    // The frame is read through the bus member for snap and break lines too, so all three bodies
    // must keep it in the same place. A source line carries no frame number and is left out of the
    // test.
    if (kind != TRC_LINE_SOURCE && line->bus.frame == 0xFFFFFFFF) {
        std::strcpy(out, "?");
        return 0;
    }
    // Marks the extra line that dbTrcDllBusLines adds after a bus line with a reset cause.
    const bool reset = kind == TRC_LINE_BUS && (line->bus.lineFlags & 0x10);
    uint32_t flags = 0;
    Line l;
    if (kind == TRC_LINE_BREAK || kind == TRC_LINE_SOURCE || reset) {
        l.blanks(TRC_LEAD);
    } else {
        const bool numbered = kind == TRC_LINE_SNAP || (line->bus.valid & 0x2);
        std::string f;
        if (numbered && it->frameWidth != TRC_WIDTH_HIDDEN) {
            char fmt[16], b[24];
            // Builds the format from the width: 5 gives "%05d", which prints frame 42 as "00042".
            std::snprintf(fmt, sizeof fmt, "%%0%du", int(it->frameWidth));
            std::snprintf(b, sizeof b, fmt, line->bus.frame);
            f = b;
        }
        l.column(f, it->frameWidth, it->titleFrame);
    }
    if (kind == TRC_LINE_BREAK) {
        char b[kBrkMax + 1];
        dbtrcprnGetBrkStsStrID(b, line->brk.bits);
        l.add(b);
    } else if (kind == TRC_LINE_SNAP) {
        snapColumns(line, it, l);
    } else if (kind == TRC_LINE_SOURCE) {
        l.add(expandTabs(line->text));
        flags |= TRC_CF_SOURCE;
    } else if (reset) {
        l.add(resetText(line->bus.resetCause));
    } else {
        busColumns(line, it, l);
    }
    std::string& s = l.s;
    // The cut comes before the trimming because it may expose new trailing blanks. After both, the
    // text and its terminator fit in TRC_LINE_MAX + 1 bytes.
    if (s.size() > TRC_LINE_MAX) s.resize(TRC_LINE_MAX);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    std::memcpy(out, s.c_str(), s.size() + 1);
    if (kind == TRC_LINE_BREAK) flags |= TRC_CF_BREAK;
    if (reset) flags |= TRC_CF_RESET;
    if (line->source == 5) flags |= TRC_CF_BLACK;
    return flags;
}

// The buffer needs N + 2 bytes: with n 3, four blanks and the terminator. Text already present is
// left alone.
void dbtrcprnPad(char* out, int n) {
    if (out[0]) return;
    std::memset(out, ' ', size_t(n) + 1);
    out[n + 1] = 0;
}

int dbtrcprnColumnAt(const TrcDisplayItems* it, uint16_t mode, int position) {
    auto span = [](uint16_t width, uint8_t title) {
        // Must follow the rule of Line::column: the wider of width and title plus one blank, or
        // nothing when hidden. A frame width of 5 with a title of 7 puts the first fetch column at
        // position 8.
        return width == TRC_WIDTH_HIDDEN ? 0 : std::max<int>(width, title) + 1;
    };
    const int fetchStart = span(it->frameWidth, it->titleFrame);
    const int fetchEnd = fetchStart + span(it->fetchAddrWidth, it->titleAddr) +
                         span(it->fetchDataWidth, it->titles[0]) +
                         span(it->fetchStatusWidth, it->titles[1]);
    const int accEnd =
        fetchEnd + span(it->accAddrWidth, it->titles[2]) + span(it->readDataWidth, it->titles[3]) +
        span(it->writeDataWidth, it->titles[4]) + span(it->accStatusWidth, it->titles[5]);
    if (mode & 0x10) {
        // Equal ends mean that all four access columns are hidden. In this mode the position then
        // no longer matters: the answer is 1, or 3 when the fetch address is hidden too.
        const bool accHidden = accEnd == fetchEnd;
        if (accHidden && it->fetchAddrWidth == TRC_WIDTH_HIDDEN) return 3;
        if (accHidden) return 1;
    }
    if (position >= fetchStart && position < fetchEnd) return 1;
    if (position >= fetchEnd && position < accEnd) return 2;
    return 3;
}

// The break flag is tested first, and there the black flag turns the text green. Otherwise black
// wins over source, and source over reset.
bool dbtrcprnLineColour(uint32_t flags, COLORREF* color) {
    if (flags & TRC_CF_BREAK) {
        *color = (flags & TRC_CF_BLACK) ? TRC_GREEN : TRC_BLACK;
        return true;
    }
    if (flags & TRC_CF_BLACK)
        *color = TRC_BLACK;
    else if (flags & TRC_CF_SOURCE)
        *color = TRC_DARKGREEN;
    else if (flags & TRC_CF_RESET)
        *color = TRC_RED;
    return false;
}

void dbtrcprnPrintLine(const TrcViewLine* line, const TrcDisplayItems* items, char* out) {
    char mark[16] = {}, letter[4] = {}, text[TRC_LINE_MAX + 1];
    dbtrcprnMarkText(mark, line);
    dbtrcprnSourceLetter(letter, line, 0);
    dbtrcprnMakeLine(line, items, text);
    // The characters before the text add up to TRC_PRINT_PREFIX: 1 + 2 + 1 + 1 + 1 = 6. A change
    // of this format needs a change of that constant, which sizes the callers' buffers.
    std::snprintf(out, TRC_LINE_MAX + TRC_PRINT_PREFIX + 1, "_%2.2s %1.1s %s", mark,
                  letter[0] ? letter : " ", text);
}

// ---- Printing ----

namespace {

// One count for the whole program: it stays readable after END, until the next BEGIN resets it.
uint32_t g_printed = 0;

// Owned by the print step through user2. lastFrame has a meaning only once any is true.
struct PrintBuffer {
    TrcViewLine lines[TRC_READ_MAX];
    uint32_t lastFrame;
    bool any;
};

// Source and reset lines have no number; for them the frame is left untouched.
bool numbered(const TrcViewLine& l, uint32_t* frame) {
    if (l.kind == TRC_LINE_SNAP || l.kind == TRC_LINE_BREAK ||
        (l.kind == TRC_LINE_BUS && (l.bus.valid & 0x2))) {
        *frame = l.bus.frame;
        return true;
    }
    return false;
}

} // namespace

int dbtrcprnPrintText(PrintStep* step, const char* text) {
    if (step->operation == PRN_OP_CONSOLE) {
        // One word, never parsed again: backslashes and brackets print as they are.
        return dclEvalWordsIn(static_cast<Tcl_Interp*>(step->interp), {"puts", "stdout", text});
    }
    return envfPutLine(reinterpret_cast<FILE*>(step->user1), text);
}

// Handles one block of lines per call and reports through status whether to call again. A nonzero
// return is an error.
int dbtrcprnPrintStep(PrintStep* step) {
    auto* buf = reinterpret_cast<PrintBuffer*>(step->user2);
    switch (step->operation) {
    case PRN_OP_BEGIN:
        // Frees a buffer left by an earlier run, so user2 must be 0 or a live PrintBuffer when
        // BEGIN arrives.
        delete buf;
        step->user2 = reinterpret_cast<uintptr_t>(new PrintBuffer{});
        g_printed = 0;
        return 0;
    case PRN_OP_END:
    case PRN_OP_CANCELLED:
        delete buf;
        step->user2 = 0;
        return 0;
    case PRN_OP_NEXT:
    case PRN_OP_CONSOLE:
        break;
    default:
        return 0;
    }
    // Reached when no BEGIN came first, or after a print error has freed the buffer.
    if (!buf) return 1;
    const HWND pane{uint32_t(step->user3)};
    uint16_t mode = TRC_MODE_CACHE;
    if (pane) trcGetModeWord(pane, &mode);
    TrcDisplayItems items{};
    trcDispItemsGet(pane, &items);
    uint32_t n = 0, last = step->current;
    const int rc =
        dbTrcDatReadFrameLines(mode, step->current, TRC_READ_MAX, pane, buf->lines, &n, &last);
    for (uint32_t i = 0; i < n; ++i) {
        const TrcViewLine& l = buf->lines[i];
        uint32_t frame = 0;
        const bool num = numbered(l, &frame);
        // Stops before a line of unknown kind, past the end frame, or numbered lower than the last
        // one printed. Unnumbered source and reset lines after the end frame still print, since
        // they have no number to compare.
        if (l.kind < TRC_LINE_BUS || l.kind > TRC_LINE_SOURCE || (num && frame > step->end) ||
            (num && buf->any && frame < buf->lastFrame)) {
            step->status = PRN_DONE;
            return 0;
        }
        if (num) {
            step->current = frame;
            buf->lastFrame = frame;
            buf->any = true;
        }
        char text[TRC_LINE_MAX + TRC_PRINT_PREFIX + 1];
        dbtrcprnPrintLine(&l, &items, text);
        if (int e = dbtrcprnPrintText(step, text)) {
            delete buf;
            step->user2 = 0;
            step->status = PRN_MORE;
            return e;
        }
        ++g_printed;
    }
    // Lines delivered along with a read error have been printed by now; the error itself just ends
    // the job.
    if (rc != 0 || n == 0) {
        step->status = PRN_DONE;
        return 0;
    }
    // Taking the larger value guarantees progress: with current 40 and last 47 the next read
    // starts at 48.
    step->current = std::max(step->current, last) + 1;
    step->status = step->current > step->end ? PRN_DONE : PRN_MORE;
    return 0;
}

uint32_t dbtrcprnPrintedLines() {
    return g_printed;
}
