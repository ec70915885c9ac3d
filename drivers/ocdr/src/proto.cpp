// The adapter protocol: monitor, adapter and debug-unit commands in their
// packet forms, the memory wrappers that turn target accesses into them,
// and the state all commands share: the failure latch, the resident mode,
// the shadow of the monitor's RAM window, the hot-attach image and the
// known-content cache.
#include "ocdr.h"

#include <ocd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Builds the adapter's request packets, checks the replies and offers target memory access on top
// of them. A plain memory call tries the known-content cache first, then splits its range at
// F0000: the part below goes through the resident routine and a stub, the rest through page
// commands. From hot-attach state 2 up, the image g_hot answers instead. A failed transfer sets
// g_linkFailed, and later commands then fail at once until it is cleared. Commands share g_reply,
// so a result must be copied out before the next one, and calls must not overlap between threads.
constexpr uint32_t kMs = 20000;
constexpr uint32_t kPage = 0xF0000;   // the monitor's page begins here
constexpr uint32_t kWindow = 0xFFB00; // its RAM window, 256 bytes
constexpr uint32_t kStub = 0xF07F0;   // its stub area
constexpr uint32_t kSpace = 0x100000; // 20-bit target addresses
constexpr uint32_t kClockCtl = 0xFFFA4;
constexpr uint32_t kStackPtr = 0xFFFF8;

OcdrFacts g_facts;
uint8_t g_reply[300]; // the largest reply is 258 bytes
// g_linkFailed stays set until ocdr_clear_link_failed or ocdr_reset_protocol. g_targetLost follows
// the last connection state and turns into g_linkFailed at the next monitor command or checked
// memory access. g_done records that a monitor, adapter or debug-unit command has gone through
// since it was last cleared.
bool g_linkFailed = false, g_targetLost = false, g_done = false, g_resident = false;
// The target program's own bytes for FFB00 to FFBFF, kept because the resident routine is copied
// to the start of that window.
uint8_t g_shadow[256];
uint8_t g_hot[kSpace]; // the hot-attach image: below F0000 and the page
uint16_t g_hotSp = 0;
// One entry per target address. g_value counts only where g_known is set, and g_known is set only
// where g_cacheable is; switching g_cacheable off therefore has to clear g_known too.
uint8_t g_cacheable[kSpace], g_known[kSpace], g_value[kSpace];
uint8_t g_clock = 0;
bool g_clockValid = false, g_clockWritten = false;
uint8_t g_modeA = 0, g_modeB = 0xFF; // remembered mode bytes of command 0x0A
uint8_t g_targetMode = 0, g_voltLimit = 0, g_voltage = 0, g_refByte = 0;
bool g_versionCached = false;
uint32_t g_versionNumber = 0, g_versionSuffix = 0;
bool g_oldSerialFw = false;

// From state 2 up, memory calls work on the image; in state 1 they go to the target.
bool hot() {
    return g_facts.hotAttach >= 2;
}

bool exchange(const uint8_t* req, size_t n, uint32_t sendMs, uint8_t* reply, size_t len,
              uint32_t replyMs) {
    // A transfer that fails latches like a bad reply; the link layer counts
    // what it counts.
    if (!ocd_exchange(req, uint32_t(n), sendMs, reply, uint32_t(len), replyMs)) {
        g_linkFailed = true;
        return false;
    }
    return true;
}

// One monitor command: 00 01 RL cmd operands, reply 00 01 and RL bytes;
// echo < 0 takes any reply byte 2.
bool monitor(uint8_t cmd, const uint8_t* ops, size_t nops, uint16_t rl, int echo = -1) {
    // A lost target is turned into the latch here, so no request goes out for it. ECHO is the
    // confirmation expected back, such as 55 for a block write and 93 for a page write; a
    // different byte latches like a wrong header.
    if (g_targetLost) g_linkFailed = true;
    if (g_linkFailed) return false;
    std::vector<uint8_t> req{0x00, 0x01, uint8_t(rl >> 8), uint8_t(rl), cmd};
    req.insert(req.end(), ops, ops + nops);
    if (!exchange(req.data(), req.size(), kMs, g_reply, 2u + rl, kMs)) return false;
    if (g_reply[0] != 0x00 || g_reply[1] != 0x01 || (echo >= 0 && g_reply[2] != echo)) {
        g_linkFailed = true;
        return false;
    }
    g_done = true;
    return true;
}

// One adapter command: 00 FF 00 cmd operands, reply 00 FF 00 cmd and DATA
// bytes; a wrong header latches only when LATCH says so.
bool adapter(uint8_t cmd, const uint8_t* ops, size_t nops, size_t data, bool latch = false) {
    // The request buffer leaves room for 12 operand bytes; the longest use is the 10-byte ID code.
    if (g_linkFailed) return false;
    uint8_t req[16] = {0x00, 0xFF, 0x00, cmd};
    if (nops) std::memcpy(req + 4, ops, nops);
    if (!exchange(req, 4 + nops, kMs, g_reply, 4 + data, kMs)) return false;
    // 0B answers its status in the first byte.
    if ((g_reply[0] != 0x00 && cmd != 0x0B) || g_reply[1] != 0xFF || g_reply[2] != 0x00 ||
        g_reply[3] != cmd) {
        if (latch) g_linkFailed = true;
        return false;
    }
    g_done = true;
    return true;
}

