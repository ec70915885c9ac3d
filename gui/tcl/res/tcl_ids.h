// Ids of the Tcl area.
#pragma once

// The main interpreter's pump timer (a thread timer, 10 ms).
#define IDT_TCL_PUMP 42
#define TCL_PUMP_MS 10

// Menu commands the console and the scripts send (the shell's numbers).
#include "res/shell_ids.h"
// The console's help context.
#define TCL_HELP_CONTEXT 84
// The console's slot in the GUI placement table.
#define TCL_CONSOLE_PLACEMENT 23
// Posted to a console or tool window: its embedded window takes the X
// focus once the toolkit is done with the event at hand (a menu closing).
#define WM_TCL_XFOCUS 0x1F00
