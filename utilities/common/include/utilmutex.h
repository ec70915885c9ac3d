// The named mutexes that keep the service programs apart: one taken at
// start, refused with a message box when another program made it first.
#pragma once
#include <windows.h>

// Creates NAME (not owned); when it already existed, closes it, shows
// REFUSAL (caption: the program's name) and answers false.
bool utilClaimMutex(const char* name, const char* refusal, HANDLE* out);
// Releases and closes each handle that is held (set to null).
void utilReleaseMutex(HANDLE* h);
