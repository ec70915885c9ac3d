// The symbol tables' tests: modules registered as a download registers
// them, and the tables over chip df0103's device data with no session.
#pragma once
#include "fio_table.h"
#include "mvxcore.h"
#include "sym_tables.h"
#include "test_lmf_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// PATH registered on the file side (information byte 4 set, CAP at byte 42,
// STARTUP at byte 20, and SECTIONS); its number in *N. The register's answer.
inline ErrCode registerModule(const std::string& path, uint32_t* n, uint8_t cap = 0,
                              uint8_t startup = 0,
                              const std::vector<FioNewSection>& sections = {}) {
    uint8_t info[48] = {};
    info[4] = 1;
    info[20] = startup;
    info[42] = cap;
    return fioRegister(path.c_str(), 0, sections, info, n);
}

// The current position that symTestPosition answers: program 1, in the
// function symTestFunc of the file symTestFile.
inline std::string symTestFile, symTestFunc;
inline ErrCode symTestPosition(uint32_t* program, char* file, char* func) {
    *program = 1;
    strcpy(file, symTestFile.c_str());
    strcpy(func, symTestFunc.c_str());
    return 0;
}
// Hooks whose current position is program 1 in FUNC of FILE.
inline SymHooks positionHooks(const char* file, const char* func) {
    symTestFile = file;
    symTestFunc = func;
    SymHooks h{};
    h.currentPosition = symTestPosition;
    return h;
}

// The tables made and ended around each test; the symbol hooks cleared at
// the end.
class SymTablesTest : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        ASSERT_EQ(DevInitData(MVX_DEVICE_AT("/df0103.zjq")), 0);
        FioInit();
        ASSERT_EQ(SymInit(), 0u);
    }
    void TearDown() override {
        FioExit();
        SymExit();
        symSetHooks(SymHooks{});
        DevResetData();
    }
};
