// The line writer and reader over open environment text files.
#include "prjkeys.h"

#include "prjtext.h"

#include <cstring>
#include <string>

namespace {

// Writes and reads environment text files one line at a time. Writers build a line, usually from a
// string-resource template, and hand it to envfPutLine, which adds the newline. The readers share
// no state but the position of the open file, so the order of calls matters: find a section first,
// then read its keys, which stops at the next line that starts with "[". A failed envfReadKey or
// envfSeekSection puts the position back.
std::string res(int id) {
    return prjRes(id);
}

std::string fill(int id, const char* t0, const char* t1, const char* t2) {
    return prjFill(id, t0, t1, t2);
}

std::string sectionLine(const char* name) {
    char out[PRJ_TEXT_MAX];
    envfMakeSectionLine(name, out);
    return out;
}

// A line longer than the buffer comes back in pieces over several calls. An empty line also gives
// an empty string, so only eof tells the end.
std::string readLine(FILE* f, bool* eof) {
    char buf[PRJ_TEXT_MAX + 2];
    *eof = fgets(buf, sizeof buf, f) == nullptr;
    if (*eof) return std::string();
    if (char* nl = strchr(buf, '\n')) *nl = 0;
    return buf;
}

// The key of a line: its text before the first "=", trailing blanks off.
std::string lineKey(const std::string& line) {
    std::string k = line.substr(0, line.find('='));
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
    return k;
}

} // namespace

int envfPutLine(FILE* f, const char* line) {
    // stdio buffers the text, so 0 here does not prove that it reached the disk; a later flush or
    // close can still fail.
    if (fputs(line, f) < 0 || fputc('\n', f) == EOF) return ENVF_WRITE_FAILED;
    return 0;
}

int envfWriteEmptyLine(FILE* f) {
    return envfPutLine(f, "");
}

void envfMakeSectionLine(const char* name, char* out) {
    prjFillTemplate(res(PRJS_SECTION_LINE).c_str(), name, nullptr, nullptr, out);
}

int envfWriteSection(FILE* f, int sectionId) {
    return envfPutLine(f, sectionLine(res(sectionId).c_str()).c_str());
}

int envfWriteKey(FILE* f, int tmplId, const char* t0) {
    return envfPutLine(f, fill(tmplId, t0, nullptr, nullptr).c_str());
}

int envfWriteKey2(FILE* f, int tmplId, const char* t0, const char* t1) {
    return envfPutLine(f, fill(tmplId, t0, t1, nullptr).c_str());
}

int envfWriteKey3(FILE* f, int tmplId, const char* t0, const char* t1, const char* t2) {
    return envfPutLine(f, fill(tmplId, t0, t1, t2).c_str());
}

int envfWriteTmplRes(FILE* f, int tmplId, int valueId) {
    return envfWriteKey(f, tmplId, res(valueId).c_str());
}

int envfWriteKeyValue(FILE* f, const char* key, const char* value) {
    return envfPutLine(f, (std::string(key) + "=" + value).c_str());
}

int envfWriteKeyRes(FILE* f, int keyId, const char* value) {
    std::string key = res(keyId);
    if (key.size() > 256) key.resize(256);
    return envfWriteKeyValue(f, key.c_str(), value);
}

int envfWriteGeometry(FILE* f, const RECT* r) {
    return envfWriteKey(f, PRJS_GEOMETRY, prjRectText(r).c_str());
}

int envfWriteShowState(FILE* f, int state) {
    return envfWriteTmplRes(f, PRJS_WINDOW, prjShowStateId(state));
}

int envfWriteAddress(FILE* f, uint32_t address) {
    char b[16];
    const int digits = prjEnvAddrDigits();
    // The width in the format is only a minimum, so the mask limits the length: 0x12345 is written
    // as 12345 with 5 digits and as 2345 with 4.
    snprintf(b, sizeof b, "%0*X", digits, address & (digits == 5 ? 0xFFFFFu : 0xFFFFu));
    return envfWriteKey(f, PRJS_ADDRESS, b);
}

