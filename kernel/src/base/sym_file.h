// Kernel file functions through which the kernel's readers and writers open,
// read and remove their files, and the temporary-name helper.
#pragma once
#include <cstdint>
#include <cstdio>

// A buffered stream, or null at once for a null or empty path; null for a
// folder.
FILE* dbgFopen(const char* path, const char* mode);
int dbgFclose(FILE* f);
int dbgRemoveFile(const char* path);
// Host value of a little-endian 32-bit or 16-bit number read from a file.
uint32_t dbgGetFileLong(uint32_t v);
uint16_t dbgGetFileShort(uint16_t v);
// Creates an empty file with a fresh name "MV....TMP" in the temporary
// folder and writes its path into buf (at least 260 bytes; empty when no
// file could be made). Always 0.
int SymMakeTempName(char* buf);
// The size of a file: 0, 0xB016 when it cannot be opened, 0xB019 when the
// seek fails or the size does not fit 32 bits.
uint32_t SymFileSize(const char* path, uint32_t* size);
// The RAM-monitor bracket around a register or memory read of the symbol
// part: the check sets the read flag (SymIsRamMonRun) when the
// RAM-monitor switch is off and the target runs; the end clears it.
void SymRamMonCheck();
void SymRamMonEnd();
// 1 while a register or memory read is bracketed as a RAM-monitor read.
int32_t SymIsRamMonRun();
