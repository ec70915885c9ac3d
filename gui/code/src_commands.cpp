// The source view's run, break, jump and variable commands, its mark and
// PC column clicks and the data tip.
#include "src_commands.h"

#include "src_break.h"
#include "src_file.h"
#include "src_swbreak.h"
#include "src_tip.h"
#include "src_view.h"

#include "das_frame.h"
#include "mm_frame.h"

#include "app/addon.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "session/kif.h"
#include "session/run.h"
#include "util/nodelist.h"

#include <bnk_rules.h>
#include <brk_dialogs.h>
#include <brk_list.h>
#include <cov_window.h>
#include <dbgopt.h>
#include <evt_cond.h>
#include <evt_dialog.h>
#include <evt_list.h>
#include <extopt.h>
#include <mvxcore.h>
#include <mvxerr.h>
#include <rg_model.h>
#include <tmr_results.h>
#include <va_eval.h>
#include <va_format.h>
#include <va_trim.h>
#include <va_view.h>
#include <res/va_ids.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

enum : int { E_NOT_VARIABLE = 0xF504, E_BAD_PC = 0xF804 };
enum : int { kVarCapacity = 400, kJumpCapacity = 405 };

std::string noBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// Null and empty text do not count as hex. The cast keeps isxdigit defined for characters above
// 0x7F.
bool isHexText(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s)
        if (!std::isxdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

// The address of TEXT as an address expression; false when it is none.
bool parseAddress(const std::string& text, uint32_t* address) {
    // Text longer than ADR_TEXTMAX is cut here. The caller's address is written on success alone,
    // so a preset NO_ADDR survives a failed parse.
    char buf[ADR_TEXTMAX + 1] = "";
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    uint32_t a = 0;
    const int kind = adrParseExpr(buf, &a, 0);
    if (kind == ADR_EMPTY || kind == ADR_BAD) return false;
    *address = a;
    return true;
}

// The first free name "WORD(6)NN" from 01.
std::string freeEventName(const std::string& word) {
    // The stem is cut to six characters to leave room for the number: "counter" gives "counte01",
    // then "counte02" if the first is taken.
    const std::string stem = word.substr(0, 6);
    char name[EVT_NAME_MAX + 8];
    for (int n = 1; n < 100; ++n) {
        std::snprintf(name, sizeof name, "%s%02d", stem.c_str(), n);
        if (!dbEvtFindByName(*dbEvtListHead(), name)) return name;
    }
    // With 01 to 99 all in use the result is empty, and callers must test for that before making
    // an event.
    return "";
}

// The Active watch window's values drawn again (their break marks).
void srcRedrawWatchWnd() {
    if (HWND view = vaWatchView())
        if (HWND values = ::GetDlgItem(view, IDC_VA_VALUE))
            ::SendMessageA(values, VCM_REDRAWALL, 0, 0);
}

void tellEventsChanged() {
    if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_EVTCHANGED, 0, 0);
}

} // namespace

uint32_t srcRunTo(HWND view, uint32_t address) {
    if (address == CSrView::NO_ADDR) {
        msgError(view, int(kSymNoAddress), 0);
        return kSymNoAddress;
    }
    // The frames and the timer dialog hear of the run before it is dispatched, so they can still
    // act on the state before it.
    frmBroadcast(WM_FR_BEFORERUN, ID_RUN_COMEHERE, 0);
    evdlgNotifyTimerDlg(WM_FR_BEFORERUN, 0, 0);
    const uint32_t rc = runDispatch(view, ID_RUN_COMEHERE, address);
    if (rc) {
        msgError(view, int(rc), 0);
        // This one failure is also broadcast to the add-ons, with the code in the last parameter
        // where the first broadcast carried 0.
        if (rc == kSymNoAddress) addonBroadcast(WM_FR_BEFORERUN, ID_RUN_COMEHERE, LPARAM(rc));
    }
    return rc;
}

