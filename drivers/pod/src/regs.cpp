// The target's registers through the monitor, its reset, the pin-control
// switches and the internal-RAM read without memory checks.
#include "pod.h"
#include "pod_internal.h"
#include "podbrk.h"
#include "podcov.h"
#include "podevn.h"
#include "podmem.h"
#include "podsess.h"

#include <exdrv.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The five switch bits that opPincont acts on: 0, 2, 14, 15 and 20. Other bits are dropped before
// the word is remembered.
constexpr uint32_t kPinMask = 0x10C005;

// The switch word last set, which mode 1 of opPincont hands back without reading the pod.
uint32_t g_pins = kPinMask;
// Execution status taken just before a reset is applied. When a held reset is released later, its
// low two bits tell whether the CPU was running before the hold.
uint32_t g_savedExec = 0;

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

// Ids below 0x2000 form four groups of 0x800 and those from 0xF800 up one more; the low 11 bits
// select within a group. So 0x0820 gives 32 and passes, while 0x0808 gives 8 and fails.
bool validId(uint16_t id) {
    if (id >= 0x2000 && id < 0xF800) return false;
    const uint16_t low = id & 0x7FF;
    if (low <= 7 || (low >= 12 && low <= 19)) return true;
    switch (low) {
    case 32:
    case 33:
    case 256:
    case 257:
    case 258:
    case 259:
    case 262:
    case 263:
    case 512:
    case 513:
    case 514:
    case 1023:
        return true;
    default:
        return false;
    }
}

// Needs the program stopped in mode 0: the current bank, PC, SP, PSW, all.
bool needsStop(uint16_t id) {
    return id >= 0xF800 || (id & 0x7FF) >= 512;
}

bool runsNow() {
    return (pod_run_state(1) & 1) && (pod_run_state(0) & 1);
}

// The checks and the translation common to both register calls.
int32_t translate(uint16_t mode, uint16_t n, const uint16_t* ids, bool writing,
                  std::vector<uint32_t>& out, std::vector<uint16_t>& per) {
    // The id list is checked to its end before anything is translated, so one bad id refuses the
    // call as a whole. The ids are copied out with memcpy because the caller's array need not be
    // aligned.
    if (mode > 2 || n == 0 || n >= 256 || !ids) return kDrvBadCondition;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t id;
        std::memcpy(&id, ids + i, 2);
        if (!validId(id)) return kDrvBadCondition;
    }
    if (mode == 0) {
        // In mode 0 a write needs the program stopped whatever the ids are; a read needs it only
        // if some id passes needsStop.
        bool stop = writing;
        for (uint16_t i = 0; i < n && !stop; ++i) {
            uint16_t id;
            std::memcpy(&id, ids + i, 2);
            stop = needsStop(id);
        }
        if (stop && runsNow()) return kDrvRunning;
    }
    // There is room for eight internal registers per id. The running count goes into mon_reg_ids
    // and comes back advanced, and the difference is that id's share in per.
    out.assign(size_t(n) * 8, 0);
    per.assign(n, 0);
    uint16_t count = 0;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t id;
        std::memcpy(&id, ids + i, 2);
        const uint16_t before = count;
        if (const int32_t rc = mon_reg_ids(id, out.data(), &count)) return rc;
        per[i] = uint16_t(count - before);
    }
    out.resize(count);
    return 0;
}

int32_t opRegread(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), n = uint16_t(c.a[1]);
    const auto* ids = ptr<const uint16_t>(c.a[2]);
    auto* values = ptr<uint32_t>(c.a[3]);
    if (mode > 2 || n == 0 || n >= 256 || !ids || !values) return kDrvBadCondition;
    // The arguments are checked before the pause begins. Once begin has succeeded, the result must
    // leave through pause.end, which supplies the final return code.
    PodPause pause;
    if (const int32_t rc = pause.begin(mode, false)) return rc;
    std::vector<uint32_t> internal;
    std::vector<uint16_t> per;
    int32_t rc = translate(mode, n, ids, false, internal, per);
    std::vector<uint32_t> got(internal.size());
    if (!rc) {
        // While the CPU runs, the registers are read one at a time in the given mode; when it is
        // stopped, one list command fetches them together.
        if (pod_run_state(1) & 1) {
            for (size_t i = 0; i < internal.size() && !rc; ++i)
                rc = mon_reg_read(mode, internal[i], &got[i]);
        } else if (!internal.empty()) {
            rc = mon_reg_list_read(int(internal.size()), internal.data(), got.data());
        }
    }
    // One value per id; an id that names several registers gives the first.
    if (!rc)
        for (uint16_t i = 0, at = 0; i < n; at = uint16_t(at + per[i]), ++i) {
            // The index at advances by the share of each id: shares of 1, 2 and 1 take the values
            // from got[0], got[1] and got[3]. An id without registers yields 0.
            const uint32_t v = per[i] ? got[at] : 0;
            std::memcpy(values + i, &v, 4);
        }
    return pause.end(rc);
}

