// Stack frames by the compiler's frame conventions: the return address of
// the current function, one step of the walk to the caller, and the texts
// of call-stack entries.
#include "sym_frame.h"

#include "sym_lookup.h"
#include "sym_startup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"
#include "fio_table.h"
#include "log.h"
#include "mem_access.h"
#include "sym_bank.h"
#include "sym_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Longest finished entry text, closing ")" included. EtcGetStackFunc copies that plus the
// terminator, so its caller's buffer needs 513 bytes.
constexpr size_t kEntryMax = 512;
// Upper bound on the frames EtcStackTrace walks; the text gathered up to then is still returned as
// a normal result.
constexpr int kMaxFrames = 256;

// ORed into the results of the exported calls, which is why code here masks such results with
// 0xFFFF before testing them for an error.
uint32_t flag() {
    return cmnInterruptFlag();
}

// A stack word m(x): 0, or 0xB029 when the two bytes cannot be read.
uint32_t stackWord(uint32_t x, uint32_t* v) {
    // The low byte comes first: bytes 0x34, 0x12 give 0x1234. On failure *v keeps its old value.
    uint8_t b[2] = {};
    SymRamMonCheck();
    const uint32_t rc = memGetValue(x, 2, b);
    // Ends the bracket opened by SymRamMonCheck before rc is tested, so a failed read closes it
    // too.
    SymRamMonEnd();
    if (rc) return kSymBadAddr;
    *v = uint32_t(b[0] | b[1] << 8);
    return 0;
}

// Register 512 is read as the pc and 513 as the sp in retaddr. The register's size is fetched but
// not passed on.
uint32_t readReg(uint16_t number, uint32_t* v) {
    uint32_t size = 0;
    SymRamMonCheck();
    const ErrCode rc = CmnGetRegByNum(0, number, v, &size);
    SymRamMonEnd();
    return rc;
}

// The compiler option word of program 1.
uint32_t optionWord(uint16_t* cc) {
    return FioGetCc(1, cc);
}

// When true, frameVarCount answers 0 and the return address is looked for directly above the
// frame, with no saved word between.
bool keepsNoFp(uint16_t cc) {
    return ((cc & 1) && cc != 0xFFFF) || (cc & 0x2000);
}

// Bits 8-11 of the type word: 0x0304 gives 3. Only variables with 0 here count as frame variables.
uint32_t memAttr(uint32_t type) {
    return (type >> 8) & 0xF;
}

// Non-zero when the frame holds a saved frame pointer below the return
// address.
uint32_t frameVarCount(const SymFuncRec& f) {
    uint16_t cc = 0;
    // An option word that cannot be read also gives 0, so a caller that must report that error has
    // to read the word itself first, as retaddr does.
    if (optionWord(&cc) || keepsNoFp(cc)) return 0;
    uint32_t n = 0;
    for (const SymLocalEntry& l : f.locals) {
        const SymVarRec& v = *l.var;
        // Class 4, shown as "register" by typeText, counts only while option bit 0x20 is clear.
        if (memAttr(v.type) == 0 && (v.sclass == 1 || (v.sclass == 4 && !(cc & 0x20)))) ++n;
    }
    // Arguments are looked at only when no local qualifies. Callers test the result for zero or
    // non-zero, so the mix of the two counts does not matter.
    if (n) return n;
    for (const SymVarRec& a : f.args)
        n += memAttr(a.type) == 0 || a.sclass == 9;
    return n;
}

// The first argument counts as 2 bytes whatever its size, the others by their size, and the total
// is rounded up to even: sizes 4, 1, 2 give 2 + 1 + 2 = 5, so 6.
uint32_t argStackSize(const SymFuncRec& f) {
    if (f.args.empty()) return 0;
    uint32_t n = 2;
    for (size_t i = 1; i < f.args.size(); ++i)
        n += f.args[i].size;
    return n + (n & 1);
}

// Outside the body sp + frame need not point at the return address, so callers refuse to unwind
// there. A pc equal to bodyEnd still counts as inside.
bool inPrologueOrPast(const SymFuncRec& f, uint32_t pc) {
    return (f.start <= pc && pc < f.bodyStart) || pc > f.bodyEnd;
}

