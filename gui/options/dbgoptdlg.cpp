// The Debugger Option dialog and its font dialog.
#include "dbgoptdlg.h"

#include "pathlist.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"
#include "util/utl.h"

#include <mvxcore.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kHelpDbgOpt = 46;
// Width of the pattern column in a tab list row. rowOf pads to it and parseRow reads the size from
// it, so both depend on the same value.
constexpr int kRowPad = 9;

std::string itemText(HWND dlg, int id) {
    // Has room for one character more than PATH_TEXT_MAX, so an over-long path still reads as
    // over-long.
    char buf[PATH_TEXT_MAX + 2] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}
bool checked(HWND dlg, int id) {
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}
void check(HWND dlg, int id, bool on) {
    CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
}
LRESULT send(HWND dlg, int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return SendDlgItemMessageA(dlg, id, msg, wp, lp);
}
void limit(HWND dlg, int id, int chars) {
    // The extension field is a combo box, which takes its own limit message; the other ids passed
    // here are edit fields.
    send(dlg, id, id == IDC_DO_EXT ? CB_LIMITTEXT : EM_LIMITTEXT, WPARAM(chars));
}
// Serves both list boxes and combo boxes, so the caller must pass the length and text messages of
// the same control kind. A bad index makes the length negative and gives an empty text.
std::string listText(HWND dlg, int id, UINT getLen, UINT get, int i) {
    const LRESULT n = send(dlg, id, getLen, WPARAM(i));
    if (n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    send(dlg, id, get, WPARAM(i), LPARAM(&s[0]));
    // The reported length may exceed the real one, so the text is cut at its terminator.
    s.resize(strlen(s.c_str()));
    return s;
}
// "*.c" with size 4 becomes "*.c", six blanks and "4", which puts the number at index 9.
std::string rowOf(const char* pattern, int size) {
    std::string row = pattern;
    if (row.size() < kRowPad) row.resize(kRowPad, ' ');
    return row + std::to_string(size);
}
// The row's pattern (up to the first blank) and size (at column 10).
void parseRow(const std::string& row, optTabSlot* slot) {
    *slot = optTabSlot{};
    const std::string pat = row.substr(0, row.find(' '));
    // The slot was zeroed and at most five characters are copied, so the sixth stays as the
    // terminator.
    strncpy(slot->pattern, pat.c_str(), OPT_TAB_PATTERN);
    slot->size = uint8_t(row.size() > kRowPad ? atoi(row.c_str() + kRowPad) : 0);
}
// Works on a run of consecutive ids: it checks the one given and clears the others.
void setCheckedRadio(HWND dlg, int first, int last, int id) {
    for (int i = first; i <= last; ++i)
        check(dlg, i, i == id);
}

// Adjusts the font dialog once, when it is initialised, and skips controls it does not find. The
// face list is walked from the end because deleting an item shifts the ones after it.
UINT_PTR CALLBACK fontHook(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return 0;
    for (int id : {1089, 1137, 1072, 1040, 1041, 1091, 1139, 1093})
        if (HWND w = GetDlgItem(dlg, id)) ShowWindow(w, SW_HIDE);
    // Vertical faces are not for the text views.
    for (LRESULT i = send(dlg, 1136, CB_GETCOUNT) - 1; i >= 0; --i)
        if (listText(dlg, 1136, CB_GETLBTEXTLEN, CB_GETLBTEXT, int(i))[0] == '@')
            send(dlg, 1136, CB_DELETESTRING, WPARAM(i));
    return 1;
}

int CALLBACK browseHook(HWND wnd, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED) {
        SetWindowTextA(wnd, "Add Source path");
        // The data is the lParam given to SHBrowseForFolder, here the start folder's text. TRUE
        // says it is a path and not an item id list. The selection can be set only once the dialog
        // exists, hence the wait for BFFM_INITIALIZED.
        SendMessageA(wnd, BFFM_SETSELECTIONA, TRUE, data);
    }
    return 0;
}

} // namespace

COpFntDlg::COpFntDlg(HWND owner, int32_t height, const char* face)
    : m_height(height), m_face(face ? face : ""), m_owner(owner) {}

