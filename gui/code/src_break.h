// Breakpoints from a source or disassembly line: the break toggle at an
// address.
#pragma once
#include <cstdint>

// Toggles a break (SOFTWARE 0: a break event, 1: a software break, -1 while
// software breaks are off) at ADDRESS, reports a failure and tells the main
// frame that the events changed; the result code.
int srcToggleBreakMsg(int software, uint32_t address, int isSource);
// The break event at ADDRESS deleted with its condition, else a new one made.
int srcToggleBreak(uint32_t address, int mode, int isSource);
// A new enabled break event on a condition at ADDRESS (before execution
// when the target offers it, else execution).
int srcCreateBreakAt(uint32_t address);
