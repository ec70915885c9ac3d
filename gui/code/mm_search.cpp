// The Memory Search dialog, its settings, the pattern parser and the search.
#include "mm_search.h"

#include "mm_cells.h"
#include "mm_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "util/envstore.h"

#include <bnk_rules.h>
#include <mvxcore.h>
#include <viewchar.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Besides being shown as messages, these are what the parsers and range checks return, with 0 for
// success. E_FOUND is the exception: it is MemSrch's result for a hit.
enum : int {
    E_NO_MEMORY = 0xF000,
    E_NOT_FOUND = 0xF001,
    E_EXCEEDED = 0xF003,
    E_MISSING = 0xF004,
    E_BAD_NUMBER = 0xF006,
    E_START_AFTER_END = 0xF007,
    E_TOO_MANY = 0xF502,
    E_BAD_ADDRESS = 0xA001,
    E_NOT_MAPPED = 0x3000,
    E_FOUND = 0x3001,
    E_NOT_LINEAR_START = 0x3002,
    E_NOT_LINEAR_END = 0x3003,
    E_BANKS = 0x3004,
    E_BAD_CONDITION = 0x3005,
};

// Created on first use by mmGetSearchSettings. A pointer to it dangles once mmFreeSearchSettings
// has run, which loading a project does too.
mmSearchSettings* g_settings = nullptr;
CMemSearchDlg* g_dlg = nullptr;
// Apart from the reset in OnInitDialog, changes go through mmSearchState, which keeps the dialog's
// controls in step.
int g_state = MMS_IDLE;

// The last hit shown: a caret still on it means "the hit is selected".
struct {
    HWND grid{};
    uint32_t first = 0, last = 0;
    int32_t lastRow = -1;
    // Exclusive end column, as it is compared with the caret's selEnd.
    uint16_t lastCol = 0;
} g_hit;

// The memset must come first. It also gives the start address 0 and makes the texts and the
// history empty.
void defaults(mmSearchSettings* s) {
    std::memset(s, 0, sizeof *s);
    s->flags = MMS_BINARY | MMS_DOWN;
    s->end = bnkGetMaxAddrB();
    s->unit = MMS_UNIT_BYTE;
}

// Any other unit value, such as the 0xFFFF that a project load can leave, counts as one byte.
int unitBytes(uint32_t unit) {
    return unit == MMS_UNIT_WORD ? 2 : unit == MMS_UNIT_DWORD ? 4 : 1;
}

// Strips spaces but not tabs. Null and all-space input both give an empty string.
std::string trimmed(const char* text) {
    std::string t = text ? text : "";
    const size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    const size_t b = t.find_last_not_of(' ');
    return t.substr(a, b - a + 1);
}

// KIND and MODE are zeroed first, so a caller can test them even when there is no frame.
CMdiWndBase* activeChild(int* kind, int* mode) {
    CMvFrmCore* core = frmCore();
    *kind = *mode = 0;
    return core ? core->GetActiveChild(kind, mode) : nullptr;
}

bool activeIsMemory(int* mode = nullptr) {
    int kind = 0, m = 0;
    CMdiWndBase* child = activeChild(&kind, &m);
    if (mode) *mode = m;
    return child && kind == MDI_KIND_MEMORY;
}

HWND item(int id) {
    return g_dlg && g_dlg->m_hWnd ? ::GetDlgItem(g_dlg->m_hWnd, id) : HWND();
}

