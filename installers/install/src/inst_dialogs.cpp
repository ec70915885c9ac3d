/*
 * Runs the installer's main dialog and its device search. OnInitDialog reads the list files and
 * fills the controls; after that, ticks, package choices and edits of the destination lead to
 * UpdateRequiredSpace or UpdateDriveSpace, which keep the sizes that RunInstallation compares.
 * m_stored holds the last accepted ticks, m_updating keeps the dialog's own changes to the list
 * from being handled as the user's, and m_current remembers whose explanation is shown.
 * RunInstallation checks the choices, asks for consent and hands the work to RunInstallationSteps,
 * which reports back through the InstallUi interface.
 */
#include "inst_dialogs.h"

#include "inst_ticks.h"

#include <instfolder.h>

#include <sys/stat.h>

#include <cstring>

// The constructors pick a dialog by adding instLangOffset to the Japanese id, so each English id
// must lie exactly INST_ENGLISH above it.
static_assert(IDD_MAIN_EN == IDD_MAIN + INST_ENGLISH);
static_assert(IDD_MAIN_TOOLS_EN == IDD_MAIN_TOOLS + INST_ENGLISH);
static_assert(IDD_SEARCH_EN == IDD_SEARCH + INST_ENGLISH);

namespace {

// The built-in download pages.
const char kDownloadEn[] = "https://www.example.com/orq/tools/download/en/";
const char kDownloadJa[] = "https://www.example.com/orq/tools/download/ja/";

// Text beyond 1023 characters is cut, and a missing control gives an empty string.
std::string itemText(HWND dlg, int id) {
    char buf[1024] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// The dialog whose ticks the test probe reads ("ticks": one 1 or 0 a product).
CInstallerDlg* s_shown = nullptr;
std::string shownTicks() {
    return s_shown ? s_shown->Ticks() : std::string();
}

} // namespace

int FindDevicePackage(const InstallList& l, const std::string& chip) {
    for (const DeviceEntry& e : l.devices)
        if (e.chip == chip) return int(e.package);
    return -1;
}

// Works in two passes: first it strips trailing parts until a folder exists, then it climbs while
// the parent is on the same device. With a disk mounted on /mnt/usb, /mnt/usb/new/dir shrinks to
// /mnt/usb; its parent /mnt has another st_dev, so /mnt/usb is the result.
std::string MountPointOf(const std::string& path) {
    if (path.empty() || path[0] != '/') return {};
    std::string p = path;
    struct stat st;
    while (::stat(p.c_str(), &st) != 0) {
        const size_t slash = p.rfind('/');
        if (slash == 0 || slash == std::string::npos) {
            p = "/";
            break;
        }
        p.resize(slash);
    }
    if (::stat(p.c_str(), &st) != 0) return "/";
    while (p != "/") {
        const size_t slash = p.rfind('/');
        // The parent of a top-level folder such as /opt is "/"; cutting at slash 0 would give an
        // empty path instead.
        const std::string up = slash == 0 ? "/" : p.substr(0, slash);
        struct stat ust;
        if (::stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev) break;
        p = up;
    }
    return p;
}

// The package box reports both a new selection and gaining the focus to OnPackage, so returning to
// the box from a product brings the package's explanation back.
BEGIN_MESSAGE_MAP(CInstallerDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_BN_CLICKED(IDC_INSTALL, OnInstall)
ON_BN_CLICKED(IDC_GET_NEW, OnGetNewSoftware)
ON_BN_CLICKED(IDC_SEARCH, OnSearch)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_DEVICE_PART, OnDevicePart)
ON_BN_CLICKED(IDC_TOOL_PART, OnToolPart)
ON_CBN_SELCHANGE(IDC_PACKAGES, OnPackage)
ON_CBN_SETFOCUS(IDC_PACKAGES, OnPackage)
ON_EN_CHANGE(IDC_DEST, OnDestination)
END_MESSAGE_MAP()

CInstallerDlg::CInstallerDlg(InstallList& list, const std::string& args, CWnd* parent)
    : CDialog(UINT((list.devicePart ? IDD_MAIN : IDD_MAIN_TOOLS) + instLangOffset), parent),
      m_list(list), m_args(args) {}

bool CInstallerDlg::ToolPart() const {
    // Without the device part the tool part is a label: ticked with products.
    return m_list.devicePart ? Checked(IDC_TOOL_PART) : !m_list.products.empty();
}

bool CInstallerDlg::Checked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void CInstallerDlg::Enable(int id, bool on) {
    if (HWND w = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(w, on ? TRUE : FALSE);
}

// RESTORE brings the window back first if it is minimised, as it is while the installation steps
// run, so that the message does not appear over an icon.
int CInstallerDlg::Show(const std::string& text, UINT type, bool restore) {
    if (restore && IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
    return MessageBoxA(m_hWnd, text.c_str(), "install", type);
}

// Peeks without removing, so posted messages stay in the queue for the dialog's own loop.
void CInstallerDlg::Idle() {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

std::string CInstallerDlg::Ticks() const {
    std::string t;
    for (bool b : m_stored)
        t += b ? '1' : '0';
    return t;
}

std::string CInstallerDlg::Destination() const {
    return itemText(m_hWnd, IDC_DEST);
}

BOOL CInstallerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (HMENU sys = GetSystemMenu(m_hWnd, FALSE)) {
        AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(sys, MF_STRING, IDM_ABOUT, instString(IDS_ABOUT_ITEM).c_str());
    }
    // The controls must be attached before FillProductList, which works through these wrappers.
    m_products.Attach(::GetDlgItem(m_hWnd, IDC_PRODUCTS));
    s_shown = this;
    mvxProbeValue("ticks", shownTicks);
    if (m_list.devicePart) m_packages.Attach(::GetDlgItem(m_hWnd, IDC_PACKAGES));
    if (instLangOffset == 0) {
        // Fixed pitch, so that the chip names line up.
        LOGFONTA lf{};
        lf.lfHeight = 12;
        lf.lfWidth = 6;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lf.lfPitchAndFamily = FIXED_PITCH;
        std::strcpy(lf.lfFaceName, "IPAGothic");
        m_font = CreateFontIndirectA(&lf);
        for (int id : {IDC_EXPLAIN, IDC_PRODUCTS})
            SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, WPARAM(m_font.v), TRUE);
    }
    // Each reading shows its own message; the dialog opens with what was read.
    bool ok = ReadInstallIni(m_list) == 0;
    // The reading stands left of &&, so the packages are read even when the first reading failed,
    // and a failure of either one is kept in ok.
    if (m_list.devicePart && !m_list.path.empty()) ok = ReadDevicePackages(m_list) == 0 && ok;
    if (!ok) MessageBoxA(m_hWnd, "ReadIni Error", "install", MB_OK | MB_ICONSTOP);
    FillProductList();
    return TRUE;
}

void CInstallerDlg::FillProductList() {
    // Inserting and ticking rows sends change notifications; they are ignored until m_stored holds
    // every product's default.
    m_updating = true;
    // A column width from the list counts only from 1 to 500; anything else, 0 included, becomes
    // 300.
    m_products.InsertColumn(0, instString(IDS_COL_PRODUCT).c_str(), LVCFMT_LEFT,
                            m_list.columnSize >= 1 && m_list.columnSize <= 500 ? m_list.columnSize
                                                                               : 300);
    m_products.InsertColumn(1, instString(IDS_COL_SIZE).c_str(), LVCFMT_LEFT, 80);
    m_products.SetExtendedStyle(m_products.GetExtendedStyle() | LVS_EX_FULLROWSELECT |
                                LVS_EX_CHECKBOXES);
    m_stored.assign(m_list.products.size(), false);
    // Rows are added in product order, because the other methods use a row number as an index into
    // m_list.products and m_stored.
    for (size_t i = 0; i < m_list.products.size(); ++i) {
        const int row = m_products.InsertItem(int(i), ShownProductName(m_list.products, unsigned(i)).c_str());
        m_products.SetItemText(row, 1, ShownProductSize(m_list.products[i]).c_str());
        m_stored[i] = m_list.products[i].defaultFlag == "1";
        m_products.SetCheck(row, m_stored[i] ? TRUE : FALSE);
    }
    m_updating = false;

    SetDlgItemTextA(m_hWnd, IDC_DEST, GetToolRootDir(m_list.toolRoot, m_noTools).c_str());
    UpdateDriveSpace();

    if (m_list.devicePart) {
        // The box's index is used as the package's index later on, so it has to keep the order in
        // which the entries are added.
        for (const DevicePackage& p : m_list.packages)
            m_packages.AddString((p.code + " " + p.comment).c_str());
        const bool any = !m_list.packages.empty();
        ::CheckDlgButton(m_hWnd, IDC_DEVICE_PART, any ? BST_CHECKED : BST_UNCHECKED);
        if (!any)
            for (int id : {IDC_DEVICE_PART, IDC_PACKAGES, IDC_SEARCH})
                Enable(id, false);
        if (any && m_list.qv) ChoosePackage(0);
    }
    const bool products = !m_list.products.empty();
    if (m_list.devicePart)
        ::CheckDlgButton(m_hWnd, IDC_TOOL_PART, products ? BST_CHECKED : BST_UNCHECKED);
    if (!products) {
        if (m_list.devicePart) Enable(IDC_TOOL_PART, false);
        Enable(IDC_PRODUCTS, false);
    }
    const bool nothing = !products && (!m_list.devicePart || m_list.packages.empty());
    // Runs only now that m_updating is clear, since otherwise the tool pass would be skipped: it
    // applies the rules between products to the default ticks and works out the first total.
    UpdateRequiredSpace(true, true);
    if (nothing) {
        Enable(IDC_INSTALL, false);
        SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, instString(IDS_NOTHING).c_str());
    }
}

void CInstallerDlg::UpdateDriveSpace() {
    const std::string dest = Destination();
    std::string drive;
    // A path that is empty or not absolute counts as having no free space and shows no drive.
    if (!dest.empty() && dest[0] == '/') {
        m_free = GetDiskFreeKB(dest);
        drive = MountPointOf(dest);
    } else {
        m_free = 0;
    }
    SetDlgItemTextA(m_hWnd, IDC_DRIVE, drive.c_str());
    SetDlgItemTextA(m_hWnd, IDC_AVAILABLE,
                    (FormatThousands(std::to_string(m_free)) + "KB").c_str());
    Enable(IDC_INSTALL, m_free != 0);
}

// TOOLS asks for the ticks to be read again and the tool size recomputed. Without it the last
// m_toolSize is reused, which is enough when only the device part changed.
void CInstallerDlg::UpdateRequiredSpace(bool tools, bool device) {
    (void)device;
    if (tools && !m_updating) {
        std::vector<bool> current(m_list.products.size());
        for (size_t i = 0; i < current.size(); ++i)
            current[i] = m_products.GetCheck(int(i)) != FALSE;
        // Gets the last accepted ticks beside the current ones, so a tick the user has just
        // changed can be told from one that stood before.
        const std::vector<bool> next = PropagateTicks(m_list.products, m_stored, current);
        // SetCheck notifies the dialog again; without the flag OnNotify would re-enter this method
        // while m_stored still holds the old ticks.
        m_updating = true;
        for (size_t i = 0; i < next.size(); ++i)
            if (next[i] != current[i]) m_products.SetCheck(int(i), next[i] ? TRUE : FALSE);
        m_updating = false;
        m_stored = next;
        m_toolSize = TickedSizeKB(m_list.products, m_stored);
    }
    const bool devicePart = m_list.devicePart && Checked(IDC_DEVICE_PART);
    // A part that is switched off adds nothing but keeps its size for later. With 2048 for the
    // device part and 5000 for the tools the total is 7048, and 5000 once the device part is
    // unticked.
    m_required = (devicePart ? m_deviceSize : 0) + (ToolPart() ? m_toolSize : 0);
    SetDlgItemTextA(m_hWnd, IDC_REQUIRED,
                    (FormatThousands(std::to_string(m_required)) + "KB").c_str());
    Enable(IDC_INSTALL, m_required != 0);
}

void CInstallerDlg::ChoosePackage(int i) {
    if (!m_list.devicePart) return;
    m_packages.SetCurSel(i);
    // Setting the selection from code sends no CBN_SELCHANGE, so the handler is called directly.
    OnPackage();
}

void CInstallerDlg::OnPackage() {
    const int i = m_packages.GetCurSel();
    if (i >= 0 && size_t(i) < m_list.packages.size()) {
        // Packages are stored as -2 - i to keep them apart from product rows (0 and up) and from
        // -1 for none: package 0 is -2, package 3 is -5. A match means the text is already shown.
        if (m_current != -2 - i) {
            const DevicePackage& p = m_list.packages[size_t(i)];
            const std::string text = "< " + p.code + " >\r\n" + instString(IDS_SUPPORTS) +
                                     "\r\n" + p.devices;
            SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, text.c_str());
            m_current = -2 - i;
        }
        // A flat figure in KB, whichever package is chosen.
        m_deviceSize = 2048;
    } else {
        SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, "");
        m_deviceSize = 0;
    }
    UpdateRequiredSpace(false, true);
}

