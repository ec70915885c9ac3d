// The driver's exports: each locked one runs enter, operation, leave and its
// call-trace record; the plain stubs answer at once.
#include "clock.h"
#include "devfile.h"
#include "imem.h"
#include "rrm.h"
#include "rtimer.h"
#include "ocd.h"
#include "ocd_internal.h"
#include "run.h"
#include "session.h"
#include "tgt.h"

#include <exdrv.h>

#include <cstring>
#include <initializer_list>

namespace {

uintptr_t arg(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}
uintptr_t arg(uint64_t v) {
    return uintptr_t(v);
}

void ready() {
    if (!frame_installed()) frame_init(ocd_frame_ops());
    ocd_notify_install();
}

int32_t lockedOp(uint8_t code, int32_t (*op)(const FrameCall&),
                 std::initializer_list<uintptr_t> args) {
    ready();
    return frame_run(frame_call(code, args), op);
}

// The operations of the shared locked exports; the rest answer 2 until their
// part is built.
struct LockedOps {
#define OCD_OP_FIELD(name, params, args) int32_t (*name)(const FrameCall&) = frame_op_unsupported;
    FRAME_EXPORTS_LOCKED(OCD_OP_FIELD)
#undef OCD_OP_FIELD
};
constexpr LockedOps kLockedOps{
    .ex_reset = tgt_op_reset,
    .ex_getenv = sess_op_getenv,
    .ex_setenv = tgt_op_setenv,
    .ex_initimem = imem_op_initimem,
    .ex_memread = tgt_op_memread,
    .ex_memwrite = tgt_op_memwrite,
    .ex_memfill = tgt_op_memfill,
    .ex_memcopy = tgt_op_memcopy,
    .ex_memsearch = tgt_op_memsearch,
    .ex_memcompare = tgt_op_memcompare,
    .ex_regread = tgt_op_regread,
    .ex_regwrite = tgt_op_regwrite,
    .ex_sfrread = tgt_op_sfrread,
    .ex_sfrwrite = tgt_op_sfrwrite,
    .ex_run = run_op_run,
    .ex_step = step_op_step,
    .ex_stop = run_op_stop,
    .ex_hwbrkevent = evt_op_hwbrkevent,
    .ex_clock = clk_op_clock,
    .ex_pincont = tgt_op_pincont,
    .ex_sysclk = clk_op_sysclk,
    .ex_rrmread = rrm_op_read,
    .ex_boardinfo = sess_op_boardinfo,
    .ex_socunitinfo2 = sess_op_socunitinfo2,
    .ex_timeread2 = rtimer_op_timeread2,
    .ex_evncond2 = evt_op_evncond2,
    .ex_initimem2 = imem_op_initimem2,
};

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// D_Command's read-out by code; a failed read leaves zeros.
void debugRead(uint32_t code, uint16_t size, void* buf) {
    if (size != 4) return;
    uint8_t* out = static_cast<uint8_t*>(buf);
    // Over the monitor (through the cache) once a session is open; before
    // that there is no link to count errors on.
    const auto read = [](uint32_t addr, uint32_t len, uint8_t* p) {
        return sess_is_open() && ocd_mon_read(addr, len, p);
    };
    switch (code) {
    case 0x0FFFFFE0:
        read(0xFFFB, 1, out);
        break;
    case 0x0FFFFFF0:
        read(0xF8D0, 2, out);
        break;
    case 0x0FFFFFF4:
        read(0xFFFB, 1, out);
        read(0xFFA1, 1, out + 1);
        read(0xFFA0, 1, out + 2);
        break;
    case 0x0FFFFFF8:
        read(0xF8D7, 2, out);
        break;
    case 0x0FFFFFFC: {
        const uint32_t w = tgt_override_word();
        const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
        std::memcpy(out, b, 4);
        break;
    }
    default:
        break;
    }
}

void debugWrite(uint32_t code, uint16_t size, void* buf) {
    if (size == 4 && code == 0x0FFFFFFC) tgt_set_override_word(le32(static_cast<uint8_t*>(buf)));
}

} // namespace

