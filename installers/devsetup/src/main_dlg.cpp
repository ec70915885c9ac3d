/*
 * Runs the main dialog, which shows device files on two sides: those of a chosen source folder and
 * those in the registry. Each side pairs a visible list view with a hidden list box; SyncSelection
 * copies the selected rows into the box, and the commands act on the names selected there.
 * FillRegistryList and FillSourceList rebuild the sides, and the commands that change something
 * call them again through AfterChange or, in DoMove, directly. OnInitDialog has to attach the
 * controls and set the INI path before a list is filled. m_sel, the index in the folder box,
 * decides whether the source side offers Move or Register.
 */
#include "main_dlg.h"

#include "about_dlg.h"
#include "changedir_dlg.h"
#include "dfcopy.h"
#include "dfheader.h"
#include "dfnotify.h"
#include "dfsettings.h"
#include "pkg_wizard.h"

#include <instfolder.h>
#include <utilpath.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// The constructor adds dfLangOffset to IDD to pick the template, so the English one must lie
// exactly DF_ENGLISH above the base id.
static_assert(IDD_MAIN_EN == IDD_MAIN + DF_ENGLISH);

#ifndef HH_CLOSE_ALL
#define HH_CLOSE_ALL 0x0012
#endif

namespace {

// The built-in download pages, settings of [Options] in the INI file.
const char kDownloadEn[] = "https://www.example.com/orq/tools/download/en/";
const char kDownloadJa[] = "https://www.example.com/orq/tools/download/ja/";

// Gives "/a" for "/a/b", and an empty string both for a bare name and for a file directly under
// "/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's last component as the file system names it.
std::string longName(const std::string& dir, const std::string& entry) {
    const std::string path = dfJoin(dir, entry);
    char buf[4096];
    const DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
    // GetLongPathNameA returns 0 on failure and the needed size when the buffer is too small; in
    // both cases the entry is used as given.
    return n && n < sizeof buf ? baseName(buf) : entry;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The item data holds the row number, which doubles as the index into m_srcText or m_regText.
// Callers must therefore push exactly one text for each row they add, in the same order, or
// SyncSelection will select the wrong name.
void addRow(CListCtrl& list, int row, const std::string& a, const std::string& b,
            const std::string& c, const std::string& d) {
    list.InsertItem(row, a.c_str());
    list.SetItemText(row, 1, b.c_str());
    list.SetItemText(row, 2, c.c_str());
    list.SetItemText(row, 3, d.c_str());
    list.SetItemData(row, DWORD_PTR(row));
}

} // namespace

BEGIN_MESSAGE_MAP(CDeviceFileSetupDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_DROPFILES()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_SRC_DIR, OnDirChange)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_INSTALL, OnInstall)
ON_BN_CLICKED(IDC_MOVE, Move)
ON_BN_CLICKED(IDC_REGISTER, Register)
ON_BN_CLICKED(IDC_UNREGISTER, UnRegister)
ON_BN_CLICKED(IDC_CHANGE_DIR, OnChangeDir)
ON_BN_CLICKED(IDC_HELP_BUTTON, Help)
ON_BN_CLICKED(IDC_ABOUT, OnAbout)
ON_BN_CLICKED(IDC_GET_NEW, OpenDownloadPage)
ON_LBN_SELCHANGE(IDC_SRC_NAMES, OnSourceNames)
ON_LBN_SELCHANGE(IDC_REG_NAMES, OnRegistryNames)
ON_LBN_DBLCLK(IDC_SRC_NAMES, OnSourceNamesDbl)
ON_LBN_DBLCLK(IDC_REG_NAMES, OnRegistryNamesDbl)
END_MESSAGE_MAP()

CDeviceFileSetupDlg::CDeviceFileSetupDlg(CWnd* parent)
    : CDialog(UINT(IDD + dfLangOffset), parent) {}

