// The recent-files list in the per-user profile and its File-menu items,
// the Tools submenu, opening a project, and the device and chip readers.
#include "prjrecent.h"

#include "fdlg_model.h"
#include "prjfile.h"
#include "prjheader.h"
#include "prjkeys.h"
#include "prjtext.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/pmlink.h"
#include "config/conftarget.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"
#include "session/connect.h"
#include "session/run.h"
#include "session/runstart.h"
#include "util/utl.h"

#include <dbgopt.h>

#include <dirent.h>
#include <cctype>
#include <cstdlib>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

enum : int {
    S_LOAD_FILE = 3300, T_FILTER = 3314, T_BANK = 3325, T_FILE = 3315, T_OFFSET = 3316,
    T_OBJECT = 3317, T_SYMBOL = 3318, T_ERASE = 3324, T_SYMRESET = 3322, T_CPURESET = 3323,
    K_EXT_MODE = 3275, S_INI_EXT = 5205,
};
enum : int {
    M_FILE_NOT_FOUND = 0xF101, M_SAVE_PROJECT = 0xF600, M_NEW_PROJECT = 0xF700,
    M_OTHER_CHIP = 0xF108,
};

// Kind, name's string id.
const int kKindNames[][2] = {{0, 2950}, {3, 2951}, {4, 2952}, {5, 2953}, {6, 2954},
                             {7, 2957}, {8, 2958}, {9, 2955}, {10, 2956}};

// Together with the -1 below this makes the first mruBuildMenu call fill the menu.
bool g_changed = true;
int g_lastRunning = -1;

std::string kindName(int kind) {
    for (const auto& k : kKindNames)
        if (k[0] == kind) return prjRes(k[1]);
    // A kind outside the table gets this fixed text. On reading, an entry whose stored name
    // kindOfName cannot find counts as free.
    return "Unkown";
}

// -1 for a name that is none of the kinds'.
int kindOfName(const char* name) {
    for (const auto& k : kKindNames)
        if (strcasecmp(prjRes(k[1]).c_str(), name) == 0) return k[0];
    return -1;
}

// Key N of an indexed template ("File^0=^1" gives "File1").
std::string keyN(int tmplId, int n) {
    char key[PRJ_TEXT_MAX];
    prjKeyOfTemplate(prjRes(tmplId).c_str(), key);
    std::string k(key);
    const size_t at = k.find("^0");
    if (at != std::string::npos) k.replace(at, 2, std::to_string(n));
    while (!k.empty() && k.back() == ' ')
        k.pop_back();
    return k;
}

// The context holds three buffers of PRJ_TEXT_MAX bytes, over 13000 bytes together, so it lives on
// the heap. make_unique zeroes it; the path stays empty because the per-user profile does not use
// it.
std::unique_ptr<prjKeyCtx> profileCtx() {
    auto ctx = std::make_unique<prjKeyCtx>();
    prjSetSection(ctx.get(), S_LOAD_FILE);
    return ctx;
}

std::string readN(prjKeyCtx* ctx, int tmplId, int n, int size) {
    // The key is put straight into the context, where it goes before any template id. SIZE counts
    // characters without the terminator.
    std::snprintf(ctx->key, sizeof ctx->key, "%s", keyN(tmplId, n).c_str());
    std::vector<char> buf(size_t(size) + 1);
    prjAppGetValue(ctx, buf.data(), size + 1);
    return buf.data();
}

// A null VALUE removes the key, which is how mruSaveList clears a slot.
int writeN(prjKeyCtx* ctx, int tmplId, int n, const char* value) {
    std::snprintf(ctx->key, sizeof ctx->key, "%s", keyN(tmplId, n).c_str());
    return prjAppPutValue(ctx, value);
}

bool on(const std::string& v) {
    return v == prjRes(PRJS_ON);
}

