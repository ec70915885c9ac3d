// The ZJQ0 tests after the connection: the test program downloaded through
// the chip's self-programming library, the break tests run on it, the
// flash erased again.
#include "app.h"

#include "selfprog.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

// The assembled test program (zjq0test/zjq0test.asm).
extern const uint8_t kChkZjq0Program[8192];

namespace {

constexpr uint32_t kProgramSize = sizeof kChkZjq0Program;
constexpr uint16_t kWorkReg = 0xFED0; // register 0, the work block's address
// The four addresses follow one another without a gap: 3 bytes of execution break, 5 of access
// break, 1 of step control, then the cause. A longer write to one would run into the next.
constexpr uint16_t kExecBreak = 0xF8CF, kAccessBreak = 0xF8D2, kStepCtl = 0xF8D7,
                   kCause = 0xF8D8;
constexpr uint8_t kRead = 1, kWrite = 2;
// One bit per cause. The tests compare the whole low nibble, so a stop that reports two causes at
// once fails.
constexpr uint8_t kCauseExec = 1, kCauseAccess = 2, kCauseStack = 4, kCauseStep = 8;

// The access-break table: written byte, compare byte, mask, expected cause.
struct AccessRow {
    uint8_t value, compare, mask, cause;
};
// Mask bits set to 1 are ignored in the comparison. 0xFF against 0x55 with mask 0xAA differs only
// in masked bits and gives an access break; 0x55 against 0x00 with mask 0xAA differs in unmasked
// bits, so the run goes on to the execution break, cause 1.
constexpr AccessRow kAccessRows[] = {
    {0x55, 0x55, 0x00, 2}, {0xAA, 0xAA, 0x00, 2}, {0x55, 0x00, 0x55, 2}, {0xAA, 0x00, 0xAA, 2},
    {0xFF, 0x55, 0xAA, 2}, {0xFF, 0xAA, 0x55, 2}, {0x55, 0x00, 0xAA, 1}, {0xAA, 0x00, 0x55, 1},
};

// The step test's stops and checked values.
constexpr uint16_t kStepStops[21] = {0x0443, 0x0446, 0x0449, 0x044C, 0x044E, 0x0451, 0x0454,
                                     0x0457, 0x045A, 0x045C, 0x045F, 0x0462, 0x0465, 0x0468,
                                     0x046A, 0x046D, 0x0470, 0x0473, 0x0476, 0x0479, 0x047C};
// The zeros at indexes 4, 9 and 14 belong to steps where StepAndRegisters reads no value and
// checks the stop address alone.
constexpr uint16_t kStepValues[21] = {0x0102, 0x0304, 0x0506, 0x0708, 0,      0x1112, 0x1314,
                                      0x1516, 0x1718, 0,      0x2122, 0x2324, 0x2526, 0x2728,
                                      0,      0x3132, 0x3334, 0x3536, 0x3738, 0x0040, 0x0080};

uint16_t le16(const uint8_t* b) {
    return uint16_t(b[0] | b[1] << 8);
}

} // namespace

// Takes m_flashKind and m_clockHz as they are now, so the connection must have set both before
// this is called.
ChkSelfProg CCheckerDlg::SelfProg() {
    return ChkSelfProg(
        m_cmd, [this](const std::string& t) { chkLog("%s", t.c_str()); }, m_flashKind, m_clockHz);
}

// Flash kind 3 first opens the self-programming register; then _FlashEnv.
bool CCheckerDlg::FlashEnv(ChkSelfProg& sp) {
    const uint8_t one = 1;
    if (m_flashKind == 3 && m_cmd.monWrite43(0xFF2B, 1, &one) != 1) return false;
    return sp.env() == 1;
}