void CInstallerDlg::ShowProductExplanation() {
    const int i = m_products.GetNextItem(-1, LVNI_SELECTED);
    if (i == m_current) return;
    m_current = i;
    if (i < 0) {
        SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, "");
    } else if (size_t(i) < m_list.products.size() && !m_list.products[size_t(i)].explain.empty()) {
        const ProductRecord& p = m_list.products[size_t(i)];
        SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, ("< " + p.name + " >\r\n" + p.explain).c_str());
    }
}

BOOL CInstallerDlg::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (hdr->idFrom == IDC_PRODUCTS && hdr->code == LVN_ITEMCHANGED && !m_updating) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        // The tick is kept as a state image, 1 for off and 2 for on. Ticking turns 0x1000 into
        // 0x2000, and the XOR, 0x3000, falls within the mask; a mere change of selection leaves
        // these bits equal.
        if ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) UpdateRequiredSpace(true, false);
        if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED) ShowProductExplanation();
    }
    return CDialog::OnNotify(wp, lp, result);
}

void CInstallerDlg::OnDevicePart() {
    SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, "");
    // Forgets the shown item along with its text, or choosing the same package again would leave
    // the box empty.
    m_current = -1;
    const bool on = Checked(IDC_DEVICE_PART);
    Enable(IDC_PACKAGES, on);
    Enable(IDC_SEARCH, on);
    UpdateRequiredSpace(false, true);
}

