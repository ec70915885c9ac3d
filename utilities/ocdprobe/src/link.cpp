/*
 * Finds the adapter by its device-interface class and carries request and reply exchanges over the
 * one connection the USB library holds. chkLinkOpen drops an earlier connection, tries the class
 * of the wanted kind and installs the transfer rules; chkExchange then works on the pipes opened
 * there until chkLinkClose.
 */
#include "link.h"

#include <drvlink.h>
#include <emuusb.h>

namespace {

const GUID kTapstick = {
    0xB374B2D0, 0xF335, 0x4384, {0x86, 0x92, 0x10, 0xBB, 0x49, 0xD2, 0x62, 0x9D}};
const GUID kTapstickPlus = {
    0x3F298EEA, 0x3FDB, 0x47AB, {0x96, 0xE2, 0xC6, 0xB8, 0xE5, 0xB4, 0x18, 0xDD}};

// The checker's transfer rules: time-outs are not counted; a failed
// exchange forgets the count (see chkExchange).
constexpr OcdLinkRules kCheckerRules{10, false};

} // namespace

const GUID* chkLinkClass(int kind) {
    switch (kind) {
    case CHK_LINK_TAPSTICK:
        return &kTapstick;
    case CHK_LINK_TAPSTICKPLUS:
        return &kTapstickPlus;
    case CHK_LINK_TAPSTICK2:
        return &OCD_CLASS_TAPS;
    case CHK_LINK_LTPX1:
        return &OCD_CLASS_EXSERIAL;
    default:
        return nullptr;
    }
}

int chkProbeDevice(const GUID& cls, std::string* path) {
    if (path) path->clear();
    if (!usbOpenClass(cls, false)) return 0;
    if (path) *path = usbFoundPath();
    return 1;
}

int chkLinkOpen(int kind) {
    chkLinkClose();
    // CHK_LINK_ANY walks kinds 1 to 3 and takes the first that opens, so it never picks the
    // LT/PX-1; a definite kind such as 4 runs the loop once, from 4 to 4.
    for (int k = kind == CHK_LINK_ANY ? 1 : kind; k <= (kind == CHK_LINK_ANY ? 3 : kind); ++k) {
        const GUID* cls = chkLinkClass(k);
        if (!cls || !usbOpenClass(*cls, true)) continue;
        ocd_set_link_rules(&kCheckerRules);
        return 1;
    }
    chkLinkClose();
    return 0;
}

void chkLinkClose() {
    usbDisconnect();
}

int chkExchange(const void* req, uint32_t reqLen, uint32_t writeMs, void* reply, uint32_t replyLen,
                uint32_t readMs) {
    if (ocd_link_pipe(0) == INVALID_HANDLE_VALUE) return 0;
    if (ocd_transact(req, reqLen, writeMs, reply, replyLen, readMs, 0)) return 1;
    ocd_link_forget_errors();
    return 0;
}

int chkLtProbe() {
    if (!chkLinkOpen(CHK_LINK_LTPX1)) return 0;
    static const uint8_t kQuery[2] = {0x00, 0xCE};
    uint8_t r[4] = {};
    // The answer carries its value twice: 02 02 in bytes 2 and 3 passes, 02 03 or 00 00 does not.
    const bool ok = chkExchange(kQuery, 2, 1000, r, 4, 1000) && r[2] == r[3] && r[2] != 0;
    chkLinkClose();
    return ok ? 1 : 0;
}