namespace ocd {

// Locked exports of the target access.
#define OCD_LOCKED_OP(name, code, op, params, ...)                                                 \
    int32_t name params {                                                                          \
        return lockedOp(code, op, {__VA_ARGS__});                                                  \
    }

OCD_LOCKED_OP(ex_exit, excode::ex_exit, sess_op_exit, (uint16_t a), arg(a))
OCD_LOCKED_OP(ex_initexec, excode::ex_initexec, sess_op_initexec, (void* a, uint16_t b, void* c),
              arg(a), arg(b), arg(c))
OCD_LOCKED_OP(ex_getstatus, excode::ex_getstatus, sess_op_getstatus, (void* a), arg(a))
OCD_LOCKED_OP(ex_rrmmapping, excode::ex_rrmmapping, rrm_op_mapping,
              (uint16_t a, uintptr_t b, uintptr_t c), arg(a), arg(b), arg(c))

// The shared locked exports, from the frame's list.
#define OCD_LOCKED_SHARED(name, params, args)                                                      \
    int32_t name params {                                                                          \
        return                                                                                     \
            [](auto... v) { return lockedOp(excode::name, kLockedOps.name, {arg(v)...}); } args;   \
    }
FRAME_EXPORTS_LOCKED(OCD_LOCKED_SHARED)
#undef OCD_LOCKED_SHARED
#undef OCD_LOCKED_OP

} // namespace ocd

namespace {

int32_t mapping(const FrameCall& c) {
    const void* req = reinterpret_cast<const void*>(c.a[0]);
    return req ? ocd_map_check(req) : kDrvBadCondition;
}

} // namespace

namespace ocd {

int32_t ex_mapping(void* a) {
    ready();
    return frame_run(frame_call(excode::ex_mapping, {arg(a)}), mapping);
}

// The record shows the item count as it was before the call.
int32_t ex_swbrkcond(uint16_t a, uintptr_t b, uintptr_t c) {
    ready();
    return frame_run(frame_call(excode::ex_swbrkcond, {arg(a), arg(b), arg(c)}, frame_count_at(b)),
                     swbrk_op_cond);
}

// The preferred adapter name goes to start-up before the lock is entered.
int32_t ex_boardinfo2(void* a) {
    ready();
    if (a) {
        BoardInfo2 rec;
        std::memcpy(&rec, a, sizeof rec);
        if (std::memcmp(rec.tag, "INFO2EX", 8) == 0)
            exstate_set_preferred_name(rec.in.adapter_name);
    }
    return frame_run(frame_call(excode::ex_boardinfo2, {arg(a)}), sess_op_boardinfo2);
}

// No record: these answer what the lock and the operation give.
int32_t ex_initcomm(uintptr_t a) {
    ready();
    return frame_run_quiet(frame_call(excode::ex_initcomm, {arg(a)}), frame_op_nothing);
}

int32_t ex_maskopt2(uint16_t a, uintptr_t b) {
    ready();
    return frame_run_quiet(frame_call(excode::ex_maskopt2, {arg(a), arg(b)}), frame_op_unsupported);
}

int32_t ex_cancel() {
    ready();
    if (const int32_t rc = ocd_startup_check()) return rc;
    cmdlock_cancel();
    return 0;
}

// The buffer's first `size` bytes are cleared; the bypass marker 0xFFFF
// gives no size, so nothing is cleared for it.
int32_t D_Command(uint32_t a, uint16_t b, void* c) {
    ready();
    if (b != 0xFFFF && c) std::memset(c, 0, b);
    return frame_debug_command(excode::D_Command, a, b, c, debugRead);
}

int32_t E_Command(uint32_t a, uint16_t b, void* c) {
    ready();
    return frame_debug_command(excode::E_Command, a, b, c, debugWrite);
}

// Present, answering at once without the lock and without a record.
#define OCD_PLAIN(name, answer, params)                                                            \
    int32_t name params {                                                                          \
        return answer;                                                                             \
    }

FRAME_EXPORTS_PLAIN(OCD_PLAIN)
OCD_PLAIN(M_Command, 0, (uint32_t, uint32_t, uint32_t))
OCD_PLAIN(DebugTrcRead, 0, (uint32_t, uint32_t, uintptr_t))
OCD_PLAIN(DebugTrcWrite, 0, (uint32_t, uint32_t, uintptr_t))
#undef OCD_PLAIN

} // namespace ocd
