// The emulator's trace clear (ex_trcclear): 0x0302 while the tracer runs,
// else the trace memory is emptied and the answer is 0. The adapters keep
// no trace memory and answer 2, as their drivers do.
#include "faketrc.h"

#include "drv_table.h"
#include "fakedrv.h"

extern "C" {
void fake_set_trace(uint32_t first, uint32_t frames, uint32_t window);
int fake_tracer_running(void);
}

bool fakeTrcClearBehave(int idx, const uint64_t* a, int32_t* rc) {
    (void)a;
#if FAKE_KIND == FAKE_KIND_POD
    if (idx != EXI_ex_trcclear) return false;
    if (fake_tracer_running()) {
        *rc = 0x0302;
        return true;
    }
    fake_set_trace(0, 0, 0);
    *rc = 0;
    return true;
#else
    (void)idx;
    (void)rc;
    return false;
#endif
}
