// The window environment store and the file layer.
#include "envstore.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Text longer than 255 characters is cut. The buffer starts zeroed, so an id that loads nothing
// gives an empty string.
std::string res(UINT id) {
    char buf[256] = {};
    LoadStringA(nullptr, id, buf, sizeof buf);
    return buf;
}

// The target must hold PRJ_TEXT_MAX bytes. Longer text is cut and still terminated.
void copyTo(char* out, const std::string& text) {
    std::snprintf(out, PRJ_TEXT_MAX, "%s", text.c_str());
}

// Guards the section calls and the reads: a null store, or one of another kind, makes them answer
// -1.
bool readable(const envStore* s) {
    return s && (s->kind == ENV_STORE_TEXT || s->kind == ENV_STORE_PROJECT);
}

std::string number(uint32_t v, int radix) {
    char b[16];
    std::snprintf(b, sizeof b, radix == 16 ? "%X" : "%u", v);
    return b;
}

// The section after the first failure of the keys: the last one's error.
struct LastError {
    int rc = 0;
    // A later success does not wipe out an earlier error: results 0, 5, 0, 7, 0 leave 7. Nothing
    // stops at a failure, so the remaining keys are still handled.
    void operator+=(int r) {
        if (r) rc = r;
    }
};

} // namespace

void envOpenTextStore(envStore* s, FILE* file) {
    // Clearing has to come first, since it would wipe the kind and the file. The section position
    // starts at 0, so keys read before a section is selected are searched from the top of the
    // file.
    std::memset(s, 0, sizeof *s);
    s->kind = ENV_STORE_TEXT;
    s->text.file = file;
}

void envOpenProjectStore(envStore* s, const char* path) {
    std::memset(s, 0, sizeof *s);
    s->kind = ENV_STORE_PROJECT;
    // A path longer than the field is cut.
    std::snprintf(s->prj.path, sizeof s->prj.path, "%s", path);
}

// Call this before writing keys. A text store gets the section line at once, while a project store
// just remembers the name for the values that follow.
int envSetSection(envStore* s, const char* name) {
    if (!readable(s)) return -1;
    if (s->kind == ENV_STORE_TEXT) {
        char line[PRJ_TEXT_MAX];
        envfMakeSectionLine(name, line);
        return envfPutLine(s->text.file, line);
    }
    copyTo(s->prj.section, name);
    return 0;
}

int envEndSection(envStore* s) {
    if (!readable(s)) return -1;
    // Only the text form has an end to mark, with an empty line. A project store has nothing to
    // write here.
    return s->kind == ENV_STORE_TEXT ? envfWriteEmptyLine(s->text.file) : 0;
}

int envWriteNamedKey(envStore* s, const char* key, const char* value) {
    if (!s) return -1;
    if (s->kind == ENV_STORE_TEXT) return envfWriteKeyValue(s->text.file, key, value);
    // The key has to be in the context before prjPutValue, which receives only the context and the
    // value.
    copyTo(s->prj.key, key);
    return prjPutValue(&s->prj, value);
}

int envWriteKey(envStore* s, UINT keyId, const char* value) {
    // A null value is written as an empty one.
    return envWriteNamedKey(s, res(keyId).c_str(), value ? value : "");
}

int envWriteKeyRes(envStore* s, UINT keyId, UINT valueId) {
    return envWriteKey(s, keyId, res(valueId).c_str());
}

int envWriteOnOff(envStore* s, UINT keyId, int16_t flag) {
    // Only 1 counts as on. Any other value, such as 2 or -1, is written as off.
    return envWriteKeyRes(s, keyId, flag == 1 ? ENVS_ON : ENVS_OFF);
}

// Radix 16 gives upper-case digits without a prefix, so 255 becomes FF. Any other radix gives
// decimal.
int envWriteNumber(envStore* s, UINT keyId, uint32_t value, int radix) {
    return envWriteKey(s, keyId, number(value, radix).c_str());
}
int envWriteU8(envStore* s, UINT keyId, uint8_t value) {
    return envWriteNumber(s, keyId, value, 10);
}
int envWriteU16(envStore* s, UINT keyId, uint16_t value) {
    return envWriteNumber(s, keyId, value, 10);
}
int envWriteU32(envStore* s, UINT keyId, uint32_t value) {
    return envWriteNumber(s, keyId, value, 10);
}
int envWriteHex(envStore* s, UINT keyId, uint32_t value) {
    return envWriteNumber(s, keyId, value, 16);
}

int envWriteGeometry(envStore* s, const RECT* r) {
    char b[64];
    // Stores width and height, not the right and bottom edges: left 10, top 20, right 110, bottom
    // 70 gives "10, 20, 100, 50".
    std::snprintf(b, sizeof b, "%d, %d, %d, %d", int(r->left), int(r->top), int(r->right - r->left),
                  int(r->bottom - r->top));
    return envWriteKey(s, ENVS_GEOMETRY, b);
}

