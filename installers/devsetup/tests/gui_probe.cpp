// Prints what the debugger's Configuration dialog reads of the registered
// device files: "dir" and the common device folder, then one line per chip
// with its device-file path.
#include "config/conftarget.h"

#include <windows.h>

#include <cstdio>

int main() {
    char dir[MAX_PATH] = "";
    confGetDeviceDir(dir);
    std::printf("dir %s\n", dir);
    for (const std::string& chip : confRegisteredChips()) {
        char path[MAX_PATH] = "";
        confGetDevFilePath(chip.c_str(), path);
        std::printf("%s %s\n", chip.c_str(), path);
    }
    return 0;
}