// 128 bytes of the chip's flash at ADDR into OUT; the first step takes
// bytes 0-3 from _FlashWordRead and the rest from the monitor, from FROM on.
bool CCheckerDlg::ReadFlashStep(ChkSelfProg& sp, uint16_t addr, uint16_t from, uint8_t* out) {
    // Every step but the first is a plain monitor read; FROM matters only at address 0.
    if (addr != 0) return m_cmd.monRead44(addr, 128, out) == 1;
    uint8_t first[130] = {};
    if (sp.read(0, first) != 1) return false;
    std::memcpy(out, first, 4);
    if (m_cmd.monRead44(from, uint16_t(128 - from), first) != 1) return false;
    // With FROM 2 the monitor's bytes replace 2 and 3 of the word read, leaving only 0 and 1 from
    // it; with FROM 4 all four bytes of the word read stay.
    std::memcpy(out + from, first, size_t(128 - from));
    return true;
}

// Merges the chip's own low bytes into a copy of the program, skips the download when the flash
// already matches, and otherwise erases, writes, verifies and reads back. It also points register
// 0 at the work block, on which each later test run depends.
bool CCheckerDlg::chkZjq0Download() {
    uint8_t reg[2] = {};
    if (m_cmd.monitor(0x4C, {0x00, uint8_t(kWorkReg >> 8), uint8_t(kWorkReg)}, 1) != 1 ||
        m_cmd.monitor(0x4B, {0x00}, 2, reg) != 1)
        return false;
    // The address is sent high byte first but comes back low byte first, D0 FE.
    if (le16(reg) != kWorkReg) {
        chkLog("16bit SFR WRITE,16bit SFR READ,Data verify error:param=0x00\r\n");
        return false;
    }
    ChkSelfProg sp = SelfProg();
    if (!FlashEnv(sp)) return false;
    chkLog("Program Download: ");
    std::vector<uint8_t> prog(kChkZjq0Program, kChkZjq0Program + kProgramSize);
    // The chip keeps its own bytes 2-511 (vectors, option and security
    // bytes, the monitor's area), read whatever the comparison finds; from
    // 512 on the first difference ends it.
    bool same = true;
    uint8_t step[130] = {};
    // Steps below 512 run even after a difference, because their bytes must be merged into prog
    // before anything is erased.
    for (uint32_t at = 0; at < kProgramSize && (same || at < 512); at += 128) {
        if (!ReadFlashStep(sp, uint16_t(at), 2, step)) return false;
        if (at < 512) {
            const uint32_t from = at == 0 ? 2 : 0;
            std::memcpy(&prog[at + from], step + from, 128 - from);
            // Of the first 512 bytes only 0 and 1 can differ, since the rest has just been copied
            // from the chip.
            if (at == 0) same = std::memcmp(step, prog.data(), 2) == 0;
        } else {
            same = std::memcmp(step, &prog[at], 128) == 0;
        }
    }
    if (same) {
        chkLog("SKIP\r\n");
        return true;
    }
    const int blocks = m_flashKind == 2 || m_flashKind == 3 ? 8 : 4;
    for (int b = 0; b < blocks; ++b) {
        const int blank = sp.blankCheck(uint8_t(b));
        // A blank check of 0 is a failed command and 2 a block that is not blank; only the latter
        // is erased, so blank blocks are left as they are.
        if (blank == 0 || (blank == 2 && sp.erase(uint8_t(b)) != 1)) return false;
    }
    // Writes the merged copy, not the bare program, so the chip's own bytes 2 to 511 are put back
    // after the erase.
    for (uint32_t at = 0; at < kProgramSize; at += 64)
        if (sp.write(at, &prog[at], 64) != 1) return false;
    for (int b = 0; b < 4; ++b)
        if (sp.verify(uint8_t(b)) != 1) return false;
    for (uint32_t at = 0; at < kProgramSize; at += 128) {
        // FROM is 4 here, so bytes 0 to 3 are checked as _FlashWordRead returns them.
        if (!ReadFlashStep(sp, uint16_t(at), 4, step)) return false;
        if (std::memcmp(step, &prog[at], 128) != 0) {
            chkLog("Data Verify Error:adr=%04x-%04x\r\n", unsigned(at), unsigned(at + 127));
            return false;
        }
    }
    // A write and read back at 0xFE00, the address the second access tests work on.
    const uint8_t aa = 0xAA;
    uint8_t back = 0;
    if (m_cmd.monWrite4A(0xFE00, 1, &aa) != 1 || m_cmd.monRead49(0xFE00, 1, &back) != 1)
        return false;
    if (back != 0xAA) {
        chkLog("Write Memory,Read Memory,Data verify error:adr=0xFE00\r\n");
        return false;
    }
    chkLog("OK\r\n");
    uint8_t ver[2] = {};
    // After a fresh write the monitor mode is entered again and must answer a version request; a
    // skipped download keeps the session of the connection.
    return m_cmd.adapterMode(m_extended ? 0x63 : 0x23) >= 0 &&
           m_cmd.monitor(0x40, {}, 2, ver) == 1;
}

