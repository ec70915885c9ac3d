// The event dialogs' frame and the Break dialog on demo0103 behind a
// TAPSTICK2, in process: the state word and its buttons, the refresh after
// deletions, the image button, the pane, and Set, OK and Cancel.
#include "brk_dlg_test_util.h"

#include "evdlg_button.h"
#include "evdlg_pane.h"

#include "app/app.h"

using namespace evttest;

namespace {

// Runs the Break dialog inside a live session and compares what it shows with the breaks the event
// model holds. A test makes conditions with addCond and breaks with brk, opens the dialog, types,
// selects or presses, and then reads the state word, the captions and the lists. Message boxes are
// answered from a BoxScript that has to be filled before the press that brings them up. Numbers of
// replaced breaks are looked up again by name. FrameSpy counts the notices that reach the main
// frame meanwhile.
class BreakDialog : public BreakDialogTest {
  protected:
    void SetUp() override { start({}, "demo0103"); }
};

// The main frame's messages counted while a test runs.
struct FrameSpy {
    // Static because a window procedure is a plain function and gets no object. One spy at a time,
    // therefore: a second one would store proc itself in old, and proc would then call itself
    // without end.
    static inline WNDPROC old = nullptr;
    static inline int changed = 0, changed2 = 0;
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_FR_EVTCHANGED) ++changed;
        if (m == WM_FR_EVTCHANGED2) ++changed2;
        // The frame still has to handle its messages, so they go on to the old procedure after
        // counting. CallWindowProcA is used because the stored value need not be a plain function
        // address.
        return CallWindowProcA(old, h, m, wp, lp);
    }
    FrameSpy() {
        changed = changed2 = 0;
        old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(appMainWnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    ~FrameSpy() { SetWindowLongPtrA(appMainWnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old)); }
};

// Follows the state word through a series of edits and checks the buttons at each stop. The word
// goes from 0x30 to 0x21 with a name and to 0x03 with an entry: 0x20 is there while the list is
// empty and goes once it is filled.
TEST_F(BreakDialog, TheStateWordFollowsTheNameAndTheContents) {
    addCond("c1", 16, "add");
    ASSERT_TRUE(open());
    EXPECT_EQ(CBreakDlg::GetState(), 0x30) << "no name, no contents";
    EXPECT_FALSE(on(EVDLG_ID_SET));

    // A new name: 0x21, Set still off; an entry: 0x03, Set on.
    typeName("First");
    EXPECT_EQ(CBreakDlg::GetState(), 0x21);
    EXPECT_FALSE(on(EVDLG_ID_SET));
    add("c1");
    EXPECT_EQ(CBreakDlg::GetState(), 0x03);
    EXPECT_TRUE(on(EVDLG_ID_SET) && shows(EVDLG_ID_SET));
    EXPECT_FALSE(shows(EVDLG_ID_ENABLE));
    EXPECT_TRUE(shows(EVDLG_ID_RESTORE) && !shows(EVDLG_ID_CLEAR));

    // An existing enabled break: Disable in Set's place, Clear shown.
    brk("Brk1", {numberOf("c1")});
    choose("Brk1");
    EXPECT_EQ(CBreakDlg::GetState(), 0xA000);
    EXPECT_EQ(entries(), std::vector<std::string>{"c1"});
    EXPECT_EQ(text(EVDLG_ID_ENABLE), "Disable");
    EXPECT_TRUE(shows(EVDLG_ID_ENABLE) && on(EVDLG_ID_ENABLE) && !shows(EVDLG_ID_SET));
    EXPECT_TRUE(shows(EVDLG_ID_CLEAR) && on(EVDLG_ID_CLEAR) && !shows(EVDLG_ID_RESTORE));
    // Clear empties the list and offers Restore, which loads the break again.
    press(EVDLG_ID_CLEAR);
    EXPECT_TRUE(entries().empty());
    // 0xA000 with 0x20 added, the bit that was also set for the empty list under a new name. The
    // upper bits stay, since the name still belongs to an existing break.
    EXPECT_EQ(CBreakDlg::GetState(), 0xA020);
    EXPECT_TRUE(shows(EVDLG_ID_RESTORE) && on(EVDLG_ID_RESTORE));
    press(EVDLG_ID_RESTORE);
    EXPECT_EQ(entries(), std::vector<std::string>{"c1"});
    EXPECT_EQ(CBreakDlg::GetState(), 0xA000);

    // An invalid break: Enable greyed, Restore shown (and greyed: nothing to restore).
    const uint16_t bad = brk("Bad", {numberOf("c1")});
    dbEvtSetInvalid(0, bad, EVT_K_BREAK, EVT_S_INVALID, EVT_NO_ADDR);
    choose("Bad");
    // The valid break had 0xA000, which leaves 0x8000 under this mask; the invalid one must have
    // 0x4000 as well. The other bits are not looked at.
    EXPECT_EQ(CBreakDlg::GetState() & 0xC000, 0xC000);
    EXPECT_TRUE(shows(EVDLG_ID_ENABLE) && !on(EVDLG_ID_ENABLE));
    EXPECT_TRUE(shows(EVDLG_ID_RESTORE) && !shows(EVDLG_ID_CLEAR));

    // Fixed mode: only New, Set and OK.
    uint16_t s = CBreakDlg::GetState();
    evdlgSetState(CBreakDlg::GetOpenHwnd(), &s, EVDLG_S_FIXED);
    EXPECT_TRUE(on(EVDLG_ID_NEW) && on(EVDLG_ID_SET) && on(IDOK) && shows(EVDLG_ID_SET));
    EXPECT_FALSE(on(EVDLG_ID_CLEAR) || on(EVDLG_ID_RESTORE) || shows(EVDLG_ID_ENABLE));
}

