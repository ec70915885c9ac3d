// A driver's ops record with the start-up already done, installed in the
// frame for tests that open their link themselves (or have none); a test
// may change other hooks before install(). The driver's own record goes
// back at the end.
#pragma once
#include <drvframe.h>

struct FrameTestOps {
    explicit FrameTestOps(const FrameOps* own) : own(own), ops(*own) {
        ops.startup_check = [] { return int32_t(0); };
    }
    ~FrameTestOps() { frame_init(own); }
    FrameTestOps(const FrameTestOps&) = delete;
    FrameTestOps& operator=(const FrameTestOps&) = delete;
    void install() { frame_init(&ops); }
    const FrameOps* own;
    FrameOps ops;
};