bool allKnown(uint32_t addr, uint32_t len) {
    // The order of the tests matters: addr must be known to lie below kSpace before kSpace - addr
    // is formed, or the subtraction would wrap. An empty range counts as not known.
    if (len == 0 || addr >= kSpace || len > kSpace - addr) return false;
    for (uint32_t i = 0; i < len; ++i)
        if (!g_known[addr + i]) return false;
    return true;
}

// Called once an access has succeeded, for reads and writes alike. A byte at a mirror address is
// not kept, and what was known of the flash address behind it is dropped.
void store(uint32_t addr, uint32_t len, const uint8_t* buf) {
    for (uint32_t i = 0; i < len && addr + i < kSpace; ++i) {
        const uint32_t a = addr + i;
        uint32_t flash = 0;
        if (g_facts.mirror && g_facts.mirror(a, &flash)) {
            if (flash < kSpace) g_known[flash] = 0;
            continue;
        }
        if (!g_cacheable[a]) continue;
        g_known[a] = 1;
        g_value[a] = buf[i];
    }
}

// Follows accesses that start at FFFA4, taking their first byte, so callers must rule out an empty
// buffer.
void trackClock(uint32_t addr, const uint8_t* buf, bool written) {
    if (addr != kClockCtl) return;
    g_clock = buf[0];
    g_clockValid = true;
    g_clockWritten = written;
}

// Replaces window bytes with the program's own ones, so that a reader does not see the monitor's
// routine there.
void overlayShadow(uint32_t addr, uint32_t len, uint8_t* buf) {
    for (uint32_t i = 0; i < len; ++i)
        if (addr + i >= kWindow && addr + i < kWindow + 256) buf[i] = g_shadow[addr + i - kWindow];
}

// A length of 0 passes, so the callers test it before they look at buf[0]. Comparing len with
// kSpace - addr avoids an overflow in addr + len.
bool bad(uint32_t addr, uint32_t len, const void* buf) {
    if (g_targetLost) g_linkFailed = true;
    return g_linkFailed || !buf || addr >= kSpace || len > kSpace - addr;
}

// One byte cannot hold 256, so a full block is sent as 0, while 255 is sent as FF.
uint8_t countByte(uint32_t n) {
    return uint8_t(n == 256 ? 0 : n);
}

// Commands 0x01/0x03 below the page (and the resident reads): A0 A1 A2 N.
bool readBlock(uint8_t cmd, uint32_t a, uint32_t n, uint8_t* out) {
    // Low address byte first: 0x12345 is sent as 45 23 01. N must be 1 to 256, since it also sets
    // the reply length.
    const uint8_t ops[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t((a >> 16) & 0x1F), countByte(n)};
    if (!monitor(cmd, ops, 4, uint16_t(n))) return false;
    std::memcpy(out, g_reply + 2, n);
    return true;
}

bool writeBlock(uint8_t cmd, uint32_t a, uint32_t n, const uint8_t* data) {
    std::vector<uint8_t> ops{uint8_t(a), uint8_t(a >> 8), uint8_t((a >> 16) & 0x1F), countByte(n)};
    ops.insert(ops.end(), data, data + n);
    return monitor(cmd, ops.data(), ops.size(), 1, 0x55);
}

// The page is implied, so two address bytes are enough: FFB00 is sent as 00 FB. The block must lie
// within F0000 to FFFFF.
bool pageRead(uint32_t a, uint32_t n, uint8_t* out) {
    const uint8_t ops[3] = {uint8_t(a), uint8_t(a >> 8), countByte(n)};
    if (!monitor(0x92, ops, 3, uint16_t(n))) return false;
    std::memcpy(out, g_reply + 2, n);
    return true;
}

bool pageWrite(uint32_t a, uint32_t n, const uint8_t* data) {
    std::vector<uint8_t> ops{uint8_t(a), uint8_t(a >> 8), countByte(n)};
    ops.insert(ops.end(), data, data + n);
    return monitor(0x93, ops.data(), ops.size(), 1, 0x93);
}

// Below the page in blocks of 256: a stub run before each block.
bool lowRead(uint8_t cmd, uint32_t addr, uint32_t len, uint8_t* buf, bool stubs) {
    // With STUBS, the routine is copied in once and the stub, a branch to FFB00, is run before
    // every block. Without it, the resident routine must already be in control, as after
    // mon_enter_resident.
    if (stubs && !mon_loadresident()) return false;
    for (uint32_t off = 0; off < len;) {
        const uint32_t n = std::min<uint32_t>(256, len - off);
        if (stubs && !mon_runstub()) return false;
        if (!readBlock(cmd, addr + off, n, buf + off)) return false;
        off += n;
    }
    return true;
}

// A failure part way leaves the earlier blocks written, and the caller does not learn how many.
bool lowWrite(uint8_t cmd, uint32_t addr, uint32_t len, const uint8_t* buf, bool stubs) {
    if (stubs && !mon_loadresident()) return false;
    for (uint32_t off = 0; off < len;) {
        const uint32_t n = std::min<uint32_t>(256, len - off);
        if (stubs && !mon_runstub()) return false;
        if (!writeBlock(cmd, addr + off, n, buf + off)) return false;
        off += n;
    }
    return true;
}

