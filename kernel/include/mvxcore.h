// Exports of the kernel library mvxcore.
#pragma once
#include <cstdint>

#define MVX_API extern "C" __attribute__((visibility("default")))

typedef uint16_t ErrCode;
