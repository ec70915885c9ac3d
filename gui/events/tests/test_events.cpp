// The event model on demo0103 behind a TAPSTICK2 (df0103), in process over
// a private hwsim: the Tcl back end's break stops the program, names and
// limits, validity across a symbol reset and a download, breaks that the
// adapter refuses, and the utilities.
#include "evt_test_util.h"

#include "bnk_rules.h"
#include "brk_dialogs.h"
#include "evt_utils.h"
#include "node_lock.h"
#include "tmr_events.h"

#include "app/app.h"
#include "app/statusbar.h"
#include "session/connect.h"
#include "session/run.h"
#include "stubs/stubs.h"
#include "util/lmem.h"

#include <mvxerr.h>

using namespace evttest;

namespace {

class EventModel : public SessionTest {
  protected:
    // Runs before each test. The tests count on an empty event list and kernel: first default
    // names such as Evt00001 and absolute counts such as one kernel condition hold only from that
    // state.
    void SetUp() override { start({}, "demo0103"); }
};

// One call from the Tcl back end must make two list entries, a condition Evt00001 and a break
// Brk00001 that uses it. The test follows both into the list, the kernel and the address marks,
// then through a run, a refused second break and the deletion.
TEST_F(EventModel, TclBackEndBreakBeforeALineStopsTheProgramThere) {
    auto c = cond(16, "util.c#9");
    EXPECT_EQ(c->kind, BR_M_SRC);
    int32_t number = 0;
    ASSERT_EQ(CBreakDlg::SetBreakForTcl(nullptr, c.get(), &number), 0);
    uint16_t condNo = 0, kind = 0;
    ASSERT_EQ(dbEvtGetKeyByName(dbEvtList(), "Evt00001", &condNo, &kind), 0);
    EXPECT_EQ(kind, EVT_K_COND);
    EXPECT_EQ(nodeAddr(condNo, EVT_K_COND), 0x0044u);
    // Only the number is filled in. BrkGetEvent reads the rest back from the kernel, so the checks
    // below compare the kernel's copy and not the record that was passed in.
    evtCond back{};
    back.event_no = condNo;
    ASSERT_EQ(BrkGetEvent(1, &back), 0);
    EXPECT_EQ(back.kind, BR_M_SRC);
    EXPECT_EQ(val(back.BusSts), 16);
    uint16_t brkNo = 0;
    ASSERT_EQ(dbEvtGetKeyByName(dbEvtList(), "Brk00001", &brkNo, &kind), 0);
    EXPECT_EQ(kind, EVT_K_BREAK);
    // The number handed back to the caller is the break's, not the condition's. The deletion
    // notice further down is checked against the same number.
    EXPECT_EQ(int32_t(brkNo), number);
    EXPECT_EQ(dbBrkIsEnabled(brkNo), 1);
    EXPECT_EQ(dbEvtGetAddrMarks(0x0044), 0x01040105u);
    EXPECT_EQ(dbEvtGetAddrMarks(0x0040), 0u);
    char name[16] = "";
    dbEvtFindCondName(condNo, name);
    EXPECT_STREQ(name, "Evt00001");

    EXPECT_EQ(goFromReset(), 0x0044u);
    ASSERT_TRUE(stbGetBar());
    EXPECT_STREQ(stbGetBar()->GetPaneText(STB_CAUSE), "Before Execution: \"Evt00001\"");

    // The adapter has one detector for a condition before execution.
    const int16_t conds = kernelCount(1), brks = kernelCount(3);
    // The counts are taken before the call that is refused. By then the second condition may
    // already be in the kernel, so equal counts afterwards show that neither a node nor a kernel
    // entry is left over.
    const int nodes = dbEvtCount(dbEvtList());
    auto second = cond(16, "util.c#10");
    EXPECT_NE(CBreakDlg::SetBreakForTcl(nullptr, second.get(), &number), 0);
    EXPECT_EQ(dbEvtCount(dbEvtList()), nodes);
    EXPECT_EQ(kernelCount(1), conds);
    EXPECT_EQ(kernelCount(3), brks);

    // Drops the calls recorded so far, so that only notices sent by the deletion are counted.
    stubCalls().clear();
    EXPECT_EQ(dbEvtDeleteAllBreaks(), 0);
    std::vector<StubCall> told;
    for (const StubCall& n : stubCallsOf("addonNotify"))
        if (n.a == EVT_ADDON_BRKDELADDR || n.a == EVT_ADDON_BRKDELNO) told.push_back(n);
    // Both kinds of deletion notice are collected, so one break reported by address as well as by
    // number would give two here and fail.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].a, EVT_ADDON_BRKDELNO) << "a condition before execution";
    EXPECT_EQ(told[0].b, uint64_t(number));
    EXPECT_EQ(dbEvtCount(dbEvtList()), 0);
    EXPECT_EQ(dbEvtGetAddrMarks(0x0044), 0u);
    EXPECT_EQ(kernelCount(1), 0);
    EXPECT_EQ(kernelCount(3), 0);
}

// Run > Delete All Break Points: the break and its own condition go, in the
// kernel too; a condition no break uses stays.
TEST_F(EventModel, DeleteAllBreakPointsCommandDeletesTheBreaksAndTheirConditions) {
    auto c = cond(16, "util.c#9");
    int32_t number = 0;
    ASSERT_EQ(CBreakDlg::SetBreakForTcl(nullptr, c.get(), &number), 0);
    // A second condition that no break refers to. The kernel then holds two conditions and one
    // break, and the command must leave exactly this condition.
    ASSERT_NE(addCond("Keep", 10, "0xFB00"), 0);
    ASSERT_EQ(kernelCount(3), 1);
    guitest::session().chooseMenu(ID_RUN_DELALLBREAKS);
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_BREAK), 0);
    EXPECT_EQ(kernelCount(3), 0);
    EXPECT_TRUE(dbEvtFindByName(dbEvtList(), "Keep"));
    EXPECT_FALSE(dbEvtFindByName(dbEvtList(), "Evt00001"));
    EXPECT_EQ(kernelCount(1), 1);
    EXPECT_EQ(dbEvtGetAddrMarks(0x0044), 0u);
    // Nothing to delete: nothing asked, nothing changed.
    guitest::session().chooseMenu(ID_RUN_DELALLBREAKS);
    EXPECT_EQ(kernelCount(1), 1);
}

