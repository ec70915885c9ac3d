// The link to the project manager. Everything it gives (blocks, messages,
// the link libraries' records) is outside input: texts are read within
// their block and the buffer, and messages count only from the process
// that owns the project manager's window.
#include "pmlink.h"

#include "addon.h"
#include <flashopt.h>

#include "app.h"
#include "exitproc.h"
#include "frame.h"
#include "mdiview.h"
#include "mdiwnd.h"
#include "prjcmds.h"
#include "wndkinds.h"
#include "config/conftarget.h"
#include "msg/msgreport.h"
#include "session/run.h"
#include "stubs/stubs.h"
#include "util/utl.h"

#include <pathlist.h>
#include <prjheader.h>
#include <prjrecent.h>
#include <viewchar.h>
#include <windows.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The result of the last search by pmFindPmWindow, which other functions branch on.
// pmTakeProjectName and pmEditSource therefore search first and read it afterwards.
int g_kind = 0;
int g_usable = -1; // pmIsLinkUsable's decision for link kind 2, -1 undecided
HWND g_pmWnd{};
// Kept open while the block must exist: a named mapping goes away with its last handle and view.
HANDLE g_ownMapping = nullptr;

constexpr uint32_t kAllClients = 0x80000000u;
constexpr uint32_t kClientKind = 0x20000u;
constexpr size_t kClientInfoSize = 272;
// The window handle fills the last four bytes, 268 to 271, of the 272-byte record.
constexpr size_t kClientWndOffset = 268;
constexpr size_t kVersionText = 1024;
constexpr int kNotFound = 0xF001; // "F%04x: ^0 not found."
constexpr int kCpuChanged = 0xF106;
constexpr int kOtherManager = 0xF109;
constexpr int kSaveProject = 0xF600;
constexpr int kSymbolsOnly = 0xF701;

// Asked afresh on each call. The readers test it themselves, and the library calls get it through
// Lib, whose module then stays null.
bool noLink() {
    appStartOptions o;
    appGetStartOptions(1, &o);
    return o.noLink != 0;
}

// Built byte by byte, so P needs no alignment: 78 56 34 12 gives 0x12345678.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A named block mapped whole, with its size.
struct Block {
    HANDLE h = nullptr;
    uint8_t* view = nullptr;
    size_t size = 0;
    // Any step may fail and leave the later members at null or 0. Callers test mapped(), and
    // compare size before they read at fixed offsets.
    Block(const char* name, bool write) {
        const DWORD access = write ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ;
        h = OpenFileMappingA(access, FALSE, name);
        if (!h) return;
        view = static_cast<uint8_t*>(MapViewOfFile(h, access, 0, 0, 0));
        MEMORY_BASIC_INFORMATION mbi{};
        if (view && VirtualQuery(view, &mbi, sizeof mbi)) size = mbi.RegionSize;
    }
    ~Block() {
        if (view) UnmapViewOfFile(view);
        if (h) CloseHandle(h);
    }
    // A copy would unmap the same view and close the same handle twice.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    bool mapped() const { return view != nullptr; }
};

// The block's text up to its first NUL or its end, within BUF (SIZE).
int readText(const char* name, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    // Emptied before the first failure return, so the caller never reads old contents.
    buf[0] = 0;
    if (noLink()) return 0;
    Block b(name, false);
    if (!b.mapped()) return 0;
    // The text may lack a NUL, so the search stops at the block's end or one byte short of SIZE,
    // which leaves room for the terminator.
    const size_t n = strnlen(reinterpret_cast<const char*>(b.view), std::min(b.size, size - 1));
    std::memcpy(buf, b.view, n);
    buf[n] = 0;
    return 1;
}

// A link library loaded for one call.
struct Lib {
    HMODULE m = nullptr;
    explicit Lib(const char* name) : m(noLink() ? nullptr : LoadLibraryA(name)) {}
    ~Lib() {
        if (m) FreeLibrary(m);
    }
    Lib(const Lib&) = delete;
    Lib& operator=(const Lib&) = delete;
    // F must match the export's real signature, as nothing checks it. The pointer is good only
    // while this Lib lives, since the destructor frees the module.
    template <class F> F fn(const char* name) const {
        return m ? reinterpret_cast<F>(GetProcAddress(m, name)) : nullptr;
    }
};

