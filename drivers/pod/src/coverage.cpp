// Coverage: the emulator's read, write, execute and RAM-written cells, the
// packed 4-bit codes of the exports, and the host copy that keeps marks
// across clears.
#include "pod.h"
#include "podcov.h"
#include "podmem.h"

#include <drvframe.h>
#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads, writes and clears coverage marks held in 32-bit cells, in four regions with one code bit
// each. A target range is checked by rangeOk, split by piecesOf into runs of coverage addresses
// and cut by spansOf to the parts a region covers. g.host holds one code per coverage address:
// reads merge new marks into it, and writes and clears change it together with the cells. The
// calls that write, clear or switch are refused while the target runs, whereas opCovrun needs it
// running.
constexpr uint32_t kCells = 0x44000; // coverage addresses
constexpr uint32_t kCovCtl = 0x8000040;
constexpr uint32_t kChunk = 512; // cells per block access
constexpr uint32_t kRunning = 0x40000;

// The cell of coverage address c lies at base + 4 * c, and its mark is bit 0 of the first byte.
struct Region {
    uint32_t base;
    uint8_t bit;
};
// Bits 0-2 and bit 3 (RAM written).
constexpr Region kRegions[4] = {{0x400000, 1}, {0x600000, 2}, {0x200000, 4}, {0x800000, 8}};

struct Span {
    uint32_t first, last;
};

struct State {
    bool on = true;
    uint32_t running = 0;
    std::vector<uint8_t> host = std::vector<uint8_t>(kCells, 0);
} g;

bool runningNow() {
    return (pod_cached_s() & 1) != 0;
}

// The parts of [s, e] that region R holds; WRITING stops bit 3 at 0xFEDF.
int spansOf(int r, uint32_t s, uint32_t e, bool writing, Span out[2]) {
    int n = 0;
    auto add = [&](uint32_t a, uint32_t b) {
        a = std::max(a, s);
        b = std::min(b, e);
        if (a <= b) out[n++] = {a, b};
    };
    switch (r) {
    case 0:
        add(0, kCells - 1);
        break;
    case 1:
        add(0, 0xFFFF);
        break;
    case 2:
        add(0, 0xF7FF);
        add(0x10000, kCells - 1);
        break;
    default:
        add(0xC000, 0xF7FF);
        add(0xFB00, writing ? 0xFEDF : 0xFEFF);
        break;
    }
    return n;
}

// A target range of one 64 KB page as runs of coverage addresses, in
// address order: a banked page's window maps to (bank + 1) * 0x4000 + a.
int piecesOf(uint32_t f, uint32_t l, Span out[3]) {
    // The range must have passed rangeOk. Example: 0x17FF0-0x18010 has b = 1 and gives
    // 0x7FF0-0x7FFF, then 0x8000-0x8010 shifted by 0x8000 to 0x10000-0x10010. Page 0 maps to
    // itself and needs its own case, as the formula would shift it too.
    const uint32_t b = f >> 16, fa = f & 0xFFFF, la = l & 0xFFFF;
    if (!b) {
        out[0] = {fa, la};
        return 1;
    }
    int n = 0;
    auto add = [&](uint32_t a, uint32_t z, uint32_t shift) {
        a = std::max(a, fa);
        z = std::min(z, la);
        if (a <= z) out[n++] = {a + shift, z + shift};
    };
    add(0, 0x7FFF, 0);
    add(0x8000, 0xBFFF, (b + 1) * 0x4000);
    add(0xC000, 0xFFFF, 0);
    return n;
}

bool rangeOk(uint32_t f, uint32_t l) {
    // The limit keeps results inside kCells: the highest page, 0xD, maps 0xBFFF to 14 * 0x4000 +
    // 0xBFFF = 0x43FFF, the last cell.
    return l >= f && (f >> 16) == (l >> 16) && f < 0xE0000;
}

