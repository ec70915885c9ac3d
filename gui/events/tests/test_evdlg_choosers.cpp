// The Event Info, New Event and Set Other dialogs on a TAPSTICK2 with
// demo0103 (a device without DMM events and event links): which button is
// the default, what a kind button opens.
#include "evt_dlg_test_util.h"

#include "evdlg_choosers.h"

#include <functional>

using namespace evttest;

namespace {

// A chooser whose ACT runs once it is up (before its loop).
template <class D> class Driven : public D {
  public:
    using D::D;
    std::function<void(HWND)> act;
    int defaultId = -1;
    int focusId = -1;
    BOOL OnInitDialog() override {
        const BOOL r = D::OnInitDialog();
        for (HWND c = GetWindow(this->m_hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if ((GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                defaultId = GetDlgCtrlID(c);
        if (const HWND f = GetFocus()) focusId = GetDlgCtrlID(f);
        if (act) act(this->m_hWnd);
        return r;
    }
};

void clickLater(HWND dlg, int id) {
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id).v));
}

class Choosers : public EventDialogTest {
  protected:
    void SetUp() override { start({}, "demo0103"); }
    static CWnd* main() { return CWnd::FromHandle(appMainWnd()); }
};

TEST_F(Choosers, SetOtherDefaultsToTheAskingKindWhereItIsOffered) {
    ASSERT_FALSE(dbEvtCanDmm());
    ASSERT_FALSE(dbEvtCanLink());
    struct Case {
        uint16_t kind;
        int defaultId;
    };
    // Event Link stays the default of its own dialog although it is off.
    const Case cases[] = {
        {EVT_K_COND, 101}, {EVT_K_LINK, 102}, {EVT_K_BREAK, 103}, {EVT_K_DMM, IDCANCEL}};
    for (const Case& c : cases) {
        Driven<CSetOtherDlg> d(main(), c.kind);
        bool dmmOn = true, linkOn = true, managerOn = false;
        d.act = [&](HWND w) {
            dmmOn = IsWindowEnabled(GetDlgItem(w, 109)) != 0;
            linkOn = IsWindowEnabled(GetDlgItem(w, 102)) != 0;
            managerOn = IsWindowEnabled(GetDlgItem(w, EVCHOOSE_ID_MANAGER)) != 0;
            // Event DMM does nothing while DMM events are off; Cancel ends with 0.
            clickLater(w, 109);
            clickLater(w, IDCANCEL);
        };
        EXPECT_EQ(d.DoModal(), 0) << c.kind;
        EXPECT_EQ(d.defaultId, c.defaultId) << c.kind;
        EXPECT_EQ(d.focusId, c.defaultId) << c.kind;
        EXPECT_FALSE(dmmOn);
        EXPECT_FALSE(linkOn);
        EXPECT_TRUE(managerOn);
    }
    EXPECT_FALSE(evdlgGetOpenHwnd(EVT_K_DMM));
}

TEST_F(Choosers, EventInfoDefaultsToTheOtherModeAndAnswersWithItsButton) {
    for (int detail : {0, 1}) {
        Driven<CEventInfoDlg> d(main(), detail);
        d.act = [](HWND w) { clickLater(w, EVINFO_ID_SORTKIND); };
        EXPECT_EQ(d.DoModal(), EVINFO_ID_SORTKIND);
        const int shown = detail ? EVINFO_ID_OVERVIEW : EVINFO_ID_DETAIL;
        EXPECT_EQ(d.defaultId, shown) << detail;
        EXPECT_EQ(d.focusId, shown) << detail;
    }
}

TEST_F(Choosers, NewEventsBreakOpensTheBreakDialogOnANewName) {
    brk("Brk00001", {addCond("Evt00001", 16, "add")});
    Driven<CNewEventDlg> d(main());
    d.act = [](HWND w) { clickLater(w, 103); };
    const HWND opened = HWND(uint32_t(d.DoModal()));
    ASSERT_TRUE(CBreakDlg::GetOpenHwnd());
    EXPECT_EQ(opened, CBreakDlg::GetOpenHwnd());
    EXPECT_EQ(text(EVDLG_NAME_ID), "Brk00002");
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(GetFocus(), item(201)) << "the opened dialog has the focus, on its list";

    // Set Other from the Break dialog opens the Event dialog on a new name.
    Driven<CSetOtherDlg> other(CWnd::FromHandle(CBreakDlg::GetOpenHwnd()), EVT_K_BREAK);
    other.act = [](HWND w) { clickLater(w, 101); };
    const HWND event = HWND(uint32_t(other.DoModal()));
    ASSERT_TRUE(CEventDlg::GetOpenHwnd());
    EXPECT_EQ(event, CEventDlg::GetOpenHwnd());
    EXPECT_EQ(evText(EVDLG_NAME_ID), "Evt00002");
}

} // namespace