// Breaks are deleted in the model and the dialog is told by a direct Refresh. The second argument
// decides over a typed name whose break is gone: 0 leaves Gone in the field, 1 moves on to Alpha,
// the break that is left.
TEST_F(BreakDialog, ARefreshKeepsATypedNameOnlyWithFlagZero) {
    const uint16_t c = addCond("c1", 16, "add");
    brk("Alpha", {c});
    const uint16_t gone = brk("Gone", {c});
    ASSERT_TRUE(open());
    typeName("Gone");
    ASSERT_EQ(CBreakDlg::GetState() & EVDLG_S_EXISTS, EVDLG_S_EXISTS);
    ASSERT_EQ(dbEvtDelete(gone, EVT_K_BREAK, 0), 0);
    CBreakDlg::Refresh(1, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(text(EVDLG_NAME_ID), "Gone");
    CBreakDlg::Refresh(1, 1);
    mvxtest::pumpPending();
    EXPECT_EQ(text(EVDLG_NAME_ID), "Alpha");
    EXPECT_EQ(CBreakDlg::GetState() & EVDLG_S_EXISTS, EVDLG_S_EXISTS);

    // A chosen name that is deleted gives way to the entry in its place.
    brk("Beta", {c});
    CBreakDlg::Refresh(1, 0);
    choose("Beta");
    ASSERT_EQ(dbEvtDelete(numberOf("Beta"), EVT_K_BREAK, 0), 0);
    CBreakDlg::Refresh(1, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(text(EVDLG_NAME_ID), "Alpha");
}

TEST_F(BreakDialog, TheImageButtonTogglesOnReleaseOverItOnly) {
    const uint16_t c = addCond("c1", 16, "add");
    const uint16_t b = brk("Brk1", {c});
    ASSERT_TRUE(open());
    choose("Brk1");
    const HWND button = item(EVDLG_ID_IMAGE);
    ASSERT_TRUE(button);
    uint16_t kind = 0;
    uint8_t state = 0;
    evdlgImageButtonLook(button, &kind, &state);
    EXPECT_EQ(kind, EVT_K_BREAK);
    EXPECT_EQ(state, 1);
    // Left of the name field, 16 x 16.
    RECT r{}, f{};
    GetWindowRect(button, &r);
    GetWindowRect(item(EVDLG_NAME_ID), &f);
    EXPECT_EQ(r.right - r.left, 16);
    EXPECT_EQ(f.left - r.left, 18);

    // In the middle of the 16 x 16 button, and on the same row but beyond its right edge, so that
    // x alone makes the difference.
    const LPARAM in = MAKELPARAM(8, 8), out = MAKELPARAM(40, 8);
    struct Case {
        UINT ending;
        LPARAM at;
        int enabled; // afterwards
    } cases[] = {
        {WM_KEYDOWN, 0, 1}, // Esc while held: no toggle
        {WM_LBUTTONUP, out, 1},
        {WM_LBUTTONUP, in, 0},
        {WM_LBUTTONUP, in, 1},
    };
    // The cases share one break and run in order: enabled stays 1 twice, then goes to 0 and back
    // to 1. The caption check after the loop counts on that last 1.
    for (const Case& k : cases) {
        // The ending is queued before the press is sent: SendMessageA comes back only when the
        // button has dealt with WM_LBUTTONDOWN, and a button that waits there for the release
        // finds it in the queue. The other way round, the press could wait for a message the test
        // never gets to post.
        PostMessageA(button, k.ending, k.ending == WM_KEYDOWN ? VK_ESCAPE : 0, k.at);
        SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, in);
        mvxtest::pumpPending();
        EXPECT_EQ(dbBrkIsEnabled(b), k.enabled) << k.ending << " " << k.at;
        EXPECT_EQ(GetWindowLongA(button, EVDLG_BTN_PRESSED), 0);
    }
    EXPECT_EQ(text(EVDLG_ID_ENABLE), "Disable") << "the dialog follows the toggles";

    // Pointed at a condition: drawn greyed as a break, a press does nothing.
    evdlgUpdateImageButton(button, "c1");
    evdlgImageButtonLook(button, &kind, &state);
    EXPECT_EQ(state, 2);
    PostMessageA(button, WM_LBUTTONUP, 0, in);
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, in);
    mvxtest::pumpPending();
    EXPECT_EQ(dbBrkIsEnabled(b), 1);
}

