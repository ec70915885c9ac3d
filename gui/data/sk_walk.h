// The stack trace window's rows: the call stack walked through the kernel,
// one frame row a frame with its arguments and line, its locals below it.
#pragma once
#include "va_rows.h"

#include <cstdint>

constexpr int SK_MAX_FRAMES = 32;

// The frames of the call stack (0 to 32).
int skCountFrames();
// From the stop PC DEPTH frames out: the argument pointer, frame pointer and
// PC reached (returned in any case); the walk's last error, 0 at DEPTH.
uint32_t skWalkFrames(int depth, uint32_t* ap, uint32_t* fp, uint32_t* pc);
// Rebuilds the stack rows of VIEW's tree (its pending edits dropped); the
// visible row count.
int32_t skBuildList(HWND view);
// After a stop in the same function instance: the innermost frame's line
// and its locals in the new scope.
void skUpdateInnermost();
// Frees the stack edits and deletes the stack rows.
void skClearAll();
