/*
 * Simulates the register files of the adapter and its radio unit, together with the wiring that
 * joins their pins. A write latches a byte and may start a conversion; a read takes the latched
 * byte and then replaces every bit that a net decides, so pin levels are worked out at read time.
 * The self-test flag, mode switch, board type and presence of the unit choose which wiring
 * applies, and board commands alter these inputs or force a net to a level. A conversion finishes
 * when its go register is read, so that read has to come before the data is fetched.
 */
#include "tapsst.h"

#include "link/verbs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

// Text that holds no hex digits gives 0.
uint32_t hexNum(const std::string& t) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Register offsets by their names (F40E is 0x40E).
constexpr uint32_t kAdcCtl = 0x200, kAdcChannel = 0x202, kAdcGo = 0x16E, kAdcData = 0x210;

// The working functions' version requests (01 k, then this) and their
// answers (device-side choice: the texts).
struct VersionForm {
    // The reply length covers the whole answer, including the four echoed bytes, so 52 leaves 48
    // for text. A null text selects the binary layout in version().
    std::vector<uint8_t> request;
    size_t reply;
    const char* text;
};
// Indexed by the selected function minus one. The second and fourth rows have the same request, so
// only the selection tells them apart.
const VersionForm kForms[] = {
    {{0x00, 0x01, 0x00, 0x01, 0x20}, 13, nullptr},
    {{0x00, 0xFF, 0x00, 0x19}, 52, "V3.10 ZJQ0"},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00}, 52, "V2.05 ZJQ0S"},
    {{0x00, 0xFF, 0x00, 0x19}, 52, "V4.06a ZJQ0R"},
    {{0x00, 0xFE, 0x00, 0x0A, 0x05, 0x30, 0x00}, 52, "V1.40 WYQ0"},
};

// A count of 0 stands for 256, and width FF marks the EEPROM, where the count alone gives the
// bytes. Width 4 with count 0 is 1024 bytes; width FF with count 16 is 16.
size_t radioData(uint8_t width, uint8_t count) {
    const size_t c = count ? count : 256;
    return width == 0xFF ? c : size_t(width) * c;
}

} // namespace

TapsRegs::TapsRegs() {
    std::fill(std::begin(r_), std::end(r_), 0);
    // device-side choice: every mode register starts at 0xFF (inputs).
    for (uint32_t i = 0; i < 0x20; ++i)
        r_[0x020 + i] = r_[0x420 + i] = 0xFF;
}

// Two address windows of 0x500 bytes lead to the same registers: 0xFFFFF40E and 0x3FFF40E both
// give 0x40E. Anything else gives -1, which callers must test before using the result as an index.
long TapsRegs::offset(uint32_t a) {
    if (a >= 0xFFFFF000u && a < 0xFFFFF500u) return long(a - 0xFFFFF000u);
    if (a >= 0x3FFF000u && a < 0x3FFF500u) return long(a - 0x3FFF000u);
    return -1;
}

// The mode register sits 0x20 above its port, and a set mode bit makes the pin an input. The
// result is therefore -1 when the pin drives nothing, else the latched level; callers decide what
// an undriven pin means.
int TapsRegs::out(uint32_t off, int b) const {
    if (r_[off + 0x20] >> b & 1) return -1;
    return r_[off] >> b & 1;
}

uint8_t TapsRegs::read(uint32_t off, bool convert, const std::map<int, int>& now) {
    // A started conversion completes on the first read of the go register. With convert false it
    // stays pending and bit 7 stays clear, so a polling host keeps waiting; a later read with
    // convert true still completes it.
    if (off == kAdcGo && pending_ && convert) {
        pending_ = false;
        ++conversions;
        const int ch = r_[kAdcChannel];
        if (ch < 16) {
            // Passes are numbered from 1, as the counter has already been raised. A value set for
            // this channel and pass beats the channel's standing value, and a channel with neither
            // converts as 0.
            auto p = passes.find({ch, conversions});
            auto v = now.find(ch);
            int value = p != passes.end() ? p->second : v != now.end() ? v->second : 0;
            value = std::clamp(value, 0, 1023);
            // The 10-bit result is stored left-justified, low byte first: 776 becomes 0xC200, so
            // channel 6 gets 00 at 0x21C and C2 at 0x21D.
            const uint32_t w = uint32_t(value) << 6;
            r_[kAdcData + 2 * uint32_t(ch)] = uint8_t(w);
            r_[kAdcData + 2 * uint32_t(ch) + 1] = uint8_t(w >> 8);
        }
        // The done bit is set even for a channel above 15, for which no result is stored.
        r_[kAdcGo] |= 0x80;
    }
    return r_[off];
}