int envWriteShowState(envStore* s, int state) {
    // States other than 1, 2 and 3 are written as normal. Reading goes the other way and turns
    // unknown text into 3.
    const UINT id = state == 1 ? PRJS_ICON : state == 2 ? PRJS_MAX : state == 3 ? PRJS_HIDE : PRJS_NORMAL;
    return envWriteKeyRes(s, ENVS_WINDOW, id);
}

int envWriteAddress(envStore* s, uint32_t address) {
    char b[16];
    const int digits = prjEnvAddrDigits();
    // Masks to the width and pads with zeros. With 5 digits 0x123456 is written as 23456, with 4
    // digits 0x80 as 0080. Without the mask a larger address would overrun the digits, since the
    // width is only a minimum.
    std::snprintf(b, sizeof b, "%0*X", digits, address & (digits == 5 ? 0xFFFFFu : 0xFFFFu));
    return envWriteKey(s, ENVS_ADDRESS, b);
}

int envWriteDispStart(envStore* s, uint32_t line) {
    return envWriteU32(s, ENVS_DISPSTART, line);
}

int envWriteCaretPos(envStore* s, const envCaretPos* pos) {
    char b[32];
    std::snprintf(b, sizeof b, "%u,%d", pos->column, pos->line);
    return envWriteKey(s, ENVS_CARETPOS, b);
}

namespace {

std::string sectionName(UINT id, int32_t index, bool indexed) {
    std::string name = res(id);
    // The number follows the name directly. Index 0 is appended too, so an indexed section 0
    // differs from the plain section.
    if (indexed) name += std::to_string(index);
    return name;
}

int writeInfo(envStore* s, const std::string& section, const envWndInfo* info) {
    LastError e;
    // The section comes first because the keys after it belong to it. If it fails, the keys are
    // still tried and the result is nonzero.
    e += envSetSection(s, section.c_str());
    e += envWriteGeometry(s, &info->rect);
    e += envWriteShowState(s, info->showState);
    e += envWriteDispStart(s, info->dispStart);
    const envCaretPos caret{info->caretColumn, info->caretLine};
    e += envWriteCaretPos(s, &caret);
    return e.rc;
}

// Each reader sets its own default on failure, so info is completely filled even when the result
// is nonzero.
int readInfo(envStore* s, const std::string& section, envWndInfo* info) {
    LastError e;
    e += envSelectSection(s, section.c_str());
    e += envReadGeometry(s, &info->rect);
    e += envReadShowState(s, &info->showState);
    e += envReadDispStart(s, &info->dispStart);
    envCaretPos caret{};
    e += envReadCaretPos(s, &caret);
    info->caretColumn = caret.column;
    info->caretLine = caret.line;
    return e.rc;
}

} // namespace

int envWriteWndInfo(envStore* s, UINT sectionId, const envWndInfo* info) {
    return writeInfo(s, sectionName(sectionId, 0, false), info);
}
int envWriteWndInfoIdx(envStore* s, UINT sectionId, int32_t index, const envWndInfo* info) {
    return writeInfo(s, sectionName(sectionId, index, true), info);
}

int envWriteStatus(envStore* s, int16_t mode) {
    // The mode is added to ENVS_ACTIVE, so the three string ids must stay consecutive. Other modes
    // would pick an unrelated string and are refused.
    if (mode < 0 || mode > 2) return -1;
    return envWriteKeyRes(s, ENVS_STATUS, ENVS_ACTIVE + UINT(mode));
}
int envWriteCase(envStore* s, int16_t flag) {
    return envWriteOnOff(s, ENVS_CASE, flag);
}
int envWriteScan(envStore* s, int16_t flag) {
    return envWriteOnOff(s, ENVS_SCAN, flag);
}
int envWriteBinary(envStore* s, int16_t flag) {
    return envWriteOnOff(s, ENVS_BINARY, flag);
}
int envWriteDirection(envStore* s, int16_t flag) {
    return envWriteKeyRes(s, ENVS_DIRECTION, flag == 1 ? ENVS_DOWN : ENVS_UP);
}

namespace {
UINT saveRangeId(int32_t mode) {
    // Any mode besides 0 and 1 is written as ENVS_SPECIFY.
    return mode == 0 ? ENVS_ALL : mode == 1 ? ENVS_SCREEN : ENVS_SPECIFY;
}
// Compares without regard to case, unlike the other choices here. Unknown text gives 2, the
// counterpart of ENVS_SPECIFY.
int32_t saveRangeOf(const char* text) {
    if (strcasecmp(text, res(ENVS_ALL).c_str()) == 0) return 0;
    if (strcasecmp(text, res(ENVS_SCREEN).c_str()) == 0) return 1;
    return 2;
}
} // namespace

