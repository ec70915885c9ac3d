// Listings handed out item by item: a function's arguments and locals, the
// members of a tag, the members of a structure and the elements of an array
// in the target, and every scalar of an expression with its address. Each
// preparing call copies what its fetching calls hand out, so a list never
// points into a program's records (a reset may drop them meanwhile).
#include "sym_resolve.h"

#include "sym_lookup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

uint32_t flag() {
    return cmnInterruptFlag();
}

// One item of a list.
struct Row {
    std::string name, tag;
    uint32_t value = 0, type = 0, size = 0, bit = 0;
    // Unused dimensions are 0.
    uint16_t dims[4] = {};
    uint8_t sclass = 0;
};

Row rowOf(const SymVarRec& v) {
    Row r;
    r.name = v.name;
    r.tag = symTagName(v.tag);
    r.value = v.value;
    r.type = v.type;
    r.size = v.size;
    r.bit = v.bitPos;
    // Entries beyond dimCount are set to 0 instead of copying what the record holds there.
    for (int i = 0; i < 4; ++i)
        r.dims[i] = i < v.dimCount ? v.dims[i] : 0;
    r.sclass = v.sclass;
    return r;
}

// Rows handed out from the front.
struct List {
    std::vector<Row> rows;
    size_t next = 0;
    bool pending() const { return next < rows.size(); }
    void clear() {
        rows.clear();
        next = 0;
    }
};

// There is one list for each kind of query, so preparing a new one discards whatever was not yet
// fetched from the previous one of that kind.
List g_args, g_locals, g_members, g_structs, g_adr;
// SymRetLocal needs the program to read the frame pointer, long after SymGetLocal has returned.
uint32_t g_localsProgram = 0;

// Array elements are not stored as rows. The resolved object is kept, and each fetch computes one
// element from it and the index.
struct ArrayList {
    bool pending = false, started = false;
    SymObject obj;
    std::string text;
    uint16_t elem = 0, index = 0;
};
ArrayList g_array;

// Two-bit derived field i (0 outermost) of a type word.
uint32_t derived(uint32_t type, int i) {
    // The codes tested in this file are 1 for a pointer and 3 for an array. In 0x00070008 field 0
    // is 3 and field 1 is 1, with basic type 8: an array of pointers to a structure.
    return (type >> (16 + 2 * i)) & 3;
}

int pointerLevels(uint32_t type) {
    int n = 0;
    // Adds 1 for each of the eight fields that is a pointer, wherever it stands.
    for (int i = 0; i < 8; ++i)
        n += derived(type, i) == 1;
    return n;
}

bool structOrUnion(uint32_t type) {
    const uint32_t basic = type & 0x3F;
    return basic == 8 || basic == 9;
}

// Arguments come first, then the locals if they are wanted. The list is emptied before the search,
// so a failed call leaves nothing to fetch.
uint32_t prepareFunction(List& list, uint32_t program, const char* file, const char* func,
                         bool locals, uint32_t* number) {
    list.clear();
    SymProgRec* p = nullptr;
    SymFuncRec* f = nullptr;
    if (uint32_t rc = symFuncSearch(program, file, func, &p, &f)) return rc;
    try {
        for (const SymVarRec& a : f->args)
            list.rows.push_back(rowOf(a));
        // Entries without a variable record are skipped.
        if (locals)
            for (const SymLocalEntry& l : f->locals)
                if (l.var) list.rows.push_back(rowOf(*l.var));
    } catch (const std::bad_alloc&) {
        list.clear();
        return kSymNoMemory;
    }
    if (number) *number = p->number;
    return 0;
}

// Takes the next row: 0xB005 when none is left or the user interrupted.
const Row* take(List& list) {
    // An interrupt does not consume the row. The returned pointer goes into the list's own
    // storage, so it must be used before the list is cleared.
    if (!list.pending() || flag()) return nullptr;
    return &list.rows[list.next++];
}

// The address-info list under construction.
constexpr size_t kMaxItems = size_t(1) << 20;
// Bounds the recursion between members and elements; going deeper ends in kSymBadSymbol.
constexpr int kMaxNesting = 16;

struct Builder {
    std::vector<Row> items;
    // The storage class of the resolved object, which the items inside it inherit.
    uint8_t outer = 0;
};

