// Line and address queries: the line cache of one source file, address to
// line (both flavours), line to address range, line end, line kind and the
// file-level queries.
#include "sym_detail.h"
#include "sym_lookup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"
#include "lmf_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

uint32_t flag() {
    return cmnInterruptFlag();
}

// Holds the filtered records of one unit at a time. Loading another unit replaces them, so indexes
// and references into recs hold only until the next loadCache or reset.
struct LineCache {
    bool valid = false;
    uint32_t program = 0;
    std::string file;
    std::vector<SymLineRec> recs;
};
LineCache g_cache;

// Both ends are inclusive, as in all the range records used here.
bool holds(uint32_t first, uint32_t last, uint32_t a) {
    return a >= first && a <= last;
}

// Files of these kinds are bounded by their code ranges instead of by function records, which is
// why the address searches branch on this test.
bool isAsmFile(const SymFileRec& f) {
    return f.kind == 31 || f.kind == 47;
}

const SymCodeRange* rangeOf(const SymFileRec& f, uint32_t a) {
    for (auto& r : f.ranges)
        if (holds(r.first, r.last, a)) return &r;
    return nullptr;
}

// The file whose records a file's lines are: an included file's unit.
SymFileRec* unitOf(SymProgRec& p, SymFileRec* f) {
    // A file without an owner is its own unit. If the owner's outer file cannot be found, the file
    // itself is used rather than failing.
    if (!f->owner) return f;
    SymFileRec* u = symFindFile(p, f->owner->outer);
    return u ? u : f;
}

// Matches only the first address of a macro; an address further inside gives null.
const SymMacroRec* macroAt(const SymFileRec& u, uint32_t a) {
    for (auto& m : u.macros)
        if (m->first == a) return m.get();
    return nullptr;
}

// The key is the program number and the unit's name without regard to case, so files included in
// the same unit share one load. A return of 0 means that at least one record is cached, and
// callers depend on that when they compute size() - 1.
uint32_t loadCache(SymProgRec& p, SymFileRec* f) {
    SymFileRec* u = unitOf(p, f);
    if (g_cache.valid && !g_cache.recs.empty() && g_cache.program == p.number &&
        strcasecmp(g_cache.file.c_str(), u->name.c_str()) == 0)
        return 0;
    // The old contents go before anything can fail, so an error never leaves another file's
    // records behind as valid.
    g_cache.valid = false;
    g_cache.recs.clear();
    if (u->lineCount == 0) return kSymBadLine;
    std::vector<SymLineRec> raw(u->lineCount);
    FILE* w = fopen(lmfWorkPath(), "rb");
    if (!w) return kSymRead;
    if (fseek(w, long(u->lineStart), SEEK_SET) || ftell(w) != long(u->lineStart)) {
        fclose(w);
        return kSymSeek;
    }
    // Reads whole records in blocks of at most 4096 bytes. A short read fails the load instead of
    // leaving zeroed records at the end.
    size_t got = 0;
    while (got < raw.size()) {
        const size_t n = std::min<size_t>(raw.size() - got, 4096 / sizeof(SymLineRec));
        if (fread(&raw[got], sizeof(SymLineRec), n, w) != n) {
            fclose(w);
            return kSymRead;
        }
        got += n;
    }
    fclose(w);
    auto& out = g_cache.recs;
    // The capacity is rounded up to a multiple of 1024 records: 1500 raw records reserve 2048.
    out.reserve((raw.size() + 1023) / 1024 * 1024);
    for (size_t j = 0; j < raw.size(); ++j) {
        SymLineRec r = raw[j];
        const SymMacroRec* m = macroAt(*u, r.addr);
        // A kind 2 record at the start of a macro is treated as kind 1, so that the macro takes
        // precedence over the include.
        if (r.kind == 2 && m) r.kind = 1;
        if (r.kind == 1) {
            if (!m) {
                out.push_back(r);
                continue;
            }
            // A macro's records shrink to one that carries the macro's line. With a macro over
            // 0x100 to 0x107 and records at 0x100, 0x102, 0x106 and 0x108, the first stands for
            // the macro, the next two are skipped and 0x108 is handled normally.
            out.push_back(SymLineRec{r.addr, m->line, 1});
            while (j + 1 < raw.size() && raw[j + 1].addr <= m->last)
                ++j;
            continue;
        }
        // Of neighbouring records with the same address the earlier one is dropped, so the last of
        // them counts.
        if (j + 1 < raw.size() && raw[j + 1].addr == r.addr) continue;
        out.push_back(r);
        if (r.line == 0)
            while (j + 1 < raw.size() && raw[j + 1].kind == 0 && raw[j + 1].line == 0)
                ++j;
    }
    g_cache.valid = true;
    g_cache.program = p.number;
    g_cache.file = u->name;
    return 0;
}