int32_t opRegwrite(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), n = uint16_t(c.a[1]);
    const auto* ids = ptr<const uint16_t>(c.a[2]);
    const auto* values = ptr<const uint32_t>(c.a[3]);
    if (mode > 2 || n == 0 || n >= 256 || !ids || !values) return kDrvBadCondition;
    PodPause pause;
    if (const int32_t rc = pause.begin(mode, false)) return rc;
    std::vector<uint32_t> internal;
    std::vector<uint16_t> per;
    int32_t rc = translate(mode, n, ids, true, internal, per);
    // The one value given for an id goes to every internal register it names. The first failure
    // ends the loop, and registers written before it keep their new values.
    for (uint16_t i = 0, at = 0; !rc && i < n; at = uint16_t(at + per[i]), ++i) {
        uint32_t v;
        std::memcpy(&v, values + i, 4);
        for (uint16_t k = 0; k < per[i] && !rc; ++k)
            rc = mon_reg_write(mode, internal[at + k], v);
    }
    return pause.end(rc);
}

// Waits up to MonTimeOut / 10 seconds (at least 3) for the done flag.
bool waitDone() {
    uint32_t limit = pod_mon_timeout() / 10;
    if (limit < 3) limit = 3;
    uint32_t start = GetTickCount();
    for (;;) {
        // A failed read counts as not done yet, so the loop goes on until the limit instead of
        // reporting a link error.
        uint32_t a = POD_MB_DONE, v = 0;
        if (pod_read_words(&a, 1, &v) && (v & 0xFF)) return true;
        if (cmd_waitpoll(limit, &start)) return false;
        Sleep(5);
    }
}

// Bit 1 set applies the reset and bit 1 clear releases it; the mask keeps the other control bits.
void setControlBit1(bool on) {
    pod_write_masked(POD_ADDR_CONTROL, 0xFFFFFFFD, on ? 2 : 0);
}

// The IMS/IXS defaults and the RAM-written coverage marks cleared.
void afterReset() {
    pod_mem_reset_layout();
    cov_unmark_ram(0, 0xFFFF);
}

void clearPendingEvents() {
    const uint32_t w = pod_read_word(POD_ADDR_W);
    if (w & 1) pod_write_word(0x8000028, 0);
    if (w & 4) pod_write_word(0x800002C, 0);
    if (w & 8) pod_write_word(0x800003C, 0);
}

// FRESH: the reset was applied by this call (not a release of a held one).
constexpr uint32_t kResetPcId = 0xC000;

int32_t released(uint16_t kind, bool wasRunning, bool fresh) {
    if (!waitDone()) {
        // Reached with kind 0, or with kind 1 on a stopped CPU. Only kind 0 on a running CPU lets
        // the program go on, so the other cases re-arm the monitor, here just when status bit 15
        // is clear.
        if (!(kind == 0 && wasRunning) && !(pod_read_word(POD_ADDR_S) & 0x8000)) mon_rearm();
        return kDrvNoCpuAnswer;
    }
    if (!(kind == 0 && wasRunning))
        if (const int32_t rc = mon_rearm()) return rc;
    afterReset();
    if (fresh) pod_units_after_reset();
    // A stopped CPU comes out of the reset at its reset vector.
    if (fresh && kind == 0 && !wasRunning) {
        // The vector is stored low byte first: bytes 0x34, 0x12 at address 0 set the PC to 0x1234.
        // The internal id is passed straight to the monitor, as validId would refuse 0xC000.
        uint8_t vector[2] = {};
        if (const int32_t rc = pod_mem_read(0, 2, vector)) return rc;
        if (const int32_t rc = mon_reg_write(0, kResetPcId, uint32_t(vector[0] | vector[1] << 8)))
            return rc;
    }
    return pod_flush() ? 0 : kDrvNoLink;
}

