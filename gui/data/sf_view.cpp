/*
 * Shows the SFR list as three grids whose callbacks fetch each row's text on demand from the
 * shared row list, finding the view through g_view. A value comes from a pending edit if there is
 * one, otherwise through the view's cache. Typing only adds pending edits; Write in sends them to
 * the target, while a run, stop, refresh or restore drops them. Radix, sort order and Pick Up live
 * in settings words that outlast the view. The cache is indexed by list position, so whatever
 * reorders rows or makes values stale must clear it before repainting.
 */
#include "sf_view.h"

#include "sf_dialogs.h"
#include "vv_base.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "res/shell_ids.h"
#include "session/connect.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <extopt.h>
#include <mvxerr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

enum : int { SF_NO_MEMORY = 0xF000, SF_NOT_FOUND = 0xF001 };

// Set in OnInitDialog and cleared in OnDestroy or the destructor. The grid callbacks are plain
// functions without a view argument, so they reach the radix and the cache through this pointer.
CSfView* g_view = nullptr;

// kMinWidth is both the floor for the Name and Attribute columns and the space Layout tries to
// keep free for Value.
constexpr int kLeft = 2, kButtonTop = 2, kButtonHeight = 22, kHeaderHeight = 16, kMinWidth = 51;

// Valid only for the on/off words. SFS_RADIX holds a command id, and in SFS_WRITEIN and
// SFS_RESTORE a zero means the command is available.
bool on(int word) { return (sfSettings()[word] & SFS_ON) != 0; }

// An id that is none of the first three gives hexadecimal, so an unexpected stored radix word
// still yields a usable format.
int radixOfCommand(UINT id) {
    switch (id) {
    case ID_SF_BIN: return FMTF_BIN;
    case ID_SF_OCT: return FMTF_OCT;
    case ID_SF_DEC: return FMTF_DEC;
    default: return FMTF_HEX;
    }
}

HFONT fixedFont() { return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v)); }

// The row a grid row shows (list position row + 1).
sfRow* rowOf(int32_t row) { return sfRowAt(row + 1); }

// The target must hold VC_MAXCHARS characters and the terminator; longer text is cut.
void copyText(char* out, const char* text) {
    std::snprintf(out, VC_MAXCHARS + 1, "%s", text);
}

// Common body of the three column callbacks. Paint begin and end are answered before the row is
// looked at, and the text is emptied before the lookup, so a grid row past the end of the list
// comes out blank.
int rowCb(VcRowRequest* req, int code, void (*fill)(sfRow*, VcRowRequest*)) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    sfRow* r = rowOf(req->row);
    if (r) fill(r, req);
    return code == VC_ROWTEXT ? -1 : 0;
}

int nameRowCb(VcRowRequest* req, int code) {
    return rowCb(req, code, [](sfRow* r, VcRowRequest* q) { copyText(q->text, r->name.c_str()); });
}

int attrRowCb(VcRowRequest* req, int code) {
    return rowCb(req, code, [](sfRow* r, VcRowRequest* q) {
        char t[SF_TEXT_MAX];
        sfAttrText(t, r);
        copyText(q->text, t);
    });
}

int valueRowCb(VcRowRequest* req, int code) {
    return rowCb(req, code, [](sfRow* r, VcRowRequest* q) {
        if (!g_view) return;
        const int radix = g_view->Radix();
        // Pending edits are found by list number, not by grid row, so a typed value stays with its
        // SFR when the rows are sorted.
        if (const sfPendingEdit* e = sfPendingOf(r->listNo)) {
            char t[FMT_TEXTMAX];
            uint32_t v = e->value;
            fmtValueToText(t, &v, uint16_t(radix), sfValueType(r->widthCode));
            copyText(q->text, t);
            q->colours.text = RGB(255, 0, 0);
            return;
        }
        char t[SF_TEXT_MAX];
        sfValueText(r->name.c_str(), t, g_view->CacheOf(q->row + 1), radix);
        copyText(q->text, t);
        // The colour is set on this path too, so black does not depend on what the request held
        // after a red row.
        q->colours.text = RGB(0, 0, 0);
    });
}

