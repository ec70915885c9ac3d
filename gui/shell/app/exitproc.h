// The debugger's exit procedure.
#pragma once
#include <mvxmfc.h>

// FLAGS: 1 save the project without asking, 2 do not save, 0 ask by the
// option. 1 when the program may close.
int appQueryExit(HWND main, int flags);
// 0 cancel, 1 save, 2 do not save.
int appAskSaveOnExit(int projectOpen);
// A decision the project manager forces (6 save, 7 no save, 0 none), and
// the result of its close request (1 closed, 0 refused).
void appSetForcedExitDecision(int decision);
int appGetCloseResult();
void appSetCloseResult(int result);
