// Software breakpoints on demo0103 behind a TAPSTICK2 (df0103), in process
// over a private hwsim: the list beside the kernel's table, the switch,
// re-resolution after a download, sorting, the project section, the Tcl back
// end and the Software Break Manager window.
#include "evt_test_util.h"

#include "bkm_window.h"
#include "brk_dialogs.h"
#include "swb_list.h"
#include "swb_project.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/wndhelp.h"
#include "session/run.h"

#include <src_draw.h>
#include <src_swbreak.h>

#include <mvxerr.h>

#include <cstdlib>
#include <fstream>
#include <vector>

using namespace evttest;

namespace {

constexpr uint32_t kLine9 = 0x0044, kInLine9 = 0x0045, kNoLine = 0x0030, kLine10 = 0x0047;

int16_t swbKernelCount() {
    return kernelCount(8);
}

swbRecord recordOf(const char* name) {
    swbRecord r{};
    dbSwbGetRecord(dbSwbFindNodeByName(name), &r);
    return r;
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    swbRecord r{};
    for (HLST h = dbSwbFirst(); h;) {
        h = dbSwbGetRecord(h, &r);
        out.push_back(r.name);
    }
    return out;
}

// Kernel calls that fail for one number (0: none), counted.
struct FakeKernel {
    static inline uint16_t failDel = 0, failSet = 0, failEnable = 0;
    static inline int enables = 0, disables = 0;
    static ErrCode del(uint16_t n) { return n == failDel ? kEvtCantDelete : BrkDelSwBrk(n); }
    static ErrCode set(BrkSwBrk* b) {
        return b->sw_no && b->sw_no == failSet ? kEvtBadSetting : BrkSetSwBrk(b);
    }
    static ErrCode enable(uint16_t n) {
        ++enables;
        return n == failEnable ? kEvtNoSwBrk : BrkEnableSwBrk(n);
    }
    static ErrCode disable(uint16_t n) {
        ++disables;
        return BrkDisableSwBrk(n);
    }
    static void install() {
        failDel = failSet = failEnable = 0;
        enables = disables = 0;
        static const swbKernelOps ops = {set, del, enable, disable};
        dbSwbSetKernelForTest(&ops);
    }
};

class Swb : public SessionTest {
  protected:
    void SetUp() override {
        start({}, "demo0103");
        if (HasFatalFailure()) return;
        clearSwb();
        // No row is the stop's unless a test stops there.
        if (CMvFrmCore* core = frmCore()) core->SetStopPc(0x10);
    }
    void TearDown() override {
        dbSwbSetKernelForTest(nullptr);
        int16_t state = 0;
        uint32_t none = 0;
        BrkSwBrkSW(0, &state, &none, &none);
        if (HWND w = bkmGetWndHwnd()) ::SendMessageA(w, WM_CLOSE, 0, 0);
        mvxtest::pumpPending();
        SessionTest::TearDown();
        clearSwb();
    }
    static void clearSwb() {
        dbSwbResetModule();
        BrkDelSwBrk(0);
        bkmResetSortState();
    }
    static void switchOff() {
        int16_t state = 1;
        uint32_t none = 0;
        ASSERT_EQ(BrkSwBrkSW(0, &state, &none, &none), 0u);
    }
};

TEST_F(Swb, AddNamesEnablesAndMarksTheAddress) {
    ASSERT_EQ(dbSwbAdd(kLine9, 1, nullptr), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"Swb00001"});
    EXPECT_EQ(swbKernelCount(), 1);
    const uint32_t state = dbSwbGetStateAtAddr(kLine9);
    EXPECT_EQ(state >> 16, 1u);
    EXPECT_NE(state & 0xFFFF, 0u);
    EXPECT_EQ(dbSwbGetStateAtAddr(kLine10), 0u);
    EXPECT_EQ(dbEvtGetAddrMarks(kLine9), 0x80008000u);
    char mark[16] = "";
    EXPECT_EQ(srcMarkText(mark, dbEvtGetAddrMarks(kLine9)), COLORREF(SRC_BLUE));
    EXPECT_STREQ(mark, "B");

