// The Symbol To Address and DMM dialogs and the mask option hooks over the
// session with demo0103 on a private hwsim (TAPSTICK2, df0103).
#include "dmm_dlg.h"
#include "mm_test_windows.h"
#include "mo_hooks.h"
#include "sym_dlg.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/wndreset.h"
#include "res/shell_ids.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using mvxtest::BoxScript;

std::string itemText(HWND dlg, int id) {
    char b[600] = "";
    ::GetDlgItemTextA(dlg, id, b, sizeof b);
    return b;
}

void press(HWND dlg, int id) {
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id).v));
    mvxtest::pumpPending();
}

void setText(HWND dlg, int id, const std::string& text) {
    ::SetDlgItemTextA(dlg, id, text.c_str());
}

class CodeDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        s = guitest::sessionWithDemo(&why);
        ASSERT_TRUE(s) << why;
        s->chooseMenu(ID_RUN_CPURESET);
        mvxtest::pumpPending();
    }
    void TearDown() override {
        if (CSymToAddrDlg* d = symGetDlg()) d->DestroyWindow();
        if (CDmmDlg* d = dmmGetDlg()) d->DestroyWindow();
        mvxtest::pumpPending();
        symHistClear();
        mmtest::closeMemoryWindows();
    }
    HWND openSym(const char* text) {
        symOpenDlg(s->main(), text);
        mvxtest::pumpPending();
        CSymToAddrDlg* d = symGetDlg();
        return d ? d->m_hWnd : HWND{};
    }
    HWND openDmm() {
        s->chooseMenu(12327);
        mvxtest::pumpPending();
        CDmmDlg* d = dmmGetDlg();
        return d ? d->m_hWnd : HWND{};
    }
    guitest::GuiSession* s = nullptr;
};

// "ticks" (0xFC06) opened with the dialog converts at once; each radio
// button shows it again in its radix; an SFR bit shows its byte address, a
// dot and the bit; 0 in Hex has no prefix.
TEST_F(CodeDialogs, SymbolShowsTheValueInFourRadices) {
    const HWND d = openSym("ticks");
    ASSERT_TRUE(d);
    EXPECT_EQ(itemText(d, IDC_SYM_RESULT), "0xfc06");
    const struct {
        int radio;
        const char* text;
    } radices[] = {{IDC_SYM_DEC, "64518"},
                   {IDC_SYM_OCT, "176006"},
                   {IDC_SYM_BIN, "1111110000000110"},
                   {IDC_SYM_HEX, "0xfc06"}};
    for (const auto& r : radices) {
        press(d, r.radio);
        EXPECT_EQ(itemText(d, IDC_SYM_RESULT), r.text) << r.radio;
        EXPECT_EQ(symGetRadix(), r.radio);
    }
    for (const auto& [text, want] :
         {std::pair<const char*, const char*>{"P0.1", "0xff00.1"}, {"0", "0"}}) {
        setText(d, IDC_SYM_TEXT, text);
        ::SetDlgItemTextA(d, IDC_SYM_RESULT, "");
        press(d, IDOK);
        EXPECT_EQ(itemText(d, IDC_SYM_RESULT), want) << text;
    }
    press(d, IDC_SYM_DEC);
    EXPECT_EQ(itemText(d, IDC_SYM_RESULT), "0");
    setText(d, IDC_SYM_TEXT, "P0.1");
    ::SetDlgItemTextA(d, IDC_SYM_RESULT, "");
    press(d, IDOK);
    EXPECT_EQ(itemText(d, IDC_SYM_RESULT), "65280.1");
    // A shown result: OK closes.
    press(d, IDOK);
    EXPECT_FALSE(symGetDlg());
}

