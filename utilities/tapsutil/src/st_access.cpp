// The self-test's access to the adapter controller's registers.
#include "adpusb.h"
#include "st.h"

#include <cstring>

namespace {

// Offsets up to 0xFFF land in the top 4 KB of the 32-bit address space: 0x200 becomes 0xFFFFF200.
uint32_t reg(uint32_t off) {
    return 0xFFFFF000u + off;
}
// Writes the lowest byte first whatever the host's byte order, so 0xFFFFF16E goes out as 6E F1 FF
// FF.
void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// A conversion that never completes ends as a lost link after this many reads.
constexpr int kConvertReads = 100;

} // namespace

// The reply lands in m_reply, which the next exchange reuses, so callers take their bytes out
// before they send again. A failed transfer becomes StCommFail, which lets long register sequences
// run without a check at each step.
void StCore::exchange(uint8_t cmd, const uint8_t* ops, size_t n, size_t replyLen, uint32_t out,
                      uint32_t in) {
    if (!adpControl(cmd, ops, n, m_reply, replyLen, out, in)) throw StCommFail{};
}

// The caller's buffer must hold width times count bytes. They follow the four head bytes of the
// reply, hence 4 + n.
void StCore::stRead(uint8_t width, uint8_t count, uint32_t address, uint8_t* data) {
    uint8_t ops[6] = {width, count};
    le32(ops + 2, address);
    const size_t n = size_t(width) * count;
    exchange(0x02, ops, sizeof ops, 4 + n);
    std::memcpy(data, m_reply + 4, n);
}

uint8_t StCore::stRead(uint32_t address) {
    uint8_t v = 0;
    stRead(1, 1, address, &v);
    return v;
}

void StCore::stWrite(uint32_t address, uint8_t value) {
    uint8_t ops[7] = {1, 1};
    le32(ops + 2, address);
    ops[6] = value;
    exchange(0x03, ops, sizeof ops, 4);
}

// Two exchanges, a read and then a write of the whole byte, so the other seven bits keep the value
// just read.
void StCore::stSetBit(uint32_t address, int bit) {
    stWrite(address, uint8_t(stRead(address) | 1u << bit));
}

void StCore::stClearBit(uint32_t address, int bit) {
    stWrite(address, uint8_t(stRead(address) & ~(1u << bit)));
}

void StCore::stShift(int mode) {
    const uint8_t op = uint8_t(mode);
    exchange(0x04, &op, 1, 4);
}

// The caller must supply two bytes. clockCheck takes the first as whole MHz and the second as
// hundredths.
void StCore::stClock(uint8_t* mhz) {
    exchange(0x05, nullptr, 0, 6);
    mhz[0] = m_reply[4];
    mhz[1] = m_reply[5];
}

// Returns a 10-bit reading, 0 to 1023, averaged over four conversions of CHANNEL.
int StCore::stAnalog(int channel) {
    stWrite(reg(0x200), 0x00);
    stWrite(reg(0x201), 0x02);
    stWrite(reg(0x202), uint8_t(channel));
    stWrite(reg(0x200), 0x80);
    stWrite(reg(0x16E), 0x47);
    int sum = 0;
    for (int pass = 1; pass <= 6; ++pass) {
        int reads = 0;
        while (!(stRead(reg(0x16E)) & 0x80))
            if (++reads >= kConvertReads) throw StCommFail{};
        // 0x47 has bit 7 clear, so the next pass waits for a fresh completion instead of seeing
        // the old one.
        stWrite(reg(0x16E), 0x47);
        // The first two conversions are waited out but not used; passes 3 to 6 give the four
        // values behind sum / 4.
        if (pass >= 3) {
            uint8_t w[2];
            stRead(2, 1, reg(0x210 + 2 * uint32_t(channel)), w);
            // The value sits in the upper ten bits of the word: bytes C0 7F make 0x7FC0, and
            // shifted right by 6 that is 511.
            sum += (w[1] << 8 | w[0]) >> 6;
        }
    }
    stWrite(reg(0x200), 0x00);
    return sum / 4;
}

// Gives the common level, 0 or 1, when all eight bits agree and 2 when they are mixed. outputTests
// compares with 0 and then with 1, so a mixed result fails either check.
int StCore::stLoopCheck() {
    struct Bit {
        uint32_t off;
        int bit;
    };
    static const Bit kOthers[] = {{0x413, 7}, {0x406, 2}, {0x408, 2}, {0x406, 6},
                                  {0x408, 1}, {0x406, 5}, {0x413, 5}};
    const int first = stRead(reg(0x00C)) >> 1 & 1;
    bool same = true;
    for (const Bit& b : kOthers)
        if ((stRead(reg(b.off)) >> b.bit & 1) != first) same = false;
    return same ? first : 2;
}

// Brings the port bits to one known state in the middle of modeSwitchTest and again after the TxD
// test. Each entry is its own read and write, so bits not named here stay as they were.
void StCore::stPortInit() {
    struct Bit {
        uint32_t off;
        int bit;
    };
    static const Bit kSet[] = {{0x026, 0}, {0x426, 3}, {0x02C, 1}, {0x433, 7}, {0x026, 1}, {0x426, 4},
                               {0x426, 2}, {0x428, 2}, {0x026, 3}, {0x426, 6}, {0x026, 2}, {0x428, 1}};
    for (const Bit& b : kSet)
        stSetBit(reg(b.off), b.bit);
    stClearBit(reg(0x006), 4);
    stClearBit(reg(0x026), 4);
    stSetBit(reg(0x426), 5);
    stSetBit(reg(0x42E), 0);
}
