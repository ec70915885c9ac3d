// The Extended Option dialog opened from the main frame's menu on the
// session fixture's adapter: the RAM monitor switched off and on again with
// the kernel's areas, a refused refresh interval and Restore.
#include "extopt.h"
#include "res/options_ids.h"
#include "tests/modal_act.h"

#include "app/frame.h"
#include "stubs/stubs.h"

#include <guisession.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests drive the real menu command and look at the options, the kernel's areas and the
// recorded stub calls. All of these outlive a test, so SetUp clears the record and TearDown drops
// the areas and restores the defaults.
class ExtOptDlg : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        ASSERT_EQ(optSetDefaultExtOption(), 0);
        stubCalls().clear();
    }
    void TearDown() override {
        uint16_t none = 0;
        CfgRRM(0, nullptr, &none);
        optSetDefaultExtOption();
    }
    void open(const std::function<void(HWND)>& act) {
        // Has to come before the menu command: the dialog is modal, so the action must already be
        // waiting when it opens. An action must also see to it that the dialog closes.
        onNextModal(act);
        guitest::session().chooseMenu(ID_OPT_EXTENDED);
    }
    // The caller's array needs two entries for an area; the tests pass 16, enough for eight.
    static uint16_t kernelAreas(uint32_t* pairs) {
        uint16_t n = 0;
        EXPECT_EQ(CfgRRM(1, pairs, &n), 0);
        return n;
    }
    static int broadcasts() {
        int n = 0;
        // Other add-on notifications are recorded under the same name and left out. The count runs
        // from SetUp, so a second accepted dialog in one test makes it 2.
        for (const StubCall& c : stubCallsOf("addonNotify"))
            n += c.a == WM_FR_EXTOPTCHANGED;
        return n;
    }
};

TEST_F(ExtOptDlg, RamMonitorOffKeepsTheKernelsAreasAndOnPassesThemBack) {
    extOptRecord r{};
    ASSERT_EQ(optGetExtOption(&r), 0);
    // Both are set, since the RAM monitor is off without the adapter's extended function, as the
    // last step of this test shows.
    r.adapterExt = 1;
    r.ramMonitor = 1;
    ASSERT_EQ(optApplyExtOption(r), 0);
    uint32_t areas[4] = {0xFB00, 8, 0xFC00, 4};
    uint16_t n = 2;
    ASSERT_EQ(CfgRRM(0, areas, &n), 0);
    bool rrmShown = false, offChecked = false;
    open([&](HWND d) {
        rrmShown = IsWindowVisible(GetDlgItem(d, IDC_EO_RRMSET)) &&
                   !IsWindowVisible(GetDlgItem(d, IDC_EO_WHOLE));
        // Clears the other radio buttons in the id range from IDC_EO_WHOLE to IDC_EO_RRMOFF while
        // checking the last one.
        CheckRadioButton(d, IDC_EO_WHOLE, IDC_EO_RRMOFF, IDC_EO_RRMOFF);
        // Posted, not sent, so the action returns to the dialog's message loop before OK is
        // handled.
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(rrmShown) << "the adapter's choices";
    EXPECT_EQ(optGetRamMonitor(), 0);
    uint32_t now[16] = {};
    EXPECT_EQ(kernelAreas(now), 0);
    EXPECT_EQ(broadcasts(), 1);
    open([&](HWND d) {
        offChecked = IsDlgButtonChecked(d, IDC_EO_RRMOFF) == BST_CHECKED;
        CheckRadioButton(d, IDC_EO_WHOLE, IDC_EO_RRMOFF, IDC_EO_RRMSET);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(offChecked);
    EXPECT_EQ(optGetRamMonitor(), 1);
    ASSERT_EQ(kernelAreas(now), 2);
    EXPECT_EQ(now[0], 0xFB00u);
    EXPECT_EQ(now[2], 0xFC00u);
    EXPECT_EQ(broadcasts(), 2);
    // Without the extended function the monitor is off whatever is chosen.
    open([&](HWND d) {
        // The previous OK left the monitor's radio button on, so the 0 expected afterwards comes
        // from this box alone.
        CheckDlgButton(d, IDC_EO_EXTFUNC, BST_UNCHECKED);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(optGetRamMonitor(), 0);
    EXPECT_EQ(optGetAdapterExtFunc(), 0);
}

TEST_F(ExtOptDlg, RefusedRedrawKeepsTheDialogAndRestoreShowsTheSavedState) {
    extOptRecord r{};
    ASSERT_EQ(optGetExtOption(&r), 0);
    r.adapterExt = 1;
    ASSERT_EQ(optApplyExtOption(r), 0);
    // The dialog refuses what the setter would quietly turn into 500, such as 450 or -100. "1e3"
    // is refused as well, while an empty text is accepted and means 0.
    const struct {
        const char* text;
        bool refused;
    } cases[] = {{"450", true}, {"-100", true}, {"65600", true},
                 {"1e3", true}, {"", false},    {"65500", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool shown = false, focused = false;
        std::string restored;
        open([&](HWND d) {
            SetDlgItemTextA(d, IDC_EO_REDRAW, c.text);
            // Sent, not posted, so OK has been handled when the call returns and the next line can
            // tell a refused dialog, still visible, from an accepted one.
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            shown = IsWindow(d) && IsWindowVisible(d);
            // An accepted OK has already ended the dialog, so there is nothing to restore or
            // cancel.
            if (!c.refused) return;
            focused = GetDlgCtrlID(GetFocus()) == IDC_EO_REDRAW;
            SendMessageA(d, WM_COMMAND, IDC_EO_RESTORE, 0);
            char b[16] = {};
            GetDlgItemTextA(d, IDC_EO_REDRAW, b, sizeof b);
            restored = b;
            // A refused dialog is still open and would keep the menu command from returning.
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        if (c.refused) {
            EXPECT_TRUE(shown && focused);
            EXPECT_EQ(restored, "500");
            EXPECT_EQ(optGetRedrawInterval(), 500);
        } else {
            EXPECT_EQ(optGetRedrawInterval(), c.text[0] ? 65500 : 0);
            // Back to 500, so the next row doesn't start from the value just accepted.
            optSetRedrawInterval(500);
        }
    }
}

} // namespace
