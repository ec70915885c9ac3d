// The SFR row list over demo0103 on a private hwsim (TAPSTICK2, df0103) in
// process: the rows the kernel hands out, their Attribute and Value texts,
// reads and writes against the chip's SFRs, sorting, user ports, Write in
// and the [Sfr] section.
#include "sf_dialogs.h"
#include "sf_list.h"
#include "sf_project.h"
#include "sf_view.h"

#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/programs.h"
#include "session/run.h"
#include "util/fmtval.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <mvxerr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

bool downloaded(uint32_t rc) { return rc == 0 || dnlIsAcceptedWarning(rc); }

class SfList : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        sess = &s;
        if (!loaded_) {
            ASSERT_TRUE(downloaded(s.downloadDemo()));
            loaded_ = true;
        }
        sfFreeRows();
        ASSERT_EQ(sfBuildRows(1), 2);
    }
    void TearDown() override {
        if (runIsRunning(runGetStateBits())) {
            sess->forgetStops();
            sess->chooseMenu(ID_RUN_STOP);
            EXPECT_TRUE(sess->waitAfterStop());
            EXPECT_TRUE(mvxtest::pumpUntil([] { return !runIsRunning(runGetStateBits()); }));
        }
    }
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        for (int i = 1; sfRowAt(i); ++i) v.push_back(sfRowAt(i)->name);
        return v;
    }
    static std::string attr(const char* name) {
        char t[SF_TEXT_MAX] = "?";
        const sfRow* r = sfRowByName(name);
        if (!r) return "(none)";
        sfAttrText(t, r);
        return t;
    }
    static std::string value(const char* name, int radix = FMTF_HEX,
                             sfCacheEntry* cache = nullptr) {
        char t[SF_TEXT_MAX] = "?";
        sfValueText(name, t, cache, radix);
        return t;
    }
    guitest::GuiSession* sess = nullptr;
    static inline bool loaded_ = false;
};

// The rows are exactly what the kernel numbers for the device file, in its
// order, numbered 1, 2, ...; building again keeps the list.
TEST_F(SfList, RowsAreTheKernelsSfrsInItsOrder) {
    std::vector<std::string> want;
    SfrPsfrInfo info{};
    for (uint16_t n = 1; SfrNumToStrucPlusPsfr(31, 1023, 13, n, &info, 4) == 0; ++n)
        want.emplace_back(info.name, strnlen(info.name, 16));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(names(), want);
    EXPECT_EQ(want.front(), "P0");
    for (int i = 1; sfRowAt(i); ++i) {
        EXPECT_EQ(sfRowAt(i)->listNo, i);
        EXPECT_EQ(sfRowAt(i)->displayNo, i);
        EXPECT_EQ(sfRowAt(i)->source, SF_SRC_DEVICE);
    }
    EXPECT_EQ(sfRowByName("P0.1")->bitNo, 1);
    EXPECT_EQ(sfRowByName("P0")->bitNo, 0xFF);
    EXPECT_EQ(sfRowByName("p0"), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(sfBuildRows(0), 1);
    EXPECT_EQ(sfShownCount(), sfRowCount()) << "the existing list kept its shown flags";
}

// Sorted by address a register precedes its bits; then by name and back to
// the list order; with Pick Up only the shown rows are sorted and lead.
TEST_F(SfList, SortByAddressNameListAndPickUp) {
    sfSortRows(SF_SORT_ADDRESS, 0);
    std::vector<std::string> n = names();
    ASSERT_GE(n.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 5),
              (std::vector<std::string>{"P0", n[1], n[2], "P1", "ADCR"}));
    EXPECT_TRUE((n[1] == "P0.0" && n[2] == "P0.1") || (n[1] == "P0.1" && n[2] == "P0.0"));
    for (size_t i = 1; i < n.size(); ++i)
        EXPECT_LE(sfRowAt(int(i))->address, sfRowAt(int(i + 1))->address) << i;

    sfSortRows(SF_SORT_NAME, 0);
    n = names();
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));

    sfSortRows(SF_SORT_LIST, 0);
    for (int i = 1; sfRowAt(i); ++i) EXPECT_EQ(sfRowAt(i)->listNo, i);

    // Pick Up: TMC00 (display 1) and P1 (display 2) shown, the rest hidden.
    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = 0;
    sfRowByName("TMC00")->shown = 1;
    sfRowByName("TMC00")->displayNo = 1;
    sfRowByName("P1")->shown = 1;
    sfRowByName("P1")->displayNo = 2;
    sfSortRows(SF_SORT_DISPLAY, 1);
    n = names();
    EXPECT_EQ(n[0], "TMC00");
    EXPECT_EQ(n[1], "P1");
    EXPECT_EQ(n[2], "P0") << "the hidden rows follow in their previous order";
    EXPECT_FALSE(sfRowVisible(sfRowByName("P0"), 1));
    EXPECT_TRUE(sfRowVisible(sfRowByName("P0"), 0));
}

