// The emulator's target options over the pod driver and hwsim's ORBPOD with
// df0520 and its variants: the Flash Option dialog and section, the Mask
// Option dialog and section, the Pseudo Emulation dialog and its placement.
// Each test names the board it needs; CTest runs each in a process of its
// own, and a run of the whole program skips the tests of another board.
#include "flashopt.h"
#include "maskopt.h"
#include "prj_test_util.h"
#include "prjfile.h"
#include "pseudoemu.h"
#include "res/tgtopt_ids.h"

#include "app/dlgbase.h"
#include "app/globals.h"
#include "res/shell_ids.h"
#include "../../options/tests/modal_act.h"

#include <guisession.h>
#include <guitest.h>
#include <hwsimtest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using guitest::GuiSession;
using guitest::SessionOptions;

SessionOptions emulator(const char* variant) {
    SessionOptions o;
    o.orbpod = true;
    o.chip = "df0520";
    if (variant) o.devices = std::string(MVX_DEVICE_DIR) + "/variants/" + variant;
    return o;
}

bool same(const SessionOptions& a, const SessionOptions& b) {
    return a.orbpod == b.orbpod && a.chip == b.chip && a.devices == b.devices;
}

// The session on the board O names; null when this process holds another.
GuiSession* sessionOn(const SessionOptions& o) {
    GuiSession& s = guitest::session(o);
    return same(s.options(), o) ? &s : nullptr;
}

#define NEED_BOARD(opts)                                                                           \
    GuiSession* sess = sessionOn(opts);                                                            \
    if (!sess) GTEST_SKIP() << "the process holds a session on another board";                     \
    ASSERT_TRUE(sess->ready()) << sess->why()

// A word of the emulator's memory as the board holds it.
uint32_t boardWord(GuiSession& s, uint32_t address) {
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "word %x", address);
    std::string out;
    if (!s.board(cmd, &out)) return 0xDEADBEEF;
    return uint32_t(std::strtoul(out.c_str(), nullptr, 16));
}

// The self-programming monitor bytes: the mode byte (bit 2 the FLMD0
// flag), the control byte (security, inverted) and the error bytes, one a word.
constexpr uint32_t kSpCtl = 0xE2548, kSpMode = 0xE254C, kSpBytes = 0xE2554;

// A control's notification CODE to its dialog, as the control sends it.
void notify(HWND d, int id, int code) {
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(d, id).v));
}
void tick(HWND d, int id, bool on) {
    CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED);
    notify(d, id, BN_CLICKED);
}
bool on(HWND d, int id) {
    return IsWindowEnabled(GetDlgItem(d, id)) != 0;
}
std::string text(HWND d, int id) {
    char t[300] = {};
    GetDlgItemTextA(d, id, t, sizeof t);
    return t;
}

// ACT on the modal window titled CAPTION once its loop runs (a box shown
// before it is passed by).
void onModal(const std::string& caption, const std::function<void(HWND)>& act) {
    onNextModal([caption, act](HWND w) {
        char t[64] = {};
        GetWindowTextA(w, t, sizeof t);
        if (caption == t)
            act(w);
        else
            onModal(caption, act);
    });
}

void openFlash(const std::function<void(HWND)>& act) {
    onModal("Flash Option", act);
    guitest::session().chooseMenu(ID_OPT_FLASH);
}

// Emulation and advanced settings on, an FLMD0 error, the error words
// and the security flags given.
flashOptRecord advancedRecord(uint32_t e1, uint32_t e2, uint32_t e3, uint32_t security) {
    flashOptRecord r{};
    r.flags = 1;
    r.advanced = 1;
    r.flmd0 = 0;
    r.errors1 = e1;
    r.errors2 = e2;
    r.errors3 = e3;
    r.security = security;
    return r;
}

flashOptRecord target() {
    flashOptRecord r{};
    EXPECT_EQ(flashReadTarget(&r), 0);
    return r;
}