void readEntry(prjKeyCtx* ctx, int n, mruEntry* e) {
    *e = mruEntry{};
    const std::string path = readN(ctx, T_FILE, n, 260);
    if (path.empty()) return;
    // The kind is checked before the path is stored: an empty path is the mark of a free slot, so
    // a rejected entry must not have one.
    const int kind = kindOfName(readN(ctx, T_FILTER, n, 300).c_str());
    if (kind < 0) return; // an unusable entry counts as free
    std::snprintf(e->path, sizeof e->path, "%s", path.c_str());
    e->kind = kind;
    e->bank = on(readN(ctx, T_BANK, n, 260));
    // The resets start as 1 and only a stored "OFF" clears them. A kind 0 entry ends here, and its
    // offset and load flags stay 0.
    e->symbolReset = e->cpuReset = 1;
    if (kind == 0) return;
    const std::string offset = readN(ctx, T_OFFSET, n, 260);
    uint32_t value = 0;
    // The offset is taken only when fdlgCheckRangeText returns 0; otherwise it stays 0 and the
    // entry is still used.
    if (!offset.empty() && fdlgCheckRangeText(offset.c_str(), &value) == 0) e->offset = value;
    e->object = on(readN(ctx, T_OBJECT, n, 260));
    e->symbol = on(readN(ctx, T_SYMBOL, n, 260));
    if (appIsOcdBoard()) e->erase = on(readN(ctx, T_ERASE, n, 260));
    // A missing reset key reads 1, a stored "OFF" 0.
    const std::string off = prjRes(PRJS_OFF);
    if (readN(ctx, T_SYMRESET, n, 260) == off) e->symbolReset = 0;
    if (readN(ctx, T_CPURESET, n, 260) == off) e->cpuReset = 0;
}

// Runs parallel to the values array in writeEntry: a new key needs its value at the same position
// there. mruSaveList walks the same table to delete a slot, so a key left out here would stay
// behind in the profile.
const int kEntryKeys[] = {T_FILTER, T_BANK, T_FILE, T_OFFSET, T_OBJECT,
                          T_SYMBOL, T_ERASE, T_SYMRESET, T_CPURESET};

void writeEntry(prjKeyCtx* ctx, int n, const mruEntry& e) {
    char offset[16];
    // Written with the prefix, 4096 as "0x1000"; readEntry gives the text to fdlgCheckRangeText.
    std::snprintf(offset, sizeof offset, "0x%lX", static_cast<unsigned long>(e.offset));
    auto onOff = [](int f) { return prjRes(f ? PRJS_ON : PRJS_OFF); };
    const std::string values[] = {kindName(e.kind), onOff(e.bank),   e.path,
                                  offset,           onOff(e.object), onOff(e.symbol),
                                  onOff(e.erase),   onOff(e.symbolReset), onOff(e.cpuReset)};
    for (size_t i = 0; i < std::size(kEntryKeys); ++i)
        if (writeN(ctx, kEntryKeys[i], n, values[i].c_str()) != 0) return;
}

int shownCount() {
    // The option may ask for more than the list arrays hold, so it is capped at their size.
    return std::min(optGetRecentCount(), int(MRU_MAX));
}

bool running() {
    int r = 0;
    runGetStateFlags(&r, nullptr, nullptr, nullptr);
    return r != 0;
}

// The popup of BAR that holds command ID (directly), or null.
HMENU popupWith(HMENU bar, UINT id, int* index = nullptr) {
    const int n = GetMenuItemCount(bar);
    for (int i = 0; i < n; ++i) {
        const HMENU sub = GetSubMenu(bar, i);
        if (!sub) continue;
        const int m = GetMenuItemCount(sub);
        for (int j = 0; j < m; ++j)
            if (GetMenuItemID(sub, j) == id) {
                // The position inside the popup, not in the bar. It is left alone when no popup
                // holds the command, so callers test the result first.
                if (index) *index = j;
                return sub;
            }
    }
    return HMENU{};
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The tool scripts' names (without ".tcl"), in name order.
std::vector<std::string> toolScripts() {
    char dir[MAX_PATH] = "";
    utlGetModuleDir(dir);
    // Joined without a separator, so the module folder has to end in a slash.
    const std::string folder = std::string(dir) + "dbgtcl/tools";
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    // A missing folder is no error: there are just no tools.
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The extension matches in any case, "Abc.TCL" gives "Abc", and a file named only ".tcl"
        // is left out.
        if (name.size() > 4 && lower(name.substr(name.size() - 4)) == ".tcl")
            out.push_back(name.substr(0, name.size() - 4));
    }
    closedir(d);
    // readdir promises no order, while the menu's command ids are counted from a name's place in
    // this list.
    std::sort(out.begin(), out.end());
    return out;
}

void tellWindowsLoaded() {
    frmBroadcastWindows(WM_FR_PRJLOADED, 0, 0);
}

std::string projectDevice(const char* file) {
    char device[100] = "";
    GetPrivateProfileStringA("ProjectManager", "Device", "", device, sizeof device, file);
    return device;
}

} // namespace

