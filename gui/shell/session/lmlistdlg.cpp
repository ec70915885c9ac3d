// The Load module list dialog.
#include "lmlistdlg.h"

#include "app/app.h"
#include "util/hmem.h"
#include "util/utl.h"

#include <string>

namespace {

// Shows the load-file list as numbered rows and lets the user start another download from there.
// Fill rebuilds the rows from the stored records; it runs when the dialog opens, when the path box
// is clicked and after a download. g_shownList lets lmlShownRows read the rows from outside the
// dialog.
constexpr int kHelpLoadModuleList = 69;
HWND g_shownList{}; // the list of the dialog that is up

CListCtrl* listOf(HWND h) {
    return CWnd::FromHandleAs<CListCtrl>(h);
}

} // namespace

CLoadModuleListDlg::CLoadModuleListDlg(CWnd* parent)
    : CModalDlgBase(UINT(IDD_LOAD_MODULE_LIST), parent) {
    m_helpId = kHelpLoadModuleList;
}

BOOL CLoadModuleListDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    m_list = ::GetDlgItem(m_hWnd, IDC_LML_LIST);
    g_shownList = m_list;
    RECT client{};
    ::GetClientRect(m_list, &client);
    listOf(m_list)->InsertColumn(0, "No.", LVCFMT_LEFT, 30);
    // Twice the list's width, so 200 pixels give a 400 pixel column with room for long paths.
    listOf(m_list)->InsertColumn(1, "File name", LVCFMT_LEFT, 2 * (client.right - client.left));
    ::CheckDlgButton(m_hWnd, IDC_LML_ADDPATH, BST_UNCHECKED);
    // Must match the box, which was just cleared.
    Fill(false);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CLoadModuleListDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_LML_ADDPATH, OnAddPath)
ON_BN_CLICKED(IDC_LML_DOWNLOAD, OnDownload)
END_MESSAGE_MAP()

bool CLoadModuleListDlg::withPath() const {
    return ::IsDlgButtonChecked(m_hWnd, IDC_LML_ADDPATH) == BST_CHECKED;
}

void CLoadModuleListDlg::OnAddPath() { Fill(withPath()); }

void CLoadModuleListDlg::OnDownload() {
    const bool path = withPath();
    ::SendMessageA(appMainWnd(), WM_COMMAND, ID_FILE_DOWNLOAD, 0);
    Fill(path);
}

std::string lmlShownRows() {
    // The handle outlives the dialog, so IsWindow tells whether the list still exists.
    if (!g_shownList || !::IsWindow(g_shownList)) return {};
    CListCtrl* list = listOf(g_shownList);
    std::string rows;
    // Two files give "1 a" and "2 b" with a line end between them and none after the last.
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows += (i ? "\n" : "") + std::string(list->GetItemText(i, 0)) + " " +
                std::string(list->GetItemText(i, 1));
    return rows;
}

void CLoadModuleListDlg::Fill(bool withPath) {
    CListCtrl* list = listOf(m_list);
    list->DeleteAllItems();
    HGLOBAL mem{};
    // The first index without a record ends the loop, so no count is needed.
    for (int i = 0; utlGetLoadFile(i, &mem) == 0; ++i) {
        const auto* r = static_cast<const utlLoadFileRec*>(hmemLock(mem));
        if (!r) break;
        const std::string number = std::to_string(i + 1);
        const CString name = withPath ? utlMakeFullPathStr(CString(r->folder), r->name)
                                      : CString(r->name);
        // The name was copied above, since the record may be used only while it is locked.
        hmemUnlock(mem);
        list->InsertItem(i, number.c_str());
        list->SetItemText(i, 1, name);
    }
}