// Reads the block's address from register 0 each time instead of assuming kWorkReg. Words go low
// byte first: parameter 0x5500, routine 0x0360 and mode 2 become 00 55 60 03 02.
bool CCheckerDlg::chkSetWorkBlock(uint16_t param, uint16_t routine, uint8_t mode) {
    uint8_t reg[2] = {};
    if (m_cmd.monitor(0x4B, {0x00}, 2, reg) != 1) return false;
    const uint8_t block[5] = {uint8_t(param), uint8_t(param >> 8), uint8_t(routine),
                              uint8_t(routine >> 8), mode};
    return m_cmd.monWrite4A(le16(reg), 5, block) == 1;
}

// A leading zero byte, then the address low byte first: 0x020A is written as 00 0A 02.
bool CCheckerDlg::chkSetBreakAddress(uint16_t addr) {
    const uint8_t b[3] = {0x00, uint8_t(addr), uint8_t(addr >> 8)};
    return m_cmd.monWrite4A(kExecBreak, 3, b) == 1;
}

// Mask 0xFF ignores the value, so that an access to ADDR with any byte breaks; KIND is kRead or
// kWrite.
bool CCheckerDlg::chkSetAccessBreak(uint16_t addr, uint8_t compare, uint8_t mask, uint8_t kind) {
    const uint8_t b[5] = {uint8_t(addr), uint8_t(addr >> 8), compare, mask, kind};
    return m_cmd.monWrite4A(kAccessBreak, 5, b) == 1;
}

// OP goes both ways: its four bytes are sent with the run command and replaced by those read after
// the stop, so a caller that needs fixed start values must set them before every run. False means
// a failed command; a timeout returns true with cause 0 and OP unchanged.
bool CCheckerDlg::chkRunToBreak(uint8_t op[4], uint8_t* cause) {
    const uint8_t work = 0x11;
    if (m_cmd.monWrite4A(0xFEDF, 1, &work) != 1 ||
        m_cmd.monitor(0x48, {op[0], op[1], op[2], op[3]}, 1) != 1)
        return false;
    bool stopped = false;
    // Waits about a second at most, 100 polls 10 ms apart; state byte 0 is 2 when stopped.
    for (int i = 0; i < 100 && !stopped; ++i) {
        Sleep(10);
        uint8_t state[5] = {};
        if (m_cmd.adapter(0x07, nullptr, state) != 0) return false;
        stopped = state[0] == 2;
    }
    if (!stopped) {
        // The test fails with its own line after this one.
        chkLog("Break Timeout\r\n");
        *cause = 0;
        return true;
    }
    // The cause is read only after commands 0x3E and 0x3F have both succeeded.
    if (m_cmd.monitor(0x3E, {}, 4, op) != 1 || m_cmd.monitor(0x3F, {}, 1) != 1 ||
        m_cmd.monRead49(kCause, 1, cause) != 1)
        return false;
    *cause &= 0x0F;
    return true;
}

// The five bytes at register 0: parameter, stop address, mode.
bool CCheckerDlg::ReadWorkBlock(uint8_t block[5]) {
    uint8_t reg[2] = {};
    return m_cmd.monitor(0x4B, {0x00}, 2, reg) == 1 && m_cmd.monRead49(le16(reg), 5, block) == 1;
}

