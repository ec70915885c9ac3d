// Loaded-program table: what the session and the current position call.
#pragma once
#include <cstdint>

uint32_t fioInit();
uint32_t fioReset(uint32_t program);
void fioExit();
// The program that holds an address: 0, or 0xC00B when none does.
uint32_t fioGetAddr2Prog(uint32_t addr, uint32_t* program);
// The program of a file name ("." and "-": the first entry in use); 0 when
// none matches.
uint32_t fioProgOfFile(const char* file);