// Attribute texts: R/W code, "*", widths, address and ".bit".
TEST_F(SfList, AttributeTexts) {
    for (int i = 1; sfRowAt(i); ++i) {
        const sfRow* r = sfRowAt(i);
        const std::string t = attr(r->name.c_str());
        ASSERT_GE(t.size(), 19u) << r->name;
        char addr[8];
        std::snprintf(addr, sizeof addr, "%04X", unsigned(r->address));
        EXPECT_EQ(t.substr(15, 4), addr) << r->name;
        EXPECT_EQ(t[4], ' ') << r->name;
        EXPECT_EQ(t[3] == '*' || t[1] == '*', (r->perm & SF_PERM_STAR) != 0) << t;
    }
    EXPECT_EQ(attr("P0.1").substr(15), "FF00.1");
    EXPECT_EQ(attr("ADCR").substr(0, 3), "R  ");
    EXPECT_EQ(attr("IF0").substr(0, 5), "R/W* ");
    EXPECT_EQ(attr("P0"), "R/W  1,8       FF00");
    EXPECT_EQ(attr("P1"), "R    1,8       FF01");

    // A row built by hand: R/W, 1- and 8-bit access, bit 3 at 0xFF20.
    sfRow r;
    r.rwFlags = 0x33;
    r.address = 0xFF20;
    r.widthCode = 1;
    r.bitNo = 3;
    char t[SF_TEXT_MAX];
    sfAttrText(t, &r);
    EXPECT_STREQ(t, "R/W  1,8       FF20.3");
    r.rwFlags = 0x30;
    r.widthCode = 4;
    r.bitNo = 0xFF;
    sfAttrText(t, &r);
    EXPECT_STREQ(t, "R/W  8         FF20");
    EXPECT_EQ(strlen(t), 19u);
    r.rwFlags = 0x20 | 0x80;
    r.widthCode = 8;
    sfAttrText(t, &r);
    EXPECT_STREQ(t, "W    8,16      FF20");
}

// Access codes from R/W flags: the low byte by read and write bits, the
// high byte by the widths that have a bit.
TEST_F(SfList, AccessCodes) {
    struct Case {
        uint16_t flags, code;
    } cases[] = {{0x000, 0x0000}, {0x010, 0x0801}, {0x020, 0x0802}, {0x030, 0x0803},
                 {0x003, 0x0103}, {0x155, 0x3D01}, {0x2AA, 0x3D02}, {0x300, 0x2003}};
    for (const Case& c : cases) EXPECT_EQ(sfAccessCodeOfFlags(c.flags), c.code) << c.flags;
    EXPECT_EQ(sfAccessCode("P0"), sfAccessCodeOfFlags(sfRowByName("P0")->rwFlags));
    EXPECT_EQ(sfAccessCode("NOSUCH"), 0);
}

// Fill widths by size and radix.
TEST_F(SfList, FieldWidths) {
    const int radix[4] = {FMTF_BIN, FMTF_OCT, FMTF_DEC, FMTF_HEX};
    const int want[4][4] = {{1, 1, 1, 1}, {8, 3, 3, 2}, {16, 6, 5, 4}, {32, 11, 10, 8}};
    const uint16_t code[4] = {1, 4, 8, 16};
    for (int s = 0; s < 4; ++s)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(sfFieldWidth(code[s], radix[r]), want[s][r]) << s << " " << r;
    EXPECT_EQ(sfFieldWidth(2, FMTF_BIN), 8) << "a nibble shows as a byte";
}

// Values read from hwsim; a write leaves the value in the chip; the
// read-protected ADCR shows its fill until a forced read.
TEST_F(SfList, ValuesReadAndWrittenAgainstTheChip) {
    ASSERT_EQ(sfWriteWhole("P0", 0x5A), 0);
    EXPECT_EQ(sess->peek(0xFF00, 1), "5A");
    EXPECT_EQ(value("P0"), "5A");
    EXPECT_EQ(value("P0", FMTF_BIN), "01011010");
    EXPECT_EQ(value("P0.1"), "1");
    uint32_t v = 0;
    EXPECT_EQ(sfReadValue("P0", 1, SF_READ_NORMAL, &v), 0);
    EXPECT_EQ(v, 1u);

    // A paint pass's cache entry is filled once and then answers.
    sfCacheEntry c;
    EXPECT_EQ(value("P0", FMTF_HEX, &c), "5A");
    EXPECT_EQ(c.known, 1);
    ASSERT_EQ(sfWriteWhole("P0", 0x33), 0);
    EXPECT_EQ(value("P0", FMTF_HEX, &c), "5A") << "from the cache";
    EXPECT_EQ(value("P0"), "33");

    EXPECT_EQ(value("ADCR"), "****");
    EXPECT_EQ(value("ADCR", FMTF_BIN), std::string(16, '*'));
    EXPECT_EQ(sfReadWhole("ADCR", &v, SF_READ_NORMAL), kSfrReadProtect);
    sfRow* adcr = sfRowByName("ADCR");
    ASSERT_EQ(sfReadWhole("ADCR", &v, SF_READ_FORCED), 0);
    adcr->lastValue = 0x1234;
    adcr->forcedRead = 1;
    EXPECT_EQ(value("ADCR"), "1234");
    adcr->forcedRead = 0;
    EXPECT_EQ(value("ADCR"), "****");

    EXPECT_EQ(sfWriteWhole("ADCR", 1), kSfrNoAccess) << "read-only";
    EXPECT_EQ(sfWriteWhole("TMC00", 0x10), kSfrBadValue) << "outside its table";
    EXPECT_EQ(sfWriteWhole("NOSUCH", 1), kSfrBadName);
    EXPECT_EQ(value("NOSUCH"), "");
}

