// Source-line and return-address queries of the symbol part, as the run
// control and the current position call them.
#pragma once
#include <cstdint>

// Source position of an address: file and function texts (2048 bytes), line.
uint32_t symGetLine(uint32_t program, uint32_t addr, char* file, char* func, uint16_t* line);
// Address range of a source line.
uint32_t symGetLRange(uint32_t program, const char* file, uint16_t line, uint32_t* first,
                      uint32_t* last);
// Return address of the current function.
uint32_t symGetRetaddr(uint32_t* addr);
