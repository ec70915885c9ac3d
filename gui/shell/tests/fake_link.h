// The kernel's fake driver as the shell's tests reach it, and a started
// application over it.
#pragma once
#include "config/tests/conf_driver.h"
#include "config/tests/conf_test_util.h"
#include "session/connect.h"
#include "shell_test_util.h"

#include <exdrv.h>
#include <fakedrv.h>
#include <windows.h>

#include <memory>
#include <string>
#include <unistd.h>

#define FAKE_OCD MVX_BIN_AT("/kernel-tests/fake_ocd")
#define FAKE_POD MVX_BIN_AT("/kernel-tests/poddrv")

struct Fake {
    HMODULE h;
    // LIB: a fake's path without ".so".
    explicit Fake(const char* lib = FAKE_OCD) : h(LoadLibraryA((std::string(lib) + ".so").c_str())) {}
    ~Fake() {
        if (h) FreeLibrary(h);
    }
    template <class F> F fn(const char* name) const { return MvxProc<F>(h, name); }
    void reset() const { fn<fake_reset_fn>("fake_reset")(); }
    void security(uint16_t ask, uint16_t send) const {
        fn<fake_set_security_fn>("fake_set_security")(ask, send);
    }
    std::vector<FakeCall> calls() const {
        std::vector<FakeCall> out(size_t(fn<fake_call_count_fn>("fake_call_count")()));
        for (size_t i = 0; i < out.size(); ++i)
            fn<fake_get_call_fn>("fake_get_call")(int(i), &out[i]);
        return out;
    }
    // The record bytes of call I.
    std::vector<uint8_t> data(int i) const {
        auto get = fn<fake_get_call_data_fn>("fake_get_call_data");
        const int n = get(i, nullptr, 0);
        std::vector<uint8_t> out(size_t(n > 0 ? n : 0));
        if (n > 0) get(i, out.data(), n);
        return out;
    }
};

class Started : public ShellTest {
  protected:
    std::unique_ptr<CMvApp> app;
    Fake fake;
    LMEMH conf = sampleConf("df0148");
    // The fake that start() names on the command line.
    const char* driver = FAKE_OCD;
    // The fake driver stays loaded in the process: each test starts from
    // its defaults, and with no ID code that an earlier test stored.
    void SetUp() override {
        ShellTest::SetUp();
        fake.reset();
        unlink(idStorePath().c_str());
    }
    // Starts the application on the fake driver; in the Configuration
    // dialog the user chooses CONF's chip and sizes and presses OK.
    bool start(const char* extra = "") {
        app = std::make_unique<CMvApp>();
        app->m_cmdLine = (CString("/EXEC:") + driver + " ") + extra;
        CfgDriver drive(cfgOkWith(conf));
        return app->InitInstance();
    }
    // Ends the application as the framework does.
    void stop() {
        if (!app) return;
        // Not the main window any more: no WM_QUIT left for the next test.
        CWnd* main = app->m_pMainWnd;
        app->m_pMainWnd = nullptr;
        if (main && IsWindow(main->m_hWnd)) main->DestroyWindow();
        app->ExitInstance();
        app.reset();
    }
    void TearDown() override {
        stop();
        confReleaseSettings(conf);
    }
};
