// Extended Tektronix HEX reader and writer.
#include <algorithm>
#include <cstring>

#include "fio_text.h"

#include "err_codes.h"

namespace {
// Checksum values of the record characters (-1: none) and hex digit values
// (-1: not an upper-case hex digit), by character.
struct Tables {
    // Holds up to 65 (for 'z'), so a signed byte has room for the values and for -1.
    int8_t value[256];
    int8_t digit[256];
    constexpr Tables() : value(), digit() {
        for (int c = 0; c < 256; ++c) {
            // Upper and lower case differ here: 'A' counts 10 but 'a' counts 40, so changing a
            // record's case changes its checksum.
            value[c] = c >= '0' && c <= '9'   ? int8_t(c - '0')
                       : c >= 'A' && c <= 'Z' ? int8_t(c - 'A' + 10)
                       : c >= 'a' && c <= 'z' ? int8_t(c - 'a' + 40)
                       : c == '$'             ? 36
                       : c == '%'             ? 37
                       : c == '.'             ? 38
                       : c == '_'             ? 39
                                              : -1;
            // Lower-case a to f stay -1: their checksum values start at 40 and could not serve as
            // digit values.
            digit[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ? value[c] : int8_t(-1);
        }
    }
};
constexpr Tables kTables;

// The cast keeps characters above 0x7F from becoming negative indexes where char is signed.
int charValue(char c) {
    return kTables.value[uint8_t(c)];
}
int digit(char c) {
    return kTables.digit[uint8_t(c)];
}

// Adds the values of n characters to sum: false at one without a value.
bool addValues(const char* p, uint32_t n, uint32_t* sum) {
    for (uint32_t i = 0; i < n; ++i) {
        const int v = charValue(p[i]);
        if (v < 0) return false;
        *sum += uint32_t(v);
    }
    return true;
}

// n hex digits as a number: false at a character that is not one.
bool hexValue(const char* p, uint32_t n, uint32_t* out) {
    // With n 0 the result is 0, and more than 8 digits would push the upper ones out, so callers
    // keep n at 8 or less.
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int d = digit(p[i]);
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    *out = v;
    return true;
}
} // namespace

// Example: "%0B62A3100AB" has length 0x0B, type 6, checksum 0x2A, 3 address digits (0x100) and the
// byte 0xAB. The sum is 0+11 + 6 + 3+1+0+0 + 10+11 = 42 = 0x2A.
int fioReadTek(FILE* f, uint32_t offset, FioDataSink& sink) {
    FioLineReader in(f);
    int rc = in.begin();
    if (rc) return rc;
    // The two length digits allow 255 characters, so at most 248 data digits, or 124 bytes, can
    // arrive.
    uint8_t data[128];
    FioLine ln;
    while (in.next(ln)) {
        // Empty lines and lines not starting a record are passed over.
        if (ln.len == 0 || ln.p[0] != '%') continue;
        // '%', two length digits, the type and two checksum digits make 6; the fixed fields can be
        // read without further tests.
        if (ln.len < 6) return kFioShort;
        const char* r = ln.p + 1;
        uint32_t n = 0, sum = 0;
        if (!hexValue(r, 2, &n) || !addValues(r, 2, &sum)) return kFioShort;
        if (r[2] == '8') continue; // termination: nothing is tested
        if (r[2] != '6') return kFioShort;
        sum += uint32_t(charValue('6'));
        uint32_t check = 0, alen = 0, addr = 0;
        if (!hexValue(r + 3, 2, &check)) return kFioShort;
        // Length, type, checksum and the address-length digit come first.
        if (n < 6 || ln.tooLong || ln.len != 1 + n) return kFioShort;
        // At most 8 digits fit the 32-bit address, and the test against n keeps them inside the
        // line.
        if (!hexValue(r + 5, 1, &alen) || alen > 8 || n < 6 + alen) return kFioShort;
        if (!addValues(r + 5, 1 + alen, &sum) || !hexValue(r + 6, alen, &addr)) return kFioShort;
        // For the record above: 11 - 6 - 3 = 2 characters, one byte.
        const uint32_t chars = n - 6 - alen;
        if (chars % 2 || chars / 2 > sizeof data) return kFioShort;
        const char* d = r + 6 + alen;
        for (uint32_t i = 0; i < chars / 2; ++i) {
            uint32_t b = 0;
            if (!hexValue(d + 2 * i, 2, &b)) return kFioShort;
            data[i] = uint8_t(b);
        }
        if (!addValues(d, chars, &sum)) return kFioShort;
        // The checksum digits themselves are not part of the sum. The bytes go to the sink only
        // after this test.
        if ((sum & 0xFF) != check) return kFioChecksum;
        if (chars && (rc = sink.data(addr + offset, data, chars / 2)) != 0) return rc;
    }
    // A read error also ends the loop; without this test a cut-off image would be closed like a
    // complete one.
    if (std::ferror(f)) return kFioShort;
    return sink.end();
}

int FioTekWriter::range(uint32_t start, uint32_t count) {
    blocks_.start(start, count);
    uint32_t addr = start, left = count;
    uint8_t data[16];
    while (left) {
        const uint32_t n = std::min<uint32_t>(16, left);
        // Memory is read at addr, but the record carries the source's own address for it, asked
        // anew for each record.
        const uint32_t r = blocks_.source().recordAddress(addr);
        if (int rc = blocks_.take(addr, n, data)) return rc;
        char text[64];
        char* t = text;
        int alen = 1;
        // Finds the fewest digits that hold the address: 0x100 takes 3, and 0 still takes 1.
        // Testing alen first avoids a shift by 32 bits.
        while (alen < 8 && r >> (4 * alen))
            ++alen;
        *t++ = char('0' + alen);
        t = fioPutHex(t, r, alen);
        for (uint32_t i = 0; i < n; ++i)
            t = fioPutByte2(t, data[i]);
        // The 5 stands for the length, type and checksum characters; '%' and the line end are not
        // counted.
        const uint32_t len = 5 + uint32_t(t - text);
        char head[2];
        fioPutByte2(head, uint8_t(len));
        uint32_t sum = uint32_t(charValue('6'));
        addValues(head, 2, &sum);
        addValues(text, uint32_t(t - text), &sum);
        char* p = out_.reserve(1 + 5 + uint32_t(t - text) + 2);
        if (!p) return kFioNoMemory;
        *p++ = '%';
        *p++ = head[0];
        *p++ = head[1];
        *p++ = '6';
        // The checksum stands before the text it covers, which is why the text was built aside
        // first.
        p = fioPutByte2(p, uint8_t(sum));
        p = static_cast<char*>(std::memcpy(p, text, size_t(t - text))) + (t - text);
        *p++ = '\r';
        *p++ = '\n';
        out_.commit(p);
        addr += n;
        left -= n;
    }
    return 0;
}

int FioTekWriter::finish() {
    // The checksum 10 is 0+7+8+1+0 = 16 in hex. The last two digits are an address of one digit,
    // 0.
    static const char kEnd[] = "%0781010\r\n\x1A";
    return out_.close(kEnd, sizeof kEnd - 1) ? 0 : kFioWrite;
}