int32_t opReset(const FrameCall& c) {
    const uint16_t kind = uint16_t(c.a[0]);
    if (kind > 2) return kDrvBadCondition;
    const uint32_t k = pod_read_word(POD_ADDR_CONTROL);
    // A reset is already held. Kind 2 has nothing to add, and the other kinds release it using the
    // state saved when it was applied.
    if (k & 2) {
        if (kind == 2) return 0;
        const bool wasRunning = g_savedExec & 3;
        if (kind == 1 && wasRunning) {
            afterReset();
            setControlBit1(false);
            return pod_flush() ? 0 : kDrvNoLink;
        }
        // The done flag is zeroed before the release; otherwise waitDone could accept a value left
        // from earlier. Break-in bit 2 is raised only around the release and the old word is put
        // back afterwards.
        pod_write_word(POD_MB_DONE, 0);
        const uint32_t old = pod_read_word(POD_BREAKIN);
        pod_write_word(POD_BREAKIN, old | 4);
        setControlBit1(false);
        pod_write_word(POD_BREAKIN, old);
        return released(kind, wasRunning, false);
    }
    // This must be read before control bit 1 is set, since a later release depends on the state
    // before the reset.
    g_savedExec = pod_exec_status(0);
    const bool running = g_savedExec & 3;
    if (kind == 2) {
        setControlBit1(true);
        return pod_flush() ? 0 : kDrvNoLink;
    }
    clearPendingEvents();
    // A running CPU is reset without waiting for the monitor: the layout defaults are restored
    // while the reset is applied, then it is let go.
    if (kind == 1 && running) {
        setControlBit1(true);
        afterReset();
        setControlBit1(false);
        return pod_flush() ? 0 : kDrvNoLink;
    }
    pod_write_word(POD_MB_DONE, 0);
    setControlBit1(true);
    const uint32_t old = pod_read_word(POD_BREAKIN);
    pod_write_word(POD_BREAKIN, old | 4);
    setControlBit1(false);
    pod_write_word(POD_BREAKIN, old);
    return released(kind, running, true);
}

int32_t opPincont(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* p = ptr<uint32_t>(c.a[1]);
    if (mode > 1 || !p) return kDrvBadCondition;
    if (mode == 1) {
        std::memcpy(p, &g_pins, 4);
        if (auto* q = ptr<uint32_t>(c.a[2])) std::memset(q, 0, 4);
        return 0;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    // Each address has a mask of kept bits and the bits to set. For v = 0x4001 the set values are
    // 4, 4, 0 and 0, so the other switches go off.
    const uint32_t addrs[4] = {0x8040100, POD_ADDR_CONTROL, 0x8040000, 0x8040228};
    const uint32_t keep[4] = {0xFFFFFFFB, 0xFFFFFFF3, 0xFFFFFFFD, 0xFFFFFEFF};
    const uint32_t set[4] = {v & 1 ? 4u : 0u, (v & 0x4000 ? 4u : 0u) | (v & 0x8000 ? 8u : 0u),
                             v & 4 ? 2u : 0u, v & 0x100000 ? 0x100u : 0u};
    pod_write_masked_list(addrs, 4, keep, set);
    g_pins = v & kPinMask;
    return pod_flush() ? 0 : kDrvNoLink;
}

// Kinds that opRirmread can fetch, though it leaves out kind 4 itself. Bytes of other kinds are
// stepped over and the caller's buffer keeps its contents there.
bool readKind(uint8_t kind) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 16:
    case 17:
    case 32:
        return true;
    default:
        return false;
    }
}

int32_t opRirmread(const FrameCall& c) {
    const auto* rp = ptr<const ExRirmRead>(c.a[0]);
    if (!rp) return kDrvBadCondition;
    ExRirmRead r;
    std::memcpy(&r, rp, sizeof r);
    if (r.count == 0) return kDrvBadCondition;
    pod_mem_refresh();
    // Sampled once for both passes. As the first pass only checks, a kDrvRunning refusal comes
    // before any byte is stored.
    const bool run = pod_run_state(1) & 1;
    // First the whole range is checked, then read run by run.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t off = 0; off < r.count;) {
            const uint32_t at = r.addr + off;
            uint32_t end = 0;
            const uint8_t kind = pod_mem_classify(at, &end);
            // The end is inclusive: from 0x80 to 0xFF makes 0x80 bytes, then clipped to what is
            // left. An end below the address still advances by one byte, so the loop makes
            // progress.
            uint32_t k = end >= at ? end - at + 1 : 1;
            if (k > r.count - off) k = r.count - off;
            if (pass == 0) {
                if (run && (kind == 6 || kind == 16 || kind == 17 || kind == 32))
                    return kDrvRunning;
            } else if (readKind(kind) && kind != 4) {
                if (const int32_t rc = pod_mem_read(at, k, static_cast<uint8_t*>(r.buf) + off))
                    return rc;
            }
            off += k;
        }
    return 0;
}

} // namespace

void pod_pincont_reset() {
    g_pins = kPinMask;
    g_savedExec = 0;
}

int32_t (*pod_rrm_op(uint8_t code))(const FrameCall& c);

// Codes not handled here go on to pod_rrm_op, so the result is null when neither function knows
// the code.
int32_t (*pod_reg_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_reset:
        return opReset;
    case podcode::ex_regread:
        return opRegread;
    case podcode::ex_regwrite:
        return opRegwrite;
    case podcode::ex_pincont:
        return opPincont;
    case podcode::ex_rirmread:
        return opRirmread;
    default:
        return pod_rrm_op(code);
    }
}
