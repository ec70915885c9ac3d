// Board information and CPU status as the common services hand them out.
#include "drv.h"

#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

#include <exdrv.h>

MVX_API ErrCode CmnGetStatus(ExStatus* st) {
    KLOG_API();
    if (!st) return kBadArgument;
    LogPrint("\t*** call ex_getstatus()");
    *st = ExStatus{};
    const ErrCode rc = ErrCode(call_ex_getstatus(st));
    LogPrint("\t ret=0x%x\n", rc);
    if (rc) return rc;
    LogPrint("\t\tcpustat=0x%x  exestat=0x%x  hwbrfact=0x%x  pc_value=0x%x\n", st->cpustat,
             st->exestat, st->hwbrfact, st->pc_value);
    return 0;
}

MVX_API ErrCode CmnBoardInfo(BoardInfo* info) {
    KLOG_API();
    // The driver fills the record blindly: refuse a missing one.
    if (!info) return kBadArgument;
    LogPrint("\t*** call ex_boardinfo()");
    const ErrCode rc = ErrCode(call_ex_boardinfo(info));
    LogPrint("\t ret=0x%x\n", rc);
    return rc;
}