INT_PTR COpFntDlg::DoModal() {
    LOGFONTA lf = {};
    lf.lfHeight = m_height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    strncpy(lf.lfFaceName, m_face.c_str(), LF_FACESIZE - 1);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = m_owner;
    cf.lpLogFont = &lf;
    // The hook and the template are ignored without their ENABLE flags, and the
    // INITTOLOGFONTSTRUCT flag makes the dialog open on the font filled in above.
    cf.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_FORCEFONTEXIST | CF_INITTOLOGFONTSTRUCT |
               CF_ENABLEHOOK | CF_ENABLETEMPLATE;
    cf.lpfnHook = fontHook;
    cf.lpTemplateName = MAKEINTRESOURCEA(IDD_OPFONT);
    // ChooseFont answers zero for an error as well as for Cancel. In both cases the members keep
    // their old values.
    if (!ChooseFontA(&cf)) return IDCANCEL;
    m_height = lf.lfHeight;
    m_face = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return IDOK;
}

BEGIN_MESSAGE_MAP(CDbgOptDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_DO_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_DO_ADD, OnAdd)
ON_BN_CLICKED(IDC_DO_DELETE, OnDelete)
ON_BN_CLICKED(IDC_DO_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_DO_FONT, OnFont)
END_MESSAGE_MAP()

CDbgOptDlg::CDbgOptDlg(CWnd* parent) : CModalDlgBase(UINT(IDD), parent) {
    m_helpId = kHelpDbgOpt;
}

BOOL CDbgOptDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    const HWND d = m_hWnd;
    // The order is part of the meaning: the index plus one is the watch size, so Word at index 1
    // is size 2.
    for (const char* s : {"Byte", "Word", "Double Word"})
        send(d, IDC_DO_SIZE, CB_ADDSTRING, 0, LPARAM(s));
    // Here the index itself is the stored radix, 0 to 4.
    for (const char* s : {"Bin", "Oct", "Dec", "Hex", "String"})
        send(d, IDC_DO_RADIX, CB_ADDSTRING, 0, LPARAM(s));
    for (int id : {IDC_DO_BEGIN, IDC_DO_END, IDC_DO_MAIN})
        limit(d, id, OPT_LABEL_MAX);
    limit(d, IDC_DO_SRCPAT, 64);
    limit(d, IDC_DO_MODPAT, 64);
    limit(d, IDC_DO_RECENT, 4);
    // Looser than the five characters of a tab slot; OnAdd refuses longer patterns.
    limit(d, IDC_DO_EXT, 8);
    limit(d, IDC_DO_SRCPATH, PATH_TEXT_MAX);
    // Opening the dialog fills it the same way as the Restore button.
    OnRestore();
    return TRUE;
}

