// The target's clock changes: the CPU clock, the debug-line settings for
// it, the routines at F07F0 and FFB00 that switch the clock and the line
// at once, and the suppression that keeps the CPU on its main clock while
// the program is stopped.
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_flash.h"
#include "ocdr_session.h"

#include <chrono>
#include <cstring>

using namespace ocdr;

namespace {

constexpr uint32_t kCkc = 0xFFFA4, kCss = 0xFFFA1, kF6 = 0xF00F6, kF7 = 0xF00F7;
constexpr uint32_t kStub = 0xF07F0, kWindow = 0xFFB00;
// 25 per mille is 2.5 %, and a difference of exactly that much is already refused.
constexpr uint32_t kTolerance = 25; // per mille

struct Clock {
    // Only stored and handed out here: clk_suppress does not test it, so the decision is the
    // caller's.
    bool suppress = true;
    uint8_t option = 0; // code-flash byte C1
    uint8_t sourceFlag = 0;
    uint32_t altHz = 1000000;
};
Clock g;

// Spins without sleeping, so the calling thread is busy for the whole time.
void waitMs(uint32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
    }
}

bool serialAdapter() {
    const uint16_t k = ocdr::exstate_kind();
    return k == OCDR_KIND_LTPX0 || k == OCDR_KIND_LTPX4;
}

bool readByte(uint32_t addr, uint8_t* v) {
    return (ocdr_resident() ? mon_read_resident(addr, 1, v) : mon_read(addr, 1, v)) != 0;
}

uint8_t restartValue(int kind) {
    return kind == 2 || kind == 3 ? 0x62 : 0x42;
}

// The 16-byte routine at F07F0: line stopped, FFFA4, reload, line again.
int routine(int kind, uint8_t c, uint16_t reload) {
    // The new reload value goes in, low byte first, while the line is stopped, so the line
    // restarts with the clock and the reload that belong together. A reload of 15 gives the bytes
    // 0F and 00.
    const uint8_t r[16] = {0xCE, 0x8C, 0x00,
                           0xCE, 0xA4, c,
                           0xCE, 0x8D, uint8_t(reload),
                           0xCE, 0x8E, uint8_t(reload >> 8),
                           0xCE, 0x8C, restartValue(kind),
                           0xD7};
    if (!mon_write(kStub, sizeof r, r) || !mon_runstub()) return 0;
    // The routine changes SFRs only: what the cache holds of the flash
    // stays true.
    kc_invalidate(2);
    // Of the kinds used here only 0 waits; kindOfSession gives it in communication mode 1.
    if (kind == 0 || kind == 1) waitMs(10);
    return 1;
}

// The 17-byte routine at FFB00 for F00F6 or F00F7, run behind a branch
// (the caller keeps the window's bytes).
int registerRoutine(int kind, uint8_t reg, uint8_t v, uint16_t reload) {
    // The register is given by its low byte, 0xF6 or 0xF7. The rest follows routine, with this
    // register write in place of the one to FFFA4.
    const uint8_t r[17] = {0xCE,
                           0x8C,
                           0x00,
                           0xCF,
                           reg,
                           0x00,
                           v,
                           0xCE,
                           0x8D,
                           uint8_t(reload),
                           0xCE,
                           0x8E,
                           uint8_t(reload >> 8),
                           0xCE,
                           0x8C,
                           restartValue(kind),
                           0xD7};
    // The last three bytes are kWindow, low byte first: 00 FB 0F for 0xFFB00. They must change
    // together with it.
    static const uint8_t kBranch[4] = {0xEC, 0x00, 0xFB, 0x0F};
    if (!mon_write(kWindow, sizeof r, r) || !mon_write(kStub, 4, kBranch) || !mon_runstub())
        return 0;
    kc_invalidate(2);
    if (kind == 0 || kind == 1) waitMs(10);
    return 1;
}

// The window's 17 bytes saved around a register change; they go back once
// the adapter runs at the new speed.
template <class Change> int keepingWindow(Change change) {
    // The size must match registerRoutine's 17 bytes. CHANGE sets the adapter's speed as its last
    // step, so the write back can reach the target only after it has succeeded.
    uint8_t saved[17];
    if (!mon_read(kWindow, sizeof saved, saved)) return 0;
    if (!change()) return 0;
    return mon_write(kWindow, sizeof saved, saved);
}

