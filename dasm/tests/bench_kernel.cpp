// Symbol and SFR look-ups of the benchmark by direct index: a short name is
// kept in the entry itself, so a look-up reads one record.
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
    bool isShort() const { return text.size() < sizeof shortText; }
    // Out of line, so that a look-up of a short name saves no registers.
    [[gnu::noinline]] void copyTo(char* dst) const {
        std::memcpy(dst, text.c_str(), text.size() + 1);
    }
};

// The symbol at or below each address, with a short name kept in place.
struct alignas(32) Below {
    char shortText[16] = {};
    int32_t index = -1; // into g_names; -1 none
    uint32_t at = 0;    // the symbol's address
    bool isShort = false;
};

struct Sfr {
    char shortText[16] = {};
    uint16_t kind = 0; // 0 none
    uint8_t bit = 0;
    bool isShort = false;
    Name name;
};

std::vector<Name> g_names; // symbol names
std::vector<Below> g_below(0x10000);
std::vector<Sfr> g_sfrs(0x10000);
bool g_haveSfrs = false;

} // namespace

void addSymbol(uint16_t address, const std::string& name) {
    const int32_t index = static_cast<int32_t>(g_names.size());
    g_names.emplace_back(name);
    const Name& n = g_names.back();
    for (uint32_t a = address; a < 0x10000 && (a == address || g_below[a].at <= address); ++a) {
        Below& b = g_below[a];
        b.index = index;
        b.at = address;
        b.isShort = n.isShort();
        std::memcpy(b.shortText, n.shortText, sizeof b.shortText);
    }
}

void addSfr(uint16_t address, uint16_t kind, const std::string& name, uint8_t bit) {
    Sfr& s = g_sfrs[address];
    s.kind = kind;
    s.bit = bit;
    s.name = Name(name);
    s.isShort = s.name.isShort();
    std::memcpy(s.shortText, s.name.shortText, sizeof s.shortText);
    g_haveSfrs = true;
}

} // namespace benchkernel

using namespace benchkernel;

BENCH_API uint16_t SfrGetSym(uint32_t address, uint8_t bit, uint16_t kind, char* name) {
    if (kind != 1 && kind != 4 && kind != 8) return 0x2222;
    if (!g_haveSfrs) return 0x2009;
    if (address > 0xFFFF) return 0x2001;
    const Sfr& s = g_sfrs[address];
    if (s.kind == 0) return 0x2001;
    if (s.kind != kind || (kind == 1 && s.bit != bit)) return 0x2004;
    if (s.isShort)
        std::memcpy(name, s.shortText, sizeof s.shortText);
    else
        s.name.copyTo(name);
    return 0;
}

BENCH_API uint16_t SymGetOffset(uint32_t prog, uint32_t address, char* name, uint32_t* offset) {
    if (prog != 1) return 0xB001;
    const uint32_t a = address > 0xFFFF ? 0xFFFF : address;
    const Below& b = g_below[a];
    if (b.index < 0) return 0xB005;
    if (b.isShort)
        std::memcpy(name, b.shortText, sizeof b.shortText);
    else
        g_names[static_cast<size_t>(b.index)].copyTo(name);
    *offset = address - b.at;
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