// While the target runs on the on-chip debug adapter every readable SFR
// shows "****".
TEST_F(SfList, ReadsWhileRunningAreRefused) {
    ASSERT_TRUE(sess->runLoop());
    uint32_t v = 0;
    EXPECT_EQ(sfReadWhole("P0", &v, SF_READ_NORMAL), kSfrRunning);
    EXPECT_EQ(value("P0"), "****");
    EXPECT_EQ(value("P1"), "****");
    EXPECT_EQ(value("ADCR"), "****") << "the read-protected fill is as wide";
}

// User ports: added A then B head the list as B, A with numbers 1 and 2; a
// write-only port shows "-" fills; deleted again the list is as before.
TEST_F(SfList, UserPortsHeadTheList) {
    const std::vector<std::string> before = names();
    ASSERT_EQ(SfrAddUDefName("PORTA", 1, 0, 0x01, 0, 4, 0xFB10, 0x30, 0, 0), 0);
    ASSERT_EQ(sfPortChanged("PORTA", SF_PORT_ADDED), 2);
    ASSERT_EQ(SfrAddUDefName("PORTB", 2, 0, 0x01, 0, 4, 0xFB11, 0x20, 0, 0), 0);
    ASSERT_EQ(sfPortChanged("PORTB", SF_PORT_ADDED), 2);
    std::vector<std::string> n = names();
    ASSERT_GE(n.size(), 2u);
    EXPECT_EQ(n[0], "PORTB");
    EXPECT_EQ(n[1], "PORTA");
    EXPECT_EQ(sfRowAt(1)->listNo, 1);
    EXPECT_EQ(sfRowAt(2)->listNo, 2);
    EXPECT_EQ(sfRowAt(3)->listNo, 3);
    EXPECT_EQ(sfRowSourceByName("PORTA"), SF_SRC_IOPORT);
    EXPECT_EQ(sfRowSourceByName("PORTB"), SF_SRC_MEMPORT);
    EXPECT_EQ(sfRowSourceByName("P0"), SF_SRC_DEVICE);
    EXPECT_EQ(sfRowSourceByName("NOSUCH"), 0);

    EXPECT_EQ(value("PORTB"), "--");
    EXPECT_EQ(value("PORTB", FMTF_BIN), "--------");
    EXPECT_EQ(value("PORTB", FMTF_DEC), "---");

    sfRow* cur = nullptr;
    std::vector<std::string> ports;
    while (sfUserPortsToList(&cur) == 2) ports.push_back(cur->name);
    EXPECT_EQ(ports, (std::vector<std::string>{"PORTB", "PORTA"}));

    EXPECT_EQ(sfPortChanged("NOSUCH", SF_PORT_ADDED), 0);
    EXPECT_EQ(sfRowAt(1)->listNo, 1) << "numbers back after a failed add";
    EXPECT_EQ(sfPortChanged("PORTB", 0x40), 2);

    // The list built afresh with ports: I/O ports, memory ports, device.
    sfFreeRows();
    ASSERT_EQ(sfBuildRows(1), 2);
    n = names();
    EXPECT_EQ(n[0], "PORTA");
    EXPECT_EQ(n[1], "PORTB");

    ASSERT_EQ(SfrDelUDefName("PORTA"), 0);
    ASSERT_EQ(sfPortChanged("PORTA", SF_PORT_DELETED), 2);
    ASSERT_EQ(SfrDelUDefName("PORTB"), 0);
    ASSERT_EQ(sfPortChanged("PORTB", SF_PORT_DELETED), 2);
    EXPECT_EQ(sfPortChanged("PORTB", SF_PORT_DELETED), 0);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(sfRowAt(1)->listNo, 1);
}

// A user port's address: aligned to its size, inside the internal RAM.
TEST_F(SfList, PortAddressCheck) {
    uint32_t a = 0, kind = 0;
    EXPECT_EQ(sfCheckPortAddr("  0xFB11", 8, &a, &kind), SF_BAD_PORT_ADDR) << "odd word";
    EXPECT_EQ(sfCheckPortAddr("no such", 4, &a, &kind), SF_BAD_PORT_ADDR);
    EXPECT_EQ(sfCheckPortAddr("0x0100", 4, &a, &kind), SF_BAD_PORT_ADDR) << "internal ROM";
}

} // namespace

