// Address expressions: a longest-match scanner and an operator-precedence
// parser over explicit stacks, so no text can exhaust the call stack.
#include "cmn_expr.h"

#include "err_codes.h"
#include "log.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns an address expression into a 32-bit value. CmnChgAdr copies the text into g_buf and runs a
// Parser over it; the Parser pulls tokens from a Scanner, which already resolves numbers, symbols,
// registers and line references to values, so the Parser only combines them. Lookups and
// arithmetic report through the globals below, which CmnChgAdr resets before each parse and reads
// after it. CmnChgVal shares g_buf, so calls must not overlap.
uint8_t g_base = 4;         // 1 base 2, 2 base 8, 3 base 10, 4 base 16
bool g_bitaddr = false;     // the last CmnChgAdr gave a bit address
bool g_regsym = false;      // a symbol lived in a register
uint32_t g_errors = 0;      // syntax, lookup and division errors
char g_buf[2048];           // the text with a line end appended
constexpr size_t kMaxStack = 10000;

// The order matters: the parser takes any token up to kMod as a binary operator, and kNeg and kPos
// are numbered from kEnd upwards.
enum Tok {
    kOr, kXor, kAnd, kPlus, kMinus, kShr, kShl, kTimes, kDiv, kMod, // binary
    kNot, kHigh, kLow, kHighW, kLowW,                                // prefix only
    kLParen, kRParen, kValue, kEol, kError, kEnd
};

// Compared with the whole scanned name, in all upper or all lower case only: "Not" and "NOTE" are
// ordinary names.
struct Keyword {
    const char* text;
    Tok tok;
};
const Keyword kKeywords[] = {
    {"NOT", kNot},   {"not", kNot},     {"OR", kOr},     {"or", kOr},       {"XOR", kXor},
    {"xor", kXor},   {"AND", kAnd},     {"and", kAnd},   {"SHR", kShr},     {"shr", kShr},
    {"SHL", kShl},   {"shl", kShl},     {"MOD", kMod},   {"mod", kMod},     {"HIGH", kHigh},
    {"high", kHigh}, {"LOW", kLow},     {"low", kLow},   {"HIGHW", kHighW}, {"highw", kHighW},
    {"LOWW", kLowW}, {"loww", kLowW},
};

bool isNameStart(char c) {
    return isalpha(uint8_t(c)) || c == '_' || c == '.' || c == '?' || c == '@';
}
bool isFileStart(char c) {
    return isalnum(uint8_t(c)) || c == '_' || c == '.';
}
// With "+" and "-" allowed, "a-b" may be one file part; qualifiedAt decides by what follows
// whether it is one or a subtraction.
bool isFileChar(char c) {
    return isFileStart(c) || c == '+' || c == '-';
}

// Length of the name at p (0 when none begins there).
size_t nameLen(const char* p) {
    if (!isNameStart(*p)) return 0;
    size_t n = 1;
    for (;;) {
        const char c = p[n];
        if (isalnum(uint8_t(c)) || c == '_' || c == '.' || c == '?' || c == '@' || c == ']') {
            ++n;
        } else if (c == '[') {
            // An index belongs to the name, with a sign only right after the bracket:
            // "tab[+1].x->y" is scanned as one name.
            ++n;
            if (p[n] == '+' || p[n] == '-') ++n;
        } else if (c == '-' && p[n + 1] == '>') {
            n += 2;
        } else {
            return n;
        }
    }
}

size_t fileLen(const char* p) {
    if (!isFileStart(*p)) return 0;
    size_t n = 1;
    while (isFileChar(p[n]))
        ++n;
    return n;
}

// Length of a line number at p: decimal, no leading zero.
size_t lineLen(const char* p) {
    // Names cannot begin with a digit, so after "#" a line number and a name are never confused.
    if (*p < '1' || *p > '9') return 0;
    size_t n = 1;
    while (isdigit(uint8_t(p[n])))
        ++n;
    return n;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above every base in use, so the range check in convert refuses the character.
    return 99;
}

