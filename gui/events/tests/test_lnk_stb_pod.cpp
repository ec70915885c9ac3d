// Event links and stubs on demo0520 behind an ORBPOD (df0520): the Event
// Link and Stub dialogs' checks with their focus, a break on a link and a
// stub's call on the emulator, their detail texts and sections.
#include "brk_dlg_test_util.h"

#include "evt_addmode.h"
#include "evt_addon.h"
#include "lnk_events.h"
#include "stb_events.h"

#include "session/connect.h"

#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace evttest;

namespace {

// Links and stubs are set through their dialogs or straight through the database functions, then
// checked in the kernel records, the detail texts, the project section and real runs on the
// emulator. The helpers take the event kind and pick the dialog from it, so the same steps serve
// both. A run goes through goWithStack() and ends in stoppedAt(), which gives the PC as the
// evidence of what happened. Tests that patch code, drop the symbols or let the program run astray
// load it again at their end.
class LinkStubPod : public BreakDialogTest {
  protected:
    void SetUp() override {
        start(podOptions(), "demo0520");
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp ? tmp : "/tmp") + "/lnkstb-" + std::to_string(getpid()) + ".prj";
        std::snprintf(ctx_.path, sizeof ctx_.path, "%s", path_.c_str());
    }
    void TearDown() override {
        // The windows go first, with their destruction pumped through, and the settings are
        // forgotten only once no dialog is open.
        for (HWND d : {CEventLinkDlg::GetOpenHwnd(), CStubDlg::GetOpenHwnd()})
            if (d) DestroyWindow(d);
        mvxtest::pumpPending();
        forgetSettings<CEventLinkDlg>();
        forgetSettings<CStubDlg>();
        unlink(path_.c_str());
        BreakDialogTest::TearDown();
    }
    // A kernel stub at 0x30 on EVENTS (0-terminated), as an add-on sets one.
    static std::unique_ptr<BrkRCall> kernelStub(uint16_t* events) {
        auto r = std::make_unique<BrkRCall>();
        std::memset(r.get(), 0, sizeof *r);
        r->kind = BR_M_INS;
        // The record only points at the caller's array, which therefore has to live as long as the
        // record is used.
        r->events = events;
        std::snprintf(r->stub.szPointAdr, sizeof r->stub.szPointAdr, "0x30");
        // ASSERT needs a function returning void, so a failure is only noted here and the callers
        // check rcall_no before going on.
        EXPECT_EQ(BrkSetRCall(r.get()), 0);
        return r;
    }
    static HWND dlgOf(uint16_t kind) {
        return kind == EVT_K_LINK ? CEventLinkDlg::GetOpenHwnd() : CStubDlg::GetOpenHwnd();
    }
    HWND openKind(uint16_t kind) {
        // A dialog still open is destroyed first, so the test gets a new window. The result is
        // null if the menu command opened none.
        if (const HWND d = dlgOf(kind)) DestroyWindow(d);
        mvxtest::pumpPending();
        guitest::session().chooseMenu(kind == EVT_K_LINK ? ID_EVENT_LINK : ID_EVENT_STUB);
        mvxtest::pumpPending();
        return dlgOf(kind);
    }
    static HWND at(uint16_t kind, int id) { return GetDlgItem(dlgOf(kind), id); }
    static void put(uint16_t kind, int id, const char* text) {
        const HWND c = at(kind, id);
        SetWindowTextA(c, text);
        // Text set by program does not send CBN_EDITCHANGE as typing does, so it is sent by hand
        // to let the dialog react to the name.
        if (id == EVDLG_NAME_ID)
            SendMessageA(dlgOf(kind), WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), LPARAM(c.v));
        mvxtest::pumpPending();
    }
    static void addTo(uint16_t kind, int id, const char* name) {
        ASSERT_GE(evlInsertEvent(at(kind, id), dbEvtFindByName(dbEvtList(), name)), 0) << name;
        mvxtest::pumpPending();
    }
    // Set pressed, OK to every message; the first message's code.
    static int setCode(uint16_t kind, bool answer = true) {
        mvxtest::BoxScript boxes;
        if (answer) boxes.answer(IDOK);
        mvxtest::click(at(kind, EVDLG_ID_SET));
        mvxtest::pumpPending();
        // One character stands before the hexadecimal code, so parsing starts at the second and
        // ends at the first that is no hex digit; F305 would give 62213. No message gives 0.
        return boxes.shown().empty()
                   ? 0
                   : int(std::strtol(boxes.shown()[0].text.c_str() + 1, nullptr, 16));
    }
    static lnkRec linkOf(const char* name) {
        lnkRec r{};
        r.link_no = numberOf(name);
        EXPECT_EQ(BrkGetELink(1, &r), 0) << name;
        return r;
    }
    static std::string detail(uint16_t kind, const char* name) {
        char out[4096] = "";
        dbEvtFormatDetail(kind, numberOf(name), out);
        return out;
    }
    std::vector<std::string> section(const char* title) {
        std::ifstream in(path_);
        std::vector<std::string> out;
        bool inside = false;
        for (std::string l; std::getline(in, l);) {
            // Each title line switches inside on or off. Geometry and Last Name are left out, so
            // the tests can compare the rest of a section word for word.
            if (!l.empty() && l[0] == '[')
                inside = l == std::string("[") + title + "]";
            else if (inside && !l.empty() && l.rfind("Geometry=", 0) != 0 &&
                     l.rfind("Last Name=", 0) != 0)
                out.push_back(l);
        }
        return out;
    }
    // Go from the reset vector with the stack in RAM: the program sets none.
    static void goWithStack() {
        auto& s = guitest::session();
        // The reset comes before SP is written, so that the run starts with this value. Old stops
        // are forgotten before Go, so that the wait that follows is for this run's stop.
        s.chooseMenu(ID_RUN_CPURESET);
        uint16_t id = 0;
        ASSERT_EQ(RegGetRegID(-1, "SP", &id), 0);
        const uint32_t sp = 0xFE80;
        ASSERT_EQ(RegSetData(0, 1, &id, &sp), 0);
        s.forgetStops();
        s.chooseMenu(ID_RUN_GO);
    }
    // The PC of the stop that ends a run, or 0xFFFFFFFF.
    static uint32_t stoppedAt(int ms = 10000) {
        uint32_t pc = 0;
        // 0xFFFFFFFF cannot be mistaken for a PC on a device whose addresses end at 0xFFFF.
        return guitest::session().waitAfterStop(ms, nullptr, &pc) ? pc : 0xFFFFFFFFu;
    }
    // Still running after MS, then stopped: the PC.
    static uint32_t runThenStop(int ms) {
        goWithStack();
        // A wait that times out is the good case: it shows that the program ran for MS without a
        // break. Then Stop is pressed and the PC of that stop is returned.
        EXPECT_EQ(stoppedAt(ms), 0xFFFFFFFFu) << "stopped by itself";
        guitest::session().chooseMenu(ID_RUN_STOP);
        return stoppedAt();
    }
    // The program loaded again with loops (BR $) at AT.
    static void freshCode(std::initializer_list<uint32_t> at) {
        // Loading the program undoes earlier patches; with an empty list nothing more is done.
        ASSERT_TRUE(downloaded(guitest::session().downloadProgram("demo0520")));
        uint8_t loop[2] = {0xFA, 0xFE};
        for (uint32_t a : at) {
            ASSERT_EQ(MemSetValueBin(a, 1, 2, loop), 0);
            uint8_t back[2] = {};
            ASSERT_EQ(MemGetValue2(a, a + 1, back), 0);
            // The low byte comes first: 0xFA | 0xFE << 8 is 0xFEFA, so both bytes have arrived in
            // memory.
            ASSERT_EQ(back[0] | back[1] << 8, 0xFEFA);
        }
    }
    std::string path_;
    prjKeyCtx ctx_{};
};

