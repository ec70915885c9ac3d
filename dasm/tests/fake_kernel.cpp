// Fake kernel: symbol, SFR and current-position functions over small tables.
#include "fake_kernel.h"

#include <cstring>
#include <map>
#include <strings.h>

// Answers the kernel calls from small tables that a test fills through namespace fake. The
// exported functions have C linkage and default visibility, so the weak references of the
// disassembler can bind to them. All state sits in globals that outlive a test, so reset() has to
// come before each new set-up. SymGetAdvinfo and SymRetAdvinfo work as a pair: the first picks a
// symbol, the second delivers it and clears the pick.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace fake {
namespace {

struct Symbol {
    std::string name;
    // A label is skipped by the look-up by name, and SymGetOffset fails where a label is the
    // nearest entry.
    bool label;
    uint32_t type;
};

// Keyed by the full address, so 0x3FE20 and 0xFE20 are separate entries. SymGetOffset relies on
// the ordering.
std::map<uint32_t, Symbol> g_symbols;
std::map<uint32_t, std::string> g_bitSymbols; // key: bit << 16 | address
std::vector<Sfr> g_sfrs;
uint16_t g_bankFirst = 0, g_bankLast = 0;
unsigned g_lastBank = 0;
bool g_haveBanks = false;
uint16_t g_bank = 0;
bool g_bankReadable = true;
uint32_t g_prog = 0, g_address = 0;
bool g_positionSet = false;
bool g_pcUnreadable = false;
std::vector<Call> g_calls;
// Points into g_symbols. Map nodes stay in place when others are added, and reset() drops the
// pointer together with the map.
Symbol* g_pending = nullptr;
uint32_t g_pendingAddress = 0;

const Sfr* sfrByName(const char* name) {
    // SFR names match without regard to case, and the first one added wins; symbol names below
    // must match exactly.
    for (const Sfr& s : g_sfrs)
        if (strcasecmp(s.name.c_str(), name) == 0) return &s;
    return nullptr;
}

const std::pair<const uint32_t, Symbol>* symbolByName(const char* name) {
    for (const auto& e : g_symbols)
        if (!e.second.label && e.second.name == name) return &e;
    return nullptr;
}

} // namespace

void reset() {
    g_symbols.clear();
    g_bitSymbols.clear();
    g_sfrs.clear();
    // Clearing this flag is enough: the window and last bank keep old values, but SymIsInBkArea
    // returns before it reads them.
    g_haveBanks = false;
    g_bank = 0;
    g_bankReadable = true;
    g_prog = 0;
    g_address = 0;
    g_positionSet = false;
    g_pcUnreadable = false;
    g_calls.clear();
    g_pending = nullptr;
}

void addSymbol(uint32_t address, const std::string& name, bool label, uint32_t type) {
    g_symbols[address] = Symbol{name, label, type};
}
void addBitSymbol(uint32_t address, unsigned bit, const std::string& name) {
    // Bit 3 of 0xFE20 becomes key 0x3FE20; SymGetBitSymbol builds its key the same way.
    g_bitSymbols[bit << 16 | (address & 0xFFFF)] = name;
}
void addSfr(const Sfr& sfr) {
    g_sfrs.push_back(sfr);
}
void setBanks(uint16_t first, uint16_t last, unsigned last_bank) {
    g_haveBanks = true;
    g_bankFirst = first;
    g_bankLast = last;
    g_lastBank = last_bank;
}
void setCurrentBank(uint16_t bank, bool readable) {
    g_bank = bank;
    g_bankReadable = readable;
}
void setCurrent(uint32_t prog, uint32_t address) {
    g_prog = prog;
    g_address = address;
    g_positionSet = true;
}
void setPcUnreadable() {
    g_pcUnreadable = true;
}
uint32_t currentProg() {
    return g_prog;
}
uint32_t currentAddress() {
    return g_address;
}
const std::vector<Call>& positionCalls() {
    return g_calls;
}
bool advinfoPending() {
    return g_pending != nullptr;
}

} // namespace fake

using namespace fake;

FAKE_API uint16_t SfrGetSym(uint32_t address, uint8_t bit, uint16_t kind, char* name) {
    if (g_sfrs.empty()) return 0x2009;
    if (kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != 16 && kind != 31) return 0x2222;
    if (bit >= 32) return 0x2004;
    bool at = false, width = false;
    for (const Sfr& s : g_sfrs) {
        if (s.address != address) continue;
        at = true;
        // Kind 31 accepts an entry of any width except a single bit.
        if (kind == 31 ? s.kind == 1 : s.kind != kind) continue;
        width = true;
        if (kind != 1 || s.bit == bit) {
            std::strcpy(name, s.name.c_str());
            return 0;
        }
    }
    // Tells how far the search got: no entry at the address, none of the wanted kind, or bit
    // entries but not this bit. With only bit 1 of 0xFF06 named, asking for bit 3 gives 0x2004.
    return !at ? 0x2001 : !width ? 0x2222 : 0x2004;
}

