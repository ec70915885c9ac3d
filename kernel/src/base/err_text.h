// The pending error address: left by an operation that failed at an address,
// named by the next message that CmnGetErrMsg builds.
#pragma once
#include <cstdint>

void DbgSetErrAddr(uint32_t address);
// 1 when an address is pending (delivered through address when not null), else 0.
int DbgGetErrAddr(uint32_t* address);
