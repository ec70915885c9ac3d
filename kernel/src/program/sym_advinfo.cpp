// The advanced symbol information and the queries built on the resolution:
// types, enumerators, the function of a frame and the complement text.
#include "sym_resolve.h"

#include "sym_detail.h"
#include "sym_lookup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// ORed into the results below, so a pending interrupt shows even where the code itself is 0.
uint32_t flag() {
    return cmnInterruptFlag();
}

// One answer waiting to be collected: SymGetAdvinfo fills it, SymRetAdvinfo copies it out and
// drops it.
struct SymAdvInfo {
    std::string name;
    uint32_t addr = 0, size = 0, type = 0;
    uint8_t bit = 0, sclass = 0;
    uint16_t dims[4] = {};
};
// There is a single slot. A query that fails to parse or resolve returns before the reset and so
// leaves an earlier answer in place.
std::unique_ptr<SymAdvInfo> g_adv;

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isRegClass(uint8_t c) {
    return c == 4 || c == 17;
}

} // namespace

// Splits "x(3:5)" into the base "x" and the bits 3 to 5. Without a colon the whole text is the
// base, slice is false, and first and last are left untouched. After a false return base still
// holds the full text.
bool symParseSlice(const std::string& e, std::string* base, bool* slice, uint32_t* first,
                   uint32_t* last) {
    const size_t colon = e.rfind(':');
    *slice = colon != std::string::npos;
    *base = e;
    if (!*slice) return true;
    if (e.back() != ')') return false;
    const std::string hi = e.substr(colon + 1, e.size() - colon - 2);
    // Searching back from the colon keeps earlier parentheses in the base: "a(1).b(0:3)" yields
    // "a(1).b".
    const size_t open = e.rfind('(', colon);
    if (open == std::string::npos) return false;
    const std::string lo = e.substr(open + 1, colon - open - 1);
    // Nine digits reach 999999999 at most, which fits 32 bits, so the conversions below cannot
    // overflow.
    if (!allDigits(lo) || !allDigits(hi) || lo.size() > 9 || hi.size() > 9) return false;
    *first = uint32_t(strtoul(lo.c_str(), nullptr, 10));
    *last = uint32_t(strtoul(hi.c_str(), nullptr, 10));
    if (*last < *first) return false;
    *base = e.substr(0, open);
    return true;
}

// For a slice, size becomes a count of bits and sclass carries a mark: bits 3 to 5 of a class 2
// object give size 3, bit 3 and class 0x82. Without one, the object's own size and class pass
// through.
void symSliceFields(const SymObject& o, bool slice, uint32_t first, uint32_t last, uint32_t* size,
                    uint8_t* bit, uint8_t* sclass) {
    *sclass = o.sclass;
    if (!slice) {
        *size = o.size;
        *bit = o.sclass == 18 || o.sclass >= 128 ? o.bit : 0;
        return;
    }
    *size = last - first + 1;
    // A slice that starts above a byte's bit numbers (a bit field's too)
    // keeps 255 for the value reader, which refuses it.
    const uint64_t start = uint64_t(first) + (o.sclass == 18 ? o.bit : 0);
    *bit = uint8_t(start > 255 ? 255 : start);
    // A bit field keeps class 18, since its own start is already added into bit.
    if (o.sclass != 18) *sclass |= 0x80;
}

MVX_API uint32_t SymGetAdvinfo(uint32_t program, const char* file, const char* func,
                               const char* expr, uint16_t frame) {
    // Cleared before resolving, so the depth tested at the end cannot be left over from an earlier
    // query.
    symClearFrameDepth();
    if (!expr || strlen(expr) > 2047) return kSymBadExpr | flag();
    const std::string e = expr;
    std::string base;
    bool slice = false;
    uint32_t first = 0, last = 0;
    if (!symParseSlice(e, &base, &slice, &first, &last)) return kSymBadExpr | flag();
    SymObject o;
    if (symResolve(program, file, func, base.c_str(), frame, 1, &o)) {
        // A second try with "-" as the file; if it fails too, its code is the one returned.
        if (uint32_t rc = symResolve(program, "-", func, base.c_str(), frame, 1, &o))
            return rc | flag();
    }
    const uint32_t basic = o.type & 0x3F;
    if (slice && (basic == 8 || basic == 9)) return kSymBadExpr | flag();
    g_adv.reset();
    g_adv.reset(new (std::nothrow) SymAdvInfo);
    if (!g_adv) return kSymNoMemory | flag();
    SymAdvInfo& a = *g_adv;
    a.name = e;
    a.addr = o.addr;
    a.type = o.type;
    for (int i = 0; i < 4; ++i)
        a.dims[i] = i < o.dimCount ? o.dims[i] : 0;
    symSliceFields(o, slice, first, last, &a.size, &a.bit, &a.sclass);
    // The record is already filled here and stays available to SymRetAdvinfo despite this code.
    if (symFrameDepth() > 1 && isRegClass(o.sclass)) return kSymOutOfRegion | flag();
    return 0 | flag();
}

