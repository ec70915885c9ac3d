// Symbol tables of the loaded programs: the program table, loading one
// program's symbols, resetting, and the program-level queries.
#include "sym_tables.h"

#include "cmn_file.h"
#include "cmn_interrupt.h"
#include "err_codes.h"
#include "fio_table.h"
#include "lmf_file.h"
#include "log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

namespace {
std::vector<std::unique_ptr<SymProgRec>> g_progs; // ascending by number
bool g_init = false;
bool g_shortened = false;
SymHooks g_hooks{};
SymModuleReader g_readers[2] = {};

uint32_t flag() {
    return cmnInterruptFlag();
}

SymProgRec* findProg(uint32_t number) {
    // Binary search by number: programs are found by their number, whatever
    // numbers below them are loaded.
    auto it = std::lower_bound(
        g_progs.begin(), g_progs.end(), number,
        [](const std::unique_ptr<SymProgRec>& p, uint32_t n) { return p->number < n; });
    return it != g_progs.end() && (*it)->number == number ? it->get() : nullptr;
}

void dropProg(const SymProgRec* rec) {
    auto it = std::find_if(g_progs.begin(), g_progs.end(),
                           [rec](const std::unique_ptr<SymProgRec>& p) { return p.get() == rec; });
    if (it != g_progs.end()) g_progs.erase(it);
}

ErrCode openWork() {
    g_progs.clear();
    return lmfWorkOpen();
}
} // namespace

uint32_t symBucket(const char* name) {
    uint32_t sum = 0;
    for (; *name; ++name)
        sum += uint8_t(*name);
    return sum % 32;
}

void symSetHooks(const SymHooks& hooks) {
    g_hooks = hooks;
}

ErrCode symCurrentProgram(uint32_t* program) {
    return g_hooks.currentProgram ? g_hooks.currentProgram(program) : kCrnNotSet;
}

void symSetModuleReader(uint32_t kind, SymModuleReader reader) {
    if (kind == 1 || kind == 2) g_readers[kind - 1] = reader;
}

uint32_t symProgCount() {
    return uint32_t(g_progs.size());
}

void symInsertProg(std::unique_ptr<SymProgRec> rec) {
    auto it = std::lower_bound(
        g_progs.begin(), g_progs.end(), rec->number,
        [](const std::unique_ptr<SymProgRec>& p, uint32_t n) { return p->number < n; });
    if (it != g_progs.end() && (*it)->number == rec->number)
        *it = std::move(rec);
    else
        g_progs.insert(it, std::move(rec));
}

uint32_t SymGetProg(uint32_t number, SymProgRec** rec) {
    if (g_progs.empty()) return kSymNoProgram;
    if (number == 0) {
        uint32_t cur = 0;
        ErrCode rc = symCurrentProgram(&cur);
        if ((rc || cur == 0) && g_progs.size() == 1)
            cur = g_progs[0]->number;
        else if (rc)
            return rc;
        number = cur;
    }
    SymProgRec* p = findProg(number);
    if (!p) return kSymNoProgram;
    if (rec) *rec = p;
    return 0;
}

uint32_t SymChkProg(uint32_t number) {
    return SymGetProg(number, nullptr) ? kSymNoProgram : 0;
}

// ---- Built-in readers ----
namespace {
struct Walk {
    SymProgRec& prog;
    uint32_t index; // file-cache entry
    SymFileRec* file = nullptr;
    bool naming0 = false; // untyped names lose their leading underscores
};

std::string trimBars(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        bool start = i == 0 || !(isalnum(uint8_t(s[i - 1])) || s[i - 1] == '_');
        if (s[i] == '_' && start) continue;
        out.push_back(s[i]);
    }
    return out;
}

