// The symbol tables' tests: modules registered as a download registers
// them, and the tables over chip df0103's device data with no session.
#pragma once
#include "fio_table.h"
#include "mvxcore.h"
#include "sym_tables.h"
#include "test_lmf_util.h"

#include <gtest/gtest.h>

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
