// The settings file's section table, the project load and the project
// save.
#include "prjfile.h"

#include "dl_project.h"
#include "flashopt.h"
#include "maskopt.h"
#include "prjheader.h"
#include "prjrecent.h"
#include "pseudoemu.h"
#include "rrmset.h"
#include "ioport.h"

#include "app/about.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/mainlayout.h"
#include "config/confsettings.h"
#include "session/rstdlg.h"
#include "session/run.h"
#include "msg/msgreport.h"
#include "util/utl.h"

#include <ccv_window.h>
#include <dbgopt.h>
#include <dcl.h>
#include <evt_settings.h>
#include <extopt.h>
#include <lv_view.h>
#include <rg_project.h>
#include <sk_view.h>
#include <sf_project.h>
#include <src_project.h>
#include <das_frame.h>
#include <mm_project.h>
#include <mm_rangeop.h>
#include <mm_search.h>
#include <swb_project.h>
#include <trc_project.h>
#include <va_persist.h>
#include <sym_dlg.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Saves and loads a project's settings file through one table, kTable, whose rows pair a section's
// writer with its reader. prjSaveAll runs the writers in table order into a temporary file and
// renames it over the settings file once they have succeeded, so a failing writer leaves the old
// settings in place. prjLoadAll runs the readers by loadRank instead, and tells the frame part of
// the way through that the project is loaded. The readers share one context holding the file's
// path, and the layout reader leaves its record in g_layout for use after the last reader.
enum : int { S_PROJECT_ID = 3000, T_VER = 4258, T_TARGET = 4259, S_LOAD_FILE = 3300 };
enum : int { E_WRITE = 0xF100, E_NOT_FOUND = 0xF101, E_DUMP = 0xFFFF };

int writeLoadFile(prjKeyCtx* ctx) {
    prjSetSection(ctx, S_LOAD_FILE);
    const int rc = dlWriteLoadFileSection(ctx);
    // The section is closed after a failure too, which is why the result is kept first.
    prjEndSection(ctx);
    return rc;
}

// What the layout read asks of the children once all is loaded.
prjLayoutRec g_layout;

int writeLayout(prjKeyCtx* ctx) {
    CMvFrmCore* core = frmCore();
    // Without a frame the layout is saved as not zoomed.
    return prjSaveLayout(ctx, core ? core->IsActiveChildZoomed() : 0);
}

int readLayout(prjKeyCtx* ctx, int) {
    // The record outlives this call: prjLoadAll clears it before the readers start and maximizes
    // the active child from it at the end.
    return prjLoadLayout(appMainWnd(), ctx, &g_layout);
}

// The event sections; their failure is told only while load modules load too.
int readEvents(prjKeyCtx* ctx, int loadFiles) {
    const int rc = dbEvtLoadAll(appMainWnd(), ctx, 1);
    if (rc && loadFiles == 1) msgReport(rc, nullptr, nullptr, MB_OK);
    return rc;
}

int readLoadFile(prjKeyCtx* ctx, int loadFiles) {
    // Any nonzero value loads the files, whereas readEvents reports its errors for exactly 1. A
    // value of 2 would therefore load them but keep event errors silent.
    if (!loadFiles) return 0;
    prjSetReadSection(ctx, S_LOAD_FILE);
    return dlReadLoadFileSection(ctx);
}