TEST_F(LinkStubPod, LinkChecksReportTheirCodeAndFocusTheirList) {
    addCond("a", 0, "add");
    addCond("b", 0, "main.c#30");
    struct Case {
        const char* lists[LNK_LISTS];
        const char* pass;
        int code, focus;
    } cases[] = {
        {{"a", "", "b", "", ""}, "", LNK_E_ORDER, 203},
        {{"", "", "", "a", ""}, "", LNK_E_ORDER, 201},
        {{"", "", "", "", ""}, "5", LNK_E_NOEVENT, 201},
        {{"a", "b", "", "", "b"}, "", LNK_E_OVERLAP, 209},
        {{"a", "", "", "", ""}, "0", EVT_E_BADPASS, 301},
        {{"a", "", "", "", ""}, "256", EVT_E_BADPASS, 301},
        {{"a", "", "", "", ""}, "12a", EVT_E_BADPASS, 301},
        {{"a", "", "", "", ""}, "-1", EVT_E_BADPASS, 301},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.code) + " " + k.pass);
        ASSERT_TRUE(openKind(EVT_K_LINK));
        put(EVT_K_LINK, EVDLG_NAME_ID, "l");
        // List l has the control 201 + 2 * l: 201 to 207 are phases 1 to 4, 209 is the disable
        // list. A gap puts the focus on the first empty phase, so "a" in phase 1 and "b" in phase
        // 3 lead to 203, and "a" in phase 4 alone leads to 201.
        for (int l = 0; l < LNK_LISTS; ++l)
            if (k.lists[l][0]) addTo(EVT_K_LINK, 201 + 2 * l, k.lists[l]);
        put(EVT_K_LINK, 301, k.pass);
        EXPECT_EQ(setCode(EVT_K_LINK), k.code);
        EXPECT_EQ(GetFocus(), at(EVT_K_LINK, k.focus));
        EXPECT_EQ(dbEvtCountOfKind(EVT_K_LINK), 0);
    }
}

