// Symbol resolution: scopes, the lookup of a name in a function, a file and
// the program, the frame walk and the access-path walk.
#include "sym_resolve.h"

#include "sym_bank.h"
#include "sym_detail.h"
#include "sym_file.h"
#include "sym_lookup.h"

#include "cmn_interrupt.h"
#include "err_codes.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace {

// Frame registers and the complement text of the last resolution.
struct Frame {
    // The default pc is the same value inScopedFunction passes to the lookup when it has no frame.
    uint32_t ap = 0, fp = 0, pc = 0xFFFFFFFFu, gp = 0;
};
// Set by a successful name lookup and read by baseObject to turn a variable's offset into an
// address, so the lookup has to come first.
Frame g_frame;
uint16_t g_depth = 0;
std::string g_complement;

constexpr size_t kTextMax = 2047;

// Returns derivation i of a type, two bits each from bit 16 upward, 0 being the outermost: 1 is a
// pointer, 2 a function, 3 an array. Type 0x000D0004 has field 0 = 1 and field 1 = 3, a pointer to
// an array.
uint32_t field(uint32_t type, int i) {
    return (type >> (16 + 2 * i)) & 3;
}

// For these classes an object's addr is a register number, not a memory address; readPointer
// depends on the distinction.
bool isRegClass(uint8_t c) {
    return c == 4 || c == 17;
}

// Builds the full name of the symbol found, such as prog$file#func!name. The file part appears for
// a function of class 3 or a file variable; a program variable gets just prog$name.
void setComplement(const SymProgRec& p, const SymFileRec* file, const SymFuncRec* f,
                   const std::string& name) {
    char prog[2048] = "";
    if (FioPno2Pname(p.number, prog)) prog[0] = 0;
    std::string t = std::string(prog) + "$";
    if (f) {
        if (f->sclass == 3 && f->file) t += f->file->name + "#";
        t += f->name + "!";
    } else if (file) {
        t += file->name + "#";
    }
    t += name;
    if (t.size() > kTextMax) t.resize(kTextMax); // cut, never past its buffer
    g_complement = t;
}

// ---- Lookups of a name ----
uint32_t inFunction(SymProgRec& p, SymFuncRec& f, const char* name, uint32_t pc,
                    SymVarRec** out) {
    // Searched from the back, so of two locals with the same name the later record wins. Locals
    // hide arguments, and block variables are asked for last.
    for (size_t i = f.locals.size(); i-- > 0;)
        if (symNameMatch(f.locals[i].var->name, name)) {
            *out = f.locals[i].var.get();
            setComplement(p, nullptr, &f, f.locals[i].var->name);
            return 0;
        }
    for (auto& a : f.args)
        if (symNameMatch(a.name, name)) {
            *out = &a;
            setComplement(p, nullptr, &f, a.name);
            return 0;
        }
    SymVarRec* v = nullptr;
    if (SymReadBlockVar(p, f, name, pc, &v) == 0 && v) {
        *out = v;
        setComplement(p, nullptr, &f, v->name);
        return 0;
    }
    return kSymNotFound;
}

uint32_t inFile(SymProgRec& p, SymFileRec& file, const char* name, SymVarRec** out) {
    SymVarRec* v = nullptr;
    // No break on a match: the last record of that name wins. The module is read when none is
    // loaded yet, and a successful read that yields no record still counts as not found.
    for (auto& x : file.vars)
        if (symNameMatch(x->name, name)) v = x.get();
    if (!v && (SymReadFileVar(p, file, name, &v) || !v)) return kSymNotFound;
    *out = v;
    setComplement(p, &file, nullptr, v->name);
    return 0;
}

uint32_t inProgram(SymProgRec& p, const char* name, SymVarRec** out) {
    SymVarRec* v = nullptr;
    for (auto& x : p.vars)
        if (symNameMatch(x->name, name)) v = x.get();
    if (!v && (SymReadGlobalVar(p, name, &v) || !v)) return kSymNotFound;
    *out = v;
    setComplement(p, nullptr, nullptr, v->name);
    return 0;
}

