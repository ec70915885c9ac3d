// The register list over demo0103 on a private hwsim (TAPSTICK2, df0103):
// the panes and rows the device database gives, names in both namings, bit
// rows, the value blocks read in one call and written back, checked
// against the chip's registers as hwsim holds them.
#include "rg_model.h"

#include "res/shell_ids.h"
#include "session/run.h"
#include "app/frame.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class RgModel : public ::testing::Test {
  protected:
    void SetUp() override {
        s = &guitest::session();
        ASSERT_TRUE(s->ready()) << s->why();
        ASSERT_TRUE(rgListBuilt()) << "built when the session opened";
        if (!downloaded) {
            const uint32_t rc = s->downloadDemo();
            ASSERT_TRUE(rc == 0 || dnlIsAcceptedWarning(rc)) << std::hex << rc;
            downloaded = true;
        }
        s->chooseMenu(ID_RUN_CPURESET);
        rgResetRows();
        rgSetNameMode(1);
        rgSetDisplayedBank(0);
    }
    void TearDown() override { rgAttachBlocks(nullptr, nullptr); }
    // hwsim's register of the CPU's current bank (or pc, sp, psw); while
    // stopped the CPU is in the monitor, so the user's values show while
    // the program runs.
    uint32_t chipReg(const char* name) {
        std::string v;
        return s->board(std::string("cpu reg ") + name, &v) ? uint32_t(std::stoul(v, nullptr, 16))
                                                           : 0xFFFFFFFFu;
    }
    std::vector<std::string> names(int pane) {
        std::vector<std::string> out;
        rgRow r;
        for (int row = 0; rgRowLookup(row, 0, pane, nullptr, &r) == 0; ++row)
            out.push_back(r.name);
        return out;
    }
    // "BR $" written at ADDRESS through the kernel (the driver keeps the
    // code it downloaded).
    static void loopAt(uint32_t address) {
        uint8_t loop[2] = {0xFA, 0xFE};
        ASSERT_EQ(MemSetValueBin(address, 1, 2, loop), 0);
    }
    // Runs "BR $" at 0x0030 and waits until hwsim's PC is there.
    bool runInLoop() {
        loopAt(0x30);
        if (rgWritePc(0x30) != 0) return false;
        s->chooseMenu(ID_RUN_GO);
        return waitChipPc(0x30);
    }
    bool waitChipPc(uint32_t pc) {
        return mvxtest::pumpUntil([&] { return chipReg("pc") == pc; }, 5000);
    }
    bool stop() {
        s->forgetStops();
        s->chooseMenu(ID_RUN_STOP);
        return s->waitAfterStop();
    }
    guitest::GuiSession* s = nullptr;
    static bool downloaded;
};
bool RgModel::downloaded = false;

