/*
 * Turns the expression of a watch row into a vaValueRec that tells what it names and where that
 * lies; values are not read here. vaEvaluateEntry tries the text as a C variable through
 * vaResolveSymbol and then, through evaluateOther, as an SFR, a register and last an address.
 * vaReevaluate repeats these trials for an existing row and holds on to its earlier definition
 * while the new one differs. Scope is judged at the PC where the program stopped. g_outOfScope
 * carries one finding from vaEvaluate to vaEvaluateEntry, so no other evaluation may come between
 * them.
 */
#include "va_eval.h"

#include "dbgopt.h"
#include "rg_model.h"
#include "sf_list.h"

#include "app/frame.h"
#include "bnk_rules.h"
#include "session/kif.h"
#include "util/fmtval.h"
#include "util/hmem.h"
#include "util/nodelist.h"

#include <mvxerr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Outputs of the kernel's splitting and naming calls (its texts are at most
// 2047 characters; a converted name at most twice that).
constexpr size_t kPart = SYM_NAME_MAX + 1;
constexpr size_t kName = 2 * VA_ENTRY_TEXT + 2;

// Refuses a text that does not fit and leaves DST untouched, for names where a cut one could mean
// another symbol. copyCut below shortens instead.
template <size_t N> bool copyText(char (&dst)[N], const char* src) {
    const size_t n = std::strlen(src);
    if (n >= N) return false;
    std::memcpy(dst, src, n + 1);
    return true;
}
template <size_t N> void copyCut(char (&dst)[N], const char* src) {
    const size_t n = std::min(std::strlen(src), N - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
}

bool sameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    // The loop ends at the first terminator, so this is true only when both texts end together; ab
    // and abc differ.
    return *a == *b;
}

bool isScopeMark(const char* s) {
    return std::strcmp(s, "-") == 0 || std::strcmp(s, ".") == 0;
}

