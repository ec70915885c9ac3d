// The DMM dialog on the in-circuit emulator (df0520 behind an ORBPOD): Break
// When Write is the user's choice for memory, and a write that may stop the
// running program asks first.
#include "dmm_dlg.h"
#include "mo_hooks.h"

#include "app/app.h"
#include "res/shell_ids.h"
#include "app/frame.h"

#include <guisession.h>
#include <guitest.h>
#include <mvxcore.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void press(HWND dlg, int id) {
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id).v));
    mvxtest::pumpPending();
}

// Answers the confirmation box with ANSWER once it is up (a thread timer
// that the box's modal loop delivers) and keeps its text.
int g_answer = IDCANCEL;
std::string g_asked;
void CALLBACK answerConfirm(HWND, UINT, UINT_PTR id, DWORD) {
    HWND top = GetActiveWindow();
    if (!top || !GetDlgItem(top, IDC_CONFIRM_TEXT)) {
        top = GetFocus();
        while (top && GetParent(top))
            top = GetParent(top);
    }
    if (!top || !GetDlgItem(top, IDC_CONFIRM_TEXT)) return;
    KillTimer(HWND{}, id);
    char text[512] = "";
    GetDlgItemTextA(top, IDC_CONFIRM_TEXT, text, sizeof text);
    g_asked = text;
    PostMessageA(top, WM_COMMAND, WPARAM(g_answer), 0);
}

// Set with the box answered ANSWER; the question asked (empty: none).
std::string setAnswering(HWND dlg, int answer) {
    g_answer = answer;
    g_asked.clear();
    const UINT_PTR timer = SetTimer(HWND{}, 0, 1, answerConfirm);
    press(dlg, IDC_DMM_SET);
    KillTimer(HWND{}, timer);
    return g_asked;
}

// While the loop runs: with Break When Write the question 0xF203 comes and
// Cancel writes nothing, OK writes; register and SFR writes check the box.
TEST(CodeEmulator, DmmAsksBeforeAWriteThatMayStopTheProgram) {
    guitest::GuiSession& s = guitest::session(guitest::orbpodOptions());
    ASSERT_TRUE(s.ready()) << s.why();
    ASSERT_EQ(MemSetValueBin(0x0100, 1, 1, const_cast<char*>("\x11")), 0u);
    s.chooseMenu(12327);
    CDmmDlg* dlg = dmmGetDlg();
    ASSERT_TRUE(dlg);
    const HWND d = dlg->m_hWnd;
    const HWND check = ::GetDlgItem(d, IDC_DMM_BREAK);
    EXPECT_TRUE(::IsWindowEnabled(check));
    EXPECT_FALSE(mvxtest::shownChecked(check)) << "unchecked for memory";
    press(d, IDC_DMM_REGISTER);
    EXPECT_TRUE(mvxtest::shownChecked(check));
    EXPECT_FALSE(::IsWindowEnabled(check));
    press(d, IDC_DMM_MEMORY);
    EXPECT_FALSE(mvxtest::shownChecked(check));

    ASSERT_TRUE(s.runLoop());
    ::CheckDlgButton(d, IDC_DMM_BREAK, BST_CHECKED);
    ::SetDlgItemTextA(d, IDC_DMM_ADDR, "0x100");
    ::SetDlgItemTextA(d, IDC_DMM_DATA, "22");
    const std::string asked = setAnswering(d, IDCANCEL);
    EXPECT_NE(asked.find("program execution stops for a moment"), std::string::npos) << asked;
    EXPECT_EQ(s.peek(0x0100, 1), "11") << "Cancel writes nothing";
    EXPECT_FALSE(setAnswering(d, IDOK).empty());
    EXPECT_TRUE(runIsRunning(runGetStateBits()));
    EXPECT_EQ(s.peek(0x0100, 1), "22");
    s.forgetStops();
    s.chooseMenu(ID_RUN_STOP);
    EXPECT_TRUE(s.waitAfterStop());
    dlg->DestroyWindow();
    mvxtest::pumpPending();
}

// df0520's mask-option terminal goes back to the kernel in one call with
// the state the kernel holds.
TEST(CodeEmulator, MaskOptionsGoBackInOneCall) {
    guitest::GuiSession& s = guitest::session(guitest::orbpodOptions());
    ASSERT_TRUE(s.ready()) << s.why();
    static std::vector<std::string> s_sent;
    static int s_calls = 0;
    moKernelCalls& k = moCalls();
    const moKernelCalls saved = k;
    k.setMaskOpts = [](int32_t count, const char* const* t, const char* const* o) {
        ++s_calls;
        for (int32_t i = 0; i < count; ++i)
            s_sent.push_back(std::string(t[i]) + "=" + o[i]);
        return CfgMoSetMaskOpts(count, t, o);
    };
    char term[32] = "", state[32] = "";
    ASSERT_EQ(CfgMoGetStatus(0, term, state), 0u);
    EXPECT_EQ(moApplyAtConnect(), 0);
    k = saved;
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_sent, (std::vector<std::string>{std::string(term) + "=" + state}));
    EXPECT_EQ(std::string(term), "P20");
}

} // namespace
