// The loaded-program table: 20 numbered slots with each program's path,
// sections and information record.
#include "fio_table.h"

#include "err_codes.h"
#include "log.h"
#include "sym_tables.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>

namespace {
// Program n lives in slot n - 1, and bit 0 of flags marks a slot in use. The slots own their
// strings, sections, blocks and info, all allocated with the C functions.
FioProgEntry g_slots[20];
// Must equal the number of slots in use, because firstProgram() stops its search after that many.
uint32_t g_count = 0;
// The number given out by the last successful fioRegister(), 0 before the first.
uint32_t g_current = 0;

// Frees whatever an entry holds and also works on a half-built one, since its unset pointers are
// null. Clearing the entry at the end makes a second call harmless.
void dropSlot(FioProgEntry& e) {
    free(e.dir);
    free(e.name);
    for (uint16_t i = 0; e.sections && i < e.sectionCount; ++i) {
        free(e.sections[i].name);
        free(e.sections[i].blocks);
    }
    free(e.sections);
    free(e.info);
    free(e.reserved1[0]);
    free(e.reserved1[1]);
    e = FioProgEntry{};
}

bool used(uint32_t n) {
    // The range test comes first, so number 0 or 21 does not index the table.
    return n >= 1 && n <= 20 && (g_slots[n - 1].flags & 1);
}

// The number of the first program in use that MATCH accepts, 0 for none.
uint32_t firstProgram(const std::function<bool(const FioProgEntry&)>& match) {
    // Counts the used slots passed, which ends the search early without skipping any gaps that a
    // reset left.
    uint32_t seen = 0;
    for (uint32_t n = 1; n <= 20 && seen < g_count; ++n) {
        if (!used(n)) continue;
        ++seen;
        if (match(g_slots[n - 1])) return n;
    }
    return 0;
}

// The common checks of the queries.
ErrCode check(const void* out, uint32_t program) {
    // The order decides the code: a null output comes before a bad number, and that before an
    // empty slot.
    if (!out) return kFioBadArg;
    if (program == 0 || program > 20) return kFioBadProgram;
    if (!used(program)) return kFioNotLoaded;
    return 0;
}

// dir + one separator + name.
std::string fullPath(const FioProgEntry& e) {
    std::string p = e.dir ? e.dir : "";
    // The directory "/" already ends in the separator; "/tmp" gets one added.
    if (p.empty() || p.back() != '/') p += '/';
    return p + (e.name ? e.name : "");
}
} // namespace

uint32_t fioProgOfFile(const char* file) {
    if (!file) return 0;
    const bool any = strcmp(file, ".") == 0 || strcmp(file, "-") == 0;
    // Compares the bare file name, not the path, and ignores case. With equal names the lowest
    // number wins.
    return firstProgram(
        [&](const FioProgEntry& e) { return any || (e.name && strcasecmp(e.name, file) == 0); });
}
uint32_t fioCount() {
    return g_count;
}
uint32_t fioCurrent() {
    return g_current;
}

// Hands out the table itself, not a copy, so later loads and resets show through the pointer.
ErrCode fioGetTable(FioProgEntry** table) {
    if (!table) return kFioBadArg;
    *table = g_slots;
    return 0;
}

