// The COFF load-module walk: files, the address list, the line runs of
// functions and assembler ranges, include ranges and macro expansions.
#include "cmn_file.h"
#include "cmn_interrupt.h"
#include "err_codes.h"
#include "lmf_file.h"
#include "sym_walk.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace {
// Depth 0 is the current file; includes nest at most 9 levels below it.
constexpr int kInclSlots = 10;

// State of one walk over a module's symbol table. Slot 0 of stack is the file being walked and is
// set before each range is read; deeper slots hold the includes currently open. The pointers own
// nothing: files and include records belong to the program's records.
struct CoffWalk : SymWalk {
    const LmfCacheEntry* ce = nullptr;
    uint32_t n = 0;
    SymFileRec* stack[kInclSlots] = {};
    SymInclRec* open[kInclSlots] = {}; // the include record of each level
    // Line-entry areas read so far (start -> end): a run that starts inside
    // one is not read again, and a run stops where a read one starts, so
    // that every line entry of the file is read at most once.
    std::map<uint64_t, uint64_t> runs;
};

// Room for two auxiliary entries of 20 bytes, as an include range keeps its file name in the
// second.
struct Entry {
    LmfSymEntry s;
    uint8_t aux[40];
    std::string name;
};

ErrCode readEntry(CoffWalk& w, uint32_t i, Entry* e) {
    return LmReadSymbol(w.index, i, &e->s, e->aux, &e->name);
}

// The outermost derivation sits in bits 0-1, so a function gives 2, while a pointer to a function
// (derived 9) gives 1 and is not taken for one.
bool isFunction(const LmfSymEntry& s) {
    return (s.derived & 3) == LMF_DT_FUNC;
}