// Puts the low four bits of the bank number into bits 16-19: bank 2 turns 0x8123 into 0x28123. The
// address stays as it is when SymIsInBkArea returns non-zero or the bank cannot be read.
uint32_t bankFix(uint32_t r) {
    uint16_t bank = 0;
    if (SymIsInBkArea(r) == 0 && SymGetBkNo(&bank) == 0) r |= uint32_t(bank & 0xF) << 16;
    return r;
}

uint32_t currentBank() {
    uint16_t bank = 0;
    return SymGetBkNo(&bank) == 0 ? bank : 0;
}

// Naming style 0 in the first program slot's information record.
bool namingStyle0() {
    FioProgEntry* table = nullptr;
    return fioGetTable(&table) == 0 && (table[0].flags & 1) && table[0].info &&
           table[0].info[4] == 0;
}

// The return address of convention 7: a bank-call return sequence, or the
// bank in bits 8-11 of the word below the address.
uint32_t bankedReturn(uint32_t base, uint32_t* out) {
    uint32_t v = 0, w = 0, r = 0;
    if (uint32_t rc = stackWord(base, &v)) return rc;
    // With this helper code the bank is not taken from the stack: the current bank is used, and
    // only the address at base + 4 is read.
    if (SymIsHelperCode(v, nullptr) == 0x109) {
        if (uint32_t rc = stackWord(base + 4, &r)) return rc;
        *out = (currentBank() & 0xF) * 0x10000 + r;
        return 0;
    }
    // Example: 0x0300 at base + 2 and 0x4567 at base + 4 give bank 3 and the address 0x34567.
    if (uint32_t rc = stackWord(base + 2, &w)) return rc;
    if (uint32_t rc = stackWord(base + 4, &r)) return rc;
    *out = ((w >> 8) & 0xF) << 16 | r;
    return 0;
}

// *stored tells a found address from a success without one: conventions below 7 return 0 and leave
// it false, so SymGetRetaddr does not touch its caller's variable.
uint32_t retaddr(uint32_t* out, bool* stored) {
    uint32_t pc = 0, sp = 0, prog = 0;
    if (uint32_t rc = readReg(512, &pc)) return rc;
    if (uint32_t rc = FioGetAddr2Prog(pc, &prog)) return rc;
    SymFuncRec* f = nullptr;
    if (uint32_t rc = SymFindFunction(prog, pc, &f)) return rc;
    if (uint32_t rc = readReg(513, &sp)) return rc;
    const uint32_t fs = f->frame;
    const uint8_t code = f->convention;
    if (code < 7) return 0;
    if (code == 7 && namingStyle0()) return kSymBadAddr;
    if (inPrologueOrPast(*f, pc)) return kSymNoStackTrace;
    *stored = true;
    uint32_t r = 0;
    if (code == 7 || code == 8 || code == 9) {
        uint16_t cc = 0;
        // Read here so that its error is reported; frameVarCount would turn the same failure into
        // a plain 0.
        if (uint32_t rc = optionWord(&cc)) return rc;
        // A saved frame pointer takes one word between the frame and the return address: with sp
        // 0x1000 and frame 8 the address is at 0x100A instead of 0x1008.
        const uint32_t extra = frameVarCount(*f) ? 2 : 0;
        if (code == 7) return bankedReturn(sp + fs + extra, out);
        if (uint32_t rc = stackWord(sp + fs + extra, &r)) return rc;
    } else if (uint32_t rc = stackWord(sp + fs, &r)) {
        return rc;
    }
    *out = bankFix(r);
    return 0;
}

