// The monitor mailbox: staged parameters, the command word, the done flag
// and the results; the break-in areas while the program runs; the register
// access built on them; the monitor time-out.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// Exchanges commands and data with the monitor through mailbox words that carry one byte each. The
// usual path is mon_command: stage() writes and verifies the parameters and clears the done flag,
// issue() writes the command and waits for the flag, and readStable() fetches the results. That
// order matters, since the command acts on what was staged. SFR reads use a watch on the done flag
// instead, and the real-time accesses start code in a break-in area with runArea() rather than by
// a command word.
constexpr int kTries = 5;
// The monitor's flags are polled at most this often (ms) once a first read
// found them unset.
constexpr DWORD kPollMs = 5;

// Reads the status word itself each time, so runArea sees the state as it is around its trigger.
bool programRuns() {
    return pod_read_word(POD_ADDR_S) & 1;
}

// Writes the words and the zeroed done flag, then reads both back; up to
// five tries.
int32_t stage(const uint32_t* addrs, const uint8_t* bytes, int n) {
    std::vector<uint32_t> a(addrs, addrs + n), v(bytes, bytes + n), back(size_t(n) + 1);
    // The flag is cleared along with the parameters; otherwise the done flag of an earlier command
    // would pass for the answer to this one.
    a.push_back(POD_MB_DONE);
    v.push_back(0);
    for (int t = 0; t < kTries; ++t) {
        pod_write_words(a.data(), uint16_t(a.size()), v.data());
        // A failed read uses up a try, and the words are written again.
        if (!pod_read_words(a.data(), uint16_t(a.size()), back.data())) continue;
        bool same = true;
        for (size_t i = 0; i < a.size(); ++i)
            same = same && (back[i] & 0xFF) == v[i];
        if (same) return 0;
    }
    return kDrvNoIce;
}

// Reads N mirror words at A into bytes until two reads agree.
int32_t readStable(uint32_t a, int n, uint8_t* out) {
    std::vector<uint8_t> prev(size_t(n) * 4), cur(size_t(n) * 4);
    if (!pod_read_block(a, uint16_t(n * 4), prev.data())) return kDrvNoLink;
    for (int t = 1; t < kTries; ++t) {
        if (!pod_read_block(a, uint16_t(n * 4), cur.data())) return kDrvNoLink;
        // Whole words are compared, not just the bytes handed out. A difference makes the newer
        // read the reference for the next, up to five reads in all.
        if (cur == prev) {
            for (int i = 0; i < n; ++i)
                out[i] = cur[size_t(i) * 4];
            return 0;
        }
        prev.swap(cur);
    }
    return kDrvNoIce;
}

int32_t waitDone() {
    uint32_t start = GetTickCount();
    const uint32_t limit = pod_mon_timeout();
    for (;;) {
        // The flag is tested before the time-out, so a finished command returns without sleeping.
        if (pod_read_word(POD_MB_DONE) & 0xFF) return 0;
        // A time-out setting of 0 is used as 1.
        if (cmd_waitpoll(limit ? limit : 1, &start)) return kDrvNoCpuAnswer;
        Sleep(kPollMs);
    }
}

int32_t issue(uint8_t code) {
    const uint32_t addrs[2] = {POD_MB_CMD, POD_MB_DONE};
    for (int t = 0; t < kTries; ++t) {
        // The command is written again if it does not read back, unless the done flag shows it has
        // already been taken.
        pod_write_word(POD_MB_CMD, code);
        uint32_t v[2] = {};
        if (!pod_read_words(addrs, 2, v)) continue;
        if (v[1] & 0xFF) return 0; // already done: the wait has its answer
        if ((v[0] & 0xFF) == code) return waitDone();
    }
    return kDrvNoIce;
}

