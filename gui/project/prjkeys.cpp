// The key writer and reader over private-profile files and the per-user
// profile.
#include "prjkeys.h"

#include "prjtext.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

namespace {

// Shared by all contexts: indexedLine takes the value for PRJS_DELAY_COUNT from here, not from its
// caller.
uint32_t g_delayCount = 0;
int g_addrDigits = 4;

std::string res(int id) {
    return prjRes(id);
}

// Cuts S to SIZE - 1 bytes and terminates it. SIZE must be at least 1, and without SIZE the buffer
// is taken to hold PRJ_TEXT_MAX bytes.
void copyOut(char* out, const std::string& s, size_t size = PRJ_TEXT_MAX) {
    const size_t n = s.size() < size ? s.size() : size - 1;
    memcpy(out, s.data(), n);
    out[n] = 0;
}

// The delimiter of a template or line: the first "=", else the first ":".
size_t delimiterOf(const std::string& t) {
    // An "=" wins even behind a colon: "A:B=1" has the key "A:B".
    const size_t eq = t.find('=');
    return eq != std::string::npos ? eq : t.find(':');
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

std::string keyPart(const std::string& t) {
    const size_t d = delimiterOf(t);
    return trimRight(d == std::string::npos ? t : t.substr(0, d));
}

std::string fill(int id, const char* t0, const char* t1, const char* t2) {
    return prjFill(id, t0, t1, t2);
}

// A literal key in the context goes before the template id. That is why useTemplateKey has to
// empty the key first; otherwise the key of the previous call would be used again.
std::string currentKey(const prjKeyCtx* ctx) {
    if (ctx->key[0]) return ctx->key;
    return keyPart(res(ctx->keyId));
}

void useTemplateKey(prjKeyCtx* ctx, int id) {
    ctx->key[0] = 0;
    ctx->keyId = id;
}

// KEY must not be empty, or currentKey falls back to the template id of an earlier call.
void useKey(prjKeyCtx* ctx, const std::string& key) {
    copyOut(ctx->key, key);
}

// DIGITS is a minimum width: 0x1F with 4 digits gives "001F", while a longer value keeps all its
// digits.
std::string hex(uint32_t v, int digits) {
    char b[16];
    snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

std::string onOff(int flag) {
    // Only exactly 1 is on; any other number, non-zero ones included, is written as off.
    return res(flag == 1 ? PRJS_ON : PRJS_OFF);
}

// A filled template with INDEX (and INDEX2) after its key part.
std::string indexedLine(int id, int index, int index2, const char* t0, const char* t1,
                        const char* t2) {
    std::string value0;
    // The caller's T0 is replaced here. VALUE0 is declared outside the block because T0 points
    // into it until the template is filled.
    if (id == PRJS_DELAY_COUNT) {
        value0 = std::to_string(prjTraceDelayCount());
        t0 = value0.c_str();
    }
    // The template is filled first, then the index goes between key and delimiter: "Name=^0" with
    // index 3 and text "5" gives "Name3=5", and with a second index 2 "Name3_2=5". A negative
    // INDEX2 means there is none.
    const std::string line = fill(id, t0, t1, t2);
    const size_t d = delimiterOf(line);
    std::string key = trimRight(d == std::string::npos ? line : line.substr(0, d));
    key += std::to_string(index);
    if (index2 >= 0) key += "_" + std::to_string(index2);
    // Without a delimiter an "=" is added, so that prjWriteLine still sees a key, with an empty
    // value.
    return key + (d == std::string::npos ? std::string("=") : line.substr(d));
}

// Must build the same key as indexedLine, or written values are not found again. The key part is
// taken from the unfilled template, so it should hold no placeholder.
std::string indexedKey(int id, int index, int index2) {
    std::string key = keyPart(res(id)) + std::to_string(index);
    if (index2 >= 0) key += "_" + std::to_string(index2);
    return key;
}

int readInto(prjKeyCtx* ctx, const std::string& key, char* buf, int size) {
    useKey(ctx, key);
    return prjGetValue(ctx, buf, size);
}

} // namespace

std::string prjRes(int id) {
    char buf[PRJ_TEXT_MAX];
    // A missing string gives an empty text, and BUF is not read then.
    if (LoadStringA(nullptr, UINT(id), buf, sizeof buf) <= 0) return std::string();
    return buf;
}

std::string prjFill(int id, const char* t0, const char* t1, const char* t2) {
    char out[PRJ_TEXT_MAX];
    prjFillTemplate(prjRes(id).c_str(), t0, t1, t2, out);
    return out;
}

// Writes left, top, width and height, not the right and bottom edges: {10, 20, 110, 70} gives "10,
// 20, 100, 50". prjParseRect turns it back.
std::string prjRectText(const RECT* r) {
    char b[96];
    // The rectangle form (string 4281).
    snprintf(b, sizeof b, "%d, %d, %d, %d", int(r->left), int(r->top), int(r->right - r->left),
             int(r->bottom - r->top));
    return b;
}

int prjShowStateId(int state) {
    switch (state) {
    case 0: return PRJS_NORMAL;
    case 1: return PRJS_ICON;
    case 2: return PRJS_MAX;
    default: return PRJS_HIDE;
    }
}

uint32_t prjTraceDelayCount() {
    return g_delayCount;
}
void prjSetTraceDelayCount(uint32_t n) {
    g_delayCount = n;
}
int prjEnvAddrDigits() {
    return g_addrDigits;
}
void prjSetEnvAddrDigits(int digits) {
    g_addrDigits = digits;
}

// Each placeholder is replaced once, in the order 0, 1, 2: "^0-^1" with "a" and null gives "a-^1".
// OUT must hold PRJ_TEXT_MAX bytes.
void prjFillTemplate(const char* tmpl, const char* t0, const char* t1, const char* t2,
                     char* out) {
    std::string s(tmpl);
    const char* texts[3] = {t0, t1, t2};
    for (int i = 0; i < 3; ++i) {
        if (!texts[i]) continue;
        const std::string ph = "^" + std::to_string(i);
        const size_t at = s.find(ph);
        if (at != std::string::npos) s.replace(at, 2, texts[i]);
    }
    copyOut(out, s);
}

void prjKeyOfTemplate(const char* tmpl, char* key) {
    copyOut(key, keyPart(tmpl));
}

// Every later read or write through CTX uses this section until the next call; reading and writing
// share the one field.
int prjSetSection(prjKeyCtx* ctx, int sectionId) {
    copyOut(ctx->section, res(sectionId));
    return 0;
}

int prjSetReadSection(prjKeyCtx* ctx, int sectionId) {
    return prjSetSection(ctx, sectionId);
}

int prjBeginFile(prjKeyCtx*, const char*) {
    return 0;
}

int prjEndSection(prjKeyCtx*) {
    return 0;
}

// A write that does not reach the file fails (ENVF_WRITE_FAILED).
int prjPutValue(prjKeyCtx* ctx, const char* value) {
    // A null VALUE deletes the key from the section.
    return WritePrivateProfileStringA(ctx->section, currentKey(ctx).c_str(), value, ctx->path)
               ? 0
               : ENVF_WRITE_FAILED;
}

int prjWriteLine(prjKeyCtx* ctx, const char* line) {
    const std::string l(line);
    const size_t d = delimiterOf(l);
    // A line without a delimiter is all value and goes under the key the context holds from
    // before.
    if (d == std::string::npos) return prjPutValue(ctx, line);
    useKey(ctx, trimRight(l.substr(0, d)));
    // The text behind the delimiter is passed on as it is, with its leading blanks.
    return prjPutValue(ctx, l.substr(d + 1).c_str());
}

// Uses only the key part of the template; VALUE is not put into the pattern behind the delimiter,
// as prjWriteTmpl does.
int prjWriteKey(prjKeyCtx* ctx, int tmplId, const char* value) {
    useTemplateKey(ctx, tmplId);
    return prjPutValue(ctx, value);
}

int prjWriteKeyRes(prjKeyCtx* ctx, int tmplId, int valueId) {
    return prjWriteKey(ctx, tmplId, res(valueId).c_str());
}

int prjWriteTmpl(prjKeyCtx* ctx, int tmplId, const char* t0) {
    return prjWriteLine(ctx, fill(tmplId, t0, nullptr, nullptr).c_str());
}

int prjWriteTmpl2(prjKeyCtx* ctx, int tmplId, const char* t0, const char* t1) {
    return prjWriteLine(ctx, fill(tmplId, t0, t1, nullptr).c_str());
}

int prjWriteTmpl3(prjKeyCtx* ctx, int tmplId, const char* t0, const char* t1, const char* t2) {
    return prjWriteLine(ctx, fill(tmplId, t0, t1, t2).c_str());
}

int prjWriteTmplRes(prjKeyCtx* ctx, int tmplId, int valueId) {
    return prjWriteTmpl(ctx, tmplId, res(valueId).c_str());
}

int prjWriteHex32(prjKeyCtx* ctx, int tmplId, uint32_t value) {
    return prjWriteTmpl(ctx, tmplId, hex(value, 8).c_str());
}

int prjWriteHex16(prjKeyCtx* ctx, int tmplId, uint16_t value) {
    return prjWriteTmpl(ctx, tmplId, hex(value, 4).c_str());
}

int prjWriteOnOff(prjKeyCtx* ctx, int tmplId, int flag) {
    return prjWriteKey(ctx, tmplId, onOff(flag).c_str());
}

int prjWriteOnOffTmpl(prjKeyCtx* ctx, int tmplId, int flag) {
    return prjWriteTmpl(ctx, tmplId, onOff(flag).c_str());
}

int prjWriteIndexed(prjKeyCtx* ctx, int index, int tmplId, const char* t0, const char* t1,
                    const char* t2) {
    return prjWriteLine(ctx, indexedLine(tmplId, index, -1, t0, t1, t2).c_str());
}

int prjWriteIndexed2(prjKeyCtx* ctx, int index, int index2, int tmplId, const char* t0,
                     const char* t1, const char* t2) {
    return prjWriteLine(ctx, indexedLine(tmplId, index, index2, t0, t1, t2).c_str());
}

int prjWriteHex32Idx(prjKeyCtx* ctx, int index, int tmplId, uint32_t value) {
    return prjWriteIndexed(ctx, index, tmplId, hex(value, 8).c_str());
}

int prjWriteHex16Idx(prjKeyCtx* ctx, int index, int tmplId, uint16_t value) {
    return prjWriteIndexed(ctx, index, tmplId, hex(value, 4).c_str());
}

int prjWriteOnOffIdx(prjKeyCtx* ctx, int index, int tmplId, int flag) {
    return prjWriteIndexed(ctx, index, tmplId, onOff(flag).c_str());
}

int prjWriteNumKey(prjKeyCtx* ctx, int number, int tmplId, const char* t0, const char* t1,
                   const char* t2) {
    // The key is the bare number and the whole filled template is the value. prjPutValue is called
    // directly because prjWriteLine would split the text at an "=" in it.
    useKey(ctx, std::to_string(number));
    return prjPutValue(ctx, fill(tmplId, t0, t1, t2).c_str());
}

int prjWriteCount(prjKeyCtx* ctx, int count) {
    // This key is fixed text, not a string resource; prjReadCount looks for the same word.
    useKey(ctx, "Count");
    return prjPutValue(ctx, std::to_string(count).c_str());
}

int prjWriteGeometry(prjKeyCtx* ctx, const RECT* rect) {
    return prjWriteTmpl(ctx, PRJS_GEOMETRY, prjRectText(rect).c_str());
}

int prjWriteShowState(prjKeyCtx* ctx, int state) {
    return prjWriteTmpl(ctx, PRJS_WINDOW, res(prjShowStateId(state)).c_str());
}

int prjWriteAddressKey(prjKeyCtx* ctx, uint32_t address) {
    // Only the low 16 bits are written: 0x12345 gives "2345".
    return prjWriteTmpl(ctx, PRJS_ADDRESS, hex(address & 0xFFFF, 4).c_str());
}

int prjWriteWndPlacement(prjKeyCtx* ctx, int sectionId, const prjWndPlacement* p) {
    // The steps stop at the first error and return it. The address is written only when hasAddress
    // is exactly 1.
    int rc = prjSetSection(ctx, sectionId);
    if (!rc) rc = prjWriteGeometry(ctx, &p->rect);
    if (!rc) rc = prjWriteShowState(ctx, p->showState);
    if (!rc && p->hasAddress == 1) rc = prjWriteAddressKey(ctx, p->address);
    return rc;
}

int prjGetValue(prjKeyCtx* ctx, char* buf, int size) {
    // The empty default makes a missing key and an empty value look alike: both give -1, with BUF
    // terminated so that callers may parse it anyway.
    GetPrivateProfileStringA(ctx->section, currentKey(ctx).c_str(), "", buf, DWORD(size),
                             ctx->path);
    return buf[0] ? 0 : -1;
}

int prjReadKey(prjKeyCtx* ctx, int tmplId, char* buf, int size) {
    useTemplateKey(ctx, tmplId);
    return prjGetValue(ctx, buf, size);
}

int prjReadKeyRes(prjKeyCtx* ctx, int keyId, char* buf) {
    // The string is taken as the bare key name: no delimiter is looked for, and the name is cut to
    // 49 characters.
    std::string key = res(keyId);
    if (key.size() > 49) key.resize(49);
    return readInto(ctx, key, buf, PRJ_TEXT_MAX);
}

int prjReadNumRes(prjKeyCtx* ctx, int keyId, int* value) {
    char buf[PRJ_TEXT_MAX];
    // An absent number leaves 0 in VALUE; only the -1 tells it from a stored 0.
    const int rc = prjReadKeyRes(ctx, keyId, buf);
    *value = atoi(buf);
    return rc;
}

int prjReadIndexed(prjKeyCtx* ctx, int index, int tmplId, char* buf) {
    return readInto(ctx, indexedKey(tmplId, index, -1), buf, PRJ_TEXT_MAX);
}

int prjReadIndexed2(prjKeyCtx* ctx, int index, int index2, int tmplId, char* buf) {
    return readInto(ctx, indexedKey(tmplId, index, index2), buf, PRJ_TEXT_MAX);
}

int prjReadNumKey(prjKeyCtx* ctx, int number, char* buf) {
    return readInto(ctx, std::to_string(number), buf, PRJ_TEXT_MAX);
}

int prjReadCount(prjKeyCtx* ctx, int* count) {
    char buf[32];
    const int rc = readInto(ctx, "Count", buf, sizeof buf);
    *count = atoi(buf);
    return rc;
}

// A missing key or any text but the "on" string gives 0. prjParseOnOff leans the other way and
// takes everything but the "off" string as 1.
int prjReadOnOff(prjKeyCtx* ctx, int tmplId) {
    char buf[PRJ_TEXT_MAX];
    prjReadKey(ctx, tmplId, buf, sizeof buf);
    const char* v = buf + strspn(buf, " \t");
    return res(PRJS_ON) == v ? 1 : 0;
}

int prjReadWndPlacement(prjKeyCtx* ctx, int sectionId, prjWndPlacement* p) {
    // Missing keys are no error: the rectangle becomes empty, the address 0, and a state text that
    // matches none of the names reads as 3, hidden. hasAddress is not touched, so the caller has
    // to set it.
    prjSetReadSection(ctx, sectionId);
    char buf[PRJ_TEXT_MAX];
    prjReadKey(ctx, PRJS_GEOMETRY, buf, sizeof buf);
    prjParseRect(buf, &p->rect);
    prjReadKey(ctx, PRJS_WINDOW, buf, sizeof buf);
    p->showState = int16_t(prjParseShowState(buf));
    p->address = prjReadKey(ctx, PRJS_ADDRESS, buf, sizeof buf) == 0
                     ? uint32_t(strtoul(buf, nullptr, 16))
                     : 0;
    return 0;
}

void prjParseRect(const char* text, RECT* rect) {
    long v[4] = {0, 0, 0, 0};
    const char* p = text;
    // Reads up to four numbers parted by commas and stops at anything else; the rest stay 0. "10,
    // 20" gives an empty rectangle at 10, 20.
    for (int i = 0; i < 4 && *p; ++i) {
        char* end = nullptr;
        v[i] = strtol(p, &end, 10);
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') break;
        ++p;
    }
    // A value or an edge outside LONG is refused: the rectangle is empty.
    const auto fits = [](long long x) {
        return x >= std::numeric_limits<LONG>::min() && x <= std::numeric_limits<LONG>::max();
    };
    // The single values are tested before the sums, and the chain stops at the first miss, so a
    // sum is formed only from values within LONG.
    if (!fits(v[0]) || !fits(v[1]) || !fits(v[2]) || !fits(v[3]) || !fits(v[0] + v[2]) ||
        !fits(v[1] + v[3])) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // Width and height become edges: "10, 20, 100, 50" gives right 110 and bottom 70.
    rect->left = LONG(v[0]);
    rect->top = LONG(v[1]);
    rect->right = LONG(v[0] + v[2]);
    rect->bottom = LONG(v[1] + v[3]);
}

int prjParseShowState(const char* text) {
    if (res(PRJS_ICON) == text) return 1;
    if (res(PRJS_MAX) == text) return 2;
    if (res(PRJS_NORMAL) == text) return 0;
    return 3;
}

// Both ends of the id range are included and the lowest matching id wins. Leading blanks are
// skipped without changing TEXT; no match gives 0xFFFF, where resFindString gives -1.
int prjMatchResText(const char* text, int firstId, int lastId) {
    const char* t = text + strspn(text, " \t");
    for (int id = firstId; id <= lastId; ++id)
        if (res(id) == t) return id;
    return 0xFFFF;
}

// 0 means equal, as with strcmp, the reverse of what the name suggests in a condition.
int prjIsResText(int id, const char* text) {
    return res(id) == text ? 0 : 1;
}

int prjParseOnOff(const char* text) {
    return res(PRJS_OFF) == text ? 0 : 1;
}

// ---- The per-user profile ----

int prjAppPutValue(prjKeyCtx* ctx, const char* value) {
    // Without an application object nothing is written, yet the result is still 0. A null VALUE
    // deletes the entry; the recent-files list relies on this.
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(ctx->section, currentKey(ctx).c_str(), value);
    return 0;
}

int prjAppWriteLine(prjKeyCtx* ctx, const char* line) {
    const std::string l(line);
    const size_t d = delimiterOf(l);
    if (d == std::string::npos) return prjAppPutValue(ctx, line);
    useKey(ctx, trimRight(l.substr(0, d)));
    return prjAppPutValue(ctx, l.substr(d + 1).c_str());
}

int prjAppWriteTmpl(prjKeyCtx* ctx, int tmplId, const char* t0) {
    return prjAppWriteLine(ctx, fill(tmplId, t0, nullptr, nullptr).c_str());
}

int prjAppWriteTmpl3(prjKeyCtx* ctx, int tmplId, const char* t0, const char* t1,
                     const char* t2) {
    return prjAppWriteLine(ctx, fill(tmplId, t0, t1, t2).c_str());
}

int prjAppWriteTmplRes(prjKeyCtx* ctx, int tmplId, int valueId) {
    return prjAppWriteTmpl(ctx, tmplId, res(valueId).c_str());
}

int prjAppGetValue(prjKeyCtx* ctx, char* buf, int size) {
    // Emptied first, so that the result is -1 and BUF is a valid text even without an application
    // object.
    buf[0] = 0;
    if (CWinApp* app = AfxGetApp()) {
        const CString v = app->GetProfileString(ctx->section, currentKey(ctx).c_str(), "");
        copyOut(buf, std::string(v), size_t(size));
    }
    return buf[0] ? 0 : -1;
}

int prjAppReadKey(prjKeyCtx* ctx, int tmplId, char* buf, int size) {
    useTemplateKey(ctx, tmplId);
    return prjAppGetValue(ctx, buf, size);
}

// ---- Text functions ----

int resFindString(char* text, int firstId, int lastId) {
    // Changes the caller's text: its leading blanks are gone afterwards, also when no string
    // matches.
    strSkipBlanks(text);
    for (int id = firstId; id <= lastId; ++id)
        if (res(id) == text) return id;
    return -1;
}

int strIsOnText(const char* text) {
    // Compares with the fixed word "ON", case and all, not with the PRJS_ON resource.
    return strcmp(text, "ON") == 0 ? 1 : 0;
}

void strSkipBlanks(char* text) {
    const size_t n = strspn(text, " \t");
    // Source and target overlap, hence memmove; the added 1 moves the terminator along.
    memmove(text, text + n, strlen(text + n) + 1);
}

void strTrimRight(char* text) {
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = 0;
}

// FIELD needs WIDTH + 1 bytes, and WIDTH must not be negative. The result is the offset of the
// next field, with one separator skipped: "ab  cd" with width 3 gives the field "ab" and 4, where
// "cd" starts. At the end of the text it is the text's length, so the next call reads an empty
// field.
int strCutField(const char* text, int width, char* field) {
    const size_t len = strlen(text);
    const size_t n = len < size_t(width) ? len : size_t(width);
    memcpy(field, text, n);
    field[n] = 0;
    strSkipBlanks(field);
    strTrimRight(field);
    return int(n) + (text[n] ? 1 : 0);
}

int strFindChar(const char* text, char c) {
    // UTF-8: no byte of a multi-byte character is an ASCII character.
    const char* p = strchr(text, c);
    return p ? int(p - text) : -1;
}

int strNCmpNoCase(const char* a, const char* b, int n) {
    return strncasecmp(a, b, size_t(n));
}
