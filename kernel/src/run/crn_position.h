// Current position and the cached run state: what the rest of the kernel
// uses inside the library.
#pragma once
#include <cstdint>

struct ExStatus;

// Refreshes the status cache from the driver.
void CrnSetCpuStat();
// The cached run state: 1 running, -1 stopped, 0 not read (read from the
// driver first while 0). 0 at once while the memory map is not built.
int CrnChkRun();
// Copies the cached status words; the run state.
int crnCopyStatus(ExStatus* out);
uint32_t CrnSetIramSeg();
uint32_t CrnGetIramSeg(uint32_t* seg);
