// The detail readers: functions with their arguments, locals and scopes,
// global, file-level and block variables, from either module kind.
#include "sym_detail.h"

#include "err_codes.h"
#include "lmf_file.h"

#include <algorithm>
#include <new>

namespace {
// The COFF readers return kSymNotFound instead, so a caller has to allow for both.
constexpr uint32_t kNotFound = uint32_t(-1); // a stream's "not found"

struct Ent {
    LmfSymEntry s;
    uint8_t aux[40];
    std::string name;
};

uint32_t readEnt(const SymProgRec& p, uint32_t i, Ent* e) {
    return LmReadSymbol(p.fileIndex, i, &e->s, e->aux, &e->name);
}

bool isFunction(const LmfSymEntry& s) {
    return (s.derived & 3) == LMF_DT_FUNC;
}

// A tag entry is followed by its members up to .eos; the walks below jump over them so that no
// member is taken for a function or local.
bool isTagClass(uint8_t c) {
    return c == LMF_C_STRTAG || c == LMF_C_UNTAG || c == LMF_C_ENTAG;
}

// The entry after the .eos that closes the tag entry at t.
uint32_t afterTag(const SymProgRec& p, uint32_t t, const Ent& tag, uint32_t n, uint32_t* next) {
    // A tag with no .eos runs to n, and next may then lie beyond it, so the walks compare with <
    // or >= and not for equality.
    uint32_t j = t + 1 + tag.s.auxCount;
    Ent e;
    while (j < n) {
        if (uint32_t rc = readEnt(p, j, &e)) return rc;
        j += 1 + e.s.auxCount;
        if (e.name == ".eos") break;
    }
    *next = j;
    return 0;
}

template <class Pred> SymAddrEntry* findEntry(SymProgRec& p, Pred pred) {
    for (auto& e : p.addrs)
        if (pred(*e)) return e.get();
    return nullptr;
}

// Appends a function to its file's list (file-level) or the program's.
void appendFunction(SymProgRec& p, std::unique_ptr<SymFuncRec> f, SymFuncRec** out) {
    if (out) *out = f.get();
    if (f->sclass == LMF_C_STAT && f->file)
        f->file->funcs.push_back(std::move(f));
    else
        p.funcs.push_back(std::move(f));
}

// ---- COFF ----
struct Block {
    // first and last are load addresses, index is the position in the symbol table where the block
    // opened. last has no meaning while open is set.
    uint32_t first, last;
    uint32_t index;
    bool open;
};

// Finds the function in its file's symbol entries, then reads its arguments, locals and nested
// blocks in one pass; the locals' address ranges are settled afterwards, once the blocks' ends are
// known. Each successful call appends a new record to p or to the file.
uint32_t coffFunction(SymProgRec& p, SymFileRec* file, const char* name, SymFuncRec** out) {
    const LmfCacheEntry* ce = lmfCacheEntry(p.fileIndex);
    if (!ce) return kSymOpen;
    const uint32_t n = ce->header.symCount, vo = p.valueOffset;
    if (!file) {
        SymAddrEntry* a =
            findEntry(p, [name](const SymAddrEntry& e) { return symNameMatch(e.name, name); });
        if (!a || !a->file) return kSymNoFunction;
        file = a->file;
    }
    const uint32_t end = std::min(file->endEntry, n);
    Ent e;
    uint32_t i = file->firstEntry + 2;
    for (;;) {
        if (i >= end) return kSymNoFunction;
        if (uint32_t rc = readEnt(p, i, &e)) return rc;
        uint32_t next = i + 1 + e.s.auxCount;
        if (isTagClass(e.s.sclass)) {
            if (uint32_t rc = afterTag(p, i, e, end, &next)) return rc;
        } else if (isFunction(e.s)) {
            if (symNameMatch(e.name, name)) break;
            // Other functions are jumped over whole, so that their locals are not compared with
            // the name.
            LmfAuxFunc fa;
            lmfGet(e.aux, ce->big, &fa);
            if (e.s.auxCount && fa.endIndex > next) next = fa.endIndex; // only forward
        }
        i = next;
    }
    auto f = std::unique_ptr<SymFuncRec>(new (std::nothrow) SymFuncRec);
    if (!f) return kSymNoMemory;
    LmfAuxFunc fa;
    lmfGet(e.aux, ce->big, &fa);
    const uint32_t bank = e.s.value & 0xF0000;
    f->name = name;
    f->start = e.s.value + vo;
    f->sclass = e.s.sclass;
    f->size = fa.size;
    // The derivation goes into the high half: a function returning int (type 4, derived 2) gives
    // 0x20004.
    f->type = e.s.type | uint32_t(e.s.derived) << 16;
    f->convention = uint8_t((e.s.type >> 12) & 0xF);
    f->file = file;
    f->index = i;
    const uint32_t limit = fa.endIndex > i && fa.endIndex <= n ? fa.endIndex : n;
    uint32_t j = i + 1 + e.s.auxCount;
    Ent bf;
    // With no .bf entry the function is still recorded, with neither body bounds nor variables,
    // and that counts as success.
    if (j >= limit || readEnt(p, j, &bf) || bf.name != ".bf") {
        appendFunction(p, std::move(f), out);
        return 0;
    }
    LmfAuxBf ba;
    lmfGet(bf.aux, ce->big, &ba);
    // Body and block values get the function's bank first and then the offset: 0x1234 with bank
    // 0x10000 and offset 0x100 becomes 0x11334.
    auto adjust = [bank, vo](uint32_t v) { return (v | bank) + vo; };
    f->bodyStart = adjust(bf.s.value);
    f->frame = ba.frameSize;
    j += 1 + bf.s.auxCount;
    std::vector<Block> blocks;
    std::vector<uint32_t> localIndex;
    // An allocation that throws in here, for a name or a list as well as for the blocks, is
    // reported as kSymTooManyBlocks.
    try {
        blocks.reserve(256);
        // Block 0 is the body. Its index is that of the entry after .bf, so no local can come
        // before it.
        blocks.push_back({f->bodyStart, 0, j, true});
        // The arguments, then the locals up to .ef.
        bool inArgs = true;
        while (j < limit) {
            if (uint32_t rc = readEnt(p, j, &e)) return rc;
            uint32_t next = j + 1 + e.s.auxCount;
            const uint8_t c = e.s.sclass;
            const bool argClass = c == LMF_C_ARG || c == LMF_C_REGPARM || c == LMF_C_STATARG;
            // Arguments end at the first entry of another class; a register parameter met after
            // that is kept as a local.
            if (inArgs && argClass) {
                SymVarRec v;
                v.name = e.name;
                v.value = e.s.value;
                if (uint32_t rc = symCoffFill(p, e.s, e.aux, &v)) return rc;
                f->args.push_back(std::move(v));
                j = next;
                continue;
            }
            inArgs = false;
            if (e.name == ".ef") {
                f->bodyEnd = adjust(e.s.value);
                blocks[0].last = f->bodyEnd;
                break;
            }
            if (e.name == ".bb") {
                if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.size() + 256);
                blocks.push_back({adjust(e.s.value), 0, j, true});
            } else if (e.name == ".eb") {
                // An .eb closes the innermost block still open, found by searching from the back.
                for (size_t k = blocks.size(); k-- > 0;)
                    if (blocks[k].open) {
                        blocks[k].open = false;
                        blocks[k].last = adjust(e.s.value);
                        break;
                    }
            } else if (isTagClass(c)) {
                if (uint32_t rc = afterTag(p, j, e, limit, &next)) return rc;
            } else if (c == LMF_C_AUTO || c == LMF_C_REG || c == LMF_C_REGPARM || c == LMF_C_STAT) {
                auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
                if (!v) return kSymNoMemory;
                v->name = e.name;
                // A static local lives at an address that shifts with the load; the values of the
                // others are taken as they are.
                v->value = e.s.value + (c == LMF_C_STAT ? vo : 0);
                if (uint32_t rc = symCoffFill(p, e.s, e.aux, v.get())) return rc;
                f->locals.push_back(SymLocalEntry{std::move(v), 0, 0});
                localIndex.push_back(j);
            }
            j = next;
        }
    } catch (const std::bad_alloc&) {
        return kSymTooManyBlocks;
    }
    // A block never closed ends with the body.
    for (size_t k = 1; k < blocks.size(); ++k)
        if (blocks[k].open) blocks[k].last = blocks[0].last;
    // A local belongs to the block opened last before the first block that
    // opens after it.
    for (size_t l = 0; l < f->locals.size(); ++l) {
        SymLocalEntry& le = f->locals[l];
        size_t k = 0;
        // With blocks opened at entries 10 and 20, a local at 15 stops the count at 1 and belongs
        // to block 0. Block 0 opens no later than any local, so k is at least 1 and k - 1 cannot
        // wrap.
        while (k < blocks.size() && blocks[k].index <= localIndex[l])
            ++k;
        if (k < blocks.size()) {
            const Block& b = blocks[k - 1];
            le.first = b.first;
            // A nested block's last is the address of its .eb, so the range ends one before it,
            // while the body keeps its end address here.
            le.last = k - 1 == 0 ? b.last : b.last - 1;
            if (le.var->sclass == LMF_C_STAT) {
                le.first = 0;
                le.last = 0xFFFFFFFF;
            }
        } else {
            le.first = blocks.back().first;
            le.last = blocks.back().last - 1;
        }
    }
    appendFunction(p, std::move(f), out);
    return 0;
}

