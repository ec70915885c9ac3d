// The source frame and the open functions.
#include "src_frame.h"

#include "frame_view.h"
#include "src_draw.h"
#include "src_file.h"
#include "src_pos.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"
#include "session/kif.h"

#include <evt_settings.h>
#include <fdlg_dialogs.h>
#include <mvxerr.h>
#include <pathlist.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The path srcJumpToAddress's posted message carries.
char g_jumpPath[SRC_PATH_MAX + 1];

// Returns a copy, so the result outlives the path buffer; a null path gives an empty name.
std::string nameOf(const char* path) {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : path ? path : "";
}

// Null when there is no main frame or no source window; callers use that to choose between reusing
// a window and creating one.
CMdiWndBase* activeSource() {
    CMvFrmCore* core = frmCore();
    return core ? core->FindWndOfKind(MDI_KIND_SOURCE) : nullptr;
}

// Shown restored (not minimised), brought to the top when asked.
void showFrame(CMdiWndBase* w, int bringToTop) {
    if (::IsIconic(w->m_hWnd)) ::ShowWindow(w->m_hWnd, SW_RESTORE);
    else ::ShowWindow(w->m_hWnd, SW_SHOW);
    // Activation goes through the MDI client, which switches the active child; without a client
    // the window is only shown.
    if (bringToTop)
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->m_hWnd.v), 0);
}

// Shows the wait cursor for the length of a block. The destructor puts the old cursor back, so the
// block's end decides how long it lasts.
class WaitCursor {
  public:
    WaitCursor() : m_old(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(m_old); }

  private:
    HCURSOR m_old;
};

} // namespace

// Activation and break changes have handlers of their own; the line, range, PC, coverage, symbol
// and refresh messages are passed on to the view by one shared template.
BEGIN_MESSAGE_MAP(CSrWnd, CMdiWndBase)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_BRKCHANGED, OnBreaksChangedMsg)
ON_MESSAGE(WM_SR_SHOWLINE, OnForwardToView<WM_SR_SHOWLINE>)
ON_MESSAGE(WM_SR_SHOWRANGE, OnForwardToView<WM_SR_SHOWRANGE>)
ON_MESSAGE(WM_SR_CHANGEPC, OnForwardToView<WM_SR_CHANGEPC>)
ON_MESSAGE(WM_FR_COVCLEARED, OnForwardToView<WM_FR_COVCLEARED>)
ON_MESSAGE(WM_FR_COVUPDATE, OnForwardToView<WM_FR_COVUPDATE>)
ON_MESSAGE(WM_FR_SYMLOADED, OnForwardToView<WM_FR_SYMLOADED>)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
END_MESSAGE_MAP()

CSrView* CSrWnd::View() const {
    // Null when there is no view yet or it is of another class, so callers must test it.
    return dynamic_cast<CSrView*>(GetViewObject());
}

int CSrWnd::GetFileName(char* buffer, int whole) const {
    const CSrView* v = View();
    if (!v) {
        // BUFFER may be null, and without a view it is emptied rather than left with old text.
        if (buffer) buffer[0] = 0;
        return 0;
    }
    return v->GetFileName(buffer, whole);
}

int CSrWnd::OnCreate(LPCREATESTRUCTA cs) {
    // The base must create its part first; -1 stops the creation before a view is made.
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    showViewOrClose(*this, new CSrView);
    return 0;
}

void CSrWnd::OnSize(UINT type, int cx, int cy) {
    CMdiWndBase::OnSize(type, cx, cy);
    guiSaveDlgPlacement(m_hWnd, SRC_PLACEMENT);
}

void CSrWnd::OnClose() {
    // Saved before the base handles the close, while the window still has its position.
    guiSaveDlgPlacement(m_hWnd, SRC_PLACEMENT);
    CMdiWndBase::OnClose();
}