TEST_F(RgModel, PanesNamesAndBitRowsOfTheDatabase) {
    const rgListHeader& h = rgHeader();
    EXPECT_EQ(h.upperCount, 12);
    EXPECT_EQ(h.lowerCount, 3);
    EXPECT_EQ(h.rowsUpper, 12);
    EXPECT_EQ(h.rowsLower, 3);
    EXPECT_EQ(rgFunctionalIds().size(), 12u);
    EXPECT_EQ(names(0), (std::vector<std::string>{" r0", " r1", " r2", " r3", " r4", " r5", " r6",
                                                  " r7", " rp0", " rp1", " rp2", " rp3"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{" pc", " sp", "+psw"}));
    rgSetNameMode(0);
    EXPECT_EQ(names(0), (std::vector<std::string>{" x", " a", " c", " b", " e", " d", " l", " h",
                                                  " ax", " bc", " de", " hl"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{" pc", " sp", "+psw"}));
    rgRow r;
    EXPECT_EQ(rgRowLookup(12, 0, 0, nullptr, &r), -1);
    EXPECT_EQ(r.id, 0);
    EXPECT_STREQ(r.name, "");

    // Expanding: psw's seven fields, not the hidden rbs; nothing for pc or a bit row.
    EXPECT_EQ(rgToggleRow(1, 0), 0);
    EXPECT_EQ(rgToggleRow(1, 2), 1);
    EXPECT_EQ(rgHeader().rowsLower, 10);
    EXPECT_EQ(names(1), (std::vector<std::string>{" pc", " sp", "-psw", "  ie", "  z", "  rbs1",
                                                  "  ac", "  rbs0", "  isp", "  cy"}));
    ASSERT_EQ(rgRowLookup(9, 0, 1, nullptr, &r), 0);
    EXPECT_EQ(r.bitIndex, 7);
    const rgRowInfo cy = rgGetRowInfo(r);
    EXPECT_EQ(cy.bitWidth, 1);
    EXPECT_EQ(cy.shiftOrExpanded, 0);
    ASSERT_EQ(rgRowLookup(3, 0, 1, nullptr, &r), 0);
    EXPECT_EQ(rgGetRowInfo(r).shiftOrExpanded, 7) << "ie at bit 7";
    EXPECT_EQ(rgToggleRow(1, 4), 0) << "a bit row";
    EXPECT_EQ(rgToggleRow(1, 2), 2);
    EXPECT_EQ(rgHeader().rowsLower, 3);

    // Bank ids: the upper pane carries the bank, the lower pane never.
    ASSERT_EQ(rgRowLookup(1, 2, 0, nullptr, &r), 0);
    EXPECT_EQ(r.id, 17 + 2 * 2048);
    ASSERT_EQ(rgRowLookup(0, 2, 1, nullptr, &r), 0);
    EXPECT_EQ(r.id, 512);
    EXPECT_EQ(rgGetRowInfo(r).width, 16) << "the PC without a bank area";
}

// One RegGetData of all listed registers: banks 1-3 from the RAM poked into
// hwsim (before the reset that fills the driver's cache), PC at the reset
// vector's 0x0010, SP and PSW as the running program has them.
TEST_F(RgModel, ReadAllGivesEveryBankAndTheControlRegisters) {
    ASSERT_TRUE(s->board("poke fee0 0102030405060708112233445566778821222324252627"));
    s->chooseMenu(ID_RUN_CPURESET);
    rgValueBlock read, work;
    rgAttachBlocks(&read, &work);
    ASSERT_EQ(rgReadAllRegs(&read), 0);
    EXPECT_EQ(*read.slot(512), 0x0010u);
    EXPECT_EQ(*read.slot(0, 3), 0x01u);
    EXPECT_EQ(*read.slot(259, 3), 0x0807u);
    EXPECT_EQ(*read.slot(6, 1), 0x27u);
    EXPECT_EQ(*read.slot(0, 2), 0x11u);
    EXPECT_EQ(*read.slot(7, 2), 0x88u);
    EXPECT_EQ(*read.slot(256, 2), 0x2211u);
    EXPECT_EQ(*read.slot(259, 2), 0x8877u);
    EXPECT_EQ(*read.slot(17, 2), 0x22u) << "a functional name finds the same word";
    EXPECT_EQ(read.slot(600), nullptr) << "not listed";
    EXPECT_EQ(read.slot(0, 4), nullptr) << "no bank 4";
    EXPECT_EQ(rgReadPc(nullptr), 0x0010u);
    EXPECT_EQ(rgReadPc(&read), 0x0010u);

    uint32_t v = 0;
    rgRowInfo info;
    rgSetNameMode(0);
    ASSERT_EQ(rgReadRowValue(11, 2, 0, &read, &v, &info), 0);
    EXPECT_EQ(v, 0x8877u) << "hl of bank 2";
    EXPECT_EQ(info.width, 16);

    // The program's own registers, as hwsim has them while it runs, are
    // what a read after the stop gives; while it runs on this on-chip
    // debug adapter nothing is read.
    ASSERT_TRUE(runInLoop());
    const uint32_t sp = chipReg("sp"), psw = chipReg("psw"), x = chipReg("x"),
                   ax = chipReg("ax"), hl = chipReg("hl");
    rgValueBlock running;
    EXPECT_EQ(rgReadAllRegs(&running), 0xF00A);
    EXPECT_EQ(*running.slot(0, 3), 0u);
    ASSERT_TRUE(stop());
    ASSERT_EQ(rgReadAllRegs(&read), 0);
    EXPECT_EQ(*read.slot(512), 0x30u);
    EXPECT_EQ(*read.slot(513), sp);
    EXPECT_EQ(*read.slot(514), psw);
    EXPECT_EQ(*read.slot(0, 0), x);
    EXPECT_EQ(*read.slot(256, 0), ax);
    EXPECT_EQ(*read.slot(263, 0), hl);
    EXPECT_EQ(*read.slot(0, 3), 0x01u);
}

// Typed values: only the changed registers are written, each read back;
// another bank's register lands in that bank, a lower-pane one in its own
// word; the read block follows.
TEST_F(RgModel, WriteChangedWritesOnlyThePendingRegisters) {
    ASSERT_TRUE(s->board("poke fee8 0000000000000000"));
    rgValueBlock read, work;
    rgAttachBlocks(&read, &work);
    rgRefreshValues();
    EXPECT_EQ(rgIsPending(1, 2), 0);
    *work.slot(1, 2) = 0x5A;            // a of bank 2
    *work.slot(514) = *read.slot(514) | 1; // psw's cy
    EXPECT_EQ(rgIsPending(17, 2), 1);
    EXPECT_EQ(rgIsPending(1, 0), 0);
    EXPECT_EQ(rgWriteChangedRegs(&work), 0);
    EXPECT_EQ(s->peek(0xFEE8, 8), "00 5A 00 00 00 00 00 00");
    EXPECT_TRUE(read == work);
    EXPECT_EQ(rgIsPending(1, 2), 0);
    ASSERT_TRUE(runInLoop());
    EXPECT_EQ(chipReg("psw") & 1, 1u);
    ASSERT_TRUE(stop());
}

TEST_F(RgModel, WritePcReachesTheChipAndTheBlocks) {
    rgValueBlock read, work;
    rgAttachBlocks(&read, &work);
    rgRefreshValues();
    loopAt(0x40);
    EXPECT_EQ(rgWritePc(0x0040), 0);
    EXPECT_EQ(*read.slot(512), 0x0040u);
    EXPECT_EQ(*work.slot(512), 0x0040u);
    EXPECT_EQ(rgReadPc(nullptr), 0x0040u);
    s->chooseMenu(ID_RUN_GO);
    EXPECT_TRUE(waitChipPc(0x40)) << "the program runs from there";
    ASSERT_TRUE(stop());
}

TEST_F(RgModel, BanksAndSnapshots) {
    struct {
        int in, stored, rc;
    } cases[] = {{2, 2, 0}, {3, 3, 0}, {7, 3, -1}, {-1, 0, -1}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rgSetDisplayedBank(c.in), c.rc) << c.in;
        EXPECT_EQ(rgGetDisplayedBank(), c.stored) << c.in;
    }
    EXPECT_EQ(rgGetCurrentBank(), 0);
    // A snapshot keeps the rows of its moment.
    ASSERT_TRUE(s->board("poke fee0 99"));
    s->chooseMenu(ID_RUN_CPURESET);
    rgSetDisplayedBank(3);
    std::unique_ptr<rgValueBlock> snap;
    ASSERT_EQ(rgMakeSnapshot(&snap), 0);
    EXPECT_EQ(snap->bank, 3);
    EXPECT_EQ(*snap->slot(0, 3), 0x99u);
    rgToggleRow(1, 2);
    rgRow r;
    EXPECT_EQ(rgRowLookup(3, 0, 1, snap.get(), &r), -1) << "collapsed in the snapshot";
    EXPECT_EQ(rgRowLookup(3, 0, 1, nullptr, &r), 0);
}

} // namespace

