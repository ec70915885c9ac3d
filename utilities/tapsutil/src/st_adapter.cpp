// The adapter's self-test: supplies, LEDs, switches, the first-core board
// and every line of the target connector through the adapter's loop-back.
#include "st.h"

#include <mvxmfc.h>

#include <cstdarg>
#include <initializer_list>
#include <vector>

namespace {

// One step of a test: set or clear a bit ('s', 'c'), write a byte ('='),
// or wait ARG ms ('w').
struct Op {
    // Any kind other than 's', 'c' or '=' is carried out as a wait.
    char kind;
    uint16_t off;
    // A bit number for 's' and 'c', the whole byte for '=', and milliseconds for a wait, which
    // therefore cannot exceed 255.
    uint8_t arg;
};
struct Bit {
    uint16_t off;
    uint8_t bit;
};

uint32_t reg(uint32_t off) {
    return 0xFFFFF000u + off;
}

// Runs the steps strictly in list order. A set or clear costs two exchanges and a byte write one;
// a StCommFail from any of them leaves the remaining steps undone.
void apply(StCore& c, const std::vector<Op>& ops) {
    for (const Op& o : ops) {
        switch (o.kind) {
        case 's': c.stSetBit(reg(o.off), o.arg); break;
        case 'c': c.stClearBit(reg(o.off), o.arg); break;
        case '=': c.stWrite(reg(o.off), o.arg); break;
        default: Sleep(o.arg); break;
        }
    }
}

// Every bit of BITS reads WANT (each a one-byte read).
bool all(StCore& c, const std::vector<Bit>& bits, int want) {
    // The loop goes on after a mismatch, so the same reads take place whatever the result. An
    // empty list counts as true.
    bool ok = true;
    for (const Bit& b : bits)
        if ((c.stRead(reg(b.off)) >> b.bit & 1) != want) ok = false;
    return ok;
}

// F must take NAME first and may take V second. Formats without a number simply ignore V, which
// lets callers pass the voltage for OK and NG lines alike. Text beyond 159 characters is cut.
std::string line(const char* f, const char* name, double v = 0) {
    char b[160];
    std::snprintf(b, sizeof b, f, name, v);
    return b;
}

// Indexed by the enum below, as are m_ok and m_line, so both lists must keep the same order. It is
// also the order of the lines in the report.
const char* const kNames[StCore::kTests] = {
    "USB power test",      "Internal power test", "LED test",        "Power SW test",
    "Mode SW test",        "RxD/SI port test",    "HS port test",    "RESET_IN port test",
    "CLK_IN port test",    "TxD/SO/X2 port test", "CLK/X1 port test", "ASCK/SCK port test",
    "FLMD0 port test",     "FLMD1/INTP port test", "RESET port test"};
enum { kUsb, kInternal, kLed, kPowerSw, kModeSw, kRxd, kHs, kResetIn, kClkIn, kTxd, kClkX1, kAsck,
       kFlmd0, kFlmd1, kReset };
// Keeps a voltage that equals a limit from falling outside it through floating-point rounding.
constexpr double kSlack = 1e-9;

} // namespace

bool stSupplyOk(double v) {
    return v >= 4.4 - kSlack && v <= 5.5 + kSlack;
}

// Sorts the switch voltage into 0 for 5 V, 2 for 3 V, 1 for about zero and 3 for anything between
// or beyond. So 4.9 gives 0, 3.3 gives 2, 0.2 gives 1, and 4.0 or 6.0 gives 3. powerSwitchTest
// acts on these numbers.
int stPowerSetting(double v) {
    if (v >= 4.4 - kSlack && v <= 5.6 + kSlack) return 0;
    if (v >= 2.6 - kSlack && v <= 3.5 + kSlack) return 2;
    if (v >= 0.0 && v <= 1.0 + kSlack) return 1;
    return 3;
}

// Once m_abort is set, each later test calls this first, is recorded as failed with a line of its
// own, and leaves the adapter alone. The report thus still has an entry for a test that did not
// run. Without an abort nothing is changed and the caller goes on.
bool StCore::skipped(int test, const char* name, const char* format) {
    if (!m_abort) return false;
    m_ok[test] = false;
    m_line[test] = line(format, name);
    return true;
}

