// Runs single instructions on the fake bus and compares their bus traces.
#pragma once
#include <stdio.h>
#include <string>
#include <vector>
#include "sim_fixture.h"

// One instruction: its code bytes, the accesses it makes (fetches left out)
// and the clocks it reports.
struct Trace_Row {
    std::vector<uint8_t> code;
    const char* trace;
    int clocks;
};

// Every memory byte holds the low byte of its address; bank 0 holds X 34,
// A 12, C 02, B 01, DE 2000, HL 3000; SP is FE00, the PSW 00 and ES 03.
class Exec_Test : public Sim_Test {
  protected:
    static constexpr uint32_t kPc = 0x01000;

    void SetUp() override {
        Sim_Test::SetUp();
        fill();
    }
    void fill() {
        bus().reset();
        for (uint32_t a = 0; a <= 0xFFFFF; ++a)
            bus().mem[a] = uint8_t(a);
        bus().put(0xFFEF8, {0x34, 0x12, 0x02, 0x01, 0x00, 0x20, 0x00, 0x30});
        bus().put16(0xFFFF8, 0xFE00);
        bus().put8(0xFFFFA, 0);
        bus().put8(0xFFFFD, 0x03);
        dev->bus.bank = 0;
    }
    // Runs the code at kPc with the state as it stands; returns the clocks.
    int run(const std::vector<uint8_t>& code) {
        for (size_t i = 0; i < code.size(); ++i)
            bus().put8(uint32_t(kPc + i), code[i]);
        dev->cpu.pc = kPc;
        bus().log.clear();
        return dev->decoder.execute(zjqsim::Decode_Record{});
    }
    // Each row from the filled state: whole trace, clocks, next PC.
    void check(const std::vector<Trace_Row>& rows) {
        for (const Trace_Row& row : rows) {
            std::string name;
            for (uint8_t b : row.code) {
                char hex[4];
                snprintf(hex, sizeof hex, "%02X ", b);
                name += hex;
            }
            SCOPED_TRACE(name);
            fill();
            EXPECT_EQ(run(row.code), row.clocks);
            EXPECT_EQ(bus().trace(), row.trace);
            EXPECT_EQ(dev->cpu.pc, kPc + row.code.size());
        }
    }
    uint8_t psw() const { return bus().get8(0xFFFFA); }

    // A op immediate in bank 3, with IE, RBS1, RBS0 and bits 1 and 2 set
    // around the flags of the row: only CY, AC and Z may change, and the
    // bank stays.
    struct Flag_Case {
        uint8_t a, s, flagsIn, aOut, flagsOut;
    };
    void checkFlags(uint8_t opcode, const std::vector<Flag_Case>& rows) {
        for (const Flag_Case& r : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << "A " << int(r.a) << " S " << int(r.s)
                                            << " flags " << int(r.flagsIn));
            fill();
            dev->bus.bank = 3;
            bus().put8(0xFFEE1, r.a);
            bus().put8(0xFFFFA, uint8_t(0xAE | r.flagsIn));
            run({opcode, r.s});
            EXPECT_EQ(bus().get8(0xFFEE1), r.aOut);
            EXPECT_EQ(psw(), 0xAE | r.flagsOut);
            EXPECT_EQ(dev->bus.bank, 3u);
        }
    }
    static constexpr uint8_t kCy = 0x01, kAc = 0x10, kZ = 0x40;
};
