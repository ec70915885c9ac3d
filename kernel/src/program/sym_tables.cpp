// Symbol tables of the loaded programs: the program table, loading one
// program's symbols, resetting, and the program-level queries.
#include "sym_tables.h"
#include "sym_startup.h"

#include "cmn_file.h"
#include "cmn_interrupt.h"
#include "err_codes.h"
#include "fio_table.h"
#include "lmf_file.h"
#include "log.h"
#include "sym_lookup.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

namespace {
// Owns the table of loaded programs and runs its lifecycle. A load copies the module to a
// temporary file, opens it through the file cache and lets the reader for its kind fill a record,
// which symInsertProg places in the table. Lookups hand out plain pointers into the table, valid
// until that program is replaced, dropped or reset. Line records lie in a shared work file, which
// SymInit opens and SymExit closes, so SymInit must come before a load.
std::vector<std::unique_ptr<SymProgRec>> g_progs; // ascending by number
bool g_init = false;
// Cleared when a load starts and set through symMarkShortened while names are read; SymLoadLd
// reports it at the end.
bool g_shortened = false;
SymHooks g_hooks{};
// Indexed by kind less 1; null means the built-in reader.
SymModuleReader g_readers[2] = {};

// ORed into the results of most exports, so while an interrupt is flagged even a successful call
// does not answer 0.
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

// Compares addresses, not numbers, and never reads through the pointer. A record that did not
// reach the table, or a null one, therefore removes nothing.
void dropProg(const SymProgRec* rec) {
    auto it = std::find_if(g_progs.begin(), g_progs.end(),
                           [rec](const std::unique_ptr<SymProgRec>& p) { return p.get() == rec; });
    if (it != g_progs.end()) g_progs.erase(it);
    // A program loaded again under the same number must not meet the lines
    // of its earlier module.
    symLineCacheReset();
}

// The source-path functions, or the hooks that stand in for them.
ErrCode getSrcPath(uint32_t number, int32_t index, char* out) {
    return (g_hooks.getSrcPath ? g_hooks.getSrcPath : CmnGetSrcPath)(number, index, out);
}
ErrCode setSrcPath(uint32_t number, const char* list) {
    return (g_hooks.setSrcPath ? g_hooks.setSrcPath : CmnSetSrcPath)(number, list);
}

ErrCode openWork() {
    // The file records hold offsets into the work file, so the programs and cached lines must go
    // before a new one is opened.
    g_progs.clear();
    symLineCacheReset();
    return lmfWorkOpen();
}
} // namespace

void symMarkShortened() {
    g_shortened = true;
}

// Bytes are summed unsigned, so characters above 127 cannot make the index negative. The two cases
// of an ASCII letter differ by 32 and share a bucket: "a" is 97 and "A" is 65, both giving 1.
uint32_t symBucket(const char* name) {
    uint32_t sum = 0;
    for (; *name; ++name)
        sum += uint8_t(*name);
    return sum % 32;
}

void symSetHooks(const SymHooks& hooks) {
    g_hooks = hooks;
}

const SymHooks& symHooks() {
    return g_hooks;
}

ErrCode symCurrentProgram(uint32_t* program) {
    if (g_hooks.currentProgram) return g_hooks.currentProgram(program);
    return CrnGetCrnt(program, nullptr, nullptr, nullptr, nullptr);
}

void symSetModuleReader(uint32_t kind, SymModuleReader reader) {
    if (kind == 1 || kind == 2) g_readers[kind - 1] = reader;
}

uint32_t symProgCount() {
    return uint32_t(g_progs.size());
}

// The number must be set beforehand, since it decides the position. Replacing an entry frees the
// old record, and pointers to it become invalid.
void symInsertProg(std::unique_ptr<SymProgRec> rec) {
    auto it = std::lower_bound(
        g_progs.begin(), g_progs.end(), rec->number,
        [](const std::unique_ptr<SymProgRec>& p, uint32_t n) { return p->number < n; });
    if (it != g_progs.end() && (*it)->number == rec->number) {
        *it = std::move(rec);
        symLineCacheReset();
    }
    else
        g_progs.insert(it, std::move(rec));
}

// Writes *rec only on success, and the table keeps ownership. With number 0 the error of the
// position query can also come back, not just the no-program code.
uint32_t SymGetProg(uint32_t number, SymProgRec** rec) {
    if (g_progs.empty()) return kSymNoProgram;
    if (number == 0) {
        uint32_t cur = 0;
        ErrCode rc = symCurrentProgram(&cur);
        // Without a usable current position, a single loaded program is taken as the current one.
        // With several loaded there is no such choice, and the call fails.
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
        // A copy that failed halfway may have left a partial file.
        CmnRemoveFile(copy.c_str());
        return rc;
    }
    if (lmfPseudoBuild()) {
        CmnRemoveFile(copy.c_str());
        return kSymNoProgram | flag();
    }
    uint32_t r = 0;
    std::unique_ptr<SymProgRec> rec(new (std::nothrow) SymProgRec);
    // The reader moves the record into the table and leaves rec empty, so the address is noted now
    // to recognise the record afterwards.
    const SymProgRec* mine = rec.get();
    uint32_t index = 0, kind = 0;
    LmfFileHeader header;
    bool cached = false;
    if (!rec) {
        r = kSymNoMemory;
    } else if ((r = LmOpenModule(copy.c_str(), 0, &index, &header, &kind)) == 0) {
        // From here the cache entry accounts for the temporary copy; until then this function must
        // remove it itself.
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
        if (!reader) reader = kind == 1 ? symReadCoffModule : symReadStreamModule;
        r = reader(rec);
        SymProgRec* loaded = findProg(number);
        // An answer of 0 is not enough: the table must hold this very record, not an earlier
        // program of the same number, and it must have at least one symbol.
        if (r == 0 && (loaded != mine || loaded->addrs.empty())) r = kSymNotFound;
    }
    // Runs after success and failure alike.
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
    // The 16-bit field at offset 20 decides whether this program gets an automatic start-up range;
    // either branch removes the range of an earlier load.
    if (entry && entry->info && lmfGet16(entry->info + 20, false) != 0)
        symFindAutoStartup(number);
    else
        symDropAutoStartup(number);
    char first[512];
    // The program's own directory becomes the source path only when no first entry exists, so a
    // path already set survives a reload.
    if (getSrcPath(number, 1, first) != 0) {
        std::string list = std::string("\"") + dir + "\"";
        if (ErrCode rc = setSrcPath(number, list.c_str())) return rc | flag();
    }
    return (g_shortened ? kSymNameTooLong : 0) | flag();
}

