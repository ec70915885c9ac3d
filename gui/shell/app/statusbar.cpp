// The main frame's status bar.
#include "statusbar.h"

#include "frame.h"
#include "msg/msgreport.h"
#include "session/kif.h"

#include "evt_list.h"
#include "tmr_results.h"

#include <fdlg_model.h>
#include <mvxcore.h>
#include <exdrv.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Null until stbCreate succeeds and again after stbForget. Pane writes check both it and its
// window, so the stbShow functions still record their words without a bar.
CStatusBar* g_bar = nullptr;
uint32_t g_status = 0;
uint32_t g_run = 0;

std::string text(UINT id) {
    char buf[256] = "";
    return LoadStringA(nullptr, id, buf, sizeof buf) > 0 ? std::string(buf) : std::string();
}

void setPane(int pane, const std::string& t) {
    if (g_bar && g_bar->m_hWnd) g_bar->SetPaneText(pane, t.c_str());
}

// Bits 0 to 4 count as running, so 0x04 alone does too. 0x20 and 0x40 alone do not, nor does a
// stop word such as 0x0900.
constexpr uint32_t kRunBits = 0x1F;
constexpr COLORREF kRed = 0x0000FF;
// This is CLR_DEFAULT, which gives the bar back its system colour after the red of a run.
constexpr COLORREF kDefaultBk = 0xFF000000;

} // namespace

CStatusBar* stbCreate(CFrameWnd* frame) {
    static const UINT ids[9] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR,
                                ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR,
                                ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    static const int widths[9] = {0, 128, 96, 64, 64, 128, 270, 48, 30};
    auto* bar = new CStatusBar;
    if (!bar->Create(frame, kStbStyle, kStbControlId) || !bar->SetIndicators(ids, 9)) {
        delete bar;
        return nullptr;
    }
    // Pane 0 keeps its ID_SEPARATOR. The others get the ids by which command-UI updates find them,
    // for example 59393 + 1 + 8 = 59402 for the insert pane.
    for (int i = 1; i < 9; ++i)
        bar->SetPaneInfo(i, stbPaneId(i), SBPS_NORMAL, widths[i]);
    // Must come before the first texts, because setPane writes through g_bar.
    g_bar = bar;
    const std::string none = text(310);
    setPane(STB_POSITION, none);
    setPane(STB_FUNCTION, none);
    stbShowInsert(0, 0);
    return bar;
}

CStatusBar* stbGetBar() {
    return g_bar;
}

// Drops the pointer only; the bar itself is not deleted here.
void stbForget() {
    g_bar = nullptr;
}

void stbResetWords() {
    g_status = 0;
    g_run = 0;
}

uint32_t stbLastRunWord() {
    return g_run;
}

uint32_t stbLastStatusWord() {
    return g_status;
}

int stbIsRunning() {
    return (g_run & kRunBits) ? 1 : 0;
}

int cpuIsRunning() {
    return stbIsRunning();
}

int cpuIsTraceOn() {
    return (g_run & 4) ? 1 : 0;
}

int stbIsPowerOff() {
    return (g_status & 1) ? 1 : 0;
}

// Several bits may be set at once, and the first match in the table wins: 0x06 matches 0x04 before
// 0x02 and gives string 302. Bit 0x01 comes last, so it shows only when no other listed bit is
// set.
void stbShowTargetState(uint32_t status) {
    static const struct {
        uint32_t bit;
        UINT id;
    } order[] = {{0x20, 305}, {0x10, 303}, {0x04, 302}, {0x02, 301},
                 {0x08, 304}, {0x40, 309}, {0x01, 300}};
    const uint32_t before = g_status;
    g_status = status;
    UINT id = 0;
    for (const auto& o : order)
        if (status & o.bit) {
            id = o.id;
            break;
        }
    // A word with none of the listed bits leaves the previous text in the pane.
    if (id) setPane(STB_TARGET, text(id));
    // Acts on the falling edge of bit 0 only, which is why the old word was saved before g_status
    // was overwritten.
    if ((before & 1) && !(status & 1)) msgResetShownAll();
    if (status & 0x400) msgReport(0xF60C, nullptr, nullptr, MB_OK);
    // Sent on each such call, not only on a change. It relies on the run word recorded earlier, so
    // stbShowRunState has to see a new run word first.
    if (id == 305 && !stbIsRunning()) {
        CMvFrmCore* core = frmCore();
        if (core && core->host()) ::SendMessageA(core->host()->FrameHwnd(), WM_FR_CPURESET, 0, 0);
    }
}