TEST_F(LinkStubPod, ALinkIsSetReplacedInPlaceAndDetailed) {
    const uint16_t a = addCond("a", 16, "add"), b = addCond("b", 0, "main.c#30");
    ASSERT_TRUE(openKind(EVT_K_LINK));
    put(EVT_K_LINK, EVDLG_NAME_ID, "lk");
    addTo(EVT_K_LINK, 201, "a");
    addTo(EVT_K_LINK, 203, "b");
    EXPECT_EQ(setCode(EVT_K_LINK, false), 0);
    const uint16_t n = numberOf("lk");
    ASSERT_NE(n & 0x8000, 0);
    EXPECT_EQ(val(linkOf("lk").pass_count), 1) << "an empty pass count is 1";
    // A pass count of 1 is left out of the detail text; the 12 set below appears as [P]12.
    EXPECT_EQ(detail(EVT_K_LINK, "lk"), "[P1]a [P2]b ");
    const uint16_t brkNo = brk("bk", {n});

    // Replaced: same number, the break keeps it.
    ASSERT_TRUE(openKind(EVT_K_LINK));
    put(EVT_K_LINK, EVDLG_NAME_ID, "lk");
    // Naming the link has brought its stored conditions into the lists. They are emptied first, or
    // the new entries would join the old ones.
    SendMessageA(at(EVT_K_LINK, 203), LB_RESETCONTENT, 0, 0);
    SendMessageA(at(EVT_K_LINK, 201), LB_RESETCONTENT, 0, 0);
    addTo(EVT_K_LINK, 201, "b");
    addTo(EVT_K_LINK, 203, "a");
    put(EVT_K_LINK, 301, "12");
    EXPECT_EQ(setCode(EVT_K_LINK), EVT_E_REPLACE) << "the question, answered OK";
    EXPECT_EQ(numberOf("lk"), n);
    // The break refers to the link by number, so it can only keep its link if the replacement
    // keeps that number.
    EXPECT_EQ(condsOf(brkNo), std::vector<uint16_t>{n});
    const lnkRec r = linkOf("lk");
    EXPECT_EQ(val(r.phase[0][0]), b);
    EXPECT_EQ(val(r.phase[1][0]), a);
    EXPECT_EQ(val(r.pass_count), 12);
    EXPECT_EQ(detail(EVT_K_LINK, "lk"), "[P1]b [P2]a [P]12 ");
    // Shown again: the pass count in the field.
    ASSERT_TRUE(openKind(EVT_K_LINK));
    put(EVT_K_LINK, EVDLG_NAME_ID, "lk");
    char pass[16] = "";
    GetWindowTextA(at(EVT_K_LINK, 301), pass, sizeof pass);
    EXPECT_STREQ(pass, "12");
}

