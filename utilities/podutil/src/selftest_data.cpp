// The self-test's module data: pattern tables, register tables, messages.
#include "selftest.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A function cannot return a bare array, so the struct carries it out of the constexpr builders.
template <size_t N> struct Words {
    uint32_t w[N];
};

// The count must come to 73: zero, 32 single bits, all ones, 32 single cleared bits and 7 mixed
// patterns. A pattern added here needs a larger size in the header too.
constexpr Words<73> makeP73() {
    Words<73> t{};
    size_t i = 0;
    t.w[i++] = 0;
    for (int b = 0; b < 32; ++b)
        t.w[i++] = 1u << b;
    t.w[i++] = 0xFFFFFFFF;
    for (int b = 31; b >= 0; --b)
        t.w[i++] = ~(1u << b);
    for (uint32_t v : {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0x66666666u, 0xCCCCCCCCu,
                       0x99999999u, 0x1248EDB7u})
        t.w[i++] = v;
    return t;
}

// 1 + 64 + 1 + 64 + 6 gives 136 values, each stored as two words, low one first: bit 32 becomes 0,
// then 1.
constexpr Words<272> makeP136() {
    Words<272> t{};
    size_t i = 0;
    auto put = [&](uint64_t v) {
        t.w[i++] = uint32_t(v);
        t.w[i++] = uint32_t(v >> 32);
    };
    put(0);
    for (int b = 0; b < 64; ++b)
        put(uint64_t(1) << b);
    put(~uint64_t(0));
    for (int b = 63; b >= 0; --b)
        put(~(uint64_t(1) << b));
    for (uint64_t v : {0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull, 0x3333333333333333ull,
                       0x6666666666666666ull, 0xCCCCCCCCCCCCCCCCull, 0x9999999999999999ull})
        put(v);
    return t;
}

constexpr Words<73> kP73Words = makeP73();
constexpr Words<272> kP136Words = makeP136();

} // namespace

const uint32_t (&kP73)[73] = kP73Words.w;
const uint32_t (&kP136)[272] = kP136Words.w;

// The 8-bit counterpart of P73: zero, 8 single bits, all ones, 8 single cleared bits and 7 mixed
// patterns.
const uint8_t kP25[25] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80,
                          0xFF, 0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE,
                          0x55, 0xAA, 0x33, 0x66, 0xCC, 0x99, 0xB7};

// Only the low three bits of each byte are used: zero, 12 single bits, all twelve set, each of
// them cleared in turn, then 5 mixes.
const uint32_t kP31[31] = {
    0x00000000, 0x00000001, 0x00000002, 0x00000004, 0x00000100, 0x00000200, 0x00000400,
    0x00010000, 0x00020000, 0x00040000, 0x01000000, 0x02000000, 0x04000000, 0x07070707,
    0x03070707, 0x05070707, 0x06070707, 0x07030707, 0x07050707, 0x07060707, 0x07070307,
    0x07070507, 0x07070607, 0x07070703, 0x07070705, 0x07070706, 0x05050505, 0x02020202,
    0x03030303, 0x06060606, 0x01020304};

// ---- register tables ----------------------------------------------------

namespace {

// Turns each run of registers into one row per 32-bit address, the last included: 0x100 to 0x108
// gives rows 0x100, 0x104 and 0x108 with equal masks. The last address must stay below 0xFFFFFFFC,
// or the counter wraps and the loop does not end.
std::vector<IceRegSpec> expand(const std::initializer_list<std::array<uint32_t, 7>>& runs) {
    std::vector<IceRegSpec> rows;
    for (const auto& r : runs)
        for (uint32_t a = r[0]; a <= r[1]; a += 4)
            rows.push_back({a, r[2], r[3], r[4], r[5], r[6]});
    return rows;
}

// The argument order must match the indexes that expand reads; the casts prevent narrowing errors
// in the braces.
#define REGRUN(f, l, s, w, c, i, m) {uint32_t(f), uint32_t(l), uint32_t(s), uint32_t(w), uint32_t(c), uint32_t(i), uint32_t(m)},
// Built on the first call and kept until the program exits, so pointers into the rows stay valid.
const std::vector<IceRegSpec>& zjq0Table() {
    static const std::vector<IceRegSpec> rows = expand({
#include "../data/zjq0_regs.inc"
    });
    return rows;
}

const std::vector<IceRegSpec>& zjq0rTable() {
    static const std::vector<IceRegSpec> rows = expand({
#include "../data/zjq0r_regs.inc"
    });
    return rows;
}

const std::vector<IceRegSpec>& wyq0Table() {
    static const std::vector<IceRegSpec> rows = expand({
#include "../data/wyq0_regs.inc"
    });
    return rows;
}
#undef REGRUN

} // namespace

// The caller must not free the result. Other kinds, ZJQ0S among them, give null and zero rows.
const IceRegSpec* iceRegTable(EmuKind kind, size_t* rows) {
    const std::vector<IceRegSpec>* t = nullptr;
    switch (kind) {
    case EMU_ORBPOD_ZJQ0: t = &zjq0Table(); break;
    case EMU_ORBPOD_ZJQ0R: t = &zjq0rTable(); break;
    case EMU_ORBPOD_WYQ0: t = &wyq0Table(); break;
    default: *rows = 0; return nullptr;
    }
    *rows = t->size();
    return t->data();
}
