// The Source Search dialog, its settings and the search pass.
#include "src_search.h"

#include "src_file.h"
#include "das_search.h"
#include "mm_search.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "msg/msgreport.h"
#include "util/envstore.h"

#include <mvxcore.h>

#include <cstdio>
#include <cstring>

namespace {

enum : UINT { E_NOT_FOUND = 0xF001 };
// Size of the buffer a kernel source line is read into; ReadLine forces a terminator into the last
// byte, so at most 319 bytes of a line are searched.
enum { SRC_LINE_BUF = 320 };

// Holds the last stored search for the whole process, so Back and Forward in any source view
// repeat what the dialog stored. Starts with Match Case on and the direction down.
srcSearchSettings g_settings = {"", 1, 1, HWND(), {}};
// The one open search dialog, or null. It is set before the window is created and cleared on
// destruction, so a non-null pointer does not yet prove that there is a window.
CSrcSearchDlg* g_dlg = nullptr;

// Upper case byte by byte for the single-byte characters; the bytes of a
// multi-byte character stay as they are.
void upper(std::string& s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x80 && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

// Returns null unless the active MDI child is a source window. MODE is written only on success, so
// callers preset it.
CMdiWndBase* activeSourceChild(int* mode = nullptr) {
    CMvFrmCore* core = frmCore();
    if (!core) return nullptr;
    int kind = 0, m = 0;
    CMdiWndBase* child = core->GetActiveChild(&kind, &m);
    if (!child || kind != MDI_KIND_SOURCE) return nullptr;
    if (mode) *mode = m;
    return child;
}

int comboTextLength(HWND dlg) {
    return GetWindowTextLengthA(GetDlgItem(dlg, IDC_SRCH_TEXT));
}

// Reaches the source windows through the MDI client; without a client window nothing is sent.
void notifyAll(LPARAM code) {
    if (HWND client = appMdiClient()) EnumChildWindows(client, srcNotifySearch, code);
}

} // namespace

// ---- Settings ----

void srcSaveSearchSettings(const srcSearchSettings* s) {
    // The copy takes over every field, owner and file record included; the last text byte is then
    // forced to 0 so that later string calls stop inside the array.
    g_settings = *s;
    g_settings.text[SRC_SEARCH_TEXT - 1] = 0;
}

void srcLoadSearchSettings(srcSearchSettings* s) {
    *s = g_settings;
}

void srcResetSettings() {
    srcSearchSettings s{};
    s.matchCase = 1;
    s.down = 1;
    srcSaveSearchSettings(&s);
}

int srcHasSearchText() {
    return g_settings.text[0] != 0;
}

CInputHistory& srcSearchTextHistory() {
    // Built on the first call and shared by all callers, so the entries outlast each dialog.
    static CInputHistory h(HIST_TEXTS);
    return h;
}

CInputHistory& srcSearchFileHistory() {
    static CInputHistory h(HIST_TEXTS);
    return h;
}

// ---- The search pass ----

CSrcSearchCtx::CSrcSearchCtx() = default;
CSrcSearchCtx::~CSrcSearchCtx() = default;

// Looks the file up by its bare name, the part behind the last slash. If the kernel knows it,
// lines come from the kernel under that name and any earlier reader is dropped; otherwise
// m_program becomes -1 and a reader is opened on the full path. ReadLine chooses its source by
// that sign.
void CSrcSearchCtx::SetFile(const char* path, int tab, const char* text, int matchCase) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    uint32_t program = 0;
    if (SymFile2Prog(name, &program) == 0) {
        m_file = name;
        m_program = int32_t(program);
        m_reader.reset();
    } else {
        m_file = path;
        m_program = -1;
        m_reader = std::make_unique<CSrcReader>(path);
    }
    m_tab = tab > 0 ? tab : SRC_TAB_DEFAULT;
    m_text = text;
    m_matchCase = matchCase;
}

// COLUMN is a byte index into the line, not a display column. A line below 1 or a negative column
// leaves the previous start in place.
void CSrcSearchCtx::SetStart(int32_t line, int32_t column) {
    if (line > 0 && column >= 0) {
        m_startLine = line;
        m_startColumn = column;
    }
}

