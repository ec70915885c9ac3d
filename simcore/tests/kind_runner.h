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
    uint32_t pc_after;
    std::string trace;
};

class Run_Test : public Sim_Test {
  protected:
    static constexpr uint32_t k_psw = 0xFFFFA, k_sp = 0xFFFF8, k_es = 0xFFFFD, k_cs = 0xFFFFC;
    // Bank 0 registers and pairs.
    static constexpr uint32_t k_x = 0xFFEF8, k_a = 0xFFEF9, k_c = 0xFFEFA, k_b = 0xFFEFB,
                              k_ax = 0xFFEF8, k_bc = 0xFFEFA, k_de = 0xFFEFC, k_hl = 0xFFEFE;

    // Places code at pc and the PSW byte, selects its bank, then decodes and
    // executes one instruction. The log then holds the fetches and the
    // instruction's own accesses; trace() shows the latter.
    int32_t run(uint32_t at, const std::vector<uint8_t>& code, uint8_t psw = 0) {
        put_code(at, code);
        bus().put8(k_psw, psw);
        dev->cpu.pc = at;
        dev->bus.bank = ((psw >> 5) & 1) * 2 + ((psw >> 3) & 1);
        bus().log.clear();
        zjqsim::Decode_Record d;
        zjqsim::Kind& k = dev->decoder.decode(d);
        kind = kind_of(k);
        return k.execute(d);
    }
    // A whole step through the instance API; gives its result.
    int step(uint32_t at, const std::vector<uint8_t>& code, uint8_t psw = 0) {
        put_code(at, code);
        uint32_t p = at;
        const int r = zjqsim::step(*dev, &p, psw);
        dev->cpu.pc = p;
        return r;
    }
    static void put_code(uint32_t at, const std::vector<uint8_t>& code) {
        for (uint8_t b : code)
            bus().put8(at++, b);
    }
    // Zero memory with HL = 0x1234 and ES = 2, as the trace tables assume.
    void fresh() {
        bus().reset();
        bus().put16(k_hl, 0x1234);
        bus().put8(k_es, 0x02);
    }
    void check(const Member_Row& row, uint8_t psw = 0) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(run(0x100, row.code, psw), row.clocks);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(pc(), row.pc_after);
        EXPECT_EQ(trace(), row.trace);
    }
    uint32_t pc() const { return dev->cpu.pc; }
    std::string trace() const { return bus().trace(); }
    // The three accesses of a PSW write.
    static std::string psw_write(unsigned v) {
        char buf[64];
        snprintf(buf, sizeof buf, "w8 FFFFA=%X, r8 FFFFA, r8 FFFFA", v);
        return buf;
    }
    void ram(uint32_t first, uint32_t last) { zjqsim::set_mapping(*dev, 17, first, last); }

    int kind = -1;
};
