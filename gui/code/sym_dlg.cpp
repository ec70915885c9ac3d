// The Symbol To Address dialog, its history and the "Symbol" section.
#include "sym_dlg.h"

#include "app/app.h"
#include "app/dlgbase.h"
#include "app/globals.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"

#include <mvxcore.h>
#include <viewchar.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

enum : int { E_MISSING = 0xF004, E_BAD_SYMBOL = 0xF008 };
const char kSection[] = "Symbol";

// The radix is kept as the radio button's control id, not as the base; radixKey and radixOfKey
// translate it for the project file.
struct symHistNode {
    std::string text;
    uint16_t radix;
};
// Most recent first; at most SYM_HIST_MAX entries, in step with the combo box.
std::vector<symHistNode> g_hist;
// The radix now chosen. It outlives the dialog and is what symConvert stores with a history entry,
// whereas g_lastRadix changes with a successful conversion and is what Restore goes back to.
uint16_t g_radix = IDC_SYM_HEX;

// The one dialog's state: the last conversion shown since it opened.
CSymToAddrDlg* g_dlg = nullptr;
std::string g_lastText;
uint16_t g_lastRadix = IDC_SYM_HEX;
// Tells a real conversion from the opening text: OnInitDialog puts that text in g_lastText before
// anything is converted, and Restore converts again only when this is set.
bool g_shown = false;

// Relies on the radio ids being consecutive from IDC_SYM_HEX to IDC_SYM_BIN; with no button
// checked the answer is Hex.
uint16_t checkedRadix(HWND dlg) {
    for (int id = IDC_SYM_HEX; id <= IDC_SYM_BIN; ++id)
        if (::IsDlgButtonChecked(dlg, id) == BST_CHECKED) return uint16_t(id);
    return IDC_SYM_HEX;
}

void checkRadix(HWND dlg, uint16_t id) {
    if (id < IDC_SYM_HEX || id > IDC_SYM_BIN) id = IDC_SYM_HEX;
    ::CheckRadioButton(dlg, IDC_SYM_HEX, IDC_SYM_BIN, id);
}

// VALUE in radix ID: Hex with the C prefix (0 stays "0"), the others bare.
std::string radixText(uint32_t value, uint16_t id) {
    char b[40];
    switch (id) {
    case IDC_SYM_DEC:
        std::snprintf(b, sizeof b, "%lu", static_cast<unsigned long>(value));
        break;
    case IDC_SYM_OCT:
        std::snprintf(b, sizeof b, "%lo", static_cast<unsigned long>(value));
        break;
    case IDC_SYM_BIN: {
        int n = 0;
        char digits[33];
        // Digits come out lowest first and are reversed below: 6 gives 0, 1, 1 and then "110".
        // Testing after the first pass makes 0 yield "0", and 32 digits plus the terminator fit
        // both buffers' use.
        do {
            digits[n++] = char('0' + (value & 1));
            value >>= 1;
        } while (value);
        for (int i = 0; i < n; ++i)
            b[i] = digits[n - 1 - i];
        b[n] = 0;
        break;
    }
    default:
        std::snprintf(b, sizeof b, "%#lx", static_cast<unsigned long>(value));
        break;
    }
    return b;
}

const char* radixKey(uint16_t id) {
    switch (id) {
    case IDC_SYM_DEC:
        return "10";
    case IDC_SYM_OCT:
        return "8";
    case IDC_SYM_BIN:
        return "2";
    default:
        return "16";
    }
}

// Inverse of radixKey; an unknown base, including the 0 that strtol gives for text that is no
// number, becomes Hex.
uint16_t radixOfKey(long n) {
    switch (n) {
    case 2:
        return IDC_SYM_BIN;
    case 8:
        return IDC_SYM_OCT;
    case 10:
        return IDC_SYM_DEC;
    default:
        return IDC_SYM_HEX;
    }
}

// S without its trailing blanks (the separator's).
std::string rtrimmed(const std::string& s) {
    const size_t last = s.find_last_not_of(" \t");
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

HWND comboOf(HWND dlg) {
    return ::GetDlgItem(dlg, IDC_SYM_TEXT);
}

} // namespace

