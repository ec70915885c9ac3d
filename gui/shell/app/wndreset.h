// The window modules' data reset by the debugger reset: one entry a module
// (the window registry's now; each window module adds its own).
#pragma once

void wndResetModules();
