/*
 * Runs the dialogs that add, change and quickly inspect watch rows, with the combo box and count
 * helpers they share. Both dialogs read their fields into a vaEntryRec, have vaEvaluateEntry turn
 * it into a vaValueRec, add that as a row and put the entry into the history. Add Watch works on
 * the watch window's rows. Quick Watch has a tree of its own, which a successful View replaces,
 * AddToWatch copies into the watch tree and closing empties. A field that can't be read is focused
 * with a beep, and the handlers show the ErrCode they get back.
 */
#include "va_dialogs.h"

#include "va_format.h"
#include "va_persist.h"
#include "va_rows.h"
#include "va_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <fdlg_dialogs.h>
#include <fdlg_model.h>
#include <src_file.h>
#include <src_view.h>
#include <viewchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The index ties three lists together: button kRadixIds[i], format kRadixFormats[i] and string
// kRadixNames + i are one radix, so they must be changed together. Entry 0 is the fallback when
// nothing else matches.
constexpr int kRadixIds[] = {IDC_AW_PROPER, IDC_AW_HEX, IDC_AW_DEC,
                             IDC_AW_OCT,    IDC_AW_BIN, IDC_AW_STRING};
constexpr uint16_t kRadixFormats[] = {FMTF_DEFAULT, FMTF_HEX, FMTF_DEC,
                                      FMTF_OCT,     FMTF_BIN, FMTF_CHAR};
// Paired by index with kSizeCodes, the adaptive size first. ReadFields also relies on the double
// word being last.
constexpr int kSizeIds[] = {IDC_AW_ADAPTIVE, IDC_AW_BYTE, IDC_AW_WORD, IDC_AW_DWORD};
constexpr uint8_t kSizeCodes[] = {VA_SIZE_ADAPTIVE, VA_SIZE_BYTE, VA_SIZE_WORD, VA_SIZE_DWORD};
// The radix and size names (strings 472-477 and 478-481).
constexpr UINT kRadixNames = 472, kSizeNames = 478;

std::string resString(UINT id) {
    char buf[64] = "";
    ::LoadStringA(nullptr, id, buf, sizeof buf);
    return buf;
}

// The buffer has VA_ENTRY_TEXT bytes including the terminator, so longer text is cut. The resize
// drops the zeros left behind it; without it the string would never be empty.
std::string itemText(HWND dialog, int id) {
    std::string t(VA_ENTRY_TEXT, '\0');
    ::GetDlgItemTextA(dialog, id, t.data(), int(t.size()));
    t.resize(std::strlen(t.c_str()));
    return t;
}

// The failing field focused with its text selected.
void focusField(HWND dialog, int id) {
    const HWND c = ::GetDlgItem(dialog, id);
    if (!c) return;
    ::SetFocus(c);
    char cls[32] = "";
    ::GetClassNameA(c, cls, sizeof cls);
    // A combo box takes the selection for its edit part by its own message, so the window class
    // decides which one is sent.
    if (strcasecmp(cls, "ComboBox") == 0)
        ::SendMessageA(c, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
    else
        ::SendMessageA(c, EM_SETSEL, 0, -1);
}

// The expression of field ID into E (trial 1): 0xF004 when it is empty.
ErrCode readExpression(HWND dialog, int id, vaEntryRec* e, int* failed) {
    *e = vaEntryRec{};
    // The entry was cleared just before, so callers set format, size and count only after this
    // call.
    const std::string text = itemText(dialog, id).substr(0, VA_DLG_TEXT_MAX);
    if (text.empty()) {
        *failed = id;
        return VA_E_MISSING;
    }
    std::snprintf(e->text, sizeof e->text, "%s", text.c_str());
    e->trial = VA_TRIAL_VAR;
    return 0;
}

ErrCode readCount(HWND dialog, int id, uint16_t* count, int* failed) {
    const ErrCode rc = vaParseCount(itemText(dialog, id).c_str(), count);
    if (rc) *failed = id;
    return rc;
}

// READ's fields; on an error a beep and the failing field focused.
template <class F> ErrCode readOrFocus(HWND dialog, vaEntryRec* e, F read) {
    // READ has to store the control's id in failed whenever it returns an error, since that is the
    // field focused here.
    int failed = 0;
    const ErrCode rc = read(e, &failed);
    if (rc) {
        MessageBeep(MB_OK);
        focusField(dialog, failed);
    }
    return rc;
}

// The watch window opened or activated under a dialog that stays open:
// the focus stays in the dialog.
void showWatchKeepingFocus(HWND dialog) {
    // Showing the watch window can move the focus out of the dialog. It then goes back to the
    // control that had it, or to the dialog itself if that control was not one of its own.
    const HWND was = ::GetFocus();
    vaShowWindow(0);
    const HWND now = ::GetFocus();
    if (now != dialog && !::IsChild(dialog, now))
        ::SetFocus(was && ::IsChild(dialog, was) ? was : dialog);
}

// The scope of the current PC: its file and line, empty and 0 when none.
void pcScope(std::string* file, uint16_t* line) {
    char path[SRC_PATH_MAX + 1] = "";
    uint16_t l = 0;
    if (srcGetPcLocation(path, &l, sizeof path) == 0) {
        *file = path;
        *line = l;
    } else {
        file->clear();
        *line = 0;
    }
}

// The open Quick Watch window, or null: OnInitDialog sets it and Finish clears it.
HWND g_quick{};

// Stays registered as a probe after the dialog has closed, so it must cope with a null g_quick and
// then gives an empty string.
std::string quickRows() {
    return g_quick ? vaGridRowsText(::GetDlgItem(g_quick, IDC_QW_NAMEGRID),
                                    ::GetDlgItem(g_quick, IDC_QW_VALUEGRID))
                   : std::string();
}

} // namespace

