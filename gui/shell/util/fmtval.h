// Values of the debugged program's types as text in a display format, and back.
#pragma once
#include <cstdint>

// Value types.
enum {
    FMT_BIT = 1, FMT_NIBBLE = 2, FMT_UNIBBLE = 3, FMT_CHAR = 4, FMT_UCHAR = 5, FMT_SHORT = 6,
    FMT_USHORT = 7, FMT_LONG = 8, FMT_ULONG = 9, FMT_FLOAT = 10, FMT_DOUBLE = 11,
    FMT_LDOUBLE = 12, FMT_INT64 = 13, FMT_UINT64 = 14, FMT_20BIT = 15, FMT_24BIT = 16,
    FMT_RAWHEX = 17,
};
// Display-format flags.
enum { FMTF_HEX = 1, FMTF_DEC = 2, FMTF_OCT = 4, FMTF_BIN = 8, FMTF_DEFAULT = 16, FMTF_CHAR = 32 };
// The longest text: 64 binary digits and the terminator.
#define FMT_TEXTMAX 80

// TEXT (FMT_TEXTMAX bytes) of the value at VALUE; FLAGS is the digit count for
// FMT_RAWHEX. 0.
int fmtValueToText(char* text, const void* value, uint16_t flags, uint16_t type);
// The value of TEXT into VALUE (8 bytes for the 64-bit and double types, else
// 4; the character flag stores at most two 32-bit words). 0.
int fmtTextToValue(const char* text, void* value, uint16_t flags, uint16_t type);

void fmtBin4(char* text, uint32_t v);
void fmtBin8(char* text, uint32_t v);
void fmtBin16(char* text, uint32_t v);
void fmtBin20(char* text, uint32_t v);
void fmtBin24(char* text, uint32_t v);
void fmtBin32(char* text, uint32_t v);
void fmtBin64(char* text, uint64_t v);

// The grid views' default callbacks: nothing done.
int cbReturnZero1(intptr_t);
int cbReturnZero2(intptr_t, intptr_t);
