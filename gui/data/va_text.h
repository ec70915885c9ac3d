// The variable views' rows as text: File > Save As of the watch, local
// variable and stack trace windows.
#pragma once
#include "va_rows.h"

#include <cstdio>

// Writes the rows of SNAPSHOT (vaTakeSnapshot of VIEW) into FILE, a line a
// row: its name text as the name grid shows it (children indented), "="
// and its value text; frame rows without "=". MODE is 0. 0 or 0xF100.
ErrCode vaSaveText(HWND view, FILE* file, HGLOBAL snapshot, int mode);
// All visible rows of VIEW into the file PATH under the section line
// "[SECTION]": 0, 0xB016 when it cannot be opened, 0xF100 when a line
// cannot be written.
ErrCode vaSaveRowsAs(HWND view, const char* path, const char* section);
// The watch window's Save As: section "Variable".
ErrCode vaSaveAsText(HWND view, const char* path);
