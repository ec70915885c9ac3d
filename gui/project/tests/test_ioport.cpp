// User I/O ports over the session fixture's chip on hwsim's TAPSTICK2: the
// "I/O Port" section written from the SFR window's rows and read back into
// the kernel, the SFR environment file, and the debugger reset.
#include "ioport.h"
#include "prj_test_util.h"

#include "res/ioport_ids.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "../../options/tests/modal_act.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <sf_list.h>
#include <sf_project.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Port {
    std::string name;
    uint8_t perm;
    uint16_t size, access;
    uint8_t source;
    uint32_t address;
    bool operator==(const Port&) const = default;
};

std::vector<Port> userRows() {
    std::vector<Port> out;
    sfRow* cur = nullptr;
    while (sfUserPortsToList(&cur) == 2)
        out.push_back({cur->name, cur->perm, cur->widthCode, cur->rwFlags, cur->source, cur->address});
    return out;
}

void define(const char* name, uint8_t area, uint8_t flags, uint16_t size, uint32_t address,
            uint16_t access) {
    ASSERT_EQ(SfrAddUDefName(name, area, 0, flags, 0, size, address, access, 0xFFFF, 0), 0u) << name;
    ASSERT_EQ(sfPortChanged(name, SF_PORT_ADDED), 2) << name;
}

class IoPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        guitest::GuiSession& s = guitest::session();
        ASSERT_TRUE(s.ready()) << s.why();
        if (!sfRowsExist()) {
            ASSERT_EQ(sfBuildRows(1), 2);
        }
        ioDeleteUserPorts();
        dir = testFolder("iop");
        ASSERT_FALSE(dir.empty());
        std::snprintf(ctx.path, sizeof ctx.path, "%s/p.pri", dir.c_str());
    }
    void TearDown() override {
        ioDeleteUserPorts();
        removeFolder(dir);
    }
    void writeFile(const std::string& text) { std::ofstream(ctx.path) << text; }
    std::string dir;
    prjKeyCtx ctx{};
};

TEST_F(IoPorts, SectionKeepsThePortsAndReadsThemBackAsTheyWere) {
    define("PORT1", 1, 0x01, 4, 0xFF20, 0x10); // read only, in the SFR area
    define("PORT2", 1, 0x05, 4, 0xFF21, 0x10); // read-protected
    define("MPORT", 2, 0x01, 8, 0xFB20, 0x80 | 0x40);
    const std::vector<Port> before = userRows();
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(ioSaveProject(&ctx), 0);
    const std::string text = fileText(ctx.path);
    EXPECT_NE(text.find("[I/O Port]\nLine=3\nIOP0=MPORT,rw,16,MEM,0fb20\nIOP1=PORT2,pr,8,IO,0ff21\n"
                        "IOP2=PORT1,r,8,IO,0ff20\n"),
              std::string::npos)
        << text;
    ioDeleteUserPorts();
    EXPECT_TRUE(userRows().empty());
    EXPECT_NE(SfrDelUDefName("PORT1"), 0u) << "gone from the kernel";
    // Defined last key first, so the rows come back in the saved order.
    ASSERT_EQ(ioLoadProject(&ctx), 0);
    EXPECT_EQ(userRows(), before);
}

// The keys in a row from IOP0 bound the list, whatever "Line" says; a value
// with a token missing or a bad name is skipped.
TEST_F(IoPorts, ReaderTakesConsecutiveKeysAndSkipsMalformedValues) {
    writeFile("[I/O Port]\nLine=9\n"
              "IOP0=GOOD1,w,8,IO,0ff22\n"
              "IOP1=GOOD1TOOLONGNAME,r,8,IO,0ff23\n"
              "IOP2=NOADDR,r,8,IO\n"
              "IOP3=,r,8,IO,0ff24\n"
              "IOP4=BADW,r,12,IO,0ff25\n"
              "IOP5=GOOD2,prw,8,IO,0ff26\n"
              "IOP7=AFTERGAP,r,8,IO,0ff27\n");
    ASSERT_EQ(ioLoadProject(&ctx), 0);
    std::vector<std::string> names;
    for (const Port& p : userRows())
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"GOOD1", "GOOD2"}));
    const std::vector<Port> rows = userRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].access, 0x20);
    EXPECT_EQ(rows[1].perm, 5);
    EXPECT_EQ(rows[1].access, 0x30);
    // "Line" smaller than the keys: only that many.
    ioDeleteUserPorts();
    writeFile("[I/O Port]\nLine=1\nIOP0=ONE,r,8,IO,0ff22\nIOP1=TWO,r,8,IO,0ff23\n");
    ASSERT_EQ(ioLoadProject(&ctx), 0);
    ASSERT_EQ(userRows().size(), 1u);
    EXPECT_EQ(userRows()[0].name, "ONE");
}