// Digits of the window radix overwrite the field up to its width
// (hexadecimal ones upper-cased); editing keys pass; anything else is
// refused with a beep.
int valueKeyCb(HWND, uint16_t* key, VcEditKey* edit) {
    // Keeps the key as typed. The hexadecimal branch may change *key, and its digit test then has
    // to read *key rather than k.
    const uint16_t k = *key;
    if (k == VK_BACK || k == '\r') return 0;
    const int radix = g_view ? g_view->Radix() : FMTF_HEX;
    bool ok = false;
    if (radix == FMTF_BIN) ok = k == '0' || k == '1';
    else if (radix == FMTF_OCT) ok = k >= '0' && k <= '7';
    else if (radix == FMTF_DEC) ok = k >= '0' && k <= '9';
    else {
        // A typed 'b' is replaced by 'B' in the caller's key and accepted; 'g' is left as it is
        // and fails the test below.
        if (k >= 'a' && k <= 'f') *key = uint16_t(k - 'a' + 'A');
        ok = (*key >= '0' && *key <= '9') || (*key >= 'A' && *key <= 'F');
    }
    const sfRow* r = edit ? rowOf(edit->row) : nullptr;
    // The caret counts from 0, so with a field width of 8 digits are taken at positions 0 to 7 and
    // refused at 8.
    if (ok && r && edit->caret >= sfFieldWidth(r->widthCode, radix)) ok = false;
    if (!ok) {
        MessageBeep(0);
        return VCE_REFUSE;
    }
    // Zero makes Write in and Restore available from the first accepted digit, before the edit has
    // been committed.
    sfSettings()[SFS_WRITEIN] = 0;
    sfSettings()[SFS_RESTORE] = 0;
    return VCE_OVERWRITE;
}

// Refuses every key, which keeps the Name and Attribute grids read-only.
int refuseKeyCb(HWND, uint16_t*, VcEditKey*) { return VCE_REFUSE; }

bool targetRunning() { return cpuIsRunning() != 0; }

} // namespace

// One instance shared by all views. Attribute and Name both being 0 is what Layout takes as no
// widths known yet.
sfColumnWidths& sfLastWidths() {
    static sfColumnWidths w;
    return w;
}

// The defaults are filled in on the first call only, and callers get the array itself, so a write
// is seen everywhere at once. Words not set here start at 0, which leaves Pick Up off; the 1 in
// SFS_WRITEIN and SFS_RESTORE greys those commands.
uint16_t* sfSettings() {
    static uint16_t words[SFS_WORDS] = {};
    static bool set = false;
    if (!set) {
        words[SFS_WRITEIN] = 1;
        words[SFS_RESTORE] = 1;
        words[SFS_RADIX] = ID_SF_HEX;
        words[SFS_SORTADDR] = SFS_ON;
        words[SFS_ATTRIBUTE] = SFS_ON;
        set = true;
    }
    return words;
}

CSfView* sfTheView() { return g_view; }

int sfIsPickUp() { return on(SFS_PICKUP) ? 1 : 0; }

// Without a view nothing needs doing, as OnInitDialog works out the row count for itself.
void sfSetLineCount(int pickUp) {
    if (g_view) g_view->SetLineCount(pickUp);
}

BEGIN_MESSAGE_MAP(CSfView, CMdiViewBase)
ON_MESSAGE(WM_FR_BEFORERUN, OnBeforeRunNote)
ON_MESSAGE(WM_FR_AFTERSTOP, OnStopNote)
ON_MESSAGE(WM_FR_CPURESET, OnStopNote)
ON_MESSAGE(WM_FR_REFRESH, OnRefreshNote)
ON_MESSAGE(WM_FR_PRJLOADED, OnRefreshNote)
ON_MESSAGE(WM_FR_SHOWADDR, OnShowAddrMsg)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_CURROW, OnCurRow)
ON_MESSAGE(VCN_EDITKIND, OnEditKind)
ON_MESSAGE(VCN_COMMIT, OnCommit)
ON_MESSAGE(VCN_RETURN, OnReturn)
ON_MESSAGE(VCN_ESCAPE, OnEscape)
ON_MESSAGE(WM_INITMENU, OnInitMenuMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
ON_WM_SIZE()
ON_MESSAGE(HWN_RESIZED, OnSplitMoved)
ON_WM_DESTROY()
ON_COMMAND(ID_EDIT_WRITEIN, OnWriteIn)
ON_BN_CLICKED(IDC_SF_WRITEIN, OnWriteIn)
ON_COMMAND(ID_EDIT_RESTORE, OnRestore)
ON_COMMAND(ID_WINDOW_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_SF_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_SF_DMM, OnDmm)
ON_COMMAND_RANGE(ID_SF_BIN, ID_SF_HEX, OnRadix)
ON_COMMAND_RANGE(ID_SF_SORTNAME, ID_SF_UNSORT, OnSortCmd)
ON_COMMAND(ID_SF_ATTRIBUTE, OnAttribute)
ON_COMMAND(ID_SF_PICKUP, OnPickUp)
ON_COMMAND(ID_SF_COMPULSION, OnCompulsionRead)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_VIEW_MOVE, OnMove)
ON_COMMAND(ID_SF_SELECT, OnSelect)
ON_COMMAND(ID_WINDOW_ACTIVE, OnActive)
END_MESSAGE_MAP()

CSfView::CSfView() : CMdiViewBase(UINT(IDD), nullptr) { m_helpId = 76; }

CSfView::~CSfView() {
    if (g_view == this) g_view = nullptr;
}

