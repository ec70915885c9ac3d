// Display-format conversion of target values.
#include "util/fmtval.h"

#include <dbgopt.h>
#include <mvxcore.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Converts raw bytes read from the debugged program into display text, and typed text back into
// bytes. Both directions pick the number base from the format flags and the width from the type
// code, after a lone default flag has been swapped for the debugger option's format.
// Floating-point types go to the common library instead. Narrow integers are gathered into one
// 32-bit word, masked to their width and printed through a per-type row of formats. Both
// converters return 0 in every case, so a caller learns of bad input only from the resulting text
// or value.
void bits(char* text, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) text[i] = (v >> (n - 1 - i)) & 1 ? '1' : '0';
    text[n] = 0;
}

// BYTES must be at most 4; the bytes not copied stay zero, so a one-byte 0xFF reads as 0x000000FF
// with no sign extension.
uint32_t read32(const void* p, int bytes) {
    uint32_t v = 0;
    memcpy(&v, p, static_cast<size_t>(bytes)); // the host is little-endian as the target
    return v;
}

// The 20-bit and 24-bit types fall to the default, so VALUE must have four readable bytes for
// them; the surplus bits are masked off later.
int bytesOf(uint16_t type) {
    switch (type) {
    case FMT_BIT:
    case FMT_NIBBLE:
    case FMT_UNIBBLE:
    case FMT_CHAR:
    case FMT_UCHAR: return 1;
    case FMT_SHORT:
    case FMT_USHORT: return 2;
    default: return 4;
    }
}

// Returns 0 when no base flag is set, which lets fmtTextToValue tell a character format from a
// numeric one.
int radixOf(uint16_t flags) {
    if (flags & FMTF_BIN) return 2;
    if (flags & FMTF_OCT) return 8;
    if (flags & FMTF_DEC) return 10;
    if (flags & FMTF_HEX) return 16;
    return 0;
}

// The value 16 alone: the Debugger Option's default format.
uint16_t withDefault(uint16_t flags) {
    // The test is for equality, not for the bit: 16 is replaced, but 48 (default plus character)
    // passes through unchanged.
    return flags == FMTF_DEFAULT ? static_cast<uint16_t>(optGetDefaultDisplayFormat()) : flags;
}

} // namespace

void fmtBin4(char* text, uint32_t v) { bits(text, v, 4); }
void fmtBin8(char* text, uint32_t v) { bits(text, v, 8); }
void fmtBin16(char* text, uint32_t v) { bits(text, v, 16); }
void fmtBin20(char* text, uint32_t v) { bits(text, v, 20); }
void fmtBin24(char* text, uint32_t v) { bits(text, v, 24); }
void fmtBin32(char* text, uint32_t v) { bits(text, v, 32); }
void fmtBin64(char* text, uint64_t v) { bits(text, v, 64); }

int cbReturnZero1(intptr_t) { return 0; }
int cbReturnZero2(intptr_t, intptr_t) { return 0; }

