// The SourceText dialog and the reading of a position text.
#include "src_textdlg.h"

#include "src_file.h"
#include "src_view.h"

#include "msg/msgreport.h"
#include "session/kif.h"
#include "util/utl.h"

#include <mvxcore.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a typed position (a line number, an address or symbol, or a file with "#line") into a file
// and line, and runs the dialog that asks for it. srcResolvePosText does the reading and fills the
// srcPosRec shared by caller and dialog; the dialog closes with OK only when that succeeds. An
// empty file in the record stands for a bare line number, which OnMoveCmd applies to the view's
// own file. The history and the last choice outlive the dialog.
enum : uint32_t {
    E_MISSING = 0xF004,
    E_NUMBER = 0xF006,
    E_NOT_FOUND = 0xF101,
    E_SYMBOL = 0xF500,
    LINE_TEXT_MAX = 199,
};

// 1 for address, 2 for line, 0 while nothing has been chosen; initChoiceAndText then decides by
// whether a text was given.
int g_choice = 0;

void setFile(srcPosRec* rec, const std::string& file) {
    snprintf(rec->file, sizeof rec->file, "%s", file.c_str());
}

// File and line of ADDRESS's source line.
uint32_t fromAddress(uint32_t address, srcPosRec* rec) {
    char file[SYM_NAME_MAX] = "";
    char func[SYM_NAME_MAX] = "";
    uint16_t line = 0;
    const uint32_t rc = kifGetLine(kifAddrToProg(address), address, file, &line, func);
    if (rc) return rc;
    setFile(rec, file);
    rec->line = line;
    return 0;
}

bool blanksAndDigits(const char* s) {
    for (; *s; ++s)
        if (*s != ' ' && (*s < '0' || *s > '9')) return false;
    return true;
}

bool fileKnown(const std::string& file) {
    return srcIsSourceFile(file.c_str()) || utlFileExists(file.c_str());
}

// One try of the file-position reading on CANDIDATE (TYPED: the text as
// typed, for a bare line number).
uint32_t tryFilePos(const std::string& candidate, const char* typed, srcPosRec* rec) {
    const size_t hash = candidate.find('#');
    if (hash != std::string::npos) {
        const std::string file = candidate.substr(0, hash);
        std::string lineText = candidate.substr(candidate.rfind('#') + 1);
        if (lineText.size() > LINE_TEXT_MAX) lineText.resize(LINE_TEXT_MAX);
        if (!blanksAndDigits(lineText.c_str())) return E_NUMBER;
        if (!fileKnown(file)) return E_NOT_FOUND;
        setFile(rec, file);
        rec->line = uint32_t(strtoul(lineText.c_str(), nullptr, 10));
        return 0;
    }
    const unsigned long lead = strtoul(typed, nullptr, 10);
    if (lead > 0) {
        if (!blanksAndDigits(typed)) return E_NUMBER;
        rec->file[0] = 0;
        rec->line = uint32_t(lead);
        return 0;
    }
    rec->line = 1;
    setFile(rec, candidate);
    return fileKnown(candidate) ? 0u : uint32_t(E_NOT_FOUND);
}

// A path as it is: absolute, or a name with a colon and a folder or a dot.
bool asGiven(const char* text) {
    if (text[0] == '/') return true;
    return strchr(text, ':') && (strchr(text, '/') || strchr(text, '.'));
}

} // namespace

CInputHistory& srcTextHistory() {
    static CInputHistory h(HIST_TEXTS);
    return h;
}

int srcGetTextChoice() {
    return g_choice;
}

void srcSetTextChoice(int choice) {
    g_choice = choice == 1 || choice == 2 ? choice : 0;
}

void srcResetTextDlgState() {
    srcTextHistory().RemoveAll();
    g_choice = 0;
}

// Tries digits first, then an address or symbol, then a file position; a name that CmnChgAdr
// accepts therefore wins over a file of the same name.
uint32_t srcResolvePosText(const char* text, int addressMode, srcPosRec* rec) {
    uint32_t rc;
    uint32_t address = 0;
    if (srcIsAllDigits(text)) {
        if (addressMode) {
            rc = text[0] ? fromAddress(uint32_t(strtoul(text, nullptr, 16)), rec) : E_SYMBOL;
        } else if (!text[0]) {
            rc = E_MISSING;
        } else {
            const unsigned long line = strtoul(text, nullptr, 10);
            rec->line = line < 1 ? 1 : uint32_t(line);
            rec->file[0] = 0;
            rc = 0;
        }
    } else if (CmnChgAdr(text, &address) == 0) {
        rc = fromAddress(address, rec);
    } else {
        std::string candidate;
        if (asGiven(text)) {
            candidate = text;
        } else {
            const char* hash = strchr(text, '#');
            // Only the part before "#" is looked up, and the "#line" tail is put back behind the
            // path found.
            const std::string name = hash ? std::string(text, size_t(hash - text)) : std::string(text);
            char found[SRC_PATH_MAX + 1] = "";
            srcFindFile(found, name.c_str());
            candidate = std::string(found) + (hash ? hash : "");
        }
        // The typed text gets a second try only if it differs from the candidate by more than
        // case; the second result then replaces the first.
        const int tries = strcasecmp(candidate.c_str(), text) != 0 ? 2 : 1;
        rc = tryFilePos(candidate, text, rec);
        if (rc && tries == 2) rc = tryFilePos(text, text, rec);
    }
    if (rc == 0) return 0;
    // Reduces the codes to what the user can act on: address mode reports one symbol error, and
    // line mode keeps only the missing-text and number errors apart from "not found".
    if (addressMode) return E_SYMBOL;
    return rc == E_MISSING || rc == E_NUMBER ? rc : uint32_t(E_NOT_FOUND);
}

