// This driver's ops record with the connection check answered 0, for tests
// that open the link to their own hwsim themselves.
#pragma once
#include "../../frame/tests/frame_test_ops.h"

#include <pod.h>

struct PodTestOps : FrameTestOps {
    PodTestOps() : FrameTestOps(pod_frame_ops()) {}
};
