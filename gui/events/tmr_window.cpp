// Timer result windows and the result fields.
#include "tmr_window.h"

#include "evdlg_kinds.h"
#include "evdlg_modeless.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "node_lock.h"
#include "tmr_dialog.h"
#include "tmr_events.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"

#include <prjkeys.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : int {
    S_MONITOR = 4060,
    T_NAME = 4051,
    T_UNIT = 4058,
    ID_PASSLABEL = 301,
};
// Four of the five value fields: those tmrColourField can turn red and m_fields is bound to.
// TMR_ID_MIN is left out, so the minimum keeps the normal text colour.
constexpr int kValueIds[4] = {TMR_ID_PASS, TMR_ID_TOTAL, TMR_ID_AVERAGE, TMR_ID_MAX};

// A slot with number -1 is free. The Timer dialog does not use this table: tmrShowResults hands
// its flags to CTimerDlg::MarkResults instead.
tmrMark g_marks[TMR_MARKS_MAX];
bool g_marksStarted = false;

using TmrLock = NodeLock<tmrNode>;

// The node of NUMBER; the Run-Break entry (key 0) made when asked.
HLST nodeOf(uint16_t number, bool make) {
    // A timer other than Run-Break must have its node already; for it a miss gives 0 even with
    // MAKE set.
    HLST h = hlstFind(*dbTmrGetListHead(), number);
    if (h || !make || number != TMR_RUNBREAK_NO) return h;
    if (hlstAppendNew(dbTmrGetListHead(), sizeof(tmrNode), 0, &h) != 0 || !h) return 0;
    if (TmrLock n(h); n) {
        n->window = nullptr;
        n->x = n->y = TMR_NO_POS;
    }
    return h;
}

void freeMark(uint16_t number) {
    for (tmrMark& m : g_marks)
        if (m.number == number) m = tmrMark{};
}

// A node may still hold the handle of a window that is gone, so IsWindow is asked first.
// FromHandlePermanent finds only objects already attached to a window and makes no temporary
// wrapper, and the cast turns away windows of another class.
CTimerResultDlg* resultOf(HWND w) {
    return w && IsWindow(w) ? dynamic_cast<CTimerResultDlg*>(CWnd::FromHandlePermanent(w))
                            : nullptr;
}

} // namespace

// ---- the result fields

void tmrClearResults(HWND wnd) {
    for (int id = TMR_ID_PASS; id <= TMR_ID_MIN; id += 2)
        SetDlgItemTextA(wnd, id, "");
}

// The first pass looks for the timer's own slot, so a repeated read updates it and makes no
// duplicate; the second takes the first free one. With all TMR_MARKS_MAX slots in use the flags
// are dropped, and tmrGetWindowMark then answers with number -1. An overflow word of 5 is stored
// as flags 1, 0, 1.
void tmrSetWindowMarks(uint16_t number, uint16_t overflow) {
    tmrMark* slot = nullptr;
    for (tmrMark& m : g_marks)
        if (m.number == number) slot = &m;
    for (tmrMark& m : g_marks)
        if (!slot && m.number == -1) slot = &m;
    if (!slot) return;
    slot->number = number;
    for (int i = 0; i < 3; ++i)
        slot->flag[i] = uint8_t((overflow >> i) & 1);
}

tmrMark tmrGetWindowMark(uint16_t number) {
    for (const tmrMark& m : g_marks)
        if (m.number == number) return m;
    return tmrMark{};
}