// ---- History ----

void symHistAdd(const char* text, int index, uint16_t radix) {
    // INDEX is the entry's place in the combo box, so CB_ERR (-1) means a new text. For a valid
    // index the stored text moves to the front with the new radix and TEXT is not used. The size
    // limit is left to the caller.
    if (index < 0 || index >= int(g_hist.size())) {
        g_hist.insert(g_hist.begin(), symHistNode{text ? text : "", radix});
        return;
    }
    symHistNode n = g_hist[size_t(index)];
    n.radix = radix;
    g_hist.erase(g_hist.begin() + index);
    g_hist.insert(g_hist.begin(), n);
}

// Adds at the old end, so loading entries in file order keeps the most recent first.
void symHistAppend(const char* text, uint16_t radix) {
    g_hist.push_back(symHistNode{text ? text : "", radix});
}

void symHistDropLast() {
    if (!g_hist.empty()) g_hist.pop_back();
}

void symHistClear() {
    g_hist.clear();
    g_radix = IDC_SYM_HEX;
}

uint16_t symHistRadixAt(int index) {
    if (g_hist.empty()) return 0;
    // An index outside the list, such as -1 for no selection, takes the oldest entry's radix; only
    // an empty history gives 0, which is no radio id.
    if (index < 0 || index >= int(g_hist.size())) return g_hist.back().radix;
    return g_hist[size_t(index)].radix;
}

int symHistCount() {
    return int(g_hist.size());
}

std::string symHistTextAt(int index) {
    return index >= 0 && index < int(g_hist.size()) ? g_hist[size_t(index)].text : std::string();
}

void symSetRadix(uint16_t id) {
    g_radix = id;
}

uint16_t symGetRadix() {
    return g_radix;
}

// ---- Conversion ----

int symConvert(HWND dlg, int report) {
    AdrEntry e{};
    const int kind = adrParseDlgItem(dlg, IDC_SYM_TEXT, &e);
    if (kind == ADR_EMPTY || kind == ADR_BAD) {
        if (report) {
            ::MessageBeep(0);
            msgError(dlg, kind == ADR_EMPTY ? E_MISSING : E_BAD_SYMBOL, 0);
        }
        ::SetFocus(comboOf(dlg));
        return 0;
    }
    const uint16_t radix = checkedRadix(dlg);
    const uint32_t value = e.address;
    std::string shown;
    if (CmnIsBitaddr()) {
        // A bit address carries the byte address in the low 16 bits and the bit number in bits 16
        // to 18: 0x00031234 in Hex shows as "0x1234.3".
        shown = radixText(value & 0xFFFF, radix) + "." + std::to_string((value >> 16) & 7);
    } else {
        shown = radixText(value, radix);
    }
    g_lastRadix = radix;
    ::SetDlgItemTextA(dlg, IDC_SYM_RESULT, shown.c_str());
    char text[SYM_TEXT_MAX + 1] = "";
    ::GetWindowTextA(comboOf(dlg), text, sizeof text);
    g_lastText = text;
    g_shown = true;

    const HWND combo = comboOf(dlg);
    // The index found here is used for the combo and g_hist alike, so both must hold the same
    // entries in the same order; every insertion and removal below is done on both.
    const auto match =
        int(::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text)));
    if (match >= 0) ::SendMessageA(combo, CB_DELETESTRING, WPARAM(match), 0);
    ::SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text));
    symHistAdd(text, match, g_radix);
    if (::SendMessageA(combo, CB_GETCOUNT, 0, 0) > SYM_HIST_MAX) {
        // Only one entry can be in excess, as each call adds at most one; in the combo it sits at
        // index SYM_HIST_MAX.
        symHistDropLast();
        ::SendMessageA(combo, CB_DELETESTRING, SYM_HIST_MAX, 0);
    }
    ::SetWindowTextA(combo, text);
    return 0;
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CSymToAddrDlg, CCodeDlgBase)
ON_BN_CLICKED(IDC_SYM_RESTORE, OnRestore)
ON_COMMAND_RANGE(IDC_SYM_HEX, IDC_SYM_BIN, OnRadix)
ON_CBN_EDITCHANGE(IDC_SYM_TEXT, OnTextEdited)
ON_CBN_SELCHANGE(IDC_SYM_TEXT, OnTextChosen)
ON_MESSAGE(VCN_DRAGQUERY, OnDragQuery)
ON_MESSAGE(VCN_DROP, OnDrop)
END_MESSAGE_MAP()

