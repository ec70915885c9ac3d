/*
 * Lets the user pick a series and a new directory, then moves that series' files there and
 * registers the directory. The dialog only collects m_series and m_directory; dfChangeDirectory
 * does the work after it has closed. For each series key it resolves every device's file, moves it
 * with its companion files, and then writes the new Dir. One overwrite mode runs through all these
 * copies, so an answer given for one file can hold for later files and later series.
 */
#include "changedir_dlg.h"

#include "dfcopy.h"
#include "dfnotify.h"
#include "dfregister.h"
#include "dfsettings.h"
#include "main_dlg.h"

#include <instfolder.h>

#include <unistd.h>

#include <cstdlib>
#include <strings.h>

static_assert(IDD_CHANGE_DIR_EN == IDD_CHANGE_DIR + DF_ENGLISH);

namespace {

// readText needs the query right and writeText the set right on the same open key.
constexpr REGSAM kRights = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

std::string allText() {
    char buf[64] = "";
    LoadStringA(nullptr, IDS_ALL_SERIES, buf, sizeof buf);
    return buf;
}

bool isAll(const std::string& series) {
    // The list's first entry is loaded from this same string, so the comparison holds whatever
    // text the resource has.
    return series == allText();
}

std::string fullPath(const std::string& p) {
    // realpath resolves links and relative parts but fails on a missing file, which is normal for
    // a move's target. With /a/link leading to /b, a missing /a/link/new becomes /b/new.
    char* r = realpath(p.c_str(), nullptr);
    if (r) {
        std::string out(r);
        free(r);
        return out;
    }
    // A file that does not exist yet: its folder made full.
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return p;
    char* d = realpath(p.substr(0, slash).c_str(), nullptr);
    if (!d) return p;
    std::string out = std::string(d) + p.substr(slash);
    free(d);
    return out;
}

std::string folderOf(const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

std::string baseName(const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string readText(HKEY key, const std::string& name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // The extra zero byte ends the text even if the stored value has no terminator; returning
    // c_str() then drops whatever follows the first zero.
    std::string buf(size + 1, '\0');
    RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    return buf.c_str();
}

void writeText(HKEY key, const std::string& name, const std::string& text) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
}

// Moves one file between folders: the copy's result, and the source gone
// for 0, 1 and 2.
int moveOne(const std::string& name, const std::string& from, const std::string& to, int mode) {
    // The empty archive arguments have no ownName, so no archive copy is made and this acts as a
    // plain dfCopyFile.
    const int r = dfCopyFileArchive(HWND(), name, from, to, mode, {}, {});
    if (r >= kDfAsk && r <= kDfAlways) ::unlink(dfJoin(from, name).c_str());
    return r;
}

} // namespace

BEGIN_MESSAGE_MAP(CChangeDirDlg, CDialog)
ON_CBN_SELCHANGE(IDC_CD_SERIES, OnSeriesChange)
ON_BN_CLICKED(IDC_CD_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CChangeDirDlg::CChangeDirDlg(CWnd* parent) : CDialog(UINT(IDD + dfLangOffset), parent) {}

BOOL CChangeDirDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_CD_SERIES);
    // Goes in ahead of the series names because OnSeriesChange takes index 0 to mean all series.
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(allText().c_str()));
    for (const std::string& s : dfSeriesNames())
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    // Setting the selection by message sends no change notice, so the directory field and m_series
    // are filled by hand.
    OnSeriesChange();
    return TRUE;
}

void CChangeDirDlg::OnSeriesChange() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_CD_SERIES);
    const int i = int(SendMessageA(list, CB_GETCURSEL, 0, 0));
    char text[4096] = "";
    if (i >= 0) SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    m_series = text;
    // All series together are offered the DEV folder below the root: /tools gives /tools/DEV.
    if (i == 0) {
        SetDlgItemTextA(m_hWnd, IDC_CD_DIRECTORY, dfJoin(m_rootDir, "DEV").c_str());
        return;
    }
    const std::string dir = dfSeriesDir(m_series);
    // A series with no directory leaves the field's text as it was.
    if (!dir.empty()) SetDlgItemTextA(m_hWnd, IDC_CD_DIRECTORY, dir.c_str());
}

void CChangeDirDlg::OnBrowse() {
    char now[4096] = "";
    GetDlgItemTextA(m_hWnd, IDC_CD_DIRECTORY, now, sizeof now);
    // A null result means that no folder was chosen, and the field keeps its text.
    if (const char* chosen =
            dfBrowseFolder(m_hWnd, dfString(IDS_BROWSE_NEW_DIR).c_str(), now))
        SetDlgItemTextA(m_hWnd, IDC_CD_DIRECTORY, chosen);
}