    // The default name skips one taken in any case; a disabled break marks
    // without colour and answers its number with 0 above.
    ASSERT_EQ(dbSwbRename("Swb00001", "sWB00001"), 0);
    uint16_t n = 0;
    ASSERT_EQ(dbSwbAdd(kLine10, 0, nullptr, &n), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"sWB00001", "Swb00002"}));
    EXPECT_EQ(dbSwbGetStateAtAddr(kLine10), uint32_t(n));
    EXPECT_EQ(dbEvtGetAddrMarks(kLine10), 0x8000u);
    EXPECT_EQ(srcMarkText(mark, 0x8000u), COLORREF(SRC_BLACK));
    // Software breaks are no events: the event names start again.
    char evt[16] = "";
    dbEvtMakeName(EVT_K_BREAK, evt);
    EXPECT_STREQ(evt, "Brk00001");

    EXPECT_EQ(dbSwbFindByName("nothing", &n), -1);
    EXPECT_EQ(dbSwbSetEnable(999, 1), -1);
    EXPECT_EQ(dbSwbRename("nothing", "x"), -1);
    EXPECT_EQ(dbSwbRename("Swb00002", std::string(257, 'n').c_str()), EVT_E_NAMELONG);
    EXPECT_EQ(dbSwbAdd(kLine9 + 1, 1, std::string(257, 'n').c_str()), EVT_E_NAMELONG);
    EXPECT_EQ(swbKernelCount(), 2) << "a refused name sets nothing";
    const std::string longest(256, 'x');
    ASSERT_EQ(dbSwbRename("Swb00002", longest.c_str()), 0);
    EXPECT_EQ(recordOf(longest.c_str()).number, n);
}

TEST_F(Swb, SetEnableCallsTheKernelOnlyForAChange) {
    FakeKernel::install();
    uint16_t n = 0;
    ASSERT_EQ(dbSwbAdd(kLine9, 1, "one", &n), 0);
    FakeKernel::enables = FakeKernel::disables = 0;
    const struct {
        int mode;
        int enabled, enables, disables;
    } steps[] = {{1, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {-1, 1, 1, 1}, {-1, 0, 1, 2}};
    for (const auto& s : steps) {
        EXPECT_EQ(dbSwbSetEnable(n, s.mode), 0) << s.mode;
        EXPECT_EQ(recordOf("one").enabled, s.enabled) << s.mode;
        EXPECT_EQ(FakeKernel::enables, s.enables) << s.mode;
        EXPECT_EQ(FakeKernel::disables, s.disables) << s.mode;
    }
    // A failed enable leaves the byte as it was.
    FakeKernel::failEnable = n;
    EXPECT_EQ(dbSwbSetEnable(n, 1), int(kEvtNoSwBrk));
    EXPECT_EQ(recordOf("one").enabled, 0);
}

TEST_F(Swb, SwitchedOffAnAddLeavesADisabledEntry) {
    switchOff();
    EXPECT_EQ(dbSwbAdd(kLine9, 1, nullptr), int(kEvtNoSwBrk));
    ASSERT_EQ(names().size(), 1u);
    EXPECT_EQ(recordOf("Swb00001").enabled, 0);
    EXPECT_EQ(swbKernelCount(), 1);
}

// The Tcl back end: its codes, and the frame hears of it only with a
// console open (none here).
int g_evtChanged = 0;
WNDPROC g_frameProc = nullptr;
LRESULT CALLBACK countingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_FR_EVTCHANGED) ++g_evtChanged;
    return CallWindowProcA(g_frameProc, h, m, wp, lp);
}

TEST_F(Swb, TclBackEndAnswersItsCodes) {
    const HWND main = guitest::session().main();
    g_frameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
    g_evtChanged = 0;
    int32_t number = -5;
    EXPECT_EQ(dbSwbSetForTcl(nullptr, kLine9, &number), 0);
    EXPECT_GT(number, 0);
    EXPECT_EQ(recordOf("Swb00001").number, uint16_t(number));
    number = -5;
    EXPECT_EQ(srcSetSwBreakAt(nullptr, kLine9, &number), int(kEvtCantChange));
    EXPECT_EQ(srcSetSwBreakAt(nullptr, 0x10000, &number), int(EVT_E_BADEVTADDR));
    switchOff();
    EXPECT_EQ(srcSetSwBreakAt(nullptr, kLine10, &number), int(kEvtNoSwBrk));
    EXPECT_EQ(number, -5) << "the number only on success";
    EXPECT_EQ(names().size(), 1u);
    EXPECT_EQ(g_evtChanged, 0) << "no console is open";
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_frameProc));
}