// The order of the tests is the priority: 0x12 shows string 315, not 312. Only a word that reaches
// the 0x01 branch gets suffixes and the red background, so 0x25 becomes 311/313/317.
void stbShowRunState(uint32_t word) {
    g_run = word;
    std::string t;
    bool run = false;
    if (word & 0x10)
        t = text(315);
    else if (word & 0x08)
        t = text(314);
    else if (word & 0x02)
        t = text(312);
    else if (word & 0x01) {
        run = true;
        t = text(311);
        if (word & 0x04) t += "/" + text(313);
        if (word & 0x20) t += "/" + text(317);
    } else if (word & 0x04)
        t = text(313);
    else if (word & 0x20)
        t = text(317);
    else if (word & 0x40)
        t = text(318);
    else {
        // Stopped: the Run-Break time in its short form, "BREAK" when unread.
        char time[64] = "";
        const int rc = dbTmrFormatResult(time, sizeof time);
        t = (rc == 0 || rc == TMR_E_NOMEASURE || rc == TMR_E_OVERFLOW) && time[0] ? time
                                                                                  : text(316);
    }
    setPane(STB_RUN, t);
    if (g_bar && g_bar->m_hWnd)
        ::SendMessageA(g_bar->m_hWnd, CCM_SETBKCOLOR, 0, LPARAM(run ? kRed : kDefaultBk));
}

void stbShowPosition() {
    // During a run the panes keep the last stop's position.
    if (stbIsRunning()) return;
    CMvFrmCore* core = frmCore();
    const uint32_t pc = core ? core->GetStopPc() : 0;
    // Static buffers keep the last call's names, so they are emptied before each lookup.
    static char file[SYM_NAME_MAX + 1], func[SYM_NAME_MAX + 1];
    file[0] = func[0] = 0;
    uint16_t line = 0;
    const std::string none = text(310);
    if (SymGetLine(kifAddrToProg(pc), pc, file, func, &line) == 0 && line != 0) {
        setPane(STB_POSITION, std::string(file) + "#" + std::to_string(line));
        static char trimmed[SYM_NAME_MAX + 1];
        trimmed[0] = 0;
        if (func[0] && CmnTrimBar(func, trimmed) == 0 && trimmed[0])
            setPane(STB_FUNCTION, trimmed);
        else
            setPane(STB_FUNCTION, func[0] ? func : none);
    } else {
        setPane(STB_POSITION, none);
        setPane(STB_FUNCTION, none);
    }
    char pcText[16];
    // Banked targets get five digits: 0x1234 shows as 01234 instead of 1234.
    std::snprintf(pcText, sizeof pcText, fdlgIsBanked() ? "%05X" : "%04X", unsigned(pc));
    setPane(STB_PC, pcText);
}

// The table is not simply 1000 + cause: 14 gives 1017 and 15 gives 1014. Causes 0, 10, 13, 28 and
// those from 30 up give 1000.
int stbBreakCauseStrId(uint32_t cause) {
    static const uint16_t ids[30] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,
                                     1000, 1011, 1012, 1000, 1017, 1014, 1018, 1016, 1015, 1021,
                                     1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1000, 1031};
    return cause < 30 ? ids[cause] : 1000;
}

// The cause is the second byte of the word: 0x0900 gives cause 9 and string 1009.
void stbShowBreakCause(uint32_t word) {
    const int id = stbBreakCauseStrId((word >> 8) & 0xFF);
    std::string t = text(UINT(id));
    // An event or before-execution break names the event that caused it.
    if (id == 1008 || id == 1018) {
        // Only the first condition number is looked up. If either call finds nothing, name stays
        // empty and the plain cause text is shown.
        uint16_t ids[256] = {};
        ExIdList list{0, ids};
        char name[EVT_NAME_MAX + 1] = "";
        if (BrkGetBrkCondNo(0, &list) == 0 && list.count > 0) dbEvtFindCondName(ids[0], name);
        if (name[0]) t += std::string(": \"") + name + "\"";
    }
    setPane(STB_CAUSE, t);
}

void stbShowStepUnit(int unit) {
    setPane(STB_UNIT, text(unit == 1 ? 5209 : unit == 2 ? 5208 : 5210));
}

void stbShowInsert(int memoryWindowActive, int insertToggle) {
    if (g_bar && g_bar->m_hWnd)
        g_bar->SetPaneText(STB_INSERT, (memoryWindowActive || insertToggle) ? "OVR" : "INS");
}
