// The memory windows' project sections: "Memory" (the Active window and the
// shared settings) and Memory1... (one per Static window).
#pragma once
#include <prjkeys.h>

// 0 or the key writer's error; 0xF102 when an old section cannot be deleted.
int mmPrjSave(prjKeyCtx* ctx);
// Closes the memory windows and opens those the file names; 0.
int mmPrjLoad(prjKeyCtx* ctx);