// Whether Option > Flash Option... shows enabled.
bool flashMenuEnabled() {
    const HWND main = guitest::session().main();
    if (!mvxtest::openMenu(main, 3)) return false;
    const bool on = mvxtest::shownMenuItem(main, ID_OPT_FLASH).enabled;
    mvxtest::closeMenus();
    return on;
}

// ---- Flash Option ----

TEST(FlashOption, SessionStartWroteTheClearedRecord) {
    NEED_BOARD(emulator("fsp3"));
    const flashOptRecord r = target();
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.flmd0, 1u);
    EXPECT_EQ(r.errors1 | r.errors2 | r.errors3 | r.security | r.advanced, 0u);
    EXPECT_EQ(r.spec, uint32_t(FLASH_SPEC_A));
    EXPECT_EQ(boardWord(*sess, kSpMode) & 4, 4u) << "the FLMD0 flag";
    EXPECT_EQ(boardWord(*sess, kSpCtl) & 0xFF, 0xFFu);
}

TEST(FlashOption, WordWriteCodeTypedGoesToTheTargetAndShowsAsTextNextTime) {
    NEED_BOARD(emulator("fsp3"));
    ASSERT_EQ(flashWriteCleared(), 0);
    bool advancedOff = false;
    int wordWriteCodes = 0;
    openFlash([&](HWND d) {
        advancedOff = !on(d, IDC_FO_ADVANCED) && !on(d, IDC_FO_WORDWRITE);
        wordWriteCodes = int(SendDlgItemMessageA(d, IDC_FO_WORDWRITE_CODE, CB_GETCOUNT, 0, 0));
        tick(d, IDC_FO_ENABLE, true);
        tick(d, IDC_FO_ADVANCED, true);
        tick(d, IDC_FO_WORDWRITE, true);
        SetDlgItemTextA(d, IDC_FO_WORDWRITE_CODE, "22");
        tick(d, IDC_FO_PROGRAM, true);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(advancedOff);
    EXPECT_EQ(wordWriteCodes, 3);
    const flashOptRecord r = target();
    EXPECT_EQ(r.flags, 1u);
    EXPECT_EQ(r.errors1, 0x22u << 16);
    EXPECT_EQ(r.security, 4u);
    EXPECT_EQ(r.advanced, 1u);
    EXPECT_EQ(boardWord(*sess, kSpBytes + 4 * 2), 0x22u);
    EXPECT_EQ(boardWord(*sess, kSpCtl) & 0xFF, 0xFFu ^ 4);
    std::string shown;
    bool ticked = false, comboOn = false;
    openFlash([&](HWND d) {
        shown = text(d, IDC_FO_WORDWRITE_CODE);
        ticked = IsDlgButtonChecked(d, IDC_FO_WORDWRITE) == BST_CHECKED;
        comboOn = on(d, IDC_FO_WORDWRITE_CODE);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shown, "0x22");
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(comboOn);
}

// 0 and codes above 255 are refused with F006; the target keeps its record.
TEST(FlashOption, IllegalCodesAreRefusedAndNothingIsWritten) {
    NEED_BOARD(emulator("fsp3"));
    ASSERT_EQ(flashWriteCleared(), 0);
    for (const char* code : {"0", "100", "0x1A1", "zz"}) {
        SCOPED_TRACE(code);
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        bool stayed = false;
        openFlash([&](HWND d) {
            tick(d, IDC_FO_ENABLE, true);
            tick(d, IDC_FO_ADVANCED, true);
            tick(d, IDC_FO_BLOCKERASE, true);
            SetDlgItemTextA(d, IDC_FO_BLOCKERASE_CODE, code);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            stayed = IsWindow(d) && IsWindowVisible(d);
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_TRUE(stayed);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("Illegal number"), std::string::npos)
            << boxes.shown()[0].text;
        const flashOptRecord r = target();
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.errors1, 0u);
    }
}

// The emulation needs the chip's own ROM size: with less the driver refuses
// the write, the error is shown and the dialog stays open.
TEST(FlashOption, RefusedWriteIsShownAndTheDialogStays) {
    NEED_BOARD(emulator("fsp3"));
    ASSERT_EQ(flashWriteCleared(), 0);
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    ASSERT_EQ(CfgGetImem(&rom, &ram, &bank, &xram), 0);
    ASSERT_EQ(CfgSetImem(rom / 2, ram, bank, xram), 0);
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    bool stayed = false;
    openFlash([&](HWND d) {
        tick(d, IDC_FO_ENABLE, true);
        SendMessageA(d, WM_COMMAND, IDOK, 0);
        stayed = IsWindow(d) && IsWindowVisible(d);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(CfgSetImem(rom, ram, bank, xram), 0);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(target().flags, 0u);
}

TEST(FlashOption, UntickedEmulationWritesZerosWithFlmd0One) {
    NEED_BOARD(emulator("fsp3"));
    const flashOptRecord set = advancedRecord(0x1A05, 0, 0x1A000000, 0x13);
    ASSERT_EQ(flashWriteTarget(&set), 0);
    ASSERT_EQ(boardWord(*sess, kSpMode) & 4, 0u);
    openFlash([&](HWND d) {
        tick(d, IDC_FO_ENABLE, false);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    const flashOptRecord r = target();
    EXPECT_EQ(r.flags | r.security | r.errors1 | r.errors2 | r.errors3 | r.advanced, 0u);
    EXPECT_EQ(r.flmd0, 1u);
    EXPECT_EQ(boardWord(*sess, kSpMode) & 4, 4u);
    EXPECT_EQ(boardWord(*sess, kSpBytes), 0u);
    EXPECT_EQ(boardWord(*sess, kSpBytes + 4 * 11), 0u);
}

// Which boxes A (advanced on) opens, by the target's flash macro kind; Disable
// Read never; a combo opened empty takes its first code.
struct RuleCase {
    const char* variant;
    uint32_t spec;
    bool env, eepErase, bootBlock;
    int eraseCodes, envCodes;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.variant;
}

class FlashRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FlashRules, AdvancedOpensTheSpecsBoxes) {
    const RuleCase& c = GetParam();
    NEED_BOARD(emulator(c.variant));
    ASSERT_EQ(flashWriteCleared(), 0);
    EXPECT_TRUE(flashMenuEnabled());
    struct {
        bool env, eepErase, bootBlock, read, flmd0, closedAgain;
        int eraseCodes, envCodes;
        std::string first;
    } got{};
    openFlash([&](HWND d) {
        tick(d, IDC_FO_ENABLE, true);
        tick(d, IDC_FO_ADVANCED, true);
        got.env = on(d, IDC_FO_ENV);
        got.eepErase = on(d, IDC_FO_EEPERASE);
        got.bootBlock = on(d, IDC_FO_BOOTBLOCK);
        got.read = on(d, IDC_FO_READ);
        got.flmd0 = on(d, IDC_FO_FLMD0);
        got.eraseCodes = int(SendDlgItemMessageA(d, IDC_FO_BLOCKERASE_CODE, CB_GETCOUNT, 0, 0));
        got.envCodes = int(SendDlgItemMessageA(d, IDC_FO_ENV_CODE, CB_GETCOUNT, 0, 0));
        tick(d, IDC_FO_BLOCKERASE, true);
        got.first = text(d, IDC_FO_BLOCKERASE_CODE);
        tick(d, IDC_FO_ENABLE, false);
        got.closedAgain = !on(d, IDC_FO_ADVANCED) && !on(d, IDC_FO_BLOCKERASE) &&
                          !on(d, IDC_FO_BLOCKERASE_CODE) && !on(d, IDC_FO_CHIPERASE);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(target().spec, c.spec);
    EXPECT_EQ(got.env, c.env);
    EXPECT_EQ(got.eepErase, c.eepErase);
    EXPECT_EQ(got.bootBlock, c.bootBlock);
    EXPECT_FALSE(got.read);
    EXPECT_TRUE(got.flmd0) << "the board does not force FLMD0";
    EXPECT_EQ(got.eraseCodes, c.eraseCodes);
    EXPECT_EQ(got.envCodes, c.envCodes);
    EXPECT_EQ(got.first, "0x05(Parameter Error)");
    EXPECT_TRUE(got.closedAgain);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, FlashRules,
    ::testing::Values(RuleCase{"fsp3", FLASH_SPEC_A, true, true, false, 2, 1},
                      RuleCase{"fsp4", FLASH_SPEC_B, false, false, true, 4, 0}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return std::string(i.param.variant); });

// A chip whose flash has no self-programming emulation: the menu item is
// greyed; opened all the same, the read fails, the error is shown and the
// dialog stays up as its template has it.
TEST(FlashOption, ReadFailureIsShownAndTheDialogStays) {
    NEED_BOARD(emulator(nullptr));
    EXPECT_FALSE(flashMenuEnabled()) << "the menu item is greyed";
    mvxtest::BoxScript boxes;
    boxes.answer(IDOK);
    bool up = false;
    openFlash([&](HWND d) {
        up = IsWindowVisible(d) && IsDlgButtonChecked(d, IDC_FO_ENABLE) == BST_UNCHECKED;
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(up);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// The section as a project save writes it, read back by a load; a project
// without it switches the emulation off.
TEST(FlashOption, SectionKeepsTheRecordAndItsAbsenceSwitchesTheEmulationOff) {
    NEED_BOARD(emulator("fsp3"));
    const std::string dir = testFolder("fsp");
    ASSERT_FALSE(dir.empty());
    const flashOptRecord set = advancedRecord(0x1B051A, 0x200005, 0x1A1C0000, 0x13);
    ASSERT_EQ(flashWriteTarget(&set), 0);
    const std::string prj = dir + "/fsp.prj";
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 1), 0);
    const std::string pri = fileText(dir + "/fsp.pri");
    for (const char* line : {"[Flash Option]\nSelf Programming=ON\nAdvanced=ON\n",
                             "Flash Macro Service error emulation=0x1b051a\n",
                             "Flash Macro Service error emulation2=0x200005\n",
                             "Flash Macro Service error emulation3=0x1a1c0000\n", "FLMD0=0\n",
                             "BURNER4 security flag settings emulation=0x13\n"})
        EXPECT_NE(pri.find(line), std::string::npos) << line << "\n" << pri;
    // The project load reads it after the sections before it.
    ASSERT_EQ(flashWriteCleared(), 0);
    ASSERT_EQ(prjLoadAll(sess->main(), prj.c_str(), 0), 0);
    flashOptRecord r = target();
    EXPECT_EQ(r.flags, 1u);
    EXPECT_EQ(r.errors1, set.errors1);
    EXPECT_EQ(r.errors2, set.errors2);
    EXPECT_EQ(r.errors3, set.errors3);
    EXPECT_EQ(r.flmd0, 0u);
    EXPECT_EQ(r.security, set.security);
    EXPECT_EQ(r.advanced, 1u);
    // Saved with the emulation off: only the switch is written.
    ASSERT_EQ(flashWriteCleared(), 0);
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 1), 0);
    EXPECT_NE(fileText(dir + "/fsp.pri").find("[Flash Option]\nSelf Programming=OFF\n\n"),
              std::string::npos)
        << fileText(dir + "/fsp.pri");
    // No section at all.
    ASSERT_EQ(flashWriteTarget(&set), 0);
    std::ofstream(dir + "/none.pri") << "[Project.ID]\nVer=200\n";
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/none.pri", dir.c_str());
    ASSERT_EQ(flashLoadProject(&ctx), 0);
    r = target();
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.errors1, 0u);
    EXPECT_EQ(r.flmd0, 1u);
    EXPECT_TRUE(removeFolder(dir));
}

// ---- Mask Option ----

struct MaskState {
    std::string terminal, option;
};
MaskState maskState(int i) {
    char t[40] = {}, o[40] = {};
    EXPECT_EQ(CfgMoGetStatus(i, t, o), 0);
    return {t, o};
}

// Two terminals: each starts on its current option, both choices go out in
// one call in terminal order (P21's voltage, applied last, is the board's).
TEST(MaskOption, ChoicesOfSeveralTerminalsGoOutTogetherInTerminalOrder) {
    NEED_BOARD(emulator("multi"));
    std::vector<std::string> terms, p20, p21;
    int p20Sel = -1, p21Sel = -1;
    auto items = [](HWND d, int id, UINT count, UINT get) {
        std::vector<std::string> out;
        const int n = int(SendDlgItemMessageA(d, id, count, 0, 0));
        for (int i = 0; i < n; ++i) {
            char t[64] = {};
            SendDlgItemMessageA(d, id, get, WPARAM(i), LPARAM(t));
            out.emplace_back(t);
        }
        return out;
    };
    onModal("Mask Option", [&](HWND d) {
        terms = items(d, IDC_MO_TERM, CB_GETCOUNT, CB_GETLBTEXT);
        p20 = items(d, IDC_MO_OPT, LB_GETCOUNT, LB_GETTEXT);
        p20Sel = int(SendDlgItemMessageA(d, IDC_MO_OPT, LB_GETCURSEL, 0, 0));
        SendDlgItemMessageA(d, IDC_MO_OPT, LB_SETCURSEL, 0, 0);
        notify(d, IDC_MO_OPT, LBN_SELCHANGE);
        SendDlgItemMessageA(d, IDC_MO_TERM, CB_SETCURSEL, 1, 0);
        notify(d, IDC_MO_TERM, CBN_SELCHANGE);
        p21 = items(d, IDC_MO_OPT, LB_GETCOUNT, LB_GETTEXT);
        p21Sel = int(SendDlgItemMessageA(d, IDC_MO_OPT, LB_GETCURSEL, 0, 0));
        // P20/2 carries 3.3 V, P21/1 0 V: the last applied is the board's.
        SendDlgItemMessageA(d, IDC_MO_TERM, CB_SETCURSEL, 0, 0);
        notify(d, IDC_MO_TERM, CBN_SELCHANGE);
        SendDlgItemMessageA(d, IDC_MO_OPT, LB_SETCURSEL, 1, 0);
        notify(d, IDC_MO_OPT, LBN_SELCHANGE);
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    sess->chooseMenu(ID_OPT_MASK);
    EXPECT_EQ(terms, (std::vector<std::string>{"P20", "P21"}));
    EXPECT_EQ(p20, (std::vector<std::string>{"P20/1", "P20/2"}));
    EXPECT_EQ(p20Sel, 1) << "P20's default, its second option";
    EXPECT_EQ(p21, (std::vector<std::string>{"P21/1", "P21/2", "P21/3"}));
    EXPECT_EQ(p21Sel, 0);
    EXPECT_EQ(maskState(0).option, "P20/2");
    EXPECT_EQ(maskState(1).option, "P21/1");
    std::string level;
    ASSERT_TRUE(sess->board("level", &level));
    EXPECT_EQ(level, "0") << "P21's, (0 x 256 + 3300) / 6600";
}

// The section by terminal index; a missing option key ends the list there
// (the terminal after it names nothing the kernel knows).
TEST(MaskOption, SectionKeepsTheChoicesAndAGapEndsTheList) {
    NEED_BOARD(emulator("multi"));
    const char* names[] = {"P20", "P21"};
    const char* opts[] = {"P20/1", "P21/3"};
    ASSERT_EQ(CfgMoSetMaskOpts(2, names, opts), 0);
    const std::string dir = testFolder("mask");
    ASSERT_FALSE(dir.empty());
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/m.pri", dir.c_str());
    ASSERT_EQ(maskSaveProject(&ctx), 0);
    EXPECT_EQ(
        fileText(ctx.path),
        "[Mask Option]\nTermName0=P20\nOptionName0=P20/1\nTermName1=P21\nOptionName1=P21/3\n");
    std::ofstream(ctx.path) << "[Mask Option]\nTermName0=P20\nOptionName0=P20/2\nTermName1=P21\n"
                               "OptionName1=P21/2\nTermName2=P99\nTermName3=P98\nOptionName3=X\n";
    EXPECT_EQ(maskLoadProject(&ctx), 0);
    EXPECT_EQ(maskState(0).option, "P20/2");
    EXPECT_EQ(maskState(1).option, "P21/2");
    std::ofstream(ctx.path) << "[Mask Option]\nTermName0=P99\nOptionName0=X\n";
    EXPECT_EQ(maskLoadProject(&ctx), -1) << "an unknown terminal";
    EXPECT_TRUE(removeFolder(dir));
}

// On the adapter the section is neither written nor read.
TEST(MaskOption, AdapterNeitherWritesNorReadsTheSection) {
    NEED_BOARD(SessionOptions{});
    const std::string dir = testFolder("mask");
    ASSERT_FALSE(dir.empty());
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/m.pri", dir.c_str());
    std::ofstream(ctx.path) << "[Mask Option]\nTermName0=P99\nOptionName0=X\n";
    EXPECT_EQ(maskLoadProject(&ctx), 0) << "read and sent";
    std::ofstream(ctx.path, std::ios::trunc).flush();
    EXPECT_EQ(maskSaveProject(&ctx), 0);
    EXPECT_EQ(fileText(ctx.path), "");
    // Nor does the flash section take part.
    EXPECT_EQ(flashSaveProject(&ctx), 0);
    EXPECT_EQ(fileText(ctx.path), "");
    EXPECT_TRUE(removeFolder(dir));
}

// ---- Pseudo Emulation ----

struct ButtonState {
    std::string text;
    bool enabled;
};
std::vector<ButtonState> buttons(HWND d) {
    std::vector<ButtonState> out;
    for (int id = IDC_PE_CMD1; id <= IDC_PE_CMD5; ++id)
        out.push_back({text(d, id), on(d, id)});
    return out;
}

void closePem() {
    if (HWND w = pemGetDialogWnd()) SendMessageA(w, WM_COMMAND, IDC_PE_CLOSE, 0);
    mvxtest::pumpUntil([] { return !pemGetDialogWnd(); });
}

struct PemCase {
    const char* variant;
    std::vector<std::string> commands; // of the enabled buttons
};

void PrintTo(const PemCase& c, std::ostream* os) {
    *os << (c.variant ? c.variant : "df0520");
}

class PseudoEmu : public ::testing::TestWithParam<PemCase> {};

TEST_P(PseudoEmu, ButtonsShowTheTerminalsCommands) {
    const PemCase& c = GetParam();
    NEED_BOARD(emulator(c.variant));
    sess->chooseMenu(ID_RUN_PSEUDOEMU);
    const HWND d = pemGetDialogWnd();
    ASSERT_TRUE(d);
    EXPECT_EQ(dlgGetOpenDialog(PEM_DLG_NUMBER), CWnd::FromHandlePermanent(d));
    const std::vector<ButtonState> b = buttons(d);
    for (size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(i);
        const bool has = i < c.commands.size();
        EXPECT_EQ(b[i].text, has ? c.commands[i] : "");
        EXPECT_EQ(b[i].enabled, has);
    }
    // The menu again raises the same dialog.
    sess->chooseMenu(ID_RUN_PSEUDOEMU);
    EXPECT_EQ(pemGetDialogWnd(), d);
    closePem();
}

INSTANTIATE_TEST_SUITE_P(Chips, PseudoEmu,
                         ::testing::Values(PemCase{nullptr, {"P30/1"}}, PemCase{"fsp4", {}},
                                           PemCase{"multi", {"P30/1", "P31/1", "P32/1"}}),
                         [](const ::testing::TestParamInfo<PemCase>& i) {
                             return std::string(i.param.variant ? i.param.variant : "df0520");
                         });

// A click sends the button's command: P31's sets the board's voltage.
TEST(PseudoEmuClick, SendsTheButtonsCommand) {
    NEED_BOARD(emulator("multi"));
    sess->chooseMenu(ID_RUN_PSEUDOEMU);
    const HWND d = pemGetDialogWnd();
    ASSERT_TRUE(d);
    const char* p21[] = {"P21"};
    const char* p21v[] = {"P21/1"};
    ASSERT_EQ(CfgMoSetMaskOpts(1, p21, p21v), 0);
    std::string level;
    ASSERT_TRUE(sess->board("level", &level));
    ASSERT_EQ(level, "0");
    notify(d, IDC_PE_CMD2, BN_CLICKED);
    ASSERT_TRUE(sess->board("level", &level));
    EXPECT_EQ(level, "1") << "P31/1's 1.8 V";
    closePem();
}

// Close keeps the place, Enter does not; a project saved with the dialog
// open reopens it there, one saved with it closed keeps it closed.
TEST(PseudoEmuClick, PlacementFollowsCloseAndTheProject) {
    NEED_BOARD(emulator(nullptr));
    auto openAt = [&](int x, int y) {
        sess->chooseMenu(ID_RUN_PSEUDOEMU);
        const HWND d = pemGetDialogWnd();
        SetWindowPos(d, HWND{}, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return d;
    };
    auto placed = [] {
        RECT r{};
        int16_t s = 0;
        guiGetDlgRect(PEM_PLACEMENT, &r, &s);
        return std::make_pair(int(r.left), int(r.top));
    };
    openAt(140, 90);
    closePem();
    EXPECT_EQ(placed(), std::make_pair(140, 90));
    const HWND d = openAt(300, 200);
    RECT r{};
    GetWindowRect(d, &r);
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    mvxtest::pumpUntil([] { return !pemGetDialogWnd(); });
    EXPECT_FALSE(pemGetDialogWnd());
    EXPECT_EQ(placed(), std::make_pair(140, 90)) << "Enter keeps the placement";
    // Saved open at 220, 160; reopened there by the load.
    const std::string dir = testFolder("pem");
    ASSERT_FALSE(dir.empty());
    openAt(220, 160);
    const std::string prj = dir + "/pem.prj";
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 1), 0);
    EXPECT_NE(fileText(dir + "/pem.pri").find("[Pseudo Emulation]\nGeometry="), std::string::npos);
    EXPECT_NE(fileText(dir + "/pem.pri").find("Window=Normal"), std::string::npos);
    SendMessageA(pemGetDialogWnd(), WM_COMMAND, IDOK, 0);
    mvxtest::pumpUntil([] { return !pemGetDialogWnd(); });
    ASSERT_FALSE(pemGetDialogWnd());
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s/pem.pri", dir.c_str());
    EXPECT_EQ(prjLoadAll(sess->main(), prj.c_str(), 0), 0);
    const HWND again = pemGetDialogWnd();
    ASSERT_TRUE(again);
    GetWindowRect(again, &r);
    EXPECT_EQ(r.left, 220);
    EXPECT_EQ(r.top, 160);
    closePem();
    // Saved closed: the load leaves it closed.
    ASSERT_EQ(prjSaveAll(sess->main(), prj.c_str(), 1), 0);
    EXPECT_NE(fileText(dir + "/pem.pri").find("[Pseudo Emulation]\nGeometry="), std::string::npos);
    EXPECT_EQ(pemLoadProject(&ctx), 0);
    EXPECT_FALSE(pemGetDialogWnd());
    EXPECT_TRUE(removeFolder(dir));
}

} // namespace