// Reloads the controls from the block and the path list, dropping edits that were not confirmed
// with OK.
void CDbgOptDlg::OnRestore() {
    const HWND d = m_hWnd;
    char work[MAX_PATH] = {}, shown[64] = {};
    utlGetWorkDir(work);
    utlAbbreviatePath(work, shown, 30);
    SetDlgItemTextA(d, IDC_DO_BASE, shown);
    CPathList& paths = optSourcePathList();
    paths.SetBase(work);
    SetDlgItemTextA(d, IDC_DO_SRCPATH, paths.RebuildText());

    dbgOptRecord r;
    r.mask = OPT_X_DIALOG;
    optExchange(1, &r);
    SetDlgItemTextA(d, IDC_DO_SRCPAT, r.sourcePatterns.c_str());
    SetDlgItemTextA(d, IDC_DO_MODPAT, r.modulePatterns.c_str());
    SetDlgItemTextA(d, IDC_DO_BEGIN, r.begin.c_str());
    SetDlgItemTextA(d, IDC_DO_END, r.end.c_str());
    SetDlgItemTextA(d, IDC_DO_MAIN, r.mainSymbol.c_str());
    check(d, IDC_DO_OFFLABEL, r.offsetLabel);
    check(d, IDC_DO_OFFMNEM, r.offsetMnemonic);
    setCheckedRadio(d, IDC_DO_BARTEXT, IDC_DO_BARPICT,
                    r.toolBarStyle == 0 ? IDC_DO_BARTEXT : IDC_DO_BARPICT);
    // The list holds Byte, Word and Double Word (sizes 1 to 3).
    send(d, IDC_DO_SIZE, CB_SETCURSEL,
         WPARAM(r.watchSize >= 1 && r.watchSize <= 3 ? r.watchSize - 1 : 0));
    // The values 5 to 7 have no list entry and show as Hex.
    send(d, IDC_DO_RADIX, CB_SETCURSEL, WPARAM(r.radix <= 4 ? r.radix : 3));
    setCheckedRadio(d, IDC_DO_REGFUNC, IDC_DO_REGABS,
                    r.registerAbs ? IDC_DO_REGABS : IDC_DO_REGFUNC);
    setCheckedRadio(d, IDC_DO_SAVEON, IDC_DO_SAVEQUERY,
                    r.autoSave == 1   ? IDC_DO_SAVEON
                    : r.autoSave == 0 ? IDC_DO_SAVEOFF
                                      : IDC_DO_SAVEQUERY);
    check(d, IDC_DO_BRINGUP, r.bringUp);
    // The same range that OnOK checks, since a number can also be typed.
    send(d, IDC_DO_RECENTSPIN, UDM_SETRANGE32, 0, 10);
    send(d, IDC_DO_RECENTSPIN, UDM_SETPOS32, 0, r.recentCount);
    ::SetDlgItemInt(d, IDC_DO_RECENT, UINT(r.recentCount), FALSE);
    check(d, IDC_DO_VARTYPE, r.varTypes);
    setCheckedRadio(d, IDC_DO_LANGC, IDC_DO_LANGASM, r.languageAsm ? IDC_DO_LANGASM : IDC_DO_LANGC);
    setCheckedRadio(d, IDC_DO_SJIS, IDC_DO_EUC, r.euc ? IDC_DO_EUC : IDC_DO_SJIS);

    // The tab list and the extension combo hold the same patterns in the same order. OnAdd and
    // OnDelete use one index for both, so they must be cleared and filled together.
    send(d, IDC_DO_TABLIST, LB_RESETCONTENT);
    send(d, IDC_DO_EXT, CB_RESETCONTENT);
    for (const optTabSlot& t : r.tabs) {
        if (!t.pattern[0]) break;
        AddTabRow(t.pattern, t.size);
    }
    // The radio buttons start from the first row's size. With an empty table, or a size other than
    // 2 or 4, they show 8.
    const int first = r.tabs[0].pattern[0] ? r.tabs[0].size : 8;
    setCheckedRadio(d, IDC_DO_TAB2, IDC_DO_TAB8,
                    first == 2   ? IDC_DO_TAB2
                    : first == 4 ? IDC_DO_TAB4
                                 : IDC_DO_TAB8);
    // The chosen font waits in these members until OK, so Cancel leaves the block's font alone.
    m_fontHeight = r.fontHeight;
    m_fontFace = r.fontFace;
}

// Adds to both controls to keep their indexes equal. This relies on neither of them sorting its
// items.
void CDbgOptDlg::AddTabRow(const char* pattern, int size) {
    send(m_hWnd, IDC_DO_TABLIST, LB_ADDSTRING, 0, LPARAM(rowOf(pattern, size).c_str()));
    send(m_hWnd, IDC_DO_EXT, CB_ADDSTRING, 0, LPARAM(pattern));
}

void CDbgOptDlg::Refuse(int id) {
    MessageBeep(0);
    // Selects the whole text so that typing replaces it. A combo box takes start and end packed in
    // one parameter, an edit field takes them in two.
    send(m_hWnd, id, id == IDC_DO_EXT ? CB_SETEDITSEL : EM_SETSEL, 0,
         id == IDC_DO_EXT ? MAKELPARAM(0, -1) : -1);
    ::SetFocus(::GetDlgItem(m_hWnd, id));
}

