// Symbol and SFR look-ups of the benchmark by direct index.
#include "bench_kernel.h"

#include <cstring>
#include <vector>

#define BENCH_API extern "C" __attribute__((visibility("default")))

namespace benchkernel {
namespace {

// A name stored for a copy of fixed size when it is short.
struct Name {
    char shortText[16] = {};
    std::string text;
    explicit Name(const std::string& s = "") : text(s) {
        if (s.size() < sizeof shortText) std::memcpy(shortText, s.c_str(), s.size() + 1);
    }
    void copyTo(char* dst) const {
        if (text.size() < sizeof shortText)
            std::memcpy(dst, shortText, sizeof shortText);
        else
            std::memcpy(dst, text.c_str(), text.size() + 1);
    }
};

struct Sfr {
    uint16_t kind = 0;
    uint8_t bit = 0;
    Name name;
};

std::vector<Name> g_names;                 // symbol names
std::vector<int32_t> g_below(0x10000, -1); // address -> the symbol at or below it
std::vector<uint32_t> g_symbolAt(0x10000); // address -> that symbol's address
std::vector<Sfr> g_sfrs(0x10000);
bool g_haveSfrs = false;

} // namespace

void addSymbol(uint16_t address, const std::string& name) {
    const int32_t index = static_cast<int32_t>(g_names.size());
    g_names.emplace_back(name);
    for (uint32_t a = address; a < 0x10000 && (a == address || g_symbolAt[a] <= address); ++a) {
        g_below[a] = index;
        g_symbolAt[a] = address;
    }
}

void addSfr(uint16_t address, uint16_t kind, const std::string& name, uint8_t bit) {
    g_sfrs[address] = Sfr{kind, bit, Name(name)};
    g_haveSfrs = true;
}

} // namespace benchkernel

using namespace benchkernel;

BENCH_API uint16_t SfrGetSym(uint32_t address, uint8_t bit, uint16_t kind, char* name) {
    if (kind != 1 && kind != 4 && kind != 8) return 0x2222;
    if (!g_haveSfrs) return 0x2009;
    if (address > 0xFFFF || g_sfrs[address].kind == 0) return 0x2001;
    const Sfr& s = g_sfrs[address];
    if (s.kind != kind || (kind == 1 && s.bit != bit)) return 0x2004;
    s.name.copyTo(name);
    return 0;
}

BENCH_API uint16_t SymGetOffset(uint32_t prog, uint32_t address, char* name, uint32_t* offset) {
    if (prog != 1) return 0xB001;
    const uint32_t a = address > 0xFFFF ? 0xFFFF : address;
    if (g_below[a] < 0) return 0xB005;
    g_names[g_below[a]].copyTo(name);
    *offset = address - g_symbolAt[a];
    return 0;
}

BENCH_API uint16_t SymGetBitSymbol(uint32_t prog, uint32_t, uint32_t, char*) {
    return prog != 1 ? 0xB001 : 0xB005;
}

BENCH_API int32_t SymIsInBkArea(uint32_t) {
    return -1;
}

BENCH_API uint16_t SymGetBkNo(uint16_t* bank) {
    *bank = 0;
    return 0;
}