std::string trimmed(const char* s) {
    std::string out(std::strlen(s) + 1, '\0');
    // When the kernel refuses the name it is returned as it came, so callers can compare or use
    // the result without a check.
    if (CmnTrimBar(s, out.data()) != 0) return s;
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The innermost derivation lies in bits 16 and 17. They are cleared before LEVEL goes in, so an
// old level cannot mix with the new one; the base type is kept.
uint32_t withInner(uint32_t type, uint32_t level) {
    return (type & ~0x30000u) | (level << 16);
}

uint16_t attrOfLevel(uint32_t type) {
    switch (vaInnerLevel(type)) {
    case VA_D_POINTER:
        return VA_AT_POINTER;
    case VA_D_FUNCTION:
        return VA_AT_FUNCTION;
    case VA_D_ARRAY:
        return VA_AT_ARRAY;
    default:
        return 0;
    }
}

// Width in bits and base type of an SFR's size flags.
uint32_t sfrWidth(uint16_t flags) {
    switch (flags) {
    case 16:
        return 32;
    case 8:
        return 16;
    case 4:
        return 8;
    case 2:
        return 4;
    default:
        return 1;
    }
}
uint32_t sfrType(uint16_t flags) {
    switch (flags) {
    case 16:
        return VA_T_ULONG;
    case 8:
        return VA_T_USHORT;
    case 4:
        return VA_T_UCHAR;
    case 2:
        return VA_T_NIBBLE;
    default:
        return VA_T_BIT;
    }
}

uint32_t stopPc() {
    return frmCore() ? frmCore()->GetStopPc() : 0;
}
uint32_t stopPcRaw() {
    return frmCore() ? frmCore()->GetStopPcRaw() : 0;
}

// ---- SFR resolution ----
ErrCode resolveSfr(const char* text, const char* name, int bit, vaValueRec* rec) {
    uint32_t address = 0;
    uint8_t sfrBit = 0xFF;
    if (ErrCode rc = SfrGetAdr(name, &address, &sfrBit)) return rc;
    rec->address = address;
    rec->sfr.bit = sfrBit;
    uint16_t flags = 0;
    if (ErrCode rc = SfrGetSize(name, &flags)) return rc;
    const uint32_t width = sfrWidth(flags);
    // An SFR that is itself a single bit takes no bit number, and 0xFF marks that none applies.
    if (flags == 1) {
        if (bit >= 0) return kSfrBadBit;
        rec->sfr.bit = 0xFF;
    }
    copyCut(rec->text, text);
    rec->status = uint8_t((rec->status & ~VA_ST_KIND) | VA_KIND_SFR);
    rec->attr = VA_AT_TOP;
    rec->dims[0] = 0;
    if (!copyText(rec->sfr.name, name)) return kSfrBadName;
    rec->sfr.sizeFlags = flags;
    // The low two bits are the access code and 0x100 tells that single bits can be accessed; a bit
    // number is refused without it.
    rec->sfr.access = uint16_t(sfAccessCode(name) & 0x103);
    if (bit < 0) {
        rec->type = sfrType(flags);
        return 0;
    }
    if (uint32_t(bit) >= width) return VA_E_VALUE;
    uint32_t high = 0, low = 0;
    if (!(rec->sfr.access & 0x100) || SfrGetAccTypeBit(name, &high, &low) != 0) return kSfrBadBit;
    // Each bit has a two-bit access code, bits 0 to 15 in the low word and 16 to 31 in the high
    // one. Bit 18 uses the high word shifted right by 4. Code 0 means that the bit cannot be
    // accessed.
    const uint32_t word = bit < 16 ? low : high;
    const uint16_t code = uint16_t((word >> (2 * (bit % 16))) & 3);
    if (code == 0) return kSfrBadBit;
    rec->sfr.access = uint16_t(0x100 + code);
    rec->type = VA_T_BIT;
    rec->sfr.bit = uint8_t(bit);
    return 0;
}

// ---- Register resolution ----
ErrCode resolveRegister(const char* text, const char* name, int bit, vaValueRec* rec) {
    uint16_t id = 0;
    const ErrCode rc = RegGetRegID(-1, name, &id);
    if (rc == 0) {
        copyCut(rec->text, text);
        rec->status = uint8_t((rec->status & ~VA_ST_KIND) | VA_KIND_REG);
        rec->attr = VA_AT_TOP;
        rec->dims[0] = 0;
        rec->reg.id = id;
        uint8_t size = 0;
        RegGetRegSize(id, &size);
        rec->reg.sizeCode = size;
        if (bit < 0) {
            uint32_t mask = 0;
            uint8_t shift = 0;
            // The kernel may also give an id for a name that is a bit field. Such a row is typed
            // as a bit; otherwise the type follows the register's size.
            if (vaDbBitField(id, rec->text, &mask, &shift)) {
                rec->type = VA_T_BIT;
                rec->reg.bitCount = 1;
            } else {
                rec->type = vaSizeCodeType(size);
                rec->reg.bitCount = 0;
            }
        } else {
            if (uint32_t(bit) >= vaSizeCodeBits(size)) return VA_E_VALUE;
            rec->type = VA_T_BIT;
            rec->reg.bitCount = 1;
        }
        rec->reg.bitOffset = bit < 0 ? 0xFF : uint8_t(bit);
        return 0;
    }
    // The bit field list is built on first need and must exist before it is searched.
    if (!rgListBuilt()) rgBuildRegList();
    for (const rgBitField& f : rgBitFields()) {
        if (!sameNoCase(f.name.c_str(), name)) continue;
        copyCut(rec->text, text);
        rec->status = uint8_t((rec->status & ~VA_ST_KIND) | VA_KIND_REG);
        rec->attr = VA_AT_TOP;
        rec->dims[0] = 0;
        rec->reg.id = f.parent;
        uint8_t size = 0;
        RegGetRegSize(f.parent, &size);
        rec->reg.sizeCode = size;
        rec->reg.bitOffset = f.shift;
        rec->reg.bitCount = f.width;
        // The field takes the smallest type that holds its width: 3 bits become a nibble, 5 an
        // unsigned char, 12 an unsigned short.
        rec->type = f.width <= 1    ? VA_T_BIT
                    : f.width <= 4  ? VA_T_NIBBLE
                    : f.width <= 8  ? VA_T_UCHAR
                    : f.width <= 16 ? VA_T_USHORT
                                    : VA_T_ULONG;
        return 0;
    }
    return rc;
}

// The SFR at ADDRESS for a size code (0: nibble, byte, word, double word in turn).
ErrCode sfrAtAddress(uint32_t address, uint8_t sizeCode, char* name) {
    static const uint16_t adaptive[4] = {2, 4, 8, 16};
    uint16_t one = 0;
    switch (sizeCode) {
    case VA_SIZE_BYTE:
        one = 4;
        break;
    case VA_SIZE_WORD:
        one = 8;
        break;
    case VA_SIZE_DWORD:
        one = 16;
        break;
    case VA_SIZE_NIBBLE:
        one = 2;
        break;
    case VA_SIZE_ADAPTIVE:
        break;
    default:
        return kSfrBadAddr;
    }
    ErrCode rc = kSfrBadAddr;
    for (int i = 0; i < 4; ++i) {
        const uint16_t flags = one ? one : adaptive[i];
        rc = SfrGetSym(address, 0, flags, name);
        // A fixed size gets one lookup. The adaptive size goes on from nibble to double word and
        // takes the first SFR found, so the narrowest one wins.
        if (rc == 0 || one) return rc;
    }
    return rc;
}

bool inSfrArea(uint32_t address) {
    MapEntry e{};
    // Map entries are numbered from 1 and the walk ends at the first number refused; 1000 bounds
    // it. Both ends of an entry belong to it.
    for (uint16_t n = 1; n <= 1000 && CfgGetMap(n, &e) == 0; ++n)
        if ((e.memClass & 0x400) && address >= e.first && address <= e.last) return true;
    return false;
}

// C numbers: decimal, 0x hexadecimal, leading 0 octal.
bool cNumber(const char* s, const char** end, uint32_t* v) {
    // strtoul would also accept leading blanks and a sign, so a digit is demanded first. *END is
    // where the number stopped, from which the caller searches on.
    if (!std::isdigit(uint8_t(*s))) return false;
    char* e = nullptr;
    *v = uint32_t(std::strtoul(s, &e, 0));
    *end = e;
    return true;
}

// ---- Address resolution ----
ErrCode resolveAddress(const char* text, const char* nameIn, int bit, const char* scopeFile,
                       uint8_t sizeCode, uint16_t count, vaValueRec* rec) {
    std::string name = nameIn;
    bool bracket = false;
    if (count != 1) {
        // The bracket is cut off so that the base alone is looked up. The search starts at 1, so a
        // text that begins with a bracket stays whole and is left to the checks below.
        const size_t at = name.size() > 1 ? name.find('[', 1) : std::string::npos;
        if (at != std::string::npos) {
            name.resize(at);
            bracket = true;
        }
    }
    rec->status = uint8_t((rec->status & ~VA_ST_KIND) | VA_KIND_ADDR);
    copyCut(rec->text, text);
    ErrCode rc = 0;
    uint32_t address = 0;
    bool bitSymbol = false;
    if (name.empty()) {
        rc = kSymBadIndex;
    } else if (!std::isdigit(uint8_t(name[0]))) {
        char found[kPart] = {};
        uint32_t type = 0, size = 0, off = 0;
        uint8_t sclass = 0;
        uint16_t dims[4] = {};
        // A plain symbol that has a size is a variable and belongs to the first trial, so it is
        // refused here. Bit symbols and symbols of size 0 go on with the address found.
        if (SymGetAdvinfo(0, ".", ".", name.c_str(), 0) == 0 &&
            SymRetAdvinfo(found, &address, &type, &sclass, &size, &off, dims) == 0) {
            bitSymbol = vaIsBitSymbol(type);
            if (!bitSymbol && size != 0) return kSymNotFound;
        } else if ((rc = CmnChgAdr(name.c_str(), &address)) == kCmnBadExpr) {
            rc = VA_E_SYMBOL;
        }
    } else if (CmnChgAdr(name.c_str(), &address) != 0) {
        rc = VA_E_NUMBER;
    } else if (address > bnkGetMaxAddrB()) {
        rc = VA_E_VALUE;
    }
    if (rc == 0) {
        if (bitSymbol) {
            // The address of a bit symbol carries the bit number above its low 16 bits: 0x3FE20
            // gives bit 3 of 0xFE20. The size is set wide enough for the bit check below to pass.
            bit = int((address >> 16) & 7);
            address &= 0xFFFF;
            sizeCode = VA_SIZE_DWORD;
        }
        rec->address = address;
        // An address within the SFR area becomes an SFR row, since it must be accessed under the
        // rules of the SFR there. If no SFR of the wanted size lies at it, the error is returned.
        if (inSfrArea(address)) {
            char sfr[kPart] = {};
            if (ErrCode s = sfrAtAddress(address, sizeCode, sfr)) return s;
            const uint16_t format = rec->format;
            // Copied because resolveSfr writes rec->text, and a source inside the record would be
            // overwritten.
            const std::string keep = rec->text;
            const ErrCode s = resolveSfr(keep.c_str(), sfr, bit, rec);
            copyCut(rec->text, keep.c_str());
            rec->format = format;
            return s;
        }
        rec->status |= VA_ST_VALID;
    } else {
        // After a failure the record is still filled as an invalid address, so the row keeps its
        // text and size and can be tried again.
        rec->status &= uint8_t(~VA_ST_VALID);
    }
    copyCut(rec->adr.scopeFile, scopeFile ? scopeFile : "");
    rec->attr = VA_AT_TOP;
    if (bit < 0) {
        rec->type = vaSizeCodeType(sizeCode);
        rec->adr.sizeCode = sizeCode;
    } else {
        // The adaptive size has no width of its own, so the size set in the options decides which
        // bits exist. For size code 2, which is 16 bits, bit 15 passes and bit 16 is refused.
        const uint8_t eff = sizeCode == VA_SIZE_ADAPTIVE ? optGetDefaultWatchSize() : sizeCode;
        if (uint32_t(bit) >= vaSizeCodeBits(eff)) return VA_E_VALUE;
        rec->type = VA_T_BIT;
        rec->adr.sizeCode = VA_SIZE_BIT;
    }
    rec->adr.bit = int8_t(bit);
    std::memset(rec->dims, 0, sizeof rec->dims);
    rec->adr.index = 0;
    if (!bracket) {
        // Two or more elements make the row an array; counts 0 and 1 both leave a single value.
        if (count >= 2) {
            rec->dims[0] = count;
            rec->attr |= VA_AT_ARRAY;
            rec->type = withInner(rec->type, VA_D_ARRAY);
        }
    } else {
        const std::string t = rec->text;
        size_t from = 0;
        // The index is sought behind the last member operator, so p[1]->b[2] gives 2 and not 1.
        const size_t dot = t.rfind('.'), arrow = t.rfind("->");
        if (dot != std::string::npos) from = dot + 1;
        if (arrow != std::string::npos && arrow + 2 > from) from = arrow + 2;
        const char* p = t.c_str() + from;
        int n = 0;
        while (n < 5 && (p = std::strchr(p, '[')) != nullptr) {
            uint32_t v = 0;
            const char* end = nullptr;
            if (!cNumber(p + 1, &end, &v)) break;
            // Only the first index is stored; further ones are merely stepped over. The walk ends
            // after five or at one that is not a plain number.
            if (n == 0) rec->adr.index = uint16_t(v);
            p = end;
            ++n;
        }
        rec->dims[0] = 0;
    }
    return rc;
}

// Trial 2: SFR, register, address.
ErrCode evaluateOther(const vaEntryRec* entry, const char* text, const char* scopeFile,
                      vaValueRec* rec) {
    char program[kPart] = {}, file[kPart] = {}, func[kPart] = {}, var[kPart] = {};
    uint16_t line = 0;
    // The split's answer does not count; a text it refuses is all name.
    if (CmnSepCexp(text, program, file, func, var, &line) != 0) copyCut(var, text);
    std::string name = text;
    int bit = -1;
    uint16_t count = entry->count;
    if (const char* dot = std::strchr(var, '.')) {
        const char* digits = dot + 1;
        // A dot must be followed by a bit number of digits only. For P0.3 the name becomes P0 and
        // the bit 3, and the element count drops to 1.
        if (!*digits) return VA_E_NUMBER;
        for (const char* p = digits; *p; ++p)
            if (!std::isdigit(uint8_t(*p))) return VA_E_NUMBER;
        // The length is tested before atoi, which keeps the conversion in range. Whether the bit
        // exists in the SFR, register or address is checked by the resolver that takes the name.
        if (std::strlen(digits) > 3 || std::atoi(digits) > 32) return VA_E_VALUE;
        bit = std::atoi(digits);
        name.assign(var, size_t(dot - var));
        count = 1;
    }
    // A name the SFRs know answers for itself (a bad bit of it is no address).
    uint32_t sfrAddress = 0;
    uint8_t sfrBit = 0;
    const bool isSfr = SfrGetAdr(name.c_str(), &sfrAddress, &sfrBit) == 0;
    if (ErrCode rc = resolveSfr(text, name.c_str(), bit, rec); rc == 0 || isSfr) return rc;
    // A register's error is dropped on purpose of order: the address is the last trial, and its
    // answer is the one reported.
    if (resolveRegister(text, name.c_str(), bit, rec) == 0) return 0;
    return resolveAddress(text, name.c_str(), bit, scopeFile, entry->sizeCode, count, rec);
}

// Tells vaReevaluate in strict mode whether a row still means the same thing. Addresses may
// differ; what counts is the kind and, for variables, type, structure tag and array dimensions.
bool sameDefinition(const vaValueRec* a, const vaValueRec* b) {
    if (vaKind(a) != vaKind(b)) return false;
    if (vaKind(a) == VA_KIND_VAR) {
        if (a->type != b->type) return false;
        const uint32_t base = vaBaseType(a->type);
        if ((base == VA_T_STRUCT || base == VA_T_UNION) && std::strcmp(a->var.tag, b->var.tag))
            return false;
        if (vaInnerLevel(a->type) == VA_D_ARRAY || (a->attr & VA_AT_ARRAY))
            for (int i = 0; i < 4; ++i) {
                if (a->dims[i] != b->dims[i]) return false;
                // Dimensions end at the first 0, so whatever stands after it is not compared.
                if (a->dims[i] == 0) break;
            }
    } else if (vaKind(a) == VA_KIND_ADDR && a->dims[0] != b->dims[0]) {
        return false;
    }
    return true;
}

HGLOBAL copyOf(const vaValueRec* rec) {
    HGLOBAL h = hmemAlloc(GMEM_MOVEABLE, sizeof(vaValueRec));
    if (!h) return h;
    if (void* p = hmemLock(h)) {
        std::memcpy(p, static_cast<const void*>(rec), sizeof(vaValueRec));
        // The copy must not share the original's kept handle, or it would be released twice. It
        // also keeps the chain one definition deep.
        static_cast<vaValueRec*>(p)->kept = HGLOBAL{};
        hmemUnlock(h);
    }
    return h;
}

} // namespace

