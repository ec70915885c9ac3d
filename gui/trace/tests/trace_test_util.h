// What the trace and coverage tests share: demo0520's session behind an
// ORBPOD with its df0520 chip, powered.
#pragma once

#include "../../events/tests/evt_test_util.h"

namespace tracetest {

using evttest::podOptions;

} // namespace tracetest
