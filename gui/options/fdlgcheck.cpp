/*
 * Checks typed names and paths; the path check walks the text by characters, taking from the
 * character check both the verdict and the number of bytes to step over.
 */
#include "fdlgcheck.h"

#include <cstring>

namespace {

const int kNameMax = 255; // bytes of one component on the host

// Bytes of the well-formed UTF-8 character at S (2-4), else 0.
int utf8Len(const unsigned char* s) {
    int n = 0;
    unsigned min = 0, cp = 0;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) n = 2, cp = s[0] & 0x1Fu, min = 0x80;
    else if ((s[0] & 0xF0) == 0xE0) n = 3, cp = s[0] & 0x0Fu, min = 0x800;
    else if (s[0] >= 0xF0 && s[0] <= 0xF4) n = 4, cp = s[0] & 0x07u, min = 0x10000;
    else return 0;
    for (int i = 1; i < n; ++i) {
        // A terminating zero fails this test as well, so a character cut short by the end of the
        // text is not read past it.
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

} // namespace

int fdlgIsFileNameChar(const char* c, int* len) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(c);
    *len = 1;
    if (s[0] >= 0x80) {
        *len = utf8Len(s);
        return *len ? 1 : 0;
    }
    if ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9'))
        return 1;
    // strchr also matches the terminator, so a zero byte has to be ruled out first.
    return s[0] && strchr("!#$%&'()-@^_`{}~.*?", s[0]) ? 1 : 0;
}

int fdlgIsValidPath(const char* path) {
    int component = 0;
    for (const char* p = path; *p;) {
        if (*p == '/') {
            component = 0;
            ++p;
            continue;
        }
        int len = 0;
        if (!fdlgIsFileNameChar(p, &len)) return 0;
        component += len;
        if (component > kNameMax) return 0;
        p += len;
    }
    return 1;
}
