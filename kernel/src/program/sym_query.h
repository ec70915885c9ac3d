// Return-address query of the symbol part, as the run control calls it.
#pragma once
#include <cstdint>

// Return address of the current function.
uint32_t symGetRetaddr(uint32_t* addr);
