// The instruction emulator on a fake access (flat memory, one register bank):
// edge cases of the operations, the access spaces, the stack order and its
// failures, and the decoder's lengths against the instruction-set tables.
#include "zjq0emu.h"

#include "zjq0_isa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace zjq0emu;

namespace {

// Flat memory; PSW at 0xFF1E and SP at 0xFF1C; registers X A C B E D L H.
// Every access but fetches and registers goes into the log; FAILON makes
// the access whose log text starts with it fail.
class FakeAccess : public Access {
  public:
    uint8_t mem[0x10000] = {};
    // The even index holds the low byte of each pair, so AX is reg[0] (X) plus reg[1] (A) shifted
    // up by eight. readReg, writeReg and settings rely on this order.
    uint8_t reg[8] = {};
    std::vector<std::string> log;
    // Empty lets all accesses through. The words "reg" and "fetch" match no log text; they are
    // tested directly in the register methods and in readByte.
    std::string failOn;
    // Set once a register id names another bank field than 31 and not cleared afterwards, so a
    // test can look at it after the step.
    bool badBank = false;

    uint16_t sp() const { return uint16_t(mem[kSpAddr] | mem[kSpAddr + 1] << 8); }
    void setSp(uint16_t v) {
        mem[kSpAddr] = uint8_t(v);
        mem[kSpAddr + 1] = uint8_t(v >> 8);
    }

    bool readBit(uint16_t addr, unsigned bit, uint8_t& v, unsigned space) override {
        if (!note("Rb %04X.%u/%u", addr, bit, space)) return false;
        v = (mem[addr] >> bit) & 1;
        return true;
    }
    bool readByte(uint16_t addr, uint8_t& v, unsigned space) override {
        // A fetch skips note(), so it leaves no log entry and a FAILON such as "R1" can't stop it;
        // only the exact word "fetch" does.
        if (space != kSpaceFetch && !note("R1 %04X/%u", addr, space)) return false;
        if (space == kSpaceFetch && failOn == "fetch") return false;
        v = mem[addr];
        return true;
    }
    bool readWord(uint16_t addr, uint16_t& v, unsigned space) override {
        if (!note("R2 %04X/%u", addr, space)) return false;
        // The address of the high byte wraps at 16 bits: a word at FFFF takes its high byte from
        // 0000 instead of reading past the array.
        v = uint16_t(mem[addr] | mem[uint16_t(addr + 1)] << 8);
        return true;
    }
    bool writeBit(uint16_t addr, unsigned bit, uint8_t v, unsigned space) override {
        if (!note("Wb %04X.%u=%u/%u", addr, bit, v, space)) return false;
        // The bit is cleared first and then set if V is nonzero, so the neighbouring bits survive.
        // The old byte is taken straight from mem, hence a bit write logs one Wb entry and no
        // read.
        mem[addr] = uint8_t((mem[addr] & ~(1u << bit)) | (v ? 1u << bit : 0));
        return true;
    }
    bool writeByte(uint16_t addr, uint8_t v, unsigned space) override {
        if (!note("W1 %04X=%02X/%u", addr, v, space)) return false;
        mem[addr] = v;
        return true;
    }
    bool writeWord(uint16_t addr, uint16_t v, unsigned space) override {
        if (!note("W2 %04X=%04X/%u", addr, v, space)) return false;
        mem[addr] = uint8_t(v);
        mem[uint16_t(addr + 1)] = uint8_t(v >> 8);
        return true;
    }
    bool readReg(uint16_t id, uint16_t& v) override {
        // The top five bits of an id are the bank field and the low eleven the register: F801 is
        // field 31, register 1 (A), and F900 is field 31, register 256 (AX).
        if ((id >> 11) != 31) badBank = true;
        const unsigned r = id & 0x7FF;
        if (r < 8) {
            v = reg[r];
        } else {
            // Unsigned subtraction lets one check cover both sides: ids 8 to 255 wrap to huge
            // values, and those above 259 give more than 3, so both are refused.
            const unsigned p = r - 256;
            if (p > 3) return false;
            v = uint16_t(reg[2 * p] | reg[2 * p + 1] << 8);
        }
        // V is already filled in when this reports a failure, so the caller has to go by the
        // return value and not by V.
        return failOn != "reg";
    }
    bool writeReg(uint16_t id, uint16_t v) override {
        if ((id >> 11) != 31) badBank = true;
        // The failure comes before any store, so a refused write leaves the registers as they
        // were.
        if (failOn == "reg") return false;
        const unsigned r = id & 0x7FF;
        if (r < 8) {
            reg[r] = uint8_t(v);
            return true;
        }
        const unsigned p = r - 256;
        if (p > 3) return false;
        reg[2 * p] = uint8_t(v);
        reg[2 * p + 1] = uint8_t(v >> 8);
        return true;
    }
    bool stackPointer(uint16_t& v) override {
        // Logged as "sp" and not as a word read of FF1C, so the log tells a stack operation from
        // an instruction that reads SP as data.
        if (!note("sp")) return false;
        v = sp();
        return true;
    }
    bool moveStack(uint16_t v) override {
        // A refused move returns before setSp, so SP keeps its old value; the failure cases of the
        // stack test check that.
        if (!note("move %04X", v)) return false;
        setSp(v);
        return true;
    }