TEST_F(BreakDialog, ThePaneShrinksAddsConditionsAndRefusesDuplicates) {
    addCond("c1", 16, "add");
    addCond("c2", 16, "util.c#9");
    ASSERT_TRUE(open());
    // Made while the dialog is open: its name field stays empty.
    brk("Brk1", {numberOf("c1")}, false);
    const HWND d = CBreakDlg::GetOpenHwnd();
    ASSERT_EQ(text(EVDLG_NAME_ID), "");
    EXPECT_EQ(entries(801), (std::vector<std::string>{"c1", "c2", "Brk1"}));
    EXPECT_EQ(text(EVDLG_ID_EXPAND), "Shrink <<<");
    RECT tall{};
    GetWindowRect(d, &tall);

    // Add: only while every selected pane entry is a condition or link.
    const HWND pane = item(801);
    // Items 0 and 1 are the conditions c1 and c2, item 2 is the break Brk1. So {1, 2} must turn
    // Add off because of the break, and so must an empty selection.
    struct Sel {
        std::vector<int> items;
        bool add;
    } sels[] = {{{}, false}, {{0}, true}, {{0, 1}, true}, {{1, 2}, false}};
    for (const Sel& s : sels) {
        SendMessageA(pane, LB_SETSEL, FALSE, -1);
        for (int i : s.items)
            SendMessageA(pane, LB_SETSEL, TRUE, i);
        // A selection made with LB_SETSEL raises no LBN_SELCHANGE. Without this message the dialog
        // would not learn of it and the button would keep its old state.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(801, LBN_SELCHANGE), LPARAM(pane.v));
        EXPECT_EQ(on(EVDLG_ID_PANEADD), s.add) << s.items.size();
    }
    SendMessageA(pane, LB_SETSEL, FALSE, -1);
    SendMessageA(pane, LB_SETSEL, TRUE, 0);
    SendMessageA(pane, LB_SETSEL, TRUE, 1);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(801, LBN_SELCHANGE), LPARAM(pane.v));
    press(EVDLG_ID_PANEADD);
    EXPECT_EQ(entries(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(text(EVDLG_NAME_ID), "Brk00001") << "entries in an empty dialog bring a default name";
    {
        // The pane still has c1 and c2 selected, so the second Add meets two duplicates and brings
        // one box for each. The list must come out unchanged.
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        boxes.answer(IDOK);
        press(EVDLG_ID_PANEADD);
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_NE(boxes.shown()[0].text.find("c1 is already there"), std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"c1", "c2"}));

    // Shrink hides the pane and shortens the dialog; Expand brings it back.
    press(EVDLG_ID_EXPAND);
    EXPECT_EQ(text(EVDLG_ID_EXPAND), "Expand >>>");
    for (int id = 800; id <= 804; ++id)
        EXPECT_FALSE(shows(id)) << id;
    RECT shortRect{};
    GetWindowRect(d, &shortRect);
    EXPECT_LT(shortRect.bottom - shortRect.top, tall.bottom - tall.top);
    press(EVDLG_ID_EXPAND);
    EXPECT_TRUE(shows(801) && shows(EVDLG_ID_PANEADD) && !shows(EVDLG_ID_PANETWIN));
    RECT again{};
    GetWindowRect(d, &again);
    EXPECT_EQ(again.bottom - again.top, tall.bottom - tall.top);

    // Detail mode swaps the twin in under 801, keeping the sort.
    int detail = 0, sort = 0;
    // Before, the pane listed c1, c2, Brk1 in the order they were made; Brk1 in front shows that
    // the sort reached the list now found under 801.
    evdlgApplyMgrModes(d, 801, 899, 1, 1, &detail, &sort);
    EXPECT_EQ(evlGetDetailMode(item(801)), 1);
    EXPECT_FALSE(shows(899));
    EXPECT_EQ(entries(801), (std::vector<std::string>{"Brk1", "c1", "c2"}));
}