// Selects the whole text, so that typing replaces the rejected input. Does nothing while no dialog
// is open.
void focusItem(int id, bool combo) {
    const HWND h = item(id);
    if (!h) return;
    ::SetFocus(h);
    if (combo) ::SendMessageA(h, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    else ::SendMessageA(h, EM_SETSEL, 0, -1);
}

// The grid whose caret the search starts from: the view's remembered one.
int caretGridId(CMmView* view) {
    const int id = view->FocusGrid();
    // A remembered ASCII grid that is now hidden falls back to the data grid.
    return id == IDC_MM_ASCII && view->AsciiShown() ? IDC_MM_ASCII : IDC_MM_DATA;
}

// The byte of the caret at ROW, COLUMN: the unit's byte under the digit,
// the leftmost digits being the unit's highest byte in Hex and Bin.
uint32_t cellAddr(bool ascii, int row, int column, uint16_t format) {
    if (column < 0) column = 0;
    // A row holds 16 bytes, so row 3, column 5 is address 0x35. Columns past the text count as the
    // row's last byte.
    if (ascii) return uint32_t(row) * 16 + uint32_t(column >= 16 ? 15 : column);
    const int w = mmUnitDigits(format).width;
    int off = std::min(mmCellByteOffset(column, format), 15);
    const int ub = mmUnitBytes(format);
    const int radix = format & MMF_RADIX;
    // The unit size is 2 or 4 here, so XOR with size - 1 mirrors the offset inside its unit: in a
    // word 0 becomes 1, in a double word 0 becomes 3 and 1 becomes 2.
    if (ub > 1 && (radix == MMF_HEX || radix == MMF_BIN)) {
        off ^= ub - 1;
    } else if (ub == 4) {
        // Dec and Oct: past the cell's first quarter is its last byte.
        int start = 0, last = 0;
        // Measures from the first column of the whole unit. With a width of 10, w / 4 is 2:
        // columns 0 to 2 of the cell keep the offset, and column 3 onwards moves it to byte 3 of
        // the unit.
        mmCellColumns(uint32_t(off - off % 4), format, start, last);
        if (column - start > w / 4) off = off - off % 4 + 3;
    }
    return uint32_t(row) * 16 + uint32_t(off);
}

// The columns of ADDRESS's byte in the grid: [*from, *to).
void hitColumns(bool ascii, uint32_t address, uint16_t format, int* from, int* to) {
    // One column per byte, with no unit or radix to consider.
    if (ascii) {
        *from = int(address % 16);
        *to = *from + 1;
        return;
    }
    int start = 0, last = 0;
    mmCellColumns(address, format, start, last);
    const int ub = mmUnitBytes(format);
    const int radix = format & MMF_RADIX;
    // Reverse of the mirroring in cellAddr. For a Hex word in columns 10 to 14, each byte has 2
    // digits: the even address gets columns 12 to 14, the odd one 10 to 12. In Dec and Oct the
    // digits can't be divided among bytes, so each byte yields the whole cell.
    if (ub > 1 && (radix == MMF_HEX || radix == MMF_BIN)) {
        const int per = (last - start) / ub;
        const int b = int(address % uint32_t(ub));
        start += (ub - 1 - b) * per;
        last = start + per;
    }
    *from = start;
    *to = last;
}

// Marks FIRST..LAST in one grid and records it in g_hit. A later call for another grid replaces
// that record, so the order of calls matters.
void showHitIn(HWND grid, bool ascii, uint32_t first, uint32_t last, uint16_t format) {
    int f0 = 0, f1 = 0, l0 = 0, l1 = 0;
    hitColumns(ascii, first, format, &f0, &f1);
    hitColumns(ascii, last, format, &l0, &l1);
    VcSearch s{};
    s.foundFirstRow = int32_t(first / 16);
    s.foundLastRow = int32_t(last / 16);
    s.foundFirstCol = f0;
    s.foundLastCol = l1;
    // In one row a later byte may stand to the left (a reversed unit).
    if (s.foundFirstRow == s.foundLastRow && f0 >= l1) {
        // Example: a Hex word cell in columns 0 to 4 with both bytes found. The first byte is at 2
        // to 4 and the last at 0 to 2, so the ends are swapped to give 0 to 4.
        s.foundFirstCol = l0;
        s.foundLastCol = f1;
    }
    ::SendMessageA(grid, VCM_SHOWRANGE, 0, reinterpret_cast<LPARAM>(&s));
    g_hit.grid = grid;
    g_hit.first = first;
    g_hit.last = last;
    g_hit.lastRow = s.foundLastRow;
    g_hit.lastCol = uint16_t(s.foundLastCol);
}

// Compares the pointer without dereferencing it, so it may be asked about a view that has already
// been destroyed.
bool liveView(const CMmView* view) {
    for (int i = 0; i < mmViewCount(); ++i)
        if (mmViewAt(i) == view) return true;
    return false;
}

// Shows CODE, then puts the focus on the field to correct. Code 0 is silent.
void report(HWND owner, int code, bool down) {
    if (!code) return;
    if (code == E_NOT_FOUND) {
        char quoted[MMS_TEXT + 2] = "";
        std::snprintf(quoted, sizeof quoted, "\"%s\"", g_settings ? g_settings->findWhat : "");
        msgReportEx(owner, code, quoted, nullptr, 0);
        focusItem(IDC_MMS_TEXT, true);
        return;
    }
    msgError(owner, code, 0);
    // The caret lay beyond the limit in the search direction: the end address when going down, the
    // start address when going up.
    if (code == E_EXCEEDED) focusItem(down ? IDC_MMS_END : IDC_MMS_START, false);
}

} // namespace

// ---- Settings ----

mmSearchSettings* mmGetSearchSettings() {
    // Stays null when memory runs out, so callers must test the result.
    if (!g_settings) {
        g_settings = new (std::nothrow) mmSearchSettings;
        if (g_settings) defaults(g_settings);
    }
    return g_settings;
}

// Releases nothing: the settings persist between searches until mmFreeSearchSettings.
void mmReleaseSearchSettings() {}

void mmFreeSearchSettings() {
    delete g_settings;
    // Nulling the pointer makes the next mmGetSearchSettings start again from the defaults.
    g_settings = nullptr;
}

// Moves TEXT to the front without duplicates. With A, B, C stored, adding C gives C, A, B, and
// adding D gives D, A, B, C. When the list is full, the oldest entry drops out. TEXT must not
// point into the history, because the entries shift before it is copied.
void mmSearchHistAdd(mmSearchSettings* s, const char* text) {
    int stop = 0;
    while (stop < MMS_HISTORY - 1 && s->history[stop][0] && std::strcmp(s->history[stop], text) != 0)
        ++stop;
    for (int i = stop; i > 0; --i)
        std::memcpy(s->history[i], s->history[i - 1], MMS_TEXT);
    std::snprintf(s->history[0], MMS_TEXT, "%s", text);
}