  private:
    template <typename... T> bool note(const char* fmt, T... args) {
        char b[64];
        std::snprintf(b, sizeof b, fmt, args...);
        log.push_back(b);
        // The entry is pushed before the test, so a failed access is still the last line of the
        // log. The empty check is needed because comparing zero characters counts as equal and
        // would fail everything. "W2" fails the first word write, whatever its address.
        return failOn.empty() || log.back().compare(0, failOn.size(), failOn) != 0;
    }
};

// Register and memory settings as text: "A=01 PSW=10 SP=FE00 PC=0200
// AX=1234 M[FE20]=34", numbers in hex.
int regIndex(const std::string& k) {
    // The order must match reg[], since the index found here is used on it directly.
    static const char* const names[8] = {"X", "A", "C", "B", "E", "D", "L", "H"};
    for (int i = 0; i < 8; ++i)
        if (k == names[i]) return i;
    return -1;
}
int pairIndex(const std::string& k) {
    // Pair i covers reg[2 * i] (low) and reg[2 * i + 1] (high), the same numbering that readReg
    // gets from ids 256 to 259.
    static const char* const names[4] = {"AX", "BC", "DE", "HL"};
    for (int i = 0; i < 4; ++i)
        if (k == names[i]) return i;
    return -1;
}

// Applies (or, with CHECK, compares) the settings; PC is the emulator's.
void settings(FakeAccess& f, uint16_t& pc, const std::string& text, bool check) {
    std::istringstream in(text);
    std::string item;
    // Items are split at white space, so an empty text sets or compares nothing, and a setting
    // must not contain a space.
    while (in >> item) {
        const size_t eq = item.find('=');
        // A fatal assertion returns from this function only, which is why it has to be void; the
        // calling test goes on.
        ASSERT_NE(eq, std::string::npos) << item;
        const std::string k = item.substr(0, eq);
        const unsigned v = unsigned(std::strtoul(item.c_str() + eq + 1, nullptr, 16));
        unsigned have = 0;
        if (regIndex(k) >= 0) {
            if (!check) f.reg[regIndex(k)] = uint8_t(v);
            have = f.reg[regIndex(k)];
        } else if (pairIndex(k) >= 0) {
            const int p = pairIndex(k);
            if (!check) {
                // Low byte first: AX=1234 puts 34 in X and 12 in A.
                f.reg[2 * p] = uint8_t(v);
                f.reg[2 * p + 1] = uint8_t(v >> 8);
            }
            have = unsigned(f.reg[2 * p] | f.reg[2 * p + 1] << 8);
        } else if (k == "PSW") {
            if (!check) f.mem[kPswAddr] = uint8_t(v);
            have = f.mem[kPswAddr];
        } else if (k == "SP") {
            if (!check) f.setSp(uint16_t(v));
            have = f.sp();
        } else if (k == "PC") {
            if (!check) pc = uint16_t(v);
            have = pc;
        } else if (k.size() > 3 && k.compare(0, 2, "M[") == 0) {
            // The number parse stops at the closing bracket, and the mask keeps the index inside
            // mem.
            const unsigned a = unsigned(std::strtoul(k.c_str() + 2, nullptr, 16)) & 0xFFFF;
            if (!check) f.mem[a] = uint8_t(v);
            have = f.mem[a];
        } else {
            FAIL() << "unknown setting " << k;
        }
        if (check) {
            // V is not cut to the size of the target here, so an expected value that is too wide,
            // such as A=100, fails. The expectation is not fatal, so the remaining items are still
            // compared.
            EXPECT_EQ(have, v) << k;
        }
    }
}

// One instruction on a fresh machine: memory and registers start at zero, so whatever a test
// doesn't set is 0. The member f must stay declared before emu, which is constructed from it.
struct Stepper {
    FakeAccess f;
    Emulator emu{f};
    Result result = Result::Done;

