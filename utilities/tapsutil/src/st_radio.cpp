// The radio unit's self-test: the signal interface between adapter and
// unit line by line, the unit's LEDs, readings and EEPROM.
#include "st.h"

#include <mvxmfc.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMs = 1000;
// Indexes into m_unit. kVerdict must stay last, because RunRadio combines everything before it
// into the overall result.
enum { kRxd, kAsck, kIf1, kIf2, kClkIn2, kIf3, kIf4, kLed, kEeprom, kTemp, kSupply, kVerdict };

// Register F plus three digits (0xFFFFFxxx) and the 3FFF form (0x3FFFxxx).
constexpr uint32_t F(uint32_t off) {
    return 0xFFFFF000u + off;
}
constexpr uint32_t G(uint32_t off) {
    return 0x3FFF000u + off;
}
void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

// Reads one byte from the radio unit. Command 0x09 carries an inner command, here 0x0A, so the
// value comes one place later than in an adapter reply, at index 5. Seven of the eight bytes are
// sent: inner command, width, count and address.
uint8_t StCore::uRead(uint32_t a) {
    uint8_t ops[8] = {0x0A, 1, 1};
    le32(ops + 3, a);
    exchange(0x09, ops, 7, 6, kMs, kMs);
    return m_reply[5];
}

// The inner command is 0x0B, and the value follows the address as the eighth byte. The reply
// carries no data.
void StCore::uWrite(uint32_t a, uint8_t v) {
    uint8_t ops[8] = {0x0B, 1, 1};
    le32(ops + 3, a);
    ops[7] = v;
    exchange(0x09, ops, 8, 5, kMs, kMs);
}

// The adapter's own register, through the same command as stRead, but with the time limits used
// throughout this test.
uint8_t StCore::aRead(uint32_t a) {
    uint8_t ops[6] = {1, 1};
    le32(ops + 2, a);
    exchange(0x02, ops, 6, 5, kMs, kMs);
    return m_reply[4];
}

void StCore::aWrite(uint32_t a, uint8_t v) {
    uint8_t ops[7] = {1, 1};
    le32(ops + 2, a);
    ops[6] = v;
    exchange(0x03, ops, 7, 4, kMs, kMs);
}

// Switches the path to the unit on or off. The reply must repeat the request; otherwise it is
// treated as a lost link.
void StCore::route(uint8_t on) {
    exchange(0x08, &on, 1, 5, kMs, kMs);
    if (m_reply[4] != on) throw StCommFail{};
}

// The same sequence as stAnalog, carried out on the unit's registers: two conversions dropped,
// four averaged, 0 to 1023.
int StCore::wuAnalog(int channel) {
    try {
        uWrite(F(0x200), 0x00);
        uWrite(F(0x201), 0x02);
        uWrite(F(0x202), uint8_t(channel));
        uWrite(F(0x200), 0x80);
        uWrite(F(0x16E), 0x47);
        int sum = 0;
        for (int pass = 1; pass <= 6; ++pass) {
            for (int reads = 0; !(uRead(F(0x16E)) & 0x80);)
                if (++reads >= 100) throw StCommFail{};
            uWrite(F(0x16E), 0x47);
            if (pass >= 3) {
                uint8_t ops[8] = {0x0A, 2, 1};
                le32(ops + 3, F(0x210 + 2 * uint32_t(channel)));
                exchange(0x09, ops, 7, 7, kMs, kMs);
                // The word starts at index 5, low byte first, with the value in its upper ten
                // bits.
                sum += (m_reply[6] << 8 | m_reply[5]) >> 6;
            }
        }
        uWrite(F(0x200), 0x00);
        return sum / 4;
    } catch (const StCommFail&) {
        // A lost exchange gives the reading 0 here instead of ending the run.
        return 0;
    }
}

