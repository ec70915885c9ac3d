// The nearest symbol of an address (ordinary and bit symbols), and the
// lists of a program's source files and functions.
#include "cmn_bar.h"
#include "sym_lookup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t flag() {
    return cmnInterruptFlag();
}

// The nearest entry at or below a (bit: the bit symbols): null when none.
const SymAddrEntry* nearest(const SymProgRec& p, uint32_t a, bool bit) {
    // The binary search below needs this list sorted by ascending address, with entries of equal
    // address side by side.
    const auto& l = p.addrs;
    if (l.empty() || a < l[0]->addr) return nullptr;
    // Start one below the first entry at or above a, so that a run at a
    // without a candidate still finds the one before it.
    size_t s;
    if (a > l.back()->addr) {
        s = l.size() - 1;
    } else {
        auto lo = std::lower_bound(
            l.begin(), l.end(), a,
            [](const std::unique_ptr<SymAddrEntry>& x, uint32_t v) { return x->addr < v; });
        s = lo == l.begin() ? 0 : size_t(lo - l.begin()) - 1;
    }
    // Steps back to the first entry of a run at one address, so the scan sees the whole run. With
    // entries at 10, 20, 20, 30 and a = 25, s starts at the second 20 and moves to the first.
    while (s > 0 && l[s - 1]->addr == l[s]->addr)
        --s;
    const SymAddrEntry* best = nullptr;
    for (size_t i = s; i < l.size() && l[i]->addr <= a; ++i) {
        const SymAddrEntry& e = *l[i];
        if (e.name == ".asm") continue;
        const uint32_t space = e.type & 0xC0;
        if (bit) {
            if (space != 0x40) continue;
            best = &e;
            if (e.addr == a) break;
        } else {
            // An entry with neither type nor class is passed over. An entry at a with type 0 stays
            // as a fallback while the scan looks for a typed one at the same address.
            if (space != 0 || (e.type == 0 && e.sclass == 0)) continue;
            best = &e;
            if (e.addr == a && e.type != 0) break;
        }
    }
    return best;
}

// Tests the two lowest derivation bits of the type, the outermost derivation; 2 there marks a
// function.
bool isFunction(const SymAddrEntry& e) {
    return ((e.type >> 16) & 3) == 2;
}

} // namespace

MVX_API uint32_t SymGetOffset(uint32_t program, uint32_t addr, char* symbol, uint32_t* offset) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc | flag();
    const SymAddrEntry* e = nearest(*p, addr, false);
    if (!e || e->sclass == 6) return kSymNotFound | flag();
    symPutName(symbol, e->name);
    // Cannot wrap, since nearest() returns entries at or below addr: 0x1234 with the entry at
    // 0x1230 gives 4.
    if (offset) *offset = addr - e->addr;
    return 0 | flag();
}

MVX_API uint32_t SymGetBitSymbol(uint32_t program, uint32_t byteAddr, uint32_t bit, char* symbol) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc | flag();
    // Bit symbols are keyed with the bit number above a 16-bit byte address, so bit 3 of 0x20 is
    // looked up as 0x30020.
    const uint32_t a = (bit << 16) | (byteAddr & 0xFFFF);
    const SymAddrEntry* e = nearest(*p, a, true);
    if (!e || e->addr != a) return kSymNotFound;
    symPutName(symbol, e->name);
    return 0 | flag();
}

// Index counts from 1 in bucket order, starting over on each call; an index past the last file
// ends a listing with kSymNoFile.
MVX_API uint32_t SymGetFilename(uint32_t program, uint32_t index, char* name) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    if (index == 0) return kSymBadIndex | flag();
    uint32_t n = 0;
    for (auto& b : p->buckets)
        for (auto& f : b)
            if (++n == index) {
                symPutName(name, f->name);
                return 0 | flag();
            }
    return kSymNoFile | flag();
}

MVX_API uint32_t SymGetFuncname(uint32_t program, uint32_t index, char* file, char* func) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    if (index == 0) return kSymBadIndex | flag();
    uint32_t n = 0;
    for (auto& e : p->addrs) {
        // The increment stands last, so entries rejected by the earlier tests do not use up an
        // index.
        if (!isFunction(*e) || (e->sclass != 2 && e->sclass != 3) || ++n != index) continue;
        symPutName(file, e->file ? e->file->name : std::string());
        char trimmed[SYM_NAME_MAX];
        if (CmnTrimBarN(e->name.c_str(), trimmed, SYM_NAME_MAX) == 0)
            symPutName(func, trimmed);
        else
            symPutName(func, e->name);
        return 0 | flag();
    }
    return kSymNotFound | flag();
}