// The line a cached record stands for in file f.
uint16_t effLine(const SymFileRec& f, const SymLineRec& r) {
    if (r.kind == 1 || r.kind == 2)
        for (auto& in : f.incls)
            if (holds(in->first, in->last, r.addr)) return in->line;
    return r.line;
}

bool isFunction(const SymAddrEntry& e) {
    return ((e.type >> 16) & 3) == 2;
}

} // namespace

// Pointers obtained from symFileLines show an empty list after this.
void symLineCacheReset() {
    g_cache = LineCache{};
}

// A file without line records is no error here: the caller gets an empty list. The list belongs to
// the cache and changes with the next load, and for an included file it holds the records of the
// whole unit.
uint32_t symFileLines(uint32_t program, const char* file, const std::vector<SymLineRec>** recs) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    SymFileRec* f = nullptr;
    if (uint32_t rc = symFindSrcFile(*p, file, &f)) return rc;
    if (uint32_t rc = loadCache(*p, f); rc && rc != kSymBadLine) return rc;
    *recs = &g_cache.recs;
    return 0;
}

// Longer names are cut to SYM_NAME_MAX - 1 characters and always terminated, so the buffer must
// have room for SYM_NAME_MAX bytes. A null buffer means the caller does not want the name.
void symPutName(char* out, const std::string& name) {
    if (!out) return;
    const size_t n = std::min<size_t>(name.size(), SYM_NAME_MAX - 1);
    memcpy(out, name.data(), n);
    out[n] = 0;
}

uint32_t symCurrentPos(char* file, char* func) {
    uint32_t prog = 0;
    char f[2049] = "", fn[2048] = "";
    const SymHooks& h = symHooks();
    // An installed hook replaces the normal source of the current position.
    ErrCode rc = h.currentPosition ? h.currentPosition(&prog, f, fn)
                                   : CrnGetCrnt(&prog, f, fn, nullptr, nullptr);
    if (rc) return kSymNoCurrentFile;
    if (prog == 0xFFFFFFFFu) return kSymNoCurrent;
    if (!f[0] || strcmp(f, "-") == 0) return kSymNoCurrentFile;
    if (file) symPutName(file, f);
    if (func) symPutName(func, fn);
    return 0;
}

uint32_t symFindSrcFile(SymProgRec& p, const char* name, SymFileRec** out) {
    if (!name) return kSymNoFile;
    char cur[2048];
    // "." stands for the file of the current position, so this lookup can also fail with the
    // errors of symCurrentPos.
    if (strcmp(name, ".") == 0) {
        if (uint32_t rc = symCurrentPos(cur, nullptr)) return rc;
        name = cur;
    }
    SymFileRec* f = symFindFile(p, name);
    if (!f) return kSymNoFile;
    *out = f;
    return 0;
}