int envWriteSaveRange(envStore* s, int32_t mode) {
    return envWriteKeyRes(s, ENVS_SAVERANGE, saveRangeId(mode));
}
// Writes into the context directly, so the caller must have set its section already.
int prjWriteSaveRange(prjKeyCtx* ctx, int32_t mode) {
    copyTo(ctx->key, res(ENVS_SAVERANGE));
    return prjPutValue(ctx, res(saveRangeId(mode)).c_str());
}

// ---- Reading ----

int envSelectSection(envStore* s, const char* name) {
    if (!readable(s)) return -1;
    if (s->kind == ENV_STORE_PROJECT) {
        copyTo(s->prj.section, name);
        return 0;
    }
    const int rc = envfSeekSection(s->text.file, name);
    // This position is where each later key search starts. It is stored even when the seek fails,
    // so the caller has to look at the result.
    s->text.section = envfTell(s->text.file);
    return rc;
}

int envReadNamedKey(envStore* s, const char* key, char* buf) {
    // A refused store returns before buf is touched, so callers must check the result before they
    // use the text.
    if (!readable(s)) return -1;
    // buf must hold ENV_VALUE_MAX + 1 bytes.
    buf[0] = 0;
    if (s->kind == ENV_STORE_PROJECT) {
        copyTo(s->prj.key, key);
        return prjGetValue(&s->prj, buf, ENV_VALUE_MAX + 1);
    }
    // Every key is searched from the section's start: the order of the
    // file does not matter.
    envfSeek(s->text.file, s->text.section);
    return envfReadKey(s->text.file, key, buf, ENV_VALUE_MAX + 1);
}

int envReadKey(envStore* s, UINT keyId, char* buf) {
    return envReadNamedKey(s, res(keyId).c_str(), buf);
}

// Gives 0 when the key cannot be read and also for text without digits. Only the result tells a
// missing key from a stored 0.
int envReadNumber(envStore* s, UINT keyId, uint32_t* out, int radix) {
    char b[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, keyId, b);
    *out = rc == 0 ? uint32_t(std::strtoul(b, nullptr, radix)) : 0;
    return rc;
}
// Keeps the low 8 bits without reporting an overflow: a stored 300 comes back as 44.
int envReadU8(envStore* s, UINT keyId, uint8_t* out) {
    uint32_t v = 0;
    const int rc = envReadNumber(s, keyId, &v, 10);
    *out = uint8_t(v);
    return rc;
}
// Keeps the low 16 bits in the same way: 70000 comes back as 4464.
int envReadU16(envStore* s, UINT keyId, uint16_t* out) {
    uint32_t v = 0;
    const int rc = envReadNumber(s, keyId, &v, 10);
    *out = uint16_t(v);
    return rc;
}
int envReadDec(envStore* s, UINT keyId, uint32_t* out) {
    return envReadNumber(s, keyId, out, 10);
}
int envReadHex(envStore* s, UINT keyId, uint32_t* out) {
    return envReadNumber(s, keyId, out, 16);
}

// The first id is the default for a key that cannot be read, but the second one stands for any
// text that differs from the first. The comparison is case-sensitive.
int envReadChoice(envStore* s, UINT keyId, UINT a, UINT b, UINT* out) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, keyId, v);
    *out = rc != 0 || res(a) == v ? a : b;
    return rc;
}

// Text that matches no id gives the default with result 0, so the caller cannot tell it from a
// stored default. If two ids share one text, the later one wins.
int envReadChoiceList(envStore* s, UINT keyId, const envChoiceList* list, UINT* out) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, keyId, v);
    *out = list->dflt;
    if (rc == 0)
        for (int i = 0; i < list->count; ++i)
            if (res(list->ids[i]) == v) *out = list->ids[i];
    return rc;
}

int envReadGeometry(envStore* s, RECT* rect) {
    char v[ENV_VALUE_MAX + 1];
    *rect = RECT{};
    const int rc = envReadKey(s, ENVS_GEOMETRY, v);
    // Parsed only after a successful read. Otherwise the rectangle stays all zero.
    if (rc == 0) prjParseRect(v, rect);
    return rc;
}

// Text that is neither icon, maximised nor normal gives 3, the state that is written as PRJS_HIDE.
int envReadShowState(envStore* s, uint8_t* state) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, ENVS_WINDOW, v);
    const std::string t = rc == 0 ? v : "";
    *state = t == res(PRJS_ICON) ? 1 : t == res(PRJS_MAX) ? 2 : t == res(PRJS_NORMAL) ? 0 : 3;
    return rc;
}

int envReadAddress(envStore* s, uint32_t* address) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, ENVS_ADDRESS, v);
    *address = rc == 0 ? uint32_t(std::strtoul(v, nullptr, 16)) : 0;
    return rc;
}