using CmmCountFn = int (*)(uint32_t flags, int* count);
using CmmIdFn = int (*)(uint32_t flags, int which, uint32_t* id);
using CmmInfoFn = int (*)(uint32_t id, uint8_t* record);
using TipInfoFn = int (*)(uint32_t flags, const char* name, char* text);

// The window of the client ID's record; 0 when the library refuses.
HWND clientWindow(CmmInfoFn info, uint32_t id) {
    // Zeroed first, so a handle the library does not fill in reads as no window.
    uint8_t rec[kClientInfoSize] = {};
    if (info(id, rec) != 0) return HWND{};
    return HWND(le32(rec + kClientWndOffset));
}

bool isRegularFile(const char* path) {
    struct stat st;
    return path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Downloads the load module PATH with the options of LP; 1 when done.
int downloadModule(HWND frame, const char* path, LPARAM lp) {
    if (!isRegularFile(path)) {
        msgReport(kNotFound, path, nullptr, MB_OK);
        return 0;
    }
    dnlRequest r;
    r.kind = DNL_LOADMODULE;
    r.loadObject = 1;
    r.loadSymbols = 1;
    // Bit 31 becomes the sign. Without it both resets are done; with it bits 0 and 1 choose them.
    // 0x80000002 resets the CPU but keeps the symbols.
    const auto opts = int32_t(uint32_t(lp));
    if (opts >= 0) {
        r.resetSymbols = 1;
        r.resetCpu = 1;
    } else {
        appStartOptions o;
        appGetStartOptions(1, &o);
        r.resetSymbols = uint32_t(opts) & 1;
        r.resetCpu = (uint32_t(opts) >> 1) & 1;
        // Bit 0 does double duty: for hardware kind 3 it asks for the flash erase as well as the
        // symbol reset.
        r.eraseFlash = o.hwKind == 3 ? uint32_t(opts) & 1 : 0;
    }
    // Asked only while the frame is enabled, since a modal dialog disables its owner and a second
    // box would open over it. Yes loads the symbols without the code.
    if (IsWindowEnabled(frame) && r.loadObject && r.loadSymbols && !flashIsEmulating() &&
        msgReport(kSymbolsOnly, nullptr, nullptr, MB_YESNO) == IDYES)
        r.loadObject = 0;
    // A download done with a warning (shown) counts as done.
    dnlDownloadFile(path, r, 0);
    const int done = dnlLastDownloadDone();
    // A minimised frame is restored first, because bringing it to the foreground does not open it.
    if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
    SetForegroundWindow(frame);
    if (HWND top = GetTopWindow(appMdiClient())) SetFocus(top);
    return done;
}

} // namespace

int pmGetLinkKind() {
    return g_kind;
}

// Clearing the window and the kind with the decision makes the next pmFindPmWindow and
// pmIsLinkUsable start afresh. The published block stays.
void pmResetLink() {
    g_kind = 0;
    g_usable = -1;
    g_pmWnd = HWND{};
}

// Searches anew on each call, the link library first and the shared block as fallback, so a
// project manager started or ended meanwhile is noticed.
HWND pmFindPmWindow() {
    if (noLink()) return HWND{};
    g_kind = 0;
    if (HWND h = pmLinkFindPmWindow(0)) {
        g_kind = 2;
        return g_pmWnd = h;
    }
    Block b("ZOD_PmHwnd.mem", false);
    // A block too short for the handle counts as none.
    if (!b.mapped() || b.size < PM_BLOCK_SIZE) return g_pmWnd = HWND{};
    // Kind 3 says only that the block was there. The handle in it may be null or stale, hence the
    // IsWindow tests in pmAskStatus and pmEditSource.
    g_kind = 3;
    return g_pmWnd = HWND(le32(b.view + PM_HWND_OFFSET));
}

int pmLinkHasClients() {
    Lib lib("kwcomm");
    auto count = lib.fn<CmmCountFn>("CmmGetClientCount");
    int n = 0;
    // The library returns 0 for success; a missing library, a missing export or an error all count
    // as no clients.
    return count && count(kAllClients, &n) == 0 && n > 0 ? 1 : 0;
}