std::string srcTipValueText(const char* expr, const char* file, uint16_t line) {
    if (!expr || !*expr) return "";
    auto entry = std::make_unique<vaEntryRec>();
    std::memset(entry.get(), 0, sizeof *entry);
    std::snprintf(entry->text, sizeof entry->text, "%s", expr);
    entry->format = 16;
    // The language option picks which syntax is tried first; the other one is the fallback when
    // evaluation fails.
    const uint8_t first = optGetLanguageAsm() ? VA_TRIAL_OTHER : VA_TRIAL_VAR;
    auto rec = std::make_unique<vaValueRec>();
    entry->trial = first;
    ErrCode rc = vaEvaluate(entry.get(), file, line, rec.get(), 0);
    if (rc) {
        // What the failed try kept in the record is released before the same record is filled
        // again.
        vaDropKept(rec.get());
        entry->trial = first == VA_TRIAL_VAR ? VA_TRIAL_OTHER : VA_TRIAL_VAR;
        rc = vaEvaluate(entry.get(), file, line, rec.get(), 0);
    }
    std::string out;
    if (rc == 0) {
        char text[VA_VALUE_MAX * 4] = "";
        // The text has to be formatted before vaDropKept below releases what the record holds.
        vaCellValueText(rec.get(), 16, 0, text);
        out = text;
    }
    vaDropKept(rec.get());
    return out;
}

// ---- CSrView: texts and variables ----