uint32_t coffVar(SymProgRec& p, const SymAddrEntry* a, const char* name,
                 std::unique_ptr<SymVarRec>* out) {
    Ent e;
    if (uint32_t rc = readEnt(p, a->index, &e)) return rc;
    auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
    if (!v) return kSymNoMemory;
    if (uint32_t rc = symCoffFill(p, e.s, e.aux, v.get())) return rc;
    // Set after symCoffFill, so that the load address and the name asked for stand whatever the
    // fill wrote.
    v->value = e.s.value + p.valueOffset;
    v->name = name;
    *out = std::move(v);
    return 0;
}

// Reads from the module the locals of f with this name, adds all of them to f.locals and returns
// the one whose block covers addr, the innermost if several do. An addr of 0xFFFFFFFF means no
// address and takes the last one found.
uint32_t coffBlockVar(SymProgRec& p, SymFuncRec& f, const char* name, uint32_t addr,
                      SymVarRec** out) {
    const LmfCacheEntry* ce = lmfCacheEntry(p.fileIndex);
    if (!ce) return kSymOpen;
    const uint32_t n = ce->header.symCount, vo = p.valueOffset;
    Ent e;
    if (uint32_t rc = readEnt(p, f.index, &e)) return rc;
    LmfAuxFunc fa;
    lmfGet(e.aux, ce->big, &fa);
    const uint32_t limit = fa.endIndex > f.index && fa.endIndex <= n ? fa.endIndex : n;
    uint32_t j = f.index + 1 + e.s.auxCount;
    // j is not moved on, so the loop meets .bf again and opens block 0 there.
    if (j >= limit || readEnt(p, j, &e) || e.name != ".bf") return kSymNotFound;
    struct Open {
        uint32_t first, last;
    };
    std::vector<Open> blocks;
    // Matches are held back here because their blocks' ends are not known yet, and a failure
    // midway then leaves f.locals as it was.
    std::vector<std::pair<SymLocalEntry, size_t>> found; // with its block
    // The addresses of open blocks are kept on the lmfBlock stack, which must start empty.
    lmfBlockReset();
    try {
        blocks.reserve(256);
        while (j < limit) {
            if (uint32_t rc = readEnt(p, j, &e)) return rc;
            const uint8_t c = e.s.sclass;
            const uint32_t next = j + 1 + e.s.auxCount;
            if (c == LMF_C_ARG || c == LMF_C_REGPARM || c == LMF_C_STATARG || c == LMF_C_LABEL) {
                j = next;
                continue;
            }
            if (e.name == ".bf" || e.name == ".bb") {
                if (blocks.size() == blocks.capacity()) blocks.reserve(blocks.size() + 256);
                blocks.push_back({e.s.value + vo, 0});
                if (uint32_t rc = lmfBlockPush(e.s.value + vo)) return rc;
            } else if (e.name == ".eb") {
                uint32_t at = 0;
                if (uint32_t rc = lmfBlockPop(&at)) return rc;
                // The pop yields the address where the ending block opened; among blocks opened at
                // the same address the latest still open is closed.
                for (size_t k = blocks.size(); k-- > 0;)
                    if (blocks[k].first == at && blocks[k].last == 0) {
                        blocks[k].last = e.s.value + vo;
                        break;
                    }
            } else if (e.name == ".ef") {
                if (!blocks.empty()) blocks[0].last = e.s.value + vo;
                break;
            } else if (isTagClass(c)) {
                uint32_t after = next;
                if (uint32_t rc = afterTag(p, j, e, limit, &after)) return rc;
                j = after;
                continue;
            } else if (!blocks.empty() && symNameMatch(e.name, name)) {
                auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
                if (!v) return kSymNoMemory;
                v->name = e.name;
                if (uint32_t rc = symCoffFill(p, e.s, e.aux, v.get())) return rc;
                v->value = e.s.value + (c == LMF_C_STAT ? vo : 0);
                found.push_back({SymLocalEntry{std::move(v), 0, 0}, blocks.size() - 1});
            }
            j = next;
        }
        // Space is made inside the try so that the appends below need not allocate.
        f.locals.reserve(f.locals.size() + found.size());
    } catch (const std::bad_alloc&) {
        return kSymTooManyBlocks;
    }
    SymVarRec* best = nullptr;
    uint32_t bestFirst = 0;
    for (auto& [le, b] : found) {
        le.first = blocks[b].first;
        // A block never closed has last 0, and the subtraction turns it into an open end of
        // 0xFFFFFFFF.
        le.last = blocks[b].last - 1;
        // With the body at 0x100-0x1FF and a block at 0x140-0x15F, address 0x150 picks the block's
        // variable, as its start is higher. On equal starts the later one wins.
        if (addr == 0xFFFFFFFF ||
            (addr >= le.first && addr <= le.last && (!best || le.first >= bestFirst))) {
            best = le.var.get();
            bestFirst = le.first;
        }
        f.locals.push_back(std::move(le));
    }
    if (!best) return kSymNotFound;
    *out = best;
    return 0;
}