uint16_t vaDerivationAttr(uint32_t type) {
    return attrOfLevel(type);
}

// vaEvaluate checks variables of these classes against the function at the PC, and vaReevaluate
// does not retry them in their stored scope unless any function is allowed.
bool vaIsLocalClass(uint8_t c) {
    return c == 1 || c == 4 || c == 8 || c == 9 || c == 17 || c == 19;
}

uint32_t vaElementSize(uint32_t base) {
    switch (base) {
    case VA_T_CHAR:
    case VA_T_UCHAR:
        return 1;
    case VA_T_SHORT:
    case VA_T_INT:
    case VA_T_ENUM:
    case VA_T_USHORT:
    case VA_T_UINT:
        return 2;
    case VA_T_LONG:
    case VA_T_FLOAT:
    case VA_T_DOUBLE:
    case VA_T_ULONG:
    case VA_T_LDOUBLE:
        return 4;
    case VA_T_LLONG:
    case VA_T_ULLONG:
        return 8;
    default:
        return 0;
    }
}

// Used to bound bit numbers: the highest valid one is the result minus 1. A code not listed counts
// as one bit, so the adaptive size has to be replaced before asking.
uint32_t vaSizeCodeBits(uint8_t code) {
    switch (code) {
    case 1:
        return 8;
    case 2:
        return 16;
    case 3:
        return 24;
    case 4:
        return 32;
    case 8:
        return 4;
    default:
        return 1;
    }
}