// Save steps as the table numbers them; load ranks in the loader's order
// (1 consoles, 2 configuration, 3 layout, 4 extended option, 5 coverage,
// 7 debugger option, 8 SFR pre-read, 9 load file, 10 view file, 11 source,
// 12 disassembly, 13 memory, 14 stack, 15 I/O ports, 16 SFR, 17 local
// variables, 18 trace, 19 events, 20 registers, 21 watch, 22 software
// breaks, 23 reset, 24 symbol, 25 about, 26 mask option, 27 RRM, 28 flash
// option, 29 pseudo emulation). Each window or dialog adds its row here.
const prjSectionRow kTable[] = {
    {2, "Configuration, Mapping", 2, confSaveProjectConfig,
     [](prjKeyCtx* c, int) { return confLoadProjectConfig(c); }},
    {3, "Main", 3, writeLayout, readLayout},
    {4, "Load File", 9, writeLoadFile, readLoadFile},
    {5, "View File", 10, fdlgWriteViewFileSection,
     [](prjKeyCtx* c, int) { return fdlgReadViewFileSection(c); }},
    {6, "Debugger Option", 7, optSaveSettings,
     [](prjKeyCtx* c, int) { return optLoadSettings(c); }},
    {7, "Source", 11, srcSaveProject, [](prjKeyCtx* c, int) { return srcLoadProject(c); }},
    {8, "Assemble", 12, dasSaveProject, [](prjKeyCtx* c, int) { return dasLoadProject(c); }},
    {9, "Memory", 13, mmPrjSave, [](prjKeyCtx* c, int) { return mmPrjLoad(c); }},
    {9, "Memory Search", 13, mmSaveSearchProject,
     [](prjKeyCtx* c, int) { return mmLoadSearchProject(c); }},
    {9, "Memory fill", 13, mmSaveFillProject, [](prjKeyCtx* c, int) { return mmLoadFillProject(c); }},
    {9, "Memory copy", 13, mmSaveCopyProject, [](prjKeyCtx* c, int) { return mmLoadCopyProject(c); }},
    {9, "Memory compare", 13, mmSaveCompareProject,
     [](prjKeyCtx* c, int) { return mmLoadCompareProject(c); }},
    {10, "I/O Port", 15, ioSaveProject, [](prjKeyCtx* c, int) { return ioLoadProject(c); }},
    {11, "Stack", 14, skSaveSettings, [](prjKeyCtx* c, int) { return skLoadSettings(c); }},
    {12, "Sfr", 8, [](prjKeyCtx*) { return 0; }, [](prjKeyCtx* c, int) { return sfrPreloadProject(c); }},
    {12, "Sfr", 16, sfrSaveProject, [](prjKeyCtx* c, int) { return sfrLoadProject(c, 1); }},
    {13, "Local Variable", 17, lvSaveSettings,
     [](prjKeyCtx* c, int) { return lvLoadSettings(c); }},
    {14, "Trace View", 18, trcSaveProject, [](prjKeyCtx* c, int) { return trcLoadProject(c); }},
    {15, "Register", 20, rgSaveSettings, [](prjKeyCtx* c, int) { return rgLoadSettings(c); }},
    {16,
     "Event Manager, Event Set, Event Link, Break, Dmm, Snap, Stub, Timer, "
     "Timer Monitor, Trace",
     19, [](prjKeyCtx* c) { return dbEvtSaveAll(appMainWnd(), c); }, readEvents},
    {17, "Variable, Quick Watch", 21, wchSaveProject,
     [](prjKeyCtx* c, int) { return wchLoadProject(c, 1); }},
    {18, "Software Break", 22, dbSwbSaveProject,
     [](prjKeyCtx* c, int) { return dbSwbLoadProject(c); }},
    {19, "Code Coverage", 5, ccvSaveProject, [](prjKeyCtx* c, int) { return ccvLoadProject(c); }},
    {20, "Reset", 23, rstSaveProject, [](prjKeyCtx* c, int) { return rstLoadProject(c); }},
    {21, "Symbol", 24, symSaveProject, [](prjKeyCtx* c, int) { return symLoadProject(c); }},
    {22, "Extended Option", 4, [](prjKeyCtx* c) { return optSaveExtOption(c->path); },
     [](prjKeyCtx* c, int) { return optLoadExtOption(c->path); }},
    {23, "About", 25, [](prjKeyCtx* c) { return prjWriteAboutVersion(c->path); },
     [](prjKeyCtx* c, int) { return prjReadAboutVersion(c, c->path); }},
    {28, "Console, ExtWin", 1, dclSaveConsoles,
     [](prjKeyCtx* c, int) { return dclLoadConsoles(c); }},
    {24, "Mask Option", 26, maskSaveProject, [](prjKeyCtx* c, int) { return maskLoadProject(c); }},
    {25, "RRM Setting", 27, rrmSaveProject, [](prjKeyCtx* c, int) { return rrmLoadProject(c); }},
    {26, "Flash Option", 28, flashSaveProject,
     [](prjKeyCtx* c, int) { return flashLoadProject(c); }},
    {27, "Pseudo Emulation", 29, pemSaveProject, [](prjKeyCtx* c, int) { return pemLoadProject(c); }},
};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// 1 when PATH exists and may not be written.
bool readOnly(const char* path) {
    return access(path, F_OK) == 0 && access(path, W_OK) != 0;
}