namespace {

using mvxtest::BoxScript;

void pend(const char* name, uint32_t value) {
    sfPendingEdit* e = sfPendingGetOrAdd(sfRowByName(name)->listNo);
    e->name = name;
    e->value = value;
}

// Write in: 0x200A (TMC00 outside its table) shows its message once and
// writes nothing more; any other refusal (ADCR is read-only) is reported and
// the next edit still written; the edits are gone afterwards and the rows
// hold the values read back.
TEST_F(SfList, WriteInReportsEachRefusalAndStopsAtABadValue) {
    ASSERT_EQ(sfWriteWhole("P0", 0x11), 0);
    {
        BoxScript script;
        script.answer(IDOK);
        pend("TMC00", 0x10);
        pend("P0", 0x22);
        pend("TMC00", 0x10);
        ASSERT_EQ(sfPending().size(), 2u) << "one node a row";
        EXPECT_EQ(sfWritePending(nullptr), kSfrBadValue);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_NE(script.shown()[0].text.find("200a"), std::string::npos)
            << script.shown()[0].text;
        EXPECT_TRUE(sfPending().empty());
        EXPECT_EQ(sess->peek(0xFF00, 1), "11") << "the second edit not written";
    }
    {
        BoxScript script;
        script.answer(IDOK);
        pend("ADCR", 1);
        pend("P0", 0x5A);
        EXPECT_EQ(sfWritePending(nullptr), kSfrNoAccess);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_NE(script.shown()[0].text.find("2007"), std::string::npos)
            << script.shown()[0].text;
        EXPECT_EQ(sess->peek(0xFF00, 1), "5A");
        EXPECT_EQ(sfRowByName("P0")->lastValue, 0x5Au) << "read back";
        EXPECT_TRUE(sfPending().empty());
    }
    BoxScript quiet; // no answers: a box fails the test
    pend("P0", 0x33);
    EXPECT_EQ(sfWritePending(nullptr), 0);
    EXPECT_TRUE(quiet.shown().empty());
    EXPECT_EQ(sess->peek(0xFF00, 1), "33");
}

} // namespace

namespace {

class SfSection : public SfList {
  protected:
    void SetUp() override {
        SfList::SetUp();
        const char* t = std::getenv("TMPDIR");
        path = std::string(t && *t ? t : "/tmp") + "/sfsectionXXXXXX";
        const int fd = mkstemp(path.data());
        ASSERT_GE(fd, 0);
        close(fd);
        saved.assign(sfSettings(), sfSettings() + SFS_WORDS);
    }
    void TearDown() override {
        std::copy(saved.begin(), saved.end(), sfSettings());
        unlink(path.c_str());
        SfList::TearDown();
    }
    void write(const std::string& body) { std::ofstream(path) << "[Sfr]\n" << body; }
    std::string text() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int load() {
        envStore st{};
        envOpenProjectStore(&st, path.c_str());
        return sfLoadSection(&st, 0);
    }
    static std::vector<std::string> shown() {
        std::vector<std::string> v;
        for (int i = 1; sfRowAt(i); ++i)
            if (sfRowAt(i)->shown) v.push_back(sfRowAt(i)->name);
        return v;
    }
    std::string path;
    std::vector<uint16_t> saved;
};

// Saved: every key in order, the Move history padded to 16, the shown rows
// in list order; read back the same rows are shown.
TEST_F(SfSection, SavedAndReadBack) {
    sfMoveHistory() = {"P0.1", "0xff60"};
    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = 0;
    sfRowByName("TMC00")->shown = 1;
    sfRowByName("P1")->shown = 1;
    sfLastName() = "P1";
    envStore st{};
    envOpenProjectStore(&st, path.c_str());
    ASSERT_EQ(sfSaveSection(&st), 0);
    const std::string t = text();
    for (const char* key : {"Geometry=", "Window=Hide", "Address1=P0.1", "Address2=0xff60",
                            "Address16=", "Boundary=", "Mode=Hex", "Attribute=Show",
                            "Sort=Address", "Pickup=OFF", "SelectSort=", "Last Name=P1", "Line=2",
                            "L1=P1", "L2=TMC00"})
        EXPECT_NE(t.find(key), std::string::npos) << key << "\n" << t;
    EXPECT_LT(t.find("Geometry="), t.find("Address1=")) << t;
    EXPECT_LT(t.find("Last Name="), t.find("Line=")) << t;

    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = 1;
    sfMoveHistory().clear();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "TMC00"}));
    EXPECT_EQ(sfRowByName("P1")->displayNo, 1);
    EXPECT_EQ(sfRowByName("TMC00")->displayNo, 2);
    EXPECT_EQ(sfMoveHistory(), (std::vector<std::string>{"P0.1", "0xff60"}));
}

// Without "Attribute" nothing is applied; no "Pickup" means on, no
// "SelectSort" by name; "Line=3" without L2 shows only L1's row.
TEST_F(SfSection, BrokenAndPartialSections) {
    sfSettings()[SFS_RADIX] = ID_SF_HEX;
    write("Window=Hide\nMode=Bin\nLine=1\nL1=P1\n");
    EXPECT_EQ(load(), SF_BAD_PROJECT);
    EXPECT_EQ(sfSettings()[SFS_RADIX], ID_SF_HEX) << "nothing applied";
    EXPECT_EQ(shown().size(), size_t(sfRowCount()));

    write("Window=Hide\nAttribute=Hide\nMode=Bin\nSort=Name\nLine=3\nL1=P1\nL3=TMC00\n");
    sfSelectSort() = SF_SORT_ADDRESS;
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(sfSettings()[SFS_RADIX], ID_SF_BIN);
    EXPECT_EQ(sfSettings()[SFS_PICKUP], SFS_ON) << "no Pickup: on";
    EXPECT_EQ(sfSettings()[SFS_ATTRIBUTE], 0);
    EXPECT_EQ(sfSettings()[SFS_SORTNAME], SFS_ON);
    EXPECT_EQ(sfSelectSort(), SF_SORT_NAME);
    EXPECT_EQ(shown(), (std::vector<std::string>{"P1"}));

    write("Window=Hide\nAttribute=Show\nPickup=OFF\nSelectSort=Address\nLine=2\nL1=NOSUCH\n"
          "L2=P0\n");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(sfSettings()[SFS_PICKUP], 0);
    EXPECT_EQ(sfSelectSort(), SF_SORT_ADDRESS);
    EXPECT_EQ(shown(), (std::vector<std::string>{"P0"})) << "an unknown name skipped";
    EXPECT_EQ(sfRowByName("P0")->displayNo, 1);
}