TEST_F(LinkStubPod, LinkListsTakeConditionsOnly) {
    addCond("a", 0, "add");
    lnkRec r{};
    r.phase[0][0] = numberOf("a");
    ASSERT_EQ(dbLnkCreate(&r, "inner"), 0);
    ASSERT_TRUE(openKind(EVT_K_LINK));
    evlProp p;
    ASSERT_TRUE(evlGetProp(at(EVT_K_LINK, 203), &p));
    EXPECT_EQ(p.accept, EVT_K_COND);
    // A link selected in the pane cannot be added.
    const HWND pane = at(EVT_K_LINK, EVDLG_ID_PANELIST);
    const int i = evlFindItem(pane, dbEvtFindByName(dbEvtList(), "inner"));
    ASSERT_GE(i, 0);
    // LB_SETSEL does not notify the parent, so the LBN_SELCHANGE that a mouse selection would
    // cause is sent after it, for the dialog to update its Add button.
    SendMessageA(pane, LB_SETSEL, TRUE, i);
    SendMessageA(CEventLinkDlg::GetOpenHwnd(), WM_COMMAND,
                 MAKEWPARAM(EVDLG_ID_PANELIST, LBN_SELCHANGE), LPARAM(pane.v));
    mvxtest::pumpPending();
    EXPECT_FALSE(IsWindowEnabled(at(EVT_K_LINK, EVDLG_ID_PANEADD)));
}

TEST_F(LinkStubPod, EventLinkSectionReadsBack) {
    addCond("a", 0, "add");
    addCond("b", 0, "main.c#30");
    lnkRec r{};
    r.phase[0][0] = numberOf("a");
    r.phase[1][0] = numberOf("b");
    r.phase[4][0] = 0;
    // 18 is written as four hexadecimal digits, 0012. The last digit of a numbered key is the
    // entry, so Phase10 is phase 1 of entry 0.
    r.pass_count = 18;
    ASSERT_EQ(dbLnkCreate(&r, "lk"), 0);
    ASSERT_EQ(dbLnkSaveProject(&ctx_), 0);
    EXPECT_EQ(section("Event Link"),
              (std::vector<std::string>{"Window=Hide", "Manager=ON", "Sort by=Unsort", "Detail=OFF",
                                        "Name0=lk", "Pass Count0=0012", "Phase10=a", "Phase20=b",
                                        "Phase30=", "Phase40=", "Disable0=", "Count=1"}));
    // dbLnkCreate() has put the new number into r. The conditions a and b are left in place,
    // because the section holds only their names.
    ASSERT_EQ(dbEvtDelete(r.link_no, EVT_K_LINK, 0), 0);
    ASSERT_EQ(dbLnkLoadProject(&ctx_), 0);
    const lnkRec back = linkOf("lk");
    EXPECT_EQ(val(back.phase[0][0]), numberOf("a"));
    EXPECT_EQ(val(back.phase[1][0]), numberOf("b"));
    EXPECT_EQ(val(back.pass_count), 18);
    EXPECT_FALSE(CEventLinkDlg::GetOpenHwnd());
}