// Returns 1 with the line, or 0 with OUT empty when the line cannot be read. An empty kernel line
// still gives 1, which lets the find loops tell it from the end of the file.
int CSrcSearchCtx::ReadLine(int32_t line, std::string* out) {
    out->clear();
    if (line < 1) return 0;
    if (m_program >= 0) {
        // The kernel call takes a 16-bit line number: 65536 would wrap to 0 and ask for a
        // different line.
        if (line > 0xFFFF) return 0;
        char buf[SRC_LINE_BUF] = "";
        if (CmnGetSrcLine(uint32_t(m_program), m_file.c_str(), uint16_t(line), buf) != 0) return 0;
        buf[SRC_LINE_BUF - 1] = 0;
        *out = buf;
        return 1;
    }
    return m_reader && m_reader->ReadLine(uint32_t(line), *out) ? 1 : 0;
}

// Returns 1 at the first hit at or after the start position, 0 for an empty text or once a line
// can no longer be read, which is what ends the loop. There is no wrap to the top of the file.
int CSrcSearchCtx::FindDown() {
    if (m_text.empty()) return 0;
    std::string pattern = m_text;
    if (!m_matchCase) upper(pattern);
    int32_t column = m_startColumn;
    // The start column counts for the first line only; the step expression sets it to 0 for the
    // lines after it. In "foo foo" a start at 3 skips the hit at 0 and finds the one at 4.
    for (int32_t i = m_startLine < 1 ? 1 : m_startLine;; ++i, column = 0) {
        std::string raw;
        if (!ReadLine(i, &raw)) return 0;
        std::string line = raw;
        // Folding changes bytes in place and keeps the length, so an index found in the folded
        // copy is also valid in the raw line used for the column below.
        if (!m_matchCase) upper(line);
        if (size_t(column) > line.size()) continue;
        const size_t at = line.find(pattern, size_t(column));
        if (at == std::string::npos) continue;
        m_foundLine = i;
        // The hit is kept in display columns with tabs expanded, and its end is the start plus the
        // byte length of the text: a 3-byte text at column 8 gives 8 to 11.
        m_foundStart = srcColumnOfIndex(raw.c_str(), int(at), m_tab);
        m_foundEnd = m_foundStart + int32_t(m_text.size());
        return 1;
    }
}

int CSrcSearchCtx::FindUp() {
    if (m_text.empty()) return 0;
    std::string pattern = m_text;
    if (!m_matchCase) upper(pattern);
    bool first = true;
    for (int32_t i = m_startLine < 1 ? 1 : m_startLine; i >= 1; --i) {
        std::string raw;
        if (!ReadLine(i, &raw)) return 0;
        std::string line = raw;
        if (!m_matchCase) upper(line);
        // On the start line a hit must end before the start column.
        if (first && size_t(m_startColumn) < line.size()) line.resize(size_t(m_startColumn));
        // Only the start line is cut. With "abcabc" and start column 3 the line shrinks to "abc"
        // and the hit is at 0; the lines above are searched in full.
        first = false;
        if (line.size() < pattern.size()) continue;
        const size_t at = line.rfind(pattern);
        if (at == std::string::npos) continue;
        m_foundLine = i;
        m_foundStart = srcColumnOfIndex(raw.c_str(), int(at), m_tab);
        m_foundEnd = m_foundStart + int32_t(m_text.size());
        return 1;
    }
    return 0;
}

void CSrcSearchCtx::GetFound(int32_t* line, int32_t* start, int32_t* end) const {
    *line = m_foundLine;
    *start = m_foundStart;
    *end = m_foundEnd;
}