uint32_t vaSizeCodeType(uint8_t code) {
    switch (code) {
    case 1:
        return VA_T_UCHAR;
    case 2:
        return VA_T_USHORT;
    // Three bytes have no type of their own, so they share the unsigned long of code 4; the width
    // still comes from the size code.
    case 3:
    case 4:
        return VA_T_ULONG;
    case 8:
        return VA_T_NIBBLE;
    default:
        return VA_T_BIT;
    }
}

uint8_t optGetDefaultWatchSize() {
    switch (optGetWatchSize()) {
    case 0:
        return VA_SIZE_NIBBLE;
    case 1:
        return VA_SIZE_BYTE;
    case 3:
        return VA_SIZE_DWORD;
    default:
        return VA_SIZE_WORD;
    }
}

void vaClearRecord(vaValueRec* rec) {
    std::memset(static_cast<void*>(rec), 0, sizeof *rec);
}

// Releases the definition a record owns. Clearing the handle afterwards makes a second call
// harmless.
void vaDropKept(vaValueRec* rec) {
    if (rec->kept) hmemRelease(&rec->kept);
    rec->kept = HGLOBAL{};
}

void vaTrimText(const char* in, char* out, size_t size) {
    while (*in == ' ' || *in == '\t')
        ++in;
    size_t n = std::strlen(in);
    // Tabs are dropped only in front, blanks at both ends. A text longer than the buffer is cut to
    // SIZE - 1 characters, so SIZE must not be 0.
    while (n && in[n - 1] == ' ')
        --n;
    if (n >= size) n = size - 1;
    std::memcpy(out, in, n);
    out[n] = 0;
}

