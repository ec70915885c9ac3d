// The event list box on demo0103 behind a TAPSTICK2, in process: sorted
// inserts, the limit of a list, the detail text's bound, deleting with its
// question, switching a selection on and off, and the toggle of kinds that
// have no state.
#include "evt_test_util.h"

#include "brk_dialogs.h"
#include "evdlg_kinds.h"
#include "evl_dragdrop.h"
#include "evl_listbox.h"
#include "evm_window.h"

#include "util/envstore.h"

#include <mvxmfc.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace evttest;

namespace {

class EventListBox : public SessionTest {
  protected:
    void SetUp() override {
        start({}, "demo0103");
        parent_ = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 400, 300, HWND(), HMENU(),
                                  HINSTANCE(), nullptr);
        ASSERT_TRUE(parent_);
    }
    void TearDown() override {
        if (list_) evlDestroy(list_);
        if (parent_) DestroyWindow(parent_);
        SessionTest::TearDown();
    }
    // A manager list (flags 14) or condition list with SORT and MAX.
    HWND make(uint16_t flags, uint16_t sort = 0, uint32_t max = 0) {
        if (list_) evlDestroy(list_);
        evlProp p{};
        p.id = 201;
        p.flags = flags;
        p.sort = sort;
        p.maxItems = max;
        p.accept = 255;
        list_ = evlCreate(HINSTANCE(), parent_, &p, 0, 0, 300, 200);
        return list_;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0, n = int(SendMessageA(list_, LB_GETCOUNT, 0, 0)); i < n; ++i) {
            char t[32] = "";
            SendMessageA(list_, LB_GETTEXT, i, LPARAM(t));
            out.push_back(t);
        }
        return out;
    }
    HLST node(const char* name) { return dbEvtFindByName(dbEvtList(), name); }
    uint16_t brk(const char* name, uint16_t cond) {
        evtBrkRec rec{};
        rec.events[0] = cond;
        EXPECT_EQ(dbEvtAddBreak(&rec, name), 0) << name;
        return rec.number;
    }
    void selectAll() { SendMessageA(list_, LB_SETSEL, TRUE, -1); }
    HWND parent_{};
    HWND list_{};
};

TEST_F(EventListBox, SortedInsertsByNameAndByKindThenName) {
    const uint16_t a = addCond("b", 16, "0x44");
    addCond("A", 16, "0x46");
    addCond("c", 16, "0x48");
    brk("Ab", a);
    struct Case {
        uint16_t sort;
        std::vector<std::string> want;
    } cases[] = {
        {EVL_SORT_NONE, {"b", "A", "c", "Ab"}},
        {EVL_SORT_NAME, {"A", "Ab", "b", "c"}},
        {EVL_SORT_KIND, {"A", "b", "c", "Ab"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(make(14, c.sort));
        for (const char* n : {"b", "A", "c", "Ab"})
            ASSERT_GE(evlInsertEvent(list_, node(n)), 0) << n;
        EXPECT_EQ(names(), c.want) << c.sort;
    }
    // A second copy of an event goes before the first.
    const int at = evlInsertEvent(list_, node("b"));
    EXPECT_EQ(at, 1);
    EXPECT_EQ(evlFindItem(list_, node("b")), 1);
    // The refill of a manager list follows the event list in its order.
    evlSetSort(list_, EVL_SORT_NONE);
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "A", "c", "Ab"}));
}

TEST_F(EventListBox, AFullListReplacesOnlyWithTheReplaceFlag) {
    addCond("one", 16, "0x44");
    addCond("two", 16, "0x46");
    ASSERT_TRUE(make(EVL_F_CONDLIST | EVL_F_REPLACE | 14, 0, 1));
    ASSERT_EQ(evlInsertEvent(list_, node("one")), 0);
    EXPECT_EQ(evlInsertEvent(list_, node("two")), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"two"});
    ASSERT_TRUE(make(EVL_F_CONDLIST | 14, 0, 1));
    ASSERT_EQ(evlInsertEvent(list_, node("one")), 0);
    EXPECT_EQ(evlInsertEvent(list_, node("two")), -1);
    EXPECT_EQ(names(), std::vector<std::string>{"one"});
    // No name, no item.
    EXPECT_EQ(evlInsertEvent(list_, 0), -1);
}