void TapsRegs::write(uint32_t off, uint8_t v) {
    r_[off] = v;
    // Setting bit 7 here starts a new series, so that per-pass values count from pass 1 again.
    if (off == kAdcCtl && (v & 0x80)) conversions = 0;
    if (off == kAdcGo && v == 0x47) {
        // The value converted is not fixed here: the channel and the analog levels are looked up
        // when read() completes the conversion.
        pending_ = true;
        r_[kAdcGo] = v & 0x7F;
    }
}

TapsSelfTest::TapsSelfTest() {
    // device-side choice: 5.00 V USB and internal supplies, the switch at
    // 5 V, the LEDs' read-backs at 600.
    analog_ = {{6, 776}, {11, 220}, {8, 717}, {9, 600}, {10, 600}, {7, 600}};
    // The pattern gives all 128 cells different values: cell 0 holds 03, cell 1 holds 0A, and cell
    // 127 wraps to 7C.
    for (int i = 0; i < 128; ++i)
        eeprom_[i] = uint8_t(i * 7 + 3);
}

// A forced level replaces the computed one at the last step, so a stuck net ignores everything
// that drives it.
int TapsSelfTest::net(const char* name, int value) const {
    auto it = stuck_.find(name);
    return it == stuck_.end() ? value : it->second;
}

// The connector's lines joined in the loop-back: each output line drives
// it while its path (F006.e set, F026.e clear) is open; low wins; 1 when
// nothing drives.
int TapsSelfTest::loop() const {
    struct Line {
        uint32_t off;
        int bit, path;
    };
    // Each row is a port, its bit and the path bit that connects it. The first two rows share path
    // 0 and the next two path 1, so those pairs can't be connected separately.
    static const Line kLines[] = {{0x00C, 1, 0}, {0x413, 7, 0}, {0x406, 2, 1}, {0x408, 2, 1},
                                  {0x406, 6, 3}, {0x408, 1, 2}, {0x406, 5, 4}};
    int v = 1;
    for (const Line& l : kLines) {
        const bool open = a_.out(0x006, l.path) == 1;
        const int o = a_.out(l.off, l.bit);
        if (open && o == 0) v = 0;
    }
    return net("loop", v);
}

// What bit B of adapter register OFF reads where a net decides it, else -1.
int TapsSelfTest::readBit(uint32_t off, int b) const {
    // An undriven pin counts as 1 here, as if pulled up.
    auto level = [&](uint32_t o, int bit) {
        const int v = a_.out(o, bit);
        return v >= 0 ? v : 1;
    };
    // Port and bit are packed into one number, so that each test below is a single comparison.
    const uint32_t key = off << 3 | uint32_t(b);
    auto is = [&](uint32_t o, int bit) { return key == (o << 3 | uint32_t(bit)); };
    // Outside the self-test state the loop-back nets don't exist; the only wiring left is that to
    // the radio unit, and without a unit the register file alone answers.
    if (!selfTest_) {
        if (!unit_) return -1;
        // The radio unit's side of the signal interface.
        const bool through = !(u_.latch(0x40A) & 0x04) && (u_.latch(0x004) & 0x09) == 0x09;
        auto unitLevel = [&](uint32_t o, int bit) {
            const int v = u_.out(o, bit);
            return v >= 0 ? v : 1;
        };
        if (is(0x00C, 1) && through) return unitLevel(0x00C, 1);
        if (is(0x406, 6) && through) return unitLevel(0x005, 1);
        // This line has its own gate, separate from the route above: the unit must drive its 0x004
        // bit 4 high while the adapter drives its 0x006 bit 4 low.
        if (is(0x406, 5) && u_.out(0x004, 4) == 1 && a_.out(0x006, 4) == 0)
            return unitLevel(0x406, 5);
        return -1;
    }
    // While this output is high the connector lines are tied together and read the shared loop
    // level; otherwise most of them read back their own level.
    const bool joined = a_.out(0x40E, 0) == 1;
    if (is(0x406, 1) || is(0x40A, 0) || is(0x40A, 1))
        return net("rxd", mode_ == 1 || board_ ? level(0x406, 0) : level(0x40E, 1));
    if (is(0x406, 7)) return net("txd", level(0x406, 0));
    if (is(0x400, 4) || is(0x400, 6)) return net("hs", level(0x40E, 4));
    if (is(0x400, 3)) return net("resetin", level(0x40E, 2));
    if (is(0x00C, 1) || is(0x413, 7) || is(0x406, 2) || is(0x408, 2)) {
        if (joined) return loop();
        // With both select bits driven low, these four inputs follow the clock output instead of
        // their own pins.
        if (a_.out(0x406, 3) == 0 && a_.out(0x406, 4) == 0) return net("clkin", level(0x40E, 3));
        return level(off, b);
    }
    if (is(0x406, 6)) return joined || mode_ == 1 ? loop() : level(off, b);
    if (is(0x408, 1)) {
        if (joined) return loop();
        // The first-core board ties FLMD0 to FLMD1 while path 3 is open.
        if (board_ && a_.out(0x006, 3) == 1 && a_.out(0x406, 6) >= 0) return a_.out(0x406, 6);
        return level(off, b);
    }
    if (is(0x406, 5) || is(0x413, 5)) return joined ? loop() : level(off, b);
    return -1;
}

