// The link to the project manager: its link libraries (loaded by name), the
// shared blocks, and the messages in both directions.
#pragma once
#include <mvxmfc.h>

#include <cstddef>
#include <cstdint>

// Messages to the project manager's window.
enum : UINT {
    PM_WM_LINKCHECK = 1236,
    PM_WM_SRCPATHREADY = 2524,
    PM_WM_STATUS = 2526,
    PM_WM_EDITSOURCE = 2527,
    PM_WM_PRJNAMEREADY = 2532,
    PM_WM_NOTIFY = 2535,
};
// Messages from the project manager to the main frame.
enum : UINT {
    PM_WM_PRJCHANGED = 1372,
    PM_WM_DOWNLOAD = 1377,
    PM_WM_RESET = 1386,
    PM_WM_RELOADSRC = 2525,
    PM_WM_RESETSTOPPED = 2529,
    PM_WM_CLOSE = 2530,
    PM_WM_ALIVE = 2531,
    PM_WM_PRJCHANGEDSTOPPED = 2533,
    PM_WM_ISRUNNING = 2534,
};

// The words of the notification 2535: the GUI is busy (a project loads, a
// recent file downloads), and idle again.
enum : uint32_t { PM_NOTIFY_IDLE = 0, PM_NOTIFY_BUSY = 1 };

// The size of "ZOD_MvHwnd.mem" and the offset of the window in it (and in
// "ZOD_PmHwnd.mem").
enum : uint32_t { PM_BLOCK_SIZE = 268, PM_HWND_OFFSET = 264 };

// 0 none found, 2 through the link library, 3 through "ZOD_PmHwnd.mem".
int pmGetLinkKind();
HWND pmFindPmWindow();
int pmLinkHasClients();
HWND pmLinkFindPmWindow(int anyWindow);
int pmLinkGetPmVersion();
int pmIsLinkUsable();
int pmAskStatus();
int pmReloadSourcePaths();
void pmReadSourcePaths();
// The text of "ZOD_PrjName.mem" / "ZOD_LmfName.mem" into BUF (SIZE bytes,
// terminated); 0 when the block does not exist.
int pmReadProjectName(char* buf, size_t size);
int pmReadLoadModuleName(char* buf, size_t size);
// The two words of "ZOD_TwInfo.mem", its first word cleared; 0 when the
// block does not exist.
int pmReadToolWindowInfo(uint32_t* word, uint32_t* arg);
void pmPublishOwnWindow(HWND main);
void pmCloseOwnMapping();
void pmNotify(uint32_t word);
BOOL wndIsValid(HWND hwnd);
// Forgets the decision of pmIsLinkUsable (a new session, a test).
void pmResetLink();

// The project name the project manager gives (start-up and 1372) into BUF
// (MAX_PATH bytes); 0 when it gives none.
int pmTakeProjectName(char* buf);
// 1 when the message the frame handles now comes from this process or
// from the process that owns the project manager's window.
int pmIsTrustedSender();

// The frame's handlers of the project manager's messages (after the
// sender's check) and of Edit Source.
LRESULT pmOnProjectChanged(HWND frame, WPARAM wp);
LRESULT pmOnDownload(HWND frame, WPARAM wp, LPARAM lp);
LRESULT pmOnReset(HWND frame, LPARAM lp);
void pmEditSource();
