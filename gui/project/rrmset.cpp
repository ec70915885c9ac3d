// The RRM Setting dialog (template 1163), the area check and the "RRM
// Setting" section.
#include "rrmset.h"
#include "res/rrm_ids.h"

#include "app/app.h"
#include "app/dlgbase.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/help.h"
#include "app/statusbar.h"
#include "app/wndhelp.h"
#include "msg/msgreport.h"
#include "session/connect.h"
#include "util/values.h"

#include <extopt.h>
#include <mm_frame.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Edits up to eight memory areas as address and size, checks them and passes them to the kernel
// with CfgRRM, whose first argument is 1 to read and 0 to set. On Set the rows go from the
// controls into Row texts, are packed, parsed and checked, then set and read back. m_last keeps
// the rows that Restore shows again, and g_saved keeps the project's values for saving without an
// OCD board. Loading a project sets the kernel first and opens the dialog afterwards, since the
// dialog fills itself from the kernel.
enum : int { S_SECTION = 5550, S_NUM = 5551, S_ADDRESS1 = 5552 };
constexpr int kHelpRrm = 90;
// The longest address text in characters; buffers for it add one for the terminating null.
constexpr int kTextMax = 2048;
constexpr int kRows = RRM_MAX_AREAS;
// A COLORREF has red in its lowest byte.
constexpr COLORREF kRed = 0x0000FF;

// Each row takes five consecutive ids, so row 2 has its address at 104 + 10 = 114.
int addrId(int k) {
    return IDC_RRM_ADDR1 + 5 * k;
}
int sizeId(int k) {
    return IDC_RRM_SIZE1 + 5 * k;
}
int symId(int k) {
    return IDC_RRM_SYM1 + 5 * k;
}
// Row of a row control, -1 for the others.
int rowOf(int id) {
    // Id 114 gives (114 - 103) / 5 = 2; a button such as IDC_RRM_SET (150) lies outside the range
    // and gives -1.
    return id >= IDC_RRM_LABEL1 && id <= IDC_RRM_LAST ? (id - IDC_RRM_LABEL1) / 5 : -1;
}

struct Row {
    std::string address, size;
    // A row with only one half filled is not empty; OnSet refuses it.
    bool empty() const { return address.empty() && size.empty(); }
};

// What the project keeps between resets.
struct Saved {
    RECT rect{};
    // 3 stands for a closed dialog.
    int16_t showState = 3;
    // Area k has its address at index 2k and its size at 2k + 1, the layout CfgRRM and
    // rrmCheckAreas take as well.
    uint32_t pairs[2 * kRows] = {};
    uint16_t count = 0;
    // While false, the next save without an OCD board starts from the defaults above.
    bool filled = false;
} g_saved;

std::string hexText(uint32_t v) {
    char t[16];
    // The # flag puts 0x before nonzero values only: 31 gives "0x1f", but 0 gives "0".
    std::snprintf(t, sizeof t, "%#x", v);
    return t;
}

// "0x" in front unless empty or already so.
std::string with0x(const std::string& t) {
    // rfind from position 0 tests the start of the text only.
    if (t.empty() || t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) return t;
    return "0x" + t;
}

// An address text: "0x..." loses its "x" (an expression's hex form is
// "0..."); then the kernel's expression.
ErrCode parseAddress(const std::string& text, uint32_t* address) {
    std::string t = text;
    // "0x1F00" becomes "01F00"; text without the prefix goes on unchanged.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(1, 1);
    return CmnChgAdr(t.c_str(), address);
}

class CRrmSetDlg;
CRrmSetDlg* g_dlg = nullptr; // the single instance

class CRrmSetDlg : public CModelessDlgBase {
  public:
    enum { IDD = IDD_RRMSET };
    CRrmSetDlg() {
        m_helpId = kHelpRrm;
        m_dlgNumber = RRM_DLG_NUMBER;
    }
    BOOL OnInitDialog() override;
    // Enter acts as Set and leaves the dialog open.
    void OnOK() override { OnSet(); }
    void OnCancel() override { OnCloseBtn(); }
    void PostNcDestroy() override {
        if (g_dlg == this) g_dlg = nullptr;
        CModelessDlgBase::PostNcDestroy();
    }
    // A requested address into the first empty row.
    void PutAddress(const std::string& text);

