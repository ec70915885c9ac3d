// The memory window's cell texts.
#include "mm_cells.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A format without exactly one known radix bit falls back to hex.
int radixBase(uint16_t format) {
    switch (format & MMF_RADIX) {
    case MMF_BIN: return 2;
    case MMF_OCT: return 8;
    case MMF_DEC: return 10;
    default: return 16;
    }
}

// VALUE in BASE, zero-padded to WIDTH digits (upper-case hex).
std::string digits(uint32_t value, int base, int width) {
    // Filled from the right until VALUE is used up or WIDTH is reached; digits that do not fit are
    // dropped, and 0 gives only zeros.
    std::string s(size_t(width), '0');
    for (int i = width - 1; i >= 0 && value; --i, value /= uint32_t(base))
        s[size_t(i)] = "0123456789ABCDEF"[value % uint32_t(base)];
    return s;
}

} // namespace

// Widths hold the largest value of the unit: a Byte needs 3 octal digits (377), a Double Word 10
// decimal ones (4294967295). An unknown unit counts as Byte, an unknown radix as hex.
MmUnitDigits mmUnitDigits(uint16_t format) {
    static const int widths[4][4] = {
        // Hex, Dec, Oct, Bin
        {1, 2, 2, 4},
        {2, 3, 3, 8},
        {4, 5, 6, 16},
        {8, 10, 11, 32},
    };
    int u = 1;
    switch (format & MMF_UNIT) {
    case MMF_NIBBLE: u = 0; break;
    case MMF_WORD: u = 2; break;
    case MMF_DWORD: u = 3; break;
    default: u = 1;
    }
    int r = 0;
    switch (format & MMF_RADIX) {
    case MMF_DEC: r = 1; break;
    case MMF_OCT: r = 2; break;
    case MMF_BIN: r = 3; break;
    default: r = 0;
    }
    static const int hex[4] = {1, 2, 4, 8};
    static const int cells[4] = {32, 16, 8, 4};
    return {hex[u], widths[u][r], cells[u]};
}

int mmUnitBytes(uint16_t format) {
    switch (format & MMF_UNIT) {
    case MMF_WORD: return 2;
    case MMF_DWORD: return 4;
    default: return 1;
    }
}

// A katakana character is three bytes long but one column wide, so the string's length is no
// column count.
std::string mmAsciiChar(uint8_t b, bool japanese) {
    if (b >= 0x20 && b <= 0x7E) return std::string(1, char(b));
    if (japanese && b >= 0xA1 && b <= 0xDF) {
        // U+FF61..U+FF9F in UTF-8.
        const uint32_t cp = 0xFF61 + (b - 0xA1u);
        // 0xB1 gives U+FF71, which is encoded as EF BD B1.
        const char s[4] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)),
                           char(0x80 | (cp & 0x3F)), 0};
        return s;
    }
    return ".";
}

