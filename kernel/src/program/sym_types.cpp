// Types of the load modules: the COFF size rule, variable fill and tags,
// and the resolution of stream type indexes with their tags.
#include "err_codes.h"
#include "lmf_file.h"
#include "sym_detail.h"

#include <cstring>
#include <new>

namespace {
// Tags nest at most this deep through their members; a deeper one is left
// without its tag.
constexpr int kTagDepth = 32;

// Each derived field is two bits wide and field 0 sits at bits 16-17: for 0x90000, field 0 is 1
// and field 1 is 2. An f of 8 or more gives 0, which lets symTypeSize look at f + 1 from the last
// field.
uint32_t field(uint32_t type, int f) {
    return f < 8 ? (type >> (16 + 2 * f)) & 3 : 0;
}

bool isTagClass(uint8_t c) {
    return c == LMF_C_STRTAG || c == LMF_C_UNTAG || c == LMF_C_ENTAG;
}

// The entry after the .eos that closes the tag entry at t (forward only,
// bounded by the symbol count).
uint32_t skipTag(uint32_t cache, uint32_t t, uint32_t n, uint32_t* next) {
    LmfSymEntry s;
    uint8_t aux[40];
    std::string name;
    if (uint32_t rc = LmReadSymbol(cache, t, &s, aux, &name)) return rc;
    // An entry's auxiliary entries follow it in the same numbering, so every step must add
    // auxCount or auxiliary data would be read as a symbol.
    uint32_t j = t + 1 + s.auxCount;
    while (j < n) {
        if (uint32_t rc = LmReadSymbol(cache, j, &s, aux, &name)) return rc;
        // The step comes before the test for .eos, so *next lies past the closing entry. If no
        // .eos turns up, j ends at n or beyond and the caller's loop ends too.
        j += 1 + s.auxCount;
        if (name == ".eos") break;
    }
    *next = j;
    return 0;
}

// The COFF tag of entry t, found or read: 0, 0xB005 (not a tag entry), or
// a read error.
uint32_t coffTag(SymProgRec& p, uint32_t t, int depth, SymTagRec** out) {
    // The table owns the tag records and is keyed by symbol index. A hit returns before the depth
    // test, so a tag already in the table is found at any depth.
    auto found = p.tags.find(t);
    if (found != p.tags.end()) {
        *out = found->second.get();
        return 0;
    }
    // Too deep counts as not found; symCoffFill turns that into a null tag instead of failing the
    // whole variable.
    if (depth > kTagDepth) return kSymNotFound;
    const LmfCacheEntry* ce = lmfCacheEntry(p.fileIndex);
    if (!ce) return kSymOpen;
    LmfSymEntry s;
    uint8_t aux[40];
    std::string name;
    if (uint32_t rc = LmReadSymbol(p.fileIndex, t, &s, aux, &name)) return rc;
    if (!isTagClass(s.sclass)) return kSymNotFound;
    auto tag = std::unique_ptr<SymTagRec>(new (std::nothrow) SymTagRec);
    if (!tag) return kSymNoMemory;
    LmfAuxVar a;
    lmfGet(aux, ce->big, &a);
    tag->index = t;
    tag->name = name;
    tag->kind = s.sclass;
    tag->size = a.size;
    // The raw pointer stays valid after the move and while nested calls add more tags, because the
    // table holds pointers and the record itself does not move.
    SymTagRec* g = tag.get();
    // In the table before its members, so that a member pointing to its
    // own type finds it.
    p.tags[t] = std::move(tag);
    const uint32_t n = ce->header.symCount;
    for (uint32_t j = t + 1 + s.auxCount; j < n;) {
        LmfSymEntry m;
        uint8_t maux[40];
        std::string mname;
        if (uint32_t rc = LmReadSymbol(p.fileIndex, j, &m, maux, &mname)) return rc;
        if (mname == ".eos") break;
        // A tag defined inside this one is not a member. It is skipped here and read when a
        // member's tag index leads to it; skipTag sets j itself, so the step at the loop's end
        // must not run.
        if (isTagClass(m.sclass)) {
            if (uint32_t rc = skipTag(p.fileIndex, j, n, &j)) return rc;
            continue;
        }
        // An enum's entries are just names with values. Struct and union members go through
        // symCoffFill, which may call back here for their own tags, one level deeper each time.
        if (g->kind == LMF_C_ENTAG) {
            g->enums.push_back(SymEnumRec{mname, m.value});
        } else {
            auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
            if (!v) return kSymNoMemory;
            v->name = mname;
            v->value = m.value;
            if (uint32_t rc = symCoffFill(p, m, maux, v.get(), depth + 1)) return rc;
            g->members.push_back(std::move(v));
        }
        j += 1 + m.auxCount;
    }
    *out = g;
    return 0;
}

// Both tables are indexed by a predefined type index without a further range check, so LMF_J_FIRST
// must not exceed their 15 entries.
const uint16_t kPredefBasic[15] = {LMF_T_NONE,  LMF_T_UCHAR, LMF_T_CHAR,   LMF_T_USHORT,
                                   LMF_T_SHORT, LMF_T_UINT,  LMF_T_INT,    LMF_T_ULONG,
                                   LMF_T_LONG,  LMF_T_FLOAT, LMF_T_DOUBLE, LMF_T_LDOUBLE,
                                   LMF_T_VOID,  LMF_T_NONE,  LMF_T_NONE};
// Sizes in bytes, in the order of kPredefBasic: index 6 (LMF_T_INT) takes 2, and index 10
// (LMF_T_DOUBLE) takes 4 like the float before it.
const uint8_t kPredefSize[15] = {0, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 0, 0, 0};

// A negative index is not predefined and goes to the record lookup.
bool predefined(int16_t i) {
    return i >= 0 && i < LMF_J_FIRST;
}

bool isPointerKind(uint8_t k) {
    return k == LMF_J_PTR || (k >= 23 && k <= 34);
}

// Sets the first free derived field (none when all eight are used).
void setFree(uint32_t* type, uint32_t v) {
    // Callers walk from the outermost type inwards, so filling from field 0 keeps that order: a
    // pointer to an array puts LMF_DT_PTR in field 0 and LMF_DT_ARRAY in field 1.
    for (int f = 0; f < 8; ++f)
        if (field(*type, f) == 0) {
            *type |= v << (16 + 2 * f);
            return;
        }
}

// Chains of 'J' records visit each index once; a second visit is a loop.
struct Visited {
    // The first 16 indexes need no allocation; longer chains spill into the vector.
    int16_t small[16];
    std::vector<int16_t> more;
    size_t n = 0;
    bool enter(int16_t i) {
        // n also counts the spilled indexes, so the scan of the fixed array needs its own bound of
        // 16.
        for (size_t k = 0; k < n && k < 16; ++k)
            if (small[k] == i) return false;
        for (int16_t x : more)
            if (x == i) return false;
        if (n < 16)
            small[n] = i;
        else
            more.push_back(i);
        ++n;
        return true;
    }
};
} // namespace

