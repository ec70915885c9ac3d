// The same debugging session through the kernel on each adapter kind that
// ocddrv serves: TAPSTICK2, XWA, XWD and the serial LT/PX-1.
#include "kclient/kclient_session.h"

namespace {

constexpr char kAdapterSessionId[] = "0102030405060708090a";

// The reset vector 1234; MOV A,#5A; MOV !FC00,A; then NOP, NOP, BR !1239.
kclient::SessionCase firstCoreSession(const char* name, const char* kind, bool serial) {
    return {name,
            kind,
            "ocddrv.DLL",
            "df0520.zjq",
            "0",
            kAdapterSessionId,
            "00000000000000000000",
            {},
            {{0x0000, "3412"}, {0x1234, "a15a9e00fc00009b3912"}},
            0x1234,
            0x1239,
            0x123B,
            0xFC00,
            0xFB00,
            {},
            serial,
            ""};
}

std::string adapterWithId(const char* kind) {
    return std::string(kind) + ":id=" + kAdapterSessionId;
}

const std::string kSessionTaps = adapterWithId("tapstick2"), kSessionXwa = adapterWithId("xwa"),
                  kSessionXwd = adapterWithId("xwd"), kSessionLtpx = adapterWithId("ltpx1");

class OcdAdapters : public kclient::AdapterSession {};

TEST_P(OcdAdapters, DebugsFromOpenToUnloading) {
    runSession();
}

INSTANTIATE_TEST_SUITE_P(Kinds, OcdAdapters,
                         ::testing::Values(firstCoreSession("tapstick2", kSessionTaps.c_str(),
                                                            false),
                                           firstCoreSession("xwa", kSessionXwa.c_str(), false),
                                           firstCoreSession("xwd", kSessionXwd.c_str(), false),
                                           firstCoreSession("ltpx1", kSessionLtpx.c_str(), true)),
                         kclient::caseName);

} // namespace