int TapsSelfTest::unitBit(uint32_t off, int b) const {
    auto level = [&](const TapsRegs& r, uint32_t o, int bit) {
        const int v = r.out(o, bit);
        return v >= 0 ? v : 1;
    };
    // This needs bit 2 of 0x40A set, while readBit() needs it clear to pass the signals through,
    // so the unit is either looped to itself or connected to the adapter.
    const bool mux = (u_.latch(0x40A) & 0x04) != 0;
    const uint8_t sel = u_.latch(0x004) & 0x09;
    const bool clockRoute = u_.out(0x406, 3) == 0;
    // Either side can pull the clock low, hence the AND; without a unit connected the adapter's
    // level has no say.
    const int clk = level(u_, 0x40E, 3) & (unit_ ? level(a_, 0x40E, 3) : 1);
    if (off == 0x005 && b == 1 && mux && sel == 0x01) return level(u_, 0x00C, 1);
    if (off == 0x00C && b == 1) {
        if (mux && sel == 0x08) return level(u_, 0x005, 1);
        if (clockRoute) return clk;
    }
    if (off == 0x413 && b == 7 && clockRoute) return clk;
    return -1;
}

std::map<int, int> TapsSelfTest::adapterAnalog() const {
    // Works on a copy, so the standing values survive and an LED's read-back recovers once it goes
    // dark. Two lit LEDs on one channel still lower it just once: 600 becomes 575, not 550.
    std::map<int, int> v = analog_;
    auto driven = [&](uint32_t off, int b) { return a_.out(off, b) == 0; };
    // device-side choice: a lit LED pulls its read-back down by 25.
    if (driven(0x413, 0) || driven(0x413, 1)) v[9] -= 25;
    if (driven(0x407, 1) || driven(0x407, 0)) v[10] -= 25;
    if (driven(0x412, 0) || driven(0x413, 6)) v[7] -= 25;
    return v;
}

std::map<int, int> TapsSelfTest::unitAnalog() const {
    // device-side choice: the unit's LEDs light together; channel 7 reads
    // LED 1, 6 LED 2, 5 LED 3, 100 dark.
    const bool lit = (u_.latch(0x407) & 0x03) == 0x03 && (u_.latch(0x413) & 0x40) &&
                     (u_.latch(0x00A) & 0x43) == 0x43;
    std::map<int, int> v;
    // LED index 0 reads on channel 7, index 1 on 6 and index 2 on 5. A step of 0 keeps a lit LED
    // at 100, the same as a dark one.
    for (int led = 0; led < 3; ++led)
        v[7 - led] = 100 + (lit ? ledStep_[led] : 0);
    return v;
}

uint8_t TapsSelfTest::read(uint32_t a) {
    const long off = TapsRegs::offset(a);
    if (off < 0) return 0;
    // The register read comes first because it may complete a conversion and set the done bit;
    // bits for which readBit() gives -1 keep that value.
    uint8_t v = a_.read(uint32_t(off), !noConvert_, adapterAnalog());
    for (int b = 0; b < 8; ++b) {
        const int bit = readBit(uint32_t(off), b);
        if (bit >= 0) v = uint8_t(bit ? v | 1 << b : v & ~(1 << b));
    }
    return v;
}