// The digits in the base as a 32-bit value; false when a digit does not
// belong to the base or the value overflows.
bool convert(const char* p, size_t n, unsigned base, uint32_t* v) {
    // 64 bits hold the step before the check: x is at most 0xFFFFFFFF when it is multiplied, so
    // the product cannot wrap unnoticed.
    uint64_t x = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = digitValue(p[i]);
        if (d >= int(base)) return false;
        x = x * base + unsigned(d);
        if (x > UINT32_MAX) return false;
    }
    *v = uint32_t(x);
    return true;
}

unsigned defaultBase() {
    static const unsigned kBases[] = {16, 2, 8, 10, 16};
    // An out-of-range code falls back to entry 0, which is 16.
    return kBases[g_base <= 4 ? g_base : 0];
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(toupper(uint8_t(c)));
    return s;
}

// The name part as the program's option asks (option 0: upper case).
std::string caseOf(uint32_t program, const std::string& name) {
    // Stays 1 when the option cannot be read, so the name then keeps its typed case.
    uint16_t cap = 1;
    if (FioGetCap(program, &cap) == 0 && cap == 0) return upper(name);
    return name;
}

// How the symbol was written: "name", "$name", "file#name", or with a program, "prog$name" and
// "prog$file#name". symbol accepts different kinds of symbols for each.
enum Form { kPlain, kDollar, kFile, kProgram };

// A symbol of the resolution judged for the form; *FOUND (when given) tells
// whether the resolution answered at all, so that a refused symbol is not
// taken for a register.
bool symbol(uint32_t program, const char* file, const std::string& name, Form form, uint32_t* value,
            bool* found = nullptr) {
    const bool answered =
        SymGetAdvinfo(program, file, form == kPlain || form == kDollar ? "." : "-", name.c_str(),
                      0) == 0;
    // Set before the checks below, so a symbol that is found but refused still counts as found.
    if (found) *found = answered;
    if (!answered) return false;
    char out[SYM_NAME_MAX];
    uint32_t addr = 0, type = 0, size = 0, bit = 0;
    uint8_t sclass = 0;
    uint16_t dims[4];
    if (SymRetAdvinfo(out, &addr, &type, &sclass, &size, &bit, dims) != 0) return false;
    const uint8_t cls = sclass & 0x7F;
    // The flag outlives the failed lookup and makes CmnChgAdr answer kCmnRegSymbol instead of a
    // plain syntax error.
    if (cls == 4 || cls == 17) {
        g_regsym = true;
        return false;
    }
    // Such a type, for example 0x100, is accepted only with a file or program part.
    if (((type >> 8) & 0xF) == 1 && (form == kPlain || form == kDollar)) return false;
    // A bit symbol, for example type 0x40, passes only as "name" or "file#name". The flag covers
    // the whole expression: one such operand marks the result, whatever is added to it.
    if (((type >> 6) & 3) == 1) {
        if (form != kPlain && form != kFile) return false;
        g_bitaddr = true;
    }
    *value = addr;
    return true;
}

bool registerValue(const std::string& name, uint32_t* value) {
    uint32_t v = 0, size = 0;
    // The result has 32 bits, so a register with a size above 4 is refused.
    if (CmnGetReg(0, name.c_str(), &v, &size) != 0 || size > 4) return false;
    *value = v;
    return true;
}

bool sfrAddress(const std::string& name, uint32_t* value) {
    uint32_t addr = 0;
    uint8_t bit = 0;
    // Only an answer with bit 0xFF is taken as an operand; other bit numbers are left to the
    // whole-text lookup at the end of CmnChgAdr.
    if (SfrGetAdr(name.c_str(), &addr, &bit) != 0 || bit != 0xFF) return false;
    *value = addr;
    return true;
}

bool programNumber(const std::string& name, uint32_t* number) {
    return FioPname2Pno(name.c_str(), number) == 0;
}

// The value counts only with kValue; the parser ignores it for other tokens.
struct Token {
    Tok tok;
    uint32_t value;
};

