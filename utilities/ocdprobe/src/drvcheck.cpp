/*
 * Loads a driver library and runs one short session with it for each public operation: a security
 * ID check, a 512-byte program write or an erase. Each operation has its own Binding, which
 * resolves the entry points, notes whether a session was opened and closes everything when it goes
 * out of scope, on early returns too. A nonzero driver result ends the operation and is passed to
 * the caller unchanged. The verdict on the ID code travels separately, in the caller's
 * ChkDriverCheck.
 */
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
    // Set once a session call has succeeded; unload calls ex_exit only then.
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
        // All seven entry points must resolve before a member is set. If one is missing the
        // library is released and lib cleared, so the destructor has nothing left to do.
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
        // Must come before FreeLibrary, because the function called lives in that library.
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
    // Wraps the calls that can open the session. A later failure does not clear the flag, so a
    // session that opened and then failed is still closed.
    int sessionCall(int32_t r) {
        if (r == 0) session = true;
        return int(r);
    }
};

constexpr uint16_t kGet = 1; // ex_socunitinfo2's read direction

// The security ID check (unit 256) with C's code; its verdict into C's state.
int securityCheck(Binding& b, ChkDriverCheck& c) {
    uint16_t kind = 5;
    // Words 1 to 3 carry the ten code bytes, lowest byte first: 11 22 33 44 hex becomes
    // 0x44332211. Word 4 is where the driver's verdict is read back.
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
        // An unknown verdict leaves the caller's earlier security value in place.
        default:
            break;
        }
    }
    // Clears the local copy of the ID code, whether or not the call succeeded.
    std::memset(words, 0, sizeof words);
    return r;
}

} // namespace

std::string chkDriverPath(const std::string& folder, int mode) {
    // Any other mode yields an empty path, which bind answers with kChkNoDriver.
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
    // The extended feature is taken as present when the first pin entry has a name.
    c.extended = info2.pins[0].name[0] != 0;
    return securityCheck(b, c);
}

namespace {

// The second core's session: extended board information, then the link
// of the port choice (1 TOOL0, 2 TOOL0+TOOL1).
int openZjq0r(Binding& b, const std::string& folder, int mode, const ChkDriverCheck& c,
              ExInitInf& init, BoardInfo2& info2) {
    if (const int r = b.bind(chkDriverPath(folder, mode))) return r;
    info2.devfile = c.devfile.c_str();
    if (const int r = b.sessionCall(b.boardinfo2(&info2))) return r;
    init.devfile_inf = c.devfile.c_str();
    // Here the board information comes before ex_initexec, the reverse of chkDriverCheckZjq0. INIT
    // and INFO2 belong to the caller, so they stay alive during its later driver calls.
    return b.sessionCall(b.initexec(nullptr, uint16_t(c.comType == 0 ? 1 : 2), &init));
}

} // namespace

int chkDriverDownloadZjq0r(const std::string& folder, int mode, ChkDriverCheck& c,
                           const uint8_t image[512]) {
    Binding b;
    ExInitInf init{};
    BoardInfo2 info2{};
    if (const int r = openZjq0r(b, folder, mode, c, init, info2)) return r;
    // Tests the security value the caller brought in; securityCheck replaces it only further down.
    if (!c.useId || c.security == 0 || c.security == 1) {
        // Writing the option byte and the debug monitor's area permitted.
        uint16_t kind = 1;
        uint32_t v = 0;
        if (const int r = b.socunitinfo2(kGet, 292, uintptr_t(&kind), uintptr_t(&v))) return r;
        // Read, changed and written back so that only bits 2 and 5 are forced on and the others
        // keep their state.
        v |= 0x24;
        if (const int r = b.socunitinfo2(EX_SET, 292, uintptr_t(&kind), uintptr_t(&v))) return r;
    }
    if (const int r = securityCheck(b, c)) return r;
    // Returns 0 although nothing was written, so the caller has to look at c.security as well as
    // the result.
    if (c.security != 0) return 0;
    uint8_t prog[512];
    std::memcpy(prog, image, sizeof prog);
    // Bytes 196 to 205 of the program are replaced by the ten bytes of c.image. This is done in a
    // copy, as IMAGE is const, and they are zeroed again after the write.
    std::memcpy(prog + 196, c.image, 10);
    ExMemReq req{};
    req.mode = 0;
    req.addr = 0;
    req.acc_size = 0;
    req.data = prog;
    req.count = 512;
    req.verify = 0;
    const int r = b.memwrite(&req);
    std::memset(prog + 196, 0, 10);
    return r;
}

int chkDriverEraseZjq0r(const std::string& folder, int mode, const ChkDriverCheck& c) {
    Binding b;
    ExInitInf init{};
    BoardInfo2 info2{};
    if (const int r = openZjq0r(b, folder, mode, c, init, info2)) return r;
    uint16_t kind = 1;
    // The driver takes addresses as integers, so both locals must live until the call returns.
    uint32_t guard = EX_SOC_ERASE_GUARD;
    return b.socunitinfo2(EX_SET, 354, uintptr_t(&kind), uintptr_t(&guard));
}
