// The local variable rows over demo0103 on a private hwsim (TAPSTICK2,
// df0103): the locals of the function the chip stopped in, and the
// kernel's codes and entries that the list builder skips, ends on or marks.
#include "lv_list.h"
#include "sk_walk.h"
#include "va_eval.h"
#include "va_rows.h"

#include "app/frame.h"
#include "res/shell_ids.h"
#include "session/run.h"
#include "util/nodelist.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string text;
    uint16_t attr;
    int level;
};

std::vector<Row> rowsOf(vaTreeKind kind) {
    std::vector<Row> out;
    for (HGLOBAL n = *vaTreeHead(kind); n; n = gmlNext(n)) {
        vaLockedRow l(n);
        if (l.d) out.push_back({l.d->rec.text, l.d->rec.attr, int(gmlGetLevel(n))});
    }
    return out;
}

class LvList : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        sess = guitest::sessionWithDemo(&why);
        ASSERT_TRUE(sess) << why;
    }
    void TearDown() override {
        lvSetRetLocalProc(nullptr);
        lvClearAll();
    }
    // Stopped at ADDRESS, run to from a CPU reset.
    void stopAt(uint32_t address) {
        sess->chooseMenu(ID_RUN_CPURESET);
        ASSERT_TRUE(sess->runTo(address));
    }
    guitest::GuiSession* sess = nullptr;
};

TEST_F(LvList, TheStoppedFunctionsLocalsWithTheirAddresses) {
    stopAt(0x0044);
    ASSERT_EQ(lvBuildList(HWND()), 3);
    const std::vector<Row> rows = rowsOf(VA_TREE_LOCAL);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "a");
    EXPECT_EQ(rows[1].text, "b");
    EXPECT_EQ(rows[2].text, "r");
    vaLockedRow r(gmlLast(*vaTreeHead(VA_TREE_LOCAL)));
    ASSERT_TRUE(r.d);
    EXPECT_EQ(vaKind(&r.d->rec), VA_KIND_VAR);
    EXPECT_TRUE(vaIsValid(&r.d->rec));
    EXPECT_EQ(r.d->rec.format, 16);
    EXPECT_STREQ(r.d->rec.var.scopeFile, "util.c");
    EXPECT_EQ(r.d->rec.var.scopeLine, 9);
    EXPECT_FALSE(r.d->rec.attr & VA_AT_TOP) << "a local is no user entry";
    uint32_t fp = 0;
    ASSERT_EQ(SymGetVfp(0, 0, &fp), 0);
    EXPECT_EQ(r.d->rec.address, uint32_t(fp - 2));

    // main's locals from main; a reset of all window data empties them.
    stopAt(0x0018);
    ASSERT_EQ(lvBuildList(HWND()), 3) << std::hex << frmCore()->GetStopPcRaw();
    EXPECT_EQ(rowsOf(VA_TREE_LOCAL)[0].text, "i") << std::hex << frmCore()->GetStopPcRaw();
    lvClearAll();
    EXPECT_EQ(*vaTreeHead(VA_TREE_LOCAL), HGLOBAL{});
}

// The listing as a test scripts it: names with type words, or codes.
struct Entry {
    const char* name;
    uint32_t type;
    uint32_t rc;
};
const Entry* g_script = nullptr;

uint32_t scripted(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                  char* tag, uint16_t* dims) {
    const Entry& e = *g_script;
    if (e.rc == 0xB005) return e.rc;
    ++g_script;
    if (e.rc) return e.rc;
    std::strcpy(name, e.name);
    *value = 0xFE00;
    *type = e.type;
    *sclass = 1;
    *size = 2;
    std::strcpy(tag, "-");
    std::memset(dims, 0, 8);
    return 0;
}

TEST_F(LvList, KernelCodesDuplicatesAndDerivations) {
    stopAt(0x0044);
    // Bits 16-17 of the type word: 3 array, 1 pointer, 2 function, 0 none.
    const Entry script[] = {
        {"arr", (3u << 16) | 4, 0},
        {"ptr", (1u << 16) | 2, 0},
        {"fn", (2u << 16) | 4, 0},
        {"n", 4, 0},
        {"", 0, 0xB02F},
        {"arr", (3u << 16) | 4, 0},
        {"late", 4, 0},
        {"", 0, 0xB02B},
        {"never", 4, 0},
        {"", 0, 0xB005},
    };
    g_script = script;
    lvSetRetLocalProc(scripted);
    EXPECT_EQ(lvBuildList(HWND()), 6);
    const std::vector<Row> rows = rowsOf(VA_TREE_LOCAL);
    ASSERT_EQ(rows.size(), 6u);
    const std::pair<const char*, uint16_t> want[] = {{"arr", 0x200}, {"ptr", 0x100}, {"fn", 0x400},
                                                     {"n", 0},       {"late", 0},    {"", 0x8000}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, want[i].first) << i;
        EXPECT_EQ(rows[i].attr, want[i].second) << i;
    }

    // Another error ends the list where it stands.
    const Entry broken[] = {{"n", 4, 0}, {"", 0, 0xB020}, {"never", 4, 0}, {"", 0, 0xB005}};
    g_script = broken;
    EXPECT_EQ(lvBuildList(HWND()), 1);
}

TEST_F(LvList, NoLocalsOutsideAFunction) {
    stopAt(0x0044);
    ASSERT_EQ(lvBuildList(HWND()), 3);
    // The PC in the padding between main and add.
    uint16_t id = 0;
    uint32_t pc = 0x0030;
    ASSERT_EQ(RegGetRegID(-1, "PC", &id), 0);
    ASSERT_EQ(RegSetData(0, 1, &id, &pc), 0);
    frmCore()->SetStopPc(pc);
    frmCore()->SetStopPcRaw(pc);
    EXPECT_EQ(lvBuildList(HWND()), 0);
    EXPECT_EQ(*vaTreeHead(VA_TREE_LOCAL), HGLOBAL{});
}

} // namespace
