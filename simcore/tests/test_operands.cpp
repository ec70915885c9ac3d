// Register file, program status word and operand forms, with exact traces.
#include <functional>
#include "operands.h"
#include "sim_fixture.h"

namespace {

using namespace zjqsim;

// An instruction object whose operand fields the test sets.
struct Probe final : Kind {
    // The tests call the operand forms directly, so execution has nothing to do.
    int32_t execute(const Decode_Record&) override { return 0; }
};

class Operand_Test : public Sim_Test {
  protected:
    void SetUp() override {
        Sim_Test::SetUp();
        // Needs the device from Sim_Test::SetUp, and lets the operand forms made from k reach its
        // bus.
        k.attach(dev->cpu, dev->map, dev->bus, dev->decoder);
    }
    // Register values of the current bank (0 unless set).
    void regs(uint8_t b, uint8_t c, uint16_t de, uint16_t hl, uint16_t sp = 0) {
        // Each bank lies 8 bytes below the one before: bank 0 starts at FFEF8 and bank 3 at FFEE0.
        // Within it C is at 2, B at 3, DE at 4 and HL at 6.
        const uint32_t base = 0xFFEF8 - 8 * dev->bus.bank;
        bus().put8(base + 3, b);
        bus().put8(base + 2, c);
        bus().put16(base + 4, de);
        bus().put16(base + 6, hl);
        bus().put16(0xFFFF8, sp);
        // Only the accesses of the form under test may show in the trace.
        bus().log.clear();
    }
    Probe k;
};

// Bank 2 starts at FFEE8, so register 3 is FFEEB and pair 2, at two bytes per pair, is FFEEC.
// Values wider than the register lose their high bits: 1A5 is written as A5 and 12345 as 2345.
TEST_F(Operand_Test, RegistersFollowTheCurrentBank) {
    dev->bus.bank = 2;
    dev->bus.writeReg(3, 0x1A5);
    dev->bus.readPair(2);
    EXPECT_EQ(bus().trace(), "w8 FFEEB=A5, r16 FFEEC");
    bus().log.clear();
    dev->bus.bank = 3;
    dev->bus.writePair(0, 0x12345);
    dev->bus.readReg(7);
    EXPECT_EQ(bus().trace(), "w16 FFEE0=2345, r8 FFEE7");
}

TEST_F(Operand_Test, WritingThePswSelectsTheBankFromTwoReadsBack) {
    // RBS0 comes from the first read, RBS1 from the second, not from the value.
    bus().script(0xFFFFA, {0x20, 0x08});
    // FF has both bank bits set, yet bank 0 results: the first read, 20, lacks RBS0 (0x08) and the
    // second, 08, lacks RBS1 (0x20). The value itself is cut to 8 bits on the bus.
    dev->bus.writePsw(0x1FF);
    EXPECT_EQ(bus().trace(), "w8 FFFFA=FF, r8 FFFFA, r8 FFFFA");
    EXPECT_EQ(dev->bus.bank, 0u);
    // Swapped, the reads give both bits and bank 3, although 0 was written.
    bus().script(0xFFFFA, {0x08, 0x20});
    dev->bus.writePsw(0);
    EXPECT_EQ(dev->bus.bank, 3u);
    bus().script(0xFFFFA, {0x00, 0x20});
    dev->bus.writePsw(0x20);
    EXPECT_EQ(dev->bus.bank, 2u);
    bus().log.clear();
    A(k).write(7); // within the same instruction, the new bank counts
    EXPECT_EQ(bus().trace(), "w8 FFEE9=7");
}

// One operand form with its accesses. Each form is a type of its own, so the functions hide the
// type and let one loop run them all.
struct Form_Case {
    const char* name;
    std::function<uint32_t(const Kind&)> read;
    std::function<void(const Kind&)> write;
    uint16_t addr; // operand address field
    const char* readTrace;
    const char* writeTrace;
};

// B = 0x01, C = 0x02, DE = 0x2000, HL = 0xFFF0, SP = 0xFE00, ES = 0x1F
// (four bits count), 16-bit address or displacement from the case.
TEST_F(Operand_Test, FormsMakeTheirAddressReadsInOrder) {
    // Short addresses below 20 fall in FFF00 and up, the others in FFE00 and up. Word forms drop
    // bit 0. The order of the address reads differs by form and is part of the check: Hl_B reads B
    // before HL, while Es_Hl_B reads HL, then B, then ES. Past the end the bus sees the wrapped
    // address, F0000 + FFF0 + 20 as 00010, for reads too.
    const Form_Case cases[] = {
        {"Saddr 1F", [](auto& k) { return Saddr(k).read(); }, [](auto& k) { Saddr(k).write(9); },
         0x1F, "r8 FFF1F", "w8 FFF1F=9"},
        {"Saddr 20", [](auto& k) { return Saddr(k).read(); }, [](auto& k) { Saddr(k).write(9); },
         0x20, "r8 FFE20", "w8 FFE20=9"},
        {"Saddr word 1F", [](auto& k) { return Saddr(k).readWord(); },
         [](auto& k) { Saddr(k).writeWord(0x1234); }, 0x1F, "r16 FFF1E", "w16 FFF1E=1234"},
        {"Saddr word FF", [](auto& k) { return Saddr(k).readWord(); },
         [](auto& k) { Saddr(k).writeWord(1); }, 0xFF, "r16 FFEFE", "w16 FFEFE=1"},
        {"Sfr word", [](auto& k) { return Sfr(k).readWord(); },
         [](auto& k) { Sfr(k).writeWord(1); }, 0xF9, "r16 FFFF8", "w16 FFFF8=1"},
        {"Addr16 word", [](auto& k) { return Addr16(k).readWord(); },
         [](auto& k) { Addr16(k).writeWord(1); }, 0x1235, "r16 F1234", "w16 F1234=1"},
        {"Es_Addr16", [](auto& k) { return Es_Addr16(k).read(); },
         [](auto& k) { Es_Addr16(k).write(1); }, 0x3456, "r8 FFFFD, r8 F3456",
         "r8 FFFFD, w8 F3456=1"},
        {"De", [](auto& k) { return De(k).read(); }, [](auto& k) { De(k).write(1); }, 0,
         "r16 FFEFC, r8 F2000", "r16 FFEFC, w8 F2000=1"},
        {"Es_De word", [](auto& k) { return Es_De(k).readWord(); },
         [](auto& k) { Es_De(k).writeWord(1); }, 0, "r16 FFEFC, r8 FFFFD, r16 F2000",
         "r16 FFEFC, r8 FFFFD, w16 F2000=1"},
        {"Hl", [](auto& k) { return Hl(k).read(); }, [](auto& k) { Hl(k).write(1); }, 0,
         "r16 FFEFE, r8 FFFF0", "r16 FFEFE, w8 FFFF0=1"},
        {"Hl_Byte past the end", [](auto& k) { return Hl_Byte(k).read(); },
         [](auto& k) { Hl_Byte(k).write(1); }, 0x20, "r16 FFEFE, r8 00010",
         "r16 FFEFE, w8 00010=1"},
        {"Es_Hl_Byte", [](auto& k) { return Es_Hl_Byte(k).read(); },
         [](auto& k) { Es_Hl_Byte(k).write(1); }, 0x20, "r16 FFEFE, r8 FFFFD, r8 00010",
         "r16 FFEFE, r8 FFFFD, w8 00010=1"},
        {"De_Byte word", [](auto& k) { return De_Byte(k).readWord(); },
         [](auto& k) { De_Byte(k).writeWord(1); }, 0x03, "r16 FFEFC, r16 F2002",
         "r16 FFEFC, w16 F2002=1"},
        {"Hl_B", [](auto& k) { return Hl_B(k).read(); }, [](auto& k) { Hl_B(k).write(1); }, 0,
         "r8 FFEFB, r16 FFEFE, r8 FFFF1", "r8 FFEFB, r16 FFEFE, w8 FFFF1=1"},
        {"Es_Hl_B", [](auto& k) { return Es_Hl_B(k).read(); }, [](auto& k) { Es_Hl_B(k).write(1); },
         0, "r16 FFEFE, r8 FFEFB, r8 FFFFD, r8 FFFF1", "r16 FFEFE, r8 FFEFB, r8 FFFFD, w8 FFFF1=1"},
        {"Hl_C", [](auto& k) { return Hl_C(k).read(); }, [](auto& k) { Hl_C(k).write(1); }, 0,
         "r8 FFEFA, r16 FFEFE, r8 FFFF2", "r8 FFEFA, r16 FFEFE, w8 FFFF2=1"},
        {"Es_Hl_C", [](auto& k) { return Es_Hl_C(k).read(); }, [](auto& k) { Es_Hl_C(k).write(1); },
         0, "r16 FFEFE, r8 FFEFA, r8 FFFFD, r8 FFFF2", "r16 FFEFE, r8 FFEFA, r8 FFFFD, w8 FFFF2=1"},
        {"Sp_Byte", [](auto& k) { return Sp_Byte(k).read(); }, [](auto& k) { Sp_Byte(k).write(1); },
         0x10, "r16 FFFF8, r8 FFE10", "r16 FFFF8, w8 FFE10=1"},
        {"Addr16_B", [](auto& k) { return Addr16_B(k).read(); },
         [](auto& k) { Addr16_B(k).write(1); }, 0x1000, "r8 FFEFB, r8 F1001",
         "r8 FFEFB, w8 F1001=1"},
        {"Es_Addr16_B", [](auto& k) { return Es_Addr16_B(k).read(); },
         [](auto& k) { Es_Addr16_B(k).write(1); }, 0x1000, "r8 FFEFB, r8 FFFFD, r8 F1001",
         "r8 FFEFB, r8 FFFFD, w8 F1001=1"},
        {"Addr16_C word", [](auto& k) { return Addr16_C(k).readWord(); },
         [](auto& k) { Addr16_C(k).writeWord(1); }, 0x1001, "r8 FFEFA, r16 F1002",
         "r8 FFEFA, w16 F1002=1"},
        {"Es_Addr16_C", [](auto& k) { return Es_Addr16_C(k).read(); },
         [](auto& k) { Es_Addr16_C(k).write(1); }, 0x1000, "r8 FFEFA, r8 FFFFD, r8 F1002",
         "r8 FFEFA, r8 FFFFD, w8 F1002=1"},
        {"Addr16_Bc", [](auto& k) { return Addr16_Bc(k).read(); },
         [](auto& k) { Addr16_Bc(k).write(1); }, 0x1000, "r16 FFEFA, r8 F1102",
         "r16 FFEFA, w8 F1102=1"},
        {"Es_Addr16_Bc word", [](auto& k) { return Es_Addr16_Bc(k).readWord(); },
         [](auto& k) { Es_Addr16_Bc(k).writeWord(1); }, 0x1000, "r16 FFEFA, r8 FFFFD, r16 F1102",
         "r16 FFEFA, r8 FFFFD, w16 F1102=1"},
    };
    for (const Form_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since earlier writes hit the registers: Saddr word FF stores 1
        // in HL and Sfr word stores 1 in SP.
        regs(0x01, 0x02, 0x2000, 0xFFF0, 0xFE00);
        bus().put8(0xFFFFD, 0x1F);
        bus().log.clear();
        k.addr = c.addr;
        c.read(k);
        EXPECT_EQ(bus().trace(), c.readTrace);
        // The write works out its address afresh, so its trace repeats the address reads.
        bus().log.clear();
        c.write(k);
        EXPECT_EQ(bus().trace(), c.writeTrace);
    }
}

TEST_F(Operand_Test, BasedSumsPastTheSpaceReadZeroButWriteWrapped) {
    regs(0x01, 0x00, 0, 0xFFF0);
    bus().put8(0x00010, 0x77);
    k.addr = 0x20;
    // The sum is 100010. The bus read at 00010 still takes place, but its 77 is dropped for 0.
    EXPECT_EQ(Hl_Byte(k).read(), 0u);
    EXPECT_EQ(Hl_Byte(k).readWord(), 0u);
    bus().put8(0xFFFFD, 0x0F); // ES forms use the byte read
    EXPECT_EQ(Es_Hl_Byte(k).read(), 0x77u);
    // F0000 + FFFF + B of 1 is 100000, so 0 comes back and not the 5555 at 00000. With B at 0 the
    // sum is FFFFF, still inside, and the word is read from FFFFE.
    k.addr = 0xFFFF; // 16-bit address plus B passes 0xFFFFF
    bus().put16(0x00000, 0x5555);
    EXPECT_EQ(Addr16_B(k).readWord(), 0u);
    bus().put8(0xFFEFB, 0);
    bus().put16(0xFFFFE, 0x4321);
    EXPECT_EQ(Addr16_B(k).readWord(), 0x4321u);
}

// ES counts with its four bits, so no ES form leaves the 20-bit space.
TEST_F(Operand_Test, EsFormsStayWithinTwentyBits) {
    regs(0, 0, 0, 0xFFFF);
    bus().put8(0xFFFFD, 0x12);
    k.addr = 0x3456;
    Es_Addr16(k).write(1);
    EXPECT_EQ(bus().trace(), "r8 FFFFD, w8 23456=1");
    bus().log.clear();
    bus().put8(0xFFFFD, 0xFF);
    // ES = FF counts as F. FFFFF as a word is FFFFE, and FFFFF + FF is 1000FE, which is cut to
    // 000FE.
    k.addr = 0xFFFF;
    Es_Addr16(k).writeWord(1);
    Es_Hl(k).read();
    k.addr = 0xFF;
    Es_Hl_Byte(k).readWord();
    EXPECT_EQ(
        bus().trace(),
        "r8 FFFFD, w16 FFFFE=1, r16 FFEFE, r8 FFFFD, r8 FFFFF, r16 FFEFE, r8 FFFFD, r16 000FE");
    for (const Access& a : bus().log)
        EXPECT_FALSE(a.refused);
}

TEST_F(Operand_Test, ImmediateAndRegisterForms) {
    k.imm = 0x1234;
    k.reg = 5;
    // The low byte of imm, taken without a bus access.
    EXPECT_EQ(Imm8(k).read(), 0x34u);
    EXPECT_EQ(bus().trace(), "");
    // Bank 1 starts at FFEF0, so register 5 is FFEF5 and A, register 1, is FFEF1.
    dev->bus.bank = 1;
    bus().put8(0xFFEF5, 0x80);
    EXPECT_EQ(R(k).readBit(7), 1u);
    R(k).write(0x21);
    A(k).read();
    EXPECT_EQ(bus().trace(), "r8 FFEF5, w8 FFEF5=21, r8 FFEF1");
}

} // namespace