int envReadDispStart(envStore* s, uint32_t* line) {
    return envReadDec(s, ENVS_DISPSTART, line);
}

int envReadCaretPos(envStore* s, envCaretPos* pos) {
    char v[ENV_VALUE_MAX + 1];
    *pos = envCaretPos{};
    const int rc = envReadKey(s, ENVS_CARETPOS, v);
    // Text without a comma leaves column and line at 0 but still returns 0. For "12,-3" the first
    // conversion stops at the comma with 12 and the second gives -3.
    const char* comma = rc == 0 ? std::strchr(v, ',') : nullptr;
    if (comma) {
        pos->column = uint32_t(std::strtoul(v, nullptr, 10));
        pos->line = int32_t(std::strtol(comma + 1, nullptr, 10));
    }
    return rc;
}

int envReadWndInfo(envStore* s, UINT sectionId, envWndInfo* info) {
    return readInfo(s, sectionName(sectionId, 0, false), info);
}
int envReadWndInfoIdx(envStore* s, UINT sectionId, int32_t index, envWndInfo* info) {
    return readInfo(s, sectionName(sectionId, index, true), info);
}

// Only the texts for 0 and 2 are compared, so mode 1 also covers any text that is not recognised.
int envReadStatus(envStore* s, int16_t* mode) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, ENVS_STATUS, v);
    const std::string t = rc == 0 ? v : "";
    *mode = t == res(ENVS_HOLD) ? 2 : t == res(ENVS_ACTIVE) ? 0 : 1;
    return rc;
}

namespace {
// The caller chooses the value for a key that cannot be read: 1 for case, 0 for scan and binary.
// For a key that is there, any text but the exact off string counts as on.
int readFlag(envStore* s, UINT keyId, int16_t missing, int16_t* flag) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, keyId, v);
    *flag = rc != 0 ? missing : int16_t(res(ENVS_OFF) != v);
    return rc;
}
} // namespace

int envReadCase(envStore* s, int16_t* flag) {
    return readFlag(s, ENVS_CASE, 1, flag);
}
int envReadScan(envStore* s, int16_t* flag) {
    return readFlag(s, ENVS_SCAN, 0, flag);
}
int envReadBinary(envStore* s, int16_t* flag) {
    return readFlag(s, ENVS_BINARY, 0, flag);
}
// A failed read counts as down, the same as the stored down text. Any other text gives 0.
int envReadDirection(envStore* s, int16_t* flag) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, ENVS_DIRECTION, v);
    *flag = int16_t(rc != 0 || res(ENVS_DOWN) == v);
    return rc;
}

int envReadSaveRange(envStore* s, int32_t* mode) {
    char v[ENV_VALUE_MAX + 1];
    const int rc = envReadKey(s, ENVS_SAVERANGE, v);
    // Unlike most readers here, this leaves *mode alone on failure, so the caller should set it
    // beforehand.
    if (rc == 0) *mode = saveRangeOf(v);
    return rc;
}

int prjReadSaveRange(prjKeyCtx* ctx, int32_t* mode) {
    char v[ENV_VALUE_MAX + 1] = {};
    // Replaces the key in the caller's context but uses its section as it stands. On failure *mode
    // keeps its old value.
    copyTo(ctx->key, res(ENVS_SAVERANGE));
    const int rc = prjGetValue(ctx, v, sizeof v);
    if (rc == 0) *mode = saveRangeOf(v);
    return rc;
}

// ---- Files ----

int fileOpen(const char* path, uint32_t flags, int) {
    // Keeps the descriptor from being inherited by programs started later through exec.
    int o = O_CLOEXEC;
    // Both bits must be set for read and write, so the masked value is compared with the pair.
    // With neither bit the file is opened for reading.
    if ((flags & (FILE_READ | FILE_WRITE)) == (FILE_READ | FILE_WRITE)) o |= O_RDWR;
    else if (flags & FILE_WRITE) o |= O_WRONLY;
    else o |= O_RDONLY;
    if (flags & FILE_APPEND) o |= O_APPEND;
    if (flags & FILE_CREATE) o |= O_CREAT;
    if (flags & FILE_EXCL) o |= O_EXCL;
    if (flags & FILE_TRUNC) o |= O_TRUNC;
    // The permissions apply only when the call creates the file: read and write for the owner,
    // less the umask. The unnamed third parameter has no effect.
    return open(path, o, S_IRUSR | S_IWUSR);
}

// Returns what write returns: -1 on error, or a count that can be smaller than size, so callers
// must compare it. For fileRead a result of 0 means the end of the file.
long fileWrite(int fd, const void* data, unsigned size) {
    return long(write(fd, data, size));
}
long fileRead(int fd, void* data, unsigned size) {
    return long(read(fd, data, size));
}
int fileClose(int fd) {
    return close(fd);
}
