// The Timer dialog, the result windows and the "Timer" section on demo0520
// behind an ORBPOD (hwsim counts 100 ns an instruction; the program calls
// add once).
#include "evt_test_util.h"

#include "brk_dialogs.h"
#include "evdlg_frame.h"
#include "evl_listbox.h"
#include "tmr_dialog.h"
#include "tmr_events.h"
#include "tmr_results.h"
#include "tmr_window.h"

#include "app/app.h"
#include "app/frame.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace evttest;

namespace {

// Fixture whose helpers drive the dialog through its control ids and then pump pending messages,
// so that a check made after a helper sees the finished state. Bare numbers in the tests are
// control ids: 201 and 203 are the start and end lists, 1004 the rate, 1006 and 1007 hours and
// minutes, and 1018 the ON button.
class TimerDialog : public SessionTest {
  protected:
    void SetUp() override {
        start(podOptions(), "demo0520");
        const char* tmp = std::getenv("TMPDIR");
        // The process id in the name keeps test processes that run at the same time from writing
        // each other's project file.
        path_ = std::string(tmp ? tmp : "/tmp") + "/tmr-" + std::to_string(getpid()) + ".prj";
        std::snprintf(ctx_.path, sizeof ctx_.path, "%s", path_.c_str());
    }
    void TearDown() override {
        if (const HWND d = CTimerDlg::GetOpenHwnd()) DestroyWindow(d);
        // The walk takes the next node after the window is destroyed, so destroying a result
        // window must leave the timer's list node in place.
        for (HLST h = *dbTmrGetListHead(); h; h = hlstNext(h))
            if (const HWND w = dbTmrGetWindow(uint16_t(hlstGetKey(h))); w && IsWindow(w))
                DestroyWindow(w);
        // Timer 0 is no entry in the event list, so its flags and rate index would outlast a test
        // that sets them, such as the Run-Break one.
        tmrSetMode(0, 0, 0);
        mvxtest::pumpPending();
        unlink(path_.c_str());
        SessionTest::TearDown();
    }
    // Returns a null handle if the menu command opened no dialog, which is why the tests wrap the
    // call in ASSERT_TRUE.
    static HWND open() {
        guitest::session().chooseMenu(ID_EVENT_TIMER);
        mvxtest::pumpPending();
        return CTimerDlg::GetOpenHwnd();
    }
    static HWND dlg() { return CTimerDlg::GetOpenHwnd(); }
    static HWND item(int id) { return GetDlgItem(dlg(), id); }
    static bool on(int id) { return IsWindowEnabled(item(id)) != 0; }
    static std::string text(HWND w, int id) {
        char t[128] = "";
        GetDlgItemTextA(w, id, t, sizeof t);
        return t;
    }
    static std::string text(int id) { return text(dlg(), id); }
    static void press(int id) {
        mvxtest::click(item(id));
        mvxtest::pumpPending();
    }
    static void typeName(const char* name) {
        SetWindowTextA(item(EVDLG_NAME_ID), name);
        // The notification is sent by hand, so the dialog handles the new name as if it had been
        // typed.
        SendMessageA(dlg(), WM_COMMAND, MAKEWPARAM(EVDLG_NAME_ID, CBN_EDITCHANGE),
                     LPARAM(item(EVDLG_NAME_ID).v));
        mvxtest::pumpPending();
    }
    static void choose(const char* name) {
        const HWND c = item(EVDLG_NAME_ID);
        // A start index of -1 searches the whole list. A missing name gives CB_ERR, which is
        // negative, so the assertion stops before a bad selection is made.
        const LRESULT at = SendMessageA(c, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
        ASSERT_GE(at, 0) << name;
        SendMessageA(c, CB_SETCURSEL, WPARAM(at), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so without this message the dialog
        // would not notice the choice.
        SendMessageA(dlg(), WM_COMMAND, MAKEWPARAM(EVDLG_NAME_ID, CBN_SELCHANGE), LPARAM(c.v));
        mvxtest::pumpPending();
    }
    static void add(const char* name, int id) {
        ASSERT_GE(evlInsertEvent(item(id), dbEvtFindByName(dbEvtList(), name)), 0) << name;
        mvxtest::pumpPending();
    }
    static void setField(int id, const char* value) {
        SetDlgItemTextA(dlg(), id, value);
        mvxtest::pumpPending();
    }
    static void pickCombo(int id, int index) {
        SendMessageA(item(id), CB_SETCURSEL, WPARAM(index), 0);
        SendMessageA(dlg(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(item(id).v));
        mvxtest::pumpPending();
    }
    // Returns 0 when no event has the name, so the tests read 0 as "not made". A replaced or
    // reloaded timer may get another number, and they look it up again each time.
    static uint16_t numberOf(const char* name) {
        uint16_t n = 0, k = 0;
        return dbEvtGetKeyByName(dbEvtList(), name, &n, &k) == 0 ? n : 0;
    }
    // The timer dialog with NAME typed and the two conditions in its lists.
    void fill(const char* name) {
        // A failed assertion in here leaves only this method, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        addCond("tadd", 0, "add");
        addCond("tutil9", 0, "util.c#9");
        SendMessageA(appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
        ASSERT_TRUE(open());
        typeName(name);
        add("tadd", 201);
        add("tutil9", 203);
    }
    // Set pressed; the texts of the boxes it showed (each answered OK).
    std::vector<std::string> set(int boxes = 1) {
        // The answers are queued before Set is pressed because the boxes come up while the click
        // is being handled. Callers that expect no box pass 0 and check that the result is empty.
        mvxtest::BoxScript script;
        for (int i = 0; i < boxes; ++i)
            script.answer(IDOK);
        press(EVDLG_ID_SET);
        std::vector<std::string> out;
        for (const auto& s : script.shown())
            out.push_back(s.text);
        return out;
    }
    std::string path_;
    prjKeyCtx ctx_{};
};

TEST_F(TimerDialog, TimeOutFieldsAreCheckedOnSet) {
    ASSERT_NO_FATAL_FAILURE(fill("Tmr00001"));
    press(1018); // ON
    EXPECT_TRUE(on(1006)) << "ON enables the time fields";
    // The accepted case has to be last: the refusals before it check that no timer of this name
    // exists. It fits because 24 h and 1000 min are 146400 s, which at 40960 ns a count is
    // 3574218750, below 2^32.
    const struct {
        const char *hour, *min;
        int rate;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"25", "0", 0, "Illegal time out break count"},
        {"0", "1001", 0, "Illegal time out break count"},
        {"0", "0", 0, "Setting value is inaccurate"},
        {"24", "0", 0, "Illegal time out break count"}, // 24 h at 20 ns needs 33 bits
        {"24", "1000", 11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + "h " + c.min + "min");
        setField(1006, c.hour);
        setField(1007, c.min);
        pickCombo(1004, c.rate);
        const std::vector<std::string> shown = set(c.refusal[0] ? 1 : 0);
        if (c.refusal[0]) {
            // Fatal, because the next check reads shown[0].
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find(c.refusal), std::string::npos) << shown[0];
            EXPECT_EQ(numberOf("Tmr00001"), 0) << "nothing was set";
        } else {
            EXPECT_TRUE(shown.empty()) << shown[0];
        }
    }
    const uint16_t n = numberOf("Tmr00001");
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbTmrIsSet(n), 1) << "a new timer is set";
    tmrEvtRec rec{};
    rec.number = n;
    ASSERT_EQ(dbTmrToRecord(&rec), 0);
    // Rate entry 11 is the 20 ns base times 2048, which is 40960.
    EXPECT_EQ(rec.rate, 40960u);
    EXPECT_EQ(rec.mode & 2, 2);
    EXPECT_EQ(rec.timeout, tmrTimeToCount(40960, 24, 1000, 0, 0, 0, 0));
    // The record keeps one count and not the typed fields, so the dialog splits it afresh: 24 h
    // and 1000 min are 2440 min, that is 40 h and 40 min.
    EXPECT_EQ(text(1006), "40") << "shown back split: 24 h and 1000 min";
    EXPECT_EQ(text(1007), "40");
}

// Run-Break is the fixed entry for timer 0. Its condition lists and ON button are disabled, and
// Set stores the rate and the overflow choice in that timer's mode instead of making an event.
TEST_F(TimerDialog, RunBreakIsFixedAndSetsOnlyTimerZero) {
    ASSERT_TRUE(open());
    choose("Run-Break");
    EXPECT_EQ(CTimerDlg::GetState() & EVDLG_S_FIXED, EVDLG_S_FIXED);
    for (int id : {201, 203, 400, 701, 1018})
        EXPECT_FALSE(on(id)) << id;
    EXPECT_TRUE(on(EVDLG_ID_SET));
    EXPECT_FALSE(on(EVDLG_ID_CLEAR));
    pickCombo(1004, 3); // x8
    press(1104);        // Overflow
    EXPECT_TRUE(set(0).empty());
    uint16_t flags = 0, index = 0;
    ASSERT_EQ(tmrGetMode(0, &flags, &index), 0);
    // Bit 0x20 is the overflow break, and index 3 is the rate entry picked above, x8.
    EXPECT_EQ(flags & 0x20, 0x20);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_TIMER), 0) << "no timer event is made";
    // Nothing to save: Cancel closes without a question.
    press(IDCANCEL);
    EXPECT_FALSE(dlg());
}

