// Extended Tektronix HEX reader and writer.
#include <algorithm>
#include <cstring>

#include "fio_text.h"

#include "err_codes.h"

namespace {
// The checksum value of a record character, or -1.
int charValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 40;
    switch (c) {
    case '$':
        return 36;
    case '%':
        return 37;
    case '.':
        return 38;
    case '_':
        return 39;
    default:
        return -1;
    }
}

// An upper-case hex digit's value, or -1.
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

int fioReadTek(FILE* f, uint32_t offset, FioDataSink& sink) {
    FioLineReader in(f);
    int rc = in.begin();
    if (rc) return rc;
    uint8_t data[128];
    FioLine ln;
    while (in.next(ln)) {
        // Empty lines and lines not starting a record are passed over.
        if (ln.len == 0 || ln.p[0] != '%') continue;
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
        if (!hexValue(r + 5, 1, &alen) || alen > 8 || n < 6 + alen) return kFioShort;
        if (!addValues(r + 5, 1 + alen, &sum) || !hexValue(r + 6, alen, &addr)) return kFioShort;
        const uint32_t chars = n - 6 - alen;
        if (chars % 2 || chars / 2 > sizeof data) return kFioShort;
        const char* d = r + 6 + alen;
        for (uint32_t i = 0; i < chars / 2; ++i) {
            uint32_t b = 0;
            if (!hexValue(d + 2 * i, 2, &b)) return kFioShort;
            data[i] = uint8_t(b);
        }
        if (!addValues(d, chars, &sum)) return kFioShort;
        if ((sum & 0xFF) != check) return kFioChecksum;
        if (chars && (rc = sink.data(addr + offset, data, chars / 2)) != 0) return rc;
    }
    if (std::ferror(f)) return kFioShort;
    return sink.end();
}

int FioTekWriter::range(uint32_t start, uint32_t count) {
    blocks_.start(start, count);
    uint32_t addr = start, left = count;
    uint8_t data[16];
    while (left) {
        const uint32_t n = std::min<uint32_t>(16, left);
        const uint32_t r = blocks_.source().recordAddress(addr);
        if (int rc = blocks_.take(addr, n, data)) return rc;
        char text[64];
        char* t = text;
        char a[9];
        const int alen = std::snprintf(a, sizeof a, "%X", r);
        *t++ = char('0' + alen);
        t = static_cast<char*>(std::memcpy(t, a, size_t(alen))) + alen;
        for (uint32_t i = 0; i < n; ++i)
            t = fioPutByte2(t, data[i]);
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
    static const char kEnd[] = "%0781010\r\n\x1A";
    return out_.close(kEnd, sizeof kEnd - 1) ? 0 : kFioWrite;
}
