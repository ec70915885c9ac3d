// The monitor's commands and break-in sequences over the ORBPOD's bus.
#include "podmon.h"

namespace hwsim {

namespace {

// Mailbox words carry one byte apiece: b() drops everything above bit 7, so a 16-bit value takes
// two words 4 apart, low byte first.
constexpr uint32_t kCmd = 0xE2480, kDone = 0xE2484, kBusy = 0xE2490, kResult = 0xE24C0;
constexpr uint32_t kValue = 0x96010, kBlockParams = 0x96C00, kBlockData = 0x96400;
// kRtRead equals kRtWrite + 16, so a write's address, count and verify words are the very words
// that later take its outcome.
constexpr uint32_t kRtWrite = 0xE24D0, kRtRead = 0xE24E0;
constexpr uint32_t kSave = 0x98000, kAreaA = 0x90180, kAreaB = 0x90200;
constexpr uint16_t kMonitorId = 0x0108; // device-side choice

// The bank whose registers a bank code names; -1 for none.
int bankOf(uint8_t code) {
    switch (code) {
    case 0xF8:
        return 3;
    case 0xF0:
        return 2;
    case 0xD8:
        return 1;
    case 0xD0:
        return 0;
    default:
        return -1;
    }
}

} // namespace

void PodMonitor::done(uint8_t v) {
    // Busy is already 0 when the done byte appears. With noDone set, busy still clears and kDone
    // keeps its former value.
    put(kBusy, 0);
    if (!noDone) put(kDone, v);
}

void PodMonitor::regWrite(uint8_t code, uint8_t sel, const uint8_t* v) {
    const int bank = bankOf(code);
    // An unknown bank code writes nothing, yet the callers still report the sequence as finished.
    if (bank < 0) return;
    // Banks run downwards in memory, 8 bytes apiece: bank 3 starts at 0xFEE0 and bank 0 at 0xFEF8.
    const uint32_t base = 0xFEE0 + 8 * uint32_t(3 - bank);
    // Selectors 0xA0-0xA7 pick a single byte; 0x10, 0x12, 0x14 and 0x16 pick a register pair, low
    // byte first. An odd selector such as 0x11 matches neither branch.
    if (sel >= 0xA0 && sel <= 0xA7)
        bus_.write8(base + (sel - 0xA0u), v[0]);
    else if (sel >= 0x10 && sel <= 0x16 && !(sel & 1))
        bus_.write16(base + (sel - 0x10u), uint16_t(v[0] | v[1] << 8));
}

void PodMonitor::command() {
    const uint8_t code = b(kCmd);
    // Cases that break finish with done byte 1; those that return have either sent their own code
    // or leave the flags alone.
    switch (code) {
    case 4:
        put(kResult, bus_.read8(addr(0x90088)));
        break;
    case 5:
        bus_.write8(addr(0x900D4), b(kValue));
        break;
    case 7:
    case 8: {
        const uint32_t a = addr(kBlockParams), n = addr(kBlockParams + 8);
        // 512 bytes at one word apiece fill 0x96400 up to 0x96C00, where kBlockParams starts, so
        // the cap keeps the data off its own parameters. A length of 0 copies nothing and still
        // finishes.
        for (uint32_t i = 0; i < n && i < 512; ++i) {
            if (code == 7)
                put(kBlockData + 4 * i, bus_.read8(a + i));
            else
                bus_.write8(a + i, b(kBlockData + 4 * i));
        }
        break;
    }
    case 9: {
        const uint16_t v = bus_.read16(addr(0x90284));
        put(kResult, uint8_t(v));
        put(kResult + 4, uint8_t(v >> 8));
        // This read finishes with 0xE2 and command 11 with 0xE4, so a caller waiting for 1 would
        // miss them.
        return done(0xE2);
    }
    case 10:
        bus_.write16(addr(0x902D0), uint16_t(b(kValue) | b(kValue + 4) << 8));
        break;
    case 11:
        put(kResult, bus_.read8(addr(0x90304)));
        return done(0xE4);
    case 12:
        bus_.write8(addr(0x90350), b(kValue));
        break;
    case 19: {
        const uint8_t v[1] = {b(0x90110)};
        // The bytes lie as in area A's 0x61 form: bank code, 0xD0, selector, value. Without the
        // 0xD0 nothing is written, but the command still ends with 1.
        if (b(0x90108) == 0xD0) regWrite(b(0x90104), b(0x9010C), v);
        break;
    }
    case 20: {
        const uint8_t v[2] = {b(0x90150), b(0x90154)};
        if (b(0x90148) == 0xD0) regWrite(b(0x90144), b(0x9014C), v);
        break;
    }
    case 21:
        break;
    case 22:
        put(kResult, uint8_t(kMonitorId));
        put(kResult + 4, uint8_t(kMonitorId >> 8));
        break;
    default:
        return; // device-side choice: unknown codes never finish
    }
    done(1);
}

// Area A: the write sequences; false when the bytes are none of them.
bool PodMonitor::areaA(const uint8_t* c) {
    // The bytes are matched as machine code and their effect is carried out directly. For example
    // A1 5A 00 9E 20 FB 00 writes 0x5A to 0xFB20.
    if (c[0] == 0xA1 && c[2] == 0 && c[3] == 0x9E && c[6] == 0)
        bus_.write8(uint32_t(c[4] | c[5] << 8), c[1]);
    else if (c[0] == 0x10 && c[3] == 0 && c[4] == 0x03)
        bus_.write16(uint32_t(c[5] | c[6] << 8), uint16_t(c[1] | c[2] << 8));
    else if (c[0] == 0x61 && c[2] == 0xD0)
        regWrite(c[1], c[3], c + 4);
    else if (c[0] == 0x10 && c[3] == 0xB6 && c[4] == 0xB1) {
        // The value is parked in the save words, where area B's B0 B1 form picks it up.
        put(kSave, c[1]);
        put(kSave + 4, c[2]);
    } else if (c[0] == 0x10 && c[3] == 0xC0 && c[4] == 0x99 && c[5] == 0x1C)
        bus_.write16(0xFF1C, uint16_t(c[1] | c[2] << 8));
    else if (c[0] == 0x89 && c[1] == 0x1C && c[2] == 0xD6 && c[3] == 0xA1 && c[5] == 0xBE &&
             c[6] == 0x02)
        bus_.write8(0xFF1E, c[4]);
    else if (c[0] == 0x9B && c[1] == 0x80 && c[2] == 0x7F) {
        // The top address byte sits at +28 because +24 holds the count.
        const uint32_t a = b(kRtWrite + 16) | uint32_t(b(kRtWrite + 20)) << 8 |
                           uint32_t(b(kRtWrite + 28)) << 16;
        const uint8_t n = b(kRtWrite + 24), verify = b(kRtWrite + 32);
        uint8_t diff = 0;
        uint32_t failAt = 0;
        // Four data bytes fill +0 to +12; a fifth would be taken from the address word at +16.
        for (uint8_t i = 0; i < n && i < 4; ++i) {
            bus_.write8(a + i, b(kRtWrite + 4 * i));
            // The first mismatch is kept and the remaining bytes are still written.
            if (verify && !diff && bus_.read8(a + i) != b(kRtWrite + 4 * i)) {
                diff = 1;
                failAt = a + i;
            }
        }
        // This overwrites the address and verify words, so it must follow the loop, and a repeat
        // needs them set again. The diff flag tells a mismatch at address 0 from no mismatch.
        put(kRtRead, uint8_t(failAt));
        put(kRtRead + 4, uint8_t(failAt >> 8));
        put(kRtRead + 12, uint8_t(failAt >> 16));
        put(kRtRead + 16, diff);
    } else
        return false;
    return true;
}

// Area B: the read sequences, leaving their result in the two result words.
bool PodMonitor::areaB(const uint8_t* c) {
    // Byte reads land in the high half: 0x5A gives 0x5A00, so the first result word is 0 and the
    // second 0x5A.
    uint16_t ax = 0;
    if (c[0] == 0 && c[1] == 0x8E && c[4] == 0)
        ax = uint16_t(bus_.read8(uint32_t(c[2] | c[3] << 8)) << 8);
    else if (c[0] == 0 && c[1] == 0x02 && c[4] == 0)
        ax = bus_.read16(uint32_t(c[2] | c[3] << 8));
    else if (c[0] == 0xB0 && c[1] == 0xB1)
        ax = uint16_t(b(kSave) | b(kSave + 4) << 8);
    else if (c[0] == 0xC0 && c[1] == 0x89 && c[2] == 0x1C)
        ax = bus_.read16(0xFF1C);
    else if (c[0] == 0x89 && c[1] == 0x1C && c[2] == 0xD6 && c[3] == 0xAE && c[4] == 0x02)
        ax = uint16_t(bus_.read8(0xFF1E) << 8);
    else if (c[0] == 0x9B && c[1] == 0xC0 && c[2] == 0x7F) {
        const uint32_t a = b(kRtRead) | uint32_t(b(kRtRead + 4)) << 8 |
                           uint32_t(b(kRtRead + 12)) << 16;
        const uint8_t n = b(kRtRead + 8);
        // Four result words end just below kRtWrite. The early return keeps the two-byte store
        // below from overwriting them.
        for (uint8_t i = 0; i < n && i < 4; ++i)
            put(kResult + 4 * i, bus_.read8(a + i));
        return true;
    } else
        return false;
    put(kResult, uint8_t(ax));
    put(kResult + 4, uint8_t(ax >> 8));
    return true;
}

void PodMonitor::breakIn(bool areaB_) {
    uint8_t c[7];
    const uint32_t at = areaB_ ? kAreaB : kAreaA;
    // Area B has five bytes; the last two are zeroed so the array is fully set.
    for (uint32_t i = 0; i < 7; ++i)
        c[i] = i < (areaB_ ? 5u : 7u) ? b(at + 4 * i) : 0;
    // An unrecognised sequence leaves both busy and done untouched.
    if (areaB_ ? areaB(c) : areaA(c)) done(1);
}

} // namespace hwsim
