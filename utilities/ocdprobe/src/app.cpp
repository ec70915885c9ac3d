/*
 * Runs a dialog in which the user picks an emulator mode, a device, a port and a clock and then
 * starts a test. CCheckerApp claims two mutexes, shows CCheckerDlg modally and releases them on
 * exit. The dialog reads its choices from an INI file next to the program, scans one device folder
 * per family and writes the choices back when it is destroyed. Most controls depend on m_mode:
 * kModes turns it into a family, and chkApplyMode fills and enables the controls to match. While
 * m_busy is set, the dialog refuses to close.
 */
#include "app.h"

#include "devfile.h"

#include "link.h"

#include <aboutdlg.h>
#include <idsetting.h>
#include <utilmutex.h>
#include <utilpath.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kInstanceMutex[] = "TAPSTICK2 OCDChecker Mutex Flag";
const char kCaption[] = "OCD Checker";
const char kSection[] = "Profile";

// One line of the mode list. The family is also the index into kDeviceKey, kDirKey, kRegKey and
// the dialog's per-family arrays, so -1 must be caught before it is used there.
struct ModeRow {
    const char* entry;
    int family; // 0 WYQ0, 1 ZJQ0, 2 ZJQ0S, 3 ZJQ0R, -1 none
};
// The row number is the combo box index, the value of m_mode and the number saved under
// "Emulator". chkApplyMode compares modes by number and OnInitDialog removes rows 6 to 9, so
// moving a row means changing both and misreads saved profiles.
const ModeRow kModes[10] = {
    {"TAPSTICK2 ZJQ0", 1},    {"TAPSTICK2 WYQ0", 0},   {"TAPSTICK2 ZJQ0S", 2},
    {"TAPSTICK2 ZJQ0R", 3},   {"ZJQ0 TAPSTICK", 1},    {"ZJQ0S TAPSTICK+", -1},
    {"LT emulator ZJQ0", 1},  {"LT emulator WYQ0", 0}, {"LT emulator ZJQ0S", 2},
    {"LT emulator ZJQ0R", 3},
};

// Profile keys of the families' device names and folders.
const char* const kDeviceKey[4] = {"Device", "DeviceQ0", "DeviceQ0S", "DeviceQ0R"};
// An empty folder entry sends OnInitDialog to the registry and then to the program's own folder.
const char* const kDirKey[4] = {"DeviceDir", "DeviceDirQ0", "DeviceDirQ0S", "DeviceDirQ0R"};
// The device-file installer's registration of each family's folder.
const char* const kRegKey[4] = {"SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\WYQ0.DEV",
                                "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.DEV",
                                "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0S.DEV",
                                "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0R.DEV"};
// Tried for family 2 only, when neither the profile nor its kRegKey entry gives a folder.
const char kRegKeyQ0SOld[] = "SOFTWARE\\ORQ Tools\\DIDAVO\\ZJQ0S.DEV";

