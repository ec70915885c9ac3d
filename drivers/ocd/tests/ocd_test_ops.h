// This driver's ops record for tests without an adapter (start-up done).
#pragma once
#include "../../frame/tests/frame_test_ops.h"

#include <ocd.h>

struct OcdTestOps : FrameTestOps {
    OcdTestOps() : FrameTestOps(ocd_frame_ops()) {}
};