void StCore::supplyTest() {
    struct Row {
        int test;
        uint16_t off;
        int bit, channel;
        double factor;
        int item;
    };
    // The factor is the voltage that 1024 counts would stand for. On channel 6 a reading of 776
    // gives 776 / 1024 * 6.6, about 5.0 V; on channel 11 a reading of 220 gives 220 / 1024 *
    // 23.32, also about 5.0 V.
    static const Row kRows[] = {{kUsb, 0x42E, 6, 6, 6.6, 50}, {kInternal, 0x42F, 3, 11, 23.32, 100}};
    for (const Row& r : kRows) {
        if (skipped(r.test, kNames[r.test])) continue;
        host_.ShowStatus(kNames[r.test]);
        // The bit is set before the channel is measured, and each row names its own bit and
        // channel.
        stSetBit(reg(r.off), r.bit);
        const double v = stAnalog(r.channel) / 1024.0 * r.factor;
        m_ok[r.test] = stSupplyOk(v);
        m_line[r.test] = line(m_ok[r.test] ? "+ %s : OK (%0.1fV)\r\n" : "+ %s : NG\r\n", kNames[r.test], v);
        item(r.item);
    }
    overall(20);
}

// Measures each LED's channel three times: before step2, after step2 and after step3. Both later
// readings must lie below the first by at least the row's minimum.
void StCore::ledTest() {
    if (skipped(kLed, kNames[kLed])) return;
    host_.ShowStatus(kNames[kLed]);
    // Six of these bits, those at 0x433, 0x427 and 0x432, are the ones the table below clears one
    // at a time, so every LED is measured from the same starting state.
    apply(*this, {{'s', 0x433, 0}, {'s', 0x433, 1}, {'s', 0x427, 1}, {'s', 0x427, 0},
                  {'s', 0x432, 0}, {'s', 0x433, 6}, {'s', 0x42F, 1}});
    struct Led {
        std::vector<Op> before, step2, step3, after;
        int channel, minimum, item;
    };
    // step3 sets the bit that step2 cleared before it clears the next one, so the two halves of an
    // LED are measured separately. The after list then sets the second bit again, ready for the
    // next row.
    static const Led kLeds[] = {
        {{}, {{'c', 0x413, 0}, {'c', 0x433, 0}}, {{'s', 0x433, 0}, {'c', 0x413, 1}, {'c', 0x433, 1}},
         {{'s', 0x433, 1}}, 9, 20, 30},
        {{{'s', 0x42F, 2}}, {{'c', 0x407, 1}, {'c', 0x427, 1}},
         {{'s', 0x427, 1}, {'c', 0x407, 0}, {'c', 0x427, 0}}, {{'s', 0x427, 0}}, 10, 12, 60},
        {{{'s', 0x42E, 1}}, {{'c', 0x412, 0}, {'c', 0x432, 0}},
         {{'s', 0x432, 0}, {'c', 0x413, 6}, {'c', 0x433, 6}}, {{'s', 0x433, 6}}, 7, 20, 100},
    };
    bool ok = true;
    for (const Led& l : kLeds) {
        apply(*this, l.before);
        const int m1 = stAnalog(l.channel);
        apply(*this, l.step2);
        const int m2 = stAnalog(l.channel);
        apply(*this, l.step3);
        const int m3 = stAnalog(l.channel);
        apply(*this, l.after);
        // With a minimum of 20, readings of 500, 478 and 481 fail: the first drop is 22 but the
        // second only 19. A failure does not end the loop, so the remaining LEDs are still
        // exercised and put back.
        if (m1 - m2 < l.minimum || m1 - m3 < l.minimum) ok = false;
        item(l.item);
    }
    m_ok[kLed] = ok;
    m_line[kLed] = line(ok ? "+ %s : OK\r\n" : "+ %s : NG\r\n", kNames[kLed]);
    overall(30);
}