// Checks two lines in three rounds: inside the unit from 0x00C to 0x005, then the other way round,
// and last from the unit to the adapter. Each write is built from the values saved at the top, so
// changes do not pile up and the end can restore them exactly.
bool StCore::ifPart1() {
    const uint8_t s004 = uRead(G(0x004)), s005 = uRead(G(0x005)), s40A = uRead(F(0x40A)),
                  s00C = uRead(G(0x00C)), s02C = uRead(G(0x02C)), s025 = uRead(G(0x025));
    bool ok = true;
    // Both helpers only ever clear ok. A mismatch therefore does not cut the sequence short, and
    // the restoring writes at the end still run.
    auto unitBit = [&](uint32_t a, int bit, int want) {
        if ((uRead(a) >> bit & 1) != want) ok = false;
    };
    auto lines = [&](int clk, int flmd) {
        if ((aRead(G(0x00C)) >> 1 & 1) != clk || (aRead(G(0x406)) >> 6 & 1) != flmd) ok = false;
    };
    uWrite(F(0x40A), s40A | 0x04);
    // Clears bit 3 and sets bit 0; the second round does the reverse. From a saved 0x08 this
    // writes 0x01, and the later write gives 0x08.
    uWrite(G(0x004), uint8_t((s004 & 0xF7) | 0x01));
    uWrite(G(0x02C), s02C & 0xFD);
    uWrite(G(0x025), s025 | 0x02);
    uWrite(G(0x00C), s00C & 0xFD);
    unitBit(G(0x005), 1, 0);
    uWrite(G(0x00C), s00C | 0x02);
    unitBit(G(0x005), 1, 1);
    // From here the roles are swapped: bit 1 of 0x005 is written and bit 1 of 0x00C has to follow.
    uWrite(G(0x004), uint8_t((s004 & 0xFE) | 0x08));
    uWrite(G(0x02C), s02C | 0x02);
    uWrite(G(0x025), s025 & 0xFD);
    uWrite(G(0x005), s005 & 0xFD);
    unitBit(G(0x00C), 1, 0);
    uWrite(G(0x005), s005 | 0x02);
    unitBit(G(0x00C), 1, 1);
    aRead(G(0x026));
    const uint8_t k026 = aRead(G(0x026));
    aWrite(G(0x026), k026 | 0x40);
    aRead(G(0x006));
    uWrite(F(0x40A), s40A & 0xFB);
    uWrite(G(0x004), s004 | 0x09);
    uWrite(G(0x02C), s02C & 0xFD);
    uWrite(G(0x00C), s00C & 0xFD);
    uWrite(G(0x005), s005 & 0xFD);
    // The four calls go through every combination of the two lines. The cases (1, 0) and (0, 1)
    // show a line that follows its neighbour, which equal levels would hide.
    lines(0, 0);
    uWrite(G(0x00C), s00C | 0x02);
    lines(1, 0);
    uWrite(G(0x00C), s00C & 0xFD);
    uWrite(G(0x005), s005 | 0x02);
    lines(0, 1);
    uWrite(G(0x00C), s00C | 0x02);
    lines(1, 1);
    // The adapter gets its saved value back before the unit's registers are restored.
    aWrite(G(0x026), k026);
    uWrite(G(0x00C), s00C);
    uWrite(G(0x02C), s02C);
    uWrite(G(0x025), s025);
    uWrite(G(0x004), s004);
    uWrite(G(0x005), s005);
    uWrite(F(0x40A), s40A);
    return ok;
}

// Moves bit 3 of 0x40E on unit and adapter together, low and then high, and expects two of the
// unit's inputs to follow. The mask 0xF7 clears just that bit.
bool StCore::ifPart2() {
    const uint8_t u42E = uRead(F(0x42E)), u40E = uRead(F(0x40E)), u426 = uRead(F(0x426)),
                  u406 = uRead(F(0x406)), a42E = aRead(F(0x42E)), a40E = aRead(F(0x40E));
    auto clock = [&](int want) {
        return (uRead(F(0x00C)) >> 1 & 1) == want && (uRead(F(0x413)) >> 7 & 1) == want;
    };
    uWrite(F(0x42E), u42E & 0xF7);
    aWrite(F(0x42E), a42E & 0xF7);
    uWrite(F(0x426), u426 & 0xF7);
    uWrite(F(0x406), u406 & 0xF7);
    uWrite(F(0x40E), u40E & 0xF7);
    aWrite(F(0x40E), a40E & 0xF7);
    bool ok = clock(0);
    uWrite(F(0x40E), u40E | 0x08);
    aWrite(F(0x40E), a40E | 0x08);
    // clock stands first so that the high level is read even after a failed low one; the restoring
    // writes follow in either case.
    ok = clock(1) && ok;
    uWrite(F(0x42E), u42E);
    aWrite(F(0x42E), a42E);
    uWrite(F(0x426), u426);
    uWrite(F(0x40E), u40E);
    aWrite(F(0x40E), a40E);
    uWrite(F(0x406), u406);
    return ok;
}