// The data words of command 8 at 0x96400, each verified.
int32_t stageData(const uint8_t* data, uint16_t n) {
    std::vector<uint8_t> words(size_t(n) * 4, 0), back(size_t(n) * 4);
    for (uint16_t i = 0; i < n; ++i)
        words[size_t(i) * 4] = data[i];
    pod_write_block(0x96400, uint16_t(n * 4), words.data());
    for (int t = 0; t < kTries; ++t) {
        if (!pod_read_block(0x96400, uint16_t(n * 4), back.data())) return kDrvNoLink;
        bool same = true;
        for (uint16_t i = 0; i < n; ++i)
            if (back[size_t(i) * 4] != data[i]) {
                same = false;
                // Only words that differ are written again, and the next round checks them.
                // Repairs made in the fifth round are not checked, so the result is then an error.
                pod_write_word(0x96400 + 4u * i, data[i]);
            }
        if (same) return 0;
    }
    return kDrvNoIce;
}

// Sends the address, the cleared done flag and the command as one list, then sets a watch for the
// expected flag value. The result words are read next, but out is filled only after the watch has
// reported success.
int32_t watched(uint8_t code, uint32_t lo, uint32_t a, uint8_t expect, int nResult, uint8_t* out) {
    const uint32_t addrs[4] = {lo, lo + 4, POD_MB_DONE, POD_MB_CMD};
    const uint32_t vals[4] = {a & 0xFF, a >> 8 & 0xFF, 0, code};
    pod_write_words(addrs, 4, vals);
    pod_watch(POD_MB_DONE, 0xFF, expect, uint16_t(pod_mon_timeout()));
    const uint32_t res[2] = {POD_MB_RESULT, POD_MB_RESULT + 4};
    uint32_t v[2] = {};
    if (!pod_read_words(res, uint16_t(nResult), v)) return kDrvNoLink;
    uint32_t value = 0, status = 0;
    if (!pod_watch_result(POD_MB_DONE, &value, &status) || status) return kDrvNoCpuAnswer;
    for (int i = 0; i < nResult; ++i)
        out[i] = uint8_t(v[i]);
    return 0;
}

// Makes the emulator execute area A (0) or B (1) and waits for it.
int32_t runArea(int area) {
    const uint32_t control = pod_read_word(POD_BREAKIN);
    if (!programRuns()) return kDrvBreaking;
    // Sets the area's trigger bit and then restores the control word, which makes a pulse. The
    // done flag must have been cleared by stage() beforehand, as waitDone() relies on it.
    pod_write_word(POD_BREAKIN, control | (area ? 0x20u : 0x10u));
    pod_write_word(POD_BREAKIN, control);
    // If the program stopped meanwhile, the area would not be run, so there is no point in
    // waiting.
    if (!programRuns()) return kDrvBreaking;
    return waitDone();
}

uint8_t bankCode(int bank) {
    static const uint8_t k[4] = {0xD0, 0xD8, 0xF0, 0xF8};
    return k[bank & 3];
}

} // namespace

int32_t mon_wait_not_busy() {
    uint32_t start = GetTickCount();
    const uint32_t limit = pod_mon_timeout();
    for (;;) {
        // The reverse of waitDone(): here a zero flag ends the wait.
        if (!(pod_read_word(POD_MB_BUSY) & 0xFF)) return 0;
        if (cmd_waitpoll(limit ? limit : 1, &start)) return kDrvNoCpuAnswer;
        Sleep(kPollMs);
    }
}

uint32_t pod_mon_timeout() {
    return cfg_montimeout_value();
}

void pod_set_mon_timeout(uint32_t seconds) {
    cfg_set_montimeout(seconds);
}

int32_t mon_command(uint8_t code, const uint32_t* paramAddrs, const uint8_t* params, int n,
                    uint8_t* result, int nResult) {
    if (const int32_t rc = stage(paramAddrs, params, n)) return rc;
    if (const int32_t rc = issue(code)) return rc;
    // Without results the result pointer is not touched and may be null.
    return nResult ? readStable(POD_MB_RESULT, nResult, result) : 0;
}