TEST_F(BreakDialog, SetRefusesAnEmptyListAndAnotherKindsName) {
    addCond("c1", 16, "add");
    ASSERT_TRUE(open());
    typeName("Empty");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(IDOK);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Specified event condition does not exist"),
                  std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_TRUE(CBreakDlg::GetOpenHwnd()) << "the dialog stays";
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_BREAK), 0);

    typeName("c1");
    add("c1");
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        press(EVDLG_ID_SET);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("same name in other kinds"), std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_BREAK), 0);
    EXPECT_EQ(text(IDCANCEL), "Cancel");

    // A new break is set enabled, and Cancel becomes Close.
    typeName("New1");
    // The entry c1 is still in the list from the refused attempt, so a free name is all that was
    // missing.
    press(EVDLG_ID_SET);
    const uint16_t n = numberOf("New1");
    ASSERT_NE(n, 0);
    EXPECT_EQ(dbBrkIsEnabled(n), 1);
    EXPECT_EQ(text(IDCANCEL), "Close");
    EXPECT_EQ(CBreakDlg::GetState(), 0xA000);
}

TEST_F(BreakDialog, AReplacedBreakKeepsItsEnableState) {
    const uint16_t c1 = addCond("c1", 16, "add");
    const uint16_t c2 = addCond("c2", 16, "util.c#9");
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        brk("Rep", {c1}, enabled);
        ASSERT_TRUE(open());
        choose("Rep");
        press(903);
        add("c2");
        {
            mvxtest::BoxScript boxes;
            boxes.answer(IDOK);
            press(EVDLG_ID_SET);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_NE(boxes.shown()[0].text.find("Rep is already exist"), std::string::npos);
        }
        const uint16_t n = numberOf("Rep");
        EXPECT_EQ(condsOf(n), std::vector<uint16_t>{c2});
        EXPECT_EQ(dbBrkIsEnabled(n), enabled ? 1 : 0);
        // The next pass makes Rep again with the other state, so the break and the dialog of this
        // pass have to go first.
        dbEvtDelete(n, EVT_K_BREAK, 0);
        DestroyWindow(CBreakDlg::GetOpenHwnd());
        mvxtest::pumpPending();
    }
}