// A break inside a line moves to the line's first address after a download;
// one without a line is gone, in the kernel too.
TEST_F(Swb, ADownloadReResolvesThePositions) {
    ASSERT_EQ(dbSwbAdd(kInLine9, 1, "inside"), 0);
    ASSERT_EQ(dbSwbAdd(kNoLine, 1, "noline"), 0);
    ASSERT_EQ(swbKernelCount(), 2);
    ASSERT_TRUE(downloaded(guitest::session().downloadProgram("demo0103")));
    mvxtest::pumpPending();
    EXPECT_EQ(names(), std::vector<std::string>{"inside"});
    const swbRecord r = recordOf("inside");
    EXPECT_EQ(r.position.address, kLine9);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(swbKernelCount(), 1);
    EXPECT_EQ(goFromReset(), kLine9) << "the kernel's entry moved too";
}

// The kernel's answers decide: an entry it no longer takes leaves the list,
// one it cannot enable is recorded disabled.
TEST_F(Swb, ReResolutionFollowsTheKernel) {
    FakeKernel::install();
    uint16_t gone = 0, off = 0;
    ASSERT_EQ(dbSwbAdd(kLine9, 1, "gone", &gone), 0);
    ASSERT_EQ(dbSwbAdd(kLine10, 1, "off", &off), 0);
    FakeKernel::failSet = gone;
    FakeKernel::failEnable = off;
    dbSwbResolveAll();
    EXPECT_EQ(names(), std::vector<std::string>{"off"});
    EXPECT_EQ(recordOf("off").enabled, 0);
    EXPECT_EQ(dbEvtGetAddrMarks(kLine10), 0x8000u);
    EXPECT_EQ(swbKernelCount(), 1);
}

TEST_F(Swb, DeleteAllKeepsWhatTheKernelKeeps) {
    FakeKernel::install();
    uint16_t kept = 0;
    ASSERT_EQ(dbSwbAdd(kLine9, 1, "a"), 0);
    ASSERT_EQ(dbSwbAdd(kLine10, 1, "b", &kept), 0);
    ASSERT_EQ(dbSwbAdd(kNoLine, 1, "c"), 0);
    FakeKernel::failDel = kept;
    EXPECT_EQ(dbSwbDeleteAll(), int(kEvtCantDelete));
    EXPECT_EQ(names(), std::vector<std::string>{"b"});
    EXPECT_EQ(swbKernelCount(), 1);
}

// Equal keys keep their order over two sorts; an empty or one-entry list
// stays as it is.
TEST_F(Swb, SortingIsStable) {
    dbSwbSort(0, 0);
    EXPECT_TRUE(names().empty());
    ASSERT_EQ(dbSwbAdd(kLine9, 1, "b"), 0);
    dbSwbSort(3, 1);
    EXPECT_EQ(names(), std::vector<std::string>{"b"});
    ASSERT_EQ(dbSwbAdd(kLine10, 1, "a"), 0);
    ASSERT_EQ(dbSwbAdd(kNoLine, 1, "B"), 0);
    ASSERT_EQ(dbSwbAdd(0x0040, 1, "c"), 0);
    const struct {
        int column, direction;
        std::vector<std::string> order;
    } cases[] = {
        {0, 0, {"B", "a", "b", "c"}},
        {0, 1, {"c", "b", "a", "B"}},
        {3, 0, {"B", "c", "b", "a"}},
        {3, 1, {"a", "b", "c", "B"}},
    };
    for (const auto& c : cases) {
        dbSwbSort(c.column, c.direction);
        EXPECT_EQ(names(), c.order) << c.column << " " << c.direction;
    }
    // Column 2: the same position text for all; the line, then the order.
    for (HLST h = dbSwbFirst(); h;) {
        swbRecord r{};
        const HLST node = h;
        h = dbSwbGetRecord(node, &r);
        snprintf(r.position.szPointAdr, sizeof r.position.szPointAdr, "same");
        r.position.usLine = r.name[0] == 'c' ? 1 : 0;
        dbSwbPutRecord(node, &r);
    }
    dbSwbSort(2, 0);
    dbSwbSort(2, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "B", "c"}));
    EXPECT_EQ(dbSwbCount(), 4);
}