void CChangeDirDlg::OnOK() {
    char dir[4096] = "";
    GetDlgItemTextA(m_hWnd, IDC_CD_DIRECTORY, dir, sizeof dir);
    // Read while the control still exists, since the window is gone once DoModal returns; m_series
    // was already set by OnSeriesChange.
    m_directory = dir;
    CDialog::OnOK();
}

void dfChangeDirectory(HWND owner, const std::string& series, const std::string& directory) {
    std::vector<std::string> keys;
    if (isAll(series)) {
        for (const std::string& s : dfSeriesNames())
            keys.push_back(s + ".DEV");
    } else {
        keys.push_back(series + ".DEV");
    }
    const bool all = isAll(series);
    // Declared outside both loops so that a "same setting" answer is not asked for again with the
    // next series.
    int mode = kDfAsk;
    for (const std::string& keyName : keys) {
        HKEY key{};
        const std::string path = std::string(kDfDidavoKey) + "\\" + keyName;
        // A series whose key cannot be opened is passed over, and the others still get their
        // change.
        if (RegOpenKeyExA(dfRegRoot, path.c_str(), 0, kRights, &key) != ERROR_SUCCESS) continue;
        const std::string oldDir = readText(key, "Dir");
        bool failed = false;
        // Without an old directory there is nothing to move, and only the new Dir is written.
        if (!oldDir.empty()) {
            const std::string seriesName = keyName.substr(0, keyName.find('.'));
            for (const auto& [device, value] : dfSeriesDevices(seriesName)) {
                // A device's value is either a full path, known by its slash, or a bare name below
                // the old directory.
                const bool full = value.find('/') != std::string::npos;
                const std::string current = fullPath(full ? value : dfJoin(oldDir, value));
                const std::string file = baseName(current);
                const std::string target = fullPath(dfJoin(directory, file));
                // A file already in place must not reach moveOne, which would copy it onto itself
                // and then delete it.
                if (dfSamePath(current, target)) {
                    // The new Dir now leads to the file, so a full path is cut to its bare name:
                    // /old/D1.WYQ becomes D1.WYQ.
                    if (full) writeText(key, device, file);
                    continue;
                }
                const std::string from = folderOf(current), to = folderOf(target);
                mode = moveOne(file, from, to, mode);
                if (mode >= kDfAsk && mode <= kDfAlways && full) writeText(key, device, file);
                if (mode != kDfFailed && (all || seriesName == "WYQ0")) {
                    // The companion has the same name with F as its first letter: D1.WYQ goes with
                    // F1.WYQ.
                    const std::string companion = "F" + file.substr(1);
                    // The companion is optional; without this test a missing one would make
                    // dfCopyFile fail and stop the whole change.
                    if (::access(dfJoin(from, companion).c_str(), F_OK) == 0) {
                        const int r = dfCopyFile(HWND(), companion, from, to, mode);
                        if (r >= kDfAsk && r <= kDfAlways) ::unlink(dfJoin(from, companion).c_str());
                        mode = r;
                    }
                }
                // The pattern carries the source folder because dfMoveFiles searches the pattern's
                // own folder. Once the first device has moved these files, later devices from that
                // folder match none and the mode stays as it is.
                if (mode != kDfFailed && (all || seriesName == "ZJQ0"))
                    mode = dfMoveFiles(from, to, mode, dfJoin(from, "G*.ZJQ"));
                if (mode != kDfFailed && (all || seriesName == "ZJQ4"))
                    mode = dfMoveFiles(from, to, mode, dfJoin(from, "M*.ZJQ"));
                if (mode == kDfFailed) {
                    dfMessageBox(owner, dfString(IDS_CHANGE_FAILED), MB_OK | MB_ICONSTOP);
                    failed = true;
                    break;
                }
            }
        }
        writeText(key, "Dir", directory);
        RegCloseKey(key);
        // A failed move also ends the run over the remaining series, whose keys are left
        // untouched.
        if (failed) break;
    }
}

void dfChangeRegisteredDir(CDeviceFileSetupDlg& main) {
    CChangeDirDlg dlg(&main);
    // Must be set before DoModal, because OnInitDialog already builds the "All" directory from it.
    dlg.m_rootDir = main.RootDir();
    if (dlg.DoModal() != IDOK) return;
    dfChangeDirectory(main.m_hWnd, dlg.m_series, dlg.m_directory);
    main.FillRegistryList();
    dfNotifyProjectManager();
}
