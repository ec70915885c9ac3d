// DMM events on demo0520 behind an ORBPOD (df0520): the writes carried out
// by the emulator, the Event DMM dialog's entries and Set, the detail text
// and the "Dmm" section.
#include "evt_test_util.h"

#include "brk_dialogs.h"
#include "dmm_dialog.h"
#include "dmm_events.h"
#include "evdlg_frame.h"
#include "evl_listbox.h"

#include "app/app.h"
#include "app/globals.h"
#include "util/lmem.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace evttest;

namespace {

// A memory entry (address text, data, size) or, with SFR set, an SFR one.
dmmEntry entry(const char* text, uint32_t data, uint32_t size) {
    dmmEntry e{};
    snprintf(e.point.szPointAdr, sizeof e.point.szPointAdr, "%s", text);
    // The entry carries the text and the address it resolves to; a symbol like table resolves only
    // with the program loaded, so this is called after start.
    EXPECT_EQ(CmnChgAdr(text, &e.address), 0) << text;
    e.data = data;
    // 0 is a byte, 1 a word: size 1 comes out as "Word" in the detail text and in the project
    // file.
    e.size = size;
    return e;
}

// A Write of the word total, the condition most tests use.
uint16_t writeTotal() {
    auto c = cond(11, "total");
    // Set between building and storing the condition, which addCond leaves no room for. total is a
    // word, hence 16 bits.
    c->DataSize = 16;
    EXPECT_EQ(dbEvtSetCond(c.get(), "wtotal", 1), 0);
    return c->event_no;
}

uint16_t numberOf(const char* name) {
    uint16_t n = 0, k = 0;
    // Also 0 when the name belongs to another kind, since the event list keeps the names of
    // conditions, breaks and DMMs together. A result of 0 does not mean that the name is free.
    return dbEvtGetKeyByName(dbEvtList(), name, &n, &k) == 0 && k == EVT_K_DMM ? n : 0;
}

// Fixture for DMMs and their dialog. Control numbers as the tests use them: 104 conditions, 106
// entries, 108 and 109 memory or SFR form, 112, 114 and 116 address, size and data, 118 and 120
// SFR name and data, 121 Insert, 122 Change, 123 Delete, 124 Restore. The helpers send the
// notifications a user's action would raise, because the dialog follows its fields and lists by
// those.
class DmmPod : public SessionTest {
  protected:
    void SetUp() override { start(podOptions(), "demo0520"); }
    void TearDown() override {
        // The dialog goes first, as forgetSettings needs it closed. The allocation failure is
        // switched off here as well, for a test that an ASSERT ends halfway.
        if (const HWND d = CEventDmmDlg::GetOpenHwnd()) DestroyWindow(d);
        mvxtest::pumpPending();
        forgetSettings<CEventDmmDlg>();
        lmemFailAllocAfter(-1);
        SessionTest::TearDown();
    }
    // DMM NAME on condition COND with ENTRIES; its number.
    static uint16_t dmm(const char* name, uint16_t cond, std::vector<dmmEntry> entries) {
        dmmRec rec{};
        rec.conds[0][0] = cond;
        rec.count = uint16_t(entries.size());
        rec.entries = entries.data();
        EXPECT_EQ(dbDmmCreate(&rec, name), 0) << name;
        return rec.number;
    }
    static std::string detail(uint16_t number) {
        std::vector<char> t(4096, 0);
        dbDmmFormatDetail(number, t.data());
        return t.data();
    }