TEST(IoPortText, FormsAndTheirParts) {
    struct Case {
        ioPort port;
        const char* text;
    } cases[] = {
        {{"PORT1", 1, 4, 0x10, 1, 0xFF20}, "PORT1,r,8,IO,0ff20"},
        {{"PORT1", 5, 4, 0x10, 1, 0xFF20}, "PORT1,pr,8,IO,0ff20"},
        {{"P", 1, 4, 0x20, 2, 0xFB00}, "P,w,8,MEM,0fb00"},
        {{"W", 1, 8, 0xC0, 1, 0xFF10}, "W,rw,16,IO,0ff10"},
        {{"D", 5, 16, 0x300, 2, 0xFB00}, "D,prw,32,MEM,0fb00"},
        {{"N", 1, 4, 0, 1, 0xFF00}, "N,r,8,IO,0ff00"}, // no bits reads as "r"
    };
    for (const Case& c : cases)
        EXPECT_EQ(ioFormatPort(c.port), c.text);
}

TEST_F(IoPorts, DebuggerResetRemovesThePorts) {
    define("RPORT", 1, 0x01, 4, 0xFF20, 0x30);
    ASSERT_EQ(userRows().size(), 1u);
    EXPECT_EQ(runResetDebugger(1), 0u);
    if (!sfRowsExist()) {
        ASSERT_EQ(sfBuildRows(1), 2);
    }
    EXPECT_TRUE(userRows().empty());
    EXPECT_NE(SfrDelUDefName("RPORT"), 0u);
}

TEST_F(IoPorts, SfrEnvironmentFileBeginsWithThePorts) {
    define("EPORT", 1, 0x01, 4, 0xFF20, 0x30);
    const std::string path = dir + "/s.env";
    ASSERT_EQ(sfSaveEnvFile(HWND(), path.c_str()), 0);
    const std::string text = fileText(path);
    EXPECT_EQ(text.rfind("[I/O Port]\n", 0), 0u) << text;
    EXPECT_NE(text.find("IOP0=EPORT,rw,8,IO,0ff20"), std::string::npos) << text;
    EXPECT_NE(text.find("[Sfr]"), std::string::npos);

    // Opened again: the ports defined since are gone, the file's are back.
    ASSERT_EQ(SfrDelUDefName("EPORT"), 0u);
    ASSERT_EQ(sfPortChanged("EPORT", SF_PORT_DELETED), 2);
    define("LATER", 1, 0x01, 4, 0xFF21, 0x30);
    ASSERT_EQ(sfOpenEnvFile(HWND(), path.c_str()), 0);
    const std::vector<Port> rows = userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "EPORT");
    EXPECT_EQ(rows[0].address, 0xFF20u);
    EXPECT_NE(SfrDelUDefName("LATER"), 0u) << "removed from the kernel";
    EXPECT_EQ(SfrDelUDefName("EPORT"), 0u);
}

// The dialog driven from inside its modal loop: ACT on it, then the
// button END (OK or Cancel).
void runDialog(const char* name, std::function<void(HWND)> act, int end = IDOK) {
    onNextModal([act, end](HWND d) {
        act(d);
        ::SendMessageA(d, WM_COMMAND, WPARAM(end), 0);
    });
    EXPECT_EQ(ioRunAddPortDlg(HWND(), name), -1);
}

std::string itemText(HWND d, int id) {
    char t[600] = {};
    GetDlgItemTextA(d, id, t, sizeof t);
    return t;
}
void field(HWND d, int id, const char* text) {
    SetDlgItemTextA(d, id, text);
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), LPARAM(GetDlgItem(d, id).v));
}
void press(HWND d, int id) {
    ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(d, id).v));
}
void tick(HWND d, int id, bool on) {
    CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED);
    press(d, id);
}
std::vector<std::string> entries(HWND d) {
    std::vector<std::string> out;
    const int n = int(SendDlgItemMessageA(d, IDC_IOP_LIST, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char t[64] = {};
        SendDlgItemMessageA(d, IDC_IOP_LIST, LB_GETTEXT, WPARAM(i), LPARAM(t));
        out.push_back(t);
    }
    return out;
}
// NAME at ADDRESS with the Byte or Word button, then Add.
void add(HWND d, const char* name, const char* address, bool word = false) {
    field(d, IDC_IOP_NAME, name);
    field(d, IDC_IOP_ADDR, address);
    CheckDlgButton(d, IDC_IOP_BYTE, word ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(d, IDC_IOP_WORD, word ? BST_CHECKED : BST_UNCHECKED);
    press(d, IDC_IOP_ADD);
}
bool hasCode(const mvxtest::BoxScript& box, const char* code) {
    for (const auto& s : box.shown()) {
        std::string t = s.text;
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
        if (t.find(code) != std::string::npos) return true;
    }
    return false;
}

// A port defined in the dialog is an SFR window row reading the chip's byte.
TEST_F(IoPorts, DialogPortReadsTheChipsByte) {
    guitest::GuiSession& s = guitest::session();
    // At the address of the chip's P0, whose byte the board keeps.
    ASSERT_TRUE(s.board("poke ff00 5a"));
    runDialog("UPORT", [](HWND d) {
        EXPECT_EQ(itemText(d, IDC_IOP_NAME), "UPORT");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_IOP_ADD)));
        field(d, IDC_IOP_ADDR, "0ff00");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_IOP_ADD)));
        tick(d, IDC_IOP_READONLY, true);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_IOP_WRITEONLY)));
        press(d, IDC_IOP_ADD);
        EXPECT_EQ(entries(d), std::vector<std::string>{"UPORT"});
    });
    const std::vector<Port> rows = userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Port{"UPORT", 1, 4, 0x10, SF_SRC_IOPORT, 0xFF00}));
    uint32_t v = 0;
    ASSERT_EQ(sfReadWhole("UPORT", &v, SF_READ_NORMAL), 0u);
    EXPECT_EQ(v, 0x5Au);
    ASSERT_TRUE(s.board("poke ff00 00"));
}

