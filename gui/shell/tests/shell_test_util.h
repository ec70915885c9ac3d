// Shared set-up of the shell's tests: the toolkit, fresh options and UI
// language, and no recorded stub calls.
#pragma once
#include "app.h"
#include "stubs/stubs.h"

#include <guitest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mvxtest::startGui();
        appResetStartOptions();
        appResetUiLanguage();
        stubCalls().clear();
        stubSetConsoleOpen(0);
        stubSetSyncAnswer(0);
        stubSetBreakSound(1);
        stubSetConfigDialog(StubConfigDialog{});
        stubSetProjectConfig(nullptr, 0);
    }
    // Options as if parsed from a command line with no driver probe.
    void useOptions(const char* line) {
        CString prj;
        appParseCommandLine(line, prj);
    }
    static bool recorded(const std::string& name) {
        const auto n = stubNames();
        return std::find(n.begin(), n.end(), name) != n.end();
    }
};