bool readRange(uint32_t addr, uint32_t len, uint8_t* buf) {
    // Splits the range at F0000. For address 0xEFFF0 and length 0x20, low is 0x10 and the page
    // part starts at F0000 with n = 0x10.
    const uint32_t low = addr < kPage ? std::min(len, kPage - addr) : 0;
    if (low) {
        if (hot())
            std::memcpy(buf, g_hot + addr, low);
        else if (!lowRead(0x01, addr, low, buf, true))
            return false;
    }
    const uint32_t a = addr + low, n = len - low;
    if (n) {
        if (hot()) {
            std::memcpy(buf + low, g_hot + a, n);
        } else {
            for (uint32_t off = 0; off < n;) {
                const uint32_t k = std::min<uint32_t>(256, n - off);
                if (!pageRead(a + off, k, buf + low + off)) return false;
                off += k;
            }
        }
        // The window may hold the resident routine at this point, so the program's bytes are laid
        // over it last.
        overlayShadow(a, n, buf + low);
    }
    return true;
}

bool writeRange(uint32_t addr, uint32_t len, const uint8_t* buf) {
    const uint32_t low = addr < kPage ? std::min(len, kPage - addr) : 0;
    if (low) {
        if (hot())
            std::memcpy(g_hot + addr, buf, low);
        else if (!lowWrite(0x02, addr, low, buf, true))
            return false;
    }
    const uint32_t a = addr + low, n = len - low;
    if (n) {
        // The shadow takes the program's bytes because mon_restorewindow writes them back later.
        // The target may get them now as well: mon_loadresident copies the routine in again before
        // it is next needed.
        for (uint32_t i = 0; i < n; ++i)
            if (a + i >= kWindow && a + i < kWindow + 256) g_shadow[a + i - kWindow] = buf[low + i];
        if (hot()) {
            std::memcpy(g_hot + a, buf + low, n);
        } else {
            for (uint32_t off = 0; off < n;) {
                const uint32_t k = std::min<uint32_t>(256, n - off);
                if (!pageWrite(a + off, k, buf + low + off)) return false;
                off += k;
            }
        }
    }
    return true;
}

bool equalsKnown(uint32_t addr, uint32_t len, const uint8_t* buf) {
    if (!allKnown(addr, len)) return false;
    for (uint32_t i = 0; i < len; ++i)
        if (g_value[addr + i] != buf[i]) return false;
    return true;
}

// Writes with command 0x02 that keep the resident routine: bytes of the
// window go to the shadow and the monitor's own byte goes to the target.
int writeResident(uint32_t addr, uint32_t len, const uint8_t* buf, bool cache) {
    // Bytes for the window must not reach the running routine. In the sent copy they are replaced
    // by the routine's own bytes, or by 0 past its end, while the shadow and, if asked for, the
    // cache take what the caller wrote.
    if (bad(addr, len, buf)) return 0;
    if (cache && equalsKnown(addr, len, buf)) return 1;
    std::vector<uint8_t> sent(buf, buf + len);
    for (uint32_t i = 0; i < len; ++i) {
        const uint32_t a = addr + i;
        if (a < kWindow || a >= kWindow + 256) continue;
        g_shadow[a - kWindow] = buf[i];
        sent[i] = a - kWindow < OCDR_MON_RESIDENT ? mon_resident()[a - kWindow] : 0;
    }
    if (!lowWrite(0x02, addr, len, sent.data(), false)) return 0;
    if (cache) store(addr, len, buf);
    return 1;
}

void clearKnown(uint32_t first, uint32_t last) {
    std::memset(g_known + first, 0, last - first + 1);
}

} // namespace

OcdrFacts& ocdr_facts() {
    return g_facts;
}

bool ocdr_link_failed() {
    return g_linkFailed;
}
void ocdr_clear_link_failed() {
    g_linkFailed = false;
}
bool ocdr_target_lost() {
    return g_targetLost;
}
bool ocdr_exchange_done() {
    return g_done;
}
void ocdr_clear_exchange_done() {
    g_done = false;
}
bool ocdr_resident() {
    return g_resident;
}
uint8_t* ocdr_ram_shadow() {
    return g_shadow;
}

// Cacheability is cleared too, so nothing is remembered until kc_setcacheable marks ranges again.
void ocdr_reset_protocol() {
    g_linkFailed = g_targetLost = g_done = g_resident = false;
    std::memset(g_shadow, 0, sizeof g_shadow);
    std::memset(g_known, 0, sizeof g_known);
    std::memset(g_cacheable, 0, sizeof g_cacheable);
    g_clockValid = g_clockWritten = false;
    g_modeA = 0;
    g_modeB = 0xFF;
    g_versionCached = false;
}

void ocdr_hot_begin() {
    std::memset(g_hot, 0xFF, kPage);
    std::memset(g_hot + kPage, 0, kSpace - kPage);
    g_hotSp = 0;
}

void ocdr_clockctl_forget() {
    g_clockValid = g_clockWritten = false;
}

