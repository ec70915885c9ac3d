// The trace window.
#include "trc_window.h"

#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_format.h"
#include "trc_save.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "util/wreg.h"

#include <das_asm.h>
#include <fdlg_dialogs.h>
#include <fdlg_model.h>

#include <mvxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kButtonTop = 2, kButtonHeight = 22, kButtonWidth = 64, kMarkChars = 2;
uint8_t g_defaults[WREG_MENU_ENTRIES] = {};
bool g_refreshPending = false;

HFONT traceFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

HWND paneOf(const VcRowRequest* req) {
    return ::GetParent(req->grid);
}

uint16_t modeOf(HWND pane) {
    uint16_t w = TRC_MODE_CACHE;
    trcGetModeWord(pane, &w);
    return w;
}

void copyText(char* out, const std::string& t) {
    std::snprintf(out, VC_MAXCHARS + 1, "%s", t.c_str());
}

// Reads the row's view line; false (and an empty text) when it cannot.
bool lineOf(const VcRowRequest* req, TrcViewLine* line) {
    return dbTrcDatGetLine(modeOf(paneOf(req)), uint32_t(req->row), paneOf(req), line) == 0;
}

uint32_t frameCount(HWND pane) {
    uint32_t n = 0;
    if (dbTrcDllGetCount(modeOf(pane), &n) != 0) n = 0;
    return n;
}

} // namespace

// ---- Line providers ----

int trcGridTitle(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    trcPaneTitleText(paneOf(req), req->text);
    return code == VC_ROWTEXT ? -1 : 0;
}

int trcGridMark(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    TrcViewLine l;
    if (lineOf(req, &l)) dbtrcprnMarkText(req->text, &l);
    return code == VC_ROWTEXT ? -1 : 0;
}

int trcGridSource(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    TrcViewLine l;
    if (lineOf(req, &l)) dbtrcprnSourceLetter(req->text, &l, 0);
    return code == VC_ROWTEXT ? -1 : 0;
}

int trcGridLine(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    TrcViewLine l;
    if (!lineOf(req, &l)) {
        std::strcpy(req->text, "???");
        return code == VC_ROWTEXT ? -1 : 0;
    }
    TrcDisplayItems items{};
    trcDispItemsGet(paneOf(req), &items);
    const uint32_t flags = dbtrcprnMakeLine(&l, &items, req->text);
    if (code == VC_ROWTEXT) return -1;
    COLORREF c = req->colours.text;
    dbtrcprnLineColour(flags, &c);
    // An opcode fetch at a symbol's address: blue.
    if (l.kind == TRC_LINE_BUS && (l.bus.valid & 0x14) == 0x14 &&
        (l.bus.fetchStatus == 2 || l.bus.fetchStatus == 3)) {
        uint32_t prog = 0, offset = 1;
        char symbol[1024] = {};
        if (FioGetAddr2Prog(l.bus.fetchAddr, &prog) == 0 &&
            SymGetOffset(prog, l.bus.fetchAddr, symbol, &offset) == 0 && offset == 0)
            c = TRC_BLUE;
    }
    req->colours.text = c;
    return 0;
}

void trcPaneTitleText(HWND pane, char* text) {
    TrcDisplayItems d{};
    trcDispItemsGet(pane, &d);
    const struct {
        uint16_t width;
        UINT id;
        int min;
    } cols[] = {
        {d.frameWidth, 630, 0},       {d.fetchAddrWidth, 632, 9}, {d.fetchDataWidth, 633, 0},
        {d.fetchStatusWidth, 634, 0}, {d.accAddrWidth, 635, 0},   {d.readDataWidth, 636, 0},
        {d.writeDataWidth, 637, 0},   {d.accStatusWidth, 638, 0}, {d.disasmWidth, 657, 0}};
    std::string out;
    for (const auto& c : cols) {
        if (c.width == TRC_WIDTH_HIDDEN) continue;
        char t[64] = {};
        resLoadString(c.id, t, sizeof t);
        std::string col = t;
        if (c.id == 657) {
            out += col;
            break;
        }
        const size_t w = std::max<size_t>({size_t(c.width) + 1, col.size() + 1, size_t(c.min)});
        col.resize(w, ' ');
        out += col;
    }
    copyText(text, out);
}