LRESULT CSrWnd::OnBreaksChangedMsg(WPARAM wp, LPARAM lp) {
    // The view's own answer is dropped and the sender gets 1.
    SendToView(WM_FR_BRKCHANGED, wp, lp);
    return 1;
}

// The focus comes back to the control that had it, the text grid at first.
LRESULT CSrWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    // The default handling runs first, so the focus set below is not undone by the MDI activation.
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    const HWND view = m_viewHwnd;
    if (!view) return r;
    // The window being activated is another one, so this frame is losing activation: the focused
    // control's id is noted for the next time. Focus outside the view stores 0.
    if (HWND(uint32_t(lp)) != m_hWnd) {
        const HWND focus = ::GetFocus();
        m_focusId = focus && ::IsChild(view, focus) ? uint16_t(::GetDlgCtrlID(focus)) : 0;
        // An in-place edit of a grid counts as its grid.
        if (focus && ::IsChild(view, focus) && ::GetParent(focus) != view)
            m_focusId = uint16_t(::GetDlgCtrlID(::GetParent(focus)));
        return r;
    }
    // 0 means nothing was noted, which leads to the text grid.
    const int id = m_focusId ? m_focusId : IDC_SRC_TEXT;
    if (HWND c = ::GetDlgItem(view, id)) {
        ::SetFocus(c);
        if (id == IDC_SRC_TEXT) {
            const auto row = int32_t(::SendMessageA(c, VCM_GETCURROW, 0, 0));
            VcCaretCell cell{row, 0, 0};
            // Focus alone does not open the text grid's edit, so it is started at the first column
            // of the current row. A row of -1 means there is none.
            if (row != -1) ::SendMessageA(c, VCM_BEGINEDIT, 1, reinterpret_cast<LPARAM>(&cell));
        }
    }
    return r;
}

HWND srcCreateWindow(int staticFlag, const char* path, const RECT* rect, int minimized) {
    auto* w = new CSrWnd;
    const HWND frame = w->CreateChild(uint16_t(staticFlag ? 1 : 0), rect, minimized);
    if (!frame) {
        // No window came into being to take the object over, so it is freed here.
        delete w;
        return HWND();
    }
    const std::string name = nameOf(path);
    w->UpdateTitle(name.empty() ? nullptr : name.c_str());
    // A new frame is brought into line with the current close row setting, since it missed earlier
    // changes.
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    return frame;
}

// A null PATH means the stop PC's file, and LINE is then replaced. With a path, the lookup and
// dialog are skipped. Either way a new window is created, even when a source window is open.
HWND srcOpenFileDlg(const char* path, uint32_t line) {
    char chosen[SRC_PATH_MAX + 1] = "";
    if (!path) {
        uint16_t pcLine = 0;
        const uint32_t rc = srcGetPcLocation(chosen, &pcLine);
        line = pcLine;
        // These two errors can be answered by the user picking a file; any other error is reported
        // and ends the call.
        if (rc == KIF_NO_MAIN || rc == kSymNotInSrcPath) {
            char initial[SRC_PATH_MAX + 1] = "";
            // Off the source path the lookup still leaves the file's name, which the dialog offers
            // as its first choice.
            if (rc == kSymNotInSrcPath) snprintf(initial, sizeof initial, "%s", nameOf(chosen).c_str());
            CDbgFileDlg dlg(FDLG_OPEN, TRUE);
            dlg.m_ofn.lpstrFile = initial;
            dlg.m_ofn.nMaxFile = sizeof initial;
            if (dlg.DoModal() != IDOK) return HWND();
            const CString picked = dlg.GetPathName();
            // With this filter the picked file is an event file: it is loaded and no source window
            // opens.
            if (dlg.IsFilterA()) {
                if (const int rc = dbEvtLoadFile(appMainWnd(), static_cast<const char*>(picked)))
                    msgReport(rc, picked, nullptr, MB_OK);
                return HWND();
            }
            // Tested before the copy, because snprintf would cut a longer path silently and open
            // another name.
            if (strlen(picked) > SRC_PATH_MAX) {
                msgReport(SRC_PATH_TOO_LONG, nullptr, nullptr, MB_OK);
                return HWND();
            }
            snprintf(chosen, sizeof chosen, "%s", static_cast<const char*>(picked));
            const std::string name = nameOf(chosen);
            // For "/src/a.c" the name takes 3 of 8 characters, leaving the folder "/src/".
            const std::string folder(chosen, strlen(chosen) - name.size());
            CPathList& list = optSourcePathList();
            list.AddUnique(folder.c_str());
            list.BuildSearchPath();
            // The PC's line does not apply to a file the user picked, so it opens at the top.
            line = 1;
        } else if (rc != 0) {
            msgReport(int(rc), nullptr, nullptr, 0);
            return HWND();
        }
        path = chosen;
    }
    HWND frame;
    {
        WaitCursor wait;
        frame = srcCreateWindow(activeSource() ? 1 : 0, path, nullptr, 0);
    }
    // Sent, not posted: the path may lie in the local buffer, which must live until the view has
    // handled the message.
    if (frame) ::SendMessageA(frame, WM_SR_SHOWLINE, line, reinterpret_cast<LPARAM>(path));
    return frame;
}

