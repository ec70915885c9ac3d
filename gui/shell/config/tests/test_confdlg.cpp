// The Configuration dialog's map and record operations on its template,
// and the Fail-safe Break dialog.
#include "app/about.h"
#include "config/confboard.h"
#include "config/conffailsafe.h"
#include "config/configdlg.h"
#include "config/configdlg.h"
#include "config/confsettings.h"
#include "tests/fake_link.h"
#include "util/hlst.h"
#include "util/utl.h"
#include "util/values.h"

#include <guitest.h>
#include <prjkeys.h>
#include <win32/helplog.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <prjheader.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

// Template IDD_CONFIG as a plain modeless dialog whose controls the test sets.
struct CfgOpsDlg : CDialog {
    // The base is a plain CDialog, so none of the Configuration dialog's own handlers run here.
    // The tests fill the controls and then call confDlgAdd, confDlgDelete and the others
    // themselves.
    CfgOpsDlg() { Create(UINT(IDD_CONFIG), CWnd::FromHandle(appMainWnd())); }
};

namespace {

// Replaces the combo box's entries and selects the one at index sel. CB_SETCURSEL sends no
// CBN_SELCHANGE, so a test that wants a reaction to the new value has to call the operation
// itself.
void cfgFill(HWND dlg, int id, std::initializer_list<const char*> texts, int sel) {
    SendDlgItemMessageA(dlg, id, CB_RESETCONTENT, 0, 0);
    for (const char* t : texts)
        SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, LPARAM(t));
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(sel), 0);
}

std::vector<std::string> cfgLines(HWND dlg) {
    std::vector<std::string> out;
    const int n = int(SendDlgItemMessageA(dlg, IDC_CONF_AREAS, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXT takes no buffer size, so a line of the area list has to stay below 80
        // characters.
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

// DM_GETDEFID puts a has-default flag in the high word, and LOWORD leaves the button's id alone.
int cfgDefId(HWND dlg) { return LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)); }

} // namespace

