// The Break dialog in a session test: opened through Event > Break..., its
// controls by id, the name chosen or typed as a person does it.
#pragma once
#include "evt_test_util.h"

#include "brk_dialog.h"
#include "brk_dialogs.h"
#include "evdlg_frame.h"
#include "evl_listbox.h"

#include "app/app.h"
#include "app/frame.h"

#include <string>
#include <vector>

namespace evttest {

// Drives the Break dialog through its window handles and sets up or reads breaks directly in the
// event database. The control helpers look the dialog up anew by GetOpenHwnd, so open() has to
// come first in a test. Helpers that change something pump the pending messages before they
// return, so a test can check the outcome at once. brk, condsOf and numberOf work on the database
// and need no open dialog.
class BreakDialogTest : public SessionTest {
  protected:
    void TearDown() override {
        // The dialog is destroyed and its messages run before its settings are forgotten and the
        // session beneath it is torn down.
        if (const HWND d = CBreakDlg::GetOpenHwnd()) DestroyWindow(d);
        mvxtest::pumpPending();
        forgetSettings<CBreakDlg>();
        SessionTest::TearDown();
    }
    HWND open() {
        guitest::session().chooseMenu(ID_EVENT_BREAK);
        mvxtest::pumpPending();
        return CBreakDlg::GetOpenHwnd();
    }
    static HWND item(int id) { return GetDlgItem(CBreakDlg::GetOpenHwnd(), id); }
    static bool shows(int id) { return IsWindowVisible(item(id)) != 0; }
    static bool on(int id) { return IsWindowEnabled(item(id)) != 0; }
    static std::string text(int id) {
        char t[64] = "";
        GetWindowTextA(item(id), t, sizeof t);
        return t;
    }
    static void press(int id) {
        mvxtest::click(item(id));
        mvxtest::pumpPending();
    }
    // The name picked from the combo box's list.
    static void choose(const char* name) {
        const HWND c = item(EVDLG_NAME_ID);
        const LRESULT at = SendMessageA(c, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_GE(at, 0) << name;
        SendMessageA(c, CB_SETCURSEL, WPARAM(at), 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so the dialog is told here as a user's
        // pick would tell it.
        SendMessageA(CBreakDlg::GetOpenHwnd(), WM_COMMAND, MAKEWPARAM(EVDLG_NAME_ID, CBN_SELCHANGE),
                     LPARAM(c.v));
        mvxtest::pumpPending();
    }
    // NAME typed over the field's text.
    static void typeName(const char* name) {
        const HWND c = item(EVDLG_NAME_ID);
        SetWindowTextA(c, name);
        SendMessageA(CBreakDlg::GetOpenHwnd(), WM_COMMAND,
                     MAKEWPARAM(EVDLG_NAME_ID, CBN_EDITCHANGE), LPARAM(c.v));
        mvxtest::pumpPending();
    }
    static std::vector<std::string> entries(int id = 201) {
        std::vector<std::string> out;
        const HWND l = item(id);
        for (int i = 0, n = int(SendMessageA(l, LB_GETCOUNT, 0, 0)); i < n; ++i) {
            // LB_GETTEXT takes no buffer size: an entry may have at most 31 characters.
            char t[32] = "";
            SendMessageA(l, LB_GETTEXT, i, LPARAM(t));
            out.push_back(t);
        }
        return out;
    }
    static void add(const char* name, int id = 201) {
        ASSERT_GE(evlInsertEvent(item(id), dbEvtFindByName(dbEvtList(), name)), 0) << name;
        mvxtest::pumpPending();
    }
    // An enabled (or disabled) break NAME on CONDS.
    static uint16_t brk(const char* name, std::vector<uint16_t> conds, bool enabled = true) {
        evtBrkRec rec{};
        // CONDS must fit in rec.events; slots left over stay 0, which condsOf reads as empty.
        for (size_t i = 0; i < conds.size(); ++i)
            rec.events[i] = conds[i];
        EXPECT_EQ(dbEvtAddBreak(&rec, name), 0) << name;
        if (enabled) {
            EXPECT_EQ(dbEvtEnable(rec.number, EVT_K_BREAK), 0) << name;
        }
        // As every maker of a break tells the frame.
        SendMessageA(appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
        mvxtest::pumpPending();
        return rec.number;
    }
    static std::vector<uint16_t> condsOf(uint16_t number) {
        evtBrkRec rec{};
        rec.number = number;
        dbBrkGetEvents(&rec);
        std::vector<uint16_t> out;
        // Empty slots are skipped wherever they stand: 3, 0, 5 gives 3, 5.
        for (uint16_t n : rec.events)
            if (n) out.push_back(n);
        return out;
    }
    static uint16_t numberOf(const char* name) {
        uint16_t n = 0, k = 0;
        // An unknown name gives 0.
        return dbEvtGetKeyByName(dbEvtList(), name, &n, &k) == 0 ? n : 0;
    }
};

} // namespace evttest
