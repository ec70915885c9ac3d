/*
 * Turns the stop PC, a typed position, a chosen file and the history entries into the texts and
 * fields the source dialogs work with. The stop PC's path and the history entries lose their
 * folders on the way, so both show as bare names. Two values last between calls: the pending-code
 * list, which the row check of the mixed display asks for, and the accumulative switch, which the
 * project code saves and restores.
 */
#include "src_pos.h"

#include "fdlg_dialogs.h"
#include "src_file.h"
#include "util/hist.h"

#include <cstdio>
#include <cstring>

namespace {

HLST g_pending = 0;
int g_execAccumulative = 1;

const char* lastSlash(const char* path) {
    return std::strrchr(path, '/');
}

} // namespace

void utlStripDir(char* path) {
    const char* slash = lastSlash(path);
    // Source and target overlap, hence memmove; the final + 1 brings the terminator along.
    if (slash) std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
}

void srcDefaultPosText(srcPosRec* rec) {
    char path[SRC_PATH_MAX + 1] = {};
    uint16_t line = 0;
    rec->text[0] = 0;
    if (srcGetPcLocation(path, &line)) return;
    utlStripDir(path);
    std::snprintf(rec->text, sizeof rec->text, "%s#%lu", path, static_cast<unsigned long>(line));
}

int srcIsAllDigits(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

uint32_t srcClassifyPosText(const char* text) {
    // A host path's folders are marked by "/".
    if (std::strchr(text, '/') || std::strchr(text, '.')) {
        // "main.c#12" ends as 0x06: PATH for the dot and NUMBER for the "#".
        uint32_t flags = SRC_POS_PATH;
        if (std::strchr(text, ':')) flags |= SRC_POS_COLON;
        if (std::strchr(text, '/')) flags |= SRC_POS_DIR;
        if (std::strchr(text, '#')) flags |= SRC_POS_NUMBER;
        return flags;
    }
    const char* p = text;
    if (*p == '#') ++p;
    uint32_t flags = 0;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Once a word, it stays one: "12ab3" is NUMBER up to the 2, turns WORD at the a, and
            // the closing 3 adds nothing.
            if (!(flags & SRC_POS_WORD)) flags |= SRC_POS_NUMBER;
        } else {
            flags = SRC_POS_WORD;
        }
    }
    return flags;
}

int srcBrowseFile(HWND, srcPosRec* rec) {
    char path[SRC_PATH_MAX + 1] = {};
    if (!fdlgChooseFile(FDLG_BROWSE, TRUE, path, int(sizeof path))) return -1;
    // The whole local buffer is copied, so SRC_PATH_MAX + 1 must not exceed SRC_POS_FILE.
    std::memcpy(rec->file, path, sizeof path);
    rec->line = 1;
    return 0;
}

void srcSetComboToFile(HWND owner, int comboId, const srcPosRec* rec) {
    SetDlgItemTextA(owner, comboId, rec->file);
    SendDlgItemMessageA(owner, comboId, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

ErrCode srcGetDlgText(HWND dlg, char* buf, int id) {
    GetDlgItemTextA(dlg, id, buf, SRC_DLG_TEXT + 1);
    return buf[0] ? 0 : ErrCode(SRC_EMPTY_TEXT);
}

void srcSetPendingCode(HLST list) {
    g_pending = list;
}

HLST srcGetPendingCode() {
    return g_pending;
}

uint32_t srcRejectChar(HWND, uint32_t, uint32_t) {
    return 0x8000;
}

int srcRowIsEditable(HWND, int32_t) {
    return 0;
}

void srcFillHistCombo(uint16_t kind, HWND dlg, int comboId) {
    SendDlgItemMessageA(dlg, comboId, CB_RESETCONTENT, 0, 0);
    char first[HIST_TEXT_MAX] = {};
    for (int i = 0; i < HIST_TEXTS; ++i) {
        char text[HIST_TEXT_MAX] = {};
        // The first missing entry ends the list; when that is entry 0, the text set below is
        // empty.
        if (histGetEntry(kind, i, text) < 0) break;
        utlStripDir(text);
        if (i == 0) std::memcpy(first, text, sizeof first);
        SendDlgItemMessageA(dlg, comboId, CB_ADDSTRING, 0, LPARAM(text));
    }
    SetDlgItemTextA(dlg, comboId, first);
}

int srcGetHistEntry(uint16_t kind, int32_t index, char* buf) {
    return histGetEntry(kind, index, buf);
}

void srcSetExecMonAccumulative(int value) {
    g_execAccumulative = value;
}

int srcGetExecMonAccumulative() {
    return g_execAccumulative;
}

void srcResetPosSettings() {
    g_execAccumulative = 1;
}
