// SetupAPI of the stand-in (the module Setupapi.so, loaded by name as
// "Setupapi.dll"): lists the debug hardware's present devices of a class.
#pragma once
#include "windows.h"

typedef void* HDEVINFO;

// The interface record as the callers size it: 28 bytes.
#pragma pack(push, 1)
typedef struct _SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    DWORD Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;
typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize; // 5
    CHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_A, *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;
#pragma pack(pop)
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28, "interface record is 28 bytes");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "detail record is 5 bytes");
typedef struct _SP_DEVINFO_DATA SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u
#define SPINT_ACTIVE 0x00000001u
#define ERROR_INVALID_USER_BUFFER 1784L

// A snapshot of the present devices of the class, in instance order.
WINBASEAPI HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator,
                                                HWND parent, DWORD flags);
// The INDEXth interface; ERROR_NO_MORE_ITEMS past the end.
WINBASEAPI BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA info,
                                                   const GUID* classGuid, DWORD index,
                                                   PSP_DEVICE_INTERFACE_DATA data);
// Without a buffer: the size needed (ERROR_INSUFFICIENT_BUFFER); with one
// whose cbSize is 5: the device path.
WINBASEAPI BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set,
                                                        PSP_DEVICE_INTERFACE_DATA data,
                                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                                        DWORD size, LPDWORD required,
                                                        PSP_DEVINFO_DATA info);
WINBASEAPI BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set);