// A new, empty file beside SETTINGS, made only for this save; empty when
// none can be made. It gets the settings file's mode (a new one the
// user's default).
std::string makeTempBeside(const std::string& settings) {
    const size_t slash = settings.rfind('/');
    const std::string base = slash == std::string::npos ? settings : settings.substr(slash + 1);
    // For "/p/a.ini" the pattern is "/p/.a.ini.XXXXXX". The file has to lie in the same folder
    // because rename cannot move a file from one file system to another.
    std::string tmpl = folderOf(settings) + "." + base + ".XXXXXX";
    // mkstemp overwrites the six X in the string's own buffer, so tmpl afterwards holds the real
    // name. The file is created for the owner alone, hence the mode set below.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return {};
    struct stat st{};
    mode_t mode;
    if (stat(settings.c_str(), &st) == 0) {
        // Keeps the permission bits and drops the file type: 0100640 becomes 0640.
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read this way only by setting another, so it is put back at once; it
        // belongs to the whole process.
        const mode_t mask = umask(0);
        umask(mask);
        // With a mask of 022 this gives 0644.
        mode = 0666 & ~mask;
    }
    const bool ok = fchmod(fd, mode) == 0;
    close(fd);
    // Without the right mode the file is given up, and the empty name makes the caller report
    // E_WRITE.
    if (!ok) {
        unlink(tmpl.c_str());
        return {};
    }
    return tmpl;
}

// The file and the profile layer's lock beside it.
void removeTemp(const std::string& path) {
    // After a successful rename nothing is left under this name, so the call fails without effect
    // and the lock file is what gets removed. After a failed save both go.
    unlink(path.c_str());
    unlink((path + ".lock").c_str());
}

// The project file P's two keys: the settings file relative to P, and the
// debugger's path unless one is there.
void writeProjectKeys(const char* p, const char* settings) {
    char folder[MAX_PATH] = "", rel[MAX_PATH] = "";
    utlSplitPath(p, folder, nullptr);
    // When no relative path can be formed, the settings path is stored as it was given.
    const char* file = utlMakeRelPath(rel, folder, settings) == 0 ? rel : settings;
    WritePrivateProfileStringA(prjGetOptionSection().c_str(), "File", file, p);
    char dbg[MAX_PATH + 1] = "";
    GetPrivateProfileStringA("Tools", "Debugger", "", dbg, sizeof dbg, p);
    // A debugger path already in the project file is kept, whatever program is running now.
    if (dbg[0]) return;
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    WritePrivateProfileStringA("Tools", "Debugger", self, p);
}

// Shows the wait cursor for the life of the object, so every return from the enclosing function
// brings the old cursor back.
struct Cursor {
    HCURSOR old;
    Cursor() : old(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~Cursor() { SetCursor(old); }
};

} // namespace

const prjSectionRow* prjSectionTable(int* count) {
    // The count is optional. The rows are static and in save order; the caller must not free them.
    if (count) *count = int(std::size(kTable));
    return kTable;
}

int prjLoadAll(HWND frame, const char* project, int loadFiles) {
    utlSetProjectName(project);
    // Comes before the project's script runs, so that hooks the script sets up are not removed
    // again.
    dclRemoveHooks();
    char tcl[MAX_PATH] = "";
    // The script is optional and shares the project's name, with the extension .tcl. It runs
    // before the settings file is looked for, so its effects remain even if the load then ends
    // with E_NOT_FOUND.
    if (utlReplaceExt(tcl, project, ".tcl") == 0 && utlFileExists(tcl)) dclSourceFile(tcl);
    char settings[MAX_PATH] = "";
    if (prjGetSettingsPath(project, settings, 0) != 0) return E_NOT_FOUND;
    // Opened just to prove that the file can be read; the readers get its path, not this handle.
    if (FILE* f = std::fopen(settings, "r"))
        std::fclose(f);
    else
        return E_NOT_FOUND;
    int rc = 0;
    {
        dnlWaitCursor wait;
        // Runs ahead of the whole table. E_DUMP alone ends the load, before the frame is told and
        // before the project enters the recent list; other results are passed over.
        if (optPreloadExtOption(settings) == E_DUMP) return E_DUMP;
        auto ctx = std::make_unique<prjKeyCtx>();
        std::snprintf(ctx->path, sizeof ctx->path, "%s", settings);
        std::vector<const prjSectionRow*> rows;
        // Pointers are sorted rather than rows, which leaves the table itself in the order that
        // saving relies on.
        for (const prjSectionRow& r : kTable)
            rows.push_back(&r);
        // Stability matters for equal ranks: the five memory rows all have rank 13 and keep their
        // table order.
        std::stable_sort(rows.begin(), rows.end(), [](const prjSectionRow* a, const prjSectionRow* b) {
            return a->loadRank < b->loadRank;
        });
        bool told = false;
        // Clears what an earlier project left, so its maximized state cannot carry over if this
        // layout is not read.
        g_layout = prjLayoutRec{};
        for (const prjSectionRow* r : rows) {
            // The message goes out once, just before the first reader ranked above the limit.
            // SendMessage returns after the frame has handled it, so the later readers start with
            // that work done.
            if (!told && r->loadRank > PRJ_RANK_PRJLOADED) {
                ::SendMessageA(frame, WM_FR_PRJLOADED, 0, 0);
                told = true;
            }
            // The context is shared, so the section and key names of the previous reader are wiped
            // before the next one starts.
            ctx->section[0] = ctx->key[0] = 0;
            r->read(ctx.get(), loadFiles); // the readers' own results are not checked
        }
        // Covers a table in which no row ranks above the limit; the frame is told in either case.
        if (!told) ::SendMessageA(frame, WM_FR_PRJLOADED, 0, 0);
    }
    if (CMvFrmCore* core = frmCore()) {
        // Done after the loop, when the readers have had their chance to open windows. Without a
        // source window the focus stays where it is.
        if (CMdiWndBase* src = core->FindWndOfKind(MDI_KIND_SOURCE); src && src->m_hWnd)
            SetFocus(src->m_hWnd);
        // The active child is looked up after the focus call above, and one that is already zoomed
        // is left alone.
        if (CMdiWndBase* active = core->GetActiveChild();
            g_layout.mdiMax && active && active->m_hWnd && !IsZoomed(active->m_hWnd))
            active->MDIMaximize();
    }
    mruAddEntry(frame, project);
    return rc;
}

