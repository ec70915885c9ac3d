/*
 * Runs a package installation as a wizard of five pages that share the sheet's m_srcDir and
 * m_devDir and the global dfPackage. Each step prepares the next: the source page reads the
 * description, the product page stores the selection, the folder page sets m_devDir, and the start
 * page reads SETUP.INF with all of these. The last page copies as soon as it becomes active. A
 * page whose OnSetActive returns FALSE is passed over, which is how a preset path and silent mode
 * get through without input.
 */
#include "pkg_wizard.h"

#include "about_dlg.h"
#include "dfsettings.h"
#include "pkg_install.h"
#include "pkg_setup.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

std::string itemText(HWND page, int id) {
    char buf[1024] = "";
    GetDlgItemTextA(page, id, buf, sizeof buf);
    return buf;
}

bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The product page shown last, for the marks that a test probe may read.
HWND s_kindPage{};

// One digit a product: 1 marked, 0 not.
std::string productMarks() {
    std::string marks;
    // s_kindPage is not cleared when the wizard ends, so the handle may be stale. With three
    // products, the first and third marked, the result is "101".
    if (!s_kindPage || !::IsWindow(s_kindPage)) return marks;
    for (unsigned i = 0; i < dfPackage.ProductCount() && i < 8; ++i)
        marks += ::IsDlgButtonChecked(s_kindPage, int(IDC_PRODUCT0 + i)) == BST_CHECKED ? '1' : '0';
    return marks;
}

} // namespace

// The result keeps its trailing separator, so callers append a file name directly: "/pkg/x.ini"
// gives "/pkg/", "a:x.ini" gives "a:", and a bare "x.ini" gives an empty string.
std::string dfSourceDirOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) return path.substr(0, cut) + "/";
    cut = path.rfind(':');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Gives 1 only when the user accepts; a missing list, entry or text counts as a refusal after a
// message.
int ShowAgreement(CWnd* parent, const std::string& srcDir) {
    std::string list = srcDir + "SETUP.LST";
    if (!fileExists(list)) list = srcDir + (dfLangOffset ? "SETUP_E.LST" : "SETUP_J.LST");
    std::ifstream in(list);
    if (!in) {
        dfMessageBox(parent->GetSafeHwnd(), list + " not found !", MB_OK);
        return 0;
    }
    std::string name, line;
    while (name.empty() && std::getline(in, line)) {
        if (line.size() > 99) line.resize(99);
        if (line.empty() || line[0] == '\r' || line[0] == '[') continue;
        // The line "lic.txt = agree.txt" becomes the words LIC.TXT and AGREE.TXT, so the file
        // opened is LIC.TXT, in capitals whatever the list says.
        for (char& c : line) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
            if (c == '\t' || c == '\r' || c == '\n' || c == '=') c = ' ';
        }
        std::vector<std::string> words;
        std::string w;
        // The added blank closes the last word of the line.
        for (char c : line + " ") {
            if (c == ' ') {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else
                w += c;
        }
        if (words.size() >= 2 && words[1] == "AGREE.TXT") name = words[0];
    }
    // The agreement file lies in the package folder itself.
    if (name.empty() || !pkgIsComponent(name)) {
        dfMessageBox(parent->GetSafeHwnd(), "No Agree line in LST file\xEF\xBC\x81", MB_OK);
        return 0;
    }
    const std::string path = srcDir + name;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        dfMessageBox(parent->GetSafeHwnd(), path + " Open error", MB_OK);
        return 0;
    }
    std::string text((std::istreambuf_iterator<char>(f)), {});
    // A trailing DOS end-of-file character is not part of the text to show.
    if (!text.empty() && text.back() == '\x1a') text.pop_back();
    CAgreementDlg dlg(parent);
    dlg.m_text = text.c_str();
    return dlg.DoModal() == IDOK ? 1 : 0;
}

// The template for the current language lies dfLangOffset above the base id.
CWizardPage::CWizardPage(CInstall& sheet, UINT idd)
    : CPropertyPage(UINT(idd + dfLangOffset)), m_sheet(sheet) {}

