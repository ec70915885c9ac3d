// The first core's wire protocol: monitor and adapter commands.
#include "monimage.h"
#include "ocd.h"

#include <windows.h>

#include <algorithm>

#include <cstring>

namespace {

// Replies land in a buffer of this size.
constexpr uint32_t kReplyMax = 512;

// The length is tested first: a reply that would not fit in kReplyMax fails without a command
// being sent.
bool exchange(const uint8_t* cmd, uint32_t n, uint32_t sendMs, uint8_t* reply, uint32_t len,
              uint32_t replyMs) {
    return len <= kReplyMax && ocd_exchange(cmd, n, sendMs, reply, len, replyMs);
}

} // namespace

// ---- Monitor and adapter commands ----
namespace {

// Used both for sending and for waiting on the reply, by monitor and adapter commands alike.
constexpr uint32_t kMs = 20000;

// The session's facts that the protocol reads (set by the session).
OcdSessionFacts g_facts{};

// ocd_mon_read and ocd_mon_write serve these two addresses from here without an exchange.
uint8_t g_work[2] = {0, 0}; // the user's values of 0xFEDE and 0xFEDF
uint8_t g_ctx[4] = {};      // monitor context of OCD_MON_GETCTX
// The last code given to ocd_adp_reset; the next reset's handling depends on it.
uint8_t g_prevReset = 0x23;
// The last level that the adapter accepted; ocd_level_below compares with it.
uint8_t g_level = 0;
uint32_t g_clockHz = 0;
// The run byte of the last status, or 1 after a resume, so that the next status decides about the
// lock-out.
uint8_t g_prevRun = 0;
uint8_t g_status5 = 0;
// Counts only while the session facts say initialised.
bool g_versionCached = false;
uint32_t g_versionNumber = 0, g_versionLetter = 0;
// The first ident byte times 100 plus the second times 10: 1 and 2 give 120.
uint32_t g_monVersion = 0;

enum class Echo { None, Soft, Hard }; // Soft: fails alone; Hard: counts as a wrong header

// A wrong monitor reply; the lenient commands are let off under code 32.
void wrongReply(bool lenient) {
    if (!lenient || g_facts.conn_code != 0x20) ocd_set_protocol_error(true);
}

// One monitor command: the lock-out and protocol-error gates, the exchange,
// the header and the echo byte at reply[2].
bool monitor(const uint8_t* cmd, uint32_t n, uint8_t* reply, uint32_t len, bool lenient,
             Echo echo = Echo::None) {
    // A lock-out becomes a protocol error, and nothing is sent.
    if (ocd_locked_out()) {
        ocd_set_protocol_error(true);
        return false;
    }
    // A pending error stops every command that comes through here until a break, an abort, a reset
    // that clears it or a state reset.
    if (ocd_protocol_error()) return false;
    if (!exchange(cmd, n, kMs, reply, len, kMs)) return false;
    if (reply[0] != 0x00 || reply[1] != 0x01) {
        wrongReply(lenient);
        return false;
    }
    // The header alone proves an answer, so this is set even if the echo then fails.
    ocd_set_answered();
    // cmd[4] is the command byte: a confirm, for example, must get 0x3F back.
    if (echo != Echo::None && reply[2] != cmd[4]) {
        if (echo == Echo::Hard) wrongReply(lenient);
        return false;
    }
    return true;
}

// The reply must start with 00 FF 00 and repeat the subcommand. Unlike monitor(), this has no
// lock-out or error gate, and a wrong reply fails without setting the protocol-error flag.
bool adapterCmd(const uint8_t* cmd, uint32_t n, uint8_t* reply, uint32_t len) {
    if (!exchange(cmd, n, kMs, reply, len, kMs)) return false;
    if (reply[0] != 0x00 || reply[1] != 0xFF || reply[2] != 0x00 || reply[3] != cmd[3])
        return false;
    ocd_set_answered();
    return true;
}

bool adapterSimple(uint8_t sub, const uint8_t* ops, uint32_t nops, uint8_t* reply, uint32_t len) {
    // Leaves room for 12 operand bytes; the longest list passed here is the 10 bytes of
    // ocd_adp_setparam.
    uint8_t cmd[16] = {0x00, 0xFF, 0x00, sub};
    if (nops) std::memcpy(cmd + 4, ops, nops);
    return adapterCmd(cmd, 4 + nops, reply, len);
}

bool isWork(uint32_t a) {
    return a == 0xFEDE || a == 0xFEDF;
}

uint8_t sum8(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = uint8_t(s + p[i]);
    return s;
}

// After a write of the byte V at A: a clock register whose value must be
// read back is recorded, read with READ and recorded again with the rate
// decision; any other value written is recorded with it.
int afterWrite(uint32_t a, uint8_t v, int (*read)(uint16_t, uint8_t, uint8_t*)) {
    if (!ocd_clk_needs_readback(a, v)) {
        ocd_clk_record(a, 1, v, 1);
        return 1;
    }
    ocd_clk_record(a, 1, v, 0);
    uint8_t back = 0;
    // Each write path hands in its own read, so the value comes back by the matching command.
    if (!read(uint16_t(a), 1, &back)) return 0;
    ocd_clk_record(a, 1, back, 1);
    return 1;
}

// Gives ocd_mon_read, with its wider parameters, the signature that afterWrite expects.
int readOne(uint16_t a, uint8_t n, uint8_t* out) {
    return ocd_mon_read(a, n, out);
}

} // namespace