int CSfView::Radix() const { return radixOfCommand(sfSettings()[SFS_RADIX]); }

// Positions start at 1. The first request grows the cache to the whole list: position 5 of 200
// rows makes 200 entries and returns index 4. The pointer is good only until a later call enlarges
// the vector.
sfCacheEntry* CSfView::CacheOf(int pos) {
    if (pos < 1) return nullptr;
    if (m_cache.size() < size_t(pos)) m_cache.resize(size_t(std::max(pos, sfRowCount())));
    return &m_cache[size_t(pos - 1)];
}

// Resets each entry but keeps the size, so pointers handed out for existing positions stay usable.
void CSfView::InvalidateCache() { m_cache.assign(m_cache.size(), sfCacheEntry{}); }

BOOL CSfView::OnInitDialog() {
    CMdiViewBase::OnInitDialog();
    g_view = this;
    // An existing row list is reused. When building fails, the close is posted rather than sent,
    // because the view is still being created; m_started remains false, so later size messages do
    // not lay out grids that were never set up.
    if (!sfRowsExist() && sfBuildRows(1) == 0) {
        msgError(m_hWnd, SF_NO_MEMORY, 0);
        if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }
    InvalidateCache();
    const struct {
        int id;
        VcLineCallback cb;
        VcEditCallback edit;
        uint32_t style, frame;
        int cols;
    } grids[] = {{IDC_SF_NAME, nameRowCb, refuseKeyCb, VCS_TRACKSELECT, VCF_BORDER, 15},
                 {IDC_SF_ATTR, attrRowCb, refuseKeyCb, VCS_TRACKSELECT, VCF_BORDER, 25},
                 {IDC_SF_VALUE, valueRowCb, valueKeyCb, VCS_EDIT, 0x111, 32}};
    // With Pick Up on, the grids hold just the picked rows.
    const int n = on(SFS_PICKUP) ? sfShownCount() : sfRowCount();
    for (const auto& g : grids) {
        VcSettings s{};
        s.lineCallback = g.cb;
        s.editCallback = g.edit;
        s.style = g.style;
        s.frame = g.frame;
        s.firstRow = 0;
        s.rowCount = n;
        s.colCount = g.cols;
        s.font = fixedFont();
        ::SendMessageA(Grid(g.id), VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
    // A new view starts with nothing typed, whatever an earlier one left in these words.
    sfSettings()[SFS_WRITEIN] = 1;
    sfSettings()[SFS_RESTORE] = 1;
    const bool attr = on(SFS_ATTRIBUTE);
    ::ShowWindow(Grid(IDC_SF_ATTR), attr ? SW_SHOW : SW_HIDE);
    ::ShowWindow(Grid(IDC_SF_ATTRHDR), attr ? SW_SHOW : SW_HIDE);
    // On an adapter "DMM..." needs its extended function; Write in is reached
    // as a command.
    ::EnableWindow(Grid(IDC_SF_DMM), !appIsOcdBoard() || optGetAdapterExtFunc() != 0);
    ::ShowWindow(Grid(IDC_SF_WRITEIN), SW_HIDE);
    // Must come before the Layout call below, which returns at once while this is false.
    m_started = true;
    // Address order wins over name order if both words are on, and no order counts as unsorted.
    // Sorting has to precede the scroll below, since that uses the row's index in the sorted list.
    Sort(on(SFS_SORTADDR) ? ID_SF_SORTADDR : on(SFS_SORTNAME) ? ID_SF_SORTNAME : ID_SF_UNSORT);
    Layout();
    VcCaretCell cell{0, 0, 0};
    if (n > 0) ::SendMessageA(Grid(IDC_SF_VALUE), VCM_BEGINEDIT, 0x8000, reinterpret_cast<LPARAM>(&cell));
    // The former top row is remembered by name, because its position depends on sort order and
    // Pick Up. It is skipped if the SFR is gone or now hidden.
    if (!sfLastName().empty())
        if (const sfRow* r = sfRowByName(sfLastName().c_str()))
            if (sfRowVisible(r, sfIsPickUp())) {
                VcScrollReq req{-1, sfRowIndex(r), Grid(IDC_SF_VALUE)};
                ::SendMessageA(Grid(IDC_SF_VALUE), VCM_VSCROLLTO, 1, reinterpret_cast<LPARAM>(&req));
            }
    // A view opened during a run has missed the run notice, so it applies the button state here.
    if (targetRunning()) OnFrBeforeRun();
    return TRUE;
}

// While the target runs, Refresh stays available only if the board flag bit 4 is clear and the RAM
// monitor option equals 1.
void CSfView::OnFrBeforeRun() {
    const bool adapter = (appBoardInfo().flags & 4) != 0;
    const bool refresh = !adapter && optGetRamMonitor() == 1;
    ::EnableWindow(Grid(IDC_SF_REFRESH), refresh ? TRUE : FALSE);
}

void CSfView::OnFrAfterStop() { ::EnableWindow(Grid(IDC_SF_REFRESH), TRUE); }

// The frame's notice after a write is treated like a stop: pending edits are dropped and the
// values are fetched again.
int32_t CSfView::FrAfter(uint32_t msg, uint32_t, int32_t) {
    if (msg == WM_FR_AFTERWRITEIN) OnStopNote(0, 0);
    return 0;
}

void CSfView::SetLineCount(int pickUp) {
    const int n = pickUp ? sfShownCount() : sfRowCount();
    VcRange range{0, n};
    for (int id : {IDC_SF_NAME, IDC_SF_ATTR, IDC_SF_VALUE}) {
        ::SendMessageA(Grid(id), VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
        // An open edit could sit on a row that the new count has removed.
        if (id == IDC_SF_VALUE) ::SendMessageA(Grid(id), VCM_CLOSEEDITS, 0, 0);
    }
    RepaintAll();
}

void CSfView::RepaintAll() {
    for (int id : {IDC_SF_NAME, IDC_SF_ATTR, IDC_SF_VALUE}) ::InvalidateRect(Grid(id), nullptr, FALSE);
}

// Enough when the values change but the rows and their order do not.
void CSfView::RepaintValues() {
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REDRAWALL, 0, 0);
    ::InvalidateRect(Grid(IDC_SF_VALUE), nullptr, FALSE);
}

// Drops the typed values and greys both commands. It does not repaint; callers that keep the
// window open must do so, or the red values stay on screen.
void CSfView::DiscardPending() {
    sfPending().clear();
    sfSettings()[SFS_WRITEIN] = 1;
    sfSettings()[SFS_RESTORE] = 1;
}

// The open edit is committed first so that text still being typed reaches the pending list before
// it is written. The cache is then cleared, as its values predate the write, and the main window
// is told last, once this view is up to date.
void CSfView::WriteIn() {
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_COMMITEDIT, 0, 0);
    sfWritePending(m_hWnd);
    InvalidateCache();
    RepaintAll();
    sfSettings()[SFS_WRITEIN] = 1;
    sfSettings()[SFS_RESTORE] = 1;
    ::SendMessageA(appMainWnd(), WM_FR_AFTERWRITEIN, 0, 0);
}

LRESULT CSfView::OnBeforeRunNote(WPARAM wp, LPARAM lp) {
    // Values typed but not written do not survive into a run.
    if (!sfPending().empty()) OnRestore();
    // For these commands the old values stay in place, and the stop note clears and redraws them.
    // Other runs clear the cache right away.
    if (wp != ID_RUN_STEPIN && wp != ID_RUN_NEXTOVER && wp != 12556) {
        InvalidateCache();
        RepaintValues();
    }
    return OnBeforeRunMsg(wp, lp);
}

// Also serves CPU resets and FrAfter. Pending edits go before the repaint, so no red value is
// drawn again, and the edit is reopened last so that it picks up the fresh value.
LRESULT CSfView::OnStopNote(WPARAM wp, LPARAM lp) {
    DiscardPending();
    InvalidateCache();
    RepaintValues();
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REOPENEDIT, 0, 0);
    return OnAfterStopMsg(wp, lp);
}