// What an array expansion needs of its record.
struct ArrayRec {
    uint32_t type = 0, size = 0;
    uint16_t dims[4] = {};
    uint8_t dimCount = 0, bit = 0;
    const SymTagRec* tag = nullptr;
};

uint32_t expandMembers(Builder& b, const std::string& prefix, uint32_t addr, const SymTagRec* tag,
                       int depth);

uint32_t push(Builder& b, Row r) {
    // Caps the whole list, not just one array, since nested arrays multiply.
    if (b.items.size() >= kMaxItems) return kSymNoMemory;
    b.items.push_back(std::move(r));
    return 0;
}

uint32_t expandElements(Builder& b, const std::string& name, uint32_t addr, const ArrayRec& r,
                        int depth) {
    if (depth > kMaxNesting) return kSymBadSymbol;
    const int d = r.dimCount > 4 ? 4 : r.dimCount;
    // prod[i] is the number of elements down to dimension i, so size / prod[i] is the stride of
    // index i. For dimensions [3][4] and size 24 the products are 3 and 12 and the strides 8 and
    // 2, so [1][2] lies at offset 12. Four 16-bit dimensions cannot overflow 64 bits.
    uint64_t prod[4] = {};
    uint64_t total = 1;
    for (int i = 0; i < d; ++i) {
        // A zero dimension has no elements and would divide by zero.
        if (r.dims[i] == 0) return kSymBadSymbol;
        total *= r.dims[i];
        prod[i] = total;
    }
    if (total > kMaxItems) return kSymNoMemory;
    // Removes one derived field for each dimension and keeps the low half: 0x00070008 with one
    // dimension becomes 0x00010008, a pointer to a structure.
    const uint32_t elemType = (r.type & 0xFFFF) | ((r.type >> 16) >> (2 * d)) << 16;
    const uint32_t elemSize = uint32_t(r.size / total);
    // Structure elements are expanded into their members, but a pointer anywhere in the type makes
    // each element a single item.
    const bool expand = structOrUnion(elemType) && pointerLevels(r.type) == 0;
    uint16_t idx[4] = {};
    for (uint64_t n = 0; n < total; ++n) {
        std::string en = name;
        uint32_t off = 0;
        char part[16];
        for (int i = 0; i < d; ++i) {
            snprintf(part, sizeof part, "[%d]", int(idx[i]));
            en += part;
            off += uint32_t(idx[i] * (r.size / prod[i]));
        }
        if (expand) {
            if (uint32_t rc = expandMembers(b, en + ".", addr + off, r.tag, depth + 1)) return rc;
        } else {
            Row it;
            it.name = std::move(en);
            it.value = addr + off;
            it.type = elemType;
            it.size = elemSize;
            it.bit = r.bit;
            it.sclass = b.outer;
            if (uint32_t rc = push(b, std::move(it))) return rc;
        }
        // Counts up like an odometer with the last index fastest: for [3][4], [0][3] is followed
        // by [1][0].
        for (int i = d - 1; i >= 0; --i) {
            if (++idx[i] < r.dims[i]) break;
            idx[i] = 0;
        }
    }
    return 0;
}

uint32_t expandMembers(Builder& b, const std::string& prefix, uint32_t addr, const SymTagRec* tag,
                       int depth) {
    if (depth > kMaxNesting) return kSymBadSymbol;
    // A structure without a tag record adds no items and is no error.
    if (!tag) return 0;
    for (const auto& mp : tag->members) {
        const SymVarRec& m = *mp;
        // Arrays and embedded structures are expanded in place, everything else is one item.
        // Pointers are not followed, so a structure that points to its own kind does not recurse.
        if (derived(m.type, 0) == 3) {
            ArrayRec r{m.type, m.size, {}, m.dimCount, m.bitPos, m.tag};
            memcpy(r.dims, m.dims, sizeof r.dims);
            if (uint32_t rc = expandElements(b, prefix + m.name, addr + m.value, r, depth + 1))
                return rc;
        } else if (structOrUnion(m.type) && derived(m.type, 0) != 1) {
            if (uint32_t rc = expandMembers(b, prefix + m.name + ".", addr + m.value, m.tag,
                                            depth + 1))
                return rc;
        } else {
            Row it;
            it.name = prefix + m.name;
            it.size = m.size;
            it.type = m.type;
            // For class 18 the value counts bits, not bytes. It is split into a 16-bit word and a
            // bit within it: 37 gives address offset 4 and bit 5.
            if (m.sclass == 18) {
                it.value = addr + (m.value / 16) * 2;
                it.bit = m.value % 16;
                it.sclass = 18;
            } else {
                it.value = addr + m.value;
                // An outer class of 4 is passed on to the members as 1; other classes go through
                // unchanged.
                it.sclass = b.outer == 4 ? 1 : b.outer;
            }
            if (uint32_t rc = push(b, std::move(it))) return rc;
        }
    }
    return 0;
}