// The value means something only when the result is true; WRITTEN tells whether it came from a
// write or from a read.
bool ocdr_clockctl(uint8_t* value, bool* written) {
    if (value) *value = g_clock;
    if (written) *written = g_clockWritten;
    return g_clockValid;
}

// ---- Known-content cache ----

void kc_setcacheable(uint32_t first, uint32_t last, bool on) {
    // Both ends are inclusive. Switching a range off also forgets it, which keeps a later
    // switch-on from bringing old bytes back.
    if (first > last || last >= kSpace) return;
    std::memset(g_cacheable + first, on ? 1 : 0, last - first + 1);
    if (!on) clearKnown(first, last);
}

// Level 1 forgets everything. Any other level forgets only the ranges below, so known bytes under
// F0000 survive; mon_status passes 2 and adp_targetctl 0 for that.
void kc_invalidate(int level) {
    if (level == 1) {
        std::memset(g_known, 0, sizeof g_known);
        return;
    }
    clearKnown(0xF1000, 0xFFEFF);
    clearKnown(0xFFF81, 0xFFF8F);
    g_known[0xF07EA] = g_known[0xF07EB] = g_known[0xF07ED] = 0;
    clearKnown(0xFFFF8, 0xFFFF9);
}

bool kc_known(uint32_t addr, uint8_t* value) {
    if (addr >= kSpace || !g_known[addr]) return false;
    if (value) *value = g_value[addr];
    return true;
}

namespace {
// Code flash (area kind 0), or with data true also data flash (kind 12).
bool kcArea(uint32_t first, bool data) {
    // The area of the first address decides for the whole range, so a caller should not pass a
    // range that crosses into another area.
    uint32_t end = 0;
    const uint8_t k = ocdr::area_kind(first, &end);
    return k == 0 || (data && k == 12);
}
void kcForget(uint32_t first, uint32_t n) {
    for (uint32_t i = 0; i < n && first + i < kSpace; ++i)
        if (g_cacheable[first + i]) g_known[first + i] = 0;
}
void kcStore(uint32_t first, uint32_t n, const uint8_t* data) {
    for (uint32_t i = 0; i < n && first + i < kSpace; ++i)
        if (g_cacheable[first + i]) {
            g_known[first + i] = 1;
            g_value[first + i] = data[i];
        }
}
} // namespace

void kc_forget(uint32_t first, uint32_t n) {
    if (kcArea(first, false)) kcForget(first, n);
}
void kc_dforget(uint32_t first, uint32_t n) {
    if (kcArea(first, true)) kcForget(first, n);
}
void kc_store(uint32_t first, uint32_t n, const uint8_t* data) {
    if (kcArea(first, false)) kcStore(first, n, data);
}
void kc_dstore(uint32_t first, uint32_t n, const uint8_t* data) {
    if (kcArea(first, true)) kcStore(first, n, data);
}
// Answers 0 for equal, 1 for different and -1 for not known; an unknown byte wins over a
// difference found before it. Bytes that are not cacheable are passed over, so 0 says nothing
// about them, and a range that starts outside code flash gives 0 straight away.
int kc_compare(uint32_t first, uint32_t n, const uint8_t* data) {
    if (!kcArea(first, false)) return 0;
    int r = 0;
    for (uint32_t i = 0; i < n && first + i < kSpace; ++i) {
        const uint32_t a = first + i;
        if (!g_cacheable[a]) continue;
        if (!g_known[a]) return -1;
        if (g_value[a] != data[i]) r = 1;
    }
    return r;
}

// ---- Memory wrappers ----

int mon_read(uint32_t addr, uint32_t len, uint8_t* buf) {
    // A fully known range is answered without a transfer; one unknown byte makes the whole range
    // be read again.
    if (bad(addr, len, buf)) return 0;
    if (allKnown(addr, len)) {
        std::memcpy(buf, g_value + addr, len);
        return 1;
    }
    if (!readRange(addr, len, buf)) return 0;
    store(addr, len, buf);
    if (len) trackClock(addr, buf, false);
    return 1;
}

// Skips the transfer when the target is already known to hold these bytes. The cache is updated
// only after the write has gone through.
int mon_write(uint32_t addr, uint32_t len, const uint8_t* buf) {
    if (bad(addr, len, buf)) return 0;
    if (equalsKnown(addr, len, buf)) return 1;
    if (addr == kStackPtr && len == 2) {
        if (hot()) {
            g_hotSp = uint16_t(buf[0] | buf[1] << 8);
        } else {
            // Takes the monitor's return address off the old stack, loads
            // SP and puts the address back on the new one.
            const uint8_t stub[9] = {0xC0, 0xC2, 0xCB, 0xF8, buf[0], buf[1], 0xC3, 0xC1, 0xD7};
            // The inner call cannot come back to this branch: F07F0 lies in the page and goes out
            // as a page write.
            if (!mon_write(kStub, sizeof stub, stub) || !mon_runstub()) return 0;
        }
    } else if (!writeRange(addr, len, buf)) {
        return 0;
    }
    store(addr, len, buf);
    if (len) trackClock(addr, buf, true);
    return 1;
}