// Empty and unknown texts beep and report 0xF004 and 0xF008, showing
// nothing; opening with a text that does not evaluate reports nothing.
TEST_F(CodeDialogs, SymbolReportsMissingAndIllegalTexts) {
    BoxScript boxes;
    const HWND d = openSym("no_such_symbol");
    ASSERT_TRUE(d);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(itemText(d, IDC_SYM_RESULT), "");
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    press(d, IDOK);
    setText(d, IDC_SYM_TEXT, "");
    press(d, IDOK);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[0].text.find("Illegal symbol or expression"), std::string::npos);
    EXPECT_NE(boxes.shown()[1].text.find("Missing parameter"), std::string::npos);
    EXPECT_EQ(symHistCount(), 0);
}

// Seventeen texts: the oldest leaves the combo box and the history; a text
// typed again with other letters moves its entry up with the new radix and
// keeps the old spelling; the "Symbol" section holds the entries.
TEST_F(CodeDialogs, SymbolHistoryKeepsSixteenAndIsSaved) {
    const HWND d = openSym(nullptr);
    ASSERT_TRUE(d);
    for (int i = 0; i < 17; ++i) {
        setText(d, IDC_SYM_TEXT, std::to_string(i));
        ::SetDlgItemTextA(d, IDC_SYM_RESULT, "");
        press(d, IDOK);
    }
    const HWND combo = ::GetDlgItem(d, IDC_SYM_TEXT);
    EXPECT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), SYM_HIST_MAX);
    ASSERT_EQ(symHistCount(), SYM_HIST_MAX);
    EXPECT_EQ(symHistTextAt(0), "16");
    EXPECT_EQ(symHistTextAt(15), "1") << "\"0\" dropped";

    setText(d, IDC_SYM_TEXT, "0ab");
    press(d, IDC_SYM_DEC);
    ::SetDlgItemTextA(d, IDC_SYM_RESULT, "");
    press(d, IDOK);
    setText(d, IDC_SYM_TEXT, "0AB");
    press(d, IDC_SYM_BIN);
    ::SetDlgItemTextA(d, IDC_SYM_RESULT, "");
    press(d, IDOK);
    EXPECT_EQ(itemText(d, IDC_SYM_RESULT), "10101011");
    EXPECT_EQ(symHistTextAt(0), "0ab");
    EXPECT_EQ(symHistRadixAt(0), IDC_SYM_BIN);
    EXPECT_EQ(symHistCount(), SYM_HIST_MAX);

    prjKeyCtx ctx{};
    const std::string dir = mvx_test_temp_dir("symsave");
    ASSERT_FALSE(dir.empty());
    std::snprintf(ctx.path, sizeof ctx.path, "%s/sym.pri", dir.c_str());
    ASSERT_EQ(symSaveProject(&ctx), 0);
    char v[256] = "";
    GetPrivateProfileStringA("Symbol", "Data1", "", v, sizeof v, ctx.path);
    EXPECT_STREQ(v, "0ab , 2");
    GetPrivateProfileStringA("Symbol", "Data16", "", v, sizeof v, ctx.path);
    EXPECT_STREQ(v, "2 , 16");
    GetPrivateProfileStringA("Symbol", "Data17", "", v, sizeof v, ctx.path);
    EXPECT_STREQ(v, "");
    unlink(ctx.path);
}

// The loader splits at the last comma: a text holding a comma keeps it,
// an empty text is skipped, a value without a comma is a Hex entry.
TEST_F(CodeDialogs, SymbolLoadSplitsTheRadixOffSafely) {
    prjKeyCtx ctx{};
    const std::string dir = mvx_test_temp_dir("symload");
    ASSERT_FALSE(dir.empty());
    std::snprintf(ctx.path, sizeof ctx.path, "%s/sym.pri", dir.c_str());
    {
        std::ofstream f(ctx.path);
        f << "[Symbol]\nData1=ticks , 10\nData2=, 8\nData3=table+2,1 , 2\nData4=main\n"
             "Data5=shade ,8\n\nData7=late , 16\n";
    }
    ASSERT_EQ(symLoadProject(&ctx), 0);
    const std::vector<std::pair<std::string, uint16_t>> want = {{"ticks", IDC_SYM_DEC},
                                                                {"table+2,1", IDC_SYM_BIN},
                                                                {"main", IDC_SYM_HEX},
                                                                {"shade", IDC_SYM_OCT}};
    ASSERT_EQ(symHistCount(), int(want.size())) << "the missing Data6 ends the list";
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(symHistTextAt(int(i)), want[i].first);
        EXPECT_EQ(symHistRadixAt(int(i)), want[i].second);
    }
    // Opened without a text: the head entry in its radix; a debugger reset empties it.
    const HWND d = openSym(nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(itemText(d, IDC_SYM_TEXT), "ticks");
    EXPECT_TRUE(mvxtest::shownChecked(::GetDlgItem(d, IDC_SYM_DEC)));
    wndResetModules();
    EXPECT_EQ(symHistCount(), 0);
    EXPECT_EQ(symGetRadix(), IDC_SYM_HEX);
    unlink(ctx.path);
}

