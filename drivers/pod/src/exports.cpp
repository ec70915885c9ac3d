// The driver's exports: each locked one runs enter, operation, leave and its
// call-trace record; the debug entries and the service-firmware exports
// have no record; the plain stubs answer at once.
#include "pod.h"
#include "pod_internal.h"
#include "podbrk.h"
#include "podmem.h"
#include "podevn.h"
#include "podsess.h"
#include "podcov.h"
#include "podtmr.h"
#include "podtrc.h"

#include <exdrv.h>

#include <cstring>
#include <initializer_list>

namespace {

// The two overloads turn pointers and integers alike into the word type held in FrameCall::a, so
// the export macros below can wrap a parameter without knowing its type.
uintptr_t arg(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}
uintptr_t arg(uint64_t v) {
    return uintptr_t(v);
}

// Exports that reach the frame call this first, directly or through locked() and traceCommand().
// Once frame_installed() reports true, it does nothing.
void ready() {
    if (!frame_installed()) frame_init(pod_frame_ops());
}

// Asks the module tables in a fixed order and takes the first operation found, so a code listed by
// two modules resolves to the earlier one. A code without an entry still goes through frame_run,
// with frame_op_unsupported as its operation.
int32_t locked(uint8_t code, std::initializer_list<uintptr_t> args) {
    ready();
    auto* op = pod_mem_op(code);
    if (!op) op = pod_sess_op(code);
    if (!op) op = pod_evn_op(code);
    if (!op) op = pod_brk_op(code);
    if (!op) op = pod_tmr_op(code);
    if (!op) op = pod_cov_op(code);
    if (!op) op = pod_trc_op(code);
    return frame_run(frame_call(code, args), op ? op : frame_op_unsupported);
}

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

int32_t opGetstatus(const FrameCall& c) {
    return pod_get_status(ptr<void>(c.a[0]));
}

// Arguments are the target address, the length in bytes and the source buffer. A length that is
// not a multiple of 4 is refused before anything is sent.
int32_t opSvfwWrite(const FrameCall& c) {
    const uint32_t len = uint32_t(c.a[1]);
    if (len % 4) return kDrvBadCondition;
    const uint8_t* d = ptr<const uint8_t>(c.a[2]);
    for (uint32_t off = 0; off < len;) {
        // The piece length must fit 16 bits and stay a multiple of 4, and 0xFFFC is the largest
        // such value. A length of 0x10000 goes out as 0xFFFC bytes and then 4.
        const uint16_t n = uint16_t(len - off < 0xFFFC ? len - off : 0xFFFC);
        pod_mon_write(uint32_t(c.a[0]) + off, n, d + off);
        off += n;
    }
    return 0;
}

int32_t opSvfwRead(const FrameCall& c) {
    const uint32_t len = uint32_t(c.a[1]);
    if (len % 4) return kDrvBadCondition;
    uint8_t* d = ptr<uint8_t>(c.a[2]);
    for (uint32_t off = 0; off < len;) {
        const uint16_t n = uint16_t(len - off < 0xFFFC ? len - off : 0xFFFC);
        // A failed piece ends the loop, so the buffer from this offset on is not requested.
        if (!pod_mon_read(uint32_t(c.a[0]) + off, n, d + off)) break;
        off += n;
    }
    return 0;
}

int32_t opSvfwCall(const FrameCall& c) {
    const uint32_t n = uint32_t(c.a[1]);
    // The count is narrowed to 8 bits for pod_call, so a larger one has to be refused here; 256
    // would otherwise become 0.
    if (n > 255) return kDrvBadCondition;
    uint8_t reply[8] = {};
    pod_call(uint32_t(c.a[0]), uint8_t(n), ptr<const uint32_t>(c.a[2]), reply);
    // The reply holds two 32-bit values: a status in bytes 0 to 3, put together low byte first,
    // and a result in bytes 4 to 7.
    const uint32_t status = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 |
                            uint32_t(reply[2]) << 16 | uint32_t(reply[3]) << 24;
    // The output pointer may be null. When it is given, the result is stored even if the status
    // reports an error, and any nonzero status becomes the single code 0x0400.
    if (auto* out = ptr<uint32_t>(c.a[3])) std::memcpy(out, reply + 4, 4);
    return status ? 0x0400 : 0;
}

// A masked list of one entry: the second argument gives the bits of the word to keep, the third
// the bits to set.
int32_t opMasked(const FrameCall& c) {
    const uint32_t a = uint32_t(c.a[0]), keep = uint32_t(c.a[1]), set = uint32_t(c.a[2]);
    pod_write_masked_list(&a, 1, &keep, &set);
    return 0;
}

void debugRead(uint32_t addr, uint16_t size, void* buf) {
    // Both 4 and 0xFFFF mean one 32-bit word, so 0xFFFF moves 4 bytes and not 65535. The memcpy
    // lets the caller's buffer have any alignment.
    if (size == 4 || size == 0xFFFF) {
        uint32_t v = 0;
        pod_read_words(&addr, 1, &v);
        std::memcpy(buf, &v, 4);
    } else {
        pod_read_block(addr, size, buf);
    }
}

// Has the same signature as debugRead, including the non-const buffer, because both are handed to
// frame_debug_command as its transfer function.
void debugWrite(uint32_t addr, uint16_t size, void* buf) {
    if (size == 4 || size == 0xFFFF) {
        uint32_t v;
        std::memcpy(&v, buf, 4);
        pod_write_words(&addr, 1, &v);
    } else {
        pod_write_block(addr, size, buf);
    }
}

// Frames of the real-time trace memory, 32 bytes each, frame f at
// (f + 0x800000) * 32; moved in blocks below 64 KB.
void traceAccess(bool write, uint32_t frame, uint32_t count, uint8_t* p) {
    // This gives 2047 frames, or 65504 bytes, per block. One frame more would be 65536 bytes,
    // which wraps to 0 in the 16-bit size. A request for 5000 frames moves 2047, 2047 and 906.
    constexpr uint32_t kFrames = 0xFFFF / 32;
    for (uint32_t done = 0; done < count;) {
        const uint32_t k = count - done < kFrames ? count - done : kFrames;
        // Frame 0 lies at 0x10000000 and frame 1 at 0x10000020.
        const uint32_t addr = (frame + done + 0x800000u) * 32u;
        if (write)
            pod_write_block(addr, uint16_t(k * 32), p + done * 32);
        else if (!pod_read_block(addr, uint16_t(k * 32), p + done * 32))
            return;
        done += k;
    }
}

int32_t traceCommand(uint8_t code, bool write, uint32_t frame, uint32_t count, uintptr_t buf) {
    ready();
    uint8_t* p = reinterpret_cast<uint8_t*>(buf);
    // The lock is bypassed when no session is open, when the caller sets the top bit of the frame
    // number, or when trace flag 0x8 is on. Just the start-up check guards this path. The top bit
    // is a marker and is stripped before use, so 0x80000005 means frame 5.
    if (!pod_session_open() || (frame & 0x80000000u) || (pod_trace_flags() & 0x8)) {
        if (const int32_t rc = frame_startup_check()) return rc;
        traceAccess(write, frame & 0x7FFFFFFFu, count, p);
        return 0;
    }
    // If entering fails, its code is returned without a matching leave. After a successful entry
    // the result must come from cmdlock_leave, which ends the locked section.
    if (const int32_t rc = cmdlock_enter(code)) return rc;
    traceAccess(write, frame, count, p);
    return cmdlock_leave(code, 0);
}

} // namespace

