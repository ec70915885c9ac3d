// Software breakpoints set from the source window's commands and from Tcl.
#pragma once
#include <cstdint>

struct Tcl_Interp;

// A software break at ADDRESS with a default name, enabled unless "Ignore
// break points and Go" is in force; 0 and its NUMBER, or the kernel's code.
int srcAddSwBreak(uint32_t address, uint16_t* number);
// The back end of the Tcl software break: 0x4016 where one is set, 0x4014
// while software breaks are off, 0xF803 for an address that may not be
// accessed; WM_FR_EVTCHANGED goes to the frame under dclSendToConsole's
// conditions. NUMBER is set only on success.
int srcSetSwBreakAt(Tcl_Interp* interp, uint32_t address, int32_t* number);
int dbSwbSetForTcl(Tcl_Interp* interp, uint32_t address, int32_t* number);

#include <string>
// The marks the Source window shows: "title|line:mark:colour;..." for the
// rows with a mark of an event or a break (the probe's "srcmarks").
std::string srcShownMarks();
