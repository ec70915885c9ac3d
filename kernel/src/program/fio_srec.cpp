// Motorola S-record reader and writer.
#include <algorithm>
#include <cstring>

#include "fio_text.h"

#include "err_codes.h"

namespace {

// A good S2 or S3 data record and its line end in place at p: the
// characters it spans, or 0 for anything the line-by-line path decides on.
struct SrecData {
    template <bool Avx2>
    static uint32_t parse(const char* p, uint32_t avail, uint8_t* rec, FioRecord& r) {
        // Only S2 and S3 are taken here; every other type goes to the line path.
        if (avail < 4 || p[0] != 'S' || (p[1] != '2' && p[1] != '3')) return 0;
        // S2 has 3 address bytes, S3 has 4.
        uint32_t addrBytes = p[1] - '0' + 1u;
        uint8_t hi = fio_digits::kHex.v[static_cast<uint8_t>(p[2])];
        uint8_t lo = fio_digits::kHex.v[static_cast<uint8_t>(p[3])];
        uint32_t count = hi << 4 | lo;
        // The count covers address, data and checksum, so addrBytes + 1 is the least it can be.
        // Digits that are not hex show up in the upper four bits.
        if (((hi | lo) & 0xF0) || count < addrBytes + 1) return 0;
        uint32_t want = 4 + 2 * count, sum = 0;
        if (avail < want) return 0;
        uint32_t eol = fioLineEnd(p + want, avail - want);
        // The count byte is decoded again with the rest, into rec[0].
        if (!eol || !fioHexBytesOn<Avx2>(p + 2, count + 1, rec, sum) || (sum & 0xFF) != 0xFF)
            return 0;
        uint32_t be;
        // Loads four bytes for both types. For S2 the last of them is not address and is shifted
        // out: 01 23 45 AA becomes 0x012345AA, then 0x012345. The shortest S2 record still fills
        // rec[4], with its checksum.
        std::memcpy(&be, rec + 1, 4);
        r.addr = __builtin_bswap32(be) >> (8 * (4 - addrBytes));
        r.data = rec + 1 + addrBytes;
        r.n = count - addrBytes - 1;
        return want + eol;
    }
};

} // namespace

int fioReadSrec(FILE* f, uint32_t offset, FioDataSink& sink) {
    FioLineReader in(f);
    int rc = in.begin();
    if (rc) return rc;
    // One count byte and the up to 255 bytes it can announce.
    uint8_t rec[1 + 255];
    FioLine ln;
    for (;;) {
        // Good data records in place, then whatever they stop at line by line.
        if (fioTakeDataRecords<SrecData>(in, offset, sink, rc)) {
            if (rc) return rc;
            continue;
        }
        uint32_t addrBytes;
        if (!in.next(ln)) break;
        if (ln.len == 0 || ln.p[0] != 'S') continue;
        if (ln.len < 2) return kFioShort;
        char type = ln.p[1];
        // Count records are skipped before any check of their length or digits.
        if (type == '5') continue;
        if (ln.len < 4) return kFioShort;
        uint32_t sum = 0;
        if (!fioHexBytes(ln.p + 2, 1, rec, sum)) return kFioChecksum;
        uint32_t count = rec[0];
        if (count == 0) return kFioShort;
        switch (type) {
        // A header record has its checksum verified, with its address treated as content, and
        // nothing of it reaches the sink.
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
            // Every type not listed, S1 and S9 among them, ends the read with an error.
            return kFioShort;
        }
        if (count < addrBytes + 1) return kFioShort;
        // A count of 20 needs 44 characters. A longer line is a checksum error, a shorter one
        // kFioShort.
        uint32_t want = 4 + 2 * count;
        if (ln.tooLong || ln.len > want) return kFioChecksum;
        if (ln.len < want) return kFioShort;
        if (!fioHexBytes(ln.p + 4, count, rec + 1, sum)) return kFioChecksum;
        // The checksum is the ones' complement of the rest, so count, address, data and checksum
        // add up to 0xFF in the low byte.
        if ((sum & 0xFF) != 0xFF) return kFioChecksum;
        // An end record carries its address and checksum only.
        if ((type == '7' || type == '8') && count != addrBytes + 1) return kFioChecksum;
        if (type == '2' || type == '3') {
            uint32_t a = 0;
            for (uint32_t i = 1; i <= addrBytes; ++i)
                a = a << 8 | rec[i];
            uint32_t n = count - addrBytes - 1;
            // Records without data are checked but not passed on. An end record does not stop the
            // loop; Ctrl-Z or the end of the file does.
            if (n && (rc = sink.data(a + offset, rec + 1 + addrBytes, n)) != 0) return rc;
        }
    }
    // A read error looks like the end of the file to the line reader, so it is caught before the
    // sink is told that the data is complete.
    if (std::ferror(f)) return kFioShort;
    return sink.end();
}

int FioSrecWriter::range(uint32_t start, uint32_t count) {
    blocks_.start(start, count);
    uint32_t addr = start, left = count;
    uint8_t data[16];
    while (left) {
        uint32_t n = std::min<uint32_t>(16, left);
        // S2 records hold 24 address bits; 0x1234567 is written as 0x234567.
        uint32_t r = blocks_.source().recordAddress(addr) & 0xFFFFFF;
        int rc;
        const uint8_t* bytes = blocks_.span(addr, n, data, rc);
        // Unlike the HEX writer, the first unreadable piece ends the range with its error. Records
        // committed before it stay in the output.
        if (rc) return rc;
        // "S2" and count, 6 address digits, up to 32 data digits, then checksum and line end.
        char* p = out_.reserve(4 + 6 + 32 + 4);
        if (!p) return kFioNoMemory;
        // The count is 3 address bytes, n data bytes and 1 checksum: 0x14 for a full record.
        uint8_t rec[4 + 16 + 1] = {static_cast<uint8_t>(n + 4), static_cast<uint8_t>(r >> 16),
                                   static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)};
        if (n == 16)
            std::memcpy(rec + 4, bytes, 16);
        else
            std::memcpy(rec + 4, bytes, n);
        // For one byte 0x05 at 0x10 the sum is 05 + 10 + 05 = 0x1A, so the checksum is E5.
        rec[4 + n] =
            static_cast<uint8_t>(~(n + 4 + (r >> 16) + (r >> 8) + r + fioByteSum(bytes, n)));
        p[0] = 'S';
        p[1] = '2';
        p = fioPutBytes(p + 2, rec, n + 5);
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
    // flush() also reports write errors from earlier records, so this result covers the whole
    // file.
    return out_.flush() ? 0 : kFioWrite;
}
