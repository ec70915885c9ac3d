// The driver's environment records: the information record (ex_getenv) and
// the settable environment (ex_setenv).
#include "env.h"

#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

#include <exdrv.h>

MVX_API ErrCode CmnGetEnv(ExEnvInfo* info) {
    KLOG_API();
    // The driver fills the record blindly: refuse a missing one.
    if (!info) return kBadArgument;
    LogPrint("\t*** call ex_getenv()");
    const ErrCode rc = static_cast<ErrCode>(call_ex_getenv(info));
    LogPrint("\t ret=0x%x\n", rc);
    return rc;
}

uint16_t BrkSetEnv(uint16_t func, ExEnv* env) {
    const uint16_t rc = static_cast<uint16_t>(KLOG_DRV("ex_setenv()", call_ex_setenv(func, env)));
    LogPrint("\t\tfunc=%d trcmem_size=0x%x  btrcmem_size=0x%x  brk_mode=0x%x  flsafe_sw=0x%x  "
             "trcp_bksw=0x%x\n",
             func, env->trcmem_size, env->btrcmem_size, env->brk_mode, env->flsafe_sw,
             env->trcp_bksw);
    return rc;
}