// ---- Frames ----
uint32_t startRegs(uint32_t program, Frame* fr) {
    if (uint32_t rc = SymGetVap(program, 0, &fr->ap)) return rc;
    if (uint32_t rc = SymGetVfp(program, 0, &fr->fp)) return rc;
    return SymGetBankedPc(&fr->pc);
}

// One step of the stack walk to the caller's registers.
uint32_t stepToCaller(uint32_t program, Frame* fr) {
    uint32_t sp = 0, fp = 0, pc = 0;
    // Only the low 16 bits decide whether the step failed; flags above them do not stop the walk.
    if (uint32_t rc = SymGetStack(program, fr->ap, fr->fp, fr->pc, &sp, &fp, &pc) & 0xFFFF)
        return rc;
    // Requiring a strictly higher value also guarantees that a walk over damaged frames comes to
    // an end. The caller's registers are stored after this test, so a failed step leaves the frame
    // as it was.
    if (sp <= fr->ap) return kSymBadAddr; // the stack does not grow: corrupted
    fr->ap = sp;
    fr->fp = fp;
    fr->pc = pc;
    return 0;
}

// The function that holds a program counter (caller flavour), or null.
SymFuncRec* funcAtPc(SymProgRec& p, uint32_t pc, uint32_t* rc) {
    char file[SYM_NAME_MAX], func[SYM_NAME_MAX];
    uint16_t line = 0;
    *rc = 0;
    // An address without a line gives null with *rc still 0, so walkToFrame can step past such a
    // frame. A line whose function record cannot be found sets *rc and stops that walk.
    if (symGetLineCaller(p.number, pc, file, func, &line) & 0xFFFF) return nullptr;
    SymFileRec* fr = symFindFile(p, file);
    SymFuncRec* f = nullptr;
    if (!fr || (symFindFuncRec(p, fr, func, &f) && symFindFuncRec(p, nullptr, func, &f))) {
        *rc = kSymNoFunction;
        return nullptr;
    }
    return f;
}

// Steps n times from the current registers, n = 0 being the current function. Levels without a
// known function may lie in between, but level n itself must have one. On success fr holds that
// level's registers.
uint32_t walkToFrame(SymProgRec& p, uint16_t n, SymFuncRec** out, Frame* fr) {
    if (uint32_t rc = startRegs(p.number, fr)) return rc;
    SymFuncRec* f = nullptr;
    for (uint16_t level = 0;; ++level) {
        uint32_t rc = 0;
        f = funcAtPc(p, fr->pc, &rc);
        if (rc) return rc;
        if (level == n) break;
        if (uint32_t s = stepToCaller(p.number, fr)) return s | cmnInterruptFlag();
    }
    if (!f) return kSymNoFunction;
    *out = f;
    return 0;
}

// Finds the innermost active frame of f by comparing record pointers, so f must be the record the
// function search hands out. Depth counts from 1 for the current function.
uint32_t frameOf(SymProgRec& p, const SymFuncRec& f, Frame* fr, uint16_t* depth) {
    if (uint32_t rc = startRegs(p.number, fr)) return rc;
    // A step accepts only a higher ap, so ap can be 0 only in the starting registers; the walk
    // otherwise ends with a match or a failed step.
    for (*depth = 1; fr->ap != 0; ++*depth) {
        uint32_t rc = 0;
        if (funcAtPc(p, fr->pc, &rc) == &f) return 0;
        if (uint32_t s = stepToCaller(p.number, fr)) return s;
    }
    return kSymNotFound;
}

// Looks a name up in a function with its frame found (mode 1) or any scope.
uint32_t inScopedFunction(SymProgRec& p, SymFuncRec& f, const char* name, int mode,
                          SymVarRec** out) {
    if (mode == 1) {
        Frame fr;
        uint16_t depth = 0;
        // The pc of the frame found, not the current one, selects the block variables, as f may be
        // a caller further up. The shared frame changes only when the name is found, so a miss
        // leaves the earlier state.
        if (frameOf(p, f, &fr, &depth) == 0) {
            const uint32_t rc = inFunction(p, f, name, fr.pc, out);
            if (rc == 0) {
                g_frame = fr;
                g_depth = depth;
            }
            return rc;
        }
    }
    // Outside mode 1, or when f is not on the stack, the name is looked up without a real pc and
    // the shared frame stays untouched.
    return inFunction(p, f, name, 0xFFFFFFFFu, out);
}

