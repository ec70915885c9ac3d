// A load module: its symbols loaded through SymLoadLd as program 1, every
// entry of its address list read through SymInspect and, for functions and
// variables, through the detail readers, then dropped.
#include "fio_table.h"
#include "fuzz_util.h"
#include "mvxcore.h"
#include "sym_detail.h"
#include "sym_tables.h"

#include <cstring>

namespace {
// The pattern is ignored. The length test keeps out names that would not fit, with their
// terminator, in the SYM_NAME_MAX buffer of the loop below.
int MatchAll(const char* name, const char*, int32_t) {
    return name && strlen(name) < SYM_NAME_MAX;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDir();
    const std::string dev = FuzzProgramDir() + "seeds/df0103.zjq";
    // Set up once for all inputs. A failure here lies in the setup and not in an input, so it
    // aborts instead of fuzzing without device data.
    if (DevInitData(dev.c_str()) != 0) abort();
    FioInit();
    if (SymInit() != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("module.lmf", data, size);
    uint8_t info[48] = {};
    info[4] = 1;
    uint32_t n = 0;
    if (fioRegister(path.c_str(), 0, {}, info, &n) != 0) abort();
    if (SymLoadLd(n, path.c_str(), 0) == 0) {
        // Index 0 with null outputs asks for the number of matches; the entries themselves are
        // then read from 1 up to and including that count.
        const uint32_t count = SymInspect(n, 0, MatchAll, "*", 0, nullptr, nullptr);
        for (uint32_t i = 1; i <= count; ++i) {
            char name[SYM_NAME_MAX];
            uint32_t addr = 0;
            SymInspect(n, i, MatchAll, "*", 0, name, &addr);
        }
        SymProgRec* p = nullptr;
        if (SymGetProg(n, &p) == 0)
            for (size_t i = 0; i < p->addrs.size(); ++i) {
                // The entry's kind is not checked first: each is tried as a function, a global
                // and, if it has a file, a file variable. The block variable needs the record in
                // f, so it is looked up only after SymReadFunction returned 0.
                const SymAddrEntry& e = *p->addrs[i];
                SymFuncRec* f = nullptr;
                SymVarRec* v = nullptr;
                if (SymReadFunction(*p, e.file, e.name.c_str(), &f) == 0)
                    SymReadBlockVar(*p, *f, "i", 0xFFFFFFFF, &v);
                SymReadGlobalVar(*p, e.name.c_str());
                if (e.file) SymReadFileVar(*p, *e.file, e.name.c_str());
            }
    }
    // Outside the load's branch, because the module was registered before the load and must be
    // dropped even when that failed.
    const uint32_t all[] = {n};
    FioReset(1, all);
    return 0;
}
