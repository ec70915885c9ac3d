// A recording fake of the target bus: a flat 1 MB space behind the nine
// callbacks, with an access log, scripted reads and injected failures.
#pragma once
#include <stdint.h>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "bcu_callbacks.h"

enum class Op { W8, W16, W32, R8, R16, R32, F8, F16, F32 };

struct Access {
    Op op;
    uint32_t addr;
    uint32_t value; // written, or returned
    bool refused;   // address above 0xFFFFF
};

class Fake_Bus {
  public:
    static constexpr uint32_t kError = 0x1A0;
    static Fake_Bus& get();
    static BcuCallbacks callbacks();

    void reset();
    void put8(uint32_t a, uint8_t v) { mem[a] = v; }
    void put16(uint32_t a, uint16_t v) { mem[a] = v & 0xFF, mem[a + 1] = v >> 8; }
    void put(uint32_t a, std::initializer_list<uint8_t> bytes);
    uint8_t get8(uint32_t a) const { return mem[a]; }
    uint16_t get16(uint32_t a) const { return uint16_t(mem[a] | mem[a + 1] << 8); }
    // The next reads of a (read8/read16) answer these values, one each.
    void script(uint32_t a, std::initializer_list<uint32_t> values);
    void failAt(uint32_t a) { failing.insert(a); }

    // The log as text: "r8 FFFFA, w16 FFEF8=1234, ..."; fetches only if asked.
    std::string trace(bool with_fetches = false) const;
    size_t count(Op op) const;

    std::vector<uint8_t> mem;
    std::vector<Access> log;
    std::map<uint32_t, std::deque<uint32_t>> scripted;
    std::set<uint32_t> failing;

    uint32_t write(Op op, uint32_t a, uint32_t v, unsigned n);
    uint32_t read(Op op, uint32_t a, unsigned n);
};