// Cuts at the last separator of either kind: "/opt/x/prog" gives "/opt/x", and a path without one
// gives ".".
std::string programFolder() {
    const std::string p = utilProgramPath();
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

// Built from the program's path, not the working directory, so "/opt/x/prog" always pairs with
// "/opt/x/prog.ini".
std::string profilePath() {
    return utilProgramPath() + ".ini";
}

// The buffer bounds the result: a value longer than 1023 characters comes back cut.
std::string profileText(const char* key, const char* def) {
    char buf[1024] = {};
    GetPrivateProfileStringA(kSection, key, def, buf, sizeof buf, profilePath().c_str());
    return buf;
}

void profileWrite(const char* key, const std::string& value) {
    WritePrivateProfileStringA(kSection, key, value.c_str(), profilePath().c_str());
}

void profileWriteInt(const char* key, int value) {
    profileWrite(key, std::to_string(value));
}

// The "Dir" value of a registry key of HKLM, "" when none.
std::string registryDir(const char* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "";
    std::string found;
    // Walks the values by index because the name is compared here without regard to case. Any
    // error ends the walk, the end of the list included.
    for (DWORD i = 0;; ++i) {
        char name[261] = {}, data[261] = {};
        // One byte of data is held back from the call, so the zeroed buffer still ends the text
        // when a value fills the rest.
        DWORD nameLen = sizeof name, dataLen = sizeof data - 1, type = 0;
        if (RegEnumValueA(h, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataLen) != ERROR_SUCCESS)
            break;
        if (strcasecmp(name, "Dir") == 0) {
            found = data;
            break;
        }
    }
    RegCloseKey(h);
    return found;
}

class CCheckerAbout : public CAboutDlg {
  protected:
    // The base class sets up the box first; the caption and version line are then replaced with
    // this program's own.
    BOOL OnInitDialog() override {
        CAboutDlg::OnInitDialog();
        SetWindowText(kCaption);
        // "OCD Checker " and the Comments of the version record.
        CString version, legal;
        aboutLines(utilProgramPath().c_str(), "", version, legal);
        const std::string v = static_cast<const char*>(version);
        // Dropped from the front of the version text, nine characters in all: " Version 1.02"
        // would show as "OCD Checker 1.02". An empty version leaves the line empty.
        const std::string lead = " Version ";
        SetDlgItemTextA(m_hWnd, IDC_ABOUT_VERSION,
                        v.empty() ? "" : (kCaption + (" " + v.substr(lead.size()))).c_str());
        return TRUE;
    }
};

} // namespace

// ---- Application ----

BEGIN_MESSAGE_MAP(CCheckerApp, CWinApp)
END_MESSAGE_MAP()

CCheckerApp::CCheckerApp() : CWinApp("ocdprobe") {}

// The second mutex is claimed only once the first is held. A failure of either makes InitInstance
// return before a dialog exists.
bool CCheckerApp::Start() {
    return utilClaimMutex(kInstanceMutex, "OCD Checker already started", &m_instanceMutex) &&
           utilClaimMutex(kChkUtilMutex, kChkRelated, &m_utilMutex);
}

BOOL CCheckerApp::InitInstance() {
    if (!Start()) return FALSE;
    if (chdir(programFolder().c_str()) != 0) {
        // The folder stays the one the program started in.
    }
    // The dialog lives on this stack frame, so m_pMainWnd is cleared again before the frame goes.
    CCheckerDlg dlg(this);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // FALSE also after a normal run: the modal dialog has had its own message loop, and the
    // application must not enter another.
    return FALSE;
}

// Releases in the reverse of the order in which Start claims.
int CCheckerApp::ExitInstance() {
    utilReleaseMutex(&m_utilMutex);
    utilReleaseMutex(&m_instanceMutex);
    return CWinApp::ExitInstance();
}

// ---- Device lists ----

std::vector<chkDeviceEntry> chkScanDeviceFolder(const std::string& folder, int family) {
    std::vector<chkDeviceEntry> out;
    // Guards the kSeries lookup below, which has four entries, and returns an empty list for a
    // mode without a family.
    if (family < 0 || family > 3 || folder.empty()) return out;
    // Expected value of header byte 36 by family. Entry 0 is a filler, since family 0 skips that
    // test; families 1 to 3 share the ZJQ extension and are told apart by this byte alone.
    static const uint8_t kSeries[4] = {0xFF, 0, 9, 11};
    const char* ext = family == 0 ? "800" : "ZJQ";
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // Five characters are the least that fit a name, a dot and three letters: "A.800" passes
        // and ".800" does not.
        if (n.size() < 5 || n[n.size() - 4] != '.' ||
            strcasecmp(n.c_str() + n.size() - 3, ext) != 0)
            continue;
        // For the ZJQ families the extension must be all capitals or all small letters, so "a.Zjq"
        // passes the test above and is dropped here.
        if (family != 0 && n.compare(n.size() - 3, 3, "ZJQ") != 0 &&
            n.compare(n.size() - 3, 3, "zjq") != 0)
            continue;
        std::FILE* f = std::fopen((folder + "/" + n).c_str(), "rb");
        if (!f) continue;
        uint8_t head[80] = {};
        const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
        std::fclose(f);
        // A file shorter than the 80-byte header is skipped, as is one whose first byte is not
        // 0x1A.
        if (!whole || head[0] != 0x1A || (family != 0 && head[36] != kSeries[family])) continue;
        chkDeviceEntry entry{};
        entry.file = n;
        // The name field may fill its array without a terminating zero, which is why chkDeviceName
        // bounds the length with strnlen.
        std::memcpy(entry.name, head + 52, sizeof entry.name);
        out.push_back(entry);
    }
    closedir(d);
    return out;
}