void ocd_set_session_facts(const OcdSessionFacts* facts) {
    // Null puts the facts back to their defaults.
    g_facts = facts ? *facts : OcdSessionFacts{};
}

void ocd_set_work_bytes(uint8_t fede, uint8_t fedf) {
    g_work[0] = fede;
    g_work[1] = fedf;
}

const OcdSessionFacts& ocd_session_facts() {
    return g_facts;
}

const uint8_t* ocd_work_bytes() {
    return g_work;
}

void ocd_set_mon_context(const uint8_t* four) {
    std::memcpy(g_ctx, four, 4);
}

// Stores the version and passes it on to the flash part; ocd_adp_reset does both itself after its
// ident.
void ocd_set_mon_version(uint32_t version) {
    g_monVersion = version;
    mon_flash_connected(version);
}

void ocd_wire_reset_state() {
    ocd_local_reset();
    g_facts = OcdSessionFacts{};
    g_work[0] = g_work[1] = 0;
    std::memset(g_ctx, 0, sizeof g_ctx);
    // With 0x23 the next reset isn't treated as one that follows code 0x01 or 0x11.
    g_prevReset = 0x23;
    g_level = 0;
    g_clockHz = 0;
    g_prevRun = 0;
    g_status5 = 0;
    g_versionCached = false;
    g_versionNumber = g_versionLetter = 0;
    g_monVersion = 0;
    ocd_reset_protocol_state();
}

// Clears only the answered, error and lock-out states; the session facts, work bytes and versions
// stay.
void ocd_reset_protocol_state() {
    ocd_clear_answered();
    ocd_set_protocol_error(false);
    ocd_clear_lockout();
}

int ocd_mon_getctx() {
    const uint8_t cmd[5] = {0x00, 0x01, 0x00, 0x04, 0x3E};
    uint8_t r[6];
    if (!monitor(cmd, 5, r, 6, true)) return 0;
    std::memcpy(g_ctx, r + 2, 4);
    // The fourth context byte is also the user's value of 0xFEDF, so the local work byte follows
    // it.
    g_work[1] = g_ctx[3];
    ocd_break_context().frame[0] = ocd_break_context().frame[1] = 0;
    return 1;
}

const uint8_t* ocd_mon_context() {
    return g_ctx;
}

uint8_t* ocd_mon_context_bytes() {
    return g_ctx;
}

int ocd_mon_confirm() {
    const uint8_t cmd[5] = {0x00, 0x01, 0x00, 0x01, 0x3F};
    uint8_t r[3];
    return monitor(cmd, 5, r, 3, false, Echo::Hard);
}

// Both outputs are written only on success. The command is lenient: under connection code 32 a
// wrong header fails without the protocol-error flag.
int ocd_mon_ident(uint8_t* first, uint8_t* second) {
    const uint8_t cmd[5] = {0x00, 0x01, 0x00, 0x02, 0x40};
    uint8_t r[4];
    if (!monitor(cmd, 5, r, 4, true)) return 0;
    *first = r[2];
    *second = r[3];
    return 1;
}

