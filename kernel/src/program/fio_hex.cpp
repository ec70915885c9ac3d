// Intel HEX reader and writer, and the buffered line input, text output and
// block reads that the S-record side shares.
#include <algorithm>
#include <cstring>
#include <new>

#include "fio_text.h"

#include "err_codes.h"

namespace {

constexpr uint32_t kInBuf = 256 * 1024;
constexpr uint32_t kOutBuf = 64 * 1024;
// Longer than any record of either format (":" + 2 × 260 digits).
constexpr uint32_t kMaxLine = 1024;

// Value of a hex digit, or 0xFF.
struct HexTable {
    uint8_t v[256];
    constexpr HexTable() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = 0xFF;
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<uint8_t>(10 + i);
            v['a' + i] = static_cast<uint8_t>(10 + i);
        }
    }
};
constexpr HexTable kHex;
constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

bool fioHexBytes(const char* p, uint32_t n, uint8_t* out) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    uint8_t bad = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t hi = kHex.v[u[2 * i]], lo = kHex.v[u[2 * i + 1]];
        bad |= hi | lo;
        out[i] = static_cast<uint8_t>(hi << 4 | (lo & 15));
    }
    return (bad & 0xF0) == 0;
}

char* fioPutHex(char* p, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = kDigits[v & 15];
        v >>= 4;
    }
    return p + n;
}

// ---- line input ----

int FioLineReader::begin() {
    if (std::fseek(f_, 0, SEEK_SET) != 0) return kFioSeek;
    buf_.reset(new (std::nothrow) char[kInBuf]);
    if (!buf_) return kFioNoMemory;
    pos_ = len_ = 0;
    eof_ = done_ = skip_ = false;
    return 0;
}

bool FioLineReader::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
    }
    size_t n = std::fread(buf_.get() + len_, 1, kInBuf - len_, f_);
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

bool FioLineReader::next(FioLine& line) {
    if (skip_) skipRest();
    if (done_) return false;
    if (pos_ == len_ && !fill()) {
        done_ = true;
        return false;
    }
    uint32_t scanned = 0;
    for (;;) {
        char* b = buf_.get() + pos_;
        uint32_t n = len_ - pos_;
        uint32_t lim = std::min(n, kMaxLine + 1);
        const char* nl = static_cast<const char*>(std::memchr(b + scanned, '\n', lim - scanned));
        uint32_t upto = nl ? static_cast<uint32_t>(nl - b) : lim;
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
            line = {b, kMaxLine, true};
            pos_ += kMaxLine;
            skip_ = true;
            return true;
        }
        scanned = lim;
        if (!fill()) {
            line = {buf_.get() + pos_, len_ - pos_, false};
            done_ = true;
            return true;
        }
    }
}

// ---- text output and block reads ----

char* FioTextOut::reserve(uint32_t n) {
    if (!buf_) {
        buf_.reset(new (std::nothrow) char[kOutBuf]);
        if (!buf_) return nullptr;
    }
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
    blockLen_ = 0;
    blockErr_ = 0;
}

int FioBlockReader::take(uint32_t addr, uint32_t n, uint8_t* out) {
    int err = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t a = addr + i;
        if (a - blockAddr_ >= blockLen_) {
            uint32_t off = (a - rangeStart_) & ~1023u;
            blockAddr_ = rangeStart_ + off;
            blockLen_ = std::min<uint32_t>(1024, rangeCount_ - off);
            blockErr_ = src_.read(blockAddr_, buf_, blockLen_);
        }
        if (blockErr_ && !err) err = blockErr_;
        uint32_t k = std::min(n - i, blockAddr_ + blockLen_ - a);
        std::memcpy(out + i, buf_ + (a - blockAddr_), k);
        i += k;
    }
    return err;
}

// ---- Intel HEX ----

int fioReadHex(FILE* f, uint32_t offset, FioDataSink& sink) {
    FioLineReader in(f);
    int rc = in.begin();
    if (rc) return rc;
    uint32_t segment = 0; // segment base × 16
    uint32_t upper = 0;   // upper linear address
    uint8_t rec[4 + 255 + 1];
    FioLine ln;
    while (in.next(ln)) {
        if (ln.len == 0 || ln.p[0] != ':') continue;
        if (ln.len < 9) return kFioShort;
        if (!fioHexBytes(ln.p + 1, 4, rec)) return kFioChecksum;
        uint8_t type = rec[3];
        if (type > 5) continue;
        uint32_t body = type == 0 ? rec[0] : type == 1 ? 0 : (type == 2 || type == 4) ? 2 : 4;
        uint32_t want = 1 + 2 * (4 + body + 1);
        if (ln.tooLong || ln.len > want) return kFioChecksum;
        if (ln.len < want) return kFioShort;
        if (!fioHexBytes(ln.p + 9, body + 1, rec + 4)) return kFioChecksum;
        uint8_t sum = 0;
        for (uint32_t i = 0; i < 4 + body + 1; ++i)
            sum = static_cast<uint8_t>(sum + rec[i]);
        if (sum != 0) return kFioChecksum;
        uint32_t value = static_cast<uint32_t>(rec[4]) << 8 | rec[5];
        if (type == 0) {
            uint32_t a = upper + segment + (static_cast<uint32_t>(rec[1]) << 8 | rec[2]) + offset;
            if (body && (rc = sink.data(a, rec + 4, body)) != 0) return rc;
        } else if (type == 2) {
            segment = value << 4;
            upper = 0;
        } else if (type == 4) {
            upper = value << 16;
            segment = 0;
        }
    }
    if (std::ferror(f)) return kFioShort;
    return sink.end();
}

// A type 02 (below 1 MB) or 04 record when r's upper bits differ from what
// the file has set so far, or, at a range start or after a 64 KB edge, when
// they are not 0.
bool FioHexWriter::extRecord(uint32_t r, bool atBoundary) {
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
        uint32_t r = blocks_.source().recordAddress(addr);
        if (!extRecord(r, boundary)) return kFioNoMemory;
        uint32_t n =
            std::min<uint32_t>({16, left, 0x10000 - (addr & 0xFFFF), 0x10000 - (r & 0xFFFF)});
        if (blocks_.take(addr, n, data) != 0) {
            unreadable_ = true;
        } else {
            char* p = out_.reserve(1 + 8 + 32 + 4);
            if (!p) return kFioNoMemory;
            *p++ = ':';
            p = fioPutByte2(p, static_cast<uint8_t>(n));
            p = fioPutHex(p, r & 0xFFFF, 4);
            *p++ = '0';
            *p++ = '0';
            uint8_t sum = static_cast<uint8_t>(n + (r >> 8) + r);
            for (uint32_t i = 0; i < n; ++i) {
                p = fioPutByte2(p, data[i]);
                sum = static_cast<uint8_t>(sum + data[i]);
            }
            p = fioPutByte2(p, static_cast<uint8_t>(-sum));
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
    if (!out_.close(kEnd, sizeof kEnd - 1)) return kFioWrite;
    return unreadable_ ? kMemNotMapped : 0;
}