std::string chkDeviceName(const chkDeviceEntry& e) {
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

// ---- Dialog ----

BEGIN_MESSAGE_MAP(CCheckerDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_MESSAGE(WM_SHOWWINDOW, OnShowWindowMsg)
ON_MESSAGE(WM_CHK_TESTEND, OnTestEndMsg)
ON_BN_CLICKED(IDC_TEST, OnTest)
ON_BN_CLICKED(IDC_LOGBTN, OnLogFile)
ON_BN_CLICKED(IDC_CLEAR, OnClear)
ON_BN_CLICKED(IDC_IDCHECK, OnIdCheck)
ON_BN_CLICKED(IDC_SOCKET, OnSocket)
ON_BN_CLICKED(IDC_INTERNAL, OnInternal)
ON_BN_CLICKED(IDC_DEVDIR_BTN, OnDeviceFolder)
ON_CBN_SELCHANGE(IDC_MODE, OnModeChange)
ON_CBN_SELCHANGE(IDC_PORT, OnPortChange)
ON_CBN_SELCHANGE(IDC_DEVICE, OnDeviceChange)
END_MESSAGE_MAP()

CCheckerDlg::CCheckerDlg(CCheckerApp* app, CWnd* parent)
    : CDialog(IDD, parent), m_app(app),
      m_cmd([this](const std::string& t) { chkLog("%s", t.c_str()); }) {}

CCheckerDlg::~CCheckerDlg() {
    std::memset(m_idCode, 0, sizeof m_idCode);
    std::memset(m_defaultIdCode, 0, sizeof m_defaultIdCode);
}

// Ties only the log path, ID code text and mode to members. Clock, port, device and Main OSC are
// carried by their own handlers and chkApplyMode.
void CCheckerDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CLEAR, m_clear);
    DDX_Control(dx, IDOK, m_exit);
    DDX_Control(dx, IDC_LOGBTN, m_logButton);
    DDX_Control(dx, IDC_TEST, m_test);
    DDX_Text(dx, IDC_LOGPATH, m_logPath);
    DDX_Text(dx, IDC_IDCODE, m_idText);
    DDX_CBIndex(dx, IDC_MODE, m_mode);
}

// Also covers a mode of -1, which the combo box gives when nothing is selected, and an
// out-of-range number from the profile.
int CCheckerDlg::Family() const {
    return m_mode >= 0 && m_mode < 10 ? kModes[m_mode].family : -1;
}

int CCheckerDlg::Box(const char* text, UINT flags) {
    return MessageBoxA(m_hWnd, text, utilProgramName().c_str(), flags);
}

// Fills the members only; the controls follow in OnInitDialog. The log path defaults to the
// program's name plus ".log" in the temporary folder, with a separator added when the folder lacks
// one.
void CCheckerDlg::ReadProfile() {
    char tmp[MAX_PATH] = {};
    GetTempPathA(sizeof tmp, tmp);
    std::string def = tmp;
    if (!def.empty() && def.back() != '/' && def.back() != '\\') def += '/';
    def += utilProgramName() + ".log";
    m_logPath = profileText("LogFile", def.c_str()).c_str();
    const std::string ini = profilePath();
    m_mode = int(GetPrivateProfileIntA(kSection, "Emulator", 0, ini.c_str()));
    m_clock = int(GetPrivateProfileIntA(kSection, "Clock", 1, ini.c_str()));
    m_mainOsc = std::strtod(profileText("MainOsc", "0").c_str(), nullptr);
    m_comType = int(GetPrivateProfileIntA(kSection, "ComType", 0, ini.c_str()));
    m_comTypeQ0R = int(GetPrivateProfileIntA(kSection, "ComTypeQ0R", 0, ini.c_str()));
    for (int f = 0; f < 4; ++f) {
        m_device[f] = profileText(kDeviceKey[f], "");
        m_deviceDir[f] = profileText(kDirKey[f], "");
    }
}

