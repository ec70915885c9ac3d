// The Memory Compare result dialog.
#include "mm_cmpresult.h"

#include "mm_rangeop.h"

#include "app/app.h"
#include "app/wndhelp.h"

#include <bnk_rules.h>
#include <viewchar.h>

#include <cstdio>

namespace {

// The one result dialog, set by mmOpenCompareResult and cleared when its window or object goes
// away.
CMemCmpResultDlg* g_dlg = nullptr;

// Asks for the list anew on each call and keeps no pointer. A missing list, a negative row or one
// past the end gives null, which rowOf shows as a blank row.
const mmDiffEntry* entryOf(int32_t row) {
    uint32_t count = 0;
    const mmDiffEntry* list = mmDiffListData(&count);
    return list && row >= 0 && uint32_t(row) < count ? &list[row] : nullptr;
}

// Shared by the three grids, with WHICH choosing the column: 0 first address, 1 the two bytes,
// otherwise the second address.
int rowOf(VcRowRequest* req, int code, int which) {
    // The paint begin and end calls ask for no row, so they return before the request's text is
    // touched.
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    req->text[0] = 0;
    const mmDiffEntry* e = entryOf(req->row);
    if (!e) return 0;
    const int digits = bnkAddrDigitsB();
    switch (which) {
    case 0: std::snprintf(req->text, VC_MAXCHARS + 1, "%0*X", digits, unsigned(e->addr1)); break;
    case 1: std::snprintf(req->text, VC_MAXCHARS + 1, "%02X  %02X", e->byte1, e->byte2); break;
    default: std::snprintf(req->text, VC_MAXCHARS + 1, "%0*X", digits, unsigned(e->addr2)); break;
    }
    return 0;
}

// The line callback has no argument that names a column, so each grid gets its own small function.
int firstAddrRow(VcRowRequest* req, int code) {
    return rowOf(req, code, 0);
}
int bytesRow(VcRowRequest* req, int code) {
    return rowOf(req, code, 1);
}
int secondAddrRow(VcRowRequest* req, int code) {
    return rowOf(req, code, 2);
}

// A stock object belongs to the system and needs no deletion by the dialog.
HFONT stockFixedFont() {
    return HFONT(static_cast<uint32_t>(GetStockObject(ANSI_FIXED_FONT).v));
}

} // namespace

// Only the second-address grid gets a scroll bar, since the other two follow it through
// OnGridScrolled. COUNT fixes the number of rows, while the texts are fetched from the difference
// list as rows are drawn.
void mmDiffListSetup(HWND dialog, uint32_t count, HFONT font) {
    const struct {
        int id;
        VcLineCallback callback;
        uint32_t frame;
    } grids[] = {{IDC_MMC_ADDR1, firstAddrRow, VCF_BORDER},
                 {IDC_MMC_BYTES, bytesRow, VCF_BORDER},
                 {IDC_MMC_ADDR2, secondAddrRow, VCF_BORDER | VCF_VSCROLL}};
    for (const auto& g : grids) {
        const HWND h = ::GetDlgItem(dialog, g.id);
        // A dialog may lack some of the grids; those it has are still set up.
        if (!h) continue;
        VcSettings s{};
        s.lineCallback = g.callback;
        s.style = VCS_CARET;
        s.frame = g.frame;
        s.firstRow = 0;
        s.rowCount = int32_t(count);
        s.colCount = 20;
        s.font = font;
        ::SendMessageA(h, VCM_INIT, 0, reinterpret_cast<LPARAM>(&s));
    }
}

BEGIN_MESSAGE_MAP(CMemCmpResultDlg, CCodeDlgBase)
ON_MESSAGE(VCN_VSCROLLED, OnGridScrolled)
ON_MESSAGE(VCN_SCROLLMASTER, OnScrollMaster)
ON_MESSAGE(VCN_RETURN, OnGridEnter)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMemCmpResultDlg::CMemCmpResultDlg() {
    m_dlgNumber = MMC_DLG_NUMBER;
    m_helpId = MMC_HELP_CONTEXT;
}

CMemCmpResultDlg::~CMemCmpResultDlg() {
    if (g_dlg == this) g_dlg = nullptr;
}

// The difference list must be filled before the dialog is created, because the row count is taken
// here.
BOOL CMemCmpResultDlg::OnInitDialog() {
    CModelessDlgBase::OnInitDialog();
    uint32_t count = 0;
    mmDiffListData(&count);
    mmDiffListSetup(m_hWnd, count, stockFixedFont());
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CMemCmpResultDlg::OnOK() {
    CloseDialog();
}

// The second-address grid leads; the other two follow it.
LRESULT CMemCmpResultDlg::OnGridScrolled(WPARAM wp, LPARAM lp) {
    const auto* req = reinterpret_cast<const VcScrollReq*>(lp);
    // Notices that name another grid stop here, so a follower's scrolling is not passed on. One
    // without a request is forwarded.
    if (req && req->grid != ::GetDlgItem(m_hWnd, IDC_MMC_ADDR2)) return 0;
    for (int id : {IDC_MMC_ADDR1, IDC_MMC_BYTES})
        ::SendMessageA(::GetDlgItem(m_hWnd, id), VCM_VSCROLLTO, wp, lp);
    return 0;
}

LRESULT CMemCmpResultDlg::OnScrollMaster(WPARAM, LPARAM lp) {
    // The answer goes back through the window handle that LPARAM points to.
    if (lp) *reinterpret_cast<HWND*>(lp) = ::GetDlgItem(m_hWnd, IDC_MMC_ADDR2);
    return 0;
}

LRESULT CMemCmpResultDlg::OnGridEnter(WPARAM, LPARAM) {
    // Enter pressed inside a grid closes the dialog just as OK does.
    OnOK();
    return 0;
}

HBRUSH CMemCmpResultDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
    const int id = wnd ? ::GetDlgCtrlID(wnd->m_hWnd) : 0;
    // Other controls get a null brush from here; only the three grids take the view colours.
    if (id != IDC_MMC_ADDR1 && id != IDC_MMC_BYTES && id != IDC_MMC_ADDR2) return HBRUSH();
    return guiViewCtlColor(dc ? dc->m_hDC : HDC());
}

void CMemCmpResultDlg::OnDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    // The list lives as long as the window: closing the dialog frees it, so a new compare has to
    // fill it before the next opening.
    mmDiffListFree();
    CCodeDlgBase::OnDestroy();
}

void CMemCmpResultDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

HWND mmCompareResultWnd() {
    // An object whose window does not exist counts as closed.
    return g_dlg && g_dlg->m_hWnd ? g_dlg->m_hWnd : HWND();
}

void mmOpenCompareResult() {
    if (const HWND w = mmCompareResultWnd()) {
        ::InvalidateRect(w, nullptr, TRUE);
        ::ShowWindow(w, SW_SHOWNORMAL);
        ::SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    auto* dlg = new CMemCmpResultDlg();
    // Set before Create, so that code running while the window is being made already finds the
    // dialog; a failed Create resets it and the next call can try again.
    g_dlg = dlg;
    if (!dlg->Create(CMemCmpResultDlg::IDD, CWnd::FromHandle(appMainWnd()))) {
        g_dlg = nullptr;
        delete dlg;
    }
}