// Reads forward through a zero-terminated text that it does not own and that must outlive it. At
// the terminator next stays put, so further calls keep giving kEnd.
class Scanner {
  public:
    explicit Scanner(const char* text) : p_(text) {}
    Token next();

  private:
    const char* p_;
    Token qualified(size_t fileN);
    bool number(size_t* len, uint32_t* v) const;
};

// The longest number at p_: its length (0 when none) and whether it is valid.
bool Scanner::number(size_t* len, uint32_t* v) const {
    const char* p = p_;
    *len = 0;
    if (!isdigit(uint8_t(*p))) return false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(uint8_t(p[2]))) {
        size_t n = 2;
        while (isxdigit(uint8_t(p[n])))
            ++n;
        *len = n;
        return convert(p + 2, n - 2, 16, v);
    }
    // The run takes all hex digits first, and the suffix is the letter after it. "B" and "D" are
    // digits here, so binary ends in "Y" and decimal in "T": "101Y" is 5, "17Q" is 15.
    size_t n = 1;
    while (isxdigit(uint8_t(p[n])))
        ++n;
    unsigned base = 0;
    switch (p[n]) {
    case 'H': case 'h': base = 16; break;
    case 'O': case 'o': case 'Q': case 'q': base = 8; break;
    case 'Y': case 'y': base = 2; break;
    case 'T': case 't': base = 10; break;
    default: break;
    }
    // When the digits do not fit the suffix, the suffix stays unread and the digits are taken in
    // the default base: "19Q" in base 16 gives 0x19, then the name "Q", which the parser refuses
    // after a value.
    if (base && convert(p, n, base, v)) {
        *len = n + 1;
        return true;
    }
    *len = n;
    return convert(p, n, defaultBase(), v);
}

// The forms with "$" or "#" after a program or file part of fileN characters.
Token Scanner::qualified(size_t fileN) {
    // Called only after qualifiedAt has accepted the text. p_ moves past the form before the
    // lookup, so a failed lookup still consumes it.
    const std::string first(p_, fileN);
    const char* q = p_ + fileN;
    uint32_t v = 0;
    if (*q == '#') {
        ++q;
        if (size_t n = lineLen(q)) {
            p_ = q + n;
            uint32_t line = 0;
            const bool ok = convert(q, n, 10, &line) && SymGetAddr(0, first.c_str(), line, &v) == 0;
            return {ok ? kValue : kError, v};
        }
        const size_t n = nameLen(q);
        p_ = q + n;
        const bool ok = symbol(0, first.c_str(), caseOf(0, std::string(q, n)), kFile, &v);
        return {ok ? kValue : kError, v};
    }
    // program "$" ...
    ++q;
    uint32_t prog = 0;
    // An unknown program does not stop the scan: the rest of the form is consumed first, then the
    // token becomes kError.
    const bool loaded = programNumber(first, &prog);
    const size_t f = fileLen(q);
    if (f && q[f] == '#') {
        const std::string file(q, f);
        q += f + 1;
        if (size_t n = lineLen(q)) {
            p_ = q + n;
            uint32_t line = 0;
            const bool ok = loaded && convert(q, n, 10, &line) &&
                            SymGetAddr(prog, file.c_str(), line, &v) == 0;
            return {ok ? kValue : kError, v};
        }
        const size_t n = nameLen(q);
        p_ = q + n;
        const bool ok =
            loaded && symbol(prog, file.c_str(), caseOf(prog, std::string(q, n)), kProgram, &v);
        return {ok ? kValue : kError, v};
    }
    const size_t n = nameLen(q);
    p_ = q + n;
    const bool ok = loaded && symbol(prog, "-", caseOf(prog, std::string(q, n)), kProgram, &v);
    return {ok ? kValue : kError, v};
}

// Whether a qualified form begins at p (program or file part, then "$" or
// "#" followed by what the form needs).
bool qualifiedAt(const char* p, size_t fileN) {
    const char* q = p + fileN;
    // A bare "#" is not enough; a line number or name must follow, otherwise the text is scanned
    // as ordinary tokens.
    if (*q == '#') return lineLen(q + 1) || nameLen(q + 1);
    if (*q != '$') return false;
    ++q;
    const size_t f = fileLen(q);
    if (f && q[f] == '#' && (lineLen(q + f + 1) || nameLen(q + f + 1))) return true;
    return nameLen(q) != 0;
}

