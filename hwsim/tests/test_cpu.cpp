// The first-core CPU: a hand-assembled program through the adapter (RESUME,
// the run thread, an execution break, the monitor's view afterwards), and
// the other ways the CPU stops, on a chip of its own.
#include "chip0/cpu.h"
#include "chip0/monitor.h"
#include "link/board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace hwsim;

namespace {

// Runs small machine-code programs on the simulated CPU and checks registers, memory and the stop
// reason. Some tests go through a tapstick2 board: they poke code and a five-byte frame (X, A, PC
// low, PC high, PSW), point reg0 at the frame, resume with a 0x48 request and read the results
// with 0x49 requests. Others use Bench or a bare Chip0 and call the CPU or the monitor directly.
// The helper here also checks that the board's framing takes the whole request before handling it.
std::vector<uint8_t> request(std::unique_ptr<Board>& b, const std::vector<uint8_t>& r) {
    EXPECT_EQ(b->requestLength(r.data(), r.size()), r.size());
    std::vector<uint8_t> out;
    b->handle(r.data(), r.size(), out);
    return out;
}

// Two lowercase digits per byte, starting at index FROM. Callers pass 2 to drop the two leading
// reply bytes and compare only the data.
std::string hex(const std::vector<uint8_t>& v, size_t from = 0) {
    std::string s;
    char b[3];
    for (size_t i = from; i < v.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", v[i]);
        s += b;
    }
    return s;
}

// The program: a counted loop, CALL/RET, CALLT, PUSH/POP, bit operations,
// MULU, DIVUW and ADJBA; it ends at 0x022C.
const char kProgram[] = "EE1C00FE" // 0200 MOVW SP,#0FE00H
                        "100000"   // 0204 MOVW AX,#0
                        "A305"     // 0207 MOV B,#5
                        "0D03"     // 0209 ADD A,#3
                        "8BFC"     // 020B DBNZ B,$0209H
                        "9A0003"   // 020D CALL !0300H
                        "C1"       // 0210 CALLT [40H]
                        "B1"       // 0211 PUSH AX
                        "B2"       // 0212 POP BC
                        "3A20"     // 0213 SET1 0FE20H.3
                        "21"       // 0215 CLR1 CY
                        "713420"   // 0216 MOV1 CY,0FE20H.3
                        "A007"     // 0219 MOV X,#7
                        "A106"     // 021B MOV A,#6
                        "3188"     // 021D MULU X
                        "A205"     // 021F MOV C,#5
                        "3182"     // 0221 DIVUW C
                        "A119"     // 0223 MOV A,#19H
                        "0D28"     // 0225 ADD A,#28H
                        "6180"     // 0227 ADJBA
                        "9E30FE"   // 0229 MOV !0FE30H,A
                        "00";      // 022C NOP

} // namespace

