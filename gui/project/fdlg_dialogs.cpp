// The file dialog of every kind: built from the kind's row, the remembered
// folder, type and range put in, the range and the target checked on OK.
#include "fdlg_dialogs.h"

#include "res/filedlg_ids.h"

#include "app/app.h"
#include "app/help.h"
#include "res/shell_ids.h"
#include "msg/msgreport.h"
#include "util/utl.h"

#include <dbgopt.h>
#include <mvxcore.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs the file dialogs of the program from a table with one row per kind. The constructor turns
// the row into OPENFILENAME fields, OnInitDialog puts the remembered state into the controls, and
// the name and type notifications keep the filter index and the enabled controls in step. On OK,
// OnFileNameOK checks the name, the options, the range and the target in that order and passes
// accepted values to the model; returning TRUE keeps the dialog open. The texts that OPENFILENAME
// points to are members, because they must outlive the constructor.
constexpr int kNoTemplate = 0;
constexpr int kSaveAs = 24, kOpen = 13, kUploadTitle = 10, kDownloadTitle = 11, kBrowse = 508;
constexpr int kSourceType = 4651, kAllType = 4670, kCoverageType = 4673;
constexpr int kSpecifyLine = 4677, kSpecifyFrame = 4678;
constexpr int kNameBuffer = 5120;
// Stands for the type list that the download builds.
constexpr int kDownloadTypes = -1;

// Rows are indexed by kind, so their order must follow the kind numbers; a row with title 0 only
// keeps its place.
struct KindRow {
    int title;
    // The position, counted from 1, is the type index that IsFilterA to IsFilterC, Init,
    // CheckRange and OnFileNameOK use as a number, so moving an id means changing those too.
    int types[16]; // string ids, 0 ends
    const char* ext;
    int tmpl;
    int help;
};

// clang-format off
const KindRow kKinds[FDLG_KIND_COUNT] = {
    {kSaveAs, {4650, kAllType}, "svw", IDD_FDLG_RANGE, 73},
    {kSaveAs, {4653, kAllType}, "dis", IDD_FDLG_RANGE, 73},
    {kSaveAs, {4654, kAllType}, "mem", IDD_FDLG_RANGE, 73},
    {kSaveAs, {4655, kAllType}, "cov", IDD_FDLG_RANGE, 73},
    {kSaveAs, {4656, kAllType}, "tvw", IDD_FDLG_RANGE, 73},
    {kSaveAs, {4657, kAllType}, "wch", kNoTemplate, 73},
    {kSaveAs, {4658, kAllType}, "loc", kNoTemplate, 73},
    {kSaveAs, {4659, kAllType}, "stk", kNoTemplate, 73},
    {kSaveAs, {4660, kAllType}, "sfr", kNoTemplate, 73},
    {kSaveAs, {4661, kAllType}, "rgw", kNoTemplate, 73},
    {kSaveAs, {4662, kAllType}, "evn", kNoTemplate, 87},
    {kOpen, {kSourceType, 4652, 4650, 4653, 4654, 4657, 4661, 4660, 4658, 4659, 4656, 4655, 4662,
             4664, kAllType}, nullptr, kNoTemplate, 74},
    {kSaveAs, {4663, kAllType}, "prj", kNoTemplate, 55},
    {kOpen, {4663}, nullptr, kNoTemplate, 56},
    {kUploadTitle, {4674, 4675, 4676, 4669, kCoverageType}, "hex", IDD_FDLG_UPLOAD, 11},
    {kDownloadTitle, {kDownloadTypes}, nullptr, IDD_FDLG_DOWNLOAD, 45},
    {kBrowse, {kSourceType, 4652, kAllType}, nullptr, kNoTemplate, 38},
    {0, {}, nullptr, kNoTemplate, 0},
    {0, {}, nullptr, kNoTemplate, 0},
    {kSaveAs, {4664, kAllType}, "log", kNoTemplate, 73},
    {kOpen, {4657, 4660, 4662}, nullptr, kNoTemplate, 88},
    {kSaveAs, {4660, kAllType}, "sfr", kNoTemplate, 87},
    {kSaveAs, {4657, kAllType}, "wch", kNoTemplate, 87},
    {kSaveAs, {4655, kAllType}, "csv", IDD_FDLG_RANGE_SHOT, 73},
    {0, {}, nullptr, kNoTemplate, 0},
};
// clang-format on