// Reads the derived fields from the outermost inwards, multiplying array dimensions until a
// pointer or the basic type settles the size. Two array fields with dims 3 and 4 give 12 times the
// basic size; an array of 5 data pointers gives 5 * 2 = 10, whatever they point to.
uint32_t symTypeSize(uint32_t type, const uint16_t dims[4], uint32_t tagSize, bool fptr4) {
    uint32_t mult = 1;
    int dim = 0;
    for (int f = 0; f < 8; ++f) {
        switch (field(type, f)) {
        case 0:
            return mult * lmfBasicSize(uint16_t(type & 0x3F), tagSize);
        case LMF_DT_PTR:
            // A pointer ends the walk, since what lies behind it takes no room here. It counts 2
            // bytes, or 4 if fptr4 is set and the next field is a function.
            return mult * (fptr4 && field(type, f + 1) == LMF_DT_FUNC ? 4 : 2);
        case LMF_DT_FUNC:
            break; // the size of what it returns
        default:
            // There are four dimensions at most; an array field past them counts as 1 rather than
            // reading beyond dims.
            mult *= dim < 4 ? dims[dim] : 1;
            ++dim;
            break;
        }
    }
    // Reached when all eight fields are in use and none is a pointer.
    return mult * lmfBasicSize(uint16_t(type & 0x3F), tagSize);
}