void TapsSelfTest::write(uint32_t a, uint8_t v) {
    const long off = TapsRegs::offset(a);
    if (off >= 0) a_.write(uint32_t(off), v);
}

uint8_t TapsSelfTest::unitRead(uint32_t a) {
    const long off = TapsRegs::offset(a);
    if (off < 0) return 0;
    // Conversions always complete on the unit: noconvert holds back only the adapter's.
    uint8_t v = u_.read(uint32_t(off), true, unitAnalog());
    for (int b = 0; b < 8; ++b) {
        const int bit = unitBit(uint32_t(off), b);
        if (bit >= 0) v = uint8_t(bit ? v | 1 << b : v & ~(1 << b));
    }
    return v;
}

void TapsSelfTest::unitWrite(uint32_t a, uint8_t v) {
    const long off = TapsRegs::offset(a);
    if (off >= 0) u_.write(uint32_t(off), v);
}

void TapsSelfTest::clock(std::vector<uint8_t>& out) {
    // Without the first-core board both bytes are 0; otherwise they are whole MHz and hundredths,
    // as verbBoardclock() stores them.
    out.push_back(board_ ? clock_[0] : 0);
    out.push_back(board_ ? clock_[1] : 0);
    // device-side choice: measuring takes the adapter out of its self-test state.
    selfTest_ = false;
}

// Gives -1 when no function is selected or a byte differs, 0 while the bytes are a true prefix,
// and the full length once complete. With function 2 selected, 00 FF gives 0 and 00 FF 00 19 gives
// 4.
long TapsSelfTest::versionLength(const uint8_t* p, size_t n) const {
    if (fn_ < 1 || fn_ > 5) return -1;
    const std::vector<uint8_t>& f = kForms[fn_ - 1].request;
    for (size_t i = 0; i < std::min(n, f.size()); ++i)
        if (p[i] != f[i]) return -1;
    return n < f.size() ? 0 : long(f.size());
}

void TapsSelfTest::version(const uint8_t* q, size_t, std::vector<uint8_t>& out) {
    // Call this only after versionLength() has given a positive result, since fn_ is used as an
    // index unchecked.
    const VersionForm& f = kForms[fn_ - 1];
    out.assign(q, q + 4);
    out.resize(f.reply, 0);
    if (f.text) {
        for (size_t i = 0; f.text[i] && 4 + i < out.size(); ++i)
            out[4 + i] = uint8_t(f.text[i]);
    } else {
        // The flash writer: "V" (22 + 0x40), 2.10, "b" (02 + 0x60).
        out[9] = 0x22;
        out[10] = 2;
        out[11] = 10;
        out[12] = 0x02;
    }
    fn_ = 0; // answered once per selection
}

// Both transfer forms have an 11-byte head: four header bytes, the subcommand, width, count and a
// four-byte address. A write adds its data, so width 1 and count 4 make 15; until the count has
// arrived the length is 0.
long TapsSelfTest::radioLength(const uint8_t* p, size_t n) {
    if (n < 5) return 0;
    switch (p[4]) {
    case 0x0A:
        return 11;
    case 0x0B:
        return n < 7 ? 0 : long(11 + radioData(p[5], p[6]));
    case 0xF1:
    case 0xF2:
        return 5;
    default:
        return -1;
    }
}

void TapsSelfTest::radio(const uint8_t* r, std::vector<uint8_t>& out) {
    out.assign(r, r + 5);
    const uint8_t sub = r[4];
    const size_t n = sub == 0x0A ? radioData(r[5], r[6]) : 0;
    if (!unit_) {
        // device-side choice: without the unit, FF after the header.
        const size_t len = sub == 0x0A ? 5 + n : sub == 0xF1 ? 9 : sub == 0xF2 ? 6 : 5;
        out.resize(len, 0xFF);
        return;
    }
    if (sub == 0x0A || sub == 0x0B) {
        const uint32_t a = le32(r + 7);
        const bool rom = r[5] == 0xFF;
        const size_t count = radioData(r[5], r[6]);
        for (size_t i = 0; i < count; ++i) {
            // EEPROM addresses wrap at 128, so address 0x80 reaches cell 0, whereas register
            // addresses go through the unit's own windows.
            const uint32_t at = a + uint32_t(i);
            if (sub == 0x0A) {
                out.push_back(rom ? eeprom_[at & 127] : unitRead(at));
            } else if (rom) {
                // The planted fault flips bit 0 only when both the value and the cell match: with
                // pattern 55 and index 10, writing 55 to cell 10 stores 54, while other values are
                // kept intact.
                const uint8_t v = r[11 + i];
                eeprom_[at & 127] =
                    int(v) == badPattern_ && int(at & 127) == badIndex_ ? uint8_t(v ^ 0x01) : v;
            } else {
                unitWrite(at, r[11 + i]);
            }
        }
        return;
    }
    if (sub == 0xF1)
        out.insert(out.end(), {uint8_t(supply_), uint8_t(supply_ >> 8), uint8_t(temp_), uint8_t(temp_ >> 8)});
    else if (sub == 0xF2)
        out.push_back(status_);
}