// Empty text means one element. Trailing characters and numbers too large for long are refused as
// VA_E_NUMBER, and *count is written only on success.
ErrCode vaParseCount(const char* text, uint16_t* count) {
    if (!text || !*text) {
        *count = 1;
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno) return VA_E_NUMBER;
    // Only the low 16 bits count: 65536 becomes 0 and is refused, while 65537 becomes 1.
    const auto low = uint16_t(uint32_t(v) & 0xFFFF);
    if (low == 0) return VA_E_NUMBER;
    if (low > VA_COUNT_MAX) return VA_E_VALUE;
    *count = low;
    return 0;
}

// ---- Combo boxes ----

void vaFillFormatComboNames(HWND dialog, int combo) {
    const HWND box = ::GetDlgItem(dialog, combo);
    ::SendMessageA(box, CB_RESETCONTENT, 0, 0);
    for (UINT i = 0; i < 6; ++i)
        ::SendMessageA(box, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(resString(kRadixNames + i).c_str()));
    ::SendMessageA(box, CB_SETCURSEL, 0, 0);
}

// A format missing from the table selects the first name. Format 0, which SyncBoxes starts from
// before it asks for the selected row's format, also disables the box.
void vaSelectFormat(HWND dialog, int combo, uint16_t format) {
    const HWND box = ::GetDlgItem(dialog, combo);
    int at = 0;
    for (int i = 1; i < 6; ++i)
        if (kRadixFormats[i] == format) at = i;
    const std::string name = resString(kRadixNames + UINT(at));
    // Looks the entry up by its text, so the result does not depend on the order in which the box
    // keeps its entries.
    const auto i =
        ::SendMessageA(box, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
    ::SendMessageA(box, CB_SETCURSEL, WPARAM(i < 0 ? 0 : i), 0);
    ::EnableWindow(box, format != 0);
}

// The way back from vaSelectFormat, again by text. It returns 0 when nothing is selected or the
// text is unknown, and callers take that as no choice made.
uint16_t vaFormatFromCombo(HWND dialog, int combo) {
    const HWND box = ::GetDlgItem(dialog, combo);
    const auto sel = ::SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (sel < 0) return 0;
    char t[64] = "";
    ::SendMessageA(box, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(t));
    for (UINT i = 0; i < 6; ++i)
        if (resString(kRadixNames + i) == t) return kRadixFormats[i];
    return 0;
}

// ALLOWED is a mask of size flags and CURRENT one of them. Allowed 2|4|16|32 with current 32 gives
// four entries with that of 32 selected; allowed 32 with current 32 gives a single entry and a
// disabled box, as there is nothing to choose.
void vaFillSizeCombo(HWND dialog, int combo, uint32_t current, uint32_t allowed) {
    const HWND box = ::GetDlgItem(dialog, combo);
    ::SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // Sets the order of the entries and the string each flag uses. Flags 1 and 8 get no entry even
    // when they are allowed.
    static const struct {
        uint32_t flag;
        int name; // -1: no entry
    } order[] = {{32, 0}, {2, 1}, {1, -1}, {4, 2}, {8, -1}, {16, 3}};
    for (const auto& o : order) {
        if (!(allowed & o.flag) || o.name < 0) continue;
        // The index returned is where the box really put the string, so the flag is attached to
        // the right entry even in a sorted box. vaComboItemData reads that flag back.
        const auto i =
            ::SendMessageA(box, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(resString(kSizeNames + UINT(o.name)).c_str()));
        ::SendMessageA(box, CB_SETITEMDATA, WPARAM(i), LPARAM(o.flag));
        if (o.flag == current) ::SendMessageA(box, CB_SETCURSEL, WPARAM(i), 0);
    }
    ::EnableWindow(box, allowed != 0 && allowed != current);
}

uint32_t vaComboItemData(HWND dialog, int combo) {
    const HWND box = ::GetDlgItem(dialog, combo);
    const auto sel = ::SendMessageA(box, CB_GETCURSEL, 0, 0);
    return sel < 0 ? 0 : uint32_t(::SendMessageA(box, CB_GETITEMDATA, WPARAM(sel), 0));
}

// ---- Add Watch / Change Watch ----

BEGIN_MESSAGE_MAP(CAddWatchDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_AW_ADD, OnAdd)
ON_BN_CLICKED(IDC_AW_RESTORE, OnRestore)
ON_CONTROL(CBN_DROPDOWN, IDC_AW_NAME, OnNameDropDown)
ON_CBN_SELCHANGE(IDC_AW_NAME, OnNameSelChange)
ON_CBN_EDITCHANGE(IDC_AW_NAME, OnNameChanged)
ON_CBN_SETFOCUS(IDC_AW_NAME, OnNameChanged)
ON_CONTROL_RANGE(BN_CLICKED, IDC_AW_ADAPTIVE, IDC_AW_DWORD, OnSizeButton)
END_MESSAGE_MAP()

CAddWatchDlg::CAddWatchDlg(CWnd* parent, const vaEntryRec* request, int change)
    : CModalDlgBase(IDD, parent), m_change(change) {
    // The request is copied, so Restore can fill the fields from it again after the user has
    // changed them.
    if (request) m_request = *request;
    m_helpId = change ? 85 : 19;
}

BOOL CAddWatchDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    ::SendDlgItemMessageA(m_hWnd, IDC_AW_NAME, CB_LIMITTEXT, VA_ENTRY_TEXT, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_AW_NUMBER, EM_LIMITTEXT, 8, 0);
    Fill();
    dlgFocusCombo(this, IDC_AW_NAME);
    // FALSE tells Windows that the focus is already set; TRUE would move it to the default
    // control.
    return FALSE;
}