CDbgFileDlg* g_shownDownload = nullptr; // the Download dialog that is up

// The wildcard of each File > Open type 1-14.
const char* const kOpenPatterns[FDLG_TYPE_COUNT] = {
    nullptr, "*.txt", "*.svw", "*.dis", "*.mem", "*.wch", "*.rgw", "*.sfr",
    "*.loc", "*.stk", "*.tvw", "*.csv", "*.evn", "*.log", "*.*"};

const KindRow* rowOf(int32_t kind) {
    return kind >= 0 && kind < FDLG_KIND_COUNT ? &kKinds[kind] : nullptr;
}

bool isOpenKind(int32_t kind) {
    return kind == FDLG_OPEN || kind == FDLG_PROJECT_OPEN || kind == FDLG_DOWNLOAD ||
           kind == FDLG_BROWSE || kind == FDLG_ENV_OPEN;
}

CString resText(int id) {
    CString s;
    s.LoadString(UINT(id));
    return s;
}

// A type text with "%s" twice filled with PATTERNS.
CString patternType(int id, const char* patterns) {
    CString s;
    s.Format(resText(id), patterns, patterns);
    return s;
}

CString typeText(int id) {
    if (id == kSourceType) return patternType(id, optGetSourcePatterns());
    return resText(id);
}

// "Name|pattern|...|" into the NUL-separated form, ended by two NULs.
std::string filterOf(const CString& bars) {
    // The list already ends in "|", so one more makes the closing pair: "Text|*.txt|" becomes
    // Text, NUL, *.txt, NUL, NUL. std::string keeps the inner NULs.
    std::string f = bars.str() + "|";
    for (char& c : f)
        if (c == '|') c = 0;
    return f;
}

HWND item(HWND dlg, int id) {
    return ::GetDlgItem(dlg, id);
}

bool checked(HWND dlg, int id) {
    return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

void enable(HWND dlg, int id, bool on) {
    if (HWND h = item(dlg, id)) ::EnableWindow(h, on ? TRUE : FALSE);
}

CString textOf(HWND dlg, int id) {
    // Longer than the 2048 characters that Init lets the user type.
    char buf[2100] = "";
    ::GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return CString(buf);
}

void focusAll(HWND dlg, int id) {
    HWND h = item(dlg, id);
    if (!h) return;
    ::SendMessageA(h, EM_SETSEL, 0, -1);
    ::SetFocus(h);
}

} // namespace

BEGIN_MESSAGE_MAP(CDbgFileDlg, CFileDialog)
ON_BN_CLICKED(IDC_FDLG_ALL, OnRangeAll)
ON_BN_CLICKED(IDC_FDLG_SHOT, OnRangeShot)
ON_BN_CLICKED(IDC_FDLG_SPECIFY, OnRangeSpecify)
ON_BN_CLICKED(IDC_FDLG_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_DL_OBJECT, OnObject)
ON_BN_CLICKED(IDC_DL_ERASE, OnErase)
ON_COMMAND(ID_HELP_CURRENT, OnHelpKey)
END_MESSAGE_MAP()

