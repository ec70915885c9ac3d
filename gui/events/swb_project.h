// The "Software Break" section of the project file: the manager's placement
// and column widths, then every software break's name, position and state.
#pragma once
#include "prjkeys.h"

int dbSwbSaveProject(prjKeyCtx* ctx);
int dbSwbLoadProject(prjKeyCtx* ctx);