std::string CSrView::SelectedText(int capacity, int32_t* row) const {
    // The buffer has one character more than the capacity and is zero-filled, so a full selection
    // still ends in a zero: 400 gives 401 characters. A capacity below 1 is raised to 1.
    std::string buf(size_t(std::max(capacity, 1)) + 1, '\0');
    const auto r = int32_t(::SendMessageA(Grid(IDC_SRC_TEXT), VCM_GETSELTEXT, WPARAM(capacity),
                                          reinterpret_cast<LPARAM>(buf.data())));
    // The row is stored before the test, so a caller that asked for it sees -1 when there is no
    // selection.
    if (row) *row = r;
    if (r == -1) return "";
    // Cut at the first zero, so the string's length matches its text and not the buffer.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// Fails with -1 when no text is selected or the word names a function. Success does not yet prove
// a variable; IsVariable checks that.
int CSrView::PickUpVariable(std::string* varText, std::string* word) const {
    const std::string w = SelectedText(kVarCapacity);
    if (w.empty()) return -1;
    char file[SRC_PATH_MAX + 1] = "";
    GetFileName(file, 0);
    // A function of the file, or a global one the file calls by that name.
    uint32_t type = 0, size = 0;
    uint8_t sclass = 0;
    // A negative program number, meaning none is set, is looked up as program 0.
    const auto program = uint32_t(m_program < 0 ? 0 : m_program);
    if (SymGetFuncType(program, file, w.c_str(), &type, &sclass, &size) == 0 ||
        SymGetFuncType(program, "-", w.c_str(), &type, &sclass, &size) == 0)
        return -1;
    // The file qualifies the word: "count" picked in main.c becomes "main.c#count". IsVariable and
    // the address parser take this form, while symbol lookups use the bare word.
    if (varText) *varText = std::string(file) + "#" + w;
    if (word) *word = w;
    return 0;
}

// Three tests must pass: the qualified text parses as an address, the bare word converts to one,
// and the symbol table of the program at that address knows the word.
int CSrView::IsVariable(const std::string& varText, const std::string& word) const {
    uint32_t a = 0;
    if (!parseAddress(noBlanks(varText), &a)) return 0;
    uint32_t value = 0;
    if (CmnChgAdr(word.c_str(), &value) != 0) return 0;
    return SymGetAdvinfo(kifAddrToProg(value), "-", "-", word.c_str(), 0) == 0 ? 1 : 0;
}

int CSrView::CreateAccessBreak(UINT id) {
    // Reports the error and returns its code, so each refusal below is a single statement.
    auto refuse = [&] {
        msgError(m_hWnd, E_NOT_VARIABLE, 0);
        return E_NOT_VARIABLE;
    };
    std::string varText, word;
    if (PickUpVariable(&varText, &word) != 0 || !IsVariable(varText, word)) return refuse();
    // The name is settled before the condition is built, so running out of names leaves no event
    // behind.
    const std::string condName = freeEventName(word);
    if (condName.empty()) return refuse();
    auto c = std::make_unique<evtCond>();
    std::memset(c.get(), 0, sizeof *c);
    evtCondInit(c.get());
    c->kind = BR_M_INS;
    // The status value follows the command: 11 for a write, 10 for a read and 12 for either
    // access.
    c->BusSts = id == ID_SRC_WRITEBREAK ? 11 : id == ID_SRC_READBREAK ? 10 : 12;
    c->DataSize = 8;
    // The variable as the stop PC's scope sees it.
    const uint32_t program = kifCurProg();
    char file[SYM_NAME_MAX] = "-", func[SYM_NAME_MAX] = "-";
    uint16_t line = 0;
    CMvFrmCore* core = frmCore();
    // Without a line at the stop PC, the file and function both fall back to "-", the same
    // placeholder IsVariable uses for no particular scope.
    if (kifGetLine(program, core ? core->GetStopPc() : 0, file, &line, func) != 0) {
        std::strcpy(file, "-");
        std::strcpy(func, "-");
    }
    if (SymGetAdvinfo(program, file, func, word.c_str(), 0) != 0) return refuse();
    char name[SYM_NAME_MAX] = "";
    uint32_t addr = 0, type = 0, size = 0, bit = 0;
    uint8_t sclass = 0;
    uint16_t dims[64] = {};
    // SymRetAdvinfo takes no search key: it hands back the symbol that SymGetAdvinfo just found,
    // so no other lookup may come between the two.
    if (SymRetAdvinfo(name, &addr, &type, &sclass, &size, &bit, dims) != 0) return refuse();
    // Trimmed after the lookup, which needs the function name as kifGetLine gave it; the condition
    // below stores the trimmed form.
    vaTrimBar(func);
    // Both ends start as the same variable. For one larger than 4 bytes the end is rewritten to
    // its last byte: size 10 gives "word+0x9".
    for (BrkPoint* p : {&c->StartAdr, &c->EndAdr}) {
        std::snprintf(p->szFile, sizeof p->szFile, "%s", file);
        std::snprintf(p->szFunc, sizeof p->szFunc, "%s", func);
        std::snprintf(p->szPointAdr, sizeof p->szPointAdr, "%s", word.c_str());
    }
    // A variable of up to 4 bytes is watched at its first address.
    if (size > 4)
        std::snprintf(c->EndAdr.szPointAdr, sizeof c->EndAdr.szPointAdr, "%s+0x%lx", word.c_str(),
                      static_cast<unsigned long>(size - 1));
    if (evtCondResolvePos(c.get(), nullptr) != 0 || dbEvtSetCond(c.get(), condName.c_str(), 1) != 0)
        return refuse();
    // The main frame is told after the condition, again after the break and once more after the
    // enable, as each step changes the event list.
    tellEventsChanged();
    srcRedrawWatchWnd();
    // Asked again now that the condition holds the first free name, so the break gets the next
    // one: "count01" for the condition, "count02" for the break.
    const std::string brkName = freeEventName(word);
    evtBrkRec rec{};
    rec.events[0] = c->event_no;
    // From here a failure is not reported as a refusal: the condition stays and the result is 0.
    if (brkName.empty() || dbEvtAddBreak(&rec, brkName.c_str()) != 0) return 0;
    tellEventsChanged();
    if (dbEvtEnable(rec.number, EVT_K_BREAK) == 0) tellEventsChanged();
    return 0;
}

// Works backwards from the variable: its address gives an event name, the name gives the event
// number, and the number gives the break that uses it. A missing link beeps and deletes nothing.
void CSrView::ClearAccessBreak() {
    std::string varText, word;
    uint32_t address = 0;
    if (PickUpVariable(&varText, &word) != 0 || !parseAddress(varText, &address)) {
        ::MessageBeep(0);
        return;
    }
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtGetNameByAddr(*dbEvtListHead(), address, name);
    uint16_t number = 0, kind = 0;
    if (!name[0] || dbEvtGetKeyByName(*dbEvtListHead(), name, &number, &kind) != 0) {
        ::MessageBeep(0);
        return;
    }
    const uint16_t brk = dbBrkFindByEventNo(number);
    // The break goes before its condition, as in srcToggleBreak, and if it cannot be deleted the
    // condition is kept.
    if (!brk || dbEvtDelete(brk, EVT_K_BREAK, 1) != 0) {
        ::MessageBeep(0);
        return;
    }
    dbEvtDelete(number, EVT_K_COND, 1);
    srcRedrawWatchWnd();
}

void CSrView::OnAccessBreakCmd(UINT id) {
    CreateAccessBreak(id);
}

void CSrView::OnClearBreakCmd() {
    ClearAccessBreak();
}

// Event Information: the address of the variable under the caret, else the
// caret's; without an event there a beep.
void CSrView::OnEventInfo() {
    std::string varText, word;
    // A failed parse leaves this untouched, and the caret's address then fills it.
    uint32_t address = NO_ADDR;
    if (PickUpVariable(&varText, &word) != 0 || !parseAddress(noBlanks(varText), &address))
        if (GetCaretAddress(&address, nullptr) != 0) return;
    srcShowEventAt(address);
}

int srcShowEventAt(uint32_t address) {
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtGetNameByAddr(dbEvtList(), address, name);
    // The dialog is opened only when an event was found, so a miss does not bring up an empty one.
    const HWND dlg = name[0] ? CEventDlg::Open() : HWND();
    if (!dlg) {
        ::MessageBeep(0);
        return 0;
    }
    // CB_SELECTSTRING changes the selection without notifying the parent, so CBN_SELCHANGE is sent
    // by hand to make the dialog load the event.
    const HWND combo = ::GetDlgItem(dlg, EVDLG_NAME_ID);
    ::SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(name));
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(EVDLG_NAME_ID, CBN_SELCHANGE), LPARAM(combo.v));
    return 1;
}

