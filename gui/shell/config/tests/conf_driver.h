// The Configuration dialog as a test drives it: while a driver lives, a
// thread timer runs one step a tick on the dialog's window whenever the
// dialog is up. One driver at a time. A box or dialog still up over it at
// a tick (nobody answered it), or the dialog still up once the steps have
// run out, fails the test and is cancelled: a test never waits forever.
#pragma once
#include "config/configdlg.h"
#include "config/configdlg.h"
#include "config/confsettings.h"
#include "config/conftarget.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using CfgStep = std::function<void(HWND)>;

class CfgDriver {
  public:
    explicit CfgDriver(std::vector<CfgStep> steps) : m_steps(std::move(steps)) {
        current() = this;
        m_timer = SetTimer(HWND{}, 0, 1, tick);
    }
    ~CfgDriver() {
        KillTimer(HWND{}, m_timer);
        current() = nullptr;
    }
    CfgDriver(const CfgDriver&) = delete;
    CfgDriver& operator=(const CfgDriver&) = delete;
    // Whether the dialog was up at a tick.
    bool opened() const { return m_opened; }
    // Steps not run yet.
    size_t left() const { return m_steps.size() - m_next; }

  private:
    static CfgDriver*& current() {
        static CfgDriver* driver = nullptr;
        return driver;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        CfgDriver* d = current();
        HWND dlg = confConfigDialogWnd();
        if (!d || !dlg) return;
        d->m_opened = true;
        // Boxes the test scripts are answered before a timer falls due.
        if (!IsWindowEnabled(dlg)) {
            HWND top = GetActiveWindow();
            char text[256] = "";
            if (top && top != dlg) GetWindowTextA(GetDlgItem(top, 0xFFFF), text, sizeof text);
            ADD_FAILURE() << "left unanswered over the Configuration dialog: \"" << text << "\"";
            if (top && top != dlg) EndDialog(top, IDCANCEL);
            return;
        }
        // A step's own message loop (the kernel at work) runs no step.
        if (d->m_busy) return;
        if (d->m_next >= d->m_steps.size()) {
            ADD_FAILURE() << "the Configuration dialog is still up after the test's last step";
            cfgPressCancel(dlg);
            return;
        }
        d->m_busy = true;
        d->m_steps[d->m_next++](dlg);
        d->m_busy = false;
    }
    static void cfgPressCancel(HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    std::vector<CfgStep> m_steps;
    size_t m_next = 0;
    UINT_PTR m_timer = 0;
    bool m_opened = false;
    bool m_busy = false;
};

inline void cfgPress(HWND d, int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Selects TEXT in list ID, added first when the list lacks it, as the
// user's choice (CBN_SELCHANGE).
inline void cfgChoose(HWND d, int id, const std::string& text) {
    LRESULT at = SendDlgItemMessageA(d, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
    if (at < 0) at = SendDlgItemMessageA(d, id, CB_ADDSTRING, 0, LPARAM(text.c_str()));
    SendDlgItemMessageA(d, id, CB_SETCURSEL, WPARAM(at), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(GetDlgItem(d, id).v));
}

// The steps of a user who picks the chip and sizes of CONF and presses OK;
// should OK leave the dialog open, Cancel ends it.
inline std::vector<CfgStep> cfgOkWith(LMEMH conf) {
    const confSettings* s = confLockSettings(conf);
    const confSettings c = *s;
    confUnlockSettings(conf);
    return {[c](HWND d) {
                cfgChoose(d, IDC_CONF_CHIP, c.chip);
                char path[MAX_PATH] = "";
                uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
                confGetDevFilePath(c.chip, path);
                confGetDeviceSizes(path, &rom, &ram, &bank, &xram);
                auto text = [](int32_t v, uint32_t own) {
                    return std::to_string(v) + (uint32_t(v) == own ? "*" : "");
                };
                cfgChoose(d, IDC_CONF_ROM, text(c.romKb, rom));
                cfgChoose(d, IDC_CONF_RAM, text(c.ramBytes, ram));
                cfgChoose(d, IDC_CONF_BANK, text(c.bankKb, bank));
                cfgChoose(d, IDC_CONF_XRAM, text(c.xramBytes, xram));
                cfgPress(d, IDOK);
            },
            [](HWND d) { cfgPress(d, IDCANCEL); }};
}

// The steps of a user who cancels at once.
inline std::vector<CfgStep> cfgCancel() {
    return {[](HWND d) { cfgPress(d, IDCANCEL); }};
}