// Arrays are expanded by element and structures by member, while scalars and pointers give one
// item. Only that single item takes the slice into account.
uint32_t buildAdrinfo(Builder& b, const std::string& e, const SymObject& o, bool slice,
                      uint32_t first, uint32_t last) {
    b.outer = o.sclass;
    if (derived(o.type, 0) == 3) {
        ArrayRec r{o.type, o.size, {}, o.dimCount, o.bit, o.tag};
        memcpy(r.dims, o.dims, sizeof r.dims);
        return expandElements(b, e, o.addr, r, 0);
    }
    if (derived(o.type, 0) == 1 || !structOrUnion(o.type)) {
        Row it;
        it.name = e;
        it.value = o.addr;
        it.type = o.type;
        uint8_t bit = 0;
        symSliceFields(o, slice, first, last, &it.size, &bit, &it.sclass);
        it.bit = bit;
        return push(b, std::move(it));
    }
    size_t i = 0, stars = 0;
    // Leading stars become an arrow in the member names: "*p" gives "p->" and "**pp" gives
    // "(*pp)->". Without a star the prefix is the expression and a dot.
    for (; i < e.size() && (e[i] == '*' || e[i] == ' '); ++i)
        stars += e[i] == '*';
    std::string prefix;
    if (stars == 0) {
        prefix = e + ".";
    } else {
        const std::string rest = e.substr(i);
        prefix = stars > 1 ? "(" + std::string(stars - 1, '*') + rest + ")->" : rest + "->";
    }
    return expandMembers(b, prefix, o.addr, o.tag, 0);
}

std::string repeat(const char* s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Null outputs are skipped, so the fetching calls can share this and leave out what they do not
// report.
void putRow(const Row& r, char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
            uint32_t* size, uint32_t* bit) {
    symPutName(name, r.name);
    if (addr) *addr = r.value;
    if (type) *type = r.type;
    if (sclass) *sclass = r.sclass;
    if (size) *size = r.size;
    if (bit) *bit = r.bit;
}

} // namespace

MVX_API uint32_t SymGetArg(uint32_t program, const char* file, const char* func) {
    return prepareFunction(g_args, program, file, func, false, nullptr) | flag();
}

MVX_API uint32_t SymRetArg(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass,
                           uint32_t* size, char* tag) {
    const Row* r = take(g_args);
    if (!r) return kSymNotFound | flag();
    putRow(*r, name, value, type, sclass, size, nullptr);
    symPutName(tag, r->tag);
    return 0 | flag();
}

MVX_API uint32_t SymGetLocal(uint32_t program, const char* file, const char* func) {
    return prepareFunction(g_locals, program, file, func, true, &g_localsProgram) | flag();
}

MVX_API uint32_t SymRetLocal(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass,
                             uint32_t* size, char* tag, uint16_t* dims) {
    if (!g_locals.pending() || flag()) return kSymNotFound | flag();
    uint32_t fp = 0;
    // The frame pointer is read before the row is taken, so a failure here does not lose the row.
    if (uint32_t rc = SymGetVfp(g_localsProgram, 0, &fp)) return rc;
    const Row& r = *take(g_locals);
    putRow(r, name, value, type, sclass, size, nullptr);
    // The values of classes 1 and 9 are relative to the frame: a value of 6 with a frame pointer
    // of 0x8000 is handed out as 0x8006.
    if (value && (r.sclass == 1 || r.sclass == 9)) *value = r.value + fp;
    symPutName(tag, r.tag);
    if (dims) memcpy(dims, r.dims, sizeof r.dims);
    return 0 | flag();
}