// An id without a control in the current template is passed over silently.
void CDeviceFileSetupDlg::Enable(int id, bool on) {
    if (HWND w = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(w, on ? TRUE : FALSE);
}

// OK and Yes both count as consent, so one helper serves the OK/Cancel and the Yes/No questions;
// any other answer, closing the box included, is a refusal.
bool CDeviceFileSetupDlg::Ask(UINT id, UINT type) {
    const int r = dfMessageBox(m_hWnd, dfString(id), type);
    return r == IDOK || r == IDYES;
}

// Works in order of need: controls, INI path, registry root, a test of access rights, the lists,
// the root folder, tooltips and last the automatic mode. Missing rights or a missing root folder
// end the dialog with IDCANCEL before it is usable.
BOOL CDeviceFileSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ctx.wnd = m_hWnd;
    if (HMENU sys = GetSystemMenu(m_hWnd, FALSE)) {
        const std::string about = dfString(IDS_ABOUT_ITEM);
        if (!about.empty()) {
            AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(sys, MF_STRING, IDM_ABOUT, about.c_str());
        }
    }
    Enable(IDC_CHANGE_DIR, false);
    // The wrappers only borrow these windows; OnDestroy detaches them again.
    m_dirs.Attach(::GetDlgItem(m_hWnd, IDC_SRC_DIR));
    m_srcList.Attach(::GetDlgItem(m_hWnd, IDC_SRC_LIST));
    m_regList.Attach(::GetDlgItem(m_hWnd, IDC_REG_LIST));
    // The companions are hidden: they hold the names the commands act on.
    const DWORD boxStyle = WS_CHILD | LBS_SORT | LBS_EXTENDEDSEL | LBS_HASSTRINGS | LBS_NOTIFY;
    // Without WS_VISIBLE the box stays hidden, and LBS_EXTENDEDSEL lets several names be selected
    // at once. LBS_SORT gives it an order of its own, so a row number in the list view is no index
    // into the box.
    m_srcNames.Attach(CreateWindowExA(0, "ListBox", "", boxStyle, 0, 0, 10, 10, m_hWnd,
                                      HMENU(uint32_t(IDC_SRC_NAMES)), nullptr, nullptr));
    m_regNames.Attach(CreateWindowExA(0, "ListBox", "", boxStyle, 0, 0, 10, 10, m_hWnd,
                                      HMENU(uint32_t(IDC_REG_NAMES)), nullptr, nullptr));
    const UINT srcCols[] = {IDS_COL_DEVICE, IDS_COL_VERSION, IDS_COL_SERIES, IDS_COL_FILE};
    const UINT regCols[] = {IDS_COL_DEVICE, IDS_COL_VERSION, IDS_COL_SERIES, IDS_COL_DIRECTORY};
    const int widths[] = {130, 60, 50, 200};
    for (int i = 0; i < 4; ++i) {
        m_srcList.InsertColumn(i, dfString(srcCols[i]).c_str(), LVCFMT_LEFT, widths[i]);
        m_regList.InsertColumn(i, dfString(regCols[i]).c_str(), LVCFMT_LEFT, widths[i]);
    }
    ::DragAcceptFiles(m_hWnd, TRUE);

    // The path has to be known first: dfLoadRegRoot takes it, and the list fills below pass it on
    // to read headers.
    m_ctx.ini = dfIniPath();
    dfLoadRegRoot(m_ctx.ini);
    HKEY key{};
    // Opened only to learn whether settings may be written. Access denied is the one result that
    // ends the dialog; a key that does not exist yet lets it go on.
    const LONG rc = RegOpenKeyExA(dfRegRoot, kDfSettingsKey, 0,
                                  KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    if (rc == ERROR_ACCESS_DENIED) {
        dfMessageBox(m_hWnd, dfString(IDS_NO_RIGHTS), MB_OK | MB_ICONSTOP);
        // EndDialog merely marks the dialog for closing, so the return is what keeps the rest of
        // the setup from running.
        EndDialog(IDCANCEL);
        return TRUE;
    }

    FillRegistryList();
    ResetSourceList();
    Enable(IDC_REGISTER, false);

    m_ctx.rootDir = dfRootDir();
    if (m_ctx.rootDir.empty()) {
        Enable(IDC_INSTALL, false);
        dfMessageBox(m_hWnd, dfString(IDS_NO_TOOLS), MB_OK | MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return TRUE;
    }

    m_tips.Create(this);
    m_tips.Activate(TRUE);
    const struct {
        int id;
        UINT text;
    } tools[] = {{IDC_SRC_DIR, IDS_TIP_SRC_DIR},       {IDC_MOVE, IDS_TIP_MOVE},
                 {IDC_REGISTER, IDS_TIP_REGISTER},     {IDC_UNREGISTER, IDS_TIP_UNREGISTER},
                 {IDC_INSTALL, IDS_TIP_INSTALL},       {IDC_DELETE_FILE, IDS_TIP_DELETE_FILE},
                 {IDOK, IDS_TIP_EXIT},                 {IDC_CHANGE_DIR, IDS_TIP_CHANGE_DIR},
                 {IDC_HELP_BUTTON, IDS_TIP_HELP},      {IDC_ABOUT, IDS_TIP_ABOUT},
                 {IDC_GET_NEW, IDS_TIP_GET_NEW},       {IDC_REG_LIST, IDS_TIP_REG_LIST},
                 {IDC_SRC_LIST, IDS_TIP_SRC_LIST}};
    // A control missing from the template simply gets no tip.
    for (const auto& t : tools)
        if (CWnd* w = GetDlgItem(t.id)) m_tips.AddTool(w, dfString(t.text).c_str());

    // Automatic mode does its work here and closes the dialog before the user can act. Without
    // m_askInAuto it moves with no question and no closing message; with it, the question comes up
    // only when both the list and its hidden box have entries. The result is IDOK even if the user
    // answers No.
    if (dfOptions.automatic) {
        if (!m_askInAuto) {
            DoMove();
        } else if (m_srcList.GetItemCount() > 0 && m_srcNames.GetCount() > 0 &&
                   Ask(IDS_ASK_AUTO_MOVE, MB_YESNO | MB_ICONQUESTION)) {
            DoMove();
            dfMessageBox(m_hWnd, dfString(IDS_AUTO_DONE), MB_OK | MB_ICONINFORMATION);
        }
        EndDialog(IDOK);
    }
    return TRUE;
}

BOOL CDeviceFileSetupDlg::PreTranslateMessage(MSG* msg) {
    // Keys and mouse messages go to the tooltip first.
    const bool key = msg->message >= 0x0100 && msg->message <= 0x0109;
    const bool mouse = msg->message >= 0x0200 && msg->message <= 0x020E;
    // Messages can arrive before OnInitDialog has created the tooltip, hence the handle test.
    if ((key || mouse) && m_tips.m_hWnd) m_tips.RelayEvent(msg);
    // Swallowed so that the dialog manager does not turn Enter into a press of the default button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    // The application's help command opens the same help file.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && ::IsWindowEnabled(m_hWnd)) {
        // While a modal box keeps this dialog disabled, F1 does not get here and goes on to the
        // base class.
        Help();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CDeviceFileSetupDlg::OnSysCommand(UINT id, LPARAM lp) {
    // Windows uses the low four bits of a system command for itself, so they are masked off; the
    // second test matches an IDM_ABOUT that has bits of its own there.
    if ((id & 0xFFF0) == IDM_ABOUT || id == IDM_ABOUT) {
        OnAbout();
        return;
    }
    CDialog::OnSysCommand(id, lp);
}

void CDeviceFileSetupDlg::OnDestroy() {
    HtmlHelpA(HWND(), nullptr, HH_CLOSE_ALL, 0);
    // The controls are children of the dialog and are destroyed along with it. Detaching first
    // keeps the wrappers' destructors from working on handles they do not own.
    m_dirs.Detach();
    m_srcList.Detach();
    m_regList.Detach();
    m_srcNames.Detach();
    m_regNames.Detach();
    CDialog::OnDestroy();
}

// Reads the text shown in the folder box, so a new selection must be set before the call. The
// blank first entry gives an empty string.
std::string CDeviceFileSetupDlg::SourceDir() const {
    char buf[4096] = "";
    ::GetWindowTextA(m_dirs.m_hWnd, buf, sizeof buf);
    return buf;
}

// Rebuilds the registry side from the registry and adds each series' folder to the folder box
// unless it is there already. Entries are only added to that box, so folders the user browsed to
// survive a refill.
void CDeviceFileSetupDlg::FillRegistryList() {
    // First time only: entry 0 is blank and stands for "no folder chosen", which the tests of
    // m_sel against 0 depend on. A later refill must not reset the user's choice.
    if (!m_filledOnce) {
        m_dirs.ResetContent();
        m_dirs.AddString("");
        m_dirs.SetCurSel(0);
        m_sel = m_prevSel = 0;
        m_filledOnce = true;
    }
    Enable(IDC_UNREGISTER, false);
    Enable(IDC_DELETE_FILE, false);
    m_regNames.ResetContent();
    m_regList.DeleteAllItems();
    m_regText.clear();
    int row = 0;
    for (const std::string& series : dfSeriesNames()) {
        const std::string dir = dfSeriesDir(series);
        if (!dir.empty() && m_dirs.FindStringExact(-1, dir.c_str()) < 0) m_dirs.AddString(dir.c_str());
        for (const auto& [device, value] : dfSeriesDevices(series)) {
            const std::string entry = dfFormatEntry(series, device);
            m_regNames.AddString(entry.c_str());
            // A value with a slash is a full path, others are relative to the series folder: with
            // dir "/s", the value "X" means "/s/X", while "/t/X" is taken as it is.
            const bool full = value.find('/') != std::string::npos;
            const std::string path = full ? value : dfJoin(dir, value);
            CDevFileHeader h;
            // An entry whose file is gone or unreadable still gets a row, built from the
            // registry's own names with "-----" as version, so that it can be unregistered.
            if (h.ReadHeader(path, m_ctx.ini))
                addRow(m_regList, row, h.DeviceName(), h.VersionText(), h.SeriesName(),
                       full ? folderOf(value) : dir);
            else
                addRow(m_regList, row, device, "-----", series, folderOf(path));
            // Pushed for both kinds of row, which keeps the index equal to the item data set by
            // addRow.
            m_regText.push_back(entry);
            ++row;
        }
    }
    // With nothing registered there is no folder to change.
    Enable(IDC_CHANGE_DIR, row > 0);
}

// Clears box, rows and texts together, since the rows' item data index into the texts and the
// texts name entries of the box.
void CDeviceFileSetupDlg::ResetSourceList() {
    m_srcNames.ResetContent();
    m_srcList.DeleteAllItems();
    m_srcText.clear();
    Enable(IDC_MOVE, false);
}

void CDeviceFileSetupDlg::FillSourceList(const std::string& dir) {
    ResetSourceList();
    // LB_DIR with a bare pattern lists the current folder, so the whole process changes into dir.
    // If that fails the source side stays empty.
    if (::chdir(dir.c_str()) != 0) return;
    char wild[4096] = "";
    // "D*.*" applies only when the INI file has no such key; a key that is present but empty lists
    // nothing.
    GetPrivateProfileStringA("Options", "DFWildCard", "D*.*", wild, sizeof wild, m_ctx.ini.c_str());
    if (!*wild) return;
    m_srcNames.SendMessage(LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(wild));
    // Runs from the end because DeleteString moves the later entries down by one; a forward loop
    // would skip the entry after each deletion.
    for (int i = m_srcNames.GetCount() - 1; i >= 0; --i) {
        CString text;
        m_srcNames.GetText(i, text);
        if (dfIsRegistered(dir, longName(dir, std::string(text))))
            m_srcNames.DeleteString(UINT(i));
    }
    int row = 0;
    for (int i = 0; i < m_srcNames.GetCount(); ++i) {
        CString text;
        m_srcNames.GetText(i, text);
        const std::string name = longName(dir, std::string(text));
        CDevFileHeader h;
        // A file without a readable header stays in the box but gets no row. With A, B and C in
        // the box and B unreadable, C is row 1 but box entry 2, which is why names are matched by
        // text.
        if (!h.ReadHeader(dfJoin(dir, name), m_ctx.ini)) continue;
        addRow(m_srcList, row++, h.DeviceName(), h.VersionText(), h.SeriesName(), name);
        // Keeps the text as the box has it, not the long name, because SyncSelection searches the
        // box for it.
        m_srcText.push_back(std::string(text));
    }
}

std::vector<std::string> CDeviceFileSetupDlg::Selected(CListBox& box) const {
    std::vector<std::string> out;
    for (int i = 0; i < box.GetCount(); ++i)
        if (box.GetSel(i) > 0) {
            CString t;
            box.GetText(i, t);
            out.emplace_back(t);
        }
    return out;
}

// Common refresh after a change. The registry side comes first, then the folder box goes back to
// m_sel, and only then is the source side refilled, since SourceDir reads the text of that
// selection.
void CDeviceFileSetupDlg::AfterChange() {
    dfNotifyProjectManager();
    FillRegistryList();
    ResetSourceList();
    Enable(IDC_MOVE, false);
    m_dirs.SetCurSel(m_sel);
    if (m_sel > 0) FillSourceList(SourceDir());
}

// Turns the selected box entries into the file system's names before registering them. The refresh
// then drops those now registered from the source side, as FillSourceList leaves registered files
// out.
void CDeviceFileSetupDlg::Register() {
    if (!Ask(IDS_ASK_REGISTER)) return;
    const std::string dir = SourceDir();
    std::vector<std::string> names;
    for (const std::string& e : Selected(m_srcNames))
        names.push_back(longName(dir, e));
    dfRegisterFiles(m_ctx, dir, names, true);
    AfterChange();
}

void CDeviceFileSetupDlg::UnRegister() {
    // Read before the question, because it decides which question is asked as well as whether
    // files are deleted.
    const bool del = IsDlgButtonChecked(IDC_DELETE_FILE) == BST_CHECKED;
    if (!Ask(del ? IDS_ASK_UNREGISTER_DELETE : IDS_ASK_UNREGISTER)) return;
    dfUnregisterEntries(m_ctx, Selected(m_regNames), del);
    AfterChange();
    Enable(IDC_REGISTER, false);
    // Deleting files has to be chosen anew each time.
    CheckDlgButton(IDC_DELETE_FILE, BST_UNCHECKED);
}

void CDeviceFileSetupDlg::Move() {
    if (Ask(IDS_ASK_MOVE)) DoMove();
}

// Refreshes on its own instead of through AfterChange: the source side is left empty and the
// folder box is not touched.
void CDeviceFileSetupDlg::DoMove() {
    dfMoveEntries(m_ctx, Selected(m_srcNames));
    dfNotifyProjectManager();
    FillRegistryList();
    ResetSourceList();
    Enable(IDC_REGISTER, false);
}

// Works in two passes: first all dropped files, then their companions, and the second only if no
// file stopped the first. The lists are refreshed even after a refusal or a stop, so they show
// whatever had been registered by then.
void CDeviceFileSetupDlg::RegisterDropped(const std::vector<std::string>& paths) {
    if (Ask(IDS_ASK_REGISTER)) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& p : paths) {
            const size_t slash = p.rfind('/');
            files.emplace_back(slash == std::string::npos ? std::string() : p.substr(0, slash),
                               slash == std::string::npos ? p : p.substr(slash + 1));
        }
        int mode = kDfAsk, first = 1;
        bool stopped = false;
        for (const auto& [dir, name] : files)
            if (!dfRegisterFile(m_ctx, dir, name, mode, first)) {
                stopped = true;
                break;
            }
        if (!stopped)
            for (const auto& [dir, name] : files) {
                // The returned mode is handed to the next file's companions, and a negative one
                // ends the pass.
                mode = dfRegisterCompanions(m_ctx, dir, name, mode);
                if (mode < 0) break;
            }
    }
    AfterChange();
}

void CDeviceFileSetupDlg::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        // With a null buffer the call gives the length without the terminator, hence len + 1 for
        // the buffer and the resize back to len.
        const UINT len = DragQueryFileA(drop, i, nullptr, 0);
        std::string p(len + 1, '\0');
        DragQueryFileA(drop, i, p.data(), len + 1);
        p.resize(len);
        paths.push_back(p);
    }
    // All paths are copied by now, so the drop handle is released before a question can hold
    // things up.
    DragFinish(drop);
    RegisterDropped(paths);
}