void CWizardPage::Buttons(DWORD flags) { m_sheet.SetWizardButtons(flags); }

// Page 1.
BEGIN_MESSAGE_MAP(CPageSrc, CPropertyPage)
ON_EN_CHANGE(IDC_PKG_PATH, OnEditChange)
ON_BN_CLICKED(IDC_PKG_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CPageSrc::CPageSrc(CInstall& s) : CWizardPage(s, IDD_PAGE_SRC) {}

BOOL CPageSrc::OnSetActive() {
    // This host has no removable drives.
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PKG_FLOPPY), SW_HIDE);
    // A leading "$" is not part of the path; it makes a refused agreement close the wizard, as
    // there is no page to stay on. In other cases the wizard moves on, even when the file could
    // not be read.
    if (m_sheet.Preset()) {
        m_dollar = m_sheet.m_preset[0] == '$';
        SetDlgItemTextA(m_hWnd, IDC_PKG_PATH, m_sheet.m_preset.c_str() + (m_dollar ? 1 : 0));
        if (Leave() < 0) m_sheet.Close(IDCANCEL);
        return FALSE;
    }
    OnEditChange();
    return TRUE;
}

void CPageSrc::OnEditChange() {
    Buttons(itemText(m_hWnd, IDC_PKG_PATH).empty() ? 0 : PSWIZB_NEXT);
}

void CPageSrc::OnBrowse() {
    char file[1024];
    std::snprintf(file, sizeof file, "%s", itemText(m_hWnd, IDC_PKG_PATH).c_str());
    // Pairs of a label and a pattern, each ended by a null; the literal's own terminator supplies
    // the second null that closes the list.
    static const char filter[] =
        "Install Setting(???setup.ini)\0???setup.ini\0All files(*.*)\0*.*\0";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&ofn)) return;
    SetDlgItemTextA(m_hWnd, IDC_PKG_PATH, file);
    Buttons(PSWIZB_NEXT);
}

