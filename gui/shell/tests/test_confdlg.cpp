// The Configuration dialog's map and record operations on its template,
// and the Fail-safe Break dialog.
#include "config/confdlg.h"
#include "config/conffailsafe.h"
#include "config/confsettings.h"
#include "fake_link.h"
#include "hlst.h"

#include <guitest.h>
#include <win32/helplog.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Template 1022 as a plain modeless dialog whose controls the test sets.
struct CfgOpsDlg : CDialog {
    // The base is plain CDialog, so the tests call the conf functions on the window themselves.
    // The parent is the application's main window, which is why the fixture builds this only after
    // start().
    CfgOpsDlg() { Create(1022u, CWnd::FromHandle(appMainWnd())); }
};

namespace {

// Replaces the whole content of a combo box and selects entry SEL, counted from 0. CB_SETCURSEL
// sends the parent no selection-change notice, so a test that needs the follow-up work calls it by
// hand.
void cfgFill(HWND dlg, int id, std::initializer_list<const char*> texts, int sel) {
    SendDlgItemMessageA(dlg, id, CB_RESETCONTENT, 0, 0);
    for (const char* t : texts)
        SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, LPARAM(t));
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(sel), 0);
}

// The map lines as shown, from top to bottom. LB_GETTEXT takes no buffer size, so a line has to
// stay under 80 characters.
std::vector<std::string> cfgLines(HWND dlg) {
    std::vector<std::string> out;
    const int n = int(SendDlgItemMessageA(dlg, IDC_CONF_AREAS, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[80] = "";
        SendDlgItemMessageA(dlg, IDC_CONF_AREAS, LB_GETTEXT, WPARAM(i), LPARAM(buf));
        out.push_back(buf);
    }
    return out;
}

std::string cfgText(HWND dlg, int id) {
    char buf[80] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// DM_GETDEFID puts a flag into the high word of its answer; only the low word is the button's id.
int cfgDefId(HWND dlg) { return LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)); }

} // namespace

// The area list belongs to the fixture, not to the dialog: the conf functions get its address and
// change it, and the tests compare its count with the lines on show.
struct ConfDlgOps : Started {
    HLST list = 0;
    CfgOpsDlg* dlg = nullptr;
    HWND h{};
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        dlg = new CfgOpsDlg;
        h = dlg->m_hWnd;
        ASSERT_TRUE(h);
        // df0148: ROM 48 KB (its own), external ranges from 0xC000, 1 KB of
        // high-speed RAM selected, no expansion RAM of its own.
        SetDlgItemTextA(h, IDC_CONF_CHIP, "DF0148");
        cfgFill(h, IDC_CONF_ROM, {"32", "48*"}, 1);
        cfgFill(h, IDC_CONF_RAM, {"1024"}, 0);
        cfgFill(h, IDC_CONF_XRAM, {"0"}, 0);
        cfgFill(h, IDC_CONF_BANK, {"0"}, 0);
        confBuildAttributeList(h, 1);
        // Cleared last, so that a 1 read later comes from the test's own steps.
        confSetMapChanged(0);
    }
    void TearDown() override {
        // Runs even when an ASSERT ended SetUp early, hence the null check on dlg. The dialog goes
        // before Started::TearDown, which destroys the main window that is its parent.
        hlstFreeAll(&list);
        if (dlg) dlg->DestroyWindow();
        delete dlg;
        Started::TearDown();
    }
    // Does what a user does to add an area: choose the attribute, type both addresses, then add.
    // An attribute that is not in the list gives -1, which clears the selection.
    void add(const char* attr, const char* start, const char* end) {
        const LRESULT at = SendDlgItemMessageA(h, IDC_CONF_ATTR, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(attr));
        SendDlgItemMessageA(h, IDC_CONF_ATTR, CB_SETCURSEL, WPARAM(at), 0);
        SetDlgItemTextA(h, IDC_CONF_START, start);
        SetDlgItemTextA(h, IDC_CONF_END, end);
        confDlgAdd(h, &list);
    }
};

