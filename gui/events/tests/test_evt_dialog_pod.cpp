// The Event dialog on demo0520 behind an ORBPOD (df0520): the checks of
// its fields with their codes and focus, the bit condition, the defaults.
#include "evt_dlg_test_util.h"

#include "session/connect.h"

using namespace evttest;

namespace {

// The tests fill the Event dialog's controls by their ids, press Set, and then look at the code of
// the message, the focus and the condition the kernel holds. A refused Set must store no
// condition; an accepted one is read back through kernelCond(). SetUp starts each test on
// demo0520, and a test that needs a new window for each case goes through reopen().
class EventDialogPod : public EventDialogTest {
  protected:
    void SetUp() override { start(podOptions(), "demo0520"); }
    void reopen() {
        // The old window is destroyed and its messages are pumped before openEvent() runs, so each
        // case gets a new dialog.
        if (const HWND d = CEventDlg::GetOpenHwnd()) DestroyWindow(d);
        mvxtest::pumpPending();
        ASSERT_TRUE(openEvent());
    }
};

TEST_F(EventDialogPod, EachCheckReportsItsCodeAndFocusesItsField) {
    struct Case {
        const char* status;
        const char* size;
        const char* adrCmp; // "" leaves "x == A"
        const char* a;
        const char* b;
        const char* dataCmp;
        const char* dataA;
        const char* mask;
        const char* pass;
        int code, focus;
    } cases[] = {
        {"Execution", "", "", "", "", "", "", "", "", 62216, 205},
        {"Execution", "", "", "total.3", "", "", "", "", "", 16386, 205},
        {"Reed", "", "", "total", "", "", "", "", "", 16388, 201},
        {"R/W", "", "A <= x <= B", "total.2", "total.3", "", "", "", "", 16387, 207},
        {"R/W", "Long", "", "total", "", "", "", "", "", 16393, 203},
        {"R/W", "Byte", "", "total", "", "x == A", "", "0xF", "", 16389, 215},
        {"R/W", "Byte", "", "total", "", "x == A", "0x100", "", "", 16389, 215},
        {"R/W", "Byte", "", "total", "", "x == A", "1", "0x100", "", 62218, 217},
        {"R/W", "", "", "total", "", "", "", "", "0", 62221, 223},
        {"R/W", "", "", "total", "", "", "", "", "256", 62221, 223},
        {"R/W", "", "", "total", "", "", "", "", "12a", 62221, 223},
    };
    // The pass rows sit around the range: 0 and 256 lie just outside 1 to 255, and "12a" fails
    // because the whole text must be a number. In the byte rows 0x100 is one more than eight bits
    // hold, refused as data with 16389 and as mask with 62218.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.status) + "/" + k.a + "/" + k.pass);
        reopen();
        put(EVDLG_NAME_ID, "c");
        put(201, k.status);
        put(203, k.size);
        if (k.adrCmp[0]) pick(233, k.adrCmp);
        if (k.dataCmp[0]) pick(236, k.dataCmp);
        put(205, k.a);
        if (k.b[0]) put(207, k.b);
        put(215, k.dataA);
        put(217, k.mask);
        put(223, k.pass);
        EXPECT_EQ(setCode(), k.code);
        EXPECT_EQ(GetFocus(), ev(k.focus));
        EXPECT_EQ(dbEvtCountOfKind(EVT_K_COND), 0);
        EXPECT_TRUE(CEventDlg::GetOpenHwnd());
    }
}