// Deleting every event removes the Run-Break timer's result window entry
// and closes the window.
TEST_F(EventModel, DeleteAllEventsRemovesTheRunBreakTimerEntry) {
    // A real window is needed because the test asks afterwards, with IsWindow, whether it was
    // destroyed. The entry is appended under number 0, the number the lookup and
    // dbTmrRemoveDisplay use below.
    HWND window = CreateWindowExA(0, "Static", "Timer - Run-Break", WS_POPUP | WS_VISIBLE, 10, 10,
                                  100, 60, HWND(), HMENU(), nullptr, nullptr);
    ASSERT_TRUE(window);
    HLST h = 0;
    ASSERT_EQ(hlstAppendNew(dbTmrGetListHead(), sizeof(tmrNode), 0, &h), 0);
    // The lock object lives only inside this if statement, so it is gone before the deletion below
    // works on the same node.
    if (NodeLock<tmrNode> n(h); n) {
        n->window = window;
        n->x = n->y = TMR_NO_POS;
    }
    dbEvtDeleteAllOfKinds();
    EXPECT_FALSE(hlstFind(*dbTmrGetListHead(), 0));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dbTmrRemoveDisplay(0), -1) << "no entry left";
}

// Each refusal has to leave both sides as they were: no node in the list and no extra entry in the
// kernel. Names are compared across kinds, since a timer is refused the name of a condition.
TEST_F(EventModel, NamesAreUniqueWithoutCaseAndHoldNoBlankOrComma) {
    const uint16_t first = addCond("Evt00001", 10, "0xFB00");
    ASSERT_NE(first, 0);
    const int16_t kernel = kernelCount(1);
    auto c = cond(10, "0xFB02");
    EXPECT_EQ(dbEvtSetCond(c.get(), "evt00001", 1), EVT_E_NAMETAKEN);
    EXPECT_EQ(kernelCount(1), kernel) << "the refused condition's kernel entry goes again";
    // Asks the kernel for the number the refused call left in the record. The unchanged count
    // alone would not show that this particular entry is gone.
    evtCond gone{};
    gone.event_no = c->event_no;
    EXPECT_NE(BrkGetEvent(1, &gone), 0);

    // The kernel's warning keeps its new entry: it goes with the refusal.
    auto warned = cond(16, "add");
    warned->ExtStart = 1;
    EXPECT_EQ(dbEvtSetCond(warned.get(), "warned", 1), kEvtBankSetting);
    EXPECT_EQ(kernelCount(1), kernel);
    EXPECT_FALSE(dbEvtFindByName(dbEvtList(), "warned"));

    // Eight characters fit, as Evt00001 shows, and the nine of toolongnm do not. The one accepted
    // row stands last because it takes number 900; the check after the loop then finds that number
    // in use within the same kind.
    const struct {
        const char* name;
        int rc;
    } names[] = {{"a b", EVT_E_NAMECHARS}, {"a,b", EVT_E_NAMECHARS}, {"", EVT_E_NONAME},
                 {"toolongnm", EVT_E_NAMELONG}, {"EVT00001", EVT_E_NAMETAKEN}, {"brk9", 0}};
    for (const auto& n : names)
        EXPECT_EQ(dbEvtAdd(dbEvtListHead(), n.name, 900, EVT_K_TIMER), n.rc) << n.name;
    EXPECT_EQ(dbEvtAdd(dbEvtListHead(), "other", 900, EVT_K_TIMER), EVT_E_NUMTAKEN);
    dbEvtRemove(dbEvtListHead(), 900, EVT_K_TIMER);

    // Default names skip a taken one in any case.
    ASSERT_EQ(dbEvtAdd(dbEvtListHead(), "evt00002", 901, EVT_K_TIMER), 0);
    char name[16] = "";
    // Evt00001 belongs to the condition and evt00002 to a timer, so the first free default is
    // Evt00003. No name of the Brk form is in use, so numbering for breaks begins at 1.
    dbEvtMakeName(EVT_K_COND, name);
    EXPECT_STREQ(name, "Evt00003");
    dbEvtMakeName(EVT_K_BREAK, name);
    EXPECT_STREQ(name, "Brk00001");
    dbEvtRemove(dbEvtListHead(), 901, EVT_K_TIMER);
}

