// The driver's ops record with the start-up already done, installed in the
// frame for tests without an adapter; a test may change other hooks before
// install(). The driver's own record goes back at the end.
#pragma once
#include <drvframe.h>
#include <ocd.h>

struct OcdTestOps {
    FrameOps ops = *ocd_frame_ops();
    OcdTestOps() {
        ops.startup_check = [] { return int32_t(0); };
    }
    ~OcdTestOps() { frame_init(ocd_frame_ops()); }
    OcdTestOps(const OcdTestOps&) = delete;
    OcdTestOps& operator=(const OcdTestOps&) = delete;
    void install() { frame_init(&ops); }
};