// Step control on: bit 0 set, bits 2 and 3 cleared; off: bits 0, 2, 3 cleared.
bool CCheckerDlg::StepControl(bool on) {
    uint8_t b = 0;
    if (m_cmd.monRead49(kStepCtl, 1, &b) != 1) return false;
    // 0x0D covers bits 0, 2 and 3 and the other bits are kept: 0xFF becomes 0xF3 for on and 0xF2
    // for off.
    b = uint8_t((b & ~0x0D) | (on ? 0x01 : 0x00));
    return m_cmd.monWrite4A(kStepCtl, 1, &b) == 1;
}

// Each test sets a break and a work block, runs, and compares the cause; the first failure ends
// the whole run. The order matters where a test relies on breaks and step control left by the one
// before.
bool CCheckerDlg::chkZjq0RunTest() {
    chkLog("Run Test: ");
    const bool fd = m_flashKind == 2 || m_flashKind == 3;
    if (m_flashKind == 1 || m_flashKind == 2) {
        if (m_cmd.monitor(0x45, {0x5C, 0x16}, 2) != 1 || m_cmd.monitor(0x3F, {}, 1) != 1)
            return false;
    }
    // IO false: a command failed and logged its own line; a test that fails
    // otherwise logs its failure line.
    bool io = true;
    uint8_t cause = 0, wb[5] = {};
    // IO is captured by reference and PASSED is evaluated before the call, so the line is judged
    // on the outcome of the test just run.
    auto fails = [&](bool passed, const char* line) {
        if (passed) return false;
        if (io) chkLog("%s", line);
        return true;
    };
    // A run that times out has cause 0.
    auto run = [&](uint8_t op[4], uint8_t want) {
        io = chkRunToBreak(op, &cause);
        return io && cause == want;
    };
    // After a stop, bytes 2 and 3 of the work block hold the stop address instead of the routine's
    // start.
    auto stopAt = [&](uint16_t addr) {
        io = ReadWorkBlock(wb);
        return io && le16(wb + 2) == addr;
    };

    {
        uint8_t op[4] = {};
        // The execution break at 0x020A catches a run in which the stack break stays out; its
        // cause 1 is not the wanted 4, so the test fails instead of running on.
        io = chkSetWorkBlock(0, 0x0200, 2) && chkSetBreakAddress(0x020A);
        if (fails(io && run(op, kCauseStack), "ERROR:SP Break Test\r\n")) return false;
    }
    if (fd) {
        uint8_t op[4] = {};
        io = chkSetBreakAddress(0x0440) && chkSetWorkBlock(0, 0x0400, 2) && StepControl(true);
        bool ok = io && run(op, kCauseStep);
        // Step control is switched off even after a wrong cause, and left alone only when a
        // command has already failed.
        io = io && StepControl(false);
        if (fails(ok && io, "ERROR:Step Break Test\r\n")) return false;
    }
    {
        // Routine start and break address; the run must stop for the execution break and exactly
        // at the second address.
        const uint16_t pairs[3][2] = {{0x0220, 0x0235}, {0x1550, 0x1555}, {0x1AA0, 0x1AAA}};
        uint8_t op[4] = {};
        bool ok = true;
        for (const auto& p : pairs) {
            io = chkSetWorkBlock(0, p[0], 2) && chkSetBreakAddress(p[1]);
            ok = io && run(op, kCauseExec) && stopAt(p[1]);
            if (!ok) break;
        }
        if (fails(ok, "ERROR:Execute Break Test1\r\n")) return false;
    }
    {
        // Bytes 0 and 1 are HL, high byte first, here 0xFFFB, the address being watched. The
        // execution break at 0x0355 ends a run that misses the access.
        uint8_t op[4] = {0xFF, 0xFB, 0x00, 0x00};
        io = chkSetAccessBreak(0xFFFB, 0x00, 0xFF, kRead) && chkSetBreakAddress(0x0355) &&
             chkSetWorkBlock(0, 0x0350, 2);
        if (fails(io && run(op, kCauseAccess), "ERROR:SFR Access Break Test\r\n")) return false;
    }
    // The first access tests: one run per address, stopped there with HL
    // holding it.
    auto accessAt = [&](uint8_t kind, uint16_t brk, uint16_t routine,
                        std::initializer_list<uint16_t> addrs) {
        uint8_t op[4] = {};
        // Break and work block are set once, so each later run goes on from the stop before it;
        // the order of the addresses must follow the routine's accesses.
        io = chkSetBreakAddress(brk) && chkSetWorkBlock(0, routine, 2);
        bool ok = io;
        for (uint16_t a : addrs) {
            if (!ok) break;
            io = chkSetAccessBreak(a, 0x00, 0xFF, kind);
            ok = io && run(op, kCauseAccess) && uint16_t(op[0] << 8 | op[1]) == a;
        }
        return ok;
    };
    // The second access tests: the table's rows at 0xFE00; a read finds the
    // row's byte there, a write takes it from the work block.
    auto accessRows = [&](uint8_t kind, uint16_t brk, uint16_t routine) {
        uint8_t op[4] = {};
        io = chkSetBreakAddress(brk);
        bool ok = io;
        for (const AccessRow& r : kAccessRows) {
            if (!ok) break;
            // A write row passes its byte in the parameter's high half, 0x55 as 0x5500. A read row
            // stores the byte at 0xFE00 first, before the access break is armed.
            io = (kind == kWrite || m_cmd.monWrite4A(0xFE00, 1, &r.value) == 1) &&
                 chkSetAccessBreak(0xFE00, r.compare, r.mask, kind) &&
                 chkSetWorkBlock(kind == kWrite ? uint16_t(r.value << 8) : 0, routine, 2);
            // Set again for every row because the run before has overwritten OP.
            op[0] = 0xFE;
            op[1] = 0x00;
            ok = io && run(op, r.cause);
        }
        return ok;
    };
    if (fails(accessAt(kRead, 0x030F, 0x0300, {0xFEAA, 0xFE55, 0xFE00}),
              "ERROR:Read Access Break Test1\r\n") ||
        fails(accessRows(kRead, 0x0355, 0x0350), "ERROR:Read Access Break Test2\r\n") ||
        fails(accessAt(kWrite, 0x032F, 0x0320, {0xFB00, 0xFC00, 0xFD00, 0xFE00, 0xFE55, 0xFEAA}),
              "ERROR:Write Access Break Test1\r\n") ||
        fails(accessRows(kWrite, 0x0365, 0x0360), "ERROR:Write Access Break Test2\r\n"))
        return false;
    if (!StepAndRegisters(io)) {
        if (io) chkLog("ERROR:Step Break Test\r\n");
        return false;
    }
    {
        const uint16_t starts[4] = {0x0000, 0x2000, 0x4000, 0x8000};
        uint8_t op[4] = {};
        bool ok = true;
        for (uint16_t s : starts) {
            // The same address serves as the routine's parameter and as the break, so the run
            // passes only if the routine at 0x0340 really arrives there.
            io = chkSetWorkBlock(s, 0x0340, 2) && chkSetBreakAddress(s);
            ok = io && run(op, kCauseExec) && stopAt(s);
            if (!ok) break;
        }
        if (fails(ok, "ERROR:Execute Break Test2\r\n")) return false;
    }
    chkLog("OK\r\n");
    return true;
}