// Fills one kind to its limit, then makes node allocation fail. In both cases the kernel entry is
// made before the node can be refused, so the test compares kernel counts before and after.
TEST_F(EventModel, AKindHolds256EventsAndTheNodeMemoryCanRunOut) {
    char name[16];
    for (int i = 1; i < 256; ++i) {
        snprintf(name, sizeof name, "c%d", i);
        ASSERT_NE(addCond(name, 10, "0xFB00"), 0) << i;
    }
    // The loop added 255 conditions, c1 to c255. This is number 256 and must still fit; the next
    // one, c257, is the first to be refused.
    ASSERT_NE(addCond("c256", 10, "0xFB00"), 0);
    const int16_t kernel = kernelCount(1);
    auto c = cond(10, "0xFB00");
    EXPECT_EQ(dbEvtSetCond(c.get(), "c257", 1), EVT_E_KINDFULL);
    EXPECT_EQ(kernelCount(1), kernel);
    // Empties the full kind, otherwise the next condition would be refused for the limit and the
    // memory failure could not be reached.
    clearEvents();

    const uint16_t n = addCond("mem", 10, "0xFB00");
    // With 0 no further allocation succeeds before the failure, so the node for x cannot be made.
    // The setting is made again before dbBrkSet, and -1 ends it so that later allocations work
    // normally.
    lmemFailAllocAfter(0);
    EXPECT_EQ(dbEvtAdd(dbEvtListHead(), "x", 5, EVT_K_TIMER), EVT_E_NOMEMORY);
    evtBrkRec rec{};
    rec.events[0] = n;
    const int16_t brks = kernelCount(3);
    lmemFailAllocAfter(0);
    EXPECT_EQ(dbBrkSet(&rec), EVT_E_NOMEMORY);
    lmemFailAllocAfter(-1);
    EXPECT_EQ(kernelCount(3), brks) << "the armed kernel break goes with the node";
    EXPECT_FALSE(dbEvtFindByName(dbEvtList(), "x"));
}

// A kind of one enabled event at a time that records what it is asked.
struct OneKind {
    // Indexed by event number, so the test may use only numbers 1 and 2; slot 0 stays unused. The
    // array is static because the kind table takes plain function pointers, and it therefore
    // outlives a test and has to be reset at the start.
    static inline int enabled[3] = {};
    static int isEnabled(uint16_t n) { return n < 3 ? enabled[n] : 0; }
    // Sets its own flag and also the state kept in the event's node. The test reads the flag to
    // see which event was really switched.
    static uint16_t enable(uint16_t n) {
        enabled[n] = 1;
        dbEvtSetState(0, n, EVT_K_TIMER, 1);
        return 0;
    }
    static uint16_t disable(uint16_t n) {
        enabled[n] = 0;
        dbEvtSetState(0, n, EVT_K_TIMER, 0);
        return 0;
    }
};
// Only the enable, disable and query slots are filled. The test therefore removes this table again
// before it frees the list.
const evtKindOps kOneKind = {nullptr, OneKind::enable, OneKind::disable, OneKind::isEnabled,
                             nullptr, nullptr,         nullptr};