  protected:
    void OnSet();
    void OnCloseBtn() {
        guiSaveDlgPlacement(m_hWnd, RRM_PLACEMENT);
        DestroyWindow();
    }
    void OnClose() { OnCloseBtn(); }
    void OnRestore();
    void OnClear();
    void OnDelete();
    void OnJump();
    void OnHelp() { helpShowError(m_hWnd, kHelpRrm, 0); }
    void OnSizeChange(UINT) { ShowTotal(); }
    // Clicking Delete or Jump moves the focus to that button, so the last row control is
    // remembered here for them.
    void OnRowFocus(UINT id) { m_focus = int(id); }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT);
    LRESULT OnExtOptChanged(WPARAM, LPARAM);
    // A download can change the symbols, so they are looked up again; edits not yet set are lost.
    LRESULT OnAfterDownload(WPARAM, LPARAM) {
        OnRestore();
        return 0;
    }
    LRESULT OnSavePlacement(WPARAM, LPARAM) {
        guiSaveDlgPlacement(m_hWnd, RRM_PLACEMENT);
        return 0;
    }
    LRESULT OnSetEnable(WPARAM wp, LPARAM) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RRM_SET), wp == 2);
        return 0;
    }
    DECLARE_MESSAGE_MAP()

  private:
    void ReadRows(Row* rows) const;
    // ROWS shown; ADD0X puts "0x" in front of the addresses.
    void ShowRows(const Row* rows, bool add0x = true);
    void ShowSymbols();
    int Total() const;
    void ShowTotal();
    // The kernel's areas into ROWS; its error.
    ErrCode ReadKernel(Row* rows) const;
    void Focus(int id);
    void ClearRow(int k);

    // The rows last read from the kernel, not those being typed.
    Row m_last[kRows];
    // 0 belongs to no row, so Delete and Jump do nothing until a row control has had the focus.
    int m_focus = 0;
    // Makes OnExtOptChanged ignore one message, the one OnSet itself sends.
    bool m_skipBroadcast = false;
};

BEGIN_MESSAGE_MAP(CRrmSetDlg, CModelessDlgBase)
ON_BN_CLICKED(IDC_RRM_SET, OnSet)
ON_BN_CLICKED(IDC_RRM_CLOSE, OnClose)
ON_BN_CLICKED(IDC_RRM_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_RRM_CLEAR, OnClear)
ON_BN_CLICKED(IDC_RRM_DELETE, OnDelete)
ON_BN_CLICKED(IDC_RRM_JUMP, OnJump)
ON_BN_CLICKED(IDC_RRM_HELP, OnHelp)
ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_RRM_LABEL1, IDC_RRM_LAST, OnSizeChange)
ON_CONTROL_RANGE(CBN_SETFOCUS, IDC_RRM_LABEL1, IDC_RRM_LAST, OnRowFocus)
ON_CONTROL_RANGE(EN_SETFOCUS, IDC_RRM_LABEL1, IDC_RRM_LAST, OnRowFocus)
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_FR_EXTOPTCHANGED, OnExtOptChanged)
ON_MESSAGE(WM_FR_AFTERDOWNLOAD, OnAfterDownload)
ON_MESSAGE(WM_FR_SAVEPLACEMENT, OnSavePlacement)
ON_MESSAGE(1630, OnSetEnable)
END_MESSAGE_MAP()

// The size box's entries: empty, then "1" to "16".
std::string sizeEntry(int i) {
    return i == 0 ? std::string() : std::to_string(i);
}