// SIZE must be at least 1. Text beyond SIZE - 1 characters is dropped, as the file has already
// moved past it.
int envfGetLine(FILE* f, char* buf, int size) {
    bool eof = false;
    const std::string l = readLine(f, &eof);
    const size_t n = l.size() < size_t(size) ? l.size() : size_t(size) - 1;
    memcpy(buf, l.data(), n);
    buf[n] = 0;
    return eof ? -1 : 0;
}

int envfGetKeyLine(FILE* f, char* buf, int size) {
    const long pos = ftell(f);
    const int rc = envfGetLine(f, buf, size);
    if (rc) return rc;
    if (buf[0] == '[') {
        // The header line is put back for the next reader, so repeated calls keep answering -2
        // until the caller moves on.
        fseek(f, pos, SEEK_SET);
        return -2;
    }
    return 0;
}

// Searches forward only and leaves the file at its end on 0xFFFF. A line that merely starts with
// the header matches, unlike in envfSeekSection.
int envfFindSection(FILE* f, int sectionId) {
    const std::string want = sectionLine(res(sectionId).c_str());
    for (;;) {
        bool eof = false;
        const std::string l = readLine(f, &eof);
        if (eof) return 0xFFFF;
        if (l.compare(0, want.size(), want) == 0) return 0;
    }
}

int envfSeekSection(FILE* f, const char* name) {
    const std::string want = sectionLine(name);
    const long old = ftell(f);
    bool eof = false;
    for (;;) {
        const std::string l = readLine(f, &eof);
        if (eof) break;
        if (l == want) return 0;
    }
    clearerr(f);
    fseek(f, 0, SEEK_SET);
    // The second pass covers the lines before the old position, so a section is found wherever the
    // caller stood.
    while (ftell(f) < old) {
        const std::string l = readLine(f, &eof);
        if (eof) break;
        if (l == want) return 0;
    }
    clearerr(f);
    fseek(f, old, SEEK_SET);
    return -1;
}

// A hit leaves the file after the matched line, so the next search sees only what follows; keys
// are read in file order or after a seek back.
int envfReadKey(FILE* f, const char* key, char* buf, int size) {
    const long pos = ftell(f);
    char line[PRJ_TEXT_MAX + 2];
    while (envfGetKeyLine(f, line, sizeof line) == 0) {
        const std::string l(line);
        if (lineKey(l) != key) continue;
        const size_t eq = l.find('=');
        std::string v = eq == std::string::npos ? std::string() : l.substr(eq + 1);
        v.erase(0, v.find_first_not_of(" \t") == std::string::npos ? v.size()
                                                                   : v.find_first_not_of(" \t"));
        const size_t n = v.size() < size_t(size) ? v.size() : size_t(size) - 1;
        memcpy(buf, v.data(), n);
        buf[n] = 0;
        return 0;
    }
    clearerr(f);
    fseek(f, pos, SEEK_SET);
    return -1;
}

int envfReadKeyRes(FILE* f, int keyId, char* buf, int size) {
    return envfReadKey(f, res(keyId).c_str(), buf, size);
}

// LINE is both input and result. With the template "Mode=%s" and the delimiter "=", "Mode= 3"
// becomes "3"; on a mismatch the line stays as it was and strncmp's nonzero result is returned.
int envfMatchKey(int tmplId, const char* delims, char* line) {
    const std::string t = res(tmplId);
    const std::string key = t.substr(0, t.find_first_of(delims));
    const int cmp = strncmp(line, key.c_str(), key.size());
    if (cmp) return cmp;
    const char* d = strpbrk(line, delims);
    std::string v = d ? std::string(d + 1) : std::string();
    const size_t skip = v.find_first_not_of(" \t");
    v.erase(0, skip == std::string::npos ? v.size() : skip);
    memcpy(line, v.c_str(), v.size() + 1);
    return 0;
}

// 0 means equal, as with strcmp.
int envfIsResText(int id, const char* text) {
    return res(id) == text ? 0 : 1;
}

void envfParseRect(const char* text, RECT* rect) {
    prjParseRect(text, rect);
}

int envfParseShowState(const char* text) {
    return prjParseShowState(text);
}

long envfTell(FILE* f) {
    return ftell(f);
}

int envfSeek(FILE* f, long pos) {
    return fseek(f, pos, SEEK_SET) == 0 ? 0 : -1;
}