int32_t mon_read_byte(uint32_t addr, uint8_t* out) {
    const uint32_t a[2] = {0x90088, 0x9008C};
    const uint8_t p[2] = {uint8_t(addr), uint8_t(addr >> 8)};
    return mon_command(4, a, p, 2, out, 1);
}

int32_t mon_write_byte(uint32_t addr, uint8_t v) {
    const uint32_t a[3] = {0x900D4, 0x900D8, 0x96010};
    const uint8_t p[3] = {uint8_t(addr), uint8_t(addr >> 8), v};
    return mon_command(5, a, p, 3, nullptr, 0);
}

int32_t mon_read_block(uint32_t addr, uint16_t n, uint8_t* out) {
    // 512 words fill 0x96400 up to 0x96BFF, just below the parameters at 0x96C00.
    if (!n || n > 512) return kDrvBadCondition;
    const uint32_t a[4] = {0x96C00, 0x96C04, 0x96C08, 0x96C0C};
    const uint8_t p[4] = {uint8_t(addr), uint8_t(addr >> 8), uint8_t(n), uint8_t(n >> 8)};
    if (const int32_t rc = mon_command(7, a, p, 4, nullptr, 0)) return rc;
    return readStable(0x96400, n, out);
}

int32_t mon_write_block(uint32_t addr, uint16_t n, const uint8_t* data) {
    if (!n || n > 512) return kDrvBadCondition;
    const uint32_t a[4] = {0x96C00, 0x96C04, 0x96C08, 0x96C0C};
    const uint8_t p[4] = {uint8_t(addr), uint8_t(addr >> 8), uint8_t(n), uint8_t(n >> 8)};
    // The data has to go in between parameters and command, so the steps of mon_command are
    // spelled out here.
    if (const int32_t rc = stage(a, p, 4)) return rc;
    if (const int32_t rc = stageData(data, n)) return rc;
    return issue(8);
}

int32_t mon_read_sfr8(uint32_t addr, uint8_t* out) {
    return watched(11, 0x90304, addr, 0xE4, 1, out);
}

int32_t mon_read_sfr16(uint32_t addr, uint16_t* out) {
    uint8_t b[2] = {};
    const int32_t rc = watched(9, 0x90284, addr, 0xE2, 2, b);
    // The low byte comes first, and a failed read leaves *out unchanged.
    if (!rc) *out = uint16_t(b[0] | b[1] << 8);
    return rc;
}

int32_t mon_write_sfr8(uint32_t addr, uint8_t v) {
    const uint32_t a[3] = {0x90350, 0x90354, 0x96010};
    const uint8_t p[3] = {uint8_t(addr), uint8_t(addr >> 8), v};
    return mon_command(12, a, p, 3, nullptr, 0);
}

int32_t mon_write_sfr16(uint32_t addr, uint16_t v) {
    const uint32_t a[4] = {0x902D0, 0x902D4, 0x96010, 0x96014};
    const uint8_t p[4] = {uint8_t(addr), uint8_t(addr >> 8), uint8_t(v), uint8_t(v >> 8)};
    return mon_command(10, a, p, 4, nullptr, 0);
}

int32_t mon_write_reg8(int bank, int reg, uint8_t v) {
    const uint32_t a[4] = {0x90104, 0x90108, 0x9010C, 0x90110};
    // Bank 2, register 3 stages 0xF0, 0xD0, 0xA3 and the value.
    const uint8_t p[4] = {bankCode(bank), 0xD0, uint8_t(0xA0 + reg), v};
    return mon_command(19, a, p, 4, nullptr, 0);
}

int32_t mon_write_reg16(int bank, int pair, uint16_t v) {
    const uint32_t a[5] = {0x90144, 0x90148, 0x9014C, 0x90150, 0x90154};
    // Each pair adds two to the third byte: pair 1 gives 0x12.
    const uint8_t p[5] = {bankCode(bank), 0xD0, uint8_t(0x10 + 2 * pair), uint8_t(v),
                          uint8_t(v >> 8)};
    return mon_command(20, a, p, 5, nullptr, 0);
}