    // ---- the dialog
    HWND open() {
        guitest::session().chooseMenu(ID_EVENT_DMM);
        mvxtest::pumpPending();
        return CEventDmmDlg::GetOpenHwnd();
    }
    static HWND item(int id) { return GetDlgItem(CEventDmmDlg::GetOpenHwnd(), id); }
    static bool on(int id) { return IsWindowEnabled(item(id)) != 0; }
    static std::string text(int id) {
        char t[600] = "";
        GetWindowTextA(item(id), t, sizeof t);
        return t;
    }
    // TEXT typed into an edit or a combo box's field.
    static void put(int id, const char* t) {
        const HWND c = item(id);
        char cls[32] = "";
        // The notification code depends on the control: a combo box reports typing as
        // CBN_EDITCHANGE, an edit as EN_CHANGE. Setting a combo box's text from code raises none,
        // so it is sent by hand.
        GetClassNameA(c, cls, sizeof cls);
        SetWindowTextA(c, t);
        SendMessageA(CEventDmmDlg::GetOpenHwnd(), WM_COMMAND,
                     MAKEWPARAM(id, std::string(cls) == "ComboBox" ? CBN_EDITCHANGE : EN_CHANGE),
                     LPARAM(c.v));
        mvxtest::pumpPending();
    }
    static void press(int id) {
        mvxtest::click(item(id));
        mvxtest::pumpPending();
    }
    // The code of the one message BUTTON shows; 0 for none.
    static int codeOf(int button) {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(button);
        if (boxes.shown().empty()) return 0;
        // The text begins with one character and then the code in hex; reading starts at the
        // second and ends at the first that is no hex digit. "X12: no" would give 0x12, that is
        // 18. A message with no digits there gives 0, like no message.
        return int(std::strtol(boxes.shown()[0].text.c_str() + 1, nullptr, 16));
    }
    // BUTTON pressed where it shows no message.
    static void quiet(int button) {
        mvxtest::BoxScript none;
        press(button);
    }
    // BUTTON pressed as the command arrives even when it is disabled.
    static int forcedCodeOf(int button) {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        // A disabled button takes no click, so the command goes straight to the dialog. That
        // reaches the check behind the button, which the greyed button would otherwise hide.
        SendMessageA(CEventDmmDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        mvxtest::pumpPending();
        if (boxes.shown().empty()) return 0;
        return int(std::strtol(boxes.shown()[0].text.c_str() + 1, nullptr, 16));
    }
    static void memoryEntry(const char* addr, const char* size, const char* data) {
        press(108);
        put(112, addr);
        put(114, size);
        put(116, data);
    }
    // Entry I selected as a click selects it.
    static void selectEntry(int i) {
        SendMessageA(item(106), LB_SETCURSEL, WPARAM(i), 0);
        SendMessageA(CEventDmmDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(106, LBN_SELCHANGE),
                     LPARAM(item(106).v));
        mvxtest::pumpPending();
    }
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        const HWND l = item(106);
        for (int i = 0, n = int(SendMessageA(l, LB_GETCOUNT, 0, 0)); i < n; ++i) {
            char t[600] = "";
            SendMessageA(l, LB_GETTEXT, WPARAM(i), LPARAM(t));
            out.push_back(t);
        }
        return out;
    }
};

// The program on this chip model writes only its stack: the DMM goes on
// add's execution, the run stops at add's return.
TEST_F(DmmPod, TheEmulatorWritesTheEntriesWhenTheConditionOccurs) {
    ASSERT_EQ(dbEvtCanDmm(), 1);
    const uint16_t w = addCond("xadd", 0, "add");
    const uint16_t stop = addCond("b46", 0, "0x0046");
    ASSERT_TRUE(w && stop);
    ASSERT_EQ(SfrSetValue("P0", 255, 0, 0), 0);
    const uint16_t n = dmm("Dmm00001", w, {entry("P0", 0x55, 0), entry("table", 0x1234, 1)});
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbDmmIsEnabled(n), 0) << "a DMM starts disabled";
    EXPECT_EQ(dbDmmFindByCond(w, nullptr, 0), n);
    // The last argument 1 passes over n, which is still disabled; with 0 it is found.
    EXPECT_EQ(dbDmmFindByCond(w, nullptr, 1), 0);
    ASSERT_EQ(dbEvtEnable(n, EVT_K_DMM), 0);
    EXPECT_EQ(dbDmmIsEnabled(n), 1);
    EXPECT_EQ(dbEvtGetUsage(dbEvtFindByKey(dbEvtList(), w, EVT_K_COND)) & 0x800080u, 0x800080u);
    evtBrkRec b{};
    b.events[0] = stop;
    ASSERT_EQ(dbEvtAddBreak(&b, "Brk00001"), 0);
    ASSERT_EQ(dbEvtEnable(b.number, EVT_K_BREAK), 0);