// The log path is not written here; OnLogFile stores it when the user picks a file. Main OSC keeps
// one decimal, so 12.34 is saved as 12.3.
void CCheckerDlg::WriteProfile() {
    profileWriteInt("Emulator", m_mode);
    profileWriteInt("Clock", m_clock);
    char osc[32];
    std::snprintf(osc, sizeof osc, "%.1f", m_mainOsc);
    profileWrite("MainOsc", osc);
    profileWriteInt("ComType", m_comType);
    profileWriteInt("ComTypeQ0R", m_comTypeQ0R);
    for (int f = 0; f < 4; ++f) {
        profileWrite(kDeviceKey[f], m_device[f]);
        profileWrite(kDirKey[f], m_deviceDir[f]);
    }
}

BOOL CCheckerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    aboutAddToSystemMenu(m_hWnd, IDS_ABOUTBOX, IDM_ABOUTBOX);
    ReadProfile();
    // The first source that gives a folder wins: profile, registry, the older key for family 2,
    // then the program's folder. All four lists are scanned now, so a mode change needs no disk
    // access.
    for (int f = 0; f < 4; ++f) {
        if (m_deviceDir[f].empty()) m_deviceDir[f] = registryDir(kRegKey[f]);
        if (f == 2 && m_deviceDir[f].empty()) m_deviceDir[f] = registryDir(kRegKeyQ0SOld);
        if (m_deviceDir[f].empty()) m_deviceDir[f] = programFolder();
        m_devices[f] = chkScanDeviceFolder(m_deviceDir[f], f);
    }
    // The rows must be in the list before UpdateData(FALSE), which selects one by the index in
    // m_mode.
    for (const ModeRow& r : kModes)
        SendDlgItemMessageA(m_hWnd, IDC_MODE, CB_ADDSTRING, 0, LPARAM(r.entry));
    SendDlgItemMessageA(m_hWnd, IDC_LOG, EM_LIMITTEXT, 21000, 0);
    // Twenty characters hold ten bytes at two hex digits each.
    SendDlgItemMessageA(m_hWnd, IDC_IDCODE, EM_LIMITTEXT, 20, 0);
    // The ID code's default: the debugger's setting, else ten 0xFF.
    const std::string code = idDefaultCode(programFolder());
    m_idText = code.c_str();
    uint8_t bytes[11];
    idCodeToBytes(code, bytes);
    std::memcpy(m_idCode, bytes, sizeof m_idCode);
    std::memcpy(m_defaultIdCode, bytes, sizeof m_defaultIdCode);
    std::memset(bytes, 0, sizeof bytes);
    const int saved = m_mode;
    UpdateData(FALSE);
    m_mode = saved;
    chkApplyMode();
    m_busy = false;
    // Deleted from the last row down, so each index still names its kModes row when its turn
    // comes, and rows 0 to 5 keep their numbers.
    if (!chkLtProbe())
        for (int i = 9; i >= 6; --i)
            SendDlgItemMessageA(m_hWnd, IDC_MODE, CB_DELETESTRING, WPARAM(i), 0);
    // Read back because the saved mode may have been one of the deleted rows; with no selection
    // left this is -1.
    m_mode = int(SendDlgItemMessageA(m_hWnd, IDC_MODE, CB_GETCURSEL, 0, 0));
    return TRUE;
}