Token Scanner::next() {
    while (*p_ == ' ' || *p_ == '\t')
        ++p_;
    const char c = *p_;
    if (c == 0) return {kEnd, 0};
    if (c == '\n') {
        ++p_;
        return {kEol, 0};
    }
    const size_t fileN = fileLen(p_);
    if (fileN && qualifiedAt(p_, fileN)) return qualified(fileN);
    uint32_t v = 0;
    // A number needs a leading digit even in base 16: "0FF" is 255, "FF" is a name.
    if (isdigit(uint8_t(c))) {
        size_t n = 0;
        const bool ok = number(&n, &v);
        p_ += n;
        return {ok ? kValue : kError, v};
    }
    if (c == '$' && nameLen(p_ + 1)) {
        const size_t n = nameLen(p_ + 1);
        const std::string name = caseOf(0, std::string(p_ + 1, n));
        p_ += n + 1;
        // With "$" registers and special function registers win over a symbol of the same name; a
        // bare name tries the symbol first.
        const bool ok = registerValue(name, &v) || sfrAddress(name, &v) ||
                        symbol(0, ".", name, kDollar, &v);
        return {ok ? kValue : kError, v};
    }
    if (const size_t n = nameLen(p_)) {
        const std::string typed(p_, n);
        p_ += n;
        // Keywords are compared as typed, before caseOf can change the letters.
        for (const Keyword& k : kKeywords)
            if (typed == k.text) return {k.tok, 0};
        const std::string name = caseOf(0, typed);
        bool found = false;
        const bool ok = symbol(0, ".", name, kPlain, &v, &found) ||
                        (!found && (registerValue(name, &v) || sfrAddress(name, &v)));
        return {ok ? kValue : kError, v};
    }
    // Even an unknown character is consumed, so the parser's skipping of a bad line moves on.
    ++p_;
    switch (c) {
    case '~': return {kNot, 0};
    case '|': return {kOr, 0};
    case '^': return {kXor, 0};
    case '&': return {kAnd, 0};
    case '+': return {kPlus, 0};
    case '-': return {kMinus, 0};
    case '*': return {kTimes, 0};
    case '/': return {kDiv, 0};
    case '%': return {kMod, 0};
    case '(': return {kLParen, 0};
    case ')': return {kRParen, 0};
    case '>':
    case '<':
        if (*p_ == c) {
            ++p_;
            return {c == '>' ? kShr : kShl, 0};
        }
        return {kError, 0};
    default: return {kError, 0};
    }
}

// A higher number binds tighter. Shifts rank with multiplication, unlike in C: 1+2<<3 is 1+16 =
// 17. "|" and "^" share one level and go left to right.
int precedence(Tok t) {
    switch (t) {
    case kOr: case kXor: return 1;
    case kAnd: return 2;
    case kPlus: case kMinus: return 3;
    default: return 4;
    }
}

// Operators on the stack: binary ones, prefix ones (kNeg, kPos) and "(".
constexpr int kNeg = kEnd + 1, kPos = kEnd + 2;

bool isPrefix(int op) {
    return op == kNot || op == kHigh || op == kLow || op == kHighW || op == kLowW || op == kNeg ||
           op == kPos;
}

// For 0x12345678, kHigh gives 0x56, kLow 0x78, kHighW 0x1234 and kLowW 0x5678. Negation wraps: -1
// is 0xFFFFFFFF.
uint32_t unary(int op, uint32_t x) {
    switch (op) {
    case kNot: return ~x;
    case kHigh: return (x >> 8) & 0xFF;
    case kLow: return x & 0xFF;
    case kHighW: return x >> 16;
    case kLowW: return x & 0xFFFF;
    case kNeg: return 0u - x;
    default: return x;
    }
}