    // 0xFFFFFFFF is goFromReset's answer when no stop arrives in time. P0 and the RAM are read
    // after the stop, as the DMM has run by then.
    ASSERT_NE(goFromReset(), 0xFFFFFFFFu);
    uint32_t p0 = 0;
    ASSERT_EQ(SfrGetValue("P0", 255, 0, &p0), 0);
    EXPECT_EQ(p0, 0x55u);
    // 0xFB04 in the emulator's RAM mirror, a byte a word.
    std::string lo, hi;
    ASSERT_TRUE(guitest::session().board("word e0c10", &lo));
    ASSERT_TRUE(guitest::session().board("word e0c14", &hi));
    // The word 0x1234 lies low byte first: 0x34 at 0xFB04, 0x12 at 0xFB05. In the mirror a byte
    // takes four addresses, so the second one is at e0c14, and the mask drops the rest of the word
    // read.
    EXPECT_EQ(std::stoul(lo, nullptr, 16) & 0xFF, 0x34u);
    EXPECT_EQ(std::stoul(hi, nullptr, 16) & 0xFF, 0x12u);
    EXPECT_EQ(detail(n), "[DM]xadd [F]P0 [D]0x55 [M]table [D]0x1234 [Z]Word ");
    EXPECT_EQ(detail(0), "");

    // A condition that no longer evaluates withdraws the DMM but keeps the
    // user's choice; it comes back once the condition is valid.
    dbEvtSetInvalid(0, w, EVT_K_COND, EVT_S_INVALID, EVT_NO_ADDR);
    ASSERT_EQ(dbDmmRevalidate(&w, 1), 0);
    EXPECT_TRUE(dbEvtGetStatus(0, n, EVT_K_DMM) & EVT_S_INVALID);
    EXPECT_EQ(dbDmmIsEnabled(n), 1);
    int16_t count = 0, used = 0;
    // Table 10 holds the kernel's DMMs. used counts the enabled ones, so it falls to 0 here and
    // returns to 1 below, while dbDmmIsEnabled stays 1 as the user's choice.
    BrkGetTblCnt(10, &count, &used);
    EXPECT_EQ(used, 0) << "disabled in the kernel";
    ASSERT_EQ(dbDmmRevalidate(nullptr, 0), 0);
    EXPECT_FALSE(dbEvtGetStatus(0, n, EVT_K_DMM) & EVT_S_INVALID);
    BrkGetTblCnt(10, &count, &used);
    EXPECT_EQ(used, 1);

    ASSERT_EQ(dbEvtDelete(n, EVT_K_DMM, 1), 0);
    EXPECT_FALSE(hlstFind(*dbDmmGetListHead(), n));
    EXPECT_EQ(kernelCount(10), 0);
}

TEST_F(DmmPod, KernelFailuresLeaveNothingBehind) {
    const uint16_t w = writeTotal();
    dmmRec rec{};
    std::vector<dmmEntry> e{entry("table", 1, 1)};
    rec.count = 1;
    rec.entries = e.data();
    EXPECT_EQ(dbDmmKernelSet(&rec), DMM_E_MISSING) << "no condition";
    rec.conds[0][0] = w;
    // 0 makes the next allocation fail, -1 ends that. The kernel DMM exists by then, so the error
    // path has to delete it, which the counts below confirm.
    lmemFailAllocAfter(0);
    EXPECT_EQ(dbDmmKernelSet(&rec), EVT_E_NOMEMORY);
    lmemFailAllocAfter(-1);
    EXPECT_EQ(kernelCount(10), 0) << "the kernel DMM went with the node";
    EXPECT_EQ(hlstCount(*dbDmmGetListHead()), 0);
    // A name the event list refuses deletes the new kernel DMM again.
    ASSERT_NE(dbDmmCreate(&rec, "wtotal"), 0);
    EXPECT_EQ(kernelCount(10), 0);
}