// The splitters sit on the column boundaries; a drag keeps the widths as
// the last ones and the project's "Boundary"; a project's Boundary lays the
// open window out; the Attribute column hidden hides splitter 112.
TEST_F(SfSection, SplittersAndBoundary) {
    sfLastWidths() = sfColumnWidths{};
    sess->chooseMenu(ID_BROWSE_SFR);
    CSfView* v = sfTheView();
    ASSERT_TRUE(v);
    auto rectOf = [&](int id) {
        RECT r{};
        ::GetWindowRect(v->Grid(id), &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(v->m_hWnd, &a);
        ::ScreenToClient(v->m_hWnd, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    auto width = [&](int id) { return int(rectOf(id).right - rectOf(id).left); };
    auto middle = [&](int id) { return int(rectOf(id).left + rectOf(id).right) / 2; };
    EXPECT_GT(sfLastWidths().attr, 0) << "seeded from the view";
    EXPECT_EQ(middle(IDC_SF_SPLIT1), int(rectOf(IDC_SF_ATTR).left));
    EXPECT_EQ(middle(IDC_SF_SPLIT2), int(rectOf(IDC_SF_VALUE).left));
    EXPECT_TRUE(::IsWindowVisible(v->Grid(IDC_SF_SPLIT2)));

    // A drag: the Name grid narrowed to 80 pixels, the bar tells the view.
    const RECT n = rectOf(IDC_SF_NAME), a = rectOf(IDC_SF_ATTR);
    ::MoveWindow(v->Grid(IDC_SF_NAME), n.left, n.top, 80, n.bottom - n.top, FALSE);
    ::MoveWindow(v->Grid(IDC_SF_ATTR), 80, a.top, a.right - 80, a.bottom - a.top, FALSE);
    ::SendMessageA(v->m_hWnd, HWN_RESIZED, 0, 0);
    EXPECT_EQ(sfLastWidths().name, 80);
    EXPECT_EQ(sfLastWidths().attr, int(a.right) - 80);
    EXPECT_EQ(rectOf(IDC_SF_ATTRHDR).left, 80) << "the header follows its grid";
    envStore st{};
    envOpenProjectStore(&st, path.c_str());
    ASSERT_EQ(sfSaveSection(&st), 0);
    EXPECT_NE(text().find("Boundary=" + std::to_string(int(a.right) - 80) + ", 80"), std::string::npos)
        << text();

    // A project's Boundary with placement lays the open window out.
    write("Window=Normal\nAttribute=Show\nBoundary=120, 90\nLine=0\n");
    envOpenProjectStore(&st, path.c_str());
    ASSERT_EQ(sfLoadSection(&st, 1), 0);
    EXPECT_EQ(width(IDC_SF_NAME), 90);
    EXPECT_EQ(width(IDC_SF_ATTR), 120);
    EXPECT_EQ(v->Widths().name, 90);
    EXPECT_EQ(sfLastWidths().attr, 120);
    write("Window=Normal\nAttribute=Show\nBoundary=130, 70\nLine=0\n");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(width(IDC_SF_NAME), 90) << "without placement the widths stay";

    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_ATTRIBUTE, 0);
    EXPECT_FALSE(::IsWindowVisible(v->Grid(IDC_SF_SPLIT2)));
    EXPECT_EQ(middle(IDC_SF_SPLIT1), int(rectOf(IDC_SF_VALUE).left)) << "Name joined to Value";
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_ATTRIBUTE, 0);
    EXPECT_TRUE(::IsWindowVisible(v->Grid(IDC_SF_SPLIT2)));
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_FILE_CLOSE, 0);
    mvxtest::pumpUntil([] { return sfTheView() == nullptr; });
    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = 1;
}

// The pre-read takes only Pick Up and the shown rows; a broken section
// changes nothing.
TEST_F(SfSection, PreloadTakesPickUpAndRowsOnly) {
    auto ctx = std::make_unique<prjKeyCtx>();
    std::snprintf(ctx->path, sizeof ctx->path, "%s", path.c_str());
    sfSettings()[SFS_RADIX] = ID_SF_HEX;
    sfSettings()[SFS_PICKUP] = SFS_ON;
    write("Window=Hide\nMode=Bin\nPickup=OFF\nLine=1\nL1=P1\n");
    EXPECT_EQ(sfrPreloadProject(ctx.get()), SF_BAD_PROJECT);
    EXPECT_EQ(sfSettings()[SFS_PICKUP], SFS_ON);
    EXPECT_EQ(shown().size(), size_t(sfRowCount()));

    write("Window=Hide\nAttribute=Hide\nMode=Bin\nPickup=OFF\nLine=2\nL1=TMC00\nL2=P1\n");
    ASSERT_EQ(sfrPreloadProject(ctx.get()), 0);
    EXPECT_EQ(sfSettings()[SFS_PICKUP], 0);
    EXPECT_EQ(sfSettings()[SFS_RADIX], ID_SF_HEX) << "the radix waits for the full load";
    EXPECT_EQ(sfSettings()[SFS_ATTRIBUTE] & SFS_ON, saved[SFS_ATTRIBUTE] & SFS_ON);
    EXPECT_EQ(shown(), (std::vector<std::string>{"P1", "TMC00"}));
    EXPECT_EQ(sfRowByName("TMC00")->displayNo, 1);
    EXPECT_EQ(sfRowByName("P1")->displayNo, 2);
}

} // namespace