// Writes the line records of the function (or assembler range) at entry f;
// count gets their number.
ErrCode readLines(CoffWalk& w, uint32_t f, uint32_t bank, bool asmRange, uint32_t* count) {
    *count = 0;
    Entry fn;
    if (ErrCode rc = readEntry(w, f, &fn)) return rc;
    // A function lacking its auxiliary, .bf or .ef entry is no error: the result is 0 with no line
    // written, and the walk goes on.
    if (!fn.s.auxCount) return 0;
    LmfAuxFunc fa;
    lmfGet(fn.aux, w.ce->big, &fa);
    const uint32_t vo = w.prog.valueOffset;
    // For assembler code .bf and .ef are not consulted; its line numbers are absolute and its end
    // comes from the size.
    const bool isAsm = asmRange || fn.name == ".asm";
    const uint32_t past = (fn.s.value | bank) + fa.size;
    uint32_t last = 0, base = 1;
    uint16_t close = 0;
    bool writePast = false;
    if (isAsm) {
        close = fa.asmCloseLine;
        last = fn.s.value + fa.size - 1;
    } else {
        const uint32_t bfAt = f + 1 + fn.s.auxCount;
        Entry bf;
        if (bfAt >= w.n || readEntry(w, bfAt, &bf) || bf.name != ".bf" || !bf.s.auxCount) return 0;
        LmfAuxBf ba;
        lmfGet(bf.aux, w.ce->big, &ba);
        base = ba.baseLine;
        // The .ef entry lies two before the end index, after the .bf.
        const uint32_t e = fa.endIndex;
        Entry ef;
        if (e < 2 || e - 2 <= bfAt || readEntry(w, e - 2, &ef)) return 0;
        LmfAuxBf ea;
        lmfGet(ef.aux, w.ce->big, &ea);
        last = (ef.s.value - 1) | bank;
        // Line numbers inside a function count from its opening line: base 10 and a relative
        // closing line of 5 give 14.
        close = uint16_t(ea.baseLine + base - 1);
        Entry next;
        // False when the next entry is a plain external or static function, or when the table ends
        // or cannot be read there; otherwise the run's end also writes a record for the address
        // past the code.
        writePast =
            e < w.n && readEntry(w, e, &next) == 0 &&
            !(isFunction(next.s) && (next.s.sclass == LMF_C_EXT || next.s.sclass == LMF_C_STAT) &&
              next.s.derived == LMF_DT_FUNC);
        // The opening line is written here because the loop below skips the run's first entry.
        if (ErrCode rc = symPutLine((fn.s.value | bank) + vo, uint16_t(base), 0)) return rc;
        ++*count;
    }
    auto put = [&](uint32_t addr, uint16_t line) -> ErrCode {
        if (ErrCode rc = symPutLine(addr, line, 0)) return rc;
        ++*count;
        return 0;
    };
    // The run ends at the next line 0 or at the end of the file.
    const uint64_t start = uint64_t(w.ce->moduleOffset) + fa.linePtr + 8;
    // The 8 bytes added to start pass over the run's own line-0 entry, which would end the loop at
    // once. With an area 100 to 140 already read, a start at 116 reads nothing and a start at 60
    // stops at 100.
    uint64_t limit = w.ce->size;
    auto later = w.runs.upper_bound(start);
    if (later != w.runs.end()) limit = std::min(limit, later->first);
    if (later != w.runs.begin() && std::prev(later)->second > start) limit = start;
    uint64_t at = start;
    for (; at + 8 <= limit; at += 8) {
        LmfLineEntry le;
        if (LmReadLine(w.index, uint32_t(at), &le)) break;
        if (le.line == 0) {
            if (!isAsm) {
                if (ErrCode rc = put(last + vo, close)) return rc;
                if (writePast)
                    if (ErrCode rc = put(past + vo, close)) return rc;
            }
            break;
        }
        const uint32_t addr = (le.addr | bank) + vo;
        const uint16_t line = uint16_t(isAsm ? le.line : le.line + base - 1);
        // An entry beyond the last address ends the run too; the byte after the last one gets the
        // closing line and the end by size the line after it.
        if (addr > last + vo) {
            if (ErrCode rc = put(last + vo + 1, close)) return rc;
            if (ErrCode rc = put(past + vo, uint16_t(close + 1))) return rc;
            break;
        }
        if (ErrCode rc = symPutLine(addr, line, le.kind)) return rc;
        ++*count;
    }
    // The stopping entry counts as read. A run broken off at its first entry is not recorded.
    if (at > start) w.runs[start] = at + 8;
    return lmfFlushLines() ? kSymWrite : 0;
}

