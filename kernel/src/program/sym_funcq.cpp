// Function queries: start, size, body and type of a function,
// the coverage window's function list, and the conversion of a watch
// expression.
#include "cmn_bar.h"
#include "sym_resolve.h"

#include "sym_lookup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"
#include "log.h"

#include <cstdio>
#include <cstring>

namespace {

// The interrupt state is ORed into results, so a query that succeeded can still return non-zero.
// Code that needs the bare result masks it, as SymGetFunclist does with & 0xFFFF.
uint32_t flag() {
    return cmnInterruptFlag();
}

} // namespace

// Success returns a plain 0 without the interrupt state. SymGetFunclist relies on this when it
// tests rc == 0.
MVX_API uint32_t SymGetFuncinfo(uint32_t program, const char* file, const char* func,
                                uint32_t* start, uint32_t* size) {
    SymProgRec* p = nullptr;
    SymFuncRec* f = nullptr;
    if (uint32_t rc = symFuncSearch(program, file, func, &p, &f)) return rc | flag();
    if (start) *start = f->start;
    if (size) *size = f->size;
    return 0;
}

MVX_API uint32_t SymGetFBody(uint32_t program, const char* file, const char* func,
                             uint32_t* body) {
    SymProgRec* p = nullptr;
    SymFuncRec* f = nullptr;
    if (uint32_t rc = symFuncSearch(program, file, func, &p, &f)) return rc | flag();
    if (body) *body = f->bodyStart;
    return 0 | flag();
}

MVX_API uint32_t SymGetFuncType(uint32_t program, const char* file, const char* func,
                                uint32_t* type, uint8_t* sclass, uint32_t* size) {
    SymProgRec* p = nullptr;
    SymFuncRec* f = nullptr;
    if (uint32_t rc = symFuncSearch(program, file, func, &p, &f)) return rc | flag();
    if (type) *type = f->type;
    if (sclass) *sclass = f->sclass;
    if (size) *size = f->size;
    return 0 | flag();
}

// Index 0 asks for the number of listed entries; items count from 1. An index past the end still
// succeeds, with kind 0 and the other outputs untouched. For a program number outside 1 to 20 the
// count is 0 and any other index is an error.
MVX_API uint32_t SymGetFunclist(uint32_t program, uint32_t index, char* name, char* file,
                                uint32_t* addr, uint32_t* size, uint32_t* kind) {
    LogEnter("SymGetFunclist");
    if (program == 0 || program > 20) return index == 0 ? 0 : kSymNoProgram;
    SymProgRec* p = nullptr;
    if (SymGetProg(program, &p)) return 0;
    auto listed = [](const SymAddrEntry& e) {
        return e.file && (((e.type >> 16) & 3) == 2 || e.sclass == 121);
    };
    uint32_t n = 0;
    const SymAddrEntry* hit = nullptr;
    // The loop runs on after the hit because n must end as the full count. Index 0 never hits,
    // since n is raised before it is compared.
    for (auto& e : p->addrs)
        if (listed(*e) && ++n == index && !hit) hit = e.get();
    if (index == 0) return n | flag();
    if (kind) *kind = 0;
    if (!hit) return 0 | flag();
    // One leading underscore is dropped, so "_main" becomes "main", but a name that is only "_"
    // stays.
    const std::string bare = hit->name.size() > 1 && hit->name[0] == '_' ? hit->name.substr(1)
                                                                         : hit->name;
    symPutName(file, hit->file->name);
    if (hit->sclass == 121) {
        char sym[SYM_NAME_MAX];
        uint32_t off = 0;
        char text[SYM_NAME_MAX + 16];
        if (SymGetOffset(program, hit->addr, sym, &off) & 0xFFFF)
            snprintf(text, sizeof text, "0x%05x", unsigned(hit->addr));
        else if (off == 0)
            snprintf(text, sizeof text, "%s", sym);
        else
            snprintf(text, sizeof text, "%s+0x%05x", sym, unsigned(off));
        symPutName(name, text);
        if (addr) *addr = hit->addr;
        // The size is written only if a code range starts exactly at the entry's address;
        // otherwise the caller's value stays.
        for (auto& r : hit->file->ranges)
            if (r.first == hit->addr && size) *size = r.last - r.first + 1;
        if (kind) *kind = 121;
        return 0 | flag();
    }
    symPutName(name, bare);
    // The order decides the kind: a function found under "-" is reported as 2, and only if that
    // fails is the entry's own file tried, reported as 3.
    uint32_t rc = SymGetFuncinfo(program, "-", bare.c_str(), addr, size);
    if (rc == 0) {
        if (kind) *kind = 2;
        return 0 | flag();
    }
    rc = SymGetFuncinfo(program, hit->file->name.c_str(), bare.c_str(), addr, size);
    if (rc == 0) {
        if (kind) *kind = 3;
        return 0 | flag();
    }
    return rc | flag();
}

MVX_API ErrCode CmnChgCexp(uint32_t program, const char* file, const char* func, uint16_t frame,
                           const char* text, char* name, int32_t* addrOf, uint32_t* type,
                           uint8_t* sclass, uint32_t* size) {
    if (!text || !name) return kCmnBadArg;
    int32_t amp = 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    // Only one "&" is taken, with blanks allowed on both sides: " & x" gives addrOf 1 and leaves
    // "x".
    if (*text == '&') {
        amp = 1;
        ++text;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (addrOf) *addrOf = amp;
    if (ErrCode rc = CmnPutBar(text, name)) return rc;
    uint16_t cap = 1;
    // Names are upper-cased only when the call succeeds and yields 0; a failure leaves them as
    // typed.
    if (FioGetCap(program, &cap) == 0 && cap == 0)
        for (char* c = name; *c; ++c)
            *c = char(toupper(uint8_t(*c)));
    char tag[SYM_NAME_MAX];
    uint32_t t = 0;
    if (uint32_t rc = SymGetType(program, file, func, name, frame, &t, sclass, size, tag))
        return rc;
    if (type) *type = t;
    // The outputs are already written when the address form is refused here.
    if (amp && ((t >> 8) & 0xF) == 1) return kCmnBadExpr;
    return 0;
}
