// Ids of the Tcl area.
#pragma once

// The main interpreter's pump timer (a thread timer, 10 ms).
#define IDT_TCL_PUMP 42
#define TCL_PUMP_MS 10
