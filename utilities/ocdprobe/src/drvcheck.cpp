#include "drvcheck.h"

#include <exdrv.h>
#include <windows.h>

#include <cstring>

namespace {

using BoardInfoFn = int32_t (*)(void*);
using InitExecFn = int32_t (*)(void*, uint16_t, void*);
using SocUnitFn = int32_t (*)(uint16_t, uint16_t, uintptr_t, uintptr_t);
using MemFn = int32_t (*)(void*);
using ExitFn = int32_t (*)(uint16_t);

// The bound library of one check.
struct Binding {
    HMODULE lib = nullptr;
    bool session = false;
    BoardInfoFn boardinfo = nullptr, boardinfo2 = nullptr;
    InitExecFn initexec = nullptr;
    SocUnitFn socunitinfo2 = nullptr;
    MemFn memread = nullptr, memwrite = nullptr;
    ExitFn exit = nullptr;

    // Loaded by its absolute path only: a library of that name elsewhere
    // on the search order is never taken.
    int bind(const std::string& path) {
        if (lib) return 0;
        if (path.empty() || path[0] != '/') return kChkNoDriver;
        lib = LoadLibraryA(path.c_str());
        if (!lib) return kChkNoDriver;
        const char* names[7] = {"ex_boardinfo", "ex_boardinfo2", "ex_initexec", "ex_socunitinfo2",
                                "ex_memread",   "ex_memwrite",   "ex_exit"};
        void* p[7];
        for (int i = 0; i < 7; ++i)
            if (!(p[i] = reinterpret_cast<void*>(GetProcAddress(lib, names[i])))) {
                FreeLibrary(lib);
                lib = nullptr;
                return kChkNoDriver;
            }
        boardinfo = reinterpret_cast<BoardInfoFn>(p[0]);
        boardinfo2 = reinterpret_cast<BoardInfoFn>(p[1]);
        initexec = reinterpret_cast<InitExecFn>(p[2]);
        socunitinfo2 = reinterpret_cast<SocUnitFn>(p[3]);
        memread = reinterpret_cast<MemFn>(p[4]);
        memwrite = reinterpret_cast<MemFn>(p[5]);
        exit = reinterpret_cast<ExitFn>(p[6]);
        return 0;
    }
    void unload() {
        if (lib && session && exit) exit(1);
        if (lib) FreeLibrary(lib);
        // Field by field: assigning a fresh Binding would destroy one, which unloads again.
        lib = nullptr;
        session = false;
        boardinfo = boardinfo2 = nullptr;
        initexec = nullptr;
        socunitinfo2 = nullptr;
        memread = memwrite = nullptr;
        exit = nullptr;
    }
    ~Binding() { unload(); }
    int sessionCall(int32_t r) {
        if (r == 0) session = true;
        return int(r);
    }
};

} // namespace

std::string chkDriverPath(const std::string& folder, int mode) {
    const char* name = mode == 0 || mode == 4 || mode == 6 ? "ocddrv.so"
                       : mode == 3 || mode == 9            ? "ocddrvr.so"
                                                           : nullptr;
    if (!name || folder.empty()) return "";
    return folder + "/" + name;
}

int chkDriverCheckZjq0(const std::string& folder, int mode, ChkDriverCheck& c) {
    Binding b;
    const std::string path = chkDriverPath(folder, mode);
    if (const int r = b.bind(path)) return r;
    BoardInfo info{};
    if (const int r = b.sessionCall(b.boardinfo(&info))) return r;
    ExInitInf init{};
    init.devfile_inf = c.devfile.c_str();
    if (const int r = b.sessionCall(b.initexec(nullptr, 0, &init))) return r;
    BoardInfo2 info2{};
    info2.devfile = c.devfile.c_str();
    if (const int r = b.sessionCall(b.boardinfo2(&info2))) return r;
    c.extended = info2.pins[0].name[0] != 0;
    uint16_t kind = 5;
    uint32_t words[5] = {0xFFFFFFFFu, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        words[1] |= uint32_t(c.code[i]) << (8 * i);
        words[2] |= uint32_t(c.code[4 + i]) << (8 * i);
    }
    words[3] = uint32_t(c.code[8]) | uint32_t(c.code[9]) << 8;
    const int r = b.socunitinfo2(EX_SET, 0x100, uintptr_t(&kind), uintptr_t(words));
    if (r == 0) {
        switch (words[4]) {
        case 1:
            c.security = 0;
            break;
        case 0:
            c.security = 2;
            break;
        case 2:
        case 3:
            c.security = 3;
            break;
        default:
            break;
        }
    }
    return r;
}