// Gives 1 to go on, 0 to stay, and -1 only when the agreement of a "$" preset was not accepted.
// Silent mode does not show the agreement.
int CPageSrc::Leave() {
    const std::string path = itemText(m_hWnd, IDC_PKG_PATH);
    m_sheet.m_srcDir = dfSourceDirOf(path);
    if (!fileExists(path) || !dfPackage.ReadSetupIni(path)) {
        dfMessageBox(m_hWnd, path + "\n" + dfString(IDS_BAD_SETUP_FILE), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    m_sheet.m_srcDir = dfSourceDirOf(path);
    if (m_sheet.Silent()) return 1;
    if (dfPackage.Agree() && !ShowAgreement(&m_sheet, m_sheet.m_srcDir))
        return m_dollar ? -1 : 0;
    return 1;
}

LRESULT CPageSrc::OnWizardNext() { return Leave() > 0 ? 0 : -1; }

// Page 2.
CPageKind::CPageKind(CInstall& s) : CWizardPage(s, IDD_PAGE_KIND) {}

BOOL CPageKind::OnSetActive() {
    if (m_sheet.m_closing) return TRUE;
    // Without products (an unreadable preset) there is nothing to choose either.
    const unsigned n = dfPackage.ProductCount();
    // A single product keeps the selection that ReadSetupIni gave it.
    if (n <= 1) return FALSE;
    s_kindPage = m_hWnd;
    mvxProbeValue("products", productMarks);
    for (unsigned i = 0; i < 8; ++i) {
        HWND b = ::GetDlgItem(m_hWnd, int(IDC_PRODUCT0 + i));
        if (i >= n) {
            ::ShowWindow(b, SW_HIDE);
            continue;
        }
        ::SendMessageA(b, BM_SETSTYLE, dfPackage.ProductExclusive(i) ? BS_RADIOBUTTON : BS_CHECKBOX,
                       TRUE);
        ::SetWindowTextA(b, dfPackage.ProductName(i).c_str());
        ::SendMessageA(b, BM_SETCHECK, dfPackage.ProductSelected(i) ? BST_CHECKED : BST_UNCHECKED, 0);
        ::ShowWindow(b, SW_SHOW);
    }
    Update();
    return TRUE;
}

void CPageKind::Update() {
    bool any = false;
    for (unsigned i = 0; i < dfPackage.ProductCount() && i < 8; ++i)
        any = any || ::IsDlgButtonChecked(m_hWnd, int(IDC_PRODUCT0 + i)) == BST_CHECKED;
    // With a preset there is no source page to go back to.
    Buttons((any ? PSWIZB_NEXT : 0) | (m_sheet.Preset() ? 0 : PSWIZB_BACK));
}

BOOL CPageKind::OnCommand(WPARAM wp, LPARAM lp) {
    const int id = LOWORD(wp);
    if (HIWORD(wp) == BN_CLICKED && id >= IDC_PRODUCT0 && id < IDC_PRODUCT0 + 8) {
        const unsigned i = unsigned(id - IDC_PRODUCT0);
        // The button styles set in OnSetActive are not the automatic ones, so the click has not
        // changed the mark yet and the new state is the opposite of the current one.
        const bool on = ::IsDlgButtonChecked(m_hWnd, id) != BST_CHECKED;
        ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED);
        // Exclusive products clear only each other: with 0 and 1 exclusive and 2 not, a click on 1
        // clears 0 and leaves 2.
        if (dfPackage.ProductExclusive(i))
            for (unsigned j = 0; j < dfPackage.ProductCount() && j < 8; ++j)
                if (j != i && dfPackage.ProductExclusive(j))
                    ::CheckDlgButton(m_hWnd, int(IDC_PRODUCT0 + j), BST_UNCHECKED);
        Update();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wp, lp);
}

LRESULT CPageKind::OnWizardNext() {
    // The marks reach dfPackage only here, so going back drops changes made on the page.
    for (unsigned i = 0; i < dfPackage.ProductCount() && i < 8; ++i)
        dfPackage.SetProductSelected(i, ::IsDlgButtonChecked(m_hWnd, int(IDC_PRODUCT0 + i)) ==
                                            BST_CHECKED);
    return 0;
}

// Page 3.
BEGIN_MESSAGE_MAP(CPageDest, CPropertyPage)
ON_EN_CHANGE(IDC_DEST_DIR, OnEditChange)
END_MESSAGE_MAP()

CPageDest::CPageDest(CInstall& s) : CWizardPage(s, IDD_PAGE_DEST) {}

BOOL CPageDest::OnSetActive() {
    if (m_sheet.m_closing) return TRUE;
    // Only an empty box gets the default, so a folder typed earlier survives going back and forth.
    if (itemText(m_hWnd, IDC_DEST_DIR).empty()) {
        m_sheet.m_devDir = dfPackage.GetDevDir();
        SetDlgItemTextA(m_hWnd, IDC_DEST_DIR, m_sheet.m_devDir.c_str());
    }
    if (m_sheet.Silent()) {
        m_sheet.m_devDir = itemText(m_hWnd, IDC_DEST_DIR);
        return FALSE;
    }
    SetDlgItemTextA(m_hWnd, IDC_DEST_NOTE, "");
    OnEditChange();
    return TRUE;
}

void CPageDest::OnEditChange() {
    // With a preset and a single product both earlier pages pass themselves over, so Back would
    // lead nowhere.
    const bool back = !(m_sheet.Preset() && dfPackage.ProductCount() == 1);
    Buttons((itemText(m_hWnd, IDC_DEST_DIR).empty() ? 0 : PSWIZB_NEXT) | (back ? PSWIZB_BACK : 0));
}

LRESULT CPageDest::OnWizardNext() {
    m_sheet.m_devDir = itemText(m_hWnd, IDC_DEST_DIR);
    return 0;
}

// Page 4.
CPageStart::CPageStart(CInstall& s) : CWizardPage(s, IDD_PAGE_START) {}

BOOL CPageStart::OnSetActive() {
    if (m_sheet.m_closing) return TRUE;
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    const std::string inf = m_sheet.m_srcDir + "SETUP.INF";
    // Read on each activation, because the selection or the device folder may have changed. It has
    // to come before the silent return, which still needs the file list, and before the summary,
    // whose folders GetSectionDir fills in during the read.
    if (dfPackage.ReadSetupInf(inf, m_sheet.m_devDir) < 0) {
        dfMessageBox(m_hWnd, "Failed to read " + inf, MB_OK | MB_ICONEXCLAMATION);
        m_sheet.Close(IDCANCEL);
        return TRUE;
    }
    if (m_sheet.Silent()) return FALSE;
    std::string text = dfString(IDS_SUMMARY_HEAD);
    for (unsigned i = 0; i < dfPackage.ProductCount(); ++i)
        if (dfPackage.ProductSelected(i))
            text += "\r\n\r\n" + dfPackage.ProductName(i) + "\r\n    " + dfPackage.ProductDestDir(i);
    SetDlgItemTextA(m_hWnd, IDC_SUMMARY, text.c_str());
    return TRUE;
}

// Page 5.
CPageFinish::CPageFinish(CInstall& s) : CWizardPage(s, IDD_PAGE_FINISH) {}

BOOL CPageFinish::OnSetActive() {
    if (m_sheet.m_closing) return TRUE;
    // The copy runs inside this handler, so the buttons stay off until it has ended.
    Buttons(0);
    const std::string result = RunCopy(m_sheet.m_srcDir);
    // Registry keys are set only after a complete copy, shortcuts only after the keys, and the
    // uninstall registration only after both; an earlier failure leaves the later steps undone.
    enum { kDone, kFailed, kInterrupted } state = kDone;
    if (result == "*")
        state = kInterrupted;
    else if (!result.empty()) {
        dfMessageBox(m_hWnd, result + "\n" + dfString(IDS_CHANGE_FAILED), MB_OK | MB_ICONSTOP);
        state = kFailed;
    } else if (!DoRegSet(m_sheet.m_devDir) || !DoIconSet())
        state = kFailed;
    else
        DoUninstSet();
    SetDlgItemTextA(m_hWnd, IDC_RESULT,
                    dfString(state == kDone     ? IDS_INSTALL_DONE
                             : state == kFailed ? IDS_INSTALL_FAILED
                                                : IDS_INSTALL_INTERRUPTED)
                        .c_str());
    if (state != kDone) m_sheet.SetFinishText(dfString(IDS_EXIT).c_str());
    Buttons(PSWIZB_FINISH);
    m_sheet.m_done = state == kDone;
    // Silent mode closes the sheet only on success; after a failure or a cancel the page stays
    // open with the result text.
    if (state == kDone && m_sheet.Silent()) m_sheet.Close(IDOK);
    return TRUE;
}

BOOL CPageFinish::OnWizardFinish() { return TRUE; }

CInstall::CInstall(const std::string& rootDir, LPCSTR caption, const std::string& preset,
                   CWnd* parent, UINT first)
    : CPropertySheet(caption, parent, first), m_rootDir(rootDir), m_preset(preset), m_src(*this),
      m_kind(*this), m_dest(*this), m_start(*this), m_finish(*this) {
    // The root folder must be known before the pages become active, since GetDevDir and
    // GetSectionDir build on it.
    dfPackage.SetRootDir(rootDir);
    dfPackage.SetOwner(this);
    AddPage(&m_src);
    AddPage(&m_kind);
    AddPage(&m_dest);
    AddPage(&m_start);
    AddPage(&m_finish);
}

// The button press is posted, so it arrives after the running page handler has returned. Pages
// activated in the meantime see m_closing and do no work.
void CInstall::Close(int id) {
    m_closing = true;
    PostMessageA(m_hWnd, PSM_PRESSBUTTON, id == IDCANCEL ? PSBTN_CANCEL : PSBTN_FINISH, 0);
}

INT_PTR dfRunInstallWizard(CWnd* parent, const std::string& preset) {
    CInstall sheet(dfRootDir(), "dummy", preset, parent, 0);
    sheet.SetWizardMode();
    // Must be cleared before DoModal, which creates the sheet from these flags; it removes the
    // Help button.
    sheet.m_psh.dwFlags &= ~DWORD(PSH_HASHELP);
    return sheet.DoModal();
}
