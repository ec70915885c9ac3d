// The run timer: how long the user program ran, in the adapter's run-counter
// units, and ex_timeread2 that reports it.
#pragma once
#include <drvframe.h>

#include <cstdint>

// At a session's open: available on an adapter of kind bit 0x40 or with a
// hardware version above 111; all values 0.
void rtimer_start();
// Every start of the run core.
void rtimer_reset();
// At the start of a step: the time so far is kept apart.
void rtimer_freeze();
// A restart after a break-in: the time brought up to date.
void rtimer_update();
bool rtimer_available();

int32_t rtimer_op_timeread2(const FrameCall& c);