void tmrShowResults(HWND wnd, uint16_t number, uint32_t unit) {
    if (number == TMR_NONE) {
        tmrClearResults(wnd);
        return;
    }
    if (number == TMR_RUNBREAK_NO || dbTmrIsSet(number)) {
        tmrResult r;
        const int rc = dbTmrRead(number, &r);
        // The flags are stored before the fields are invalidated, because repainting a result
        // window sends WM_CTLCOLORSTATIC, whose handler looks them up to choose the colour.
        if (wnd == CTimerDlg::GetOpenHwnd())
            CTimerDlg::MarkResults(number, r.overflow);
        else
            tmrSetWindowMarks(number, r.overflow);
        if (rc == 0) {
            tmrResultTexts t;
            tmrFillTexts(number, r, unit, &t);
            SetDlgItemTextA(wnd, TMR_ID_PASS, t.pass);
            SetDlgItemTextA(wnd, TMR_ID_TOTAL, t.total);
            SetDlgItemTextA(wnd, TMR_ID_AVERAGE, t.average);
            SetDlgItemTextA(wnd, TMR_ID_MAX, t.max);
            SetDlgItemTextA(wnd, TMR_ID_MIN, t.min);
            // Repainting is forced since a field's colour can change while its text stays the
            // same.
            for (int id : kValueIds)
                InvalidateRect(GetDlgItem(wnd, id), nullptr, TRUE);
            return;
        }
        if (rc != TMR_E_NOMEASURE && rc != TMR_E_NOTFOUND) msgError(wnd, rc, MB_OK);
    }
    tmrClearResults(wnd);
}

// The mark must belong to the timer shown, so the empty entry with number -1 colours nothing. For
// timer 3 with overflow word 2 just flag 1 is up, which turns total, average and maximum red and
// leaves the pass value. For Run-Break only the total can turn red.
bool tmrColourField(HDC dc, HWND ctl, uint16_t number, const tmrMark& mark) {
    if (mark.number != number) return false;
    const bool timer = number != TMR_RUNBREAK_NO;
    const uint8_t* f = mark.flag;
    bool red = false;
    switch (GetDlgCtrlID(ctl)) {
    case TMR_ID_PASS:
        red = timer && f[0];
        break;
    case TMR_ID_TOTAL:
        red = f[1] || f[2];
        break;
    case TMR_ID_AVERAGE:
        red = timer && (f[0] || f[1]);
        break;
    case TMR_ID_MAX:
        red = timer && f[1];
        break;
    default:
        break;
    }
    if (!red) return false;
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    return true;
}