// ---- Parsing ----

const char* mmParseValue(const char* text, uint32_t* value) {
    // Reads one number and returns the position of the next one, or null on bad input, in which
    // case VALUE is untouched.
    if (!text) return nullptr;
    while (*text == ' ')
        ++text;
    const char* end = text;
    while (*end && *end != ' ')
        ++end;
    if (end == text) return nullptr;
    int base = 16;
    const char* digitsEnd = end;
    // The last character picks the radix, with hexadecimal as the default: "10" is 16, "10T" is
    // 10, "17Q" is 15 and "101Y" is 5. B and D are hexadecimal digits and not suffixes, so "1B" is
    // 27.
    switch (end[-1]) {
    case 'H': case 'h': base = 16; --digitsEnd; break;
    case 'Q': case 'q': base = 8; --digitsEnd; break;
    case 'T': case 't': base = 10; --digitsEnd; break;
    case 'Y': case 'y': base = 2; --digitsEnd; break;
    default: break;
    }
    // Only digits of the radix (no sign, no prefix), read to the suffix.
    if (digitsEnd == text || !std::isxdigit(static_cast<unsigned char>(*text))) return nullptr;
    // The copy ends before the suffix, so strtoull must consume all of it. "18Q" fails because 8
    // is no octal digit.
    const std::string number(text, digitsEnd);
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* stop = nullptr;
    const unsigned long long v = std::strtoull(number.c_str(), &stop, base);
    if (errno == ERANGE || !stop || *stop || v > 0xFFFFFFFFull) return nullptr;
    *value = uint32_t(v);
    // Skipping trailing spaces lets the caller recognise the end of the text by its terminator.
    while (*end == ' ')
        ++end;
    return end;
}

uint32_t mmUnitMax(uint32_t unit) {
    return unit == MMS_UNIT_WORD ? 0xFFFFu : unit == MMS_UNIT_DWORD ? 0xFFFFFFFFu : 0xFFu;
}

// Turns a list of numbers into the bytes to search for. COUNT and BYTES may be null to check the
// syntax alone. Otherwise BYTES needs room for 16 units, up to 64 bytes, and may be partly filled
// when an error is returned.
int mmParsePattern(const char* text, int* count, uint8_t* bytes, uint32_t unit) {
    if (!text || !text[0]) return E_MISSING;
    const int ub = unitBytes(unit);
    const char* p = text;
    int n = 0, tokens = 0;
    while (tokens < 16 && *p) {
        uint32_t v = 0;
        p = mmParseValue(p, &v);
        if (!p || v > mmUnitMax(unit)) return E_BAD_CONDITION;
        // Lowest byte first, as the units lie in memory: with words, "1234 5" becomes 34 12 05 00
        // and the count is 4.
        for (int b = 0; b < ub; ++b, ++n)
            if (bytes) bytes[n] = uint8_t(v >> (8 * b));
        ++tokens;
    }
    // Sixteen values were read and text remains.
    if (*p) return E_TOO_MANY;
    if (count) *count = n;
    return 0;
}

int mmParseAddrText(const char* text, uint32_t* address) {
    std::string t = trimmed(text);
    // Empty text counts as success and leaves ADDRESS alone, so the caller must put the default
    // there beforehand.
    if (t.empty()) return 0;
    char buf[ADR_TEXTMAX + 1] = "";
    std::snprintf(buf, sizeof buf, "%s", t.c_str());
    uint32_t a = 0;
    if (adrParseExpr(buf, &a, 0) < 0) return E_BAD_ADDRESS;
    if (a > bnkGetMaxAddrB()) return E_NOT_MAPPED;
    *address = a;
    return 0;
}

// ---- The search ----

int mmSearchState(int state) {
    // Returns the previous state. A negative STATE only queries it.
    const int before = g_state;
    if (state < 0) return before;
    // This interrupt is what makes the running MemSrch return early. A second Stop finds the state
    // already at MMS_STOPPING and does not raise it again.
    if (state == MMS_STOPPING && g_state == MMS_SEARCHING) CmnSetInterrupt();
    // With no search running, nothing would bring the state back from MMS_STOPPING to idle.
    if (state == MMS_STOPPING && g_state == MMS_IDLE) return before;
    g_state = state;
    mmSetSearchControls(state);
    return before;
}