// Follows one timer through a run: the dialog's fields, the result window opened from it, the
// clipboard copy, a replacement and finally the disabling that closes the window.
TEST_F(TimerDialog, GoShowsTheCountAndTheResultWindowFollows) {
    ASSERT_NO_FATAL_FAILURE(fill("Tmr00001"));
    // A break after add's return: the timer measured one pass by then.
    auto c = cond(0, "0x0046");
    ASSERT_EQ(dbEvtSetCond(c.get(), "tbrk", 1), 0);
    evtBrkRec brk{};
    brk.events[0] = c->event_no;
    ASSERT_EQ(dbEvtAddBreak(&brk, "tstop"), 0);
    ASSERT_EQ(dbEvtEnable(brk.number, EVT_K_BREAK), 0);
    // The name is new, so Set asks nothing. The same Set further down meets an existing timer and
    // does ask.
    EXPECT_TRUE(set(0).empty());
    const uint16_t n = numberOf("Tmr00001");
    ASSERT_NE(n, 0);
    ASSERT_NE(goFromReset(), 0xFFFFFFFFu);
    mvxtest::pumpPending();
    EXPECT_EQ(text(TMR_ID_PASS), "1 time(s)");
    EXPECT_NE(text(TMR_ID_TOTAL), "");
    EXPECT_EQ(text(TMR_ID_MIN), text(TMR_ID_MAX)) << "one pass";

    press(TMR_ID_VIEW);
    const HWND w = dbTmrGetWindow(n);
    ASSERT_TRUE(w && IsWindow(w));
    char caption[64] = "";
    GetWindowTextA(w, caption, sizeof caption);
    EXPECT_STREQ(caption, "Timer - Tmr00001");
    // The value fields have ids two apart, and the result window uses the same ids as the dialog,
    // so one loop can compare both.
    for (int id = TMR_ID_PASS; id <= TMR_ID_MIN; id += 2)
        EXPECT_EQ(text(w, id), text(id)) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, TMR_ID_INIT)));

    // Copy: one line a pair, the unit after a tab.
    SendMessageA(w, WM_COMMAND, TMR_ID_COPY, 0);
    ASSERT_TRUE(OpenClipboard(HWND()));
    std::string clip;
    if (HGLOBAL mem = GetClipboardData(CF_TEXT)) {
        // The clipboard owns this memory, so the text is copied into the string before the block
        // is unlocked and the clipboard closed.
        clip = static_cast<const char*>(GlobalLock(mem));
        GlobalUnlock(mem);
    }
    CloseClipboard();
    // rfind with position 0 matches only at the start. The check ends before the total because
    // that value depends on the measured run.
    EXPECT_EQ(clip.rfind("Pass:\t1\ttime(s)\nTotal:\t", 0), 0u) << clip;

    // Replacing the timer keeps its window and its set state.
    pickCombo(1004, 1);
    EXPECT_EQ(set(1).size(), 1u) << "the replace question";
    const uint16_t again = numberOf("Tmr00001");
    ASSERT_NE(again, 0);
    // The window is looked up under the new timer's number, so the replacement must hand the
    // handle over and not open a second window.
    EXPECT_EQ(dbTmrGetWindow(again), w);
    EXPECT_EQ(dbTmrIsSet(again), 1);

    // Disabling closes it; its place stays with the timer.
    RECT r{};
    GetWindowRect(w, &r);
    ASSERT_EQ(dbEvtDisable(again, EVT_K_TIMER), 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(dbTmrGetWindow(again));
}