void CDbgOptDlg::OnAdd() {
    const HWND d = m_hWnd;
    const LRESULT sel = send(d, IDC_DO_EXT, CB_GETCURSEL);
    std::string pat = sel >= 0 ? listText(d, IDC_DO_EXT, CB_GETLBTEXTLEN, CB_GETLBTEXT, int(sel))
                               : itemText(d, IDC_DO_EXT);
    // A pattern already listed skips the checks below, as adding it again just changes its tab
    // size. The search ignores case.
    LRESULT at = send(d, IDC_DO_EXT, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(pat.c_str()));
    if (at < 0) {
        CString text(pat.c_str());
        // One pattern that fits a tab-table slot, and a free slot for it.
        if (optCheckExtList(text) != 0 || strchr(text, ';') || text.GetLength() > OPT_TAB_PATTERN ||
            send(d, IDC_DO_TABLIST, LB_GETCOUNT) >= OPT_TAB_SLOTS) {
            Refuse(IDC_DO_EXT);
            return;
        }
        // From here on the checked text is used, so the search is repeated with it.
        pat = static_cast<const char*>(text);
    }
    const int size = checked(d, IDC_DO_TAB2) ? 2 : checked(d, IDC_DO_TAB4) ? 4 : 8;
    const std::string row = rowOf(pat.c_str(), size);
    at = send(d, IDC_DO_EXT, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(pat.c_str()));
    if (at >= 0) {
        // The row is replaced at its own index, so it still lines up with the combo's entry, which
        // is not touched.
        send(d, IDC_DO_TABLIST, LB_DELETESTRING, WPARAM(at));
        send(d, IDC_DO_TABLIST, LB_INSERTSTRING, WPARAM(at), LPARAM(row.c_str()));
    } else {
        AddTabRow(pat.c_str(), size);
    }
}

void CDbgOptDlg::OnDelete() {
    const HWND d = m_hWnd;
    const LRESULT sel = send(d, IDC_DO_TABLIST, LB_GETCURSEL);
    if (sel < 0) return;
    optTabSlot slot;
    parseRow(listText(d, IDC_DO_TABLIST, LB_GETTEXTLEN, LB_GETTEXT, int(sel)), &slot);
    // The "*.*" row cannot be deleted.
    if (strcmp(slot.pattern, "*.*") == 0) {
        MessageBeep(0);
        return;
    }
    send(d, IDC_DO_TABLIST, LB_DELETESTRING, WPARAM(sel));
    send(d, IDC_DO_EXT, CB_DELETESTRING, WPARAM(sel));
}

void CDbgOptDlg::OnBrowse() {
    std::string start = m_lastFolder;
    if (start.empty()) {
        start = optSourcePathList().GetBase();
        // The base may carry quotes, which the folder dialog could not match to a path.
        start.erase(std::remove(start.begin(), start.end(), '"'), start.end());
    }
    char name[MAX_PATH] = {};
    BROWSEINFOA bi = {};
    bi.hwndOwner = m_hWnd;
    bi.pszDisplayName = name;
    bi.lpszTitle = "&Folder:";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = browseHook;
    bi.lParam = LPARAM(start.c_str());
    LPITEMIDLIST id = SHBrowseForFolderA(&bi);
    if (!id) return;
    char path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDListA(id, path);
    // The caller owns the item id list, so it is freed before the result is tested.
    CoTaskMemFree(id);
    if (!ok) return;
    std::string item = path;
    // A folder name containing a separator is quoted, so that it stays one entry: a;b becomes
    // "a;b".
    if (item.find_first_of(";,") != std::string::npos) item = "\"" + item + "\"";
    m_lastFolder = path;
    std::string text = itemText(m_hWnd, IDC_DO_SRCPATH);
    if (!text.empty()) text += ";";
    text += item;
    // If the joined text would be too long, the field is left as it was.
    if (text.size() <= PATH_TEXT_MAX) SetDlgItemTextA(m_hWnd, IDC_DO_SRCPATH, text.c_str());
}

void CDbgOptDlg::OnFont() {
    COpFntDlg font(m_hWnd, m_fontHeight, m_fontFace.c_str());
    if (font.DoModal() != IDOK) return;
    m_fontHeight = font.m_height;
    m_fontFace = font.m_face;
}