// An answer can be fetched once, because the slot is emptied on success. With the interrupt flag
// set the call fails but keeps the record for a later one.
MVX_API uint32_t SymRetAdvinfo(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                               uint32_t* size, uint32_t* bit, uint16_t* dims) {
    if (!g_adv || flag()) return kSymNotFound | flag();
    const SymAdvInfo& a = *g_adv;
    symPutName(name, a.name);
    if (addr) *addr = a.addr;
    if (type) *type = a.type;
    if (sclass) *sclass = a.sclass;
    if (size) *size = a.size;
    if (bit) *bit = a.bit;
    if (dims) memcpy(dims, a.dims, sizeof a.dims);
    g_adv.reset();
    return 0;
}

MVX_API uint32_t SymGetType(uint32_t program, const char* file, const char* func,
                            const char* name, uint16_t frame, uint32_t* type, uint8_t* sclass,
                            uint32_t* size, char* tag) {
    if (!name) return kSymBadExpr | flag();
    std::string n = name;
    // A slice is cut off without checking its bounds, so "x(3:5)" reports the type and size of the
    // whole x.
    if (n.find(':') != std::string::npos) {
        const size_t open = n.find('(');
        if (open == std::string::npos) return kSymBadExpr | flag();
        n.resize(open);
    }
    SymObject o;
    if (uint32_t rc = symResolve(program, file, func, n.c_str(), frame, 0, &o)) return rc | flag();
    if (type) *type = o.type;
    if (sclass) *sclass = o.sclass;
    if (size) *size = o.size;
    symPutName(tag, symTagName(o.tag));
    return 0 | flag();
}

namespace {
uint32_t enumOf(uint32_t program, const char* file, const char* func, const char* name,
                uint16_t frame, const SymTagRec** tag) {
    SymObject o;
    if (uint32_t rc = symResolve(program, file, func, name, frame, 0, &o)) return rc;
    // Type 10 is an enum; one with no enumerators recorded counts as not found.
    if ((o.type & 0x3F) != 10 || !o.tag || o.tag->enums.empty()) return kSymNotFound;
    *tag = o.tag;
    return 0;
}
} // namespace

MVX_API uint32_t SymGetEnummem(uint32_t program, const char* file, const char* func,
                               const char* name, uint16_t frame, int32_t value, char* member) {
    const SymTagRec* t = nullptr;
    if (uint32_t rc = enumOf(program, file, func, name, frame, &t)) return rc | flag();
    // The first match wins when several enumerators share a value. The signed comparison lets a
    // stored 0xFFFFFFFF match -1.
    for (auto& e : t->enums)
        if (int32_t(e.value) == value) {
            symPutName(member, e.name);
            return 0 | flag();
        }
    return kSymNoValue | flag();
}

MVX_API uint32_t SymGetEnumval(uint32_t program, const char* file, const char* func,
                               const char* name, uint16_t frame, const char* member,
                               int32_t* value) {
    const SymTagRec* t = nullptr;
    if (uint32_t rc = enumOf(program, file, func, name, frame, &t)) return rc | flag();
    for (auto& e : t->enums)
        if (member && symNameMatch(e.name, member)) {
            if (value) *value = int32_t(e.value);
            return 0 | flag();
        }
    return kSymNoMember | flag();
}

// The text is handed out in a malloc block, terminating zero included, and the caller must release
// it with free.
MVX_API uint32_t SymGetComplement(uint32_t program, const char* file, const char* func,
                                  const char* name, char** text) {
    SymObject o;
    if (uint32_t rc = symResolve(program, file, func, name, 0, 1, &o)) return rc | flag();
    const std::string& c = symComplement();
    char* out = static_cast<char*>(malloc(c.size() + 1));
    if (!out) return kSymNoMemory;
    memcpy(out, c.c_str(), c.size() + 1);
    if (text) *text = out;
    return 0 | flag();
}