// The codes of the coverage addresses [s, e] ORed into OUT; with CLEAR
// the set cells of regions 0-2 are written 0.
void readCodes(uint32_t s, uint32_t e, bool clear, uint8_t* out) {
    std::vector<uint8_t> buf(kChunk * 4);
    for (int r = 0; r < 4; ++r) {
        Span sp[2];
        const int n = spansOf(r, s, e, false, sp);
        for (int k = 0; k < n; ++k)
            for (uint32_t c = sp[k].first; c <= sp[k].last; c += kChunk) {
                const uint32_t m = std::min(kChunk, sp[k].last - c + 1);
                std::vector<uint32_t> set;
                // A block that cannot be read leaves its codes at 0 and is not cleared; the caller
                // gets no error.
                if (!pod_read_block(kRegions[r].base + 4 * c, uint16_t(4 * m), buf.data()))
                    continue;
                for (uint32_t i = 0; i < m; ++i)
                    if (buf[4 * i] & 1) {
                        out[c + i - s] |= kRegions[r].bit;
                        if (clear && r < 3) set.push_back(kRegions[r].base + 4 * (c + i));
                    }
                if (!set.empty()) {
                    std::vector<uint32_t> zero(set.size(), 0);
                    pod_write_words(set.data(), uint16_t(set.size()), zero.data());
                }
            }
    }
}

// Per target address of [f, l], its code as delivered (fresh or host).
std::vector<uint8_t> codesOf(uint32_t f, uint32_t l, uint16_t mode) {
    std::vector<uint8_t> codes;
    Span pc[3];
    const int n = piecesOf(f, l, pc);
    for (int k = 0; k < n; ++k) {
        std::vector<uint8_t> part(pc[k].last - pc[k].first + 1, 0);
        readCodes(pc[k].first, pc[k].last, mode & 0x1000, part.data());
        for (uint32_t i = 0; i < part.size(); ++i) {
            uint8_t& h = g.host[pc[k].first + i];
            // New marks are merged whatever the mode, so a read that clears the cells loses
            // nothing. With 1 in the host copy and 4 fresh, mode bit 0x2000 delivers 5, otherwise
            // 4.
            h |= part[i];
            codes.push_back(mode & 0x2000 ? h : part[i]);
        }
    }
    return codes;
}

void pack(const std::vector<uint8_t>& codes, uint8_t* out) {
    for (size_t i = 0; i < codes.size(); ++i) {
        // The even code goes into the low half and resets the byte, so OUT need not be cleared: 3,
        // 0xA, 5 become 0xA3, 0x05.
        if (i % 2 == 0) out[i / 2] = 0;
        out[i / 2] |= uint8_t((codes[i] & 0xF) << (4 * (i % 2)));
    }
}

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

int32_t opCovread(const FrameCall& c) {
    const uint16_t type = uint16_t(c.a[0]), mode = uint16_t(c.a[1]);
    auto* rec = ptr<ExCovRead>(c.a[2]);
    if (!rec || type > 2 || (mode & 0xCFFF) > 2) return kDrvBadCondition;
    ExCovRead r;
    std::memcpy(&r, rec, sizeof r);
    const uint32_t f = r.d32[0], l = r.d32[1];
    if (!rangeOk(f, l)) return kDrvBadCondition;
    const uint32_t n = l - f + 1, m = mode & 3;
    // Type 2 delivers counts alone and needs no buffer, hence no size limit. Ranges in blocks must
    // be whole multiples of 64 or 1024, so no block crosses the 1024-address steps below.
    if ((m == 0 && n > 2048 && type != 2) || (m == 1 && n % 64) || (m == 2 && n % 1024))
        return kDrvBadCondition;
    if (type != 2 && !r.buf) return kDrvBadCondition;
    uint32_t stats[4] = {};
    std::vector<uint8_t> out;
    const uint32_t block = m == 0 ? 1 : m == 1 ? 64 : 1024;
    for (uint32_t a = f; a <= l; a += 1024) {
        const std::vector<uint8_t> codes = codesOf(a, std::min(l, a + 1023), mode);
        for (uint8_t k : codes) {
            if (k & 4) ++stats[0];
            if (k & 1) ++stats[1];
            if (k & 2) ++stats[2];
            if (k & 7) ++stats[3];
        }
        for (size_t i = 0; i < codes.size(); i += block) {
            // A block's bit is set when every address in it has that bit: one 5 among 4s gives 4.
            // The counts above are per address, not per block.
            uint8_t all = 0xF;
            for (size_t j = i; j < i + block && j < codes.size(); ++j)
                all &= codes[j];
            out.push_back(all);
        }
    }
    if (type != 2) pack(out, static_cast<uint8_t*>(r.buf));
    r.d32[2] = n;
    if (type != 1) std::memcpy(r.d32 + 3, stats, sizeof stats);
    std::memcpy(rec, &r, sizeof r);
    return 0;
}