TEST_F(EventListBox, DetailTextAnswersOnlyInDetailModeAndWithinTheBuffer) {
    const uint16_t x = addCond("x", 16, "0x44");
    ASSERT_TRUE(make(14));
    ASSERT_GE(evlInsertEvent(list_, node("x")), 0);
    EXPECT_EQ(SendMessageA(list_, WM_EVL_SETTEXTITEM, 0, 0), 0);
    ASSERT_TRUE(make(13));
    ASSERT_GE(evlInsertEvent(list_, node("x")), 0);
    ASSERT_EQ(SendMessageA(list_, WM_EVL_SETTEXTITEM, 0, 0), 1);
    char full[256] = "";
    const LRESULT n = SendMessageA(list_, WM_GETTEXT, sizeof full, LPARAM(full));
    ASSERT_GT(n, 6);
    EXPECT_EQ(std::string(full).rfind("[S]EX-B", 0), 0u) << full;
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(SendMessageA(list_, WM_GETTEXT, 5, LPARAM(small)), 4);
    EXPECT_EQ(std::string(small, 5), std::string(full, 4) + '\0');
    EXPECT_EQ(small[5], '#');
    EXPECT_EQ(SendMessageA(list_, WM_GETTEXTLENGTH, 0, 0), 200);
    EXPECT_EQ(SendMessageA(list_, WM_EVL_GETKEY, 0, 0), LRESULT(x | 1u << 16));
    EXPECT_EQ(SendMessageA(list_, WM_EVL_GETSTATUS, 5, 0), 2);
}

TEST_F(EventListBox, DeleteAsksWithFiveNamesAndDeletesTheBreakBeforeItsCondition) {
    std::vector<uint16_t> conds;
    for (const char* n : {"d1", "d2", "d3", "d4", "d5", "d6"})
        conds.push_back(addCond(n, 16, "0x44"));
    ASSERT_TRUE(make(14));
    evlRefresh(list_);
    selectAll();
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDCANCEL);
        EXPECT_EQ(evlDeleteSelected(list_), 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Delete: d1, d2, d3, d4, d5...?"), std::string::npos)
            << boxes.shown()[0].text;
    }
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_COND), 6);
    clearEvents();

    const uint16_t c = addCond("cond", 16, "0x44");
    brk("brk", c);
    evlRefresh(list_);
    selectAll();
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        EXPECT_EQ(evlDeleteSelected(list_), 0);
        EXPECT_EQ(boxes.shown().size(), 1u);
    }
    mvxtest::pumpPending();
    EXPECT_EQ(dbEvtCount(dbEvtList()), 0);
    evlRefresh(list_);
    EXPECT_TRUE(names().empty());
}

TEST_F(EventListBox, EnableDecisionOfASelection) {
    const uint16_t c = addCond("c", 16, "0x44");
    const uint16_t on = brk("on", c), off = brk("off", c);
    ASSERT_EQ(dbEvtEnable(on, EVT_K_BREAK), 0);
    dbEvtRefreshStates();
    ASSERT_TRUE(make(14));
    evlRefresh(list_);
    struct Case {
        std::vector<const char*> sel;
        int decision, any;
    } cases[] = {
        {{"on", "off"}, 0, 1}, // one on, one off: disable both
        {{"off"}, 1, 1},       // off only: enable
        {{"c"}, 0, 0},         // a condition has no state
    };
    for (const Case& k : cases) {
        SendMessageA(list_, LB_SETSEL, FALSE, -1);
        for (const char* n : k.sel)
            SendMessageA(list_, LB_SETSEL, TRUE, evlFindItem(list_, node(n)));
        int any = -1;
        EXPECT_EQ(evlEnableDecision(list_, &any), k.decision) << k.sel[0];
        EXPECT_EQ(any, k.any) << k.sel[0];
    }
    // Alt+Enter on both: both disabled.
    SendMessageA(list_, LB_SETSEL, TRUE, -1);
    evlToggleSelected(list_);
    EXPECT_FALSE(dbBrkIsEnabled(on));
    EXPECT_FALSE(dbBrkIsEnabled(off));
    // The toggle of a condition does nothing; of a break switches it.
    EXPECT_EQ(dbEvtToggle(c, EVT_K_COND), 0);
    EXPECT_EQ(dbEvtToggle(on, EVT_K_BREAK), 0);
    EXPECT_TRUE(dbBrkIsEnabled(on));
    EXPECT_EQ(dbEvtToggle(on, EVT_K_BREAK), 0);
    EXPECT_FALSE(dbBrkIsEnabled(on));
}

