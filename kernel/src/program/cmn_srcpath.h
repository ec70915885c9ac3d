// Source-path tables and the common services' life cycle.
#pragma once
#include <cstdint>

uint32_t cmnInit();
uint32_t cmnReset();
uint32_t cmnExit();