int ocd_mon_write_sum(uint16_t addr, uint8_t count, const uint8_t* data) {
    // Must come first: afterWrite below reads data[0].
    if (count == 0) return 1;
    // Data that the cache already holds counts as written, with no exchange.
    if (ocd_cache_same(addr, count, data, 0)) return 1;
    uint8_t cmd[9 + 255] = {0x00, 0x01, 0x00, 0x01, 0x43, uint8_t(addr >> 8), uint8_t(addr), count};
    std::memcpy(cmd + 8, data, count);
    // Makes address, count, data and checksum add up to 0 modulo 256: 0xFFFB, count 1 and data
    // 0x02 sum to 0xFD, so 0x03 is sent.
    cmd[8 + count] = uint8_t(-sum8(cmd + 5, 3u + count));
    uint8_t r[3];
    if (!monitor(cmd, 9u + count, r, 3, false, Echo::Soft)) return 0;
    // Only after the monitor's answer, so the cache doesn't claim a value that failed to arrive.
    ocd_cache_store(addr, count, data);
    return afterWrite(addr, data[0], ocd_mon_read_sum);
}

int ocd_mon_read_sum(uint16_t addr, uint8_t count, uint8_t* out) {
    if (count == 0) return 1;
    if (ocd_cache_fetch(addr, count, out, 0)) return 1;
    // The command announces the reply's length without its two header bytes: the data plus one
    // checksum byte, so 255 becomes 0x0100.
    const uint32_t rl = count + 1u;
    const uint8_t cmd[8] = {
        0x00, 0x01, uint8_t(rl >> 8), uint8_t(rl), 0x44, uint8_t(addr >> 8), uint8_t(addr), count};
    uint8_t r[3 + 255];
    if (!monitor(cmd, 8, r, 3u + count, false)) return 0;
    // A checksum that differs fails without the protocol-error flag and
    // gives the caller nothing of the damaged reply.
    if (uint8_t(sum8(cmd + 5, 3) + sum8(r + 2, count) + r[2 + count]) != 0) return 0;
    std::memcpy(out, r + 2, count);
    ocd_cache_store(addr, count, out);
    ocd_clk_record(addr, 1, out[0], 0);
    return 1;
}

int ocd_mon_exec(uint16_t code) {
    // Only 0x5C16 answers with a second byte, which must be 0x48.
    const uint8_t rl = code == 0x5C16 ? 2 : 1;
    const uint8_t cmd[7] = {0x00, 0x01, 0x00, rl, 0x45, uint8_t(code >> 8), uint8_t(code)};
    uint8_t r[4];
    // Dropped before the command goes out, since the cached bytes can't be relied on once it has
    // run; connection code 0x20 keeps them.
    if (g_facts.conn_code != 0x20) ocd_cache_invalidate();
    if (!monitor(cmd, 7, r, rl + 2u, true, Echo::Hard)) return 0;
    if (rl == 2 && r[3] != 0x48) {
        wrongReply(true);
        return 0;
    }
    return 1;
}

int ocd_mon_flashstat(uint8_t* status) {
    const uint8_t cmd[7] = {0x00, 0x01, 0x00, 0x02, 0x46, 0x55, 0xAA};
    uint8_t r[4];
    ocd_cache_invalidate();
    if (!monitor(cmd, 7, r, 4, false)) return 0;
    // 0x46 brings the status. 0xE6 sets *status to 0xFF but still returns 0, and other bytes leave
    // *status alone.
    if (r[2] == 0x46) {
        *status = r[3];
        return 1;
    }
    if (r[2] == 0xE6) *status = 0xFF;
    return 0;
}

int ocd_mon_read_raw(uint16_t addr, uint32_t len, uint8_t* out) {
    // 256 is the largest packet: the one-byte count then goes out as 0, while the reply length
    // field carries 0x0100.
    if (len == 0 || len > 256) return 0;
    const uint8_t cmd[8] = {0x00,          0x01,        uint8_t(len >> 8),
                            uint8_t(len),  0x49,        uint8_t(addr >> 8),
                            uint8_t(addr), uint8_t(len)};
    uint8_t r[258];
    if (!monitor(cmd, 8, r, len + 2, false)) return 0;
    std::memcpy(out, r + 2, len);
    return 1;
}

