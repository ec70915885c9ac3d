// User I/O ports over the session fixture's chip on hwsim's TAPSTICK2: the
// "I/O Port" section written from the SFR window's rows and read back into
// the kernel, the SFR environment file, and the debugger reset.
#include "ioport.h"
#include "prj_test_util.h"

#include "session/run.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <sf_list.h>
#include <sf_project.h>

#include <gtest/gtest.h>

#include <cstdio>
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
}

} // namespace
