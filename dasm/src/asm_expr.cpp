// Assembler expressions: numbers, SFR and program symbols, parentheses and
// the operators OR XOR AND + - * / MOD NOT.
#include "asm_internal.h"
#include "kernel_calls.h"

#include <cctype>
#include <cstring>

// Evaluates the numeric expressions of the line assembler. exprEval checks the parentheses, then
// Evaluator::level reads tokens from left to right with a value stack and an operator stack,
// calling itself for an opening parenthesis. Literals go through parseNumber and names through
// resolveName, which asks for SFRs before program symbols. Errors travel back as nonzero codes
// through every level. isTokenEnd fixes where a token stops: it includes the NUL, so token scans
// end with the string, and leaves out the backslash, so a module prefix stays with its name.
bool isTokenEnd(char c) {
    return c == ' ' || c == '+' || c == '-' || c == ',' || c == '\r' || c == 0 || c == '[' ||
           c == ']' || c == '*' || c == '/' || c == '(' || c == ')' || c == '.';
}

// The word must be upper case, since only s is folded. Both lengths have to agree at the end: for
// "ORG" against "OR" the loop stops at i = 2 while n is 3, so the result is false.
bool sameWord(const char* s, int n, const char* word) {
    int i = 0;
    for (; i < n && word[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return i == n && word[i] == 0;
}

namespace {

// Deepest nesting that parensBalanced lets through, which bounds the recursion of
// Evaluator::level.
constexpr int kMaxDepth = 10;
// Limit of pending values and of pending operators per level, checked before each push.
constexpr int kMaxStack = 9;

enum Op { kOpOr, kOpXor, kOpAnd, kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod, kOpNeg, kOpPlus, kOpNot };

// A higher number binds tighter. With + at 3 and * at 4, 2+3*4 multiplies first.
int precedence(Op op) {
    switch (op) {
    case kOpOr:
    case kOpXor:
        return 1;
    case kOpAnd:
        return 2;
    case kOpAdd:
    case kOpSub:
        return 3;
    case kOpMul:
    case kOpDiv:
    case kOpMod:
        return 4;
    default:
        return 5;
    }
}

bool unary(Op op) {
    return op == kOpNeg || op == kOpPlus || op == kOpNot;
}

// resolveName skips the SFR lookup for these words, so inside an expression PSW or A can resolve
// only as a program symbol.
const char* const kRegisterWords[] = {
    "PSW", "IE", "Z",  "RBS1", "AC", "RBS0", "ISP", "CY",  "X",   "A",   "C",
    "B",   "E",  "D",  "L",    "H",  "R0",   "R1",  "R2",  "R3",  "R4",  "R5",
    "R6",  "R7", "AX", "BC",   "DE", "HL",   "RP0", "RP1", "RP2", "RP3",
};

bool registerWord(const char* s, int n) {
    for (const char* w : kRegisterWords)
        if (sameWord(s, n, w)) return true;
    return false;
}

// Stacks of one parenthesis level: nv values and no operators. A nested level gets its own pair,
// so it cannot apply operators of the outer one.
struct Level {
    uint32_t values[kMaxStack + 1];
    Op ops[kMaxStack + 1];
    int nv = 0, no = 0;
};

// Applies the top operator of the level.
uint16_t apply(Level& l) {
    // Callers make sure that no is above zero. A binary operator then pops b and overwrites a,
    // leaving one value in place of two.
    const Op op = l.ops[--l.no];
    if (unary(op)) {
        if (l.nv < 1) return kExprSyntax;
        const uint32_t a = l.values[l.nv - 1];
        uint32_t r = op == kOpNeg ? 0u - a : op == kOpNot ? ~a : a;
        r &= 0xFFFF;
        // A zero made from a nonzero operand is an error: NOT 0FFFF returns kExprZero, while NOT 0
        // gives 0xFFFF.
        if (r == 0 && a != 0) return kExprZero;
        l.values[l.nv - 1] = r;
        return 0;
    }
    if (l.nv < 2) return kExprSyntax;
    const uint32_t b = l.values[--l.nv], a = l.values[l.nv - 1];
    uint32_t r = 0;
    switch (op) {
    case kOpOr:
        r = a | b;
        break;
    case kOpXor:
        r = a ^ b;
        break;
    case kOpAnd:
        r = a & b;
        break;
    case kOpAdd:
        r = a + b;
        break;
    case kOpSub:
        r = a - b;
        break;
    case kOpMul:
        r = a * b;
        break;
    case kOpDiv:
    case kOpMod:
        if (b == 0) return kExprSyntax;
        r = op == kOpDiv ? a / b : a % b;
        break;
    default:
        return kExprSyntax;
    }
    r &= 0xFFFF;
    // Two nonzero operands must not give zero after the cut to 16 bits, so 5-5, 3/5 and 100*100
    // (0x10000) return kExprZero, while 0-0 yields 0.
    if (r == 0 && a != 0 && b != 0) return kExprZero;
    l.values[l.nv - 1] = r;
    return 0;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const int u = std::toupper(static_cast<unsigned char>(c));
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 99;
}

uint16_t parseNumber(const char* s, int n, uint32_t& value) {
    int radix = 16;
    // Needs n of at least 1. The suffix is tested before the 0x prefix: 10 and 10H are 16, 10T is
    // 10, 17Q is 15 and 101Y is 5. B and D stay hexadecimal digits, so 10B is 0x10B.
    const int last = std::toupper(static_cast<unsigned char>(s[n - 1]));
    if (last == 'H' || last == 'Q' || last == 'T' || last == 'Y') {
        radix = last == 'H' ? 16 : last == 'Q' ? 8 : last == 'T' ? 10 : 2;
        --n;
    } else if (n > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        n -= 2;
    }
    if (n <= 0) return kExprSyntax;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = digitValue(s[i]);
        if (d >= radix) return kExprDigit;
        // No cut to 16 bits happens here, so a lone 12345 keeps 0x12345, while 12345+0 comes out
        // of apply as 0x2345. Beyond 32 bits the value wraps.
        v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    }
    value = v;
    return 0;
}

uint16_t resolveName(const char* s, int n, uint32_t& value) {
    // An ignored module part ends at "\".
    const char* name = s;
    int len = n;
    if (const void* bs = std::memchr(s, '\\', static_cast<size_t>(n))) {
        const int module = static_cast<int>(static_cast<const char*>(bs) - s);
        // At most eight characters may stand before the backslash. They are dropped, so MOD1\SYM
        // is looked up as SYM.
        if (module > 8) return kExprSyntax;
        name = s + module + 1;
        len = n - module - 1;
    }
    if (len <= 0 || len > 31) return kExprSyntax;
    char text[32];
    std::memcpy(text, name, static_cast<size_t>(len));
    text[len] = 0;
    if (!registerWord(text, len)) {
        uint32_t address = 0;
        uint8_t bit = 0xFF;
        uint16_t size = 0, acc = 0;
        if (kcSfrGetAdr(text, &address, &bit) == 0 && kcSfrGetSize(text, &size) == 0 &&
            kcSfrGetAccType(text, &acc) == 0) {
            // An SFR counts as its low address byte plus 256 times its bit number, 0xFF meaning no
            // bit: address 0xFF20 with bit 3 gives 0x320, without a bit 0x20.
            value = (address & 0xFF) + 256u * (bit == 0xFF ? 0 : bit);
            return 0;
        }
    }
    uint32_t type = 0, size = 0, address = 0, extra = 0;
    uint8_t attr = 0;
    uint16_t dims[4];
    static char scratch[kNameMax];
    if (kcSymGetType(0, ".", ".", text, 0, &type, &attr, &size, scratch) != 0) return kExprUnknown;
    // kcSymRetAdvinfo is given no name, so this call with the name has to stay before it.
    if (kcSymGetAdvinfo(0, ".", ".", text, 0) != 0) return kExprUnknown;
    if (kcSymRetAdvinfo(scratch, &address, &type, &attr, &size, &extra, dims) != 0)
        return kExprUnknown;
    value = address & 0xFFFF;
    return 0;
}

bool nameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '?';
}

// Pre-check of the parentheses up to the end of the line or the first ",".
bool parensBalanced(const char* p) {
    int depth = 0;
    for (; *p && *p != ','; ++p) {
        if (*p == '(' && ++depth > kMaxDepth) return false;
        if (*p == ')' && --depth < 0) return false;
    }
    return depth == 0;
}

struct Evaluator {
    const char* p;

    uint16_t level(uint32_t& out, bool nested) {
        Level l;
        bool after_operand = false;
        for (;;) {
            while (*p == ' ')
                ++p;
            const char* start = p;
            const char c = *p;
            int n = 0;
            while (!isTokenEnd(p[n]))
                ++n;
            const bool word_not = n == 3 && sameWord(p, 3, "NOT");
            // After an operand a name ends the expression, but these words continue it, so they
            // must be told apart from names first.
            const bool binary_word = (n == 2 && sameWord(p, 2, "OR")) ||
                                     (n == 3 && (sameWord(p, 3, "AND") || sameWord(p, 3, "MOD") ||
                                                 sameWord(p, 3, "XOR")));
            if (after_operand && (c == '(' || std::isdigit(static_cast<unsigned char>(c)) ||
                                  word_not || (nameStart(c) && !binary_word))) {
                p = start; // an operand after an operand ends the expression
                if (nested) return kExprSyntax;
                return finish(l, out);
            }
            if (c == 0 || c == ',' || c == '.' || c == '[' || c == '\r') {
                if (nested || !after_operand) return kExprSyntax;
                return finish(l, out);
            }
            // The closing character is consumed, which lets a caller test for the bracket just
            // behind the returned pointer. An empty pair such as () fails because no operand came
            // before.
            if (c == ')' || c == ']') {
                if (!after_operand) return kExprSyntax;
                ++p;
                return finish(l, out);
            }
            if (c == '(') {
                ++p;
                uint32_t v = 0;
                if (uint16_t e = level(v, true)) return e;
                if (uint16_t e = pushValue(l, v)) return e;
                after_operand = true;
                continue;
            }
            Op op;
            bool is_op = true;
            if (c == '+' || c == '-') {
                ++p;
                if (!after_operand) {
                    // A sign is unary only at the start of a level: -1 and (-1) pass, 2*-1 does
                    // not.
                    if (l.nv != 0 || l.no != 0) return kExprSyntax; // two operators in a row
                    op = c == '-' ? kOpNeg : kOpPlus;
                } else {
                    op = c == '-' ? kOpSub : kOpAdd;
                }
            } else if (c == '*' || c == '/') {
                ++p;
                op = c == '*' ? kOpMul : kOpDiv;
            } else if (n == 2 && sameWord(start, 2, "OR")) {
                p += 2, op = kOpOr;
            } else if (n == 3 && sameWord(start, 3, "XOR")) {
                p += 3, op = kOpXor;
            } else if (n == 3 && sameWord(start, 3, "AND")) {
                p += 3, op = kOpAnd;
            } else if (n == 3 && sameWord(start, 3, "MOD")) {
                p += 3, op = kOpMod;
            } else if (word_not) {
                p += 3, op = kOpNot;
            } else {
                is_op = false;
            }
            if (is_op) {
                if (unary(op)) {
                    if (after_operand) return kExprSyntax;
                } else {
                    if (!after_operand) return kExprSyntax;
                    // Equal rank is applied at once, so 8-2-1 groups as (8-2)-1 = 5. A unary
                    // operator skips this because its operand has not been read yet.
                    while (l.no > 0 && precedence(l.ops[l.no - 1]) >= precedence(op))
                        if (uint16_t e = apply(l)) return e;
                }
                if (l.no >= kMaxStack) return kExprSyntax;
                l.ops[l.no++] = op;
                after_operand = false;
                continue;
            }
            uint32_t v = 0;
            // The first character decides: 0FFH is the number 255, but FFH is looked up as a name.
            if (std::isdigit(static_cast<unsigned char>(c))) {
                if (uint16_t e = parseNumber(start, n, v)) return e;
            } else if (nameStart(c)) {
                if (uint16_t e = resolveName(start, n, v)) return e;
            } else {
                return kExprSyntax;
            }
            p += n;
            if (uint16_t e = pushValue(l, v)) return e;
            after_operand = true;
        }
    }

    static uint16_t pushValue(Level& l, uint32_t v) {
        if (l.nv >= kMaxStack) return kExprSyntax;
        l.values[l.nv++] = v;
        return 0;
    }

    static uint16_t finish(Level& l, uint32_t& out) {
        while (l.no > 0)
            if (uint16_t e = apply(l)) return e;
        if (l.nv != 1) return kExprSyntax;
        out = l.values[0];
        return 0;
    }
};

} // namespace

// On an error p and value stay as they were, so a caller can try another reading of the same text.
uint16_t exprEval(const char*& p, uint32_t& value) {
    const char* q = p;
    while (*q == ' ')
        ++q;
    if (*q == 0 || *q == ',') return kExprSyntax;
    if (!parensBalanced(q)) return kExprSyntax;
    Evaluator ev{q};
    uint32_t v = 0;
    if (uint16_t e = ev.level(v, false)) return e;
    value = v;
    p = ev.p;
    return 0;
}