// Which path: true the monitor's own rate, false the fixed ratio.
bool monitorPath(int mode, const LineSetting& ms, const LineSetting& fs, bool sourceTest,
                 uint8_t c) {
    // Mode 1 forces the monitor's rate, and modes other than 0 and 1 the fixed ratio. Mode 0
    // decides by the session: communication mode 1 takes the monitor's rate, mode 2 only when it
    // is really faster. At 8 MHz that is 1000000 against 500000, so the monitor's rate wins; at 32
    // MHz both are 1000000 and the fixed ratio stays.
    if (mode == 1) return true;
    if (mode != 0 || !(sess_commodes() & 1)) return false;
    if (sess_commode() == 1) return true;
    if (sess_commode() != 2) return false;
    // With the source flag at 1 and bits 4 and 5 of the clock value both clear, the fixed ratio is
    // taken without comparing rates.
    if (sourceTest && !(g.sourceFlag != 1 || (c & 0x30))) return false;
    return ms.rate > fs.rate;
}

int kindOfSession() {
    return sess_commode() == 1 ? 0 : 2;
}

// The path chosen for clock F and the change carried out by RUN.
template <class Run> int changeFor(int mode, uint32_t f, uint8_t c, bool sourceTest, Run run) {
    LineSetting ms, fs;
    // Both settings are worked out before anything is written, so a clock of 0 or one without a
    // setting fails with the target unchanged.
    if (!clk_linesetting(f, &ms)) return 0;
    clk_fixedsetting(f, serialAdapter(), &fs);
    if (monitorPath(mode, ms, fs, sourceTest, c)) {
        // The target goes first, because its routine is still sent at the old speed; the adapter
        // follows only when that worked. The other order would cut the link before the routine
        // arrived.
        if (!run(kindOfSession(), ms.reload)) return 0;
        return adp_linkspeed(0, ms.prescaler, ms.divisor, nullptr);
    }
    if (!run(2, fs.reload)) return 0;
    return adp_linkspeed(0, 11, uint8_t(fs.divisor), nullptr);
}

int changeByRoutine(int mode, uint8_t ckc) {
    return clk_change(mode, ckc);
}
uint32_t cpuOf(uint8_t ckc) {
    return clk_cpu(ckc);
}

} // namespace

// Besides resetting the state this installs the four hooks through which the flash code asks for
// the CPU clock and its changes.
void ocdr_reset_clock() {
    g = Clock{};
    ocdr_flash_clock().cpu = cpuOf;
    ocdr_flash_clock().change = changeByRoutine;
    ocdr_flash_clock().change_f6 = ocdr::clk_change_f6;
    ocdr_flash_clock().change_f7 = ocdr::clk_change_f7;
}

