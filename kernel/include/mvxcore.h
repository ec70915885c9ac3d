// Exports of the kernel library mvxcore.
#pragma once
#include <cstdint>

#define MVX_API extern "C" __attribute__((visibility("default")))

typedef uint16_t ErrCode;

// ---- Error texts ----
// The message of an error code, zero-terminated, into text (at least 384
// bytes): language 0 English, 1 Japanese (UTF-8). -1 for code 0, a code
// without a message or another language.
MVX_API int CmnGetErrMsg(int16_t language, uint32_t code, uint32_t reserved, char* text);
// Clears the pending error address.
MVX_API void DbgResetErrAddr(void);

// ---- Driver environment ----
struct ExEnvInfo;
// Fills the caller's cleared record from the driver (ex_getenv): 0 or the
// driver's code; 0xFFFF when the driver lacks it.
MVX_API ErrCode CmnGetEnv(ExEnvInfo* info);

// ---- API call log ----
// Level 0 switches the log off; 1 call entries, 2 short call entries, 3 trace
// lines, 4 both. A nonzero level creates the file `name` empty in the host
// program's folder: 0, or -1 (log off) when the name is not a plain file
// name, the path does not fit or the file cannot be created.
MVX_API int LogFlag(uint8_t level, const char* name);

// ---- User interrupt ----
// Raises the flag that stops long operations (no effect while raised).
MVX_API void CmnSetInterrupt(void);
// Clears it.
MVX_API void CmnResetInterrupt(void);

// ---- RAM-monitor switch ----
// Mode 0 sets the switch from *value, mode 1 stores it into *value: 0;
// another mode or a null value: -1.
MVX_API int32_t SymRamMonitorSW(uint8_t mode, int32_t* value);
