// The tokens of resource texts: words, numbers, "strings" (with \" \\ \n
// \t escapes); '|' and ',' separate; '#' at the start of a line comments.
#pragma once
#include <cstdint>
#include <string>

struct MvxResToken {
    enum Kind { End, Word, Number, String } kind = End;
    std::string text;
    int64_t number = 0;
    int line = 0;
};

class MvxResText {
  public:
    MvxResText(const char* text, const char* name) : m_p(text), m_begin(text), m_name(name) {}
    bool next(MvxResToken& t);
    size_t offset() const { return static_cast<size_t>(m_p - m_begin); }
    // Skips to the END that closes the block just opened (GROUP and POPUP
    // open nested ones); answers the offset of that END.
    size_t skipBlock();
    const char* name() const { return m_name; }
    int line() const { return m_line; }

  private:
    const char* m_p;
    const char* m_begin;
    const char* m_name;
    int m_line = 1;
    bool m_lineStart = true;
};
