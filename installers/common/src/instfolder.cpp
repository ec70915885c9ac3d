/*
 * Runs the shell's folder dialog with a callback that handles preselection and status text, then
 * converts the chosen item to a path in a static buffer.
 */
#include "instfolder.h"

#include <cstring>

namespace {

int CALLBACK onBrowse(HWND hwnd, UINT msg, LPARAM lp, LPARAM data) {
    // data is the lParam set below; null skips preselection. TRUE marks it as a path string, not
    // an item list.
    if (msg == BFFM_INITIALIZED && data)
        SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    else if (msg == BFFM_SELCHANGED && lp) {
        char path[MAX_PATH] = "";
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lp), path))
            SendMessageA(hwnd, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

} // namespace

const char* dfBrowseFolder(HWND owner, const char* title, const char* initial) {
    static char chosen[4096];
    char display[MAX_PATH] = "";
    BROWSEINFOA bi{};
    bi.hwndOwner = owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_STATUSTEXT;
    bi.lpfn = onBrowse;
    bi.lParam = reinterpret_cast<LPARAM>(initial && *initial ? initial : nullptr);
    LPITEMIDLIST id = SHBrowseForFolderA(&bi);
    if (!id) return nullptr;
    const BOOL ok = SHGetPathFromIDListA(id, chosen);
    // The caller owns the returned item list, so it is freed whether or not the conversion worked.
    CoTaskMemFree(id);
    return ok ? chosen : nullptr;
}