#include "rg_frame.h"
#include "rg_view.h"

#include "extopt.h"
#include <das_frame.h>
#include <das_view.h>
#include <mm_frame.h>
#include <mm_view.h>

namespace {

std::vector<std::string> texts(HWND grid) {
    std::vector<std::string> out;
    for (const guitest::PaintedRow& r : guitest::paintedRows(grid))
        out.push_back(r.text);
    return out;
}

// The window as Browse > Register opens it after the download's reset:
// functional names over bank 0, PC at 0x0010 below, PSW expandable; a
// typed value is red until Write in, which writes only it.
TEST_F(RgModel, WindowShowsBanksNamesAndPendingValues) {
    ASSERT_TRUE(s->board("poke fee8 0102030405060708"));
    s->chooseMenu(ID_RUN_CPURESET);
    s->chooseMenu(ID_BROWSE_REGISTER);
    CRgView* v = rgFindView();
    ASSERT_TRUE(v);
    s->chooseMenu(ID_BROWSE_REGISTER);
    EXPECT_EQ(rgFindView(), v) << "no second window";
    const HWND up = v->Grid(IDC_RG_UPNAMES), upv = v->Grid(IDC_RG_UPVALUES);
    const HWND lo = v->Grid(IDC_RG_LONAMES), lov = v->Grid(IDC_RG_LOVALUES);
    const std::vector<std::string> upper = texts(up);
    ASSERT_GE(upper.size(), 4u);
    EXPECT_EQ(upper[0], " x");
    EXPECT_EQ(upper[1], " a");
    EXPECT_EQ(texts(lo), (std::vector<std::string>{" pc", " sp", "+psw"}));
    EXPECT_EQ(texts(lov)[0], "0010");
    char cur[8] = "";
    ::GetWindowTextA(v->Grid(IDC_RG_CURBANK), cur, sizeof cur);
    EXPECT_STREQ(cur, "0");

    // Bank 2 in the edit: its poked values; 7 selects bank 3.
    ::SetWindowTextA(v->Grid(IDC_RG_BANK), "2");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_RG_BANK, EN_UPDATE), 0);
    EXPECT_EQ(rgGetDisplayedBank(), 2);
    EXPECT_EQ(texts(upv)[1], "02");
    ::SetWindowTextA(v->Grid(IDC_RG_BANK), "7");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_RG_BANK, EN_UPDATE), 0);
    char bank[8] = "";
    ::GetWindowTextA(v->Grid(IDC_RG_BANK), bank, sizeof bank);
    EXPECT_STREQ(bank, "3");
    ::SetWindowTextA(v->Grid(IDC_RG_BANK), "2");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_RG_BANK, EN_UPDATE), 0);

    // "FFF" over x of bank 2 is stored as FF, red until written.
    VcRowNote note{0, const_cast<char*>("FFF"), upv};
    ::SendMessageA(v->m_hWnd, VCN_COMMIT, 0, reinterpret_cast<LPARAM>(&note));
    const guitest::PaintedRow x = guitest::paintedRow(upv, 0);
    EXPECT_EQ(x.text, "FF");
    EXPECT_EQ(x.textAt(0), COLORREF(0x0000FF));
    EXPECT_TRUE(v->Pending());
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_EDIT_WRITEIN, 0);
    EXPECT_FALSE(v->Pending());
    EXPECT_EQ(s->peek(0xFEE8, 8), "FF 02 03 04 05 06 07 08");
    EXPECT_EQ(guitest::paintedRow(upv, 0).textAt(0), COLORREF(0));
    EXPECT_EQ(rgGetDisplayedBank(), 2) << "the user's bank stays after Write in";

    // Absolute names: the same values in place.
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_RG_ABSNAME, 0);
    EXPECT_EQ(texts(up)[0], " r0");
    EXPECT_EQ(texts(upv)[0], "FF");
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_RG_FUNCNAME, 0);

    // Enter on +psw expands it; "1" in cy changes only bit 0; Esc drops it.
    VcRowNote psw{2, nullptr, lo};
    ::SendMessageA(v->m_hWnd, VCN_RETURN, 0, reinterpret_cast<LPARAM>(&psw));
    std::vector<std::string> lower = texts(lo);
    ASSERT_EQ(lower.size(), 10u);
    EXPECT_EQ(lower[2], "-psw");
    EXPECT_EQ(lower[9], "  cy");
    VcRowNote pc{0, nullptr, lo};
    ::SendMessageA(v->m_hWnd, VCN_RETURN, 0, reinterpret_cast<LPARAM>(&pc));
    EXPECT_EQ(texts(lo).size(), 10u) << "nothing for pc";
    const uint32_t before = *rgWorkingBlock()->slot(514);
    VcRowNote cy{9, const_cast<char*>("1"), lov};
    ::SendMessageA(v->m_hWnd, VCN_COMMIT, 0, reinterpret_cast<LPARAM>(&cy));
    EXPECT_EQ(*rgWorkingBlock()->slot(514), before | 1);
    ::SendMessageA(v->m_hWnd, VCN_ESCAPE, 0, 0);
    EXPECT_EQ(*rgWorkingBlock()->slot(514), before);
    EXPECT_FALSE(v->Pending());

    // After a stop the upper pane follows the CPU's bank.
    ASSERT_TRUE(runInLoop());
    EXPECT_EQ(texts(upv)[0], "**") << "not read while it runs";
    ASSERT_TRUE(stop());
    EXPECT_EQ(rgGetDisplayedBank(), 0);
    s->grab(rgFindWindow(), "register_window.png");
    ::SendMessageA(rgFindWindow(), WM_CLOSE, 0, 0);
}

