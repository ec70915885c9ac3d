// The two access monitors the emulator keeps per target byte: the
// real-time RAM monitor (read and write cells, and the mirror words' flag
// bits) and the CCM monitor (execute cells).
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"
#include "podsess.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A cell is a 32-bit word, so the cell of linear address n lies at base + 4 * n. Write cells are
// used only for linear addresses up to 0xFFFF.
constexpr uint32_t kCellX = 0x200000, kCellR = 0x400000, kCellW = 0x600000;

bool running() {
    return pod_run_state(1) & 1;
}

// The coverage address of a target address: banked windows follow the
// 64 KB space at 0x10000 + 0x4000 per bank.
uint32_t linear(uint32_t a) {
    // For example 0x2A000 becomes 0x10000 + 0x8000 + 0x2000 = 0x1A000. Bank 0 and addresses
    // outside the window keep their low 16 bits, so the bank number is ignored there.
    const uint32_t l = a & 0xFFFF, bank = a >> 16;
    if (bank && l >= 0x8000 && l <= 0xBFFF) return 0x10000 + bank * 0x4000 + (l - 0x8000);
    return l;
}

bool badRange(uint32_t addr, uint32_t len) {
    // The highest bank is 0xD, and a range may touch the end of its 64 KB but not pass it: 0xFFFF
    // with length 1 is accepted, with length 2 refused. The 64-bit sum keeps a huge length from
    // wrapping round.
    return addr > 0xDFFFF || (addr & 0xFFFF) + uint64_t(len) > 0x10000;
}

// N cells from BASE + 4 LIN, read in blocks of at most 4096 bytes.
bool readCells(uint32_t base, uint32_t lin, uint32_t n, std::vector<uint32_t>& out) {
    out.assign(n, 0);
    for (uint32_t i = 0; i < n;) {
        // 1024 cells make 4096 bytes, so 2048 cells take two reads. A failed block ends the loop
        // and the cells not yet read stay 0.
        const uint32_t k = std::min<uint32_t>(n - i, 1024);
        if (!pod_read_block(base + 4 * (lin + i), uint16_t(4 * k), out.data() + i)) return false;
        i += k;
    }
    return true;
}

// Writes 0 to the listed cells, at most 256 a command.
void clearCells(const std::vector<uint32_t>& addrs) {
    // One block of zeros serves each command: 600 addresses go out as 256, 256 and 88. An empty
    // list sends nothing.
    const std::vector<uint32_t> zero(256, 0);
    for (size_t i = 0; i < addrs.size(); i += 256) {
        const uint16_t k = uint16_t(std::min<size_t>(addrs.size() - i, 256));
        pod_write_words(addrs.data() + i, k, zero.data());
    }
}

// Flags of N bytes from linear LIN out of the cells; in CLEAR mode the
// flagged cells are written with 0.
bool cellFlags(bool ccm, uint32_t lin, uint32_t n, bool clear, uint8_t* flags) {
    std::vector<uint32_t> a, b, cleared;
    if (!readCells(ccm ? kCellX : kCellR, lin, n, a)) return false;
    // This is decided from the first address alone, so a run must not cross linear 0x10000. The
    // range check in monitorRead and the pieces cut by monitorClear and clearLinear keep to that.
    const bool withW = !ccm && lin <= 0xFFFF;
    if (withW && !readCells(kCellW, lin, n, b)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        // The read cell moves up one bit, so a read cell of 1 gives flag 2, and with a write cell
        // of 1 the result is 3.
        uint8_t f = ccm ? uint8_t(a[i]) : uint8_t((a[i] & 0xFF) << 1);
        if (withW) f = uint8_t(f | (b[i] & 0xFF));
        if (flags) flags[i] = f;
        if (!clear) continue;
        // Bit 7 of a read cell is lost in the shift above, hence the mask 0x7F: a cell is cleared
        // only if it showed up in the flags.
        if (ccm ? (a[i] & 0xFF) : (a[i] & 0x7F))
            cleared.push_back((ccm ? kCellX : kCellR) + 4 * (lin + i));
        if (withW && (b[i] & 0xFF)) cleared.push_back(kCellW + 4 * (lin + i));
    }
    // Clearing waits until both reads have succeeded, so a link failure before this point loses no
    // marks.
    clearCells(cleared);
    return true;
}

