// The debugging session: what the rest of the kernel uses inside the library.
#pragma once
#include <cstdint>
#include <windows.h>

// 32 for an on-chip-debug adapter, 8 for the in-circuit emulator.
int DbgGetIEType();
// The CPU type code (always 0).
int DbgChkCPUType();
int DbgSelectTrcFunctionRef(uint32_t* first, uint32_t* second);
// -1 while the driver is not initialised, else 0.
int dbgIsOffline();
uint16_t dbgReadEnv();
int dbgSetSpaceClass(uint32_t end);
uint32_t dbgGetSpaceClass();
void dbgResetReg();

// Feature flags and counts taken from the driver environment.
bool dbgCoverageAvailable();
bool dbgSwBrkAvailable();
bool dbgIntMemAvailable();
bool dbgDmmAvailable();
// The counts at offsets 254, 256 and 258 of the environment record.
uint16_t dbgEnvCount(int index);

// What DbgInit kept.
HWND dbgFrameWindow();
HACCEL dbgAccelTable();
const char* dbgDevicePath();