// Both messages are handled before any writer runs, as SendMessage waits for the frame. The order
// of the remaining steps decides what a failure leaves behind: a refusal before the project name
// is set changes no file and no name, while a later one clears the name.
int prjSaveAll(HWND frame, const char* project, int saveAs) {
    ::SendMessageA(frame, WM_FR_SAVEPLACEMENT, 0, 0);
    ::SendMessageA(frame, WM_FR_SAVESTATE, 0, 0);
    Cursor cursor;
    char settings[MAX_PATH] = "";
    if (prjGetSettingsPath(project, settings, saveAs) != 0) return UTL_NAME_TOO_LONG;
    // The check is needed because rename asks for write permission on the folder, not on the file
    // it replaces, and would overwrite a read-only settings file. Files that do not exist yet
    // pass, so a first save works.
    if (readOnly(project) || readOnly(settings)) return E_WRITE;
    utlSetProjectName(project);
    const std::string temp = makeTempBeside(settings);
    int rc = temp.empty() ? E_WRITE : 0;
    if (!rc) {
        auto ctx = std::make_unique<prjKeyCtx>();
        // The writers take their target from this path, so they fill the temporary file and not
        // the real settings.
        std::snprintf(ctx->path, sizeof ctx->path, "%s", temp.c_str());
        prjBeginFile(ctx.get(), project);
        // The version and target lines come first in the file, ahead of the table's sections, and
        // their failure skips the whole table.
        prjSetSection(ctx.get(), S_PROJECT_ID);
        rc = prjWriteTmpl(ctx.get(), T_VER, "200");
        if (!rc) rc = prjWriteTmpl(ctx.get(), T_TARGET, prjProgramName().c_str());
        prjEndSection(ctx.get());
        for (const prjSectionRow& r : kTable) {
            // The first error ends the save; later writers are not called and the rename is
            // skipped.
            if (rc) break;
            ctx->section[0] = ctx->key[0] = 0;
            rc = r.write(ctx.get());
        }
        // The old settings file is replaced only by a complete new one.
        if (!rc && std::rename(temp.c_str(), settings) != 0) rc = E_WRITE;
        // Needed on both outcomes, because the lock file keeps the temporary name even after the
        // rename.
        removeTemp(temp);
    }
    if (rc) {
        // Undoes the name set above, so a failed save does not leave this project as the current
        // one.
        utlClearProjectName();
        return rc;
    }
    mruAddEntry(frame, project);
    CMvFrmCore* core = frmCore();
    // The frame's own project path takes precedence; the argument is used when there is no frame
    // or it has no path.
    const CString p = core && core->HasPrjPath() ? core->GetPrjPath() : CString(project);
    // Written last, so the project file is not pointed at new settings until they are in place.
    writeProjectKeys(p, settings);
    return 0;
}