// Uses command 03 for the whole range, page addresses included, instead of splitting at F0000. The
// window is not overlaid with the shadow.
int mon_readw(uint32_t addr, uint32_t len, uint8_t* buf) {
    if (bad(addr, len, buf)) return 0;
    if (allKnown(addr, len)) {
        std::memcpy(buf, g_value + addr, len);
        return 1;
    }
    if (hot())
        std::memcpy(buf, g_hot + addr, len);
    else if (!lowRead(0x03, addr, len, buf, true))
        return 0;
    store(addr, len, buf);
    return 1;
}

// Command 04 likewise takes the whole range without a split, and the shadow is left alone.
int mon_writew(uint32_t addr, uint32_t len, const uint8_t* buf) {
    if (bad(addr, len, buf)) return 0;
    if (equalsKnown(addr, len, buf)) return 1;
    if (hot())
        std::memcpy(g_hot + addr, buf, len);
    else if (!lowWrite(0x04, addr, len, buf, true))
        return 0;
    store(addr, len, buf);
    return 1;
}

// Needs the resident routine in control, since no stub is run. The cache is neither consulted nor
// updated.
int mon_read_resident(uint32_t addr, uint32_t len, uint8_t* buf) {
    if (bad(addr, len, buf)) return 0;
    if (!lowRead(0x01, addr, len, buf, false)) return 0;
    overlayShadow(addr, len, buf);
    return 1;
}

int mon_write_resident(uint32_t addr, uint32_t len, const uint8_t* buf) {
    return writeResident(addr, len, buf, true);
}

// Sends the bytes even if the target is known to hold them. The cache is left as it was, so the
// caller must forget or store the range itself.
int mon_write_nocache(uint32_t addr, uint32_t len, const uint8_t* buf) {
    return writeResident(addr, len, buf, false);
}

// ---- Monitor control ----

int mon_loadresident() {
    // The copy is skipped only in resident mode; otherwise every load repeats it, as the window
    // may have been overwritten meanwhile. The operands 00 FB mean FFB00, and the direct command
    // goes around writeRange so that the shadow keeps the program's bytes.
    if (g_resident) return 1;
    std::vector<uint8_t> ops{0x00, 0xFB, OCDR_MON_RESIDENT};
    ops.insert(ops.end(), mon_resident(), mon_resident() + OCDR_MON_RESIDENT);
    if (!monitor(0x93, ops.data(), ops.size(), 1, 0x93)) return 0;
    // EC with a 20-bit address, low byte first: a branch to FFB00.
    const uint8_t branch[4] = {0xEC, 0x00, 0xFB, 0x0F};
    return mon_write(kStub, 4, branch);
}

// Command 94 runs the code at F07F0. In resident mode the routine is already active, and in hot
// attach the image stands in for the target, so both count as done.
int mon_runstub() {
    if (g_resident || hot()) return 1;
    return monitor(0x94, nullptr, 0, 1, 0x94) ? 1 : 0;
}

// The flag is set last, so after a failure the driver goes on loading the routine and running the
// stub for its accesses below F0000.
int mon_enter_resident() {
    if (g_resident) return 1;
    if (!mon_loadresident() || !mon_runstub()) return 0;
    const uint8_t zero[4] = {};
    if (!monitor(0x06, zero, 4, 1, 0x55)) return 0;
    g_resident = true;
    return 1;
}

int mon_leave_resident() {
    if (!g_resident) return 1;
    static const uint8_t kTag[4] = {0xEC, 0xF4, 0xFF, 0x0E};
    // When record bytes 38 to 41 hold a branch to EFFF4, the four bytes at F07FB become a branch
    // to EFFF0. This comes before command 00, while the resident routine can still do the write.
    if (std::memcmp(mon_record() + 38, kTag, 4) == 0) {
        const uint8_t entry[4] = {0xEC, 0xF0, 0xFF, 0x0E};
        if (!mon_write_resident(0xF07FB, 4, entry)) return 0;
    }
    const uint8_t zero[4] = {};
    if (!monitor(0x00, zero, 4, 1, 0x55)) return 0;
    g_resident = false;
    return 1;
}

// Borrows the stub: a branch to ADDR is written to F07F0 and run, so 0x12345 gives EC 45 23 01.
// Resident mode is left for the call and entered again afterwards even if the call failed; if that
// does not work, the whole call fails. RESULT is the second data byte of the reply and may be
// null.
int32_t mon_call(uint32_t addr, uint8_t* result) {
    const bool was = g_resident;
    if (was && !mon_leave_resident()) return kDrvNoCpuAnswer;
    const uint8_t branch[4] = {0xEC, uint8_t(addr), uint8_t(addr >> 8),
                               uint8_t((addr >> 16) & 0x0F)};
    bool ok = mon_write(kStub, 4, branch) && monitor(0x94, nullptr, 0, 2, 0x94);
    if (ok && result) *result = g_reply[3];
    if (was && !mon_enter_resident()) ok = false;
    return ok ? 0 : kDrvNoCpuAnswer;
}

// Has to run before mon_loadresident first overwrites the start of the window; after that the
// program's bytes there can no longer be read from the target.
int mon_savewindow() {
    if (hot()) {
        std::memcpy(g_shadow, g_hot + kWindow, sizeof g_shadow);
        return 1;
    }
    return pageRead(kWindow, sizeof g_shadow, g_shadow) ? 1 : 0;
}