// Fills type, class, dimensions, tag and size from a symbol and its auxiliary entry; name and
// value are left to the caller. It and coffTag call each other for nested types, and depth carries
// the level between them.
uint32_t symCoffFill(SymProgRec& p, const LmfSymEntry& s, const uint8_t* aux, SymVarRec* v,
                     int depth) {
    const LmfCacheEntry* ce = lmfCacheEntry(p.fileIndex);
    if (!ce) return kSymOpen;
    // The basic type stays in the low half and the derived fields go to the upper half, the layout
    // that field() and symTypeSize expect.
    v->type = s.type | uint32_t(s.derived) << 16;
    v->sclass = s.sclass;
    v->bitPos = 0;
    int arrays = 0;
    for (int f = 0; f < 8; ++f)
        if (field(v->type, f) == LMF_DT_ARRAY) ++arrays;
    // Must come before the copy of the dimensions: dims has room for four.
    if (arrays > 4) return kSymTooManyDims;
    LmfAuxVar a;
    lmfGet(aux, ce->big, &a);
    // With no auxiliary entry the decoded bytes mean nothing, so dimensions, tag index and size
    // all become zero.
    if (!s.auxCount) a = LmfAuxVar{};
    // Without an array field v->dims is left as it was; symTypeSize does not read it then.
    if (arrays) memcpy(v->dims, a.dims, sizeof v->dims);
    v->dimCount = uint8_t(arrays);
    const uint32_t basic = v->type & 0x3F;
    v->tag = nullptr;
    // The tag index comes from the auxiliary entry. Without one it would be 0, and entry 0 would
    // be looked up by mistake.
    if ((basic == LMF_T_STRUCT || basic == LMF_T_UNION || basic == LMF_T_ENUM) && s.auxCount) {
        SymTagRec* g = nullptr;
        uint32_t rc = coffTag(p, a.tagIndex, depth, &g);
        // Not found covers both an entry that is no tag and one nested too deep. Read and memory
        // errors are passed up.
        if (rc && rc != kSymNotFound) return rc;
        v->tag = g; // a tag index that leads to no tag entry: no tag
    }
    const bool argClass =
        s.sclass == LMF_C_ARG || s.sclass == LMF_C_REGPARM || s.sclass == LMF_C_STATARG;
    // Bit-fields and arrays take the size from the auxiliary entry. Array parameters do not; they
    // fall to the branches below.
    if (s.sclass == LMF_C_FIELD || (arrays && !argClass)) {
        v->size = a.size;
    } else if ((basic == LMF_T_STRUCT || basic == LMF_T_UNION) && field(v->type, 0) != LMF_DT_PTR) {
        // Without its tag the auxiliary entry's size stands in.
        v->size = v->tag ? v->tag->size : a.size;
    } else {
        uint16_t cc = 0;
        // If the lookup fails, function pointers count as 2 bytes.
        const bool fptr4 = FioGetCc(p.number, &cc) == 0 && (cc & 0x4000);
        v->size = symTypeSize(v->type, v->dims, v->tag ? v->tag->size : 0, fptr4);
    }
    return 0;
}

// Follows the chain of type records from index and gathers derived fields, basic type, dimensions
// and size. Type and dims are added to, not cleared, so the caller must pass them zeroed. Returns
// 0, or -1 for a loop or a record that can't be found. A pointer record leading to index 6 gives
// LMF_DT_PTR in field 0, LMF_T_INT as the basic type and size 2.
int32_t symResolveType(uint32_t cache, int16_t index, uint32_t* type, uint32_t* size,
                       uint16_t dims[4]) {
    // A size the caller already knows is kept.
    bool sized = *size != 0;
    auto setSize = [&](uint32_t s) {
        // The first size met wins, so an outer array's total is not replaced by that of its
        // element. If the outermost derivation is a pointer, the size is 2 whatever record
        // supplies it.
        if (sized) return;
        *size = field(*type, 0) == LMF_DT_PTR ? 2 : s;
        sized = true;
    };
    Visited seen;
    for (int16_t i = index;;) {
        if (predefined(i)) {
            *type |= kPredefBasic[i];
            setSize(kPredefSize[i]);
            return 0;
        }
        if (!seen.enter(i)) return -1;
        LmfTypeSummary t;
        if (LmFindTypeSummary(cache, i, &t) != 0) return -1;
        switch (t.kind) {
        case LMF_J_ARRAY:
            // Zero marks a free slot; dimensions that find none are dropped.
            for (int d = 0; d < 4; ++d)
                if (dims[d] == 0) {
                    dims[d] = t.dim;
                    break;
                }
            setFree(type, LMF_DT_ARRAY);
            setSize(t.size);
            // The array record has already settled the size, so a predefined element adds just its
            // basic type.
            if (predefined(t.target)) {
                *type |= kPredefBasic[t.target] & 0x1F;
                return 0;
            }
            i = t.target;
            continue;
        case LMF_J_STRUCT:
        case LMF_J_UNION:
            *type |= t.kind == LMF_J_STRUCT ? LMF_T_STRUCT : LMF_T_UNION;
            setSize(t.size);
            return 0;
        case LMF_J_FUNC:
        case LMF_J_FUNCL:
            // No size is set here; it comes from the type the function returns, further down the
            // chain.
            setFree(type, LMF_DT_FUNC);
            *type |= 0x8000;
            i = t.target;
            continue;
        case LMF_J_FLAGS:
            // In flag records t.size holds flags, not a size. The short and the long form keep
            // this one at different bits, but both end as 0x40 in type, outside the 0x3F mask of
            // the basic type.
            if (t.size & 0x40) *type |= 0x40;
            i = t.target;
            continue;
        case LMF_J_FLAGSL:
            if (t.size & 0x4000) *type |= 0x40;
            i = t.target;
            continue;
        case LMF_J_QUAL:
            i = t.target;
            continue;
        default:
            // An unknown kind ends the chain as a success, with whatever has been gathered so far.
            if (!isPointerKind(t.kind)) return 0;
            setFree(type, LMF_DT_PTR);
            i = t.target;
            continue;
        }
    }
}