namespace pod {

// The trailing arguments become the call's argument list in order, and operations read them back
// by position as c.a[0], c.a[1] and so on, so their order must match what the operation expects.
#define POD_LOCKED(name, code, params, ...)                                                        \
    int32_t name params {                                                                          \
        return locked(code, {__VA_ARGS__});                                                        \
    }

// Nothing here names an operation: locked() finds it by code. An export added to this group also
// needs an entry in one of the module tables, or it answers as unsupported.
POD_LOCKED(ex_mapping, podcode::ex_mapping, (void* a), arg(a))
POD_LOCKED(ex_stubset2, podcode::ex_stubset2, (uint16_t a, uint16_t b, void* c), arg(a), arg(b),
           arg(c))
POD_LOCKED(ex_ccmread, podcode::ex_ccmread,
           (uint16_t a, uint32_t b, uint32_t c, uintptr_t d, uintptr_t e), arg(a), arg(b), arg(c),
           arg(d), arg(e))
POD_LOCKED(ex_ccmclear, podcode::ex_ccmclear, (uint16_t a, uint32_t b, uint32_t c), arg(a), arg(b),
           arg(c))
POD_LOCKED(ex_trcsnap2, podcode::ex_trcsnap2, (uint16_t a, uint16_t b, void* c), arg(a), arg(b),
           arg(c))
POD_LOCKED(ex_setdmm2, podcode::ex_setdmm2,
           (uint16_t a, uint16_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f), arg(a),
           arg(b), arg(c), arg(d), arg(e), arg(f))
POD_LOCKED(ex_boardinfo2, podcode::ex_boardinfo2, (void* a), arg(a))

// The shared locked exports, from the frame's list.
#define POD_LOCKED_SHARED(name, params, args)                                                      \
    int32_t name params {                                                                          \
        return [](auto... v) { return locked(podcode::name, {arg(v)...}); } args;                  \
    }
FRAME_EXPORTS_LOCKED(POD_LOCKED_SHARED)
#undef POD_LOCKED_SHARED
#undef POD_LOCKED

int32_t ex_exit(uint16_t a) {
    ready();
    // Takes the operation straight from the session table instead of searching the modules as
    // locked() does.
    return frame_run(frame_call(podcode::ex_exit, {arg(a)}), pod_sess_op(podcode::ex_exit));
}

int32_t ex_initexec(void* a, uint16_t b, void* c) {
    ready();
    return frame_run(frame_call(podcode::ex_initexec, {arg(a), arg(b), arg(c)}),
                     pod_sess_op(podcode::ex_initexec));
}

int32_t ex_getstatus(void* a) {
    ready();
    return frame_run(frame_call(podcode::ex_getstatus, {arg(a)}), opGetstatus);
}

// The record shows the item count as it was before the call.
int32_t ex_swbrkcond(uint16_t a, uintptr_t b, uintptr_t c) {
    ready();
    // frame_count_at(b) is evaluated as an argument, before frame_run starts, so an operation that
    // later overwrites the count at b does not change the recorded value.
    return frame_run(frame_call(podcode::ex_swbrkcond, {arg(a), arg(b), arg(c)}, frame_count_at(b)),
                     pod_brk_op(podcode::ex_swbrkcond));
}

// No record: these answer what the lock and the operation give.
int32_t ex_initcomm(uintptr_t a) {
    ready();
    return frame_run_quiet(frame_call(podcode::ex_initcomm, {arg(a)}), frame_op_nothing);
}

int32_t ex_maskopt2(uint16_t a, uintptr_t b) {
    ready();
    auto* op = pod_mem_op(podcode::ex_maskopt2);
    // Repeats the fallback of locked(), since locked() would run the call with a record.
    return frame_run_quiet(frame_call(podcode::ex_maskopt2, {arg(a), arg(b)}),
                           op ? op : frame_op_unsupported);
}

int32_t ex_emusw(uint16_t a, uintptr_t b) {
    ready();
    return frame_run_quiet(frame_call(podcode::ex_emusw, {arg(a), arg(b)}), pod_emusw_op());
}

int32_t ex_svfwmemwrite(uint32_t a, uint32_t b, const void* c) {
    ready();
    return frame_run_quiet(frame_call(podcode::ex_svfwmemwrite, {arg(a), arg(b), arg(c)}),
                           opSvfwWrite);
}

int32_t ex_svfwmemread(uint32_t a, uint32_t b, void* c) {
    ready();
    return frame_run_quiet(frame_call(podcode::ex_svfwmemread, {arg(a), arg(b), arg(c)}),
                           opSvfwRead);
}

int32_t ex_svfwiramprgcall(uint32_t a, uint32_t b, const uint32_t* c, uint32_t* d) {
    ready();
    return frame_run_quiet(
        frame_call(podcode::ex_svfwiramprgcall, {arg(a), arg(b), arg(c), arg(d)}), opSvfwCall);
}

int32_t M_Command(uint32_t a, uint32_t b, uint32_t c) {
    ready();
    return frame_run_quiet(frame_call(podcode::M_Command, {arg(a), arg(b), arg(c)}), opMasked);
}

int32_t ex_cancel() {
    ready();
    // Does not enter the command lock itself; the start-up check is the one condition before the
    // cancel request is passed on.
    if (const int32_t rc = frame_startup_check()) return rc;
    cmdlock_cancel();
    return 0;
}

int32_t D_Command(uint32_t a, uint16_t b, void* c) {
    ready();
    return frame_debug_command(podcode::D_Command, a, b, c, debugRead);
}

int32_t E_Command(uint32_t a, uint16_t b, void* c) {
    ready();
    return frame_debug_command(podcode::E_Command, a, b, c, debugWrite);
}

int32_t DebugTrcRead(uint32_t a, uint32_t b, uintptr_t c) {
    return traceCommand(podcode::DebugTrcRead, false, a, b, c);
}

int32_t DebugTrcWrite(uint32_t a, uint32_t b, uintptr_t c) {
    return traceCommand(podcode::DebugTrcWrite, true, a, b, c);
}

// Present, answering at once without the lock and without a record.
#define POD_PLAIN(name, answer, params)                                                            \
    int32_t name params {                                                                          \
        return answer;                                                                             \
    }

// The frame's list supplies name, answer and parameters. The bodies ignore their parameters and do
// not call ready(), so they work before the frame is installed.
FRAME_EXPORTS_PLAIN(POD_PLAIN)
#undef POD_PLAIN

} // namespace pod