// Tells the code that the device has a single timer, then enables two timer events in turn. The
// second one raises a question, and the answer decides which of them ends up enabled.
TEST_F(EventModel, ASecondEventOfAOneEventKindAsksToDisableTheFirst) {
    // The environment record is shared by the whole process and is read-only to its users, hence
    // the cast. The old count is put back at the end so that other tests see the real device.
    auto& env = const_cast<ExEnvInfo&>(appEnvInfo());
    const uint8_t saved = env.tim_num;
    env.tim_num = 1;
    dbEvtSetKindOpsForTest(EVT_K_TIMER, &kOneKind);
    OneKind::enabled[1] = OneKind::enabled[2] = 0;
    ASSERT_EQ(dbEvtAdd(dbEvtListHead(), "Tmr00001", 1, EVT_K_TIMER), 0);
    ASSERT_EQ(dbEvtAdd(dbEvtListHead(), "Tmr00002", 2, EVT_K_TIMER), 0);
    EXPECT_EQ(dbEvtEnable(1, EVT_K_TIMER), 0);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        // Cancel also returns 0, so the result does not tell whether the event was enabled. The
        // flags below do: event 1 stays on and event 2 stays off.
        EXPECT_EQ(dbEvtEnable(2, EVT_K_TIMER), 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Only one Timer event"), std::string::npos)
            << boxes.shown()[0].text;
        EXPECT_NE(boxes.shown()[0].text.find("Tmr00002"), std::string::npos);
        EXPECT_EQ(OneKind::enabled[1], 1);
        EXPECT_EQ(OneKind::enabled[2], 0);
    }
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        // With OK the first event is disabled and the second enabled, so one is on at any time.
        // The count below confirms it and reports 2 as the enabled number.
        EXPECT_EQ(dbEvtEnable(2, EVT_K_TIMER), 0);
        EXPECT_EQ(OneKind::enabled[1], 0);
        EXPECT_EQ(OneKind::enabled[2], 1);
    }
    uint16_t last = 0;
    EXPECT_EQ(dbEvtCountEnabled(EVT_K_TIMER, &last), 1);
    EXPECT_EQ(last, 2);
    dbEvtSetKindOpsForTest(EVT_K_TIMER, nullptr);
    env.tim_num = saved;
    dbEvtFreeAll(dbEvtListHead());
}

// Two states are kept apart here: what the user chose, read with dbBrkIsEnabled, and what the
// kernel has armed, read through the used count. Losing the symbol changes only the second, which
// is how the download knows what to arm again.
TEST_F(EventModel, ABreakOnASymbolIsHeldWhileTheSymbolIsGoneAndArmedAgainAfterADownload) {
    auto& s = guitest::session();
    const uint16_t c = addCond("onadd", 16, "add");
    ASSERT_NE(c, 0);
    EXPECT_EQ(nodeAddr(c, EVT_K_COND), 0x0040u);
    evtBrkRec rec{};
    rec.events[0] = c;
    ASSERT_EQ(dbEvtAddBreak(&rec, "b"), 0);
    ASSERT_EQ(dbEvtEnable(rec.number, EVT_K_BREAK), 0);
    int16_t used = 0;
    kernelCount(3, &used);
    EXPECT_EQ(used, 1);

    // The reset reports the unresolved symbol as its result. The events stay in the list, marked
    // invalid and without an address, so that they can be resolved later.
    EXPECT_EQ(runResetDebugger(4 | 8), uint32_t(EVT_E_BADSYMBOL));
    kernelCount(3, &used);
    EXPECT_EQ(used, 0) << "disabled in the kernel";
    EXPECT_EQ(dbBrkIsEnabled(rec.number), 1) << "the user's setting stays";
    EXPECT_TRUE(dbEvtGetStatus(0, rec.number, EVT_K_BREAK) & EVT_S_INVALID);
    EXPECT_TRUE(dbEvtGetStatus(0, c, EVT_K_COND) & EVT_S_INVALID);
    EXPECT_EQ(nodeAddr(c, EVT_K_COND), EVT_NO_ADDR);

    {
        mvxtest::BoxScript boxes;
        ASSERT_EQ(s.downloadDemo() & 0xFFFF0000u, 0u);
        // Handles messages still waiting in the queue first, so that a box raised by one of them
        // would be caught by the check below.
        mvxtest::pumpPending();
        EXPECT_TRUE(boxes.shown().empty());
    }
    EXPECT_FALSE(dbEvtGetStatus(0, c, EVT_K_COND) & EVT_S_INVALID);
    EXPECT_FALSE(dbEvtGetStatus(0, rec.number, EVT_K_BREAK) & EVT_S_INVALID);
    EXPECT_EQ(nodeAddr(c, EVT_K_COND), 0x0040u);
    kernelCount(3, &used);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(goFromReset(), 0x0040u);
}

// Both conditions are of the before-execution sort, for which this adapter has one detector.
// Adding the break to the list works; enabling it fails at the second condition, and the part
// already armed must be undone.
TEST_F(EventModel, ABreakTheAdapterCannotArmWhollyIsLeftDisabled) {
    const uint16_t a = addCond("a", 16, "add");
    const uint16_t b = addCond("b", 16, "util.c#10");
    evtBrkRec rec{};
    rec.events[0] = a;
    rec.events[1] = b;
    ASSERT_EQ(dbEvtAddBreak(&rec, "two"), 0);
    evtBrkRec got{};
    got.number = rec.number;
    dbBrkGetEvents(&got);
    EXPECT_EQ(val(got.events[0]), a);
    EXPECT_EQ(val(got.events[1]), b);
    EXPECT_EQ(val(got.events[2]), 0);
    EXPECT_EQ(dbBrkGetEventNo(rec.number), b) << "the number of the last kernel break";
    EXPECT_NE(dbEvtEnable(rec.number, EVT_K_BREAK), 0);
    EXPECT_EQ(dbBrkIsEnabled(rec.number), 0);
    int16_t used = 0;
    kernelCount(3, &used);
    EXPECT_EQ(used, 0) << "the first kernel break is withdrawn again";
    char detail[256];
    dbBrkFormatDetail(rec.number, detail);
    EXPECT_STREQ(detail, "[B]a,b");
    EXPECT_EQ(dbBrkFindByEventNo(a), 0) << "not a break on a alone";
    // Starts at a value the call would not give, so that the 0 below is known to have been
    // written. With a last argument of 0 the disabled break is found; with 1 it is passed over.
    uint32_t enabled = 9;
    EXPECT_NE(dbBrkFindByEvent(b, &enabled, 0), 0);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(dbBrkFindByEvent(b, &enabled, 1), 0);
}