TEST_F(LinkStubPod, StubChecksReportTheirCodeAndFocus) {
    addCond("a", 0, "main.c#30");
    struct Case {
        const char* event;
        const char* go;
        int code, focus;
    } cases[] = {
        {"", "0x30", STB_E_NOCOND, 201},
        {"a", "", STB_E_BADADDR, 301},
        {"a", "nosuch", STB_E_BADADDR, 301},
        {"a", "0x10000", STB_E_BADADDR, 301},
    };
    // 0x10000 is one past the last 16-bit address; it gets the same code as an unknown symbol and
    // an empty text.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.event) + "/" + k.go);
        ASSERT_TRUE(openKind(EVT_K_STUB));
        put(EVT_K_STUB, EVDLG_NAME_ID, "s");
        if (k.event[0]) addTo(EVT_K_STUB, 201, k.event);
        put(EVT_K_STUB, 301, k.go);
        EXPECT_EQ(setCode(EVT_K_STUB), k.code);
        EXPECT_EQ(GetFocus(), at(EVT_K_STUB, k.focus));
        if (k.focus == 301) {
            // No case expects a selection from 1, so a call that writes nothing is noticed. The
            // whole text has to be selected, 0 to 6 for "nosuch".
            DWORD from = 1, to = 0;
            SendMessageA(at(EVT_K_STUB, 301), EM_GETSEL, WPARAM(&from), LPARAM(&to));
            EXPECT_EQ(from, 0u);
            EXPECT_EQ(to, DWORD(std::strlen(k.go)));
        }
        EXPECT_EQ(dbEvtCountOfKind(EVT_K_STUB), 0);
    }
}

TEST_F(LinkStubPod, AStubCallsItsRoutineWhenItsEventOccurs) {
    // The loop at 0x0030 is the stub's routine: once called, it holds the CPU there, so the PC
    // read after Stop proves the call.
    freshCode({0x0030});
    addCond("Evt00001", 0, "main.c#30");
    ASSERT_TRUE(openKind(EVT_K_STUB));
    put(EVT_K_STUB, EVDLG_NAME_ID, "st");
    addTo(EVT_K_STUB, 201, "Evt00001");
    put(EVT_K_STUB, 301, "0x0030");
    EXPECT_EQ(setCode(EVT_K_STUB, false), 0);
    const uint16_t n = numberOf("st");
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbStbIsSet(n), 1) << "a new stub is set";
    EXPECT_EQ(detail(EVT_K_STUB, "st"), "[SU]Evt00001 [A]0x0030");
    EXPECT_EQ(runThenStop(1000), 0x0030u);

    ASSERT_EQ(dbEvtDisable(n, EVT_K_STUB), 0);
    EXPECT_EQ(dbStbIsSet(n), 0);
    int16_t used = -1;
    kernelCount(7, &used);
    EXPECT_EQ(used, 0) << "its kernel entry withdrawn";
    freshCode({});
}

TEST_F(LinkStubPod, ARefusedReplacementBringsTheOldStubBack) {
    const uint16_t a = addCond("a", 0, "main.c#30");
    addCond("b", 0, "add");
    stbRecord rec;
    rec.lists[0][0] = a;
    std::snprintf(rec.gotoText, sizeof rec.gotoText, "0x30");
    ASSERT_EQ(dbStbAdd(&rec, "st"), 0);
    // The kernel no longer knows b: a stub on it is refused.
    ASSERT_EQ(BrkDelEvent(numberOf("b")), 0);
    ASSERT_TRUE(openKind(EVT_K_STUB));
    put(EVT_K_STUB, EVDLG_NAME_ID, "st");
    SendMessageA(at(EVT_K_STUB, 201), LB_RESETCONTENT, 0, 0);
    addTo(EVT_K_STUB, 201, "b");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        boxes.answer(IDOK);
        mvxtest::click(at(EVT_K_STUB, EVDLG_ID_SET));
        mvxtest::pumpPending();
        ASSERT_EQ(boxes.shown().size(), 2u) << "the question, then the refusal";
    }
    stbRecord back;
    // The number is looked up by name, since the stub brought back need not have its old one.
    back.number = numberOf("st");
    ASSERT_NE(back.number, 0);
    ASSERT_EQ(dbStbToRecord(&back), 0);
    EXPECT_EQ(back.lists[0][0], a);
    EXPECT_STREQ(back.gotoText, "0x30");
    // b has no kernel entry any more, so its node is taken straight out of the list.
    dbEvtRemove(dbEvtListHead(), numberOf("b"), EVT_K_COND);
}

