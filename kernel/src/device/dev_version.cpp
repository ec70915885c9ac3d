// The version record: texts of device file, driver, kernel and assembler,
// and the hardware lines of the boards.
#include <cctype>
#include <cstdlib>
#include <windows.h>

#include "dev_data.h"

#include "err_codes.h"
#include "log.h"
#include "mvxdasm.h"

namespace {

// Builds the version record and hands it out. dbgVerBuild fills a new record through dbgVerTexts
// and dbgVerBoards and makes it the held one, which g_ver owns until the next build or
// dbgVerDiscard. DbgGetVer copies the held record, refreshes it in place when given null, or, with
// none held, builds a temporary one from the hooks. The raw board bytes are kept beside the record
// because a refresh reads only the texts anew.
DbgVerInfo* g_ver = nullptr;
uint8_t g_board[136]; // the board information the held record was built from

constexpr char kProduct[] = "ZJQ0ZT Debugger";

// Copies a 48-byte text field: at most 47 characters, never past the field.
void copyText(char* dst, const char* src) {
    // The scan stops at 48 bytes, so a field without a terminator is not read past its end.
    size_t n = strnlen(src, 48);
    if (n > 47) n = 47;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// a followed by b in a 48-byte field, cut to 47 characters.
void join(char* dst, const char* a, const char* b) {
    char both[128];
    // Two parts of at most 60 characters and the terminator take 121 bytes, which fits in 128.
    std::snprintf(both, sizeof both, "%.60s%.60s", a, b);
    copyText(dst, both);
}

// Ends the text where `word` first occurs (any case), when that is after
// the first character.
void cutBefore(char* text, const char* word) {
    // Only the text is lowered for the comparison, so word must be given in lower case.
    size_t wl = std::strlen(word), tl = std::strlen(text);
    for (size_t i = 1; i + wl <= tl; ++i) {
        size_t k = 0;
        while (k < wl && std::tolower(uint8_t(text[i + k])) == word[k]) ++k;
        if (k == wl) {
            text[i] = 0;
            return;
        }
    }
}

// The Comments text of the kernel library's own version record, or null.
bool kernelComments(char* out, size_t size) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(GetModuleHandleA("mvxcore"), path, sizeof path);
    // A return equal to the buffer size means the path was cut, and a cut path would name another
    // file.
    if (!n || n >= sizeof path) return false;
    DWORD h = 0;
    DWORD len = GetFileVersionInfoSizeA(path, &h);
    char block[1024];
    if (!len || len > sizeof block || !GetFileVersionInfoA(path, h, len, block)) return false;
    WORD* tr = nullptr;
    UINT trLen = 0;
    // The translation entry is a pair of 16-bit words, language and code page. Both are needed to
    // name the string block below, and only the first pair is used.
    if (!VerQueryValueA(block, "\\VarFileInfo\\Translation", (LPVOID*)&tr, &trLen) || trLen < 4)
        return false;
    char sub[64];
    wsprintfA(sub, "\\StringFileInfo\\%04x%04x\\Comments", tr[0], tr[1]);
    char* text = nullptr;
    UINT textLen = 0;
    if (!VerQueryValueA(block, sub, (LPVOID*)&text, &textLen) || !text || !*text) return false;
    // text points into the local block, so it has to be copied out before the return.
    std::snprintf(out, size, "%s", text);
    return true;
}

// "<label> iiii vv.vv[ vv.vv]": the board id and its versions in hex.
void boardLine(char* dst, const char* label, const uint8_t* entry, bool both) {
    // Each version word holds its two parts in the high and low byte: 0x0102 prints as 01.02.
    uint16_t id = le16(entry), v1 = le16(entry + 2), v2 = le16(entry + 4);
    if (both)
        std::snprintf(dst, 48, "%s %04x %02x.%02x %02x.%02x", label, id, v1 >> 8, v1 & 0xFF,
                      v2 >> 8, v2 & 0xFF);
    else
        std::snprintf(dst, 48, "%s %04x %02x.%02x", label, id, v1 >> 8, v1 & 0xFF);
}

} // namespace

// With env, all four texts come from its 48-byte fields. Without it they are blanked and the hook
// is asked, which fills only executor and monitor; packet and micro stay empty, and a missing or
// failing hook leaves all four empty.
void dbgVerTexts(DbgVerInfo* v, const uint8_t* env) {
    const char* e = reinterpret_cast<const char*>(env);
    if (env) {
        copyText(v->executor, e + 96);
        copyText(v->packet, e + 0);
        copyText(v->monitor, e + 144);
        copyText(v->micro, e + 48);
    } else {
        v->executor[0] = v->monitor[0] = v->packet[0] = v->micro[0] = 0;
        uint8_t fresh[289] = {};
        if (devHooks().getEnv && devHooks().getEnv(fresh) == 0) {
            copyText(v->executor, reinterpret_cast<const char*>(fresh) + 96);
            copyText(v->monitor, reinterpret_cast<const char*>(fresh) + 144);
        }
    }
    char comments[64];
    if (!kernelComments(comments, sizeof comments)) std::strcpy(comments, kProduct);
    // The prefix takes 16 of the 47 characters, so at most 31 of the comments text remain.
    join(v->debugger, "ZJQ0ZT Debugger ", comments);
    copyText(v->devfile, devVersionText());
    char asmText[128] = {};
    asmver(asmText);
    copyText(v->assembler, asmText);
    // The cuts work on the copied fields, so a word lying beyond character 47 has already gone.
    cutBefore(v->executor, "copyright");
    cutBefore(v->monitor, "copyright");
    cutBefore(v->packet, "copyright");
    cutBefore(v->micro, "copyright");
    cutBefore(v->devfile, "format");
}