uint32_t fileAndProgram(SymProgRec& p, const char* file, const char* name, SymVarRec** out) {
    // File "-" skips the file scope. A file that cannot be found is replaced by the current one,
    // and if that fails too the program's variables are searched.
    if (!file || strcmp(file, "-") != 0) {
        SymFileRec* fr = nullptr;
        if (symFindSrcFile(p, file, &fr) && symFindSrcFile(p, ".", &fr)) fr = nullptr;
        if (fr && inFile(p, *fr, name, out) == 0) {
            g_frame.gp = 0;
            return 0;
        }
    }
    const uint32_t rc = inProgram(p, name, out);
    if (rc == 0) SymGetVgp(p.number, &g_frame.gp);
    return rc;
}

uint32_t resolveBase(uint32_t program, const char* file, const char* func, const char* name,
                     uint16_t frame, int mode, SymProgRec** prog, SymVarRec** out) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    *prog = p;
    // A given frame limits the search to that frame's function: there is no fallback to file or
    // program variables. The depth is frame + 1 to match the count of frameOf, so frame 2 gives
    // depth 3.
    if (frame != 0) {
        SymFuncRec* f = nullptr;
        Frame fr;
        if (uint32_t rc = walkToFrame(*p, frame, &f, &fr)) return rc;
        const uint32_t rc = inFunction(*p, *f, name, fr.pc, out);
        if (rc == 0) {
            g_frame = fr;
            g_depth = uint16_t(frame + 1);
        }
        return rc;
    }
    const bool dot = file && func && strcmp(file, ".") == 0 && strcmp(func, ".") == 0;
    if (func && strcmp(func, "-") != 0) {
        SymFuncRec* f = nullptr;
        // Tried in order from the pair asked for to looser ones. Pairs symFuncSearch refuses, such
        // as a named file with ".", simply fail and the next is tried. The first function found
        // ends the search, even if the name turns out not to be in it.
        const char* tries[][2] = {{file, func}, {file, "."}, {".", func},
                                  {".", "."},   {"-", func}, {"-", "."}};
        bool found = false;
        for (size_t k = 0; k < std::size(tries); ++k) {
            const auto& t = tries[k];
            if (dot && k > 0) break;
            if (symFuncSearch(program, t[0], t[1], &p, &f) == 0) {
                found = true;
                break;
            }
        }
        // A miss in the function is not an error yet: the name then falls through to the file and
        // the program.
        if (found && inScopedFunction(*p, *f, name, mode, out) == 0) return 0;
        if (dot) return fileAndProgram(*p, ".", name, out);
    }
    return fileAndProgram(*p, file, name, out);
}

// ---- Access-path walk ----
struct Walk {
    uint32_t program;
    const char* file;
    const char* func;
    uint16_t frame;
    // In mode 1 the operators *, -> and [] follow a pointer by reading it from the target. In
    // other modes they work on from the pointer's own address.
    int mode;
    SymProgRec* prog = nullptr;
    // Empty until the first variable is resolved; symResolve reports this name and type beside the
    // final object.
    std::string baseName;
    uint32_t baseType = 0;
};

bool identChar(char c) {
    return isalnum(uint8_t(c)) || c == '_' || c == '?' || c == '@';
}

