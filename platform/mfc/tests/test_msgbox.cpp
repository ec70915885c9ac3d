// Message boxes raised inside a kernel-style pump, answered by the test
// script; the pump goes on.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <guitest.h>

#include <vector>

namespace {

// Raises message boxes and checks what they show, what they return and how they treat their owner.
// In the first test a posted message makes OnAsk open a box inside the pump's dispatch, so the
// handler stays on the stack until the script answers; a second posted message then shows that
// pumping goes on. The other tests call MessageBoxA directly, once with a hand-written responder
// and once with an empty script.
class CAsker : public CWnd {
  public:
    std::vector<int> answers;
    std::vector<WPARAM> later;
    LRESULT OnAsk(WPARAM, LPARAM) {
        // The call gives no icon; the test expects the question icon that MB_YESNO brings by
        // default.
        answers.push_back(AfxMessageBox("Stop the target?", MB_YESNO, 1234));
        return 0;
    }
    LRESULT OnLater(WPARAM wp, LPARAM) {
        later.push_back(wp);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAsker, CWnd)
ON_MESSAGE(WM_USER + 1, OnAsk)
ON_MESSAGE(WM_USER + 2, OnLater)
END_MESSAGE_MAP()

TEST(MessageBox, AnsweredByScriptInsideAKernelPump) {
    mvxtest::startGui();
    CWinApp app("Debugger");
    CAsker w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                           nullptr, nullptr));
    app.m_pMainWnd = &w;
    mvxtest::BoxScript script;
    // Queued before pumping, because the box opens within kernelPump, where the test body has no
    // chance to step in.
    script.answer(IDNO);
    w.PostMessage(WM_USER + 1);
    w.PostMessage(WM_USER + 2, 1);
    EXPECT_TRUE(mvxtest::kernelPump([&] { return w.later.size() == 1; }));
    EXPECT_EQ(w.answers, (std::vector<int>{IDNO}));
    ASSERT_EQ(script.shown().size(), 1u);
    const auto& box = script.shown()[0];
    EXPECT_EQ(box.text, "Stop the target?");
    EXPECT_EQ(box.caption, "Debugger");
    // The type word packs buttons and icon together, so each is masked out before comparing.
    EXPECT_EQ(box.type & MB_TYPEMASK, UINT(MB_YESNO));
    EXPECT_EQ(box.type & MB_ICONMASK, UINT(MB_ICONQUESTION));
    EXPECT_EQ(box.helpContext, 1234u); // readable while the box was up
    EXPECT_EQ(app.m_dwPromptContext, 0u);
    // The owner was disabled while the box was up and is enabled again.
    EXPECT_TRUE(w.IsWindowEnabled());
    w.DestroyWindow();
}

TEST(MessageBox, OwnerIsDisabledWhileUpAndEscapeAnswersOk) {
    mvxtest::startGui();
    CAsker w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                           nullptr, nullptr));
    // Handed to the responder as a void pointer, since a lambda that converts to a function
    // pointer cannot capture. It must outlive the registration.
    struct Probe {
        HWND owner;
        bool ownerEnabled = true;
        std::vector<std::string> buttons;
    } probe{w.m_hWnd, true, {}};
    // A responder of its own: looks at the box, then presses Esc on it.
    MvxSetBoxResponder(
        [](void* ctx, const MvxBoxInfo* box) {
            auto* p = static_cast<Probe*>(ctx);
            p->ownerEnabled = IsWindowEnabled(p->owner);
            for (HWND h = GetWindow(box->box, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if ((GetWindowLongA(h, GWL_STYLE) & WS_TABSTOP))
                    p->buttons.push_back(mvxtest::shown(h));
            // Posted, not sent, so the box's own loop handles the key after the responder returns.
            // The 0 returned is no button's ID; IDOK has to come from Esc.
            PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
            return 0;
        },
        &probe);
    EXPECT_EQ(MessageBoxA(w.m_hWnd, "Done.", "Info", MB_OK | MB_ICONINFORMATION), IDOK);
    // Unregistered before probe goes out of scope; no ASSERT stands between, so this is always
    // reached.
    MvxSetBoxResponder(nullptr, nullptr);
    EXPECT_FALSE(probe.ownerEnabled);
    EXPECT_EQ(probe.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(w.IsWindowEnabled());
    w.DestroyWindow();
}

TEST(MessageBox, UnansweredBoxFailsTheTest) {
    mvxtest::startGui();
    int answer = 0;
    // The script lives and dies inside the block, so a failure reported by the call or by the
    // destructor is caught either way. The macro passes only if exactly one nonfatal failure
    // contains the given text.
    EXPECT_NONFATAL_FAILURE(
        {
            mvxtest::BoxScript script;
            answer = MessageBoxA(nullptr, "Unexpected", "Oops", MB_YESNOCANCEL);
        },
        "not answered by the script");
    EXPECT_EQ(answer, IDCANCEL);
}

} // namespace