CSymToAddrDlg::CSymToAddrDlg(const char* text)
    : m_text(text ? text : ""), m_hasText(text != nullptr) {
    m_dlgNumber = SYM_DLG_NUMBER;
    m_helpId = SYM_HELP_CONTEXT;
}

CSymToAddrDlg::~CSymToAddrDlg() {
    if (g_dlg == this) g_dlg = nullptr;
}

BOOL CSymToAddrDlg::Create(CWnd* parent) {
    return CModelessDlgBase::Create(UINT(IDD), parent);
}

BOOL CSymToAddrDlg::OnInitDialog() {
    g_dlg = this;
    // The base is initialised before the controls are used.
    CModelessDlgBase::OnInitDialog();
    const HWND combo = comboOf(m_hWnd);
    ::SendMessageA(combo, CB_LIMITTEXT, SYM_TEXT_MAX, 0);
    g_lastText.clear();
    g_shown = false;
    std::string text;
    // A given text wins even when it is empty; only a null one falls back to the latest history
    // entry and its radix. With a given text g_radix stays as it was.
    if (m_hasText) {
        text = m_text;
        g_lastText = text;
    } else if (!g_hist.empty()) {
        text = g_hist.front().text;
        g_lastText = text;
        g_radix = g_hist.front().radix;
    }
    ::SetDlgItemTextA(m_hWnd, IDC_SYM_RESULT, "");
    g_lastRadix = g_radix;
    checkRadix(m_hWnd, g_radix);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const symHistNode& n : g_hist)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.text.c_str()));
    ::SetWindowTextA(combo, text.c_str());
    // Must follow the filling of the combo, because the conversion reorders combo and history by a
    // shared index. A text that does not convert is left in the field without a message.
    if (m_hasText) symConvert(m_hWnd, 0);
    selectText();
    // FALSE keeps the dialog manager from moving the focus that selectText has just set.
    return FALSE;
}

void CSymToAddrDlg::selectText() {
    dlgFocusCombo(this, IDC_SYM_TEXT);
}

void CSymToAddrDlg::OnOK() {
    // A filled result means the text is already converted, so OK closes. Otherwise it converts and
    // stays open; since editing or choosing a text empties the result, the next OK converts again.
    if (::GetWindowTextLengthA(::GetDlgItem(m_hWnd, IDC_SYM_RESULT)) > 0) {
        CloseDialog();
        return;
    }
    symConvert(m_hWnd, 1);
    selectText();
}

void CSymToAddrDlg::OnCancel() {
    CloseDialog();
}

void CSymToAddrDlg::OnRestore() {
    ::SetWindowTextA(comboOf(m_hWnd), g_lastText.c_str());
    checkRadix(m_hWnd, g_lastRadix);
    g_radix = g_lastRadix;
    if (g_shown && !g_lastText.empty()) symConvert(m_hWnd, 1);
    selectText();
}

void CSymToAddrDlg::OnRadix(UINT id) {
    g_radix = uint16_t(id);
    checkRadix(m_hWnd, g_radix);
    // A result on display is redone in the new radix; with none, the choice just waits for the
    // next conversion.
    if (::GetWindowTextLengthA(::GetDlgItem(m_hWnd, IDC_SYM_RESULT)) > 0) symConvert(m_hWnd, 1);
}

void CSymToAddrDlg::OnTextEdited() {
    ::SetDlgItemTextA(m_hWnd, IDC_SYM_RESULT, "");
}