FAKE_API uint16_t SfrGetAdr(const char* name, uint32_t* address, uint8_t* bitinfo) {
    if (g_sfrs.empty()) return 0x2009;
    const Sfr* s = sfrByName(name);
    if (!s) return 0x2000;
    *address = s->address;
    *bitinfo = s->kind == 1 ? s->bit : 0xFF;
    return 0;
}

FAKE_API uint16_t SfrGetSize(const char* name, uint16_t* size) {
    const Sfr* s = sfrByName(name);
    if (!s) return 0x2000;
    *size = s->kind;
    return 0;
}

FAKE_API uint16_t SfrGetAccType(const char* name, uint16_t* acctype) {
    const Sfr* s = sfrByName(name);
    if (!s) return 0x2000;
    *acctype = s->acctype;
    return 0;
}

FAKE_API uint16_t CrnGetCrnt(uint32_t* prog, char* module, char* function, uint16_t* line,
                             uint32_t* address) {
    if (!g_positionSet) {
        if (g_pcUnreadable) return 0x8002;
        // The default position sticks: later calls find it set. It is not logged in g_calls, which
        // records CrnSetCrnt only.
        setCurrent(1, 0);
    }
    if (prog) *prog = g_prog;
    if (module) std::strcpy(module, "-");
    if (function) std::strcpy(function, "-");
    if (line) *line = 0;
    if (address) *address = g_address;
    return 0;
}

FAKE_API uint16_t CrnSetCrnt(uint32_t prog, uint32_t address) {
    g_calls.push_back({"CrnSetCrnt", prog, address});
    setCurrent(prog, address);
    return 0;
}

FAKE_API uint32_t SymGetOffset(uint32_t prog, uint32_t address, char* name, uint32_t* offset) {
    if (prog != 1) return 0xB001;
    // Stepping back from the first symbol above the address finds the nearest one at or below it.
    // With main at 0x1234, address 0x1236 yields main and offset 2.
    auto it = g_symbols.upper_bound(address);
    if (it == g_symbols.begin()) return 0xB005;
    --it;
    if (it->second.label) return 0xB005;
    std::strcpy(name, it->second.name.c_str());
    *offset = address - it->first;
    return 0;
}

FAKE_API uint32_t SymGetBitSymbol(uint32_t prog, uint32_t address, uint32_t bit, char* name) {
    if (prog != 1) return 0xB001;
    auto it = g_bitSymbols.find(bit << 16 | (address & 0xFFFF));
    if (it == g_bitSymbols.end()) return 0xB005;
    std::strcpy(name, it->second.c_str());
    return 0;
}

FAKE_API int32_t SymIsInBkArea(uint32_t address) {
    if (!g_haveBanks) return -1;
    const uint16_t low = address & 0xFFFF;
    const uint32_t bank = address >> 16;
    // Address 0x28000 splits into low part 0x8000 and bank 2; both must lie within the limits
    // given to setBanks.
    if (low < g_bankFirst || low > g_bankLast || bank > g_lastBank) return -1;
    return 0;
}

FAKE_API uint16_t SymGetBkNo(uint16_t* bank) {
    if (!g_bankReadable) return 0x8002;
    *bank = g_bank;
    return 0;
}

FAKE_API uint32_t SymGetType(uint32_t, const char*, const char*, const char* name, uint16_t,
                             uint32_t* type, uint8_t* attr, uint32_t* size, char* typename_) {
    if (!symbolByName(name)) return 0xB005;
    if (type) *type = 0;
    if (attr) *attr = 0;
    if (size) *size = 1;
    if (typename_) std::strcpy(typename_, "-");
    return 0;
}

FAKE_API uint32_t SymGetAdvinfo(uint32_t, const char*, const char*, const char* name, uint16_t) {
    auto* e = symbolByName(name);
    if (!e) return 0xB005;
    // A second call replaces a pick that has not been fetched yet.
    g_pending = const_cast<Symbol*>(&e->second);
    g_pendingAddress = e->first;
    return 0;
}

FAKE_API uint32_t SymRetAdvinfo(char* name, uint32_t* address, uint32_t* type, uint8_t* attr,
                                uint32_t* size, uint32_t* extra, uint16_t* dims) {
    if (!g_pending) return 0xB005;
    if (name) std::strcpy(name, g_pending->name.c_str());
    if (address) *address = g_pendingAddress;
    if (type) *type = g_pending->type;
    if (attr) *attr = 0;
    if (size) *size = 1;
    if (extra) *extra = 0;
    // The caller's array must hold at least four 16-bit elements.
    if (dims) std::memset(dims, 0, 4 * sizeof(uint16_t));
    // The pick is good for one fetch; another call without a new SymGetAdvinfo answers 0xB005.
    g_pending = nullptr;
    return 0;
}