// Pointers are 16 bits wide: a register is masked to its low half, and memory bytes 0x34, 0x12
// give 0x1234.
uint32_t readPointer(const SymObject& o, uint32_t* value) {
    if (isRegClass(o.sclass)) {
        uint32_t v = 0, size = 0;
        if (ErrCode rc = CmnGetRegByNum(0, uint16_t(o.addr), &v, &size)) return rc;
        *value = v & 0xFFFF;
        return 0;
    }
    uint8_t b[2] = {};
    SymRamMonCheck();
    const ErrCode rc = MemGetValue(o.addr, o.addr + 1, 0, b);
    // Called before the result is tested, so the monitor bracket is closed on a failed read as
    // well.
    SymRamMonEnd();
    if (rc) return kSymBadAddr;
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    return 0;
}

// Removes the outermost derivation, so 0x000D0004 becomes 0x00030004. For a function the
// derivation behind it goes too: derivation bits 6, a function returning a pointer, become 0. A
// plain type or a bare function is refused.
uint32_t dropField(uint32_t* type) {
    if (*type & 0xF00) *type &= ~0x700u;
    uint32_t d = *type >> 16;
    if (d == 0) return kSymBadExpr;
    if ((d & 3) == 2) {
        if ((d >> 2) == 0) return kSymBadExpr;
        d >>= 4;
    } else {
        d >>= 2;
    }
    *type = (*type & 0xFFFF) | d << 16;
    return 0;
}

// Address and storage class are left out on purpose: they depend on where the object lies, and the
// callers set them.
void fromVar(SymObject* o, const SymVarRec& v) {
    o->type = v.type;
    o->tag = v.tag;
    memcpy(o->dims, v.dims, sizeof o->dims);
    o->dimCount = v.dimCount;
    o->size = v.size;
}

// Turns the variable's value into an address by class: an offset from gp, fp or ap, or a register
// number. It reads g_frame, so resolveBase must have run for this same variable.
uint32_t baseObject(Walk& w, const SymVarRec& v, SymObject* o) {
    *o = SymObject{};
    fromVar(o, v);
    o->sclass = v.sclass;
    switch (v.sclass) {
    case 0: case 2: case 3: case 6: case 38: case 40:
        o->addr = g_frame.gp + v.value;
        break;
    case 1:
        o->addr = g_frame.fp + v.value;
        break;
    case 4: case 17:
        o->addr = v.value;
        break;
    case 9:
        o->addr = g_frame.ap + v.value;
        // The stack slot of an array argument holds the address of the array, so it is read here
        // in every mode. The type stays an array, and later indexing needs no further read.
        if (field(v.type, 0) == 3) {
            uint32_t ptr = 0;
            SymObject at = *o;
            at.sclass = 0;
            if (uint32_t rc = readPointer(at, &ptr)) return rc;
            o->addr = ptr;
        }
        break;
    default:
        return kSymNotFound;
    }
    if (field(v.type, 0) == 1) o->size = symSizeOf(w.program, v.type, v.dims, v.tag);
    return 0;
}

uint32_t member(SymObject* o, uint32_t base, const std::string& name) {
    if (!o->tag || o->tag->members.empty() || o->tag->kind == 15) return kSymBadExpr;
    for (auto& m : o->tag->members)
        if (symNameMatch(m->name, name.c_str())) {
            // Class 18 gives its position in bits from the start of the structure. A value of 37
            // is word 2, thus byte offset 4, and bit 5 within it.
            if (m->sclass == 18) {
                o->addr = base + (m->value / 16) * 2;
                o->bit = uint8_t(m->value % 16);
                o->sclass = 18;
            } else {
                o->addr = base + m->value;
                o->bit = 0;
            }
            fromVar(o, *m);
            return 0;
        }
    return kSymNotFound;
}

uint32_t walkExpr(Walk& w, const std::string& s, SymObject* o, int depth);