// A replacement removes the old timer before the kernel judges the new one. On a refusal the old
// timer has to be made again, with its window and set state handed back to it.
TEST_F(TimerDialog, AFailedReplacementKeepsTheWindowForTheRecreatedTimer) {
    ASSERT_NO_FATAL_FAILURE(fill("Tmr00001"));
    EXPECT_TRUE(set(0).empty());
    const uint16_t n = numberOf("Tmr00001");
    ASSERT_NE(n, 0);
    const HWND w = dbTmrShowResult("Tmr00001", 0);
    ASSERT_TRUE(w);
    // The start event in the end list too: the kernel refuses the new timer.
    add("tadd", 203);
    // Two boxes are expected in this order: the replace question, answered OK, then the kernel's
    // refusal. That is why the message is looked for in shown[1].
    const std::vector<std::string> shown = set(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find("Start event and end event"), std::string::npos) << shown[1];
    const uint16_t back = numberOf("Tmr00001");
    ASSERT_NE(back, 0) << "the old timer made again";
    // The recreated timer may have another number than n, so the window is looked up under the
    // number found now.
    EXPECT_EQ(dbTmrGetWindow(back), w);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(dbTmrIsSet(back), 1);
}

TEST_F(TimerDialog, OverflowColoursFollowTheFlags) {
    // Fields: Pass, Total, Average, Max; a timer and the Run-Break timer.
    const struct {
        uint16_t bits;
        bool timer[4], runBreak[4];
    } cases[] = {
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {1, {1, 0, 1, 0}, {0, 0, 0, 0}},
        {2, {0, 1, 1, 1}, {0, 1, 0, 0}},
        {4, {0, 1, 0, 0}, {0, 1, 0, 0}},
    };
    ASSERT_TRUE(open());
    const HWND parent = dlg();
    std::vector<HWND> fields;
    for (int id : {TMR_ID_PASS, TMR_ID_TOTAL, TMR_ID_AVERAGE, TMR_ID_MAX, TMR_ID_MIN})
        fields.push_back(item(id));
    // The loop uses only EXPECT checks, so a mismatch does not leave the test before the device
    // context is released.
    HDC dc = GetDC(parent);
    for (const auto& c : cases)
        for (uint16_t number : {uint16_t(5), uint16_t(0)}) {
            tmrMark mark;
            mark.number = number;
            for (int i = 0; i < 3; ++i)
                mark.flag[i] = uint8_t((c.bits >> i) & 1);
            for (int f = 0; f < 5; ++f) {
                // Field 4 is Min, which no flag colours. Testing f < 4 first also keeps the index
                // inside the four-entry rows.
                const bool want = f < 4 && (number ? c.timer[f] : c.runBreak[f]);
                EXPECT_EQ(tmrColourField(dc, fields[size_t(f)], number, mark), want)
                    << "bits " << c.bits << " timer " << number << " field " << f;
            }
            // Number 6 matches neither 5 nor 0, so Total must stay plain even for the bits that
            // colour it under the timer's own number.
            tmrMark other = mark;
            other.number = 6;
            EXPECT_FALSE(tmrColourField(dc, fields[1], number, other)) << "another timer's flags";
        }
    ReleaseDC(parent, dc);

    // Eight timers fill the windows' table; a ninth is not recorded.
    for (uint16_t n = 1; n <= TMR_MARKS_MAX; ++n)
        tmrSetWindowMarks(n, 2);
    tmrSetWindowMarks(9, 2);
    // A number of -1 in the returned mark means that the timer has no entry.
    EXPECT_EQ(tmrGetWindowMark(9).number, -1);
    EXPECT_EQ(tmrGetWindowMark(8).flag[1], 1);
    tmrSetWindowMarks(8, 0);
    EXPECT_EQ(tmrGetWindowMark(8).flag[1], 0) << "a timer's entry is updated in place";
}