// A count of -1 resets everything; otherwise the listed programs are dropped, and unknown numbers
// are passed over. A null list drops none.
MVX_API uint32_t SymReset(int16_t count, const uint32_t* numbers) {
    LogPrint(">SymReset() \n");
    if (count == -1) {
        lmfPseudoRelease();
        SymFreeAdrinfo();
        if (ErrCode rc = lmfWorkClose()) return rc | flag();
        if (ErrCode rc = ResetFile()) return rc | flag();
        if (!g_init) return kSymNotInit;
        if (ErrCode rc = openWork()) return rc | flag();
    } else {
        for (int16_t i = 0; numbers && i < count; ++i)
            if (SymProgRec* p = findProg(numbers[i])) dropProg(p);
        // Work file, positions and start-up ranges are shared, so they are reset only once no
        // program is left.
        if (!g_progs.empty()) return 0 | flag();
        g_progs.clear();
        // A closed symbol part gets no new work file (it would be left over).
        if (g_init && !lmfWorkIsOpen())
            if (ErrCode rc = lmfWorkOpen()) return rc | flag();
        lmfPseudoRelease();
        SymFreeAdrinfo();
        if (ErrCode rc = ResetFile()) return rc | flag();
    }
    symDropStartup(0);
    CrnResetLine();
    CrnResetCrnt();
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
    // Set only after the work file is open, because SymReset relies on it to decide whether to
    // open a new one.
    g_init = true;
    return 0 | flag();
}

MVX_API uint32_t SymExit(void) {
    // Cleared first, so a later SymReset opens no new work file. The program records themselves
    // stay in the table.
    g_init = false;
    return lmfWorkClose() | flag();
}

MVX_API uint32_t SymClose(void) {
    return kSymNoFeature | flag();
}
MVX_API uint32_t SymReopen(void) {
    return kSymNoFeature | flag();
}

// Index 0 asks for the number of symbols; the symbols themselves count from 1 in address order, so
// a caller can walk 1 to that number. Name and address are written only when the match function
// accepts the entry.
MVX_API uint32_t SymInspect(uint32_t number, uint32_t index, SymMatchFn match, const char* pattern,
                            int32_t flagArg, char* name, uint32_t* addr) {
    if (number == 0 || number > 20) return 0;
    SymProgRec* p = findProg(number);
    if (!p) return 0;
    if (index == 0) return uint32_t(p->addrs.size()) | flag();
    if (index > p->addrs.size() || !match) return 0;
    const SymAddrEntry& e = *p->addrs[index - 1];
    // One leading underscore is hidden from the match and the output: "_main" is shown as "main",
    // while a lone "_" stays.
    const char* shown = e.name.size() > 1 && e.name[0] == '_' ? e.name.c_str() + 1 : e.name.c_str();
    int r = match(shown, pattern, flagArg);
    if (r) {
        if (name) {
            // Longer names are cut to leave room for the terminating zero.
            const size_t n = std::min<size_t>(strlen(shown), SYM_NAME_MAX - 1);
            memcpy(name, shown, n);
            name[n] = 0;
        }
        if (addr) *addr = e.addr;
    }
    return uint32_t(r) | flag();
}

// The current program is tried first, so a file name held by several programs resolves to it;
// otherwise the lowest program number wins. A null file answers 0 as the program.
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

// Tries the source directories in their order and returns the first that contains the file, with a
// closing slash so that a file name can be appended directly.
MVX_API uint32_t SymGetPath(uint32_t number, const char* file, char* dir) {
    if (g_progs.empty() || number == 0 || number > 20 || !file || !dir) return kSymNoProgram;
    for (int32_t i = 1; i < 4096; ++i) {
        char path[1024];
        ErrCode rc = getSrcPath(number, i, path);
        // Either code means the list has ended, which is the normal way out when no directory
        // holds the file.
        if (rc == kCmnBadSrcPath || rc == kCmnNoSrcPath) return kSymNotInSrcPath;
        if (rc == kCmnBadProgram) return kSymNoProgram;
        std::string p(path, strnlen(path, sizeof path));
        if (p.empty() || p.back() != '/') p += '/';
        // A directory that does not fit the caller's buffer is none of its paths.
        if (p.size() >= SYM_PATH_MAX) continue;
        if (CmnAccess((p + file).c_str(), 0) == 0) {
            // The extra byte is the terminating zero, for which the size test above has kept room.
            memcpy(dir, p.c_str(), p.size() + 1);
            return 0;
        }
    }
    return kSymNotInSrcPath;
}