namespace ocdr {

bool clk_linesetting(uint32_t f, LineSetting* s) {
    if (f == 0) return false;
    // Slow clocks use reload 3, a rate of f / 8, and look for the first prescaler that brings the
    // divisor within a byte. For 32768 Hz, 64000000 / 32768 is 1953, and three halvings give 244:
    // prescaler 3, divisor 244, rate 4096.
    if (f <= 500000) {
        for (uint8_t i = 0; i <= 10; ++i) {
            const uint32_t k = (64000000u / f) >> i;
            if (k <= 255) {
                *s = LineSetting{3, i, uint8_t(k), f / 8};
                return true;
            }
        }
        return false;
    }
    for (uint8_t i = 0; i <= 10; ++i) {
        uint32_t j = 4;
        // Passes over the ratios whose rate would be 1.025 MHz or more, so the search starts at
        // the fastest permitted one. At 32 MHz it stops at j = 16, a rate of 1000000.
        while (j < 320 && f / j / 2 >= 1000 * (1000 + kTolerance))
            ++j;
        for (; j <= 320; ++j) {
            const uint64_t r = f / j / 2;
            bool nextJ = false;
            // The adapter's rate a falls as k grows. The first k within tolerance is taken, and
            // once a is below r and out of tolerance a larger k could only be worse, so the next j
            // is tried. At 32 MHz k = 8 gives exactly 1000000, so the result is reload 15,
            // prescaler 0, divisor 8.
            for (uint32_t k = 4; k <= 255 && !nextJ; ++k) {
                const uint64_t a = (16000000u >> i) / k / 2;
                if (a == 0) break;
                if (a >= r) {
                    if ((a * 1000 - r * 1000) / a < kTolerance) {
                        *s = LineSetting{uint16_t(j - 1), i, uint8_t(k), uint32_t(r)};
                        return true;
                    }
                } else {
                    if (r && (r * 1000 - a * 1000) / r < kTolerance) {
                        *s = LineSetting{uint16_t(j - 1), i, uint8_t(k), uint32_t(r)};
                        return true;
                    }
                    nextJ = true;
                }
            }
        }
    }
    return false;
}

void clk_fixedsetting(uint32_t f, bool serial, LineSetting* s) {
    uint32_t p = serial ? 8 : 4;
    // The smallest ratio stands until it would exceed 1 MHz; then p is f divided by the unit,
    // rounded up. At 24 MHz without a serial adapter p is 6: reload 11, rate 1000000.
    if (f / 2 / (2 * p) > 1000000) {
        const uint32_t unit = serial ? 8000000 : 4000000;
        p = (f + unit - 1) / unit;
    }
    *s = LineSetting{uint16_t(2 * p - 1), 11, uint8_t(p), f / (4 * p)};
}

// Works out what the clock value c would give with the registers F00F6 and F00F7 as they now
// stand, so the result is true only until one of them changes.
uint32_t clk_cpu(uint8_t c) {
    uint32_t m = 0, sub = 0;
    clk_get(&m, &sub);
    uint32_t o = ocdr_flash_clock().oscHz;
    bool ignoreBit3 = false;
    if (chip_feature(2)) {
        uint8_t f6 = 0;
        readByte(kF6, &f6);
        if (f6 & 0x08) {
            o *= 5;
            // The fivefold clock is halved unless both option bits are set: 16 MHz gives 80 MHz
            // with them and 40 MHz otherwise.
            if ((g.option & 0x06) != 0x06) o /= 2;
        } else if (g.sourceFlag == 1) {
            o = g.altHz;
        }
        if (f6 & 0x02) {
            m /= 2;
            sub /= 2;
            o /= 2;
        }
    } else if (chip_feature(8)) {
        uint8_t f6 = 0, f7 = 0;
        readByte(kF6, &f6);
        readByte(kF7, &f7);
        if (g.option & 0x02) o /= 2;
        if (f6 & 0x08) {
            // Only m and o are multiplied, not sub. Each of the two F00F7 bits then halves once: 8
            // MHz times 6 is 48 MHz, and one bit makes it 24 MHz.
            const uint32_t x = (g.option & 0x04) ? 6 : 8;
            m *= x;
            o *= x;
            for (uint8_t bit : {uint8_t(0x10), uint8_t(0x20)})
                if (f7 & bit) {
                    m /= 2;
                    o /= 2;
                }
        }
        ignoreBit3 = true;
    }
    if (c & 0x80) return (c & 0x08) && !ignoreBit3 ? sub / 2 : sub;
    const uint32_t base = (c & 0x20) ? m : o;
    // Shifts above 5 count as 5: from 32 MHz a low field of 2 gives 8 MHz, and both 5 and 7 give 1
    // MHz.
    const uint32_t sh = (c & 7) < 5 ? (c & 7) : 5;
    return base >> sh;
}

int clk_change(int mode, uint8_t c) {
    // clk_cpu looks only at bits 7 and 5, so bits 6 and 4 are carried over to them first.
    // Otherwise 0x10 would be calculated from o when m is meant.
    if (c & 0x40) c |= 0x80;
    if (c & 0x10) c |= 0x20;
    const uint32_t f = clk_cpu(c);
    return changeFor(mode, f, c, true,
                     [c](int kind, uint16_t reload) { return routine(kind, c, reload); });
}

int clk_change_f6(uint8_t a) {
    uint8_t f6 = 0;
    if (!mon_read(kF6, 1, &f6)) return 0;
    uint8_t v = uint8_t(a | 0x08);
    const bool plain = !(f6 & 0x01) && !(f6 & 0x08);
    // Bit 3 survives only if A has bit 2 set and, when bits 0 and 3 of the register are both
    // clear, bit 0 as well. From a register of 0, 0x04 is written as 0x04 and 0x05 as 0x0D.
    if ((plain && (a & 5) != 5) || (!plain && !(a & 0x04))) v &= uint8_t(~0x08);
    uint8_t ckc = 0;
    if (!mon_read(kCkc, 1, &ckc)) return 0;
    return keepingWindow([&] {
        return changeFor(0, clk_cpu(ckc), ckc, false, [v](int kind, uint16_t reload) {
            return registerRoutine(kind, 0xF6, v, reload);
        });
    });
}

int clk_change_f7(uint8_t a) {
    uint8_t f70 = 0, f7 = 0;
    if (!mon_read(0xF0070, 1, &f70)) return 0;
    // Counts as success although nothing is changed.
    if (!(f70 & 0x02)) return 1;
    if (!mon_read(kF7, 1, &f7)) return 0;
    uint8_t used = a;
    // Bit 2 is kept only when bit 0 is set both in the register and in A. A register of 0 with A =
    // 0x05 gives 0x01.
    if ((f7 & 1) && !(a & 1))
        used = uint8_t(a & ~0x05);
    else if (!(f7 & 1))
        used = uint8_t(a & ~0x04);
    uint8_t written = used;
    if ((f7 & 5) == 1 && (a & 5) == 4) written &= uint8_t(~0x04);
    uint8_t ckc = 0;
    if (!mon_read(kCkc, 1, &ckc)) return 0;
    return keepingWindow([&] {
        return changeFor(0, clk_cpu(ckc), ckc, false, [written](int kind, uint16_t reload) {
            return registerRoutine(kind, 0xF7, written, reload);
        });
    });
}

// Writes the present clock value again so that the line settings are worked out afresh. The
// session's mode serves as clk_change's mode: 1 forces the monitor's rate, 2 the fixed ratio.
int clk_reapply() {
    uint8_t c = 0;
    return mon_read(kCkc, 1, &c) && clk_change(sess_commode(), c);
}

int clk_prepare_run() {
    // Communication mode 1 keeps its present line settings for the run.
    if (sess_commode() == 1) return 1;
    uint8_t c = 0;
    return mon_read(kCkc, 1, &c) && routine(2, c, 15) && adp_linkspeed(2, 0xFF, 0xFF, nullptr);
}

int32_t clk_suppress() {
    uint8_t r = 0, css = 0;
    ocdr_sfr_remembered(&r, &css);
    // Below 64 bits 6 and 7 are both clear, so the program was already on its main clock and
    // nothing is done.
    if (r < 64) return 0;
    // Bit 4 of the remembered clock value tells which stop bit of FFFA1 must be cleared before the
    // switch; only this first case needs the 200 ms.
    if ((r & 0x10) && (css & 0x80)) {
        const uint8_t v = uint8_t(css & ~0x80);
        if (!mon_write(kCss, 1, &v)) return kDrvNoCpuAnswer;
        waitMs(200);
    } else if (!(r & 0x10) && (css & 0x01)) {
        const uint8_t v = uint8_t(css & ~0x01);
        if (!mon_write(kCss, 1, &v)) return kDrvNoCpuAnswer;
    }
    uint8_t back = 0;
    // The mask drops bits 6 and 7, which selects the main clock: 0xC0 becomes 0x00. The read only
    // proves that the link works at the new speed; its value is not compared.
    if (!clk_change(sess_commode(), uint8_t(r & 0x3F)) || !mon_read(kCkc, 1, &back))
        return kDrvNoCpuAnswer;
    return 0;
}

int32_t clk_restore() {
    uint8_t want = 0, wantCss = 0, css = 0, ckc = 0;
    ocdr_sfr_remembered(&want, &wantCss);
    if (!mon_read(kCss, 1, &css)) return kDrvNoCpuAnswer;
    // FFFA1 goes back before the clock value, so that a clock it starts is running when the CPU is
    // switched to it. The waits apply only where a bit goes from 1 to 0.
    if (css != wantCss) {
        if (!mon_write(kCss, 1, &wantCss)) return kDrvNoCpuAnswer;
        if ((css & 0x80) && !(wantCss & 0x80))
            waitMs(200);
        else if ((css & 0x40) && !(wantCss & 0x40))
            waitMs(10);
    }
    if (!mon_read(kCkc, 1, &ckc)) return kDrvNoCpuAnswer;
    if (ckc != want && !clk_change(sess_commode(), want)) return kDrvNoCpuAnswer;
    return 0;
}

bool clk_suppressing() {
    return g.suppress;
}
void clk_setsuppressing(bool on) {
    g.suppress = on;
}
void clk_setoption(uint8_t c1) {
    g.option = c1;
}
void clk_setsource(uint8_t flag, uint32_t altHz) {
    g.sourceFlag = flag;
    // An alternative clock of 0 stands for the default of 1 MHz.
    g.altHz = altHz ? altHz : 1000000;
}

int32_t clk_checkparams(int unit) {
    if (sess_commode() != 1) return 0;
    const uint32_t n = unit == 272 ? 8 : 2;
    // Counted back from the end of the flash: with 0x10000 bytes the parameters start at 0xFFB2.
    const uint32_t at = mon_chip().flashSize - 78;
    uint8_t chip[8];
    if (!mon_read(at, n, chip)) return kDrvNoCpuAnswer;
    const uint8_t* want = mon_record() + 10;
    // Bytes 2 and 3 are not compared, even when eight are read.
    bool differ = chip[0] != want[0] || chip[1] != want[1];
    if (n == 8) differ = differ || std::memcmp(chip + 4, want + 4, 4) != 0;
    if (!differ) return 0;
    uint8_t ff[8];
    std::memset(ff, 0xFF, sizeof ff);
    // A difference sets all n bytes to FF, those not compared included; the wanted values are not
    // written here.
    return mem_flashwrite(at, n, ff, 0, true);
}

} // namespace ocdr