// Does nothing if VIEW is not a source view. The text and Match Case come from g_settings, while
// the direction is the caller's, so Back and Forward do not change the stored direction.
void srcSearchNext(HWND view, int down) {
    CSrView* v = srcViewOf(view);
    if (!v) return;
    char path[SRC_PATH_MAX + 1] = "";
    // The call fills the path and returns the tab width, which converts between byte indexes and
    // display columns.
    const int tab = v->GetFileName(path, 1);
    notifyAll(down ? SRC_SEARCH_DOWN : SRC_SEARCH_UP);
    if (g_dlg) srcSetSearchButtons(g_dlg, 0);
    {
        CSrcSearchCtx ctx;
        ctx.SetFile(path, tab, g_settings.text, g_settings.matchCase);
        uint32_t caretLine = 0;
        uint16_t selStart = 0, selEnd = 0;
        v->GetCaretLinePos(&caretLine, &selStart, &selEnd);
        std::string text;
        if (caretLine > 0 && ctx.ReadLine(int32_t(caretLine), &text)) {
            // Going down starts behind the selection and going up ends before it, so repeating the
            // command moves on from the hit just selected instead of finding it again.
            const int index =
                srcIndexOfColumn(text.c_str(), down ? selEnd : selStart, tab > 0 ? tab : 8);
            ctx.SetStart(int32_t(caretLine), index);
        }
        const int found = down ? ctx.FindDown() : ctx.FindUp();
        if (found) {
            int32_t line = 0, start = 0, end = 0;
            ctx.GetFound(&line, &start, &end);
            // SendMessage returns after the view has handled the request, so the line is shown
            // before the selection is set on it.
            SendMessageA(view, WM_SR_SHOWLINE, WPARAM(line), reinterpret_cast<LPARAM>(path));
            v->SetCaretLine(uint32_t(line), uint16_t(start), uint16_t(end));
        } else {
            // The text has at most 256 bytes, so two quotes and the terminator make 259, exactly
            // this size.
            char quoted[SRC_SEARCH_TEXT + 2];
            snprintf(quoted, sizeof quoted, "\"%s\"", g_settings.text);
            msgReportEx(view, E_NOT_FOUND, quoted, nullptr, 0);
        }
        if (g_dlg) {
            srcSetSearchButtons(g_dlg, 1);
            // Must follow srcSetSearchButtons, which puts the focus on Find Next; after a miss the
            // user is returned to the text instead.
            if (!found) dlgFocusCombo(g_dlg, IDC_SRCH_TEXT);
        }
    }
    notifyAll(SRC_SEARCH_IDLE);
}

// EnumChildWindows also visits nested child windows, hence the class test. Every path returns
// TRUE, because FALSE would end the enumeration and leave later windows with stale buttons.
BOOL CALLBACK srcNotifySearch(HWND wnd, LPARAM code) {
    char cls[32] = "";
    GetClassNameA(wnd, cls, sizeof cls);
    if (strcmp(cls, "SourceWindow") != 0) return TRUE;
    auto* frame = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(wnd));
    const HWND view = frame ? frame->GetViewHwnd() : HWND();
    if (!view) return TRUE;
    // The record sits on the view; mode 0 is the Active window's.
    const int mode = propGetMode(wnd) >= 0 ? propGetMode(wnd) : propGetMode(view);
    if (mode != 0) return TRUE;
    switch (code) {
    case SRC_SEARCH_DOWN: dasSetSearchButtons(view, 0, 1); break;
    case SRC_SEARCH_UP: dasSetSearchButtons(view, 0, 0); break;
    case SRC_SEARCH_IDLE: dasSetSearchButtons(view, 1, 0); break;
    default: break;
    }
    return TRUE;
}

// Returns 0 in every case; the answer travels in FIND. The begin phase fills in the start, and the
// end phase shows the range if the search found something.
LRESULT srcSearchPosRequest(HWND view, VcSearch* find) {
    const HWND grid = GetDlgItem(view, IDC_SRC_TEXT);
    if (!find || !grid) return 0;
    switch (find->phase) {
    case VCSP_BEGIN: {
        VcCaretCell c{-1, 0, 0};
        if (SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) == 0 && c.row >= 0) {
            find->row = c.row;
            find->column = c.selStart;
            if (find->forward && c.selEnd != c.selStart) {
                char sel[101] = "";
                SendMessageA(grid, VCM_GETSELTEXT, sizeof sel, reinterpret_cast<LPARAM>(sel));
                // Past the first selected character, all of its bytes.
                const auto lead = static_cast<unsigned char>(sel[0]);
                // The length follows from the UTF-8 lead byte: 0x41 gives 1, 0xC3 gives 2, 0xE3
                // gives 3. Stepping over one character rather than the whole selection still
                // allows a hit that overlaps the selected one.
                int n = 1;
                if (lead >= 0xF0) n = 4;
                else if (lead >= 0xE0) n = 3;
                else if (lead >= 0xC0) n = 2;
                find->column += n;
            }
        } else {
            const auto first = int32_t(SendMessageA(grid, VCM_GETFIRSTROW, 0, 0));
            const auto count = int32_t(SendMessageA(grid, VCM_GETROWCOUNT, 0, 0));
            // Without a caret a forward search starts at the first row and a backward one at the
            // last: first 101 with 20 rows gives 120.
            find->row = find->forward ? first : first + count - 1;
            find->column = 0;
        }
        find->rowsPerStep = 1;
        break;
    }
    case VCSP_END:
        if (find->stepResult == VCR_FOUND)
            SendMessageA(grid, VCM_SHOWRANGE, 0, reinterpret_cast<LPARAM>(find));
        break;
    case 3: find->stepResult = 0; break;
    default: break;
    }
    return 0;
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CSrcSearchDlg, CModelessDlgBase)
ON_BN_CLICKED(IDC_SRCH_SETFIND, OnSetFind)
ON_BN_CLICKED(IDC_SRCH_STOP, OnStop)
ON_BN_CLICKED(IDC_SRCH_CMD121, OnNothing)
ON_CBN_EDITCHANGE(IDC_SRCH_TEXT, OnTextEdited)
ON_CBN_SELCHANGE(IDC_SRCH_TEXT, OnTextChosen)
ON_MESSAGE(WM_FR_BEFORERUN, OnRunNote)
ON_MESSAGE(WM_FR_AFTERSTOP, OnRunNote)
END_MESSAGE_MAP()