// Writes BIT of CODES (per coverage address from S) into region R's cells.
void writeRegion(int r, uint32_t s, uint32_t e, const uint8_t* codes) {
    Span sp[2];
    const int n = spansOf(r, s, e, true, sp);
    std::vector<uint8_t> buf(kChunk * 4);
    for (int k = 0; k < n; ++k)
        for (uint32_t c = sp[k].first; c <= sp[k].last; c += kChunk) {
            const uint32_t m = std::min(kChunk, sp[k].last - c + 1);
            std::fill(buf.begin(), buf.end(), 0);
            for (uint32_t i = 0; i < m; ++i)
                buf[4 * i] = (codes[c + i - s] & kRegions[r].bit) ? 1 : 0;
            pod_write_block(kRegions[r].base + 4 * c, uint16_t(4 * m), buf.data());
        }
}

int32_t opCovwrite(const FrameCall& c) {
    auto* rec = ptr<ExCovWrite>(c.a[0]);
    if (runningNow()) return kDrvRunning;
    if (!rec || !rec->data) return kDrvBadCondition;
    const uint32_t f = rec->saddr, l = rec->eaddr;
    if (!rangeOk(f, l) || l - f + 1 > 2048) return kDrvBadCondition;
    const auto* packed = static_cast<const uint8_t*>(rec->data);
    Span pc[3];
    const int n = piecesOf(f, l, pc);
    uint32_t at = 0;
    for (int k = 0; k < n; ++k) {
        std::vector<uint8_t> codes;
        // AT runs on across the pieces, because the packed data follows target addresses while the
        // pieces jump between coverage addresses.
        for (uint32_t a = pc[k].first; a <= pc[k].last; ++a, ++at)
            codes.push_back(uint8_t(packed[at / 2] >> (4 * (at % 2)) & 0xF));
        for (int r = 0; r < 4; ++r)
            writeRegion(r, pc[k].first, pc[k].last, codes.data());
        std::copy(codes.begin(), codes.end(), g.host.begin() + pc[k].first);
    }
    pod_flush();
    return 0;
}

void clearSpan(uint32_t s, uint32_t e, bool ram) {
    for (int r = 0; r < (ram ? 4 : 3); ++r) {
        Span sp[2];
        const int n = spansOf(r, s, e, true, sp);
        for (int k = 0; k < n; ++k)
            pod_fill(kRegions[r].base + 4 * sp[k].first, 4 * (sp[k].last - sp[k].first + 1), 0);
    }
    for (uint32_t a = s; a <= e; ++a) {
        uint8_t& h = g.host[a];
        // Without RAM the host copy keeps bit 3. With it, bit 3 still stays at 0xFEE0-0xFEFF, in
        // step with the cells that spansOf leaves out for writes.
        if (!ram)
            h &= 8;
        else if (a < 0xFEE0 || a > 0xFEFF)
            h = 0;
        else
            h &= 8;
    }
}