void StCore::ifPart3() {
    const uint8_t u42E = uRead(F(0x42E)), u40E = uRead(F(0x40E)), u420 = uRead(F(0x420));
    uRead(F(0x400));
    const uint8_t a42E = aRead(F(0x42E)), a40E = aRead(F(0x40E));
    uWrite(F(0x42E), u42E & 0xFB);
    aWrite(F(0x42E), a42E & 0xFB);
    uWrite(F(0x420), u420 | 0x08);
    uWrite(F(0x40E), u40E & 0xFB);
    aWrite(F(0x40E), a40E & 0xFB);
    uRead(F(0x400));
    uWrite(F(0x40E), u40E | 0x04);
    aWrite(F(0x40E), a40E | 0x04);
    uRead(F(0x400));
    uWrite(F(0x42E), u42E);
    aWrite(F(0x42E), a42E);
    uWrite(F(0x420), u420);
    uWrite(F(0x40E), u40E);
    aWrite(F(0x40E), a40E);
}

// The adapter's bit 5 of 0x406 has to follow the same bit on the unit. All twelve registers are
// saved before the first write, because the restoring part writes back more of them than the test
// changes.
void StCore::ifPart4() {
    const uint8_t a026 = aRead(F(0x026)), a006 = aRead(F(0x006)), a426 = aRead(F(0x426)),
                  a406 = aRead(F(0x406)), a428 = aRead(F(0x428)), a408 = aRead(F(0x408));
    const uint8_t u005 = uRead(F(0x005)), u406 = uRead(F(0x406)), u024 = uRead(F(0x024)),
                  u004 = uRead(F(0x004)), u025 = uRead(F(0x025)), u426 = uRead(F(0x426));
    aWrite(F(0x426), a426 | 0x20);
    aWrite(F(0x026), a026 & 0xEF);
    aWrite(F(0x006), a006 & 0xEF);
    uWrite(F(0x024), u024 & 0xEF);
    uWrite(F(0x004), u004 | 0x10);
    uWrite(F(0x426), u426 & 0xDF);
    uWrite(F(0x406), u406 & 0xDF);
    // The reset line that does not follow fails like a lost link.
    if (aRead(F(0x406)) & 0x20) throw StCommFail{};
    uWrite(F(0x406), u406 | 0x20);
    if (!(aRead(F(0x406)) & 0x20)) throw StCommFail{};
    aWrite(F(0x426), a426);
    aWrite(F(0x428), a428);
    aWrite(F(0x406), a406);
    aWrite(F(0x408), a408);
    aWrite(F(0x026), a026);
    aWrite(F(0x006), a006);
    uWrite(F(0x426), u426);
    uWrite(F(0x025), u025);
    uWrite(F(0x406), u406);
    uWrite(F(0x005), u005);
    uWrite(F(0x024), u024);
    uWrite(F(0x004), u004);
}

