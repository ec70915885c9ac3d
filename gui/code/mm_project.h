// The memory windows' project sections: "Memory" (the Active window and the
// shared settings) and Memory1... (one per Static window).
#pragma once
#include <prjkeys.h>

// The format new memory windows start with (a project may set it without
// opening a window): radix 0 Bin .. 3 Hex, unit 0 Nibble .. 3 Double Word.
struct mmDefaults {
    int radix = 3;
    int unit = 1;
    int ascii = 0;
};
mmDefaults& mmNewWindowDefaults();

// 0 or the key writer's error; 0xF102 when an old section cannot be deleted.
int mmPrjSave(prjKeyCtx* ctx);
// Closes the memory windows and opens those the file names; 0.
int mmPrjLoad(prjKeyCtx* ctx);