// The expected bytes follow from the program. Adding 3 five times gives A=0F, stored at FE25 by
// the routine at 0300; the CALLT routine raises HL to 1. PUSH AX and POP BC copy 0F into B.
// 7*6=42, divided by 5, leaves X=08 and remainder C=02. 19H+28H=41H with a half carry, which ADJBA
// turns into 47H, stored at FE30. Calls and pushes balance, so SP is back at FE00 and the frame
// starts five bytes lower, at FDFB.
TEST(Cpu, ProgramRunsAfterResumeUntilTheExecutionBreak) {
    auto board = makeTapsBoard(BoardSpec{"tapstick2", {}});
    ASSERT_EQ(board->control({"poke", "0200", kProgram}), "ok");
    ASSERT_EQ(board->control({"poke", "0300", "0324FEAF"}), "ok");   // MOVW !0FE24H,AX; RET
    ASSERT_EQ(board->control({"poke", "0320", "86AF"}), "ok");       // INCW HL; RET
    ASSERT_EQ(board->control({"poke", "0040", "2003"}), "ok");       // the CALLT vector
    ASSERT_EQ(board->control({"poke", "f8cf", "002c02"}), "ok");     // execution break at 022C
    ASSERT_EQ(board->control({"poke", "fd00", "0000000200"}), "ok"); // frame: PC 0200, PSW 0
    ASSERT_EQ(board->control({"reg0", "fd00"}), "ok fd00");

    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x01, 0x48, 0, 0, 0, 0})), "000148");
    // The program runs on another thread, so the test waits for its end before comparing the
    // status and memory.
    EXPECT_EQ(board->control({"cpu", "wait"}), "ok");

    EXPECT_EQ(hex(request(board, {0x00, 0xFF, 0x00, 0x07})), "00ff00070201020232") << "stopped";
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x04, 0x3E})), "000100010f00")
        << "H, L, B and 0xFEDF";
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x02, 0x4B, 0x00})), "0001fbfd")
        << "register 0 is the frame's base";
    // The frame (X, A, PC 022C, PSW with AC) and the top of the stack.
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x05, 0x49, 0xFD, 0xFB, 0x05}), 2),
              "08472c0210");
    // C, B, E, D, L, H of bank 0 (B and H, L are in the context as well).
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x06, 0x49, 0xFE, 0xFA, 0x06}), 2),
              "020f00000100");
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x11, 0x49, 0xFE, 0x20, 0x11}), 2),
              "08000000000f0000000000000000000047");
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x01, 0x49, 0xF8, 0xD8, 0x01}), 2), "01")
        << "break status: the execution detector";
}

// The branch at 0204 goes back four bytes from 0206 to 0202, so the program loops until the BREAK
// request (00 FF 00 09). In the status reply the bytes after the four-byte head change from 01 02
// while running to 02 01 once stopped.
TEST(Cpu, StatusAnswersWhileTheProgramRunsAndBreakStopsIt) {
    auto board = makeTapsBoard(BoardSpec{"tapstick2", {}});
    ASSERT_EQ(board->control({"poke", "0200", "A1010D01FAFC"}), "ok"); // MOV A,#1; ADD A,#1; BR $-4
    ASSERT_EQ(board->control({"poke", "fe00", "0000000200"}), "ok");
    ASSERT_EQ(board->control({"reg0", "fe00"}), "ok fe00");
    request(board, {0x00, 0x01, 0x00, 0x01, 0x48, 0, 0, 0, 0});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hex(request(board, {0x00, 0xFF, 0x00, 0x07})), "00ff00070102020232");
    EXPECT_EQ(hex(request(board, {0x00, 0xFF, 0x00, 0x09})), "00ff0009");
    EXPECT_EQ(hex(request(board, {0x00, 0xFF, 0x00, 0x07})), "00ff00070201020232");
    // Resuming takes the five frame bytes off the stack and stopping puts them back. As the
    // program leaves SP alone, the new frame lies at FE00 again.
    const std::vector<uint8_t> frame =
        request(board, {0x00, 0x01, 0x00, 0x05, 0x49, 0xFE, 0x00, 0x05});
    ASSERT_EQ(frame.size(), 7u);
    // The reply has two leading bytes, then X and A, so the PC is at indexes 4 and 5, low byte
    // first.
    const unsigned pc = unsigned(frame[4] | frame[5] << 8);
    EXPECT_TRUE(pc == 0x0200 || pc == 0x0202 || pc == 0x0204)
        << std::hex << pc << ": in the program";
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x01, 0x49, 0xF8, 0xD8, 0x01}), 2), "00")
        << "a BREAK sets no status bit";
}

