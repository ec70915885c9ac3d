// Stack frames: what the run control and the scope search call.
#pragma once
#include <cstdint>

struct SymFuncRec;

// The function record that holds an address: 0, the line query's error,
// or 0xB003.
uint32_t SymFindFunction(uint32_t program, uint32_t addr, SymFuncRec** out);
