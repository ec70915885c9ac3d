// Kernel objects shared across processes (mutexes, semaphores, events, file
// mappings), waits, and the one clock that every time-out reads.
#pragma once
#include "types.h"

typedef size_t SIZE_T;
typedef LONG* LPLONG;
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
} LARGE_INTEGER;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define ERROR_INVALID_NAME 123L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L

#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Closes a kernel-object or device handle.
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE h);

// A named object lives in the runtime folder's obj/ while any process holds
// a handle to it; names are case-sensitive and may hold any character.
// Create* answers ERROR_ALREADY_EXISTS (and a handle) for an existing name,
// Open* ERROR_FILE_NOT_FOUND for none, and a name of another kind of object
// ERROR_INVALID_HANDLE.
//
// Mutexes are owned per thread and recursively; one whose owner thread or
// process died is taken by the next waiter with WAIT_ABANDONED.
WINBASEAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
WINBASEAPI BOOL WINAPI ReleaseMutex(HANDLE h);
WINBASEAPI HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum,
                                          LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
WINBASEAPI BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous);
WINBASEAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState,
                                      LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE h);
WINBASEAPI BOOL WINAPI ResetEvent(HANDLE h);

// Time-outs are in clock milliseconds (see GetTickCount) or INFINITE.
WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms);
WINBASEAPI DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                               DWORD ms);

// Threads of this process. A new thread has its message queue before
// CreateThread returns, so a thread message posted at once is not lost.
// Its handle is signalled when it ends; no thread is ever terminated.
#define STILL_ACTIVE 259u
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID arg);
WINBASEAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize,
                                      LPTHREAD_START_ROUTINE start, LPVOID arg, DWORD flags,
                                      LPDWORD threadId);
// STILL_ACTIVE while it runs, then its exit code.
WINBASEAPI BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Page-file mappings only (file INVALID_HANDLE_VALUE): a named one is one
// 0600 block per name in the runtime folder, an unnamed one is private to
// the process.
WINBASEAPI HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect,
                                            DWORD sizeHigh, DWORD sizeLow, LPCSTR name);
WINBASEAPI HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
WINBASEAPI LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh,
                                       DWORD offsetLow, SIZE_T bytes);
WINBASEAPI BOOL WINAPI UnmapViewOfFile(LPCVOID view);

typedef struct _MEMORY_BASIC_INFORMATION {
    LPVOID BaseAddress;
    LPVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;
#define MEM_COMMIT 0x1000
#define MEM_MAPPED 0x40000
// Views of MapViewOfFile only: the view that holds ADDRESS, from ADDRESS to
// the view's end (no page rounding: a named block ends where its size
// does). 0 (ERROR_INVALID_PARAMETER) for any other address.
WINBASEAPI SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info,
                                      SIZE_T length);

// The clock: the monotonic clock, run faster by the factor in
// MVX_CLOCK_SPEED (default 1) so that tests pass long time-outs quickly.
// GetTickCount, Sleep, thread timers and every wait read it; child
// processes inherit the factor.
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* freq);

// The runtime folder ($MVX_RUNTIME_DIR, else $XDG_RUNTIME_DIR/mvx, else
// /tmp/mvx-UID), made 0700 if missing and refused (ERROR_ACCESS_DENIED)
// unless the user owns it and nobody else may enter it. Returns the length,
// or 0 with the error set; a buffer too small gets the size needed.
WINBASEAPI DWORD MvxGetRuntimeDir(LPSTR buf, DWORD size);
