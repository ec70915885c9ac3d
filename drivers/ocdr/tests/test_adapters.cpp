// The same debugging session through the kernel on each adapter kind that
// ocddrvr serves: TAPSTICK2, XWA and XWD in its emulation, and the serial
// LT/PX-1.
#include "../../ocd/tests/kclient/kclient_session.h"

namespace {

constexpr char kAdapterSessionCode[] = "112233445566778899aa";

// An installed two-wire monitor (its vectors, the user's reset vector 1234
// at CE) and the ID; the program: MOV A,#5A; MOV !EF80,A; then NOP and
// BR $ back to it. Two wires run at the fixed ratio: factor 8 and reload
// 15 on the serial adapter, 4 and 7 on the others.
kclient::SessionCase secondCoreSession(const char* name, const char* kind, bool emulation,
                                       bool serial) {
    std::vector<std::string> env;
    if (emulation) env.push_back("IEZJQ0_ENABLEXWAXWDEML=1");
    return {
        name,
        kind,
        "ocddrvr.DLL",
        "dr1088.zjq",
        "2",
        kAdapterSessionCode,
        "0102030405060708090a",
        {"program c4 " + std::string(kAdapterSessionCode), "program 0 d000d400", "program ce 3412"},
        {{0x1234, "515a9f80ef00effd"}},
        0x1234,
        0x1239,
        0x123A,
        0xFEF80,
        0xFEF00,
        env,
        serial,
        serial ? "00 0b 08 000f" : "00 0b 04 0007"};
}

class OcdrAdapters : public kclient::AdapterSession {};

TEST_P(OcdrAdapters, DebugsFromOpenToUnloading) {
    runSession();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OcdrAdapters,
    ::testing::Values(secondCoreSession("tapstick2", "tapstick2:core=r", false, false),
                      secondCoreSession("xwa", "xwa:core=r", true, false),
                      secondCoreSession("xwd", "xwd:core=r", true, false),
                      secondCoreSession("ltpx1", "ltpx1:core=r", false, true),
                      // Its mode query answering 0 (kind 0x104).
                      secondCoreSession("ltpx1mode0", "ltpx1:core=r,fwkind=0", false, true)),
    kclient::caseName);

} // namespace