// ---- Record stream ----
// A stream name as the load entered it: at most 31 characters.
std::string streamName(const std::string& n) {
    return "_" + n.substr(0, 31);
}

// Resolves the type index before filling v. The value is stored raw; the caller adds the offset
// where it is an address.
int32_t streamVar(SymProgRec& p, const LmfStreamLocal& l, uint8_t sclass, SymVarRec* v) {
    uint32_t type = 0, size = 0;
    uint16_t dims[4] = {};
    if (int32_t rc = symResolveType(p.fileIndex, l.type, &type, &size, dims)) return rc;
    if (int32_t rc = symStreamFill(p, type, size, dims, l.type, sclass, v)) return rc;
    v->name = streamName(l.name);
    v->value = l.value;
    return 0;
}

// Replays the records from the file's first one, tracking the load address as section base plus
// data bytes. The 'L' record gives type and start, 'P' the variables, and the block end at depth 0
// completes the function. 'L' must come before 'P', as it supplies the argument count.
uint32_t streamFunction(SymProgRec& p, SymFileRec* file, const char* name, SymFuncRec** out) {
    const LmfCacheEntry* ce = lmfCacheEntry(p.fileIndex);
    if (!ce) return kSymOpen;
    const uint32_t vo = p.valueOffset;
    if (!file) {
        SymAddrEntry* a = findEntry(p, [name](const SymAddrEntry& e) { return e.name == name; });
        if (!a || !a->file) return kSymNoFunction;
        file = a->file;
    }
    auto f = std::unique_ptr<SymFuncRec>(new (std::nothrow) SymFuncRec);
    if (!f) return kSymNoMemory;
    f->name = name;
    f->convention = 8;
    f->file = file;
    uint32_t base = 0, run = 0, lastData = 0, argCount = 0;
    int32_t depth = -1; // -1 until the function's 'P' record
    uint32_t frame = 0;
    // Sizes other than 1 start on an even offset: after 1 byte, a 2-byte variable takes 2 to 3 and
    // frame becomes 4.
    auto room = [&frame](uint32_t size) {
        if (size != 1 && (frame & 1)) ++frame;
        frame += size;
    };
    LmfRecord r;
    for (uint32_t off = file->firstEntry; off < ce->size; off += r.length) {
        if (LmReadRecord(p.fileIndex, off, &r) != 0) return kNotFound;
        const uint32_t cur = base + run;
        switch (r.tag) {
        case LMF_R_OBJ0:
        case LMF_R_OBJ1:
            // A nested object module, up to its '?' record.
            do {
                // off moves along with the inner records, and r ends as the '?' record, whose
                // length the outer loop then adds. Data inside does not count towards run.
                off += r.length;
                if (off >= ce->size || LmReadRecord(p.fileIndex, off, &r) != 0) return kNotFound;
            } while (r.tag != LMF_R_END);
            break;
        case LMF_R_SECT:
            base = r.value + vo;
            run = 0;
            break;
        case LMF_R_DATA:
            run += uint32_t(r.data.size());
            // Kept so that the body's end can be placed at the start of the last data record: 4
            // bytes ending at 0x120 put it at 0x11C.
            lastData = uint32_t(r.data.size());
            break;
        case LMF_R_PUB: {
            if (streamName(r.name) != name) break;
            LmfTypeSummary t;
            if (LmFindTypeSummary(p.fileIndex, r.type, &t) != 0 ||
                (t.kind != LMF_J_FUNC && t.kind != LMF_J_FUNCL))
                return kSymNoFunction;
            uint32_t type = 0, size = 0;
            uint16_t dims[4] = {};
            if (symResolveType(p.fileIndex, r.type, &type, &size, dims)) return kNotFound;
            if (r.scope < 1 || r.scope > 4) return kNotFound;
            f->type = type;
            f->start = r.value + vo;
            // Scopes 3 and 4 are file-level, 1 and 2 external.
            f->sclass = r.scope >= 3 ? LMF_C_STAT : LMF_C_EXT;
            f->index = off;
            argCount = t.argCount;
            break;
        }
        case LMF_R_FUNC:
        case LMF_R_FUNCL: {
            if (depth >= 0 || streamName(r.name) != name) break;
            depth = 0;
            f->bodyStart = cur;
            for (size_t i = 0; i < r.locals.size(); ++i) {
                const LmfStreamLocal& l = r.locals[i];
                const bool arg = i < argCount;
                uint8_t sclass = arg ? (l.kind == 7 ? LMF_C_ARG : LMF_C_REG)
                                     : (l.kind == 8 ? LMF_C_REG : LMF_C_AUTO);
                if (arg) {
                    SymVarRec v;
                    if (int32_t rc = streamVar(p, l, sclass, &v)) return uint32_t(rc);
                    // Only the first three arguments take room in the frame.
                    if (i < 3) room(v.size);
                    f->args.push_back(std::move(v));
                    continue;
                }
                auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
                if (!v) return kSymNoMemory;
                if (int32_t rc = streamVar(p, l, sclass, v.get())) return uint32_t(rc);
                // Kinds 7 and 8 keep their value; that of the other kinds is an address and shifts
                // with the load.
                if (l.kind != 7 && l.kind != 8) v->value += vo;
                if (l.kind != 4) room(v->size);
                f->locals.push_back(SymLocalEntry{std::move(v), 0, 0});
            }
            frame += frame & 1;
            break;
        }
        case LMF_R_BLOCK:
        case LMF_R_BLOCKL: {
            if (depth < 0) break;
            // Variables of inner blocks are not recorded; only their sizes count, rounded up to
            // even, so 3 bytes add 4. Blocks that follow one another are added up and do not share
            // room.
            uint32_t sum = 0;
            for (const LmfStreamLocal& l : r.locals) {
                if (l.kind == 4) continue;
                uint32_t type = 0, size = 0;
                uint16_t dims[4] = {};
                if (int32_t rc = symResolveType(p.fileIndex, l.type, &type, &size, dims))
                    return uint32_t(rc);
                sum += size;
            }
            frame += sum + (sum & 1);
            ++depth;
            break;
        }
        case LMF_R_BLKEND:
            if (depth < 0) break;
            if (depth == 0) {
                f->bodyEnd = cur - lastData;
                f->size = cur - f->start;
                f->frame = uint16_t(frame);
                for (auto& le : f->locals) {
                    le.first = f->bodyStart;
                    le.last = cur;
                }
                appendFunction(p, std::move(f), out);
                return 0;
            }
            --depth;
            break;
        case LMF_R_EOF:
            return kNotFound;
        default:
            break;
        }
    }
    return kNotFound;
}