// Only settings 0 and 2 pass. Setting 1 stops the whole run, while setting 3 just fails this test
// and lets the others go on.
void StCore::powerSwitchTest() {
    const char* name = kNames[kPowerSw];
    if (skipped(kPowerSw, name, "+ %s : -- \r\n")) return;
    host_.ShowStatus(name);
    stSetBit(reg(0x42F), 0);
    // The scale is 650 / 91, about 7.14 V for 1024 counts, so a reading of 700 means about 4.9 V
    // and setting 0.
    const double v = stAnalog(8) / 1024.0 * 650.0 / 91.0;
    m_powerSetting = stPowerSetting(v);
    m_ok[kPowerSw] = m_powerSetting == 0 || m_powerSetting == 2;
    switch (m_powerSetting) {
    case 0: m_line[kPowerSw] = line("+ %s : 5V (%0.1fV)\r\n", name, v); break;
    case 2: m_line[kPowerSw] = line("+ %s : 3V (%0.1fV)\r\n", name, v); break;
    case 1:
        m_line[kPowerSw] = line("+ %s : T(NG) \r\n", name);
        Message(0x0F12);
        // m_abort makes the later tests skip themselves. m_reported records that the user has
        // already been given a reason, so RunAdapter prints the report instead of asking about the
        // target.
        m_abort = m_reported = true;
        host_.Redraw();
        break;
    default: m_line[kPowerSw] = line("+ %s : NG (%0.1fV)\r\n", name, v); break;
    }
    if (!m_abort) item(50);
}

// Looks for the board by driving one line low and then high and watching whether bit 1 of 0x408
// follows. The result in m_board steers clockCheck, modeSwitchTest, inputTests and the report, so
// this has to run before them.
void StCore::boardCheck() {
    if (m_abort) return;
    static const char kBoard[] = "ZJQ0 OCD board";
    host_.ShowStatus(line("%s, check", kBoard));
    m_board = false;
    try {
        apply(*this, {{'c', 0x40E, 0}, {'c', 0x42E, 0}, {'s', 0x428, 1}, {'s', 0x026, 2}, {'c', 0x406, 6},
                      {'c', 0x426, 6}, {'s', 0x006, 3}, {'c', 0x026, 3}, {'w', 0, 1}});
        // A bit that already reads 1 while the line is low does not follow it, so the high half is
        // left out and m_board stays false.
        if (!(stRead(reg(0x408)) >> 1 & 1)) {
            stSetBit(reg(0x406), 6);
            Sleep(1);
            m_board = stRead(reg(0x408)) >> 1 & 1;
        }
        apply(*this, {{'s', 0x026, 3}, {'s', 0x426, 6}});
    } catch (const StCommFail&) {
        m_board = false;
    }
    m_boardLine = m_board ? line("+ %s connect\r\n", kBoard) : "+ disconnect\r\n";
    item(100);
}

// Without a board both m_boardClock and m_clockLine keep the values RunAdapter gave them, false
// and empty.
void StCore::clockCheck() {
    if (!m_board) return;
    static const char kClock[] = "ZJQ0 OCD board clock";
    host_.ShowStatus(line("%s check", kClock));
    m_boardClock = false;
    try {
        uint8_t b[2];
        stClock(b);
        // Whole MHz and hundredths: the bytes 20 and 50 give 20.50 MHz. Both bytes zero means that
        // no board clock is in use.
        const double mhz = b[0] + b[1] / 100.0;
        m_boardClock = b[0] || b[1];
        m_clockLine = m_boardClock ? line("+ %s : %0.2f MHz\r\n", kClock, mhz)
                                   : line("+ %s : Not used\r\n", kClock);
        item(100);
    } catch (const StCommFail&) {
        m_clockLine = line("+ %s : Not used\r\n", kClock);
    }
    // Outside the try block, so a failure of this command does end the run, unlike a failure of
    // the clock query above.
    stShift(1);
    item(70);
}