uint32_t vaSymProgram() {
    const uint32_t raw = stopPcRaw();
    // 0 stands for the program of the normal stop PC; a number is given only when the raw PC
    // differs from it.
    return stopPc() == raw ? 0 : kifAddrToProg(raw);
}

ErrCode vaResolveSymbol(char* text, uint16_t scopeLine, vaValueRec* rec) {
    rec->status = uint8_t(VA_ST_VALID | VA_KIND_VAR);
    rec->format = FMTF_DEFAULT;
    rec->var.frame = 0;
    rec->kept = HGLOBAL{};
    // Saved because TEXT is overwritten further down with the bare name, while the record must
    // show what was typed. TEXT therefore has to hold VA_ROW_TEXT characters.
    const std::string typed = text;
    char prog[kPart] = {}, file[kPart] = {}, func[kPart] = {}, name[kPart] = {};
    uint16_t line = 0;
    if (ErrCode rc = CmnSepCexp(text, prog, file, func, name, &line)) return rc;
    uint32_t program = vaSymProgram();
    // A program named in the expression overrides the one above. If it is the program at the stop
    // PC it is turned back into 0, to match vaSymProgram.
    uint32_t number = 0;
    if (prog[0] && std::strcmp(prog, ".") && FioPname2Pno(prog, &number) == 0)
        program = number == kifAddrToProg(stopPc()) ? 0 : number;
    char kname[kName] = {};
    int32_t addrOf = 0;
    uint32_t type = 0, size = 0;
    uint8_t sclass = 0;
    if (ErrCode rc =
            CmnChgCexp(program, file, func, 0, name, kname, &addrOf, &type, &sclass, &size))
        return rc;
    std::snprintf(text, VA_ROW_TEXT, "%s", name);
    std::string function = func;
    // The scope marks - and . are passed on as they are. A real function name is trimmed and then
    // converted, so that it ends up in the same form whether or not it was typed that way.
    if (!isScopeMark(func)) {
        const std::string bare = trimmed(func);
        std::string put(2 * bare.size() + 2, '\0');
        if (CmnPutBar(bare.c_str(), put.data()) == 0) function = put.c_str();
    }
    rec->attr = uint16_t(VA_AT_TOP | attrOfLevel(type) | (addrOf ? VA_AT_ADDROF : 0));
    char tag[kPart] = {};
    uint32_t stype = 0, ssize = 0;
    uint8_t ssclass = 0;
    if (ErrCode rc =
            SymGetType(program, file, function.c_str(), kname, 0, &stype, &ssclass, &ssize, tag))
        return rc;
    // The names are stored for later lookups, so one that does not fit is an error and is not
    // shortened.
    if (!copyText(rec->var.kname, kname) || !copyText(rec->var.baseName, kname) ||
        !copyText(rec->text, typed.c_str()) || !copyText(rec->var.scopeFile, file) ||
        !copyText(rec->var.scopeFunc, function.c_str()))
        return kCmnLongExpr;
    rec->type = stype;
    rec->var.sclass = ssclass;
    rec->var.size = int32_t(ssize);
    copyCut(rec->var.tag, tag);
    rec->var.scopeLine = scopeLine;
    // The label attribute, like the address-of one set above, makes vaCanEditValue refuse the row.
    if (ssclass == 6) rec->attr |= VA_AT_LABEL;
    // With an address operator the row's value is the address, so its innermost level becomes
    // pointer whatever the symbol's own type is.
    if (addrOf) rec->type = withInner(rec->type, VA_D_POINTER);
    char found[kPart] = {};
    uint32_t address = 0, atype = 0, asize = 0, bit = 0;
    uint8_t aclass = 0;
    uint16_t dims[4] = {};
    if (ErrCode rc = ErrCode(SymGetAdvinfo(program, file, function.c_str(), kname, 0))) return rc;
    // This call takes nothing but outputs: it hands over what the SymGetAdvinfo just before it
    // found, so the two must stay together.
    if (ErrCode rc = ErrCode(SymRetAdvinfo(found, &address, &atype, &aclass, &asize, &bit, dims)))
        return rc;
    rec->address = address;
    rec->var.bitOffset = bit;
    std::memset(rec->dims, 0, sizeof rec->dims);
    std::memcpy(rec->dims, dims, sizeof dims);
    return 0;
}