// a->index is the stream offset of the record, which is read again only for its type index; the
// address list supplies size, dimensions and address.
uint32_t streamVarOf(SymProgRec& p, const SymAddrEntry* a, const char* name,
                     std::unique_ptr<SymVarRec>* out) {
    LmfRecord r;
    if (LmReadRecord(p.fileIndex, a->index, &r) != 0) return kNotFound;
    auto v = std::unique_ptr<SymVarRec>(new (std::nothrow) SymVarRec);
    if (!v) return kSymNoMemory;
    if (int32_t rc = symStreamFill(p, a->type, a->size, a->dims, r.type, a->sclass, v.get()))
        return uint32_t(rc);
    v->value = a->addr;
    v->name = name;
    *out = std::move(v);
    return 0;
}
} // namespace

// A stored "_x" also answers to "x". The test of wanted[1] keeps a lone "_" from matching an empty
// stored name. wanted must not be null.
bool symNameMatch(const std::string& stored, const char* wanted) {
    if (stored == wanted) return true;
    if (!stored.empty() && stored[0] == '_' && stored.compare(1, std::string::npos, wanted) == 0)
        return true;
    // A name in the kernel's form ("_x") finds a member or local kept bare.
    return wanted[0] == '_' && wanted[1] && stored == wanted + 1;
}

