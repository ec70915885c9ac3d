// The writable-folder check, and the reset of the GUI placements for tests.
#include "dirwrite.h"

#include "app/app.h"
#include "msg/msgreport.h"
#include "utl.h"

#include <mvxerr.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

int utlCheckDirWritable(HWND owner, const char* path, uint32_t flags) {
    // Without a write flag nothing is tried on disk and the answer is 0.
    if (!(flags & (UTL_F_WRITE | UTL_F_APPEND | UTL_F_UPDATE))) return 0;
    char dir[MAX_PATH];
    utlSplitPath(path, dir, nullptr);
    // A path without a folder part is tested in the current folder. mkdtemp replaces the six X
    // characters in place, so rmdir gets the name really made.
    std::string tmpl = std::string(dir[0] ? dir : "./") + "$XXXXXX";
    if (mkdtemp(tmpl.data())) {
        rmdir(tmpl.c_str());
        return 0;
    }
    msgError(owner, kSymWrite, MB_OK);
    return -1;
}

void guiResetPlacements() {
    // The bound is inclusive: placements 0 to 26, 27 in all.
    for (uint16_t n = 0; n <= 26; ++n) {
        const RECT empty{};
        guiSetDlgRect(n, &empty);
        guiSetDlgShowState(n, 0);
    }
    guiSetCloseRowShown(1);
    guiSetActiveMdiWnd(HWND{}, HWND{});
}
