// Fixtures of the WYQ0 tests: a monitor file with its parameter block, the
// device file (tools/devgen) and the checker INI's port tables.
#pragma once
#include <devgen.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wyq0test {

// The parameter block's fields by offset (32-bit unless in kBytes).
struct Field {
    uint32_t at, value;
};
inline const std::vector<Field> kParams = {
    {0x724, 0x12},  {0x728, 0xFFFFFFFF}, {0x72C, 0},     {0x740, 0x40}, {0x744, 0x44},
    {0x748, 0x200}, {0x74C, 0x300},      {0x750, 0x100}, {0x770, 0x80}, {0x774, 0x180},
    {0x778, 0x90},  {0x77C, 0x190},      {0x780, 0xA0},  {0x784, 0xA2}, {0x788, 0xA4},
    {0x7A8, 0x20},  {0x7AC, 0x2F},
};
// 0x78C floor 4, 0x78D divisor 2, 0x78E no multiplier; the clock-select
// pairs (3, 11) (1, 22) (1, 33); 0x7A4 multiplier 8; 0x760 the twelve bytes.
inline const std::vector<std::pair<uint32_t, uint8_t>> kBytes = {
    {0x78C, 4},    {0x78D, 2},    {0x78E, 0xFF}, {0x790, 3},    {0x791, 0x11}, {0x792, 1},
    {0x793, 0x22}, {0x794, 1},    {0x795, 0x33}, {0x796, 0},    {0x797, 0},    {0x7A4, 8},
    {0x760, 0x01}, {0x761, 0x10}, {0x762, 0x02}, {0x763, 0x20}, {0x764, 0x04}, {0x765, 0x40},
    {0x766, 0x08}, {0x767, 0x80}, {0x768, 0x03}, {0x769, 0x0C}, {0x76A, 0x00}, {0x76B, 0xF0},
};

// A monitor file of SIZE bytes: code bytes i & 0xFF, then the block with
// EDITS over the fields above.
inline std::string monitorFile(const std::vector<Field>& edits = {}, size_t size = 4096) {
    std::string f(size, '\0');
    for (size_t i = 0; i < size; ++i)
        f[i] = char(i & 0xFF);
    auto put = [&](uint32_t at, uint32_t v) {
        for (int k = 0; k < 4 && at + k < size; ++k)
            f[at + k] = char(v >> (8 * k));
    };
    for (const Field& x : kParams)
        put(x.at, x.value);
    for (const auto& [at, v] : kBytes)
        if (at < size) f[at] = char(v);
    for (const Field& x : edits) {
        if (x.at >= 0x78C && x.at <= 0x7A4) { // the byte fields
            if (x.at < size) f[x.at] = char(x.value);
        } else {
            put(x.at, x.value);
        }
    }
    return f;
}

// The 32-bit family's device file of NAME.
inline std::string deviceFile(const std::string& name) {
    std::vector<uint8_t> out;
    std::string err;
    if (!devgen::Build("device\nchip " + name + "\nseries 0\n", out, err)) return "";
    return std::string(out.begin(), out.end());
}

// WY1234.800's port table TableW: PORTS in order.
inline std::string portTables(const std::vector<std::string>& ports) {
    std::string s = "[WYxxx]\nWY1234=TableW\n[TableW]\n";
    for (size_t i = 0; i < ports.size(); ++i)
        s += "Port" + std::to_string(i + 1) + "=" + ports[i] + "\n";
    return s;
}

} // namespace wyq0test