// Narrows START..END to the part ahead of the caret in the search direction. Returns 0, or a code
// when nothing is left to search.
int mmSearchRange(CMmView* view, bool down, bool scanWhole, uint32_t* start, uint32_t* end) {
    if (!view) return E_NOT_FOUND;
    const int id = caretGridId(view);
    const HWND grid = view->Grid(id);
    if (!grid) return E_NOT_FOUND;
    const bool ascii = id == IDC_MM_ASCII;
    const uint16_t format = view->Format();
    VcCaretCell c{-1, 0, 0};
    // Without a usable caret the search starts at the first visible row.
    if (::SendMessageA(grid, VCM_GETCARET, 0, reinterpret_cast<LPARAM>(&c)) != 0 || c.row < 0)
        c = VcCaretCell{int32_t(::SendMessageA(grid, VCM_GETTOPROW, 0, 0)), 0, 0};
    uint32_t pos = 0;
    bool selection = false;
    // The caret knows one row only, so for a hit over several rows the addresses come from g_hit.
    // This holds as long as the caret still stands where the hit ended.
    if (g_hit.grid == grid && c.row == g_hit.lastRow && c.selEnd == g_hit.lastCol &&
        c.selStart != c.selEnd) {
        // The hit shown last, perhaps over several rows.
        selection = true;
        pos = down ? g_hit.last : g_hit.first;
    } else if (c.selStart != c.selEnd) {
        selection = true;
        // The selection may have been made from right to left. The end column is exclusive, hence
        // the - 1.
        const int from = std::min(c.selStart, c.selEnd), to = std::max(c.selStart, c.selEnd) - 1;
        const uint32_t a = cellAddr(ascii, c.row, from, format);
        const uint32_t b = cellAddr(ascii, c.row, to, format);
        bool later = down;
        const int radix = format & MMF_RADIX;
        // For multi-byte Dec and Oct units the choice of end is flipped. With A at 0x20 and B at
        // 0x23, a search down goes on from 0x21 and a search up from 0x22.
        if (!ascii && mmUnitBytes(format) > 1 && (radix == MMF_DEC || radix == MMF_OCT))
            later = !later;
        pos = later ? std::max(a, b) : std::min(a, b);
    } else {
        pos = cellAddr(ascii, c.row, c.selStart, format);
    }
    if (!scanWhole && ((down && pos > *end) || (!down && pos < *start))) return E_EXCEEDED;
    // A scan of the whole range ignores the caret and leaves both limits as they are.
    if (scanWhole) return 0;
    // A selection is stepped past, so that repeating a search does not find the same hit again. A
    // bare caret's own byte is still included.
    if (selection) {
        if (down) {
            // One more would wrap round to address 0.
            if (pos == 0xFFFFFFFFu) return E_NOT_FOUND;
            ++pos;
        } else {
            if (pos == 0) return E_NOT_FOUND;
            --pos;
        }
    }
    // The caret can shrink the range but not extend it. For 0x100..0x1FF going down, a caret at
    // 0x180 gives 0x180..0x1FF, while one at 0x50 changes nothing.
    if (down) {
        if (pos > *end) return E_NOT_FOUND;
        if (pos > *start) *start = pos;
    } else {
        if (pos < *start) return E_NOT_FOUND;
        if (pos < *end) *end = pos;
    }
    return 0;
}

// The caret's grid comes last, so g_hit ends up describing the grid from which the next search
// starts.
void mmSearchShowHit(CMmView* view, uint32_t first, uint32_t last) {
    const int id = caretGridId(view);
    const int other = id == IDC_MM_ASCII ? IDC_MM_DATA : IDC_MM_ASCII;
    if (other == IDC_MM_DATA || view->AsciiShown())
        if (HWND g = view->Grid(other))
            showHitIn(g, other == IDC_MM_ASCII, first, last, view->Format());
    if (HWND g = view->Grid(id)) showHitIn(g, id == IDC_MM_ASCII, first, last, view->Format());
}

// DIRECTION 1 searches down, 0 uses the stored direction, and other values search up. Once MemSrch
// has run the result is 0, whether or not there was a hit.
int mmDoSearch(CMmView* view, int direction, mmSearchSettings* s) {
    uint8_t bytes[MMS_PATTERN_MAX + MMS_TEXT] = {};
    int length = 0;
    if (s->flags & MMS_BINARY) {
        if (mmParsePattern(s->findWhat, &length, bytes, s->unit) != 0) return E_BAD_NUMBER;
    } else {
        // Text is searched for as its plain characters, without the terminator.
        length = int(std::strlen(s->findWhat));
        std::memcpy(bytes, s->findWhat, size_t(length));
    }
    if (length <= 0) return E_MISSING;
    const bool down = direction == 1 || (direction == 0 && (s->flags & MMS_DOWN));
    uint32_t start = s->start, end = s->end;
    const HWND owner = g_dlg && g_dlg->m_hWnd ? g_dlg->m_hWnd : view->m_hWnd;
    if (const int rc = mmSearchRange(view, down, (s->flags & MMS_SCAN) != 0, &start, &end)) {
        report(owner, rc, down);
        // The whole-range scan applies to one search, so the flag is dropped on failure here as
        // well as at the end.
        s->flags &= uint16_t(~MMS_SCAN);
        return rc;
    }
    // Must precede MemSrch: it enables the Stop button, and a stop request raises the interrupt
    // only in this state.
    mmSearchState(MMS_SEARCHING);
    const ErrCode rc = MemSrch(&start, &end, down ? 1 : 2, uint16_t(length), bytes);
    // Read before the state returns to idle, which would erase the stop request.
    const bool stopped = mmSearchState(-1) == MMS_STOPPING;
    // The search pumps messages: its window may have closed meanwhile.
    const bool alive = liveView(view);
    if (alive && rc == E_FOUND) {
        // MemSrch reports the hit through its limits: START going down, END going up. Either is
        // the hit's first byte, so 4 bytes at 0x100 end at 0x103.
        const uint32_t at = down ? start : end;
        mmSearchShowHit(view, at, at + uint32_t(length) - 1);
    } else if (alive && !stopped) {
        // The dialog may have closed during the search. The view is known to be alive here, so its
        // window can own the message instead.
        report(::IsWindow(owner) ? owner : view->m_hWnd, rc == 0 ? E_NOT_FOUND : int(rc), down);
    }
    // Clears the interrupt a Stop may have raised, so that it does not linger after this search.
    CmnResetInterrupt();
    mmSearchState(MMS_IDLE);
    s->flags &= uint16_t(~MMS_SCAN);
    return 0;
}

