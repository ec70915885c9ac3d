// The disassembly frame, the open and jump functions and the "Assemble"
// project sections.
#include "das_frame.h"

#include "das_asm.h"
#include "das_search.h"
#include "das_view.h"
#include "frame_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "util/envstore.h"
#include "util/hist.h"

#include <fdlg_model.h>
#include <mvxdasm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Puts the disassembly view into an MDI child window, opens or reuses such windows to show an
// address, and stores them in the project. Every window is made by dasCreateWindow; the address
// follows as a posted WM_FR_SHOWADDR, which the frame passes on to its view. Saving writes section
// 0 with the shared histories and search settings, then the static windows numbered from 1, and
// loading reads them back in that order.
enum : UINT {
    S_ASSEMBLE = 4911,
    K_SAVESTART = 4946,
    K_SAVEEND = 4947,
    K_FINDSTART = 4948,
    K_FINDEND = 4949
};

CInputHistory& findHistory() {
    return dasFindHistory();
}

CMdiWndBase* activeDisasm() {
    CMvFrmCore* core = frmCore();
    return core ? core->FindWndOfKind(MDI_KIND_DISASM) : nullptr;
}

// Shows the wait cursor for the length of a scope; the destructor puts the former cursor back on
// each way out.
class WaitCursor {
  public:
    WaitCursor() : m_old(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(m_old); }

  private:
    HCURSOR m_old;
};

// Gathers the results of a chain of writes in which every step runs whatever the earlier ones
// returned. Zero leaves rc alone and a nonzero code replaces it, so 0, 5, 0 ends as 5.
struct FirstError {
    int rc = 0;
    FirstError& operator+=(int r) {
        if (r) rc = r;
        return *this;
    }
};

// A hexadecimal address text as the search keeps it ("0x%lX").
std::string hexText(const char* v) {
    // An empty value stays empty instead of turning into "0x0", so an unset bound remains unset;
    // "1f00" becomes "0x1F00".
    if (!v || !v[0]) return std::string();
    char t[24];
    snprintf(t, sizeof t, "0x%lX", strtoul(v, nullptr, 16));
    return t;
}

} // namespace

BEGIN_MESSAGE_MAP(CDaWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_MOVECMD, OnMoveCmdMsg)
ON_MESSAGE(WM_FR_SHOWADDR, OnForwardToView<WM_FR_SHOWADDR>)
ON_MESSAGE(WM_FR_BRKCHANGED, OnForwardToView<WM_FR_BRKCHANGED>)
ON_MESSAGE(WM_FR_COVCLEARED, OnForwardToView<WM_FR_COVCLEARED>)
ON_MESSAGE(WM_FR_COVUPDATE, OnForwardToView<WM_FR_COVUPDATE>)
ON_MESSAGE(WM_FR_SYMLOADED, OnForwardToView<WM_FR_SYMLOADED>)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
END_MESSAGE_MAP()

CDaView* CDaWnd::View() const {
    // Null while there is no view object, or when it is of another class.
    return dynamic_cast<CDaView*>(GetViewObject());
}

int CDaWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    showViewOrClose(*this, new CDaView);
    return 0;
}

void CDaWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    guiSaveDlgPlacement(m_hWnd, DAS_PLACEMENT);
}

void CDaWnd::OnClose() {
    // Saved once more because a window that was only moved gets no WM_SIZE.
    guiSaveDlgPlacement(m_hWnd, DAS_PLACEMENT);
    // Has to come before the base class closes the window, while the view can still answer.
    SendToView(WM_FR_SAVESTATE, 0, 0);
    CMdiWndBase::OnClose();
}

LRESULT CDaWnd::OnMdiActivateMsg(WPARAM wp, LPARAM) {
    // The default MDI handling runs first; WP names the child losing the activation.
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    return r;
}

LRESULT CDaWnd::OnMoveCmdMsg(WPARAM, LPARAM) {
    // Posted, not sent, so this handler has returned before the view starts on the command.
    if (m_viewHwnd) ::PostMessageA(m_viewHwnd, WM_COMMAND, ID_VIEW_MOVE, 0);
    return 0;
}

HWND dasCreateWindow(int staticFlag, uint32_t, const RECT* rect, int minimized) {
    auto* w = new CDaWnd;
    const HWND frame = w->CreateChild(uint16_t(staticFlag ? 1 : 0), rect, minimized);
    if (!frame) {
        // Without a window the object is still ours to delete; callers get a null handle and must
        // test it.
        delete w;
        return HWND();
    }
    w->UpdateTitle(nullptr);
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    return frame;
}