LRESULT CSfView::OnRefreshNote(WPARAM, LPARAM) {
    DiscardPending();
    InvalidateCache();
    RepaintValues();
    return 0;
}

// Walks the list in its current order and stops at the first visible match. The bit must match
// exactly: asking for the whole register with 255 does not find a row for one of its bits.
int CSfView::ShowAddr(uint32_t address, uint8_t bit) {
    const int pickUp = sfIsPickUp();
    for (int i = 1; sfRowAt(i); ++i) {
        const sfRow* r = sfRowAt(i);
        if (!sfRowVisible(r, pickUp) || r->address != address || r->bitNo != bit) continue;
        // List positions start at 1 and grid rows at 0.
        VcCaretCell cell{i - 1, 0, 0};
        for (int id : {IDC_SF_VALUE, IDC_SF_ATTR, IDC_SF_NAME})
            ::SendMessageA(Grid(id), VCM_BEGINEDIT, 0x8000, reinterpret_cast<LPARAM>(&cell));
        return 1;
    }
    char text[32];
    // Address 0x1F is reported as "0x1f" when whole and as "0x1f.3" for bit 3.
    if (bit == 255) std::snprintf(text, sizeof text, "%#x", unsigned(address));
    else std::snprintf(text, sizeof text, "%#x.%d", unsigned(address), int(bit));
    msgReport(SF_NOT_FOUND, text, nullptr, 0);
    return 0;
}

