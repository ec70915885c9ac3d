// The checker's link to the adapter: one link per test over the drivers'
// own transfer (pipes of a TAPSTICK, TAPSTICK+ or TAPSTICK2, the serial
// device of an LT/PX-1), without a failure count.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// ChkLinkKind: 0 the first present of 1 to 3.
enum : int {
    CHK_LINK_ANY = 0,
    CHK_LINK_TAPSTICK = 1,
    CHK_LINK_TAPSTICKPLUS = 2,
    CHK_LINK_TAPSTICK2 = 3,
    CHK_LINK_LTPX1 = 4,
};

// The device-interface class of a kind (1 to 4), null for others.
const GUID* chkLinkClass(int kind);
// 1 when a device of CLS is present and opens; its path into PATH.
int chkProbeDevice(const GUID& cls, std::string* path);
// 1 when the link of KIND opened; on failure nothing stays open.
int chkLinkOpen(int kind);
void chkLinkClose();
// The request written, then the whole reply read (time-outs in ms); a
// failure fails this exchange only.
int chkExchange(const void* req, uint32_t reqLen, uint32_t writeMs, void* reply, uint32_t replyLen,
                uint32_t readMs);
// 1 when an LT/PX-1 answers the firmware query.
int chkLtProbe();