CDbgFileDlg::CDbgFileDlg(int32_t kind, BOOL, const char* dir)
    : CFileDialog(isOpenKind(kind), nullptr, nullptr, OFN_HIDEREADONLY, nullptr, nullptr),
      m_kind(kind) {
    const KindRow* row = rowOf(kind);
    m_ofn.hwndOwner = appMainWnd();
    // Replaces the flags that the base constructor was given, so the hook and Explorer flags must
    // be named here.
    m_ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                  OFN_SHOWHELP | OFN_NONETWORKBUTTON;
    // For an unknown kind fdlgGetKindDir gives null, which must not reach m_dir below.
    if (!row) return; // no title, no types, no template
    if (row->title) {
        m_title = resText(row->title).str();
        m_ofn.lpstrTitle = m_title.c_str();
    }
    CString types;
    if (row->types[0] == kDownloadTypes) {
        types = fdlgDownloadTypes(fdlgIsBanked(), fdlgHasCoverage());
    } else {
        for (int id : row->types) {
            if (!id) break;
            // The coverage type is last in the upload row, so leaving it out does not shift the
            // other indexes.
            if (id == kCoverageType && !fdlgHasCoverage()) continue;
            types += typeText(id);
        }
    }
    m_filter = filterOf(types);
    m_ofn.lpstrFilter = m_filter.c_str();
    if (row->ext) {
        m_defExt = row->ext;
        m_ofn.lpstrDefExt = m_defExt.c_str();
    }
    const bool open = isOpenKind(kind);
    if (kind == FDLG_OPEN || kind == FDLG_PROJECT_OPEN || kind == FDLG_BROWSE || kind == 17 ||
        kind == FDLG_ENV_OPEN || kind == FDLG_DOWNLOAD)
        m_ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!open) m_ofn.Flags |= OFN_NOREADONLYRETURN;
    if (row->tmpl) {
        m_ofn.Flags |= OFN_ENABLETEMPLATE;
        m_ofn.lpTemplateName = MAKEINTRESOURCEA(row->tmpl);
    }
    // Copied, because fdlgGetKindDir returns a pointer into storage that later calls change.
    m_dir = dir ? dir : fdlgGetKindDir(kind);
    m_ofn.lpstrInitialDir = m_dir.c_str();
    if (kind == FDLG_DOWNLOAD) {
        // The zeroed buffer starts the dialog with no name. OPENFILENAME does not own it, so the
        // destructor frees it.
        m_bigName = new char[kNameBuffer]();
        m_ofn.lpstrFile = m_bigName;
        m_ofn.nMaxFile = kNameBuffer;
    }
    // Formats count from 0 and types from 1; CheckRange does the reverse.
    if (kind == FDLG_UPLOAD) m_ofn.nFilterIndex = DWORD(fdlgGetUploadFormat() + 1);
    m_nIDHelp = UINT(row->help);
}

CDbgFileDlg::~CDbgFileDlg() {
    if (g_shownDownload == this) g_shownDownload = nullptr;
    delete[] m_bigName;
}

std::string fdlgShownLoadBoxes() {
    const CDbgFileDlg* d = g_shownDownload;
    if (!d || !d->m_hWnd) return {};
    std::string ticks;
    for (int id : {IDC_DL_SYMBOL, IDC_DL_OBJECT, IDC_DL_ERASE})
        ticks += checked(d->m_hWnd, id) ? '1' : '0';
    return ticks;
}

// 4662 is the 13th type of the FDLG_OPEN row and the 3rd of FDLG_ENV_OPEN; IsFilterB and IsFilterC
// count the same way.
BOOL CDbgFileDlg::IsFilterA() const {
    return (m_kind == FDLG_OPEN && TypeIndex() == 13) || (m_kind == FDLG_ENV_OPEN && TypeIndex() == 3);
}

BOOL CDbgFileDlg::IsFilterB() const {
    return (m_kind == FDLG_OPEN && TypeIndex() == 6) || (m_kind == FDLG_ENV_OPEN && TypeIndex() == 1);
}

BOOL CDbgFileDlg::IsFilterC() const {
    return (m_kind == FDLG_OPEN && TypeIndex() == 8) || (m_kind == FDLG_ENV_OPEN && TypeIndex() == 2);
}