// The address travels in lp and the bit in the low byte of wp, so a wp of 0xFF asks for the whole
// register.
LRESULT CSfView::OnShowAddrMsg(WPARAM wp, LPARAM lp) {
    return ShowAddr(uint32_t(lp), uint8_t(wp & 0xFF));
}

// Names the Value grid as the one that leads scrolling; OnGridScrolled makes the others follow.
LRESULT CSfView::OnScrollMaster(WPARAM, LPARAM lp) {
    if (lp) *reinterpret_cast<HWND*>(lp) = Grid(IDC_SF_VALUE);
    return 0;
}

LRESULT CSfView::OnGridScrolled(WPARAM wp, LPARAM lp) {
    // The same request is passed on unchanged, which keeps the three columns on the same rows.
    for (int id : {IDC_SF_ATTR, IDC_SF_NAME}) ::SendMessageA(Grid(id), VCM_VSCROLLTO, wp, lp);
    // The top row's name is noted at every scroll so that a later view can start there. An empty
    // list leaves the old name alone.
    const auto top = int32_t(::SendMessageA(Grid(IDC_SF_NAME), VCM_GETTOPROW, 0, 0));
    if (const sfRow* r = rowOf(top)) sfLastName() = r->name;
    return 0;
}

// A row chosen in the Name or Attribute grid: the other selects it, the
// value edit opens on it and the focus stays.
LRESULT CSfView::OnCurRow(WPARAM, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note) return 0;
    const int from = ::GetDlgCtrlID(note->grid);
    // A move in the Value grid only carries the selection to the other two. Opening an edit here
    // would act on the grid that sent the note.
    if (from != IDC_SF_NAME && from != IDC_SF_ATTR) {
        for (int id : {IDC_SF_NAME, IDC_SF_ATTR})
            ::SendMessageA(Grid(id), VCM_SETCURROW, 0, note->row);
        return 0;
    }
    ::SendMessageA(Grid(from == IDC_SF_NAME ? IDC_SF_ATTR : IDC_SF_NAME), VCM_SETCURROW, 0, note->row);
    VcCaretCell cell{note->row, 0, 0};
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&cell));
    ::SetFocus(note->grid);
    return 0;
}

// A row without an SFR, or a read-only one, opens a whole-text edit that is
// never reported.
LRESULT CSfView::OnEditKind(WPARAM, LPARAM lp) {
    auto* k = reinterpret_cast<VcEditKind*>(lp);
    if (!k) return 0;
    const sfRow* r = rowOf(k->row);
    if (!r || (sfAccessCodeOfFlags(r->rwFlags) & 0xFF) == 1) k->kind = VCS_CARET;
    return 0;
}

// Turns the edited text into a pending edit. Committing the same SFR twice replaces its value
// instead of adding a second entry. The text is read in the current radix: "10" becomes 16 in
// hexadecimal and 2 in binary.
LRESULT CSfView::OnCommit(WPARAM wp, LPARAM lp) {
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || !note->text) return 0;
    const sfRow* r = rowOf(note->row);
    if (!r) return 0;
    sfPendingEdit* e = sfPendingGetOrAdd(r->listNo);
    e->name = r->name;
    uint32_t v = 0;
    fmtTextToValue(note->text, &v, uint16_t(Radix()), FMT_ULONG);
    e->value = v;
    sfSettings()[SFS_WRITEIN] = 0;
    sfSettings()[SFS_RESTORE] = 0;
    // A wp of 1 is handled like Enter, so the value just stored is written together with the
    // others.
    if (wp == 1) OnReturn(0, lp);
    return 0;
}

// Enter in the edit writes every pending edit.
LRESULT CSfView::OnReturn(WPARAM, LPARAM) {
    // Nothing is written while the target runs; the pending edits are kept.
    if (targetRunning()) {
        msgError(m_hWnd, kMemRunning, 0);
        return 0;
    }
    if (!sfPending().empty()) WriteIn();
    return 0;
}

// Escape gives up all pending edits, not just the one in the current row.
LRESULT CSfView::OnEscape(WPARAM, LPARAM) {
    OnRestore();
    return 0;
}

