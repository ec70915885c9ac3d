// Intel HEX reader and writer, and the buffered line input, text output and
// block reads that the S-record side shares.
#include <algorithm>
#include <cstring>
#include <new>

#include "fio_text.h"

#include "err_codes.h"

namespace {

// Has to stay above kMaxLine: next() refills with up to kMaxLine characters pending, and a full
// buffer would make fread return 0, which counts as the end of the file.
constexpr uint32_t kInBuf = 256 * 1024;
// Also the upper limit for a single reserve().
constexpr uint32_t kOutBuf = 64 * 1024;
// Longer than any record of either format (":" + 2 × 260 digits).
constexpr uint32_t kMaxLine = 1024;

using fio_digits::kDigits;
using fio_digits::kHex;

} // namespace

// Writes exactly n digits from the right, with leading zeros and no terminator, and returns the
// position after them: 0x123 with n 4 gives "0123". Higher digits are dropped.
char* fioPutHex(char* p, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = kDigits[v & 15];
        v >>= 4;
    }
    return p + n;
}

// ---- line input ----

int FioLineReader::begin() {
    // Reading starts at the top of the file wherever its position was. This has to run before
    // next(), which relies on the buffer.
    if (std::fseek(f_, 0, SEEK_SET) != 0) return kFioSeek;
    buf_.reset(new (std::nothrow) char[kInBuf]);
    if (!buf_) return kFioNoMemory;
    pos_ = len_ = 0;
    eof_ = done_ = skip_ = false;
    return 0;
}

bool FioLineReader::fill() {
    if (eof_) return false;
    // Moves the unread rest to the front to make room. Pointers into the buffer are stale
    // afterwards, so callers work out their position again.
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
    }
    size_t n = std::fread(buf_.get() + len_, 1, kInBuf - len_, f_);
    // A read error ends up here too; the readers tell it from the real end with ferror().
    if (n == 0) {
        eof_ = true;
        return false;
    }
    len_ += static_cast<uint32_t>(n);
    return true;
}

// Drops the rest of a line that was too long.
void FioLineReader::skipRest() {
    skip_ = false;
    for (;;) {
        const char* b = buf_.get() + pos_;
        uint32_t n = len_ - pos_;
        const char* nl = static_cast<const char*>(std::memchr(b, '\n', n));
        uint32_t upto = nl ? static_cast<uint32_t>(nl - b) : n;
        // A Ctrl-Z inside the dropped text still ends the file.
        if (std::memchr(b, 0x1A, upto)) {
            done_ = true;
            return;
        }
        if (nl) {
            pos_ += upto + 1;
            return;
        }
        pos_ = len_;
        if (!fill()) {
            done_ = true;
            return;
        }
    }
}

// Hands out the next line without its line end. The text lies in the buffer, so it holds only
// until the next call.
bool FioLineReader::next(FioLine& line) {
    if (skip_) skipRest();
    if (done_) return false;
    if (pos_ == len_ && !fill()) {
        done_ = true;
        return false;
    }
    // Characters already searched, so that a refill does not search them again.
    uint32_t scanned = 0;
    for (;;) {
        char* b = buf_.get() + pos_;
        uint32_t n = len_ - pos_;
        // One character beyond the limit is searched, so a line of exactly 1024 characters
        // followed by its newline still counts as fitting.
        uint32_t lim = std::min(n, kMaxLine + 1);
        const char* nl = static_cast<const char*>(std::memchr(b + scanned, '\n', lim - scanned));
        uint32_t upto = nl ? static_cast<uint32_t>(nl - b) : lim;
        // Looks only before the newline; a Ctrl-Z in a later line is left for that line's turn.
        const char* z = static_cast<const char*>(std::memchr(b + scanned, 0x1A, upto - scanned));
        if (z) {
            // Ctrl-Z ends the line and the file.
            line = {b, static_cast<uint32_t>(z - b), false};
            done_ = true;
            return true;
        }
        if (nl) {
            uint32_t l = upto;
            if (l > 0 && b[l - 1] == '\r') --l;
            line = {b, l, false};
            pos_ += upto + 1;
            return true;
        }
        if (lim > kMaxLine) {
            // The first 1024 characters are handed out and the rest is dropped on the next call.
            // Dropping it now could refill the buffer and move the text the line points to.
            line = {b, kMaxLine, true};
            pos_ += kMaxLine;
            skip_ = true;
            return true;
        }
        scanned = lim;
        if (!fill()) {
            // The file's last line may lack a newline.
            line = {buf_.get() + pos_, len_ - pos_, false};
            done_ = true;
            return true;
        }
    }
}

// ---- text output and block reads ----

char* FioTextOut::reserve(uint32_t n) {
    // Allocated on first use; null means that this failed. The caller writes at most n characters
    // and passes the position after them to commit().
    if (!buf_) {
        buf_.reset(new (std::nothrow) char[kOutBuf]);
        if (!buf_) return nullptr;
    }
    // A write error does not show here; it is kept in failed_ and comes out of a later flush().
    if (len_ + n > kOutBuf) flush();
    return buf_.get() + len_;
}