HWND srcOpenAtPc() {
    return srcOpenFileDlg(nullptr, 0);
}

HWND srcOpenFileCmd(const char* path) {
    return srcOpenFileDlg(path, 1);
}

// Either address may be 0xFFFFFFFF for "none". START sets the first line and flags 0x101; END adds
// the line to show and flag 0x2, if it lies in the same file.
HWND srcActivateWindow(uint32_t start, uint32_t end, int bringToTop) {
    srcShowRec rec{};
    char second[SRC_PATH_MAX + 1] = "";
    const bool hasStart = start != 0xFFFFFFFFu;
    if (hasStart) {
        uint16_t line = 0;
        // Any error for START gives up at once, even when only the folder is unknown; END below
        // asks the user for the file instead.
        if (srcFileLineOfAddr(start, rec.path, &line, int(sizeof rec.path)) != 0) return HWND();
        rec.firstLine = line;
        rec.flags = 0x101;
    }
    if (end != 0xFFFFFFFFu) {
        // With a start, the end's path goes into a second buffer so the two can be compared;
        // alone, it becomes the record's path.
        char* into = hasStart ? second : rec.path;
        uint16_t line = 0;
        ErrCode rc = srcFileLineOfAddr(end, into, &line, SRC_PATH_MAX + 1);
        if (rc == kSymNotInSrcPath && srcLocateFile(nameOf(into).c_str(), 1) == 1) rc = 0;
        rec.showLine = line;
        if (rc == 0 && (!hasStart || strcasecmp(rec.path, second) == 0)) rec.flags |= 0x2;
    }
    // Nothing to show: no address was given, or END alone could not be resolved.
    if (rec.flags == 0) return HWND();
    HWND frame;
    if (CMdiWndBase* w = activeSource()) {
        showFrame(w, bringToTop);
        frame = w->m_hWnd;
    } else {
        if (!hasStart) {
            rec.flags |= 0x101;
            rec.firstLine = rec.showLine;
        }
        frame = srcCreateWindow(0, rec.path, nullptr, 0);
    }
    if (frame) ::SendMessageA(frame, WM_SR_SHOWRANGE, 0, reinterpret_cast<LPARAM>(&rec));
    return frame;
}

HWND srcShowFileLine(uint32_t address, int bringToTop) {
    // The same address at both ends gives one file and one line, used both as first line and as
    // line to show.
    return srcActivateWindow(address, address, bringToTop);
}