ErrCode addEntry(Walk& w, const LmfSymEntry& s, const std::string& name, uint32_t i, uint8_t cls,
                 bool withFile) {
    if (s.value >= 0xFF00 && s.value <= 0xFFFF) return 0;
    auto e = std::unique_ptr<SymAddrEntry>(new (std::nothrow) SymAddrEntry{});
    if (!e) return kSymNoMemory;
    e->name = s.type == 0 && w.naming0 ? trimBars(name) : name;
    e->addr = s.value + w.prog.valueOffset;
    e->file = withFile ? w.file : nullptr;
    e->index = i;
    e->type = s.type | uint32_t(s.derived) << 16;
    e->sclass = cls;
    if (cls == LMF_C_NULL) lmfDupEnter(e.get());
    w.prog.addrs.push_back(std::move(e));
    return 0;
}

std::unique_ptr<SymFileRec> newFile(const std::string& full, uint32_t first, uint32_t end,
                                    uint32_t kind) {
    auto f = std::make_unique<SymFileRec>();
    size_t cut = full.find_last_of("\\/");
    f->name = cut == std::string::npos ? full : full.substr(cut + 1);
    if (cut != std::string::npos) f->dir = full.substr(0, cut + 1);
    f->firstEntry = first;
    f->endEntry = end;
    f->kind = kind;
    f->lineStart = lmfWorkOffset();
    return f;
}

SymFileRec* enterFile(SymProgRec& p, std::unique_ptr<SymFileRec> f) {
    auto& bucket = p.buckets[symBucket(f->name.c_str())];
    bucket.push_back(std::move(f));
    return bucket.back().get();
}

void finish(SymProgRec& p) {
    if (!p.addrs.empty()) {
        std::vector<SymAddrEntry*> list;
        for (auto& e : p.addrs)
            list.push_back(e.release());
        lmfSortAddrs(list.data(), 0, int32_t(list.size()) - 1);
        for (size_t i = 0; i < list.size(); ++i)
            p.addrs[i].reset(list[i]);
    }
}
} // namespace

uint32_t symReadCoffBasic(std::unique_ptr<SymProgRec>& rec) {
    const LmfCacheEntry* ce = lmfCacheEntry(rec->fileIndex);
    if (!ce) return kSymOpen;
    const uint32_t n = ce->header.symCount;
    const uint16_t flags = ce->header.flags;
    Walk w{*rec, rec->fileIndex};
    FioProgEntry* table = nullptr;
    if (fioGetTable(&table) == 0 && (table[0].flags & 1) && table[0].info)
        w.naming0 = table[0].info[4] == 0;
    bool firstGlobalSeen = false;
    LmfSymEntry s;
    uint8_t aux[40];
    std::string name;
    for (uint32_t i = 0; i < n && !cmnInterruptFlag();) {
        if (ErrCode rc = LmReadSymbol(w.index, i, &s, aux, &name)) return rc;
        uint32_t next = i + 1 + s.auxCount;
        const bool func = (s.derived & 3) == LMF_DT_FUNC;
        ErrCode rc = 0;
        switch (s.sclass) {
        case LMF_C_FILE: {
            if (s.type == 0) {
                next = s.value > i ? s.value : n; // a link backwards ends the walk
                break;
            }
            std::string full;
            if (s.auxCount && (rc = LmFileName(w.index, aux, &full))) return rc;
            w.file = enterFile(*rec, newFile(full, i, s.value ? s.value : n, s.type));
            break;
        }
        case LMF_C_NULL:
        case LMF_C_LABEL0:
            rc = addEntry(w, s, name, i, LMF_C_NULL, false);
            break;
        case LMF_C_LABEL:
        case LMF_C_EXTLABEL:
            lmfPseudoSet(name.c_str(), s.value);
            rc = addEntry(w, s, name, i, s.sclass, false);
            break;
        case LMF_C_EXT:
        case LMF_C_STAT: {
            if (s.sclass == LMF_C_EXT) {
                if (s.section == -1 && s.type == 0) lmfPseudoSet(name.c_str(), s.value);
                if (!firstGlobalSeen && !func) {
                    firstGlobalSeen = true;
                    w.file = nullptr;
                }
            }
            rc = addEntry(w, s, name, i, s.sclass, true);
            if (!rc && func && s.auxCount && next < n) {
                // The function's own entries up to its end index.
                LmfAuxFunc fa;
                lmfGet(aux, ce->big, &fa);
                LmfSymEntry bf;
                uint8_t bfAux[40];
                std::string bfName;
                if ((rc = LmReadSymbol(w.index, next, &bf, bfAux, &bfName))) return rc;
                if (bfName == ".bf" && fa.endIndex > next) next = fa.endIndex;
            }
            break;
        }
        case LMF_C_STRTAG:
        case LMF_C_UNTAG:
        case LMF_C_ENTAG: {
            // Members up to the .eos entry are no symbols of the program.
            LmfSymEntry m;
            uint8_t mAux[40];
            std::string mName;
            while (next < n) {
                if ((rc = LmReadSymbol(w.index, next, &m, mAux, &mName))) return rc;
                next += 1 + m.auxCount;
                if (mName == ".eos") break;
            }
            break;
        }
        case LMF_C_ASMRANGE: {
            LmfAuxAsm a;
            lmfGet(aux, ce->big, &a);
            if (s.auxCount && a.size && w.file) {
                rc = addEntry(w, s, name, i, LMF_C_ASMRANGE, true);
                w.file->ranges.push_back({s.value, s.value + a.size - 1});
            }
            break;
        }
        default:
            break;
        }
        if (rc) return rc;
        i = next;
        cmnPumpMessages();
    }
    finish(*rec);
    const bool empty = rec->addrs.empty();
    const bool interrupted = cmnInterruptFlag() != 0;
    symInsertProg(std::move(rec));
    if (interrupted) return uint32_t(-1);
    if (empty || (flags & LMF_F_NOLINES)) return kSymNoDebugInfo;
    return 0;
}