TEST_F(LinkStubPod, OneRefusedEnableDisablesEveryEntry) {
    // One kernel entry a list: more than the emulator's three stubs.
    static const char* const kAt[STB_LISTS] = {"main", "main.c#30", "add", "0x44"};
    stbRecord rec;
    // Each list gets a condition of its own at its own address, c0 to c3, so the stub needs four
    // kernel entries.
    for (int l = 0; l < STB_LISTS; ++l)
        rec.lists[l][0] = addCond(("c" + std::to_string(l)).c_str(), 0, kAt[l]);
    std::snprintf(rec.gotoText, sizeof rec.gotoText, "0x30");
    ASSERT_EQ(dbStbAdd(&rec, "many"), 0);
    EXPECT_NE(dbStbEnable(rec.number), 0);
    EXPECT_EQ(dbStbIsSet(rec.number), 0);
    int16_t used = -1;
    // The return value counts the existing entries, used the enabled ones. All four still exist,
    // so the failed enable removes none of them and only leaves them off.
    EXPECT_EQ(kernelCount(7, &used), 4);
    EXPECT_EQ(used, 0) << "no entry stays enabled";
}

TEST_F(LinkStubPod, StubSectionReadsBackAndAGoneGoToSymbolDisablesTheStub) {
    // The condition stands on a plain number, so it does not depend on the symbols; the go-to text
    // is the symbol add and cannot be resolved once they are gone.
    const uint16_t a = addCond("a", 0, "0x18");
    stbRecord rec;
    rec.lists[0][0] = a;
    std::snprintf(rec.gotoText, sizeof rec.gotoText, "add");
    ASSERT_EQ(dbStbAdd(&rec, "st"), 0);
    ASSERT_EQ(dbStbEnable(rec.number), 0);
    ASSERT_EQ(dbStbSaveProject(&ctx_), 0);
    EXPECT_EQ(section("Stub"), (std::vector<std::string>{
                                   "Window=Hide", "Manager=ON", "Sort by=Unsort", "Detail=OFF",
                                   "Name0=st", "Element0=a", "Goto0=add", "Set0=ON", "Count=1"}));
    ASSERT_EQ(dbEvtDelete(rec.number, EVT_K_STUB, 0), 0);
    ASSERT_EQ(dbStbLoadProject(&ctx_), 0);
    const uint16_t n = numberOf("st");
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbStbIsSet(n), 1);

    // The symbols gone: invalid and disabled, still set.
    SymReset(-1, nullptr);
    dbEvtCheckValidity(1);
    EXPECT_EQ(dbEvtGetStatus(0, n, EVT_K_STUB) & EVT_S_INVALID, EVT_S_INVALID);
    // Set is the state the stub is meant to have, enabled is what the kernel does now: the stub
    // keeps the first while losing the second.
    EXPECT_EQ(dbStbIsSet(n), 1);
    int16_t used = -1;
    kernelCount(7, &used);
    EXPECT_EQ(used, 0) << "no entry enabled";
    ASSERT_TRUE(downloaded(guitest::session().downloadProgram("demo0520")));
}

TEST_F(LinkStubPod, AStubSectionSkipsAGoToTextTooLongForTheField) {
    addCond("a", 0, "0x18");
    {
        std::ofstream out(path_);
        out << "[Stub]\nWindow=Hide\nGeometry=40,50,400,500\nName0=long\nElement0=a\nGoto0="
            << std::string(STB_GOTO_MAX + 1, '1') << "\nSet0=OFF\nName1=ok\nElement1=a\n"
            << "Goto1=0x30,junk\nSet1=OFF\nCount=2\n";
    }
    ASSERT_EQ(dbStbLoadProject(&ctx_), 0);
    // An oversized text costs only its own entry: the load has returned 0 and gone on to entry 1.
    EXPECT_EQ(numberOf("long"), 0);
    stbRecord back;
    back.number = numberOf("ok");
    ASSERT_NE(back.number, 0);
    ASSERT_EQ(dbStbToRecord(&back), 0);
    EXPECT_STREQ(back.gotoText, "0x30") << "cut at the comma";
    EXPECT_EQ(back.gotoAddr, 0x30u);
    EXPECT_EQ(dbStbIsSet(back.number), 0);
}