// Sends one packet of 1 to 256 bytes without a checksum or a cache update; 256 goes out as count
// 0. A missing echo of 0x4A sets the protocol-error flag.
int ocd_mon_write_raw(uint16_t addr, uint32_t len, const uint8_t* data) {
    if (len == 0 || len > 256) return 0;
    uint8_t cmd[8 + 256] = {0x00,          0x01,        0x00, 0x01, 0x4A, uint8_t(addr >> 8),
                            uint8_t(addr), uint8_t(len)};
    std::memcpy(cmd + 8, data, len);
    uint8_t r[3];
    return monitor(cmd, 8 + len, r, 3, false, Echo::Hard);
}

// Memory in packets of at most 256 bytes that never hold 0xFEDE or 0xFEDF:
// those two are the local work bytes.
int ocd_mon_read(uint32_t addr, uint32_t len, uint8_t* out) {
    if (len && ocd_cache_fetch(addr, len, out, 1)) return 1;
    uint32_t done = 0;
    while (done < len) {
        // The wire address has 16 bits, so the bank bits above are dropped here; the cache and
        // clock calls still get the full address.
        const uint32_t a = (addr + done) & 0xFFFF;
        if (isWork(a)) {
            out[done++] = g_work[a - 0xFEDE];
            continue;
        }
        uint32_t n = std::min<uint32_t>(len - done, 256);
        // Ends the packet just before the work bytes: 32 bytes from 0xFED0 go as 14 by wire, 2
        // from g_work and 16 from 0xFEE0.
        if (a < 0xFEDE && a + n > 0xFEDE) n = 0xFEDE - a;
        if (!ocd_mon_read_raw(uint16_t(a), n, out + done)) return 0;
        done += n;
    }
    // Runs only when all packets have succeeded; a zero length has no out[0] to record.
    if (len) {
        ocd_cache_store(addr, len, out);
        ocd_clk_record(addr, 1, out[0], 0);
    }
    return 1;
}

int ocd_mon_write(uint32_t addr, uint32_t len, const uint8_t* data) {
    if (len && ocd_cache_same(addr, len, data, 1)) return 1;
    uint32_t done = 0;
    while (done < len) {
        const uint32_t a = (addr + done) & 0xFFFF;
        if (isWork(a)) {
            // Kept locally, so the monitor never sees this byte from here.
            g_work[a - 0xFEDE] = data[done++];
            continue;
        }
        uint32_t n = std::min<uint32_t>(len - done, 256);
        if (a < 0xFEDE && a + n > 0xFEDE) n = 0xFEDE - a;
        if (!ocd_mon_write_raw(uint16_t(a), n, data + done)) return 0;
        done += n;
    }
    if (!len) return 1;
    ocd_cache_store(addr, len, data);
    // Only the first address and byte take part in the clock bookkeeping.
    return afterWrite(addr, data[0], readOne);
}

int ocd_mon_getreg(uint8_t sel, uint8_t* low, uint8_t* high) {
    uint8_t sp[2];
    // Selector 0 is cached as the two bytes at 0xFF1C, low byte first; other selectors go to the
    // monitor each time.
    if (sel == 0 && ocd_cache_fetch(0xFF1C, 2, sp, 1)) {
        *low = sp[0];
        *high = sp[1];
        return 1;
    }
    const uint8_t cmd[6] = {0x00, 0x01, 0x00, 0x02, 0x4B, sel};
    uint8_t r[4];
    if (!monitor(cmd, 6, r, 4, false)) return 0;
    *low = r[2];
    *high = r[3];
    if (sel == 0) ocd_cache_store(0xFF1C, 2, r + 2);
    return 1;
}

int ocd_mon_setreg(uint8_t sel, uint8_t high, uint8_t low) {
    // The cache wants low before high, the command below the reverse: 0x1234 is cached as 34 12
    // and sent as 12 34.
    const uint8_t sp[2] = {low, high};
    if (sel == 0 && ocd_cache_same(0xFF1C, 2, sp, 1)) return 1;
    const uint8_t cmd[8] = {0x00, 0x01, 0x00, 0x01, 0x4C, sel, high, low};
    uint8_t r[3];
    // The echo is compared here, so a wrong one fails the call without the protocol-error flag.
    if (!monitor(cmd, 8, r, 3, false, Echo::None) || r[2] != 0x4C) return 0;
    if (sel == 0) ocd_cache_store(0xFF1C, 2, sp);
    return 1;
}

