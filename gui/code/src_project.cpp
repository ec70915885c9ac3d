// The "Source" sections of the project file.
#include "src_project.h"

#include "src_file.h"
#include "src_frame.h"
#include "src_search.h"
#include "src_textdlg.h"
#include "src_view.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "util/envstore.h"
#include "util/hist.h"
#include "util/utl.h"

#include <fdlg_model.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum : UINT { S_SOURCE = 4910, K_MODE = 4924, K_OPTION = 4932, K_SAVESTART = 4946, K_SAVEEND = 4947,
              K_ACCUMULATIVE = 4953 };

// Keeps the first error.
struct FirstError {
    // A failing step doesn't stop the ones after it: each call on the right of += still runs, and
    // only the first nonzero code is kept for the caller.
    int rc = 0;
    FirstError& operator+=(int r) {
        if (!rc && r) rc = r;
        return *this;
    }
};

// The folder DispFile paths are made relative to on save and resolved against on load, so both
// sides must use it. It keeps its closing slash: "/w/demo/a.prj" gives "/w/demo/", and a path
// without a slash gives "./".
std::string projectFolder() {
    CMvFrmCore* core = frmCore();
    const std::string p = core ? std::string(core->GetPrjPath()) : std::string();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

} // namespace

// Fills the window record with defaults, overwrites them with what the frame and the view can
// tell, then writes the keys. A null WND therefore still produces a complete section.
int srcSaveWindow(CWnd* wnd, envStore* store, int number) {
    auto* frame = dynamic_cast<CMdiWndBase*>(wnd);
    CSrView* view = frame ? srcViewOf(frame->m_hWnd) : nullptr;
    envWndInfo info{};
    // 3 means no window, and srcRestoreWindow returns at once on it; it stays unless a live frame
    // replaces it below.
    info.showState = 3;
    info.dispStart = 1;
    if (number == 0) {
        // The Active section takes the remembered placement, not the frame's own, so it has one
        // even when no window is open.
        if (!mdiGetSavedRect(MDI_KIND_SOURCE, &info.rect)) info.rect = RECT{};
    } else if (frame) {
        frame->GetNormalRect(&info.rect);
    }
    if (frame && frame->m_hWnd) {
        info.showState = ::IsIconic(frame->m_hWnd) ? 1 : ::IsZoomed(frame->m_hWnd) ? 2 : 0;
    }
    if (view) {
        const HWND grid = view->Grid(IDC_SRC_TEXT);
        info.dispStart = uint32_t(SendMessageA(grid, VCM_GETTOPROW, 0, 0));
        // The row starts at -1 so that an answer without a caret cell fails the test below and
        // leaves the caret fields at 0.
        VcCaretCell c{-1, 0, 0};
        if (SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0) {
            info.caretLine = c.row;
            info.caretColumn = c.selStart;
        }
    }
    FirstError e;
    e += number == 0 ? envWriteWndInfo(store, S_SOURCE, &info)
                     : envWriteWndInfoIdx(store, S_SOURCE, number, &info);
    e += envWriteKey(store, K_MODE, view && view->DisplayMode() == SRC_MODE_MIX ? "Mix" : "Normal");
    // Stays empty for the Active section, but the key is written all the same; only Static windows
    // are tied to a file.
    char rel[SRC_PATH_MAX * 2 + 1] = "";
    if (number != 0 && view) {
        char path[SRC_PATH_MAX + 1] = "";
        view->GetFileName(path, 1);
        if (path[0]) utlMakeRelPath(rel, projectFolder().c_str(), path);
    }
    e += envWriteNamedKey(store, "DispFile", rel);
    // Histories, search settings and the save range are shared by all source windows, so they go
    // into the Active section alone.
    if (number == 0) {
        srcSearchSettings s{};
        srcLoadSearchSettings(&s);
        e += envSaveHistList(SRC_HIST_ADDR, store, &srcTextHistory());
        e += envSaveHistList(SRC_HIST_DATA, store, &srcSearchTextHistory());
        e += envWriteNumber(store, K_OPTION, uint32_t(srcGetTextChoice()), 10);
        e += envWriteCase(store, s.matchCase);
        e += envWriteDirection(store, s.down);
        e += envSaveHistList(SRC_HIST_FILE, store, &srcSearchFileHistory());
        const fdlgRange* r = fdlgGetKindRange(FDLG_SOURCE);
        e += envWriteSaveRange(store, r ? r->mode : FDLG_RANGE_SHOT);
        e += envWriteKey(store, K_SAVESTART, r ? static_cast<const char*>(r->start) : "");
        e += envWriteKey(store, K_SAVEEND, r ? static_cast<const char*>(r->end) : "");
    }
    // One global switch, written to every section; on load each section sets it again, so the last
    // one read decides.
    e += envWriteOnOff(store, K_ACCUMULATIVE, int16_t(srcGetExecMonAccumulative()));
    e += envEndSection(store);
    return e.rc;
}

int srcSaveProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    CMvFrmCore* core = frmCore();
    int rc = srcSaveWindow(core ? core->FindWndOfKind(MDI_KIND_SOURCE) : nullptr, &store, 0);
    if (rc || !core) return rc;
    CPtrArray all;
    const int n = core->CollectKind(MDI_KIND_SOURCE, all);
    // Counts only the Static windows written, not the loop index. With an Active window first and
    // two Static ones after it, the sections are 1 and 2 without a gap, which matters because
    // srcLoadProject stops at the first missing number.
    int number = 0;
    for (int i = 0; i < n; ++i) {
        auto* w = static_cast<CMdiWndBase*>(all.GetAt(i));
        if (!w || w->GetMode() != MDI_MODE_STATIC) continue;
        if ((rc = srcSaveWindow(w, &store, ++number))) return rc;
    }
    return 0;
}