void CDeviceFileSetupDlg::Help() {
    const std::string path = dfJoin(folderOf(utilProgramPath()), "devsetup.CHM");
    // The same message covers a help file that is missing next to the program and a viewer that
    // fails to open it.
    if (!exists(path) || !HtmlHelpA(m_hWnd, path.c_str(), HH_DISPLAY_TOPIC, 0))
        dfMessageBox(m_hWnd, path + " " + dfString(IDS_HELP_MISSING), MB_OK | MB_ICONSTOP);
}

// Picks the address in two stages. The fallback is the INI setting for the program's language, or
// the constant if there is none; then webinfo_df beside the program may replace it.
std::string CDeviceFileSetupDlg::DownloadAddress() const {
    const bool ja = dfLangOffset == 0;
    char builtIn[4096] = "";
    GetPrivateProfileStringA("Options", ja ? "DownloadJapanese" : "DownloadEnglish",
                             ja ? kDownloadJa : kDownloadEn, builtIn, sizeof builtIn,
                             m_ctx.ini.c_str());
    const std::string web = dfJoin(folderOf(utilProgramPath()), "webinfo_df");
    const UINT flag = GetPrivateProfileIntA("Language", "LocalFlag", 0, web.c_str());
    // LocalFlag overrules the program's language: 3 gives "Europe" in either language, while 0 or
    // an unknown number with dfLangOffset 0 gives "Japanese".
    const char* section = flag == 1 ? "Japanese" : flag == 2 ? "English" : flag == 3 ? "Europe"
                          : ja      ? "Japanese"
                                    : "English";
    char addr[261] = "";
    GetPrivateProfileStringA(section, "ORQEL", "", addr, sizeof addr, web.c_str());
    // Only an entry that starts with a lower-case web scheme is used; an empty or different one
    // falls back to builtIn.
    if (strncmp(addr, "http:", 5) == 0 || strncmp(addr, "https:", 6) == 0) return addr;
    return builtIn;
}

