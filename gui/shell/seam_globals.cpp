// Stand-ins for the run-control and globals work (see seam_globals.h).
#include "seam_globals.h"

#include "app.h"
#include "msgreport.h"
#include "utl.h"

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Keeps dialog placements, the monitored address range, view modes and the active windows in
// file-level variables, and probes the disk for a writable folder and the help file. The setters
// store values that the matching getters hand back later. seamResetPlacements returns all of this
// state to its starting values, so one user's settings do not reach the next.
struct Placement {
    int x = 0, y = 0, w = 0, h = 0;
    int16_t show = 0;
};
Placement g_place[27];
int g_closeRow = 1;
// First above last makes the range empty, so no address counts as monitored until a range is set.
uint32_t g_monFirst = 1, g_monLast = 0;
std::map<HWND, int> g_propModes;
HWND g_activeFrame{}, g_activeView{};

} // namespace

int utlCheckDirWritable(HWND owner, const char* path, uint32_t flags) {
    if (!(flags & (UTL_F_WRITE | UTL_F_APPEND | UTL_F_UPDATE))) return 0;
    char dir[MAX_PATH];
    utlSplitPath(path, dir, nullptr);
    std::string tmpl = std::string(dir[0] ? dir : "./") + "$XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so rmdir below gets the name really
    // created.
    if (mkdtemp(tmpl.data())) {
        rmdir(tmpl.c_str());
        return 0;
    }
    msgError(owner, 45079, MB_OK);
    return -1;
}

int rrmIsAddrMonitored(uint32_t address) {
    return address >= g_monFirst && address <= g_monLast ? 1 : 0;
}

void seamSetMonitoredRange(uint32_t first, uint32_t last) {
    g_monFirst = first;
    g_monLast = last;
}

int guiIsCloseRowShown() {
    return g_closeRow;
}

void guiSetCloseRowShown(int on) {
    g_closeRow = on ? 1 : 0;
}

void guiSetDlgRect(uint16_t number, const RECT* rect) {
    if (number > 26 || !rect) return;
    Placement& p = g_place[number];
    p.x = rect->left;
    p.y = rect->top;
    // Stored as width and height; guiGetDlgRect adds them to the corner again. Left 10 and right
    // 110 are kept as 10 and 100.
    p.w = rect->right - rect->left;
    p.h = rect->bottom - rect->top;
}

void guiSetDlgShowState(uint16_t number, int16_t state) {
    if (number <= 26) g_place[number].show = state;
}

void guiGetDlgRect(uint16_t number, RECT* rect, int16_t* state) {
    if (number > 26) {
        if (rect) *rect = RECT{};
        if (state) *state = 3;
        return;
    }
    const Placement& p = g_place[number];
    if (rect) *rect = RECT{p.x, p.y, p.x + p.w, p.y + p.h};
    if (state) *state = p.show;
}

int guiGetShowState(HWND wnd) {
    if (!wnd || !IsWindow(wnd)) return 3;
    if (IsIconic(wnd)) return 1;
    if (IsZoomed(wnd)) return 2;
    return 0;
}

void guiSaveDlgPlacement(HWND wnd, uint16_t number) {
    const int state = guiGetShowState(wnd);
    // Only a normal window updates the rectangle. A minimised or maximised one changes just the
    // state, so its last normal position survives.
    if (state == 0) {
        RECT r;
        GetWindowRect(wnd, &r);
        guiSetDlgRect(number, &r);
    }
    guiSetDlgShowState(number, int16_t(state));
}

void seamResetPlacements() {
    for (Placement& p : g_place) p = Placement{};
    g_closeRow = 1;
    g_monFirst = 1;
    g_monLast = 0;
    g_propModes.clear();
    g_activeFrame = g_activeView = HWND{};
}

int propGetMode(HWND view) {
    const auto it = g_propModes.find(view);
    return it == g_propModes.end() ? 0 : it->second;
}

void seamSetPropMode(HWND view, int mode) {
    g_propModes[view] = mode;
}

HWND guiGetActiveMdiWnd() {
    return g_activeFrame;
}

HWND guiGetActiveView() {
    return g_activeView;
}

void guiSetActiveMdiWnd(HWND frame, HWND view) {
    g_activeFrame = frame;
    g_activeView = view;
}

int helpGetFilePath(char* out) {
    appStartOptions o;
    appGetStartOptions(1, &o);
    char name[MAX_PATH] = "mvxgui";
    if (o.help[0]) snprintf(name, sizeof name, "%s", o.help);
    else if (LoadStringA(nullptr, 32765, name, sizeof name) <= 0) strcpy(name, "mvxgui");
    // Cuts the name at its first blank, before the extension is added.
    if (char* blank = strchr(name, ' ')) *blank = 0;
    char ext[16] = ".CHM";
    if (LoadStringA(nullptr, 5207, ext, sizeof ext) <= 0) strcpy(ext, ".CHM");
    strncat(name, ext, sizeof name - strlen(name) - 1);
    char dir[MAX_PATH];
    utlGetModuleDir(dir);
    const std::string places[] = {std::string(dir) + "../hlp/" + name, std::string(dir) + name};
    // The "../hlp/" folder is tried first, so its copy wins when both exist.
    for (const std::string& p : places) {
        if (!utlFileExists(p.c_str())) continue;
        char full[MAX_PATH];
        snprintf(full, sizeof full, "%s", p.c_str());
        utlGetFullPath(full);
        const std::string typed = std::string(full) + ">second";
        // The suffix must fit too, with room for the final zero; a longer path ends the search and
        // gives the bare name with 61441.
        if (typed.size() >= MAX_PATH) break;
        memcpy(out, typed.c_str(), typed.size() + 1);
        return 0;
    }
    snprintf(out, MAX_PATH, "%s", name);
    return 61441;
}