// A null file selects the program-wide function list, otherwise the file's own list is used.
// Records already read are searched first; the reader is called only when the name is in neither
// scope's lists.
uint32_t symFindFuncRec(SymProgRec& p, SymFileRec* file, const char* name, SymFuncRec** out) {
    // The address list's names may keep a "_" that the function records lost.
    auto symNameMatch = [](const std::string& stored, const char* wanted) {
        // The "::" is needed because the lambda hides the global function of the same name. The
        // second test lets the wanted "_main" find the stored "main".
        return ::symNameMatch(stored, wanted) || (wanted[0] == '_' && stored == wanted + 1);
    };
    auto& list = file ? file->funcs : p.funcs;
    for (auto& f : list)
        if (symNameMatch(f->name, name)) {
            *out = f.get();
            return 0;
        }
    // Read already into the other list: of another scope, not read again.
    if (file) {
        for (auto& f : p.funcs)
            if (f->file == file && symNameMatch(f->name, name)) return kSymNoFunction;
    } else {
        for (auto& b : p.buckets)
            for (auto& fr : b)
                for (auto& f : fr->funcs)
                    if (symNameMatch(f->name, name)) return kSymNoFunction;
    }
    SymFuncRec* f = nullptr;
    // The size before the read shows whether the reader really appended to this list. A record
    // that was filed elsewhere leaves the size unchanged and is refused below.
    const uint32_t before = uint32_t(list.size());
    if (SymReadFunction(p, file, name, &f) || !f) return kSymNoFunction;
    // The reader files a function by its own class: one of another scope is
    // none of the wanted list.
    if (list.size() == before || list.back().get() != f) return kSymNoFunction;
    *out = f;
    return 0;
}

// ---- Address to function ----
namespace {

// The program and source file a line query names; an explicit program with
// the current file "." is refused. 0 or the error (not ORed).
uint32_t queryFile(uint32_t program, const char* file, SymProgRec** p, SymFileRec** f) {
    if (program != 0 && file && strcmp(file, ".") == 0) return kSymBadCommand;
    if (uint32_t rc = SymGetProg(program, p)) return rc;
    return symFindSrcFile(**p, file, f);
}

// Finds the nearest function or class 121 symbol at or below the address. The address list must be
// sorted by ascending address, for the first test as well as for the binary search.
uint32_t codeSymbol(SymProgRec& p, uint32_t a, const SymAddrEntry** out) {
    auto& l = p.addrs;
    if (l.empty() || a < l[0]->addr) return kSymNotFound;
    auto code = [](const SymAddrEntry& e) { return e.file && (isFunction(e) || e.sclass == 121); };
    const SymAddrEntry* e = nullptr;
    // An address at or above the last entry needs no search, provided that this entry is code. If
    // it is not, the general search walks back over it.
    if (a >= l.back()->addr && code(*l.back())) {
        e = l.back().get();
    } else {
        // upper_bound gives the first entry above the address, so one step back reaches the
        // candidate. With entries at 0x100, 0x140 and 0x180, the address 0x150 lands on 0x180 and
        // steps back to 0x140; entries that are not code are passed over on the way down.
        auto it = std::upper_bound(l.begin(), l.end(), a,
                                   [](uint32_t v, const std::unique_ptr<SymAddrEntry>& x) {
                                       return v < x->addr;
                                   });
        while (it != l.begin()) {
            --it;
            if (code(**it)) {
                e = it->get();
                break;
            }
        }
    }
    if (!e) return kSymNotFound;
    // In an assembler file the symbol's range limits its reach: an address past the end of that
    // range belongs to no symbol, even if no other one follows.
    if (isAsmFile(*e->file)) {
        const SymCodeRange* r = rangeOf(*e->file, e->addr);
        if (!r) return kSymBadLine;
        if (a > r->last) return kSymNotFound;
    }
    *out = e;
    return 0;
}

struct AddrFunc {
    SymFileRec* file = nullptr;
    SymFuncRec* func = nullptr; // none for an assembler file
};

// A symbol may have no function record. The search then goes on just below it: a symbol at 0x240
// without a record leads to a new try at 0x23F. The number of tries is bounded by the size of the
// address list.
uint32_t funcOfAddr(SymProgRec& p, uint32_t a, AddrFunc* out) {
    SymFileRec* retried = nullptr;
    for (size_t tries = 0; tries <= p.addrs.size(); ++tries) {
        const SymAddrEntry* e = nullptr;
        if (uint32_t rc = codeSymbol(p, a, &e)) return rc;
        out->file = e->file;
        out->func = nullptr;
        if (isAsmFile(*e->file)) return 0;
        // Class 2 symbols are looked up in the program-wide list, all others in their own file's
        // list.
        if (symFindFuncRec(p, e->sclass == 2 ? nullptr : e->file, e->name.c_str(), &out->func) == 0)
            return 0;
        // Nothing lies below address 0, and subtracting 1 would wrap to the top of the address
        // space.
        if (e->addr == 0) return kSymNoFunction;
        // Stepping down may not cross into a second file: if a symbol of another file also lacks a
        // record, the search ends.
        if (retried && retried != e->file) return kSymLineTooLarge;
        retried = e->file;
        a = e->addr - 1;
    }
    return kSymNoFunction;
}

// Bounds and first record examined for an address of a function or range.
uint32_t firstRecord(const AddrFunc& af, uint32_t a, size_t* first,
                     const SymCodeRange** range) {
    const auto& r = g_cache.recs;
    uint32_t from = 0;
    *range = nullptr;
    if (isAsmFile(*af.file)) {
        *range = rangeOf(*af.file, a);
        if (!*range) return kSymNoAddress;
        from = (*range)->first;
    } else {
        // The function's last address is start + size - 1: a start of 0x100 and a size of 0x20
        // reach to 0x11F.
        if (!af.func || !holds(af.func->start, af.func->start + af.func->size - 1, a))
            return kSymNoAddress;
        if (af.file->kind == 63) from = af.func->start;
    }
    // The starting record must match exactly; a range whose first address has no record gives no
    // line at all.
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].addr == from) {
            *first = i;
            return 0;
        }
    return kSymNoAddress;
}

