#include "optpreload.h"

#include "confsettings.h"
#include "conftarget.h"

#include "app/app.h"
#include "app/help.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_debugMode = 0;

// TEXT when BOARD's main clock list holds it, else the list's first text.
std::string listedMainClock(const char* text) {
    const int first = confMainListId(confCurrentBoard());
    std::string firstText;
    for (int id = first;; ++id) {
        char buf[32] = "";
        if (LoadStringA(nullptr, UINT(id), buf, sizeof buf) <= 0 || !buf[0]) break;
        if (id == first) firstText = buf;
        if (std::strcmp(buf, text) == 0) return text;
    }
    return firstText;
}

// The dump goes beside the settings file; a name with a folder in it is
// not followed out of there.
std::string dumpPath(const char* settings, const char* name) {
    if (!name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, "..") == 0) return {};
    const char* slash = std::strrchr(settings, '/');
    const std::string dir = slash ? std::string(settings, size_t(slash - settings) + 1) : std::string();
    return dir + name;
}

} // namespace

int optGetDebugMode() { return g_debugMode; }

int optPreloadExtOption(const char* path) {
    g_debugMode = int(GetPrivateProfileIntA("Extended Option", "Debug", 0, path));
    if (g_debugMode == 2) {
        char name[128] = "";
        GetPrivateProfileStringA("Extended Option", "DevOutputFile", "devtest.log", name, sizeof name, path);
        const std::string out = dumpPath(path, name);
        // An existing file or link of that name is left as it is.
        if (!out.empty()) dbgWriteMapReportNew(appMainWnd(), out.c_str());
        return 0xFFFF;
    }
    // The board is known once the connection made the target-selection
    // block: only then can the text be checked against its list.
    if (confGetTargetInfo()) {
        char clock[10] = "";
        GetPrivateProfileStringA("Configuration", "SysClock", "5.00", clock, sizeof clock, path);
        if (std::strcmp(clock, "8.33") == 0) std::strcpy(clock, "8.38");
        confSetSysClockText(listedMainClock(clock).c_str());
    }
    char sub[10] = "";
    GetPrivateProfileStringA("Configuration", "SubClock", "----", sub, sizeof sub, path);
    confSetSubClockText(sub);
    return 0;
}