// OK of an add mode hands the link over; a dialog open before it stays.
TEST_F(LinkStubPod, AnEventLinkDialogOpenBeforeItsAddModeStaysOpen) {
    addCond("a", 0, "add");
    ASSERT_TRUE(openKind(EVT_K_LINK));
    ASSERT_TRUE(open());
    // The button puts the link dialog that is already open into its add mode, which the title
    // shows by naming the Break dialog.
    press(EVDLG_ID_ADDLINK);
    char title[64] = "";
    GetWindowTextA(CEventLinkDlg::GetOpenHwnd(), title, sizeof title);
    EXPECT_STREQ(title, "Event Link - Break");
    EXPECT_FALSE(on(EVDLG_ID_ADDLINK)) << "one add mode at a time";
    put(EVT_K_LINK, EVDLG_NAME_ID, "lk");
    addTo(EVT_K_LINK, 201, "a");
    {
        mvxtest::BoxScript none;
        mvxtest::click(at(EVT_K_LINK, IDOK));
        mvxtest::pumpPending();
    }
    ASSERT_TRUE(CEventLinkDlg::GetOpenHwnd());
    GetWindowTextA(CEventLinkDlg::GetOpenHwnd(), title, sizeof title);
    EXPECT_STREQ(title, "Event Link");
    EXPECT_EQ(entries(), std::vector<std::string>{"lk"});
    EXPECT_TRUE(on(EVDLG_ID_ADDLINK) && on(EVDLG_ID_ADDEVENT));

    // Opened for the add mode: OK closes it.
    DestroyWindow(CEventLinkDlg::GetOpenHwnd());
    // The Break dialog's list is emptied, so the lk found at the end can only come from the second
    // add mode.
    SendMessageA(item(201), LB_RESETCONTENT, 0, 0);
    mvxtest::pumpPending();
    press(EVDLG_ID_ADDLINK);
    ASSERT_TRUE(CEventLinkDlg::GetOpenHwnd());
    // lk exists from the first half, so this time its name is entered without adding a condition.
    put(EVT_K_LINK, EVDLG_NAME_ID, "lk");
    {
        mvxtest::BoxScript none;
        mvxtest::click(at(EVT_K_LINK, IDOK));
        mvxtest::pumpPending();
    }
    EXPECT_FALSE(CEventLinkDlg::GetOpenHwnd());
    EXPECT_FALSE(evdlgInAddMode(EVT_K_LINK));
    EXPECT_EQ(entries(), std::vector<std::string>{"lk"});
}

TEST_F(LinkStubPod, AnAddOnEntersItsOwnStubAndReadsItBack) {
    uint16_t events[2] = {addCond("a", 0, "main.c#30"), 0};
    const auto r = kernelStub(events);
    ASSERT_NE(r->rcall_no, 0);
    stbAddonRec rec{};
    rec.kind = EVT_K_STUB;
    std::snprintf(rec.name, sizeof rec.name, "ast");
    rec.k[0] = r->rcall_no;
    auto* req = reinterpret_cast<AddonEvtReq*>(&rec);
    // Of the requests used here, 0 enters the stub, 3 reads it into the record and 2 removes it.
    // The record is passed as an AddonEvtReq, so kind has to be filled in first, for reading back
    // too.
    ASSERT_EQ(dbEvtAddonRequest(0, req), 0);
    EXPECT_EQ(rec.number, r->rcall_no) << "keyed by its last entry";
    EXPECT_EQ(numberOf("ast"), r->rcall_no);
    ASSERT_EQ(dbEvtEnable(rec.number, EVT_K_STUB), 0);
    stbAddonRec back{};
    back.kind = EVT_K_STUB;
    back.number = rec.number;
    ASSERT_EQ(dbEvtAddonRequest(3, reinterpret_cast<AddonEvtReq*>(&back)), 0);
    EXPECT_EQ(back.k[0], r->rcall_no);
    EXPECT_EQ(back.k[1], 0);
    EXPECT_EQ(back.set, 1);
    char text[4096] = "x";
    EXPECT_EQ(dbStbFormatDetail(rec.number, text), -1) << "no go-to text of its own";
    ASSERT_EQ(dbEvtAddonRequest(2, req), 0);
    EXPECT_EQ(numberOf("ast"), 0);
    EXPECT_EQ(dbStbIsSet(rec.number), 0);
    // The test set the kernel entry itself, so it also deletes it.
    BrkDelRCall(r->rcall_no);
}