void CDeviceFileSetupDlg::OpenDownloadPage() {
    const std::string addr = DownloadAddress();
    ShellExecuteA(m_hWnd, "open", addr.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CDeviceFileSetupDlg::OnAbout() {
    CVersionDlg dlg(this);
    dlg.DoModal();
}

void CDeviceFileSetupDlg::OnInstall() {
    // The wizard's outcome is not looked at; the lists are refreshed in any case.
    dfRunInstallWizard(this, "");
    AfterChange();
}

void CDeviceFileSetupDlg::OnChangeDir() {
    dfChangeRegisteredDir(*this);
}

void CDeviceFileSetupDlg::OnDirChange() {
    Enable(IDC_MOVE, false);
    Enable(IDC_REGISTER, false);
    m_sel = m_dirs.GetCurSel();
    // GetCurSel gives -1 when nothing is selected, which is treated like the blank entry 0.
    if (m_sel <= 0) {
        m_sel = 0;
        ResetSourceList();
    } else {
        CString t;
        // Taken from the list and not through SourceDir, because the box's text is not yet updated
        // while CBN_SELCHANGE is handled.
        m_dirs.GetLBText(m_sel, t);
        FillSourceList(std::string(t));
    }
    // OnBrowse returns to this entry when the user cancels.
    m_prevSel = m_sel;
}

void CDeviceFileSetupDlg::OnBrowse() {
    // More than two entries means the box holds at least two folders besides the blank; only then
    // does browsing start from the current one, otherwise from the program's folder.
    const std::string initial =
        m_dirs.GetCount() > 2 ? SourceDir() : folderOf(utilProgramPath());
    const char* chosen =
        dfBrowseFolder(m_hWnd, dfString(IDS_BROWSE_SOURCE).c_str(), initial.c_str());
    if (!chosen) {
        m_sel = m_prevSel;
        m_dirs.SetCurSel(m_sel);
        if (m_sel > 0)
            FillSourceList(SourceDir());
        else
            ResetSourceList();
        return;
    }
    // A folder already listed is selected again rather than added twice.
    int i = m_dirs.FindStringExact(-1, chosen);
    if (i < 0) i = m_dirs.AddString(chosen);
    m_dirs.SetCurSel(i);
    m_sel = m_prevSel = i;
    FillSourceList(chosen);
}

// Carries the selection of one list view over to its hidden box and sets the buttons to match. It
// runs for each change the view reports, and rebuilds the box's selection from scratch so that a
// missed or repeated report does no harm.
void CDeviceFileSetupDlg::SyncSelection(bool source, int row, bool selected) {
    CListCtrl& list = source ? m_srcList : m_regList;
    CListCtrl& other = source ? m_regList : m_srcList;
    CListBox& names = source ? m_srcNames : m_regNames;
    CListBox& otherNames = source ? m_regNames : m_srcNames;
    const std::vector<std::string>& text = source ? m_srcText : m_regText;
    if (selected && row >= 0) {
        // One side at a time: the other loses its selection.
        otherNames.SetSel(-1, FALSE);
        // Index -1 addresses all rows. The other view reports this change too, but with selected
        // false, so that call skips this block and the two sides do not keep clearing each other.
        other.SetItemState(-1, 0, LVIS_SELECTED);
        if (source) {
            Enable(IDC_UNREGISTER, false);
            Enable(IDC_DELETE_FILE, false);
        } else {
            Enable(IDC_MOVE, false);
            Enable(IDC_REGISTER, false);
        }
    }
    // Every row's hidden twin follows the row (the list view tells of the
    // current row only).
    names.SetSel(-1, FALSE);
    for (int r = 0; r < list.GetItemCount(); ++r) {
        const size_t index = size_t(list.GetItemData(r));
        // The bound matters while a list is being filled: addRow can cause a report before the
        // row's text has been pushed.
        if (index >= text.size() || !(list.GetItemState(r, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        const int at = int(names.SendMessage(LB_FINDSTRINGEXACT, WPARAM(-1),
                                             reinterpret_cast<LPARAM>(text[index].c_str())));
        if (at >= 0) names.SetSel(at, TRUE);
    }
    const bool any = list.GetSelectedCount() > 0;
    if (source) {
        // Move belongs to the blank folder entry, Register to a real folder, so at most one of
        // them is enabled.
        Enable(IDC_MOVE, any && m_sel == 0);
        Enable(IDC_REGISTER, any && m_sel != 0);
    } else {
        Enable(IDC_UNREGISTER, any);
        Enable(IDC_DELETE_FILE, any);
    }
}

BOOL CDeviceFileSetupDlg::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    const bool source = hdr->idFrom == IDC_SRC_LIST, registry = hdr->idFrom == IDC_REG_LIST;
    if ((source || registry) && hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        SyncSelection(source, nm->iItem, (nm->uNewState & LVIS_SELECTED) != 0);
    } else if ((source || registry) && hdr->code == NM_DBLCLK) {
        CListCtrl& list = source ? m_srcList : m_regList;
        // A double-click acts on the whole selection, and does nothing when no row is selected.
        if (list.GetSelectedCount() > 0) {
            if (registry)
                UnRegister();
            else if (m_sel == 0)
                Move();
            else
                Register();
        }
    }
    return CDialog::OnNotify(wp, lp, result);
}

void CDeviceFileSetupDlg::OnSourceNames() {
    // Selecting in code, as SyncSelection does, sends no LBN_SELCHANGE; this handles a change made
    // in the box itself and sets the same buttons.
    const bool any = m_srcNames.GetSelCount() > 0;
    Enable(m_sel == 0 ? IDC_MOVE : IDC_REGISTER, any);
}

void CDeviceFileSetupDlg::OnRegistryNames() {
    const bool any = m_regNames.GetSelCount() > 0;
    Enable(IDC_UNREGISTER, any);
    Enable(IDC_DELETE_FILE, any);
}

void CDeviceFileSetupDlg::OnSourceNamesDbl() {
    // Same choice as for a double-click in the visible list.
    if (m_sel == 0)
        Move();
    else
        Register();
}

void CDeviceFileSetupDlg::OnRegistryNamesDbl() {
    UnRegister();
}
