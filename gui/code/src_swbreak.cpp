// Software breakpoints of the source window and the Tcl command.
#include "src_swbreak.h"

#include "app/app.h"
#include "app/frame.h"

#include <bnk_rules.h>
#include <brk_list.h>
#include <dcl.h>
#include <evt_list.h>
#include <extopt.h>
#include <swb_list.h>

#include <mvxerr.h>

int srcAddSwBreak(uint32_t address, uint16_t* number) {
    // While breaks are ignored the kernel's entry stays disabled until Go ends.
    return dbSwbAdd(address, dbBrkIsIgnoreMode() ? SWB_RECORD_ENABLED : 1, nullptr, number);
}

int srcSetSwBreakAt(Tcl_Interp* interp, uint32_t address, int32_t* number) {
    int rc;
    if (!bnkIsAccessibleAddr(address)) {
        rc = EVT_E_BADEVTADDR;
    } else if (optSwBreakEnabled() != 1) {
        rc = kEvtNoSwBrk;
    } else if (dbSwbGetStateAtAddr(address)) {
        rc = kEvtCantChange;
    } else {
        uint16_t n = 0;
        rc = srcAddSwBreak(address, &n);
        if (rc == 0 && number) *number = n;
    }
    dclSendToConsole(interp, appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    return rc;
}

int dbSwbSetForTcl(Tcl_Interp* interp, uint32_t address, int32_t* number) {
    return srcSetSwBreakAt(interp, address, number);
}