// Run > Delete All Break Points: the break event (on a data access: the
// adapter takes no software break beside a break before execution) and both
// software breaks.
TEST_F(Swb, DeleteAllBreakPointsTakesBreakEventsAndSoftwareBreaks) {
    auto c = cond(10, "0xFB00");
    int32_t number = 0;
    ASSERT_EQ(CBreakDlg::SetBreakForTcl(nullptr, c.get(), &number), 0);
    ASSERT_EQ(dbSwbAdd(kLine9, 1, nullptr), 0);
    ASSERT_EQ(dbSwbAdd(0x0040, 1, nullptr), 0);
    guitest::session().chooseMenu(ID_RUN_DELALLBREAKS);
    EXPECT_EQ(dbEvtCountOfKind(EVT_K_BREAK), 0);
    EXPECT_EQ(kernelCount(3), 0);
    EXPECT_EQ(dbSwbCount(), 0);
    EXPECT_EQ(swbKernelCount(), 0);
    // Nothing is left in the target: Go from reset runs until Stop. The
    // demo's stack creeps down a byte a loop and reaches the debug control
    // byte at 0xF8D7 after some 50000 instructions, which stops it: the CPU
    // runs slowly here so that only a break left behind can stop it.
    auto& s = guitest::session();
    ASSERT_TRUE(s.board("cpu rate 1"));
    s.chooseMenu(ID_RUN_CPURESET);
    s.forgetStops();
    s.chooseMenu(ID_RUN_GO);
    uint32_t word = 0, pc = 0;
    EXPECT_FALSE(s.waitAfterStop(1000, &word, &pc))
        << std::hex << "stopped by itself at " << pc << ", word " << word;
    EXPECT_TRUE(runIsRunning(runGetStateBits()));
    s.chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(s.waitAfterStop());
    EXPECT_TRUE(s.board("cpu rate 7d0"));
    // The command that takes only the software breaks.
    ASSERT_EQ(dbSwbAdd(kLine9, 1, nullptr), 0);
    guitest::session().chooseMenu(ID_RUN_DELETESWBREAKS);
    EXPECT_EQ(dbSwbCount(), 0);
    EXPECT_EQ(swbKernelCount(), 0);
}

// The section: written in list order with Window<i> "ASM"; read back with a
// position that has no line skipped; without the section nothing is left and
// the manager closes.
class SwbProject : public Swb {
  protected:
    std::string path() {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : ".") + "/swb_project.ini";
    }
    prjKeyCtx* ctx() {
        ctx_ = std::make_unique<prjKeyCtx>();
        snprintf(ctx_->path, sizeof ctx_->path, "%s", path().c_str());
        return ctx_.get();
    }
    std::string key(const char* k) {
        char b[512] = "";
        GetPrivateProfileStringA("Software Break", k, "", b, sizeof b, path().c_str());
        return b;
    }
    void write(const std::string& text) { std::ofstream(path()) << text; }
    std::unique_ptr<prjKeyCtx> ctx_;
};

TEST_F(SwbProject, SaveWritesTheEntriesAndLoadSkipsOneWithoutALine) {
    unlink(path().c_str());
    ASSERT_EQ(dbSwbAdd(kLine9, 1, "first"), 0);
    ASSERT_EQ(dbSwbAdd(kLine10, 0, nullptr), 0);
    ASSERT_EQ(dbSwbSaveProject(ctx()), 0);
    EXPECT_EQ(key("Count"), "2");
    EXPECT_EQ(key("Name0"), "first");
    EXPECT_EQ(key("Status0"), "ON");
    EXPECT_EQ(key("Window0"), "ASM");
    EXPECT_EQ(key("Name1"), "Swb00001");
    EXPECT_EQ(key("Status1"), "OFF");
    EXPECT_EQ(key("Window1"), "ASM");
    EXPECT_EQ(key("Width"), "150 30 200 100");
    EXPECT_EQ(key("Window"), "Hide");
    uint32_t a = 0;
    ASSERT_EQ(CmnChgAdr(key("Address1").c_str(), &a), 0u) << key("Address1");
    EXPECT_EQ(a, kLine10);

    write("[Software Break]\nWindow=Hide\nCount=3\nName0=Keep\nAddress0=util.c#9\nStatus0=ON\n"
          "Name1=Skip\nAddress1=0x30\nStatus1=ON\nName2=Off\nAddress2=util.c#10\nStatus2=OFF\n");
    dbSwbLoadProject(ctx());
    EXPECT_EQ(names(), (std::vector<std::string>{"Keep", "Off"}));
    EXPECT_EQ(recordOf("Keep").enabled, 1);
    EXPECT_EQ(recordOf("Off").enabled, 0);
    EXPECT_EQ(swbKernelCount(), 2);

    // A shown manager on load; a project without the section closes it.
    write("[Software Break]\nWindow=Normal\nWidth=90 30 120 80\nCount=1\nName0=Swb00001\n"
          "Address0=util.c#9\nStatus0=ON\n");
    dbSwbLoadProject(ctx());
    ASSERT_TRUE(bkmGetWndHwnd());
    EXPECT_EQ(bkmShownRows(), "on|Swb00001||util.c#9|0x44\n");
    EXPECT_EQ(bkmGetColumnWidths(), "90 30 120 80");
    write("[Other]\nx=1\n");
    dbSwbLoadProject(ctx());
    mvxtest::pumpPending();
    EXPECT_FALSE(bkmGetWndHwnd());
    EXPECT_EQ(dbSwbCount(), 0);
    EXPECT_EQ(swbKernelCount(), 0);
    bkmSetColumnWidths("150 30 200 100");
}