// The entry that starts with TEXT; the empty one when none does.
int sizeIndexOf(const std::string& text) {
    if (text.empty()) return 0;
    // The search goes upwards, so "1" finds entry 1 before 10 to 16. Sizes such as "0" or "20"
    // match no entry and show as empty.
    for (int i = 1; i <= RRM_MAX_TOTAL; ++i)
        if (sizeEntry(i).rfind(text, 0) == 0) return i;
    return 0;
}

BOOL CRrmSetDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    for (int k = 0; k < kRows; ++k) {
        SendDlgItemMessageA(m_hWnd, addrId(k), EM_LIMITTEXT, kTextMax, 0);
        // Added in number order so that an entry's index is its size in bytes; ReadRows and Total
        // rely on this.
        for (int i = 0; i <= RRM_MAX_TOTAL; ++i)
            SendDlgItemMessageA(m_hWnd, sizeId(k), CB_ADDSTRING, 0,
                                LPARAM(sizeEntry(i).c_str()));
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "/   %d  Bytes", RRM_MAX_TOTAL);
    SetDlgItemTextA(m_hWnd, IDC_RRM_LIMIT, limit);
    Row rows[kRows];
    // A read error is reported, but the dialog still opens, with empty rows.
    if (ErrCode rc = ReadKernel(rows)) {
        msgReportEx(m_hWnd, int(rc), nullptr, nullptr, MB_OK);
        for (auto& r : rows)
            r = Row{};
    }
    ShowRows(rows);
    for (int k = 0; k < kRows; ++k)
        m_last[k] = rows[k];
    ShowSymbols();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RRM_SET), optGetRamMonitor() != 0);
    return TRUE;
}

ErrCode CRrmSetDlg::ReadKernel(Row* rows) const {
    uint32_t pairs[2 * kRows] = {};
    // On the way in the capacity of the table, on return the number of areas.
    uint16_t n = kRows;
    // On an error ROWS stays untouched, so callers can keep what they had.
    if (ErrCode rc = CfgRRM(1, pairs, &n)) return rc;
    for (int k = 0; k < kRows; ++k)
        rows[k] = k < n ? Row{hexText(pairs[2 * k]), std::to_string(pairs[2 * k + 1])} : Row{};
    return 0;
}

void CRrmSetDlg::ReadRows(Row* rows) const {
    for (int k = 0; k < kRows; ++k) {
        char text[kTextMax + 1] = {};
        GetDlgItemTextA(m_hWnd, addrId(k), text, sizeof text);
        rows[k].address = text;
        // CB_GETCURSEL gives -1 without a selection; that and entry 0 both count as no size.
        const int sel = int(SendDlgItemMessageA(m_hWnd, sizeId(k), CB_GETCURSEL, 0, 0));
        rows[k].size = sel > 0 ? sizeEntry(sel) : std::string();
    }
}

void CRrmSetDlg::ShowRows(const Row* rows, bool add0x) {
    for (int k = 0; k < kRows; ++k) {
        const std::string& a = rows[k].address;
        SetDlgItemTextA(m_hWnd, addrId(k), (add0x ? with0x(a) : a).c_str());
        SendDlgItemMessageA(m_hWnd, sizeId(k), CB_SETCURSEL, sizeIndexOf(rows[k].size), 0);
    }
    // Setting a selection by message sends no CBN_SELCHANGE, so the total has to be refreshed
    // here.
    ShowTotal();
}

// The kernel's areas with the symbol and offset of program 1.
void CRrmSetDlg::ShowSymbols() {
    uint32_t pairs[2 * kRows] = {};
    uint16_t n = kRows;
    // An error counts as no areas, which blanks all symbol fields.
    if (CfgRRM(1, pairs, &n) != 0) n = 0;
    for (int k = 0; k < kRows; ++k) {
        std::string text;
        if (k < n) {
            char symbol[kTextMax + 1] = {};
            uint32_t offset = 0;
            // A symbol "buf" with offset 2 shows as "buf+0x2", with offset 0 as "buf"; without a
            // symbol the plain address is shown.
            if (SymGetOffset(1, pairs[2 * k], symbol, &offset) == 0 && symbol[0]) {
                char t[kTextMax + 32];
                if (offset)
                    std::snprintf(t, sizeof t, "%s+%#x", symbol, offset);
                else
                    std::snprintf(t, sizeof t, "%s", symbol);
                text = t;
            } else {
                text = hexText(pairs[2 * k]);
            }
        }
        SetDlgItemTextA(m_hWnd, symId(k), text.c_str());
    }
}