namespace {

// The 17th Move entry drops the oldest; an equal entry moves to the end.
TEST(SfMoveHistory, SixteenNewestKept) {
    sfMoveHistory().clear();
    for (int i = 1; i <= 17; ++i) sfMoveHistoryAdd("E" + std::to_string(i));
    ASSERT_EQ(sfMoveHistory().size(), 16u);
    EXPECT_EQ(sfMoveHistory().front(), "E2");
    EXPECT_EQ(sfMoveHistory().back(), "E17");
    sfMoveHistoryAdd("E5");
    EXPECT_EQ(sfMoveHistory().size(), 16u);
    EXPECT_EQ(sfMoveHistory().front(), "E2") << "nothing dropped for an equal entry";
    EXPECT_EQ(sfMoveHistory().back(), "E5");
    sfMoveHistoryAdd("e5");
    EXPECT_EQ(sfMoveHistory().front(), "E3") << "compared case-sensitively";
    sfMoveHistory().clear();
}

// Save As: every row, picked or not, padded to the longest name + 1, 26
// and 32 characters, values read now.
TEST_F(SfSection, SaveAsPadsEveryRow) {
    ASSERT_EQ(sfWriteWhole("P0", 0x5A), 0);
    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = i == 1;
    ASSERT_EQ(sfSaveView(nullptr, path.c_str(), FMTF_HEX), 0);
    std::istringstream in(text());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), size_t(sfRowCount()) + 1);
    EXPECT_EQ(lines[0], "[Sfr]");
    size_t longest = 0;
    for (int i = 1; sfRowAt(i); ++i) longest = std::max(longest, sfRowAt(i)->name.size());
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), longest + 1 + 26 + 32) << lines[i];
    const int p0 = sfRowIndex(sfRowByName("P0")) + 1;
    EXPECT_EQ(lines[size_t(p0)].substr(0, longest + 1 + 26 + 2),
              std::string("P0") + std::string(longest - 1, ' ') + "R/W  1,8       FF00       5A");
    mvxtest::BoxScript script;
    script.answer(IDOK);
    EXPECT_NE(sfSaveView(nullptr, "/nonexistent-dir/x.txt", FMTF_HEX), 0);
    EXPECT_EQ(script.shown().size(), 1u) << "the opener reports";
}

} // namespace