TEST(Cpu, HaltStandsByUntilBreak) {
    auto board = makeTapsBoard(BoardSpec{"tapstick2", {}});
    ASSERT_EQ(board->control({"poke", "0200", "00007110"}), "ok"); // NOP NOP HALT
    ASSERT_EQ(board->control({"poke", "fe00", "0000000200"}), "ok");
    ASSERT_EQ(board->control({"reg0", "fe00"}), "ok fe00");
    request(board, {0x00, 0x01, 0x00, 0x01, 0x48, 0, 0, 0, 0});
    // The run thread reaches the HALT; the CPU's PC says so.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The CPU counts as running even while halted, so the test polls the PC. HALT takes two bytes
    // at 0202, which makes 0204 the sign that it was executed. The assertion after the loop
    // catches a timeout.
    while (board->control({"cpu", "reg", "pc"}) != "ok 0204" &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(board->control({"cpu", "reg", "pc"}), "ok 0204");
    EXPECT_EQ(hex(request(board, {0x00, 0xFF, 0x00, 0x07})), "00ff00070102020232")
        << "standing by counts as running";
    // A halted CPU still belongs to the run in progress, so a second run is refused until the
    // break.
    EXPECT_EQ(board->control({"cpu", "run", "1"}), "err running");
    request(board, {0x00, 0xFF, 0x00, 0x09});
    EXPECT_EQ(hex(request(board, {0x00, 0xFF, 0x00, 0x07})), "00ff00070201020232");
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x05, 0x49, 0xFE, 0x00, 0x05}), 2),
              "0000040200")
        << "the frame holds the address after the HALT";
    EXPECT_EQ(hex(request(board, {0x00, 0x01, 0x00, 0x01, 0x49, 0xF8, 0xD8, 0x01}), 2), "00");
}

namespace {

// A chip with its CPU: the program at 0x0200, SP 0xFE00.
struct Bench {
    // Declared before cpu, which is built from it.
    Chip0 chip;
    Cpu cpu{chip};

    explicit Bench(const std::vector<uint8_t>& code) {
        for (size_t i = 0; i < code.size(); ++i)
            chip.mem[0x0200 + i] = code[i];
        chip.pc = 0x0200;
        chip.mem[0xFF1C] = 0x00;
        chip.mem[0xFF1D] = 0xFE;
    }
    // Executes at most N instructions under the CPU's lock and returns how many were executed,
    // fewer than N when the CPU stops or stands by.
    uint64_t run(uint64_t n) {
        auto lk = cpu.lock();
        return cpu.execute(n);
    }
    uint8_t status() const { return chip.mem[0xF8D8]; }
    // The PC the monitor saved in the frame.
    uint16_t savedPc() const {
        // reg0 is the frame's base; the PC follows X and A, low byte first. The casts keep the
        // addresses within 16 bits.
        return uint16_t(chip.mem[uint16_t(chip.reg0 + 2)] | chip.mem[uint16_t(chip.reg0 + 3)] << 8);
    }
};

} // namespace