// Overwrites the resident routine with the program's bytes, so resident mode must have been left
// before.
int mon_restorewindow() {
    if (hot()) {
        std::memcpy(g_hot + kWindow, g_shadow, sizeof g_shadow);
        return 1;
    }
    return pageWrite(kWindow, sizeof g_shadow, g_shadow) ? 1 : 0;
}

int mon_resume() {
    return monitor(0x95, nullptr, 0, 1, 0x95) ? 1 : 0;
}

// The changeable ranges are forgotten first, even if the command then fails, because the program
// may have altered them.
int mon_status(uint8_t* status) {
    kc_invalidate(2);
    const uint8_t zero[4] = {};
    if (!monitor(0x05, zero, 4, 1)) return 0;
    if (status) *status = g_reply[2];
    return 1;
}

int mon_version(uint8_t* minor, uint8_t* major) {
    if (!monitor(0x90, nullptr, 0, 2)) return 0;
    if (minor) *minor = g_reply[2];
    if (major) *major = g_reply[3];
    return 1;
}

// The result lands at F07F0, over the stub's first byte, and is fetched from there. For address
// 0x12345, stub bytes 4, 7 and 8 are 01, 45 and 23.
int mon_readbyte_es(uint32_t addr, uint8_t* byte) {
    if (addr >= kSpace || !byte) return 0;
    if (hot()) {
        *byte = g_hot[addr];
        return 1;
    }
    // Saves ES in X, loads ES with the high address bits, loads A from
    // ES:!a1a0, stores A at F07F0, restores ES and returns.
    const uint8_t stub[16] = {0x8E,
                              0xFD,
                              0x70,
                              0x41,
                              uint8_t((addr >> 16) & 0x0F),
                              0x11,
                              0x8F,
                              uint8_t(addr),
                              uint8_t(addr >> 8),
                              0x9F,
                              0xF0,
                              0x07,
                              0x60,
                              0x9E,
                              0xFD,
                              0xD7};
    if (!mon_write(kStub, sizeof stub, stub) || !mon_runstub()) return 0;
    return mon_read(kStub, 1, byte);
}

// ---- Adapter commands ----

int adp_version(char* text48) {
    // TEXT48 needs room for 48 bytes. The last one becomes the terminator, so at most 47
    // characters remain.
    if (!adapter(0x01, nullptr, 0, 48)) return 0;
    std::memcpy(text48, g_reply + 4, 48);
    text48[47] = 0;
    return 1;
}

int adp_versionnumber(uint32_t* number, uint32_t* suffix) {
    // The remembered version counts only while the session is open; outside one, the adapter is
    // asked again on every call.
    if (!(g_versionCached && g_facts.sessionOpen)) {
        char text[48];
        if (!adp_version(text)) {
            g_versionCached = false;
            return 0;
        }
        ocd_parse_version(text, &g_versionNumber, &g_versionSuffix);
        g_versionCached = true;
    }
    if (number) *number = g_versionNumber;
    if (suffix) *suffix = g_versionSuffix;
    return 1;
}

int adp_idcode(const uint8_t* record10) {
    return adapter(0x02, record10, 10, 0);
}

// The reply gives whole megahertz and hundredths: 20 and 50 make 20,500,000 Hz.
int adp_clockcount(uint32_t* hz) {
    if (!adapter(0x03, nullptr, 0, 2)) return 0;
    *hz = uint32_t(g_reply[4]) * 1000000u + uint32_t(g_reply[5]) * 10000u;
    return 1;
}

int adp_clocksel(uint8_t b) {
    return adapter(0x04, &b, 1, 0);
}

int adp_voltage(uint8_t* b) {
    if (!adapter(0x05, nullptr, 0, 1)) return 0;
    g_voltage = *b = g_reply[4];
    return 1;
}

int adp_voltlimit1(uint8_t b) {
    if (!adapter(0x06, &b, 1, 0)) return 0;
    g_voltLimit = b;
    return 1;
}

uint8_t ocdr_voltlimit1() {
    return g_voltLimit;
}

// State 2 answers from a fixed record without asking the adapter. Byte 1 equal to 2 marks the
// target as lost, and a later call with another value lifts that again, but not a link failure
// latched in between.
int adp_connstate(uint8_t* five) {
    static const uint8_t kHot[5] = {2, 1, 2, 2, 0x70};
    const uint8_t* r = kHot;
    if (g_facts.hotAttach != 2) {
        if (!adapter(0x07, nullptr, 0, 5)) return 0;
        r = g_reply + 4;
    }
    g_targetLost = r[1] == 2;
    g_refByte = r[4];
    if (five) std::memcpy(five, r, 5);
    return 1;
}

// Nothing known is kept across a break. State 2 then has nothing to send. State 3 becomes 1, so
// hot() turns false and memory calls reach the target from here on; resetPending is set only once
// the adapter has taken the new mode.
int adp_break() {
    kc_invalidate(1);
    if (g_facts.hotAttach == 2) return 1;
    if (!adapter(0x09, nullptr, 0, 0, true)) return 0;
    if (g_facts.hotAttach == 3) {
        g_facts.hotAttach = 1;
        if (!adp_hotmode(1)) return 0;
        g_facts.resetPending = true;
    }
    return 1;
}