HWND srcJumpToAddress(uint32_t address, int bringToTop) {
    uint16_t line = 0;
    // The path goes into the static buffer because the message is posted and read after this
    // function has returned. A later call overwrites it.
    const ErrCode rc = srcFileLineOfAddr(address, g_jumpPath, &line, int(sizeof g_jumpPath));
    if (rc == kSymNotInSrcPath) {
        // The bare name: the view finds it on the extended source path.
        if (srcLocateFile(nameOf(g_jumpPath).c_str(), 0) != 1) return HWND();
    } else if (rc != 0) {
        return HWND();
    }
    HWND frame;
    {
        WaitCursor wait;
        if (CMdiWndBase* w = activeSource()) {
            showFrame(w, bringToTop);
            frame = w->m_hWnd;
        } else {
            frame = srcCreateWindow(0, g_jumpPath, nullptr, 0);
        }
    }
    // Posted, so the jump happens when the message loop gets to it, not before this returns.
    if (frame) ::PostMessageA(frame, WM_SR_SHOWLINE, line, reinterpret_cast<LPARAM>(g_jumpPath));
    return frame;
}

// The shown texts are asked from the grids themselves. The result is title, row, PC mark and
// source text with bars between, or empty without a source view.
std::string srcShownPcRow() {
    CMdiWndBase* w = activeSource();
    CSrView* v = w ? srcViewOf(w->m_hWnd) : nullptr;
    if (!v) return std::string();
    char title[256] = "";
    ::GetWindowTextA(w->m_hWnd, title, sizeof title);
    const int32_t row = srcPcRowOfGrid(v->Grid(IDC_SRC_TEXT));
    auto shown = [row](HWND grid) {
        char text[VC_MAXCHARS + 1] = "";
        VcRowTextReq req{row, uint16_t(sizeof text), text};
        // Row 0 means the view shows another file than the PC's; the request is skipped and both
        // texts stay empty.
        if (row > 0) ::SendMessageA(grid, VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
        return std::string(text);
    };
    return std::string(title) + "|" + std::to_string(row) + "|" + shown(v->Grid(IDC_SRC_PC)) +
           "|" + shown(v->Grid(IDC_SRC_TEXT));
}

std::string srcShownTextGrid() {
    CMdiWndBase* w = activeSource();
    CSrView* v = w ? srcViewOf(w->m_hWnd) : nullptr;
    if (!v) return std::string();
    const HWND g = v->Grid(IDC_SRC_TEXT);
    // The client area's corner, turned into screen coordinates below.
    POINT origin{0, 0};
    ::ClientToScreen(g, &origin);
    auto ask = [g](UINT msg, WPARAM wp) { return long(::SendMessageA(g, msg, wp, 0)); };
    char sel[VC_MAXCHARS + 1] = "";
    // A negative answer means there is no selection text to use, so the buffer is emptied.
    if (::SendMessageA(g, VCM_GETSELTEXT, sizeof sel, reinterpret_cast<LPARAM>(sel)) < 0)
        sel[0] = 0;
    // Six numbers of up to 20 characters, six bars and the zero take 127 bytes; the selection is
    // added outside this buffer because of its length.
    char out[128];
    std::snprintf(out, sizeof out, "%ld|%ld|%ld|%ld|%ld|%ld|", long(origin.x), long(origin.y),
                  ask(VCM_GETTOPROW, 0), ask(VCM_GETCHARSIZE, 0), ask(VCM_GETCHARSIZE, 1),
                  ask(VCM_GETHPOS, 0));
    return out + std::string(sel);
}

std::string srcShownCaretRow() {
    CMdiWndBase* w = activeSource();
    CSrView* v = w ? srcViewOf(w->m_hWnd) : nullptr;
    VcCaretCell c{-1, 0, 0};
    // The caret request must answer 0; otherwise there is no row and the result is empty.
    if (!v || ::SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0)
        return std::string();
    char mark[VC_MAXCHARS + 1] = "";
    // The caret's row from the text grid is used in the marks grid, which relies on both numbering
    // their rows alike.
    VcRowTextReq req{c.row, uint16_t(sizeof mark), mark};
    ::SendMessageA(v->Grid(IDC_SRC_MARKS), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
    return std::to_string(c.row) + "|" + mark;
}