TEST_F(EventModel, ConditionRecordsAndPositions) {
    evtCond c;
    // Fills the record with a non-zero pattern, so that every field checked below must have been
    // written by evtCondInit. The address is set separately because it has to survive the call.
    memset(&c, 0x5A, sizeof c);
    c.StartAdr.address = 0x1234;
    evtCondInit(&c);
    EXPECT_EQ(val(c.event_no), 0);
    EXPECT_EQ(c.kind, BR_M_INS);
    EXPECT_EQ(c.StartAdr.szPointAdr[0] | c.EndAdr.szFile[0] | c.Data[0], 0);
    EXPECT_EQ(val(c.DataMask), 0xFFFFFFFFu);
    EXPECT_EQ(val(c.ExtMask), 255);
    EXPECT_EQ(val(c.PassCnt), 1);
    EXPECT_EQ(val(c.MatchMode), 0x71);
    EXPECT_EQ(val(c.usRegCond), 0xF9FF);
    EXPECT_EQ(val(c.StartAdr.address), 0x1234u) << "the kernel's field is not touched";

    // Without an end position the start is used for both ends, so the file and line also appear in
    // EndAdr.
    auto line = cond(0, "main.c#30");
    EXPECT_EQ(line->kind, BR_M_SRC);
    EXPECT_STREQ(line->EndAdr.szFile, "main.c");
    EXPECT_EQ(val(line->EndAdr.usLine), 30);
    // A source line and a plain address cannot share the source form. The line is turned into its
    // address, 0x18, the line number is cleared, and the condition becomes one on addresses.
    auto mixed = cond(10, "main.c#30", "0x2000");
    EXPECT_EQ(mixed->kind, BR_M_INS);
    EXPECT_STREQ(mixed->StartAdr.szPointAdr, "0x18");
    EXPECT_EQ(val(mixed->StartAdr.usLine), 0);

    // The address 0x10000 is one past the last address of this device, 0xFFFF, and is refused like
    // an unknown symbol. The result tells which end was at fault.
    const struct {
        const char* start;
        const char* end;
        int rc;
    } bad[] = {{"nosuchsym", "", kEvtBadStart}, {"0xFB00", "nosuchsym", kEvtBadEnd},
               {"0x10000", "", kEvtBadStart}};
    for (const auto& b : bad) {
        evtCond r;
        evtCondInit(&r);
        strcpy(r.StartAdr.szPointAdr, b.start);
        strcpy(r.EndAdr.szPointAdr, b.end);
        EXPECT_EQ(evtCondResolvePos(&r, nullptr), b.rc) << b.start << " " << b.end;
    }

    // The text is cut in place, so it has to be a writable array. Only a single digit from 0 to 7
    // after the dot counts as a bit; otherwise the result is -1 and the text stays whole, which
    // keeps the dot of main.c intact.
    char bit[16] = "0xFB04.3";
    EXPECT_EQ(evtCondSplitBit(bit), 3);
    EXPECT_STREQ(bit, "0xFB04");
    for (const char* t : {"0x1000.8", "main.c#12", "0x1000.", "a.b"}) {
        char same[16];
        strcpy(same, t);
        EXPECT_EQ(evtCondSplitBit(same), -1) << t;
        EXPECT_STREQ(same, t);
    }

    // Blanks around the text and its case do not matter, and 0xFFFF means no match. The project
    // file wording is a separate set: R/W alone is unknown there, though the longer form gives the
    // same 12 as RW.
    EXPECT_EQ(evtStatusFromText(" before execution "), 16);
    EXPECT_EQ(evtStatusFromText("RW"), 12);
    EXPECT_EQ(evtStatusFromText("Opcode Fetch"), 0xFFFF);
    EXPECT_EQ(evtSizeFromText("b"), 8);
    EXPECT_EQ(evtAdrCmpFromText("x != A"), 7);
    EXPECT_EQ(evtDataCmpFromText("NE"), 0x20);
    EXPECT_EQ(evtStatusFromPrjText("program/macro r/w"), 12);
    EXPECT_EQ(evtStatusFromPrjText("R/W"), 0xFFFF);
}