namespace {
// Set by the last trial 1 that found a local of another function.
bool g_outOfScope = false;
} // namespace

ErrCode vaEvaluate(const vaEntryRec* entry, const char* scopeFile, uint16_t scopeLine,
                   vaValueRec* rec, int anyFunction) {
    g_outOfScope = false;
    // REC is cleared without releasing what it owns, so a caller must not pass a record whose kept
    // handle is still needed.
    vaClearRecord(rec);
    rec->status = VA_ST_VALID;
    rec->format = entry->format;
    char text[VA_ROW_TEXT] = {};
    vaTrimText(entry->text, text, VA_ENTRY_TEXT);
    copyCut(rec->text, text);
    if (entry->trial != VA_TRIAL_VAR) return evaluateOther(entry, text, scopeFile, rec);
    if (ErrCode rc = vaResolveSymbol(text, scopeLine, rec)) return rc;
    // A symbol without type information has no size of its own, so the field holds the row's size
    // code; vaSetSize changes it in the same place.
    if (vaBaseType(rec->type) == VA_T_NONE) rec->var.size = entry->sizeCode;
    if (anyFunction || !vaIsLocalClass(rec->var.sclass)) return 0;
    char file[kPart] = {}, func[kPart] = {};
    uint16_t line = 0;
    // A local counts only while the PC is in its function. Without a line at the PC that cannot be
    // told, and the symbol is taken as not found.
    if (SymGetLine(vaSymProgram(), stopPcRaw(), file, func, &line) != 0) return kSymNotFound;
    const char* sf = rec->var.scopeFile;
    const char* fn = rec->var.scopeFunc;
    if ((!isScopeMark(sf) && !sameNoCase(sf, file)) ||
        (!isScopeMark(fn) && trimmed(fn) != trimmed(func))) {
        // Tells vaEvaluateEntry that the variable exists but not here, which stops it from trying
        // the name as an address.
        g_outOfScope = true;
        return kSymNotFound;
    }
    return 0;
}

ErrCode vaResolveRegisterText(const char* textIn, vaValueRec* rec) {
    char text[VA_ROW_TEXT] = {};
    vaTrimText(textIn, text, VA_ENTRY_TEXT);
    std::string name = text;
    int bit = -1;
    // The bit number follows the same limits as in evaluateOther: R1.5 gives R1 and bit 5, while
    // R1. and R1.x are refused as numbers.
    if (const size_t dot = name.find('.'); dot != std::string::npos) {
        const std::string digits = name.substr(dot + 1);
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return VA_E_NUMBER;
        bit = std::atoi(digits.c_str());
        if (bit > 32) return VA_E_VALUE;
        name.resize(dot);
    }
    vaClearRecord(rec);
    rec->status = VA_ST_VALID;
    rec->format = 16;
    return resolveRegister(text, name.c_str(), bit, rec);
}