ErrCode fioRegister(const char* path, uint32_t progValue, const std::vector<FioNewSection>& secs,
                    const uint8_t info[48], uint32_t* number) {
    if (g_count >= 20) return kFioTableFull;
    if (!path || !number) return kFioBadArg;
    const char* slash = strrchr(path, '/');
    if (!slash) return kFioBadArg;
    uint32_t n = 0;
    // A path already in the table keeps its number and has its entry replaced; any lookup error,
    // such as an empty table, means a new program.
    bool fresh = FioGetLM2Prog(path, &n) != 0;
    if (fresh)
        for (n = 1; n <= 20 && used(n); ++n) {
        }
    FioProgEntry e{};
    // For "/a.out" the directory is "/"; for "/tmp/a.out" it is "/tmp".
    size_t dirLen = slash == path ? 1 : size_t(slash - path);
    e.dir = strndup(path, dirLen);
    e.name = strdup(slash + 1);
    e.info = static_cast<uint8_t*>(malloc(48));
    size_t kept = 0;
    for (auto& s : secs)
        kept += s.head.size != 0;
    // At least one element is requested, so that null can only mean a lack of memory.
    e.sections = static_cast<FioSection*>(calloc(kept ? kept : 1, sizeof(FioSection)));
    if (!e.dir || !e.name || !e.info || !e.sections) {
        dropSlot(e);
        return kFioNoMemory;
    }
    memcpy(e.info, info, 48);
    for (auto& s : secs) {
        if (s.head.size == 0) continue;
        // Counted before it is filled in, so that dropSlot() also frees this section if an
        // allocation below fails.
        FioSection& d = e.sections[e.sectionCount++];
        const LmfSectHeader& h = s.head;
        // The bank goes above the 16-bit address, for the section and its blocks alike: bank 2 and
        // address 0x8000 give 0x28000.
        const uint32_t bank = lmfSectionBank(h.flags) << 16;
        d.name = s.name.empty() ? nullptr : strdup(s.name.c_str());
        d.addr = d.addr2 = h.addr | bank;
        d.size = h.size;
        d.field20 = h.field20;
        d.blockOffset = h.blockOffset;
        d.rawOffset = h.rawOffset;
        d.field32 = h.field32;
        d.field36 = h.field36;
        d.blockCount = uint16_t(s.blocks.size());
        d.field42 = h.field42;
        d.field44 = h.field44;
        d.flags = h.flags;
        d.field50 = h.field50;
        // The extra element keeps the request above zero for a section without blocks.
        d.blocks = static_cast<FioBlock*>(calloc(s.blocks.size() + 1, sizeof(FioBlock)));
        // An unnamed section has a null name, which is no error; a failed copy of a given name is.
        if ((!s.name.empty() && !d.name) || !d.blocks) {
            dropSlot(e);
            return kFioNoMemory;
        }
        for (size_t i = 0; i < s.blocks.size(); ++i)
            d.blocks[i] = FioBlock{s.blocks[i].addr | bank, s.blocks[i].kept, s.blocks[i].size};
    }
    e.progValue = progValue;
    // The entry is complete here. Up to this point the table was not touched, so every failure
    // above leaves a loaded program as it was.
    e.flags = 1;
    if (!fresh)
        dropSlot(g_slots[n - 1]);
    else
        ++g_count;
    // The slot takes over the allocations, so e must not be dropped afterwards.
    g_slots[n - 1] = e;
    g_current = n;
    *number = n;
    return 0;
}

MVX_API ErrCode FioInit(void) {
    KLOG_API();
    // Drops all 20 slots whether used or not, and unlike FioReset() does not call SymReset().
    for (auto& e : g_slots)
        dropSlot(e);
    g_count = 0;
    return 0;
}

MVX_API ErrCode FioReset(int16_t count, const uint32_t* numbers) {
    KLOG_API();
    LogPrint(">FioReset() \n");
    if (count == -1) {
        // The count from before the loop serves as its limit, so it stops once every used slot is
        // dropped.
        uint32_t had = g_count, dropped = 0;
        for (uint32_t n = 1; n <= 20 && dropped < had; ++n)
            if (used(n)) {
                dropSlot(g_slots[n - 1]);
                ++dropped;
            }
        g_count = 0;
    } else if (count > 0) {
        if (!numbers) return kFioBadArg;
        // All numbers are checked before the first drop, so one bad number leaves the table
        // unchanged.
        for (int16_t i = 0; i < count; ++i)
            if (numbers[i] == 0 || numbers[i] > 20) return kFioBadProgram;
        for (int16_t i = 0; i < count; ++i)
            if (used(numbers[i])) {
                dropSlot(g_slots[numbers[i] - 1]);
                --g_count;
            }
    }
    // Gets the same arguments, so symbols go with their programs. A count of 0 also arrives here,
    // with nothing dropped.
    SymReset(count, numbers);
    LogPrint("<FioReset() \n");
    return 0;
}

MVX_API ErrCode FioExit(void) {
    KLOG_API();
    return FioReset(-1, nullptr);
}

MVX_API ErrCode FioGetPpath(uint32_t program, char* dir) {
    KLOG_API();
    if (!dir) return kFioBadArg;
    // Number 0 stands for the current program, which the symbol side knows.
    if (program == 0) {
        if (ErrCode rc = symCurrentProgram(&program)) return rc;
        if (program == 0) return kFioBadProgram;
    }
    if (ErrCode rc = check(dir, program)) return rc;
    // No length is passed in, so the caller's buffer must hold the directory and its terminator.
    strcpy(dir, g_slots[program - 1].dir);
    return 0;
}

MVX_API ErrCode FioGetPentry(uint32_t program, uint32_t* value) {
    KLOG_API();
    if (ErrCode rc = check(value, program)) return rc;
    *value = g_slots[program - 1].progValue;
    return 0;
}

