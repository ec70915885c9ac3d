// Exports of the kernel library mvxcore.
#pragma once
#include <cstdint>

#define MVX_API extern "C" __attribute__((visibility("default")))

typedef uint16_t ErrCode;

// ---- API call log ----
// Level 0 switches the log off; 1 call entries, 2 short call entries, 3 trace
// lines, 4 both. A nonzero level creates the file `name` empty in the host
// program's folder: 0, or -1 (log off) when the name is not a plain file
// name, the path does not fit or the file cannot be created.
MVX_API int LogFlag(uint8_t level, const char* name);
