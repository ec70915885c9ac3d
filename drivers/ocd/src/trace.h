// The driver's debug entries and its call trace's flags.
#pragma once
#include <drvframe.h>

#include <cstdint>

// The trace's flags word.
uint32_t ocd_trace_flags();

namespace ocd {
int32_t Debug1(uint32_t window, uint32_t flags, uint32_t classes, const char* file);
int32_t Debug2(uintptr_t, uintptr_t);
int32_t Debug3(uint32_t pos, uint32_t length, char* out, uint32_t check);
} // namespace ocd
