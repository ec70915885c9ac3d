// Stand-ins for the window modules, dialogs, Tcl and project lists that
// the run control's reset and download paths call. Each records its call
// (stubRecord) and answers success; each goes when its module lands.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

struct dnlRequest;

// ---- Window modules ----
// A source window at the PC's position (the open dialog when it has none).
void srcOpenAtPc();
// The RAM-monitor settings and the per-session GUI switches reset.
void rrmResetSettings();
// The timer measurement cleared.
void timClearMeasurement();
// All events re-validated, software breaks refreshed, event dialogs
// refreshed.
void evtRevalidateAll();
void swbRefresh();
void evtRefreshDialogs();
// The event module's hook before a run that ignores breakpoints (its
// code ends the command); a test sets it.
uint32_t evtRunHookIgnoreGo();
void stubSetIgnoreGoHook(uint32_t code);

// The open search dialogs of the source, disassembly and memory windows
// refreshed.
void srchRefreshDialogs();
