// Start-up ranges kept per program, and the classification of an address by
// the labels the compiler puts around its helper sequences.
#include "sym_startup.h"

#include "cmn_bar.h"
#include "err_codes.h"
#include "log.h"
#include "sym_file.h"
#include "sym_tables.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <string>

namespace {

// Keeps two kinds of start-up range and recognises helper code by its labels. Ranges set by the
// caller stay as text and are evaluated afresh at each query, while automatic ranges are worked
// out once from the target's reset vector and the program's symbols, then kept as numbers. Both
// stores are keyed by program number, and dropping a program's set range drops its automatic one
// too. The label half uses neither store: it searches a program's address list, which must be in
// ascending order, and judges an address by the labels at the nearest listed address at or below
// it.
struct Startup {
    uint32_t program;
    std::string start, end;
};
std::list<Startup> g_startups; // in insertion order
struct AutoRange {
    uint32_t start, end;
};
// A program without an entry has no automatic range. An entry whose end is 0xFFFFFFFF has a start
// but no end symbol was found.
std::map<uint32_t, AutoRange> g_auto; // by program

// The address of a symbol of the program, or -1.
uint32_t symbolAddr(uint32_t program, const char* name) {
    uint32_t addr = 0;
    // The query must succeed first; the second call then fetches its result, of which only the
    // address is wanted.
    if (SymGetAdvinfo(program, "-", "-", name, 0) != 0) return 0xFFFFFFFFu;
    if (SymRetAdvinfo(nullptr, &addr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return 0xFFFFFFFFu;
    return addr;
}

Startup* findStartup(uint32_t program) {
    for (Startup& s : g_startups)
        if (s.program == program) return &s;
    return nullptr;
}

// The text evaluated, or once more without the leading underscores.
bool evaluate(const std::string& text, uint32_t* value) {
    if (CmnChgAdr(text.c_str(), value) == 0) return true;
    const std::string trimmed = cmnTrimBar(text);
    return CmnChgAdr(trimmed.c_str(), value) == 0;
}

struct Keyword {
    const char* text;
    uint32_t code;
};
// After "?" and one character.
const Keyword kSequence[] = {
    {"SIND_CALL_", 0x102},      {"EIND_CALL_", 0x101},      {"SLOAD_A_SP_", 0x100},
    {"SSTORE_A_SP_", 0x100},    {"SLOAD_AX_SP_", 0x100},    {"SSTORE_AX_SP_", 0x100},
    {"SLOAD_AXBC_SP_", 0x100},  {"SSTORE_AXBC_SP_", 0x100}, {"SFUNC_ENTER_", 0x100},
    {"SFUNC_DEALL_", 0x100},    {"SFUNC_LEAVE_", 0x100},    {"SWRKSEG_PUSH_", 0x100},
    {"SWRKSEG_POP_", 0x100},    {"SMOVE_LONG_", 0x100},     {"SXLOAD_A_SP_", 0x100},
    {"SXSTORE_A_SP_", 0x100},   {"SXLOAD_AX_SP_", 0x100},   {"SXSTORE_AX_SP_", 0x100},
    {"SXLOAD_AXBC_", 0x100},    {"SXSTORE_AXBC_", 0x100},   {"SPOP_L_", 0x100},
    {"SL_F_OPASG_", 0x100},     {"SL_F_DEALLOC_", 0x100},   {"ELOAD_A_SP_", 0x101},
    {"ESTORE_A_SP_", 0x101},    {"ELOAD_AX_SP_", 0x101},    {"ESTORE_AX_SP_", 0x101},
    {"ELOAD_AXBC_SP_", 0x101},  {"ESTORE_AXBC_SP_", 0x101}, {"EFUNC_ENTER_", 0x101},
    {"EFUNC_DEALL_", 0x101},    {"EFUNC_LEAVE_", 0x101},    {"EWRKSEG_PUSH_", 0x101},
    {"EWRKSEG_POP_", 0x101},    {"EMOVE_LONG_", 0x101},     {"EXLOAD_A_SP_", 0x101},
    {"EXSTORE_A_SP_", 0x101},   {"EXLOAD_AX_SP_", 0x101},   {"EXSTORE_AX_SP_", 0x101},
    {"EXLOAD_AXBC_", 0x101},    {"EXSTORE_AXBC_", 0x101},   {"EPOP_L_", 0x101},
    {"EL_F_OPASG_", 0x101},     {"EL_F_DEALLOC_", 0x101},
};
// Directly after "?".
const Keyword kBankCall[] = {
    {"@bcall_call_start", 0x103},   {"@bcall_call_end", 0x104},   {"@bcall_return_start", 0x105},
    {"@bcall_return_end", 0x106},   {"@bcals_call_start", 0x107}, {"@bcals_return_start", 0x109},
    {"@bcals_return_end", 0x10A},
};

bool startsWith(const std::string& s, size_t at, const char* prefix) {
    // The size test comes first because compare throws when the position lies beyond the end. A
    // text shorter than the prefix simply compares unequal.
    return s.size() >= at && s.compare(at, strlen(prefix), prefix) == 0;
}

// The code of a "?" label, or 0.
uint32_t sequenceCode(const std::string& n) {
    if (n.size() >= 2)
        for (const Keyword& k : kSequence)
            if (startsWith(n, 2, k.text)) return k.code;
    for (const Keyword& k : kBankCall)
        if (startsWith(n, 1, k.text)) return k.code;
    // Switch labels are found at the first underscore, whatever stands before it, and the
    // characters after "?" choose the code: "?0E_SSWITCH_L" gives 0x101, "?0S_SSWITCH_L" gives
    // 0x100.
    const size_t u = n.find('_');
    if (u != std::string::npos && (startsWith(n, u, "_SSWITCH_L") || startsWith(n, u, "_VSWITCH_L")))
        return n.size() >= 3 && n[1] == '0' && n[2] == 'E' ? 0x101 : 0x100;
    return 0;
}

// At least four characters are required because callers read the fourth, 'S' for a start label or
// 'E' for an end label, without another length test.
bool isBlockLabel(const std::string& n) {
    return n.size() >= 4 && n[0] == '_' && n[1] == '?' && isdigit(uint8_t(n[2]));
}

bool plainSpace(const SymAddrEntry& e) {
    return (e.type & 0xC0) == 0;
}

} // namespace

// The texts are stored unchecked, so one that cannot be evaluated fails only in SymGetStartup.
// Setting a program again overwrites its entry in place.
MVX_API uint32_t SymSetStartup(uint32_t program, const char* start, const char* end) {
    KLOG_API();
    if (program == 0 || !start || !end) return kSymBadCommand;
    Startup* s = findStartup(program);
    if (!s) {
        g_startups.push_back(Startup{program, {}, {}});
        s = &g_startups.back();
    }
    s->start = start;
    s->end = end;
    return 0;
}

MVX_API uint32_t SymGetStartup(uint32_t program, uint32_t* start, uint32_t* end) {
    KLOG_API();
    if (program == 0 || !start || !end) return kSymBadCommand;
    const Startup* s = findStartup(program);
    if (!s) return kSymNoProgram;
    uint32_t a = 0, b = 0;
    // Both texts are evaluated into locals before anything is written, so a failure leaves the
    // caller's fields as they were.
    if (!evaluate(s->start, &a) || !evaluate(s->end, &b)) return kSymNoProgram;
    // The caller's fields may lie unaligned in a packed record.
    std::memcpy(start, &a, sizeof a);
    std::memcpy(end, &b, sizeof b);
    return 0;
}

void symDropAutoStartup(uint32_t program) {
    g_auto.erase(program);
}

void symFindAutoStartup(uint32_t program) {
    // The old range goes first, so a failed read below leaves none instead of a stale one.
    symDropAutoStartup(program);
    uint8_t vec[2] = {};
    SymRamMonCheck();
    const ErrCode rc = MemGetValue(0, 1, 0, vec);
    // Called before the result is tested, so that the pair is closed after a failed read as well.
    SymRamMonEnd();
    if (rc) return;
    uint32_t end = symbolAddr(program, "_@cend");
    if (end == 0xFFFFFFFFu) end = symbolAddr(program, "_?C_EXIT");
    // The symbol marks the first address after the range, so 0x2000 becomes 0x1FFF. The not-found
    // value must stay as it is, or it would turn into 0xFFFFFFFE.
    if (end != 0xFFFFFFFFu) end -= 1;
    // The vector is stored low byte first: bytes 0x34, 0x12 give 0x1234.
    g_auto[program] = AutoRange{uint32_t(vec[0] | vec[1] << 8), end};
}

bool symAutoStartup(uint32_t program, uint32_t* start, uint32_t* end) {
    const auto it = g_auto.find(program);
    if (it == g_auto.end()) return false;
    *start = it->second.start;
    *end = it->second.end;
    return true;
}

uint32_t symDropStartup(uint32_t program) {
    if (program == 0) {
        g_startups.clear();
        g_auto.clear();
        return 0;
    }
    const auto it = std::find_if(g_startups.begin(), g_startups.end(),
                                 [&](const Startup& s) { return s.program == program; });
    // Erased before the early return, so the automatic range goes even when the answer is that no
    // set range exists.
    g_auto.erase(program);
    if (it == g_startups.end()) return kSymNoProgram;
    g_startups.erase(it);
    return 0;
}

uint32_t SymChkHelperLabel(const SymProgRec& prog, uint32_t a, const SymAddrEntry** label,
                           uint32_t* end) {
    const auto& l = prog.addrs;
    // This test also guarantees that upper_bound moves past the first entry, so the subtraction of
    // 1 below cannot wrap.
    if (l.empty() || a < l[0]->addr) return kSymNotFound;
    // The run of entries at the nearest address at or below a.
    auto it = std::upper_bound(
        l.begin(), l.end(), a,
        [](uint32_t v, const std::unique_ptr<SymAddrEntry>& x) { return v < x->addr; });
    // With entries at 100, 200, 200, 300 and address 250, the search stops at index 3, so i is 2
    // and steps back to 1. Both labels at 200 are then examined, the one at 100 is not.
    size_t i = size_t(it - l.begin()) - 1;
    while (i > 0 && l[i - 1]->addr == l[i]->addr)
        --i;
    for (; i < l.size() && l[i]->addr <= a; ++i) {
        const SymAddrEntry& e = *l[i];
        const std::string& n = e.name;
        if (isBlockLabel(n)) {
            // A start label decides for its own address and those above it up to the next listed
            // address. An end label decides only at its own address, since code beyond it is
            // outside the block.
            const bool decides = (e.addr == a && n[3] == 'E') || n[3] == 'S';
            if (!decides || !plainSpace(e)) continue;
            if (label) *label = &e;
            if (end) {
                const std::string suffix = n.substr(4);
                // The search begins at the label itself, so an end label finds itself and *end
                // equals the address asked for. The digit is not compared: "_?0S_7" pairs with
                // "_?1E_7".
                size_t j = i;
                for (; j < l.size(); ++j) {
                    const SymAddrEntry& x = *l[j];
                    if (isBlockLabel(x.name) && x.name[3] == 'E' &&
                        x.name.compare(4, std::string::npos, suffix) == 0 && plainSpace(x))
                        break;
                }
                // By now *label may already be written, so it means something only when the result
                // is 0.
                if (j == l.size()) return kSymNotFound;
                *end = l[j]->addr;
            }
            return 0;
        }
        if (!n.empty() && n[0] == '?')
            if (uint32_t code = sequenceCode(n)) return code;
    }
    return kSymNotFound;
}

uint32_t SymIsHelperCode(uint32_t a, uint32_t* end) {
    SymProgRec* p = nullptr;
    if (SymGetProg(0, &p) != 0 || !p) return 0;
    uint32_t e = 0;
    const uint32_t rc = SymChkHelperLabel(*p, a, nullptr, &e);
    // For a sequence code or no helper code this writes 0. With no current program the function
    // has already returned and *end is untouched.
    if (end) *end = e;
    // The end address is always asked for above, so a block without a matching end label counts as
    // no helper code here.
    if (rc == 0) return a == e ? 2 : 1;
    if (rc == kSymNotFound) return 0;
    return rc;
}
