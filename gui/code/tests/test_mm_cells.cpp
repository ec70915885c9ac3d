// The memory window's cell texts: widths of every unit and radix, byte
// orders, group blanks when formatted unit by unit, the caret's address and
// column, typed rows parsed back, headers and the ASCII column.
#include "mm_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const uint16_t kRadix[4] = {MMF_BIN, MMF_OCT, MMF_DEC, MMF_HEX};
const uint16_t kUnit[4] = {MMF_NIBBLE, MMF_BYTE, MMF_WORD, MMF_DWORD};

TEST(MmCells, RowWidthsOfEveryUnitAndRadix) {
    // Rows: Nibble, Byte, Word, Double Word; columns Bin, Oct, Dec, Hex.
    const int want[4][4] = {
        {162, 98, 98, 66}, {146, 66, 66, 50}, {138, 58, 50, 42}, {134, 50, 46, 38}};
    for (int u = 0; u < 4; ++u)
        for (int r = 0; r < 4; ++r) {
            const uint16_t f = uint16_t(kUnit[u] | kRadix[r] | MMF_LITTLE);
            const MmUnitDigits g = mmUnitDigits(f);
            // cells * (width + 1) + 3 group blanks - 1
            EXPECT_EQ(mmRowWidth(f), g.cells * (g.width + 1) + 2) << u << r;
            EXPECT_EQ(mmRowWidth(f), want[u][r]) << u << r;
            EXPECT_LE(mmRowWidth(f), 163) << "fits the header grid";
        }
}

TEST(MmCells, ByteHexRowAndByteOrders) {
    uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = uint8_t(i);
    EXPECT_EQ(mmFormatCells(b, 16, MMF_NEW_WINDOW | MMF_ZERO, 0),
              "00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F");
    const uint8_t w[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(mmFormatCells(w, 2, MMF_WORD | MMF_DEC | MMF_BIG, 0), "04660");
    EXPECT_EQ(mmFormatCells(w, 2, MMF_WORD | MMF_HEX | MMF_LITTLE, 0), "3412");
    EXPECT_EQ(mmFormatCells(w, 4, MMF_DWORD | MMF_HEX | MMF_BIG, 3), "12345678");
    EXPECT_EQ(mmFormatCells(w, 4, MMF_DWORD | MMF_HEX | MMF_LITTLE, 0), "78563412 ") << "a group ends";
    EXPECT_EQ(mmFormatCells(w, 1, MMF_NIBBLE | MMF_BIN, 0), "0001 0010");
    EXPECT_EQ(mmFormatCells(w, 1, MMF_BYTE | MMF_OCT, 0), "022");
    EXPECT_EQ(mmFormatCells(w, 4, MMF_DWORD | MMF_OCT | MMF_BIG, 3), "02215053170");
}

// A row formatted unit by unit, the pieces joined by a blank, equals the
// row formatted in one piece.
TEST(MmCells, UnitByUnitKeepsTheGroupBlanks) {
    uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = uint8_t(0x11 * i);
    for (uint16_t unit : kUnit)
        for (uint16_t radix : kRadix) {
            const uint16_t f = uint16_t(unit | radix | MMF_BIG);
            const int ub = mmUnitBytes(f);
            const int perByte = unit == MMF_NIBBLE ? 2 : 1;
            std::string joined;
            for (int i = 0; i < 16; i += ub) {
                if (i) joined += ' ';
                joined += mmFormatCells(b + i, ub, f, i / ub * perByte);
            }
            EXPECT_EQ(joined, mmFormatCells(b, 16, f, 0)) << std::hex << f;
        }
}

// Every byte's cell starts where the row text says, and a caret anywhere
// in the cell gives back the address of its unit.
TEST(MmCells, CellColumnsAndCaretAddressesAgree) {
    uint8_t b[16] = {};
    for (uint16_t unit : kUnit)
        for (uint16_t radix : kRadix) {
            const uint16_t f = uint16_t(unit | radix);
            const std::string row = mmFormatCells(b, 16, f, 0);
            const int ub = mmUnitBytes(f);
            for (uint32_t off = 0; off < 16; off += uint32_t(ub)) {
                int start = 0, last = 0;
                mmCellColumns(0x120 + off, f, start, last);
                ASSERT_LT(size_t(start), row.size());
                EXPECT_NE(row[size_t(start)], ' ') << std::hex << f << " " << off;
                EXPECT_TRUE(start == 0 || row[size_t(start) - 1] == ' ');
                EXPECT_EQ(last - start, mmUnitDigits(f).width);
                for (int c = start; c < start + mmUnitDigits(f).width; ++c)
                    EXPECT_EQ(mmCellAddress(false, 0x12, c, f), 0x120 + off)
                        << std::hex << f << " col " << std::dec << c;
            }
        }
    EXPECT_EQ(mmCellAddress(true, 0x12, 4, MMF_ASCII), 0x124u);
    EXPECT_EQ(mmCellAddress(true, 0x12, 16, MMF_ASCII), 0x12Fu);
    int s = 0, l = 0;
    mmCellColumns(0x1234, MMF_NEW_WINDOW, s, l);
    EXPECT_EQ(s, 13) << "offset 4 after one group blank";
}

TEST(MmCells, TypedRowsParseBack) {
    uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = uint8_t(0x9D * i + 7);
    for (uint16_t unit : kUnit)
        for (uint16_t radix : kRadix)
            for (uint16_t endian : {MMF_LITTLE, MMF_BIG}) {
                const uint16_t f = uint16_t(unit | radix | endian);
                uint8_t back[16] = {};
                mmParseRowText(mmFormatCells(b, 16, f, 0).c_str(), f, back);
                EXPECT_EQ(std::memcmp(back, b, 16), 0) << std::hex << f;
            }
    // Missing tokens leave their bytes; values are cut to the unit.
    uint8_t part[16];
    std::memset(part, 0xEE, 16);
    mmParseRowText("1FF 02", MMF_BYTE | MMF_HEX, part);
    EXPECT_EQ(part[0], 0xFF);
    EXPECT_EQ(part[1], 0x02);
    EXPECT_EQ(part[2], 0xEE);
}

TEST(MmCells, HeadersAddressesAndAscii) {
    const std::string h = mmHeaderText(MMF_NEW_WINDOW);
    EXPECT_EQ(h.substr(0, 14), "+0 +1 +2 +3  +");
    int s = 0, l = 0;
    for (uint32_t off = 0; off < 16; ++off) {
        mmCellColumns(off, MMF_NEW_WINDOW, s, l);
        EXPECT_EQ(h[size_t(s)], '+') << off;
    }
    const std::string w = mmHeaderText(MMF_WORD | MMF_HEX);
    EXPECT_EQ(w.substr(0, 10), "+0   +2   ");
    EXPECT_EQ(mmAddressText(0xFB0, 4), "FB00");
    EXPECT_EQ(mmAddressText(0x1FB0, 5), "1FB00");
    const uint8_t a[5] = {'A', 0x1F, 0x7E, 0xB1, 0x7F};
    EXPECT_EQ(mmFormatCells(a, 5, MMF_ASCII, 0), "A.~..");
    EXPECT_EQ(mmFormatCells(a, 5, MMF_ASCII, 0, true), "A.~\xEF\xBD\xB1.");
}

} // namespace