// Reads a section into REC without creating a window; srcRestoreWindow does that afterwards. For
// number 0 it also puts the shared histories, search settings and save range into effect.
int srcLoadWindow(envStore* store, int number, int staticFlag, srcRestoreRec* rec) {
    envWndInfo info{};
    FirstError e;
    const int placed = number == 0 ? envReadWndInfo(store, S_SOURCE, &info)
                                   : envReadWndInfoIdx(store, S_SOURCE, number, &info);
    e += placed;
    rec->showState = info.showState;
    rec->rect = info.rect;
    rec->dispStart = info.dispStart ? info.dispStart : 1;
    rec->staticWnd = staticFlag;
    // A project without the section keeps the placement there is.
    if (number == 0 && placed == 0) mdiSetSavedRect(MDI_KIND_SOURCE, &info.rect, 1);
    char v[ENV_VALUE_MAX + 1] = "";
    e += envReadKey(store, K_MODE, v);
    rec->mix = strcmp(v, "Mix") == 0;
    // The buffer is reused from key to key; emptying it first keeps the previous key's value from
    // being taken for this one if the read stores nothing.
    v[0] = 0;
    e += envReadNamedKey(store, "DispFile", v);
    rec->dispFile[0] = 0;
    if (v[0]) {
        char abs[SRC_PATH_MAX * 2 + 1] = "";
        utlMakeAbsPath(abs, projectFolder().c_str(), v);
        snprintf(rec->dispFile, sizeof rec->dispFile, "%s", abs);
    }
    if (number == 0) {
        e += envLoadHistList(SRC_HIST_ADDR, store, &srcTextHistory());
        e += envLoadHistList(SRC_HIST_DATA, store, &srcSearchTextHistory());
        uint32_t option = 0;
        e += envReadDec(store, K_OPTION, &option);
        srcSetTextChoice(int(option));
        srcSearchSettings s{};
        // Starts from the settings in force, so fields that this section doesn't store survive the
        // save below.
        srcLoadSearchSettings(&s);
        e += envReadCase(store, &s.matchCase);
        e += envReadDirection(store, &s.down);
        srcSaveSearchSettings(&s);
        e += envLoadHistList(SRC_HIST_FILE, store, &srcSearchFileHistory());
        fdlgRange r;
        // Begins with the present range so that members not read here keep their values.
        if (const fdlgRange* old = fdlgGetKindRange(FDLG_SOURCE)) r = *old;
        v[0] = 0;
        e += envReadKey(store, K_SAVESTART, v);
        r.start = v;
        v[0] = 0;
        e += envReadKey(store, K_SAVEEND, v);
        r.end = v;
        int32_t mode = FDLG_RANGE_SHOT;
        e += envReadSaveRange(store, &mode);
        r.mode = mode;
        fdlgSetKindRange(FDLG_SOURCE, &r);
    }
    int16_t acc = 1;
    v[0] = 0;
    const int rcAcc = envReadKey(store, K_ACCUMULATIVE, v);
    // Accumulative is the default: a key that can't be read gives 1, "ON" gives 1, and any other
    // text gives 0.
    acc = rcAcc != 0 || strcmp(v, "ON") == 0;
    srcSetExecMonAccumulative(acc);
    return e.rc;
}

void srcRestoreWindow(const srcRestoreRec* rec) {
    if (rec->showState == 3) return;
    const HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const HWND frame = srcCreateWindow(rec->staticWnd, rec->dispFile[0] ? rec->dispFile : nullptr,
                                       &rec->rect, rec->showState == 1);
    if (CSrView* view = frame ? srcViewOf(frame) : nullptr) {
        // The line is sent before the jump and the mode change below, so the view already has its
        // file and position when those act on it.
        SendMessageA(view->m_hWnd, WM_SR_SHOWLINE, WPARAM(rec->dispStart),
                     reinterpret_cast<LPARAM>(rec->dispFile));
        // Only the Active window follows the stop PC; a Static one stays at its saved line.
        if (!rec->staticWnd) {
            CMvFrmCore* core = frmCore();
            if (core) srcJumpToAddress(core->GetStopPc(), 1);
        }
        if (rec->mix) {
            view->SetDisplayMode(SRC_MODE_MIX);
            // The mode is set first, since the rebuild has to produce the rows of the mixed
            // display.
            view->Rebuild();
        }
    }
    SetCursor(old);
}

int srcLoadProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    srcRestoreRec rec;
    int rc = srcLoadWindow(&store, 0, 0, &rec);
    // Runs whatever srcLoadWindow returned, so an error in one section doesn't keep the windows
    // from being restored.
    srcRestoreWindow(&rec);
    // The number of Static windows isn't stored: numbers are tried from 1 until a section, or its
    // window key, is missing. With "Source1" and "Source2" present, the loop ends at n = 3.
    for (int n = 1;; ++n) {
        srcRestoreRec r;
        char v[ENV_VALUE_MAX + 1] = "";
        if (envSelectSection(&store, ("Source" + std::to_string(n)).c_str()) != 0 ||
            envReadKey(&store, ENVS_WINDOW, v) != 0)
            break;
        const int one = srcLoadWindow(&store, n, 1, &r);
        if (!rc) rc = one;
        srcRestoreWindow(&r);
    }
    return rc;
}