// The manager window as the unit tests drive it: its list view's messages.
class SwbManager : public Swb {
  protected:
    void SetUp() override {
        Swb::SetUp();
        if (HasFatalFailure()) return;
        guitest::session().chooseMenu(ID_EVENT_SWBMANAGER);
        ASSERT_TRUE(bkmGetWndHwnd());
        view_ = guiGetViewOfFrame(bkmGetWndHwnd());
        list_ = GetDlgItem(view_, IDC_BKM_LIST);
        ASSERT_TRUE(list_);
    }
    void add(uint32_t address, int on, const char* name) {
        ASSERT_EQ(dbSwbAdd(address, on, name), 0) << name;
        bkmFillList(0xFFFFFFFFu);
    }
    POINT statePoint(int row) {
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        EXPECT_TRUE(SendMessageA(list_, LVM_GETITEMRECT, WPARAM(row), LPARAM(&r)));
        return POINT{r.left + 8, (r.top + r.bottom) / 2};
    }
    void clickAt(POINT p) {
        const LPARAM lp = MAKELPARAM(p.x, p.y);
        SendMessageA(list_, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        SendMessageA(list_, WM_LBUTTONUP, 0, lp);
        mvxtest::pumpPending();
    }
    void select(std::initializer_list<int> rows) {
        LVITEMA s{};
        s.stateMask = LVIS_SELECTED;
        SendMessageA(list_, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&s));
        s.state = LVIS_SELECTED;
        for (int r : rows)
            SendMessageA(list_, LVM_SETITEMSTATE, WPARAM(r), LPARAM(&s));
    }
    void columnClick(int col) {
        NMLISTVIEW nm{};
        nm.hdr = NMHDR{list_, IDC_BKM_LIST, LVN_COLUMNCLICK};
        nm.iItem = -1;
        nm.iSubItem = col;
        SendMessageA(view_, WM_NOTIFY, IDC_BKM_LIST, LPARAM(&nm));
    }
    // Renames ROW through its label edit; the name the row shows after.
    std::string rename(int row, const char* text) {
        const HWND e = HWND(uint32_t(SendMessageA(list_, LVM_EDITLABELA, WPARAM(row), 0)));
        EXPECT_TRUE(e);
        if (!e) return "";
        SetWindowTextA(e, text);
        SendMessageA(e, WM_KEYDOWN, VK_RETURN, 0);
        char b[300] = "";
        LVITEMA it{};
        it.pszText = b;
        it.cchTextMax = sizeof b;
        SendMessageA(list_, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&it));
        return b;
    }
    HWND view_, list_;
};