// Memory writes in each data size, least significant byte first, with the
// radix suffixes; a bad number keeps the data and reports 0x3005.
TEST_F(CodeDialogs, DmmWritesMemoryInItsDataSize) {
    const HWND d = openDmm();
    ASSERT_TRUE(d);
    EXPECT_TRUE(mvxtest::shownChecked(::GetDlgItem(d, IDC_DMM_MEMORY)));
    const struct {
        int size;
        const char* data;
        const char* bytes;
    } cases[] = {{IDC_DMM_WORD, "1234 5678", "34 12 78 56"},
                 {IDC_DMM_DWORD, "12345", "45 23 01 00"},
                 {IDC_DMM_BYTE, "10t", "0A"},
                 {IDC_DMM_BYTE, "10", "10"}};
    for (const auto& c : cases) {
        ASSERT_EQ(MemSetValueBin(0xFB10, 1, 4, const_cast<char*>("\0\0\0\0")), 0u);
        setText(d, IDC_DMM_ADDR, "0xfb10");
        ::CheckRadioButton(d, IDC_DMM_BYTE, IDC_DMM_DWORD, c.size);
        setText(d, IDC_DMM_DATA, c.data);
        press(d, IDC_DMM_SET);
        EXPECT_EQ(s->peek(0xFB10, int(std::string(c.bytes).size() + 1) / 3), c.bytes) << c.data;
        EXPECT_EQ(itemText(d, IDC_DMM_DATA), "") << "emptied after the write";
    }
    BoxScript boxes;
    boxes.answer(IDOK);
    setText(d, IDC_DMM_DATA, "12G");
    press(d, IDC_DMM_SET);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("3005"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(itemText(d, IDC_DMM_DATA), "12G");
    // Through the adapter Break When Write is checked and cannot be changed.
    EXPECT_TRUE(mvxtest::shownChecked(::GetDlgItem(d, IDC_DMM_BREAK)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDC_DMM_BREAK)));
}

// Register writes: an empty bank takes the current one and shows it, bank
// 4 is refused; a write of HL leaves the stop PC, a write of PC moves it.
TEST_F(CodeDialogs, DmmWritesRegistersAndOnlyThePcMovesTheStopPc) {
    const HWND d = openDmm();
    ASSERT_TRUE(d);
    press(d, IDC_DMM_REGISTER);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, IDC_DMM_REG)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, IDC_DMM_ADDR)));
    CMvFrmCore* core = frmCore();
    ASSERT_TRUE(core);
    const uint32_t pc = core->GetStopPc();
    setText(d, IDC_DMM_REG, "HL");
    setText(d, IDC_DMM_BANK, "");
    setText(d, IDC_DMM_DATA, "1234");
    press(d, IDC_DMM_SET);
    EXPECT_EQ(itemText(d, IDC_DMM_BANK), "0");
    uint16_t id = 0;
    uint32_t hl = 0;
    ASSERT_EQ(RegGetRegID(-1, "HL", &id), 0u);
    ASSERT_EQ(RegGetData(0, 1, &id, &hl), 0u);
    EXPECT_EQ(hl, 0x1234u);
    EXPECT_EQ(core->GetStopPc(), pc) << "an HL write is no PC";

    setText(d, IDC_DMM_REG, "PC");
    setText(d, IDC_DMM_DATA, "16");
    press(d, IDC_DMM_SET);
    EXPECT_EQ(core->GetStopPc(), 0x16u);

    BoxScript boxes;
    boxes.answer(IDOK);
    setText(d, IDC_DMM_BANK, "4");
    setText(d, IDC_DMM_DATA, "10");
    press(d, IDC_DMM_SET);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("3005"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_EQ(core->GetStopPc(), 0x16u);
}