// Finds the switch position from two loop-backs. A is 1 when bit 1 of 0x406 follows bit 0, and b
// is 1 when bit 6 of 0x406 follows bit 1 of 0x00C; 2 means that the line does not follow.
void StCore::modeSwitchTest() {
    const char* name = kNames[kModeSw];
    if (skipped(kModeSw, name)) return;
    host_.ShowStatus(name);
    apply(*this, {{'s', 0x426, 1}, {'s', 0x42A, 0}, {'s', 0x42A, 1}, {'s', 0x42E, 1}, {'c', 0x406, 0},
                  {'c', 0x426, 0}, {'w', 0, 1}});
    // Starting at 2 covers the case where a line reads high while it is driven low: the high half
    // is skipped and the answer stays "does not follow".
    int a = 2, b = 2;
    if (!(stRead(reg(0x406)) >> 1 & 1)) {
        stSetBit(reg(0x406), 0);
        const uint8_t v = stRead(reg(0x406));
        Sleep(1);
        a = v >> 1 & 1 ? 1 : 2;
    }
    // The first line is released before stPortInit puts the ports in their known state for the
    // second loop-back.
    stSetBit(reg(0x426), 0);
    stPortInit();
    apply(*this, {{'c', 0x00C, 1}, {'c', 0x02C, 1}, {'s', 0x006, 0}, {'c', 0x026, 0}, {'w', 0, 1}});
    if (!(stRead(reg(0x406)) >> 6 & 1)) {
        stSetBit(reg(0x00C), 1);
        Sleep(1);
        b = stRead(reg(0x406)) >> 6 & 1 ? 1 : 2;
    }
    apply(*this, {{'s', 0x02C, 1}, {'s', 0x026, 0}});
    // Both lines following gives MODE1. If b is 2 the setting is MODE2 whatever a is. Only a = 2
    // with b = 1 remains, and that is 0, a failure.
    m_modeSetting = a == 1 && b == 1 ? 1 : b == 2 ? 2 : 0;
    m_ok[kModeSw] = m_modeSetting != 0;
    m_line[kModeSw] = line(a == 1 && b == 1   ? "+ %s : MODE1 (ZJQ0R / ZJQ0S)\r\n"
                           : a == 1           ? "+ %s : MODE2\r\n"
                           : b == 2           ? "+ %s : MODE2 (WYQ0 / ZJQ0)\r\n"
                                              : "+ %s : NG(ZJQ0 OCD board is connected)\r\n",
                           name);
    // MODE1 and a connected board exclude each other. The MODE1 line made above is replaced by NG,
    // and the abort makes the input and output tests skip themselves.
    if (m_modeSetting == 1 && m_board) {
        Message(0x0F13);
        m_abort = m_reported = true;
        m_ok[kModeSw] = false;
        m_line[kModeSw] = line("+ %s : NG\r\n", name);
        host_.Redraw();
        return;
    }
    item(100);
    overall(50);
}