uint32_t symReadStreamBasic(std::unique_ptr<SymProgRec>& rec) {
    static const uint16_t predefined[15] = {LMF_T_NONE,  LMF_T_UCHAR, LMF_T_CHAR,   LMF_T_USHORT,
                                            LMF_T_SHORT, LMF_T_UINT,  LMF_T_INT,    LMF_T_ULONG,
                                            LMF_T_LONG,  LMF_T_FLOAT, LMF_T_DOUBLE, LMF_T_LDOUBLE,
                                            LMF_T_VOID,  LMF_T_NONE,  LMF_T_NONE};
    Walk w{*rec, rec->fileIndex};
    const LmfCacheEntry* ce = lmfCacheEntry(rec->fileIndex);
    if (!ce) return kSymOpen;
    uint32_t kindWord = 31;
    std::vector<uint8_t> r;
    for (uint32_t off = 0; off < ce->size;) {
        if (LmReadRecord(w.index, off, &r) != 0) return uint32_t(-1);
        LmfCursor c(r.data() + 1, r.size() - 1);
        size_t len;
        switch (r[0]) {
        case LMF_R_OBJ0:
        case LMF_R_OBJ1:
            kindWord = r.size() > 3 && (r[3] >> 4) == 1 ? 63 : 31;
            break;
        case LMF_R_FILE: {
            c.u16();
            const uint8_t* p = c.str(&len);
            std::string full(reinterpret_cast<const char*>(p), len);
            for (auto& ch : full)
                ch = char(tolower(uint8_t(ch)));
            w.file = enterFile(*rec, newFile(full, off, UINT32_MAX, kindWord));
            break;
        }
        case LMF_R_SECT:
            if (w.file && w.file->endEntry == UINT32_MAX) w.file->endEntry = off;
            break;
        case LMF_R_PUB:
        case LMF_R_PUBL: {
            if (!w.file) break;
            uint8_t scope = c.u8();
            c.u16();
            uint32_t value = c.u32();
            const uint8_t* p = c.str(&len);
            std::string pname(reinterpret_cast<const char*>(p), len);
            int16_t type = int16_t(c.u16());
            if (scope < 1 || scope > 4 || (type == 0 && pname != "?C_EXIT")) break;
            if (pname.size() > 31) {
                pname.resize(31);
                g_shortened = true;
            }
            if (rec->addrs.size() >= 16384) return kSymNoMemory;
            LmfSymEntry s{};
            s.value = value;
            s.type = type >= 0 && type < 15 ? predefined[type] : 0;
            const size_t before = rec->addrs.size();
            if (ErrCode rc =
                    addEntry(w, s, "_" + pname, off, scope >= 3 ? LMF_C_STAT : LMF_C_EXT, true))
                return rc;
            // A symbol in the SFR area adds no entry.
            if (kindWord == 31 && rec->addrs.size() > before) rec->addrs.back()->type &= 0xFFFF;
            break;
        }
        case LMF_R_EOF:
            finish(*rec);
            symInsertProg(std::move(rec));
            return 0;
        default:
            break;
        }
        off += uint32_t(r.size());
    }
    return uint32_t(-1); // no end record
}