MVX_API uint32_t SymGetMember(uint32_t program, const char* file, const char* func,
                              const char* expr, uint16_t frame) {
    g_members.clear();
    SymObject o;
    if (uint32_t rc = symResolve(program, file, func, expr, frame, 0, &o)) return rc | flag();
    if (!o.tag) return kSymNotFound | flag();
    try {
        // Enumeration constants are listed with a fixed type, class and size, as they have no
        // variable record. Their values are not kept, since SymRetMember has no output for them.
        if (o.tag->kind == 15) {
            for (const SymEnumRec& en : o.tag->enums) {
                Row r;
                r.name = en.name;
                r.tag = "-";
                r.type = 11;
                r.sclass = 16;
                r.size = 2;
                g_members.rows.push_back(std::move(r));
            }
        } else {
            for (const auto& m : o.tag->members)
                g_members.rows.push_back(rowOf(*m));
        }
    } catch (const std::bad_alloc&) {
        g_members.clear();
        return kSymNoMemory | flag();
    }
    return 0 | flag();
}

MVX_API uint32_t SymRetMember(char* name, uint32_t* type, uint8_t* sclass, uint32_t* size,
                              char* tag) {
    const Row* r = take(g_members);
    if (!r) return kSymNotFound | flag();
    // The null leaves out the value, so a member's offset within the structure is not reported.
    putRow(*r, name, nullptr, type, sclass, size, nullptr);
    symPutName(tag, r->tag);
    return 0 | flag();
}

// Lists the direct members only: a nested structure or array stays one row, unlike in
// SymGetAdrinfo. Addresses are fixed at this call, so later fetches do not resolve the expression
// again.
MVX_API uint32_t SymGetStruct(uint32_t program, const char* file, const char* func,
                              const char* expr, uint16_t frame) {
    g_structs.clear();
    SymObject o;
    if (uint32_t rc = symResolve(program, file, func, expr, frame, 1, &o)) return rc | flag();
    if (!o.tag || o.tag->kind == 15) return kSymNotFound | flag();
    try {
        const std::string t = expr;
        const int n = pointerLevels(o.baseType);
        std::string prefix;
        // Builds the text in front of each member name. With one pointer level both "p" and "*p"
        // give "p->"; with two, "**pp" gives "(*(*pp))->". Without a pointer "s" gives "s." and
        // "*a" gives "a[0].".
        if (n > 0) {
            if (t.empty() || t[0] != '*')
                prefix = t;
            else if (n == 1)
                prefix = t.substr(1);
            else
                prefix = repeat("(*", n) + (size_t(n) < t.size() ? t.substr(size_t(n)) : "") +
                         std::string(size_t(n), ')');
            prefix += "->";
        } else {
            prefix = !t.empty() && t[0] == '*' ? t.substr(1) + "[0]" : t;
            prefix += ".";
        }
        for (const auto& mp : o.tag->members) {
            Row r = rowOf(*mp);
            r.name = prefix + mp->name;
            // The same split into word and bit as in expandMembers; for other members the bit is
            // set to 0.
            if (mp->sclass == 18) {
                r.value = o.addr + (mp->value / 16) * 2;
                r.bit = mp->value % 16;
            } else {
                r.value = o.addr + mp->value;
                r.bit = 0;
            }
            g_structs.rows.push_back(std::move(r));
        }
    } catch (const std::bad_alloc&) {
        g_structs.clear();
        return kSymNoMemory;
    }
    return 0 | flag();
}

MVX_API uint32_t SymRetStruct(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                              uint32_t* size, uint32_t* bit, uint16_t* dims, char* tag) {
    const Row* r = take(g_structs);
    if (!r) {
        // The list is dropped when it is used up and also on an interrupt, so the remaining rows
        // cannot be fetched afterwards.
        g_structs.clear();
        return kSymNotFound | flag();
    }
    putRow(*r, name, addr, type, sclass, size, bit);
    if (dims) memcpy(dims, r->dims, sizeof r->dims);
    symPutName(tag, r->tag);
    return 0 | flag();
}