// Drives each input line low and then high through the loop-back and expects every bit in its
// reads list to show both levels. The loop also runs after an abort, since skipped has to write a
// line for each input.
void StCore::inputTests() {
    if (!m_abort) {
        item(0);
        // Sets all eight bits of 0x42E, so that a test which clears one of them works with the
        // other lines released.
        stWrite(reg(0x42E), 0xFF);
        Sleep(1);
    }
    // The fields are used in the order setup, low, reads for 0, high, reads for 1, after. The last
    // list puts the line back for the next test.
    struct In {
        int test;
        std::vector<Op> setup, low;
        std::vector<Bit> reads;
        std::vector<Op> high, after;
        int item;
    };
    // Picks which output feeds RxD: bit 0 of 0x406 in MODE1 or with a board, otherwise bit 1 of
    // 0x40E. Both m_modeSetting and m_board must be settled by now.
    const bool txdDrives = m_modeSetting == 1 || m_board;
    const In rxd = {kRxd,
                    {{'s', 0x426, 1}, {'s', 0x42A, 0}, {'s', 0x42A, 1}, {'s', 0x42E, 1}, {'w', 0, 1}},
                    txdDrives ? std::vector<Op>{{'c', 0x406, 0}, {'c', 0x426, 0}, {'w', 0, 1}}
                              : std::vector<Op>{{'c', 0x40E, 1}, {'c', 0x42E, 1}, {'w', 0, 1}},
                    {{0x406, 1}, {0x40A, 0}, {0x40A, 1}},
                    txdDrives ? std::vector<Op>{{'s', 0x406, 0}, {'c', 0x426, 0}, {'w', 0, 1}}
                              : std::vector<Op>{{'s', 0x40E, 1}, {'c', 0x42E, 1}, {'w', 0, 1}},
                    {{'s', 0x426, 0}, {'s', 0x42E, 1}},
                    25};
    const In rest[] = {
        {kHs, {{'s', 0x400, 4}, {'s', 0x400, 6}}, {{'c', 0x40E, 4}, {'c', 0x42E, 4}, {'w', 0, 1}},
         {{0x400, 4}, {0x400, 6}}, {{'s', 0x40E, 4}, {'w', 0, 1}}, {{'s', 0x42E, 4}}, 50},
        {kResetIn, {{'s', 0x400, 3}}, {{'c', 0x40E, 2}, {'c', 0x42E, 2}, {'w', 0, 1}}, {{0x400, 3}},
         {{'s', 0x40E, 2}, {'w', 0, 1}}, {{'s', 0x42E, 2}}, 75},
        {kClkIn,
         {{'c', 0x406, 3}, {'c', 0x426, 3}, {'c', 0x406, 4}, {'c', 0x426, 4}, {'s', 0x02C, 3},
          {'s', 0x433, 7}, {'s', 0x426, 2}, {'s', 0x428, 2}},
         {{'c', 0x40E, 3}, {'c', 0x42E, 3}, {'w', 0, 1}},
         {{0x00C, 1}, {0x413, 7}, {0x406, 2}, {0x408, 2}},
         {{'s', 0x40E, 3}, {'w', 0, 1}},
         {{'s', 0x426, 3}, {'s', 0x426, 4}, {'s', 0x02C, 3}, {'s', 0x433, 7}, {'s', 0x426, 2},
          {'s', 0x428, 2}},
         100},
    };
    // Holds pointers to the local tables, valid until this method returns. RxD goes first so that
    // the progress values rise from 25 to 100.
    std::vector<const In*> tests = {&rxd};
    for (const In& t : rest)
        tests.push_back(&t);
    for (const In* t : tests) {
        const char* name = kNames[t->test];
        if (skipped(t->test, name)) continue;
        host_.ShowStatus(name);
        bool ok;
        // With a board, a clock found by clockCheck is enough for CLK_IN. Otherwise one line is
        // driven high and bit 1 of 0x00C must read 1.
        if (t->test == kClkIn && m_board) {
            ok = m_boardClock;
            if (!ok) {
                apply(*this, {{'c', 0x406, 3}, {'c', 0x426, 3}, {'s', 0x02C, 1}, {'s', 0x40E, 3},
                              {'c', 0x42E, 3}, {'w', 0, 1}});
                ok = all(*this, {{0x00C, 1}}, 1);
                apply(*this, {{'s', 0x42E, 3}, {'s', 0x426, 3}});
            }
        } else {
            apply(*this, t->setup);
            apply(*this, t->low);
            ok = all(*this, t->reads, 0);
            apply(*this, t->high);
            // all stands before ok so that the high level is read even when the low one failed.
            // Both halves are needed: a bit stuck at 1 fails the first, one stuck at 0 the second.
            ok = all(*this, t->reads, 1) && ok;
            apply(*this, t->after);
        }
        m_ok[t->test] = ok;
        m_line[t->test] = line(ok ? "+ %s : OK\r\n" : "+ %s : NG\r\n", name);
        item(t->item);
    }
    if (!m_abort) {
        stWrite(reg(0x42E), 0xFF);
        overall(70);
    }
}