// Taken from the controls, so it follows edits before Set and can exceed the limit: eight rows of
// 16 give 128.
int CRrmSetDlg::Total() const {
    int total = 0;
    for (int k = 0; k < kRows; ++k) {
        const int sel = int(SendDlgItemMessageA(m_hWnd, sizeId(k), CB_GETCURSEL, 0, 0));
        if (sel > 0) total += sel;
    }
    return total;
}

// The repaint makes OnCtlColor choose the colour again for the new total.
void CRrmSetDlg::ShowTotal() {
    SetDlgItemTextA(m_hWnd, IDC_RRM_TOTAL, std::to_string(Total()).c_str());
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_RRM_TOTAL), nullptr, TRUE);
}

HBRUSH CRrmSetDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
    const int id = wnd ? ::GetDlgCtrlID(wnd->m_hWnd) : 0;
    // Only the total field gets a colour, and only above the limit: 16 stays as it is, 17 turns
    // red.
    if (id != IDC_RRM_TOTAL || Total() <= RRM_MAX_TOTAL || !dc) return HBRUSH();
    ::SetTextColor(dc->m_hDC, kRed);
    ::SetBkColor(dc->m_hDC, GetSysColor(COLOR_BTNFACE));
    // A system colour brush belongs to Windows and must not be deleted, so none has to be kept or
    // freed here.
    return GetSysColorBrush(COLOR_BTNFACE);
}

void CRrmSetDlg::Focus(int id) {
    const HWND h = ::GetDlgItem(m_hWnd, id);
    ::SetFocus(h);
    // Remainder 1 marks an address box (104, 109 and so on); its text is selected so that typing
    // replaces it.
    if (rowOf(id) >= 0 && (id - IDC_RRM_LABEL1) % 5 == 1) ::SendMessageA(h, EM_SETSEL, 0, -1);
}

void CRrmSetDlg::PutAddress(const std::string& text) {
    Row rows[kRows];
    ReadRows(rows);
    for (int k = 0; k < kRows; ++k) {
        // A half filled row is skipped too, so nothing typed is overwritten.
        if (!rows[k].empty()) continue;
        SetDlgItemTextA(m_hWnd, addrId(k), with0x(text).c_str());
        // One byte is preselected to make the row complete; the kernel learns of it only through
        // Set.
        SendDlgItemMessageA(m_hWnd, sizeId(k), CB_SETCURSEL, 1, 0);
        Focus(addrId(k));
        ShowTotal();
        return;
    }
    // All rows are in use: the address is dropped with a beep.
    MessageBeep(0);
}