// Steps from entry i (a class-122 or 123 entry) to the entry after the
// class-124 entry that closes it, reading what lies inside; next gets it.
ErrCode readRange(CoffWalk& w, uint32_t i, const Entry& r, int depth, uint32_t* next) {
    LmfAuxRange a;
    lmfGet(r.aux, w.ce->big, &a);
    SymFileRec* outer = w.stack[0];
    bool inside = false; // entries inside are read, not stepped over
    if (r.s.sclass == LMF_C_MACRO) {
        if (a.size) {
            auto m = std::unique_ptr<SymMacroRec>(new (std::nothrow) SymMacroRec{});
            if (!m) return kSymNoMemory;
            m->name = r.name;
            m->defFirst = a.defFirst;
            m->defLast = a.defLast;
            // The walked file stands in as the place of definition unless the defining include
            // entry can be read. The name field there need not end in a zero, hence the bound of
            // 14.
            m->defFile = outer->name;
            Entry d;
            if (a.index && readEntry(w, a.index, &d) == 0 && d.s.auxCount >= 2)
                m->defFile.assign(reinterpret_cast<const char*>(d.aux + 20),
                                  strnlen(reinterpret_cast<const char*>(d.aux + 20), 14));
            m->inFile = w.stack[depth]->name;
            m->first = r.s.value;
            m->last = r.s.value + a.size - 1;
            m->line = a.line;
            outer->macros.push_back(std::move(m));
        }
    } else if (a.size && depth + 1 < kInclSlots && r.s.auxCount >= 2) {
        std::string incName;
        if (ErrCode rc = LmFileName(w.index, r.aux + 20, &incName)) return rc;
        SymFileRec* holder = w.stack[depth];
        auto inc = std::unique_ptr<SymInclRec>(new (std::nothrow) SymInclRec{});
        if (!inc) return kSymNoMemory;
        inc->file = incName;
        inc->outer = outer->name;
        inc->holder = holder->name;
        inc->first = r.s.value;
        inc->last = r.s.value + a.size - 1;
        inc->line = a.line;
        SymFileRec* f = symFindFile(w.prog, incName);
        if (!f) {
            auto nf = std::make_unique<SymFileRec>();
            nf->name = incName;
            // A file first met as an include takes over the line and entry bounds of the file that
            // includes it.
            nf->lineStart = holder->lineStart;
            nf->lineCount = holder->lineCount;
            nf->firstEntry = holder->firstEntry;
            nf->endEntry = holder->endEntry;
            nf->kind = holder->kind;
            // The raw pointer stays good after inc is moved into the holder's list, since moving a
            // unique_ptr leaves the record where it is.
            nf->owner = inc.get();
            nf->ranges.push_back({inc->first, inc->last});
            f = symEnterFile(w.prog, std::move(nf));
        }
        if (depth > 0 && w.open[depth]) w.open[depth]->nested = holder;
        w.stack[depth + 1] = f;
        w.open[depth + 1] = inc.get();
        holder->incls.push_back(std::move(inc));
        inside = true;
    }
    // An include too deep, or of size 0, is stepped over whole.
    uint32_t j = i + 1 + r.s.auxCount;
    Entry e;
    while (j < w.n) {
        if (ErrCode rc = readEntry(w, j, &e)) return rc;
        if (e.s.sclass == LMF_C_ENDRANGE) {
            LmfAuxRange ea;
            lmfGet(e.aux, w.ce->big, &ea);
            // Only the closing entry that names i ends this range; those of other ranges are
            // stepped over. Without one the range runs to the end of the table.
            if (e.s.auxCount && ea.index == i) {
                j += 1 + e.s.auxCount;
                break;
            }
        }
        if (inside && (e.s.sclass == LMF_C_MACRO || e.s.sclass == LMF_C_INCL)) {
            // The callee gets j by value as its own index, so writing the new position through the
            // pointer does not disturb it. inside is set only while depth + 1 is below kInclSlots,
            // which bounds the recursion.
            if (ErrCode rc = readRange(w, j, e, depth + 1, &j)) return rc;
            continue;
        }
        j += 1 + e.s.auxCount;
    }
    if (inside) {
        w.stack[depth + 1] = nullptr;
        w.open[depth + 1] = nullptr;
    }
    *next = j < w.n ? j : w.n;
    return 0;
}
} // namespace