CSrcSearchDlg::CSrcSearchDlg() {
    m_dlgNumber = DLG_NUMBER_SRC_SEARCH;
    m_helpId = 29;
}

CSrcSearchDlg::~CSrcSearchDlg() {
    if (g_dlg == this) g_dlg = nullptr;
}

// Fills the dialog from the settings record, which may be null. The text is the record's if it has
// one, else the first history entry, else empty.
BOOL CSrcSearchDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    const auto* rec = static_cast<const srcSearchSettings*>(m_param);
    SendDlgItemMessageA(m_hWnd, IDC_SRCH_TEXT, CB_LIMITTEXT, SRC_SEARCH_TYPED, 0);
    SendDlgItemMessageA(m_hWnd, IDC_SRCH_FILE, CB_LIMITTEXT, SRC_DLG_TEXT, 0);
    srcSearchTextHistory().FillComboItem(m_hWnd, IDC_SRCH_TEXT);
    srcSearchFileHistory().FillComboItem(m_hWnd, IDC_SRCH_FILE);
    const char* first = srcSearchTextHistory().GetAt(0);
    const char* text = rec && rec->text[0] ? rec->text : (first ? first : "");
    SetDlgItemTextA(m_hWnd, IDC_SRCH_TEXT, text);
    ::CheckDlgButton(m_hWnd, IDC_SRCH_CASE, rec && rec->matchCase ? BST_CHECKED : BST_UNCHECKED);
    const bool down = !rec || rec->down != 0;
    ::CheckRadioButton(m_hWnd, IDC_SRCH_UP, IDC_SRCH_DOWN, down ? IDC_SRCH_DOWN : IDC_SRCH_UP);
    srcSetSearchButtons(this, 1);
    SetPropA(m_hWnd, "FindParent", rec ? reinterpret_cast<HANDLE>(uintptr_t(rec->owner.v)) : nullptr);
    dlgFocusCombo(this, IDC_SRCH_TEXT);
    const BOOL any = text[0] != 0;
    // Must come after srcSetSearchButtons, which enabled both buttons regardless of the text.
    dlgEnableItem(this, IDOK, any);
    dlgEnableItem(this, IDC_SRCH_SETFIND, any);
    // The file controls below are disabled and hidden, so any remembered file record is cleared as
    // well.
    memset(&g_settings.file, 0, sizeof g_settings.file);
    for (int id : {IDC_SRCH_FILE_LABEL, IDC_SRCH_FILE, IDC_SRCH_BROWSE}) {
        dlgEnableItem(this, id, 0);
        if (HWND w = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(w, SW_HIDE);
    }
    // FALSE tells the dialog manager to keep the focus set here on the combo box.
    return FALSE;
}

// The base handler is not called, so the dialog stays open for the next Find Next. With an empty
// field nothing is stored and the previous settings are searched again.
void CSrcSearchDlg::OnOK() {
    srcStoreSearchFields(this);
    // The hidden file selection takes no part: a file history never
    // makes Find Next inert.
    CMdiWndBase* child = activeSourceChild();
    if (!child || !child->GetViewHwnd()) return;
    const HWND view = child->GetViewHwnd();
    srcSearchNext(view, g_settings.down);
    // The idle notice reaches only views whose mode is 0; here the searched view gets its three
    // buttons back whatever its mode.
    for (int id : {IDC_SRC_SEARCH, IDC_SRC_BACK, IDC_SRC_FORWARD})
        if (HWND b = ::GetDlgItem(view, id)) ::EnableWindow(b, TRUE);
}