int ocd_mon_resume_cmd(const uint8_t* four) {
    const uint8_t cmd[9] = {0x00, 0x01, 0x00, 0x01, 0x48, four[0], four[1], four[2], four[3]};
    uint8_t r[3];
    // Once the target runs it may change its memory, so the cache is dropped before the command,
    // whatever comes of it.
    ocd_cache_invalidate();
    if (!monitor(cmd, 9, r, 3, false, Echo::Hard)) {
        ocd_clk_forget();
        return 0;
    }
    // Makes the next ocd_adp_status decide about the lock-out even if its own bytes show no run.
    g_prevRun = 1;
    ocd_clk_forget();
    return 1;
}

// Clears the lock-out and the error first and calls exchange() directly, because monitor() would
// refuse in just the states that this has to end. The reply is the bare two-byte header.
int ocd_mon_abort() {
    ocd_clear_lockout();
    ocd_set_protocol_error(false);
    const uint8_t cmd[5] = {0x00, 0x01, 0x00, 0x00, 0xFF};
    uint8_t r[2];
    if (!exchange(cmd, 5, kMs, r, 2, kMs)) return 0;
    if (r[0] != 0x00 || r[1] != 0x01) {
        ocd_set_protocol_error(true);
        return 0;
    }
    ocd_set_answered();
    return 1;
}

int ocd_adp_version(char* text) {
    uint8_t r[52];
    if (!adapterSimple(0x01, nullptr, 0, r, 52)) return 0;
    // The text is the 48 bytes after the four header bytes.
    frame_copy_text(text, 48, reinterpret_cast<const char*>(r + 4));
    return 1;
}

int ocd_adp_version_number(uint32_t* number, uint32_t* letter) {
    // Before the session is initialised the adapter is asked each time.
    if (g_facts.initialised && g_versionCached) {
        *number = g_versionNumber;
        *letter = g_versionLetter;
        return 1;
    }
    char text[48];
    if (!ocd_adp_version(text)) {
        *number = *letter = 0;
        g_versionCached = false;
        return 0;
    }
    // The numbers come from parsing the text and are kept, so later calls need no exchange.
    ocd_parse_version(text, number, letter);
    g_versionNumber = *number;
    g_versionLetter = *letter;
    g_versionCached = true;
    return 1;
}

int ocd_adp_setparam(const uint8_t* block) {
    uint8_t r[4];
    return adapterSimple(0x02, block, 10, r, 4);
}

int ocd_adp_measureclk(uint32_t* hz) {
    uint8_t r[6];
    if (!adapterSimple(0x03, nullptr, 0, r, 6)) return 0;
    // The first byte counts MHz, the second hundredths: 20 and 50 give 20500000 Hz.
    g_clockHz = uint32_t(r[4]) * 1000000u + uint32_t(r[5]) * 10000u;
    *hz = g_clockHz;
    return 1;
}

uint32_t ocd_measured_clock() {
    return g_clockHz;
}

uint8_t ocd_status_fifth() {
    return g_status5;
}

int ocd_adp_selclk(uint8_t v) {
    uint8_t r[4];
    return adapterSimple(0x04, &v, 1, r, 4);
}

int ocd_adp_setwait(uint8_t v) {
    uint8_t r[4];
    return adapterSimple(0x0C, &v, 1, r, 4);
}

int ocd_adp_getlevel(uint8_t* level) {
    uint8_t r[5];
    if (!adapterSimple(0x05, nullptr, 0, r, 5)) return 0;
    *level = r[4];
    return 1;
}

int ocd_adp_setlevel(uint8_t level) {
    uint8_t r[4];
    if (!adapterSimple(0x06, &level, 1, r, 4)) return 0;
    // Kept only after the adapter's answer, so a failed call leaves the old level for
    // ocd_level_below.
    g_level = level;
    return 1;
}

int ocd_level_below(uint8_t x) {
    return g_level < x ? 1 : 0;
}

int ocd_adp_status(uint8_t* run, uint8_t* mon, uint8_t* third, uint8_t* fourth, uint8_t* fifth) {
    uint8_t r[9];
    if (!adapterSimple(0x07, nullptr, 0, r, 9)) return 0;
    *run = r[4];
    *mon = r[5];
    *third = r[6];
    *fourth = r[7];
    *fifth = g_status5 = r[8];
    // If the run, third or fourth byte is 1, or the target ran at the last status, the monitor
    // byte decides: 1 clears the lock-out, another value sets it. Otherwise the lock-out stays as
    // it was.
    if (r[4] == 1 || r[6] == 1 || r[7] == 1 || g_prevRun == 1) {
        if (r[5] == 1)
            ocd_clear_lockout();
        else
            ocd_set_lockout();
    }
    // Updated after the test, so the first status after a run is still judged.
    g_prevRun = r[4];
    return 1;
}

