// The memory window's cell texts: the display format word, the geometry of
// a cell, a row of bytes as text in four radices and units, the caret column
// of an address and back, a typed row parsed into its bytes, the headers.
#pragma once
#include <cstdint>
#include <string>

// Bits of the display format word.
enum : uint16_t {
    MMF_HEX = 0x1,
    MMF_DEC = 0x2,
    MMF_OCT = 0x4,
    MMF_BIN = 0x8,
    MMF_RADIX = 0xF,
    MMF_LITTLE = 0x40,
    MMF_BIG = 0x80,
    MMF_ENDIAN = 0xC0,
    MMF_NIBBLE = 0x100,
    MMF_BYTE = 0x200,
    MMF_WORD = 0x400,
    MMF_DWORD = 0x800,
    MMF_UNIT = 0xF00,
    MMF_ASCII = 0x1000,
    MMF_ZERO = 0x2000,
    MMF_NEW_WINDOW = 0x241, // Hex, Byte, little endian
};

struct MmUnitDigits {
    int hexDigits; // per unit: 1, 2, 4, 8
    int width;     // characters of one cell
    int cells;     // cells a row
};

// The geometry of the format's unit and radix.
MmUnitDigits mmUnitDigits(uint16_t format);
// Bytes of one unit: 1 Nibble and Byte, 2 Word, 4 Double Word.
int mmUnitBytes(uint16_t format);
// COUNT bytes as text; FIRST_UNIT is the index in the row of the first unit
// (for the group blanks). ASCII: one character a byte.
std::string mmFormatCells(const uint8_t* bytes, int count, uint16_t format, int firstUnit,
                          bool japanese = false);
// One byte of the ASCII column as UTF-8: printable ASCII itself, with the
// Japanese UI 0xA1-0xDF as half-width katakana, else ".".
std::string mmAsciiChar(uint8_t byte, bool japanese);
// First and last column of the cell of ADDRESS in the data grid.
void mmCellColumns(uint32_t address, uint16_t format, int& start, int& last);
// The byte in its row of a data-grid COLUMN (not rounded to the unit).
int mmCellByteOffset(int column, uint16_t format);
// The address of a caret at ROW, COLUMN of the data grid (ascii false) or
// the ASCII grid.
uint32_t mmCellAddress(bool ascii, int row, int column, uint16_t format);
// The edit text of a data row into its 16 bytes; missing tokens leave
// their bytes as they were.
void mmParseRowText(const char* text, uint16_t format, uint8_t* bytes);
// Characters of a whole data row of FORMAT.
int mmRowWidth(uint16_t format);
// The data grid's header ("+0 +1 ..."), following FORMAT.
std::string mmHeaderText(uint16_t format);
// A row's first address as 4 (5 with banked memory) hex digits.
std::string mmAddressText(uint32_t row, int digits);