// On an early error rec stays with the caller. Once the walk ends, interrupted or not, the record
// is handed to symInsertProg, with whatever was read up to then.
uint32_t symReadCoffModule(std::unique_ptr<SymProgRec>& rec) {
    CoffWalk w{{*rec, rec->fileIndex}, nullptr, 0, {}, {}, {}};
    w.ce = lmfCacheEntry(rec->fileIndex);
    if (!w.ce) return kSymOpen;
    w.n = w.ce->header.symCount;
    const uint16_t flags = w.ce->header.flags;
    symWalkNaming(w);
    bool firstGlobalSeen = false;
    Entry cur;
    const LmfSymEntry& s = cur.s;
    for (uint32_t i = 0; i < w.n && !cmnInterruptFlag();) {
        if (ErrCode rc = readEntry(w, i, &cur)) return rc;
        uint32_t next = i + 1 + s.auxCount;
        const bool func = isFunction(s);
        ErrCode rc = 0;
        switch (s.sclass) {
        case LMF_C_FILE: {
            if (s.type == 0) {
                // A file entry of type 0 is only a link, whose value is the next index to read.
                next = s.value > i ? s.value : w.n; // a link backwards ends the walk
                break;
            }
            std::string full;
            if (s.auxCount && (rc = LmFileName(w.index, cur.aux, &full))) return rc;
            w.file = symEnterFile(*rec, symNewFile(full, i, s.value ? s.value : w.n, s.type));
            break;
        }
        case LMF_C_NULL:
        case LMF_C_LABEL0:
            rc = symAddEntry(w, s, cur.name, i, LMF_C_NULL, false);
            break;
        case LMF_C_LABEL:
        case LMF_C_EXTLABEL:
            lmfPseudoSet(cur.name.c_str(), s.value);
            rc = symAddEntry(w, s, cur.name, i, s.sclass, false);
            break;
        case LMF_C_EXT:
        case LMF_C_STAT: {
            if (s.sclass == LMF_C_EXT) {
                if (s.section == -1 && s.type == 0) lmfPseudoSet(cur.name.c_str(), s.value);
                // The first external that is no function closes the last file: symbols after it
                // have none until another file entry comes.
                if (!firstGlobalSeen && !func) {
                    firstGlobalSeen = true;
                    w.file = nullptr;
                }
            }
            rc = symAddEntry(w, s, cur.name, i, s.sclass, true);
            if (!rc && func && s.auxCount && next < w.n) {
                LmfAuxFunc fa;
                lmfGet(cur.aux, w.ce->big, &fa);
                Entry bf;
                if ((rc = readEntry(w, next, &bf))) return rc;
                if (bf.name == ".bf") {
                    if (w.file) {
                        uint32_t count = 0;
                        // Bits 16-19 of the function's value are the bank, which is ORed into its
                        // line addresses.
                        if ((rc = readLines(w, i, s.value & 0xF0000, false, &count))) return rc;
                        w.file->lineCount += count;
                    }
                    // Jumping to endIndex keeps arguments and locals out of the address list.
                    if (fa.endIndex > next) next = fa.endIndex; // only forward
                }
            }
            break;
        }
        case LMF_C_STRTAG:
        case LMF_C_UNTAG:
        case LMF_C_ENTAG: {
            // Members up to the .eos entry are no symbols of the program.
            Entry m;
            while (next < w.n) {
                if ((rc = readEntry(w, next, &m))) return rc;
                next += 1 + m.s.auxCount;
                if (m.name == ".eos") break;
            }
            break;
        }
        case LMF_C_ASMRANGE: {
            LmfAuxAsm a;
            lmfGet(cur.aux, w.ce->big, &a);
            if (s.auxCount && a.size && w.file) {
                rc = symAddEntry(w, s, cur.name, i, LMF_C_ASMRANGE, true);
                w.file->ranges.push_back({s.value, s.value + a.size - 1});
                uint32_t count = 0;
                if (!rc && !(rc = readLines(w, i, 0, true, &count))) w.file->lineCount += count;
            }
            break;
        }
        case LMF_C_INCL:
        case LMF_C_MACRO:
            if (w.file && s.auxCount) {
                w.stack[0] = w.file;
                rc = readRange(w, i, cur, 0, &next);
                // The range's entries may have re-read the current one.
                if (!rc && next <= i) next = w.n;
            }
            break;
        default:
            break;
        }
        if (rc) return rc;
        i = next;
        cmnPumpMessages();
    }
    symFinishWalk(*rec);
    // Read before the move below, after which rec can no longer be relied on.
    const bool empty = rec->addrs.empty();
    const bool interrupted = cmnInterruptFlag() != 0;
    symInsertProg(std::move(rec));
    if (interrupted) return uint32_t(-1);
    // The module stays entered even when this reports no debug information.
    if (empty || (flags & LMF_F_NOLINES)) return kSymNoDebugInfo;
    return 0;
}