// Clears the gates and drops the cache before the adapter is asked. It doesn't use adapterCmd,
// because a wrong reply has to set the protocol-error flag here.
int ocd_adp_break() {
    ocd_clear_lockout();
    ocd_set_protocol_error(false);
    ocd_cache_invalidate();
    const uint8_t cmd[4] = {0x00, 0xFF, 0x00, 0x09};
    uint8_t r[4];
    if (!exchange(cmd, 4, kMs, r, 4, kMs)) return 0;
    if (r[0] != 0x00 || r[1] != 0xFF || r[2] != 0x00 || r[3] != 0x09) {
        ocd_set_protocol_error(true);
        return 0;
    }
    ocd_set_answered();
    return 1;
}

int ocd_adp_setstate(uint8_t p, uint8_t q) {
    OcdIndication& ind = ocd_indication();
    // Nothing is sent for a state already shown; 0xFF means that half is left alone. A primary of
    // 0 with q 0xFF is sent even if it is already 0.
    if ((p != 0 && p == ind.primary && q == 0xFF) || (p == 0xFF && q == ind.secondary)) return 1;
    if (!ocd_radio_flag()) {
        // Without the radio flag, values above 3, 0xFF among them, succeed with no action and
        // without being stored.
        if (p > 3) return 1;
        if (!ocd_local_radiosupply(p, ind.radio_supply)) return 0;
    } else {
        const uint8_t ops[2] = {p, q};
        uint8_t r[4];
        if (!adapterSimple(0x0A, ops, 2, r, 4)) return 0;
    }
    if (p != 0xFF) {
        ind.primary = p;
        // Switching the primary off forgets the secondary too, unless q gives a new one just
        // below.
        if (p == 0) ind.secondary = 0xFF;
    }
    if (q != 0xFF) ind.secondary = q;
    return 1;
}

// The code byte that goes to the adapter for reset code C.
uint8_t ocd_reset_code_byte(uint8_t c) {
    // Connection codes with bit 0x10 use the reset codes unchanged.
    if (g_facts.conn_code & 0x10) return c;
    const bool clean = !ocd_protocol_error() && !ocd_locked_out();
    if (c == 0x23) return (g_facts.conn_code & 0x40) ? 0x83 : 0x63;
    const uint8_t hi = c >> 4;
    // Only codes 0x00 to 0x1F are translated further.
    if (hi > 1) return c;
    uint8_t b = 0;
    if (hi == 0)
        b = uint8_t((g_facts.conn_code == 0x22 ? 0x50 : 0x30) + (c & 0x0F));
    else
        b = uint8_t((g_facts.conn_code == 0x22 ? 0x40 : 0x30) + (c & 0x0F));
    // Code 0x03 becomes 0x53 under connection code 0x22 and 0x33 under others; while attached with
    // no error or lock-out, that turns into 0x5F and 0x3F.
    if (g_facts.attach && clean) b |= 0x0F;
    return b;
}

