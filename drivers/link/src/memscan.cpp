// Search window and compare loop over a memory reader.
#include "memscan.h"

#include <drvframe.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Searches target memory for a pattern, or compares two ranges of it, through a reader callback.
// The search tries one candidate address after another, up or down, and fetches their units
// through a Window that keeps recent bytes, so neighbouring candidates seldom need a new read. The
// compare reads both ranges in pieces and writes a record for each differing unit until the
// caller's room is used up. Both cut the length to whole units, so the unit must not be zero, and
// both pass a non-zero reader result straight back.
uint32_t le(const uint8_t* p, uint32_t unit) {
    uint32_t v = 0;
    for (uint32_t i = unit; i-- > 0;)
        v = v << 8 | p[i];
    return v;
}

// At most 256 bytes of target memory, kept between the units of a search.
class Window {
  public:
    // end_ is 64 bits wide so that a range touching the top of the address space does not wrap:
    // 0xFFFFFF00 + 0x100 stays 0x100000000.
    Window(const MemSearch& s, MemScanRead read)
        : first_(s.addr), end_(uint64_t(s.addr) + s.number), psize_(s.unit * s.count), read_(read),
          down_(s.down) {}

    int32_t unit(uint32_t u, uint32_t size, uint32_t* v) {
        if (!(valid_ && u >= h_ && uint64_t(u) + size <= uint64_t(h_) + len_)) {
            if (const int32_t r = fetch(u, size)) {
                // fetch may already have moved the window and its bytes when the read fails, so
                // the contents must not be used again.
                valid_ = false;
                return r;
            }
        }
        *v = le(data_ + (u - h_), size);
        return 0;
    }

  private:
    int32_t fill(uint32_t at, uint32_t n, uint32_t off) {
        return n ? read_(at, n, data_ + off) : 0;
    }
    int32_t fetch(uint32_t u, uint32_t size) {
        const uint64_t f = uint64_t(h_) + len_;
        if (!down_) {
            // Slides up when the unit fits the moved window. With h_ = 0x1000, a 4-byte unit at
            // 0x10FE ends past 0x1100: the bytes from 0x10C0 move to the front, up to 192 more are
            // read at 0x1100, and h_ becomes 0x10C0. The kept 64 bytes hold the unit's start.
            if (valid_ && len_ == 256 && u > h_ + 192 && uint64_t(u) + size <= f + 192) {
                std::memmove(data_, data_ + 192, 64);
                const uint64_t from = uint64_t(h_) + 256;
                // Clipped so that nothing past the range is read; when n is 0, fill skips the
                // reader.
                const uint32_t n = uint32_t(std::min<uint64_t>(192, end_ - from));
                h_ += 192;
                len_ = 64 + n;
                return fill(uint32_t(from), n, 64);
            }
            h_ = u;
            len_ = uint32_t(std::min<uint64_t>(256, end_ - u));
            valid_ = true;
            return fill(u, len_, 0);
        }
        // The mirror case going down. With first_ = 0x1000 and h_ = 0x1100, a byte at 0x10FF moves
        // the lowest 64 bytes to offset 192 and reads 192 bytes at 0x1040. k is smaller near
        // first_, so nothing below the range is read.
        if (valid_ && len_ >= 64 && u < h_ && h_ - u < 192 && uint64_t(u) + size + 192 <= f) {
            const uint32_t k = std::min<uint32_t>(192, h_ - first_);
            std::memmove(data_ + k, data_, 64);
            h_ -= k;
            len_ = k + 64;
            return fill(h_, k, 0);
        }
        // When u is the first unit of a candidate, the new window ends where that candidate ends
        // and reaches back over the addresses tried next.
        const uint32_t top = u + psize_;
        len_ = std::min<uint32_t>(256, top - first_);
        h_ = top - len_;
        valid_ = true;
        return fill(h_, len_, 0);
    }

    uint32_t first_;
    uint64_t end_;
    uint32_t psize_;
    MemScanRead read_;
    bool down_;
    bool valid_ = false;
    uint32_t h_ = 0, len_ = 0;
    uint8_t data_[256] = {};
};

} // namespace

int32_t memscan_search(MemSearch& s, MemScanRead read) {
    s.found = false;
    const uint32_t psize = s.unit * s.count;
    const uint32_t length = s.number - s.number % s.unit;
    s.addr2 = s.addr;
    if (psize == 0 || psize > length) return 0;
    // Candidates advance by one byte, not by one unit: length 8 and a 4-byte pattern give 5 tries.
    const uint32_t tries = length - psize + 1;
    Window w(s, read);
    uint32_t p = s.down ? s.addr + length - psize : s.addr;
    for (uint32_t t = 0; t < tries; ++t, p = s.down ? p - 1 : p + 1) {
        bool match = true;
        for (uint32_t i = 0; i < s.count && match; ++i) {
            uint32_t v = 0;
            if (const int32_t r = w.unit(p + i * s.unit, s.unit, &v)) return r;
            match = v == le(s.pattern + i * s.unit, s.unit);
        }
        if (match) {
            s.found = true;
            // Going down, the result is the address of the last unit in the match: p = 0x1008 with
            // two 2-byte units gives 0x100A.
            s.addr2 = s.down ? p + (s.count - 1) * s.unit : p;
            return 0;
        }
    }
    // Without a match, p is one step past the last try: from 0x1000 with 5 tries, 0x1005 going up
    // and 0x0FFF going down.
    s.addr2 = p;
    return 0;
}

int32_t memscan_compare(MemCompare& c, MemScanRead read) {
    constexpr uint32_t kPiece = 4096;
    std::vector<uint8_t> a, b;
    try {
        a.resize(kPiece);
        b.resize(kPiece);
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    const uint32_t length = c.number - c.number % c.unit;
    // Two 4-byte addresses plus two values: 16 bytes for unit 4, 12 for the smaller units.
    const uint32_t rec = c.unit == 4 ? 16 : 12;
    c.stored = 0;
    c.result = 0;
    c.compared = length;
    for (uint32_t off = 0; off < length; off += kPiece) {
        const uint32_t n = std::min(kPiece, length - off);
        if (const int32_t r = read(c.addr + off, n, a.data())) return r;
        if (const int32_t r = read(c.addr2 + off, n, b.data())) return r;
        for (uint32_t i = 0; i + c.unit <= n; i += c.unit) {
            const uint32_t va = le(&a[i], c.unit), vb = le(&b[i], c.unit);
            if (va == vb) continue;
            // Tested before the write, so diffs never overflows. Exactly room differences still
            // end with result 1; one more gives 3, and compared then holds that difference's
            // offset.
            if (c.stored == c.room) {
                c.result = 3;
                c.compared = off + i;
                return 0;
            }
            uint8_t* d = c.diffs + c.stored * rec;
            std::memset(d, 0, rec);
            const uint32_t x = c.addr + off + i, y = c.addr2 + off + i;
            std::memcpy(d, &x, 4);
            std::memcpy(d + 4, &y, 4);
            // Both values one unit wide, one after the other (the last two
            // bytes of a byte record stay 0).
            std::memcpy(d + 8, &a[i], c.unit);
            std::memcpy(d + 8 + c.unit, &b[i], c.unit);
            ++c.stored;
        }
    }
    c.result = c.stored ? 1 : 0;
    return 0;
}