void CInstallerDlg::OnToolPart() {
    SetDlgItemTextA(m_hWnd, IDC_EXPLAIN, "");
    m_current = -1;
    const bool on = ToolPart();
    // Only the selection is cleared. The ticks stay, so switching the part on again restores the
    // same choice and size.
    if (!on)
        for (int i = 0; i < m_products.GetItemCount(); ++i)
            m_products.SetItemState(i, 0, LVIS_SELECTED);
    Enable(IDC_PRODUCTS, on);
    UpdateRequiredSpace(true, false);
}

void CInstallerDlg::OnDestination() {
    UpdateDriveSpace();
}

void CInstallerDlg::OnBrowse() {
    const std::string dest = Destination();
    // A null result leaves the destination as it was.
    if (const char* chosen =
            dfBrowseFolder(m_hWnd, instString(IDS_DEST_TITLE).c_str(), dest.c_str())) {
        SetDlgItemTextA(m_hWnd, IDC_DEST, chosen);
        UpdateDriveSpace();
    }
}

void CInstallerDlg::OnSearch() {
    CDeviceSearchDlg dlg(m_list, this);
    if (dlg.DoModal() != IDOK) return;
    // A chip without a package leaves the current choice alone, as cancelling does.
    const int p = FindDevicePackage(m_list, dlg.m_chosen);
    if (p < 0) return;
    ChoosePackage(p);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_PACKAGES));
}

