// Motorola S-record reader and writer.
#include <algorithm>
#include <cstring>

#include "fio_text.h"

#include "err_codes.h"

int fioReadSrec(FILE* f, uint32_t offset, FioDataSink& sink) {
    FioLineReader in(f);
    int rc = in.begin();
    if (rc) return rc;
    uint8_t rec[1 + 255];
    FioLine ln;
    while (in.next(ln)) {
        if (ln.len == 0 || ln.p[0] != 'S') continue;
        if (ln.len < 2) return kFioShort;
        char type = ln.p[1];
        if (type == '5') continue;
        if (ln.len < 4) return kFioShort;
        if (!fioHexBytes(ln.p + 2, 1, rec)) return kFioChecksum;
        uint32_t count = rec[0];
        if (count == 0) return kFioShort;
        uint32_t addrBytes;
        switch (type) {
        case '0':
            addrBytes = 0;
            break;
        case '2':
        case '8':
            addrBytes = 3;
            break;
        case '3':
        case '7':
            addrBytes = 4;
            break;
        default:
            return kFioShort;
        }
        if (count < addrBytes + 1) return kFioShort;
        uint32_t want = 4 + 2 * count;
        if (ln.tooLong || ln.len > want) return kFioChecksum;
        if (ln.len < want) return kFioShort;
        if (!fioHexBytes(ln.p + 4, count, rec + 1)) return kFioChecksum;
        uint8_t sum = 0;
        for (uint32_t i = 0; i <= count; ++i)
            sum = static_cast<uint8_t>(sum + rec[i]);
        if (sum != 0xFF) return kFioChecksum;
        // An end record carries its address and checksum only.
        if ((type == '7' || type == '8') && count != addrBytes + 1) return kFioChecksum;
        if (type == '2' || type == '3') {
            uint32_t a = 0;
            for (uint32_t i = 1; i <= addrBytes; ++i)
                a = a << 8 | rec[i];
            uint32_t n = count - addrBytes - 1;
            if (n && (rc = sink.data(a + offset, rec + 1 + addrBytes, n)) != 0) return rc;
        }
    }
    if (std::ferror(f)) return kFioShort;
    return sink.end();
}

int FioSrecWriter::range(uint32_t start, uint32_t count) {
    blocks_.start(start, count);
    uint32_t addr = start, left = count;
    uint8_t data[16];
    while (left) {
        uint32_t n = std::min<uint32_t>(16, left);
        uint32_t r = blocks_.source().recordAddress(addr) & 0xFFFFFF;
        int rc = blocks_.take(addr, n, data);
        if (rc) return rc;
        char* p = out_.reserve(4 + 6 + 32 + 4);
        if (!p) return kFioNoMemory;
        uint8_t sum = static_cast<uint8_t>(n + 4 + (r >> 16) + (r >> 8) + r);
        *p++ = 'S';
        *p++ = '2';
        p = fioPutByte2(p, static_cast<uint8_t>(n + 4));
        p = fioPutHex(p, r, 6);
        for (uint32_t i = 0; i < n; ++i) {
            p = fioPutByte2(p, data[i]);
            sum = static_cast<uint8_t>(sum + data[i]);
        }
        p = fioPutByte2(p, static_cast<uint8_t>(~sum));
        *p++ = '\r';
        *p++ = '\n';
        out_.commit(p);
        addr += n;
        left -= n;
    }
    return 0;
}

int FioSrecWriter::finish() {
    char* p = out_.reserve(1);
    if (!p) return kFioWrite;
    *p = 0x1A;
    out_.commit(p + 1);
    return out_.flush() ? 0 : kFioWrite;
}
