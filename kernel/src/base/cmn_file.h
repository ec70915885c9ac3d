// Temporary names, file copy, removal and existence test, and the message
// pump of the kernel's long operations.
#pragma once
#include <cstdint>

#include <windows.h>

#include "mvxcore.h"

// A new temporary file "mvbg<n>" in the temporary folder, created empty and
// exclusively; the caller frees *name with free(). 0, 0xA016 or 0xA005.
ErrCode CmnGetTmpName(char** name);
// Copies a file, pumping messages between pieces: 0, 0xA00A, 0xA00C,
// 0xA016, or 0xFFFF when the user interrupt stopped it (the destination
// is then partial).
ErrCode CmnCopyFile(const char* src, const char* dst);
// 0, or 0xA017 when the file cannot be removed.
ErrCode CmnRemoveFile(const char* path);
// 0 when the path exists; -1 when it does not or when flag is nonzero.
int CmnAccess(const char* path, int32_t flag);
// The text between double quotes (out: its length plus three). 0.
ErrCode CmnPutDouble(const char* text, char* out);
// The text without a leading double quote, up to the next one or the end. 0.
ErrCode CmnTrimDouble(const char* text, char* out);

// The windows whose messages the pump hands to the dialog and accelerator
// checks (the frame window and accelerator table of the session).
void cmnSetPumpWindows(HWND frame, HACCEL accel);
// Takes every waiting message of the thread: 0, or -1 when a quit message
// came (it is posted again) or the user interrupt is raised.
int cmnPumpMessages();