// Called for the menu bar and, through OnContextMenuMsg, for the popup, so both show the same
// state.
LRESULT CSfView::OnInitMenuMsg(WPARAM wp, LPARAM) {
    const HMENU menu = HMENU(static_cast<uint32_t>(wp));
    if (!menu) return 0;
    auto set = [&](UINT id, bool enabled) {
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    auto check = [&](UINT id, bool checked) {
        ::CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    };
    set(ID_EDIT_WRITEIN, sfSettings()[SFS_WRITEIN] == 0);
    set(ID_EDIT_RESTORE, sfSettings()[SFS_RESTORE] == 0);
    // Relies on the four radix ids being consecutive, as the command range in the message map
    // does.
    for (UINT id = ID_SF_BIN; id <= ID_SF_HEX; ++id) {
        set(id, true);
        check(id, sfSettings()[SFS_RADIX] == id);
    }
    check(ID_SF_SORTNAME, on(SFS_SORTNAME));
    check(ID_SF_SORTADDR, on(SFS_SORTADDR));
    check(ID_SF_UNSORT, on(SFS_UNSORT));
    check(ID_SF_ATTRIBUTE, on(SFS_ATTRIBUTE));
    check(ID_SF_PICKUP, on(SFS_PICKUP));
    set(ID_SF_SELECT, true);
    set(ID_VIEW_MOVE, true);
    set(ID_SF_COMPULSION, !targetRunning());
    check(ID_WINDOW_ACTIVE, true);
    return 0;
}

LRESULT CSfView::OnContextMenuMsg(WPARAM, LPARAM lp) {
    // The callback gets only a window handle, so the view object is looked up from it.
    auto init = [](HWND view, HMENU popup) {
        if (auto* v = dynamic_cast<CSfView*>(CWnd::FromHandlePermanent(view)))
            v->OnInitMenuMsg(WPARAM(popup.v), 0);
    };
    return dataTrackContextMenu(m_hWnd, lp, IDR_SF_CONTEXT, IDR_SF_CONTEXT_JP, init) ? 0 : Default();
}

void CSfView::Layout() {
    if (!m_started) return;
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int x = kLeft;
    for (int id : {IDC_SF_REFRESH, IDC_SF_DMM, IDC_VIEW_CLOSE}) {
        ::MoveWindow(Grid(id), x, kButtonTop, 64, kButtonHeight, FALSE);
        // Each step is the button's 64 pixels and a gap of 2, which puts the buttons at 2, 68 and
        // 134.
        x += 66;
    }
    ::MoveWindow(Grid(IDC_SF_WRITEIN), -1000, kButtonTop, 64, kButtonHeight, FALSE);
    // A view without widths takes the last ones used. Failing that, Attribute gets 25 characters
    // and Name half the rest: at 600 pixels with an Attribute of 202, Name and Value get 199 each.
    if (m_widths.attr == 0 && m_widths.name == 0) {
        m_widths = sfLastWidths();
        if (m_widths.attr == 0 && m_widths.name == 0) {
            m_widths.total = w;
            m_widths.attr = guiCharsWidth(Grid(IDC_SF_ATTR), fixedFont(), 25) + 2;
            m_widths.name = (m_widths.total - m_widths.attr) / 2;
        }
        sfLastWidths() = m_widths;
    }
    // With Attribute hidden, the first splitter works between Name and Value and the second is not
    // shown.
    const bool attrShown = on(SFS_ATTRIBUTE);
    const HWND split1 = Grid(IDC_SF_SPLIT1), split2 = Grid(IDC_SF_SPLIT2);
    ::SendMessageA(split1, HWM_SETPANES, WPARAM(Grid(IDC_SF_NAME).v),
                   LPARAM(Grid(attrShown ? IDC_SF_ATTR : IDC_SF_VALUE).v));
    if (attrShown)
        ::SendMessageA(split2, HWM_SETPANES, WPARAM(Grid(IDC_SF_ATTR).v), LPARAM(Grid(IDC_SF_VALUE).v));
    ::ShowWindow(split2, attrShown ? SW_SHOWNA : SW_HIDE);

    int name = m_widths.name, attr = m_widths.attr;
    // Scales the saved widths to the present size: a Name of 200 saved at 600 becomes 300 at 900.
    // The result stays in local variables, so repeated resizing does not add up rounding or lose
    // the user's proportions.
    if (m_widths.total > 0) {
        name = int(int64_t(w) * m_widths.name / m_widths.total);
        attr = int(int64_t(w) * m_widths.attr / m_widths.total);
    }
    name = std::max(name, kMinWidth);
    attr = attrShown ? std::max(attr, kMinWidth) : 0;
    // Takes pixels from the wider column, or from Attribute on a tie, until Value has its 51 or
    // both are down to 1. At a width of 150, columns of 80 and 51 end as 50 and 49. A hidden
    // Attribute is 0, so then only Name shrinks.
    while (name + attr > w - kMinWidth && (name > 1 || attr > 1)) {
        if (name > attr) --name;
        else --attr;
    }
    // Comes to 42: the button row with its gaps, then the header strip. The grids start below it.
    const int top = kButtonTop + kButtonHeight + 2 + kHeaderHeight;
    const int gh = std::max(h - top, 0);
    ::MoveWindow(Grid(IDC_SF_NAME), 0, top, name, gh, FALSE);
    // The hidden grid is parked beyond the right edge, and its header follows it there.
    if (attrShown) ::MoveWindow(Grid(IDC_SF_ATTR), name, top, attr, gh, FALSE);
    else ::MoveWindow(Grid(IDC_SF_ATTR), w + 10, top, 10, gh, FALSE);
    const int vx = name + attr;
    ::MoveWindow(Grid(IDC_SF_VALUE), vx, top, std::max(w - vx, 0), gh, FALSE);
    ::MoveWindow(split1, name - 3, top, 6, gh, FALSE);
    // Six pixels wide and starting three to the left, each splitter straddles its column boundary.
    if (attrShown) ::MoveWindow(split2, vx - 3, top, 6, gh, FALSE);
    // Headers are placed from the grids' actual positions, so the grids must have been moved
    // already.
    PlaceHeaders();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Each header directly above its grid; "Value" one pixel further left.
void CSfView::PlaceHeaders() {
    // Window rectangles are in screen coordinates, while MoveWindow on a child needs client ones.
    auto rectOf = [&](int id) {
        RECT r{};
        ::GetWindowRect(Grid(id), &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(m_hWnd, &a);
        ::ScreenToClient(m_hWnd, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    for (auto [hdr, grid, dx] : {std::tuple{IDC_SF_NAMEHDR, IDC_SF_NAME, 0},
                                 std::tuple{IDC_SF_ATTRHDR, IDC_SF_ATTR, 0},
                                 std::tuple{IDC_SF_VALUEHDR, IDC_SF_VALUE, 1}}) {
        const RECT g = rectOf(grid);
        ::MoveWindow(Grid(hdr), g.left - dx, g.top - kHeaderHeight, g.right - g.left + dx, kHeaderHeight,
                     TRUE);
    }
}

// A splitter dragged: the widths as the grids now are.
LRESULT CSfView::OnSplitMoved(WPARAM, LPARAM) {
    RECT rc{}, a{}, n{};
    ::GetClientRect(m_hWnd, &rc);
    ::GetWindowRect(Grid(IDC_SF_NAME), &n);
    // With Attribute hidden its width is recorded as 0, so when shown again it starts at the
    // minimum width.
    if (on(SFS_ATTRIBUTE)) ::GetWindowRect(Grid(IDC_SF_ATTR), &a);
    m_widths = sfColumnWidths{int(rc.right - rc.left), int(a.right - a.left), int(n.right - n.left)};
    sfLastWidths() = m_widths;
    PlaceHeaders();
    return 0;
}

// Storing the current client width as the total makes Layout use the given widths unscaled until
// the view is resized. Passing 0 for both makes Layout choose its default split.
void CSfView::SetWidths(int attr, int name) {
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    m_widths = sfColumnWidths{int(rc.right - rc.left), attr, name};
    sfLastWidths() = m_widths;
    Layout();
}

void CSfView::OnSize(UINT, int, int) { Layout(); }

// The top row has to be read here, while the grid windows still exist. Clearing g_view makes the
// callbacks and sfSetLineCount skip this view from now on.
void CSfView::OnDestroy() {
    const auto top = int32_t(::SendMessageA(Grid(IDC_SF_NAME), VCM_GETTOPROW, 0, 0));
    if (const sfRow* r = rowOf(top)) sfLastName() = r->name;
    DiscardPending();
    if (g_view == this) g_view = nullptr;
}

void CSfView::OnWriteIn() { WriteIn(); }

// The open edit is committed first so that its text joins the pending list and is dropped with it;
// done the other way round, it would be added again after the clearing. The cache is kept, since
// the target's values have not changed.
void CSfView::OnRestore() {
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_COMMITEDIT, 0, 0);
    DiscardPending();
    RepaintAll();
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REOPENEDIT, 0, 0);
}

// Unlike OnRestore this also clears the cache, so the values are fetched again.
void CSfView::OnRefresh() {
    DiscardPending();
    InvalidateCache();
    RepaintValues();
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REOPENEDIT, 0, 0);
}

// Pending edits and cache hold numbers rather than text, so both stay valid and are simply shown
// in the new radix.
void CSfView::OnRadix(UINT id) {
    sfSettings()[SFS_RADIX] = uint16_t(id);
    RepaintValues();
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REOPENEDIT, 0, 0);
}

// Leaves at most one sort word on. Unsorted means display order while Pick Up is on and list order
// otherwise.
void CSfView::Sort(UINT cmd) {
    uint16_t* s = sfSettings();
    s[SFS_SORTNAME] = cmd == ID_SF_SORTNAME ? SFS_ON : 0;
    s[SFS_SORTADDR] = cmd == ID_SF_SORTADDR ? SFS_ON : 0;
    s[SFS_UNSORT] = cmd == ID_SF_UNSORT ? SFS_ON : 0;
    const int pickUp = sfIsPickUp();
    const int kind = cmd == ID_SF_SORTNAME   ? SF_SORT_NAME
                     : cmd == ID_SF_SORTADDR ? SF_SORT_ADDRESS
                     : pickUp                ? SF_SORT_DISPLAY
                                             : SF_SORT_LIST;
    sfSortRows(kind, pickUp);
    // Every position may now belong to another SFR.
    InvalidateCache();
    RepaintAll();
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REOPENEDIT, 0, 0);
}