// ---- The view ----

BEGIN_MESSAGE_MAP(CTrView, CMdiViewBase)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(WM_FR_TRACEON, OnTargetMsg<WM_FR_TRACEON>)
ON_MESSAGE(WM_FR_TRACEOFF, OnTargetMsg<WM_FR_TRACEOFF>)
ON_MESSAGE(WM_FR_TRACECLEARED, OnTargetMsg<WM_FR_TRACECLEARED>)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshMsg)
ON_MESSAGE(WM_FR_EVTCHANGED, OnMarksChanged)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnMarksChanged)
ON_MESSAGE(WM_FR_BRKCHANGED, OnMarksChanged)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_TRC_REFRESH, OnRefresh)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_COMMAND(ID_TRC_MIX, OnMix)
ON_COMMAND(ID_TRC_CLEAR, OnClear)
ON_COMMAND(ID_TRC_MOVE, OnMove)
ON_BN_CLICKED(IDC_VIEW_CLOSE, OnFileClose)
END_MESSAGE_MAP()

CTrView::CTrView() : CMdiViewBase(UINT(IDD_TRC_VIEW), nullptr) {}
CTrView::~CTrView() = default;

BOOL CTrView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    dasSetAsmMode();
    if (g_refreshPending || trcGetRefreshPending()) dbTrcDatReset(4, m_hWnd);
    g_refreshPending = false;
    dbTrcDatClearPending();
    const TrcWndData defaults{TRC_CMD_PICKUP_OFF, 0, {0, 0, 0, 0}};
    std::memcpy(g_defaults, &defaults, sizeof defaults);
    wregRegister(WREG_KIND_TRACE, m_hWnd, WREG_ACTIVE, g_defaults);
    const int32_t count = int32_t(frameCount(m_hWnd));
    const struct {
        int id;
        VcLineCallback cb;
        uint32_t style;
        int32_t first, rows;
    } grids[] = {{IDC_TRC_TITLE, trcGridTitle, VCS_LIST, 0, 1},
                 {IDC_TRC_MARK, trcGridMark, VCS_LIST, TRC_PANE_BASE, count},
                 {IDC_TRC_SOURCE, trcGridSource, VCS_LIST, TRC_PANE_BASE, count},
                 {IDC_TRC_LINES, trcGridLine, VCS_CARET, TRC_PANE_BASE, count}};
    for (const auto& g : grids) {
        VcSettings s{};
        s.lineCallback = g.cb;
        s.style = g.style;
        s.firstRow = g.first;
        s.rowCount = g.rows;
        s.colCount = VC_MAXCHARS;
        s.font = traceFont();
        ::SendMessageA(Grid(g.id), VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
    for (int id : {IDC_TRC_STOPUP, IDC_TRC_STOPDOWN}) {
        ::ShowWindow(Grid(id), SW_HIDE);
        ::EnableWindow(Grid(id), FALSE);
    }
    m_started = true;
    Layout();
    GotoBottom();
    if (runIsRunning(runGetStateBits())) OnFrBeforeRun();
    return TRUE;
}

void CTrView::OnFrBeforeRun() {
    for (int id : {IDC_TRC_REFRESH, IDC_TRC_SEARCH, IDC_TRC_SEARCHUP, IDC_TRC_SEARCHDOWN})
        ::EnableWindow(Grid(id), FALSE);
    m_running = true;
}

void CTrView::OnFrAfterStop() {
    const TrcWndData d = trcPaneData(m_hWnd);
    ::EnableWindow(Grid(IDC_TRC_REFRESH), TRUE);
    const bool snap = d.pickUp == TRC_CMD_PICKUP_SNAP || d.pickUp == TRC_CMD_PICKUP_FOURTH;
    ::EnableWindow(Grid(IDC_TRC_SEARCH), snap ? FALSE : TRUE);
    const bool off = d.pickUp == TRC_CMD_PICKUP_OFF;
    ::EnableWindow(Grid(IDC_TRC_SEARCHUP), off ? TRUE : FALSE);
    ::EnableWindow(Grid(IDC_TRC_SEARCHDOWN), off ? TRUE : FALSE);
    m_running = false;
}

void CTrView::Layout() {
    if (!m_started) return;
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int x = 2;
    for (int id :
         {IDC_TRC_SEARCH, IDC_TRC_SEARCHUP, IDC_TRC_SEARCHDOWN, IDC_TRC_REFRESH, IDC_VIEW_CLOSE}) {
        ::MoveWindow(Grid(id), x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        if (id == IDC_TRC_SEARCHUP)
            ::MoveWindow(Grid(IDC_TRC_STOPUP), x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        if (id == IDC_TRC_SEARCHDOWN)
            ::MoveWindow(Grid(IDC_TRC_STOPDOWN), x, kButtonTop, kButtonWidth, kButtonHeight, FALSE);
        x += kButtonWidth + 2;
    }
    SIZE ch{8, 14};
    ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETCHARSIZE, 0, reinterpret_cast<LPARAM>(&ch));
    if (ch.cx <= 0) ch.cx = 8;
    if (ch.cy <= 0) ch.cy = 14;
    const int top = kButtonTop + kButtonHeight + 4;
    const int markW = ch.cx * kMarkChars + 4, srcW = ch.cx + 4;
    const int left = markW + srcW;
    const int titleH = ch.cy + 4;
    ::MoveWindow(Grid(IDC_TRC_TITLE), left, top, std::max(w - left, 0), titleH, FALSE);
    const int gy = top + titleH, gh = std::max(h - gy, 0);
    ::MoveWindow(Grid(IDC_TRC_MARK), 0, gy, markW, gh, FALSE);
    ::MoveWindow(Grid(IDC_TRC_SOURCE), markW, gy, srcW, gh, FALSE);
    ::MoveWindow(Grid(IDC_TRC_LINES), left, gy, std::max(w - left, 0), gh, FALSE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTrView::GotoBottom() {
    const uint16_t mode = modeOf(m_hWnd);
    const auto page =
        uint32_t(std::max<LRESULT>(1, ::SendMessageA(Grid(IDC_TRC_LINES), VCM_GETPAGEROWS, 0, 0)));
    TrcViewRequest q{DBTRC_ORG_BOTTOM, 0, page, TRC_PLACE_BOTTOM};
    TrcViewRange r{0, page, 0};
    dbTrcDatPrepareView(mode, &q, m_hWnd, &r);
    const int32_t count = int32_t(frameCount(m_hWnd));
    VcRange range{TRC_PANE_BASE, int32_t(std::max<uint32_t>(r.count, uint32_t(count)))};
    for (int id : {IDC_TRC_MARK, IDC_TRC_SOURCE, IDC_TRC_LINES})
        ::SendMessageA(Grid(id), VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
    if (range.count > 0) {
        const int32_t last = TRC_PANE_BASE + range.count - 1;
        VcScrollReq req{-1, last, Grid(IDC_TRC_LINES)};
        ::SendMessageA(Grid(IDC_TRC_LINES), VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
        ::SendMessageA(Grid(IDC_TRC_LINES), VCM_SETCURROW, 0, last);
    }
    for (int id : {IDC_TRC_TITLE, IDC_TRC_MARK, IDC_TRC_SOURCE, IDC_TRC_LINES})
        ::InvalidateRect(Grid(id), nullptr, FALSE);
    trcSetMoveFlag(0);
}

void CTrView::Refresh(bool toBottom) {
    CMdiWndBase* f = GetFrame();
    if (f && ::IsIconic(f->m_hWnd)) {
        g_refreshPending = true;
        return;
    }
    dbTrcDatReset(4, m_hWnd);
    if (toBottom) GotoBottom();
    for (int id : {IDC_TRC_MARK, IDC_TRC_SOURCE, IDC_TRC_LINES})
        ::SendMessageA(Grid(id), VCM_REDRAWALL, 0, 0);
}

LRESULT CTrView::OnScrollMaster(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_TRC_LINES);
    return 0;
}

LRESULT CTrView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    for (int id : {IDC_TRC_MARK, IDC_TRC_SOURCE})
        ::SendMessageA(Grid(id), VCM_VSCROLLTO, wp, lp);
    return 0;
}

LRESULT CTrView::OnTarget(UINT msg) {
    if (msg == WM_FR_TRACEON && m_running) return 0;
    Refresh(msg != WM_FR_TRACEON);
    if (msg == WM_FR_TRACEON)
        OnFrBeforeRun();
    else
        OnFrAfterStop();
    return 0;
}

LRESULT CTrView::OnRefreshMsg(WPARAM, LPARAM) {
    Refresh();
    return 0;
}

LRESULT CTrView::OnMarksChanged(WPARAM, LPARAM) {
    ::SendMessageA(Grid(IDC_TRC_MARK), VCM_REDRAWALL, 0, 0);
    ::InvalidateRect(Grid(IDC_TRC_MARK), nullptr, FALSE);
    return 0;
}

LRESULT CTrView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    HMENU menu = ::LoadMenuA(
        nullptr, MAKEINTRESOURCEA(appIsJapaneseUi() ? IDR_TRC_CONTEXT_JP : IDR_TRC_CONTEXT));
    if (!menu) return 0;
    HMENU popup = GetSubMenu(menu, 0);
    const int x = int(int16_t(LOWORD(lp))), y = int(int16_t(HIWORD(lp)));
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
    return 0;
}

void CTrView::OnSize(UINT, int, int) {
    Default();
    if (!m_started) return;
    Layout();
    if (g_refreshPending) {
        if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_FR_TRACEOFF, 0, 0);
    }
}

void CTrView::OnDestroy() {
    wregUnregister(WREG_KIND_TRACE, m_hWnd);
    CMdiViewBase::OnDestroy();
}

void CTrView::OnRefresh() {
    Refresh();
}

void CTrView::OnMix() {
    trcSetPaneCommand(m_hWnd, TRC_CMD_MIX);
    Refresh();
}

void CTrView::OnClear() {
    if (trcClearTrace(m_hWnd) == 0) ::SetFocus(Grid(IDC_TRC_LINES));
}

void CTrView::OnMove() {
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_FR_MOVECMD, 0, 0);
}

void CTrView::OnFileClose() {
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
}

// ---- The frame ----

BEGIN_MESSAGE_MAP(CTrWnd, CMdiWndBase)
ON_WM_CREATE()
ON_MESSAGE(WM_MDIACTIVATE, OnMdiActivateMsg)
ON_MESSAGE(WM_FR_CPURESET, OnResetMsg<WM_FR_CPURESET>)
ON_MESSAGE(WM_FR_DBGRESET, OnResetMsg<WM_FR_DBGRESET>)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnResetMsg<WM_FR_AFTERDOWNLOAD>)
ON_MESSAGE(WM_FR_EVTCHANGED, OnResetMsg<WM_FR_EVTCHANGED>)
ON_MESSAGE(WM_FR_EVTCHANGED2, OnResetMsg<WM_FR_EVTCHANGED2>)
ON_MESSAGE(WM_FR_BRKCHANGED, OnResetMsg<WM_FR_BRKCHANGED>)
ON_MESSAGE(WM_FR_TRACEON, OnForwardToView<WM_FR_TRACEON>)
ON_MESSAGE(WM_FR_TRACEOFF, OnForwardToView<WM_FR_TRACEOFF>)
ON_MESSAGE(WM_FR_TRACECLEARED, OnForwardToView<WM_FR_TRACECLEARED>)
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnForwardToView<WM_FR_EXTOPTCHANGED>)
ON_MESSAGE(WM_FR_REFRESH, OnForwardToView<WM_FR_REFRESH>)
ON_COMMAND(ID_FILE_SAVEAS, OnSaveAs)
END_MESSAGE_MAP()

