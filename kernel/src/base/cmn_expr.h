// Address expressions and the number base of the common services.
#pragma once
#include <cstdint>

#include "mvxcore.h"

// The number-base code (1 base 2, 2 base 8, 3 base 10, 4 base 16).
uint8_t cmnNumberBase();
// Sets the number base back to 16 (code 4).
void cmnResetBase();