void CRrmSetDlg::OnSet() {
    if (m_focus == IDC_RRM_SET) m_focus = 0;
    Row rows[kRows];
    ReadRows(rows);
    for (int k = 0; k < kRows; ++k) {
        const bool a = !rows[k].address.empty(), s = !rows[k].size.empty();
        // Both halves filled or both empty is fine; otherwise the focus goes to the missing half
        // and nothing is set.
        if (a == s) continue;
        Focus(a ? sizeId(k) : addrId(k));
        MessageBeep(0);
        return;
    }
    // Filled rows first, in their order.
    Row packed[kRows];
    int n = 0;
    for (const Row& r : rows)
        if (!r.empty()) packed[n++] = r;
    // From here row k on the screen is area k, so the error paths below can focus the right row.
    // The addresses stay as typed, without an added "0x", until the kernel has accepted them.
    ShowRows(packed, false);
    uint32_t pairs[2 * kRows] = {};
    for (int k = 0; k < n; ++k) {
        if (ErrCode rc = parseAddress(packed[k].address, &pairs[2 * k])) {
            msgReportEx(m_hWnd, int(rc), nullptr, nullptr, MB_OK);
            Focus(addrId(k));
            return;
        }
        pairs[2 * k + 1] = uint32_t(std::atoi(packed[k].size.c_str()));
    }
    int second = 0;
    if (int rc = rrmCheckAreas(pairs, n, &second)) {
        msgReportEx(m_hWnd, rc, nullptr, nullptr, MB_OK);
        // The index refers to the packed rows. An excessive total has no single row to blame, so
        // the focus stays.
        if (rc == RRM_ERR_DUPLICATE) Focus(addrId(second));
        return;
    }
    // Asked only while the target runs; Cancel leaves the kernel's areas as they were, though the
    // rows are already packed on the screen.
    if (cpuIsRunning() && msgReportEx(m_hWnd, 0xF325, nullptr, nullptr, MB_OKCANCEL) == IDCANCEL)
        return;
    uint16_t count = uint16_t(n);
    ErrCode rc = CfgRRM(0, pairs, &count);
    // Read back so that the dialog and m_last hold what the kernel took, not what was typed.
    if (!rc) rc = ReadKernel(packed);
    if (rc) {
        msgReportEx(m_hWnd, int(rc), nullptr, nullptr, MB_OK);
        return;
    }
    ShowRows(packed);
    for (int k = 0; k < kRows; ++k)
        m_last[k] = packed[k];
    // Set before the broadcast, so that this dialog's own handler does not read and show
    // everything a second time.
    m_skipBroadcast = true;
    frmBroadcast(WM_FR_EXTOPTCHANGED, 0, 0);
    rrmAreaList().Invalidate();
    ShowSymbols();
}

// The addresses and sizes come from m_last without asking the kernel; only the symbols are read
// anew.
void CRrmSetDlg::OnRestore() {
    ShowRows(m_last);
    ShowSymbols();
}

// Clears the screen only: the kernel keeps the area until Set, and Restore brings the row back.
void CRrmSetDlg::ClearRow(int k) {
    SetDlgItemTextA(m_hWnd, addrId(k), "");
    SendDlgItemMessageA(m_hWnd, sizeId(k), CB_SETCURSEL, 0, 0);
    SetDlgItemTextA(m_hWnd, symId(k), "");
}

void CRrmSetDlg::OnClear() {
    for (int k = 0; k < kRows; ++k)
        ClearRow(k);
    ShowTotal();
}

void CRrmSetDlg::OnDelete() {
    // m_focus keeps its value, so the row stays the current one; a gap left between rows is closed
    // by the next Set.
    const int k = rowOf(m_focus);
    if (k < 0) return;
    ClearRow(k);
    ShowTotal();
}

void CRrmSetDlg::OnJump() {
    const int k = rowOf(m_focus);
    if (k < 0) return;
    char text[kTextMax + 1] = {};
    // The address is taken as typed, so a jump works before the row is set.
    GetDlgItemTextA(m_hWnd, addrId(k), text, sizeof text);
    uint32_t address = 0;
    if (ErrCode rc = parseAddress(text, &address)) {
        msgReportEx(m_hWnd, int(rc), nullptr, nullptr, MB_OK);
        return;
    }
    mmJumpToAddress(address, 1);
}

LRESULT CRrmSetDlg::OnExtOptChanged(WPARAM, LPARAM) {
    if (m_skipBroadcast) {
        m_skipBroadcast = false;
        return 0;
    }
    Row rows[kRows];
    // On an error the rows on the screen and m_last stay; on success the kernel's areas replace
    // edits not yet set.
    if (ErrCode rc = ReadKernel(rows)) {
        msgReportEx(m_hWnd, int(rc), nullptr, nullptr, MB_OK);
    } else {
        for (int k = 0; k < kRows; ++k)
            m_last[k] = rows[k];
        ShowRows(rows);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RRM_SET), optGetRamMonitor() != 0);
    return 0;
}