uint32_t binary(int op, uint32_t a, uint32_t b) {
    switch (op) {
    case kOr: return a | b;
    case kXor: return a ^ b;
    case kAnd: return a & b;
    case kPlus: return a + b;
    case kMinus: return a - b;
    case kTimes: return a * b;
    // A shift by 32 or more is undefined in C++, so the count is taken modulo 32: 1 << 33 gives 2.
    case kShl: return a << (b % 32);
    case kShr: return a >> (b % 32);
    case kDiv:
    case kMod:
        if (b == 0) {
            // The 0 only lets the parse go on; the counted error makes CmnChgAdr refuse the
            // result.
            ++g_errors;
            return 0;
        }
        return op == kDiv ? a / b : a % b;
    default: return 0;
    }
}

// Keeps pending operators and operands on two stacks. Left to right, an operator waits until the
// next one shows that it binds at least as tightly, or until a bracket or line closes it.
class Parser {
  public:
    explicit Parser(const char* text) : scan_(text) {}
    // Parses every line: true when the last line gave a value.
    bool run(uint32_t* result);

  private:
    Scanner scan_;
    std::vector<int> ops_;
    std::vector<uint32_t> vals_;
    void reduce() {
        const int op = ops_.back();
        ops_.pop_back();
        if (isPrefix(op)) {
            vals_.back() = unary(op, vals_.back());
            return;
        }
        // The right operand was pushed last, so it comes off first; a - b and a / b depend on
        // this.
        const uint32_t b = vals_.back();
        vals_.pop_back();
        vals_.back() = binary(op, vals_.back(), b);
    }
    // Applies the operators down to the first "(" or one of looser binding.
    void reduceAbove(int prec) {
        // Equal precedence is reduced too, which makes operators group to the left. In 2+3*4-5 the
        // "-" first reduces 3*4 to 12, then 2+12 to 14; the line end gives 9. Prefix operators
        // bind tighter than all binary ones.
        while (!ops_.empty() && ops_.back() != kLParen &&
               (isPrefix(ops_.back()) || precedence(Tok(ops_.back())) >= prec))
            reduce();
    }
    bool line(uint32_t* value, bool* end);
};

// One line up to its line end; false on a syntax error (the rest of the
// line skipped). *end tells that the text ended.
bool Parser::line(uint32_t* value, bool* end) {
    ops_.clear();
    vals_.clear();
    // True while an operand must come next. It tells a sign from a binary "+" or "-", and ensures
    // that reduce finds its operands.
    bool operand = true;
    for (;;) {
        const Token t = scan_.next();
        bool ok = true;
        if (t.tok == kEnd) {
            *end = true;
            return false;
        }
        if (ops_.size() + vals_.size() >= kMaxStack) ok = false; // parser stack overflow
        else if (operand) {
            switch (t.tok) {
            case kValue:
                vals_.push_back(t.value);
                operand = false;
                break;
            case kMinus: ops_.push_back(kNeg); break;
            case kPlus: ops_.push_back(kPos); break;
            case kNot: case kHigh: case kLow: case kHighW: case kLowW:
            case kLParen: ops_.push_back(t.tok); break;
            default: ok = false; break;
            }
        } else if (t.tok <= kMod) {
            reduceAbove(precedence(t.tok));
            ops_.push_back(t.tok);
            operand = true;
        } else if (t.tok == kRParen) {
            // Reduces back to the matching "(" and removes it. operand stays false, because the
            // group now stands as one value.
            reduceAbove(0);
            if (ops_.empty()) ok = false;
            else ops_.pop_back();
        } else if (t.tok == kEol) {
            reduceAbove(0);
            // What is left can only be an unclosed "(".
            if (!ops_.empty()) return false;
            *value = vals_.back();
            return true;
        } else {
            ok = false;
        }
        if (!ok) {
            // Starts from the failing token, so an error found at the line end does not swallow
            // the next line.
            Token s = t;
            while (s.tok != kEol && s.tok != kEnd)
                s = scan_.next();
            *end = s.tok == kEnd;
            return false;
        }
    }
}