MVX_API uint32_t SymGetArray(uint32_t program, const char* file, const char* func,
                             const char* expr, uint16_t frame) {
    g_array = ArrayList{};
    SymObject o;
    if (uint32_t rc = symResolve(program, file, func, expr, frame, 1, &o)) return rc | flag();
    if (derived(o.type, 0) != 3) return kSymNotFound | flag();
    try {
        // Copying the text can fail, so it is done before pending is set; a failure leaves nothing
        // to fetch.
        g_array.text = expr;
    } catch (const std::bad_alloc&) {
        return kCmnNoMemory | flag();
    }
    g_array.obj = o;
    g_array.pending = true;
    return 0 | flag();
}

MVX_API uint32_t SymRetArray(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                             uint32_t* size, uint32_t* bit) {
    ArrayList& a = g_array;
    if (!a.pending) return kSymNotFound | flag();
    const SymObject& o = a.obj;
    if (!a.started) {
        a.started = true;
        a.index = 0;
        // One element covers everything below the first dimension: [3][4] with size 24 gives an
        // element size of 8 and the three items [0], [1] and [2].
        a.elem = o.dims[0] ? uint16_t(uint16_t(o.size) / o.dims[0]) : 0;
        if (uint16_t(o.size) == 0 || o.dims[0] == 0 || a.elem == 0) {
            // An array that cannot be divided is discarded at the first fetch, so the next call
            // reports kSymNotFound.
            a = ArrayList{};
            return kSymBadSymbol | flag();
        }
    }
    char part[16];
    snprintf(part, sizeof part, "[%d]", int(a.index));
    symPutName(name, a.text + part);
    if (addr) *addr = o.addr + uint32_t(a.elem) * a.index;
    // With more than one dimension an item is itself an array, and its type is reported as 0.
    if (type) *type = o.dimCount < 2 ? o.type & 0xFFFF : 0;
    if (sclass) *sclass = o.sclass;
    if (size) *size = a.elem;
    if (bit) *bit = 0;
    // After the last index the state is reset, and the next fetch finds nothing pending.
    if (++a.index >= o.dims[0]) a = ArrayList{};
    return 0 | flag();
}

MVX_API uint32_t SymGetAdrinfo(uint32_t program, const char* file, const char* func,
                               const char* expr, uint16_t frame) {
    SymFreeAdrinfo();
    g_adr.clear();
    // The null test must come before the string is built from expr.
    if (!expr || strlen(expr) > 2047) return kSymBadExpr | flag();
    try {
        const std::string e = expr;
        std::string base;
        bool slice = false;
        uint32_t first = 0, last = 0;
        // The slice is split off because only the base is resolved; the item names are still built
        // from the full text.
        if (!symParseSlice(e, &base, &slice, &first, &last)) return kSymBadExpr | flag();
        SymObject o;
        if (uint32_t rc = symResolve(program, file, func, base.c_str(), frame, 1, &o))
            return rc | flag();
        // A slice cannot be applied to a whole structure, but it is let through for a pointer or
        // an array.
        if (slice && structOrUnion(o.type) && derived(o.type, 0) == 0) return kSymBadExpr | flag();
        Builder b;
        if (uint32_t rc = buildAdrinfo(b, e, o, slice, first, last)) return rc | flag();
        // The items are collected in the builder and moved over only on success, so an error part
        // way leaves the list empty.
        g_adr.rows = std::move(b.items);
    } catch (const std::bad_alloc&) {
        g_adr.clear();
        return kSymNoMemory | flag();
    }
    return 0 | flag();
}

MVX_API uint32_t SymRetAdrinfo(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass,
                               uint32_t* size, uint32_t* bit) {
    const Row* r = take(g_adr);
    if (!r) {
        g_adr.clear();
        return kSymNotFound | flag();
    }
    putRow(*r, name, addr, type, sclass, size, bit);
    // The list is freed with its last row, without waiting for another call. This must come after
    // putRow, because r points into the list.
    if (!g_adr.pending() || flag()) g_adr.clear();
    return 0 | flag();
}

// May be called at any time, also on an empty list. SymGetAdrinfo does so itself before each new
// list.
MVX_API void SymFreeAdrinfo(void) {
    g_adr.clear();
}
