// Processes: starting a program, waiting for it and its exit code, and the
// system restart, which is only recorded.
#pragma once
#include "types.h"

#include <string>
#include <vector>

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#define STARTF_USESHOWWINDOW 0x00000001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_TERMINATE 0x0001u
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_DIRECTORY 267L

// Starts a program, never through a shell: the program is APP, or else the
// first token of CMDLINE; CMDLINE is split into the arguments by the
// Windows rules and given back whole by GetCommandLineA in the child. A
// name without "/" is looked for in the main program's folder, the current
// folder and PATH; a missing name ending in ".EXE" (any case) runs without
// the extension. DIR (null: ours) is the child's current folder. No handle
// is inherited (standard input, output and error stay the process's own),
// whatever INHERIT says; ENV must be null. PI gets a process handle that is
// signalled when the child ends, a thread handle that is signalled with it,
// and its pid. FALSE with ERROR_FILE_NOT_FOUND (or the error of exec) when
// it cannot start.
WINBASEAPI BOOL WINAPI CreateProcessA(LPCSTR app, LPSTR cmdLine, LPSECURITY_ATTRIBUTES pa,
                                      LPSECURITY_ATTRIBUTES ta, BOOL inherit, DWORD flags,
                                      LPVOID env, LPCSTR dir, LPSTARTUPINFOA si,
                                      LPPROCESS_INFORMATION pi);
// A handle of a running process: the same state as CreateProcessA's for a
// child of ours, else one that looks at the process by its pid (its exit
// code is then not known: 0). Null with ERROR_INVALID_PARAMETER for none.
WINBASEAPI HANDLE WINAPI OpenProcess(DWORD access, BOOL inherit, DWORD pid);
// STILL_ACTIVE while the process runs, then its exit code (128 + the
// signal for one killed by a signal).
WINBASEAPI BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
WINBASEAPI DWORD WINAPI GetCurrentProcessId();
// A pseudo handle of this process (for the token calls).
WINBASEAPI HANDLE WINAPI GetCurrentProcess();

// Privileges: every call succeeds; nothing on this host needs them.
typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;
typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES;
typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_QUERY 0x0008u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"
WINBASEAPI BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
WINBASEAPI BOOL WINAPI LookupPrivilegeValueA(LPCSTR system, LPCSTR name, PLUID luid);
WINBASEAPI BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll,
                                             PTOKEN_PRIVILEGES state, DWORD size,
                                             PTOKEN_PRIVILEGES previous, LPDWORD returnSize);

#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u
// Restarting the computer is only recorded: a line "FLAGS REASON" (hex) is
// appended to the runtime folder's "exitwindows.log". TRUE when recorded.
WINBASEAPI BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason);

// The Windows rules for a command line's arguments: blanks and tabs
// separate outside quotes; 2N backslashes and a quote give N backslashes
// and toggle the quotes, 2N+1 give N and a quote; "" inside quotes is a
// quote. The program's name (the first token) ends at the next blank
// outside quotes, its backslashes kept.
MVXWINAPI std::vector<std::string> MvxSplitCommandLine(const char* line);
