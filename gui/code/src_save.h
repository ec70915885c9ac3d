// File > Save As of a source window: its lines (and in the mixed display
// their instructions) as a ".svw" text under the line-save runner.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <cstdio>

class CSrView;
struct PrintStep;

// Asks for the file and writes the remembered range (All, Screen,
// Specify) of VIEW; reports a failure with the view as owner. Nothing in
// the text display.
void srcSaveLines(HWND view);
// Writes lines FIRST..LAST of VIEW into the open FILE: "[Source]" and the
// lines; 0, 0xF100 on a write error.
uint32_t srcWriteLines(CSrView* view, FILE* file, uint32_t first, uint32_t last);
// One line of the save (request 2): the job's current line, its user 1 the
// file and user 2 the view's window (the save ends once it is gone).
int srcSaveLineCb(PrintStep* step);
// "@" all, "+" some, " " none of FIRST..LAST executed (blank without
// execution monitoring or when the marks cannot be read).
char srcExecMark(uint32_t first, uint32_t last);
