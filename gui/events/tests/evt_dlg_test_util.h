// The Event dialog in a session test: opened through Event > Event..., its
// fields filled as a person fills them, the message a Set shows.
#pragma once
#include "brk_dlg_test_util.h"

#include "evt_addmode.h"
#include "evt_dialog.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace evttest {

class EventDialogTest : public BreakDialogTest {
  protected:
    void TearDown() override {
        if (const HWND d = CEventDlg::GetOpenHwnd()) DestroyWindow(d);
        evdlgEndAddMode(EVT_K_COND);
        mvxtest::pumpPending();
        forgetSettings<CEventDlg>();
        BreakDialogTest::TearDown();
    }
    HWND openEvent() {
        guitest::session().chooseMenu(ID_EVENT_EVENT);
        mvxtest::pumpPending();
        return CEventDlg::GetOpenHwnd();
    }
    static HWND ev(int id) { return GetDlgItem(CEventDlg::GetOpenHwnd(), id); }
    static bool evOn(int id) { return IsWindowEnabled(ev(id)) != 0; }
    static std::string evText(int id) {
        char t[600] = "";
        GetWindowTextA(ev(id), t, sizeof t);
        return t;
    }
    static void evPress(int id) {
        mvxtest::click(ev(id));
        mvxtest::pumpPending();
    }
    // TEXT typed into an edit, or into a combo box's edit field.
    static void put(int id, const char* text) {
        const HWND c = ev(id);
        char cls[32] = "";
        GetClassNameA(c, cls, sizeof cls);
        SetWindowTextA(c, text);
        if (std::string(cls) == "ComboBox")
            SendMessageA(CEventDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE),
                         LPARAM(c.v));
        mvxtest::pumpPending();
    }
    // The entry TEXT picked from a combo box's list.
    static void pick(int id, const char* text) {
        const HWND c = ev(id);
        const LRESULT at = SendMessageA(c, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
        ASSERT_GE(at, 0) << id << " " << text;
        SendMessageA(c, CB_SETCURSEL, WPARAM(at), 0);
        SendMessageA(CEventDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     LPARAM(c.v));
        mvxtest::pumpPending();
    }
    static std::vector<std::string> choices(int id) {
        std::vector<std::string> out;
        const HWND c = ev(id);
        for (int i = 0, n = int(SendMessageA(c, CB_GETCOUNT, 0, 0)); i < n; ++i) {
            char t[64] = "";
            SendMessageA(c, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
            out.push_back(t);
        }
        return out;
    }
    // The code of a shown message ("F4004: ..."), 0 for none.
    static int codeOf(const std::string& text) {
        return text.size() > 1 ? int(std::strtol(text.c_str() + 1, nullptr, 16)) : 0;
    }
    // BUTTON (Set) pressed where it shows one message; that message's code.
    static int setCode(int button = EVDLG_ID_SET) {
        mvxtest::BoxScript boxes;
        boxes.answer(IDOK);
        evPress(button);
        return boxes.shown().empty() ? 0 : codeOf(boxes.shown()[0].text);
    }
    // BUTTON pressed where it shows no message.
    static void setQuiet(int button = EVDLG_ID_SET) {
        mvxtest::BoxScript none;
        evPress(button);
    }
    // The condition NAME as the kernel holds it.
    static std::unique_ptr<evtCond> kernelCond(const char* name) {
        auto c = std::make_unique<evtCond>();
        std::memset(c.get(), 0, sizeof *c);
        c->event_no = numberOf(name);
        EXPECT_NE(c->event_no, 0) << name;
        EXPECT_EQ(BrkGetEvent(1, c.get()), 0) << name;
        return c;
    }
};

} // namespace evttest
