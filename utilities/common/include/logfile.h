// The utilities' self-test log files: made anew for writing without
// following a symbolic link, and only as a regular file of this user.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

// PATH opened for writing and emptied (made 0644 when missing); null with
// *CODE the system error number when it cannot be (ERROR_ACCESS_DENIED for
// a link, a device or another user's file).
FILE* utilLogCreate(const std::string& path, DWORD* code);
// The system error number of an errno value.
DWORD utilErrorOfErrno(int e);
// The system's text of an error number.
const char* utilSystemText(DWORD code);
// WHAT's box text for CODE on the log at PATH: "WHAT(CODE)\n[PATH]\n" and
// the system's text, as "Log file open error." or "Log file write error.".
std::string utilLogErrorText(const char* what, DWORD code, const std::string& path);
// The "LogFile" string value under KEY, whatever its length; empty when it is
// missing or not a string.
std::string utilReadLogFileValue(HKEY key);
