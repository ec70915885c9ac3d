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

// ---- Session: connection, initialisation, reset and exit ----
struct DbgConnArg;
struct DbgInitArg;
struct BoardInfo;
struct ExStatus;
// Loads the driver (null or empty name: the default) and makes first
// contact: 0, 0xD004 when the library cannot be loaded, or the driver's code.
MVX_API ErrCode DbgOpenConnection(const DbgConnArg* arg);
// Initialises the kernel and the driver for the chip of the device file.
MVX_API ErrCode DbgInit(DbgInitArg* arg);
// Back to the state after DbgInit.
MVX_API ErrCode DbgReset(void);
// Ends the session; the driver library stays loaded.
MVX_API void DbgExit(void);

// ---- Board information and CPU status ----
MVX_API ErrCode CmnBoardInfo(BoardInfo* info);
MVX_API ErrCode CmnGetStatus(ExStatus* status);

// ---- Execution control ----
// Go request, passed by value: mode 3 go, 4 go until `second`, 6 go from
// `first`, 7 from `first` until `second`, 8 return out, 16 go ignoring breaks.
struct ExcGoReq {
    uint32_t mode; // only the low byte is read
    uint32_t first;
    uint32_t second;
};
MVX_API ErrCode ExcSysGo(ExcGoReq req);
MVX_API ErrCode ExcSysStop(void);
// 9 CPU reset, 12 CPU reset with the register reset values, 10 DbgReset.
MVX_API ErrCode ExcSysReset(uint8_t kind);
MVX_API ErrCode ExcTrc(int16_t value);
MVX_API ErrCode ExcTrcSW(uint16_t value);
MVX_API ErrCode ExcTim(uint16_t value, uint16_t count, uint16_t* timers);
MVX_API ErrCode ExcTimSW(uint16_t on, uint16_t count, uint16_t* timers);
MVX_API ErrCode ExcCov(int16_t on);
MVX_API ErrCode ExcCovSW(int16_t on);
MVX_API ErrCode ExcChkSW(uint16_t* covSw, uint16_t* trcSw);
// 0 stopped, 0x7001 running, or the driver's code.
MVX_API ErrCode ExcGetCpuStatus(void);

// ---- Current position ----
MVX_API ErrCode CrnSetCrnt(uint32_t program, uint32_t addr);
// file and func need 2049 and 2048 bytes.
MVX_API ErrCode CrnGetCrnt(uint32_t* program, char* file, char* func, uint16_t* line,
                           uint32_t* addr);
MVX_API void CrnResetCrnt(void);
MVX_API ErrCode CrnSetLine(uint32_t value, const char* file, uint16_t line);
MVX_API ErrCode CrnGetLine(uint32_t* value, char* file, uint16_t* line);
MVX_API void CrnResetLine(void);
MVX_API ErrCode CrnSetDisAdr(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetDisAdr(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetDisAdr(void);
MVX_API ErrCode CrnSetMemAdr(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetMemAdr(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetMemAdr(void);
MVX_API ErrCode CrnSetAsm(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetAsm(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetAsm(void);
MVX_API ErrCode CrnSetCovAdr(uint32_t value, uint32_t addr);
MVX_API ErrCode CrnGetCovAdr(uint32_t* value, uint32_t* addr);
MVX_API void CrnResetCovAdr(void);
MVX_API ErrCode CrnSetVerify(int16_t flag);
MVX_API ErrCode CrnGetVerify(uint16_t* flag);
MVX_API void CrnReset(void);
MVX_API void CrnInit(void);
