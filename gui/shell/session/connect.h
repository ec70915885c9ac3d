// Driver choice, connection, session start and end, and the security ID
// code.
#pragma once
#include "app/app.h"

#include <exdrv.h>
#include <idsetting.h>

#include <string>

typedef uint32_t LMEMH;

// The in-circuit emulator's device-interface class.
extern const GUID appEmulatorClass;
// 1 when a device of the class is present and opens.
int usbProbeInterfaceClass(const GUID& cls);
// Present emulator: kind 4 and no driver name; else kind 3 and "ocddrv.dll".
void appChooseDriver(appStartOptions* opt);
// Connects, picks the configuration and opens the session: 0, or -1 when
// the start ends. PRJOUT receives the project chosen in the dialog.
int appConnect(HWND frame, HACCEL accel, const char* prjIn, CString& prjOut);
int appInitKernel(HWND frame, HACCEL accel, LMEMH conf);
void appInitDebugState();
void appExitKernel();
// The session's start with a configuration handle: kernel, debug state, ID
// code, memory map.
int appOpenSession(LMEMH conf);
// The session's tail after the start (the extended-option defaults); the
// first error.
int appSessionTail();
int appSessionOpen();

// The project's checks before its use: the settings file's header (a bad
// one clears PRJ), the chip of the project manager against the file's
// (61703 asks; Yes rewrites the file's chip and sizes), the port of the
// last connection on adapters with selectable ports (62990). CHIP gets the
// chip to preselect. 1 when the project can be used.
int appProjectUsable(CString& prj, CString& chip);
// The project manager's DEVICE as the registered device list names it,
// without its "zCX"; DEVICE itself without it when none matches.
CString appPreselectChip(const char* device);
// The settings file's "Chip" set to DEVICE and its "Internal Rom", "Internal
// Ram", "Internal Extend Ram" and "Internal Bank Rom" rewritten from the
// chip's device file (RAM sizes in KB rounded up); 1 on success.
int appRewriteSettingsChip(const char* settings, const char* device);

const BoardInfo& appBoardInfo();
const ExEnvInfo& appEnvInfo();
// 1 when the board is an on-chip-debug adapter.
int appIsOcdBoard();
// The device file of the chip of the session.
const char* appDevFilePath();

// ---- Security ID code ----
// Result of the code check: 0 accepted or not needed; 1 refused (the
// Configuration dialog again); -1 the start ends.
int appCheckIdCode(const char* devfile);
// The ID code to send: the stored one, else the DefaultIdCode setting of
// [Security] in mvxgui.ini beside the program; empty when neither.
std::string idCodeToSend();
// The user-only store of the accepted code ($MVX_REGISTRY's folder, mode
// 0600, written whole through a temporary file).
std::string idStorePath();
bool idStoreRead(std::string& code);
bool idStoreWrite(const std::string& code);