// Stores the fields for later Back and Forward commands and closes without searching.
void CSrcSearchDlg::OnSetFind() {
    srcStoreSearchFields(this);
    OnCancel();
}

void CSrcSearchDlg::OnCancel() {
    RemovePropA(m_hWnd, "FindParent");
    CloseDialog();
}

// The search runs to its end: Stop has nothing to stop.
void CSrcSearchDlg::OnStop() {}
void CSrcSearchDlg::OnNothing() {}

void CSrcSearchDlg::OnTextEdited() {
    srcUpdateSearchButtons(this);
}

// At CBN_SELCHANGE the edit field does not hold the chosen entry yet, so measuring its length
// would use the old text; the buttons are enabled directly.
void CSrcSearchDlg::OnTextChosen() {
    if (!activeSourceChild()) return;
    dlgEnableItem(this, IDOK, 1);
    dlgEnableItem(this, IDC_SRCH_SETFIND, 1);
}

// Serves both run messages. Without an active source window both buttons go off, and likewise for
// the listed run commands when that window is in Active mode; otherwise the usual rules of
// srcUpdateSearchButtons apply.
LRESULT CSrcSearchDlg::OnRunNote(WPARAM wp, LPARAM) {
    int mode = 0;
    if (!activeSourceChild(&mode)) {
        dlgEnableItem(this, IDOK, 0);
        dlgEnableItem(this, IDC_SRCH_SETFIND, 0);
        return 0;
    }
    const bool stepping =
        wp == 0 || wp == ID_RUN_STEPIN || wp == ID_RUN_GOGO || wp == ID_RUN_SLOWMOTION;
    if (stepping && mode == MDI_MODE_ACTIVE) {
        dlgEnableItem(this, IDOK, 0);
        dlgEnableItem(this, IDC_SRCH_SETFIND, 0);
    } else {
        srcUpdateSearchButtons(this);
    }
    return 0;
}

int32_t CSrcSearchDlg::OnMdiChildActivate(CMDIChildWnd*) {
    srcUpdateSearchButtons(this);
    return 1;
}

// Remembers the focused control when the dialog is deactivated and restores it on return, so that
// switching windows does not lose the place. The handle is checked again because the control may
// be gone by then.
void CSrcSearchDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(m_hWnd, focus)) m_lastFocus = focus;
    } else if (m_lastFocus && IsWindow(m_lastFocus)) {
        ::SetFocus(m_lastFocus);
    }
}