// A null file sends the search through the address list. The record returned through out stays
// owned by p or its file.
uint32_t SymReadFunction(SymProgRec& p, SymFileRec* file, const char* name, SymFuncRec** out) {
    if (!name) return kSymNoFunction;
    if (p.kind == LMF_KIND_COFF) return coffFunction(p, file, name, out);
    if (p.kind == LMF_KIND_STREAM) return streamFunction(p, file, name, out);
    return kSymChipDiffers;
}

// External labels are found as well as variables. out is set before v moves into p.vars, which
// then owns the record.
uint32_t SymReadGlobalVar(SymProgRec& p, const char* name, SymVarRec** out) {
    if (p.kind != LMF_KIND_COFF && p.kind != LMF_KIND_STREAM) return kSymChipDiffers;
    if (!name) return kSymNotFound;
    const bool coff = p.kind == LMF_KIND_COFF;
    SymAddrEntry* a = findEntry(p, [name, coff](const SymAddrEntry& e) {
        return (e.sclass == LMF_C_EXT || e.sclass == LMF_C_EXTLABEL) &&
               (coff ? symNameMatch(e.name, name) : e.name == name);
    });
    if (!a) return kSymNotFound;
    std::unique_ptr<SymVarRec> v;
    if (uint32_t rc = coff ? coffVar(p, a, name, &v) : streamVarOf(p, a, name, &v)) return rc;
    if (out) *out = v.get();
    p.vars.push_back(std::move(v));
    return 0;
}