std::string mmFormatCells(const uint8_t* bytes, int count, uint16_t format, int firstUnit,
                          bool japanese) {
    std::string out;
    if (format & MMF_ASCII) {
        for (int i = 0; i < count; ++i)
            out += mmAsciiChar(bytes[i], japanese);
        return out;
    }
    const MmUnitDigits g = mmUnitDigits(format);
    const int base = radixBase(format);
    const int ub = mmUnitBytes(format);
    const bool big = (format & MMF_BIG) != 0;
    int unit = firstUnit;
    // Units that end a 4-byte group.
    const int perGroup = (format & MMF_UNIT) == MMF_NIBBLE ? 8 : 4 / ub;
    // Appends one cell and its blank, plus a second blank after a 4-byte group unless the row ends
    // there. UNIT starts at FIRST_UNIT, so a row formatted in pieces gets the same gaps as in one
    // call.
    auto put = [&](uint32_t v) {
        out += digits(v, base, g.width);
        out += ' ';
        ++unit;
        if (unit % perGroup == 0 && unit != g.cells) out += ' ';
    };
    if ((format & MMF_UNIT) == MMF_NIBBLE) {
        for (int i = 0; i < count; ++i) {
            put(bytes[i] >> 4);
            put(bytes[i] & 0xF);
        }
    } else {
        // Trailing bytes that do not fill a unit are left out.
        for (int i = 0; i + ub <= count; i += ub) {
            uint32_t v = 0;
            for (int k = 0; k < ub; ++k) {
                // The most significant byte is taken first: bytes 34 12 give 1234 in little endian
                // and 3412 in big endian.
                const int src = big ? i + k : i + ub - 1 - k;
                v = (v << 8) | bytes[src];
            }
            put(v);
        }
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The start is the group blanks before the address plus its unit index times the cell width with
// blank. For a hex Word at offset 6 that is 1 + 3 * 5 = 16, and offset 7 gives the same cell.
void mmCellColumns(uint32_t address, uint16_t format, int& start, int& last) {
    const MmUnitDigits g = mmUnitDigits(format);
    const int off = int(address % 16);
    start = int((address >> 2) % 4) + off * 2 / g.hexDigits * (g.width + 1);
    // This is the column just after the cell's final digit.
    last = start + g.width;
}

// Inverse of mmCellColumns: it takes out one blank per group, then scales columns to bytes. For
// hex Bytes a group is 12 columns plus its blank, so column 16 becomes 15 and 2 * 15 / 6 gives
// byte 5. Columns past the row's end give results above 15, which the caller must limit.
int mmCellByteOffset(int column, uint16_t format) {
    if (column < 0) column = 0;
    const MmUnitDigits g = mmUnitDigits(format);
    const int w = g.width, h = g.hexDigits;
    const int d = (w + 1) * 2;
    const int grp = d * 4 / h;
    return h * (column - column / (grp + 1)) / d;
}

uint32_t mmCellAddress(bool ascii, int row, int column, uint16_t format) {
    if (column < 0) column = 0;
    if (ascii) return uint32_t(row) * 16 + uint32_t(column >= 16 ? 15 : column);
    int off = mmCellByteOffset(column, format);
    const int ub = mmUnitBytes(format);
    // Rounds down to the unit's first byte: column 19 of a hex Word row gives offset 7 and so 6.
    off -= off % ub;
    // A column past the end lands on the row's last unit.
    if (off > 15) off = 16 - ub;
    return uint32_t(row) * 16 + uint32_t(off);
}

// Measured on a formatted row of zeros, so it follows mmFormatCells by itself; hex Bytes give 50.
int mmRowWidth(uint16_t format) {
    const uint8_t zero[16] = {};
    return int(mmFormatCells(zero, 16, uint16_t((format & ~MMF_ASCII) | MMF_ZERO), 0).size());
}

// Reverses mmFormatCells by counting tokens, not columns, so extra blanks do no harm. BYTES should
// hold the row's current values on entry, because cells without a number keep them.
void mmParseRowText(const char* text, uint16_t format, uint8_t* bytes) {
    if (!text || (format & MMF_ASCII)) return;
    const int base = radixBase(format);
    const int ub = mmUnitBytes(format);
    const bool nibble = (format & MMF_UNIT) == MMF_NIBBLE;
    const bool big = (format & MMF_BIG) != 0;
    const int tokens = nibble ? 32 : 16 / ub;
    const char* p = text;
    for (int t = 0; t < tokens; ++t) {
        while (*p == ' ')
            ++p;
        if (!*p) break;
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, base);
        if (end == p) { // not a number: skip the token
            while (*p && *p != ' ')
                ++p;
            continue;
        }
        p = end;
        while (*p && *p != ' ')
            ++p;
        if (nibble) {
            uint8_t& b = bytes[t / 2];
            // Even tokens are the high half of a byte, odd ones the low half; the other half is
            // preserved.
            b = (t % 2) ? uint8_t((b & 0xF0) | (v & 0xF)) : uint8_t((b & 0x0F) | ((v & 0xF) << 4));
            continue;
        }
        for (int k = 0; k < ub; ++k) {
            // Higher bits than the unit holds are cut off, so 123 typed in a hex Byte stores 23.
            const uint8_t byte = uint8_t(v >> (8 * k)); // k = 0 least significant
            const int dst = big ? t * ub + ub - 1 - k : t * ub + k;
            bytes[dst] = byte;
        }
    }
}

std::string mmHeaderText(uint16_t format) {
    const MmUnitDigits g = mmUnitDigits(format);
    const bool nibble = (format & MMF_UNIT) == MMF_NIBBLE;
    const int ub = mmUnitBytes(format);
    // A label is padded to its cell plus blank, in Nibble format to two cells, so that it stands
    // over the start of its data.
    const int pad = nibble ? 2 * g.width + 2 : g.width + 1;
    std::string out;
    for (int off = 0; off < 16; off += ub) {
        if (off && off % 4 == 0) out += ' ';
        char label[8];
        std::snprintf(label, sizeof label, "+%X", off);
        std::string l = label;
        if (int(l.size()) < pad) l.append(size_t(pad) - l.size(), ' ');
        out += l;
    }
    return out;
}

std::string mmAddressText(uint32_t row, int digitsN) {
    char buf[16];
    // The digit count is a minimum; a longer address is printed in full.
    std::snprintf(buf, sizeof buf, "%0*X", digitsN, row * 16);
    return buf;
}
