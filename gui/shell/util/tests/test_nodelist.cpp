// Node lists, number formatters, text helpers and the capability test.
#include "app/globals.h"
#include "session/connect.h"
#include "tests/gui_test_wnd.h"
#include "tests/shell_test_util.h"
#include "util/dragrec.h"
#include "util/nodelist.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The list as "record:level" items, records being one char each.
std::string walk(HGLOBAL list) {
    std::string s;
    for (HGLOBAL n = list; n; n = gmlNext(n)) {
        // The data is a single byte without a terminator, so it is read as a char. The pointer is
        // good only between lock and unlock.
        s += *static_cast<char*>(gmlLockData(n));
        gmlUnlock(n);
        s += std::to_string(gmlGetLevel(n)) + " ";
    }
    return s;
}

// Counts the calls of countFree, which the delete functions make once for each node. A test must
// reset it before it compares.
int g_freed = 0;
void countFree(void*) {
    ++g_freed;
}

// The list is one flat chain in which a node's children follow it directly with a level one
// higher. The nesting is told by the levels alone, so the handles kept here stay good when nodes
// are moved.
class NodeList : public ShellTest {
  protected:
    HGLOBAL list;
    // a0 { b1 { c2 } d1 } e0
    HGLOBAL a, b, d, e;
    void SetUp() override {
        ShellTest::SetUp();
        // The list handle is the handle of its first node, which is why calls that may change the
        // front take its address.
        gmlAppend(&list, "a", 1);
        a = list;
        gmlAppend(&list, "e", 1);
        e = gmlNext(a);
        gmlAppendChild(a, "b", 1);
        b = gmlNext(a);
        gmlAppendChild(b, "c", 1);
        gmlAppendChild(a, "d", 1);
        // Positions count from 0 along the chain, whatever the level: a, b, c, d.
        d = gmlNth(list, 3);
    }
    void TearDown() override {
        // The nodes are released before the shell fixture is taken down.
        gmlDeleteAll(&list, nullptr);
        ShellTest::TearDown();
    }
};

TEST_F(NodeList, AChildGoesAfterTheDeepestDescendant) {
    EXPECT_EQ(walk(list), "a0 b1 c2 d1 e0 ");
    // Everything after a with a level above 0 belongs to it; e at level 0 ends the run, so d is
    // the last.
    EXPECT_EQ(gmlLastDescendant(a), d);
    EXPECT_EQ(gmlNextSibling(b), d);
    EXPECT_EQ(gmlNextSibling(d), e); // the next node of a shallower level
    // Going back from d, c is passed over because it lies deeper.
    EXPECT_EQ(gmlPrevSibling(&list, d), b);
    EXPECT_EQ(gmlPrev(list, a), HGLOBAL());
    EXPECT_EQ(gmlNth(list, 9), HGLOBAL());
    EXPECT_EQ(gmlGetLevel(HGLOBAL()), -1);
    // Child positions count from 1, so x lands ahead of b.
    gmlInsertChildAt(a, "x", 1, 1);
    // Inserting before the first node changes the list handle. After this f leads the list, and
    // the prepend below puts h in front of it.
    gmlInsertBefore(&list, "f", 1, a);
    gmlInsertBefore(&list, "g", 1, e);
    gmlPrepend(&list, "h", 1);
    EXPECT_EQ(walk(list), "h0 f0 a0 x1 b1 c2 d1 g0 e0 ");
}

// A direction of 1 moves a node up past its sibling, 0 moves it down, and other values are
// refused. A node at the edge among its siblings stays where it is, and a refused move leaves the
// list unchanged.
TEST_F(NodeList, MoveCarriesTheChildrenAndRefusesAtTheEdges) {
    EXPECT_EQ(gmlMove(&list, b, 1), -1); // first child of a
    EXPECT_EQ(gmlMove(&list, d, 0), -1); // last child of a
    EXPECT_EQ(gmlMove(&list, a, 2), -1);
    EXPECT_EQ(walk(list), "a0 b1 c2 d1 e0 ");
    // a goes behind e and takes b, c and d along.
    EXPECT_EQ(gmlMove(&list, a, 0), 0);
    EXPECT_EQ(walk(list), "e0 a0 b1 c2 d1 ");
    // d changes places with its sibling b, and c stays under b.
    EXPECT_EQ(gmlMove(&list, d, 1), 0);
    EXPECT_EQ(walk(list), "e0 a0 d1 b1 c2 ");
    EXPECT_EQ(gmlMove(&list, a, 1), 0);
    EXPECT_EQ(walk(list), "a0 d1 b1 c2 e0 ");
}

