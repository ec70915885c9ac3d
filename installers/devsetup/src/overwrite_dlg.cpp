/*
 * Asks what to do about a file that may be overwritten. dfAskOverwrite fills the dialog from the
 * two remembered choices and stores them back only on OK, so a cancelled dialog does not alter
 * them.
 */
#include "overwrite_dlg.h"

#include "dfcopy.h"
#include "dfsettings.h"

static_assert(IDD_OVERWRITE_EN == IDD_OVERWRITE + DF_ENGLISH);

COverwriteDlg::COverwriteDlg(CWnd* parent) : CDialog(UINT(IDD + dfLangOffset), parent) {}

void COverwriteDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_OW_MESSAGE, m_message);
    DDX_Text(dx, IDC_OW_FILE, m_file);
    DDX_Text(dx, IDC_OW_SOURCE, m_source);
    DDX_Text(dx, IDC_OW_DESTINATION, m_destination);
    // DDX_Radio counts from the first button of a group, so the order of the buttons must match
    // the numbers of the field.
    DDX_Radio(dx, IDC_OW_NEWER, m_overwrite);
    DDX_Radio(dx, IDC_OW_ASK_EVERY, m_remaining);
}

int dfAskOverwrite(HWND parent, UINT message, const std::string& file, const std::string& source,
                   const std::string& destination) {
    COverwriteDlg dlg(parent ? CWnd::FromHandle(parent) : nullptr);
    dlg.m_message = dfString(message).c_str();
    dlg.m_file = file.c_str();
    dlg.m_source = source.c_str();
    dlg.m_destination = destination.c_str();
    dlg.m_overwrite = dfOverwriteChoice;
    dlg.m_remaining = dfRemainingChoice;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    dfOverwriteChoice = dlg.m_overwrite;
    dfRemainingChoice = dlg.m_remaining;
    return IDOK;
}