TEST_F(SwbManager, ACheckBoxClickTogglesOneRowOrSetsTheSelection) {
    add(kLine9, 1, "one");
    add(kLine10, 1, "two");
    add(0x0040, 1, "three");
    add(kNoLine, 0, "four");
    LVHITTESTINFO hit{statePoint(1), 0, -1, 0};
    EXPECT_EQ(SendMessageA(list_, LVM_HITTEST, 0, LPARAM(&hit)), 1);
    EXPECT_EQ(hit.flags, UINT(LVHT_ONITEMSTATEICON));

    clickAt(statePoint(1));
    EXPECT_EQ(recordOf("two").enabled, 0);
    EXPECT_EQ(recordOf("one").enabled, 1);
    EXPECT_EQ(dbEvtGetAddrMarks(kLine10), 0x8000u) << "the kernel's entry too";
    EXPECT_EQ(bkmShownRows(),
              "on|one||util.c#9|0x44\noff|two||util.c#10|0x47\non|three||util.c#8|0x40\n"
              "off|four||_main+0x20|0x30\n");

    // Three selected, the clicked one enabled: all three disabled.
    select({0, 2, 3});
    clickAt(statePoint(0));
    for (const char* n : {"one", "three", "four"})
        EXPECT_EQ(recordOf(n).enabled, 0) << n;
    EXPECT_EQ(recordOf("two").enabled, 0);

    // Beside the first column a click toggles the row's selection.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(list_, LVM_GETITEMRECT, 1, LPARAM(&r));
    select({});
    clickAt(POINT{r.left + 150 + 40, (r.top + r.bottom) / 2});
    EXPECT_TRUE(SendMessageA(list_, LVM_GETITEMSTATE, 1, LVIS_SELECTED) & LVIS_SELECTED);
    EXPECT_EQ(recordOf("two").enabled, 0);
}

TEST_F(SwbManager, ButtonsEnableDisableAndDelete) {
    add(kLine9, 0, "one");
    add(kLine10, 0, "two");
    select({0, 1});
    SendMessageA(view_, WM_COMMAND, MAKEWPARAM(IDC_BKM_ENABLE, BN_CLICKED), 0);
    EXPECT_EQ(recordOf("one").enabled, 1);
    EXPECT_EQ(recordOf("two").enabled, 1);
    select({1});
    SendMessageA(view_, WM_COMMAND, MAKEWPARAM(IDC_BKM_DELETE, BN_CLICKED), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"one"});
    EXPECT_EQ(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0), 1);
    SendMessageA(view_, WM_COMMAND, MAKEWPARAM(IDC_BKM_DELETEALL, BN_CLICKED), 0);
    EXPECT_EQ(dbSwbCount(), 0);
    EXPECT_EQ(swbKernelCount(), 0);
}

TEST_F(SwbManager, RenameKeepsTheOldNameForEmptyTakenOrCaseVariants) {
    add(kLine9, 1, "one");
    add(kLine10, 1, "two");
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {{"", "one"}, {"two", "one"}, {"ONE", "one"}, {"TWO", "one"}, {"first", "first"}};
    for (const auto& c : cases)
        EXPECT_EQ(rename(0, c.text), c.shown) << c.text;
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "two"}));
}

TEST_F(SwbManager, ColumnClicksSortAndBrkIsOnlyRemembered) {
    add(kLine9, 1, "b");
    add(kLine10, 1, "c");
    add(0x0040, 1, "a");
    const struct {
        int col;
        std::vector<std::string> order;
    } clicks[] = {
        {0, {"c", "b", "a"}},                       // the first click: descending
        {0, {"a", "b", "c"}}, {3, {"a", "b", "c"}}, // a new column: ascending
        {1, {"a", "b", "c"}},                       // Brk: no order
        {3, {"a", "b", "c"}},                       // after Brk a new column again: ascending
        {3, {"c", "b", "a"}},
    };
    for (const auto& c : clicks) {
        columnClick(c.col);
        EXPECT_EQ(names(), c.order) << c.col;
    }
}

TEST_F(SwbManager, ADoubleClickWithoutALineShowsTheDisassembly) {
    add(kNoLine, 1, "noline");
    const POINT p = statePoint(0);
    SendMessageA(list_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    mvxtest::pumpPending();
    CMvFrmCore* core = frmCore();
    ASSERT_TRUE(core);
    EXPECT_TRUE(core->FindWndOfKind(MDI_KIND_DISASM));
}

// The stop address marks its row; an event change keeps the mark.
TEST_F(SwbManager, TheStopRowShowsTheMark) {
    add(kLine9, 1, "one");
    add(kLine10, 1, "two");
    EXPECT_EQ(goFromReset(), kLine9);
    mvxtest::pumpPending();
    EXPECT_EQ(bkmShownRows(), "on|one|>|util.c#9|0x44\non|two||util.c#10|0x47\n");
    ::SendMessageA(guitest::session().main(), WM_FR_EVTCHANGED, 0, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(bkmShownRows(), "on|one|>|util.c#9|0x44\non|two||util.c#10|0x47\n");
}

} // namespace
