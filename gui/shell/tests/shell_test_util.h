// Shared set-up of the shell's tests: the toolkit, fresh options and UI
// language, and no recorded stub calls.
#pragma once
#include "app/app.h"
#include "app/frame.h"
#include "stubs/stubs.h"

#include "../../addon/tests/testaddon_client.h"

#include "dcl.h"

#include <dbgopt.h>
#include <extopt.h>
#include <pathlist.h>

#include <exdrv.h>
#include <fakedrv.h>
#include <guitest.h>
#include <mvxcore.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The kernel keeps its driver library loaded across DbgExit (one session a
// process). A test starts as a new process would: the first contact of
// whatever driver is loaded is made to fail once, and the kernel lets it go.
inline void releaseKernelDriver() {
    const char* const libs[] = {MVX_BIN_AT("/kernel-tests/fake_ocd"), MVX_BIN_AT("/kernel-tests/poddrv")};
    HMODULE held[2] = {};
    for (int i = 0; i < 2; ++i) {
        held[i] = LoadLibraryA((std::string(libs[i]) + ".so").c_str());
        if (held[i]) MvxProc<fake_set_answer_fn>(held[i], "fake_set_answer")("ex_boardinfo", 1, 1);
    }
    DbgConnArg c{};
    const std::string name = std::string(libs[0]) + ".DLL";
    c.drvname = name.c_str();
    DbgOpenConnection(&c);
    for (HMODULE h : held) {
        if (!h) continue;
        MvxProc<fake_set_answer_fn>(h, "fake_set_answer")("ex_boardinfo", 0, 0);
        FreeLibrary(h);
    }
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mvxtest::startGui();
        releaseKernelDriver();
        appResetStartOptions();
        appResetUiLanguage();
        stubCalls().clear();
        optSetBreakSound(1);
        optSetRegZeroClear(0);
        optSetTraceAutoClear(1);
        optSetToolBarStyle(1);
        // One folder in the source path list: a debugger reset empties it.
        optSourcePathList().RemoveAll();
        optSourcePathList().AddUnique("/");
        runSetStateBits(0); // stopped, whatever an earlier test's program did
        recordHooks();
        ASSERT_TRUE(testAddonRecordAsStubCalls()) << "the recording add-on is not built";
    }
    // The five hook procedures of the main interpreter record their runs
    // ("stubrec NAME" records NAME).
    static void recordHooks() {
        dclInitMain();
        appResetUiLanguage(); // the interpreter's set-up asked; the test decides
        Tcl_Interp* m = dclMainInterp();
        if (!m) return;
        Tcl_CreateObjCommand(
            m, "stubrec",
            [](ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
                if (objc == 2) stubRecord(Tcl_GetString(objv[1]));
                return TCL_OK;
            },
            nullptr, nullptr);
        for (const char* h : {"BeforeDownload", "AfterDownload", "AfterCpuReset", "BeforeCpuRun", "AfterCpuStop"})
            dclEvalWords({"proc", h, "", (std::string("stubrec ") + h).c_str()});
    }
    // Options as if parsed from a command line with no driver probe.
    void useOptions(const char* line) {
        CString prj;
        appParseCommandLine(line, prj);
    }
    static bool pathListEmptied() { return optSourcePathList().GetCount() == 0; }
    static bool recorded(const std::string& name) {
        const auto n = stubNames();
        return std::find(n.begin(), n.end(), name) != n.end();
    }
};