struct ConfDlgOps : Started {
    // Owned by the fixture and passed by address to the map operations, which fill it; TearDown
    // frees it.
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
        // The asterisk marks the device's own size, so 48 KB is chosen here as the chip's default
        // and not as a reduced size.
        cfgFill(h, IDC_CONF_ROM, {"32", "48*"}, 1);
        cfgFill(h, IDC_CONF_RAM, {"1024"}, 0);
        cfgFill(h, IDC_CONF_XRAM, {"0"}, 0);
        cfgFill(h, IDC_CONF_BANK, {"0"}, 0);
        confBuildAttributeList(h, 1);
        // The flag belongs to no one dialog. Clearing it here means that a 1 read later comes from
        // the test's own operations.
        confSetMapChanged(0);
    }
    // This also runs when an ASSERT in SetUp has failed, so dlg can still be null. The window is
    // destroyed before its C++ object, and both before the base fixture is taken down.
    void TearDown() override {
        hlstFreeAll(&list);
        if (dlg) dlg->DestroyWindow();
        delete dlg;
        Started::TearDown();
    }
    void add(const char* attr, const char* start, const char* end) {
        // Searching from -1 covers the whole list. An attribute that is not offered gives CB_ERR,
        // which as the new selection leaves the combo box with nothing selected.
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

    // The two ranges touch, since CFFF + 1 is D000, and share an attribute, so they appear as one
    // line C000 - DFFF. The merge is in the display: the list still holds two areas. The mixed
    // case shows that the digits are read either way.
    add("Target", "c000", "CFFF");
    add("Target", "D000", "dfff");
    EXPECT_EQ(cfgLines(h), std::vector<std::string>{"Target        C000 - DFFF"});
    EXPECT_EQ(hlstCount(list), 2);
    // A stack area does not cut the memory areas.
    confMapArea stack = mapArea({CONF_FLAG_STACK, 0, 0xC800, 0xC8FF});
    confAddArea(&stack, &list);
    add("Target", "E100", "E1FF");
    EXPECT_EQ(cfgText(h, IDC_CONF_START), "E100");
    // E100 does not follow on from DFFF, so it gets its own line. The stack area was added before
    // it and is still shown last.
    EXPECT_EQ(cfgLines(h), (std::vector<std::string>{"Target        C000 - DFFF", "Target        E100 - E1FF",
                                                     "Stack         C800 - C8FF"}));
    // A refused start, a refused end and an area the chip cannot take.
    const int beeps = MvxBeepCount();
    // The focus tells which field was refused: "x0" is no hex number, and 10000 lies one past
    // FFFF. The third refusal leaves the focus where the second had put it, so the beep total is
    // what proves it. The list stays at four areas: three targets and the stack.
    add("Target", "x0", "100");
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_CONF_START));
    add("Target", "100", "10000");
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_CONF_END));
    add("Target", "100", "1FF"); // below the external range
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_CONF_END));
    EXPECT_EQ(MvxBeepCount(), beeps + 3);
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
    EXPECT_EQ(hlstCount(list), 1);
    // The last add left "100" in this field, so E100 shows that the delete loaded the fields from
    // the line it selected next.
    EXPECT_EQ(cfgText(h, IDC_CONF_START), "E100");
    EXPECT_EQ(SendDlgItemMessageA(h, IDC_CONF_AREAS, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ConfDlgOps, SizeChangeReclipsAndDrops) {
    add("Target", "C000", "DFFF");
    add("Target", "E000", "E0FF");
    // A ROM size of 56 KB that is not the device's own raises every start
    // to 0xE000: the first area goes, the second stays.
    cfgFill(h, IDC_CONF_ROM, {"56"}, 0);
    // cfgFill notifies nobody, so the clipping that follows a size change is called directly.
    confReclipAll(h, &list);
    EXPECT_EQ(cfgLines(h), std::vector<std::string>{"Target        E000 - E0FF"});
    EXPECT_EQ(confMapChanged(), 1);
}

TEST_F(ConfDlgOps, CollectedRecord) {
    // Sets a board without the adapter flag, with the power bit on and hardware kind 4. It has to
    // live until the end of the test, because its destructor puts the former board information
    // back.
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
    // The mask has no control in this template. It is handed over separately, and
    // confCollectSettings copies it into the record.
    confSetDialogFailSafeMask(0x1234);
    LMEMH out = 0;
    ASSERT_EQ(confCollectSettings(h, list, &out), 0);
    // The pointer is good between the lock and the unlock; the handle is released after that. The
    // chip was typed as "DF0148" and is stored in lower case.
    const confSettings* s = confLockSettings(out);
    EXPECT_STREQ(s->chip, "df0148");
    // 48 is the number in the chosen entry "48*", and also the bank size 16 plus 32, the sum the
    // ROM list shows under Use Bank.
    EXPECT_EQ(int32_t(s->romKb), 48); // Use Bank
    EXPECT_EQ(int32_t(s->bankKb), 16);
    EXPECT_EQ(int32_t(s->ramBytes), 1024);
    EXPECT_EQ(s->useBank, 1);
    EXPECT_EQ(s->monitorClock, 0);
    EXPECT_EQ(uint16_t(s->mainSource), 1);
    EXPECT_EQ(uint16_t(s->subSource), 2);
    // Bits 0 and 15 are set, and the comparison of the whole word proves that the other bits are
    // clear.
    EXPECT_EQ(uint32_t(s->mask), 1u | (1u << 15));
    EXPECT_EQ(s->periBreak, 0);
    // The list text is in MHz and the record in kHz: 8.00 * 1000 is 8000.
    EXPECT_EQ(uint32_t(s->mainKhz), 8000u);
    EXPECT_EQ(uint32_t(s->subHz), 32765u);
    EXPECT_EQ(s->targetConnected, 1);
    EXPECT_EQ(s->targetAtConnect, 1);
    EXPECT_EQ(uint16_t(s->failSafeMask), 0x1234);
    EXPECT_EQ(int32_t(s->areaCount), 1);
    // The chosen clock texts are also kept outside the record, just as they stood in the lists.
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
    // All four sizes are spoilt first and then mended one by one, in the order of the table. Each
    // call therefore still sees the later ones bad, and the id it returns proves which one is
    // checked first.
    for (const auto& z : sizes)
        cfgFill(h, z.id, {z.bad}, 0);
    for (const auto& z : sizes) {
        EXPECT_EQ(confCollectSettings(h, list, &out), z.id);
        // On the first pass out still holds the handle released above, so the zero shows that a
        // failed call clears it and leaves nothing to release.
        EXPECT_EQ(out, 0u);
        cfgFill(h, z.id, {z.good}, 0);
    }
    // The sizes are good again by now, so the call gets as far as the clocks. 7.00 is refused as
    // the main clock; once that is mended, 32.000 is refused as the sub clock.
    cfgFill(h, IDC_CONF_MAIN_LIST, {"7.00"}, 0);
    EXPECT_EQ(confCollectSettings(h, list, &out), IDC_CONF_MAIN_LIST);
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
    // The base call comes first because it sets the boxes from the mask. Their state is recorded
    // before act runs, so shown holds the opening state and not what the test clicks.
    BOOL OnInitDialog() override {
        const BOOL r = CFailSafeDlg::OnInitDialog();
        for (int id = IDC_FAILSAFE_FIRST; id <= IDC_FAILSAFE_LAST; ++id)
            shown.push_back(::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED);
        if (act) act(m_hWnd);
        return r;
    }
};

} // namespace