HWND dasOpenWindow(uint32_t address) {
    HWND frame;
    {
        WaitCursor wait;
        // The first window is made with flag 0; once one is found, further ones are made static.
        frame = dasCreateWindow(activeDisasm() ? 1 : 0, address, nullptr, 0);
    }
    // Creation does not take up the address, so it is posted to the finished frame.
    if (frame) ::PostMessageA(frame, WM_FR_SHOWADDR, 0, LPARAM(address));
    return frame;
}

HWND dasShowAddress(uint32_t address, int bringToTop) {
    WaitCursor wait;
    HWND frame;
    if (CMdiWndBase* w = activeDisasm()) {
        ::ShowWindow(w->m_hWnd, ::IsIconic(w->m_hWnd) ? SW_RESTORE : SW_SHOW);
        // Matters only for a window that already exists; a new one is created the same way in
        // either case.
        if (bringToTop)
            if (const HWND client = appMdiClient())
                ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
        frame = w->m_hWnd;
    } else {
        frame = dasCreateWindow(0, address, nullptr, 0);
    }
    if (frame) ::PostMessageA(frame, WM_FR_SHOWADDR, 0, LPARAM(address));
    return frame;
}

HWND dasJumpToAddress(uint32_t address, int bringToTop) {
    return dasShowAddress(address, bringToTop);
}

void dasOpenAt(uint32_t address) {
    dasOpenWindow(address);
}

void dasInitAssembler() {
    dasResetSearchSettings();
    sxadinit();
}

int dasForEachWindow() {
    return 0;
}

int dasResetWindowFlag() {
    return 0;
}

void dasExit() {
    dasMoveHistory().RemoveAll();
    findHistory().RemoveAll();
}

// ---- Project sections ----

static int saveWindow(CMdiWndBase* frame, envStore* store, int number) {
    CDaView* view = frame ? dasViewOf(frame->m_hWnd) : nullptr;
    envWndInfo info{};
    // 3 stands for no window, and restoreWindow skips it; a live frame gives 1 when minimized, 2
    // when maximized and 0 otherwise.
    info.showState = 3;
    if (number == 0) {
        // Section 0 is written even without a window, so its rectangle comes from the one saved
        // for the kind; numbered windows give their own.
        if (!mdiGetSavedRect(MDI_KIND_DISASM, &info.rect)) info.rect = RECT{};
    } else if (frame) {
        frame->GetNormalRect(&info.rect);
    }
    if (frame && frame->m_hWnd)
        info.showState = ::IsIconic(frame->m_hWnd) ? 1 : ::IsZoomed(frame->m_hWnd) ? 2 : 0;
    if (view) {
        const HWND grid = view->Grid(IDC_DAS_TEXT);
        const auto top = int32_t(SendMessageA(grid, VCM_GETTOPROW, 0, 0));
        // The position is kept as an address, not as a row; row 0 or a negative answer is stored
        // as 0.
        info.dispStart = top > 0 ? view->RowToAddress(top) : 0;
        VcCaretCell c{-1, 0, 0};
        if (SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0) {
            info.caretLine = c.row;
            info.caretColumn = c.selStart;
        }
    }
    FirstError e;
    e += number == 0 ? envWriteWndInfo(store, S_ASSEMBLE, &info)
                     : envWriteWndInfoIdx(store, S_ASSEMBLE, number, &info);
    // Histories, search settings and the save range are shared by all windows, so they go out
    // once, with section 0.
    if (number == 0) {
        e += envSaveHistList(DAS_HIST_MOVE, store, &dasMoveHistory());
        e += envSaveHistList(516, store, &findHistory());
        const dasSearchSettings& ds = *dasGetSearchSettings();
        e += envWriteCase(store, ds.matchCase);
        e += envWriteScan(store, ds.scan);
        e += envWriteDirection(store, ds.down);
        e += envWriteKey(store, K_FINDSTART, ds.start);
        e += envWriteKey(store, K_FINDEND, ds.end);
        // May be null when no range was set; the whole range and empty bounds are written then.
        const fdlgRange* r = fdlgGetKindRange(FDLG_DISASM);
        e += envWriteSaveRange(store, r ? r->mode : FDLG_RANGE_ALL);
        e += envWriteKey(store, K_SAVESTART, r ? static_cast<const char*>(r->start) : "");
        e += envWriteKey(store, K_SAVEEND, r ? static_cast<const char*>(r->end) : "");
    }
    e += envEndSection(store);
    return e.rc;
}

int dasSaveProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    FirstError e;
    e += saveWindow(activeDisasm(), &store, 0);
    CMvFrmCore* core = frmCore();
    if (!core) return e.rc;
    CPtrArray all;
    const int n = core->CollectKind(MDI_KIND_DISASM, all);
    int number = 0;
    for (int i = 0; i < n; ++i) {
        auto* w = static_cast<CMdiWndBase*>(all.GetAt(i));
        // Numbers are given only to static windows and so have no gaps, which loading relies on:
        // it stops at the first number it cannot read.
        if (w && w->GetMode() == MDI_MODE_STATIC) e += saveWindow(w, &store, ++number);
    }
    return e.rc;
}

static void restoreWindow(const envWndInfo& info, int staticFlag) {
    if (info.showState == 3) return;
    WaitCursor wait;
    // Only state 1 is passed on, as minimized; the top address follows by message, as for any new
    // window.
    const HWND frame = dasCreateWindow(staticFlag, info.dispStart, &info.rect, info.showState == 1);
    if (frame) ::PostMessageA(frame, WM_FR_SHOWADDR, 0, LPARAM(info.dispStart));
}

int dasLoadProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    envWndInfo info{};
    int rc = envReadWndInfo(&store, S_ASSEMBLE, &info);
    // Without section 0 nothing is restored, and the histories and settings keep their present
    // values.
    if (rc != 0) return rc;
    mdiSetSavedRect(MDI_KIND_DISASM, &info.rect, 1);
    envLoadHistList(DAS_HIST_MOVE, &store, &dasMoveHistory());
    envLoadHistList(516, &store, &findHistory());
    char v[ENV_VALUE_MAX + 1] = "";
    int16_t flag = 1;
    dasSearchSettings& ds = *dasGetSearchSettings();
    // A flag that cannot be read falls back to its default: 1 for the case, 0 for the scan, 1 for
    // downwards.
    ds.matchCase = envReadCase(&store, &flag) == 0 ? flag : 1;
    flag = 0;
    ds.scan = envReadScan(&store, &flag) == 0 ? flag : 0;
    flag = 1;
    ds.down = envReadDirection(&store, &flag) == 0 ? flag : 1;
    // The buffer is shared by all keys and emptied before each read, so that a missing key cannot
    // pick up the value of the one before.
    v[0] = 0;
    envReadKey(&store, K_FINDSTART, v);
    std::snprintf(ds.start, sizeof ds.start, "%s", hexText(v).c_str());
    v[0] = 0;
    envReadKey(&store, K_FINDEND, v);
    std::snprintf(ds.end, sizeof ds.end, "%s", hexText(v).c_str());
    fdlgRange r;
    // Starts from the present range, so that fields not stored in the project survive.
    if (const fdlgRange* old = fdlgGetKindRange(FDLG_DISASM)) r = *old;
    int32_t mode = FDLG_RANGE_ALL;
    envReadSaveRange(&store, &mode);
    r.mode = mode;
    v[0] = 0;
    envReadKey(&store, K_SAVESTART, v);
    r.start = v;
    v[0] = 0;
    envReadKey(&store, K_SAVEEND, v);
    r.end = v;
    fdlgSetKindRange(FDLG_DISASM, &r);
    // Comes before the static windows and with flag 0, so the main window is the first to be
    // created.
    restoreWindow(info, 0);
    for (int n = 1;; ++n) {
        envWndInfo one{};
        if (envReadWndInfoIdx(&store, S_ASSEMBLE, n, &one) != 0) break;
        restoreWindow(one, 1);
    }
    return 0;
}

std::string dasShownTopRow() {
    CMdiWndBase* w = activeDisasm();
    CDaView* v = w ? dasViewOf(w->m_hWnd) : nullptr;
    if (!v) return std::string();
    char title[256] = "";
    ::GetWindowTextA(w->m_hWnd, title, sizeof title);
    // The row number comes from the text grid and is used for all four grids, so the parts joined
    // by "|" belong to the same row: title, marks, PC, address, text.
    const auto row = int32_t(::SendMessageA(v->Grid(IDC_DAS_TEXT), VCM_GETTOPROW, 0, 0));
    auto shown = [row](HWND grid) {
        // Starts out empty, so a grid that fills in nothing gives an empty part and the number of
        // separators stays the same.
        char text[VC_MAXCHARS + 1] = "";
        VcRowTextReq req{row, uint16_t(sizeof text), text};
        ::SendMessageA(grid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
        return std::string(text);
    };
    return std::string(title) + "|" + shown(v->Grid(IDC_DAS_MARKS)) + "|" +
           shown(v->Grid(IDC_DAS_PC)) + "|" + shown(v->Grid(IDC_DAS_ADDRESS)) + "|" +
           shown(v->Grid(IDC_DAS_TEXT));
}