// Each case starts a fresh chip at 0200 and must end in the monitor by itself. The access break
// takes its address from F8D2 and F8D3, data from F8D4, ignored bits from F8D5 and direction from
// F8D6. With data 50 and mask 0F, a read of 5A matches because only the high nibble counts.
TEST(Cpu, StopKinds) {
    const struct {
        const char* what;
        std::vector<uint8_t> code;
        std::vector<std::pair<uint16_t, uint8_t>> pokes;
        // An undefined byte is not counted, nor is an instruction that an execution break stops
        // at: NOP followed by 06 gives 1.
        uint64_t executed;
        uint8_t status;
        // Access, step and stack breaks save the address after the instruction that caused them.
        // Undefined bytes and execution breaks save the address of the instruction not executed.
        uint16_t savedPc;
    } cases[] = {
        {"access break on a write to 0xFE20, any data",
         {0xA1, 0x05, 0xF0, 0x20, 0xF2, 0x20, 0x00},
         {{0xF8D2, 0x20}, {0xF8D3, 0xFE}, {0xF8D5, 0xFF}, {0xF8D6, 0x02}},
         3,
         kBreakAccess,
         0x0206},
        {"access break on a read with its data",
         {0xF0, 0x20, 0xF0, 0x20, 0x00},
         {{0xFE20, 0x5A},
          {0xF8D2, 0x20},
          {0xF8D3, 0xFE},
          {0xF8D4, 0x50},
          {0xF8D5, 0x0F}, // the masked bits are not compared
          {0xF8D6, 0x01}},
         1,
         kBreakAccess,
         0x0202},
        {"access break, other data",
         {0xF0, 0x20, 0x06},
         {{0xFE20, 0x5A},
          {0xF8D2, 0x20},
          {0xF8D3, 0xFE},
          {0xF8D4, 0x5B},
          {0xF8D5, 0x00},
          {0xF8D6, 0x03}},
         1,
         kBreakUndefined,
         0x0202},
        {"one instruction", {0x00, 0x00}, {{0xF8D7, 0x01}}, 1, kBreakOneStep, 0x0201},
        {"stack pointer below the limit the program set",
         {0x89, 0x1C, 0x03, 0xDA, 0xF8, 0xB1, 0x00}, // MOVW AX,SP; MOVW !0F8DAH,AX; PUSH AX
         {},
         3,
         kBreakStack,
         0x0206},
        {"CALLT into the monitor", {0xFF}, {{0x007E, 0x00}, {0x007F, 0x01}}, 1, kBreakExec, 0x0100},
        {"CALLT below the monitor body",
         {0xFF},
         {{0x007E, 0x8E}, {0x008E, 0x06}},
         1,
         kBreakUndefined,
         0x008E},
        {"execution break, not on the first instruction",
         {0x00, 0x9B, 0x00, 0x02},
         {{0xF8CF, 0x00}, {0xF8D0, 0x00}, {0xF8D1, 0x02}},
         2,
         kBreakExec,
         0x0200},
        {"undefined byte", {0x00, 0x06}, {}, 1, kBreakUndefined, 0x0201},
        {"0xC0 runs as MOVW AX,AX", {0xC0, 0xD0, 0xE0, 0x71, 0x88}, {}, 3, kBreakUndefined, 0x0203},
        {"BRK and RETI",
         {0xBF, 0x06},
         {{0x003E, 0x00}, {0x003F, 0x03}, {0x0300, 0x8F}},
         2,
         kBreakUndefined,
         0x0201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b(c.code);
        // Applied after Bench has set up the code and SP, so a case can add vectors, break
        // settings and data before the run.
        for (const auto& [addr, v] : c.pokes)
            b.chip.mem[addr] = v;
        // The limit is far above any expected count, so a case that fails to stop shows up as a
        // wrong count.
        EXPECT_EQ(b.run(100), c.executed);
        EXPECT_FALSE(b.chip.running);
        EXPECT_EQ(b.status(), c.status);
        EXPECT_EQ(b.savedPc(), c.savedPc);
    }
}

// CALLT at 0201 first pushes its return address, 0202, at FDFE, and the monitor's frame goes below
// it: FE00-2-5=FDF9. The saved PC is the vector's target, 0120, not the return address.
TEST(Cpu, MonitorCalltLeavesTheReturnAddressAboveTheFrame) {
    Bench b({0x00, 0xFF});
    b.chip.mem[0x007E] = 0x20;
    b.chip.mem[0x007F] = 0x01;
    b.chip.mem[0xFF1E] = 0x82;
    EXPECT_EQ(b.run(10), 2u);
    EXPECT_EQ(b.chip.reg0, 0xFDF9) << "the return address, then the five frame bytes";
    EXPECT_EQ(b.chip.mem[0xFDFE], 0x02);
    EXPECT_EQ(b.chip.mem[0xFDFF], 0x02);
    EXPECT_EQ(b.savedPc(), 0x0120);
    EXPECT_EQ(b.chip.mem[0xFDFD], 0x82) << "PSW";
}

TEST(Cpu, HaltThenBreak) {
    Bench b({0x71, 0x00, 0x00});
    EXPECT_EQ(b.run(10), 1u);
    // run() has released its own lock by now; this one covers the direct calls to running() and
    // breakIn().
    auto lk = b.cpu.lock();
    EXPECT_TRUE(b.cpu.running()) << "STOP stands by";
    EXPECT_EQ(b.chip.pc, 0x0202);
    b.cpu.breakIn();
    EXPECT_FALSE(b.cpu.running());
    EXPECT_EQ(b.savedPc(), 0x0202);
    EXPECT_EQ(b.status(), 0);
}

TEST(Cpu, RegistersFollowTheBankAndResumeRestoresTheFrame) {
    auto board = makeTapsBoard(BoardSpec{"tapstick2", {}});
    // Bits 5 and 3 of PSW select the register bank, so 28 means bank 3. HL is at offset 6 of the
    // bank, low byte first, hence 34 12 at FEE6.
    EXPECT_EQ(board->control({"cpu", "reg", "psw", "28"}), "ok 0028");
    EXPECT_EQ(board->control({"cpu", "reg", "hl", "1234"}), "ok 1234");
    EXPECT_EQ(board->control({"peek", "fee6", "2"}), "ok 3412") << "bank 3 at 0xFEE0";
    EXPECT_EQ(board->control({"cpu", "reg", "sp", "fe00"}), "ok fe00");
    EXPECT_EQ(board->control({"cpu", "reg", "pc", "0200"}), "ok 0200");
    ASSERT_EQ(board->control({"poke", "0200", "A17F61D0"}), "ok"); // MOV A,#7FH; SEL RB0
    // MOV still writes A of bank 3, at FEE1. SEL RB0 then clears both bank bits, so PSW reads 0
    // and X comes from bank 0.
    EXPECT_EQ(board->control({"cpu", "run", "2"}), "ok 2 0204");
    EXPECT_EQ(board->control({"peek", "fee1", "1"}), "ok 7f");
    EXPECT_EQ(board->control({"cpu", "reg", "psw"}), "ok 0000");
    EXPECT_EQ(board->control({"cpu", "reg", "x"}), "ok 0000");

    Chip0 chip;
    chip.pc = 0x1234;
    chip.mem[0xFF1C] = 0x00;
    chip.mem[0xFF1D] = 0xFE;
    // Both bank bits are clear in 46, so the registers poked below, from FEF8 on, are the current
    // ones.
    chip.mem[0xFF1E] = 0x46;
    chip.mem[0xFEF8] = 0x11; // X
    chip.mem[0xFEF9] = 0x22; // A
    chip.mem[0xFEFB] = 0x33; // B
    chip.mem[0xFEFE] = 0x44; // L
    chip.mem[0xFEFF] = 0x55; // H
    chip.mem[0xFEDF] = 0x66;
    monitor_enter(chip);
    EXPECT_EQ(chip.reg0, 0xFDFB);
    EXPECT_EQ(chip.ctx[0], 0x55);
    EXPECT_EQ(chip.ctx[3], 0x66);
    // The live copies are wiped, so X, A, PSW and PC can only come back from the frame.
    chip.mem[0xFEF8] = chip.mem[0xFEF9] = chip.mem[0xFF1E] = 0;
    chip.pc = 0;
    // These differ from the saved context, which shows that H, B and FEDF are loaded from the
    // resume operands: H becomes A1, not the 55 saved on entry.
    const uint8_t ops[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    monitor_resume(chip, ops, 4);
    EXPECT_EQ(chip.pc, 0x1234);
    EXPECT_EQ(chip.mem[0xFF1E], 0x46);
    EXPECT_EQ(chip.mem[0xFEF8], 0x11);
    EXPECT_EQ(chip.mem[0xFEF9], 0x22);
    EXPECT_EQ(chip.mem[0xFF1C] | chip.mem[0xFF1D] << 8, 0xFE00);
    EXPECT_EQ(chip.mem[0xFEFF], 0xA1);
    EXPECT_EQ(chip.mem[0xFEFB], 0xA3);
    EXPECT_EQ(chip.mem[0xFEDF], 0xA4);
}