TEST_F(ConfDlgOps, AddShowsMergedLinesAndDeleteTakesThemAll) {
    // The attribute list as the target offers it, with the string ids.
    const int n = int(SendDlgItemMessageA(h, IDC_CONF_ATTR, CB_GETCOUNT, 0, 0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        char buf[40] = "";
        SendDlgItemMessageA(h, IDC_CONF_ATTR, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
        names.push_back(buf);
        const LRESULT id = SendDlgItemMessageA(h, IDC_CONF_ATTR, CB_GETITEMDATA, WPARAM(i), 0);
        EXPECT_TRUE(id == 400 || id == 402 || id == 407 || id == 408) << buf;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Target"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Emulation RAM"), names.end());

    // CFFF and D000 are neighbours, so the two areas share one line, C000 - DFFF, while the list
    // keeps both records. Lower-case digits are taken too.
    add("Target", "c000", "CFFF");
    add("Target", "D000", "dfff");
    EXPECT_EQ(cfgLines(h), std::vector<std::string>{"Target        C000 - DFFF"});
    EXPECT_EQ(hlstCount(list), 2);
    // A stack area does not cut the memory areas.
    confMapArea stack = mapArea({CONF_FLAG_STACK, 0, 0xC800, 0xC8FF});
    // Put into the list directly, so the line for it is checked only after the next add().
    confAddArea(&stack, &list);
    add("Target", "E100", "E1FF");
    EXPECT_EQ(cfgText(h, IDC_CONF_START), "E100");
    // E000 to E0FF lies free between the Target areas, so E100 gets a line of its own. The stack
    // line comes last although its area was added earlier.
    EXPECT_EQ(cfgLines(h), (std::vector<std::string>{"Target        C000 - DFFF", "Target        E100 - E1FF",
                                                     "Stack         C800 - C8FF"}));
    // A refused start, a refused end and an area the chip cannot take.
    const int beeps = MvxBeepCount();
    add("Target", "x0", "100");
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_CONF_START));
    // 10000 is one past FFFF, the highest address of four hex digits. The focus shows which box
    // was refused.
    add("Target", "100", "10000");
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_CONF_END));
    add("Target", "100", "1FF"); // below the external range
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_CONF_END));
    EXPECT_EQ(MvxBeepCount(), beeps + 3);
    // Two areas behind the merged line, the stack and E100: the three refused adds left nothing
    // behind.
    EXPECT_EQ(hlstCount(list), 4);

    // Typing into the map controls makes "&Add" the default, else OK.
    SetFocus(GetDlgItem(h, IDC_CONF_START));
    confDefaultButtonRule(h);
    EXPECT_EQ(cfgDefId(h), IDC_CONF_ADD);
    SetFocus(GetDlgItem(h, IDC_CONF_CHIP));
    confDefaultButtonRule(h);
    EXPECT_EQ(cfgDefId(h), IDOK);

    // Deleting the first line takes both target areas and the stack area
    // inside them.
    SendDlgItemMessageA(h, IDC_CONF_AREAS, LB_SETCURSEL, 0, 0);
    confDlgDelete(h, &list);
    // Of the four records, C000, D000 and the stack at C800 lie within the deleted line C000 -
    // DFFF; only E100 is left.
    EXPECT_EQ(hlstCount(list), 1);
    // add() last typed 100 into this box, so E100 shows that deleting fills it from the line now
    // selected.
    EXPECT_EQ(cfgText(h, IDC_CONF_START), "E100");
    EXPECT_EQ(SendDlgItemMessageA(h, IDC_CONF_AREAS, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ConfDlgOps, SizeChangeReclipsAndDrops) {
    add("Target", "C000", "DFFF");
    add("Target", "E000", "E0FF");
    // A ROM size of 56 KB that is not the device's own raises every start
    // to 0xE000: the first area goes, the second stays.
    cfgFill(h, IDC_CONF_ROM, {"56"}, 0);
    // 56 x 1024 is 0xE000. The first area ends at DFFF, one below that, and has nothing left; the
    // second begins exactly there and keeps its full range.
    confReclipAll(h, &list);
    EXPECT_EQ(cfgLines(h), std::vector<std::string>{"Target        E000 - E0FF"});
    EXPECT_EQ(confMapChanged(), 1);
}

TEST_F(ConfDlgOps, CollectedRecord) {
    RecBoard emu(false, kPower, 0, 4);
    add("Target", "C000", "CFFF");
    cfgFill(h, IDC_CONF_MAIN_LIST, {"8.00"}, 0);
    cfgFill(h, IDC_CONF_SUB_LIST, {"32.768"}, 0);
    CheckDlgButton(h, IDC_CONF_MAIN_EXT, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_SUB_BOARD, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_MON_USER, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_PERI_BREAK, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_CONNECT, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_WAIT, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_IRESET, BST_CHECKED);
    CheckDlgButton(h, IDC_CONF_USEBANK, BST_CHECKED);
    cfgFill(h, IDC_CONF_BANK, {"16"}, 0);
    // The mask has no control in this dialog; it is handed over separately and has to turn up
    // unchanged in the collected record.
    confSetDialogFailSafeMask(0x1234);
    LMEMH out = 0;
    // Returns 0 when a record was made, otherwise the id of the control at fault. The record
    // belongs to the caller, who locks it to read and later unlocks and releases it.
    ASSERT_EQ(confCollectSettings(h, list, &out), 0);
    const confSettings* s = confLockSettings(out);
    // The chip box holds DF0148; the record has the name in lower case.
    EXPECT_STREQ(s->chip, "df0148");
    EXPECT_EQ(s->romKb, 48); // Use Bank
    EXPECT_EQ(s->bankKb, 16);
    EXPECT_EQ(s->ramBytes, 1024);
    EXPECT_EQ(s->useBank, 1);
    EXPECT_EQ(s->monitorClock, 0);
    EXPECT_EQ(s->mainSource, 1);
    EXPECT_EQ(s->subSource, 2);
    // The exact value is 0x8001, so a further bit set in the mask fails the test as well.
    EXPECT_EQ(s->mask, 1u | (1u << 15));
    EXPECT_EQ(s->periBreak, 0);
    // The list's text 8.00 becomes 8000 here, while confSysClockText() gives the text back as
    // chosen.
    EXPECT_EQ(s->mainKhz, 8000u);
    EXPECT_EQ(s->subHz, 32765u);
    EXPECT_EQ(s->targetConnected, 1);
    EXPECT_EQ(s->targetAtConnect, 1);
    EXPECT_EQ(s->failSafeMask, 0x1234);
    EXPECT_EQ(s->areaCount, 1);
    EXPECT_STREQ(confSysClockText(), "8.00");
    EXPECT_STREQ(confSubClockText(), "32.768");
    confUnlockSettings(out);
    confReleaseSettings(out);

    // Invalid sizes fail by priority: 361, 207, 208, 385.
    const struct {
        int id;
        const char* bad;
        const char* good;
    } sizes[] = {{IDC_CONF_XRAM, "x", "0"}, {IDC_CONF_RAM, "1k", "1024"}, {IDC_CONF_ROM, "", "48*"},
                 {IDC_CONF_BANK, "*", "16"}};
    // All four are made bad at once. Each pass then expects the first one still bad and repairs
    // it: 361 is reported first, and once it reads 0 the next call reports 207. The table's order
    // is therefore the priority under test.
    for (const auto& z : sizes)
        cfgFill(h, z.id, {z.bad}, 0);
    for (const auto& z : sizes) {
        EXPECT_EQ(confCollectSettings(h, list, &out), z.id);
        // A failed call leaves no handle, so there is nothing to release.
        EXPECT_EQ(out, 0u);
        cfgFill(h, z.id, {z.good}, 0);
    }
    cfgFill(h, IDC_CONF_MAIN_LIST, {"7.00"}, 0);
    EXPECT_EQ(confCollectSettings(h, list, &out), IDC_CONF_MAIN_LIST);
    // Put right again so that the sub clock is the only bad entry in the next call.
    cfgFill(h, IDC_CONF_MAIN_LIST, {"8.00"}, 0);
    cfgFill(h, IDC_CONF_SUB_LIST, {"32.000"}, 0);
    EXPECT_EQ(confCollectSettings(h, list, &out), IDC_CONF_SUB_LIST);
}

namespace {

// The Fail-safe Break dialog with what the user does once it is up.
struct CfsDlg : CFailSafeDlg {
    std::function<void(HWND)> act;
    std::vector<bool> shown;
    CfsDlg() : CFailSafeDlg(CWnd::FromHandle(appMainWnd())) {}
    // The base class sets the boxes from the mask first; their state is recorded next, and only
    // then does act change anything. So shown holds what the mask gave, without the test's click.
    BOOL OnInitDialog() override {
        const BOOL r = CFailSafeDlg::OnInitDialog();
        for (int id = 100; id <= 113; ++id)
            shown.push_back(::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED);
        if (act) act(m_hWnd);
        return r;
    }
};

} // namespace

TEST_F(ConfDlgOps, FailSafeBreakDialog) {
    // Bits 0 and 14 have no box: 0xFFFF comes back as 0xBFFE, whose 14 set bits are the 14 ticks.
    // Box 100 stands for bit 1, so ticking it turns 0x2000 into 0x2002. Ticks are counted before
    // that click, hence 1.
    const struct {
        uint16_t mask;
        int press;
        int toggle; // a box clicked before, 0 none
        uint16_t result;
        int ticks;
    } cases[] = {
        {0xBFFE, IDOK, 0, 0xBFFE, 14},
        {0xFFFF, IDOK, 0, 0xBFFE, 14},
        {0x2000, IDOK, 100, 0x2002, 1},
        {0x2000, IDCANCEL, 100, 0x2000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        CfsDlg d;
        d.SetMask(c.mask);
        d.act = [&c](HWND w) {
            if (c.toggle) CheckDlgButton(w, c.toggle, BST_CHECKED);
            // Posted, not sent: act runs inside OnInitDialog, and the button press has to wait
            // until the dialog's message loop runs.
            PostMessageA(w, WM_COMMAND, WPARAM(c.press), 0);
        };
        EXPECT_EQ(d.DoModal(), c.press);
        int ticks = 0;
        for (bool b : d.shown)
            ticks += b;
        EXPECT_EQ(ticks, c.ticks);
        // After a cancel only DoModal's return value and the ticks are compared.
        if (c.press == IDOK) {
            EXPECT_EQ(d.GetMask(), c.result);
        }
    }
    MvxClearHelpCalls();
    CfsDlg help;
    help.act = [](HWND w) {
        // Sent, so the help request is dealt with before the posted cancel closes the dialog.
        SendMessageA(w, WM_COMMAND, IDC_FAILSAFE_HELP, 0);
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    };
    help.DoModal();
    ASSERT_EQ(MvxHelpCalls().size(), 1u);
    EXPECT_EQ(MvxHelpCalls()[0].data, 89u);
}