TEST_F(ConfDlgOps, FailSafeBreakDialog) {
    // 0xFFFF comes back as 0xBFFE: bits 0 and 14 have no box and are dropped, which leaves 16 - 2
    // = 14 ticks. Ticking the retry box adds bit 1, so 0x2000 becomes 0x2002.
    const struct {
        uint16_t mask;
        int press;
        int toggle; // a box clicked before, 0 none
        uint16_t result;
        int ticks;
    } cases[] = {
        {0xBFFE, IDOK, 0, 0xBFFE, 14},
        {0xFFFF, IDOK, 0, 0xBFFE, 14},
        {0x2000, IDOK, IDC_FAILSAFE_RETRY, 0x2002, 1},
        {0x2000, IDCANCEL, IDC_FAILSAFE_RETRY, 0x2000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        CfsDlg d;
        d.SetMask(c.mask);
        d.act = [&c](HWND w) {
            if (c.toggle) CheckDlgButton(w, c.toggle, BST_CHECKED);
            // Posted, not sent: OnInitDialog is still running, and the button press must wait
            // until the modal loop takes messages.
            PostMessageA(w, WM_COMMAND, WPARAM(c.press), 0);
        };
        EXPECT_EQ(d.DoModal(), c.press);
        int ticks = 0;
        for (bool b : d.shown)
            ticks += b;
        // Counted from the opening state, so the box toggled by the test is not among them.
        EXPECT_EQ(ticks, c.ticks);
        if (c.press == IDOK) {
            EXPECT_EQ(d.GetMask(), c.result);
        }
    }
    MvxClearHelpCalls();
    CfsDlg help;
    help.act = [](HWND w) {
        // The help command is sent and so is finished before the posted Cancel closes the dialog.
        // The log was cleared above, so it holds this one call.
        SendMessageA(w, WM_COMMAND, IDC_FAILSAFE_HELP, 0);
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    };
    help.DoModal();
    ASSERT_EQ(MvxHelpCalls().size(), 1u);
    EXPECT_EQ(MvxHelpCalls()[0].data, 89u);
}

namespace {

// The dialog run in MODE while STEPS drive it.
int cfgRun(int mode, std::vector<CfgStep> steps, const char* chip = "") {
    // The driver has to exist before the dialog starts, since the next call returns only when the
    // dialog has closed. Each step gets the dialog's window, and the steps run in order. Many
    // tests end with a Cancel step: it is not reached when OK closes the dialog, and otherwise it
    // ends the run with -1.
    CfgDriver drive(std::move(steps));
    return confRunConfigDialog(HWND{}, mode, chip);
}

std::vector<std::string> cfgEntries(HWND d, int id) {
    std::vector<std::string> out;
    const int n = int(SendDlgItemMessageA(d, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[40] = "";
        // CB_GETLBTEXT takes no buffer size, so an entry has to stay below 40 characters.
        SendDlgItemMessageA(d, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
        out.push_back(buf);
    }
    return out;
}

std::string cfgSelected(HWND d, int id) {
    const LRESULT sel = SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0);
    char buf[40] = "";
    // With no selection the index is CB_ERR, which is negative, and the result is an empty string.
    if (sel >= 0) SendDlgItemMessageA(d, id, CB_GETLBTEXT, WPARAM(sel), LPARAM(buf));
    return buf;
}

} // namespace

struct ConfDialog : Started {
    void SetUp() override {
        Started::SetUp();
        ASSERT_TRUE(start());
        fake.security(1, 1);
        // The chip chosen last time.
        const std::string prog = std::string(appGetRegRoot()) + prjProgramName();
        HKEY k{};
        // Creating a key that already exists just opens it, so the same call serves a fresh
        // registry and a used one.
        RegCreateKeyExA(HKEY_CURRENT_USER, prog.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
        RegCloseKey(k);
        confSaveSelChip("df0103"); // its sizes are in every list
    }
    // Chooses how the fake device answers the ID code. In the tests below 0 refuses it, 1 accepts
    // it, and 2 reports that the flash was erased.
    void security(uint16_t send) { fake.security(0, send); }
};

TEST_F(ConfDialog, IdCodeRetriesThenTheThirdEnds) {
    // Ends the session first, so that appSessionOpen at the end tells what this run of the dialog
    // did.
    appExitKernel();
    security(0);
    mvxtest::BoxScript boxes;
    for (int i = 0; i < 3; ++i)
        boxes.answer(IDOK);
    bool selectedAll = false;
    auto ok = [](HWND d) { cfgPress(d, IDOK); };
    // One step for each attempt. The second looks at the state after the first refusal before it
    // presses OK: the focus must be back in the code field with its 20 characters selected, so
    // that typing replaces them.
    const int r = cfgRun(1, {ok,
                             [&selectedAll](HWND d) {
                                 DWORD a = 0, b = 0;
                                 SendDlgItemMessageA(d, IDC_CONF_IDCODE, EM_GETSEL, WPARAM(&a), LPARAM(&b));
                                 selectedAll = GetFocus() == GetDlgItem(d, IDC_CONF_IDCODE) && a == 0 && b == 20;
                                 cfgPress(d, IDOK);
                             },
                             ok});
    // There is no Cancel step, so the -1 comes from the third refusal, which closes the dialog by
    // itself.
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(selectedAll);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, "Ff603: Incorrect ID Code.");
    EXPECT_EQ(boxes.shown()[1].text, "Ff603: Incorrect ID Code.");
    EXPECT_EQ(boxes.shown()[2].text, "Af604: Incorrect ID Code.\nAbort the debugger.");
    EXPECT_FALSE(appSessionOpen());
}

TEST_F(ConfDialog, RightCodeOpensTheSessionAndIsStoredPrivately) {
    appExitKernel();
    // Without a stored code the field must show the default. It does not matter if the file was
    // not there.
    unlink(idStorePath().c_str());
    security(1);
    confSaveSelChip("DF0103"); // found whatever its case
    mvxtest::BoxScript none;
    std::string shownCode;
    const int r = cfgRun(1, {[&shownCode](HWND d) {
        // Read before the next line overwrites the field, and kept outside because the window is
        // gone when the run returns.
        shownCode = mvxtest::shown(GetDlgItem(d, IDC_CONF_IDCODE));
        SetDlgItemTextA(d, IDC_CONF_IDCODE, "00112233445566778899");
        cfgPress(d, IDOK);
    }, [](HWND d) { cfgPress(d, IDCANCEL); }});
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(appSessionOpen());
    EXPECT_EQ(shownCode, "5A3C1E7B9D2F4A6C8E0B"); // nothing stored: the default setting
    std::string stored;
    ASSERT_TRUE(idStoreRead(stored));
    EXPECT_EQ(stored, "00112233445566778899");
    struct stat st;
    ASSERT_EQ(stat(idStorePath().c_str(), &st), 0);
    // The mask leaves the permission bits: 0600 lets the owner read and write the code, and nobody
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    char chip[260] = "";
    EXPECT_EQ(confReadSelChip(chip, sizeof chip), 1);
    // The name was saved as "DF0103". After a successful OK it is stored as the chip list spells
    // it.
    EXPECT_STREQ(chip, "df0103");
    // The test registry is a file, so searching its text proves that the code was not written
    // there as well.
    const char* reg = getenv("MVX_REGISTRY");
    ASSERT_TRUE(reg);
    EXPECT_EQ(recFileText(reg).find("00112233445566778899"), std::string::npos);

    // An erased flash cancels at once.
    appExitKernel();
    security(2);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    // A single step and a single box: unlike a wrong code, an erased flash gives no second
    // attempt.
    EXPECT_EQ(cfgRun(1, {[](HWND d) { cfgPress(d, IDOK); }}), -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Af60a: Incorrect ID Code. Flash memory was erased.\nAbort the debugger.");
    EXPECT_FALSE(appSessionOpen());
}

TEST_F(ConfDialog, DeviceRamAboveTheListEndsItAndOpens) {
    // df0148 has 2816 bytes of high-speed RAM, above every list value.
    appExitKernel();
    security(1);
    confSaveSelChip("df0148");
    mvxtest::BoxScript none;
    std::vector<std::string> ram;
    std::string picked;
    const int r = cfgRun(1, {[&](HWND d) {
        ram = cfgEntries(d, IDC_CONF_RAM);
        picked = cfgSelected(d, IDC_CONF_RAM);
        SetDlgItemTextA(d, IDC_CONF_IDCODE, "00112233445566778899");
        cfgPress(d, IDOK);
    }, [](HWND d) { cfgPress(d, IDCANCEL); }});
    ASSERT_FALSE(ram.empty());
    EXPECT_EQ(ram.back(), "2816*");
    EXPECT_EQ(std::count(ram.begin(), ram.end(), "2816*"), 1);
    // Sixteen list values and the device's own size, which comes last because it is larger than
    // the rest.
    EXPECT_EQ(ram.size(), 17u);
    EXPECT_EQ(picked, "2816*");
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(appSessionOpen());
}

TEST_F(ConfDialog, EmulatorTargetPower) {
    RecBoard emu(false, kPower, 0, 4);
    confSaveSelChip("df0547"); // its RAM fits the emulator's list
    // Each row pairs the user's choice with the board flags the fake reports. Bit 15 is the power
    // bit: missing while connected it gives Ff606, present while not connected Ff609. Bit 14 asks
    // for the board to be disconnected, and bit 13 passes without a box. With no flag at all the
    // box is a mere warning, and OK still goes through.
    const struct {
        bool connect;
        uint32_t flags;
        const char* box; // null: none
        int result;      // 0 OK, -1 stayed (then cancelled)
    } cases[] = {
        {true, 0, "Ff606: Please check connection with the target board, and power on it.", -1},
        {false, 1u << 15, "Ff609: Please power off the target board, and disconnect it.", -1},
        {false, 1u << 14, "Ff608: Please disconnect the target board.", -1},
        {false, 0, "Wf607: Please check connection of the exchange adapter.", 0},
        {false, 1u << 13, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        appExitKernel();
        // Set before the run, since the flags have to be in place when OK checks the target.
        fake.fn<fake_set_board_flags_fn>("fake_set_board_flags")(c.flags);
        mvxtest::BoxScript boxes;
        if (c.box) boxes.answer(IDOK);
        bool marks = false;
        const int r = cfgRun(1, {[&](HWND d) {
                                     cfgPress(d, IDC_CONF_WAIT); // a mark of its own
                                     // CheckDlgButton sets the two states without telling the
                                     // dialog; the press that follows makes it react.
                                     CheckDlgButton(d, IDC_CONF_CONNECT, c.connect ? BST_CHECKED : BST_UNCHECKED);
                                     CheckDlgButton(d, IDC_CONF_NOTCONNECT, c.connect ? BST_UNCHECKED : BST_CHECKED);
                                     cfgPress(d, c.connect ? IDC_CONF_CONNECT : IDC_CONF_NOTCONNECT);
                                     // Without a target the wait and target reset masks are both
                                     // ticked and greyed, so the user cannot clear them. With a
                                     // target the reset mask can be changed again.
                                     if (!c.connect)
                                         marks = IsDlgButtonChecked(d, IDC_CONF_WAIT) && IsDlgButtonChecked(d, IDC_CONF_TRESET) &&
                                                 !IsWindowEnabled(GetDlgItem(d, IDC_CONF_WAIT)) &&
                                                 !IsWindowEnabled(GetDlgItem(d, IDC_CONF_TRESET));
                                     else
                                         marks = IsWindowEnabled(GetDlgItem(d, IDC_CONF_TRESET)) != FALSE;
                                     cfgPress(d, IDOK);
                                 },
                                 [](HWND d) { cfgPress(d, IDCANCEL); }});
        // In the rows with -1 the dialog stayed open after the box, and the second step cancelled
        // it.
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(marks);
        ASSERT_EQ(boxes.shown().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes.shown()[0].text, c.box);
        }
    }
}

TEST_F(ConfDialog, DriverFailsRatherThanWaitingForever) {
    // A box nobody answers over the dialog.
    EXPECT_NONFATAL_FAILURE(cfgRun(1, {[](HWND d) {
                                MessageBoxA(d, "Nobody answers", "", MB_YESNO);
                                cfgPress(d, IDCANCEL);
                            }}),
                            "left unanswered over the Configuration dialog: \"Nobody answers\"");
    // The dialog still up once the steps have run out.
    int r = 0;
    EXPECT_NONFATAL_FAILURE(r = cfgRun(1, {[](HWND) {}}), "still up after the test's last step");
    EXPECT_EQ(r, -1);
}

TEST_F(ConfDialog, ClockSizeAndPortLists) {
    confSaveSelChip("df0148");
    struct Seen {
        std::vector<std::string> main, rom, bank208;
        std::string rom208;
    };
    // Makes a step that writes to *s, so s must outlive the run. The lists are read before Use
    // Bank is ticked, because that changes the ROM list.
    auto look = [](Seen* s) {
        return [s](HWND d) {
            s->main = cfgEntries(d, IDC_CONF_MAIN_LIST);
            s->rom = cfgEntries(d, IDC_CONF_ROM);
            CheckDlgButton(d, IDC_CONF_USEBANK, BST_CHECKED);
            cfgPress(d, IDC_CONF_USEBANK);
            s->rom208 = cfgSelected(d, IDC_CONF_ROM);
            cfgPress(d, IDCANCEL);
        };
    };
    {
        // The inner block ends this board before the next one is set. This model offers a single
        // main clock, the one below offers three.
        RecBoard ocd(true, 0, EX_MODEL_NO_PORT_CHOICE, 3);
        Seen s;
        EXPECT_EQ(cfgRun(1, {look(&s)}), -1);
        EXPECT_EQ(s.main, std::vector<std::string>{"5.00"});
    }
    RecBoard ocd(true, 0, EX_MODEL_TAPSTICK2, 3);
    Seen s;
    cfgRun(1, {look(&s)});
    EXPECT_EQ(s.main, (std::vector<std::string>{"4.00", "8.00", "16.00"}));
    // The device's own ROM size once, with its mark.
    EXPECT_EQ(std::count(s.rom.begin(), s.rom.end(), "48*"), 1);
    EXPECT_EQ(std::count(s.rom.begin(), s.rom.end(), "48"), 0);
    // With Use Bank the ROM list shows the bank plus 32.
    int32_t bank = 0;
    {
        uint32_t r = 0, ram = 0, b = 0, x = 0;
        // The bank size is read from the device file, so the expected ROM text follows the sample
        // and is not a fixed number.
        confGetDeviceSizes(MVX_DEVICE_AT("/df0148.zjq"), &r, &ram, &b, &x);
        bank = int32_t(b);
    }
    EXPECT_EQ(s.rom208, std::to_string(bank + 32));

    // A port whose property word lacks bit 0 leaves "None" alone.
    ExToolPin pins[2] = {};
    // The names are copied without their terminator, which the zeroed array supplies.
    std::memcpy(pins[0].name, "USB", 3);
    pins[0].value = 2;
    std::memcpy(pins[1].name, "COM1", 4);
    pins[1].value = 3;
    // The last argument is the property word, here 0, so bit 0 is clear. Both ports are still
    // listed; it is the main clock list that shrinks to "None".
    fake.fn<fake_set_ports_fn>("fake_set_ports")(pins, 2, 0);
    std::vector<std::string> ports;
    cfgRun(1, {[&](HWND d) {
        s.main = cfgEntries(d, IDC_CONF_MAIN_LIST);
        ports = cfgEntries(d, IDC_CONF_PORT);
        cfgPress(d, IDCANCEL);
    }});
    EXPECT_EQ(s.main, std::vector<std::string>{"None"});
    EXPECT_EQ(ports, (std::vector<std::string>{"USB", "COM1"}));
}

TEST_F(ConfDialog, ButtonsAndConnectedMode) {
    confSaveSelChip("df0148");
    int defAfterTyping = 0, defAfterAdd = 0;
    bool okAfterBadChip = true;
    int beeps = 0;
    cfgRun(1, {[&](HWND d) {
        // The ROM list back to the device's own size.
        CheckDlgButton(d, IDC_CONF_USEBANK, BST_UNCHECKED);
        cfgPress(d, IDC_CONF_USEBANK);
        HWND start = GetDlgItem(d, IDC_CONF_START);
        SetFocus(start);
        // Typed into the focused field, so the default button moves to Add by way of the dialog's
        // own handling. After the add it returns to OK.
        mvxtest::type(start, "C000");
        defAfterTyping = cfgDefId(d);
        SetDlgItemTextA(d, IDC_CONF_END, "C0FF");
        cfgPress(d, IDC_CONF_ADD);
        defAfterAdd = cfgDefId(d);
        beeps = MvxBeepCount();
        SetDlgItemTextA(d, IDC_CONF_CHIP, "DF9999");
        // Setting the text from code does not count as an edit by the user, so the notification is
        // sent by hand. An unknown chip must disable OK and beep once.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_CONF_CHIP, CBN_EDITCHANGE), 0);
        okAfterBadChip = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
        beeps = MvxBeepCount() - beeps;
        cfgPress(d, IDCANCEL);
    }});
    EXPECT_EQ(defAfterTyping, IDC_CONF_ADD);
    EXPECT_EQ(defAfterAdd, IDOK);
    EXPECT_FALSE(okAfterBadChip);
    EXPECT_EQ(beeps, 1);

    // Connected mode on a session the dialog opened: the chip is fixed and
    // OK keeps the session.
    appExitKernel();
    confSaveSelChip("df0103");
    auto cancel = [](HWND d) { cfgPress(d, IDCANCEL); };
    // A fatal check, because the connected part below needs the session that this OK opens.
    ASSERT_EQ(cfgRun(1, {[](HWND d) { cfgPress(d, IDOK); }, cancel}), 0);
    const uint32_t area[2] = {0xFE00, 0x100};
    // Gives the list contents first, so that IsInvalid below tells what OK did and not how the
    // list began.
    rrmAreaList().SetAreas(area, 1);
    bool chipEnabled = true;
    EXPECT_EQ(cfgRun(0, {[&](HWND d) {
                             chipEnabled = IsWindowEnabled(GetDlgItem(d, IDC_CONF_CHIP)) != FALSE;
                             cfgPress(d, IDOK);
                         },
                         cancel}),
              0);
    EXPECT_FALSE(chipEnabled);
    EXPECT_TRUE(appSessionOpen());
    EXPECT_TRUE(rrmAreaList().IsInvalid()); // read again at the next use

    // No registered chip: 61441 and the dialog ends.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(appGetRegRoot()) + "DIDAVO\\ZJQ0.DEV").c_str());
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    EXPECT_EQ(cfgRun(1, {}), -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("Device files for "), std::string::npos);
}

namespace {

void cfgGeometry(HWND d, const std::string& png, std::vector<std::string>* faults);

// Gathers what the test checks while the About dialog is up, since its window and controls are
// gone once DoModal returns. OnInitDialog copies texts, styles, font and positions into the
// members and then closes the dialog.
struct CabDlg : CAboutDlg {
    std::string title, version, menuItem;
    std::vector<std::string> faults;
    // Tops of the notice lines and OK below the box, the bottom margin,
    // in dialog units; the client area below OK.
    int gaps[3] = {}, margin = 0;
    LOGFONTA font{};
    bool fixedText = false;
    bool labels[3] = {};
    bool iconShown = false;
    RECT iconRect{};
    CabDlg() : CAboutDlg(CWnd::FromHandle(appMainWnd())) {}
    BOOL OnInitDialog() override {
        const BOOL r = CAboutDlg::OnInitDialog();
        title = cfgText(m_hWnd, IDC_ABOUT_TITLE);
        version = cfgText(m_hWnd, IDC_ABOUT_COMMENT);
        const int ids[3] = {IDC_ABOUT_MONITOR, IDC_ABOUT_PACKET, IDC_ABOUT_MICRO};
        for (int i = 0; i < 3; ++i)
            labels[i] = (GetWindowLongA(::GetDlgItem(m_hWnd, ids[i]), GWL_STYLE) & WS_VISIBLE) != 0;
        char item[64] = "";
        GetMenuStringA(m_menu, IDM_ABOUT_COPY, item, sizeof item, MF_BYCOMMAND);
        menuItem = item;
        HWND icon = ::GetDlgItem(m_hWnd, IDC_ABOUT_ICON);
        iconShown = (GetWindowLongA(icon, GWL_STYLE) & (SS_TYPEMASK | WS_VISIBLE)) == (SS_ICON | WS_VISIBLE) &&
                    ::SendMessageA(icon, STM_GETICON, 0, 0) == LRESULT(LoadIconA(nullptr, "ICO_APLIGUI").v);
        iconRect = mvxtest::shownRect(icon);
        GetObjectA(HGDIOBJ(uint32_t(::SendDlgItemMessageA(m_hWnd, IDC_ABOUT_TEXT, WM_GETFONT, 0, 0))),
                   sizeof font, &font);
        fixedText = mvxtest::shownFixedPitch(::GetDlgItem(m_hWnd, IDC_ABOUT_TEXT));
        // MapDialogRect turns 80 vertical units into pixels. The long span keeps the rounding
        // error small when units converts back: if 80 units are 130 pixels, a gap of 16 gives 9.85
        // and is rounded to 10.
        RECT unit{0, 0, 0, 80};
        MapDialogRect(m_hWnd, &unit);
        auto top = [this](int id) { return double(mvxtest::shownRect(::GetDlgItem(m_hWnd, id)).top); };
        auto units = [&unit](double px) { return int(px * 80 / unit.bottom + 0.5); };
        gaps[0] = units(top(IDC_ABOUT_LINE1) - mvxtest::shownRect(::GetDlgItem(m_hWnd, IDC_ABOUT_TEXT)).bottom);
        gaps[1] = units(top(IDC_ABOUT_LINE2) - top(IDC_ABOUT_LINE1));
        gaps[2] = units(top(IDOK) - top(IDC_ABOUT_LINE2));
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        margin = units(client.bottom - mvxtest::shownRect(::GetDlgItem(m_hWnd, IDOK)).bottom);
        cfgGeometry(m_hWnd, "about.png", &faults);
        // Posted, so that OK is handled after OnInitDialog has returned; without it DoModal would
        // wait for a user.
        PostMessageA(m_hWnd, WM_COMMAND, IDOK, 0);
        return r;
    }
};

} // namespace

TEST_F(ConfDialog, AboutShowsTheVersionsAndItsSectionKeepsTheEdition) {
    mvxtest::BoxScript none; // the rich-edit library loads
    CabDlg d;
    d.DoModal();
    EXPECT_TRUE(none.shown().empty());
    EXPECT_EQ(d.title, std::string("ORQ Integrated Debugger ") + static_cast<const char*>(appGetTitle()));
    EXPECT_EQ(d.version, ""); // the test program has no version record
    DbgVerInfo v{};
    ASSERT_EQ(DbgGetVer(&v), 0);
    // rfind from position 0 is a test for a prefix, so the rest of the text is left open. strnlen
    // limits the read to 48 bytes in case the field has no terminator.
    EXPECT_EQ(d.m_text.rfind(std::string(v.devfile, strnlen(v.devfile, 48)) + "\r\nZJQ0 IE Debugger \r\n", 0), 0u)
        << d.m_text;
    const char* firm[3] = {v.monitor, v.packet, v.micro};
    // A firmware label is shown exactly when its version text is not empty.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.labels[i], firm[i][0] != 0) << i;
    EXPECT_TRUE(d.iconShown);
    EXPECT_NE(LoadIconA(nullptr, "ICO_APLIGUI").v, 0u);
    EXPECT_GE(d.iconRect.bottom - d.iconRect.top, 32);
    EXPECT_GE(d.iconRect.right - d.iconRect.left, 32);
    EXPECT_EQ(d.menuItem, "Select All and &Copy");
    EXPECT_STREQ(d.font.lfFaceName, "Terminal");
    EXPECT_EQ(d.font.lfHeight, 13);
    EXPECT_TRUE(d.fixedText);
    EXPECT_EQ(d.gaps[0], 10);
    EXPECT_EQ(d.gaps[1], 10);
    EXPECT_EQ(d.gaps[2], 35);
    EXPECT_EQ(d.margin, 7);
    EXPECT_TRUE(d.faults.empty()) << ::testing::PrintToString(d.faults);

    const std::string path = recTmp("about.pri");
    // Two editions, so that a fixed text written back could not pass for both. The write gets the
    // path and not ctx, and it must keep the version that was read while the extra line of the
    // section goes.
    for (const char* edition : {"Simulator", "Program"}) {
        FILE* f = fopen(path.c_str(), "w");
        fprintf(f, "[About]\nVersion=%s\nOther=1\n", edition);
        fclose(f);
        prjKeyCtx ctx{};
        ASSERT_EQ(prjReadAboutVersion(&ctx, path.c_str()), 0);
        ASSERT_EQ(prjWriteAboutVersion(path.c_str()), 0);
        const std::string text = recFileText(path);
        EXPECT_NE(text.find(std::string("Version=") + edition), std::string::npos) << text;
        EXPECT_EQ(text.find("Other"), std::string::npos);
    }
}

namespace {

// The dialog's controls: all inside it, no two shown ones overlapping
// (a group and what it holds aside), and a picture of it.
void cfgGeometry(HWND d, const std::string& png, std::vector<std::string>* faults) {
    RECT client{};
    GetClientRect(d, &client);
    std::vector<HWND> shown;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) shown.push_back(c);
    // GetWindowRect answers in screen coordinates. Both corners are converted to the dialog's
    // client area, whose origin is 0,0, so they can be compared with client.
    auto rectOf = [d](HWND c) {
        RECT r{};
        GetWindowRect(c, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(d, &a);
        ScreenToClient(d, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    // A group box surrounds other controls and so overlaps them by design. One with the id 0 is
    // not exempted.
    auto group = [](HWND c) { return (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && GetDlgCtrlID(c) != 0; };
    for (HWND c : shown) {
        const RECT r = rectOf(c);
        if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
            faults->push_back("outside: " + std::to_string(GetDlgCtrlID(c)));
        if (!mvxtest::shownTextFits(c)) faults->push_back("text cut: " + std::to_string(GetDlgCtrlID(c)));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const RECT a = rectOf(shown[i]), b = rectOf(shown[j]);
            // The comparisons are strict, so controls that merely touch do not meet: with one
            // ending at 100 and the next starting at 100, 100 < 100 is false.
            const bool meet = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            if (meet && !group(shown[i]) && !group(shown[j]))
                faults->push_back("overlap: " + std::to_string(GetDlgCtrlID(shown[i])) + " " +
                                  std::to_string(GetDlgCtrlID(shown[j])));
        }
    mvxtest::grab(d, png);
}

} // namespace

TEST_F(ConfDialog, ScreenshotInStartUpMode) {
    std::vector<std::string> faults;
    cfgRun(1, {[&faults](HWND d) {
        // A ROM size below the device's leaves room for target memory.
        CheckDlgButton(d, IDC_CONF_USEBANK, BST_UNCHECKED);
        cfgPress(d, IDC_CONF_USEBANK);
        // CB_SELECTSTRING takes the first entry that begins with "16" and sends no notification,
        // so the next line reports the change.
        SendDlgItemMessageA(d, IDC_CONF_ROM, CB_SELECTSTRING, WPARAM(-1), LPARAM("16"));
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_CONF_ROM, CBN_SELCHANGE), 0);
        // 16 KB end at 0x3FFF, so 4000 is the first address that the smaller ROM leaves for the
        // target.
        SetDlgItemTextA(d, IDC_CONF_START, "4000");
        SetDlgItemTextA(d, IDC_CONF_END, "4FFF");
        cfgPress(d, IDC_CONF_ADD);
        EXPECT_EQ(cfgLines(d), std::vector<std::string>{"Target        4000 - 4FFF"});
        EXPECT_TRUE(mvxtest::shownFixedPitch(GetDlgItem(d, IDC_CONF_AREAS)));
        EXPECT_FALSE(mvxtest::shownFixedPitch(GetDlgItem(d, IDC_CONF_START)));
        cfgGeometry(d, "config-adapter.png", &faults);
        cfgPress(d, IDCANCEL);
    }});
    // Set after the first run, so that one picture shows the adapter's controls and the other the
    // emulator's. Faults from both runs collect in the same vector.
    RecBoard emu(false, kPower, 0, 4);
    confSaveSelChip("df0547");
    cfgRun(1, {[&faults](HWND d) {
        cfgGeometry(d, "config-emulator.png", &faults);
        cfgPress(d, IDCANCEL);
    }});
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(ConfDialog, RestoreGoesBackToTheOpeningValues) {
    // Starts at -1, so the 0 expected below must have been read from the list box.
    int lines = -1;
    std::string code, chip;
    bool nonBreak = false;
    cfgRun(1, {[&](HWND d) {
        // Moves each checked item away from its opening value: the radio choice, the code, the
        // chip and the area list. The line goes straight into the list box, without an area behind
        // it.
        CheckRadioButton(d, IDC_CONF_PERI_BREAK, IDC_CONF_PERI_NONBREAK, IDC_CONF_PERI_BREAK);
        SetDlgItemTextA(d, IDC_CONF_IDCODE, "1234");
        SetDlgItemTextA(d, IDC_CONF_CHIP, "DF0520");
        SendDlgItemMessageA(d, IDC_CONF_AREAS, LB_ADDSTRING, 0, LPARAM("Target        4000 - 4FFF"));
        cfgPress(d, IDC_CONF_RESTORE);
        lines = int(SendDlgItemMessageA(d, IDC_CONF_AREAS, LB_GETCOUNT, 0, 0));
        code = cfgText(d, IDC_CONF_IDCODE);
        chip = cfgText(d, IDC_CONF_CHIP);
        nonBreak = IsDlgButtonChecked(d, IDC_CONF_PERI_NONBREAK) == BST_CHECKED;
        cfgPress(d, IDCANCEL);
    }});
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(code, idCodeToSend()); // the stored code, else the default
    EXPECT_EQ(chip, "df0103");
    EXPECT_TRUE(nonBreak);
}

TEST_F(ConfDialog, ProjectChoiceEndsTheDialogAndTheStartUsesIt) {
    const std::string prj = recTmp("pick.prj");
    // Two files with one base name: the .prj names the device, and the .pri beside it holds the
    // configuration and names this program as its target.
    FILE* f = fopen(prj.c_str(), "w");
    fputs("[ProjectManager]\nDevice=zCXdf0148\n", f);
    fclose(f);
    f = fopen(recTmp("pick.pri").c_str(), "w");
    fprintf(f, "[Project.ID]\nVer=200\nTarget=%s\n[Configuration]\nChip=zCXdf0148\n", prjProgramName().c_str());
    fclose(f);
    // Plays the user in the file dialog: it fills the name field and answers OK.
    auto pick = [&prj](HWND dlg) {
        SetDlgItemTextA(dlg, edt1, prj.c_str());
        return IDOK;
    };
    auto project = [](HWND d) { cfgPress(d, IDC_CONF_PROJECT); };

    // Start-up mode: the project becomes the current one. Cancelling the
    // file choice keeps the dialog.
    appExitKernel();
    mvxtest::BoxScript files;
    // The answers are used in order. The first press of Project is cancelled and leaves the dialog
    // up, which lets the second step run; that one picks the file.
    files.answer(IDCANCEL);
    files.act(pick);
    bool stayed = false;
    EXPECT_EQ(cfgRun(1, {project, [&stayed](HWND d) {
                             stayed = true;
                             cfgPress(d, IDC_CONF_PROJECT);
                         }}),
              -1);
    EXPECT_TRUE(stayed);
    // The run returns -1 here as it does for Cancel, so the caller learns of the choice from this
    // path.
    EXPECT_EQ(confDialogChosenProject(), prj);
    char name[MAX_PATH] = "";
    utlGetProjectName(name);
    EXPECT_EQ(name, prj);
    EXPECT_FALSE(appSessionOpen());
    // Clears the name, so that the check in connected mode cannot pass on the one left from this
    // part.
    utlClearProjectName();

    // Connected mode: the project is opened and the session stays.
    stop();
    ASSERT_TRUE(start());
    stubCalls().clear();
    files.act(pick);
    EXPECT_EQ(cfgRun(0, {project}), -1);
    {
        char opened[MAX_PATH] = "";
        utlGetProjectName(opened);
        EXPECT_EQ(opened, prj); // opened as the File menu opens one
    }
    // Empty, because in connected mode the dialog has already opened the project and leaves the
    // caller nothing to do.
    EXPECT_STREQ(confDialogChosenProject(), "");
    EXPECT_TRUE(appSessionOpen());

    // The start-up: the project chosen in the dialog opens the session.
    stop();
    app = std::make_unique<CMvApp>();
    app->m_cmdLine = CString("/EXEC:") + FAKE_OCD;
    files.act(pick);
    {
        // One step is enough: after the project is picked, InitInstance has to go on and open the
        // session without showing the dialog for another answer.
        CfgDriver drive({project});
        ASSERT_TRUE(app->InitInstance());
    }
    EXPECT_TRUE(appSessionOpen());
    char session[257] = "";
    confGetChipName(session);
    // The fixture saved df0103 as the last chip, so df0148 can only come from the project.
    EXPECT_STREQ(session, "df0148");
    // Shows that the scripted file dialogs really appeared, as an unused answer would be left
    // over.
    EXPECT_EQ(files.unanswered(), 0u);
}