// FF keeps the remembered byte, and a = 0 also sets the second one to FF. Nothing is sent if the
// pair stays the same, as for a = 0 right after loc_setmode. The remembered bytes change only
// after success.
int adp_setmodes(uint8_t a, uint8_t b) {
    const uint8_t na = a == 0xFF ? g_modeA : a;
    uint8_t nb = b == 0xFF ? g_modeB : b;
    if (a == 0) nb = 0xFF;
    if (na == g_modeA && nb == g_modeB) return 1;
    if (ocd_radio_flag() == 0) {
        if (a <= 3 && !ocd_local_radiosupply(1, a)) return 0;
    } else {
        const uint8_t ops[2] = {a, b};
        if (!adapter(0x0A, ops, 2, 0)) return 0;
    }
    g_modeA = na;
    g_modeB = nb;
    return 1;
}

namespace {
// The target-control modes that reset the chip: held (1, 4, 24), pulsed
// (5, 11, 13, 25) and the connects that restart its monitor (3, 23).
bool resetMode(uint8_t m) {
    switch (m) {
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x11:
    case 0x13:
    case 0x23:
    case 0x24:
    case 0x25:
        return true;
    default:
        return false;
    }
}
} // namespace

int adp_targetctl(uint8_t mode, uint8_t* status) {
    // Only a step between a resetting and a non-resetting mode counts, so 0x05 followed by 0x11
    // forgets nothing.
    if (resetMode(mode) != resetMode(g_targetMode)) {
        // The chip's RAM and clock are its own again.
        kc_invalidate(0);
        ocdr_clockctl_forget();
    }
    g_targetMode = mode;
    if (hot()) {
        if (status) *status = 0;
        return 1;
    }
    if (!adapter(0x0B, &mode, 1, 0)) return 0;
    if (status) *status = g_reply[0];
    return 1;
}

int adp_linkopt(uint8_t b) {
    return adapter(0x0C, &b, 1, 0);
}

int adp_hwversion(uint16_t* w1, uint16_t* w2) {
    if (!adapter(0x0E, nullptr, 0, 4)) return 0;
    *w1 = uint16_t(g_reply[4] << 8 | g_reply[5]);
    *w2 = uint16_t(g_reply[6] << 8 | g_reply[7]);
    return 1;
}

int adp_option(uint8_t* b) {
    if (!adapter(0x0F, nullptr, 0, 1)) return 0;
    *b = g_reply[4];
    return 1;
}

// The address goes out high byte first, but the value comes back low byte first: 34 12 reads as
// 0x1234. For width 1 the high byte is 0.
int adp_rtread(uint8_t width, uint16_t addr, uint8_t* status, uint16_t* value) {
    if (width != 1 && width != 2) return 0;
    const uint8_t ops[3] = {width, uint8_t(addr >> 8), uint8_t(addr)};
    if (!adapter(0x12, ops, 3, 1u + width)) return 0;
    *status = g_reply[4];
    *value = uint16_t(g_reply[5] | (width == 2 ? g_reply[6] << 8 : 0));
    return 1;
}

int adp_runtime(uint32_t* count) {
    if (!adapter(0x16, nullptr, 0, 4)) return 0;
    *count = uint32_t(g_reply[4]) << 24 | uint32_t(g_reply[5]) << 16 | uint32_t(g_reply[6]) << 8 |
             g_reply[7];
    return 1;
}

int adp_rtwrite(uint16_t addr, uint8_t width, uint16_t value, uint8_t* status) {
    uint8_t lo = uint8_t(value), hi = width == 2 ? uint8_t(value >> 8) : 0;
    // Old serial firmware gets the high byte first, so 0x1234 goes out as 12 34 instead of 34 12.
    // A single byte is not swapped, as it must stay in the first place.
    if (width == 2 && g_oldSerialFw) std::swap(lo, hi);
    const uint8_t ops[5] = {uint8_t(addr >> 8), uint8_t(addr), width, lo, hi};
    if (!adapter(0x17, ops, 5, 1)) return 0;
    *status = g_reply[4];
    return 1;
}

int adp_voltlimit2(uint8_t b) {
    return adapter(0x1A, &b, 1, 0);
}

int adp_linkspeed(uint8_t unit, uint8_t p1, uint8_t p2, uint8_t* reply3) {
    const uint8_t ops[3] = {unit, p1, p2};
    if (!adapter(0x1B, ops, 3, 3)) return 0;
    if (reply3) std::memcpy(reply3, g_reply + 4, 3);
    return 1;
}

// Unit 4 with four operands asks for the two values; the first of the three reply bytes is
// skipped.
int adp_linkspeedget(uint8_t* p1, uint8_t* p2) {
    const uint8_t ops[4] = {4, 0, 0, 0};
    if (!adapter(0x1B, ops, 4, 3)) return 0;
    *p1 = g_reply[5];
    *p2 = g_reply[6];
    return 1;
}

int adp_flashperm(uint8_t allowed) {
    return adapter(0x1C, &allowed, 1, 0);
}

int adp_monversion(uint16_t* v) {
    if (hot()) {
        *v = 937;
        return 1;
    }
    if (!adapter(0x1D, nullptr, 0, 2)) return 0;
    *v = uint16_t(g_reply[4] << 8 | g_reply[5]);
    return 1;
}

