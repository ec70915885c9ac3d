// The symbol tests' session: the fake adapter with chip df0103 and a fresh
// CPU state, modules loaded from the test's own folder, and the fake's
// memory and registers.
#pragma once
#include "crn_position.h"
#include "test_session_util.h"
#include "test_symtab_util.h"

#include <string>
#include <vector>

class SymSessionTest : public SessionTest {
  protected:
    TempDir dir;
    void startFakeOcd() {
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        start("fake_ocd.so");
        CrnSetCpuStat();
    }
    // TEXT as the module NAME in the folder, registered as the current
    // program (with CAP and STARTUP in its information bytes, and SECTIONS)
    // and its symbols loaded.
    void loadModule(const char* name, const std::string& text, uint8_t cap = 0, uint8_t startup = 0,
                    const std::vector<FioNewSection>& sections = {}) {
        const std::string path = dir.write(name, Module(text, false));
        uint32_t n = 0;
        ASSERT_EQ(registerModule(path, &n, cap, startup, sections), 0);
        ASSERT_EQ(SymLoadLd(n, path.c_str(), 0), 0u);
    }
    uint8_t* mem() const { return fake->fn<fake_memory_fn>("fake_memory")(); }
    uint32_t* regs() const { return fake->regs(); }
    // V little-endian at A in the fake's memory.
    void put16(uint32_t a, uint16_t v) const {
        mem()[a] = uint8_t(v);
        mem()[a + 1] = uint8_t(v >> 8);
    }
};