CTrWnd::CTrWnd() : CMdiWndBase(MDI_KIND_TRACE) {}

CTrView* CTrWnd::View() const {
    return dynamic_cast<CTrView*>(GetViewObject());
}

int CTrWnd::OnCreate(LPCREATESTRUCTA cs) {
    if (CMdiWndBase::OnCreate(cs) == -1) return -1;
    dbTrcDatReset(4, HWND());
    auto* view = new CTrView;
    if (!view->CreateView(m_hWnd, TRC_PANE_BASE)) {
        delete view;
        SendMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    view->ShowWindow(SW_SHOW);
    return 0;
}

LRESULT CTrWnd::OnMdiActivateMsg(WPARAM wp, LPARAM lp) {
    const LRESULT r = Default();
    guiActivateMdiWnd(m_hWnd, m_viewHwnd, HWND(uint32_t(wp)));
    if (HWND(uint32_t(lp)) == m_hWnd && m_viewHwnd)
        if (HWND g = ::GetDlgItem(m_viewHwnd, IDC_TRC_LINES)) ::SetFocus(g);
    return r;
}

LRESULT CTrWnd::OnReset(UINT msg, WPARAM wp, LPARAM lp) {
    int reason = 7;
    if (msg == WM_FR_CPURESET)
        reason = 1;
    else if (msg == WM_FR_DBGRESET)
        reason = 2;
    else if (msg == WM_FR_AFTERDOWNLOAD)
        reason = 6;
    dbTrcDatReset(reason, m_viewHwnd);
    return SendToView(msg, wp, lp);
}

void CTrWnd::OnSaveAs() {
    CDbgFileDlg dlg(FDLG_TRACE, FALSE);
    if (dlg.DoModal() != IDOK) return;
    uint32_t first = 0, last = 0;
    dbTrcDllGetRange(modeOf(m_viewHwnd), &first, &last);
    fdlgRangeValue v{first, last, 0};
    fdlgEvalKindRange(FDLG_TRACE, &v);
    const fdlgRange* r = fdlgGetKindRange(FDLG_TRACE);
    if (r && r->mode != FDLG_RANGE_ALL) {
        first = v.start;
        last = v.end;
    }
    const int rc = dbtrcprnSaveView(m_hWnd, m_viewHwnd, static_cast<const char*>(dlg.GetPathName()),
                                    first, last);
    if (rc) msgError(m_hWnd, rc, 0);
}

// ---- Entry points ----

HWND trcGetWindow() {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    return w ? w->m_hWnd : HWND();
}

std::string trcShownRows() {
    const HWND frame = trcGetWindow();
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_TRACE) : nullptr;
    if (!frame || !w) return "";
    const HWND view = w->GetViewHwnd();
    auto text = [&](int id, int32_t row) {
        char buf[VC_MAXCHARS + 1] = "";
        VcRowTextReq r{row, sizeof buf, buf};
        ::SendMessageA(::GetDlgItem(view, id), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
        return std::string(buf);
    };
    const auto bottom =
        int32_t(::SendMessageA(::GetDlgItem(view, IDC_TRC_LINES), VCM_GETBOTTOMROW, 0, 0));
    return text(IDC_TRC_TITLE, 0) + "\n" + text(IDC_TRC_MARK, bottom) + "|" +
           text(IDC_TRC_SOURCE, bottom) + "|" + text(IDC_TRC_LINES, bottom);
}

HWND trcOpenWindow() {
    static bool probed = false;
    if (!probed) {
        mvxProbeValue("trcrows", trcShownRows);
        probed = true;
    }
    if (HWND w = trcGetWindow()) {
        if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
        if (const HWND client = appMdiClient())
            ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w.v), 0);
        return w;
    }
    auto* w = new CTrWnd;
    const HWND frame = w->CreateChild(0, nullptr, 0);
    if (!frame) {
        delete w;
        return HWND();
    }
    w->UpdateTitle(nullptr);
    if (!guiIsCloseRowShown()) w->SendToView(WM_FR_SHOWCLOSEROW, 0, 0);
    return frame;
}

LRESULT trcSendToWindow(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND w = trcGetWindow()) {
        ::SendMessageA(w, msg, wp, lp);
        return 0;
    }
    if (msg == WM_FR_TRACEOFF || msg == WM_FR_TRACECLEARED) g_refreshPending = true;
    return 0;
}

int trcClearTrace(HWND owner) {
    if (!trcIsTraceAvailable()) return 0;
    if (const ErrCode rc = BrkTrcClear()) {
        msgError(owner, int(rc), 0);
        return int(rc);
    }
    trcSendToWindow(WM_FR_TRACECLEARED, 0, 0);
    return 0;
}
