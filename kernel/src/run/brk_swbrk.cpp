// Software breaks (type 8): the driver sets them by replacing an
// instruction; a global switch turns them on or off.
#include <exdrv.h>

#include <cstring>

#include "brk_table.h"
#include "crn_position.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"

namespace {

// Starts as off, so BrkEnableSwBrk answers kEvtNoSwBrk until BrkSwBrkSW stores 0 here.
int16_t g_state = 1; // 0 on, 1 off
// The vector of the last successful switch-on. Switching off leaves both values as they are, but a
// query reports them only while the state is 0.
uint32_t g_vecAddr = 0, g_vecData = 0;

BrkSwBrk& swOf(BrkEntry& e) {
    return *reinterpret_cast<BrkSwBrk*>(e.rec.data());
}

// The address of a break's position: 0, 0x400A or 0x4002.
ErrCode swAddress(BrkSwBrk& b, uint32_t* addr) {
    // The kind is checked first so that another kind gives kEvtBadMode. Any failure of the
    // conversion itself becomes kEvtBadStart, and its own code is dropped.
    if (b.kind != BR_M_SRC && b.kind != BR_M_INS) return kEvtBadMode;
    return brkPointAddress(b.kind, b.point, addr) ? kEvtBadStart : 0;
}

// BrkSetExec and BrkDelExec call this through kSwBrkKind. The address is worked out again from the
// kept position at each arming; a withdrawal sends the number alone.
ErrCode sendSwBrk(int mode, BrkEntry& e) {
    BrkSwBrk& b = swOf(e);
    ExSwBrkItem item{};
    item.sbno = b.sw_no;
    uint16_t func = 2;
    if (mode == kBrkSend) {
        if (ErrCode rc = swAddress(b, &item.sbaddr)) return rc;
        func = 0;
    }
    uint16_t count = 1;
    LogPrint("\t*** call ex_swbrkcond()");
    const ErrCode rc = ErrCode(call_ex_swbrkcond(func, uintptr_t(&count), uintptr_t(&item)));
    LogPrint("\tret=0x%x\n", rc);
    LogPrint("\t\tfunc=0x%x  num=0x%x  sbno=0x%x  sberr=0x%x  sbaddr=0x%x  sbdata=%c%c\n", func,
             count, item.sbno, item.sberr, item.sbaddr, item.sbdata[0], item.sbdata[1]);
    // A return of 0 is not yet success: the item carries its own sberr, which is turned into an
    // error code below.
    if (rc) return rc;
    switch (item.sberr) {
    case 0: return 0;
    case 1: return kEvtNotRegistered;
    case 2: return kEvtSwBrkArea;
    case 3: return kDrvSwBrkFull;
    default: return kDrvBadCondition;
    }
}

} // namespace

// With no identity function BrkCountSame answers 0, so each entry goes to the driver by itself.
// With no refs function, enabling arms no events.
const BrkKind kSwBrkKind = {kBrkSwBrk, sizeof(BrkSwBrk), true, sendSwBrk, nullptr,
                            nullptr,   nullptr,          nullptr};

MVX_API ErrCode BrkSetSwBrk(BrkSwBrk* brk) {
    KLOG_API();
    if (!brk || brk->sw_no > 0x7FFF) return kEvtBadSetting;
    // The position is converted in a copy before the table is touched, so a bad one neither
    // creates an entry nor changes an existing one.
    BrkSwBrk probe = *brk;
    uint32_t addr = 0;
    if (ErrCode rc = swAddress(probe, &addr)) return rc;
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSetTarget(kBrkSwBrk, &brk->sw_no, &e, kEvtBadSetting)) return rc;
    // For number 0 brkSetTarget has just written the chosen number into *brk. Without this line
    // the copy below would put 0 back over the entry's number.
    probe.sw_no = brk->sw_no;
    memcpy(e->rec.data(), &probe, sizeof probe);
    return 0;
}

MVX_API ErrCode BrkGetSwBrk(uint8_t mode, BrkSwBrk* brks) {
    KLOG_API();
    return brkGet(kBrkSwBrk, mode, reinterpret_cast<uint8_t*>(brks));
}

MVX_API ErrCode BrkDelSwBrk(uint16_t number) {
    KLOG_API();
    return brkDel(kBrkSwBrk, number);
}

MVX_API ErrCode BrkEnableSwBrk(uint16_t number) {
    KLOG_API();
    if (g_state == 1) return kEvtNoSwBrk;
    return brkEnable(kBrkSwBrk, number);
}

MVX_API ErrCode BrkDisableSwBrk(uint16_t number) {
    KLOG_API();
    return brkDisable(kBrkSwBrk, number);
}

MVX_API ErrCode BrkSwBrkSW(uint8_t mode, int16_t* state, uint32_t* vectorAddr,
                           uint32_t* vectorData) {
    KLOG_API();
    if (!state) return kEvtBadSetting;
    if (mode == 1) {
        *state = g_state;
        if (g_state == 0) {
            if (vectorAddr) *vectorAddr = g_vecAddr;
            if (vectorData) *vectorData = g_vecData;
        }
        return 0;
    }
    if (mode != 0 || (*state != 0 && *state != 1)) return kEvtBadSetting;
    // A run state not yet known counts as stopped.
    if (CrnChkRun() == 1) return kDrvRunning;
    const uint32_t addr = vectorAddr ? *vectorAddr : 0, data = vectorData ? *vectorData : 0;
    // Only switching on checks the vector: the address must be even and the data must fit 16 bits,
    // so 0x1001 or data 0x10000 is refused.
    if (*state == 0 && ((addr & 1) || data > 0xFFFF)) return kEvtBadSetting;
    // Number 0 means every entry. The test of used skips a call that would only answer
    // kEvtNotRegistered.
    if (*state == 1 && brkTable(kBrkSwBrk)->used) brkDisable(kBrkSwBrk, 0);
    LogPrint("\t*** call ex_swbrkvect()");
    LogPrint("\tret=0x%x\n", 0u);
    g_state = *state;
    if (*state == 0) {
        g_vecAddr = addr;
        g_vecData = data;
    }
    return 0;
}

uint32_t brkSwBrkSW(uint16_t mode) {
    int16_t state = int16_t(mode);
    uint32_t none = 0;
    return BrkSwBrkSW(0, &state, &none, &none);
}