TEST_F(DmmPod, EnablingWhileRunningRestartsOnlyARunningTracer) {
    const uint16_t w = writeTotal();
    const uint16_t n = dmm("Dmm00001", w, {entry("table", 1, 1)});
    ASSERT_NE(n, 0);
    auto& s = guitest::session();
    s.chooseMenu(ID_RUN_CPURESET);
    s.chooseMenu(ID_RUN_GO);
    ASSERT_TRUE(runIsRunning(runGetStateBits()));
    // The flag reads the other way round from its name: 0 while the tracer runs, 1 when it is
    // stopped.
    ASSERT_EQ(guiGetTraceOn(), 0) << "the tracer runs";
    ASSERT_EQ(dbDmmEnable(n), 0);
    EXPECT_EQ(guiGetTraceOn(), 0) << "started again";
    // Stops the tracer: the flag and ExcTrc go together, here and when both are put back to 0 at
    // the end.
    guiSetTraceOn(1);
    ExcTrc(1);
    ASSERT_EQ(dbDmmDisable(n), 0);
    EXPECT_EQ(guiGetTraceOn(), 1) << "a stopped tracer stays stopped";
    ASSERT_EQ(dbDmmEnable(n), 0);
    EXPECT_EQ(guiGetTraceOn(), 1);
    guiSetTraceOn(0);
    ExcTrc(0);
    // No break ends this run, and start downloads the program only once, so the tests after this
    // one need it stopped and loaded afresh.
    stopAndReload("demo0520");
}

TEST_F(DmmPod, TheDetailTextEndsAfterAWholeItemWithin4095Characters) {
    const uint16_t w = writeTotal();
    std::vector<dmmEntry> many;
    // The zeros lengthen the address text so that the limit is reached. An entry takes 44
    // characters and the head "[DM]wtotal " 11, so 100 entries make 4411. With plain 0xFB04 an
    // entry takes 28, 2811 in all, and nothing would be cut.
    for (int i = 0; i < DMM_ENTRY_MAX; ++i)
        many.push_back(entry("0x0000000000000000FB04", 0x1234, 1));
    const uint16_t n = dmm("Dmm00001", w, many);
    ASSERT_NE(n, 0);
    const std::string t = detail(n);
    std::string all = "[DM]wtotal ";
    for (int i = 0; i < DMM_ENTRY_MAX; ++i)
        all += "[M]0x0000000000000000FB04 [D]0x1234 [Z]Word ";
    EXPECT_LE(t.size(), 4095u);
    EXPECT_GT(t.size(), 4000u);
    EXPECT_EQ(all.substr(0, t.size()), t);
    EXPECT_EQ(all[t.size()], '[') << "cut after a whole item";
}