// Works out the caller's sp, fp and pc from the function's convention. Conventions below 7 fall to
// the default, which succeeds and leaves the outputs as the caller set them.
uint32_t callerRegs(SymFuncRec& f, uint32_t sp, uint32_t pc, uint32_t* osp, uint32_t* ofp,
                    uint32_t* opc) {
    const uint32_t fs = f.frame;
    switch (f.convention) {
    case 7:
        return kSymBadAddr;
    case 11:
    case 13: {
        // These two conventions find the return address at sp itself, so neither the frame size
        // nor the position of pc in the function matters.
        if (uint32_t rc = stackWord(sp, opc)) return rc;
        *osp = sp + 2;
        if (f.args.empty()) {
            *ofp = *osp;
            return 0;
        }
        *osp += argStackSize(f) + 2;
        // The word above the return address is the caller's fp. For sp 0x100 and one argument, fp
        // is read at 0x102 and the caller's sp becomes 0x102 + 2 + 2 = 0x106.
        return stackWord(sp + 2, ofp);
    }
    case 8:
    case 9: {
        if (inPrologueOrPast(f, pc)) return kSymNoStackTrace;
        if (frameVarCount(f)) {
            uint16_t cc = 0;
            if (uint32_t rc = optionWord(&cc)) return rc;
            // Skips the frame, the saved frame pointer and the return address, two bytes each for
            // the last two. With more than one argument their sizes, each rounded up to even, are
            // added: sp 0x1000, frame 6 and sizes 2 and 1 give 0x100A + 2 + 2 = 0x100E. An option
            // word of exactly 0x0020 leaves out the first argument, giving 0x100C.
            uint32_t fp = sp + fs + 4;
            if (f.args.size() > 1)
                for (size_t i = cc == 0x0020 ? 1 : 0; i < f.args.size(); ++i)
                    fp += f.args[i].size + (f.args[i].size & 1);
            if (uint32_t rc = stackWord(sp + fs + 2, opc)) return rc;
            *osp = *ofp = fp;
            return 0;
        }
        const uint32_t at = fs ? sp + fs : sp;
        if (uint32_t rc = stackWord(at, opc)) return rc;
        *osp = *ofp = at + 2;
        return 0;
    }
    case 10:
    case 12:
    case 14:
    case 15:
        if (inPrologueOrPast(f, pc)) return kSymNoStackTrace;
        if (uint32_t rc = stackWord(sp + fs, opc)) return rc;
        *osp = *ofp = sp + fs + 2;
        return 0;
    default:
        return 0;
    }
}

// ---- Entry texts ----
const char* basicTypeText(uint32_t t) {
    // Each non-empty name ends in a space so that a tag, "*" or variable name can follow directly.
    static const char* const kNames[16] = {"",     "",      "char ",          "short ",
                                           "int ", "long ", "float ",         "double ",
                                           "struct ", "union ", "enum ",      "",
                                           "unsigned char ", "unsigned short ",
                                           "unsigned int ",  "unsigned long "};
    return kNames[t & 0xF];
}

std::string typeText(uint32_t type, uint8_t sclass, const char* tag) {
    std::string t;
    if (sclass == 3 || sclass == 19) t += "static ";
    if (sclass == 4 || sclass == 17) t += "register ";
    const uint32_t b = type & 0xF;
    t += basicTypeText(b);
    if (b >= 8 && b <= 10) t += std::string(strcmp(tag, "-") == 0 ? "???" : tag) + " ";
    // Derivations are two-bit fields from bit 16 up, walked from the top. Empty fields are
    // skipped, each 1 adds a "*", and the first other value ends the walk: 0x00050004 gives "int
    // **", while 0x000D0004 stops at its 3 and gives "int ".
    for (int i = 7; i >= 0; --i) {
        const uint32_t d = (type >> (16 + 2 * i)) & 3;
        if (d == 0) continue;
        if (d != 1) break;
        t += "*";
    }
    return t;
}

// An entry text of at most kEntryMax characters.
struct Entry {
    std::string text;
    bool cut = false;
    void add(const std::string& s) {
        if (cut) return;
        if (text.size() + s.size() + 1 <= kEntryMax) { // room kept for ")"
            text += s;
            return;
        }
        // 506 characters and five dots make 511, which leaves room for the ")" that entryText
        // appends.
        text = (text + s).substr(0, kEntryMax - 6) + ".....";
        cut = true;
    }
};