BEGIN_MESSAGE_MAP(CSrcTextDlg, CModalDlgBase)
ON_BN_CLICKED(IDC_STXT_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_STXT_RESTORE, OnRestore)
ON_CBN_SELCHANGE(IDC_STXT_TO, OnChosen)
END_MESSAGE_MAP()

CSrcTextDlg::CSrcTextDlg(CWnd* parent, srcPosRec* rec) : CModalDlgBase(IDD, parent), m_rec(rec) {
    m_helpId = 41;
}

BOOL CSrcTextDlg::OnInitDialog() {
    CModalDlgBase::OnInitDialog();
    SendDlgItemMessageA(m_hWnd, IDC_STXT_TO, CB_LIMITTEXT, SRC_DLG_TEXT, 0);
    srcTextHistory().FillComboItem(m_hWnd, IDC_STXT_TO);
    initChoiceAndText();
    return FALSE;
}

// Also serves Restore, which discards edits by running it again. A given text comes first, then
// the first history entry, then the record's default text.
void CSrcTextDlg::initChoiceAndText() {
    int choice = g_choice;
    if (!choice) choice = m_rec->textGiven ? 1 : 2;
    ::CheckRadioButton(m_hWnd, IDC_STXT_ADDRESS, IDC_STXT_LINE,
                     choice == 1 ? IDC_STXT_ADDRESS : IDC_STXT_LINE);
    const char* first = srcTextHistory().GetAt(0);
    const char* text = m_rec->textGiven ? m_rec->text : (first ? first : m_rec->text);
    SetDlgItemTextA(m_hWnd, IDC_STXT_TO, text);
    dlgFocusCombo(this, IDC_STXT_TO);
}

void CSrcTextDlg::OnRestore() {
    initChoiceAndText();
}

// A choice from the list lasts only until OK reads the text.
void CSrcTextDlg::OnChosen() {}

void CSrcTextDlg::OnBrowse() {
    ::CheckRadioButton(m_hWnd, IDC_STXT_ADDRESS, IDC_STXT_LINE, IDC_STXT_LINE);
    // The field is left as it was when browsing does not return 0.
    if (srcBrowseFile(m_hWnd, m_rec) == 0) srcSetComboToFile(m_hWnd, IDC_STXT_TO, m_rec);
}

void CSrcTextDlg::OnOK() {
    char text[SRC_TEXT_READ + 1] = "";
    GetDlgItemTextA(m_hWnd, IDC_STXT_TO, text, sizeof text);
    const int addressMode = ::IsDlgButtonChecked(m_hWnd, IDC_STXT_ADDRESS) == BST_CHECKED;
    const uint32_t rc = srcResolvePosText(text, addressMode, m_rec);
    // On an error the dialog stays open with the focus on the text; history and choice are updated
    // only after a successful reading.
    if (rc) {
        CMsgCode msg{int(rc)};
        msg.SetOwner(m_hWnd);
        msg.Show();
        dlgFocusCombo(this, IDC_STXT_TO);
        return;
    }
    if (text[0]) {
        srcTextHistory().AddHead(text);
        srcTextHistory().FillComboItem(m_hWnd, IDC_STXT_TO);
    }
    g_choice = addressMode ? 1 : 2;
    EndDialog(IDOK);
}

void CSrcTextDlg::OnCancel() {
    EndDialog(IDCANCEL);
}

// Returns 0 on OK and -1 otherwise. A record without a given text first receives a default one.
int srcRunTextDlg(HWND parent, srcPosRec* rec) {
    if (!rec->textGiven) srcDefaultPosText(rec);
    CSrcTextDlg dlg(CWnd::FromHandle(parent), rec);
    return dlg.DoModal() == IDOK ? 0 : -1;
}

// View > Move...: the SourceText dialog on the view's selection.
void CSrView::OnMoveCmd() {
    srcPosRec rec{};
    const HWND grid = Grid(IDC_SRC_TEXT);
    const bool edit =
        grid && SendMessageA(grid, VCM_GETSELTEXT, SRC_SEL_MAX + 1, reinterpret_cast<LPARAM>(rec.text)) >= 0;
    // An empty selection counts as no text, so the dialog offers its history or default instead.
    rec.textGiven = edit && rec.text[0] ? 1 : 0;
    if (srcRunTextDlg(m_hWnd, &rec) != 0) return;
    char own[SRC_PATH_MAX + 1] = "";
    if (!rec.file[0]) GetFileName(own, 1);
    ShowFile(rec.file[0] ? rec.file : own, rec.line, SRC_SHOW_LINE);
}