int ocd_adp_reset(uint8_t c, uint8_t* result) {
    const uint8_t prev = g_prevReset;
    // After code 0x01 or 0x11, codes 0x00, 0x10, 0x02 and 0x12 also make the clock records and the
    // cache stale.
    const bool afterHold = prev == 0x01 || prev == 0x11;
    if (c == 0x23) {
        ocd_clk_forget();
        ocd_cache_reset();
    } else if (c == 0x03 || c == 0x13 ||
               (afterHold && (c == 0x00 || c == 0x10 || c == 0x02 || c == 0x12))) {
        ocd_clk_forget();
        ocd_cache_invalidate();
    } else if (c == 0x53 || c == 0x73) {
        ocd_cache_invalidate(); // the connect's resets: GETCTX follows them
    }
    if (!(g_facts.conn_code & 0x10)) {
        const bool clean = !ocd_protocol_error() && !ocd_locked_out();
        // Applies to codes 0x01, 0x03, 0x11 and 0x13 and only while the monitor can still be
        // reached: security open, no error or lock-out, and the previous code not ending in 1. The
        // monitor writes must come before the adapter's reset.
        if (g_facts.security_ok && clean && (g_facts.attach || (g_facts.ff2d & 0x20)) &&
            (prev & 0x0F) != 1 && ((c & 0x0F) == 1 || (c & 0x0F) == 3) && c != 0x23 &&
            (c >> 4) <= 1) {
            const uint8_t zero[3] = {0, 0, 0}, one = 0x01;
            if (!ocd_mon_write_raw(0xF8CF, 3, zero) || !ocd_mon_write_raw(0xF8C4, 1, &one))
                return 0;
            if (g_facts.attach) { // the monitor's reset is the whole reset
                if (g_facts.conn_code != 0x22 && (!ocd_mon_getctx() || !ocd_mon_confirm()))
                    return 0;
                g_prevReset = c;
                *result = 0;
                return 1;
            }
        }
    }
    const uint8_t code = ocd_reset_code_byte(c);
    // Stored before the exchange, so the code counts as the previous one even if the adapter
    // doesn't answer.
    g_prevReset = c;
    const uint8_t cmd[5] = {0x00, 0xFF, 0x00, 0x0B, code};
    uint8_t r[4];
    // r[0] is the reset's result and may be nonzero, so the strict header test of adapterCmd
    // doesn't fit here.
    if (!exchange(cmd, 5, kMs, r, 4, kMs) || r[1] != 0xFF || r[2] != 0x00 || r[3] != 0x0B) return 0;
    ocd_set_answered();
    *result = r[0];
    // Must come before the monitor commands below, which a leftover error or lock-out would stop.
    // It happens for a nonzero result too.
    if (c == 0x23 || c == 0x03 || c == 0x13) {
        ocd_set_protocol_error(false);
        ocd_clear_lockout();
    }
    // A nonzero result is still a completed command: the caller finds it in *result. Only 0x23 and
    // 0x03 go on to identify the monitor.
    if (r[0] != 0 || (c != 0x23 && c != 0x03)) return 1;
    if (g_facts.conn_code == 0x22 && (!ocd_mon_getctx() || !ocd_mon_confirm())) return 0;
    uint8_t a = 0, b = 0;
    if (!ocd_mon_ident(&a, &b)) return 0;
    g_monVersion = uint32_t(a) * 100 + uint32_t(b) * 10;
    mon_flash_connected(g_monVersion);
    // With raw access, code 0x03 ends here and the clock registers aren't read.
    if (c == 0x03 && g_facts.raw_access) return 1;
    const uint16_t regs[4] = {0xFFFB, 0xFFA1, 0xFFA0, 0xF8D7};
    for (uint16_t reg : regs) {
        uint8_t v = 0;
        // Code 0x23 reads with the checksum command, 0x03 with the plain one; each value is
        // recorded to refill the clock records forgotten above.
        if (!(c == 0x23 ? ocd_mon_read_sum(reg, 1, &v) : ocd_mon_read(reg, 1, &v))) return 0;
        ocd_clk_record(reg, 1, v, 1);
    }
    return 1;
}

uint32_t ocd_mon_version() {
    return g_monVersion;
}

int ocd_adp_hwversion(uint16_t* first, uint16_t* second) {
    uint8_t r[8];
    if (!adapterSimple(0x0E, nullptr, 0, r, 8)) return 0;
    *first = uint16_t(r[4] << 8 | r[5]);
    *second = uint16_t(r[6] << 8 | r[7]);
    return 1;
}

int ocd_adp_setrate(uint16_t rate) {
    const uint8_t ops[2] = {uint8_t(rate >> 8), uint8_t(rate)};
    uint8_t r[4];
    return adapterSimple(0x10, ops, 2, r, 4);
}

int ocd_adp_readrec(uint8_t sel, uint8_t* flag, uint8_t* record) {
    uint8_t r[21];
    if (!adapterSimple(0x12, &sel, 1, r, 21)) return 0;
    *flag = r[4] ? 1 : 0;
    std::memcpy(record, r + 5, 16);
    return 1;
}

int ocd_adp_setrec(const uint8_t* four) {
    uint8_t r[4];
    return adapterSimple(0x13, four, 4, r, 4);
}

int ocd_adp_getcount(uint32_t* count) {
    uint8_t r[8];
    if (!adapterSimple(0x16, nullptr, 0, r, 8)) return 0;
    *count = uint32_t(r[4]) << 24 | uint32_t(r[5]) << 16 | uint32_t(r[6]) << 8 | r[7];
    return 1;
}