// ---- Breaks, runs and the PC ----

void CSrView::OnSwBreakPoint() {
    uint32_t address = 0;
    int isSource = 1;
    if (GetCaretAddress(&address, &isSource) != 0) return;
    srcToggleBreakMsg(1, address, isSource);
}

namespace {

// The PC set to VIEW's caret address (a beep without one); false then.
bool changePcAtCaret(CSrView* view) {
    uint32_t address = 0;
    if (view->GetCaretAddress(&address, nullptr) != 0) {
        ::MessageBeep(0);
        return false;
    }
    // Sent and not posted, so OnChangePcMsg has finished before OnStartHere posts the Go command.
    view->SendMessage(WM_SR_CHANGEPC, 0, LPARAM(address));
    return true;
}

} // namespace

void CSrView::OnChangePc() {
    changePcAtCaret(this);
}

void CSrView::OnStartHere() {
    if (!changePcAtCaret(this)) return;
    // Posted, so the run starts from the message loop after this handler has returned.
    if (HWND main = appMainWnd()) ::PostMessageA(main, WM_COMMAND, ID_RUN_GO, 0);
}

void CSrView::OnComeHere() {
    // If no address is filled in, NO_ADDR reaches srcRunTo, which reports it instead of starting a
    // run.
    uint32_t address = NO_ADDR;
    OnGetCursorAddr(0, reinterpret_cast<LPARAM>(&address));
    srcRunTo(m_hWnd, address);
}

// The checks run in order: not while the program runs, then a valid address, then the write
// itself. The first failure is reported and the windows are not told of a new PC.
LRESULT CSrView::OnChangePcMsg(WPARAM, LPARAM lp) {
    const auto address = uint32_t(lp);
    if (stbIsRunning()) {
        msgError(m_hWnd, int(kExcRunning), 0);
        return 0;
    }
    if (!bnkIsValidAddr(address)) {
        msgError(m_hWnd, E_BAD_PC, 0);
        return 0;
    }
    if (const int rc = rgWritePc(address)) {
        msgError(m_hWnd, rc, 0);
        return 0;
    }
    // The frame gets the same notice as after a stop, with the new PC, so windows that follow the
    // PC move to it.
    if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_AFTERSTOP, 0, LPARAM(address));
    if (CStatusBar* bar = stbGetBar()) {
        const CString pane = bar->GetPaneText(3);
        // The pane is refreshed only while it shows a hex address; other text there is left as it
        // is.
        if (isHexText(static_cast<const char*>(pane))) {
            stbShowPosition();
            stbShowBreakCause(0);
        }
    }
    return 0;
}

// ---- Jumps ----

void CSrView::OnJumpMemory() {
    uint32_t at = NO_ADDR;
    // A selection that reads as an address wins; the caret's address is asked for only when the
    // parse fails.
    if (!parseAddress(SelectedText(kJumpCapacity), &at) && GetCaretAddress(&at, nullptr) != 0) {
        ::MessageBeep(0);
        return;
    }
    if (at > bnkGetMaxAddr() || !mmJumpToAddress(at, 1)) ::MessageBeep(0);
}