// ---- Exports ----
MVX_API uint32_t SymLoadLd(uint32_t number, const char* path, uint32_t) {
    g_shortened = false;
    // Symbols belong to a program the file side has registered: an image
    // file (program -1) gets none, whatever its bytes are.
    if (number == 0 || number > 20) return kFioBadProgram | flag();
    char dir[4096];
    if (ErrCode rc = FioGetPpath(number, dir)) return rc | flag();
    char* tmp = nullptr;
    if (ErrCode rc = CmnGetTmpName(&tmp)) return rc;
    std::string copy = tmp;
    free(tmp);
    if (ErrCode rc = CmnCopyFile(path, copy.c_str())) {
        CmnRemoveFile(copy.c_str());
        return rc;
    }
    if (lmfPseudoBuild()) {
        CmnRemoveFile(copy.c_str());
        return kSymNoProgram | flag();
    }
    uint32_t r = 0;
    std::unique_ptr<SymProgRec> rec(new (std::nothrow) SymProgRec);
    const SymProgRec* mine = rec.get();
    uint32_t index = 0, kind = 0;
    LmfFileHeader header;
    bool cached = false;
    if (!rec) {
        r = kSymNoMemory;
    } else if ((r = LmOpenModule(copy.c_str(), 0, &index, &header, &kind)) == 0) {
        cached = true;
        lmfCacheMarkTemp(index);
        if (lmfDupCreate()) r = kSymNoMemory;
    }
    if (!r) {
        rec->valueOffset = 0;
        rec->number = number;
        rec->kind = kind;
        rec->fileIndex = index;
        SymModuleReader reader = g_readers[kind - 1];
        if (!reader) reader = kind == 1 ? symReadCoffBasic : symReadStreamBasic;
        r = reader(rec);
        SymProgRec* loaded = findProg(number);
        if (r == 0 && (loaded != mine || loaded->addrs.empty())) r = kSymNotFound;
    }
    lmfDupRelease();
    if (!cached) CmnRemoveFile(copy.c_str());
    if (r && cached) lmfCacheDrop(index); // the copy of a refused module goes now
    if (r) {
        // Only the program being loaded is dropped; the others stay whole.
        dropProg(mine);
        return r | flag();
    }
    const FioProgEntry* entry = nullptr;
    if (ErrCode rc = FioGetPmap(number, &entry)) return rc | flag();
    // The start-up range of the information record's flag at 20 is looked
    // up by the start-up routine's own family.
    char first[512];
    if (g_hooks.getSrcPath && g_hooks.setSrcPath && g_hooks.getSrcPath(number, 1, first) != 0) {
        std::string list = std::string("\"") + dir + "\"";
        if (ErrCode rc = g_hooks.setSrcPath(number, list.c_str())) return rc | flag();
    }
    return (g_shortened ? kSymNameTooLong : 0) | flag();
}

