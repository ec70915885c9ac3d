// Device files: the debug hardware's pipes, serial ports and device handles
// (Unix sockets served by hwsim in the runtime folder's dev/), overlapped
// I/O, device I/O control and serial settings.
#pragma once
#include "types.h"

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
#endif
typedef const GUID* LPCGUID;

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;     // the operation's error code, STATUS_PENDING while it runs
    ULONG_PTR InternalHigh; // the bytes it moved
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
#define STATUS_PENDING 0x00000103u

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OVERLAPPED 0x40000000u

#define ERROR_INVALID_FUNCTION 1L
#define ERROR_NOT_READY 21L
#define ERROR_BAD_COMMAND 22L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L
#define ERROR_DEVICE_NOT_CONNECTED 1167L

// Opens a device: "\\?\usb#vid_XXXX&pid_YYYY#INSTANCE#{guid}" (the device
// itself), the same followed by "\pipe00" (commands) or "\pipe01"
// (replies), a serial-class device path, or a serial port "COMn",
// "\\?\COMn", "\\.\COMn". A device held by another process answers
// ERROR_ACCESS_DENIED, one that is not there ERROR_FILE_NOT_FOUND. Other
// paths are not files of this layer (ERROR_PATH_NOT_FOUND).
WINBASEAPI HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                                     HANDLE templateFile);
// On a handle opened with FILE_FLAG_OVERLAPPED the call starts the transfer
// and answers FALSE with ERROR_IO_PENDING; the record's manual-reset event
// is set when it ends. Otherwise it blocks. A read ends with at least one
// byte, a write once the device has taken it.
WINBASEAPI BOOL WINAPI ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov);
WINBASEAPI BOOL WINAPI WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov);
// ERROR_IO_INCOMPLETE while the transfer runs and WAIT is FALSE.
WINBASEAPI BOOL WINAPI GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait);
// Ends the handle's transfers in progress with ERROR_OPERATION_ABORTED (one
// that the device already finished keeps its result); returns when they
// have ended.
WINBASEAPI BOOL WINAPI CancelIo(HANDLE h);
// Sends the code and input to the device and returns its output; a code
// the device refuses answers the device's error.
WINBASEAPI BOOL WINAPI DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                       DWORD outSize, LPDWORD returned, LPOVERLAPPED ov);

// The serial settings record (28 bytes); the bit fields sit in one flags
// word, which callers change by bits.
#pragma pack(push, 1)
typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fFlags; // fBinary .. fAbortOnError; DTR control bits 4-5, RTS control bits 12-13
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;
#pragma pack(pop)
static_assert(sizeof(DCB) == 28, "DCB is 28 bytes");

#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define SETBREAK 8
#define CLRBREAK 9

WINBASEAPI BOOL WINAPI GetCommState(HANDLE h, LPDCB dcb);
WINBASEAPI BOOL WINAPI SetCommState(HANDLE h, LPDCB dcb);
WINBASEAPI BOOL WINAPI EscapeCommFunction(HANDLE h, DWORD func);