void CSrView::OnJumpAssemble() {
    uint32_t at = NO_ADDR;
    // The tests short-circuit: the jump is tried only with an address inside the address space,
    // and a failure at each stage ends in the same beep.
    if (GetCaretAddress(&at, nullptr) != 0 || at > bnkGetMaxAddr() || !dasJumpToAddress(at, 1))
        ::MessageBeep(0);
}

void CSrView::OnJumpCoverage() {
    uint32_t at = NO_ADDR;
    if (GetCaretAddress(&at, nullptr) != 0 || at > bnkGetMaxAddr() || !cvwOpenAt(at, 1))
        ::MessageBeep(0);
}

// ---- The mark and PC columns ----

LRESULT CSrView::OnGridClick(WPARAM wp, LPARAM lp) {
    const HWND grid = HWND(static_cast<uint32_t>(wp));
    const auto row = int32_t(lp);
    // In text mode the rows carry no code, so clicks on these columns do nothing.
    if (m_mode == SRC_MODE_TEXT || row < 0) return 0;
    if (grid == Grid(IDC_SRC_MARKS)) {
        // The first row with code from the clicked one down.
        for (int32_t r = row; r < m_endRow; ++r) {
            uint32_t address = 0;
            int isSource = 1;
            // Rows without an address are passed over: a click on row 10 with code first at row 12
            // toggles the break of row 12. The search ends before m_endRow.
            if (RowAddress(r, &address, &isSource) != 0) continue;
            // The click option decides between a software break and a break event.
            srcToggleBreakMsg(optGetOnClickSwBreak() ? 1 : 0, address, isSource);
            return 0;
        }
        ::MessageBeep(0);
        return 0;
    }
    if (grid == Grid(IDC_SRC_PC)) {
        uint32_t address = 0;
        CMvFrmCore* core = frmCore();
        // The tip appears only while the program is stopped and the clicked row is the one at the
        // stop PC.
        if (core && !cpuIsRunning() && RowAddress(row, &address, nullptr) == 0 &&
            address == core->GetStopPc())
            srcShowPcTip(m_hWnd, address);
    }
    return 0;
}

LRESULT CSrView::OnGridDblClk(WPARAM, LPARAM lp) {
    // The message carries a pointer to the row note, so it is tested for null before its grid and
    // row are read.
    const auto* note = reinterpret_cast<const VcRowNote*>(lp);
    if (!note || note->grid != Grid(IDC_SRC_PC) || m_mode == SRC_MODE_TEXT) return 0;
    uint32_t address = 0;
    if (note->row < 0 || RowAddress(note->row, &address, nullptr) != 0) {
        ::MessageBeep(0);
        return 0;
    }
    srcRunTo(m_hWnd, address);
    return 0;
}

void CSrView::OnLButtonUp(UINT flags, CPoint point) {
    // OnGridClick shows the PC tip on the press, and the release closes it, so it lasts as long as
    // the button is held.
    if (srcPcTipWindow()) srcClosePcTip(m_hWnd);
    CMdiViewBase::OnLButtonUp(flags, point);
}

// ---- The data tip ----

LRESULT CSrView::OnHoverNote(WPARAM wp, LPARAM lp) {
    srcTipHover(m_hWnd, wp, lp);
    return 0;
}

void CSrView::OnTimer(UINT_PTR id) {
    // The callback evaluates the selection in the scope of the caret's file and line. A zero
    // result means the timer is not the tip's, and it goes to the base class.
    const int tip = srcTipOnTimer(m_hWnd, id, [this] {
        const std::string expr = SelectedText(kVarCapacity);
        uint32_t line = 0;
        uint16_t s = 0, e = 0;
        GetCaretLinePos(&line, &s, &e);
        return srcTipValueText(expr.c_str(), GetSourceFile(), uint16_t(line));
    });
    if (!tip) CMdiViewBase::OnTimer(id);
}

void CSrView::ShowDataTip() {
    // Takes the timer's path directly, so the tip is built by the same code without waiting for
    // the hover delay.
    OnTimer(IDT_SR_DATATIP);
}