    // Puts CODE at PC (default 0x0100), applies BEFORE, steps once.
    void step(const std::vector<uint8_t>& code, const std::string& before) {
        uint16_t pc = 0x0100;
        // This has to run before the code is placed, as a PC item moves the place. It writes the
        // arrays directly, so a FAILON set earlier can't hit the preparation.
        settings(f, pc, before, false);
        // Code bytes go in last and win over an M[] setting at the same address; the address wraps
        // at 16 bits like the PC.
        for (size_t i = 0; i < code.size(); ++i)
            f.mem[uint16_t(pc + i)] = code[i];
        f.log.clear();
        emu.setPc(pc);
        result = emu.step();
    }
    void expect(const std::string& after) {
        // The comparison works on a copy of the PC. Without a PC item in AFTER, the PC isn't
        // checked.
        uint16_t pc = emu.pc();
        settings(f, pc, after, true);
    }
};

// Both texts use the notation of settings(). AFTER names just the values that matter to the case;
// others are not compared.
struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* before;
    const char* after;
};

} // namespace

// In the PSW values 40 is zero, 10 the half carry and 01 the carry, so 51 is all three. INC A from
// FF gives 51 only because the carry was set before: INC leaves it alone. In SEL RB2 the bank bits
// are 20 and 08, and 4B becomes 63 with the other bits kept.
TEST(Emulator, OperationsAndFlags) {
    // Some worked results: ROR4 moves A's low digit 2 into the top of 34 and the 4 into A, giving
    // 23 and 14. ADJBA adds 66 to 9A and wraps to 00 with carry. DBNZ decrements first, so B=00
    // becomes FF and branches to 0102 + 5 = 0107. The odd word address FE21 takes its low byte
    // from FE21 and its high byte from FE20. CALLT C5 reads its target from 0044. BRK stores PSW
    // at FDFF, then the return address 0201 below it.
    const Case cases[] = {
        {"ADD A,#0F", {0x0D, 0x0F}, "A=01 PSW=00", "A=10 PSW=10 PC=0102"},
        {"SUB A,#1 from 0", {0x1D, 0x01}, "A=00 PSW=00", "A=FF PSW=11"},
        {"CMP keeps A", {0x4D, 0x05}, "A=03 PSW=40", "A=03 PSW=11"},
        {"XOR A,#5 keeps CY and AC", {0x7D, 0x05}, "A=05 PSW=11", "A=00 PSW=51"},
        {"ADDC with CY", {0x2D, 0x0F}, "A=F0 PSW=01", "A=00 PSW=51"},
        {"SUBC with CY", {0x3D, 0x00}, "A=00 PSW=01", "A=FF PSW=11"},
        {"ADD A,saddr leaves saddr", {0x0E, 0x20}, "A=01 M[FE20]=02 PSW=00", "A=03 M[FE20]=02"},
        {"SUB saddr,#byte", {0x98, 0x30, 0x01}, "M[FE30]=10 PSW=00", "M[FE30]=0F PSW=10"},
        {"CMP saddr,#byte writes nothing", {0xC8, 0x30, 0x11}, "M[FE30]=10", "M[FE30]=10 PSW=11"},
        {"SUB r,A", {0x61, 0x12}, "A=01 C=05 PSW=00", "A=01 C=04 PSW=00"},
        {"AND A,r", {0x61, 0x5B}, "A=F0 B=3C PSW=00", "A=30 B=3C"},
        {"INC A from FF", {0x41}, "A=FF PSW=01", "A=00 PSW=51"},
        {"DEC B from 10", {0x53}, "B=10 PSW=41", "B=0F PSW=11"},
        {"INC saddr", {0x81, 0x22}, "M[FE22]=0F PSW=00", "M[FE22]=10 PSW=10"},
        {"INCW HL wraps", {0x86}, "HL=FFFF PSW=00", "HL=0000 PSW=00"},
        {"ADDW carries", {0xCA, 0x01, 0x00}, "AX=FFFF PSW=00", "AX=0000 PSW=51"},
        {"CMPW keeps AX", {0xEA, 0x00, 0x10}, "AX=0FFF PSW=00", "AX=0FFF PSW=01"},
        {"ROR A,1", {0x24}, "A=01 PSW=00", "A=80 PSW=01"},
        {"RORC A,1", {0x25}, "A=01 PSW=00", "A=00 PSW=01"},
        {"ROL A,1", {0x26}, "A=80 PSW=00", "A=01 PSW=01"},
        {"ROLC A,1", {0x27}, "A=80 PSW=00", "A=00 PSW=01"},
        {"ROR4 [HL]", {0x31, 0x90}, "A=12 HL=FE40 M[FE40]=34", "A=14 M[FE40]=23"},
        {"ROL4 [HL]", {0x31, 0x80}, "A=12 HL=FE40 M[FE40]=34", "A=13 M[FE40]=42"},
        {"MULU X", {0x31, 0x88}, "A=10 X=20", "AX=0200"},
        {"DIVUW C", {0x31, 0x82}, "AX=1234 C=10", "AX=0123 C=04"},
        {"DIVUW C by 0", {0x31, 0x82}, "AX=1234 C=00", "AX=FFFF C=34"},
        {"ADJBA 9A", {0x61, 0x80}, "A=9A PSW=00", "A=00 PSW=51"},
        {"ADJBA with AC", {0x61, 0x80}, "A=12 PSW=10", "A=18 PSW=10"},
        {"ADJBA high digit", {0x61, 0x80}, "A=A2 PSW=00", "A=02 PSW=01"},
        {"ADJBS with AC", {0x61, 0x90}, "A=1F PSW=10", "A=19 PSW=10"},
        {"SEL RB2", {0x61, 0xF0}, "PSW=4B", "PSW=63"},
        {"DBNZ B from 1", {0x8B, 0x05}, "B=01", "B=00 PC=0102"},
        {"DBNZ B from 0", {0x8B, 0x05}, "B=00", "B=FF PC=0107"},
        {"DBNZ saddr", {0x04, 0x20, 0xFD}, "M[FE20]=02", "M[FE20]=01 PC=0100"},
        {"BTCLR A.3 set", {0x31, 0x3D, 0x10}, "A=0F", "A=07 PC=0113"},
        {"BTCLR A.3 clear", {0x31, 0x3D, 0x10}, "A=07", "A=07 PC=0103"},
        {"BT saddr.bit", {0xAC, 0x20, 0x02}, "M[FE20]=04", "PC=0105"},
        {"BF sfr.bit", {0x31, 0x17, 0x10, 0x02}, "M[FF10]=00", "PC=0106"},
        {"BT saddr.bit, the 31 form", {0x31, 0x22, 0x20, 0x02}, "M[FE20]=04", "PC=0106"},
        {"BZ back", {0xAD, 0xFE}, "PSW=40", "PC=0100"},
        {"BR AX", {0x31, 0x98}, "AX=4321", "PC=4321"},
        {"MOVW AX,!FE21 swaps", {0x02, 0x21, 0xFE}, "M[FE20]=34 M[FE21]=12", "AX=3412"},
        {"MOVW !FE21,AX swaps", {0x03, 0x21, 0xFE}, "AX=1234", "M[FE20]=12 M[FE21]=34"},
        {"MOVW saddrp,#word", {0xEE, 0x30, 0x34, 0x12}, "", "M[FE30]=34 M[FE31]=12"},
        {"XCHW AX,DE", {0xE4}, "AX=1111 DE=2222", "AX=2222 DE=1111"},
        {"XCH A,[HL+byte]", {0xDE, 0x02}, "A=01 HL=FE40 M[FE42]=02", "A=02 M[FE42]=01"},
        {"MOV A,[HL+C]", {0xAA}, "HL=FE40 C=05 M[FE45]=77", "A=77"},
        {"SUB A,[HL+B]", {0x31, 0x1B}, "A=09 HL=FE40 B=01 M[FE41]=02", "A=07"},
        {"MOV1 CY,A.7", {0x61, 0xFC}, "A=80 PSW=00", "PSW=01"},
        {"XOR1 CY,[HL].2", {0x71, 0xA7}, "HL=FE40 M[FE40]=04 PSW=01", "PSW=00"},
        {"SET1 [HL].1", {0x71, 0x92}, "HL=FE40 M[FE40]=00", "M[FE40]=02"},
        {"MOV1 sfr.bit,CY", {0x71, 0x39, 0x10}, "M[FF10]=00 PSW=01", "M[FF10]=08"},
        {"CLR1 saddr.bit by s itself", {0x71, 0x23, 0x00}, "M[FE23]=FF", "M[FE23]=FB PC=0103"},
        {"EI", {0x7A, 0x1E}, "PSW=00", "PSW=80"},
        {"NOT1 CY", {0x01}, "PSW=40", "PSW=41"},
        {"HALT runs as nothing", {0x71, 0x10}, "", "PC=0102"},
        {"no-effect 71 08", {0x71, 0x08, 0x55}, "", "PC=0103"},
        {"CALL", {0x9A, 0x00, 0x30}, "SP=FE00", "PC=3000 SP=FDFE M[FDFE]=03 M[FDFF]=01"},
        {"CALLF", {0x3C, 0x21}, "SP=FE00", "PC=0B21 SP=FDFE M[FDFE]=02"},
        {"CALLT", {0xC5}, "SP=FE00 M[0044]=34 M[0045]=12", "PC=1234 M[FDFE]=01 M[FDFF]=01"},
        {"RET", {0xAF}, "SP=FDFE M[FDFE]=34 M[FDFF]=12", "PC=1234 SP=FE00"},
        {"RETI", {0x8F}, "SP=FDFD M[FDFD]=34 M[FDFE]=12 M[FDFF]=83", "PC=1234 SP=FE00 PSW=83"},
        {"PUSH PSW", {0x22}, "SP=FE00 PSW=45", "SP=FDFF M[FDFF]=45"},
        {"POP HL", {0xB6}, "SP=FDFE M[FDFE]=34 M[FDFF]=12", "HL=1234 SP=FE00"},
        {"BRK at 0200",
         {0xBF},
         "PC=0200 SP=FE00 PSW=82 M[003E]=78 M[003F]=56",
         "PC=5678 PSW=02 SP=FDFD M[FDFF]=82 M[FDFD]=01 M[FDFE]=02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stepper r;
        r.step(c.code, c.before);
        EXPECT_EQ(r.result, Result::Done);
        // A one-byte code has no second byte to pass, so 0 stands in for it.
        EXPECT_EQ(r.emu.length(), instructionLength(c.code[0], c.code.size() > 1 ? c.code[1] : 0));
        r.expect(c.after);
        EXPECT_FALSE(r.f.badBank) << "registers go by the current bank";
    }
}

TEST(Emulator, RefusedForms) {
    // Five of these, C0, D0, E0, 61 81 and 31 81, are also among LengthSweep's exceptions with
    // length 0.
    for (const std::vector<uint8_t>& code : std::vector<std::vector<uint8_t>>{
             {0xC0}, {0xD0}, {0xE0}, {0x06}, {0x61, 0x81}, {0x71, 0x88}, {0x31, 0x81, 0x20}}) {
        Stepper r;
        r.step(code, "AX=1234");
        EXPECT_EQ(r.result, Result::NotEmulated) << std::hex << int(code[0]);
        // Fetches and register accesses are not logged, so an empty log means no data or stack
        // access took place.
        EXPECT_TRUE(r.f.log.empty()) << "nothing was touched";
    }
}

// Each instruction's accesses, fetches and registers aside.
TEST(Emulator, AccessSpaces) {
    // The number after the slash is the access space: 0 for plain memory, 16 for special function
    // registers, 17 for PSW and 18 for SP. It depends on the instruction form as well as the
    // address: FF1E is 17 through saddr but 16 through sfr, and the word write to FF1C is 18 from
    // AX but 16 from an immediate.
    const struct {
        const char* what;
        std::vector<uint8_t> code;
        const char* log;
    } cases[] = {
        {"MOV A,PSW", {0xF0, 0x1E}, "R1 FF1E/17"},
        {"MOV A,saddr FF1C", {0xF0, 0x1C}, "R1 FF1C/18"},
        {"MOV A,saddr FF10", {0xF0, 0x10}, "R1 FF10/16"},
        {"MOV A,saddr FE20", {0xF0, 0x20}, "R1 FE20/0"},
        {"MOV A,sfr FF1E", {0xF4, 0x1E}, "R1 FF1E/16"},
        {"MOVW AX,SP", {0x89, 0x1C}, "R2 FF1C/18"},
        {"MOVW AX,sfrp SP", {0xA9, 0x1C}, "R2 FF1C/18"},
        {"MOVW sfrp,AX SP", {0xB9, 0x1C}, "W2 FF1C=1234/18"},
        {"MOVW sfrp,#word SP", {0xFE, 0x1C, 0x00, 0xFE}, "W2 FF1C=FE00/16"},
        {"MOVW SP,#word", {0xEE, 0x1C, 0x00, 0xFE}, "W2 FF1C=FE00/18"},
        {"MOV A,!FF10", {0x8E, 0x10, 0xFF}, "R1 FF10/16"},
        {"MOV A,!FE10", {0x8E, 0x10, 0xFE}, "R1 FE10/0"},
        {"SET1 PSW.bit", {0x3A, 0x1E}, "Wb FF1E.3=1/17"},
        {"BT sfr.bit", {0x31, 0x06, 0x1E, 0x00}, "Rb FF1E.0/16"},
        {"ADD A,saddr", {0x0E, 0x20}, "R1 FE20/0 R1 FF1E/17 W1 FF1E=00/17"},
        {"XCH A,sfr", {0x93, 0x40}, "R1 FF40/16 W1 FF40=12/16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stepper r;
        // The shared values show up in the logs: XCH writes A, the 12 of AX=1234, and MOVW sfrp,AX
        // writes the whole 1234.
        r.step(c.code, "AX=1234 SP=FEDF");
        ASSERT_EQ(r.result, Result::Done);
        std::string got;
        for (const std::string& e : r.f.log)
            got += (got.empty() ? "" : " ") + e;
        EXPECT_EQ(got, c.log);
    }
    // The table compares only logs, so the loaded value is checked apart: with SP=FEDF this form
    // leaves 02DF in AX, the low ten bits of SP.
    Stepper r;
    r.step({0xA9, 0x1C}, "SP=FEDF");
    r.expect("AX=02DF");
}

TEST(Emulator, StackOrderAndFailures) {
    // A push moves SP before it writes, so the data is never below the stack pointer; a pop reads
    // first and moves afterwards. POP AX loads the register only after the move, so a refused move
    // leaves AX=1234, while POP PSW writes PSW before moving. BRK whose first push fails must
    // leave PSW and SP unchanged.
    const struct {
        const char* what;
        std::vector<uint8_t> code;
        const char* failOn;
        Result result;
        const char* log;
        const char* after;
    } cases[] = {
        {"PUSH AX", {0xB1}, "", Result::Done, "sp|move FDFE|W2 FDFE=1234/0", "SP=FDFE"},
        {"POP AX", {0xB0}, "", Result::Done, "sp|R2 FE00/0|move FE02", "AX=BEEF SP=FE02"},
        {"PUSH PSW", {0x22}, "", Result::Done, "R1 FF1E/17|sp|move FDFF|W1 FDFF=01/0", ""},
        {"POP PSW", {0x23}, "", Result::Done, "sp|R1 FE00/0|W1 FF1E=EF/17|move FE01", ""},
        {"RET", {0xAF}, "", Result::Done, "sp|R2 FE00/0|move FE02", "PC=BEEF"},
        {"PUSH, SP unreadable", {0xB1}, "sp", Result::AccessFailed, "sp", "SP=FE00 M[FDFE]=00"},
        {"PUSH, stack not moved",
         {0xB1},
         "move",
         Result::AccessFailed,
         "sp|move FDFE",
         "SP=FE00 M[FDFE]=00"},
        {"POP AX, stack not moved",
         {0xB0},
         "move",
         Result::AccessFailed,
         "sp|R2 FE00/0|move FE02",
         "AX=1234 SP=FE00"},
        {"POP AX, SP unreadable", {0xB0}, "sp", Result::AccessFailed, "sp", "AX=1234"},
        {"CALL, write fails",
         {0x9A, 0x00, 0x30},
         "W2",
         Result::AccessFailed,
         "sp|move FDFE|W2 FDFE=0103/0",
         ""},
        {"BRK, PSW push fails",
         {0xBF},
         "move",
         Result::AccessFailed,
         "R1 FF1E/17|sp|move FDFF",
         "PSW=01 SP=FE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stepper r;
        // Set before the step, since the step runs the instruction at once.
        r.f.failOn = c.failOn;
        // The two bytes at FE00 form the word BEEF, which the pops and RET are expected to
        // deliver.
        r.step(c.code, "AX=1234 SP=FE00 PSW=01 M[FE00]=EF M[FE01]=BE");
        EXPECT_EQ(r.result, c.result);
        std::string got;
        for (const std::string& e : r.f.log)
            got += (got.empty() ? "" : "|") + e;
        // As a failing access is logged too, a match also proves that nothing was tried after it.
        EXPECT_EQ(got, c.log);
        r.expect(c.after);
    }
}

TEST(Emulator, FirstFailedAccessEndsTheInstruction) {
    Stepper r;
    // The text stops before the slash, so it matches the operand read in any space. That read
    // comes ahead of the PSW read and write, which therefore must not appear.
    r.f.failOn = "R1 FE20";
    r.step({0x0E, 0x20}, "A=01 PSW=00");
    EXPECT_EQ(r.result, Result::AccessFailed);
    EXPECT_EQ(r.f.log.size(), 1u) << "neither the PSW nor A was touched";
    r.expect("A=01 PSW=00");

    Stepper reg;
    reg.f.failOn = "reg";
    // The operand is an immediate, so no data access precedes the register failure; the empty log
    // shows that PSW was not reached either.
    reg.step({0x0D, 0x01}, "A=01");
    EXPECT_EQ(reg.result, Result::AccessFailed);
    EXPECT_TRUE(reg.f.log.empty());

    Stepper fetch;
    fetch.f.failOn = "fetch";
    fetch.step({0x0D, 0x01}, "");
    EXPECT_EQ(fetch.result, Result::AccessFailed);
}

// The decoder against the instruction-set tables: every first byte, and
// every second byte after a prefix, is emulated with the tables' length,
// except exactly where the emulator refuses a defined form or keeps an
// encoding that no form produces.
TEST(Emulator, LengthSweep) {
    auto tableLength = [](uint8_t b0, uint8_t b1) {
        const uint8_t code[3] = {b0, b1, 0};
        const unsigned form = zjq0::decode(code);
        // Form 0 means that the tables define nothing for these bytes; it is mapped to length 0,
        // the length expected of a refused instruction.
        return form ? unsigned(zjq0::kForms[form].length) : 0u;
    };
    // Returns whether the pair is an exception. The comma expressions store the expected length
    // and then yield true; on false LEN is left alone, so the caller keeps the table's length.
    auto exception = [](uint8_t b0, uint8_t s, unsigned& len) {
        if (b0 == 0xC0 || b0 == 0xD0 || b0 == 0xE0) return len = 0, true;
        if (b0 == 0x31) {
            if (s >= 0x80 && ((s & 0x0F) == 1 || (s & 0x0F) == 3)) return len = 0, true;
            // This is the encoding that the case "BT saddr.bit, the 31 form" runs, with its four
            // bytes.
            if (s < 0x80 && (s & 0x0F) == 2) return len = 4, true;
            if (s == 0xA0) return len = 2, true;
        }
        if (b0 == 0x61) {
            if (s == 0xA0) return len = 2, true;
            if ((s >= 0x81 && s <= 0x87) || (s >= 0xD1 && s <= 0xD7) || (s >= 0xF1 && s <= 0xF7))
                return len = 0, true;
        }
        if (b0 == 0x71) {
            // 71 08 in the operations test is one of these: three bytes long and without effect.
            if (s < 0x80 && (s & 0x0F) == 8) return len = 3, true;
            if (s >= 0x80 && (s & 0x0F) == 0) return len = 2, true;
            // Here the second byte also selects the bit, as in the case 71 23, which clears bit 2
            // of FE23.
            if (s < 0x80 && ((s & 0x0F) == 2 || (s & 0x0F) == 3)) return len = 3, true;
        }
        return false;
    };
    int exceptions = 0;
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        const bool prefix = b0 == 0x31 || b0 == 0x61 || b0 == 0x71;
        // Only a prefix makes the second byte matter, so other first bytes are tried once with 0:
        // 253 + 3 * 256 = 1021 pairs.
        for (unsigned s = 0; s < (prefix ? 256u : 1u); ++s) {
            unsigned want = tableLength(uint8_t(b0), uint8_t(s));
            if (exception(uint8_t(b0), uint8_t(s), want)) ++exceptions;
            EXPECT_EQ(instructionLength(uint8_t(b0), uint8_t(s)), want)
                << std::hex << b0 << " " << s;
        }
    }
    // The terms follow the conditions above: 3 single bytes, 25 after 31, 22 after 61 and 32 after
    // 71, in total 82. A condition that grows or shrinks by accident changes the count, so both
    // places have to be edited together.
    EXPECT_EQ(exceptions, 3 + (16 + 8 + 1) + (1 + 7 + 7 + 7) + (8 + 8 + 16));
}

TEST(Emulator, DecodeFetchesInSteps) {
    FakeAccess f;
    // 0200 stays 0 on purpose: the opening 31 can come only from the argument of decode.
    f.mem[0x0201] = 0x3D;
    f.mem[0x0202] = 0x10;
    Emulator emu(f);
    emu.setPc(0x0200);
    ASSERT_EQ(emu.decode(0x31), Result::Done) << "the byte a break hides comes from the caller";
    EXPECT_EQ(emu.length(), 3u);
    // Two bytes are enough to know the length, so the PC stands on the third, which fetchRest has
    // yet to read.
    EXPECT_EQ(emu.pc(), 0x0202);
    ASSERT_EQ(emu.fetchRest(), Result::Done);
    EXPECT_EQ(emu.bytes()[2], 0x10);
    // A is set only now, because execute is the step that reads it. Bit 3 is set, so BTCLR clears
    // it and jumps from 0203 by 10 to 0213.
    f.reg[1] = 0x08;
    ASSERT_EQ(emu.execute(), Result::Done);
    EXPECT_EQ(emu.pc(), 0x0213);
    EXPECT_EQ(f.reg[1], 0x00);
}
