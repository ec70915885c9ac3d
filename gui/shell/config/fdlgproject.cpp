/*
 * Runs the open dialog for a project file and remembers the folder of the last accepted choice
 * while the process lives, so the next call starts there.
 */
#include "fdlgproject.h"

#include "app/app.h"
#include "util/utl.h"

#include <mvxmfc.h>

#include <cstdio>
#include <string>

namespace {

// The folder of the project group's last choice; empty until one is made.
std::string g_projectDir;

} // namespace

int fdlgOpenProject(HWND owner, char* out, int size) {
    char dir[MAX_PATH] = "";
    if (g_projectDir.empty())
        utlGetWorkDir(dir);
    else
        std::snprintf(dir, sizeof dir, "%s", g_projectDir.c_str());
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner ? owner : appMainWnd();
    ofn.lpstrFilter = "Project (*.prj)\0*.prj\0\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = dir;
    ofn.lpstrTitle = "Open";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameA(&ofn)) return 0;
    const std::string path = file;
    // Tested before the folder is remembered: a path that does not fit with its terminator returns
    // 0 and changes neither OUT nor g_projectDir. With SIZE 260, 259 characters still pass.
    if (int(path.size()) >= size) return 0;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) g_projectDir = path.substr(0, slash + 1);
    std::snprintf(out, size_t(size), "%s", file);
    return 1;
}
