// Runs single instructions on a device over the fake bus, with direct access
// to the clock count that a step discards.
#pragma once
#include <string>
#include <vector>
#include "sim_fixture.h"

// One member of a table: its code at 0x100, kind, clocks, PC afterwards and
// bus trace.
struct Member_Row {
    std::vector<uint8_t> code;
    int kind;
    int clocks;
    uint32_t pcAfter;
    std::string trace;
};

class Run_Test : public Sim_Test {
  protected:
    static constexpr uint32_t kPsw = 0xFFFFA, kSp = 0xFFFF8, kEs = 0xFFFFD, kCs = 0xFFFFC;
    // Bank 0 registers and pairs.
    static constexpr uint32_t kX = 0xFFEF8, kA = 0xFFEF9, kC = 0xFFEFA, kB = 0xFFEFB, kAx = 0xFFEF8,
                              kBc = 0xFFEFA, kDe = 0xFFEFC, kHl = 0xFFEFE;

    // Places code at pc and the PSW byte, selects its bank, then decodes and
    // executes one instruction. The log then holds the fetches and the
    // instruction's own accesses; trace() shows the latter.
    int32_t run(uint32_t at, const std::vector<uint8_t>& code, uint8_t psw = 0) {
        putCode(at, code);
        bus().put8(kPsw, psw);
        dev->cpu.pc = at;
        dev->bus.bank = ((psw >> 5) & 1) * 2 + ((psw >> 3) & 1);
        bus().log.clear();
        zjqsim::Decode_Record d;
        zjqsim::Kind& k = dev->decoder.decode(d);
        kind = kindOf(k);
        return k.execute(d);
    }
    // A whole step through the instance API; gives its result.
    int step(uint32_t at, const std::vector<uint8_t>& code, uint8_t psw = 0) {
        putCode(at, code);
        uint32_t p = at;
        const int r = zjqsim::step(*dev, &p, psw);
        dev->cpu.pc = p;
        return r;
    }
    static void putCode(uint32_t at, const std::vector<uint8_t>& code) {
        for (uint8_t b : code)
            bus().put8(at++, b);
    }
    // Zero memory with HL = 0x1234 and ES = 2, as the trace tables assume.
    void fresh() {
        bus().reset();
        bus().put16(kHl, 0x1234);
        bus().put8(kEs, 0x02);
    }
    void check(const Member_Row& row, uint8_t psw = 0) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(run(0x100, row.code, psw), row.clocks);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(pc(), row.pcAfter);
        EXPECT_EQ(trace(), row.trace);
    }
    uint32_t pc() const { return dev->cpu.pc; }
    std::string trace() const { return bus().trace(); }
    // The three accesses of a PSW write.
    static std::string pswWrite(unsigned v) {
        char buf[64];
        snprintf(buf, sizeof buf, "w8 FFFFA=%X, r8 FFFFA, r8 FFFFA", v);
        return buf;
    }
    void ram(uint32_t first, uint32_t last) { zjqsim::set_mapping(*dev, 17, first, last); }

    int kind = -1;
};