// Filled once after a reset, from the kernel when on an adapter.
void fillSaved() {
    if (g_saved.filled) return;
    rrmResetSaved();
    // Set after rrmResetSaved, which clears the flag along with everything else.
    g_saved.filled = true;
}

} // namespace

int rrmCheckAreas(const uint32_t* pairs, int count, int* second) {
    // 64 bits, so that large sizes cannot wrap around to a small total.
    uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += pairs[2 * i + 1];
    // Checked before any overlap, so it is the error reported when both apply.
    if (total > RRM_MAX_TOTAL) return RRM_ERR_TOTAL;
    for (int j = 1; j < count; ++j) {
        const uint64_t a = pairs[2 * j], as = pairs[2 * j + 1];
        // An area without bytes covers nothing and cannot collide.
        if (!as) continue;
        for (int i = 0; i < j; ++i) {
            const uint64_t b = pairs[2 * i], bs = pairs[2 * i + 1];
            if (!bs) continue;
            // Areas that merely touch are allowed: 0x100 with 4 bytes ends before 0x104, while one
            // at 0x103 overlaps it. The 64-bit sums stay correct at the top of the 32-bit range.
            if (a == b || (a < b + bs && b < a + as)) {
                // The later of the two areas; callers that do not need it may pass null.
                if (second) *second = j;
                return RRM_ERR_DUPLICATE;
            }
        }
    }
    return 0;
}