MVX_API ErrCode FioGetPmap(uint32_t program, const FioProgEntry** entry) {
    // The entry handed out is the slot itself; it holds until that program is reset or loaded
    // again.
    KLOG_API();
    if (ErrCode rc = check(entry, program)) return rc;
    *entry = &g_slots[program - 1];
    return 0;
}

MVX_API ErrCode FioGetCap(uint32_t program, uint16_t* value) {
    KLOG_API();
    // Number 0 is accepted when the symbol side has exactly one program, and is then read as
    // number 1.
    if (value && program == 0 && symProgCount() == 1) program = 1;
    if (ErrCode rc = check(value, program)) return rc;
    *value = lmfGet16(g_slots[program - 1].info + 42, false);
    return 0;
}

MVX_API ErrCode FioGetCc(uint32_t program, uint16_t* value) {
    KLOG_API();
    if (ErrCode rc = check(value, program)) return rc;
    *value = lmfGet16(g_slots[program - 1].info + 40, false);
    return 0;
}

MVX_API ErrCode FioGetRlc(uint32_t program, uint32_t* value) {
    KLOG_API();
    if (ErrCode rc = check(value, program)) return rc;
    *value = lmfGet32(g_slots[program - 1].info + 44, false);
    return 0;
}

MVX_API ErrCode FioChkText(uint32_t program, uint32_t addr, int32_t* flag) {
    KLOG_API();
    if (ErrCode rc = check(flag, program)) return rc;
    *flag = 0;
    const FioProgEntry& e = g_slots[program - 1];
    for (uint16_t i = 0; i < e.sectionCount; ++i) {
        const FioSection& s = e.sections[i];
        // The last address is formed in 64 bits, so a section at the top of the address space does
        // not wrap. One at 0x1000 with size 0x100 covers up to 0x10FF. An address in no code
        // section gives flag 0, not an error.
        if ((s.flags & LMF_S_KINDMASK) == LMF_S_CODE && addr >= s.addr &&
            uint64_t(addr) <= uint64_t(s.addr) + s.size - 1) {
            *flag = 1;
            break;
        }
    }
    return 0;
}

MVX_API ErrCode FioGetAddr2Prog(uint32_t addr, uint32_t* program) {
    KLOG_API();
    if (!program) return kFioBadArg;
    // An empty table has its own code, different from an address that no program holds.
    if (g_count == 0) return kFioNotLoaded;
    const uint32_t n = firstProgram([addr](const FioProgEntry& e) {
        for (uint16_t i = 0; i < e.sectionCount; ++i)
            if (addr >= e.sections[i].addr &&
                uint64_t(addr) <= uint64_t(e.sections[i].addr) + e.sections[i].size)
                return true;
        return false;
    });
    if (!n) return kSymNoAddress;
    *program = n;
    return 0;
}

MVX_API ErrCode FioGetLM2Prog(const char* path, uint32_t* program) {
    KLOG_API();
    if (!path || !program) return kFioBadArg;
    if (g_count == 0) return kFioBadProgram;
    // Compares the whole path without regard to case. The output is left alone when nothing
    // matches.
    const uint32_t n = firstProgram(
        [path](const FioProgEntry& e) { return strcasecmp(fullPath(e).c_str(), path) == 0; });
    if (!n) return kSymNoAddress;
    *program = n;
    return 0;
}

MVX_API ErrCode FioPname2Pno(const char* name, uint32_t* number) {
    KLOG_API();
    if (!name || !number) return kFioBadArg;
    if (g_count == 0) return kFioBadProgram;
    // Here "." is the current program, while fioProgOfFile() takes it as the first one in use.
    if (strcmp(name, ".") == 0) return symCurrentProgram(number);
    const uint32_t n = firstProgram(
        [name](const FioProgEntry& e) { return e.name && strcasecmp(e.name, name) == 0; });
    if (!n) return kSymNoProgram;
    *number = n;
    return 0;
}

MVX_API ErrCode FioPno2Pname(uint32_t number, char* name) {
    KLOG_API();
    if (!name) return kFioBadArg;
    if (g_count == 0 || number > 20) return kFioBadProgram;
    if (number == 0) {
        if (ErrCode rc = symCurrentProgram(&number)) return rc;
        // The number from the symbol side is checked again, as it replaces the one tested above.
        if (number == 0 || number > 20) return kFioBadProgram;
    }
    if (!used(number) || !g_slots[number - 1].name) return kFioBadProgram;
    strcpy(name, g_slots[number - 1].name);
    return 0;
}