// The two numbers bound the arguments after the name. Names of two words move the arguments along
// by one, so radio handlers start at a[2].
const Verb<TapsSelfTest::VerbFn> TapsSelfTest::kVerbs[] = {
    {"ocdboard", "on|off", 0, kAnyWords, &TapsSelfTest::verbOcdboard},
    {"noconvert", "on|off", 0, kAnyWords, &TapsSelfTest::verbNoconvert},
    {"modesw", "1|2", 1, 1, &TapsSelfTest::verbModesw},
    {"powersw", "3|5|off|VOLTS", 1, 1, &TapsSelfTest::verbPowersw},
    {"analog", "CH VALUE [PASS]", 2, 3, &TapsSelfTest::verbAnalog},
    {"boardclock", "MHZ", 1, 1, &TapsSelfTest::verbBoardclock},
    {"stucknet", "loop|rxd|txd|hs|resetin|clkin 0|1|off", 2, 2, &TapsSelfTest::verbStucknet},
    {"stregs", "ADDR N", 2, 2, &TapsSelfTest::verbStregs},
    {"radio eeprom", "off", 1, 1, &TapsSelfTest::verbRadioEepromOff},
    {"radio eeprom", "PAT INDEX", 2, 2, &TapsSelfTest::verbRadioEeprom},
    {"radio status", "BITS", 1, 1, &TapsSelfTest::verbRadioStatus},
    {"radio led", "N STEP", 2, 2, &TapsSelfTest::verbRadioLed},
    {"radio temp", "WORD", 1, 1, &TapsSelfTest::verbRadioWord},
    {"radio supply", "WORD", 1, 1, &TapsSelfTest::verbRadioWord},
    {"radio eedump", "", 0, 0, &TapsSelfTest::verbRadioEedump},
    {"radio reg", "ADDR", 1, 1, &TapsSelfTest::verbRadioReg},
};

// radio on|off belongs to the adapter's local side.
std::string TapsSelfTest::control(const std::vector<std::string>& a) {
    const std::string own = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    if (!own.empty()) return own;
    // Unmatched radio commands end here with an error instead of being passed on to other models.
    if (a[0] != "radio" || a.size() < 2 || a[1] == "on" || a[1] == "off") return "";
    return "err bad radio command";
}

// The callers' table rows accept any number of words, so that a missing or extra argument gets
// this error text instead of falling through as unknown.
std::string TapsSelfTest::onOff(const std::vector<std::string>& a, bool& flag) {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return "err on|off";
    flag = a[1] == "on";
    return "ok";
}

std::string TapsSelfTest::verbOcdboard(const std::vector<std::string>& a) {
    return onOff(a, board_);
}

std::string TapsSelfTest::verbNoconvert(const std::vector<std::string>& a) {
    return onOff(a, noConvert_);
}

std::string TapsSelfTest::verbModesw(const std::vector<std::string>& a) {
    if (a[1] != "1" && a[1] != "2") return "";
    mode_ = a[1] == "1" ? 1 : 2;
    return "ok";
}

// The switch's positions, or the volts that the divider sees.
std::string TapsSelfTest::verbPowersw(const std::vector<std::string>& a) {
    const double v = a[1] == "off" ? 0.0
                     : a[1] == "3" ? 3.3
                     : a[1] == "5" ? 5.0
                                   : std::atof(a[1].c_str());
    // The divider scales by 91/650 and 1024 steps: 5 V gives 716.8, stored as 717, and 3.3 V gives
    // 473. Values above 1023 are stored and reported as they are but limited when converted.
    analog_[8] = int(std::lround(v * 91.0 * 1024.0 / 650.0));
    return "ok " + std::to_string(analog_[8]);
}