// Accepts an optional sign, then a number or an expression naming a variable.
uint32_t indexValue(Walk& w, const std::string& t, int32_t* value) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    if (i < t.size() && isdigit(uint8_t(t[i]))) {
        for (size_t k = i; k < t.size(); ++k)
            if (!isxdigit(uint8_t(t[k])) && t[k] != 'x' && t[k] != 'X') return kSymBadExpr;
        // Base 0 lets the prefix choose the radix: 0x10 is 16 and 010 is 8.
        const long v = strtol(t.c_str() + i, nullptr, 0);
        *value = int32_t(neg ? -v : v);
        return 0;
    }
    // A variable index: resolved in the same scope and read from the target.
    const Frame saved = g_frame;
    const uint16_t savedDepth = g_depth;
    SymObject x;
    // Mode 1 whatever the outer mode is, because the index needs a real value from the target.
    uint32_t rc = symResolve(w.program, w.file, w.func, t.c_str() + i, w.frame, 1, &x);
    g_frame = saved;
    g_depth = savedDepth;
    if (rc) return rc;
    uint8_t buf[8] = {};
    if (uint32_t r = CmnReadVal(x.addr, x.type, x.sclass, x.size, x.bit, buf)) return r;
    const uint32_t basic = x.type & 0x3F;
    // Basic type 2 is a signed byte and 12 an unsigned one, so 0xFF gives -1 or 255. Other types
    // are taken as signed 16-bit, low byte first.
    int32_t v = basic == 2 || basic == 12 ? (basic == 2 ? int8_t(buf[0]) : buf[0])
                                          : int16_t(uint16_t(buf[0] | buf[1] << 8));
    *value = neg ? -v : v;
    return 0;
}

// Applies the suffixes ., -> and [] from left to right, each one changing o into the object the
// next one starts from.
uint32_t accessors(Walk& w, const std::string& s, size_t i, SymObject* o) {
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t') {
            ++i;
            continue;
        }
        const bool arrow = s.compare(i, 2, "->") == 0;
        if (s[i] == '.' || arrow) {
            i += arrow ? 2 : 1;
            const size_t st = i;
            while (i < s.size() && identChar(s[i]))
                ++i;
            if (i == st) return kSymBadExpr;
            uint32_t base = o->addr;
            const uint32_t basic = o->type & 0x3F;
            if (!arrow) {
                if (o->type >> 16) return kSymNotFound;
                if (basic != 8 && basic != 9) return kSymBadExpr;
            } else if (field(o->type, 0) == 1) {
                if (w.mode == 1)
                    if (uint32_t rc = readPointer(*o, &base)) return rc;
                o->type = (o->type & 0xFFFF) | (o->type >> 18) << 16;
            } else if ((o->type >> 16) || basic != 8) {
                return kSymBadExpr;
            }
            if (uint32_t rc = member(o, base, s.substr(st, i - st))) return rc;
            continue;
        }
        if (s[i] == '[') {
            const size_t close = s.find(']', i);
            if (close == std::string::npos) return kSymBadExpr;
            int32_t idx = 0;
            if (uint32_t rc = indexValue(w, s.substr(i + 1, close - i - 1), &idx)) return rc;
            i = close + 1;
            const bool array = field(o->type, 0) == 3;
            uint32_t t = o->type;
            if (uint32_t rc = dropField(&t)) return rc;
            if (array) {
                // The first dimension is used up, so the others move down. For dimensions 3 and 4
                // with 2-byte elements, index 2 adds 2 * 8 = 16 bytes, and a further index sees
                // dimension 4.
                uint16_t rest[4] = {o->dims[1], o->dims[2], o->dims[3], 0};
                const uint32_t elem = symSizeOf(w.program, t, rest, o->tag);
                // The index is not checked against the dimension. A negative one works through
                // unsigned wrap: -1 with 2-byte elements adds 0xFFFFFFFE, which moves the address
                // down by 2.
                o->addr += uint32_t(idx) * elem;
                if (o->dims[0]) o->size /= o->dims[0];
                memcpy(o->dims, rest, sizeof rest);
                if (o->dimCount) --o->dimCount;
            } else {
                const uint32_t elem = symSizeOf(w.program, t, o->dims, o->tag);
                if (w.mode == 1) {
                    uint32_t ptr = 0;
                    if (uint32_t rc = readPointer(*o, &ptr)) return rc;
                    o->addr = ptr + uint32_t(idx) * elem;
                } else {
                    o->addr += uint32_t(idx) * elem;
                }
                o->size = elem;
                // The element lies in memory even if its pointer was in a register; keeping the
                // register class would make its address read as a register number.
                if (isRegClass(o->sclass)) o->sclass = 2;
            }
            o->type = t;
            continue;
        }
        return kSymBadExpr;
    }
    return 0;
}

