// The Event dialog on demo0103 behind a TAPSTICK2, in process: what an
// on-chip-debug adapter offers, and the add mode for the Break dialog.
#include "evt_dlg_test_util.h"

using namespace evttest;

namespace {

class EventDialog : public EventDialogTest {
  protected:
    void SetUp() override { start({}, "demo0103"); }
    // The Break dialog's Add Event... pressed; the Event dialog.
    HWND addFromBreak() {
        EXPECT_TRUE(open());
        press(EVDLG_ID_ADDEVENT);
        return CEventDlg::GetOpenHwnd();
    }
    static std::string title() {
        char t[128] = "";
        GetWindowTextA(CEventDlg::GetOpenHwnd(), t, sizeof t);
        return t;
    }
    static void fillWrite(const char* name) {
        put(EVDLG_NAME_ID, name);
        pick(201, "Write");
        pick(203, "Byte");
        put(205, "total");
    }
};

TEST_F(EventDialog, AnAdapterOffersByteBitAndEqualsOnly) {
    ASSERT_TRUE(openEvent());
    EXPECT_EQ(title(), "Event");
    EXPECT_EQ(choices(203), (std::vector<std::string>{"Bit", "Byte"}));
    EXPECT_EQ(choices(233), (std::vector<std::string>{"x == A"}));
    EXPECT_EQ(choices(236), (std::vector<std::string>{"No Condition", "x == A"}));
    pick(201, "Write");
    EXPECT_FALSE(evOn(222) || evOn(223) || evOn(224)) << "no pass count on an adapter";
    // Execution takes neither size nor data.
    EXPECT_EQ(choices(201), (std::vector<std::string>{"Before Execution", "R/W", "Read", "Write"}));
    pick(201, "Before Execution");
    EXPECT_FALSE(evOn(203) || evOn(236) || evOn(215));
    EXPECT_TRUE(evOn(205));
}

TEST_F(EventDialog, AddEventPutsTheConditionIntoTheBreakAndGoStopsAfterTheWrite) {
    ASSERT_TRUE(addFromBreak());
    EXPECT_EQ(title(), "Event - Break");
    EXPECT_EQ(evText(IDCANCEL), "Abort");
    EXPECT_EQ(evText(EVDLG_NAME_ID), "Evt00001") << "add mode starts with New";
    EXPECT_FALSE(on(EVDLG_ID_ADDEVENT)) << "one add mode at a time";
    fillWrite("cnt");
    setQuiet(IDOK);
    EXPECT_FALSE(CEventDlg::GetOpenHwnd()) << "opened for the add mode, closed by OK";
    EXPECT_EQ(entries(), std::vector<std::string>{"cnt"});
    EXPECT_TRUE(on(EVDLG_ID_ADDEVENT));
    EXPECT_FALSE(evdlgInAddMode(EVT_K_COND));
    const auto c = kernelCond("cnt");
    EXPECT_EQ(val(c->BusSts), 11);
    EXPECT_EQ(val(c->DataSize), 8);

    press(EVDLG_ID_SET);
    const uint16_t b = numberOf("Brk00001");
    ASSERT_NE(b, 0);
    EXPECT_EQ(dbBrkIsEnabled(b), 1);
    EXPECT_EQ(condsOf(b), std::vector<uint16_t>{numberOf("cnt")});
    const uint32_t pc = goFromReset();
    EXPECT_TRUE(pc >= 0x0040 && pc < 0x004A) << "in add: " << pc;
}

TEST_F(EventDialog, AnEventDialogOpenBeforeTheAddModeStaysOpen) {
    ASSERT_TRUE(openEvent());
    ASSERT_TRUE(addFromBreak());
    EXPECT_EQ(title(), "Event - Break");
    fillWrite("cnt");
    setQuiet(IDOK);
    ASSERT_TRUE(CEventDlg::GetOpenHwnd());
    EXPECT_EQ(title(), "Event");
    EXPECT_EQ(evText(IDCANCEL), "Close");
    EXPECT_EQ(entries(), std::vector<std::string>{"cnt"});

    // Abort of an add mode without changes leaves the Break dialog's list alone.
    press(EVDLG_ID_ADDEVENT);
    EXPECT_EQ(evText(IDCANCEL), "Abort");
    setQuiet(IDCANCEL);
    EXPECT_FALSE(CEventDlg::GetOpenHwnd());
    EXPECT_FALSE(evdlgInAddMode(EVT_K_COND));
    EXPECT_EQ(entries(), std::vector<std::string>{"cnt"});
}

TEST_F(EventDialog, DecliningTheReplacementChangesNothing) {
    const uint16_t n = addCond("cnt", 16, "add");
    ASSERT_TRUE(addFromBreak());
    fillWrite("cnt");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        evPress(IDOK);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(codeOf(boxes.shown()[0].text), 62213) << boxes.shown()[0].text;
    }
    EXPECT_TRUE(CEventDlg::GetOpenHwnd());
    EXPECT_TRUE(evdlgInAddMode(EVT_K_COND));
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(numberOf("cnt"), n);
    EXPECT_EQ(val(kernelCond("cnt")->BusSts), 16) << "still the execution condition";
}

TEST_F(EventDialog, AddingForTheLinkDialogChainsTheCaption) {
    ASSERT_TRUE(open());
    // The Event Link dialog adding for the Break dialog asks for a condition.
    evdlgSetAddMode(EVT_K_LINK, EVT_K_BREAK);
    evdlgBeginAddMode(EVT_K_COND, EVT_K_LINK, CBreakDlg::GetOpenHwnd());
    mvxtest::pumpPending();
    EXPECT_EQ(title(), "Event - Event Link - Break");
    // Its end hands the Event dialog back to the Break dialog's request.
    evdlgCloseAddMode(EVT_K_LINK);
    EXPECT_FALSE(evdlgInAddMode(EVT_K_LINK) || evdlgInAddMode(EVT_K_COND));
    mvxtest::pumpPending();
    EXPECT_FALSE(CEventDlg::GetOpenHwnd()) << "opened for the chain";
}

} // namespace
