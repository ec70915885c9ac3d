// Configuration queries other windows make.
#pragma once
#include <mvxcore.h>

#include <cstdint>

// 1 when the symbol table's break area is set (SymGetBkArea's fourth value).
int confBreakAreaActive();
// CfgGetMap, ending the walk (0x1001) above index 100.
ErrCode confCfgGetMap(int32_t index, MapEntry* entry);