// TxD is checked by itself through bit 7 of 0x406. The other outputs go one line at a time through
// stLoopCheck, which wants the same level at all eight of its bits.
void StCore::outputTests() {
    const char* txd = kNames[kTxd];
    if (!skipped(kTxd, txd)) {
        host_.ShowStatus(txd);
        apply(*this, {{'s', 0x426, 7}, {'c', 0x406, 0}, {'c', 0x426, 0}, {'w', 0, 1}});
        bool ok = all(*this, {{0x406, 7}}, 0);
        apply(*this, {{'s', 0x406, 0}, {'w', 0, 1}});
        ok = all(*this, {{0x406, 7}}, 1) && ok;
        stSetBit(reg(0x426), 0);
        stPortInit();
        // Must follow stPortInit, which sets bit 0 of 0x42E; here that bit is cleared again for
        // the loop checks below.
        apply(*this, {{'s', 0x40E, 0}, {'c', 0x42E, 0}});
        m_ok[kTxd] = ok;
        m_line[kTxd] = line(ok ? "+ %s : OK\r\n" : "+ %s : NG\r\n", txd);
        item(20);
    }
    struct Line {
        uint16_t data;
        // PATH is the bit used in 0x006 and 0x026. W1 is the wait in milliseconds before the low
        // check and w2 the one before the high check, where 0 means none.
        uint8_t bit, path, w1, w2;
    };
    struct Out {
        int test;
        std::vector<Line> lines;
        int item;
    };
    static const Out kOuts[] = {
        {kClkX1, {{0x00C, 1, 0, 1, 1}, {0x413, 7, 0, 1, 1}}, 40},
        {kAsck, {{0x406, 2, 1, 10, 10}, {0x408, 2, 1, 1, 1}}, 60},
        {kFlmd0, {{0x406, 6, 3, 1, 0}}, 80},
        {kFlmd1, {{0x408, 1, 2, 1, 1}}, 90},
        {kReset, {{0x406, 5, 4, 1, 0}}, 100},
    };
    for (const Out& t : kOuts) {
        const char* name = kNames[t.test];
        // RESET ends the report, so its line carries no line break.
        const bool last = t.test == kReset;
        if (skipped(t.test, name, last ? "+ %s : --" : "+ %s : --\r\n")) continue;
        host_.ShowStatus(name);
        bool ok = true;
        for (const Line& l : t.lines) {
            // A line's mode register lies 0x20 above its data register: 0x406 goes with 0x426 and
            // 0x00C with 0x02C.
            const uint16_t mode = uint16_t(l.data + 0x20);
            apply(*this, {{'c', l.data, l.bit}, {'c', mode, l.bit}, {'s', 0x006, l.path},
                          {'c', 0x026, l.path}, {'w', 0, l.w1}});
            if (stLoopCheck() != 0) ok = false;
            stSetBit(reg(l.data), l.bit);
            if (l.w2) Sleep(l.w2);
            if (stLoopCheck() != 1) ok = false;
            // Path and mode bits are set again before the next line is driven, so that two lines
            // do not feed the loop-back together.
            apply(*this, {{'s', 0x026, l.path}, {'s', mode, l.bit}});
        }
        m_ok[t.test] = ok;
        m_line[t.test] = line(ok ? (last ? "+ %s : OK" : "+ %s : OK\r\n")
                                 : (last ? "+ %s : NG" : "+ %s : NG\r\n"),
                              name);
        item(t.item);
    }
    if (!m_abort) {
        Sleep(1);
        overall(100);
    }
}

// The order matters: boardCheck gives the m_board that the next three steps use, and
// modeSwitchTest gives the m_modeSetting that inputTests needs. m_reported is not cleared here;
// OnStart does that beforehand.
void StCore::RunAdapter() {
    m_resultText.clear();
    for (int i = 0; i < kTests; ++i) {
        m_ok[i] = false;
        m_line[i].clear();
    }
    m_boardLine.clear();
    m_clockLine.clear();
    m_runResult = 0;
    m_abort = m_board = m_boardClock = false;
    m_modeSetting = m_powerSetting = 0;
    try {
        stShift(1);
        supplyTest();
        ledTest();
        powerSwitchTest();
        boardCheck();
        clockCheck();
        modeSwitchTest();
        inputTests();
        outputTests();
        stShift(0);
    } catch (const StCommFail&) {
        // Message also sets m_runResult to 2. The return leaves m_resultText empty, so no report
        // is shown or logged.
        Message(0x0F14);
        m_abort = true;
        return;
    }
    bool all = true;
    for (bool ok : m_ok)
        all = all && ok;
    const std::string verdict = all ? "TAPSTICK2 SELF-TEST : OK\r\n" : "TAPSTICK2 SELF-TEST : NG\r\n";
    m_runResult = all ? 1 : 2;
    if (all) m_reported = true;
    // A failure nobody has explained yet most likely to the user means a connected target, so the
    // question replaces the report. A run stopped at the power or mode switch has m_reported set
    // and goes on to print its lines.
    if (!m_reported) {
        Message(0x0F01);
        m_runResult = 2;
        m_reported = true;
        return;
    }
    m_resultText = verdict + "-------------------------------\r\n";
    for (int i = 0; i < kTests; ++i) {
        m_resultText += m_line[i];
        // The board's two lines follow the mode switch line, and only in MODE2 with a board
        // present.
        if (i == kModeSw && m_board && m_modeSetting == 2) m_resultText += m_boardLine + m_clockLine;
    }
    // LogReport writes m_resultText, so the text has to be complete by now.
    LogReport("\n\n");
    OutputDebugStringA("LOG OUTPUT\n");
    host_.Notice(m_resultText);
    item(0);
    host_.ShowStatus("");
    host_.Redraw();
}