TEST_F(NodeList, DeletingFreesEveryNodeAndItsChildren) {
    g_freed = 0;
    gmlDelete(&list, a, countFree);
    // a itself and its three descendants b, c and d.
    EXPECT_EQ(g_freed, 4);
    EXPECT_EQ(list, e);
    EXPECT_EQ(GlobalLock(b), nullptr); // released
    EXPECT_EQ(walk(list), "e0 ");
    gmlAppendChild(e, "y", 1);
    gmlAppendChild(e, "z", 1);
    // Only the children y and z go, which brings the count to 6; e stays.
    gmlDeleteChildren(e, countFree);
    EXPECT_EQ(walk(list), "e0 ");
    // A copy of the handle, because gmlDeleteAll sets the list to null and the check below needs
    // the released node.
    HGLOBAL kept = list;
    gmlDeleteAll(&list, countFree);
    EXPECT_EQ(g_freed, 7);
    EXPECT_FALSE(list);
    EXPECT_EQ(GlobalLock(kept), nullptr);
}

// The text is always exactly the given width. Short numbers are filled on the left, with blanks in
// decimal and zeros in hex. Long ones lose their leading digits, so 123456 in four places gives
// 3456.
TEST(Formatters, FixedWidthNumbers) {
    char buf[16];
    const struct {
        // fmtHex16 takes a 16-bit value and does not fit this pointer type, hence the small
        // lambdas in the table.
        int (*fn)(uint32_t, char*, int);
        uint32_t value;
        int width;
        const char* text;
    } cases[] = {
        {fmtDecRight, 0, 5, "    0"},
        {fmtDecRight, 123456, 4, "3456"},
        {fmtDecRight, 4294967295u, 12, "  4294967295"},
        {[](uint32_t v, char* b, int w) { return fmtHex16(uint16_t(v), b, w); }, 0, 3, "000"},
        {[](uint32_t v, char* b, int w) { return fmtHex16(uint16_t(v), b, w); }, 0xABC, 6, "000ABC"},
        {[](uint32_t v, char* b, int w) { return fmtHex16(uint16_t(v), b, w); }, 0x1ABC, 2, "BC"},
        {fmtHex32, 0x12345, 4, "2345"},
        {fmtHex32, 0x12345, 10, "0000012345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(c.value, buf, c.width), c.width);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(TextHelpers, ExpandTabsStaysInsideTheBuffer) {
    char t[SRC_LINE_SIZE] = "ab\tc\t\td";
    fmtExpandTabs(t, 4, sizeof t);
    // With stops every 4 columns c starts at column 4, and the two tabs after it lead to 8 and
    // then 12, where d stands.
    EXPECT_STREQ(t, "ab  c       d");
    std::string big = "\t" + std::string(498, 'x');
    std::vector<char> buf(big.begin(), big.end());
    buf.push_back(0);
    fmtExpandTabs(buf.data(), 8, buf.size());
    // The expanded line would have 506 characters and the buffer has room for 499, yet 399 remain:
    // the function also keeps a limit of its own.
    EXPECT_EQ(std::strlen(buf.data()), 399u);
    // A 320-byte line: cut at 319 characters, nothing past the end.
    char line[SRC_LINE_SIZE + 8];
    std::memset(line, '#', sizeof line);
    std::memset(line, 'y', 300);
    // The tab and 299 letters expand to 339 characters, more than the size allows.
    line[0] = '\t';
    line[300] = 0;
    fmtExpandTabs(line, 40, SRC_LINE_SIZE);
    EXPECT_EQ(std::strlen(line), size_t(SRC_LINE_SIZE - 1));
    EXPECT_EQ(line[SRC_LINE_SIZE], '#');
}

TEST(TextHelpers, ReplaceFirstOnlyWhenItFits) {
    char t[16] = "key^0.^0";
    // Only the first "^0" is replaced; the second stays for a later call.
    EXPECT_EQ(strReplaceFirst(t, "^0", "12", sizeof t), 0);
    EXPECT_STREQ(t, "key12.^0");
    strReplaceFirst(t, "^0", "too long to fit", sizeof t);
    EXPECT_STREQ(t, "key12.^0");
    strReplaceFirst(t, "^9", "x", sizeof t);
    strReplaceFirst(t, nullptr, "x", sizeof t);
    EXPECT_STREQ(t, "key12.^0");
    // "key12." has six characters, so ten more would need 17 bytes with the terminator.
    strReplaceFirst(t, "^0", "1234567890", sizeof t); // 16: one too many
    EXPECT_STREQ(t, "key12.^0");
    strReplaceFirst(t, "^0", "123456789", sizeof t); // exactly 15 characters
    EXPECT_STREQ(t, "key12.123456789");
}

// Writes straight into the application's connection data through references with the const taken
// off. That data outlives the test, so it is cleared both before and after.
class Features : public ShellTest {
  protected:
    // The connection's copies, set as a connection would.
    ExEnvInfo& env = const_cast<ExEnvInfo&>(appEnvInfo());
    BoardInfo& board = const_cast<BoardInfo&>(appBoardInfo());
    void hw(uint8_t kind) {
        // The options are fetched whole, changed in one field and stored again, so the others keep
        // their values. The first argument gives the direction: 1 fills o, 0 stores it.
        appStartOptions o;
        appGetStartOptions(1, &o);
        o.hwKind = kind;
        appGetStartOptions(0, &o);
    }
    // No connection yet, whatever an earlier test's session left.
    void SetUp() override {
        ShellTest::SetUp();
        env = ExEnvInfo{};
        board = BoardInfo{};
    }
    void TearDown() override {
        env = ExEnvInfo{};
        board = BoardInfo{};
        ShellTest::TearDown();
    }
};

TEST_F(Features, ByMaskHardwareKindCountsAndBoard) {
    // Positive codes are looked up in the capability mask, but not every bit is a feature: 32
    // stays off with all bits set, and so does 3, which is two bits at once.
    env.cap_flags = 0xFFFFFFFF;
    EXPECT_EQ(guiIsFeatureOn(1), 1);
    EXPECT_EQ(guiIsFeatureOn(2048), 1);
    EXPECT_EQ(guiIsFeatureOn(32), 0);
    EXPECT_EQ(guiIsFeatureOn(3), 0);
    env.cap_flags = 0;
    EXPECT_EQ(guiIsFeatureOn(1), 0);

    // These negative codes depend on the hardware kind, here 1, 3 and 4. The columns hold the
    // expected answer for each.
    const struct {
        int code, kind1, kind3, kind4;
    } kinds[] = {{-10, 0, 0, 1}, {-23, 0, 1, 1}, {-32, 1, 1, 1}, {-36, 1, 0, 0},
                 {-5, 1, 1, 1},  {-3, 0, 0, 0},  {-43, 0, 0, 0}};
    for (const auto& k : kinds) {
        hw(1);
        EXPECT_EQ(guiIsFeatureOn(k.code), k.kind1) << k.code;
        hw(3);
        EXPECT_EQ(guiIsFeatureOn(k.code), k.kind3) << k.code;
        hw(4);
        EXPECT_EQ(guiIsFeatureOn(k.code), k.kind4) << k.code;
    }

    // The counts below are filled in one after another and add up, so each check shows what the
    // latest field turned on. The hardware kind is still 4 from the last row of the table.
    EXPECT_EQ(guiIsFeatureOn(-19), 0);
    env.evn_num = 2;
    EXPECT_EQ(guiIsFeatureOn(-18), 1);
    EXPECT_EQ(guiIsFeatureOn(-19), 0);
    env.trcmem_size = 0x8000;
    EXPECT_EQ(guiIsFeatureOn(-19), 1);
    EXPECT_EQ(guiIsFeatureOn(-22), 1);
    EXPECT_EQ(guiIsFeatureOn(-20), 0);
    env.tim_num = 1;
    EXPECT_EQ(guiIsFeatureOn(-20), 1);

    // Code -44 needs both the model and flag 4: either one without the other gives 0.
    board.model = EX_MODEL_TAPSTICK2;
    EXPECT_EQ(guiIsFeatureOn(-44), 0);
    board.flags = 4;
    EXPECT_EQ(guiIsFeatureOn(-44), 1);
    board.model = 0x4101;
    EXPECT_EQ(guiIsFeatureOn(-44), 0);
}

} // namespace

namespace {

// The kind decides which fields are copied over. 0x101 and 0x102 carry the source path, the first
// with the value in decimal and the second in hex (8000 is 0x1F40). 0x202 has the value only,
// 0x300 neither.
TEST(DroppedConditions, KindDecidesSourceAndValueText) {
    const struct {
        uint16_t kind;
        const char* source;
        const char* value;
    } cases[] = {{0x101, "/src/main.c", "8000"},
                 {0x102, "/src/main.c", "0x1F40"},
                 {0x202, "", "0x1F40"},
                 {0x300, "", ""}};
    for (const auto& c : cases) {
        VcDragRecord d{};
        d.kind = c.kind;
        // A made-up handle, which is only compared with the copy.
        d.window = HWND(uintptr_t(0x1234));
        strcpy(d.text, "  40 mov a,#1");
        strcpy(d.sourceData, "/src/main.c");
        d.value = 8000;
        evtCondItem out;
        // Filled beforehand so that the empty value expected for 0x300 has to be written, not just
        // found.
        memset(out.value, 'x', sizeof out.value);
        evtCopyCondition(&d, &out);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.window, d.window);
        EXPECT_STREQ(out.text, d.text);
        EXPECT_STREQ(out.source, c.source) << c.kind;
        EXPECT_STREQ(out.value, c.value) << c.kind;
    }
    // A long path is cut at 256 characters.
    VcDragRecord d{};
    d.kind = 0x101;
    memset(d.sourceData, 'p', 512);
    evtCondItem out;
    evtCopyCondition(&d, &out);
    // The target needs room for 257 bytes, counting the terminator.
    EXPECT_EQ(strlen(out.source), 256u);
}

TEST(DialogItems, MoveCoversTheScreenRectangleAndBitmapsCopyWhole) {
    mvxtest::startGui();
    HWND dlg = guiTestWindow();
    HWND item = CreateWindowExA(0, "BUTTON", "b", WS_CHILD, 0, 0, 5, 5, dlg, HMENU(uintptr_t(7)),
                                nullptr, nullptr);
    // The expected position is measured from the client area's corner on the screen, so it does
    // not matter where the test window stands.
    POINT origin{0, 0};
    ClientToScreen(dlg, &origin);
    const RECT screen{origin.x + 10, origin.y + 20, origin.x + 60, origin.y + 45};
    // The rectangle is in screen coordinates while a child is placed in its parent's. The control
    // must therefore land at 10,20 in the dialog with a size of 50 by 25.
    guiMoveDlgItem(dlg, 7, &screen);
    RECT r{};
    GetWindowRect(item, &r);
    EXPECT_EQ(r.left - origin.x, 10);
    EXPECT_EQ(r.top - origin.y, 20);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 25);
    guiMoveDlgItem(dlg, 8, &screen); // no such control
    // Destroying the dialog takes the button with it.
    DestroyWindow(dlg);

    HDC dc = MvxCreateRecordingDC();
    HBITMAP bm = CreateCompatibleBitmap(dc, 16, 12);
    // Only the position is passed; the width and height of the copy come from the bitmap itself.
    guiDrawBitmap(dc, 3, 4, bm);
    char log[512] = {};
    MvxRecordedCalls(dc, log, sizeof log);
    EXPECT_NE(std::string(log).find("BitBlt 3,4,16,12"), std::string::npos) << log;
    DeleteObject(HGDIOBJ(bm.v));
    DeleteDC(dc);
}

} // namespace