int32_t opCovclear(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    const auto* range = ptr<const uint32_t>(c.a[1]);
    if (runningNow()) return kDrvRunning;
    const uint16_t m = mode & ~0x100u;
    if (m > 1) return kDrvBadCondition;
    const bool ram = mode & 0x100;
    if (m == 0) {
        clearSpan(0, kCells - 1, ram);
    } else {
        if (!range || !rangeOk(range[0], range[1])) return kDrvBadCondition;
        Span pc[3];
        const int n = piecesOf(range[0], range[1], pc);
        for (int k = 0; k < n; ++k)
            clearSpan(pc[k].first, pc[k].last, ram);
    }
    pod_flush();
    return 0;
}

int32_t opCovsw(const FrameCall& c) {
    const uint16_t a = uint16_t(c.a[0]);
    if (runningNow()) return kDrvRunning;
    if (a > 1) return kDrvBadCondition;
    g.on = a;
    pod_write_word(kCovCtl, a ? 7 : 0);
    return 0;
}

int32_t opCovrun(const FrameCall& c) {
    const uint16_t a = uint16_t(c.a[0]);
    if (!runningNow()) return kDrvBreaking;
    if (a > 1 || !g.on) return kDrvBadCondition;
    // The argument is inverted: 1 writes 0 to the control word and 0 writes 7, and g.running
    // follows the written word.
    pod_write_word(kCovCtl, a ? 0 : 7);
    g.running = a ? 0 : kRunning;
    return 0;
}

// The RAM-written marks of [first, last] set or cleared.
void markRam(uint32_t first, uint32_t last, bool on) {
    if (first > 0xFEDF || last <= 0xBFFF || last < first) return;
    // The range is cut to the two RAM parts: 0xF900-0xFB10 marks 0xFB00-0xFB10 alone, as
    // 0xF800-0xFAFF has no cells here.
    const Span parts[2] = {{std::max(first, 0xC000u), std::min(last, 0xF7FFu)},
                           {std::max(first, 0xFB00u), std::min(last, 0xFEDFu)}};
    const bool use[2] = {first<0xF800, last> 0xFAFF};
    for (int k = 0; k < 2; ++k) {
        if (!use[k] || parts[k].first > parts[k].last) continue;
        pod_fill(kRegions[3].base + 4 * parts[k].first, 4 * (parts[k].last - parts[k].first + 1),
                 on ? 1 : 0);
        for (uint32_t a = parts[k].first; a <= parts[k].last; ++a)
            g.host[a] = uint8_t(on ? g.host[a] | 8 : g.host[a] & ~8u);
    }
}

} // namespace

int32_t (*pod_cov_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_covsw:
        return opCovsw;
    case podcode::ex_covrun:
        return opCovrun;
    case podcode::ex_covclear:
        return opCovclear;
    case podcode::ex_covread:
        return opCovread;
    case podcode::ex_covwrite:
        return opCovwrite;
    default:
        return nullptr;
    }
}

bool cov_switch_on() {
    return g.on;
}

void cov_set_running(bool on) {
    g.running = on ? kRunning : 0;
}

uint32_t cov_running() {
    return g.running;
}

void cov_clear_running() {
    g.running = 0;
}

void cov_mark_ram(uint32_t first, uint32_t last) {
    markRam(first, last, true);
}

void cov_unmark_ram(uint32_t first, uint32_t last) {
    markRam(first, last, false);
}

// Resets the host side alone: the switch counts as on and the marks are gone, but the cells keep
// theirs until cov_init or a clear.
void cov_reset_state() {
    g = State{};
}

void cov_init() {
    cov_reset_state();
    pod_write_word(kCovCtl, 7);
    clearSpan(0, kCells - 1, true);
    // 0x800000 + 4 * 0xFEE0 is 0x83FB80, and 128 bytes are the 32 cells up to 0xFEFF. They are
    // marked as written for good, since clears stop at 0xFEDF; the loop below gives the host copy
    // the same marks.
    pod_fill(0x83FB80, 128, 0x01010101);
    for (uint32_t a = 0xFEE0; a <= 0xFEFF; ++a)
        g.host[a] |= 8;
}