// LIST must have room for MRU_MAX entries; slot i is stored under the number i + 1.
void mruLoadList(mruEntry* list) {
    auto ctx = profileCtx();
    for (int i = 0; i < MRU_MAX; ++i)
        readEntry(ctx.get(), i + 1, &list[i]);
}

void mruSaveList(const mruEntry* list) {
    auto ctx = profileCtx();
    // Only the entries before the first free slot are kept, and no more than are shown. With 6
    // entries and 4 shown, 1 to 4 are written and the keys of all higher slots are deleted, so old
    // entries cannot come back when the count is raised.
    const int keep = std::min(mruCount(list), shownCount());
    for (int i = 0; i < MRU_MAX; ++i) {
        if (i < keep) {
            writeEntry(ctx.get(), i + 1, list[i]);
            continue;
        }
        for (int id : kEntryKeys)
            writeN(ctx.get(), id, i + 1, nullptr);
    }
    g_changed = true;
}

void mruInsertFront(const mruEntry& entry, mruEntry* list) {
    // ENTRY may be an element of LIST, which the shift below would overwrite, so it is copied
    // first.
    const mruEntry e = entry;
    // FROM is the slot that gets overwritten: the entry with the same path, else the last one.
    // Inserting C into A, B, C gives C, A, B; a new path in a full list pushes out the last entry.
    // Only the path is compared, so the same file with other options replaces its old entry.
    int from = MRU_MAX - 1;
    for (int i = 0; i < MRU_MAX; ++i)
        if (list[i].path[0] && std::strcmp(list[i].path, e.path) == 0) {
            from = i;
            break;
        }
    for (int i = from; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = e;
}

void mruAddEntry(HWND, const char* path) {
    // The zeroed kind marks a project, which mruOpenEntry hands to prjOpenFile rather than
    // downloading it.
    mruEntry e{};
    std::snprintf(e.path, sizeof e.path, "%s", path);
    mruEntry list[MRU_MAX];
    mruLoadList(list);
    mruInsertFront(e, list);
    mruSaveList(list);
}

void mruAddDownload(const char* path, const dnlRequest& req) {
    mruEntry e{};
    std::snprintf(e.path, sizeof e.path, "%s", path);
    // Keeps all the options of the request, so that mruDownload can build the same request again
    // from the entry.
    e.kind = int32_t(req.kind);
    e.bank = int32_t(req.bank);
    e.offset = req.offset;
    e.object = int32_t(req.loadObject);
    e.symbol = int32_t(req.loadSymbols);
    e.erase = int32_t(req.eraseFlash);
    e.symbolReset = int32_t(req.resetSymbols);
    e.cpuReset = int32_t(req.resetCpu);
    mruEntry list[MRU_MAX];
    mruLoadList(list);
    mruInsertFront(e, list);
    mruSaveList(list);
}

// Stops at the first free slot; entries behind a gap are not counted.
int mruCount(const mruEntry* list) {
    int n = 0;
    while (n < MRU_MAX && list[n].path[0])
        ++n;
    return n;
}

void mruSetChanged() {
    g_changed = true;
}

void mruBuildMenu(HWND, HMENU bar) {
    const int run = running() ? 1 : 0;
    // The run state matters as well as the list, because the items are grayed while the program
    // runs.
    if (run == g_lastRunning && !g_changed) return;
    int exitAt = 0;
    const HMENU file = popupWith(bar, ID_APP_EXIT, &exitAt);
    if (!file) return;
    // Everything below the Exit item belongs to this list and is removed, the old separator too.
    // The position stays the same because the later items move up.
    while (GetMenuItemCount(file) > exitAt + 1)
        DeleteMenu(file, UINT(exitAt + 1), MF_BYPOSITION);
    mruEntry list[MRU_MAX];
    mruLoadList(list);
    const int n = std::min(mruCount(list), shownCount());
    if (n > 0) {
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        CMvFrmCore* core = frmCore();
        const bool gray = run || (core && core->HasPrjPath());
        for (int i = 0; i < n; ++i) {
            // The access digit is the place modulo 10: the first item has 1, the tenth 0. The
            // command id counts from 0 and mruOpenEntry uses it as the index into the list it
            // loads again, so both must see the same order.
            const std::string text = "&" + std::to_string((i + 1) % 10) + " " + list[i].path;
            AppendMenuA(file, MF_STRING | (gray ? MF_GRAYED : 0), UINT_PTR(MRU_FIRST_CMD + i),
                        text.c_str());
        }
    }
    // The popup is made from the menu's data as it opens: the bar itself,
    // whose items did not change, is not drawn again under the opening popup.
    g_changed = false;
    g_lastRunning = run;
}

void toolsBuildMenu(HWND, HMENU bar) {
    appStartOptions o;
    appGetStartOptions(1, &o);
    if (!o.tcl) return;
    int consoleAt = 0;
    const HMENU browse = popupWith(bar, ID_BROWSE_CONSOLE, &consoleAt);
    if (!browse) return;
    // The submenu is found by its place, directly behind the console item; moving either in the
    // menu resource breaks this.
    const HMENU tools = GetSubMenu(browse, consoleAt + 1);
    if (!tools) return;
    while (GetMenuItemCount(tools) > 0)
        DeleteMenu(tools, 0, MF_BYPOSITION);
    const std::vector<std::string> names = toolScripts();
    for (size_t i = 0; i < names.size() && i < TOOLS_MAX; ++i) {
        // The digits start at 0 here, unlike in the recent-files list, and repeat from the
        // eleventh script on.
        const std::string text = "&" + std::to_string(i % 10) + " " + names[i];
        AppendMenuA(tools, MF_STRING, UINT_PTR(TOOLS_FIRST_CMD + int(i)), text.c_str());
    }
}

void mruOpenEntry(HWND frame, UINT id) {
    // The id becomes an array index below, so ids outside the list's range are turned away first.
    if (id < UINT(MRU_FIRST_CMD) || id >= UINT(MRU_FIRST_CMD + MRU_MAX)) return;
    mruEntry list[MRU_MAX];
    mruLoadList(list);
    const mruEntry e = list[id - MRU_FIRST_CMD];
    if (!e.path[0]) return;
    if (!utlFileExists(e.path)) {
        msgReport(M_FILE_NOT_FOUND, nullptr, nullptr, MB_OK);
        return;
    }
    // Kind 0 is a project: the user may still be asked to save the open one, but when the settings
    // file does not exist the load files are cleared without a question. The other kinds are
    // downloaded.
    if (e.kind == 0)
        prjOpenFile(frame, e.path, 0, 0);
    else
        mruDownload(frame, e);
}

int mruDownload(HWND, const mruEntry& e) {
    dnlRequest r;
    r.kind = uint32_t(e.kind);
    r.bank = uint32_t(e.bank);
    r.offset = e.offset;
    r.loadObject = uint32_t(e.object);
    r.loadSymbols = uint32_t(e.symbol);
    r.eraseFlash = uint32_t(e.erase);
    r.resetSymbols = uint32_t(e.symbolReset);
    r.resetCpu = uint32_t(e.cpuReset);
    // The busy and idle notices enclose the download, so an early return between them would leave
    // the project manager waiting.
    pmNotify(PM_NOTIFY_BUSY);
    const int done = dnlDownloadFile(e.path, r, 0);
    pmNotify(PM_NOTIFY_IDLE);
    return done;
}

int prjOpenFile(HWND frame, const char* path, int noSaveQuery, int askNew) {
    runClearStepCache();
    char settings[MAX_PATH] = "";
    // The settings file of PATH itself, whatever project is open now.
    if (prjGetSettingsPathOf(path, settings, 0) != 0) {
        msgReport(UTL_NAME_TOO_LONG, path, nullptr, MB_OK);
        return -1;
    }
    if (!utlFileExists(settings)) {
        // Without ASKNEW the load files are cleared unasked, with it only on Yes. No does not
        // cancel: the project is opened under its name and keeps the present load files.
        if (!askNew || msgReport(M_NEW_PROJECT, nullptr, nullptr, MB_YESNO) == IDYES)
            utlClearLoadFiles();
        utlSetProjectName(path);
        ::SendMessageA(frame, WM_FR_PRJNAME, 0, LPARAM(path));
        tellWindowsLoaded();
        return 0;
    }
    // The header and the chip are checked before the save question and the reset, so a refused
    // project leaves the open one loaded.
    if (!prjCheckHeader(settings, 1)) return -1;
    char session[257] = "", chip[257] = "";
    if (confProjectChipDiffers(session, chip, settings) &&
        msgReport(M_OTHER_CHIP, session, chip, MB_YESNO) != IDYES)
        return -1;
    // Has to come before the reset, while the open project's state is still there to be saved.
    // SendMessage returns only when the save command has been handled.
    if (utlHasProjectName() && !noSaveQuery) {
        const int answer = msgReport(M_SAVE_PROJECT, nullptr, nullptr, MB_YESNOCANCEL);
        if (answer == IDCANCEL) return -1;
        if (answer == IDYES) ::SendMessageA(frame, WM_COMMAND, ID_PROJECT_SAVE, 0);
    }
    runResetDebugger(1);
    // The project manager hears that the GUI is busy while the project loads;
    // its tool-window request (a word without argument) clears the flag.
    uint32_t twWord = 0, twArg = 0;
    // The flag goes to prjLoadAll as LOADFILES: a non-zero word with argument 0 gives 0, all else
    // gives 1.
    const int flag = pmReadToolWindowInfo(&twWord, &twArg) && twWord != 0 && twArg == 0 ? 0 : 1;
    pmNotify(PM_NOTIFY_BUSY);
    const int rc = prjLoadAll(frame, path, flag);
    pmNotify(PM_NOTIFY_IDLE);
    if (rc) {
        // After a failed load no project counts as open. 0xFFFF, the developer dump, clears the
        // name as well but shows no message.
        utlClearProjectName();
        if (rc != 0xFFFF) msgReport(rc, path, nullptr, MB_OK);
    } else {
        ::SendMessageA(frame, WM_FR_PRJNAME, 0, LPARAM(path));
    }
    // The windows are told after a failed load too, since the reset has already changed what they
    // show.
    tellWindowsLoaded();
    return rc;
}

int envGetIniPath(char* out) {
    std::string name = prjRes(32765);
    // Only the first word of the string names the file: "Abc Def" leaves "Abc", to which the
    // extension is added.
    const size_t blank = name.find(' ');
    if (blank != std::string::npos) name.erase(blank);
    name += prjRes(S_INI_EXT);
    char path[MAX_PATH] = "";
    std::snprintf(path, sizeof path, "%s", name.c_str());
    // PATH is completed in place. On failure OUT is an empty text; otherwise it must have room for
    // MAX_PATH bytes.
    if (pathWinDir(path) != 0) {
        out[0] = 0;
        return UTL_NAME_TOO_LONG;
    }
    std::strcpy(out, path);
    return 0;
}

int16_t optAccessExtMode(int16_t mode, const char* project) {
    auto* info = static_cast<confTargetInfo*>(guiLocalLock(confGetTargetInfo()));
    // Without the target information nothing can be read or stored, and MODE comes back as it was
    // given. Past this point the block is locked, so every way out has to reach the unlock at the
    // end.
    if (!info) return mode;
    if (project) {
        // The mode's key has no name in the resources: it reads 0 then.
        char settings[MAX_PATH] = "", value[9] = "";
        const std::string key = prjRes(K_EXT_MODE);
        if (!key.empty() && prjGetSettingsPath(project, settings, 0) == 0)
            GetPrivateProfileStringA("Extended Option", key.c_str(), "", value, sizeof value,
                                     settings);
        const int v = std::atoi(value);
        // A missing value or one outside 1 to 3 becomes mode 1.
        info->extMode = uint8_t(v >= 1 && v <= 3 ? v : 1);
    }
    // The project's mode is read first, so MODE overrides it: with 2 in the settings file, mode 0
    // returns 2, while mode 3 stores and returns 3. A mode outside 0 to 3 is returned without
    // being stored.
    int16_t r = mode;
    if (mode == 0)
        r = info->extMode;
    else if (mode >= 1 && mode <= 3)
        info->extMode = uint8_t(mode);
    guiLocalUnlock(confGetTargetInfo());
    return r;
}

// 0 when the devices are the same apart from case, 1 when they differ, 2 when either file names
// none.
int prjDeviceEquals(const char* fileA, const char* fileB) {
    const std::string a = projectDevice(fileA), b = projectDevice(fileB);
    if (a.empty() || b.empty()) return 2;
    return strcasecmp(a.c_str(), b.c_str()) == 0 ? 0 : 1;
}

// The results are as in prjDeviceEquals, with 3 for a settings file without a chip. The project is
// looked at first, so when both names are missing the result is 2.
int prjDeviceMatchesChip(const char* project, const char* settings) {
    const std::string device = projectDevice(project);
    if (device.empty()) return 2;
    char chip[257] = "";
    GetPrivateProfileStringA("Configuration", "Chip", "", chip, sizeof chip, settings);
    if (!chip[0]) return 3;
    return strcasecmp(device.c_str(), chip) == 0 ? 0 : 1;
}

int prjCopyDeviceToConfig(const char* project, const char* settings) {
    const std::string device = projectDevice(project);
    // A project without a device is no error: the settings file keeps its chip.
    if (device.empty()) return 0;
    return appRewriteSettingsChip(settings, device.c_str());
}