MVX_API uint32_t SymReset(int16_t count, const uint32_t* numbers) {
    LogPrint(">SymReset() \n");
    if (count == -1) {
        lmfPseudoRelease();
        if (ErrCode rc = lmfWorkClose()) return rc | flag();
        if (ErrCode rc = ResetFile()) return rc | flag();
        if (!g_init) return kSymNotInit;
        if (ErrCode rc = openWork()) return rc | flag();
    } else {
        for (int16_t i = 0; numbers && i < count; ++i)
            if (SymProgRec* p = findProg(numbers[i])) dropProg(p);
        if (!g_progs.empty()) return 0 | flag();
        g_progs.clear();
        // A closed symbol part gets no new work file (it would be left over).
        if (g_init && !lmfWorkIsOpen())
            if (ErrCode rc = lmfWorkOpen()) return rc | flag();
        lmfPseudoRelease();
        if (ErrCode rc = ResetFile()) return rc | flag();
    }
    if (g_hooks.resetPosition) g_hooks.resetPosition();
    LogPrint("<SymReset() \n");
    return 0 | flag();
}

MVX_API uint32_t SymInit(void) {
    SymBkReset();
    // A second start (no SymExit between) would leave the earlier work file
    // open and on disk.
    lmfWorkClose();
    if (ErrCode rc = ResetFile()) return rc | flag();
    if (openWork()) return kSymOpen | flag();
    g_init = true;
    return 0 | flag();
}

MVX_API uint32_t SymExit(void) {
    g_init = false;
    return lmfWorkClose() | flag();
}

MVX_API uint32_t SymClose(void) {
    return kSymNoFeature | flag();
}
MVX_API uint32_t SymReopen(void) {
    return kSymNoFeature | flag();
}

MVX_API uint32_t SymInspect(uint32_t number, uint32_t index, SymMatchFn match, const char* pattern,
                            int32_t flagArg, char* name, uint32_t* addr) {
    if (number == 0 || number > 20) return 0;
    SymProgRec* p = findProg(number);
    if (!p) return 0;
    if (index == 0) return uint32_t(p->addrs.size()) | flag();
    if (index > p->addrs.size() || !match) return 0;
    const SymAddrEntry& e = *p->addrs[index - 1];
    const char* shown = e.name.size() > 1 && e.name[0] == '_' ? e.name.c_str() + 1 : e.name.c_str();
    int r = match(shown, pattern, flagArg);
    if (r) {
        if (name) {
            const size_t n = std::min<size_t>(strlen(shown), SYM_NAME_MAX - 1);
            memcpy(name, shown, n);
            name[n] = 0;
        }
        if (addr) *addr = e.addr;
    }
    return uint32_t(r) | flag();
}

MVX_API uint32_t SymFile2Prog(const char* file, uint32_t* number) {
    if (!number) return kSymNoProgram;
    if (!file) {
        *number = 0;
        return 0;
    }
    auto holds = [file](const SymProgRec& p) {
        for (auto& b : p.buckets)
            for (auto& f : b)
                if (strcasecmp(f->name.c_str(), file) == 0) return true;
        return false;
    };
    SymProgRec* cur = nullptr;
    if (SymGetProg(0, &cur) == 0 && holds(*cur)) {
        *number = cur->number;
        return 0;
    }
    for (auto& p : g_progs)
        if (holds(*p)) {
            *number = p->number;
            return 0;
        }
    return kSymNoProgram;
}

MVX_API uint32_t SymGetPath(uint32_t number, const char* file, char* dir) {
    if (g_progs.empty() || number == 0 || number > 20 || !file || !dir) return kSymNoProgram;
    for (int32_t i = 1; i < 4096; ++i) {
        char path[1024];
        ErrCode rc = g_hooks.getSrcPath ? g_hooks.getSrcPath(number, i, path) : kCmnNoSrcPath;
        if (rc == kCmnBadSrcPath || rc == kCmnNoSrcPath) return kSymNotInSrcPath;
        if (rc == kCmnBadProgram) return kSymNoProgram;
        std::string p(path, strnlen(path, sizeof path));
        if (p.empty() || p.back() != '/') p += '/';
        // A directory that does not fit the caller's buffer is none of its paths.
        if (p.size() >= SYM_PATH_MAX) continue;
        if (CmnAccess((p + file).c_str(), 0) == 0) {
            memcpy(dir, p.c_str(), p.size() + 1);
            return 0;
        }
    }
    return kSymNotInSrcPath;
}