namespace {

// The Select dialog with ACT run once it is up.
class DrivenSelectDlg : public CSfSelectDlg {
  public:
    using CSfSelectDlg::CSfSelectDlg;
    std::function<void(HWND)> act;
    BOOL OnInitDialog() override {
        const BOOL r = CSfSelectDlg::OnInitDialog();
        if (act) act(m_hWnd);
        return r;
    }
};

// The Move dialog's text: an SFR or bit name, an address, errors.
TEST_F(SfList, MoveTextsResolve) {
    uint32_t a = 0;
    uint8_t b = 0;
    EXPECT_EQ(sfResolveMoveText("P0.1", &a, &b), 0);
    EXPECT_EQ(a, 0xFF00u);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(sfResolveMoveText("TMC00", &a, &b), 0);
    EXPECT_EQ(a, 0xFF60u);
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(sfResolveMoveText("0xff01", &a, &b), 0);
    EXPECT_EQ(a, 0xFF01u);
    EXPECT_EQ(sfResolveMoveText("", &a, &b), SF_MISSING_PARAM);
    EXPECT_EQ(sfResolveMoveText("NO_SUCH_THING", &a, &b), SF_BAD_EXPR);
    EXPECT_EQ(sfResolveMoveText("0x12345", &a, &b), SF_BAD_VALUE);
}

// The window through Browse > Sfr: the grids' rows; Move's show of a bit
// row; an SFR hidden by Pick Up reports 0xF001 with "0xff00.1"; Pick Up
// with no row shown empties the grids; while running every readable SFR
// shows "****" and Compulsion Read is grayed.
TEST_F(SfList, WindowShowsRowsMovesAndPicksUp) {
    sess->chooseMenu(ID_BROWSE_SFR);
    CSfView* v = sfTheView();
    ASSERT_TRUE(v);
    auto rowText = [&](int id, int32_t row) {
        char buf[VC_MAXCHARS + 1] = "";
        VcRowTextReq r{row, sizeof buf, buf};
        ::SendMessageA(v->Grid(id), VCM_GETROWTEXT, 0, reinterpret_cast<LPARAM>(&r));
        return std::string(buf);
    };
    auto rows = [&] { return int(::SendMessageA(v->Grid(IDC_SF_VALUE), VCM_GETROWCOUNT, 0, 0)); };
    EXPECT_EQ(rows(), sfRowCount());
    EXPECT_EQ(rowText(IDC_SF_NAME, 0), "P0");
    EXPECT_EQ(rowText(IDC_SF_ATTR, 0), "R/W  1,8       FF00");

    EXPECT_EQ(v->ShowAddr(0xFF00, 1), 1);
    const auto cur = int32_t(::SendMessageA(v->Grid(IDC_SF_NAME), VCM_GETCURROW, 0, 0));
    EXPECT_EQ(rowText(IDC_SF_NAME, cur), "P0.1");

    // Pick Up with nothing shown: empty grids; P0.1 hidden reports 0xF001.
    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = 0;
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_PICKUP, 0);
    EXPECT_EQ(sfIsPickUp(), 1);
    EXPECT_EQ(rows(), 0);
    {
        BoxScript script;
        script.answer(IDOK);
        EXPECT_EQ(v->ShowAddr(0xFF00, 1), 0);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_NE(script.shown()[0].text.find("0xff00.1"), std::string::npos)
            << script.shown()[0].text;
    }
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_PICKUP, 0);
    EXPECT_EQ(rows(), sfRowCount());

    // The Select dialog's OK with TMC00 then P1 shown: Pick Up on, just
    // those rows in that order.
    std::vector<sfRow*> display{sfRowByName("TMC00"), sfRowByName("P1")}, hidden;
    for (int i = 1; sfRowAt(i); ++i)
        if (sfRowAt(i) != display[0] && sfRowAt(i) != display[1]) hidden.push_back(sfRowAt(i));
    sfApplySelection(display, hidden);
    EXPECT_EQ(sfIsPickUp(), 1);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowText(IDC_SF_NAME, 0), "TMC00");
    EXPECT_EQ(rowText(IDC_SF_NAME, 1), "P1");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_PICKUP, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_SORTADDR, 0);

    // The Select dialog by its buttons: Hide All, then P1 and ADCR shown
    // (ADCR in front of the selected P1), ADCR moved to the bottom, OK.
    {
        std::vector<std::string> display;
        DrivenSelectDlg dlg(v);
        dlg.act = [&](HWND w) {
            auto click = [&](int id) {
                SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(w, id).v));
            };
            auto pick = [&](int list, const char* name) {
                const HWND lb = GetDlgItem(w, list);
                SendMessageA(lb, LB_SETSEL, FALSE, -1);
                const auto i = SendMessageA(lb, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
                SendMessageA(lb, LB_SETSEL, TRUE, i);
            };
            click(IDC_SFSL_HIDEALL);
            pick(IDC_SFSL_NODISPLAY, "P1");
            click(IDC_SFSL_SHOW);
            pick(IDC_SFSL_NODISPLAY, "ADCR");
            click(IDC_SFSL_SHOW);
            click(IDC_SFSL_BOTTOM);
            const HWND lb = GetDlgItem(w, IDC_SFSL_DISPLAY);
            for (int i = 0; i < int(SendMessageA(lb, LB_GETCOUNT, 0, 0)); ++i) {
                char t[64] = "";
                SendMessageA(lb, LB_GETTEXT, WPARAM(i), LPARAM(t));
                display.push_back(t);
            }
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(display, (std::vector<std::string>{"P1", "ADCR"}));
    }
    EXPECT_EQ(sfIsPickUp(), 1);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowText(IDC_SF_NAME, 0), "P1");
    EXPECT_EQ(rowText(IDC_SF_NAME, 1), "ADCR");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_PICKUP, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_SORTADDR, 0);

    ASSERT_TRUE(sess->runLoop());
    mvxtest::pumpPending();
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_WINDOW_REFRESH, 0);
    const int p0 = sfRowIndex(sfRowByName("P0"));
    EXPECT_EQ(rowText(IDC_SF_VALUE, p0), "****");
    EXPECT_FALSE(::IsWindowEnabled(v->Grid(IDC_SF_REFRESH))) << "on the on-chip debug adapter";
    const HMENU menu = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_SF_CONTEXT));
    const HMENU popup = ::GetSubMenu(menu, 0);
    ::SendMessageA(v->m_hWnd, WM_INITMENU, WPARAM(popup.v), 0);
    EXPECT_TRUE(::GetMenuState(popup, ID_SF_COMPULSION, MF_BYCOMMAND) & MF_GRAYED);
    ::DestroyMenu(menu);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_FILE_CLOSE, 0);
    mvxtest::pumpUntil([] { return sfTheView() == nullptr; });
}

// The value grid's rows as painted while RUN runs.
std::vector<guitest::PaintedRow> paintedDuring(HWND grid, const std::function<void()>& run) {
    static VcLineCallback original = nullptr;
    static std::vector<guitest::PaintedRow>* seen = nullptr;
    std::vector<guitest::PaintedRow> rows;
    original = reinterpret_cast<VcLineCallback>(::SendMessageA(grid, VCM_GETCALLBACK, 0, 0));
    seen = &rows;
    ::SendMessageA(grid, VCM_SETCALLBACK, 0, reinterpret_cast<LPARAM>(+[](VcRowRequest* q, int code) {
        const int r = original(q, code);
        if (code == VC_PAINTROW && r != -1 && seen) {
            guitest::PaintedRow p;
            p.row = q->row;
            p.text.assign(q->text, strnlen(q->text, VC_MAXCHARS));
            seen->push_back(p);
        }
        return r;
    }));
    run();
    ::SendMessageA(grid, VCM_SETCALLBACK, 0, reinterpret_cast<LPARAM>(original));
    seen = nullptr;
    return rows;
}