ErrCode vaEvaluateEntry(const vaEntryRec* entry, const char* scopeFile, uint16_t scopeLine,
                        vaValueRec* rec) {
    // Worked on as a copy, because the trial field changes between the two attempts and the
    // caller's entry is constant.
    vaEntryRec e = *entry;
    e.trial = VA_TRIAL_VAR;
    ErrCode rc = vaEvaluate(&e, scopeFile, scopeLine, rec, 0);
    // A local of another function is that variable, not an address.
    if (rc && !g_outOfScope) {
        e.trial = VA_TRIAL_OTHER;
        rc = vaEvaluate(&e, scopeFile, scopeLine, rec, 0);
    }
    // A text that resolved to nothing is stored as a variable, so the next re-evaluation starts
    // with the variable trial.
    if (!vaIsValid(rec) && vaKind(rec) == VA_KIND_ADDR)
        rec->status = uint8_t((rec->status & ~VA_ST_KIND) | VA_KIND_VAR);
    rec->format = entry->format;
    // Checked here for every kind, since only typed numbers were compared with the highest address
    // while resolving.
    if (rc == 0 && vaIsValid(rec) && rec->address > bnkGetMaxAddrB()) return VA_E_VALUE;
    return rc;
}

// Looks the row's expression up again and returns 1 when it is valid and, in strict mode, still
// has the same definition. REC is replaced on success; after a failure only its status and perhaps
// its class change.
int vaReevaluate(const char* scopeFile, uint16_t scopeLine, vaValueRec* rec, int strict,
                 int anyFunction) {
    const uint8_t kind = vaKind(rec);
    if (kind == VA_KIND_REG || (rec->attr & VA_AT_FRAME)) return 1;
    if (kind == VA_KIND_SFR && vaIsCached(rec)) {
        uint8_t perm = 0;
        // The row's text is tried first and the SFR's own name after it, as a text such as an
        // address or a bit is no SFR name. A read-protected SFR with a cached value is left alone.
        if (SfrGetPerm(rec->text, &perm) != 0) SfrGetPerm(rec->sfr.name, &perm);
        if (perm & SF_PERM_READPROTECT) return 1;
    }
    // The definition to start from.
    vaValueRec* def = rec;
    vaValueRec* kept = rec->kept ? static_cast<vaValueRec*>(hmemLock(rec->kept)) : nullptr;
    if (kept) def = kept;
    const uint8_t defKind = vaKind(def);
    // Without a scope from the caller, the one stored in the definition is used.
    const bool noScope = (!scopeFile || !*scopeFile) && scopeLine == 0;
    std::string file = scopeFile ? scopeFile : "";
    uint16_t line = scopeLine;
    if (noScope && defKind == VA_KIND_VAR) {
        file = def->var.scopeFile;
        line = def->var.scopeLine;
    } else if (noScope && defKind == VA_KIND_ADDR) {
        file = def->adr.scopeFile;
    }
    vaEntryRec entry{};
    copyCut(entry.text, def->text);
    entry.trial = defKind == VA_KIND_VAR ? VA_TRIAL_VAR : VA_TRIAL_OTHER;
    entry.sizeCode = defKind == VA_KIND_ADDR ? def->adr.sizeCode : 0;
    entry.count = defKind == VA_KIND_ADDR ? def->dims[0] : 0;
    entry.format = def->format;
    // vaEvaluate clears its target first, and the definition may be REC itself, so the result is
    // built apart and copied over at the end.
    auto* scratch = new vaValueRec;
    auto attempt = [&](const char* f, uint16_t l) {
        ErrCode rc = vaEvaluate(&entry, f, l, scratch, anyFunction);
        if (rc == 0 && vaIsValid(scratch)) return true;
        vaEntryRec other = entry;
        // If the definition's own trial fails, the other one is run in the same scope, so a name
        // may change from variable to address or back.
        other.trial = entry.trial == VA_TRIAL_VAR ? VA_TRIAL_OTHER : VA_TRIAL_VAR;
        rc = vaEvaluate(&other, f, l, scratch, anyFunction);
        return rc == 0 && vaIsValid(scratch);
    };
    bool ok = attempt(file.c_str(), line);
    if (!ok) {
        bool retry = false;
        // A second round in the stored scope suits everything but a local, which is out of reach
        // while the PC is elsewhere.
        if (defKind == VA_KIND_VAR)
            retry = anyFunction || !vaIsLocalClass(def->var.sclass);
        else if (defKind == VA_KIND_ADDR)
            retry = true;
        if (retry) {
            if (defKind == VA_KIND_VAR)
                ok = attempt(def->var.scopeFile, def->var.scopeLine);
            else
                ok = attempt(def->adr.scopeFile, line);
        }
        if (!ok) {
            if (kept) hmemUnlock(rec->kept);
            delete scratch;
            rec->status &= uint8_t(~(VA_ST_VALID | VA_ST_CACHED));
            // Class 1 counts as local in vaIsLocalClass, so a later failure that starts from this
            // record is not retried in its stored scope unless any function is allowed.
            if (kind == VA_KIND_VAR && retry) rec->var.sclass = 1;
            return 0;
        }
    }
    // Whether the row is open and at the top level belongs to the row and not to the lookup, so
    // both flags come from the definition.
    scratch->attr = uint16_t((scratch->attr & ~(VA_AT_EXPANDED | VA_AT_TOP)) |
                             (def->attr & (VA_AT_EXPANDED | VA_AT_TOP)));
    scratch->format = def->format;
    copyCut(scratch->text, def->text);
    bool same = true;
    if (strict) {
        same = sameDefinition(scratch, def);
        if (defKind == VA_KIND_VAR && vaKind(scratch) != VA_KIND_VAR) {
            // A variable that now answers only as something else becomes an invalid variable: the
            // status is set without the valid flag.
            scratch->status = uint8_t(VA_KIND_VAR);
            same = false;
        }
    }
    if (vaKind(scratch) == VA_KIND_ADDR && kind == VA_KIND_ADDR)
        scratch->adr.sizeCode = rec->adr.sizeCode;
    // The definition may lie in this block, so it must not be used after this point; the block can
    // be released next.
    if (kept) hmemUnlock(rec->kept);
    HGLOBAL keep = rec->kept;
    // A match ends the need for the kept definition. On the first mismatch the record as it was is
    // copied aside; on later ones the copy already held stays.
    if (same) {
        if (keep) hmemRelease(&keep);
        keep = HGLOBAL{};
    } else if (!keep) {
        keep = copyOf(rec);
    }
    // The cached value is carried over only if both records are valid, the definition is the same
    // and the address has not moved; otherwise it would belong to something else.
    if (vaIsValid(rec) && vaIsValid(scratch) && same && scratch->address == rec->address) {
        scratch->cached[0] = rec->cached[0];
        scratch->cached[1] = rec->cached[1];
        scratch->status = uint8_t((scratch->status & ~VA_ST_CACHED) | (rec->status & VA_ST_CACHED));
    }
    scratch->format = rec->format;
    scratch->kept = keep;
    std::memcpy(static_cast<void*>(rec), scratch, sizeof *rec);
    delete scratch;
    return same && vaIsValid(rec) ? 1 : 0;
}