BOOL CDbgFileDlg::OnInitDialog() {
    CFileDialog::OnInitDialog();
    if (m_kind == FDLG_DOWNLOAD) g_shownDownload = this;
    Init();
    // The Restore button stays only in the Japanese interface.
    if (!appIsJapaneseUi())
        if (HWND restore = item(m_hWnd, IDC_FDLG_RESTORE)) ::DestroyWindow(restore);
    return TRUE;
}

// The remembered state into the controls (also the Restore button's work).
void CDbgFileDlg::Init() {
    if (m_kind == FDLG_DOWNLOAD) InitDownload();
    const int32_t last = fdlgGetLastOpenType();
    // Type 0 has no wildcard and is left to the dialog; type 5 selects entry 6 through "*.wch".
    if (m_kind == FDLG_OPEN && last > 0 && last < FDLG_TYPE_COUNT)
        Preselect(last + 1, kOpenPatterns[last]);
    if (m_kind == FDLG_ENV_OPEN) {
        // Watch needs no call, as it is the first entry of this dialog.
        if (last == FDLG_TYPE_SFR) Preselect(2, "*.sfr");
        if (last == FDLG_TYPE_EVENT) Preselect(3, "*.evn");
    }
    const fdlgRange* r = fdlgGetKindRange(m_kind);
    if (!r) return;
    const bool narrow = m_kind == FDLG_SOURCE || m_kind == FDLG_TRACE;
    for (int id : {IDC_FDLG_START, IDC_FDLG_END})
        if (HWND h = item(m_hWnd, id)) ::SendMessageA(h, EM_LIMITTEXT, narrow ? 8 : 2048, 0);
    if (narrow)
        ::SetDlgItemTextA(m_hWnd, IDC_FDLG_SPECIFY,
                          resText(m_kind == FDLG_SOURCE ? kSpecifyLine : kSpecifyFrame));
    ::SetDlgItemTextA(m_hWnd, IDC_FDLG_START, r->start);
    ::SetDlgItemTextA(m_hWnd, IDC_FDLG_END, r->end);
    if (m_kind == FDLG_UPLOAD) {
        static const char* const patterns[] = {nullptr, "*.hex", "*.hex", "*.bin", "*.cvb"};
        const int32_t f = fdlgGetUploadFormat();
        if (f >= 1 && f <= 4) Preselect(f + 1, patterns[f]);
        // Run after Preselect, since it reads the selected entry to set the default extension and
        // the range fields. The return skips the radio buttons, which CheckRange does not read for
        // an upload either.
        ApplyType();
        return;
    }
    const int radio = r->mode == FDLG_RANGE_ALL    ? IDC_FDLG_ALL
                      : r->mode == FDLG_RANGE_SHOT ? IDC_FDLG_SHOT
                                                   : IDC_FDLG_SPECIFY;
    ::CheckRadioButton(m_hWnd, IDC_FDLG_ALL, IDC_FDLG_SPECIFY, radio);
    EnableRange(r->mode == FDLG_RANGE_SPECIFY);
}

// Entry ENTRY (from 1) chosen through its wildcard, as the common dialog
// applies a typed one.
void CDbgFileDlg::Preselect(int entry, const char* pattern) {
    // The name and type boxes belong to the common dialog, the parent of this child window. IDOK
    // with a wildcard in the name box filters the list instead of closing, so the pattern is
    // cleared again afterwards.
    const HWND dlg = Parent();
    const int count = int(::SendDlgItemMessageA(dlg, IDC_FDLG_TYPE, CB_GETCOUNT, 0, 0));
    if (entry < 1 || entry > count) return;
    ::SetDlgItemTextA(dlg, IDC_FDLG_NAME, pattern);
    ::SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    ::SetDlgItemTextA(dlg, IDC_FDLG_NAME, "");
    ::SendDlgItemMessageA(dlg, IDC_FDLG_TYPE, CB_SETCURSEL, WPARAM(entry - 1), 0);
    // CB_SETCURSEL sends no change notification, so the index is set by hand.
    m_ofn.nFilterIndex = DWORD(entry);
}

