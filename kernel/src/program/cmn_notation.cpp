// Splitting of the debugger's program$file#function#variable notation and of
// the file#function!variable form.
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// Breaks debugger expressions into program, file, function, variable and line, and writes each
// part to a caller's buffer. CmnDecCexp cuts its input text in place at '#' and '!', while
// CmnSepCexp works on a copy, strips the program first and then chooses the form by the number of
// '#'. Parts that were not given are filled with "." or "-", or left empty beside a line number.
// The output buffers carry no size, so the caller must make them large enough for the parts.
void put(char* out, const std::string& s) {
    if (out) memcpy(out, s.c_str(), s.size() + 1);
}

bool allDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return isdigit(uint8_t(c)); });
}

// The line number of the leading digits; false beyond 16 bits.
bool lineOf(const std::string& s, uint16_t* line) {
    uint32_t v = 0;
    for (char c : s) {
        if (!isdigit(uint8_t(c))) break;
        v = v * 10 + uint32_t(c - '0');
        if (v > 0xFFFF) return false;
    }
    *line = uint16_t(v);
    return true;
}

} // namespace

MVX_API ErrCode CmnDecCexp(char* text, char* file, char* func, char* var) {
    KLOG_API();
    if (!text || !file || !func || !var) return kCmnBadExpr;
    char* rest = text;
    const char* f = ".";
    const char* dflt = ".";
    // "a.c#main!x" gives a.c, main and x; "a.c#x" gives a.c, "-" and x; a plain "x" gives ".", "."
    // and x.
    if (char* hash = strchr(text, '#')) {
        *hash = 0;
        f = text;
        rest = hash + 1;
        dflt = "-";
    }
    const char* fn = dflt;
    const char* v = rest;
    if (char* bang = strchr(rest, '!')) {
        *bang = 0;
        fn = rest;
        v = bang + 1;
    }
    // The outputs may be the caller's copies of the text's parts.
    const std::string sf = f, sfn = fn, sv = v;
    put(file, sf);
    put(func, sfn);
    put(var, sv);
    // Empty parts are reported after the outputs have been written, so the buffers are changed on
    // this error too.
    return sf.empty() || sfn.empty() || sv.empty() ? kCmnBadExpr : 0;
}

MVX_API ErrCode CmnSepCexp(const char* text, char* program, char* file, char* func, char* var,
                           uint16_t* line) {
    KLOG_API();
    if (!text || !func || !var || !line) return kCmnBadExpr;
    // The notation's work buffer holds 2047 characters.
    if (strnlen(text, 2048) > 2047) return kCmnLongExpr;
    *line = 0;
    std::string rest = text;
    bool named = false;
    const size_t dollar = rest.find('$');
    if (dollar != std::string::npos) {
        const std::string name = rest.substr(0, dollar);
        uint32_t number = 0;
        // The program name must be known to FioPname2Pno; its number is not used further.
        if (FioPname2Pno(name.c_str(), &number) != 0) return kCmnBadExpr;
        put(program, name);
        rest.erase(0, dollar + 1);
        named = true;
    } else {
        put(program, ".");
    }
    const size_t hashes = size_t(std::count(rest.begin(), rest.end(), '#'));
    const size_t first = rest.find('#');
    if (hashes == 0 && !rest.empty() && isdigit(uint8_t(rest[0]))) {
        if (!allDigits(rest) || !lineOf(rest, line)) return kCmnBadExpr;
        put(file, ".");
        put(func, "");
        put(var, "");
        return 0;
    }
    if (hashes == 0) {
        put(file, named ? "-" : ".");
        put(func, named ? "-" : ".");
        put(var, rest);
        return 0;
    }
    if (hashes == 1) {
        const std::string after = rest.substr(first + 1);
        // With nothing before the '#' and no program, as in "#12", the rest must be a line of the
        // current file ".".
        const bool bare = first == 0 && !named;
        if (bare && !allDigits(after)) return kCmnBadExpr;
        if (bare || (!after.empty() && isdigit(uint8_t(after[0])))) {
            if (!lineOf(after, line) || *line == 0) return kCmnBadExpr;
            put(file, bare ? "." : rest.substr(0, first));
            put(func, "");
            put(var, "");
            return 0;
        }
        put(file, rest.substr(0, first));
        put(func, "-");
        put(var, after);
        return 0;
    }
    if (hashes == 2) {
        const size_t second = rest.find('#', first + 1);
        const std::string fn = rest.substr(first + 1, second - first - 1);
        const std::string v = rest.substr(second + 1);
        // In file#function#variable the variable may be empty, but the function may not.
        if (fn.empty() || (!v.empty() && isdigit(uint8_t(v[0])))) return kCmnBadExpr;
        put(file, rest.substr(0, first));
        put(func, fn);
        put(var, v);
        return 0;
    }
    return kCmnBadExpr;
}