TEST_F(EventModel, WithoutABankAreaTheWholeSpaceIs64K) {
    EXPECT_EQ(bnkAddrDigits(), 4);
    EXPECT_EQ(bnkGetMaxAddrB(), 0xFFFFu);
    // An address that is too large becomes the last valid one; it is not wrapped to 0x2345.
    EXPECT_EQ(bnkClampAddr(0x12345), 0xFFFFu);
    EXPECT_EQ(bnkIsValidAddr(0xFFFF), 1);
    EXPECT_EQ(bnkIsAccessibleAddr(0x10000), 0);
    uint32_t end = 0;
    EXPECT_EQ(bnkGetBankEnd(0x1234, &end), 1);
    EXPECT_EQ(end, 0xFFFFu);
    EXPECT_EQ(bnkGetBankEnd(0x11234, &end), 0);
    EXPECT_EQ(bnkIsBeyondBankEnd(0x11234), 0);
    EXPECT_EQ(bnkIsSameBankRange(0x10, 0xFFFF), 1);
}

TEST_F(EventModel, RegisterNamesComeFromTheDevicesTable) {
    HWND dlg = CreateWindowExA(0, "hidewnd", "", 0, 0, 0, 200, 100, HWND(), HMENU(), nullptr, nullptr);
    ASSERT_TRUE(dlg);
    // The drop-down style has an edit field, so the test can enter texts that are not in the list,
    // such as nosuch.
    for (int id : {10, 11})
        CreateWindowExA(0, "ComboBox", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 80, dlg,
                        HMENU(uint32_t(id)), nullptr, nullptr);
    evdlgFillRegNames(dlg, 10, 11, 0);
    HWND reg = GetDlgItem(dlg, 10);
    ASSERT_GT(wndComboGetCount(reg), 1);
    char first[32] = "", named[32] = "";
    ::SendMessageA(reg, CB_GETLBTEXT, 0, LPARAM(first));
    ::SendMessageA(reg, CB_GETLBTEXT, 1, LPARAM(named));
    EXPECT_STREQ(first, "ALL");
    EXPECT_EQ(wndComboGetCount(GetDlgItem(dlg, 11)), 5);
    // The register's name is taken from the filled list, so the test does not depend on the
    // device's names. In lower case it also shows that the lookup ignores case.
    for (char* p = named; *p; ++p)
        *p = char(tolower(static_cast<unsigned char>(*p)));
    const struct {
        const char* reg;
        const char* bank;
        int rc;
        uint16_t value;
    } cases[] = {{named, "c", 0, 31}, {"all", " 2 ", 0, 2}, {named, "", 0, 31},
                 {named, "4", EVT_E_BADREGBANK, 0}, {"nosuch", "0", EVT_E_BADREGNAME, 0},
                 {"", "0", EVT_E_BADREGNAME, 0}};
    for (const auto& c : cases) {
        SetDlgItemTextA(dlg, 10, c.reg);
        SetDlgItemTextA(dlg, 11, c.bank);
        char name[16] = "";
        // A value no row expects, so a bank of 31 or 2 must come from the call. An empty bank and
        // the letter c both give 31, blanks around 2 are dropped, and 4 is refused.
        uint16_t bank = 99;
        EXPECT_EQ(evdlgReadRegName(dlg, 10, 11, name, &bank), c.rc) << c.reg << "/" << c.bank;
        if (c.rc == 0) {
            EXPECT_EQ(bank, c.value) << c.bank;
        }
    }
    DestroyWindow(dlg);
}

TEST_F(EventModel, AnAddOnsEventRequestsReachTheListsWithoutTheKernel) {
    const HWND main = guitest::session().main();
    // SendMessage returns only after the window has handled the request, so its result is the
    // request's own and the record may live on the stack.
    auto request = [&](int r, evtAddonRec* rec) {
        return int(SendMessageA(main, WM_FR_ADDONREQ1, WPARAM(r), LPARAM(rec)));
    };
    evtAddonRec add{};
    add.kind = EVT_K_BREAK;
    add.number = 77;
    strcpy(add.name, "AddonBk");
    add.kbrk[0] = 77;
    add.kbrk[1] = 78;
    ASSERT_EQ(request(0, &add), 0);
    EXPECT_EQ(request(0, &add), EVT_E_NAMETAKEN);
    EXPECT_EQ(kernelCount(3), 0) << "no kernel call";
    const uint16_t condNo = addCond("AddonEv", 16, "add");

    evtAddonRec get{};
    get.kind = EVT_K_BREAK;
    get.number = 77;
    EXPECT_EQ(request(3, &get), 0);
    EXPECT_STREQ(get.name, "AddonBk");
    EXPECT_EQ(val(get.kbrk[0]), 77);
    EXPECT_EQ(val(get.kbrk[1]), 78);
    EXPECT_EQ(val(get.kbrk[2]), 0);
    evtAddonRec find{};
    strcpy(find.name, "addonev");
    EXPECT_EQ(request(4, &find), 0);
    EXPECT_EQ(val(find.kind), EVT_K_COND);
    EXPECT_EQ(val(find.number), condNo);
    evtAddonRec nth{};
    // Request 5 takes a position from 0 in this field and returns the event's number in the same
    // field. The break is at 0 and the condition at 1; the field must be set again before the next
    // request, and 2 is past the end.
    nth.number = 1;
    EXPECT_EQ(request(5, &nth), 0);
    EXPECT_EQ(val(nth.kind), EVT_K_COND);
    EXPECT_EQ(val(nth.number), condNo);
    nth.number = 2;
    EXPECT_EQ(request(5, &nth), -1);
    EXPECT_EQ(request(6, &get), 0);
    EXPECT_EQ(dbBrkIsEnabled(77), 1);
    EXPECT_EQ(request(8, &get), 1);
    // The first removal succeeds and the second finds nothing, which gives -1. A number that is no
    // longer in the list also counts as not enabled.
    EXPECT_EQ(request(2, &get), 0);
    EXPECT_EQ(request(2, &get), -1);
    EXPECT_EQ(dbBrkIsEnabled(77), 0);
    evtAddonRec other{};
    other.kind = EVT_K_STUB;
    EXPECT_EQ(request(0, &other), -1) << "no stub list";
    EXPECT_EQ(request(9, nullptr), 0);
    EXPECT_EQ(dbEvtCount(dbEvtList()), 0);
    EXPECT_EQ(kernelCount(1), 0);
}