// The registers cleared by the routine at 0x0400, then 21 single steps
// through 0x0440-0x047C. IO false when a command failed.
bool CCheckerDlg::StepAndRegisters(bool& io) {
    uint8_t op[4] = {}, cause = 0, wb[5] = {};
    // Starts at 0x0400 and must stop at 0x0440 with the registers cleared; the single steps below
    // continue from that stop.
    io = chkSetBreakAddress(0x0440) && chkSetWorkBlock(0, 0x0400, 2) &&
         chkRunToBreak(op, &cause);
    if (!io || cause != kCauseExec) return false;
    uint8_t regs[34] = {};
    io = m_cmd.monRead49(0xFEDE, 34, regs) == 1 && ReadWorkBlock(wb);
    if (!io) return false;
    // Index i stands for address 0xFEDE + i. Seven bytes are left to be replaced or checked
    // otherwise than by memory: index 1 is 0xFEDF, where chkRunToBreak writes 0x11, so its value
    // and three others come from OP and two more from the work block.
    regs[1] = op[3];
    regs[29] = op[2];
    regs[32] = op[1];
    regs[33] = op[0];
    regs[26] = wb[0];
    regs[27] = wb[1];
    for (uint8_t b : regs)
        if (b != 0) return false;
    // The execution break moves to 0x047D, just behind the last expected stop, so every stop on
    // the way must come from stepping.
    io = chkSetBreakAddress(0x047D) && StepControl(true);
    if (!io) return false;
    bool ok = true;
    for (int i = 0; i < 21 && ok; ++i) {
        io = chkRunToBreak(op, &cause);
        if (!io || cause != kCauseStep) return false;
        io = ReadWorkBlock(wb);
        if (!io) return false;
        // The stop address is checked at every step, also at those without a value.
        ok = le16(wb + 2) == kStepStops[i];
        uint16_t v = 0;
        uint8_t m[2] = {};
        // The 16-bit value at ADDR, low byte first.
        auto at = [&](uint16_t addr) {
            // A failed read shows in IO, which is tested before the value is compared.
            io = m_cmd.monRead49(addr, 2, m) == 1;
            return le16(m);
        };
        if (i == 0) {
            v = le16(wb);
        } else if (i == 1) {
            io = m_cmd.monRead49(0xFEFA, 1, m) == 1;
            // The low byte is in memory at 0xFEFA, the high byte comes from OP as in the register
            // check above.
            v = uint16_t(op[2] << 8 | m[0]);
        } else if (i == 2) {
            v = at(0xFEFC);
        } else if (i == 3) {
            v = uint16_t(op[0] << 8 | op[1]);
        } else if (i >= 5 && i <= 8) {
            // Steps 5 to 8 read 0xFEF0, 0xFEF2, 0xFEF4 and 0xFEF6.
            v = at(uint16_t(0xFEE6 + 2 * i));
        } else if (i >= 10 && i <= 13) {
            // Steps 10 to 13 read 0xFEE8 to 0xFEEE, two bytes further each time.
            v = at(uint16_t(0xFED4 + 2 * i));
        } else if (i >= 15 && i <= 18) {
            // Steps 15 to 18 read 0xFEE0 to 0xFEE6, below the range of the steps before.
            v = at(uint16_t(0xFEC2 + 2 * i));
        } else if (i == 19) {
            io = m_cmd.monRead49(0xFEDE, 1, m) == 1;
            v = m[0];
        } else if (i == 20) {
            v = op[3];
        }
        if (!io) return false;
        ok = ok && v == kStepValues[i];
    }
    // Reached also when a stop or value was wrong, so stepping does not stay on after a mismatch.
    io = StepControl(false);
    return ok && io;
}

// Sets up the self-programming library anew, reports the boot swap bit, then goes through all
// blocks of the chip and not just those of the test program.
bool CCheckerDlg::chkZjq0FlashErase() {
    ChkSelfProg sp = SelfProg();
    if (!FlashEnv(sp)) return false;
    uint8_t info[8] = {};
    if (sp.info(4, 0, info) != 1) return false;
    if (info[0] & 1) chkLog("Boot swap: %s\r\n", "ON");
    chkLog("Flash Erase:");
    if (sp.info(1, 0, info) != 1) return false;
    // A count of 0 stands for 256 blocks, as in chkZjq0Recover, but here a failed query ends the
    // erase instead of falling back to 256.
    const int blocks = info[5] ? info[5] : 256;
    for (int b = 0; b < blocks; ++b) {
        const int blank = sp.blankCheck(uint8_t(b));
        // Blocks that are already blank are passed over; a failed check or erase stops at that
        // block, before OK is logged.
        if (blank == 0 || (blank == 2 && sp.erase(uint8_t(b)) != 1)) return false;
    }
    chkLog(" OK\r\n");
    return true;
}