// An add-on's stub whose name is taken leaves no node in the stub list.
TEST_F(LinkStubPod, AnAddOnStubWithATakenNameLeavesNoNode) {
    uint16_t events[2] = {addCond("taken", 0, "main.c#30"), 0};
    const auto r = kernelStub(events);
    ASSERT_NE(r->rcall_no, 0);
    // Names are shared between the kinds: a condition called taken is enough to refuse the stub.
    // The count before and after, and the search by number, show that the refused request leaves
    // nothing in the list.
    const int32_t before = hlstCount(*dbStbGetListHead());
    stbAddonRec rec{};
    rec.kind = EVT_K_STUB;
    std::snprintf(rec.name, sizeof rec.name, "taken");
    rec.k[0] = r->rcall_no;
    EXPECT_EQ(dbEvtAddonRequest(0, reinterpret_cast<AddonEvtReq*>(&rec)), EVT_E_NAMETAKEN);
    EXPECT_EQ(hlstCount(*dbStbGetListHead()), before);
    EXPECT_FALSE(hlstFind(*dbStbGetListHead(), r->rcall_no));
    BrkDelRCall(r->rcall_no);
}

// main's first instruction runs before its call of add at main.c#30, which
// runs once; a run that the link does not stop runs on past main's end and
// is stopped, the code loaded again.
TEST_F(LinkStubPod, ABreakOnALinkStopsAfterItsPhasesAndItsDisableListResetsThem) {
    freshCode({});
    addCond("p1", 0, "main");
    addCond("p2", 0, "add");
    addCond("off", 0, "main.c#30");
    lnkRec r{};
    // r is shared by the calls, so the number from the first dbLnkCreate() is passed again and the
    // break bk, set once, goes on referring to the link. A null disable name writes 0, which
    // clears the event of the call before.
    const auto set = [&](const char* one, const char* two, const char* off) {
        r.phase[0][0] = numberOf(one);
        r.phase[1][0] = numberOf(two);
        r.phase[4][0] = off ? numberOf(off) : 0;
        ASSERT_EQ(dbLnkCreate(&r, "seq"), 0);
    };
    // A link break fires within the first passes through add; the program,
    // which leaks stack, may go astray after long runs.
    const auto runsUntilStop = [] {
        EXPECT_NE(runThenStop(300), 0xFFFFFFFFu);
        freshCode({});
    };
    const auto stopsInAdd = [] {
        goWithStack();
        const uint32_t pc = stoppedAt();
        EXPECT_TRUE(pc >= 0x0040 && pc < 0x004A) << "in add: " << pc;
    };
    set("p1", "p2", nullptr);
    brk("bk", {r.link_no});
    // main completes phase 1 and the call of add completes phase 2.
    stopsInAdd();
    // A hit of the disable list before phase 1 changes nothing.
    set("off", "p2", "p1");
    // main hits the disable list while no phase is complete; then main.c#30 completes phase 1 and
    // add phase 2.
    stopsInAdd();
    // Phase 2 before phase 1 never completes.
    set("p2", "p1", nullptr);
    // Phase 1 is now add, but main's first instruction has already run by then and does not come
    // again to complete phase 2.
    runsUntilStop();
    // A hit of the disable list between the phases starts them again.
    set("p1", "p2", "off");
    EXPECT_EQ(detail(EVT_K_LINK, "seq"), "[P1]p1 [P2]p2 [D]off ");
    // main completes phase 1, main.c#30 resets it, and add then meets phase 2 with phase 1 open
    // again.
    runsUntilStop();
    freshCode({});
}

} // namespace
