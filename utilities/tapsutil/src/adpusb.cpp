/*
 * Wraps the USB link to the adapter and announces its use to other programs through a named mutex.
 * adpConnect opens the pipes, sends the start packet and creates the mutex, adpControl then
 * exchanges packets over that link, and adpClose undoes both. The busy checks only look for mutex
 * names.
 */
#include "adpusb.h"

#include <emuusb.h>

#include <cstring>
#include <vector>

namespace {

const GUID kTapstick2 = {0x4DFFC0D0, 0x26F8, 0x4070, {0x85, 0x0E, 0x9D, 0x8C, 0x4B, 0xB5, 0x3E, 0xF1}};
HANDLE g_mutex = nullptr;

bool mutexExists(const char* name) {
    HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
    if (!h) return false;
    CloseHandle(h);
    return true;
}

} // namespace

unsigned adpOpen(int mode) {
    return usbOpenClass(kTapstick2, mode == 1) ? ADP_TAPSTICK2 : ADP_NONE;
}

bool adpConnect() {
    if (adpOpen(1) != ADP_TAPSTICK2) {
        adpClose();
        return false;
    }
    static const uint8_t kStart[4] = {0x0C, 0x04, 0x00, 0x00};
    if (!usbWrite(kStart, sizeof kStart, 10000)) {
        adpClose();
        return false;
    }
    g_mutex = CreateMutexA(nullptr, FALSE, "ocddrvw hCmdExecutMutexFlag");
    return true;
}

void adpClose() {
    usbDisconnect();
    if (g_mutex) CloseHandle(g_mutex);
    g_mutex = nullptr;
}

bool adpIsOpen() {
    return usbIsOpen();
}

// The list includes the name adpConnect creates, so this also answers true while our own link is
// up; ask before connecting.
bool adpDebuggerBusy() {
    for (const char* name : {"ocddrv hCmdExecutMutexFlag", "ocddrvs hCmdExecutMutexFlag",
                             "ocddrvw hCmdExecutMutexFlag"})
        if (mutexExists(name)) return true;
    return false;
}

bool adpSelfTestDebuggerBusy() {
    for (const char* name : {"ocddrv hCmdExecutMutexFlag", "ocdwdrv hCmdExecutMutexFlag",
                             "ocddrvs hCmdExecutMutexFlag"})
        if (mutexExists(name)) return true;
    return false;
}

bool adpControl(uint8_t cmd, const uint8_t* ops, size_t opsLen, uint8_t* reply, size_t replyLen,
                uint32_t writeTimeout, uint32_t readTimeout) {
    std::vector<uint8_t> req = {0x00, 0xCC, 0x00, cmd};
    if (opsLen) req.insert(req.end(), ops, ops + opsLen);
    if (!usbWrite(req.data(), int32_t(req.size()), writeTimeout)) return false;
    if (!reply) return true;
    if (!usbRead(reply, int32_t(replyLen), readTimeout)) return false;
    // The echo covers 00 CC 00 and the command byte, so a reply to another command fails; replies
    // shorter than four bytes are accepted unchecked.
    return replyLen < 4 || std::memcmp(reply, req.data(), 4) == 0;
}