// Brings the controls into line with m_mode. Device and folder come first, because the port list
// of a family 0 mode is looked up by the device chosen there.
void CCheckerDlg::chkApplyMode() {
    const int mode = m_mode;
    const int fam = Family();
    HWND h = m_hWnd;
    auto enable = [h](int id, bool on) { ::EnableWindow(::GetDlgItem(h, id), on); };
    if (fam >= 0) {
        enable(IDC_DEVDIR_BTN, true);
        enable(IDC_DEVDIR, true);
        SetDlgItemTextA(h, IDC_DEVDIR, m_deviceDir[fam].c_str());
        SendDlgItemMessageA(h, IDC_DEVDIR, EM_SETSEL, 0, -1);
        enable(IDC_DEVICE, true);
        SendDlgItemMessageA(h, IDC_DEVICE, CB_RESETCONTENT, 0, 0);
        for (const chkDeviceEntry& e : m_devices[fam])
            SendDlgItemMessageA(h, IDC_DEVICE, CB_ADDSTRING, 0, LPARAM(chkDeviceName(e).c_str()));
        LRESULT at = SendDlgItemMessageA(h, IDC_DEVICE, CB_FINDSTRINGEXACT, WPARAM(-1),
                                         LPARAM(m_device[fam].c_str()));
        // An unknown or empty saved name falls back to the first device. On an empty list the
        // selection fails too, and m_device keeps its saved name.
        if (at == CB_ERR || m_device[fam].empty()) at = 0;
        if (SendDlgItemMessageA(h, IDC_DEVICE, CB_SETCURSEL, WPARAM(at), 0) != CB_ERR) {
            char name[64] = {};
            SendDlgItemMessageA(h, IDC_DEVICE, CB_GETLBTEXT, WPARAM(at), LPARAM(name));
            m_device[fam] = name;
        }
    } else {
        enable(IDC_DEVDIR_BTN, false);
        SetDlgItemTextA(h, IDC_DEVDIR, "");
        enable(IDC_DEVDIR, false);
        SendDlgItemMessageA(h, IDC_DEVICE, CB_SETCURSEL, WPARAM(-1), 0);
        enable(IDC_DEVICE, false);
    }
    // Must come before chkFillPorts, which switches the button off again when the device has no
    // ports.
    enable(IDC_TEST, true);
    // Modes 1 and 7 are the two family 0 rows.
    const bool osc = mode == 1 || mode == 7;
    if (!osc) {
        SendDlgItemMessageA(h, IDC_PORT, CB_RESETCONTENT, 0, 0);
        // The two family 3 rows offer a fixed pair of ports and remember the choice apart from
        // m_comType.
        if (mode == 3 || mode == 9) {
            SendDlgItemMessageA(h, IDC_PORT, CB_ADDSTRING, 0, LPARAM("TOOL0"));
            SendDlgItemMessageA(h, IDC_PORT, CB_ADDSTRING, 0, LPARAM("TOOL0+TOOL1"));
            enable(IDC_PORT, true);
            SendDlgItemMessageA(h, IDC_PORT, CB_SETCURSEL, WPARAM(m_comTypeQ0R), 0);
        } else {
            enable(IDC_PORT, false);
        }
    } else {
        // The 32-bit family's port tables come with its device files.
        chkFillPorts(m_device[0], mode == 7);
    }
    // In these modes both clock buttons are disabled and unmarked, but m_clock stays, so the
    // choice reappears on return to a mode such as 0.
    const bool noClock = mode == 1 || mode == 2 || mode == 3 || mode == 7 || mode == 8 || mode == 9;
    enable(IDC_SOCKET, !noClock);
    enable(IDC_INTERNAL, !noClock);
    ::CheckDlgButton(h, IDC_SOCKET, !noClock && m_clock == 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(h, IDC_INTERNAL, !noClock && m_clock == 1 ? BST_CHECKED : BST_UNCHECKED);
    // Main OSC: kept while the edit is disabled.
    if (osc && !m_oscShown) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f", m_mainOsc);
        SetDlgItemTextA(h, IDC_OSC, t);
    } else if (!osc && m_oscShown) {
        char t[64] = {};
        GetDlgItemTextA(h, IDC_OSC, t, sizeof t);
        // An emptied edit keeps the earlier frequency instead of turning it into 0.
        if (*t) m_mainOsc = std::strtod(t, nullptr);
        SetDlgItemTextA(h, IDC_OSC, "");
    }
    m_oscShown = osc;
    enable(IDC_OSC_LABEL, osc);
    enable(IDC_OSC, osc);
    const bool idBox =
        mode == 0 || mode == 1 || mode == 3 || mode == 4 || mode == 6 || mode == 7 || mode == 9;
    enable(IDC_IDCHECK, idBox);
    enable(IDC_IDCODE, idBox && ::IsDlgButtonChecked(h, IDC_IDCHECK) == BST_CHECKED);
}