// The entry text of a function: 0, 0x6004 when cut, or the argument
// lookup's error.
uint32_t entryText(uint32_t program, const std::string& fileText, const std::string& func,
                   const std::string& fileName, std::string* out) {
    // Must come before the SymRetArg loop, which fetches the arguments of this lookup one by one
    // until a non-zero code.
    if (uint32_t rc = SymGetArg(program, fileText.c_str(), func.c_str()) & 0xFFFF) return rc;
    Entry e;
    e.add((fileText == "-" ? fileName : fileText) + "#" + func + "(");
    char name[SYM_NAME_MAX], tag[SYM_NAME_MAX];
    uint32_t value = 0, type = 0, size = 0;
    uint8_t sclass = 0;
    for (bool first = true;
         (SymRetArg(name, &value, &type, &sclass, &size, tag) & 0xFFFF) == 0; first = false)
        e.add(std::string(first ? "" : ", ") + typeText(type, sclass, tag) + name);
    // Appended directly, not through add, so that a cut text is closed as well.
    e.text += ")";
    *out = e.text;
    return e.cut ? kEtcCut : 0;
}

// The entry text of the frame's function and the file text of its kind.
uint32_t frameEntry(uint32_t program, const SymFuncRec& f, std::string* out) {
    // Class 3 functions are looked up within their own file; for others "-" is passed and the file
    // name serves only for display.
    const std::string fileName = f.file ? f.file->name : std::string();
    return entryText(program, f.sclass == 3 ? fileName : "-", f.name, fileName, out);
}

// Accepts 1 to 65535 in plain decimal, without sign or leading zero. The result is at least 1, so
// the caller can subtract 1 without wrapping. Checking the limit after each digit keeps v from
// overflowing on long input.
bool depthOf(const char* text, uint32_t* n) {
    if (!text || text[0] < '1' || text[0] > '9') return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + uint64_t(*p - '0');
        if (v > 0xFFFF) return false;
    }
    *n = uint32_t(v);
    return true;
}

// One frame of the trace: the text line of the function at pc.
uint32_t traceLine(SymProgRec& p, uint32_t pc, std::string* line) {
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint16_t no = 0;
    if (uint32_t rc = symGetLineCaller(p.number, pc, file, func, &no) & 0xFFFF) return rc;
    SymFileRec* fr = symFindFile(p, file);
    SymFuncRec* f = nullptr;
    // Tries the function within its file first, then without a file.
    if (!fr || (symFindFuncRec(p, fr, func, &f) && symFindFuncRec(p, nullptr, func, &f)))
        return kSymNoFunction;
    std::string entry;
    const uint32_t rc = frameEntry(p.number, *f, &entry);
    if (rc && rc != kEtcCut) return rc;
    char tail[64];
    snprintf(tail, sizeof tail, ":%d]\n", int(no));
    std::string s = entry + "[" + (f->file ? f->file->name : std::string()) + tail;
    // Drops the leading file part: "main.c#f(int n)[main.c:12]" becomes "f(int n)[main.c:12]". A
    // cut entry still yields a line, together with kEtcCut.
    const size_t hash = s.find('#');
    *line = hash == std::string::npos ? s : s.substr(hash + 1);
    return rc;
}

} // namespace

uint32_t SymFindFunction(uint32_t program, uint32_t addr, SymFuncRec** out) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint16_t line = 0;
    if (uint32_t rc = symGetLineCaller(p->number, addr, file, func, &line) & 0xFFFF) return rc;
    SymFileRec* fr = symFindFile(*p, file);
    if (!fr || (symFindFuncRec(*p, fr, func, out) && symFindFuncRec(*p, nullptr, func, out)))
        return kSymNoFunction;
    return 0;
}

MVX_API uint32_t SymGetRetaddr(uint32_t* addr) {
    KLOG_API();
    uint32_t r = 0;
    bool stored = false;
    const uint32_t rc = retaddr(&r, &stored);
    if (rc == 0 && stored && addr) *addr = r;
    return rc | flag();
}