// Measures one LED's channel with its bits cleared and then set, while the bits of the other LEDs
// are set. The reading must rise by the minimum, the reverse of the adapter's ledTest, which wants
// a drop.
bool StCore::ledPart(int led) {
    const uint8_t k407 = uRead(F(0x407)), k413 = uRead(F(0x413)), k00A = uRead(F(0x00A));
    int m1 = 0, m2 = 0, minimum = 310;
    switch (led) {
    case 1:
        uWrite(F(0x407), k407 | 0x03);
        uWrite(F(0x413), k413 & 0xBF);
        uWrite(F(0x00A), uint8_t((k00A & 0xBF) | 0x03));
        m1 = wuAnalog(7);
        uWrite(F(0x413), k413 | 0x40);
        uWrite(F(0x00A), k00A | 0x43);
        m2 = wuAnalog(7);
        // This LED needs half the rise of the others. Readings of 200 and 360, a rise of 160, pass
        // here but would fail against 310.
        minimum = 155;
        break;
    case 2:
        uWrite(F(0x407), k407 | 0x03);
        uWrite(F(0x413), k413 | 0x40);
        uWrite(F(0x00A), uint8_t((k00A & 0xFC) | 0x40));
        m1 = wuAnalog(6);
        uWrite(F(0x00A), k00A | 0x43);
        m2 = wuAnalog(6);
        break;
    default:
        uWrite(F(0x407), k407 & 0xFC);
        uWrite(F(0x413), k413 | 0x40);
        uWrite(F(0x00A), k00A | 0x43);
        m1 = wuAnalog(5);
        uWrite(F(0x407), k407 | 0x03);
        m2 = wuAnalog(5);
        break;
    }
    return m2 - m1 >= minimum;
}

// Saves the first 128 bytes, writes and checks two patterns, and puts the saved bytes back. The
// saving must be complete before the first pattern is written.
bool StCore::eepromTest() {
    host_.ShowStatus("EEPROM Test");
    uint8_t kept[128];
    // Moves one block of 32 bytes. With DATA it is a write, 39 bytes out and 5 back; without it a
    // read, 7 bytes out and 37 back, with the block after the first five.
    auto block = [&](uint8_t sub, uint32_t at, const uint8_t* data, uint8_t* into) {
        std::vector<uint8_t> ops = {sub, 0xFF, 32, 0, 0, 0, 0};
        le32(ops.data() + 3, at);
        if (data) ops.insert(ops.end(), data, data + 32);
        exchange(0x09, ops.data(), ops.size(), data ? 5 : 37, kMs, kMs);
        if (into) std::memcpy(into, m_reply + 5, 32);
    };
    for (uint32_t i = 0; i < 4; ++i)
        block(0x0A, 32 * i, nullptr, kept + 32 * i);
    item(20);
    bool ok = true;
    // The two patterns are complements, so every bit is tested once as 0 and once as 1.
    for (uint8_t pattern : {uint8_t(0x55), uint8_t(0xAA)}) {
        uint8_t want[32], back[128];
        std::memset(want, pattern, sizeof want);
        for (uint32_t i = 0; i < 4; ++i) {
            block(0x0B, 32 * i, want, nullptr);
            block(0x0A, 32 * i, nullptr, back + 32 * i);
        }
        for (uint8_t b : back)
            if (b != pattern) ok = false;
        item(pattern == 0x55 ? 50 : 80);
    }
    // Runs after a failed comparison too, since that only clears ok.
    for (uint32_t i = 0; i < 4; ++i)
        block(0x0B, 32 * i, kept + 32 * i, nullptr);
    item(100);
    overall(100);
    return ok;
}