int vaResolveRecord(const char* scopeFile, uint16_t scopeLine, vaValueRec* rec, int strict,
                    int anyFunction) {
    return vaReevaluate(scopeFile, scopeLine, rec, strict, anyFunction);
}

int vaSetSize(HGLOBAL node, uint8_t sizeCode, int children) {
    auto* rec = static_cast<vaValueRec*>(gmlLockData(node));
    if (!rec) return 0;
    int changed = 0;
    switch (vaKind(rec)) {
    case VA_KIND_VAR:
        // Only variables without a type take a size; for the others it follows from the type.
        if (vaBaseType(rec->type) == VA_T_NONE && rec->var.size != sizeCode) {
            rec->var.size = sizeCode;
            changed = 1;
        }
        break;
    case VA_KIND_ADDR:
        // A single bit keeps its size, so the row is left unchanged.
        if (rec->adr.sizeCode == VA_SIZE_BIT) break;
        changed = rec->adr.sizeCode != sizeCode;
        rec->adr.sizeCode = sizeCode;
        // The low six bits are the base type. Replacing just these keeps the array level above
        // them.
        rec->type = (rec->type & ~0x3Fu) | vaSizeCodeType(sizeCode);
        if (children && rec->dims[0]) {
            const int32_t level = gmlGetLevel(node);
            // The tree is walked as a flat list, in which the descendants follow their parent with
            // a deeper level; the first node at the same level or above ends them.
            for (HGLOBAL n = gmlNext(node); n && gmlGetLevel(n) > level; n = gmlNext(n)) {
                auto* c = static_cast<vaValueRec*>(gmlLockData(n));
                if (!c) continue;
                if (vaKind(c) == VA_KIND_ADDR) {
                    c->adr.sizeCode = sizeCode;
                    c->type = (c->type & ~0x3Fu) | vaSizeCodeType(sizeCode);
                }
                gmlUnlock(n);
            }
        }
        break;
    case VA_KIND_SFR: {
        char name[kPart] = {};
        // An SFR has a fixed size, so another size means another SFR at the same address. If there
        // is none, or it is the same one, nothing changes.
        if (sfrAtAddress(rec->address, sizeCode, name) != 0) break;
        if (sameNoCase(name, rec->sfr.name)) break;
        // resolveSfr may fail after writing part of its record, so it works on a copy that
        // replaces the row only on success.
        auto* copy = new vaValueRec(*rec);
        const std::string text = rec->text;
        if (resolveSfr(text.c_str(), name, -1, copy) == 0) {
            copy->format = rec->format;
            copy->status &= uint8_t(~VA_ST_CACHED);
            std::memcpy(static_cast<void*>(rec), copy, sizeof *rec);
            changed = 1;
        }
        delete copy;
        break;
    }
    default:
        break;
    }
    gmlUnlock(node);
    return changed;
}
