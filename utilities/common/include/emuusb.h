// The emulator's USB access of the utilities: the kind of the attached
// hardware by its device-interface class, the link over its pipe pair, the
// check that no debugger driver uses the hardware, and the command mutex
// that marks it taken while a utility works.
#pragma once
#include <windows.h>

#include <cstdint>

// The kind of the attached emulator or adapter; 0 when nothing was found.
typedef unsigned EmuKind;
enum : EmuKind {
    EMU_NONE = 0,
    EMU_ORBPOD_ZJQ0 = 1,
    EMU_ORBPOD_WYQ0 = 2,
    EMU_TAPSTICK_ZJQ0 = 3,
    EMU_TAPSTICK_ZJQ0S = 4,
    EMU_TAPSTICK_WYQ0 = 5,
    EMU_ORBPOD_ZJQ0R = 6,
    EMU_ORBPOD_ZJQ0S = 8,
};
// Emulators (1, 2, 6, 8) as opposed to adapters (3, 4, 5).
bool emuIsEmulator(EmuKind kind);
// The product text of a kind ("ORBPOD ZJQ0" ...), "" for 0 and unknown kinds.
const char* emuProductText(EmuKind kind);
// The command mutex of a kind's driver, "" for unknown kinds.
const char* emuCommandMutex(EmuKind kind);

// Mode 0 detects only; any other mode detects, opens the link and takes the
// hardware: the kind, or 0 when that fails.
EmuKind usbConnect(int mode);
// The first present interface of CLS that opens, each path tried told on
// the standard output ("Attempting to open", "FAILED to open"); with OPEN
// also its pipes (a program that knows its one hardware class).
bool usbOpenClass(const GUID& cls, bool open);
// The interface path that the last search found, "" when none.
const char* usbFoundPath();
// Closes the pipes and their events, forgets the kind, closes the command
// mutex. Harmless when nothing is open.
void usbDisconnect();
// The connected kind while both pipes are open, else 0.
EmuKind usbConnectedKind();
bool usbIsOpen();
// True when PAGE may start talking to the hardware; otherwise the user was
// told why not (message boxes owned by PAGE).
bool usbCheckIceFree(HWND page);
// 1 when the whole length moved (a length below 1 at once), else 0 with
// both pipes aborted. Time-outs in ms.
int usbWrite(const void* buf, int32_t len, uint32_t timeout);
int usbRead(void* buf, int32_t len, uint32_t timeout);
// The command and, only when it went out, its reply.
int usbSendRecv(const void* cmd, int32_t cmdLen, uint32_t writeTimeout, void* reply,
                int32_t replyLen, uint32_t readTimeout);