void CSrcSearchDlg::PostNcDestroy() {
    // Cleared before the base call, after which this object is not touched again.
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

// An open dialog is only raised: SETTINGS is then ignored and its fields stay as the user left
// them.
void srcOpenSearchDlg(HWND view, srcSearchSettings* settings) {
    if (g_dlg) {
        g_dlg->ShowWindow(SW_SHOWNORMAL);
        ::SetWindowPos(g_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    settings->owner = view;
    auto* dlg = new CSrcSearchDlg();
    dlg->SetOwnerPtr(settings);
    g_dlg = dlg;
    if (!dlg->Create(CSrcSearchDlg::IDD, CWnd::FromHandle(appMainWnd()))) {
        g_dlg = nullptr;
        delete dlg;
        return;
    }
    dlg->ShowWindow(SW_SHOW);
    ::SetWindowPos(dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

CSrcSearchDlg* srcGetSearchDlg() {
    return g_dlg;
}

// An empty field returns early, so it can neither erase the stored text nor enter the history.
void srcStoreSearchFields(CSrcSearchDlg* dlg) {
    char text[ENV_VALUE_MAX + 1] = "";
    GetDlgItemTextA(dlg->m_hWnd, IDC_SRCH_TEXT, text, sizeof text);
    if (!text[0]) return;
    srcSearchTextHistory().AddHead(text);
    srcSearchTextHistory().FillComboItem(dlg->m_hWnd, IDC_SRCH_TEXT);
    // Put back after the refill, so the combo box shows the typed text whatever the refill left in
    // its field.
    SetDlgItemTextA(dlg->m_hWnd, IDC_SRCH_TEXT, text);
    snprintf(g_settings.text, sizeof g_settings.text, "%s", text);
    g_settings.matchCase = IsDlgButtonChecked(dlg->m_hWnd, IDC_SRCH_CASE) == BST_CHECKED;
    g_settings.down = IsDlgButtonChecked(dlg->m_hWnd, IDC_SRCH_DOWN) == BST_CHECKED;
}

// Find Next needs a text and an active source window that is not in Hold mode; Set Find needs the
// text alone.
void srcUpdateSearchButtons(CSrcSearchDlg* dlg) {
    int mode = 0;
    const bool text = comboTextLength(dlg->m_hWnd) > 0;
    const bool source = activeSourceChild(&mode) && mode != MDI_MODE_HOLD;
    dlgEnableItem(dlg, IDOK, source && text);
    dlgEnableItem(dlg, IDC_SRCH_SETFIND, text);
}

void srcSetSearchButtons(CSrcSearchDlg* dlg, int idle) {
    for (int id : {IDOK, IDCANCEL, IDC_SRCH_SETFIND, int(IDHELP_BUTTON), IDC_SRCH_TEXT_LABEL,
                   IDC_SRCH_TEXT, IDC_SRCH_CASE, IDC_SRCH_DIRECTION, IDC_SRCH_UP, IDC_SRCH_DOWN})
        dlgEnableItem(dlg, id, idle);
    dlgEnableItem(dlg, IDC_SRCH_STOP, !idle);
    if (HWND close = GetDlgItem(dlg->m_hWnd, IDCANCEL)) ::ShowWindow(close, idle ? SW_SHOW : SW_HIDE);
    if (HWND stop = GetDlgItem(dlg->m_hWnd, IDC_SRCH_STOP)) ::ShowWindow(stop, idle ? SW_HIDE : SW_SHOW);
    // Moves the focus last, onto the button just shown and enabled, so it does not rest on a
    // control that was disabled or hidden above.
    if (HWND focus = GetDlgItem(dlg->m_hWnd, idle ? IDOK : IDC_SRCH_STOP)) ::SetFocus(focus);
}

void srchRefreshDialogs() {
    // The window handle is tested too, since g_dlg is already set while the dialog is being
    // created.
    if (g_dlg && g_dlg->m_hWnd) srcUpdateSearchButtons(g_dlg);
    if (CAsmSearchDlg* d = dasGetModelessDlg()) dasUpdateSearchButtons(d);
    if (CMemSearchDlg* d = mmGetSearchDlg()) mmSearchUpdateButtons(d);
}

// ---- The source view's search commands ----

namespace {

// The selected text of the view's text grid (empty without a caret edit);
// 1 when there is an edit.
int selectedText(HWND view, char* out, WPARAM capacity) {
    out[0] = 0;
    const HWND grid = GetDlgItem(view, IDC_SRC_TEXT);
    if (!grid) return 0;
    return SendMessageA(grid, VCM_GETSELTEXT, capacity, reinterpret_cast<LPARAM>(out)) >= 0;
}

} // namespace

void CSrView::OnSearchCmd() {
    // Static because the dialog receives a pointer to it and outlives this call.
    static srcSearchSettings s;
    srcLoadSearchSettings(&s);
    // Clears the loaded text first, so without a selection the dialog falls back on its history.
    selectedText(m_hWnd, s.text, SRC_SEARCH_TEXT - 1);
    srcOpenSearchDlg(m_hWnd, &s);
}

// Without a stored text this opens the dialog instead. The view's own buttons are switched here as
// well, because the broadcast skips views whose mode is not 0.
void CSrView::OnSearchBack() {
    if (!srcHasSearchText()) return OnSearchCmd();
    dasSetSearchButtons(m_hWnd, 0, 0);
    srcSearchNext(m_hWnd, 0);
    dasSetSearchButtons(m_hWnd, 1, 0);
}

void CSrView::OnSearchForward() {
    if (!srcHasSearchText()) return OnSearchCmd();
    dasSetSearchButtons(m_hWnd, 0, 1);
    srcSearchNext(m_hWnd, 1);
    dasSetSearchButtons(m_hWnd, 1, 0);
}

LRESULT CSrView::OnFindBegin(WPARAM, LPARAM lp) {
    return srcSearchPosRequest(m_hWnd, reinterpret_cast<VcSearch*>(lp));
}