// Record j of an address: the one at or below it whose successor lies above.
bool recordOf(size_t first, size_t cand, uint32_t a, size_t* j) {
    const auto& r = g_cache.recs;
    // With records at 0x100, 0x104 and 0x10A, the address 0x106 belongs to 0x104. A record without
    // a successor never matches here, so callers deal with the end of the list themselves.
    for (size_t i = first; i < cand; ++i)
        if (r[i].addr <= a && i + 1 < r.size() && r[i + 1].addr > a) {
            *j = i;
            return true;
        }
    return false;
}

// Goes from address to symbol and function, then to the cached record, and finally lets a macro or
// include replace the file. For include code, caller selects the line of the include statement in
// the including file instead of the position inside the included one.
uint32_t addrToLine(uint32_t program, uint32_t a, char* file, char* func, uint16_t* line,
                    bool caller) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    AddrFunc af;
    if (uint32_t rc = funcOfAddr(*p, a, &af)) return rc;
    std::string fileOut = af.file->name;
    const std::string funcOut = af.func ? af.func->name : std::string();
    if (uint32_t rc = loadCache(*p, af.file)) return rc;
    const auto& r = g_cache.recs;
    // Without code ranges the last record only marks the end of the code and is no candidate. The
    // subtraction cannot wrap, as loadCache succeeded.
    const size_t cand = af.file->ranges.empty() ? r.size() - 1 : r.size();
    size_t first = 0, j = 0;
    const SymCodeRange* range = nullptr;
    if (uint32_t rc = firstRecord(af, a, &first, &range)) return rc;
    size_t k;
    if (recordOf(first, cand, a, &j)) {
        k = j;
        // Goes back to the first of several records at exactly this address.
        while (k > first && r[k - 1].addr == a)
            --k;
    } else {
        // A record without a successor: only at the last address of its range.
        k = r.size();
        for (size_t i = first; i < cand; ++i)
            if (r[i].addr == a && range && a == range->last) k = i;
        if (k == r.size()) return kSymNoAddress;
    }
    const SymLineRec rec = r[k];
    uint16_t lineOut = rec.line;
    SymFileRec* u = unitOf(*p, af.file);
    if (rec.kind == 1) {
        const SymMacroRec* m = nullptr;
        // The loop has no break, so the last macro that covers the address wins. The line needs no
        // change, since loadCache already stored the macro's line in the record.
        for (auto& x : u->macros)
            if (holds(x->first, x->last, rec.addr)) m = x.get();
        if (!m) return kSymNoAddress;
        fileOut = m->inFile;
    } else if (rec.kind == 2) {
        const SymInclRec* in = nullptr;
        for (auto& x : u->incls)
            if (holds(x->first, x->last, rec.addr)) {
                in = x.get();
                break;
            }
        if (!in) return kSymNoAddress;
        if (caller) {
            lineOut = in->line;
        } else {
            // Descends through nested includes to the innermost file that covers the address, at
            // most 16 levels. The line stays the record's own, which is the one inside that file.
            for (int depth = 0; in->nested && depth < 16; ++depth) {
                const SymInclRec* deeper = nullptr;
                for (auto& x : in->nested->incls)
                    if (holds(x->first, x->last, rec.addr)) deeper = x.get();
                if (!deeper) break;
                in = deeper;
            }
            fileOut = in->file;
        }
    }
    // The outputs are written only once nothing can fail any more. The function name is empty for
    // an assembler file.
    symPutName(file, fileOut);
    symPutName(func, funcOut);
    if (line) *line = lineOut;
    return 0;
}

