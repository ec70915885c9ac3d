// The driver's ops record with the connection check answered 0, for tests
// that open the link to their own hwsim themselves; a test may change other
// hooks before install(). The driver's own record goes back at the end.
#pragma once
#include <drvframe.h>
#include <pod.h>

struct PodTestOps {
    FrameOps ops = *pod_frame_ops();
    PodTestOps() {
        ops.startup_check = [] { return int32_t(0); };
    }
    ~PodTestOps() { frame_init(pod_frame_ops()); }
    PodTestOps(const PodTestOps&) = delete;
    PodTestOps& operator=(const PodTestOps&) = delete;
    void install() { frame_init(&ops); }
};