bool Parser::run(uint32_t* result) {
    bool end = false, last = false;
    while (!end) {
        uint32_t v = 0;
        const bool ok = line(&v, &end);
        // The text ends in a line end, so one more call meets kEnd at once. Leaving here keeps the
        // outcome of the last real line.
        if (end && !ok && ops_.empty() && vals_.empty()) break; // nothing after the last line end
        if (!ok) ++g_errors;
        last = ok;
        if (ok) *result = v;
    }
    return last;
}

} // namespace

uint8_t cmnNumberBase() {
    return g_base;
}

void cmnResetBase() {
    g_base = 4;
}

MVX_API ErrCode CmnChgAdr(const char* text, uint32_t* value) {
    KLOG_API();
    if (!text || !value || !*text) return kCmnBadExpr;
    const size_t len = strlen(text);
    // 2046 characters, the line end and the terminator fill the 2048 bytes of g_buf exactly.
    if (len > 2046) return kCmnLongExpr;
    g_bitaddr = false;
    g_regsym = false;
    g_errors = 0;
    memcpy(g_buf, text, len);
    g_buf[len] = '\n';
    g_buf[len + 1] = 0;
    uint32_t result = 0;
    // An error in any line spoils the result; without one the last line counts, so "1" and "2" on
    // two lines give 2.
    if (Parser(g_buf).run(&result) && g_errors == 0) {
        *value = result;
        return 0;
    }
    // A bit symbol may have set the flag before the expression failed.
    g_bitaddr = false;
    if (g_regsym) return kCmnRegSymbol;
    uint32_t addr = 0;
    uint8_t bit = 0;
    // Last resort: the whole text as typed is looked up as one name. The bit number goes,
    // sign-extended, into the upper half: address 0xFF10 with bit 3 gives 0x0003FF10.
    if (SfrGetAdr(text, &addr, &bit) == 0) {
        *value = (addr & 0xFFFF) | uint32_t(int32_t(int8_t(bit)) * 65536);
        g_bitaddr = true;
        return 0;
    }
    return kCmnBadExpr;
}

MVX_API int CmnIsBitaddr(void) {
    KLOG_API();
    // After CmnAdrrng this describes the end address, which is converted last.
    return g_bitaddr ? 1 : 0;
}

MVX_API ErrCode CmnAdrrng(const char* startText, const char* endText, uint32_t* start,
                          uint32_t* end, uint32_t* count) {
    uint32_t s = 0, e = 0;
    if (ErrCode rc = CmnChgAdr(startText, &s)) return rc;
    if (ErrCode rc = CmnChgAdr(endText, &e)) return rc;
    // Both addresses are stored before the order check, so the caller has them even with
    // kCmnRangeOrder. Either pointer may be null, but count is required. Both ends belong to the
    // range: 0x100 to 0x10F counts 0x10.
    if (start) *start = s;
    if (end) *end = e;
    if (e < s) return kCmnRangeOrder;
    if (!count) return kCmnBadExpr;
    *count = e - s + 1;
    return 0;
}

// Mode 1 reads the code and mode 0 sets it; a refused call leaves the base as it was.
MVX_API ErrCode CmnSetBase(uint16_t mode, uint8_t* code) {
    KLOG_API();
    if (!code) return kCmnBadArg;
    if (mode == 1) {
        *code = g_base;
        return 0;
    }
    if (mode == 0 && *code >= 1 && *code <= 4) {
        g_base = *code;
        return 0;
    }
    return kCmnBadArg;
}

MVX_API ErrCode CmnChgVal(const char* text, int32_t* value, uint16_t base) {
    KLOG_API();
    if (!text || !value || !*text) return kCmnBadExpr;
    const size_t len = strlen(text);
    if (len > 2047) return kCmnLongExpr;
    memcpy(g_buf, text, len + 1);
    errno = 0;
    long long v = strtoll(g_buf, nullptr, base);
    // Out-of-range values are clamped, not wrapped: "FFFFFFFF" in base 16 gives 0x7FFFFFFF. Text
    // without digits gives 0 and still returns 0.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = int32_t(v);
    return 0;
}