HWND pmLinkFindPmWindow(int anyWindow) {
    if (!pmLinkHasClients()) return HWND{};
    Lib lib("kwcomm");
    auto getId = lib.fn<CmmIdFn>("CmmGetClientId");
    auto getInfo = lib.fn<CmmInfoFn>("CmmGetClientInfo");
    if (!getId || !getInfo) return HWND{};
    uint32_t id = 0;
    if (getId(kAllClients, 1, &id) != 0) return HWND{};
    const HWND first = clientWindow(getInfo, id);
    if (!first) return HWND{};
    // The first client is taken when its window is visible or the caller accepts a hidden one;
    // otherwise a client of kClientKind is looked up instead.
    if (anyWindow || (GetWindowLongA(first, GWL_STYLE) & WS_VISIBLE)) return first;
    if (getId(kClientKind, 1, &id) != 0) return HWND{};
    // Only the low 16 bits of this id name the client: 0x20003 is looked up as 3.
    return clientWindow(getInfo, id & 0xFFFF);
}

// Gives the version times 100, or 0 when the library, the field or its form is missing.
int pmLinkGetPmVersion() {
    Lib lib("kwdebug");
    auto info = lib.fn<TipInfoFn>("TipGetInf");
    if (!info) return 0;
    char text[kVersionText] = {};
    info(kAllClients, "Project Manager", text);
    // Ends the text even when the library filled the whole buffer.
    text[sizeof text - 1] = 0;
    const char* v = strstr(text, ",VER=");
    if (!v) return 0;
    v += 5;
    const char* end = strchr(v, ',');
    const std::string part(v, end ? size_t(end - v) : strlen(v));
    // A number, a point and two digits.
    const size_t dot = part.find('.');
    // "3.14" has its point at 1 and a length of 4, so it passes; "3.5" and ".14" do not.
    if (dot == 0 || dot == std::string::npos || part.size() != dot + 3) return 0;
    for (size_t i = 0; i < part.size(); ++i)
        if (i != dot && (part[i] < '0' || part[i] > '9')) return 0;
    // "3.14" gives 3 * 100 + 14 = 314, which pmIsLinkUsable still refuses; 3.15 is the first to
    // pass.
    return std::atoi(part.substr(0, dot).c_str()) * 100 + std::atoi(part.c_str() + dot + 1);
}

// Relies on the kind and window that pmFindPmWindow left, so call that first. For kind 2 the
// answer is worked out once and kept until pmResetLink; other kinds pass unasked.
int pmIsLinkUsable() {
    if (g_kind != 2) return 1;
    if (g_usable < 0)
        g_usable = IsWindow(g_pmWnd) && SendMessageA(g_pmWnd, PM_WM_LINKCHECK, 0, 0) != 0 &&
                           pmLinkGetPmVersion() > 314
                       ? 1
                       : 0;
    return g_usable;
}

// 0 also stands for no window or an unusable link, so callers cannot tell these from a status of
// 0.
int pmAskStatus() {
    const HWND h = pmFindPmWindow();
    if (!h || !pmIsLinkUsable() || !IsWindow(h)) return 0;
    return int(SendMessageA(h, PM_WM_STATUS, 0, 0));
}

int pmReloadSourcePaths() {
    const HWND h = pmFindPmWindow();
    // The block is read only after the project manager answers the message with non-zero.
    if (!h || !pmIsLinkUsable() || !SendMessageA(h, PM_WM_SRCPATHREADY, 0, 0)) return 0;
    pmReadSourcePaths();
    return 1;
}

void pmReadSourcePaths() {
    if (noLink()) return;
    std::string text;
    {
        // The text is copied and the block unmapped before parsing, so the other process cannot
        // change it under the parser.
        Block b("ZOD_SrcPath.mem", false);
        if (!b.mapped()) return;
        const char* p = reinterpret_cast<const char*>(b.view);
        text.assign(p, strnlen(p, b.size));
    }
    CPathList& list = optSourcePathList();
    bool added = false;
    for (const char* p = text.c_str(); *p;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        std::string item;
        int used = 0, quoted = 0;
        // An item that uses up no characters ends the loop, which would otherwise never advance.
        if (pathParseItem(p, &item, &used, &quoted) != 0 || used <= 0) break;
        p += used;
        // Blanks before the next separator are not part of an unquoted name; inside quotes they
        // are kept.
        if (!quoted)
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                item.pop_back();
        // Folders only, by their full path.
        if (item.size() < MAX_PATH && item[0] == '/' && utlIsDirectory(item.c_str()))
            added |= list.AddUnique(item.c_str()) == 1;
    }
    if (added) list.RebuildText();
    // Built even when nothing was added; only the list's text depends on a new entry.
    list.BuildSearchPath();
}