// An SFR write reaches the chip; an empty field beeps and writes nothing.
TEST_F(CodeDialogs, DmmWritesAnSfr) {
    const HWND d = openDmm();
    ASSERT_TRUE(d);
    press(d, IDC_DMM_SFR);
    setText(d, IDC_DMM_SFRNAME, "P0");
    setText(d, IDC_DMM_DATA, "5a");
    press(d, IDC_DMM_SET);
    EXPECT_EQ(s->peek(0xFF00, 1), "5A");
    setText(d, IDC_DMM_SFRNAME, "");
    setText(d, IDC_DMM_DATA, "11");
    press(d, IDC_DMM_SET);
    EXPECT_EQ(s->peek(0xFF00, 1), "5A");
    EXPECT_EQ(itemText(d, IDC_DMM_DATA), "11");
}

// The memory window's "DMM..." opens the dialog on its caret address.
TEST_F(CodeDialogs, DmmTakesTheMemoryWindowsCaret) {
    CMmView* v = mmtest::openMemory(*s, 0xFB00);
    ASSERT_TRUE(v);
    const HWND data = v->Grid(IDC_MM_DATA);
    VcCaretCell at{0xFB0, 12, 12};
    ::SendMessageA(data, VCM_BEGINEDIT, 0, reinterpret_cast<LPARAM>(&at));
    ::SetFocus(data);
    mvxtest::pumpPending();
    const int64_t caret = v->CaretAddress();
    ASSERT_GE(caret, 0xFB00);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MM_DMM, BN_CLICKED), 0);
    ASSERT_TRUE(mvxtest::pumpUntil([] { return dmmGetDlg() != nullptr; }));
    const HWND d = dmmGetDlg()->m_hWnd;
    char want[16];
    std::snprintf(want, sizeof want, "0x%lx", static_cast<unsigned long>(caret));
    EXPECT_EQ(itemText(d, IDC_DMM_ADDR), want);
    CMvApp* app = appTheApp();
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->m_dmmRequest[0]) << "the request is taken";
}

// Without terminals (the adapter reports none) nothing more is asked; a
// failing state query of the last terminal sends nothing.
TEST_F(CodeDialogs, MaskOptionsWithoutTerminalsOrWithAFailingQuerySendNothing) {
    static int s_sets = 0;
    static int s_failAt = -1;
    moKernelCalls& k = moCalls();
    const moKernelCalls saved = k;
    s_sets = 0;
    k.setMaskOpts = [](int32_t count, const char* const* t, const char* const* o) {
        ++s_sets;
        return CfgMoSetMaskOpts(count, t, o);
    };
    char name[32] = "";
    ASSERT_NE(CfgMoGetTermName(0, name), 0u) << "the adapter lists no terminals";
    EXPECT_EQ(moApplyAtConnect(), 0);
    EXPECT_EQ(s_sets, 0);

    s_sets = 0;
    k.getTermName = [](int32_t i, char* out) -> ErrCode {
        if (i >= 2) return 0x1013;
        std::snprintf(out, 32, "T%d", int(i));
        return 0;
    };
    s_failAt = 1;
    k.getStatus = [](int32_t i, char* t, char* o) -> ErrCode {
        if (i == s_failAt) return 0x1013;
        std::snprintf(t, 32, "T%d", int(i));
        std::snprintf(o, 32, "on");
        return 0;
    };
    EXPECT_EQ(moApplyAtConnect(), -1);
    EXPECT_EQ(s_sets, 0) << "nothing sent after a failed query";
    k = saved;
    EXPECT_EQ(moOnExit(), 0);
}

} // namespace