void mmSearchNext(CMmView* view, int direction) {
    if (g_state != MMS_IDLE) return; // one search at a time
    mmSearchSettings* s = mmGetSearchSettings();
    if (!s) {
        msgError(view ? view->m_hWnd : HWND(), E_NO_MEMORY, 0);
        return;
    }
    if (s->findWhat[0]) {
        if (view) mmDoSearch(view, direction, s);
    } else {
        // With nothing to search for yet, the requested direction is stored first, because the
        // dialog sets its Up and Down buttons from the settings.
        if (direction == 2) s->flags &= uint16_t(~MMS_DOWN);
        else s->flags |= MMS_DOWN;
        mmOpenSearchDlg(view);
    }
    mmReleaseSearchSettings();
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CMemSearchDlg, CCodeDlgBase)
ON_BN_CLICKED(IDC_MMS_SETFIND, OnSetFind)
ON_BN_CLICKED(IDC_MMS_STOP, OnStop)
ON_CBN_EDITCHANGE(IDC_MMS_TEXT, OnTextEdited)
ON_CBN_SELCHANGE(IDC_MMS_TEXT, OnTextChosen)
ON_MESSAGE(WM_FR_BEFORERUN, OnRunNote)
ON_MESSAGE(WM_FR_AFTERSTOP, OnRunNote)
END_MESSAGE_MAP()

CMemSearchDlg::CMemSearchDlg() {
    m_dlgNumber = MMS_DLG_NUMBER;
    m_helpId = MMS_HELP_CONTEXT;
}

CMemSearchDlg::~CMemSearchDlg() {
    if (g_dlg == this) g_dlg = nullptr;
}

CMmView* CMemSearchDlg::View() const {
    CMmView* v = static_cast<CMmView*>(m_param);
    // The dialog is modeless and can outlive the view it was opened for.
    return liveView(v) ? v : nullptr;
}

BOOL CMemSearchDlg::OnInitDialog() {
    // Needed before mmSetSearchControls below, which finds the dialog through this pointer.
    g_dlg = this;
    CModelessDlgBase::OnInitDialog();
    mmSearchSettings* s = mmGetSearchSettings();
    if (!s) return TRUE;
    CMmView* view = View();
    const bool ascii = view && caretGridId(view) == IDC_MM_ASCII;
    char proposal[MMS_TEXT] = "";
    if (view)
        if (HWND g = view->Grid(ascii ? IDC_MM_ASCII : IDC_MM_DATA))
            ::SendMessageA(g, VCM_GETSELTEXT, sizeof proposal, reinterpret_cast<LPARAM>(proposal));
    // Without a selection in the caret's grid, the latest search text is proposed.
    if (!proposal[0]) std::snprintf(proposal, sizeof proposal, "%s", s->history[0]);
    const HWND combo = ::GetDlgItem(m_hWnd, IDC_MMS_TEXT);
    ::SendMessageA(combo, CB_LIMITTEXT, MMS_TYPED, 0);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < MMS_HISTORY && s->history[i][0]; ++i)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->history[i]));
    ::SetWindowTextA(combo, proposal);
    ::CheckDlgButton(m_hWnd, IDC_MMS_SCAN, (s->flags & MMS_SCAN) ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, IDC_MMS_UP, IDC_MMS_DOWN,
                       (s->flags & MMS_DOWN) ? IDC_MMS_DOWN : IDC_MMS_UP);
    // Relies on the control ids and the unit values running in the same order. A unit without a
    // button leaves all three clear, and mmSearchStoreFields then stores bytes.
    for (int id = IDC_MMS_BYTE; id <= IDC_MMS_DWORD; ++id)
        ::CheckDlgButton(m_hWnd, id,
                         uint32_t(MMS_UNIT_BYTE + id - IDC_MMS_BYTE) == s->unit ? BST_CHECKED
                                                                                : BST_UNCHECKED);
    for (int id : {IDC_MMS_START, IDC_MMS_END})
        ::SendDlgItemMessageA(m_hWnd, id, EM_LIMITTEXT, MMS_ADDR_TEXT - 1, 0);
    ::SetDlgItemTextA(m_hWnd, IDC_MMS_START, s->startText);
    ::SetDlgItemTextA(m_hWnd, IDC_MMS_END, s->endText);
    // The box is hidden but still holds the mode: text when the caret is in the ASCII grid,
    // numbers otherwise. It must be set before mmSetSearchControls, which enables the unit buttons
    // by it.
    if (HWND b = ::GetDlgItem(m_hWnd, IDC_MMS_BINARY)) ::ShowWindow(b, SW_HIDE);
    ::CheckDlgButton(m_hWnd, IDC_MMS_BINARY, ascii ? BST_UNCHECKED : BST_CHECKED);
    g_state = MMS_IDLE;
    mmSetSearchControls(MMS_IDLE);
    const BOOL any = proposal[0] != 0;
    // Has to follow mmSetSearchControls, which enables both buttons regardless of the text.
    dlgEnableItem(this, IDOK, any);
    dlgEnableItem(this, IDC_MMS_SETFIND, any);
    dlgFocusCombo(this, IDC_MMS_TEXT);
    mmReleaseSearchSettings();
    // FALSE tells Windows that the focus has already been set.
    return FALSE;
}