// The texts are read from the window itself, ids 301 and 302 for the first pair up to 309 and 310
// for the last. Longer ones are cut to 9 characters for a label and 19 for a value.
void tmrCopyResults(HWND wnd) {
    char labels[5][10] = {}, values[5][20] = {};
    const char* lp[5];
    const char* vp[5];
    for (int i = 0; i < 5; ++i) {
        GetDlgItemTextA(wnd, ID_PASSLABEL + 2 * i, labels[i], sizeof labels[i]);
        GetDlgItemTextA(wnd, ID_PASSLABEL + 2 * i + 1, values[i], sizeof values[i]);
        lp[i] = labels[i];
        vp[i] = values[i];
    }
    char text[5 * 32 + 1];
    tmrCopyText(lp, vp, text, sizeof text);
    if (!OpenClipboard(wnd)) return;
    EmptyClipboard();
    const size_t n = strlen(text) + 1;
    // SetClipboardData needs a movable block and takes it over when it succeeds, so GlobalFree is
    // called on the failure paths only.
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n)) {
        if (void* p = GlobalLock(mem)) {
            memcpy(p, text, n);
            GlobalUnlock(mem);
            if (!SetClipboardData(CF_TEXT, mem)) GlobalFree(mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

// ---- the result window

CTimerResultDlg::CTimerResultDlg() : CModelessDlgBase(UINT(IDD), nullptr) {
    m_helpId = TMR_WND_HELP_ID;
    m_dlgNumber = TMR_WND_NUMBER;
    // Done for the first window object only; filling the table again later would wipe the marks of
    // windows that are still open.
    if (!g_marksStarted) {
        std::fill(std::begin(g_marks), std::end(g_marks), tmrMark{});
        g_marksStarted = true;
    }
}

CTimerResultDlg::~CTimerResultDlg() = default;

// The window stores no timer number; the caption after its fixed prefix is the key. With a prefix
// of 8 characters, "Timer - T1" yields "T1" for tmrCheckName. A caption no longer than the prefix,
// a name that fails the check, or number 0 without the Run-Break flag gives TMR_NONE.
uint16_t CTimerResultDlg::GetTimer() const {
    char caption[64] = "";
    ::GetWindowTextA(m_hWnd, caption, sizeof caption);
    const std::string name = int(strlen(caption)) > m_prefixLen ? caption + m_prefixLen : "";
    uint16_t number = 0;
    int runBreak = 0;
    if (name.empty() || tmrCheckName(name.c_str(), &number, &runBreak) != 0) return TMR_NONE;
    if (runBreak) return TMR_RUNBREAK_NO;
    return number ? number : uint16_t(TMR_NONE);
}

BOOL CTimerResultDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    char caption[64] = "";
    ::GetWindowTextA(m_hWnd, caption, sizeof caption);
    // At this point the caption is still the bare prefix; dbTmrShowResult appends the timer name
    // later. Measuring after that would make GetTimer lose the name.
    m_prefixLen = int(strlen(caption));
    Layout();
    return TRUE;
}

// The five label and value rows in the result group, the buttons below.
void CTimerResultDlg::Layout() {
    const HWND d = m_hWnd;
    const auto place = [d](int id, int x, int y, int w, int h) {
        if (const HWND c = ::GetDlgItem(d, id)) ::MoveWindow(c, x, y, w, h, TRUE);
    };
    const int m = 10, in = 10, g = 6, lh = 16, bh = 24, lw = 60, vw = 220;
    // The group is 20 + 60 + 6 + 220 = 306 wide. Rows start at y 24 and step by 20, so after five
    // of them y is 124, the group is 120 high and the buttons start at 140.
    const int gw = 2 * in + lw + g + vw;
    int y = m + in + 4;
    for (int id = ID_PASSLABEL; id <= TMR_ID_MIN - 1; id += 2) {
        place(id, m + in, y, lw, lh);
        place(id + 1, m + in + lw + g, y, vw, lh);
        y += lh + 4;
    }
    place(TMR_ID_GROUP, m, m, gw, y + in - 4 - m);
    y += in + g;
    const int bw = (gw - 3 * g) / 4;
    int x = m;
    for (int id : {int(TMR_ID_INIT), int(TMR_ID_COPY), int(IDOK), 9}) {
        place(id, x, y, bw, bh);
        x += bw + g;
    }
    RECT wr{}, cr{};
    ::GetWindowRect(d, &wr);
    ::GetClientRect(d, &cr);
    // The frame and caption add this much to the client area; the window is sized so that the
    // client gets 326 by 174.
    const int fw = (wr.right - wr.left) - cr.right, fh = (wr.bottom - wr.top) - cr.bottom;
    ::SetWindowPos(d, HWND(), 0, 0, m + gw + m + fw, y + bh + m + fh, SWP_NOMOVE | SWP_NOZORDER);
}

void CTimerResultDlg::DoDataExchange(CDataExchange* dx) {
    CModelessDlgBase::DoDataExchange(dx);
    for (int i = 0; i < 4; ++i)
        DDX_Control(dx, kValueIds[i], m_fields[i]);
}

// The position is read while the handle is still valid and kept in the node for the next opening.
// Clearing the node's window stops it from pointing at a destroyed one. OK and Cancel both end
// here.
void CTimerResultDlg::Close() {
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    for (HLST h = *dbTmrGetListHead(); h; h = hlstNext(h))
        if (TmrLock n(h); n && n->window == m_hWnd) {
            n->window = nullptr;
            n->x = r.left;
            n->y = r.top;
        }
    DestroyWindow();
}

void CTimerResultDlg::OnOK() {
    Close();
}

void CTimerResultDlg::OnCancel() {
    Close();
}

void CTimerResultDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    evdlgKeepFocus(m_hWnd, state, &m_focus);
}

LRESULT CTimerResultDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case TMR_CMD_READ:
            tmrShowResults(m_hWnd, GetTimer(), Unit());
            return 0;
        case TMR_ID_INIT:
            if (const uint16_t n = GetTimer(); n != TMR_NONE) dbTmrClear(n);
            return 0;
        case TMR_ID_COPY:
            tmrCopyResults(m_hWnd);
            return 0;
        default:
            break;
        }
        break;
    case WM_FR_AFTERSTOP:
    case WM_FR_REFRESH:
        ::SendMessageA(m_hWnd, WM_COMMAND, TMR_CMD_READ, 0);
        return 0;
    // The caption can still be read while WM_DESTROY is handled, so GetTimer finds the number
    // whose slot is to be freed.
    case WM_DESTROY:
        // However it goes, its overflow marks go with it.
        freeMark(GetTimer());
        break;
    case WM_CTLCOLORSTATIC: {
        const HWND ctl(static_cast<uint32_t>(lp));
        const uint16_t n = GetTimer();
        // Returning a brush tells Windows that the DC is prepared; a field that stays uncoloured
        // goes on to the base class.
        for (CTimerResultWnd& f : m_fields)
            if (f.m_hWnd && f.m_hWnd == ctl &&
                tmrColourField(HDC(static_cast<uint32_t>(wp)), ctl, n, tmrGetWindowMark(n)))
                return LRESULT(GetSysColorBrush(COLOR_BTNFACE).v);
        break;
    }
    default:
        break;
    }
    return CModelessDlgBase::WindowProc(msg, wp, lp);
}