bool FioTextOut::close(const char* text, uint32_t n) {
    char* p = reserve(n);
    if (!p) return false;
    std::memcpy(p, text, n);
    commit(p + n);
    return flush();
}

// failed_ is not cleared here, so one failed write makes every later flush() report false. The
// length goes to 0 even then, which keeps the buffer usable.
bool FioTextOut::flush() {
    if (len_ && std::fwrite(buf_.get(), 1, len_, f_) != len_) failed_ = true;
    len_ = 0;
    if (std::fflush(f_) != 0) failed_ = true;
    return !failed_;
}

void FioBlockReader::start(uint32_t addr, uint32_t count) {
    rangeStart_ = addr;
    rangeCount_ = count;
    blockAddr_ = addr;
    // An empty block makes the first take() read from the source.
    blockLen_ = 0;
    blockErr_ = 0;
}

// Copies n bytes through a cached block of up to 1024. The addresses must lie within the range
// given to start(), or the length of the block would wrap.
int FioBlockReader::take(uint32_t addr, uint32_t n, uint8_t* out) {
    int err = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t a = addr + i;
        // An unsigned difference: an address below the block wraps to a large value, so one test
        // covers both sides.
        if (a - blockAddr_ >= blockLen_) {
            // Blocks are counted from the range start, not from round addresses. A range of 1500
            // bytes is read as 1024 and then 476.
            uint32_t off = (a - rangeStart_) & ~1023u;
            blockAddr_ = rangeStart_ + off;
            blockLen_ = std::min<uint32_t>(1024, rangeCount_ - off);
            blockErr_ = src_.read(blockAddr_, buf_, blockLen_);
        }
        // The first error is returned, but copying goes on. The error stays with the cached block,
        // so later pieces of that block report it too.
        if (blockErr_ && !err) err = blockErr_;
        uint32_t k = std::min(n - i, blockAddr_ + blockLen_ - a);
        std::memcpy(out + i, buf_ + (a - blockAddr_), k);
        i += k;
    }
    return err;
}

// ---- Intel HEX ----

namespace {

// A good data record and its line end in place at p: the characters it
// spans, or 0 for anything the line-by-line path decides on.
struct HexData {
    template <bool Avx2>
    static uint32_t parse(const char* p, uint32_t avail, uint8_t* rec, FioRecord& r) {
        // 11 characters is the shortest record: the colon, 8 header digits and 2 checksum digits.
        if (avail < 11 || p[0] != ':') return 0;
        uint8_t hi = kHex.v[static_cast<uint8_t>(p[1])], lo = kHex.v[static_cast<uint8_t>(p[2])];
        if ((hi | lo) & 0xF0) return 0;
        uint32_t count = hi << 4 | lo;
        // A record of 16 data bytes takes 11 + 32 = 43 characters.
        uint32_t want = 11 + 2 * count;
        if (avail < want) return 0;
        uint32_t eol = fioLineEnd(p + want, avail - want), sum = 0;
        // Count, address, type, data and checksum must add up to 0 in the low byte. Any mismatch
        // returns 0, which leaves the choice of error code to the line path.
        if (!eol || !fioHexBytesOn<Avx2>(p + 1, count + 5, rec, sum) || rec[3] != 0 ||
            (sum & 0xFF) != 0)
            return 0;
        // The data pointer refers to rec, so the next record decoded there overwrites it.
        r = {static_cast<uint32_t>(rec[1]) << 8 | rec[2], count, rec + 4};
        return want + eol;
    }
};

} // namespace

