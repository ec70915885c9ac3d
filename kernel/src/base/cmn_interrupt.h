// The user-interrupt flag that stops long operations.
#pragma once
#include <cstdint>

// 0 (clear) or 0xFFFFFFFF (raised).
uint32_t cmnInterruptFlag();
