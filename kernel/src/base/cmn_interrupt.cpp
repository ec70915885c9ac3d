// User-interrupt flag: raised only by CmnSetInterrupt, cleared only by
// CmnResetInterrupt; long operations poll it.
#include "cmn_interrupt.h"
#include "log.h"

#include <mvxcore.h>

namespace {
uint32_t g_interrupt = 0;
}

uint32_t cmnInterruptFlag() {
    return g_interrupt;
}

MVX_API void CmnSetInterrupt(void) {
    KLOG_API();
    if (g_interrupt) return;
    g_interrupt = 0xFFFFFFFFu;
    LogPrint("\t*** call ex_cancel()\n");
}

MVX_API void CmnResetInterrupt(void) {
    KLOG_API();
    g_interrupt = 0;
}