TEST_F(DmmPod, EntriesAreCheckedAsTheyAreRead) {
    ASSERT_TRUE(open());
    // code is the message's number, focus the control that has the focus afterwards, 0 for not
    // checked. 0x100 is 256, one more than a byte holds, and 0x10000 is 65536, one more than a
    // word holds.
    struct Case {
        const char* addr;
        const char* size;
        const char* data;
        int code, focus;
    } cases[] = {
        {"nosuch", "Byte", "1", DMM_E_NOSYMBOL, 112},
        {"0x10000", "Byte", "1", DMM_E_BADSTART, 112},
        {"total", "Long", "1", DMM_E_BADSTATUS, 0},
        {"total", "Byte", "0x100", DMM_E_BADDATA, 0},
        {"total", "Word", "0x10000", DMM_E_BADDATA, 0},
        {"total", "Byte", "nosuch", DMM_E_BADDATA, 0},
        {"0xFF00", "Byte", "1", DMM_E_ILLEGAL, 0}, // P0: SFR mode only
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.addr) + "/" + k.size + "/" + k.data);
        memoryEntry(k.addr, k.size, k.data);
        // Insert is on although the values are bad: it asks for filled fields, and the values are
        // checked at the press.
        ASSERT_TRUE(on(121));
        EXPECT_EQ(codeOf(121), k.code);
        if (k.focus) {
            EXPECT_EQ(GetFocus(), item(k.focus));
        }
        EXPECT_TRUE(entries().empty());
    }
    // The empty fields: Insert waits for them; forced, the first check fails.
    memoryEntry("", "Byte", "1");
    EXPECT_FALSE(on(121));
    EXPECT_EQ(forcedCodeOf(121), DMM_E_BADSTART);
    memoryEntry("total", "", "1");
    EXPECT_EQ(forcedCodeOf(121), DMM_E_BADSIZE);
    EXPECT_EQ(GetFocus(), item(114));

    press(109);
    put(118, "NOPE");
    put(120, "1");
    EXPECT_EQ(codeOf(121), DMM_E_BADSFR);
    EXPECT_EQ(GetFocus(), item(118));
    put(118, "P0");
    put(120, "0x100");
    EXPECT_EQ(codeOf(121), DMM_E_BADDATA);
    put(120, "0x55");
    quiet(121);
    // Size and number forms are read loosely: "word" counts as Word, and 0FC08h is the hex number
    // 0xfc08. The list shows its own spelling, with the address before the symbol.
    memoryEntry("table", "word", "0x1234");
    quiet(121);
    memoryEntry("0FC08h", "Byte", "7");
    quiet(121);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"P0,0x55", "0xfb04<table>,0x1234,W", "0xfc08,0x7,B"}));
    EXPECT_EQ(text(EVDLG_NAME_ID), "Dmm00001") << "an edit names the event";

    // Selecting an entry puts it back into the fields.
    selectEntry(0);
    EXPECT_EQ(IsDlgButtonChecked(CEventDmmDlg::GetOpenHwnd(), 109), BST_CHECKED);
    EXPECT_EQ(text(118), "P0");
    EXPECT_EQ(text(120), "0x55");
    selectEntry(1);
    EXPECT_EQ(text(112), "table");
    EXPECT_EQ(text(114), "Word");
    EXPECT_EQ(text(116), "0x1234");
    // Change replaces the selected entry in its place; Delete selects the next.
    put(116, "0x4321");
    quiet(122);
    EXPECT_EQ(entries()[1], "0xfb04<table>,0x4321,W");
    EXPECT_EQ(SendMessageA(item(106), LB_GETCURSEL, 0, 0), 1);
    // Entry 1 of three goes and the former entry 2 moves up into its place, so the selection stays
    // at 1.
    press(123);
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_EQ(SendMessageA(item(106), LB_GETCURSEL, 0, 0), 1);
}

TEST_F(DmmPod, TheHundredthEntryDisablesInsert) {
    ASSERT_TRUE(open());
    memoryEntry("table", "Word", "1");
    // The same entry 100 times, as equal entries are allowed. The commands go to the dialog
    // directly; the fields keep their text between them.
    for (int i = 0; i < DMM_ENTRY_MAX; ++i)
        SendMessageA(CEventDmmDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(121, BN_CLICKED), 0);
    mvxtest::pumpPending();
    ASSERT_EQ(entries().size(), size_t(DMM_ENTRY_MAX));
    EXPECT_FALSE(on(121));
    EXPECT_EQ(forcedCodeOf(121), DMM_E_ILLEGAL);
    EXPECT_EQ(entries().size(), size_t(DMM_ENTRY_MAX));
}

