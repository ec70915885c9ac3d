/*
 * Builds and runs the modal About box, and keeps the edition number that goes to and from the
 * project's settings file. aboutShowDialog stores the device path in a file-wide buffer and runs
 * the dialog; OnInitDialog then gathers the version texts into one string, fills the controls and
 * lays them out. Copying and the developer double click work on the open dialog through the
 * message map. Apart from the dialog, prjReadAboutVersion sets the edition that
 * prjWriteAboutVersion and aboutEditionMode use.
 */
#include "about.h"

#include "addon.h"
#include "app.h"
#include "frame.h"
#include "help.h"
#include "stubs/stubs.h"

#include "dcl.h"

#include <mvxcore.h>
#include <prjkeys.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Carries the path from aboutShowDialog to OnInitDialog, which runs inside DoModal and has no
// parameter for it.
char g_aboutPath[MAX_PATH] = "";
// Posted to the dialog by the developer doors of a right double click.
enum { WM_ABOUT_LOGFLAG = WM_USER + 1, WM_ABOUT_MAPREPORT = WM_USER + 2 };

// Stays at 418 until prjReadAboutVersion finds the text of the other edition, 419.
int g_edition = 418;

std::string resText(int id) {
    char buf[256];
    return LoadStringA(nullptr, UINT(id), buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

// Control ID's place in the dialog's client area.
RECT placeOf(HWND d, int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(d, id), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ::ScreenToClient(d, &a);
    ::ScreenToClient(d, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

// N dialog units down, in pixels.
int unitsDown(HWND d, int n) {
    RECT r{0, 0, 0, n};
    ::MapDialogRect(d, &r);
    return r.bottom;
}

// The text box stays; below it, 10 units apart, the notice lines, OK 35
// units lower; the dialog as high as they need, with its caption.
void layOut(HWND d) {
    // With 2 pixels to a unit and a text box ending at 200, the notice lines go to 220 and 240 and
    // OK to 310.
    int y = placeOf(d, IDC_ABOUT_TEXT).bottom + unitsDown(d, 10);
    for (int id : {IDC_ABOUT_LINE1, IDC_ABOUT_LINE2, IDOK}) {
        const RECT r = placeOf(d, id);
        ::SetWindowPos(::GetDlgItem(d, id), HWND{}, r.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        y += unitsDown(d, id == IDC_ABOUT_LINE1 ? 10 : 35);
    }
    RECT win{}, client{};
    ::GetWindowRect(d, &win);
    ::GetClientRect(d, &client);
    // Window height less client height is the caption and borders, which SetWindowPos counts in; 7
    // units stay free under OK.
    const int height = placeOf(d, IDOK).bottom + unitsDown(d, 7) + (win.bottom - win.top) - client.bottom;
    ::SetWindowPos(d, HWND{}, 0, 0, win.right - win.left, height, SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace

int aboutGetVersionComment(char* out, int size) {
    // Emptied first, because OnInitDialog ignores the result and shows the buffer even after -1;
    // SIZE must be at least 1.
    out[0] = 0;
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    DWORD handle = 0;
    const DWORD n = GetFileVersionInfoSizeA(path, &handle);
    if (!n) return -1;
    std::vector<char> data(n);
    if (!GetFileVersionInfoA(path, handle, n, data.data())) return -1;
    void* tr = nullptr;
    UINT len = 0;
    // One language and code page pair takes 4 bytes, and only the first pair is used: 0x0409 and
    // 0x04b0 ask for \StringFileInfo\040904b0\Comments.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &tr, &len) || len < 4) return -1;
    const auto* words = static_cast<const uint16_t*>(tr);
    char sub[64];
    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04x%04x\\Comments", words[0], words[1]);
    void* text = nullptr;
    if (!VerQueryValueA(data.data(), sub, &text, &len) || !text) return -1;
    std::snprintf(out, size_t(size), "%s", static_cast<const char*>(text));
    return 0;
}

CAboutDlg::CAboutDlg(CWnd* parent) : CModalDlgBase(IDD_ABOUT, parent) {
    // The rich-edit library, once a run; without it the dialog still opens.
    static bool tried = false;
    if (tried) return;
    // Set before the load, so that a failure is neither retried nor reported at the next opening.
    tried = true;
    if (!LoadLibraryA("RICHED20.DLL"))
        AfxMessageBox(appIsJapaneseUi()
                          ? "Riched20.dll のロードに失敗しました。\nRiched20.dll が見つからないか壊れています。\n"
                            "Windows のディスクまたは CD-ROM から再インストールしてください。"
                          : "The Riched20.dll failed to load. \nThe Riched20.dll File is Missing or Damaged.\n"
                            "Please re-install it from Windows disks or CD-ROM.",
                      MB_OK | MB_ICONSTOP);
}

CAboutDlg::~CAboutDlg() {
    // Both are made in OnInitDialog and stay null if the dialog never got that far; WM_SETFONT
    // does not hand the font over, so it is freed here.
    if (m_menu) DestroyMenu(m_menu);
    if (m_font) DeleteObject(m_font);
}

BOOL CAboutDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    HWND d = m_hWnd;
    m_menu = CreatePopupMenu();
    AppendMenuA(m_menu, MF_STRING, IDM_ABOUT_COPY, resText(appIsJapaneseUi() ? 61310 : 61300).c_str());
    char title[300] = "";
    GetDlgItemTextA(d, IDC_ABOUT_TITLE, title, sizeof title);
    SetDlgItemTextA(d, IDC_ABOUT_TITLE, (std::string(title) + static_cast<const char*>(appGetTitle())).c_str());
    char comment[256] = "";
    aboutGetVersionComment(comment, sizeof comment);
    SetDlgItemTextA(d, IDC_ABOUT_COMMENT, comment);
    DbgVerInfo v{};
    v.devPath = g_aboutPath;
    DbgGetVer(&v);
    std::vector<std::string> lines;
    // Stops at N, so a field filled to its last byte without a terminator is not overrun.
    auto text = [](const char* t, size_t n) { return std::string(t, strnlen(t, n)); };
    lines.push_back(text(v.devfile, sizeof v.devfile));
    lines.push_back(resText(32766) + " " + comment);
    // These three lines appear even when empty; the ones after them only with a text.
    for (const char* t : {v.debugger, v.assembler, v.executor})
        lines.push_back(text(t, 48));
    const struct {
        const char* t;
        int label;
    } firm[] = {{v.monitor, IDC_ABOUT_MONITOR}, {v.packet, IDC_ABOUT_PACKET}, {v.micro, IDC_ABOUT_MICRO}};
    for (const auto& f : firm) {
        const std::string t = text(f.t, 48);
        if (!t.empty()) lines.push_back(t);
        ::ShowWindow(::GetDlgItem(d, f.label), t.empty() ? SW_HIDE : SW_SHOW);
    }
    if (const char* tcl = dclGetVar("tcl_patchLevel", TCL_GLOBAL_ONLY); tcl && tcl[0])
        lines.push_back(std::string("Tcl/Tk ") + tcl);
    for (const char* t : {v.hardware, v.control, v.io, v.option[0], v.option[1], v.option[2]})
        if (!text(t, 48).empty()) lines.push_back(text(t, 48));
    m_text.clear();
    // The break goes between lines, so the last one has none after it.
    for (size_t i = 0; i < lines.size(); ++i)
        m_text += (i ? "\r\n" : "") + lines[i];
    LOGFONTA lf{};
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Terminal");
    m_font = CreateFontIndirectA(&lf);
    SendDlgItemMessageA(d, IDC_ABOUT_TEXT, WM_SETFONT, WPARAM(m_font.v), TRUE);
    SendDlgItemMessageA(d, IDC_ABOUT_TEXT, EM_SETBKGNDCOLOR, 0, LPARAM(GetSysColor(COLOR_BTNFACE)));
    SetDlgItemTextA(d, IDC_ABOUT_TEXT, m_text.c_str());
    layOut(d);
    // Sent after layOut, so the add-ons get the window at its final size.
    addonBroadcast(WM_FR_WNDPLACED, d.v, 0);
    ::SetFocus(::GetDlgItem(d, IDOK));
    // FALSE keeps the dialog manager from moving the focus set just above.
    return FALSE;
}

BEGIN_MESSAGE_MAP(CAboutDlg, CModalDlgBase)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
ON_MESSAGE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
ON_MESSAGE(WM_ABOUT_LOGFLAG, OnLogFlagDialog)
ON_MESSAGE(WM_ABOUT_MAPREPORT, OnMapReport)
ON_COMMAND(IDM_ABOUT_COPY, OnCopy)
END_MESSAGE_MAP()

LRESULT CAboutDlg::OnContextMenu(WPARAM, LPARAM lp) {
    if (!m_menu) return 0;
    // Signed, since screen positions left of or above the main monitor are negative: 0xFFF6 is
    // -10.
    POINT at{short(LOWORD(lp)), short(HIWORD(lp))};
    // The keyboard opened the menu and gives no position, so the window's corner serves.
    if (lp == LPARAM(-1)) {
        RECT r{};
        ::GetWindowRect(m_hWnd, &r);
        at = POINT{r.left, r.top};
    }
    ::TrackPopupMenu(m_menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    return 0;
}

// Shift opens the log-flag dialog, Ctrl writes the mapping report.
LRESULT CAboutDlg::OnRButtonDblClk(WPARAM wp, LPARAM) {
    // Posted, so this handler returns before either one runs; with both keys held both are posted,
    // the log flags first.
    if (wp & MK_SHIFT) PostMessageA(m_hWnd, WM_ABOUT_LOGFLAG, 0, 0);
    if (wp & MK_CONTROL) PostMessageA(m_hWnd, WM_ABOUT_MAPREPORT, 0, 0);
    return 0;
}

LRESULT CAboutDlg::OnLogFlagDialog(WPARAM, LPARAM) {
    dbgRunLogFlagDlg(m_hWnd);
    return 0;
}

LRESULT CAboutDlg::OnMapReport(WPARAM, LPARAM) {
    dbgWriteMapReport(m_hWnd, "devtest.log");
    return 0;
}

void CAboutDlg::OnCopy() {
    // WM_COPY takes only the selection, so everything is selected first.
    SendDlgItemMessageA(m_hWnd, IDC_ABOUT_TEXT, EM_SETSEL, 0, -1);
    SendDlgItemMessageA(m_hWnd, IDC_ABOUT_TEXT, WM_COPY, 0, 0);
}

int aboutShowDialog(HWND owner, const char* path) {
    std::snprintf(g_aboutPath, sizeof g_aboutPath, "%s", path ? path : "");
    CAboutDlg dlg(CWnd::FromHandle(owner ? owner : appMainWnd()));
    dlg.DoModal();
    return 0;
}

int prjWriteAboutVersion(const char* path) {
    const std::string section = resText(5100);
    // A null key name removes the whole section, so no old key outlives the write.
    WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, path);
    prjKeyCtx* ctx = new prjKeyCtx{};
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path);
    prjSetSection(ctx, 5100);
    const int rc = prjWriteTmplRes(ctx, 5101, g_edition == 419 ? 5103 : 5102);
    delete ctx;
    return rc;
}

int prjReadAboutVersion(prjKeyCtx* ctx, const char* path) {
    // The project load passes the context's own path: no copy onto itself.
    if (path != ctx->path) std::snprintf(ctx->path, sizeof ctx->path, "%s", path);
    if (int rc = prjSetReadSection(ctx, 5100)) return rc;
    char value[PRJ_TEXT_MAX] = "";
    prjReadKey(ctx, 5101, value, sizeof value);
    // A text matching neither leaves the edition as it was, as does a section that could not be
    // selected above.
    if (resText(5103) == value) g_edition = 419;
    if (resText(5102) == value) g_edition = 418;
    return 0;
}

int aboutEditionMode() { return g_edition; }
