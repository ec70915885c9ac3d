// The TAPSTICK2's USB access for tapsutil: the adapter found by its
// device-interface class, the link opened, the command interface started,
// the adapter-control packets, and the test for a debugger holding it.
#pragma once
#include <windows.h>

#include <cstdint>

enum : unsigned { ADP_NONE = 0, ADP_TAPSTICK2 = 7 };

// Mode 0 probes only; mode 1 also opens the pipes. The kind (0 or 7).
unsigned adpOpen(int mode);
// Opens, starts the command interface and takes the command mutex.
bool adpConnect();
// Closes whatever is open; harmless when nothing is.
void adpClose();
bool adpIsOpen();
// A debugger's command mutex exists (the firmware page's test).
bool adpDebuggerBusy();
// A debugger's command mutex exists (the self-test page's test).
bool adpSelfTestDebuggerBusy();
// Adapter-control command CMD with OPS (00 CC 00 CMD ops); the reply of
// REPLYLEN bytes into REPLY (may be null for none awaited), whose first
// four bytes must repeat the request's.
bool adpControl(uint8_t cmd, const uint8_t* ops, size_t opsLen, uint8_t* reply, size_t replyLen,
                uint32_t writeTimeout = 1000, uint32_t readTimeout = 5000);
