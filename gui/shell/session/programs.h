// The loaded programs, numbered from 1.
#pragma once
#include <cstdint>

typedef int (*utlLoadModuleProc)(uint32_t program, const char* name, void* data);
// PROC for programs 1 to 20 while the kernel names them, until it returns
// 0; its last result (1 when it was never called).
int utlForEachLoadModule(utlLoadModuleProc proc, void* data);
// The programs with a name from 1 on, at most 20.
int utlCountLoadModules();