TEST_F(EventListBox, ManagerSectionReadsBackAndHideClosesTheWindow) {
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/evm" +
        std::to_string(getpid()) + ".pri";
    auto text = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    envStore s{};
    envOpenProjectStore(&s, path.c_str());
    evmApplySettings(1, 2);
    ASSERT_EQ(CEvMgrWnd::SaveSection(&s), 0);
    EXPECT_NE(text().find("Sort by=Kind"), std::string::npos) << text();
    EXPECT_NE(text().find("Detail=ON"), std::string::npos) << text();
    evmApplySettings(0, 0);
    // Read back into an open window, which stays open.
    WritePrivateProfileStringA("Event Manager", "Window", "Normal", path.c_str());
    ASSERT_TRUE(CEvMgrWnd::OpenWindow(0));
    ASSERT_EQ(CEvMgrWnd::LoadSection(&s, 0), 0);
    int detail = -1, sort = -1;
    evmGetSettings(&detail, &sort);
    EXPECT_EQ(detail, 1);
    EXPECT_EQ(sort, 2);
    EXPECT_TRUE(CEvMgrWnd::GetOpenHwnd());
    // A name in lower case matches none: unsorted (-1); "Hide" closes it.
    WritePrivateProfileStringA("Event Manager", "Sort by", "name", path.c_str());
    WritePrivateProfileStringA("Event Manager", "Window", "Hide", path.c_str());
    ASSERT_EQ(CEvMgrWnd::LoadSection(&s, 0), 0);
    mvxtest::pumpPending();
    evmGetSettings(&detail, &sort);
    EXPECT_EQ(sort, -1);
    EXPECT_FALSE(CEvMgrWnd::GetOpenHwnd());
    evmApplySettings(0, 0);
    unlink(path.c_str());
}

TEST_F(EventListBox, DropsGoOnlyToConditionListsOfTheSameDialog) {
    const uint16_t c = addCond("c1", 16, "0x44");
    brk("b1", c);
    ASSERT_TRUE(make(14)); // a manager list
    evlRefresh(list_);
    const HWND manager = list_;
    list_ = HWND();
    evlProp p{};
    p.id = 301;
    p.flags = EVL_F_CONDLIST | 14;
    p.accept = 3;
    const HWND conds = evlCreate(HINSTANCE(), parent_, &p, 0, 0, 100, 100);
    ASSERT_TRUE(conds);
    p.id = 302;
    p.list = 0;
    const HWND other = evlCreate(HINSTANCE(), parent_, &p, 0, 0, 100, 100);
    ASSERT_TRUE(other);
    auto filterOf = [](HWND l) {
        evlProp q;
        return evlGetProp(l, &q) ? HWND(q.filter) : HWND();
    };
    const std::vector<HLST> cond{node("c1")}, brkOnly{node("b1")};
    EXPECT_EQ(evlGetListOfFilter(filterOf(conds)), conds);
    EXPECT_TRUE(evddCanDrop(manager, filterOf(conds), cond));
    EXPECT_FALSE(evddCanDrop(manager, filterOf(conds), brkOnly)); // breaks are not dragged
    EXPECT_FALSE(evddCanDrop(conds, filterOf(manager), cond));    // the manager takes none
    EXPECT_FALSE(evddCanDrop(conds, filterOf(conds), cond));      // not onto itself
    EXPECT_FALSE(evddCanDrop(conds, conds, cond));                // the list box itself
    // Moved between two condition lists of one dialog; a second drop is reported.
    std::vector<HLST> nodes = cond;
    ASSERT_EQ(evlAddEvents(conds, &nodes), 1);
    nodes = cond;
    EXPECT_EQ(evddMoveEvents(conds, other, &nodes), 1);
    EXPECT_EQ(evlFindItem(conds, node("c1")), -1);
    EXPECT_EQ(evlFindItem(other, node("c1")), 0);
    {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        nodes = cond;
        EXPECT_EQ(evlAddEvents(other, &nodes), 0);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("c1 is already there"), std::string::npos);
    }
    evlDestroy(conds);
    evlDestroy(other);
    list_ = manager;
}

} // namespace

// A press on an image counts only when the button goes up over it: a lost
// capture or Escape ends it unpressed.
TEST_F(EventListBox, APressCountsOnlyWhenReleasedOverIt) {
    const HWND other = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(),
                                       HINSTANCE(), nullptr);
    ASSERT_TRUE(other);
    const struct {
        const char* what;
        UINT msg;
        WPARAM wp;
        bool lose; // the capture taken away at the first mouse move
        bool released;
    } cases[] = {{"up over it", WM_LBUTTONUP, 0, false, true},
                 {"capture lost", WM_LBUTTONUP, 0, true, false},
                 {"escape", WM_KEYDOWN, VK_ESCAPE, false, false}};
    for (const auto& c : cases) {
        PostMessageA(parent_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        PostMessageA(c.msg == WM_KEYDOWN ? other : parent_, c.msg, c.wp, MAKELPARAM(5, 5));
        std::vector<bool> looks;
        const bool pressed = evddTrackPress(
            parent_,
            [&](POINT) {
                if (c.lose) SetCapture(other);
                return true;
            },
            [&](bool over) { looks.push_back(over); });
        EXPECT_EQ(pressed, c.released) << c.what;
        ASSERT_FALSE(looks.empty()) << c.what;
        EXPECT_FALSE(looks.back()) << c.what << ": shown pressed after the end";
        if (GetCapture()) ReleaseCapture();
        MSG m;
        while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    DestroyWindow(other);
}
