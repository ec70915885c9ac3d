// Resource text tokens.
#include "restext.h"

#include <cstdlib>

bool MvxResText::next(MvxResToken& t) {
    for (;;) {
        char c = *m_p;
        // The position stays on the terminator, so further calls keep answering End.
        if (!c) {
            t = MvxResToken{MvxResToken::End, "", 0, m_line};
            return false;
        }
        if (c == '\n') {
            ++m_line;
            m_lineStart = true;
            ++m_p;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '|' || c == ',') {
            ++m_p;
            continue;
        }
        // Blanks do not clear m_lineStart, so an indented # still starts a comment; after a token
        // on the same line it is part of a word.
        if (c == '#' && m_lineStart) {
            while (*m_p && *m_p != '\n')
                ++m_p;
            continue;
        }
        break;
    }
    m_lineStart = false;
    t = MvxResToken{};
    t.line = m_line;
    if (*m_p == '"') {
        t.kind = MvxResToken::String;
        for (++m_p; *m_p && *m_p != '"'; ++m_p) {
            if (*m_p == '\\' && m_p[1]) {
                ++m_p;
                // Characters other than n and t stand for themselves, which covers the escaped
                // quote and backslash.
                t.text += *m_p == 'n' ? '\n' : *m_p == 't' ? '\t' : *m_p;
            } else {
                if (*m_p == '\n') ++m_line;
                t.text += *m_p;
            }
        }
        if (*m_p) ++m_p;
        return true;
    }
    const char* start = m_p;
    while (*m_p && *m_p != ' ' && *m_p != '\t' && *m_p != '\r' && *m_p != '\n' && *m_p != '|' &&
           *m_p != ',' && *m_p != '"')
        ++m_p;
    t.text.assign(start, static_cast<size_t>(m_p - start));
    // A number in parentheses, as the preprocessor leaves a macro like
    // IDC_STATIC, is the number.
    std::string digits = t.text;
    // Only the copy is stripped: "(-1)" gives the number -1 while text keeps the parentheses.
    if (digits.size() > 2 && digits.front() == '(' && digits.back() == ')') digits = digits.substr(1, digits.size() - 2);
    char* end = nullptr;
    // Base 0 reads 0x10 as 16 and 010 as 8. Something like 12ab is not used up entirely and stays
    // a word.
    long long v = std::strtoll(digits.c_str(), &end, 0);
    if (!digits.empty() && end && *end == 0) {
        t.kind = MvxResToken::Number;
        t.number = v;
    } else {
        t.kind = MvxResToken::Word;
    }
    return true;
}

size_t MvxResText::skipBlock() {
    // Starts at 1 for the block the caller has already entered; a POPUP inside raises it to 2, so
    // its END does not finish the outer block.
    int depth = 1;
    MvxResToken t;
    for (;;) {
        size_t before = offset();
        if (!next(t)) return before;
        // A quoted "END" is a String token and closes nothing.
        if (t.kind != MvxResToken::Word) continue;
        if (t.text == "GROUP" || t.text == "POPUP") ++depth;
        if (t.text == "END" && --depth == 0) return before;
    }
}