// The list box helpers on a real list box: items go after the given one,
// the extent follows the widest text in the list's font, item data counts.
TEST_F(EventModel, ListBoxHelpersInsertCountAndWidenTheList) {
    HWND owner = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 10, 10, 200, 120, HWND(),
                                 HMENU(), nullptr, nullptr);
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL, 0, 0, 80, 100,
                                owner, HMENU(uint32_t(104)), nullptr, nullptr);
    ASSERT_TRUE(list);
    auto text = [&](int i) {
        char t[64] = "";
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
        return std::string(t);
    };
    // An index of -1 appends, and any other index means the item to insert after. The third call
    // therefore puts b between a and c, and an index past the end adds nothing.
    EXPECT_EQ(lbInsertItem(list, -1, 7, "a"), 0);
    EXPECT_EQ(lbInsertItem(list, -1, 9, "c"), 1);
    EXPECT_EQ(lbInsertItem(list, 0, 7, "b"), 1) << "after item 0";
    EXPECT_EQ(lbInsertItem(list, 5, 1, "x"), -1) << "past the end";
    EXPECT_EQ(text(0) + text(1) + text(2), "abc");
    EXPECT_EQ(::SendMessageA(list, LB_GETITEMDATA, 1, 0), 7);
    EXPECT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(lbCountItemData(list, 7), 2);
    EXPECT_EQ(lbCountItemData(list, 9), 1);
    EXPECT_EQ(lbCountItemData(list, 3), 0);

    // The extent is the widest text measured in the list's font.
    LOGFONTA lf{};
    lf.lfHeight = -24;
    std::strcpy(lf.lfFaceName, "Courier New");
    HFONT big = CreateFontIndirectA(&lf);
    ::SendMessageA(list, WM_SETFONT, WPARAM(big.v), 0);
    const char* wide = "a much wider item text";
    lbInsertItem(list, 2, 0, wide);
    HDC dc = GetDC(list);
    // A fresh device context does not carry the list's font. Without this selection the expected
    // width would be measured in the default font and would not match.
    SelectObject(dc, big);
    SIZE size{};
    GetTextExtentPoint32A(dc, wide, int(std::strlen(wide)), &size);
    ReleaseDC(list, dc);
    ASSERT_GT(size.cx, 80);
    EXPECT_EQ(::SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), size.cx);
    // An empty list leaves the extent as it was.
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    lbUpdateExtent(list);
    EXPECT_EQ(::SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), size.cx);
    DestroyWindow(owner);
    // The font goes last because the list uses it until its window is destroyed.
    DeleteObject(big);
}

// The arrow picture over a coloured target: its white pixels let the target
// through, the others cover it; the target's colours are kept.
TEST_F(EventModel, TransparentBitmapKeepsTheTargetWhereThePictureHasTheColour) {
    HDC pic = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(pic, 4, 2);
    HGDIOBJ oldPic = SelectObject(pic, bmp);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    RECT all{0, 0, 4, 2}, left{0, 0, 2, 2};
    FillRect(pic, &all, white);
    FillRect(pic, &left, red);
    // A bitmap can be selected into only one device context at a time. It is released here so that
    // the drawing function can select it into its own.
    SelectObject(pic, oldPic);
    DeleteDC(pic);

    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP tbmp = CreateCompatibleBitmap(target, 8, 4);
    SelectObject(target, tbmp);
    RECT t{0, 0, 8, 4};
    FillRect(target, &t, green);
    // Unusual colours, so that the checks at the end notice if the drawing changes them and does
    // not put them back.
    SetBkColor(target, RGB(1, 2, 3));
    SetTextColor(target, RGB(4, 5, 6));
    // The 4 by 2 picture covers columns 2 to 5 and rows 1 to 2 of the target. Its red half lands
    // on columns 2 and 3, and its white half on 4 and 5, where the green has to remain.
    wndDrawTransparentBitmap(target, bmp, 2, 1, RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 2, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(target, 3, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(target, 4, 1), RGB(0, 128, 0)) << "transparent";
    EXPECT_EQ(GetPixel(target, 5, 2), RGB(0, 128, 0)) << "transparent";
    EXPECT_EQ(GetPixel(target, 1, 1), RGB(0, 128, 0)) << "outside";
    EXPECT_EQ(GetBkColor(target), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(target), RGB(4, 5, 6));
    // An empty bitmap handle must draw nothing, so the corner pixel stays green.
    wndDrawTransparentBitmap(target, HBITMAP(), 0, 0, RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 0, 0), RGB(0, 128, 0));
    DeleteDC(target);
    for (HBITMAP b : {bmp, tbmp}) DeleteObject(b);
    for (HBRUSH b : {white, red, green}) DeleteObject(b);
}

