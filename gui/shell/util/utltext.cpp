// Opening files with a mode built from flags, and small text and number
// conversions.
#include "app/frame.h"
#include "dirwrite.h"
#include "msg/msgreport.h"
#include "utl.h"

#include <mvxerr.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <unistd.h>

namespace {

// Opens files from a set of flags and converts small texts and numbers. utlFopen checks the folder
// for writing, builds the mode text and tests access before it opens; for a writing mode it also
// reports a bad mode or refused access in a message box. The number conversions gather in
// digits(), with signedText() adding the minus sign, and putText() copies the result and returns
// its length. The caller's buffer must have room for the text and its NUL, up to 65 bytes for 64
// bits in radix 2.
bool writing(uint32_t flags) {
    return (flags & (UTL_F_WRITE | UTL_F_APPEND | UTL_F_UPDATE)) != 0;
}

int putText(char* out, const std::string& s) {
    memcpy(out, s.c_str(), s.size() + 1);
    return int(s.size());
}

std::string digits(unsigned long long v, int radix) {
    // A radix without digits to show it falls back to 10.
    if (radix < 2 || radix > 36) radix = 10;
    std::string s;
    // The body runs once even for 0, which gives "0" and not an empty text. 26 in radix 16 yields
    // 'a' first and then '1' in front of it, "1a".
    do {
        const int d = int(v % unsigned(radix));
        s.insert(s.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
        v /= unsigned(radix);
    } while (v);
    return s;
}

std::string signedText(long long v, int radix) {
    // Subtracting in unsigned arithmetic also works for the smallest value, whose positive
    // counterpart doesn't fit in a long long.
    if (v < 0 && radix == 10) return "-" + digits(0ULL - static_cast<unsigned long long>(v), 10);
    return digits(static_cast<unsigned long long>(v), radix);
}

} // namespace

int utlFopenMode(uint32_t flags, char* mode) {
    // The first match of read, write and append decides the letter, and update only adds "+":
    // read, update and binary give "r+b". Update alone is refused.
    std::string m;
    if (flags & UTL_F_READ) m = "r";
    else if (flags & UTL_F_WRITE) m = "w";
    else if (flags & UTL_F_APPEND) m = "a";
    else {
        mode[0] = 0;
        return -1;
    }
    if (flags & UTL_F_UPDATE) m += "+";
    // The commit flags mean nothing here and are left out.
    if (flags & UTL_F_TEXT) m += "t";
    else if (flags & UTL_F_BINARY) m += "b";
    strcpy(mode, m.c_str());
    return 0;
}

int utlAccessMode(const char* path, uint32_t flags) {
    // A file that doesn't exist passes, since a writing mode may be about to create it. For
    // reading, the fopen that follows fails and sets the error.
    if (access(path, F_OK) != 0) return 0;
    int want = 0;
    if (flags & UTL_F_UPDATE) want = R_OK | W_OK;
    else if (flags & UTL_F_READ) want = R_OK;
    else if (flags & UTL_F_WRITE) want = W_OK;
    return access(path, want) == 0 ? 0 : -1;
}

int utlAccess(const char* path, int mode) {
    return access(path, mode) == 0 ? 0 : -1;
}

FILE* utlFopen(HWND owner, const char* path, int* error, uint32_t flags) {
    const bool w = writing(flags);
    *error = 0;
    if (w && utlCheckDirWritable(owner, path, flags) != 0) return nullptr;
    char mode[8];
    if (utlFopenMode(flags, mode) != 0) {
        *error = -1;
        if (w) msgError(owner, 45078, MB_OK);
        return nullptr;
    }
    if (utlAccessMode(path, flags) != 0) {
        *error = -1;
        if (w) msgError(owner, kSymWrite, MB_OK);
        return nullptr;
    }
    // Text and binary streams are the same here.
    if (char* t = strchr(mode, 't')) *t = 0;
    FILE* f = fopen(path, mode);
    if (!f) *error = -1;
    return f;
}

int utlSkipBlanks(const char* text) {
    int n = 0;
    while (text[n] == ' ' || text[n] == '\t') ++n;
    return n;
}

// Only spaces go, tabs stay. The text is shortened in place and its new length returned.
int utlTrimRight(char* text) {
    int n = int(strlen(text));
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    return n;
}

// Separators on both sides of the token are skipped, so the result is where the next call can go
// on. ",,ab,c" with ',' gives "ab" and 5, the index of "c". TOKEN has to be able to hold the whole
// text.
int utlNextToken(const char* text, char sep, char* token) {
    int i = 0;
    while (text[i] == sep) ++i;
    int n = 0;
    while (text[i] && text[i] != sep) token[n++] = text[i++];
    token[n] = 0;
    while (text[i] == sep) ++i;
    return i;
}

int utlItoa(int value, char* out, int radix) {
    // Outside radix 10 the bit pattern is shown without a sign: -1 in radix 16 is "ffffffff".
    if (radix != 10) return putText(out, digits(static_cast<unsigned>(value), radix));
    return putText(out, signedText(value, radix));
}

int utlLtoa(long value, char* out, int radix) {
    // The cast holds the result to 32 bits even where long has 64, so -1 still gives eight digits
    // in radix 16.
    if (radix != 10) return putText(out, digits(static_cast<uint32_t>(value), radix));
    return putText(out, signedText(value, radix));
}

int utlUltoa(unsigned long value, char* out, int radix) {
    return putText(out, digits(static_cast<uint32_t>(value), radix));
}

int utlI64toa(uint32_t low, uint32_t high, char* out, int radix) {
    const uint64_t u = uint64_t(high) << 32 | low;
    if (radix != 10) return putText(out, digits(u, radix));
    return putText(out, signedText(static_cast<int64_t>(u), radix));
}

long utlStrtol(const char* text, int radix) {
    return strtol(text, nullptr, radix);
}

unsigned long utlStrtoul(const char* text, int radix) {
    return strtoul(text, nullptr, radix);
}

int utlStrCmpNoCase(const char* a, const char* b) {
    return strcasecmp(a, b);
}

int utlInRange(uint32_t low, uint32_t value, uint32_t high) {
    return low <= value && value <= high ? 1 : 0;
}

int utlMaskValueText(uint32_t address, char* text, int check) {
    // Values are hidden only while the program runs. With CHECK set, a monitored address keeps its
    // text.
    if (!runIsRunning(runGetStateBits())) return 0;
    if (check && rrmIsAddrMonitored(address)) return 0;
    char mask[8] = "*";
    if (LoadStringA(nullptr, 5202, mask, sizeof mask) <= 0) strcpy(mask, "*");
    // Digits and signs are replaced one for one, so the length and the other characters stay:
    // "0x1F" becomes "*x**".
    for (char* p = text; *p; ++p)
        if (isxdigit(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-') *p = mask[0];
    return 1;
}

void utlReplaceZeros(char* text, char c) {
    for (char* p = text; *p; ++p)
        if (*p == '0') *p = c;
}

void utlPadString(char* text, int width, int right) {
    const int n = int(strlen(text));
    if (n >= width) return;
    std::string s(text);
    // WIDTH counts bytes. "ab" with width 4 becomes "  ab" when RIGHT is set, else the blanks
    // follow the text.
    const std::string pad(size_t(width - n), ' ');
    s = right ? pad + s : s + pad;
    strcpy(text, s.c_str());
}