// The kernel refuses a condition that is gone from its table: the old break
// comes back under its name, enabled, and the frame hears of the deletion.
TEST_F(BreakDialog, ARefusedReplacementBringsTheOldBreakBack) {
    const uint16_t c1 = addCond("c1", 16, "add");
    const uint16_t c2 = addCond("c2", 16, "util.c#9");
    brk("Old", {c1});
    ASSERT_TRUE(open());
    choose("Old");
    press(903);
    add("c2");
    // Only the kernel's table loses c2. The model still lists it, so the dialog lets it through
    // and the refusal comes from the kernel.
    ASSERT_EQ(BrkDelEvent(c2), 0);
    FrameSpy spy;
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK); // replace
        boxes.answer(IDOK); // the kernel's refusal
        press(EVDLG_ID_SET);
        EXPECT_EQ(boxes.shown().size(), 2u);
    }
    const uint16_t n = numberOf("Old");
    ASSERT_NE(n, 0);
    EXPECT_EQ(condsOf(n), std::vector<uint16_t>{c1});
    EXPECT_EQ(dbBrkIsEnabled(n), 1);
    EXPECT_EQ(spy.changed2, 1);
}

TEST_F(BreakDialog, OkWithoutAChangeClosesAndCancelAsksFirst) {
    const uint16_t c1 = addCond("c1", 16, "add");
    const uint16_t b = brk("Brk1", {c1});
    ASSERT_TRUE(open());
    choose("Brk1");
    {
        mvxtest::BoxScript none; // a Set would ask to replace
        press(IDOK);
    }
    EXPECT_FALSE(CBreakDlg::GetOpenHwnd());
    // The unchanged number shows that the break was left alone and not deleted and made again.
    EXPECT_EQ(numberOf("Brk1"), b);

    // IDYES comes last because it leaves a break Fresh behind; earlier, the name would exist in
    // the passes that follow.
    struct Case {
        int answer;
        bool open; // afterwards
        bool set;
    } cases[] = {{IDCANCEL, true, false}, {IDNO, false, false}, {IDYES, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        ASSERT_TRUE(open());
        typeName("Fresh");
        add("c1");
        {
            mvxtest::BoxScript boxes;
            boxes.answer(k.answer);
            press(IDCANCEL);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_NE(boxes.shown()[0].text.find("save the changes made in Fresh"),
                      std::string::npos)
                << boxes.shown()[0].text;
        }
        EXPECT_EQ(bool(CBreakDlg::GetOpenHwnd()), k.open);
        EXPECT_EQ(numberOf("Fresh") != 0, k.set);
        if (const HWND d = CBreakDlg::GetOpenHwnd()) DestroyWindow(d);
        mvxtest::pumpPending();
    }
}

} // namespace