TEST(EventUtils, NumbersRangesAndListItems) {
    // Radix 0 lets the text decide: suffixes h, y and o give 31, 5 and 15, a leading zero makes
    // 012 octal 10, and 1F is read as hexadecimal because of its F. A suffix without digits fails,
    // and an overflow fails with the largest value.
    const struct {
        const char* text;
        int radix;
        int ok;
        uint32_t value;
    } numbers[] = {{"1Fh", 0, 1, 31},   {"101y", 0, 1, 5}, {"12", 0, 1, 12}, {"012", 0, 1, 10},
                   {"1F", 0, 1, 31},    {"12x", 0, 0, 12}, {"", 0, 0, 0},    {"10", 16, 1, 16},
                   {"99999999999", 10, 0, 0xFFFFFFFFu}, {"17o", 0, 1, 15}, {"h", 0, 0, 0}};
    for (const auto& n : numbers) {
        char t[32];
        strcpy(t, n.text);
        uint32_t v = 0;
        EXPECT_EQ(utlParseNumber(t, &v, n.radix), n.ok) << n.text;
        // Some failures still store a value, such as 12 for 12x, and those are compared too. Rows
        // that fail with 0 in the table leave the value unchecked.
        if (n.ok || n.value) {
            EXPECT_EQ(v, n.value) << n.text;
        }
    }

    // Angle brackets enclose a name and are stripped. A bracketed name alone is accepted with a
    // null second part, a bare number alone is not, and a missing closing bracket fails on either
    // side.
    const struct {
        const char* text;
        int ok;
        const char* first;
        const char* second;
    } ranges[] = {{"<main>-<sub>", 1, "main", "sub"}, {"100 - 200", 1, "100", "200"},
                  {"<main", 0, "", ""},              {"<main>", 1, "main", nullptr},
                  {"100", 0, "", ""},                {"<a>-<b", 0, "", ""}};
    for (const auto& r : ranges) {
        char t[32];
        strcpy(t, r.text);
        char *a = nullptr, *b = nullptr;
        EXPECT_EQ(utlSplitRange(t, &a, &b), r.ok) << r.text;
        if (!r.ok) continue;
        EXPECT_STREQ(a, r.first) << r.text;
        if (r.second) {
            EXPECT_STREQ(b, r.second) << r.text;
        } else {
            EXPECT_EQ(b, nullptr) << r.text;
        }
    }

    char item[16] = "x";
    // Items count from 0, so 2 is the last of three, and the result is the length copied. The
    // limit of 15 leaves room for the terminator. A missing item gives 0 and leaves the buffer as
    // it was.
    EXPECT_EQ(utlGetListItem(2, "Unsort,Name,Kind", item, 15), 4);
    EXPECT_STREQ(item, "Kind");
    strcpy(item, "x");
    EXPECT_EQ(utlGetListItem(3, "Unsort,Name,Kind", item, 15), 0);
    EXPECT_STREQ(item, "x");
    char t[] = " \t a b  ";
    char* start = nullptr;
    // The result is the trimmed length, 3, with the blank inside kept. The start pointer moves
    // past the leading blanks, and the trailing ones are cut off in the array itself.
    EXPECT_EQ(utlTrim(t, &start), 3);
    EXPECT_STREQ(start, "a b");

    evdlgAtomRec rec{};
    evdlgAtomSetText(&rec, "main.c#12");
    EXPECT_EQ(val(rec.marker), -1);
    char back[32] = "";
    evdlgAtomGetText(&rec, back, sizeof back);
    EXPECT_STREQ(back, "main.c#12");
    EXPECT_EQ(GlobalFindAtomA("main.c#12"), 0) << "a local atom";
    evdlgAtomSetText(&rec, "");
    // The buffer still holds the earlier text, so the empty result proves that the call writes a
    // terminator for an empty text too.
    evdlgAtomGetText(&rec, back, sizeof back);
    EXPECT_STREQ(back, "");
}

} // namespace