// The fields from the request.
void CAddWatchDlg::Fill() {
    ::SetDlgItemTextA(m_hWnd, IDC_AW_NAME, m_request.text);
    ::SendDlgItemMessageA(m_hWnd, IDC_AW_NAME, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
    ::CheckRadioButton(m_hWnd, IDC_AW_PROPER, IDC_AW_STRING, IDC_AW_PROPER);
    ::CheckRadioButton(m_hWnd, IDC_AW_ADAPTIVE, IDC_AW_DWORD, IDC_AW_ADAPTIVE);
    ::SetDlgItemTextA(m_hWnd, IDC_AW_NUMBER, "");
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_AW_NUMBER), FALSE);
    // Only a change takes over radix, size and count from the request. An add starts with the
    // default buttons and an empty, disabled Number field.
    if (m_change) {
        ::SetWindowTextA(m_hWnd, "Change Watch");
        ApplyEntry(m_request);
    }
    UpdateAdd();
}

// Radix, size and count of E into the buttons and the Number field.
void CAddWatchDlg::ApplyEntry(const vaEntryRec& e) {
    int radix = IDC_AW_PROPER;
    for (size_t i = 1; i < std::size(kRadixIds); ++i)
        if (kRadixFormats[i] == e.format) radix = kRadixIds[i];
    ::CheckRadioButton(m_hWnd, IDC_AW_PROPER, IDC_AW_STRING, radix);
    int size = IDC_AW_ADAPTIVE;
    for (size_t i = 1; i < std::size(kSizeIds); ++i)
        if (kSizeCodes[i] == e.sizeCode) size = kSizeIds[i];
    ::CheckRadioButton(m_hWnd, IDC_AW_ADAPTIVE, IDC_AW_DWORD, size);
    // Number belongs to a fixed size only. A count of 1 is shown as an empty field, which
    // vaParseCount reads as 1 again.
    const bool sized = size != IDC_AW_ADAPTIVE;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_AW_NUMBER), sized);
    ::SetDlgItemTextA(m_hWnd, IDC_AW_NUMBER,
                      sized && e.count >= 2 ? std::to_string(e.count).c_str() : "");
}

// Add needs text in the name field and stays disabled in a change, where OK alone applies the
// entry.
void CAddWatchDlg::UpdateAdd() {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_AW_ADD),
                   !m_change && ::GetWindowTextLengthA(::GetDlgItem(m_hWnd, IDC_AW_NAME)) > 0);
}

void CAddWatchDlg::OnSizeButton(UINT id) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_AW_NUMBER), id != IDC_AW_ADAPTIVE);
}

void CAddWatchDlg::OnNameDropDown() {
    vaHistFillCombo(m_hWnd, IDC_AW_NAME);
}

// At this notification the combo's edit part does not hold the new text yet. The edit-change
// message is therefore posted, so that its handler runs after the text has arrived.
void CAddWatchDlg::OnNameSelChange() {
    vaEntryRec e{};
    if (vaHistSelected(m_hWnd, IDC_AW_NAME, &e) != 0) return;
    ApplyEntry(e);
    ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AW_NAME, CBN_EDITCHANGE),
                   LPARAM(::GetDlgItem(m_hWnd, IDC_AW_NAME).v));
}