void CSymToAddrDlg::OnTextChosen() {
    ::SetDlgItemTextA(m_hWnd, IDC_SYM_RESULT, "");
    const auto sel = int(::SendMessageA(comboOf(m_hWnd), CB_GETCURSEL, 0, 0));
    uint16_t r = symHistRadixAt(sel);
    // Catches the 0 of an empty history.
    if (r < IDC_SYM_HEX || r > IDC_SYM_BIN) r = IDC_SYM_HEX;
    g_radix = r;
    checkRadix(m_hWnd, r);
}

LRESULT CSymToAddrDlg::OnDragQuery(WPARAM, LPARAM lp) {
    if (lp) reinterpret_cast<VcDropQuery*>(lp)->accept = 1;
    return 0;
}

LRESULT CSymToAddrDlg::OnDrop(WPARAM, LPARAM lp) {
    const auto* rec = reinterpret_cast<const VcDragRecord*>(lp);
    if (!rec) return 0;
    std::string text;
    // With bit 0 of the kind set the drop is a source position, written as "file#line": source
    // "main.c" and value 42 give "main.c#42".
    if (rec->kind & 1)
        text = std::string(rec->source) + "#" + std::to_string(unsigned(rec->value));
    else
        text = rec->text;
    ::SetWindowTextA(comboOf(m_hWnd), text.c_str());
    symConvert(m_hWnd, 1);
    return 0;
}

void CSymToAddrDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

CSymToAddrDlg* symGetDlg() {
    return g_dlg && g_dlg->m_hWnd ? g_dlg : nullptr;
}

void symOpenDlg(HWND, const char* text) {
    // An open dialog is just shown and raised, and TEXT is ignored; it matters only when a new one
    // is created.
    CSymToAddrDlg* dlg = symGetDlg();
    if (!dlg) {
        dlg = new CSymToAddrDlg(text);
        if (!dlg->Create(CWnd::FromHandle(appMainWnd()))) {
            if (g_dlg == dlg) g_dlg = nullptr;
            delete dlg;
            return;
        }
    }
    dlg->ShowWindow(SW_SHOWNORMAL);
    ::SetWindowPos(dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- The "Symbol" section ----

int symSaveProject(prjKeyCtx* ctx) {
    if (!ctx) return -1;
    // A null key name deletes the whole section, so entries of a longer, earlier history do not
    // survive behind the new ones.
    WritePrivateProfileStringA(kSection, nullptr, nullptr, ctx->path);
    for (int n = 1; n <= SYM_HIST_MAX && n <= int(g_hist.size()); ++n) {
        const symHistNode& e = g_hist[size_t(n - 1)];
        const std::string key = "Data" + std::to_string(n);
        // For example "main , 16". A failed write ends the save with -1 and leaves the entries
        // written so far.
        const std::string value = e.text + " , " + radixKey(e.radix);
        if (!WritePrivateProfileStringA(kSection, key.c_str(), value.c_str(), ctx->path)) return -1;
    }
    return 0;
}

// "TEXT , RADIX": the radix follows the last comma; a value without one is
// a Hex entry of the whole text.
int symLoadProject(prjKeyCtx* ctx) {
    // Done even without a context, so the previous project's history never carries over.
    symHistClear();
    if (!ctx) return 0;
    for (int n = 1; n <= SYM_HIST_MAX; ++n) {
        char value[2057] = "";
        const std::string key = "Data" + std::to_string(n);
        GetPrivateProfileStringA(kSection, key.c_str(), "", value, sizeof value, ctx->path);
        // Keys are numbered without gaps, so the first missing or empty one ends the list.
        if (!value[0]) break;
        const std::string v = value;
        // The last comma is the separator, so a text may hold commas itself: "a,b , 10" gives
        // "a,b" in decimal.
        const size_t comma = v.rfind(',');
        std::string text = v;
        uint16_t radix = IDC_SYM_HEX;
        if (comma != std::string::npos) {
            text = v.substr(0, comma);
            radix = radixOfKey(std::strtol(v.c_str() + comma + 1, nullptr, 10));
        }
        text = rtrimmed(text);
        if (text.empty()) continue;
        symHistAppend(text.c_str(), radix);
    }
    return 0;
}