void CCheckerDlg::OnModeChange() {
    m_mode = int(SendDlgItemMessageA(m_hWnd, IDC_MODE, CB_GETCURSEL, 0, 0));
    chkApplyMode();
}

// Takes the name from the combo box rather than indexing m_devices, so it holds whatever order the
// box shows. A family 0 device brings its own ports, hence the refill.
void CCheckerDlg::OnDeviceChange() {
    const int fam = Family();
    const LRESULT at = SendDlgItemMessageA(m_hWnd, IDC_DEVICE, CB_GETCURSEL, 0, 0);
    if (fam < 0 || at == CB_ERR) return;
    char name[64] = {};
    SendDlgItemMessageA(m_hWnd, IDC_DEVICE, CB_GETLBTEXT, WPARAM(at), LPARAM(name));
    m_device[fam] = name;
    if (fam == 0) chkFillPorts(m_device[0], m_mode == 7);
}

// Finds the device's file by its displayed name, the first match winning, and lists its ports. No
// match or an empty table leaves both the port box and the test button disabled.
void CCheckerDlg::chkFillPorts(const std::string& device, bool firstOnly) {
    HWND h = m_hWnd;
    SendDlgItemMessageA(h, IDC_PORT, CB_RESETCONTENT, 0, 0);
    std::vector<std::string> ports;
    for (const chkDeviceEntry& e : m_devices[0])
        if (chkDeviceName(e) == device) {
            ports = chkPortTable(profilePath(), e.file, firstOnly);
            break;
        }
    const bool any = !ports.empty();
    for (const std::string& p : ports)
        SendDlgItemMessageA(h, IDC_PORT, CB_ADDSTRING, 0, LPARAM(p.c_str()));
    if (any) {
        // The saved index may come from a device with more ports: 3 with a two-port table becomes
        // 0.
        if (m_comType >= int(ports.size()) || m_comType < 0) m_comType = 0;
        SendDlgItemMessageA(h, IDC_PORT, CB_SETCURSEL, WPARAM(m_comType), 0);
    }
    ::EnableWindow(::GetDlgItem(h, IDC_PORT), any);
    ::EnableWindow(::GetDlgItem(h, IDC_TEST), any);
}

// Each family with a port choice has its own index, so switching modes does not overwrite the
// other one.
void CCheckerDlg::OnPortChange() {
    const int at = int(SendDlgItemMessageA(m_hWnd, IDC_PORT, CB_GETCURSEL, 0, 0));
    if (m_mode == 1 || m_mode == 7) m_comType = at;
    if (m_mode == 3 || m_mode == 9) m_comTypeQ0R = at;
}

void CCheckerDlg::OnSocket() {
    m_clock = 0;
}

void CCheckerDlg::OnInternal() {
    m_clock = 1;
}

void CCheckerDlg::OnIdCheck() {
    m_useIdCode = ::IsDlgButtonChecked(m_hWnd, IDC_IDCHECK) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IDCODE), m_useIdCode);
}

void CCheckerDlg::OnDeviceFolder() {
    const int fam = Family();
    if (fam >= 0) {
        BROWSEINFOA bi{};
        bi.hwndOwner = m_hWnd;
        bi.lpszTitle = "Select device file folder";
        bi.ulFlags = BIF_RETURNONLYFSDIRS;
        if (LPITEMIDLIST item = SHBrowseForFolderA(&bi)) {
            char path[MAX_PATH] = {};
            if (SHGetPathFromIDListA(item, path)) {
                m_deviceDir[fam] = path;
                // Only this family is scanned again; the other three lists stay.
                m_devices[fam] = chkScanDeviceFolder(path, fam);
            }
            // The item list belongs to the caller and is freed whether or not it gave a path.
            CoTaskMemFree(item);
        }
    }
    // Also runs after a cancelled choice, where it shows the unchanged values again.
    chkApplyMode();
}