TEST_F(EventDialogPod, ABitAddressMakesABitConditionShownAsBit) {
    ASSERT_TRUE(openEvent());
    put(EVDLG_NAME_ID, "bit3");
    put(201, "rw"); // typed, case ignored
    pick(236, "x == A");
    put(205, "total.3");
    put(215, "1");
    setQuiet();
    const auto c = kernelCond("bit3");
    EXPECT_EQ(val(c->BusSts), 12);
    EXPECT_EQ(val(c->DataSize), 8);
    // Set mask bits are left out of the comparison: bit 3 is 0x08, and 0xFF without 0x08 is 0xF7.
    // The value stays the bit's own 1 here, not 0x08.
    EXPECT_EQ(val(c->DataMask), 0xF7u);
    EXPECT_EQ(val(c->DataStart), 1u);
    EXPECT_EQ(val(c->PassCnt), 1) << "an empty pass count keeps 1";

    // New followed by the stored name makes the dialog fill its fields from the condition, so the
    // texts below come from the record.
    evPress(EVDLG_ID_NEW);
    put(EVDLG_NAME_ID, "bit3");
    EXPECT_EQ(evText(203), "Bit");
    EXPECT_EQ(evText(205), "total.3");
    EXPECT_EQ(evText(215), "0x1");
    EXPECT_EQ(evText(201), "R/W");
    EXPECT_EQ(CEventDlg::GetState() & EVDLG_S_EXISTS, EVDLG_S_EXISTS);
}

TEST_F(EventDialogPod, AnAccessWithoutAddressUsesZeroAndAPassCountIsKept) {
    ASSERT_TRUE(openEvent());
    EXPECT_EQ(choices(233).size(), 5u) << "the emulator offers every address comparison";
    // The pass count's arrows: 1 to 255, faster the longer they are held.
    UDACCEL steps[4] = {};
    // Room for four steps with three expected would show a surplus one. The steps are 1 at first,
    // 50 after 2 seconds and 500 after 10.
    ASSERT_EQ(SendMessageA(ev(224), UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(steps)), 3);
    EXPECT_EQ(std::vector<UINT>(
                  {steps[0].nInc, steps[1].nSec, steps[1].nInc, steps[2].nSec, steps[2].nInc}),
              std::vector<UINT>({1, 2, 50, 10, 500}));
    int lo = 0, hi = 0;
    SendMessageA(ev(224), UDM_GETRANGE32, WPARAM(&lo), LPARAM(&hi));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 255);
    put(EVDLG_NAME_ID, "any");
    pick(201, "R/W");
    put(223, "12");
    setQuiet();
    const auto c = kernelCond("any");
    EXPECT_STREQ(c->StartAdr.szPointAdr, "0");
    EXPECT_EQ(val(c->PassCnt), 12);
    EXPECT_EQ(evText(223), "12");
    EXPECT_EQ(evText(IDCANCEL), "Close");

    // A second Set under the name asks to replace it; Cancel keeps the old one.
    put(223, "");
    // Address and pass count both differ from the stored condition; the emptied count means 1
    // against 12, so the value read later tells which one survived.
    put(205, "total");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        evPress(EVDLG_ID_SET);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(codeOf(boxes.shown()[0].text), 62213);
    }
    EXPECT_EQ(val(kernelCond("any")->PassCnt), 12);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        evPress(EVDLG_ID_SET);
    }
    EXPECT_EQ(val(kernelCond("any")->PassCnt), 1);
    EXPECT_STREQ(kernelCond("any")->StartAdr.szPointAdr, "total");
}

} // namespace

namespace {

// A device without access events, as the driver's environment tells it.
TEST_F(EventDialogPod, WithoutAccessEventsOnlyExecutionIsOffered) {
    // The destructor puts the count back even when an ASSERT leaves the test early. saved is
    // initialised before the constructor body writes the 0.
    struct NoAccess {
        ExEnvInfo& env = const_cast<ExEnvInfo&>(appEnvInfo());
        uint8_t saved = env.evn_acc_num;
        NoAccess() { env.evn_acc_num = 0; }
        ~NoAccess() { env.evn_acc_num = saved; }
    } noAccess;
    ASSERT_TRUE(openEvent());
    for (const std::string& s : choices(201))
        EXPECT_NE(s.find("Execution"), std::string::npos) << s;
    put(EVDLG_NAME_ID, "r");
    put(201, "Read");
    put(205, "total");
    // Read gets the same code and focus here as the misspelt "Reed" in the first test, because the
    // status is not on offer.
    EXPECT_EQ(setCode(), 16388);
    EXPECT_EQ(GetFocus(), ev(201));
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_COND), 0);
}

} // namespace
