// The [Sfr] section of the project file and of environment files: the SFR
// window's placement, display settings, Move history and picked rows.
#pragma once
#include <prjkeys.h>

#include "util/envstore.h"

#include <string>
#include <vector>

enum : int { SF_BAD_PROJECT = 0xF104 };

// The Move history, oldest first (at most 16 entries).
std::vector<std::string>& sfMoveHistory();

// TEXT appended as the newest entry; an equal entry goes first, else the
// oldest when the history is full.
void sfMoveHistoryAdd(const std::string& text);

// File > Save As: every row, shown or not, as "name attribute value" lines
// under [Sfr], the name padded to the longest + 1, the attribute to 26 and
// the value to 32 characters; 0, 0xF100 when a write failed, or the
// opener's code (reported by the opener).
int sfSaveView(HWND owner, const char* path, int radix);
// File > Environment > Save As from the SFR window: [I/O Port], then [Sfr].
int sfSaveEnvFile(HWND owner, const char* path);
// File > Environment > Open of such a file: every user port removed, the
// SFR window closed, then the file's ports defined and its [Sfr] applied.
// 0, the opener's code (reported by the opener), or the sections' error.
int sfOpenEnvFile(HWND owner, const char* path);

int sfSaveSection(envStore* store);
// Reads the section and applies it; with placement the saved rectangle of
// the SFR window kind is set from it. 0, the reader's code, or
// SF_BAD_PROJECT when "Attribute" is missing or empty (nothing applied).
int sfLoadSection(envStore* store, int withPlacement);
// The project file's [Sfr] (the section table's writer and reader).
int sfrSaveProject(prjKeyCtx* ctx);
int sfrLoadProject(prjKeyCtx* ctx, int withPlacement);
// Before the windows are restored: the Pick Up switch and the shown rows of
// the project's [Sfr], unless an SFR window is open. 0, the reader's code,
// or SF_BAD_PROJECT (nothing applied).
int sfrPreloadProject(prjKeyCtx* ctx);