uint32_t mirrorAt(uint8_t kind, uint32_t a) {
    const uint32_t l = a & 0xFFFF;
    if (kind == 1) return 0xA0000 + 4 * l;
    // Kind 4 has its own mirror counted from 0xF800: address 0xF810 lies at 0xE0040.
    if (kind == 4) return 0xE0000 + 4 * (l - 0xF800);
    return 0xA2000 + 4 * l;
}

// The mirror words of a run: values in their low bytes, flags in bits 31
// (read) and 30 (written).
bool mirrorRun(uint32_t m, uint32_t n, uint8_t* values, uint8_t* flags) {
    std::vector<uint32_t> w;
    if (!readCells(m, 0, n, w)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (values) values[i] = uint8_t(w[i]);
        // The result has the layout cellFlags gives, 2 for read and 1 for written. A word
        // 0x80000012 yields value 0x12 and flag 2.
        if (flags) flags[i] = uint8_t((w[i] >> 31 & 1) << 1 | (w[i] >> 30 & 1));
    }
    return true;
}

// One request as unpacked by monitorRead. Either buffer may be null when that part is not wanted,
// and mode 1 also clears the marks reported.
struct Req {
    bool ccm;
    uint16_t mode;
    uint32_t addr, len;
    uint8_t* values;
    uint8_t* flags;
};

// Handles K bytes of a single memory kind; OFF is their place in the caller's buffers.
int32_t rrmRun(const Req& r, uint8_t kind, uint32_t at, uint32_t k, uint32_t off) {
    uint8_t* v = r.values ? r.values + off : nullptr;
    uint8_t* f = r.flags ? r.flags + off : nullptr;
    const bool clear = r.mode == 1;
    auto zero = [&](uint8_t* p) {
        if (p) std::memset(p, 0, k);
    };
    auto cells = [&]() -> int32_t {
        // The cells are left alone when flags are not wanted and nothing is to be cleared.
        return !f && !clear ? 0 : cellFlags(r.ccm, linear(at), k, clear, f) ? 0 : kDrvNoLink;
    };
    auto values = [&]() -> int32_t { return v ? pod_mem_read(at, k, v) : 0; };
    const bool run = running();
    if (r.ccm) {
        switch (kind) {
        case 0:
        case 3:
        case 5:
        case 1:
            if (const int32_t rc = values()) return rc;
            return cells();
        case 6:
        case 32:
            // These kinds are not read while the program runs: the values come back as zeros, but
            // the execute flags are still delivered.
            if (run)
                zero(v);
            else if (const int32_t rc = values())
                return rc;
            return cells();
        default:
            zero(v);
            zero(f);
            return 0;
        }
    }
    switch (kind) {
    case 0:
    case 3:
    case 5:
        if (const int32_t rc = values()) return rc;
        return cells();
    case 1:
    case 2:
    case 4:
    case 7:
        // With both buffers given, one read of the mirror words supplies value and flags together,
        // so they belong to the same moment. Otherwise the flags come from the cells.
        if (v && f) {
            if (!mirrorRun(mirrorAt(kind, at), k, v, f)) return kDrvNoLink;
            if (clear) {
                std::vector<uint32_t> cleared;
                for (uint32_t i = 0; i < k; ++i) {
                    const uint32_t lin = linear(at) + i;
                    // The flags came from the mirror, but the clearing goes to the read and write
                    // cells behind them.
                    if (f[i] & 2) cleared.push_back(kCellR + 4 * lin);
                    if ((f[i] & 1) && lin <= 0xFFFF) cleared.push_back(kCellW + 4 * lin);
                }
                clearCells(cleared);
            }
            return 0;
        }
        if (v && !mirrorRun(mirrorAt(kind, at), k, v, nullptr)) return kDrvNoLink;
        return cells();
    case 16:
    case 17:
        // The mirror stands in for memory only while the program runs; when it is stopped, the
        // bytes are read directly.
        if (run) {
            if (v && !mirrorRun(0xA2000 + 4 * (at & 0xFFFF), k, v, nullptr)) return kDrvNoLink;
        } else if (const int32_t rc = values()) {
            return rc;
        }
        return cells();
    case 6:
    case 32:
        if (run)
            zero(v);
        else if (const int32_t rc = values())
            return rc;
        return cells();
    default:
        zero(v);
        zero(f);
        return 0;
    }
}