namespace {
// The stream tag of a struct or union 'J' record, found or made.
int32_t streamTag(SymProgRec& p, uint32_t offset, int depth, SymTagRec** out) {
    // Stream tags share p.tags with the COFF tags but are keyed by the record's offset instead of
    // a symbol index.
    auto found = p.tags.find(offset);
    if (found != p.tags.end()) {
        *out = found->second.get();
        return 0;
    }
    if (depth > kTagDepth) return -1;
    LmfRecord r;
    if (LmReadRecord(p.fileIndex, offset, &r) != 0 || r.tag != LMF_R_TYPE) return -1;
    auto tag = std::unique_ptr<SymTagRec>(new (std::nothrow) SymTagRec);
    if (!tag) return kSymNoMemory;
    const bool isStruct = r.typeKind == LMF_J_STRUCT;
    tag->index = offset;
    tag->name = r.name.empty() ? ".0fake" : r.name;
    tag->kind = isStruct ? LMF_C_STRTAG : LMF_C_UNTAG;
    tag->size = r.size;
    SymTagRec* g = tag.get();
    // Entered before its members are read, since a member that points back to this type must find
    // the tag instead of reading it again without end.
    p.tags[offset] = std::move(tag);
    for (const LmfStreamMember& m : r.members) {
        auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
        if (!v) return kSymNoMemory;
        uint32_t type = 0, size = 0;
        uint16_t dims[4] = {};
        // A member that can't be resolved fails the tag with -1, which symStreamFill turns into a
        // null tag.
        if (int32_t rc = symResolveType(p.fileIndex, m.type, &type, &size, dims)) return rc;
        if (int32_t rc = symStreamFill(p, type, size, dims, m.type,
                                       isStruct ? LMF_C_MOS : LMF_C_MOU, v.get(), depth + 1))
            return rc;
        v->name = "_" + m.name;
        // Union members all start at the beginning, so their value is 0 and the record's offset is
        // not used.
        v->value = isStruct ? m.offset : 0;
        g->members.push_back(std::move(v));
    }
    *out = g;
    return 0;
}
} // namespace

// Stores a type already resolved by symResolveType, then walks the same chain from index again to
// find the tag, since the resolved type word no longer tells which record it came from.
int32_t symStreamFill(SymProgRec& p, uint32_t type, uint32_t size, const uint16_t dims[4],
                      int16_t index, uint8_t sclass, SymVarRec* v, int depth) {
    v->type = type;
    v->size = size;
    v->sclass = sclass;
    v->bitPos = 0;
    v->dimCount = 0;
    for (int d = 0; d < 4; ++d) {
        v->dims[d] = dims[d];
        // Counts the nonzero dimensions, which need not equal the number of array fields in type.
        if (dims[d]) ++v->dimCount;
    }
    v->tag = nullptr;
    const uint32_t basic = type & 0x3F;
    if (basic != LMF_T_STRUCT && basic != LMF_T_UNION && basic != LMF_T_ENUM) return 0;
    // Through pointers, arrays, functions and qualifiers to the struct or
    // union record; any other end, or a loop, leaves no tag.
    Visited seen;
    for (int16_t i = index; !predefined(i) && seen.enter(i);) {
        LmfTypeSummary t;
        if (LmFindTypeSummary(p.fileIndex, i, &t) != 0) return 0;
        if (t.kind == LMF_J_STRUCT || t.kind == LMF_J_UNION) {
            SymTagRec* g = nullptr;
            int32_t rc = streamTag(p, t.offset, depth, &g);
            // Running out of memory is the one failure passed up; a bad record or too deep a
            // nesting just leaves the variable without a tag.
            if (rc == int32_t(kSymNoMemory)) return rc;
            v->tag = rc == 0 ? g : nullptr;
            return 0;
        }
        const bool leads = isPointerKind(t.kind) || t.kind == LMF_J_ARRAY || t.kind == LMF_J_FUNC ||
                           t.kind == LMF_J_FUNCL || t.kind == LMF_J_QUAL || t.kind == LMF_J_FLAGS ||
                           t.kind == LMF_J_FLAGSL;
        if (!leads) return 0;
        i = t.target;
    }
    return 0;
}
