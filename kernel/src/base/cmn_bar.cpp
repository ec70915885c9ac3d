// Adding and removing the leading underscore of every name of an expression.
#include "cmn_bar.h"

#include "err_codes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Rewrites an expression text so that names in it gain or lose a leading underscore. convert walks
// the text once, copies separators as they stand and calls itself for the inside of parentheses;
// finish wraps it for C strings, and the two exported functions differ only in the direction flag.
// Text in square brackets and names that begin with "@" are copied unchanged.
bool nameEnd(char c) {
    return c == 0 || c == '*' || c == '.' || c == '-' || c == '[' || c == '(';
}

// The index just past the bracket that closes the one at i, or 0.
size_t closing(const std::string& s, size_t i, char open, char close) {
    // Nested pairs are counted, so "(a(b))" from index 0 gives 6. A real match gives at least 2,
    // which leaves 0 free to mean that nothing closes the bracket.
    int depth = 0;
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] == open) ++depth;
        if (s[j] == close && --depth == 0) return j + 1;
    }
    return 0;
}

// One walk for both directions: put adds "_" at each name start, else one
// "_" there is dropped.
ErrCode convert(const std::string& s, bool put, std::string* out) {
    size_t i = 0;
    auto tail = [&] {
        while (i < s.size() && !nameEnd(s[i]))
            out->push_back(s[i++]);
    };
    // Putting turns "p->x" into "_p->_x"; trimming turns it back.
    auto nameStart = [&] {
        if (put)
            out->push_back('_');
        else if (i < s.size() && s[i] == '_')
            ++i;
        tail();
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '(') {
            size_t end = closing(s, i, '(', ')');
            if (!end) return kCmnBadExpr;
            std::string inner;
            // The substring leaves out both brackets: i = 0 and end = 6 take the 4 characters from
            // index 1. On failure inner is dropped, so out ends before the "(".
            if (ErrCode rc = convert(s.substr(i + 1, end - i - 2), put, &inner)) return rc;
            *out += '(' + inner + ')';
            i = end;
        } else if (c == '*') {
            while (i < s.size() && s[i] == '*')
                out->push_back(s[i++]);
            if (!put && i < s.size() && s[i] == '_') ++i;
        } else if (c == '-') {
            if (i + 1 >= s.size() || s[i + 1] != '>') return kCmnBadExpr;
            *out += "->";
            i += 2;
            nameStart();
        } else if (c == '.') {
            out->push_back('.');
            ++i;
            nameStart();
        } else if (c == '[') {
            size_t end = closing(s, i, '[', ']');
            if (!end) return kCmnBadExpr;
            out->append(s, i, end - i);
            i = end;
        } else if (c == '@') {
            out->push_back(s[i++]);
            tail();
        } else {
            nameStart();
        }
    }
    return 0;
}

ErrCode finish(const char* text, bool put, char* out) {
    if (!text || !out) return kCmnBadExpr;
    std::string r;
    ErrCode rc = convert(text, put, &r);
    // On an error the output ends where the conversion stopped.
    memcpy(out, r.c_str(), r.size() + 1);
    return rc;
}
} // namespace

MVX_API ErrCode CmnPutBar(const char* text, char* out) {
    return finish(text, true, out);
}

MVX_API ErrCode CmnTrimBar(const char* text, char* out) {
    return finish(text, false, out);
}

ErrCode CmnTrimBarN(const char* text, char* out, uint32_t count) {
    if (!text || !out) return kCmnBadExpr;
    if (count == 0) return kCmnBadArg;
    char* part = static_cast<char*>(malloc(count));
    if (!part) return kCmnNoMemory;
    // The limit counts characters before trimming: count 5 on "_abcdef" keeps "_abc" and gives
    // "abc". A cut inside brackets makes the conversion fail.
    const size_t n = strnlen(text, count - 1);
    memcpy(part, text, n);
    part[n] = 0;
    ErrCode rc = CmnTrimBar(part, out);
    free(part);
    return rc;
}

std::string cmnTrimBar(const std::string& text) {
    std::string r;
    return convert(text, false, &r) ? text : r;
}