void CDbgOptDlg::OnOK() {
    const HWND d = m_hWnd;
    dbgOptRecord r;
    r.mask = OPT_X_DIALOG;
    // The record begins as a copy of the block and the controls are read into it. The block itself
    // changes only at the optExchange call near the end, after the checks.
    optExchange(1, &r);

    std::string path = itemText(d, IDC_DO_SRCPATH);
    // An empty field stands for the base folder itself.
    if (path.empty()) path = ".";
    char work[MAX_PATH] = {};
    utlGetWorkDir(work);
    optSourcePathList().SetBase(work);
    if (int rc = optSetSourcePath(path.c_str(), 1)) {
        msgReportEx(d, rc, path.c_str(), nullptr, MB_OK);
        ::SetFocus(::GetDlgItem(d, IDC_DO_SRCPATH));
        return;
    }
    // Unlike in OnAdd, several patterns separated by semicolons are allowed here. The checked text
    // is the one stored.
    auto patterns = [&](int id, std::string* out) {
        CString text(itemText(d, id).c_str());
        if (text.IsEmpty() || optCheckExtList(text) != 0) {
            Refuse(id);
            return false;
        }
        *out = static_cast<const char*>(text);
        return true;
    };
    // Stops at the first refused field, so the focus stays there.
    if (!patterns(IDC_DO_SRCPAT, &r.sourcePatterns) || !patterns(IDC_DO_MODPAT, &r.modulePatterns))
        return;
    auto label = [&](int id, std::string* out) {
        *out = itemText(d, id);
        if (out->empty()) Refuse(id);
        return !out->empty();
    };
    if (!label(IDC_DO_BEGIN, &r.begin) || !label(IDC_DO_END, &r.end) ||
        !label(IDC_DO_MAIN, &r.mainSymbol))
        return;
    r.offsetLabel = checked(d, IDC_DO_OFFLABEL);
    r.offsetMnemonic = checked(d, IDC_DO_OFFMNEM);
    r.toolBarStyle = checked(d, IDC_DO_BARTEXT) ? 0 : 1;
    r.watchSize = int(send(d, IDC_DO_SIZE, CB_GETCURSEL)) + 1;
    // Without a selection the index is -1, which gives 0 and is raised to 1, Byte.
    if (r.watchSize < 1) r.watchSize = 1;
    const LRESULT radix = send(d, IDC_DO_RADIX, CB_GETCURSEL);
    r.radix = radix >= 0 && radix <= 4 ? int(radix) : 3;
    r.registerAbs = checked(d, IDC_DO_REGFUNC) ? 0 : 1;
    const LRESULT rows = send(d, IDC_DO_TABLIST, LB_GETCOUNT);
    // Zeroed so that the slots after the last row have empty patterns and end the table.
    memset(r.tabs, 0, sizeof r.tabs);
    for (int i = 0; i < rows && i < OPT_TAB_SLOTS; ++i)
        parseRow(listText(d, IDC_DO_TABLIST, LB_GETTEXTLEN, LB_GETTEXT, i), &r.tabs[i]);
    r.autoSave = checked(d, IDC_DO_SAVEON) ? 1 : checked(d, IDC_DO_SAVEOFF) ? 0 : 2;
    r.bringUp = checked(d, IDC_DO_BRINGUP);
    const std::string recent = itemText(d, IDC_DO_RECENT);
    char* end = nullptr;
    const long n = strtol(recent.c_str(), &end, 10);
    // A character left after the number refuses the text, so "3x" fails although strtol reads 3.
    if (recent.empty() || *end || n < 0 || n > 10) {
        Refuse(IDC_DO_RECENT);
        return;
    }
    r.recentCount = int(n);
    r.fontHeight = m_fontHeight;
    r.fontFace = m_fontFace;
    r.varTypes = checked(d, IDC_DO_VARTYPE);
    r.languageAsm = checked(d, IDC_DO_LANGC) ? 0 : 1;
    r.euc = checked(d, IDC_DO_SJIS) ? 0 : 1;
    int16_t mode = int16_t(r.euc);
    CmnSrcSjisConv(0, &mode);

    // The block is written first, because the profile save and the start-up labels below read from
    // it. The project section is not written here.
    optExchange(0, &r);
    optSaveUserSettings();
    ::PostMessageA(appMainWnd(), WM_FR_DBGOPTCHANGED, 0, 0);
    // Programs already loaded get the new labels at once.
    optSetStartupLabels();
    EndDialog(IDOK);
}

int optShowDialog(HWND parent) {
    CDbgOptDlg dlg(CWnd::FromHandle(parent));
    return int(dlg.DoModal());
}
