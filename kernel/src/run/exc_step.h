// Stop synchronisation and the kernel's stepping machinery.
#pragma once
#include <cstdint>

// The run mode (as excRunMode).
int ExcGetRunMode();
// The outcome of the step under way (0 while it runs).
int excStepOutcome();
