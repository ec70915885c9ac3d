// One trace view line as text: the columns of the display items, the mark
// and source letters, break-status and reset texts, the line colours, the
// column hit test, and the print callback of the trace save.
#pragma once
#include "trc_blocks.h"
#include "trc_frames.h"

#include <mvxmfc.h>

#include <cstdint>

struct PrintStep;

enum { TRC_LINE_MAX = 400, TRC_PRINT_PREFIX = 6, TRC_LEAD = 20 };
// Colour flags of a made line.
enum : uint32_t {
    TRC_CF_RESET = 0x200,  // red
    TRC_CF_BREAK = 0x1000, // break-status line: black text over a rule
    TRC_CF_BLACK = 0x4000, // black; a break-status line's text green
    TRC_CF_SOURCE = 0x8000 // dark green
};
// Colours of the trace lines.
enum : COLORREF {
    TRC_RED = 0x0000FF,       // RGB(255, 0, 0)
    TRC_DARKGREEN = 0x00A000, // RGB(0, 160, 0)
    TRC_GREEN = 0x00FF00,     // RGB(0, 255, 0)
    TRC_BLUE = 0xFF3F00,      // RGB(0, 63, 255)
    TRC_BLACK = 0x000000,
};

// The text of LINE with the widths of ITEMS into OUT (TRC_LINE_MAX + 1
// bytes); the colour flags.
uint32_t dbtrcprnMakeLine(const TrcViewLine* line, const TrcDisplayItems* items, char* out);
// The mark column (at most 10 characters) and the source letter (1).
void dbtrcprnMarkText(char* out, const TrcViewLine* line);
void dbtrcprnSourceLetter(char* out, const TrcViewLine* line, int variant);
// The break-status texts of BITS joined by " / " (at most 250 characters):
// 0, or -1 when bits remain that no row names.
int dbtrcprnGetBrkStsStrID(char* out, uint32_t bits);
// VALUE of SIZE bits in RADIX (1 hex, 2 dec, 4 oct, 8 bin), left-aligned in WIDTH.
void dbtrcprnFormatValue(char* out, uint32_t value, uint8_t size, uint16_t width, int radix);
// The radix code of a data column's width (8, 10, 16, 32); 1 otherwise.
int dbtrcprnRadixCode(uint16_t width);
// The comment of an access to SYMBOL + OFFSET: "; _sym+0x2", or empty for a
// symbol that does not begin with one underscore followed by a name.
void dbtrcprnSymbolComment(char* out, const char* symbol, uint32_t offset);
// N + 1 blanks into an empty OUT.
void dbtrcprnPad(char* out, int n);
// 1 in the fetch columns, 2 in the access columns, 3 elsewhere.
int dbtrcprnColumnAt(const TrcDisplayItems* items, uint16_t mode, int position);
// The text colour of FLAGS for a paint (COLOR unchanged when none applies);
// true when the line is a break-status line, drawn with a rule.
bool dbtrcprnLineColour(uint32_t flags, COLORREF* color);
// A printed line: "_", the mark in 2, a blank, the letter, a blank, the text.
void dbtrcprnPrintLine(const TrcViewLine* line, const TrcDisplayItems* items, char* out);
// The trace save's print callback: user 1 the file, user 2 the line
// buffer, user 3 the trace pane; operation 5 prints to the step's interpreter.
int dbtrcprnPrintStep(PrintStep* step);
// One printed line to the step's file (with a line end) or, for operation
// 5, to its interpreter's console: 0 or the error.
int dbtrcprnPrintText(PrintStep* step, const char* text);
// The lines printed since the last begin.
uint32_t dbtrcprnPrintedLines();
