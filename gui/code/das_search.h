// The search buttons of the disassembly and source views' button rows.
#pragma once
#include <mvxmfc.h>

// IDLE 1: "Search...", "<<", ">>", "Watch" and "Quick..." enabled, the two
// "Stop" buttons hidden; IDLE 0: those five disabled and a "Stop" shown in
// place of ">>" (FORWARD 1) or "<<" (FORWARD 0). While a Go && Go or
// Slowmotion run goes on and the active MDI window is Active, the search
// buttons and the "Stop" buttons are disabled.
void dasSetSearchButtons(HWND view, int idle, int forward);
// The disassembly search runs (its loop ends when this is cleared).
void dasSetSearching(int on);
int dasIsSearching();