// The first address of target memory in the map, 0 when there is none.
uint32_t targetMemory() {
    MapEntry e{};
    for (uint16_t n = 1; CfgGetMap(n, &e) == 0; ++n)
        if (e.memClass & 0x10) return e.first;
    return 0;
}

// The field check's refusals leave the list as it was; the accepted forms.
TEST_F(IoPorts, DialogFieldCheck) {
    mvxtest::BoxScript box;
    for (int i = 0; i < 3; ++i)
        box.answer(IDOK);
    runDialog(nullptr, [&](HWND d) {
        add(d, "   ", "0ff20");
        EXPECT_TRUE(hasCode(box, "f900"));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_IOP_NAME));
        // The edit takes 15 characters; more never reach the check.
        field(d, IDC_IOP_NAME, "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(itemText(d, IDC_IOP_NAME).size(), 15u);
        add(d, "WPORT", "", false);
        EXPECT_TRUE(hasCode(box, "a001"));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_IOP_ADDR));
        add(d, "RPORT", "0fb20"); // internal RAM is neither SFR nor target memory
        EXPECT_TRUE(hasCode(box, "f901"));
        EXPECT_EQ(box.shown().size(), 3u);
        EXPECT_TRUE(entries(d).empty());
        add(d, "ABCDEFGHIJKLMNO", "0ff20");
        EXPECT_EQ(entries(d), std::vector<std::string>{"ABCDEFGHIJKLMNO"});
    });
    const std::vector<Port> rows = userRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].source, SF_SRC_IOPORT);
}

// Outside the SFR area: a word port is refused, a byte port is "MEM".
TEST_F(IoPorts, DialogPortsInTargetMemory) {
    const uint32_t target = targetMemory();
    if (!target) GTEST_SKIP() << "the chip's map has no target memory";
    char at[16];
    std::snprintf(at, sizeof at, "0%x", target);
    mvxtest::BoxScript box;
    box.answer(IDOK);
    runDialog(nullptr, [&](HWND d) {
        add(d, "WPORT", at, true);
        EXPECT_TRUE(hasCode(box, "a001"));
        add(d, "MPORT", at);
        EXPECT_EQ(entries(d), std::vector<std::string>{"MPORT"});
    });
    ASSERT_EQ(userRows().size(), 1u);
    EXPECT_EQ(userRows()[0].source, SF_SRC_MEMPORT);
}

// An existing name asks first: Cancel keeps the port, OK replaces it;
// deleting and adding again before OK removes and re-adds it.
TEST_F(IoPorts, DialogReplaceAndDeleteBeforeOk) {
    define("KPORT", 1, 0x01, 4, 0xFF20, 0x30);
    {
        mvxtest::BoxScript box;
        box.answer(IDCANCEL);
        runDialog(nullptr, [&](HWND d) {
            EXPECT_EQ(itemText(d, IDC_IOP_NAME), "KPORT");
            add(d, "KPORT", "0ff21");
            EXPECT_TRUE(hasCode(box, "f905"));
        });
        ASSERT_EQ(userRows().size(), 1u);
        EXPECT_EQ(userRows()[0].address, 0xFF20u);
    }
    runDialog(nullptr, [&](HWND d) {
        SendDlgItemMessageA(d, IDC_IOP_LIST, LB_SETCURSEL, 0, 0);
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_IOP_LIST, LBN_SELCHANGE),
                       LPARAM(GetDlgItem(d, IDC_IOP_LIST).v));
        EXPECT_EQ(itemText(d, IDC_IOP_ADDR), "0ff20");
        press(d, IDC_IOP_DELETE);
        EXPECT_TRUE(entries(d).empty());
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_IOP_DELETE)));
        add(d, "KPORT", "0ff22"); // no question for a port marked for removal
        EXPECT_EQ(entries(d), std::vector<std::string>{"KPORT"});
    });
    ASSERT_EQ(userRows().size(), 1u);
    EXPECT_EQ(userRows()[0].address, 0xFF22u) << "removed and added again";
    // Cancel: nothing reaches the kernel.
    runDialog(nullptr, [&](HWND d) { add(d, "LATER", "0ff23"); }, IDCANCEL);
    EXPECT_EQ(userRows().size(), 1u);
}

} // namespace