void CSfView::OnSortCmd(UINT id) { Sort(id); }

// The word is flipped first because Layout reads it to decide whether to make room for the column.
void CSfView::OnAttribute() {
    uint16_t& w = sfSettings()[SFS_ATTRIBUTE];
    w = w & SFS_ON ? 0 : SFS_ON;
    const int show = w ? SW_SHOW : SW_HIDE;
    ::ShowWindow(Grid(IDC_SF_ATTRHDR), show);
    ::ShowWindow(Grid(IDC_SF_ATTR), show);
    Layout();
    RepaintAll();
}

// Turning Pick Up on replaces the sort order by the display order. Turning it off follows the sort
// words as they are then, so without a sort in between the rows go to list order, not back to the
// earlier address order.
void CSfView::OnPickUp() {
    uint16_t* s = sfSettings();
    if (!(s[SFS_PICKUP] & SFS_ON)) {
        s[SFS_PICKUP] = SFS_ON;
        s[SFS_UNSORT] = SFS_ON;
        s[SFS_SORTNAME] = s[SFS_SORTADDR] = 0;
        sfSortRows(SF_SORT_DISPLAY, 1);
    } else {
        s[SFS_PICKUP] = 0;
        sfSortRows(on(SFS_SORTNAME) ? SF_SORT_NAME : on(SFS_UNSORT) ? SF_SORT_LIST : SF_SORT_ADDRESS,
                   0);
    }
    InvalidateCache();
    SetLineCount(sfIsPickUp());
}