// The address range of a line: 0, or 0xB022 with the outputs computed.
uint32_t lineRange(uint32_t program, const char* file, uint16_t line, uint32_t* start,
                   uint32_t* end) {
    SymProgRec* p = nullptr;
    SymFileRec* f = nullptr;
    if (uint32_t rc = queryFile(program, file, &p, &f)) return rc;
    const uint32_t rc = loadCache(*p, f);
    // A file without line records succeeds with the range 0 to 0.
    if (rc == kSymBadLine) {
        *start = *end = 0;
        return 0;
    }
    if (rc) return rc;
    const auto& r = g_cache.recs;
    const size_t cand = f->ranges.empty() ? r.size() - 1 : r.size();
    size_t from = 0;
    // An included file shares its unit's records, so the search starts at the record of its first
    // address. A line before that record's line is refused.
    if (f->owner) {
        while (from < cand && r[from].addr != f->owner->first)
            ++from;
        if (from >= cand || line < effLine(*f, r[from])) return kSymLineTooLarge;
    }
    size_t i = from;
    for (; i < cand; ++i) {
        const uint16_t e = effLine(*f, r[i]);
        if (e == line || (e < line && i + 1 < r.size() && effLine(*f, r[i + 1]) > line)) break;
    }
    if (i >= cand) return kSymLineTooLarge;
    const uint16_t ei = effLine(*f, r[i]);
    // Neighbouring records of the same line belong together, so the range starts at the first of
    // them.
    size_t s = i;
    while (s > from && effLine(*f, r[s - 1]) == ei)
        --s;
    *start = r[s].addr;
    size_t k = i;
    while (k < cand && effLine(*f, r[k]) == line)
        ++k;
    if (k < cand) {
        *end = r[k].addr == *start ? r[k].addr : r[k].addr - 1;
    } else if (!f->ranges.empty()) {
        // No record follows, so the code range that holds the start supplies the end. Without
        // ranges, the branch below uses the end mark that was left out of cand.
        const SymCodeRange* cr = rangeOf(*f, *start);
        *end = cr ? cr->last : f->ranges.back().last;
    } else {
        *end = r[k].addr - 1;
    }
    // The next record may belong to another range of the assembler file, so the end is cut at the
    // range that holds the start.
    if (isAsmFile(*f)) {
        const SymCodeRange* cr = rangeOf(*f, *start);
        if (!cr) return kSymBadLine;
        *end = std::min(*end, cr->last);
    }
    if (*end < *start || ei != line) return kSymBadLine;
    return 0;
}

} // namespace

uint32_t symGetLineCaller(uint32_t program, uint32_t addr, char* file, char* func,
                          uint16_t* line) {
    return addrToLine(program, addr, file, func, line, true) | flag();
}

uint32_t SymGetLineEndAddr(uint32_t program, uint32_t a, uint32_t* end) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc | flag();
    AddrFunc af;
    if (uint32_t rc = funcOfAddr(*p, a, &af)) return rc | flag();
    if (uint32_t rc = loadCache(*p, af.file)) return rc | flag();
    const auto& r = g_cache.recs;
    // The last record is left out, so r[f + 1] below always exists.
    const size_t cand = r.size() - 1;
    size_t first = 0, j = 0;
    const SymCodeRange* range = nullptr;
    if (uint32_t rc = firstRecord(af, a, &first, &range)) return rc | flag();
    if (recordOf(first, cand, a, &j)) {
        size_t f = j;
        // At the exact address of a record, the first record with that address is used, so a
        // duplicate yields the address itself as the end.
        if (a <= r[j].addr) {
            f = first;
            while (f < cand && r[f].addr != a)
                ++f;
        }
        const uint32_t next = r[f + 1].addr;
        *end = next == a ? next : next - 1;
        return 0 | flag();
    }
    if (cand > 0 && r[cand - 1].addr == a) {
        *end = a;
        return 0 | flag();
    }
    return kSymNoAddress | flag();
}

