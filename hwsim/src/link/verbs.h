// Control verbs as tables: each row names a verb (one or two words), the
// words it takes after them and what it does; hwsim/README.md writes its
// usage, "NAME ARGS", exactly as the row gives it (a test reads the rows
// of every table in src/ and checks).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hwsim {

template <class Fn> struct Verb {
    const char* name; // "peek", "cpu run"
    const char* args; // "ADDR N" ("" for none): the usage after the name
    size_t min, max;  // how many words follow the name
    Fn run;
};

// The number of words of NAME that start A, 0 when A does not start so.
inline size_t verbWords(const char* name, const std::vector<std::string>& a) {
    size_t words = 0;
    for (const char* p = name; *p; ++words) {
        const char* end = std::strchr(p, ' ');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        if (words >= a.size() || a[words] != std::string(p, len)) return 0;
        p = end ? end + 1 : p + len;
    }
    return words;
}

// Whether row V's name starts A and the right number of words follows.
template <class Fn> bool verbFits(const Verb<Fn>& v, const std::vector<std::string>& a) {
    const size_t words = verbWords(v.name, a);
    return words && a.size() - words >= v.min && a.size() - words <= v.max;
}

// The first row of TABLE that fits A (its name and its count of words), or
// null.
template <class Fn, size_t N>
const Verb<Fn>* findVerb(const Verb<Fn> (&table)[N], const std::vector<std::string>& a) {
    for (const Verb<Fn>& v : table)
        if (verbFits(v, a)) return &v;
    return nullptr;
}

// The answer of the first row of TABLE that fits A and answers: RUN calls a
// row's function and gives "" where the row declines (its words fit, their
// values do not); "" when no row answers.
template <class Fn, size_t N, class Run>
std::string runVerbs(const Verb<Fn> (&table)[N], const std::vector<std::string>& a, Run run) {
    for (const Verb<Fn>& v : table) {
        if (!verbFits(v, a)) continue;
        std::string answer = run(v.run);
        if (!answer.empty()) return answer;
    }
    return "";
}

// "ok " and the N bytes at P in hex.
inline std::string hexReply(const uint8_t* p, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s = "ok ";
    for (size_t i = 0; i < n; ++i) {
        s += kHex[p[i] >> 4];
        s += kHex[p[i] & 15];
    }
    return s;
}

// Any number of words.
constexpr size_t kAnyWords = size_t(-1);

} // namespace hwsim