// The selected SFR read by force once: the next repaint shows its fill again.
void CSfView::OnCompulsionRead() {
    const auto row = int32_t(::SendMessageA(Grid(IDC_SF_NAME), VCM_GETCURROW, 0, 0));
    sfRow* r = rowOf(row);
    if (!r || !sfRowVisible(r, sfIsPickUp())) return;
    uint32_t v = 0;
    const ErrCode rc = sfReadWhole(r->name.c_str(), &v, SF_READ_FORCED);
    r->lastValue = v;
    // The result and its error code are put in the cache for the coming repaint to find.
    if (sfCacheEntry* c = CacheOf(row + 1)) *c = sfCacheEntry{v, rc, 1};
    r->forcedRead = 1;
    ::SendMessageA(Grid(IDC_SF_VALUE), VCM_REDRAWALL, 0, 0);
    ::UpdateWindow(Grid(IDC_SF_VALUE));
    // UpdateWindow has painted synchronously by now, so the flag and the cache entry served
    // exactly that one paint and are taken back.
    r->forcedRead = 0;
    if (sfCacheEntry* c = CacheOf(row + 1)) *c = sfCacheEntry{};
}

// The DMM dialog takes the SFR of the Name grid's current row.
void CSfView::OnDmm() {
    CMdiWndBase* f = GetFrame();
    // Cleared first so that no earlier SFR name remains when there is no current row.
    if (f) f->SetSfrWndText("");
    const auto row = int32_t(::SendMessageA(Grid(IDC_SF_NAME), VCM_GETCURROW, 0, 0));
    char text[VC_MAXCHARS + 1] = "";
    VcRowTextReq req{row, uint16_t(sizeof text - 1), text};
    if (row >= 0)
        ::SendMessageA(Grid(IDC_SF_NAME), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&req));
    std::string name = text;
    // Trims blanks at both ends. A text of blanks only becomes empty here, and the second erase
    // then has nothing to remove.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (f && !name.empty()) f->SetSfrWndText(name.c_str());
    // The request flag is set before the command is posted, so it is in place when the main window
    // handles it.
    if (CMvApp* app = appTheApp()) app->m_dmmRequest[2] = TRUE;
    if (HWND main = appMainWnd()) ::PostMessageA(main, WM_COMMAND, ID_SF_DMMCMD, 0);
}

void CSfView::OnSelect() {
    CSfSelectDlg dlg(this);
    dlg.DoModal();
}

void CSfView::OnMove() {
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_FR_MOVECMD, 0, 0);
}

// Posted, so that this handler has returned before the frame closes and takes the view with it.
void CSfView::OnFileClose() {
    if (CMdiWndBase* f = GetFrame()) ::PostMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
}

void CSfView::OnActive() {
    if (CMdiWndBase* f = GetFrame()) f->UpdateTitle(nullptr);
    // Takes the row count from the current Pick Up flag and closes any open value edit on the way.
    SetLineCount(sfIsPickUp());
    sfSettings()[SFS_WRITEIN] = 1;
    sfSettings()[SFS_RESTORE] = 1;
    ::SetFocus(Grid(IDC_VIEW_CLOSE));
}