void CMemSearchDlg::OnOK() {
    // The fields are stored before the window is checked, so they are kept even if no search can
    // start.
    if (const int rc = mmSearchStoreFields(this)) {
        msgError(m_hWnd, rc, 0);
        return;
    }
    int mode = 0;
    if (!activeIsMemory(&mode) || mode == MDI_MODE_HOLD) return;
    int kind = 0;
    CMdiWndBase* child = activeChild(&kind, &mode);
    // The search runs in the active memory window, which need not be the one that opened the
    // dialog.
    CMmView* view = child ? mmViewOf(child->m_hWnd) : nullptr;
    mmSearchSettings* s = mmGetSearchSettings();
    if (!view || !s) return;
    mmSetButtonStateAll((s->flags & MMS_DOWN) ? 13 : 12);
    mmSearchNext(view, 0);
    mmSetButtonStateAll(14);
}

void CMemSearchDlg::OnSetFind() {
    if (const int rc = mmSearchStoreFields(this)) {
        msgError(m_hWnd, rc, 0);
        return;
    }
    ::PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

void CMemSearchDlg::OnStop() {
    // Only requests the stop. mmDoSearch returns the state to idle once MemSrch has come back.
    mmSearchState(MMS_STOPPING);
}

void CMemSearchDlg::OnCancel() {
    if (g_state != MMS_IDLE) mmSearchState(MMS_STOPPING);
    CloseDialog();
}

void CMemSearchDlg::OnTextEdited() {
    mmSearchUpdateButtons(this);
}

void CMemSearchDlg::OnTextChosen() {
    if (!activeIsMemory()) return;
    // At this notification the edit part does not yet hold the chosen text, so its length can't be
    // tested as mmSearchUpdateButtons does.
    dlgEnableItem(this, IDOK, 1);
    dlgEnableItem(this, IDC_MMS_SETFIND, 1);
}

LRESULT CMemSearchDlg::OnRunNote(WPARAM wp, LPARAM) {
    // Ignored during a search, when mmSetSearchControls governs the buttons.
    if (g_state == MMS_IDLE) RunNote(wp, MDI_KIND_MEMORY, IDC_MMS_SETFIND);
    return 0;
}

void CMemSearchDlg::UpdateFindButtons() {
    mmSearchUpdateButtons(this);
}

int32_t CMemSearchDlg::OnMdiChildActivate(CMDIChildWnd*) {
    if (!cpuIsRunning()) mmSearchUpdateButtons(this);
    return 1;
}

void CMemSearchDlg::PostNcDestroy() {
    if (g_dlg == this) g_dlg = nullptr;
    CModelessDlgBase::PostNcDestroy();
}

void mmOpenSearchDlg(CMmView* view) {
    // There is one dialog at most: an open one is brought to the front and keeps its owner and
    // contents.
    if (g_dlg && g_dlg->m_hWnd) {
        ::InvalidateRect(g_dlg->m_hWnd, nullptr, TRUE);
        g_dlg->ShowWindow(SW_SHOWNORMAL);
        ::SetWindowPos(g_dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    auto* dlg = new CMemSearchDlg();
    dlg->SetOwnerPtr(view);
    if (!dlg->Create(CMemSearchDlg::IDD, CWnd::FromHandle(appMainWnd()))) {
        // OnInitDialog may have registered the dialog before Create failed, so the pointer is
        // cleared before the object goes.
        if (g_dlg == dlg) g_dlg = nullptr;
        delete dlg;
        return;
    }
    dlg->ShowWindow(SW_SHOW);
    ::SetWindowPos(dlg->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

CMemSearchDlg* mmGetSearchDlg() {
    return g_dlg;
}

void mmSearchUpdateButtons(CMemSearchDlg* dlg) {
    if (!dlg || !dlg->m_hWnd || g_state != MMS_IDLE) return;
    const bool text = ::GetWindowTextLengthA(::GetDlgItem(dlg->m_hWnd, IDC_MMS_TEXT)) > 0;
    const bool stopped = !cpuIsRunning();
    // Searching needs an active memory window. Storing the fields does not, so the other button is
    // enabled without one.
    dlgEnableItem(dlg, IDOK, activeIsMemory() && stopped && text);
    dlgEnableItem(dlg, IDC_MMS_SETFIND, stopped && text);
}

void mmSetSearchControls(int state) {
    if (!g_dlg || !g_dlg->m_hWnd) return;
    const HWND w = g_dlg->m_hWnd;
    const bool idle = state == MMS_IDLE;
    const bool binary = ::IsDlgButtonChecked(w, IDC_MMS_BINARY) == BST_CHECKED;
    // Walks the whole span of ids and skips gaps. The unit controls matter to number patterns
    // only, so they stay grey for text.
    for (int id = IDC_MMS_TEXT_LABEL; id <= 115; ++id) {
        const bool unit = id >= IDC_MMS_UNIT_LABEL && id <= IDC_MMS_DWORD;
        if (HWND h = ::GetDlgItem(w, id)) ::EnableWindow(h, idle && (!unit || binary));
    }
    for (int id : {int(IDOK), IDC_MMS_SETFIND, int(IDHELP_BUTTON), int(IDCANCEL)})
        if (HWND h = ::GetDlgItem(w, id)) ::EnableWindow(h, idle);
    if (HWND close = ::GetDlgItem(w, IDCANCEL)) ::ShowWindow(close, idle ? SW_SHOW : SW_HIDE);
    if (HWND stop = ::GetDlgItem(w, IDC_MMS_STOP)) {
        ::EnableWindow(stop, !idle);
        ::ShowWindow(stop, idle ? SW_HIDE : SW_SHOW);
    }
    ::SendMessageA(w, DM_SETDEFID, idle ? IDOK : IDC_MMS_STOP, 0);
    // The control that had the focus has just been disabled, so the keyboard is moved to Stop.
    if (HWND f = ::GetDlgItem(w, idle ? IDOK : IDC_MMS_STOP); f && !idle) ::SetFocus(f);
}

// Checks all fields before writing any setting, so a failure leaves the previous search intact.
// The focus goes to the rejected field and its code is returned.
int mmSearchStoreFields(CMemSearchDlg* dlg) {
    mmSearchSettings* s = mmGetSearchSettings();
    if (!s) return E_NO_MEMORY;
    const HWND w = dlg->m_hWnd;
    uint16_t flags = 0;
    if (::IsDlgButtonChecked(w, IDC_MMS_BINARY) == BST_CHECKED) flags |= MMS_BINARY;
    if (::IsDlgButtonChecked(w, IDC_MMS_SCAN) == BST_CHECKED) flags |= MMS_SCAN;
    if (::IsDlgButtonChecked(w, IDC_MMS_DOWN) == BST_CHECKED) flags |= MMS_DOWN;
    uint32_t unit = MMS_UNIT_BYTE;
    if (::IsDlgButtonChecked(w, IDC_MMS_WORD) == BST_CHECKED) unit = MMS_UNIT_WORD;
    if (::IsDlgButtonChecked(w, IDC_MMS_DWORD) == BST_CHECKED) unit = MMS_UNIT_DWORD;
    char text[MMS_ADDR_TEXT] = "";
    ::GetDlgItemTextA(w, IDC_MMS_TEXT, text, sizeof text);
    if (!text[0]) {
        focusItem(IDC_MMS_TEXT, true);
        return E_BAD_CONDITION;
    }
    if (flags & MMS_BINARY) {
        const int rc = mmParsePattern(text, nullptr, nullptr, unit);
        if (rc) {
            focusItem(IDC_MMS_TEXT, true);
            // A syntax or range error in the pattern is reported as a bad number. The two more
            // specific codes pass through.
            return rc == E_MISSING || rc == E_TOO_MANY ? rc : E_BAD_NUMBER;
        }
    }
    char startText[MMS_ADDR_TEXT] = "", endText[MMS_ADDR_TEXT] = "";
    ::GetDlgItemTextA(w, IDC_MMS_START, startText, sizeof startText);
    ::GetDlgItemTextA(w, IDC_MMS_END, endText, sizeof endText);
    uint32_t start = 0;
    if (int rc = mmParseAddrText(startText, &start)) {
        focusItem(IDC_MMS_START, false);
        return rc;
    }
    if (!bnkIsLinearAddr(start)) {
        focusItem(IDC_MMS_START, false);
        return E_NOT_LINEAR_START;
    }
    // Default for an empty end field, replaced by the end of START's bank. Both must happen before
    // mmParseAddrText, which keeps the value when the text is empty.
    uint32_t end = 0xFFFF;
    bnkGetBankEnd(start, &end);
    if (int rc = mmParseAddrText(endText, &end)) {
        focusItem(IDC_MMS_END, false);
        return rc;
    }
    if (!bnkIsLinearAddr(end)) {
        focusItem(IDC_MMS_END, false);
        return E_NOT_LINEAR_END;
    }
    if (end < start) {
        focusItem(IDC_MMS_START, false);
        return E_START_AFTER_END;
    }
    if (!bnkIsSameBankRange(start, end)) {
        focusItem(IDC_MMS_END, false);
        return E_BANKS;
    }
    std::snprintf(s->findWhat, sizeof s->findWhat, "%s", text);
    s->flags = flags;
    s->unit = unit;
    std::snprintf(s->startText, sizeof s->startText, "%s", startText);
    s->start = start;
    std::snprintf(s->endText, sizeof s->endText, "%s", endText);
    s->end = end;
    mmSearchHistAdd(s, s->findWhat);
    // The reset also empties the edit part, so the text is put back after the list is refilled.
    // The scan box is cleared while its flag stays set for the coming search.
    const HWND combo = ::GetDlgItem(w, IDC_MMS_TEXT);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < MMS_HISTORY && s->history[i][0]; ++i)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->history[i]));
    ::SetWindowTextA(combo, s->findWhat);
    ::CheckDlgButton(w, IDC_MMS_SCAN, BST_UNCHECKED);
    return 0;
}

// ---- Project keys ----

int mmSaveSearchProject(prjKeyCtx* ctx) {
    mmSearchSettings* s = mmGetSearchSettings();
    if (!s) return 0;
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    int rc = envSetSection(&store, "Memory");
    // After the first failure the remaining keys are skipped and that code is returned.
    auto key = [&](const std::string& k, const char* v) {
        if (!rc) rc = envWriteNamedKey(&store, k.c_str(), v);
    };
    // Empty entries are written too, so they overwrite longer lists saved earlier. Loading stops
    // at the first empty one.
    for (int i = 0; i < MMS_HISTORY; ++i)
        key("Data" + std::to_string(i + 1), s->history[i]);
    key("Binary", (s->flags & MMS_BINARY) ? "ON" : "OFF");
    key("Scan", (s->flags & MMS_SCAN) ? "ON" : "OFF");
    key("Direction", (s->flags & MMS_DOWN) ? "DOWN" : "UP");
    key("FindStart", s->startText);
    key("FindEnd", s->endText);
    const char* unit = s->unit == MMS_UNIT_WORD    ? "Word"
                       : s->unit == MMS_UNIT_DWORD ? "Double Word"
                       : s->unit == MMS_UNIT_NIBBLE ? "Nibble"
                                                    : "Byte";
    key("Unit", unit);
    return rc;
}

int mmLoadSearchProject(prjKeyCtx* ctx) {
    // Starts from the defaults, so that keys absent from the project don't keep values of the
    // previous one.
    mmFreeSearchSettings();
    mmSearchSettings* s = mmGetSearchSettings();
    if (!s) return E_NO_MEMORY;
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    envSetSection(&store, "Memory");
    char v[ENV_VALUE_MAX + 1] = "";
    for (int i = 0; i < MMS_HISTORY; ++i) {
        // The buffer is shared by all keys. Clearing it keeps a failed read from passing on the
        // previous value.
        v[0] = 0;
        if (envReadNamedKey(&store, ("Data" + std::to_string(i + 1)).c_str(), v) != 0 || !v[0])
            break;
        std::snprintf(s->history[i], MMS_TEXT, "%s", v);
    }
    std::snprintf(s->findWhat, sizeof s->findWhat, "%s", s->history[0]);
    // A missing key keeps the default. Of the values found, exactly "OFF" clears the bit and
    // others set it.
    auto flag = [&](const char* k, uint16_t bit) {
        v[0] = 0;
        if (envReadNamedKey(&store, k, v) != 0 && !v[0]) return;
        if (std::strcmp(v, "OFF") == 0) s->flags &= uint16_t(~bit);
        else s->flags |= bit;
    };
    flag("Binary", MMS_BINARY);
    flag("Scan", MMS_SCAN);
    v[0] = 0;
    envReadNamedKey(&store, "Direction", v);
    if (std::strcmp(v, "UP") == 0) s->flags &= uint16_t(~MMS_DOWN);
    else if (std::strcmp(v, "DOWN") == 0) s->flags |= MMS_DOWN;
    v[0] = 0;
    envReadNamedKey(&store, "FindStart", v);
    std::snprintf(s->startText, sizeof s->startText, "%s", v);
    // The result is ignored on purpose of the defaults: an empty or invalid text leaves the start
    // at 0.
    mmParseAddrText(s->startText, &s->start);
    v[0] = 0;
    envReadNamedKey(&store, "FindEnd", v);
    std::snprintf(s->endText, sizeof s->endText, "%s", v);
    // Likewise, the end stays at the highest address when the text gives none.
    mmParseAddrText(s->endText, &s->end);
    v[0] = 0;
    if (envReadNamedKey(&store, "Unit", v) == 0 || v[0]) {
        const char* const names[] = {"Nibble", "Byte", "Word", "Double Word"};
        // Remains when the name is unknown, and is then handled as one byte by unitBytes and
        // mmUnitMax. The table must follow the order of the unit values: "Word" at index 2 gives
        // MMS_UNIT_NIBBLE + 2.
        s->unit = 0xFFFF;
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(v, names[i]) == 0) s->unit = uint32_t(MMS_UNIT_NIBBLE + i);
    }
    return 0;
}