MVX_API uint32_t SymGetLine(uint32_t program, uint32_t addr, char* file, char* func,
                            uint16_t* line) {
    // Unlike the caller variant, this query resets the interrupt before it starts.
    CmnResetInterrupt();
    return addrToLine(program, addr, file, func, line, false) | flag();
}

MVX_API uint32_t SymGetAddr(uint32_t program, const char* file, uint32_t line, uint32_t* addr) {
    uint32_t start = 0, end = 0;
    uint32_t rc = lineRange(program, file, uint16_t(line), &start, &end);
    // A line without code of its own is accepted and gives the address of the nearest earlier
    // record, as lineRange computed it. Other errors except kSymBadCommand are merged into
    // kSymNoAddress.
    if (rc == kSymBadLine) rc = 0;
    if (rc == kSymBadCommand) return rc | flag();
    if (rc) return kSymNoAddress | flag();
    if (addr) *addr = start;
    return 0 | flag();
}

MVX_API uint32_t SymGetLRange(uint32_t program, const char* file, uint32_t line, uint32_t* start,
                              uint32_t* end) {
    uint32_t s = 0, e = 0;
    const uint32_t rc = lineRange(program, file, uint16_t(line), &s, &e);
    // Both outputs are written even on an error: with kSymBadLine they can hold the nearest range,
    // and they are 0 if the search failed earlier.
    if (start) *start = s;
    if (end) *end = e;
    return rc | flag();
}

MVX_API uint32_t SymGetLineType(uint32_t program, const char* file, uint32_t line,
                                uint16_t* kind) {
    SymProgRec* p = nullptr;
    SymFileRec* f = nullptr;
    if (uint32_t rc = queryFile(program, file, &p, &f)) return rc | flag();
    if (uint32_t rc = loadCache(*p, f)) return rc | flag();
    const auto& r = g_cache.recs;
    // The scan stops at the first record beyond the wanted line, and the last record is never
    // examined.
    for (size_t i = 0; i + 1 < r.size() && effLine(*f, r[i]) <= uint16_t(line); ++i)
        if (effLine(*f, r[i]) == uint16_t(line)) {
            if (kind) *kind = r[i].kind;
            return 0 | flag();
        }
    return kSymLineTooLarge | flag();
}

MVX_API uint32_t SymGetFileType(uint32_t program, const char* file, uint32_t* kind) {
    SymProgRec* p = nullptr;
    SymFileRec* f = nullptr;
    if (uint32_t rc = queryFile(program, file, &p, &f)) return rc | flag();
    if (kind) *kind = f->kind;
    return 0 | flag();
}

MVX_API uint32_t IsSrcFile(uint32_t program, const char* file) {
    SymProgRec* p = nullptr;
    SymFileRec* f = nullptr;
    // The interrupt state is not added, so the result is exactly 1 or 0.
    return SymGetProg(program, &p) == 0 && symFindSrcFile(*p, file, &f) == 0 ? 1 : 0;
}

MVX_API uint32_t SymGetMacroinfo(uint32_t program, const char* file, const char* name,
                                 uint16_t* value1, uint16_t* value2, char* defFile) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc | flag();
    if (file && strcmp(file, "-") == 0) return kSymBadCommand;
    SymFileRec* f = nullptr;
    if (uint32_t rc = symFindSrcFile(*p, file, &f)) return rc | flag();
    // Only macros recorded for this file are searched. A null name matches nothing and ends in
    // kSymNotFound.
    for (auto& m : f->macros)
        if (name && symNameMatch(m->name, name)) {
            if (value1) *value1 = m->defFirst;
            if (value2) *value2 = m->defLast;
            symPutName(defFile, m->defFile);
            return 0 | flag();
        }
    return kSymNotFound | flag();
}