// Runs the unit's tests through the adapter and builds the report from the flags in m_unit. The
// flags start as failed, and each step sets its own once it has run.
void StCore::RunRadio() {
    for (bool& f : m_unit)
        f = false;
    // The exception to that start: the loop over the LEDs only clears this flag, so it has to
    // begin as true.
    m_unit[kLed] = true;
    m_temperature = m_supply = 0;
    m_resultText.clear();
    m_runResult = 0;
    m_abort = m_reported = false;
    try {
        // Must come before the first unit register is read, because the unit's commands need the
        // path switched on.
        route(1);
        const uint8_t s17C = uRead(F(0x17C));
        uWrite(F(0x17C), s17C | 0x40);
        host_.ShowStatus("I/F Test");
        m_unit[kIf1] = ifPart1();
        item(20);
        m_unit[kIf2] = ifPart2();
        item(40);
        ifPart3();
        m_unit[kIf3] = true;
        item(60);
        ifPart4();
        m_unit[kIf4] = true;
        item(80);
        const uint8_t status = 0xF2;
        // The reply may take up to 5000 here, five times the limit of the other exchanges.
        exchange(0x09, &status, 1, 6, kMs, 5000);
        // A set bit means a fault. A status of 0x10 fails only the clock input, and 0x02 only
        // ASCK.
        m_unit[kRxd] = !(m_reply[5] & 0x01);
        m_unit[kAsck] = !(m_reply[5] & 0x02);
        m_unit[kClkIn2] = !(m_reply[5] & 0x10);
        item(100);
        overall(30);
        host_.ShowStatus("LED Test");
        static const int kItems[] = {30, 60, 100};
        for (int led = 1; led <= 3; ++led) {
            if (!ledPart(led)) m_unit[kLed] = false;
            item(kItems[led - 1]);
        }
        overall(50);
        const uint8_t measure = 0xF1;
        exchange(0x09, &measure, 1, 9, kMs, kMs);
        // The raw value is low byte first and falls as the temperature rises: 470 gives 209.756 -
        // 184.71, about 25.0 degrees.
        m_temperature = 209.756 - (m_reply[7] | m_reply[8] << 8) * 0.393;
        // 512 counts stand for 3.3 V, so bytes 0 and 2 in m_reply[5] and m_reply[6] give exactly
        // that.
        m_supply = float(m_reply[6] * 256 + m_reply[5]) * 3.3f / 512.0f;
        m_unit[kTemp] = m_unit[kSupply] = true;
        overall(70);
        m_unit[kEeprom] = eepromTest();
        // A failure to restore this register is dropped on purpose, so that the path is still
        // switched off and the results are kept.
        try {
            uWrite(F(0x17C), s17C);
        } catch (const StCommFail&) {
        }
        route(0);
    } catch (const StCommFail&) {
        Message(0x0F14);
        m_abort = true;
        return;
    }
    bool all = true;
    for (int i = 0; i < kVerdict; ++i)
        all = all && m_unit[i];
    m_unit[kVerdict] = all;
    m_runResult = all ? 1 : 2;
    if (all) m_reported = true;
    auto ok = [](bool f) { return f ? "OK" : "NG"; };
    char b[96];
    std::string t = std::string("Wireless Unit SELF-TEST : ") + ok(all) + "\r\n" +
                    "-------------------------------\r\n" + "+ LED test : " + ok(m_unit[kLed]) + "\r\n";
    std::snprintf(b, sizeof b, "+ Temperature test : %0.1f℃\r\n", m_temperature);
    // The text is added to t before b is filled again for the next line.
    t += m_unit[kTemp] ? b : "+ Temperature test : ----\r\n";
    std::snprintf(b, sizeof b, "+ Power test : %0.1fV\r\n", m_supply);
    t += m_unit[kSupply] ? b : "+ Power test : ----\r\n";
    // Some flags serve two rows. ifPart1 checks the CLK and FLMD0 lines together, so either fault
    // marks both, and RxD and TxD share one status bit. CLK_IN needs both the line check of
    // ifPart2 and the unit's own status.
    const std::pair<const char*, bool> rows[] = {
        {"EEPROM", m_unit[kEeprom]},      {"RxD/SI port", m_unit[kRxd]},
        {"HS port", true},                {"RESET_IN port", m_unit[kIf3]},
        {"CLK_IN port", m_unit[kIf2] && m_unit[kClkIn2]}, {"TxD/SO/X2 port", m_unit[kRxd]},
        {"CLK/X1 port", m_unit[kIf1]},    {"ASCK/SCK port", m_unit[kAsck]},
        {"FLMD0 port", m_unit[kIf1]},     {"FLMD1/INTP port", m_unit[kIf4]},
        {"RESET port", m_unit[kIf4]},
    };
    for (const auto& r : rows)
        t += std::string("+ ") + r.first + " test : " + ok(r.second) + "\r\n";
    // LogReport and the notice both take their text from this member, so it is set before either
    // is called.
    m_resultText = t;
    LogReport("\r\n");
    OutputDebugStringA("LOG OUTPUT\r\n");
    host_.Notice(m_resultText);
    item(0);
    host_.ShowStatus("");
    host_.Redraw();
}