TEST_F(DmmPod, SetMakesAnEnabledEventAndARefusedReplacementRestoresTheOld) {
    const uint16_t w = writeTotal();
    SendMessageA(appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    ASSERT_TRUE(open());
    press(EVDLG_ID_NEW);
    ASSERT_GE(evlInsertEvent(item(104), dbEvtFindByName(dbEvtList(), "wtotal")), 0);
    memoryEntry("table", "Word", "0x1234");
    quiet(121);
    quiet(EVDLG_ID_SET);
    const uint16_t n = numberOf("Dmm00001");
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbDmmIsEnabled(n), 1) << "a new event is enabled at once";
    dmmRec rec{};
    rec.number = n;
    dbDmmLoadRecord(&rec);
    EXPECT_EQ(rec.conds[0][0], w);
    ASSERT_EQ(rec.count, 1);
    EXPECT_STREQ(rec.entries[0].point.szPointAdr, "table");
    EXPECT_EQ(rec.entries[0].data, 0x1234u);
    EXPECT_EQ(rec.entries[0].size, 1u);

    // A disabled event stays disabled when replaced.
    ASSERT_EQ(dbEvtDisable(n, EVT_K_DMM), 0);
    // A second entry, so that the replacement differs: the record restored further down must have
    // 2.
    memoryEntry("origin", "Byte", "9");
    quiet(121);
    ASSERT_EQ(codeOf(EVDLG_ID_SET), EVT_E_REPLACE) << "the replace question, answered OK";
    const uint16_t m = numberOf("Dmm00001");
    ASSERT_NE(m, 0);
    EXPECT_EQ(dbDmmIsEnabled(m), 0);

    // Without conditions the kernel refuses: the old event comes back.
    SendMessageA(item(104), LB_RESETCONTENT, 0, 0);
    // LB_RESETCONTENT does not tell the dialog that the conditions are gone, so the list's own
    // notification is sent by hand.
    SendMessageA(CEventDmmDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(104, EVL_ITEMREMOVED),
                 LPARAM(item(104).v));
    mvxtest::pumpPending();
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    press(EVDLG_ID_SET);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[1].text.find("Missing parameter"), std::string::npos);
    const uint16_t back = numberOf("Dmm00001");
    ASSERT_NE(back, 0);
    rec = dmmRec{};
    rec.number = back;
    dbDmmLoadRecord(&rec);
    EXPECT_EQ(rec.conds[0][0], w);
    EXPECT_EQ(rec.count, 2);
    EXPECT_EQ(kernelCount(10), 1);
    EXPECT_TRUE(CEventDmmDlg::GetOpenHwnd());
}

TEST_F(DmmPod, RestoreBringsBackTheEntriesAndKeepsTheEditedConditions) {
    const uint16_t w = writeTotal();
    const uint16_t x = addCond("xadd", 0, "add");
    dmm("Dmm00001", w, {entry("table", 0x1234, 1), entry("P0", 0x55, 0)});
    SendMessageA(appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    ASSERT_TRUE(open());
    ASSERT_EQ(text(EVDLG_NAME_ID), "Dmm00001");
    ASSERT_EQ(entries().size(), 2u);
    // Added in the dialog only and never set, so the stored event still has wtotal alone. Restore
    // must not fetch that list back.
    ASSERT_GE(evlInsertEvent(item(104), dbEvtFindByName(dbEvtList(), "xadd")), 0);
    mvxtest::pumpPending();
    selectEntry(0);
    press(123);
    ASSERT_EQ(entries(), std::vector<std::string>{"P0,0x55"});
    ASSERT_TRUE(on(124)) << "an entry is selected";
    press(124);
    EXPECT_EQ(entries(), (std::vector<std::string>{"0xfb04<table>,0x1234,W", "P0,0x55"}));
    uint16_t conds[DMM_COND_MAX + 1] = {};
    evlGetCondNumbers(item(104), conds, DMM_COND_MAX + 1);
    EXPECT_EQ(conds[0], w);
    EXPECT_EQ(conds[1], x) << "the edited condition list stays";
}

// Adds a project file to the DMM fixture: path_ and ctx_ name the same temporary file, made unique
// by the process number and removed after the test. The last DMM is cleared on the way in, or
// "Last Name=" might not be empty in the expected lines.
class DmmSection : public DmmPod {
  protected:
    void SetUp() override {
        DmmPod::SetUp();
        // No last DMM left by an earlier test of this process.
        uint16_t last = 0;
        int pane = 0, detail = 0, sort = 0;
        CEventDmmDlg::GetSettings(&last, &pane, &detail, &sort);
        CEventDmmDlg::ApplySettings(0, pane, detail, sort);
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp ? tmp : "/tmp") + "/dmm-" + std::to_string(getpid()) + ".prj";
        std::snprintf(ctx_.path, sizeof ctx_.path, "%s", path_.c_str());
    }
    void TearDown() override {
        unlink(path_.c_str());
        DmmPod::TearDown();
    }
    std::vector<std::string> lines() { return sectionLines(path_, "Dmm"); }
    std::string path_;
    prjKeyCtx ctx_{};
};