void dbgVerBoards(DbgVerInfo* v, const uint8_t* b) {
    // A refresh writes into a filled record, and boards that are absent write nothing below, so
    // old lines must be cleared first.
    std::memset(v->hardware, 0, sizeof v->hardware);
    std::memset(v->control, 0, sizeof v->control);
    std::memset(v->io, 0, sizeof v->io);
    std::memset(v->option, 0, sizeof v->option);
    uint32_t flags = le32(b + 44);
    uint16_t model = le16(b + 48), rev = le16(b + 50), fw = le16(b + 52), edition = le16(b + 54);
    uint8_t ed = uint8_t(edition);
    char text[48];
    // Revision 1 prints as A and edition 1 as a. Model 0x4100, revision 2, firmware 0x0312 and
    // edition 1 give " 4100 B F/W: E3.12a"; with edition 0 the E becomes V and the last letter a
    // blank.
    wsprintfA(text, " %04X %c F/W: %c%X.%02X%c", model, rev ? rev + 64 : '0',
              fw == 0 ? '?' : ed ? 'E' : 'V', fw >> 8, fw & 0xFF, ed ? ed + 96 : ' ');
    // With this flag set, only the hardware line can be filled; the control, I/O and option lines
    // stay empty.
    if (flags & 4) {
        if (rev) join(v->hardware, model == 0x4100 ? "TAPSTICK2" : "TAPSTICK", text);
        return;
    }
    join(v->hardware, "ORBPOD", text);
    boardLine(v->control, "Control Board ", b + 56, true);
    if (le16(b + 64 + 2)) boardLine(v->io, "I/O Board     ", b + 64, le16(b + 64 + 4) != 0);
    for (int i = 0; i < 3; ++i) {
        const uint8_t* e = b + 72 + 8 * i;
        // A zero first version word means no line. The index is kept, so a board in the third
        // entry still lands in option[2] as "Option Board 3".
        if (!le16(e + 2)) continue;
        char label[] = "Option Board 1";
        label[13] = char('1' + i);
        boardLine(v->option[i], label, e, le16(e + 4) != 0);
    }
}

// env may be null, but board must hold 136 bytes. The old record is freed only once the new one is
// complete, so running out of memory leaves it in place.
ErrCode dbgVerBuild(const uint8_t* env, const uint8_t* board) {
    auto* v = static_cast<DbgVerInfo*>(std::calloc(1, sizeof(DbgVerInfo)));
    if (!v) return kDbgNoMemory;
    dbgVerTexts(v, env);
    dbgVerBoards(v, board);
    std::memcpy(g_board, board, sizeof g_board);
    std::free(g_ver);
    g_ver = v;
    return 0;
}

bool dbgVerHeld() { return g_ver != nullptr; }

void dbgVerDiscard() {
    std::free(g_ver);
    g_ver = nullptr;
}

MVX_API ErrCode DbgGetVer(DbgVerInfo* p) {
    LogEnter("DbgGetVer");
    const DevSessionHooks& h = devHooks();
    if (g_ver && p) {
        std::memcpy(p, g_ver, sizeof *p);
        return 0;
    }
    // A null p asks for a refresh: the texts are read again from the driver side, the boards are
    // formatted again from the bytes saved at build time.
    if (g_ver) {
        uint8_t env[289] = {};
        if (!h.getEnv) return kCallFailed;
        if (ErrCode rc = h.getEnv(env)) return rc;
        dbgVerTexts(g_ver, env);
        dbgVerBoards(g_ver, g_board);
        return 0;
    }
    if (!p) return 0;
    uint8_t board[136] = {};
    if (!h.boardInfo) return kCallFailed;
    if (ErrCode rc = h.boardInfo(board)) return rc;
    auto* v = static_cast<DbgVerInfo*>(std::calloc(1, sizeof(DbgVerInfo)));
    if (!v) return kDbgNoMemory;
    // p->devPath is an input here. A failed read is not an error for the caller: the call still
    // returns 0, with an empty devfile text.
    bool read = DevRead(p->devPath, 0) == 0;
    dbgVerTexts(v, nullptr);
    if (!read) v->devfile[0] = 0;
    dbgVerBoards(v, board);
    // The copy below overwrites all of *p, so the caller's path is put into the new record first.
    v->devPath = p->devPath;
    std::memcpy(p, v, sizeof *p);
    std::free(v);
    return 0;
}