// Fills the whole entry. FAILED is set only along with an error.
ErrCode CAddWatchDlg::ReadFields(vaEntryRec* e, int* failed) {
    if (const ErrCode rc = readExpression(m_hWnd, IDC_AW_NAME, e, failed)) return rc;
    e->format = FMTF_DEFAULT;
    for (size_t i = 1; i < std::size(kRadixIds); ++i)
        if (::IsDlgButtonChecked(m_hWnd, kRadixIds[i])) e->format = kRadixFormats[i];
    // Preset for the last size button, which the loop leaves out; it holds when none of the
    // earlier ones is checked.
    e->sizeCode = VA_SIZE_DWORD;
    for (size_t i = 0; i + 1 < std::size(kSizeIds); ++i)
        if (::IsDlgButtonChecked(m_hWnd, kSizeIds[i])) {
            e->sizeCode = kSizeCodes[i];
            break;
        }
    // Stands for the adaptive size, where whatever is in the Number field is ignored.
    e->count = 1;
    // Number is read only beside a size.
    return e->sizeCode == VA_SIZE_ADAPTIVE ? 0
                                           : readCount(m_hWnd, IDC_AW_NUMBER, &e->count, failed);
}

// The steps shared by OK and Add. The fields are read and evaluated before the watch window is
// touched, so a bad field changes no rows. The entry joins the history only after its row has been
// handed to the view.
ErrCode CAddWatchDlg::Apply() {
    vaEntryRec e{};
    if (const ErrCode rc =
            readOrFocus(m_hWnd, &e, [&](vaEntryRec* x, int* f) { return ReadFields(x, f); }))
        return rc;
    std::string file;
    uint16_t line = 0;
    // The expression is evaluated in the scope of the current PC, unlike in Quick Watch, which
    // uses the file and line its caller gave.
    pcScope(&file, &line);
    auto rec = std::make_unique<vaValueRec>();
    vaEvaluateEntry(&e, file.c_str(), line, rec.get());
    if (!rec->text[0]) {
        MessageBeep(MB_OK);
        focusField(m_hWnd, IDC_AW_NAME);
        return 0;
    }
    showWatchKeepingFocus(m_hWnd);
    const HWND view = vaWatchView();
    if (!view) return 0;
    if (m_change) {
        // The current row's number is taken before the delete, so the new row can be put in the
        // old one's place.
        const auto row =
            int32_t(::SendMessageA(::GetDlgItem(view, IDC_VA_NAME), VCM_GETCURROW, 0, 0));
        vaDeleteRow(view, 1, row, 1);
        vaAddRow(view, rec.get(), 1, row, 1);
    } else {
        vaAddRow(view, rec.get(), 0, 0, 1);
    }
    return vaHistAdd(&e);
}

// An error keeps the dialog open with the failing field focused, so the text can be corrected.
void CAddWatchDlg::OnOK() {
    const ErrCode rc = Apply();
    if (rc) {
        msgError(m_hWnd, int(rc), 0);
        return;
    }
    EndDialog(0);
}

// Does not close the dialog, so several watches can be added one after the other.
void CAddWatchDlg::OnAdd() {
    if (const ErrCode rc = Apply()) msgError(m_hWnd, int(rc), 0);
}

void CAddWatchDlg::OnRestore() {
    Fill();
    dlgFocusCombo(this, IDC_AW_NAME);
}

// For an add, the caller's size and count are overwritten with the adaptive size and 1; a change
// keeps them. Returns 0 when OK closed the dialog and -1 otherwise.
int vaRunAddWatch(HWND owner, vaEntryRec* request, int change) {
    request->trial = VA_TRIAL_VAR;
    if (!change) {
        request->sizeCode = VA_SIZE_ADAPTIVE;
        request->count = 1;
    }
    CAddWatchDlg dlg(CWnd::FromHandle(owner), request, change);
    return dlg.DoModal() == 0 ? 0 : -1;
}

void wchOpenAddDialog(const char* text) {
    vaEntryRec e{};
    std::snprintf(e.text, sizeof e.text, "%s", text ? text : "");
    e.format = FMTF_DEFAULT;
    vaRunAddWatch(appMainWnd(), &e, 0);
}

// ---- The watch window's commands ----

void CVaView::OnAddButton() {
    char sel[VA_NAME_MAX + 1] = "";
    // A negative answer means no usable selection; the buffer is then emptied and the dialog opens
    // without a name.
    if (::SendMessageA(Grid(IDC_VA_VALUE), VCM_GETSELTEXT, sizeof sel,
                       reinterpret_cast<LPARAM>(sel)) < 0)
        sel[0] = 0;
    vaEntryRec e{};
    std::snprintf(e.text, sizeof e.text, "%s", sel);
    e.format = FMTF_DEFAULT;
    vaRunAddWatch(m_hWnd, &e, 0);
    SetEntryButtons();
}

// Turns the selected row back into an entry that the dialog can show. Only rows of level 0
// qualify: a member or element below another row gives -1, as does a missing selection.
int vaEntryOfSelected(HWND view, vaEntryRec* e) {
    int32_t level = -1;
    vaLockedRow l(vaSelectedRow(view, &level));
    if (!l.d || level != 0) return -1;
    // Points into the locked row, so it may be used only while l exists.
    const vaValueRec* r = &l.d->rec;
    *e = vaEntryRec{};
    std::snprintf(e->text, sizeof e->text, "%.*s", int(sizeof e->text - 1), r->text);
    e->trial = VA_TRIAL_VAR;
    e->format = r->format;
    // Only address rows carry a size and a count: one with dims[0] = 8 gives count 8, while a
    // variable row gives the adaptive size and count 1.
    const bool address = vaKind(r) == VA_KIND_ADDR;
    e->sizeCode = address ? r->adr.sizeCode : uint8_t(VA_SIZE_ADAPTIVE);
    e->count = address && r->dims[0] ? r->dims[0] : uint16_t(1);
    return 0;
}