uint32_t walkExpr(Walk& w, const std::string& s, SymObject* o, int depth) {
    // Each star and parenthesis costs one level of recursion, so this bounds the stack used by a
    // long expression.
    if (depth > 64) return kSymBadExpr;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i >= s.size()) return kSymBadExpr;
    if (s[i] == '*') {
        // The star applies to everything after it, so suffixes bind first: *a[1] takes the element
        // and then dereferences it.
        if (uint32_t rc = walkExpr(w, s.substr(i + 1), o, depth + 1)) return rc;
        const uint32_t outer = field(o->type, 0);
        if (outer == 2 && w.mode == 0) return kSymNotFound;
        uint32_t t = o->type;
        if (uint32_t rc = dropField(&t)) return rc;
        // An array needs no read here, because its first element has the same address as the
        // array.
        if (outer == 1 && w.mode == 1) {
            uint32_t ptr = 0;
            if (uint32_t rc = readPointer(*o, &ptr)) return rc;
            o->addr = ptr;
            if (isRegClass(o->sclass)) o->sclass = 2;
        }
        o->type = t;
        o->size = symSizeOf(w.program, t, o->dims, o->tag);
        return 0;
    }
    if (s[i] == '(') {
        // Takes the last closing parenthesis so that nested pairs stay inside: ((a)).b splits into
        // (a) and the suffix .b.
        const size_t close = s.rfind(')');
        if (close == std::string::npos || close < i) return kSymBadExpr;
        if (uint32_t rc = walkExpr(w, s.substr(i + 1, close - i - 1), o, depth + 1)) return rc;
        return accessors(w, s, close + 1, o);
    }
    const size_t st = i;
    while (i < s.size() && identChar(s[i]))
        ++i;
    if (i == st) return kSymBadExpr;
    const std::string name = s.substr(st, i - st);
    SymVarRec* v = nullptr;
    if (uint32_t rc = resolveBase(w.program, w.file, w.func, name.c_str(), w.frame, w.mode,
                                  &w.prog, &v))
        return rc;
    if (w.baseName.empty()) {
        w.baseName = name;
        w.baseType = v->type;
    }
    if (uint32_t rc = baseObject(w, *v, o)) return rc;
    return accessors(w, s, i, o);
}

} // namespace

// Counts from 1 for the current function. File and program variables do not change it, so clear it
// before a resolution to tell whether a stack frame was used.
uint16_t symFrameDepth() {
    return g_depth;
}

void symClearFrameDepth() {
    g_depth = 0;
}

std::string symTagName(const SymTagRec* tag) {
    if (!tag || tag->name.empty()) return "-";
    const std::string& n = tag->name;
    // Tags named with a dot, digits and "fake", such as .12fake, are reported as unnamed. The
    // length test ensures at least one character between the dot and "fake".
    if (n.size() > 5 && n[0] == '.' && n.compare(n.size() - 4, 4, "fake") == 0) {
        bool digits = true;
        for (size_t i = 1; i + 4 < n.size(); ++i)
            digits = digits && isdigit(uint8_t(n[i]));
        if (digits) return "-";
    }
    return n;
}

uint32_t symSizeOf(uint32_t program, uint32_t type, const uint16_t dims[4], const SymTagRec* tag) {
    (void)program;
    uint16_t cc = 0;
    // If the word cannot be read, the flag counts as not set.
    const bool fptr4 = FioGetCc(1, &cc) == 0 && (cc & 0x4000);
    return symTypeSize(type, dims, tag ? tag->size : 0, fptr4);
}