void CDbgFileDlg::EnableRange(bool on) {
    enable(m_hWnd, IDC_FDLG_START, on);
    enable(m_hWnd, IDC_FDLG_END, on);
}

void CDbgFileDlg::OnRangeAll() {
    EnableRange(false);
}
void CDbgFileDlg::OnRangeShot() {
    EnableRange(false);
}
void CDbgFileDlg::OnRangeSpecify() {
    EnableRange(true);
}
// Brings back the values last stored; range text typed since then is lost.
void CDbgFileDlg::OnRestore() {
    Init();
}

void CDbgFileDlg::OnHelpKey() {
    if (m_nIDHelp) helpShowError(Parent(), int(m_nIDHelp), 0);
}

void CDbgFileDlg::OnFileNameChange() {
    ApplyType();
}

void CDbgFileDlg::OnTypeChange() {
    ApplyType();
}

// The chosen type: index, the upload's default extension, what it enables.
void CDbgFileDlg::ApplyType() {
    const int sel = int(::SendDlgItemMessageA(Parent(), IDC_FDLG_TYPE, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL answers -1 with nothing selected; the old index then stays.
    if (sel >= 0) m_ofn.nFilterIndex = DWORD(sel + 1);
    if (m_kind == FDLG_UPLOAD && sel >= 0) {
        // CB_GETLBTEXT takes no buffer size, so the length is asked first; a label that is too
        // long stays empty and leaves the extension unchanged.
        char label[256] = "";
        if (::SendDlgItemMessageA(Parent(), IDC_FDLG_TYPE, CB_GETLBTEXTLEN, WPARAM(sel), 0) <
            LRESULT(sizeof label))
            ::SendDlgItemMessageA(Parent(), IDC_FDLG_TYPE, CB_GETLBTEXT, WPARAM(sel), LPARAM(label));
        const std::string l = label;
        const size_t dot = l.find('.'), close = l.rfind(')');
        // A label "Binary (*.bin)" gives "bin", the text between the first dot and the last
        // closing bracket.
        if (dot != std::string::npos && close != std::string::npos && close > dot) {
            m_defExt = l.substr(dot + 1, close - dot - 1);
            // The assignment may have moved the string's storage, so the pointer is taken again.
            m_ofn.lpstrDefExt = m_defExt.c_str();
        }
        // The fifth upload type is coverage data, for which the range fields are greyed.
        EnableRange(TypeIndex() != 5);
    }
    if (m_kind == FDLG_DOWNLOAD) DownloadTypeChange();
}

int CDbgFileDlg::ShowError(int code) {
    return msgReportEx(Parent(), code, nullptr, nullptr, MB_OK);
}

// The range controls read, evaluated and stored; false after showing why not.
bool CDbgFileDlg::CheckRange() {
    fdlgRange r;
    r.start = textOf(m_hWnd, IDC_FDLG_START);
    r.end = textOf(m_hWnd, IDC_FDLG_END);
    if (m_kind == FDLG_UPLOAD)
        r.mode = FDLG_RANGE_SPECIFY;
    else if (checked(m_hWnd, IDC_FDLG_ALL))
        r.mode = FDLG_RANGE_ALL;
    else if (checked(m_hWnd, IDC_FDLG_SHOT))
        r.mode = FDLG_RANGE_SHOT;
    else
        r.mode = FDLG_RANGE_SPECIFY;
    fdlgRangeValue v;
    // Nothing is stored until the evaluation succeeds, so a bad entry cannot replace the
    // remembered range.
    if (const uint32_t rc = fdlgEvalRange(r, m_kind, &v)) {
        // A reversed range, such as start 200 and end 100, is not the end text's own failure, so
        // the start gets the focus.
        focusAll(m_hWnd, fdlgRangeEndFails(r, m_kind) ? IDC_FDLG_END : IDC_FDLG_START);
        ShowError(int(rc));
        return false;
    }
    fdlgSetKindRange(m_kind, &r);
    if (m_kind == FDLG_UPLOAD) {
        const int i = TypeIndex();
        // Types 2 to 5 become formats 1 to 4; anything else is format 0.
        fdlgSetUploadFormat(i >= 2 && i <= 5 ? i - 1 : 0);
    }
    return true;
}

// A save over a file that is not a plain file, or is read-only, is refused.
bool CDbgFileDlg::CheckSaveTarget(const CString& path) {
    struct stat st {};
    // A name that cannot be looked up passes, as a new file normally does.
    if (stat(path, &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) {
        ShowError(0xF102);
        return false;
    }
    // The mode bits are tested too, because access answers yes to the superuser even on a
    // read-only file.
    if ((st.st_mode & 0222) == 0 || access(path, W_OK) != 0) {
        ShowError(0xF100);
        return false;
    }
    return true;
}

BOOL CDbgFileDlg::OnFileNameOK() {
    CString path = GetPathName();
    // A name that a default extension completes is the one the dialog returns.
    const CString name = GetFileName();
    // The later checks must see the final name: "run" with the extension "tvw" is tested as
    // "run.tvw".
    if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt && name.Find('.') < 0)
        path = path + "." + m_ofn.lpstrDefExt;
    // A download's folder and name are also measured against the arrays of utlLoadFileRec; other
    // kinds only against the name buffer.
    if (path.GetLength() >= int(m_ofn.nMaxFile) ||
        (m_kind == FDLG_DOWNLOAD &&
         (utlDirPartLen(path) >= int(sizeof(utlLoadFileRec::folder)) ||
          path.GetLength() - utlLastBackslash(path) >= int(sizeof(utlLoadFileRec::name))))) {
        ShowError(UTL_NAME_TOO_LONG);
        return TRUE;
    }
    if (m_kind == FDLG_DOWNLOAD && !CheckDownload()) {
        ShowError(0xF004);
        return TRUE;
    }
    if (m_kind == FDLG_OPEN) {
        const int i = TypeIndex();
        // Entries 2 to 15 become types 1 to 14, the order of kOpenPatterns.
        fdlgSetLastOpenType(i >= 2 && i <= 15 ? i - 1 : 0);
    }
    if (m_kind == FDLG_ENV_OPEN) {
        static const int32_t types[] = {FDLG_TYPE_WATCH, FDLG_TYPE_SFR, FDLG_TYPE_EVENT};
        const int i = TypeIndex();
        if (i >= 1 && i <= 3) fdlgSetLastOpenType(types[i - 1]);
    }
    // CheckRange stores the range at once, so it stays remembered even if the target is refused
    // next.
    if (fdlgGetKindRange(m_kind) && !CheckRange()) return TRUE;
    if (!isOpenKind(m_kind) && !CheckSaveTarget(path)) return TRUE;
    const int dir = utlDirPartLen(path);
    // Done last, so a refused name does not change the remembered folder.
    fdlgSetKindDir(m_kind, std::string(path.str(), 0, size_t(dir)).c_str());
    return FALSE;
}

int fdlgChooseFile(int32_t kind, BOOL open, char* out, int size, int* typeIndex) {
    CDbgFileDlg dlg(kind, open);
    if (dlg.DoModal() != IDOK) {
        // An overlong selection ends the dialog as an error, not a Cancel, and needs its own
        // message.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            msgReport(UTL_NAME_TOO_LONG, nullptr, nullptr, MB_OK);
        return 0;
    }
    const CString path = dlg.GetPathName();
    // An equal length would leave no room for the NUL.
    if (path.GetLength() >= size) {
        msgReport(UTL_NAME_TOO_LONG, nullptr, nullptr, MB_OK);
        return 0;
    }
    std::snprintf(out, size_t(size), "%s", static_cast<const char*>(path));
    if (typeIndex) *typeIndex = dlg.TypeIndex();
    return 1;
}