TEST_F(DmmSection, EventsAreWrittenAndReadBack) {
    const uint16_t w = writeTotal();
    const uint16_t a = dmm("Dmm00001", w, {entry("P0", 0x55, 0), entry("table", 0x1234, 1)});
    dmm("Dmm00002", w, {entry("0xfc08", 7, 0)});
    ASSERT_EQ(dbDmmEnable(a), 0);
    ASSERT_EQ(dbDmmSaveProject(&ctx_), 0);
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].rfind("Geometry=", 0), 0u) << got[0];
    // The first number of a key is the event, the second its entry: Address0_1 is the second entry
    // of Dmm00001. Geometry is left out because its numbers may vary.
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
              (std::vector<std::string>{
                  "Window=Hide",      "Manager=ON",     "Sort by=Unsort",  "Detail=OFF",
                  "Last Name=",       "Name0=Dmm00001", "Element0=wtotal", "Set0=ON",
                  "Dmm Count0=2",     "Address0_0=P0",  "Data0_0=0x55",    "Size0_0=Byte",
                  "Address0_1=table", "Data0_1=0x1234", "Size0_1=Word",    "Name1=Dmm00002",
                  "Element1=wtotal",  "Set1=OFF",       "Dmm Count1=1",    "Address1_0=0xfc08",
                  "Data1_0=0x7",      "Size1_0=Byte",   "Count=2"}));

    // Deletes the DMMs and leaves wtotal, which Element0 and Element1 name.
    dbEvtDeleteAllOfKind(EVT_K_DMM);
    ASSERT_EQ(kernelCount(10), 0);
    ASSERT_EQ(dbDmmLoadProject(&ctx_), 0);
    const uint16_t a2 = numberOf("Dmm00001"), b2 = numberOf("Dmm00002");
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(dbDmmIsEnabled(a2), 1);
    EXPECT_EQ(dbDmmIsEnabled(b2), 0);
    EXPECT_EQ(detail(a2), "[DM]wtotal [F]P0 [D]0x55 [M]table [D]0x1234 [Z]Word ");
    EXPECT_EQ(detail(b2), "[DM]wtotal [M]0xfc08 [D]0x7 [Z]Byte ");
    EXPECT_FALSE(CEventDmmDlg::GetOpenHwnd());
}

TEST_F(DmmSection, RefusedEventsAreSkippedAndABadAddressEndsTheReading) {
    writeTotal();
    {
        std::ofstream out(path_);
        // Big asks for 101 entries, one above the 100 allowed, and is passed over. Long fails on
        // its size and is passed over too. Bad has an address that does not resolve, which stops
        // the reading with an error.
        out << "[Dmm]\nWindow=Hide\nGeometry=0,0,0,0\nCount=4\n"
               "Name0=Big\nElement0=wtotal\nSet0=ON\nDmm Count0=101\n"
               "Name1=Ok\nElement1=wtotal\nSet1=OFF\nDmm Count1=1\n"
               "Address1_0=table\nData1_0=0x12\nSize1_0=Byte\n"
               "Name2=Long\nElement2=wtotal\nSet2=OFF\nDmm Count2=2\n"
               "Address2_0=table\nData2_0=0x1\nSize2_0=Byte\n"
               "Address2_1=table\nData2_1=0x1\nSize2_1=Long\n"
               "Name3=Bad\nElement3=wtotal\nSet3=OFF\nDmm Count3=1\n"
               "Address3_0=nosuch\nData3_0=0x1\nSize3_0=Byte\n";
    }
    EXPECT_NE(dbDmmLoadProject(&ctx_), 0);
    EXPECT_EQ(numberOf("Big"), 0);
    EXPECT_NE(numberOf("Ok"), 0) << "the events before stay";
    EXPECT_EQ(numberOf("Long"), 0) << "a size the kernel refuses";
    EXPECT_EQ(numberOf("Bad"), 0);
    EXPECT_EQ(kernelCount(10), 1);
}

} // namespace