int32_t mon_go() {
    // With no parameters stage() still clears the done flag before the command goes out.
    return mon_command(17, nullptr, nullptr, 0, nullptr, 0);
}

int32_t mon_rearm() {
    return mon_command(21, nullptr, nullptr, 0, nullptr, 0);
}

int32_t mon_read_id(uint16_t* id) {
    uint8_t b[2] = {};
    const int32_t rc = mon_command(22, nullptr, nullptr, 0, b, 2);
    if (!rc) *id = uint16_t(b[0] | b[1] << 8);
    return rc;
}

// Area A takes seven words and area B five; shorter code is padded with zeros and longer code is
// cut. Only area B hands back a result.
int32_t mon_breakin_exec(const uint8_t* code, int n, int area, uint16_t* result) {
    const int words = area ? 5 : 7;
    const uint32_t base = area ? POD_AREA_B : POD_AREA_A;
    uint32_t addrs[7];
    uint8_t bytes[7] = {};
    for (int i = 0; i < words; ++i)
        addrs[i] = base + 4u * uint32_t(i);
    std::memcpy(bytes, code, size_t(n < words ? n : words));
    // The real-time jumps write their three words only.
    const int staged = code[0] == 0x9B ? 3 : words;
    if (const int32_t rc = stage(addrs, bytes, staged)) return rc;
    if (const int32_t rc = runArea(area)) return rc;
    if (!area || !result) return 0;
    uint8_t r[2] = {};
    if (const int32_t rc = readStable(POD_MB_RESULT, 2, r)) return rc;
    *result = uint16_t(r[1] << 8 | r[0]);
    return 0;
}

int32_t mon_rt_write(uint32_t addr, int n, const uint8_t* data, bool verify, uint32_t* fail) {
    uint32_t a[9];
    uint8_t p[9] = {};
    for (int i = 0; i < 9; ++i)
        a[i] = 0xE24D0 + 4u * uint32_t(i);
    // n must not exceed 4, because the address starts at p[4].
    std::memcpy(p, data, size_t(n));
    p[4] = uint8_t(addr);
    p[5] = uint8_t(addr >> 8);
    p[6] = uint8_t(n);
    p[7] = uint8_t(addr >> 16);
    p[8] = verify ? 1 : 0;
    if (const int32_t rc = stage(a, p, 9)) return rc;
    static const uint8_t kJump[3] = {0x9B, 0x80, 0x7F};
    if (const int32_t rc = mon_breakin_exec(kJump, 3, 0, nullptr)) return rc;
    if (!verify) return 0;
    // 0xE24E0 is the fifth of the nine staged words, so st[] overlays p[4] to p[8]: address low,
    // address high, length, bank and verify. A non-zero last byte reports a difference, and the
    // address bytes then name the place.
    uint8_t st[5] = {};
    if (const int32_t rc = readStable(0xE24E0, 5, st)) return rc;
    if (!st[4]) return 0;
    if (fail) *fail = uint32_t(st[0]) | uint32_t(st[1]) << 8 | uint32_t(st[3]) << 16;
    return kDrvVerify;
}

int32_t mon_rt_read(uint32_t addr, int n, uint8_t* out) {
    // These are the slots that hold address, length and bank in mon_rt_write, but the jump runs in
    // area B and the data comes back in the result words.
    const uint32_t a[4] = {0xE24E0, 0xE24E4, 0xE24E8, 0xE24EC};
    const uint8_t p[4] = {uint8_t(addr), uint8_t(addr >> 8), uint8_t(n), uint8_t(addr >> 16)};
    if (const int32_t rc = stage(a, p, 4)) return rc;
    static const uint8_t kJump[3] = {0x9B, 0xC0, 0x7F};
    if (const int32_t rc = mon_breakin_exec(kJump, 3, 1, nullptr)) return rc;
    return readStable(POD_MB_RESULT, n, out);
}