void CVaView::OnChangeWatch() {
    vaEntryRec e{};
    if (vaEntryOfSelected(m_hWnd, &e) != 0) {
        MessageBeep(MB_OK);
        return;
    }
    vaRunAddWatch(m_hWnd, &e, 1);
    SetEntryButtons();
}

void CVaView::OnEnvSaveAs() {
    char path[MAX_PATH] = "";
    if (!fdlgChooseFile(FDLG_WATCH_ENV, FALSE, path, sizeof path)) return;
    // Sent rather than posted, so the frame has handled it before the file is written.
    if (CMdiWndBase* f = GetFrame()) ::SendMessageA(f->m_hWnd, WM_FR_SAVEPLACEMENT, 0, 0);
    // A file that could not be written is said so, not taken as saved.
    if (const ErrCode rc = vaSaveEnvFile(path)) msgError(m_hWnd, int(rc), 0);
}

// ---- Quick Watch ----

BEGIN_MESSAGE_MAP(CQuickWatchDlg, CVarViewBase)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollOwnerQw)
ON_MESSAGE(WM_VV_EDITSPENDING, OnEditsPendingQw)
ON_MESSAGE(WM_VV_EDITSCLEARED, OnEditsClearedQw)
ON_MESSAGE(VCN_ESCAPE, OnEscapeQw)
ON_MESSAGE(HWN_RESIZED, OnSplitterQw)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_QW_VIEW, OnViewButton)
ON_BN_CLICKED(IDC_QW_ADD, OnAddButton)
ON_BN_CLICKED(IDC_QW_CLOSE, OnCloseButton)
ON_BN_CLICKED(IDC_QW_WRITEIN, OnWriteInQw)
ON_BN_CLICKED(IDC_QW_RESTORE, OnRestoreQw)
ON_CONTROL(CBN_DROPDOWN, IDC_QW_NAME, OnNameDropDown)
ON_CBN_SELCHANGE(IDC_QW_NAME, OnNameSelChange)
ON_CBN_EDITCHANGE(IDC_QW_NAME, OnNameChanged)
ON_CBN_SETFOCUS(IDC_QW_NAME, OnNameFocus)
ON_CONTROL(CBN_KILLFOCUS, IDC_QW_NAME, OnLoseFocus)
ON_CBN_SELCHANGE(IDC_QW_RADIX, OnRadixChange)
ON_CBN_SELCHANGE(IDC_QW_SIZE, OnSizeChange)
ON_CBN_SETFOCUS(IDC_QW_RADIX, OnBoxFocus)
ON_CBN_SETFOCUS(IDC_QW_SIZE, OnBoxFocus)
ON_CONTROL(CBN_KILLFOCUS, IDC_QW_RADIX, OnLoseFocus)
ON_CONTROL(CBN_KILLFOCUS, IDC_QW_SIZE, OnLoseFocus)
ON_EN_SETFOCUS(IDC_QW_NUMBER, OnNumberFocus)
ON_EN_KILLFOCUS(IDC_QW_NUMBER, OnLoseFocus)
END_MESSAGE_MAP()

CQuickWatchDlg::CQuickWatchDlg(CWnd* parent, const vaQuickParam* param)
    : CVarViewBase(UINT(IDD), parent) {
    m_helpId = 26;
    if (param) {
        // The strings are copied into members because m_param holds only pointers. m_text and
        // m_file must stay unchanged afterwards, or those pointers could go stale.
        m_text = param->text ? param->text : "";
        m_file = param->file ? param->file : "";
        m_param = {m_text.c_str(), m_file.c_str(), param->line};
    }
}

BOOL CQuickWatchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    static bool probed = false;
    // The probe is registered once for the whole run; later dialogs are reached through g_quick.
    if (!probed) {
        mvxProbeValue("quickrows", quickRows);
        probed = true;
    }
    g_quick = m_hWnd;
    guiCenterWindow(m_hWnd, 0);
    vaViewData d{};
    d.tree = vaTreeHead(VA_TREE_QUICK);
    d.pending = vaEditHead(VA_TREE_QUICK);
    // This window has no grid for row numbers.
    d.numberGrid = -1;
    d.nameGrid = IDC_QW_NAMEGRID;
    d.splitter = IDC_QW_SPLIT;
    d.valueGrid = IDC_QW_VALUEGRID;
    d.writeIn = IDC_QW_WRITEIN;
    d.secondButton = IDC_QW_RESTORE;
    // Layout takes index 0 as the left margin, 2 as the right and 3 as the bottom one.
    d.margins[0] = 9;
    d.margins[1] = vaButtonRowHeight(m_hWnd, IDC_QW_NAME);
    d.margins[2] = 12;
    d.margins[3] = 9;
    // Must come before Layout, which gets the margins and widths from the view data and does
    // nothing without them.
    vaInitGrids(m_hWnd, &d);
    Layout();
    ::SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_param));
    ::SendDlgItemMessageA(m_hWnd, IDC_QW_NAME, CB_LIMITTEXT, VA_ENTRY_TEXT - 1, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_QW_NUMBER, EM_LIMITTEXT, 8, 0);
    // The names have to be in the box before SyncBoxes can select one of them.
    vaFillFormatComboNames(m_hWnd, IDC_QW_RADIX);
    SyncBoxes();
    // Text passed by the caller is viewed at once, as if the user had typed it and pressed View.
    if (!m_text.empty()) {
        ::SetDlgItemTextA(m_hWnd, IDC_QW_NAME, m_text.c_str());
        OnViewButton();
    } else {
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_QW_NAME));
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_RADIX), HasRows());
    UpdateButtons();
    return FALSE;
}

