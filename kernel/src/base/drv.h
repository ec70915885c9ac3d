// Driver binding and the call-through functions of the driver interface.
#pragma once
#include "drv_table.h"

// Loads the driver once per process; null or "" means "poddrv.DLL". A loaded
// driver is kept and the name ignored. 0, or -1 when it cannot be loaded.
int dbgLoadDriver(const char* name);
// Loads the library and looks up every name of the table. 0 or -1.
int dbgBindDriver(const char* name);
// Clears every slot and frees the library: FreeLibrary's result, or 0.
int dbgFreeDriver();

// call_ex_<name>: the driver's answer, or -1 when it lacks the name.
#define MVX_EX_DECL_X(name, params, args) int32_t call_##name params;
#define MVX_EX_DECL_N(name)
MVX_EX_TABLE(MVX_EX_DECL_X, MVX_EX_DECL_N)
#undef MVX_EX_DECL_X
#undef MVX_EX_DECL_N
