// Pin control and the target environment of the second core: the
// debug-unit bits of FFF89 they drive, and the target-control mode.
#include "ocdr.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"

#include <exdrv.h>

#include <cstring>

namespace {

// Carries out two frame calls, one for the pin flags and one for the environment record, by
// turning flag bits into bits of the byte at FFF89 and, for the pins, an adapter target-control
// mode. The entry points go through frame_run to opPin or opEnv, which check the execution state,
// let mayChange refuse a change, write with dbg_setbit and read the byte again with checkOpt. The
// driver's copies, pinFlags in the status model and g_envFlags here, are updated last, so after a
// failure they still hold the previous setting.
constexpr uint32_t kDebugUnit = 0xFFF89;

uint8_t g_envFlags = 3;
uint32_t g_envValue = 8192;

uint32_t exestat() {
    const OcdrStatusModel& m = ocdr_status_model();
    return m.exestat ? m.exestat(1) : 0;
}

// FFF89 into the monitor settings record.
int32_t checkOpt() {
    uint8_t b = 0;
    if (!mon_read(kDebugUnit, 1, &b)) return kDrvNoCpuAnswer;
    mon_checkopt(b);
    return 0;
}

bool nonstop() {
    return ocdr::unit_nonstop();
}

// A change of the debug-unit bits: refused in hot attach, and with the
// non-stop option only while flash may be programmed.
int32_t mayChange() {
    if (ocdr_facts().hotAttach >= 2) return kDrvBadCondition;
    return nonstop() ? ocdr::flash_precheck() : 0;
}

// With the non-stop option and a nonzero breakMode, flags 0xC000 send mode 16 | 2 = 18, set bit 6
// of FFF89 and are stored as 0xC000. While the ID is not accepted the answer is 0 and nothing
// changes.
int32_t pinSet(uint32_t flags) {
    if (exestat() & 0x4) return kDrvNoPower;
    if (!ocdr_id_accepted()) return 0;
    uint32_t& stored = ocdr_status_model().pinFlags;
    if ((stored ^ flags) & 0x8000)
        if (const int32_t rc = mayChange()) return rc;
    // Monitor break mode 1 under the non-stop option: modes 18 and 16.
    const uint8_t base = nonstop() && mon_chip().breakMode ? 16 : 0;
    uint8_t st = 0;
    if (!adp_targetctl(uint8_t(base | (flags & 0x4000 ? 2 : 0)), &st)) return kDrvNoCpuAnswer;
    if (st) return kDrvNoCpuAnswer;
    if (!ocdr::dbg_setbit(6, (flags & 0x8000) != 0)) return kDrvNoCpuAnswer;
    if (const int32_t rc = checkOpt()) return rc;
    stored = flags & 0xC000;
    return 0;
}

int32_t opPin(const FrameCall& c) {
    uint32_t* flags = reinterpret_cast<uint32_t*>(c.a[1]);
    uint32_t* extra = reinterpret_cast<uint32_t*>(c.a[2]);
    if (exestat() & 0x3) return kDrvRunning;
    if (!flags) return kDrvBadCondition;
    if (c.a[0] == 1) {
        *flags = ocdr_status_model().pinFlags;
        if (extra) *extra = 0;
        return 0;
    }
    if (c.a[0] != 0) return kDrvBadCondition;
    return pinSet(*flags);
}

int32_t opEnv(const FrameCall& c) {
    ExEnv* e = reinterpret_cast<ExEnv*>(c.a[1]);
    if (exestat() & 0x3) return kDrvRunning;
    if (exestat() & 0x4) return kDrvNoPower;
    if (!ocdr_id_accepted()) return 0;
    if (!e) return kDrvBadCondition;
    if (c.a[0] == 1) {
        std::memset(e, 0, sizeof *e);
        e->pev_sw = g_envFlags;
        e->brk_mode = 1;
        return 0;
    }
    if (c.a[0] != 0) return kDrvBadCondition;
    const uint8_t f = e->pev_sw;
    if (f > 3) return kDrvBadCondition;
    if ((f ^ g_envFlags) & 3)
        if (const int32_t rc = mayChange()) return rc;
    // The sense is inverted: a set flag clears its debug-unit bit. With f = 1, bit 1 is cleared
    // and bit 2 is set.
    if (!ocdr::dbg_setbit(1, !(f & 1)) || !ocdr::dbg_setbit(2, !(f & 2))) return kDrvNoCpuAnswer;
    if (const int32_t rc = checkOpt()) return rc;
    g_envValue = e->trcmem_size;
    g_envFlags = f;
    return 0;
}

} // namespace

namespace ocdr {

// Reads the byte first so that the other seven bits survive; bit 6 gives the mask 0x40. Answers 0
// if either transfer fails.
int dbg_setbit(int bit, bool on) {
    uint8_t b = 0;
    if (!mon_read(kDebugUnit, 1, &b)) return 0;
    b = on ? uint8_t(b | 1u << bit) : uint8_t(b & ~(1u << bit));
    return mon_write(kDebugUnit, 1, &b);
}

// Resets the driver's copies only; the target is not written.
void pin_reset() {
    ocdr_status_model().pinFlags = ocdr_facts().hotAttach ? 0 : 0x8000;
    g_envFlags = 3;
    g_envValue = 8192;
}

uint8_t env_flags() {
    return g_envFlags;
}

} // namespace ocdr

namespace ocdr_ex {

int32_t ex_pincont(uint16_t mode, uintptr_t flags, uintptr_t extra) {
    ocdr_ready();
    return frame_run(FrameCall{56, 3, {mode, flags, extra}, 0}, opPin);
}

int32_t ex_setenv(uint16_t mode, void* env) {
    ocdr_ready();
    return frame_run(FrameCall{6, 2, {mode, reinterpret_cast<uintptr_t>(env)}, 0}, opEnv);
}

} // namespace ocdr_ex