// The name and value grids side by side between the expression row and the
// button row, in the ratio of the stored widths.
void CQuickWatchDlg::Layout() {
    vaViewData d{};
    // A size message can arrive before OnInitDialog has set up the view data; there is nothing to
    // place then.
    if (!vaGetViewData(m_hWnd, &d)) return;
    RECT client{}, button{};
    ::GetClientRect(m_hWnd, &client);
    const int top = vaButtonRowHeight(m_hWnd, IDC_QW_STATIC) + 2;
    int bottom = client.bottom - d.margins[3];
    if (HWND b = ::GetDlgItem(m_hWnd, IDC_QW_VIEW)) {
        ::GetWindowRect(b, &button);
        POINT p{button.left, button.top};
        ::ScreenToClient(m_hWnd, &p);
        // The grids end 6 pixels above the View button or at the bottom margin, whichever is
        // higher up.
        bottom = std::min(bottom, int(p.y) - 6);
    }
    const int left = d.margins[0], right = client.right - d.margins[2];
    // The lower limit of 40 keeps the clamp below valid in a tiny window: its upper bound, total -
    // 20, never falls under 20.
    const int total = std::max(right - left, 40), h = std::max(bottom - top, 20);
    // Both widths are packed into one value, the name's in the upper 16 bits. Only their ratio
    // counts: 100 and 200 at a total of 300 give a name grid of 100. With no widths stored, each
    // gets half.
    const uint32_t nw = d.widths >> 16, vw = d.widths & 0xFFFF;
    int name = nw + vw ? int(int64_t(total) * nw / (nw + vw)) : total / 2;
    name = std::clamp(name, 20, total - 20);
    ::MoveWindow(Grid(IDC_QW_NAMEGRID), left, top, name, h, TRUE);
    ::MoveWindow(Grid(IDC_QW_VALUEGRID), left + name, top, total - name, h, TRUE);
    ::MoveWindow(Grid(IDC_QW_SPLIT), left + name - 2, top, 4, h, TRUE);
}

void CQuickWatchDlg::OnSize(UINT, int, int) {
    Default();
    Layout();
}

LRESULT CQuickWatchDlg::OnSplitterQw(WPARAM, LPARAM) {
    // Comes before Layout, which divides the space by the stored widths.
    vaColumnWidths(m_hWnd, 1);
    Layout();
    return 0;
}

bool CQuickWatchDlg::HasRows() const {
    return *vaTreeHead(VA_TREE_QUICK) != HGLOBAL{};
}

bool CQuickWatchDlg::NameHasText() const {
    return ::GetWindowTextLengthA(::GetDlgItem(m_hWnd, IDC_QW_NAME)) > 0;
}

void CQuickWatchDlg::SetDefButton(int id) {
    ::SendMessageA(m_hWnd, DM_SETDEFID, WPARAM(id), 0);
}

void CQuickWatchDlg::UpdateButtons() {
    // A disabled name field means that edits are pending, as OnEditsPendingQw turns it off; Add
    // and View must then stay off too.
    if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, IDC_QW_NAME))) return;
    const bool text = NameHasText();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_ADD), text);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_VIEW), text);
    // Enter follows the default button, so it views an expression when there is one and closes the
    // dialog when there is none.
    SetDefButton(text ? IDC_QW_VIEW : IDC_QW_CLOSE);
}

// The radix box to the selected row's format, the size box to its sizes.
void CQuickWatchDlg::SyncBoxes() {
    uint16_t format = 0;
    vaGetRowFormat(m_hWnd, &format);
    vaSelectFormat(m_hWnd, IDC_QW_RADIX, format);
    // The starting values leave a single entry in a disabled box if vaAllowedSizes does not change
    // them.
    uint32_t current = 32, allowed = 32;
    vaAllowedSizes(m_hWnd, &current, &allowed);
    vaFillSizeCombo(m_hWnd, IDC_QW_SIZE, current, allowed);
}

// The boxes are synced after the base handler, so that they show the row selected by then.
LRESULT CQuickWatchDlg::OnScrollOwnerQw(WPARAM wp, LPARAM lp) {
    OnGetScrollOwner(wp, lp);
    SyncBoxes();
    return 0;
}