int fmtValueToText(char* text, const void* value, uint16_t flags, uint16_t type) {
    text[0] = 0;
    const size_t n = FMT_TEXTMAX;
    // For FMT_RAWHEX the flags hold a digit count, and a count of 16 would otherwise be mistaken
    // for FMTF_DEFAULT.
    if (type != FMT_RAWHEX) flags = withDefault(flags);
    switch (type) {
    case FMT_FLOAT:
    case FMT_DOUBLE:
    case FMT_LDOUBLE: {
        char buf[64] = "";
        // A failed conversion leaves the text empty, as set at the top.
        if (CmnFtoStr(type == FMT_FLOAT ? 1 : 2, value, buf) == 0) snprintf(text, n, "%s", buf);
        return 0;
    }
    case FMT_INT64:
    case FMT_UINT64: {
        uint64_t v;
        memcpy(&v, value, sizeof v);
        // The padding fits all 64 bits: 22 octal digits of three bits each, or 16 hex digits of
        // four.
        if (flags & FMTF_BIN) fmtBin64(text, v);
        else if (flags & FMTF_OCT) snprintf(text, n, "%022" PRIo64, v);
        else if (flags & FMTF_HEX) snprintf(text, n, "%016" PRIx64, v);
        else if (type == FMT_INT64) snprintf(text, n, "%" PRId64, static_cast<int64_t>(v));
        else snprintf(text, n, "%" PRIu64, v);
        return 0;
    }
    case FMT_RAWHEX: {
        uint32_t v = read32(value, 4);
        const int digits = flags > 16 ? 16 : flags;
        // Keeps the low digits: 0x12345678 with 4 digits is masked by 0xFFFF and prints 5678. From
        // 8 digits on the mask is skipped, because shifting a 32-bit value by 32 is undefined;
        // further digits are leading zeros.
        if (digits < 8) v &= (uint32_t(1) << (4 * digits)) - 1;
        snprintf(text, n, "%0*" PRIX32, digits, v);
        return 0;
    }
    default: break;
    }
    uint32_t v = read32(value, bytesOf(type));
    // One row per integer width: the binary writer, zero-padded octal and hex formats, and the
    // mask that cuts the value to the type's bits.
    struct Form {
        void (*bin)(char*, uint32_t);
        const char* oct;
        const char* hex;
        uint32_t mask;
    };
    Form f{};
    switch (type) {
    case FMT_BIT:
        // A single bit prints as 0 or 1 whatever the flags say.
        snprintf(text, n, "%u", v & 1);
        return 0;
    case FMT_NIBBLE:
    case FMT_UNIBBLE: f = {fmtBin4, "%02" PRIo32, "%01" PRIX32, 0xF}; break;
    case FMT_CHAR:
    case FMT_UCHAR: f = {fmtBin8, "%03" PRIo32, "%02" PRIX32, 0xFF}; break;
    case FMT_SHORT:
    case FMT_USHORT: f = {fmtBin16, "%06" PRIo32, "%04" PRIX32, 0xFFFF}; break;
    case FMT_LONG:
    case FMT_ULONG: f = {fmtBin32, "%011" PRIo32, "%08" PRIX32, 0xFFFFFFFF}; break;
    case FMT_20BIT: f = {fmtBin20, "%07" PRIo32, "%05" PRIX32, 0xFFFFF}; break;
    case FMT_24BIT: f = {fmtBin24, "%08" PRIo32, "%06" PRIX32, 0xFFFFFF}; break;
    default: return 0;
    }
    // Drops the bits beyond the type, so 0x12345678 as a 20-bit value prints 45678 in hex. The
    // signed decimal branches below recover the sign by a cast: 0xFF as FMT_CHAR gives -1.
    // Nibbles, 20-bit and 24-bit values print unsigned.
    v &= f.mask;
    if (flags & FMTF_BIN) f.bin(text, v);
    else if (flags & FMTF_OCT) snprintf(text, n, f.oct, v);
    else if (flags & FMTF_HEX) snprintf(text, n, f.hex, v);
    else if ((flags & FMTF_CHAR) && (type == FMT_CHAR || type == FMT_UCHAR)) {
        const char c[2] = {static_cast<char>(v), 0};
        snprintf(text, n, "'%s'", c);
    } else if (type == FMT_CHAR) snprintf(text, n, "%d", static_cast<int8_t>(v));
    else if (type == FMT_SHORT) snprintf(text, n, "%d", static_cast<int16_t>(v));
    else if (type == FMT_LONG) snprintf(text, n, "%" PRId32, static_cast<int32_t>(v));
    else snprintf(text, n, "%" PRIu32, v);
    return 0;
}

int fmtTextToValue(const char* text, void* value, uint16_t flags, uint16_t type) {
    if (type == FMT_FLOAT || type == FMT_DOUBLE || type == FMT_LDOUBLE) {
        const size_t size = type == FMT_FLOAT ? 4 : 8;
        unsigned char buf[8] = {};
        // Text that cannot be converted stores zero rather than a partial result.
        if (CmnStrtoF(type == FMT_FLOAT ? 1 : 2, text, buf) != 0) memset(buf, 0, sizeof buf);
        memcpy(value, buf, size);
        return 0;
    }
    if (type != FMT_RAWHEX) flags = withDefault(flags);
    const int radix = type == FMT_RAWHEX ? 16 : radixOf(flags);
    if (type == FMT_INT64 || type == FMT_UINT64) {
        // Without a base flag VALUE is left untouched.
        if (!radix) return 0;
        const uint64_t v = strtoull(text, nullptr, radix);
        // Low word first, which is the layout the 64-bit branch of fmtValueToText reads back.
        const uint32_t w[2] = {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
        memcpy(value, w, sizeof w);
        return 0;
    }
    if (!radix && (flags & FMTF_CHAR)) {
        if (type != FMT_CHAR && type != FMT_UCHAR) return 0;
        // Quoted characters, one a 32-bit word; values hold at most two words.
        const size_t len = strlen(text);
        uint32_t w[2] = {};
        size_t count = 1;
        if (len <= 2) {
            w[0] = len == 2 ? static_cast<unsigned char>(text[1]) : 0;
        } else {
            count = 0;
            // Skips the opening and closing quotes: 'AB' stores 0x41 and 0x42 in two words, so
            // VALUE needs 8 bytes here. Characters after the second are dropped.
            for (size_t i = 1; i + 1 < len && count < 2; ++i)
                w[count++] = static_cast<unsigned char>(text[i]);
        }
        memcpy(value, w, sizeof(uint32_t) * count);
        return 0;
    }
    // Text with no leading number gives 0, and -1 gives 0xFFFFFFFF. Four bytes are stored even for
    // one-byte and two-byte types, so VALUE must have room for them.
    const uint32_t v = static_cast<uint32_t>(strtoul(text, nullptr, radix ? radix : 10));
    memcpy(value, &v, sizeof v);
    return 0;
}
