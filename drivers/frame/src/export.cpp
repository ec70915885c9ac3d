// The shape of an export and of the debug entries.
#include "drvframe.h"
#include "frame_internal.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<const FrameOps*> g_ops{nullptr};
// Until a driver installs its record: no settings places, no gates.
const FrameOps kNone{};
} // namespace

void frame_init(const FrameOps* ops) {
    g_ops = ops;
}

const FrameOps* frame_ops() {
    const FrameOps* o = g_ops;
    return o ? o : &kNone;
}

bool frame_installed() {
    return g_ops != nullptr;
}

FrameCall frame_call(uint8_t code, std::initializer_list<uintptr_t> args, uint32_t before) {
    FrameCall c{code, int(args.size()), {}, before};
    int i = 0;
    for (uintptr_t a : args)
        c.a[i++] = a;
    return c;
}

uint16_t frame_count_at(uintptr_t p) {
    uint16_t n = 0;
    if (p) std::memcpy(&n, reinterpret_cast<const void*>(p), sizeof n);
    return n;
}

int32_t frame_op_unsupported(const FrameCall&) {
    return kDrvNotSupported;
}

int32_t frame_op_nothing(const FrameCall&) {
    return 0;
}

int32_t frame_run_quiet(const FrameCall& c, int32_t (*op)(const FrameCall& c)) {
    int32_t rc = cmdlock_enter(c.code);
    if (rc == 0) rc = cmdlock_leave(c.code, op(c));
    return rc;
}

int32_t frame_run(const FrameCall& c, int32_t (*op)(const FrameCall& c)) {
    const int32_t rc = frame_run_quiet(c, op);
    if (const auto record = frame_ops()->record) record(c, rc);
    return rc;
}

int32_t frame_debug_command(uint8_t lockcode, uint32_t code, uint16_t size, void* buf,
                            void (*access)(uint32_t code, uint16_t size, void* buf)) {
    const FrameOps& o = *frame_ops();
    const uint32_t flags = o.trace_flags ? o.trace_flags() : 0;
    if (size == 0xFFFF || (flags & 0x8)) {
        const int32_t rc = frame_startup_check();
        if (rc == 0) access(code, size, buf);
        return rc;
    }
    if (const int32_t rc = cmdlock_enter(lockcode)) return rc;
    access(code, size, buf);
    return cmdlock_leave(lockcode, 0);
}

void frame_copy_text(char* dst, size_t size, const char* src) {
    if (!size) return;
    size_t n = 0;
    if (src)
        while (n + 1 < size && src[n])
            ++n;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}