// The editable value cell of GRID (its child that is no scroll window).
HWND editOf(HWND grid) {
    for (HWND c = ::GetWindow(grid, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (c != vcGetScrollWnd(grid, true) && c != vcGetScrollWnd(grid, false)) return c;
    return HWND();
}

// Change PC on the disassembly row 0x0018 goes through the PC service:
// hwsim's PC, the ">" of that row and the register window all follow.
TEST_F(RgModel, ChangePcInTheDisassemblyMovesThePcMark) {
    s->chooseMenu(ID_BROWSE_REGISTER);
    ASSERT_TRUE(rgFindView());
    const HWND frame = dasJumpToAddress(0x18, 1);
    ASSERT_TRUE(frame);
    mvxtest::pumpPending();
    CDaView* dv = dasViewOf(frame);
    ASSERT_TRUE(dv);
    uint32_t caret = 0;
    ASSERT_EQ(dv->GetCaretAddress(&caret), 0);
    ASSERT_EQ(caret, 0x18u);
    ::SendMessageA(dv->m_hWnd, WM_COMMAND, ID_RUN_CHANGEPC, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(rgReadPc(nullptr), 0x18u);
    EXPECT_NE(rgShownRows().find(" pc=0018|"), std::string::npos) << rgShownRows();
    std::string at10, at18;
    for (const guitest::PaintedRow& r : guitest::paintedRows(dv->Grid(IDC_DAS_PC))) {
        if (dv->RowToAddress(r.row) == 0x10) at10 = r.text;
        if (dv->RowToAddress(r.row) == 0x18) at18 = r.text;
    }
    EXPECT_EQ(at18, ">");
    EXPECT_NE(at10, ">") << "the mark left the old PC";
    // The program runs from there ("BR $" over the CALL, put back after).
    uint8_t code[2] = {};
    ASSERT_EQ(MemGetValue(0x18, 0x19, 0, code), 0);
    loopAt(0x18);
    s->chooseMenu(ID_RUN_GO);
    EXPECT_TRUE(waitChipPc(0x18));
    ASSERT_TRUE(stop());
    ASSERT_EQ(MemSetValueBin(0x18, 1, 2, code), 0);
    ::SendMessageA(frame, WM_CLOSE, 0, 0);
    ::SendMessageA(rgFindWindow(), WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
}

// Jump > Memory takes the focused value edit's text as the address; with
// the focus elsewhere it beeps and opens nothing.
TEST_F(RgModel, JumpToMemoryFromAValueEdit) {
    s->chooseMenu(ID_BROWSE_REGISTER);
    CRgView* v = rgFindView();
    ASSERT_TRUE(v);
    const HWND upv = v->Grid(IDC_RG_UPVALUES);
    VcCaretCell ax{8, 0, 0}; // " ax", 16 bits
    ::SendMessageA(upv, VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&ax));
    const HWND edit = editOf(upv);
    ASSERT_TRUE(edit);
    for (char c : std::string("FB00"))
        ::SendMessageA(edit, WM_CHAR, WPARAM(uint8_t(c)), 0);
    char text[16] = "";
    ::GetWindowTextA(edit, text, sizeof text);
    ASSERT_STREQ(text, "FB00");
    ::SetFocus(edit);
    const int windows = mmViewCount();
    int beeps = MvxBeepCount();
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_JUMP_MEMORY, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(MvxBeepCount(), beeps);
    ASSERT_EQ(mmViewCount(), windows + 1);
    EXPECT_EQ(mmShownCaretRow().substr(0, 12), "Memory|FB00|") << mmShownCaretRow();

    ::SetFocus(v->Grid(IDC_RG_BANK));
    beeps = MvxBeepCount();
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_JUMP_MEMORY, 0);
    mvxtest::pumpPending();
    EXPECT_EQ(MvxBeepCount(), beeps + 1);
    EXPECT_EQ(mmViewCount(), windows + 1);
    while (mmViewCount()) ::SendMessageA(mmViewAt(0)->GetFrame()->m_hWnd, WM_CLOSE, 0, 0);
    ::SendMessageA(rgFindWindow(), WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
}

// On the adapter "DMM..." follows the extended-function option, at the
// window's start and when the option changes.
TEST_F(RgModel, DmmButtonFollowsTheAdapterExtendedFunction) {
    const int was = optGetAdapterExtFunc();
    optSetAdapterExtFunc(0);
    s->chooseMenu(ID_BROWSE_REGISTER);
    CRgView* v = rgFindView();
    ASSERT_TRUE(v);
    const HWND dmm = v->Grid(IDC_RG_DMM);
    ASSERT_TRUE(dmm);
    EXPECT_FALSE(::IsWindowEnabled(dmm));
    optSetAdapterExtFunc(1);
    frmBroadcast(WM_FR_EXTOPTCHANGED, 0, 0);
    mvxtest::pumpPending();
    EXPECT_TRUE(::IsWindowEnabled(dmm));
    ::SendMessageA(rgFindWindow(), WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    s->chooseMenu(ID_BROWSE_REGISTER);
    ASSERT_TRUE(rgFindView());
    EXPECT_TRUE(::IsWindowEnabled(rgFindView()->Grid(IDC_RG_DMM))) << "a new window starts enabled";
    optSetAdapterExtFunc(0);
    frmBroadcast(WM_FR_EXTOPTCHANGED, 0, 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(::IsWindowEnabled(rgFindView()->Grid(IDC_RG_DMM)));
    optSetAdapterExtFunc(was);
    ::SendMessageA(rgFindWindow(), WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
}

} // namespace

#include "rg_project.h"
#include "util/envstore.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string tempFile(const char* name) {
    const char* t = std::getenv("TMPDIR");
    std::string d = std::string(t && *t ? t : "/tmp") + "/rgXXXXXX";
    return mkdtemp(d.data()) ? d + "/" + name : std::string();
}
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void replaceLine(const std::string& path, const std::string& from, const std::string& to) {
    std::string t = slurp(path);
    const size_t at = t.find(from);
    if (at != std::string::npos) t.replace(at, from.size(), to);
    std::ofstream(path) << t;
}

// The "Register" section: the settings, then a key per register by its
// absolute name; loaded with Pickup=ON a register without bit 1 is hidden;
// a Boundary below 2 becomes half the saved height less 25.
TEST_F(RgModel, ProjectSectionSavesAndRestoresRows) {
    const std::string path = tempFile("rg.prj");
    ASSERT_FALSE(path.empty());
    std::ofstream(path) << "";
    rgSetDisplayedBank(2);
    rgToggleRow(1, 2);
    rgSetNameMode(0);
    envStore store{};
    envOpenProjectStore(&store, path.c_str());
    ASSERT_EQ(rgSaveSection(&store), 0);
    const std::string text = slurp(path);
    for (const char* line : {"[Register]", "Mode=Hex", "Boundary=", "Pickup=OFF", "Name=Functional",
                             "Register Bank=2", "R0=3", "RP3=3", "PC=3", "PSW=7"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("\nX="), std::string::npos) << "keys by absolute name";
    EXPECT_EQ(rgGetNameMode(), 0) << "the naming is back";

    replaceLine(path, "Pickup=OFF", "Pickup=ON");
    replaceLine(path, "R0=3", "R0=1");
    replaceLine(path, "PSW=7", "PSW=3");
    std::string geometry = text.substr(text.find("Geometry="));
    geometry = geometry.substr(0, geometry.find('\n'));
    replaceLine(path, geometry, "Geometry=10, 10, 250, 225");
    std::string boundary = text.substr(text.find("Boundary="));
    boundary = boundary.substr(0, boundary.find('\n'));
    replaceLine(path, boundary, "Boundary=1");
    replaceLine(path, "Window=Hide", "Window=Normal");
    rgResetRows();
    rgSetDisplayedBank(0);
    envStore in{};
    envOpenProjectStore(&in, path.c_str());
    EXPECT_EQ(rgLoadSection(&in), 0);
    EXPECT_EQ(rgGetDisplayedBank(), 2);
    EXPECT_EQ(rgHeader().rowsUpper, 11) << "r0 hidden";
    EXPECT_EQ(rgHeader().rowsLower, 3) << "psw collapsed";
    EXPECT_EQ(rgGetUpperHeight(), 100) << "(225 - 25) / 2";
    EXPECT_EQ(names(0).front(), " a");
    // With Pickup=OFF every register shows again.
    replaceLine(path, "Pickup=ON", "Pickup=OFF");
    envStore again{};
    envOpenProjectStore(&again, path.c_str());
    EXPECT_EQ(rgLoadSection(&again), 0);
    EXPECT_EQ(rgHeader().rowsUpper, 12);
    if (HWND w = rgFindWindow()) ::SendMessageA(w, WM_CLOSE, 0, 0);
    rgSettings()[RG_W_FLAGS] = 0;
}

// File > Save As: the lower pane's lines with bank 0, then each bank.
TEST_F(RgModel, RegisterFileListsTheLowerPaneThenEachBank) {
    ASSERT_TRUE(s->board("poke fee0 4142434445464748"));
    s->chooseMenu(ID_RUN_CPURESET);
    rgSetNameMode(1);
    const std::string path = tempFile("regs.rgw");
    ASSERT_EQ(rgSaveViewFile(nullptr, path.c_str()), 0);
    const std::string text = slurp(path);
    EXPECT_EQ(text.rfind("[Register]\nRegister Bank=0\nPC=3,00000010\nSP=3,", 0), 0u) << text;
    for (const char* line : {"\nPSW=3,", "\nBank=0\nR0=3,", "\nBank=3\nR0=3,00000041\nR1=3,00000042",
                             "\nRP3=3,00004847\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(rgSaveViewFile(nullptr, "/nonexistent/dir/x.rgw"), 0);
}

} // namespace