ErrCode CQuickWatchDlg::ReadFields(vaEntryRec* e, int* failed) {
    if (const ErrCode rc = readExpression(m_hWnd, IDC_QW_NAME, e, failed)) return rc;
    e->format = vaFormatFromCombo(m_hWnd, IDC_QW_RADIX);
    // With nothing chosen in the radix box, the entry gets the default format rather than 0.
    if (!e->format) e->format = FMTF_DEFAULT;
    e->sizeCode = vaSizeFlagToCode(vaComboItemData(m_hWnd, IDC_QW_SIZE));
    return readCount(m_hWnd, IDC_QW_NUMBER, &e->count, failed);
}

// Replaces the rows with those of the expression in the name field. If a field can't be read, the
// old rows stay.
ErrCode CQuickWatchDlg::View() {
    vaEntryRec e{};
    if (const ErrCode rc =
            readOrFocus(m_hWnd, &e, [&](vaEntryRec* x, int* f) { return ReadFields(x, f); }))
        return rc;
    auto rec = std::make_unique<vaValueRec>();
    vaEvaluateEntry(&e, m_param.file, m_param.line, rec.get());
    HGLOBAL* tree = vaTreeHead(VA_TREE_QUICK);
    // The record is already evaluated here. The row range is reset and the grids redrawn after the
    // delete, so they do not go on showing rows that are gone.
    vaDeleteAllRows(tree, nullptr);
    vaResetRowRange(m_hWnd);
    vaSendToGrids(m_hWnd, VCM_REDRAWALL, TRUE, 0);
    if (!vaFindEntry(rec.get(), *tree)) vaAddRow(m_hWnd, rec.get(), 0, 0, 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_RADIX), HasRows());
    SyncBoxes();
    return vaHistAdd(&e);
}

void CQuickWatchDlg::OnViewButton() {
    if (const ErrCode rc = View()) msgError(m_hWnd, int(rc), 0);
}

// Copies the whole quick tree to the end of the watch tree, opened and closed branches included,
// and leaves the quick rows in place.
void CQuickWatchDlg::AddToWatch() {
    HGLOBAL* watch = vaTreeHead(VA_TREE_WATCH);
    // For levels 0, 1, 1, 2 the second node of level 1 replaces the first in this list, so the
    // node of level 2 is hung below the second.
    std::vector<HGLOBAL> parents; // the last copied node of each level
    for (HGLOBAL n = *vaTreeHead(VA_TREE_QUICK); n; n = gmlNext(n)) {
        const int32_t level = gmlGetLevel(n);
        auto rec = std::make_unique<vaValueRec>();
        uint8_t hidden = 0;
        {
            // The block ends the lock before rows are appended; the copied record and flag are all
            // that is needed from then on.
            vaLockedRow l(n);
            if (!l.d) break;
            std::memcpy(static_cast<void*>(rec.get()), &l.d->rec, sizeof *rec);
            hidden = l.d->childrenHidden;
        }
        // The byte copy would leave both rows with the same kept handle, so the new row starts
        // without one.
        rec->kept = HGLOBAL{};
        HGLOBAL copy{};
        if (level == 0) {
            copy = vaAppendRow(watch, rec.get());
        } else {
            // A node whose parent was not copied has no place in the watch tree, so the copy stops
            // there.
            if (size_t(level) > parents.size() || !parents[size_t(level) - 1]) break;
            copy = vaAppendChildRow(parents[size_t(level) - 1], rec.get());
        }
        if (!copy) break;
        vaSetChildrenHidden(copy, hidden);
        // Growing makes room for this level, and shrinking forgets deeper nodes of the branch just
        // left, so no later row is hung below them.
        parents.resize(size_t(level) + 1);
        parents[size_t(level)] = copy;
    }
    showWatchKeepingFocus(m_hWnd);
    if (const HWND view = vaWatchView()) {
        vaResetRowRange(view);
        ::SendMessageA(::GetDlgItem(view, IDC_VA_VALUE), VCM_REOPENEDIT, 0, 0);
        vaSendToGrids(view, VCM_REDRAWALL, TRUE, 0);
        ::SendMessageA(view, WM_COMMAND, ID_WINDOW_ACTIVE, 0);
    }
}

// While edits are waiting, the expression can't be changed, added or viewed; a View would delete
// the very rows being edited.
LRESULT CQuickWatchDlg::OnEditsPendingQw(WPARAM wp, LPARAM lp) {
    OnEditsPending(wp, lp);
    for (int id :
         {IDC_QW_NAMELABEL, IDC_QW_NAME, IDC_QW_NUMLABEL, IDC_QW_NUMBER, IDC_QW_ADD, IDC_QW_VIEW})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    return 0;
}

LRESULT CQuickWatchDlg::OnEditsClearedQw(WPARAM wp, LPARAM lp) {
    OnEditsCleared(wp, lp);
    // Add and View are left out because they depend on the text. The name field must be enabled
    // before UpdateButtons runs, which otherwise returns at once.
    for (int id : {IDC_QW_NAMELABEL, IDC_QW_NAME, IDC_QW_NUMLABEL, IDC_QW_NUMBER})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
    UpdateButtons();
    return 0;
}