namespace {

// Open on the pane shows a break in the dialog; Remove takes entries out of
// the break's list, the list the focus left for the button.
TEST_F(BreakDialog, OpenShowsThePanesBreakAndRemoveEditsTheList) {
    const uint16_t c1 = addCond("c1", 16, "add");
    const uint16_t c2 = addCond("c2", 16, "util.c#9");
    ASSERT_TRUE(open());
    brk("Two", {c1, c2}, false);
    const HWND pane = item(801);
    ASSERT_EQ(entries(801), (std::vector<std::string>{"c1", "c2", "Two"}));
    // The buttons work on the list that had the focus last. Here that is the pane, where entry 2
    // is the break Two.
    SetFocus(pane);
    SendMessageA(pane, LB_SETSEL, TRUE, 2);
    SendMessageA(CBreakDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(801, LBN_SELCHANGE),
                 LPARAM(pane.v));
    EXPECT_TRUE(on(EVDLG_ID_OPEN) && on(EVDLG_ID_REMOVE));
    press(EVDLG_ID_OPEN);
    EXPECT_EQ(text(EVDLG_NAME_ID), "Two");
    EXPECT_EQ(entries(), (std::vector<std::string>{"c1", "c2"}));

    const HWND list = item(201);
    // Moves the buttons' target from the pane to the break's list; without it Remove would still
    // refer to the pane's selection.
    SetFocus(list);
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(CBreakDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(201, LBN_SELCHANGE),
                 LPARAM(list.v));
    EXPECT_TRUE(on(EVDLG_ID_REMOVE));
    press(EVDLG_ID_REMOVE);
    EXPECT_EQ(entries(), std::vector<std::string>{"c2"});
    EXPECT_EQ(CBreakDlg::GetState() & EVDLG_S_CONTENTS, EVDLG_S_CONTENTS);
    EXPECT_EQ(condsOf(numberOf("Two")), (std::vector<uint16_t>{c1, c2})) << "not set yet";
}

// The Event and Event Link dialogs' caption and Cancel caption while they
// add for another dialog.
TEST_F(BreakDialog, AddModeCaptionsNameTheRequestingDialog) {
    const HWND d = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 100, HWND(), HMENU(),
                                   HINSTANCE(), nullptr);
    ASSERT_TRUE(d);
    CreateWindowExA(0, "Button", "Cancel", WS_CHILD, 0, 0, 60, 20, d, HMENU(IDCANCEL), HINSTANCE(),
                    nullptr);
    // requesting is a set of bits: 2 | 4 gives 6 and both names, Event Link before Break. The
    // order of the cases counts: for 3 the caption is left as it was, so the expected text is the
    // one that case {1, 2} put there.
    const struct {
        int own, requesting;
        const char* want;
    } cases[] = {
        {1, 0, "Event"},
        {1, 4, "Event - Break"},
        {2, 64, "Event Link - Timer"},
        {1, 2 | 4, "Event - Event Link - Break"},
        {1, 2, "Event - Event Link"},
        {1, 3, "Event - Event Link"}, // an unknown kind leaves it
    };
    for (const auto& c : cases) {
        evdlgSetTitle(d, c.own, c.requesting);
        char t[64] = "";
        GetWindowTextA(d, t, sizeof t);
        EXPECT_STREQ(t, c.want) << c.own << " " << c.requesting;
    }
    const auto cancel = [&] {
        char t[32] = "";
        GetDlgItemTextA(d, IDCANCEL, t, sizeof t);
        return std::string(t);
    };
    // The third argument 1 leaves the caption as it is; with 0 it is chosen by whether the first
    // kind is the one that adds.
    evdlgSetCancelText(d, EVT_K_COND, 1);
    EXPECT_EQ(cancel(), "Cancel") << "kept";
    evdlgSetAddMode(EVT_K_COND, EVT_K_BREAK);
    evdlgSetCancelText(d, EVT_K_COND, 0);
    EXPECT_EQ(cancel(), "Abort");
    evdlgSetCancelText(d, EVT_K_BREAK, 0);
    EXPECT_EQ(cancel(), "Close") << "only the adding dialog aborts";
    // The add mode is not tied to the window d, so it is reset here or it would last into later
    // tests.
    evdlgSetAddMode(EVT_K_COND, 0);
    DestroyWindow(d);
}

} // namespace