MVX_API uint32_t SymGetStack(uint32_t program, uint32_t sp, uint32_t fp, uint32_t pc,
                             uint32_t* oldSp, uint32_t* oldFp, uint32_t* oldPc) {
    KLOG_API();
    uint32_t osp = sp, ofp = fp, opc = 0;
    // Cleared before the lookup, so a failed call leaves 0 here, while *oldSp and *oldFp keep
    // their old values.
    if (oldPc) *oldPc = 0;
    SymFuncRec* f = nullptr;
    if (uint32_t rc = SymFindFunction(program, pc, &f)) return rc | flag();
    LogPrint("SymGetStack:[%s] x_size=%d nArg=%d\n", f->name.c_str(), int(f->frame),
             int(f->args.size()));
    LogPrint("SymGetStack:\tpc=%lx, sp=%lx, fp=%lx\n", (unsigned long)pc, (unsigned long)sp,
             (unsigned long)fp);
    const uint32_t rc = callerRegs(*f, sp, pc, &osp, &ofp, &opc);
    if (rc == kSymBadAddr && f->convention == 7) return rc;
    if (rc) return rc | flag();
    // For lower conventions nothing was worked out, so the call succeeds with *oldPc at 0 and the
    // other two outputs unwritten.
    if (f->convention >= 7) {
        if (oldSp) *oldSp = osp;
        if (oldFp) *oldFp = ofp;
        if (oldPc) *oldPc = opc;
    }
    LogPrint("SymGetStack:\toldpc=%lx, oldsp=%lx, oldfp=%lx\n", (unsigned long)opc,
             (unsigned long)osp, (unsigned long)ofp);
    return 0 | flag();
}

MVX_API uint32_t EtcGetStackFunc(uint32_t program, const char* depth, char* text) {
    if (text) text[0] = 0;
    uint32_t n = 0;
    if (!depthOf(depth, &n)) return kEtcBadDepth | flag();
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint8_t sclass = 0;
    // Depth counts from 1, the stack number from 0: "1" asks for entry 0.
    if (uint32_t rc = SymSno2Func(n - 1, file, func, &sclass)) return rc | flag();
    std::string entry;
    const uint32_t rc = entryText(program, sclass == 3 ? file : "-", func, file, &entry);
    if (rc && rc != kEtcCut) return rc | flag();
    // A cut entry is copied too, and its code 0x6004 is returned with it.
    if (text) memcpy(text, entry.c_str(), entry.size() + 1);
    return rc | flag();
}

MVX_API uint32_t EtcStackTrace(char** text) {
    // Clears an earlier interrupt, which would otherwise end the loop below before its first
    // frame.
    CmnResetInterrupt();
    SymProgRec* p = nullptr;
    uint32_t sp = 0, fp = 0, pc = 0;
    if (uint32_t rc = SymGetProg(0, &p)) return rc | flag();
    if (uint32_t rc = SymGetVap(p->number, 0, &sp)) return rc;
    if (uint32_t rc = SymGetVfp(p->number, 0, &fp)) return rc | flag();
    if (uint32_t rc = SymGetBankedPc(&pc)) return rc;
    std::string out;
    bool cut = false;
    uint32_t end = 0;
    for (int frames = 0; !flag(); ++frames) {
        std::string line;
        const uint32_t rc = traceLine(*p, pc, &line);
        if (rc == kEtcCut)
            cut = true;
        else if (rc) {
            end = rc;
            break;
        }
        out += line;
        // Zeroed for each frame because SymGetStack may succeed without storing; osp then stays 0,
        // fails to exceed sp and ends the walk.
        uint32_t osp = 0, ofp = 0, opc = 0;
        // The walk is complete where the caller's registers end, after the
        // last frame allowed, or where the stack does not grow (corrupted).
        if ((SymGetStack(p->number, sp, fp, pc, &osp, &ofp, &opc) & 0xFFFF) ||
            frames + 1 >= kMaxFrames || osp <= sp) {
            // Ownership of this malloc block passes to the caller. *text is set only on this path,
            // so every other return leaves it as it was.
            char* buf = static_cast<char*>(malloc(out.size() + 1));
            if (!buf) return kSymNoMemory | flag();
            memcpy(buf, out.c_str(), out.size() + 1);
            *text = buf;
            return (cut ? kEtcCut : 0) | flag();
        }
        sp = osp;
        fp = ofp;
        pc = opc;
    }
    // Reached when an interrupt stops the walk or a frame's line cannot be made; the lines
    // gathered so far are dropped.
    return (end ? end : 0) | flag();
}