uint32_t SymReadFileVar(SymProgRec& p, SymFileRec& file, const char* name, SymVarRec** out) {
    if (p.kind != LMF_KIND_COFF && p.kind != LMF_KIND_STREAM) return kSymChipDiffers;
    if (!name) return kSymNotFound;
    const bool coff = p.kind == LMF_KIND_COFF;
    const uint64_t first = uint64_t(file.firstEntry) + 2, end = file.endEntry;
    SymAddrEntry* a = findEntry(p, [&](const SymAddrEntry& e) {
        if (e.index < first || e.index >= end) return false;
        if (coff)
            return (e.sclass == LMF_C_STAT || e.sclass == LMF_C_LABEL || e.sclass == LMF_C_NULL) &&
                   symNameMatch(e.name, name);
        return e.sclass == LMF_C_STAT && e.name == name;
    });
    if (!a) return kSymNotFound;
    std::unique_ptr<SymVarRec> v;
    if (uint32_t rc = coff ? coffVar(p, a, name, &v) : streamVarOf(p, a, name, &v)) return rc;
    if (out) *out = v.get();
    file.vars.push_back(std::move(v));
    return 0;
}

// COFF variables are read from the module on demand; those of a stream came with the function
// record, so just its list is searched.
uint32_t SymReadBlockVar(SymProgRec& p, SymFuncRec& f, const char* name, uint32_t addr,
                         SymVarRec** out) {
    if (!name || !out) return kSymNotFound;
    if (p.kind == LMF_KIND_COFF) return coffBlockVar(p, f, name, addr, out);
    if (p.kind != LMF_KIND_STREAM) return kSymChipDiffers;
    // Backwards, so a later local hides an earlier one of the same name.
    for (size_t k = f.locals.size(); k-- > 0;) {
        const SymLocalEntry& le = f.locals[k];
        if (symNameMatch(le.var->name, name) &&
            (addr == 0xFFFFFFFF || (addr >= le.first && addr <= le.last))) {
            *out = le.var.get();
            return 0;
        }
    }
    return kNotFound;
}