void CCheckerDlg::OnLogFile() {
    char file[MAX_PATH] = {};
    std::snprintf(file, sizeof file, "%s", static_cast<const char*>(m_logPath));
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    // Pairs of label and pattern, each ended by a zero; the empty string after the last pair ends
    // the list.
    ofn.lpstrFilter = "Log file(*.log)\0*.log\0All file(*.*)\0*.*\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "log";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&ofn)) return;
    m_logPath = file;
    SetDlgItemTextA(m_hWnd, IDC_LOGPATH, file);
    // Stored at once, since WriteProfile leaves this key out.
    profileWrite("LogFile", file);
}

void CCheckerDlg::OnClear() {
    SetDlgItemTextA(m_hWnd, IDC_LOG, "");
}

void CCheckerDlg::OnOK() {
    if (m_busy) return;
    CDialog::OnOK();
}

void CCheckerDlg::OnCancel() {
    if (m_busy) return;
    CDialog::OnCancel();
}

// Tells the user why the window stays, where OnOK and OnCancel refuse silently.
void CCheckerDlg::OnClose() {
    if (m_busy) {
        Box("Test is running.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Default();
}

// The controls still exist at this point, so the last edits are collected first and the profile is
// written from the members afterwards.
void CCheckerDlg::OnDestroy() {
    // The Main OSC of a 32-bit mode is kept from its edit.
    if (m_oscShown) {
        char t[64] = {};
        GetDlgItemTextA(m_hWnd, IDC_OSC, t, sizeof t);
        if (*t) m_mainOsc = std::strtod(t, nullptr);
    }
    UpdateData(TRUE);
    m_idText = "";
    WriteProfile();
    for (auto& list : m_devices)
        list.clear();
    CDialog::OnDestroy();
}

void CCheckerDlg::OnSysCommand(UINT id, LPARAM) {
    // The system uses the low four bits of the command itself, so they are masked off before the
    // comparison.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CCheckerAbout about;
        about.DoModal();
        return;
    }
    Default();
}

// Measures the layout once, at the first show, as distances from the bottom edge. OnSize and
// OnGetMinMaxInfo do nothing until m_firstShow is cleared here.
LRESULT CCheckerDlg::OnShowWindowMsg(WPARAM wp, LPARAM) {
    if (wp && m_firstShow) {
        RECT w{}, c{}, log{}, clear{};
        ::GetWindowRect(m_hWnd, &w);
        ::GetClientRect(m_hWnd, &c);
        ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_LOG), &log);
        ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_CLEAR), &clear);
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&log.right));
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&clear));
        m_initWidth = w.right - w.left;
        m_initHeight = w.bottom - w.top;
        // With a client height of 300 and the log ending at 260 this is 40; at a height of 400 and
        // a log top of 20, OnSize then makes the log 400 - 40 - 20 = 340 high.
        m_logBottom = c.bottom - log.bottom;
        m_clearTop = c.bottom - clear.top;
        m_firstShow = false;
    }
    return Default();
}

void CCheckerDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    if (m_firstShow || !info) return;
    // Equal minimum and maximum fix the width; the height may grow but not fall below its first
    // value.
    info->ptMinTrackSize.x = info->ptMaxTrackSize.x = m_initWidth;
    info->ptMinTrackSize.y = m_initHeight;
}

void CCheckerDlg::OnSize(UINT, int, int cy) {
    if (m_firstShow) return;
    HWND log = ::GetDlgItem(m_hWnd, IDC_LOG), clear = ::GetDlgItem(m_hWnd, IDC_CLEAR);
    if (!log || !clear) return;
    RECT r{};
    ::GetWindowRect(log, &r);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.right));
    const int height = cy - m_logBottom - r.top;
    // A window too low for the log leaves its size as it was, while the clear button still follows
    // the bottom edge.
    if (height > 0) ::MoveWindow(log, r.left, r.top, r.right - r.left, height, TRUE);
    ::GetWindowRect(clear, &r);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.right));
    ::MoveWindow(clear, r.left, cy - m_clearTop, r.right - r.left, r.bottom - r.top, TRUE);
}

// Switches these four buttons together and leaves m_busy alone, so closing is governed separately.
void CCheckerDlg::EnableButtons(bool on) {
    for (CButton* b : {&m_exit, &m_test, &m_logButton, &m_clear})
        b->EnableWindow(on);
}

void CCheckerDlg::OnTest() {
    chkRunTest();
}