// The text is hours, minutes and seconds, a comma, then milliseconds, microseconds and
// nanoseconds. Hours and minutes count only when a colon ends them: "1:2,4:5:6" keeps the 1 and
// drops the 2. Without a comma, or with nothing before it, all six values are zero.
TEST(TmrSection, TimeOutTextsParse) {
    const struct {
        const char* text;
        uint32_t v[6];
    } cases[] = {
        {"1:2:3,4:5:6", {1, 2, 3, 4, 5, 6}}, {"1:2,4:5:6", {1, 0, 0, 4, 5, 6}},
        {"1,0:0:7", {0, 0, 0, 0, 0, 7}},     {"1:2:3", {0, 0, 0, 0, 0, 0}},
        {",1:2:3", {0, 0, 0, 0, 0, 0}},      {"0:0:0,999:1:", {0, 0, 0, 999, 1, 0}},
    };
    for (const auto& c : cases) {
        // Left uninitialised on purpose of the check: the parser has to write all six values, also
        // for a text it rejects.
        uint32_t v[6];
        tmrParseTime(c.text, v);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v[i], c.v[i]) << c.text << " #" << i;
    }
}

TEST_F(TimerDialog, TheSectionsAreWrittenAndReadBack) {
    const uint16_t a = addCond("tadd", 0, "add");
    const uint16_t b = addCond("tutil9", 0, "util.c#9");
    tmrEvtRec rec{};
    rec.start[0] = a;
    rec.end[0] = b;
    rec.rate = 160;
    rec.unit = 2;
    rec.mode = 2;
    // 1 s, 2 ms and 320 ns are 1002000320 ns, exactly 6262502 counts of 160 ns, so the text in the
    // file can give the same count back without rounding.
    rec.timeout = tmrTimeToCount(160, 0, 0, 1, 2, 0, 320);
    ASSERT_EQ(dbTmrAdd(&rec, "Tmr00001"), 0);
    ASSERT_EQ(dbTmrEnable(rec.number), 0);
    // The second timer is never enabled and has no time-out bit in its mode, which gives the OFF
    // values for Set1 and TimerBreakOut1.
    tmrEvtRec off{};
    off.start[0] = b;
    off.end[0] = a;
    off.rate = 20;
    ASSERT_EQ(dbTmrAdd(&off, "Tmr00002"), 0);
    // Rate index 2 is 20 ns times 4, so the section holds 80 as hexadecimal 0050.
    ASSERT_EQ(tmrSetMode(0, 0x20, 2), 0);
    ASSERT_TRUE(dbTmrShowResult("Tmr00001", 2));
    ASSERT_TRUE(dbTmrShowResult("Run-Break", 1));
    ASSERT_EQ(dbTmrSaveProject(&ctx_), 0);

    std::ifstream in(path_);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    for (const char* line :
         {"[Timer]", "TimerRateRunBreak=0050", "TimerBreakOutRunBreak=OVERFLOW", "Name0=Tmr00001",
          "Start0=tadd", "End0=tutil9", "Unit0=0002", "Set0=ON", "TimerRate0=00A0",
          "TimerBreakOut0=0:0:1,2:0:320", "Set1=OFF", "TimerBreakOut1=OFF", "Count=2",
          "[Timer Monitor]", "Name0=Run-Break", "Unit0=0001", "Name1=Tmr00001", "Unit1=0002"})
        EXPECT_NE(file.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << file;

    // Back from the file: the timers, timer 0's mode and both windows.
    dbEvtDelete(rec.number, EVT_K_TIMER, 1);
    dbEvtDelete(off.number, EVT_K_TIMER, 1);
    // Timer 0 is not deleted like the two events, so its window is closed and its mode cleared
    // separately. Otherwise the checks after loading could pass on leftovers.
    if (const HWND w = dbTmrGetWindow(0)) SendMessageA(w, WM_CLOSE, 0, 0);
    ASSERT_EQ(tmrSetMode(0, 0, 0), 0);
    mvxtest::pumpPending();
    ASSERT_EQ(dbTmrLoadProject(&ctx_), 0);
    mvxtest::pumpPending();
    const uint16_t n1 = numberOf("Tmr00001"), n2 = numberOf("Tmr00002");
    ASSERT_NE(n1, 0);
    ASSERT_NE(n2, 0);
    EXPECT_EQ(dbTmrIsSet(n1), 1);
    EXPECT_EQ(dbTmrIsSet(n2), 0);
    tmrEvtRec back{};
    back.number = n1;
    ASSERT_EQ(dbTmrToRecord(&back), 0);
    EXPECT_EQ(back.timeout, rec.timeout);
    EXPECT_EQ(back.mode & 2, 2);
    EXPECT_EQ(back.unit, 2u);
    EXPECT_EQ(back.rate, 160u);
    uint16_t flags = 0, index = 0;
    ASSERT_EQ(tmrGetMode(0, &flags, &index), 0);
    EXPECT_EQ(flags & 0x20, 0x20);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(dbTmrGetWindow(n1));
    EXPECT_TRUE(dbTmrGetWindow(0));
    EXPECT_FALSE(dlg()) << "the dialog was closed when written";
}

// A timer never set keeps its own rate; the dialog takes 24 h and 60 min,
// which the section keeps as 25 h.
TEST_F(TimerDialog, AnUnsetTimersRateAndADayLongTimeOutReadBack) {
    tmrEvtRec rec{};
    rec.start[0] = addCond("tadd", 0, "add");
    rec.end[0] = addCond("tutil9", 0, "util.c#9");
    rec.rate = 40960;
    rec.mode = 2;
    rec.timeout = tmrTimeToCount(rec.rate, 24, 60, 0, 0, 0, 0);
    ASSERT_EQ(dbTmrAdd(&rec, "TmrDay"), 0);
    ASSERT_EQ(dbTmrSaveProject(&ctx_), 0);
    dbEvtDelete(rec.number, EVT_K_TIMER, 1);
    ASSERT_EQ(dbTmrLoadProject(&ctx_), 0);
    tmrEvtRec back{};
    back.number = numberOf("TmrDay");
    ASSERT_NE(back.number, 0);
    ASSERT_EQ(dbTmrToRecord(&back), 0);
    EXPECT_EQ(back.rate, 40960u);
    EXPECT_EQ(back.timeout, rec.timeout);
    // The dialog shows that rate and the time-out at it.
    SendMessageA(appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    ASSERT_TRUE(open());
    choose("TmrDay");
    // The rate list doubles from 20 ns, so 40960 is entry 11.
    EXPECT_EQ(SendMessageA(item(1004), CB_GETCURSEL, 0, 0), 11) << "x2048";
    EXPECT_EQ(text(1006), "25") << "hours";
}

TEST_F(TimerDialog, ATimeOutBeyondTheDialogsLimitsSkipsTheTimer) {
    addCond("tadd", 0, "add");
    addCond("tutil9", 0, "util.c#9");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loading. 42 hours is above the 40 h 40 min that 24 h and 1000 min make, 1001 minutes is one
    // above the minute limit, and rate 0014 is 20 ns.
    std::ofstream(path_) << "[Timer]\nGeometry=0, 0, 0, 0\nWindow=Hide\n"
                            "Name0=TmrBig\nStart0=tadd\nEnd0=tutil9\nTimerRate0=0014\n"
                            "TimerBreakOut0=42:0:0,0:0:0\nSet0=ON\n"
                            "Name1=TmrMin\nStart1=tadd\nEnd1=tutil9\nTimerRate1=0014\n"
                            "TimerBreakOut1=0:1001:0,0:0:0\n"
                            "Name2=TmrOk\nStart2=tadd\nEnd2=tutil9\nTimerRate2=0014\n"
                            "TimerBreakOut2=0:0:0,0:0:0\nSet2=OFF\n"
                            "Count=3\n";
    // Skipping a timer is no error: the load returns 0 and goes on to the timers after it.
    ASSERT_EQ(dbTmrLoadProject(&ctx_), 0);
    EXPECT_EQ(numberOf("TmrBig"), 0);
    EXPECT_EQ(numberOf("TmrMin"), 0);
    const uint16_t ok = numberOf("TmrOk");
    ASSERT_NE(ok, 0);
    tmrEvtRec rec{};
    rec.number = ok;
    ASSERT_EQ(dbTmrToRecord(&rec), 0);
    EXPECT_EQ(rec.mode & 2, 0) << "six zeros clear the time-out break";
}

} // namespace
