// Data-flash programming of the second core: the access bracket of the
// chip's data-flash registers, the monitor work areas saved around it, and
// the data-flash routine loaded at F0C00 and called entry by entry.
#include "ocdr.h"
#include "ocdr_flash.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// Drives the chip's data flash through monitor reads, writes and calls, keeping what has to be put
// back in one State. dflash_save must run before dflash_load, which overwrites the routine area,
// and dflash_finish needs the register byte that dflash_load read. dflash_program then erases,
// writes and verifies by passing parameters at kParm and calling numbered entries of the loaded
// routine. A nonzero return is a driver error; the status byte the routine gives back is judged
// separately.
extern const uint8_t kDflashRoutine[1024];

namespace {

constexpr uint32_t kOffsetBase = 0xE5800, kParm = 0xF0FF0, kRoutine = 0xF0C00, kSp = 0xFFFF8;

// The data-flash control registers saved while access was enabled before.
struct Reg {
    uint32_t addr;
    uint32_t n;
};
constexpr Reg kRegs[] = {{0xF050E, 2}, {0xF0516, 1}, {0xF0518, 2}, {0xF051C, 2},
                         {0xF051E, 2}, {0xF0517, 1}, {0xF051B, 1}, {0xF051A, 1},
                         {0xF0500, 2}, {0xF0503, 1}, {0xF0502, 1}, {0xF052A, 1}};

struct State {
    bool open = false;
    bool enabledBefore = false;
    uint8_t f1 = 0, f3 = 0;
    uint8_t regs[16] = {};
    uint8_t f0528 = 0;
    std::vector<uint8_t> f0c00 = std::vector<uint8_t>(1024);
    uint8_t f0514 = 0;
};
State g;

bool rd(uint32_t a, uint8_t* v) {
    return mon_read(a, 1, v) != 0;
}
bool wr(uint32_t a, uint8_t v) {
    return mon_write(a, 1, &v) != 0;
}
// The routine image begins with a table of 16-bit entry addresses, low byte first, to which call
// adds 0xF0000.
uint16_t entryOf(int i) {
    return uint16_t(kDflashRoutine[2 * i] | kDflashRoutine[2 * i + 1] << 8);
}
int32_t call(int entry, uint8_t* result) {
    uint8_t r = 0;
    const int32_t rc = mon_call(0xF0000 + entryOf(entry), &r);
    if (result) *result = r;
    return rc;
}
int32_t blockCall(int entry, uint32_t first, uint16_t low, uint8_t* status) {
    // The routine takes 16-bit offsets from kOffsetBase. Block 0xF1000 gives 0xB800, and with low
    // set to 0x7FC it becomes 0xBFFC. The base is itself a multiple of 2048, so block alignment
    // survives the subtraction.
    const uint16_t off = uint16_t(((first - kOffsetBase) & ~0x7FFu) | low);
    const uint8_t p[2] = {uint8_t(off), uint8_t(off >> 8)};
    if (!mon_write_nocache(kParm, 2, p)) return kDrvNoCpuAnswer;
    return call(entry, status);
}
void pause5() {
    if (ocdr::exstate_kind() == OCDR_KIND_LTPX4)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

void ocdr_reset_dflash() {
    g = State{};
}

namespace ocdr {

int32_t dflash_open() {
    // A second open must not run, as it would record the already changed registers as the
    // originals.
    if (g.open) return 0;
    if (!rd(0xF00F1, &g.f1)) return kDrvNoCpuAnswer;
    g.enabledBefore = g.f1 & 1;
    if (!g.enabledBefore) {
        if (!rd(0xF00F3, &g.f3)) return kDrvNoCpuAnswer;
        // The original values stay in g.f3 and g.f1 for dflash_close; only the chip gets the added
        // bits.
        if (!(g.f3 & 4) && !wr(0xF00F3, uint8_t(g.f3 | 4))) return kDrvNoCpuAnswer;
        if (!wr(0xF00F1, uint8_t(g.f1 | 1))) return kDrvNoCpuAnswer;
    } else {
        // The wait for a busy data flash is bounded by the monitor time-out.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(ocdr_settings().monTimeOut);
        for (;;) {
            if (!rd(0xF0528, &g.f0528)) return kDrvNoCpuAnswer;
            if (!(g.f0528 & 0x80)) break;
            if (std::chrono::steady_clock::now() >= until) return kDrvNoCpuAnswer;
        }
        uint8_t* at = g.regs;
        for (const Reg& r : kRegs) {
            if (!mon_read(r.addr, r.n, at)) return kDrvNoCpuAnswer;
            at += r.n;
        }
    }
    g.open = true;
    return 0;
}

int32_t dflash_close(int how) {
    if (!g.open) return 0;
    // Cleared before the writes, so a repeated close does nothing even when this one fails.
    g.open = false;
    if (!g.enabledBefore) {
        // Undone in the reverse order of dflash_open. In this case the how argument has no effect.
        if (!wr(0xF00F1, g.f1) || !wr(0xF00F3, g.f3)) return kDrvNoCpuAnswer;
        return 0;
    }
    if (how == 0) return 0;
    const uint8_t* at = g.regs;
    for (const Reg& r : kRegs) {
        if (!mon_write(r.addr, r.n, at)) return kDrvNoCpuAnswer;
        at += r.n;
    }
    if (how == 2 && !wr(0xF0528, g.f0528)) return kDrvNoCpuAnswer;
    return 0;
}

// ffc00 must hold 544 bytes. The routine area goes to g instead, so the State has to survive until
// dflash_restore.
int32_t dflash_save(uint8_t* ffc00, uint32_t* sp) {
    uint8_t old[2] = {};
    if (!mon_read(0xFFC00, 544, ffc00) || !mon_read(kRoutine, 1024, g.f0c00.data()) ||
        !mon_read(kSp, 2, old))
        return kDrvNoCpuAnswer;
    *sp = uint32_t(old[0] | old[1] << 8);
    // The new stack pointer 0xFE1E lies inside the saved bytes at 0xFFC00 to 0xFFE1F, so
    // dflash_restore puts back what the stack overwrites there.
    static const uint8_t kStack[2] = {0x1E, 0xFE};
    return mon_write(kSp, 2, kStack) ? 0 : kDrvNoCpuAnswer;
}

int32_t dflash_restore(const uint8_t* ffc00, uint32_t sp) {
    const uint8_t s[2] = {uint8_t(sp), uint8_t(sp >> 8)};
    if (!mon_write(kSp, 2, s) || !mon_write(kRoutine, 1024, g.f0c00.data()) ||
        !mon_write(0xFFC00, 544, ffc00))
        return kDrvNoCpuAnswer;
    return 0;
}

int32_t dflash_load() {
    // The register is read before entry 0 runs, so dflash_finish can pass the value from before
    // that call to entry 1.
    if (!mon_write(kRoutine, 1024, kDflashRoutine) || !rd(0xF0514, &g.f0514))
        return kDrvNoCpuAnswer;
    return call(0, nullptr);
}

int32_t dflash_finish() {
    if (!mon_write(kParm, 1, &g.f0514)) return kDrvNoCpuAnswer;
    return call(1, nullptr);
}

int32_t dflash_call0() {
    return call(0, nullptr);
}
int32_t dflash_call8() {
    return call(8, nullptr);
}

int32_t dflash_setctl(uint8_t v) {
    // The stub carries v, its complement and v again: 0x01 goes in as 0x01, 0xFE, 0x01.
    const uint8_t stub[16] = {0x36, 0x10, 0x05, 0xCC,        0x00, 0xA5, 0xCC, 0x04,
                              v,    0xCC, 0x04, uint8_t(~v), 0xCC, 0x04, v,    0xD7};
    return mon_write(0xF07F0, 16, stub) && mon_runstub() ? 0 : kDrvNoCpuAnswer;
}

int dflash_blockof(uint32_t addr, OcdrBlock* b) {
    // The start is preset above the end, so if map_get fills in nothing the next test reports no
    // block.
    uint32_t s = 0xFFFFFFFF, e = 0;
    map_get(OCDR_MAP_DFLASH, &s, &e);
    if (s > e || addr < s || addr > e) return 0;
    // With an area from 0xF1000, address 0xF1A34 gives block 1, from 0xF1800 to 0xF1FFF.
    b->number = ((addr & ~0x7FFu) - s) / 2048;
    b->first = addr & ~0x7FFu;
    b->last = addr | 0x7FF;
    b->size = 2048;
    return 1;
}

int32_t dflash_erase(uint32_t start, uint32_t length) {
    static const std::vector<uint8_t> kBlank(2048, 0xFF);
    // Works on whole blocks, including bytes outside the request: start 0xF1400 with length 0x800
    // covers the blocks at 0xF1000 and 0xF1800.
    for (uint32_t a = start & ~0x7FFu; a <= start + length - 1; a += 2048) {
        uint8_t st = 0;
        if (const int32_t rc = blockCall(2, a, 0x7FC, &st)) return rc;
        // Status 0 means the block is already blank. It is then not erased, so a blank range
        // succeeds even while flash programming is disabled.
        if (st != 0) {
            if (ocdr_settings().disableFlashProgram) return kOcdrFlashDisabled;
            // Forgotten before the erase, so a failure does not leave old contents in the cache.
            kc_dforget(a, 2048);
            for (int tries = 0;; ++tries) {
                if (tries == 10) return kDrvFlashErase;
                if (const int32_t rc = blockCall(3, a, 0, &st)) return rc;
                if (st == 0) break;
            }
        }
        kc_dstore(a, 2048, kBlank.data());
    }
    pause5();
    return 0;
}

int32_t dflash_write(uint32_t start, const uint8_t* data, const uint8_t* marks, uint32_t length) {
    if (ocdr_settings().disableFlashProgram) return kOcdrFlashDisabled;
    if (length % 256) return kDrvFlashWrite; // whole pieces only
    kc_dforget(start, length);
    static const uint8_t kFF[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // A word can be left out only if it is all 0xFF and its mark has bit 0x40; marks holds one
    // byte for each four data bytes.
    auto blankWord = [&](uint32_t at) {
        return std::memcmp(data + at, kFF, 4) == 0 && (marks[at / 4] & 0x40);
    };
    for (uint32_t piece = 0; piece < length; piece += 256) {
        // Trims such words from both ends of the piece but keeps those in the middle. If the first
        // two are trimmed, lo is 8 and 62 words remain.
        uint32_t lo = piece, hi = piece + 256;
        while (lo < hi && blankWord(lo))
            lo += 4;
        while (hi > lo && blankWord(hi - 4))
            hi -= 4;
        if (lo == hi) continue;
        const uint16_t words = uint16_t((hi - lo) / 4);
        const uint16_t off = uint16_t(start + lo - kOffsetBase);
        // Word count, flash offset, then the buffer addresses 0xFC00 and 0xFD00, low bytes first.
        // Data for one piece is at most 256 bytes, so it ends before the marks at 0xFFD00.
        const uint8_t p[8] = {uint8_t(words), uint8_t(words >> 8),
                              uint8_t(off),   uint8_t(off >> 8),
                              0x00,           0xFC,
                              0x00,           0xFD};
        // Up to ten attempts, each sending data, marks and parameters afresh.
        for (int tries = 0;; ++tries) {
            if (tries == 10) return kDrvFlashWrite;
            if (!mon_write_nocache(0xFFC00, hi - lo, data + lo) ||
                !mon_write_nocache(0xFFD00, words, marks + lo / 4) ||
                !mon_write_nocache(kParm, 8, p))
                return kDrvNoCpuAnswer;
            uint8_t st = 0;
            if (const int32_t rc = call(7, &st)) return rc;
            if (st == 0) break;
        }
    }
    // Checks each touched block once all pieces are written; the cache gets the new data only
    // after this passes.
    for (uint32_t a = start & ~0x7FFu; a <= start + length - 1; a += 2048) {
        uint8_t st = 0;
        if (const int32_t rc = blockCall(5, a, 0, &st)) return rc;
        if (st != 0) return kDrvFlashVerify;
    }
    kc_dstore(start, length, data);
    return 0;
}

int32_t dflash_program(uint32_t start, const uint8_t* data, const uint8_t* marks, uint32_t length) {
    if (const int32_t rc = dflash_erase(start, length)) return rc;
    return dflash_write(start, data, marks, length);
}

} // namespace ocdr