std::string TapsSelfTest::verbAnalog(const std::vector<std::string>& a) {
    const int ch = std::atoi(a[1].c_str()), value = std::atoi(a[2].c_str());
    // With a PASS only that conversion of the series is affected. Without one the standing value
    // changes and all the channel's per-pass values are dropped, as they would otherwise still win
    // over it.
    if (a.size() == 4) {
        a_.passes[{ch, std::atoi(a[3].c_str())}] = value;
        return "ok";
    }
    analog_[ch] = value;
    for (auto it = a_.passes.begin(); it != a_.passes.end();)
        it = it->first.first == ch ? a_.passes.erase(it) : std::next(it);
    return "ok";
}

std::string TapsSelfTest::verbBoardclock(const std::vector<std::string>& a) {
    // Rounding to hundredths before splitting avoids losing a step to the binary fraction: 9.83
    // becomes 983, then 9 and 83.
    const long hundredths = std::lround(std::atof(a[1].c_str()) * 100.0);
    clock_[0] = uint8_t(hundredths / 100);
    clock_[1] = uint8_t(hundredths % 100);
    return "ok";
}

std::string TapsSelfTest::verbStucknet(const std::vector<std::string>& a) {
    // These must match the names that loop() and readBit() hand to net(); a name missing here
    // can't be forced.
    static const char* const kNets[] = {"loop", "rxd", "txd", "hs", "resetin", "clkin"};
    if (std::find(std::begin(kNets), std::end(kNets), a[1]) == std::end(kNets))
        return "err unknown net";
    if (a[2] == "off")
        stuck_.erase(a[1]);
    else
        stuck_[a[1]] = a[2] == "1" ? 1 : 0;
    return "ok";
}

// The adapter's register file as latched (no nets, no conversions).
std::string TapsSelfTest::verbStregs(const std::vector<std::string>& a) {
    std::string s = "ok ";
    char b[3];
    // The cap is the size of the register file. Addresses outside both windows print as 00, so the
    // output keeps two digits per address.
    for (uint32_t i = 0; i < hexNum(a[2]) && i < 0x500; ++i) {
        const long off = TapsRegs::offset(hexNum(a[1]) + i);
        std::snprintf(b, sizeof b, "%02x", off < 0 ? 0 : a_.latch(uint32_t(off)));
        s += b;
    }
    return s;
}

std::string TapsSelfTest::verbRadioEepromOff(const std::vector<std::string>& a) {
    if (a[2] != "off") return "";
    // -1 can't equal a stored byte or a cell index, so it turns the fault off.
    badPattern_ = badIndex_ = -1;
    return "ok";
}

std::string TapsSelfTest::verbRadioEeprom(const std::vector<std::string>& a) {
    // The pattern is read as hex but the index as decimal.
    badPattern_ = int(hexNum(a[2]));
    badIndex_ = std::atoi(a[3].c_str());
    return "ok";
}

std::string TapsSelfTest::verbRadioStatus(const std::vector<std::string>& a) {
    status_ = uint8_t(hexNum(a[2]));
    return "ok";
}

std::string TapsSelfTest::verbRadioLed(const std::vector<std::string>& a) {
    const int led = std::atoi(a[2].c_str());
    if (led < 1 || led > 3) return "err led 1-3";
    // The step is added to the dark level of 100 only while all of the unit's LED outputs are on.
    ledStep_[led - 1] = std::atoi(a[3].c_str());
    return "ok";
}

// radio temp and radio supply.
std::string TapsSelfTest::verbRadioWord(const std::vector<std::string>& a) {
    (a[1] == "temp" ? temp_ : supply_) = uint16_t(std::atoi(a[2].c_str()));
    return "ok";
}

std::string TapsSelfTest::verbRadioEedump(const std::vector<std::string>&) {
    return hexReply(eeprom_, sizeof eeprom_);
}

std::string TapsSelfTest::verbRadioReg(const std::vector<std::string>& a) {
    const long off = TapsRegs::offset(hexNum(a[2]));
    if (off < 0) return "err not a register";
    char b[8];
    // Shows the raw latch, without the unit's nets and without completing a pending conversion.
    std::snprintf(b, sizeof b, "ok %02x", u_.latch(uint32_t(off)));
    return b;
}

} // namespace hwsim