int adp_clockinfo(uint16_t* v, uint8_t* b) {
    if (!adapter(0x1E, nullptr, 0, 3)) return 0;
    *v = uint16_t(g_reply[4] << 8 | g_reply[5]);
    *b = g_reply[6];
    return 1;
}

int adp_hotrun(uint8_t b) {
    return adapter(0x1F, &b, 1, 0, true);
}

int adp_hotstatus(uint8_t* b) {
    if (hot()) {
        *b = 0;
        return 1;
    }
    if (!adapter(0x20, nullptr, 0, 1, true)) return 0;
    *b = g_reply[4];
    return 1;
}

int adp_hotmode(uint8_t b) {
    return adapter(0x21, &b, 1, 0, true);
}

void ocdr_set_old_serial_fw(bool old) {
    g_oldSerialFw = old;
}

// ---- Further adapter requests ----

int loc_fwkind(uint8_t* kind) {
    if (g_linkFailed) return 0;
    const uint8_t req[4] = {0x00, 0xCE, 0x00, 0x00};
    // The kind comes twice and both copies must agree. A mismatch fails this call but does not
    // latch.
    if (!exchange(req, 4, kMs, g_reply, 4, kMs) || g_reply[2] != g_reply[3]) return 0;
    *kind = g_reply[2];
    return 1;
}

int loc_setmode(uint8_t mode) {
    if (g_linkFailed) return 0;
    const uint8_t req[5] = {0x00, 0xCC, 0x00, 0x01, mode};
    if (!exchange(req, 5, 1000, g_reply, 5, 5000)) return 0;
    // A reply that names another mode latches, so that no further request is sent in a mode the
    // caller did not ask for.
    if (g_reply[4] != mode) {
        g_linkFailed = true;
        return 0;
    }
    g_modeA = 0;
    g_modeB = 0xFF;
    if (mode == 4 && ocd_radio_flag() == 0 && !ocd_local_radiosupply(1, 3)) return 0;
    return 1;
}

// Goes straight to ocd_exchange, so it neither obeys nor sets the failure latch. After a bad
// answer, a counted link error is reported as a lost link, anything else as 3139.
int32_t radio_check() {
    const uint8_t req[3] = {0x28, 0x1D, 0x01};
    uint8_t r[6];
    if (ocd_exchange(req, 3, kMs, r, 6, kMs) && r[0] == 0x28 && r[1] == 0x1D) return 0;
    return link_errcount() ? kDrvLinkLost : 3139;
}

// ---- Debug-unit commands ----
namespace {

// A pair is a command byte and its data byte. LL includes the two bytes of the pair count: one
// pair gives 00 00 00 04 00 01 and the pair itself. The reply has one status per pair after its
// first four bytes, so STATUSES must hold COUNT bytes.
bool dcu(const uint8_t* pairs, uint16_t count, uint8_t* statuses) {
    if (g_linkFailed) return false;
    const uint16_t ll = uint16_t(2 * count + 2);
    std::vector<uint8_t> req{
        0x00, 0x00, uint8_t(ll >> 8), uint8_t(ll), uint8_t(count >> 8), uint8_t(count)};
    req.insert(req.end(), pairs, pairs + 2 * count);
    if (!exchange(req.data(), req.size(), kMs, g_reply, 4u + count, kMs)) return false;
    g_done = true;
    std::memcpy(statuses, g_reply + 4, count);
    return true;
}

} // namespace

int dcu_setaddr(uint16_t addr) {
    const uint8_t hi[2] = {0xCB, uint8_t(addr >> 8)}, lo[2] = {0xCE, uint8_t(addr)};
    uint8_t s;
    return dcu(hi, 1, &s) && dcu(lo, 1, &s);
}

// The address is set once, so later bytes rely on the unit stepping it by itself. A result of 1
// means that the transfers worked, not that the data was accepted; the caller has to look at
// STATUS.
int dcu_write(uint16_t addr, uint32_t len, const uint8_t* data, uint8_t* status) {
    *status = 0;
    if (!dcu_setaddr(addr)) return 0;
    uint8_t pairs[2 * 253], st[253];
    // At most 253 pairs go into one request, which matches the two buffers and keeps the 257-byte
    // reply within g_reply. A length of 600 is sent as 253, 253 and 94.
    for (uint32_t off = 0; off < len;) {
        const uint16_t n = uint16_t(std::min<uint32_t>(253, len - off));
        for (uint16_t i = 0; i < n; ++i) {
            pairs[2 * i] = 0xAA;
            pairs[2 * i + 1] = data[off + i];
        }
        if (!dcu(pairs, n, st)) return 0;
        // Either bit of the mask 0x06 ends the write with that status, although the rest of the
        // same request has already been sent.
        for (uint16_t i = 0; i < n; ++i)
            if (st[i] & 0x06) {
                *status = st[i];
                return 1;
            }
        off += n;
    }
    return 1;
}

// WHICH = 0 asks with 94, other values with B3.
int dcu_status(int which, uint8_t* status) {
    const uint8_t pair[2] = {uint8_t(which == 0 ? 0x94 : 0xB3), 0x00};
    return dcu(pair, 1, status);
}