int pmReadProjectName(char* buf, size_t size) {
    return readText("ZOD_PrjName.mem", buf, size);
}

int pmReadLoadModuleName(char* buf, size_t size) {
    return readText("ZOD_LmfName.mem", buf, size);
}

int pmReadToolWindowInfo(uint32_t* word, uint32_t* arg) {
    *word = *arg = 0;
    if (noLink()) return 0;
    // Opened for writing because the first word is cleared below; a read-only view would fault
    // there.
    Block b("ZOD_TwInfo.mem", true);
    if (!b.mapped() || b.size < 8) return 0;
    *word = le32(b.view);
    *arg = le32(b.view + 4);
    // Cleared after both words are read, so the same request is not taken twice.
    putLe32(b.view, 0);
    return 1;
}

void pmPublishOwnWindow(HWND main) {
    // The block is made once; later calls keep the first window until pmCloseOwnMapping.
    if (noLink() || g_ownMapping) return;
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, PM_BLOCK_SIZE,
                                  "ZOD_MvHwnd.mem");
    if (!m) return;
    auto* v = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, PM_BLOCK_SIZE));
    if (!v) {
        CloseHandle(m);
        return;
    }
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
    std::memset(v, 0, PM_HWND_OFFSET);
    // At most 260 bytes go into the 264 zeroed ones, so the path stays terminated. A path that
    // does not fit leaves the field empty.
    if (n > 0 && n <= MAX_PATH) std::memcpy(v, path, n);
    putLe32(v + PM_HWND_OFFSET, main.v);
    UnmapViewOfFile(v);
    g_ownMapping = m;
}

void pmCloseOwnMapping() {
    if (g_ownMapping) CloseHandle(g_ownMapping);
    g_ownMapping = nullptr;
}

void pmNotify(uint32_t word) {
    if (const HWND h = pmFindPmWindow()) SendMessageA(h, PM_WM_NOTIFY, WPARAM(word), 0);
}

BOOL wndIsValid(HWND hwnd) {
    // The length must be set before the call; the call fails for a handle that is no window.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    return GetWindowPlacement(hwnd, &wp);
}

// The route follows the link kind: the add-on interface for kind 2, otherwise the shared block
// once the project manager says it is ready. An empty buffer means no name.
int pmTakeProjectName(char* buf) {
    buf[0] = 0;
    const HWND h = pmFindPmWindow();
    if (!h) return 0;
    if (g_kind == 2) {
        char text[MAX_PATH] = "";
        addonAskProjectPath(text);
        text[sizeof text - 1] = 0;
        std::strcpy(buf, text);
    } else if (SendMessageA(h, PM_WM_PRJNAMEREADY, 0, 0)) {
        pmReadProjectName(buf, MAX_PATH);
    }
    return buf[0] ? 1 : 0;
}

int pmIsTrustedSender() {
    const DWORD from = MvxMessageSender();
    // A sender of 0 is this process itself.
    if (!from) return 1;
    const HWND h = pmFindPmWindow();
    DWORD pid = 0;
    return h && GetWindowThreadProcessId(h, &pid) && pid == from ? 1 : 0;
}