void rrmShowDialog(const char* text) {
    // Null and empty text both mean that no address is to be entered.
    const std::string t = text ? text : "";
    if (g_dlg && g_dlg->m_hWnd) {
        g_dlg->ShowWindow(SW_SHOWNORMAL);
        ::SetWindowPos(g_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetActiveWindow(g_dlg->m_hWnd);
        if (!t.empty()) g_dlg->PutAddress(t);
        return;
    }
    auto* dlg = new CRrmSetDlg;
    // Set before Create, which already runs OnInitDialog, and taken back when creation fails.
    g_dlg = dlg;
    if (!dlg->Create(UINT(CRrmSetDlg::IDD), CWnd::FromHandle(appMainWnd()))) {
        g_dlg = nullptr;
        delete dlg;
        return;
    }
    guiRestoreDlgPos(dlg->m_hWnd, RRM_PLACEMENT);
    // Only now are the kernel's areas in the rows, so PutAddress finds the row that is really
    // free.
    if (!t.empty()) dlg->PutAddress(t);
}

HWND rrmGetDialogWnd() {
    return g_dlg ? g_dlg->m_hWnd : HWND{};
}

void rrmResetSaved() {
    g_saved = Saved{};
}

void rrmResetSettings() {
    // The old values stay in place until fillSaved replaces them at the next save without an OCD
    // board.
    g_saved.filled = false;
}

int rrmSaveProject(prjKeyCtx* ctx) {
    const bool ocd = appIsOcdBoard() != 0;
    // On an OCD board the values come from the dialog and the kernel, otherwise from g_saved.
    if (!ocd) fillSaved();
    prjSetSection(ctx, S_SECTION);
    // A null key deletes the section, so no key of an earlier save remains.
    WritePrivateProfileStringA(ctx->section, nullptr, nullptr, ctx->path);
    prjWndPlacement p{};
    uint32_t pairs[2 * kRows] = {};
    uint16_t count = 0;
    if (ocd) {
        if (HWND w = rrmGetDialogWnd()) guiSaveDlgPlacement(w, RRM_PLACEMENT);
        guiGetDlgRect(RRM_PLACEMENT, &p.rect, &p.showState);
        // The placement store can still hold the state of the window when it was visible.
        if (!rrmGetDialogWnd()) p.showState = 3;
    } else {
        p.rect = g_saved.rect;
        p.showState = g_saved.showState;
    }
    if (int rc = prjWriteWndPlacement(ctx, S_SECTION, &p)) return rc;
    if (ocd) {
        count = kRows;
        if (ErrCode rc = CfgRRM(1, pairs, &count)) return int(rc);
    } else {
        count = g_saved.count;
        std::memcpy(pairs, g_saved.pairs, sizeof pairs);
    }
    prjWriteKey(ctx, S_NUM, std::to_string(count).c_str());
    // All eight pairs are written whatever the count; unused ones read "0".
    for (int k = 0; k < kRows; ++k) {
        prjWriteKey(ctx, S_ADDRESS1 + 2 * k, hexText(pairs[2 * k]).c_str());
        // Address and size keys alternate: k = 3 uses ids 5558 and 5559. Sizes are hexadecimal
        // too, 16 being "0x10", so the loader reads them with parseAddress.
        prjWriteKey(ctx, S_ADDRESS1 + 2 * k + 1, hexText(pairs[2 * k + 1]).c_str());
    }
    return 0;
}

int rrmLoadProject(prjKeyCtx* ctx) {
    rrmResetSaved();
    // Marks the loaded values as valid; otherwise the next save would put the defaults in their
    // place.
    g_saved.filled = true;
    prjSetReadSection(ctx, S_SECTION);
    prjWndPlacement p{};
    // The default for a project without a placement, so that the dialog stays closed.
    p.showState = 3;
    prjReadWndPlacement(ctx, S_SECTION, &p);
    guiSetDlgRect(RRM_PLACEMENT, &p.rect);
    guiSetDlgShowState(RRM_PLACEMENT, p.showState);
    g_saved.rect = p.rect;
    g_saved.showState = p.showState;
    const bool wasOpen = p.showState != 3;
    const bool ocd = appIsOcdBoard() != 0;

    char rirm[kTextMax + 1] = {};
    GetPrivateProfileStringA("Extended Option", "RIRM StartAddr", "", rirm, sizeof rirm, ctx->path);
    uint32_t pairs[2 * kRows] = {};
    uint16_t count = 0;
    // This key takes precedence over the section and stands for a single area of the full 16
    // bytes; if its address cannot be read, there is no area.
    if (rirm[0]) {
        if (CmnChgAdr(rirm, &pairs[0]) == 0) {
            pairs[1] = RRM_MAX_TOTAL;
            count = 1;
        }
    } else if (ocd && optGetRamMonitor()) {
        // The section's areas are read only on an OCD board with the RAM monitor on.
        char text[PRJ_TEXT_MAX];
        prjSetReadSection(ctx, S_SECTION);
        const int num = prjReadKey(ctx, S_NUM, text, sizeof text) == 0 ? std::atoi(text) : 0;
        // The table holds eight areas, whatever the file says.
        const int n = num < 0 ? 0 : num > kRows ? kRows : num;
        for (int k = 0; k < n; ++k) {
            uint32_t a = 0, s = 0;
            if (prjReadKey(ctx, S_ADDRESS1 + 2 * k, text, sizeof text) != 0 ||
                parseAddress(text, &a) != 0)
                continue;
            if (prjReadKey(ctx, S_ADDRESS1 + 2 * k + 1, text, sizeof text) != 0 ||
                parseAddress(text, &s) != 0)
                continue;
            // Only complete pairs advance count, so the areas close up: if pair 1 is unreadable,
            // pair 2 lands in slot 1.
            pairs[2 * count] = a;
            pairs[2 * count + 1] = s;
            ++count;
        }
    }
    g_saved.count = count;
    std::memcpy(g_saved.pairs, pairs, sizeof pairs);
    // Without an OCD board the values only wait in g_saved; neither the kernel nor the dialog is
    // touched.
    if (!ocd) return 0;
    uint16_t n = count;
    const ErrCode rc = CfgRRM(0, pairs, &n);
    rrmAreaList().Invalidate();
    // Opened after the areas are set, because OnInitDialog reads them from the kernel; a failed
    // set does not prevent it and is returned afterwards.
    if (wasOpen) rrmShowDialog(nullptr);
    return int(rc);
}