// The open edit of GRID (its one child that is no scroll window).
HWND editOf(HWND grid) {
    for (HWND c = ::GetWindow(grid, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (c != vcGetScrollWnd(grid, true) && c != vcGetScrollWnd(grid, false)) return c;
    return HWND();
}

// CHARS typed into GRID's edit; '\r' is the Enter key.
void typeInto(HWND grid, const std::string& chars) {
    const HWND field = editOf(grid);
    for (char c : chars) {
        if (c == '\r') ::SendMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
        else ::SendMessageA(field, WM_CHAR, WPARAM(uint8_t(c)), 0);
    }
    mvxtest::pumpPending();
}

// Compulsion Read paints ADCR's value in one pass and its fill again after;
// the window's own edits: a bad TMC00 value typed before P0's stops Write in
// at 0x200A, shown once, and leaves no edit; Enter while running reports
// 0x3006 once and writes nothing.
TEST_F(SfList, CompulsionReadAndTheWindowsEdits) {
    ASSERT_TRUE(sess->board("poke ff08 3412"));
    ASSERT_EQ(sfWriteWhole("P0", 0x11), 0);
    sess->chooseMenu(ID_BROWSE_SFR);
    CSfView* v = sfTheView();
    ASSERT_TRUE(v);
    const HWND values = v->Grid(IDC_SF_VALUE);
    const int adcr = sfRowIndex(sfRowByName("ADCR"));
    auto shownAt = [](const std::vector<guitest::PaintedRow>& rows, int row) {
        std::vector<std::string> t;
        for (const guitest::PaintedRow& r : rows)
            if (r.row == row) t.push_back(r.text);
        return t;
    };
    ASSERT_EQ(v->ShowAddr(sfRowByName("ADCR")->address, 255), 1);
    EXPECT_EQ(guitest::paintedRow(values, adcr).text, "****");
    const auto during = paintedDuring(values, [&] {
        ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_SF_COMPULSION, 0);
    });
    EXPECT_EQ(shownAt(during, adcr), (std::vector<std::string>{"1234"}));
    EXPECT_EQ(guitest::paintedRow(values, adcr).text, "****") << "once";

    {
        BoxScript script;
        script.answer(IDOK);
        ASSERT_EQ(v->ShowAddr(sfRowByName("TMC00")->address, 255), 1);
        typeInto(values, "10");
        ASSERT_EQ(v->ShowAddr(0xFF00, 255), 1);
        typeInto(values, "22");
        EXPECT_TRUE(sfPendingOf(sfRowByName("TMC00")->listNo)) << "kept when the edit moved on";
        typeInto(values, "\r");
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_NE(script.shown()[0].text.find("200a"), std::string::npos) << script.shown()[0].text;
        EXPECT_TRUE(sfPending().empty());
        EXPECT_EQ(sess->peek(0xFF00, 1), "11") << "nothing written after the bad value";
        const int p0 = sfRowIndex(sfRowByName("P0"));
        const guitest::PaintedRow row = guitest::paintedRow(values, p0);
        EXPECT_EQ(row.text, "11");
        EXPECT_EQ(row.textColour, RGB(0, 0, 0)) << "no edit left";
    }

    ASSERT_TRUE(sess->runLoop());
    mvxtest::pumpPending();
    {
        BoxScript script;
        script.answer(IDOK);
        ASSERT_EQ(v->ShowAddr(0xFF00, 255), 1);
        typeInto(values, "44\r");
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_NE(script.shown()[0].text.find("3006"), std::string::npos) << script.shown()[0].text;
    }
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_FILE_CLOSE, 0);
    mvxtest::pumpUntil([] { return sfTheView() == nullptr; });
    sfPending().clear();
    EXPECT_EQ(sess->peek(0xFF00, 1), "11");
}

} // namespace

namespace {

std::vector<UINT> menuIds(UINT id) {
    std::vector<UINT> ids;
    const HMENU bar = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(id));
    if (!bar) return ids;
    const HMENU popup = ::GetSubMenu(bar, 0);
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) ids.push_back(::GetMenuItemID(popup, i));
    ::DestroyMenu(bar);
    return ids;
}

// The Japanese View and context menus carry the English ones' commands in
// the same places (the shell finds the View menu at the English id + 100).
TEST(SfResources, JapaneseMenusMatchTheEnglish) {
    EXPECT_EQ(IDR_VIEW_SFR_JP, IDR_VIEW_SFR + IDR_MENU_JP_OFFSET);
    for (auto [en, jp] : {std::pair{IDR_VIEW_SFR, IDR_VIEW_SFR_JP},
                          std::pair{IDR_SF_CONTEXT, IDR_SF_CONTEXT_JP}}) {
        const std::vector<UINT> e = menuIds(UINT(en)), j = menuIds(UINT(jp));
        EXPECT_FALSE(e.empty()) << en;
        EXPECT_EQ(e, j) << jp;
    }
    char text[16] = "";
    for (auto [id, want] : {std::pair{490, "R"}, std::pair{491, "W"}, std::pair{492, "R/W"},
                            std::pair{493, "-"}, std::pair{494, "*"}}) {
        ASSERT_GT(LoadStringA(nullptr, UINT(id), text, sizeof text), 0) << id;
        EXPECT_STREQ(text, want) << id;
    }
}

} // namespace