uint32_t symFuncSearch(uint32_t program, const char* file, const char* func, SymProgRec** prog,
                       SymFuncRec** out) {
    SymProgRec* p = nullptr;
    if (uint32_t rc = SymGetProg(program, &p)) return rc;
    *prog = p;
    if (!file || !func) return kSymBadCommand;
    char cur[SYM_NAME_MAX];
    if (strcmp(func, ".") == 0) {
        if (strcmp(file, ".") != 0 && strcmp(file, "-") != 0) return kSymBadCommand;
        const uint32_t rc = symCurrentPos(nullptr, cur);
        if (rc == kSymNoCurrent) return rc;
        if (rc || !cur[0] || strcmp(cur, "-") == 0) return kSymNoFunction;
        func = cur;
    }
    SymFuncRec* f = nullptr;
    if (strcmp(file, ".") == 0) {
        SymFileRec* fr = nullptr;
        if (symFindSrcFile(*p, ".", &fr) == 0 && symFindFuncRec(*p, fr, func, &f) == 0) {
            *out = f;
            return 0;
        }
        if (symFindFuncRec(*p, nullptr, func, &f)) return kSymNoFunction;
    } else if (strcmp(file, "-") == 0) {
        if (symFindFuncRec(*p, nullptr, func, &f) || f->sclass != 2) return kSymNoFunction;
    } else {
        SymFileRec* fr = nullptr;
        if (uint32_t rc = symFindSrcFile(*p, file, &fr)) return rc;
        if (symFindFuncRec(*p, fr, func, &f) || f->sclass != 3) return kSymNoFunction;
    }
    *out = f;
    return 0;
}

uint32_t symResolve(uint32_t program, const char* file, const char* func, const char* expr,
                    uint16_t frame, int mode, SymObject* out) {
    if (!expr || strlen(expr) > kTextMax) return kSymBadExpr;
    const std::string s = expr;
    for (char c : s)
        if (!identChar(c) && !strchr("[].->()*+ \t", c)) return kSymBadExpr;
    Walk w{program, file, func, frame, mode, nullptr, {}};
    SymObject o;
    if (uint32_t rc = walkExpr(w, s, &o, 0)) return rc;
    o.name = w.baseName;
    o.baseType = w.baseType;
    if (((o.type >> 8) & 0xF) == 1 && (o.type & 0xC0) == 0x40) {
        MapEntry e{};
        for (uint16_t n = 1; CfgGetMap(n, &e) == 0; ++n)
            if (e.memClass == 0x200) {
                o.addr |= e.first;
                break;
            }
    }
    *out = o;
    return 0;
}

const std::string& symComplement() {
    return g_complement;
}

MVX_API uint32_t SymGetVap(uint32_t, uint32_t, uint32_t* value) {
    uint32_t v = 0, size = 0;
    if (ErrCode rc = CmnGetRegByNum(0, 513, &v, &size)) return rc | cmnInterruptFlag();
    if (value) *value = v;
    return 0 | cmnInterruptFlag();
}

MVX_API uint32_t SymGetVfp(uint32_t program, uint32_t, uint32_t* value) {
    uint16_t cc = 0;
    if (ErrCode rc = FioGetCc(program ? program : 1, &cc)) return rc;
    const bool noFp = ((cc & 1) && cc != 0xFFFF) || (cc & 0x2000);
    uint32_t v = 0, size = 0;
    if (ErrCode rc = CmnGetRegByNum(0, noFp ? 513 : 259, &v, &size)) return rc | cmnInterruptFlag();
    if (value) *value = v;
    return 0 | cmnInterruptFlag();
}

uint32_t SymGetVgp(uint32_t, uint32_t* value) {
    if (value) *value = 0;
    return 0;
}

MVX_API uint32_t SymSno2Func(uint32_t frame, char* file, char* func, uint8_t* sclass) {
    SymProgRec* p = nullptr;
    if (SymGetProg(0, &p)) return kSymNoProgram;
    SymFuncRec* f = nullptr;
    Frame fr;
    if (uint32_t rc = walkToFrame(*p, uint16_t(frame), &f, &fr)) return rc;
    symPutName(file, f->file ? f->file->name : std::string());
    symPutName(func, f->name);
    if (sclass) *sclass = f->sclass;
    return 0;
}