void CInstallerDlg::OnGetNewSoftware() {
    const std::string ini = m_list.programDir + "webinfo.ini";
    char buf[500] = "";
    GetPrivateProfileStringA(instLangOffset ? "English" : "Japanese", "ORQEL", "", buf, sizeof buf,
                             ini.c_str());
    // An entry in webinfo.ini for the current language wins; a missing or empty one falls back to
    // the built-in page.
    const std::string address = buf[0] ? buf : instLangOffset ? kDownloadEn : kDownloadJa;
    ShellExecuteA(m_hWnd, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CInstallerDlg::OnSysCommand(UINT id, LPARAM lp) {
    // The system uses the low four bits of a command id itself, so they are masked off: 0x12
    // becomes 0x10, which is IDM_ABOUT.
    if ((id & 0xFFF0) == IDM_ABOUT) {
        CDialog about(UINT(IDD_VERSION), this);
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(id, lp);
}

void CInstallerDlg::RunInstallation() {
    const bool toolPart = ToolPart();
    bool anyTicked = false;
    for (bool t : m_stored)
        anyTicked = anyTicked || t;
    // The tool part counts only with at least one product ticked.
    const bool tools = toolPart && anyTicked;
    const bool device = m_list.devicePart && Checked(IDC_DEVICE_PART);
    const int package = device ? m_packages.GetCurSel() : -1;
    if (device) {
        // Device files need the tools, either already there or installed in this same run.
        if (m_noTools && !tools) {
            Show(instString(IDS_NEED_TOOLS), MB_OK, false);
            return;
        }
        // GetCurSel gives -1 when no package is selected.
        if (package < 0) {
            Show(instString(IDS_NO_PACKAGE), MB_OK, false);
            return;
        }
    }
    // Equal sizes pass: 2048 KB free is enough for 2048 KB required.
    if (m_free < m_required) {
        Show(instString(IDS_NO_SPACE), MB_OK | MB_ICONQUESTION, false);
        return;
    }
    const UINT ask = tools && device ? IDS_ASK_BOTH : tools ? IDS_ASK_TOOLS : IDS_ASK_DEVICE;
    if (Show(instString(ask), MB_OKCANCEL | MB_ICONQUESTION, false) != IDOK) return;
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
    // Everything is copied from the controls into the request before the steps start.
    RunRequest r;
    r.dest = Destination();
    r.args = m_args;
    r.tools = toolPart;
    r.device = device;
    r.package = package;
    r.inexecLimitMs = m_list.inexecLimitMs;
    RunInstallationSteps(m_list, m_stored, r, m_noTools, *this);
    // Show may have restored the window for a message already, so it is restored only if still
    // minimised.
    if (IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
}

BEGIN_MESSAGE_MAP(CDeviceSearchDlg, CDialog)
ON_CBN_SELCHANGE(IDC_DEVICE, OnDevice)
END_MESSAGE_MAP()

CDeviceSearchDlg::CDeviceSearchDlg(const InstallList& list, CWnd* parent)
    : CDialog(UINT(IDD_SEARCH + instLangOffset), parent), m_list(list) {}

BOOL CDeviceSearchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // OnOK takes the box's index as an index into m_list.devices, so the entries must stay in this
    // order.
    for (const DeviceEntry& e : m_list.devices)
        SendDlgItemMessageA(m_hWnd, IDC_DEVICE, CB_ADDSTRING, 0, LPARAM(e.chip.c_str()));
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
    return TRUE;
}

void CDeviceSearchDlg::OnDevice() {
    // The index is negative while nothing is selected, which keeps OK disabled.
    const LRESULT sel = SendDlgItemMessageA(m_hWnd, IDC_DEVICE, CB_GETCURSEL, 0, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), sel >= 0 ? TRUE : FALSE);
}

void CDeviceSearchDlg::OnOK() {
    const LRESULT sel = SendDlgItemMessageA(m_hWnd, IDC_DEVICE, CB_GETCURSEL, 0, 0);
    // m_chosen stays empty without a valid selection; the caller reads it after the dialog has
    // closed.
    if (sel >= 0 && size_t(sel) < m_list.devices.size()) m_chosen = m_list.devices[size_t(sel)].chip;
    CDialog::OnOK();
}
