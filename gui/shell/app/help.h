// Help topics by context id or message code, the F1 hook of dialog boxes,
// the log-flag dialog and the mapping report.
#pragma once
#include <mvxmfc.h>

// Opens the help topic of ID (FLAG 1: ID is a message code); an owner of
// null is the main window. 0.
int helpShowError(HWND owner, int id, int flag);
void helpQuit(HWND owner);
// The message-filter hook that turns F1 in a dialog box into command 12742.
int helpInstallF1Hook(HINSTANCE inst);
// 0, or -1 when no hook is installed.
int helpRemoveF1Hook();

// The log-flag dialog (template 2000), modal; the last state it set.
void dbgRunLogFlagDlg(HWND owner);
int dbgGetLogState();
void dbgResetLogState();

// The memory map and the SFRs into FILE (created, or truncated).
void dbgWriteMapReport(HWND owner, const char* file);
// The same into a file that must not exist yet (no link followed); 0, or
// -1 when it cannot be created.
int dbgWriteMapReportNew(HWND owner, const char* file);
