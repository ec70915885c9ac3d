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

int sfSaveSection(envStore* store);
// Reads the section and applies it; with placement the saved rectangle of
// the SFR window kind is set from it. 0, the reader's code, or
// SF_BAD_PROJECT when "Attribute" is missing or empty (nothing applied).
int sfLoadSection(envStore* store, int withPlacement);
// The project file's [Sfr] (the section table's writer and reader).
int sfrSaveProject(prjKeyCtx* ctx);
int sfrLoadProject(prjKeyCtx* ctx, int withPlacement);