// ---- opening and the node's records

HWND dbTmrShowResult(const char* name, uint32_t unit) {
    uint16_t number = 0;
    int runBreak = 0;
    if (!name || tmrCheckName(name, &number, &runBreak) != 0) return HWND();
    if (runBreak)
        number = TMR_RUNBREAK_NO;
    else if (!number)
        return HWND();
    // An open window is raised as it is: it keeps its own unit, and UNIT is ignored.
    if (const HWND w = dbTmrGetWindow(number); w && IsWindow(w)) return evdlgRaise(w);
    const HLST h = nodeOf(number, true);
    if (!h) return HWND();
    auto* d = new CTimerResultDlg;
    const HWND main = appMainWnd();
    if (!d->Create(UINT(CTimerResultDlg::IDD), main ? CWnd::FromHandle(main) : nullptr)) {
        delete d;
        return HWND();
    }
    const HWND w = d->m_hWnd;
    char caption[64] = "";
    ::GetWindowTextA(w, caption, sizeof caption);
    char shown[EVT_NAME_MAX + 2] = "";
    std::snprintf(shown, sizeof shown, "%s", runBreak ? tmrRunBreakName().c_str() : name);
    char* start = shown;
    utlTrim(shown, &start);
    ::SetWindowTextA(w, (std::string(caption) + start).c_str());
    int32_t x = TMR_NO_POS, y = TMR_NO_POS;
    if (TmrLock n(h); n) {
        x = n->x;
        y = n->y;
    }
    // Without a saved position the window goes over the result group of the open Timer dialog, one
    // caption height higher; with no such dialog it stays where it was created.
    if (x == TMR_NO_POS || y == TMR_NO_POS) {
        if (const HWND dlg = CTimerDlg::GetOpenHwnd())
            if (const HWND group = ::GetDlgItem(dlg, TMR_ID_GROUP)) {
                RECT g{};
                ::GetWindowRect(group, &g);
                ::SetWindowPos(w, HWND(), g.left, g.top - GetSystemMetrics(SM_CYCAPTION), 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER);
            }
    } else {
        ::SetWindowPos(w, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    dbTmrSetWindow(number, w);
    evdlgRaise(w);
    // Caption and unit must both be in place before the read command is sent, because its handler
    // takes the timer from the one and the unit from the other.
    d->SetUnit(unit);
    ::SendMessageA(w, WM_COMMAND, TMR_CMD_READ, 0);
    ::EnableWindow(::GetDlgItem(w, TMR_ID_INIT), number != TMR_RUNBREAK_NO);
    return w;
}

void dbTmrSetWindow(uint16_t number, HWND window) {
    if (TmrLock n(nodeOf(number, window != HWND())); n) n->window = window;
}

void dbTmrSetWindowPos(uint16_t number, int32_t x, int32_t y) {
    if (TmrLock n(nodeOf(number, true)); n) {
        n->x = x;
        n->y = y;
    }
}

LRESULT dbTmrSendToWindow(uint16_t number, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND w = dbTmrGetWindow(number);
    CTimerResultDlg* d = resultOf(w);
    if (!d) return 0;
    // The unit travels in the high word of WP, which is also passed on unchanged. 0xFFFF is stored
    // as it is and read back as 0 by Unit().
    d->SetUnit(HIWORD(wp));
    return ::SendMessageA(w, msg, wp, lp);
}

// ---- "Timer Monitor"

namespace {

// Answers 1 when an entry was written, 0 when the timer has no open result window, and otherwise
// the error code.
int writeMonitor(prjKeyCtx* ctx, int index, const char* name, HWND w) {
    CTimerResultDlg* d = resultOf(w);
    if (!d) return 0;
    RECT r{};
    ::GetWindowRect(w, &r);
    char geometry[64] = "", tmpl[32] = "";
    resLoadString(PRJS_RECT, tmpl, sizeof tmpl);
    std::snprintf(geometry, sizeof geometry, tmpl[0] ? tmpl : "%d, %d, %d, %d", int(r.left),
                  int(r.top), int(r.right - r.left), int(r.bottom - r.top));
    int rc = prjWriteIndexed(ctx, index, T_NAME, name);
    if (!rc) rc = prjWriteIndexed(ctx, index, PRJS_GEOMETRY, geometry);
    if (!rc) rc = prjWriteHex16Idx(ctx, index, T_UNIT, uint16_t(d->Unit()));
    return rc ? rc : 1;
}

} // namespace

void tmrForEachTimer(const std::function<bool(const char* name, uint16_t number)>& each) {
    // The successor is fetched after EACH returns, so EACH must not remove the node it is called
    // for.
    for (HLST node = dbEvtList(); node; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        if (kind != EVT_K_TIMER) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        if (!each(name, number)) return;
    }
}

void tmrDeleteSection(prjKeyCtx* ctx, int sectionId) {
    char name[64] = "";
    resLoadString(UINT(sectionId), name, sizeof name);
    WritePrivateProfileStringA(name, nullptr, nullptr, ctx->path);
}

int dbTmrSaveMonitors(prjKeyCtx* ctx) {
    tmrDeleteSection(ctx, S_MONITOR);
    int rc = prjSetSection(ctx, S_MONITOR);
    int n = 0;
    // Once an error is kept in rc, further calls do nothing. A timer without a window leaves n
    // unchanged, so the written entries are numbered from 0 without gaps.
    const auto one = [&](const char* name, uint16_t number) {
        if (rc) return;
        const int r = writeMonitor(ctx, n, name, dbTmrGetWindow(number));
        if (r == 1)
            ++n;
        else
            rc = r;
    };
    one(tmrRunBreakName().c_str(), TMR_RUNBREAK_NO);
    tmrForEachTimer([&](const char* name, uint16_t number) {
        one(name, number);
        return rc == 0;
    });
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbTmrLoadMonitors(prjKeyCtx* ctx) {
    if (const int rc = prjSetReadSection(ctx, S_MONITOR)) return rc;
    int count = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count; ++i) {
        char name[PRJ_TEXT_MAX] = "", geometry[PRJ_TEXT_MAX] = "", unit[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, T_NAME, name);
        prjReadIndexed(ctx, i, PRJS_GEOMETRY, geometry);
        prjReadIndexed(ctx, i, T_UNIT, unit);
        name[EVT_NAME_MAX + 1] = 0;
        uint16_t number = 0;
        int runBreak = 0;
        if (tmrCheckName(name, &number, &runBreak) != 0 || (!runBreak && !number)) continue;
        if (runBreak) number = TMR_RUNBREAK_NO;
        RECT r{};
        prjParseRect(geometry, &r);
        // The position goes into the node first, because dbTmrShowResult places the window from
        // there. The saved width and height are not used; Layout sets the size.
        dbTmrSetWindowPos(number, r.left, r.top);
        const uint32_t u = uint32_t(strtoul(unit, nullptr, 16));
        // The unit is stored in hexadecimal and values above 4 fall back to 0: "0003" gives 3 and
        // "0005" gives 0.
        dbTmrShowResult(name, u > 4 ? 0 : u);
    }
    prjEndSection(ctx);
    return 0;
}