LRESULT pmOnProjectChanged(HWND frame, WPARAM wp) {
    CMvFrmCore* core = frmCore();
    if (!core) return 0;
    // For kind 2 a non-zero wParam does not mean closing, so it goes on to the name below.
    if (wp && g_kind != 2) {
        // The project was closed there.
        if (!frmProjectOpen()) return 0;
        if (msgReport(kSaveProject, nullptr, nullptr, MB_YESNOCANCEL) == IDYES) prjSaveCurrent();
        runResetDebugger(1);
        core->SetPrjPath("");
        utlClearProjectName();
        ::SendMessageA(frame, WM_FR_PRJNAME, 0, 0);
        return 0;
    }
    if (pmLinkHasClients()) msgReport(kOtherManager, nullptr, nullptr, MB_OK);
    char name[MAX_PATH];
    if (!pmTakeProjectName(name)) return 0;
    char current[MAX_PATH] = "";
    // The frame's path stands in when no project name is set, so the comparison below has
    // something to compare.
    if (!utlGetProjectName(current) && core->HasPrjPath())
        std::snprintf(current, sizeof current, "%s", static_cast<const char*>(core->GetPrjPath()));
    const bool open = frmProjectOpen() != 0;
    char settings[MAX_PATH] = "";
    if (prjGetSettingsPathOf(name, settings, 0) != 0) {
        msgReport(UTL_NAME_TOO_LONG, name, nullptr, MB_OK);
        return 0;
    }
    // For another project on the same device, a failed header check leaves the current project
    // open.
    if (open && strcasecmp(name, current) != 0 && prjDeviceEquals(name, current) == 1 &&
        !prjCheckHeader(settings, 1))
        return 0;
    char session[257] = "", chip[257] = "";
    if (open && utlFileExists(settings) && confProjectChipDiffers(session, chip, settings)) {
        if (msgReport(kCpuChanged, nullptr, nullptr, MB_YESNO) == IDYES) {
            // The decision is set before the close is posted, as WM_CLOSE is handled only after
            // this function returns.
            appSetForcedExitDecision(7);
            ::PostMessageA(frame, WM_CLOSE, 0, 0);
        }
        return 0;
    }
    prjOpenFile(frame, name, 0, 0);
    core->SetPrjPath(name);
    return 0;
}

LRESULT pmOnDownload(HWND frame, WPARAM wp, LPARAM lp) {
    // wParam is a global atom naming the path: the sender's memory is its own.
    char path[MAX_PATH] = "";
    // String atoms lie in 0xC000 to 0xFFFF; smaller values are plain integers. The atom is not
    // deleted here, as it belongs to the sender.
    if (wp < 0xC000 || wp > 0xFFFF || !GlobalGetAtomNameA(ATOM(wp), path, sizeof path)) return 0;
    return downloadModule(frame, path, lp);
}

LRESULT pmOnReset(HWND frame, LPARAM lp) {
    const auto bits = uint32_t(lp);
    // Without bit 2 this only resets, and bits 0 and 1 may both apply. With it the load module
    // named in the shared block is downloaded.
    if (!(bits & 4)) {
        if (bits & 1) runResetDebugger(4);
        if (bits & 2) runResetDebugger(2);
        return 1;
    }
    char path[MAX_PATH] = "";
    if (!pmReadLoadModuleName(path, sizeof path)) return 0;
    // Bit 31 makes downloadModule obey bits 0 and 1: 5 becomes 0x80000005, which resets the
    // symbols but not the CPU.
    return downloadModule(frame, path, LPARAM(int32_t(bits | 0x80000000u)));
}

void pmEditSource() {
    CMvFrmCore* core = frmCore();
    int kind = 0;
    CMdiWndBase* child = core ? core->GetActiveChild(&kind) : nullptr;
    CMdiViewBase* view = child ? child->GetViewObject() : nullptr;
    const char* file = view ? view->GetSourceFile() : nullptr;
    if (kind != MDI_KIND_SOURCE || !file || !*file) return;
    long line = 1;
    VcCaretCell cell{};
    if (HWND grid = ::GetDlgItem(view->m_hWnd, 113);
        grid && ::SendMessageA(grid, VCM_GETCARET, 0, LPARAM(&cell)) == 0 && cell.row >= 0)
        line = long(cell.row) + 1;
    const HWND pm = pmFindPmWindow();
    if (!pm || !IsWindow(pm)) return;
    if (IsIconic(pm)) ShowWindow(pm, SW_RESTORE);
    SetForegroundWindow(pm);
    if (g_kind == 2) {
        char text[MAX_PATH + 24];
        std::snprintf(text, sizeof text, "%s %ld", file, line);
        addonBroadcast(WM_FR_ADDONEDITSRC, WPARAM(text), 0);
        return;
    }
    // A pointer would mean nothing in the other process, so the path travels as a global atom.
    const ATOM atom = GlobalAddAtomA(file);
    if (!atom) return;
    SendMessageA(pm, PM_WM_EDITSOURCE, WPARAM(atom), LPARAM(line));
    // SendMessageA returns only after the receiver has handled the message, so the atom is no
    // longer needed; with a posted message this would be too early.
    GlobalDeleteAtom(atom);
}
