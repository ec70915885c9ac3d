// The polls' inputs for the shared notification services: this driver's
// status model, link and session, and its own break-cause order.
#include "ocdr.h"

#include <notify.h>
#include <ocd.h>

namespace {

OcdrStatusModel g_model;

uint32_t cpustat(int fresh) {
    return g_model.cpustat ? g_model.cpustat(fresh) : 0;
}
uint32_t exestat(int cached) {
    return g_model.exestat ? g_model.exestat(cached) : 0;
}
uint32_t brkfact(int cached) {
    return g_model.brkfact ? g_model.brkfact(cached) : 0;
}
uint8_t lastRunKind() {
    return g_model.lastRunKind;
}
// No poll runs before the target is connected.
bool polling() {
    return ocdr_facts().sessionOpen && g_model.connected;
}
bool linkLost() {
    return link_errcount() != 0;
}
bool resetMasked() {
    return (g_model.pinFlags & 0x4000) != 0;
}
// Through the radio unit the poll runs every 500 ms, else every 100 ms.
bool radio() {
    return ocd_radio_flag() == 0;
}

struct CauseRow {
    uint32_t bit;
    uint8_t cause;
};
// In the order of precedence.
constexpr CauseRow kCauses[] = {
    {0x00400000, 0x13}, {0x40000000, 0x12}, {0x00002000, 0x14}, {0x00020000, 0x03},
    {0x00040000, 0x04}, {0x00004000, 0x15}, {0x00008000, 0x16}, {0x10000000, 0x17},
    {0x20000000, 0x18}, {0x00080000, 0x0B}, {0x00010000, 0x02}, {0x00000800, 0x19},
    {0x04000000, 0x0D}, {0x00000040, 0x1A}, {0x00000080, 0x1B}, {0x00800000, 0x09},
    {0x00000008, 0x10}, {0x01000000, 0x08}, {0x00200000, 0x07}, {0x00100000, 0x00},
    {0x02000000, 0x0F}, {0x00000400, 0x1D}, {0x80000000, 0x11},
};
// After a come-here run these rows give 0x0C.
constexpr uint32_t kComeHereBits = 0x00000008 | 0x01000000 | 0x00200000;

const NotifySource kSource{cpustat, exestat, brkfact, lastRunKind, polling,
                           linkLost, resetMasked, radio, ocdr_notify_cause};

} // namespace

OcdrStatusModel& ocdr_status_model() {
    return g_model;
}

uint8_t ocdr_notify_cause(uint32_t f, uint8_t kind) {
    for (const CauseRow& r : kCauses) {
        if (!(f & r.bit)) continue;
        if ((kind == 8 || kind == 9) && (r.bit & kComeHereBits)) return 0x0C;
        return r.cause;
    }
    return 0;
}

void ocdr_notify_install() {
    notify_set_source(&kSource);
}

int32_t ocdr_notify_hold() {
    return notify_check();
}

void ocdr_notify_release() {
    notify_flush();
}