int fioReadHex(FILE* f, uint32_t offset, FioDataSink& sink) {
    FioLineReader in(f);
    int rc = in.begin();
    if (rc) return rc;
    uint32_t segment = 0; // segment base × 16
    uint32_t upper = 0;   // upper linear address
    uint8_t rec[4 + 255 + 1];
    FioLine ln;
    for (;;) {
        // Good data records in place, then whatever they stop at line by line.
        if (fioTakeDataRecords<HexData>(in, upper + segment + offset, sink, rc)) {
            if (rc) return rc;
            continue;
        }
        if (!in.next(ln)) break;
        // Blank lines and lines without a leading colon are skipped as comments.
        if (ln.len == 0 || ln.p[0] != ':') continue;
        if (ln.len < 9) return kFioShort;
        uint32_t sum = 0;
        if (!fioHexBytes(ln.p + 1, 4, rec, sum)) return kFioChecksum;
        uint8_t type = rec[3];
        // Unknown types are passed over before their length and checksum are looked at.
        if (type > 5) continue;
        // For types other than 0 the length follows from the type; the count byte affects just the
        // checksum.
        uint32_t body = type == 0 ? rec[0] : type == 1 ? 0 : (type == 2 || type == 4) ? 2 : 4;
        // A type 04 record needs 1 + 2 × 7 = 15 characters. Fewer give kFioShort, more give
        // kFioChecksum.
        uint32_t want = 1 + 2 * (4 + body + 1);
        if (ln.tooLong || ln.len > want) return kFioChecksum;
        if (ln.len < want) return kFioShort;
        // sum goes on from the header bytes decoded above.
        if (!fioHexBytes(ln.p + 9, body + 1, rec + 4, sum)) return kFioChecksum;
        if ((sum & 0xFF) != 0) return kFioChecksum;
        uint32_t value = static_cast<uint32_t>(rec[4]) << 8 | rec[5];
        if (type == 0) {
            uint32_t a = upper + segment + (static_cast<uint32_t>(rec[1]) << 8 | rec[2]) + offset;
            // A data record without data is valid but does not reach the sink.
            if (body && (rc = sink.data(a, rec + 4, body)) != 0) return rc;
        } else if (type == 2) {
            // The two kinds of base replace each other, so the other one is cleared. A value of
            // 0x1000 gives segment 0x10000.
            segment = value << 4;
            upper = 0;
        } else if (type == 4) {
            upper = value << 16;
            segment = 0;
        }
    }
    // An end record does not stop the loop, so this point is reached at Ctrl-Z, at the end of the
    // file or after a read error, and the sink's end() must not run after the last.
    if (std::ferror(f)) return kFioShort;
    return sink.end();
}

// A type 02 (below 1 MB) or 04 record when r's upper bits differ from what
// the file has set so far, or, at a range start or after a 64 KB edge, when
// they are not 0.
bool FioHexWriter::extRecord(uint32_t r, bool atBoundary) {
    // Address 0x23456 gives base 0x20000 and a type 02 record with value 0x2000; 0x123456 gives
    // base 0x120000 and a type 04 record with value 0x12.
    uint32_t base = r < 0x100000 ? (r & 0xF0000) : (r & 0xFFFF0000);
    if (base == base_ && !(atBoundary && base != 0)) return true;
    char* p = out_.reserve(16);
    if (!p) return false;
    uint8_t type = r < 0x100000 ? 2 : 4;
    uint32_t value = type == 2 ? base >> 4 : base >> 16;
    uint8_t sum = static_cast<uint8_t>(2 + type + (value >> 8) + value);
    std::memcpy(p, ":0200000", 8);
    p[8] = static_cast<char>('0' + type);
    p = fioPutHex(p + 9, value, 4);
    p = fioPutByte2(p, static_cast<uint8_t>(-sum));
    *p++ = '\r';
    *p++ = '\n';
    out_.commit(p);
    base_ = base;
    return true;
}

int FioHexWriter::range(uint32_t start, uint32_t count) {
    blocks_.start(start, count);
    uint32_t addr = start, left = count;
    bool boundary = true;
    uint8_t data[16];
    while (left) {
        // r is the address printed in the file, addr the one read from; the source maps one to the
        // other.
        uint32_t r = blocks_.source().recordAddress(addr);
        if (!extRecord(r, boundary)) return kFioNoMemory;
        // A record has a 16-bit offset, so a piece ends at the 64 KB edge of either address. At
        // 0xFFF8 with 32 bytes left, n is 8.
        uint32_t n =
            std::min<uint32_t>({16, left, 0x10000 - (addr & 0xFFFF), 0x10000 - (r & 0xFFFF)});
        int err;
        const uint8_t* bytes = blocks_.span(addr, n, data, err);
        if (err != 0) {
            // An unreadable piece is left out and the range goes on; finish() reports it.
            unreadable_ = true;
        } else {
            char* p = out_.reserve(1 + 8 + 32 + 4);
            if (!p) return kFioNoMemory;
            uint8_t rec[4 + 16 + 1] = {static_cast<uint8_t>(n), static_cast<uint8_t>(r >> 8),
                                       static_cast<uint8_t>(r), 0};
            if (n == 16)
                std::memcpy(rec + 4, bytes, 16);
            else
                std::memcpy(rec + 4, bytes, n);
            // The two's complement makes the record sum to 0: the bytes 01 00 00 00 05 add up to
            // 6, so the checksum is FA.
            rec[4 + n] = static_cast<uint8_t>(-(n + (r >> 8) + r + fioByteSum(bytes, n)));
            *p = ':';
            p = fioPutBytes(p + 1, rec, n + 5);
            *p++ = '\r';
            *p++ = '\n';
            out_.commit(p);
        }
        addr += n;
        left -= n;
        boundary = (addr & 0xFFFF) == 0;
    }
    return 0;
}

int FioHexWriter::finish() {
    static const char kEnd[] = ":00000001FF\r\n\x1A";
    // A write error takes precedence over unreadable pieces. The size minus 1 leaves out the
    // string's terminator but keeps the Ctrl-Z.
    if (!out_.close(kEnd, sizeof kEnd - 1)) return kFioWrite;
    return unreadable_ ? kMemNotMapped : 0;
}