int32_t monitorRead(const FrameCall& c, bool ccm) {
    Req r{ccm,
          uint16_t(c.a[0]),
          uint32_t(c.a[1]),
          uint32_t(c.a[2]),
          reinterpret_cast<uint8_t*>(c.a[3]),
          reinterpret_cast<uint8_t*>(c.a[4])};
    // At most 2048 bytes a call. Length 0 is accepted and skips the loop, leaving only the flush.
    if (r.mode > 1 || badRange(r.addr, r.len) || r.len > 2048) return kDrvBadCondition;
    pod_mem_refresh();
    for (uint32_t off = 0; off < r.len;) {
        const uint32_t at = r.addr + off;
        uint32_t end = 0;
        const uint8_t kind = pod_mem_classify(at, &end);
        const uint32_t k =
            uint32_t(std::min<uint64_t>(end >= at ? uint64_t(end) - at + 1 : 1, r.len - off));
        // An error ends the call at this run; earlier runs are already in the buffers and, in mode
        // 1, already cleared.
        if (const int32_t rc = rrmRun(r, kind, at, k, off)) return rc;
        off += k;
    }
    return pod_flush() ? 0 : kDrvNoLink;
}

// Clears the cells of linear [lin, lin + n) in pieces of 16 KB; while
// coverage measures only the flagged cells are written.
void clearLinear(bool ccm, uint32_t lin, uint32_t n) {
    const bool measuring = pod_exec_status(1) & 0x40000;
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min<uint32_t>(n - done, 0x4000);
        const uint32_t at = lin + done;
        if (measuring) {
            cellFlags(ccm, at, k, true, nullptr);
        } else {
            pod_fill((ccm ? kCellX : kCellR) + 4 * at, 4 * k, 0);
            if (!ccm && at <= 0xFFFF) {
                const uint32_t w = std::min<uint32_t>(k, 0x10000 - at);
                pod_fill(kCellW + 4 * at, 4 * w, 0);
            }
        }
        done += k;
    }
}

int32_t monitorClear(const FrameCall& c, bool ccm) {
    const uint16_t mode = uint16_t(c.a[0]);
    const uint32_t addr = uint32_t(c.a[1]), len = uint32_t(c.a[2]);
    if (mode > 1) return kDrvBadCondition;
    if (mode == 1) {
        // Mode 1 ignores address and length and clears the 64 KB space plus the device's banked
        // memory.
        clearLinear(ccm, 0, 0x10000 + pod_area_table().devBankSize);
        return pod_flush() ? 0 : kDrvNoLink;
    }
    if (badRange(addr, len)) return kDrvBadCondition;
    // A banked range in its window pieces.
    for (uint32_t off = 0; off < len;) {
        const uint32_t at = addr + off, l = at & 0xFFFF;
        // Linear addresses are continuous only inside such a piece. For 0x17FF0 with length 0x20,
        // the first 0x10 bytes go to 0x7FF0 and the rest, from 0x18000, to 0x14000.
        const uint32_t edge = l < 0x8000 ? 0x8000 : l < 0xC000 ? 0xC000 : 0x10000;
        const uint32_t k = std::min<uint32_t>(len - off, edge - l);
        clearLinear(ccm, linear(at), k);
        off += k;
    }
    return pod_flush() ? 0 : kDrvNoLink;
}

int32_t opRrmread(const FrameCall& c) {
    return monitorRead(c, false);
}
int32_t opCcmread(const FrameCall& c) {
    return monitorRead(c, true);
}
int32_t opRrmclear(const FrameCall& c) {
    return monitorClear(c, false);
}
int32_t opCcmclear(const FrameCall& c) {
    return monitorClear(c, true);
}

} // namespace

// Last in the chain behind pod_reg_op; null tells the caller that the code is unknown.
int32_t (*pod_rrm_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_rrmread:
        return opRrmread;
    case podcode::ex_rrmclear:
        return opRrmclear;
    case podcode::ex_ccmread:
        return opCcmread;
    case podcode::ex_ccmclear:
        return opCcmclear;
    default:
        return nullptr;
    }
}