// The edits are written first; then this dialog and the main window are told, so both can react to
// the new values.
void CQuickWatchDlg::OnWriteInQw() {
    vaWriteIn(m_hWnd);
    SendMessage(WM_FR_AFTERWRITEIN, 0, 0);
    ::SendMessageA(appMainWnd(), WM_FR_AFTERWRITEIN, 0, 0);
}

void CQuickWatchDlg::OnRestoreQw() {
    OnRestore();
}

LRESULT CQuickWatchDlg::OnEscapeQw(WPARAM, LPARAM) {
    OnCancel();
    return 0;
}

void CQuickWatchDlg::OnOK() {
    // Enter acts through the default push button alone.
    const auto def = ::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0);
    // The low word is a control id only if the high word is DC_HASDEFID.
    const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    const HWND b = id ? ::GetDlgItem(m_hWnd, id) : HWND();
    // A disabled default button makes Enter do nothing. The base class is not called, so Enter
    // does not close the dialog by itself.
    if (b && ::IsWindowEnabled(b))
        ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(b.v));
}

// Works in two steps: with edits pending, the first Cancel or Escape only takes them back and
// returns to the name field, and the next one closes the dialog.
void CQuickWatchDlg::OnCancel() {
    if (vaEditListNotEmpty(m_hWnd)) {
        OnRestore();
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_QW_NAME));
        return;
    }
    Finish();
}

// Close and the close box: the edits dropped and the rows emptied first.
void CQuickWatchDlg::Finish() {
    // The edit list and the quick tree are not members of the dialog and outlive it; emptied here,
    // they do not carry old rows into the next one.
    vaDropEdits(m_hWnd);
    vaDeleteAllRows(vaTreeHead(VA_TREE_QUICK), nullptr);
    if (g_quick == m_hWnd) g_quick = HWND();
    EndDialog(IDCANCEL);
}

void CQuickWatchDlg::OnNameDropDown() {
    vaHistFillCombo(m_hWnd, IDC_QW_NAME);
}

// Takes radix, size and count from the history entry. It posts a focus message, not the edit
// change that Add Watch posts: OnNameChanged would refill the size box with 32 selected and lose
// the entry's size.
void CQuickWatchDlg::OnNameSelChange() {
    vaEntryRec e{};
    if (vaHistSelected(m_hWnd, IDC_QW_NAME, &e) != 0) return;
    vaSelectFormat(m_hWnd, IDC_QW_RADIX, e.format);
    vaFillSizeCombo(m_hWnd, IDC_QW_SIZE, vaSizeCodeToFlag(e.sizeCode), 2 | 4 | 16 | 32);
    ::SetDlgItemTextA(m_hWnd, IDC_QW_NUMBER, e.count > 1 ? std::to_string(e.count).c_str() : "");
    ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_QW_NAME, CBN_SETFOCUS),
                   LPARAM(::GetDlgItem(m_hWnd, IDC_QW_NAME).v));
}

void CQuickWatchDlg::OnNameChanged() {
    // New text is no longer tied to the selected row, so its size limits are dropped and all four
    // sizes are offered.
    vaFillSizeCombo(m_hWnd, IDC_QW_SIZE, 32, 2 | 4 | 16 | 32);
    const bool text = NameHasText();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_VIEW), text);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_ADD), text);
    // The boxes are of use with either a row to reformat or an expression to view.
    const bool boxes = HasRows() || text;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_RADIX), boxes);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_QW_SIZE), boxes);
    SetDefButton(text ? IDC_QW_VIEW : IDC_QW_CLOSE);
}

// Acts on the row at once, without a new View; a result of 0 means no choice and is ignored.
void CQuickWatchDlg::OnRadixChange() {
    if (const uint16_t f = vaFormatFromCombo(m_hWnd, IDC_QW_RADIX)) vaSetRowFormat(m_hWnd, f);
}

void CQuickWatchDlg::OnSizeChange() {
    vaSetRowSize(m_hWnd, vaComboItemData(m_hWnd, IDC_QW_SIZE));
}

// FILE is changed only if the calling view is a source view; otherwise the scope the caller put
// there stands.
void vaQuickWatchScope(HWND callingView, char* file, size_t fileSize) {
    auto* src = dynamic_cast<CSrView*>(CWnd::FromHandlePermanent(callingView));
    if (!src || !file || !fileSize) return;
    char name[SRC_PATH_MAX + 1] = "";
    src->GetFileName(name, 0);
    std::snprintf(file, fileSize, "%s", name);
}

// FILE is input and output: it may be replaced by the source view's file name before the dialog
// uses it as scope. A null TEXT or FILE counts as empty.
int vaRunQuickWatch(HWND callingView, const char* text, char* file, size_t fileSize,
                    uint16_t line) {
    vaQuickWatchScope(callingView, file, fileSize);
    const vaQuickParam p{text ? text : "", file ? file : "", line};
    CQuickWatchDlg dlg(CWnd::FromHandle(appMainWnd()), &p);
    return int(dlg.DoModal());
}
