// ex_initexec and ex_exit of the second core: the session's opening steps
// (settings, device file, tables, status timer) and its end (reconnect,
// breaks removed, the adapter released).
#include "ocdr.h"
#include "ocdr_clock.h"
#include "ocdr_events.h"
#include "ocdr_exports.h"
#include "ocdr_flash.h"
#include "ocdr_prog.h"
#include "ocdr_run.h"
#include "ocdr_session.h"
#include "ocdr_simlink.h"
#include "ocdr_swbrk.h"

#include <frame_exports.h>
#include <exdrv.h>
#include <notify.h>

#include <cstring>

using namespace ocdr;

namespace {

// Opens and ends a debug session with the adapter. The exported ex_ functions and the ocdr:: ones
// both pack their arguments into a FrameCall and end in opInit or opExit, but the exported ones go
// there through frame_run. Opening loads settings and device tables, settles the communication
// mode, checks supply, resets the units, sets speed and clock, and starts the notifier last.
// Ending reconnects if the status model says connected, takes the breaks out and releases the
// adapter. The operations return zero for success and an error code otherwise.
bool tapsKind() {
    return (ocdr::exstate_kind() & 0x40) != 0;
}

// Stops at the first of the three reads that returns nonzero. A null or empty path is refused
// before the old map is cleared, and the connected flag drops only after all three reads
// succeeded.
int32_t readDevice(const char* path) {
    if (!path || !*path) return kDrvBadFile;
    map_clear();
    if (const int32_t rc = dev_readev(path)) return rc;
    if (const int32_t rc = dev_readod(path)) return rc;
    if (const int32_t rc = dev_readtables(path)) return rc;
    ocdr_status_model().connected = false;
    return 0;
}

// What the known-content cache may keep: code flash, RAM and the data
// flash from F1000, the debug unit's registers, the monitor's register
// copies and the stack pointer.
void markCacheable() {
    // The whole range is switched off first and the later calls open parts of it, so this call has
    // to stay at the top.
    kc_setcacheable(0, 0xFFFFF, false);
    // A size of zero opens nothing, because rom - 1 would wrap to FFFFFFFF. A size of 0x10000
    // opens 0 to 0xFFFF.
    if (const uint32_t rom = map_romsize()) {
        kc_setcacheable(0, rom - 1, true);
        mon_chip().flashSize = rom;
    }
    kc_setcacheable(0xF1000, 0xFFEF7, true);
    if (const uint32_t df = map_dflashsize())
        kc_setcacheable(map_dflashstart(), map_dflashstart() + df - 1, true);
    kc_setcacheable(0xFFF81, 0xFFF8F, true);
    kc_setcacheable(0xF07EA, 0xF07EB, true);
    kc_setcacheable(0xF07ED, 0xF07ED, true);
    kc_setcacheable(0xFFFF8, 0xFFFF9, true);
}

// The status poll's power-on reconnection and reattach.
int32_t openSteps(uint16_t mode, const ExInitInf* inf) {
    cfg_loadall();
    ocdr_facts().hotAttach = ocdr_settings().hotAttachMode ? 1 : 0;
    if (ocdr_facts().hotAttach) ocdr_hot_begin();
    ocdr::hot_request(inf->vdd_mode);
    chip_resetkind();
    if (const int32_t rc = readDevice(inf->devfile_inf)) return rc;
    sess_setcommodes(dev_commodes());
    if (chip_feature(1)) clk_ratioreset();
    // Feature 0x80 is tested first and wins when feature 4 is present too. With neither, the class
    // is 16.
    if (chip_feature(0x80))
        flash_sethighclass(17);
    else
        flash_sethighclass(chip_feature(4) ? inf->reserved1 : 16);
    // The mode that sess_checkmode settles on, not the requested one, goes to the session, the
    // flash clock and the link speed below.
    uint16_t use = 0;
    if (const int32_t rc = sess_checkmode(mode, &use)) return rc;
    sess_setcommode(use);
    ocdr_flash_clock().commMode = use;
    if (const int32_t rc = volt_setlimits()) return rc;
    if (!(stat_poll() & 0x40)) return kDrvNoPower;
    ocdr::swb_init();
    stat_clearbrkfact();
    ocdr::evt_clearall();
    kc_invalidate(0);
    markCacheable();
    pin_reset();
    ocdr_reset_units();
    ocdr_reset_clock();
    ocdr_reset_prog();
    stat_reset();
    uint32_t number = 0, suffix = 0;
    const bool version = adp_versionnumber(&number, &suffix) != 0;
    // A version of 112 passes the test and 111 does not. If the version read fails, only the 0x240
    // kind bits can make it true.
    unit_setcounter((ocdr::exstate_kind() & 0x240) != 0 || (version && number > 111));
    mon_chip().adapterVersion = number;
    if (!adp_linkspeed(uint8_t(use), 0xFF, 0xFF, nullptr)) return kDrvNoCpuAnswer;
    clk_set(20000, 32768);
    mon_fillchip();
    mon_selectimage();
    if (ocdr::simlink_open()) return kDrvInternal;
    notify_set_window(inf->hWnd);
    // Raised before notify_start so that code run by the notifier already sees an open session,
    // and taken back if the start fails.
    ocdr_facts().sessionOpen = true;
    if (notify_start()) {
        ocdr_facts().sessionOpen = false;
        return kDrvInternal;
    }
    return 0;
}

// Refuses a mode above 2 or a null record before anything is changed. When a later step fails, the
// adapter modes go back to 0 for each kind, and the local mode too for kinds with bit 0x40.
int32_t opInit(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[1]);
    const ExInitInf* inf = reinterpret_cast<const ExInitInf*>(c.a[2]);
    if (mode > 2 || !inf) return kDrvBadCondition;
    if (tapsKind()) {
        loc_setmode(4);
        adp_setmodes(1, 0xFF);
    }
    const int32_t rc = openSteps(mode, inf);
    if (rc) {
        adp_setmodes(0, 0xFF);
        if (tapsKind()) loc_setmode(0);
    }
    return rc;
}

// The hot-attach image's nine bytes at the code-flash end - 88.
int32_t hotMarks() {
    static const uint8_t kMarks[9] = {0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0};
    // With 0x10000 bytes of flash the marks lie at 0xFFA8 to 0xFFB0.
    const uint32_t at = mon_chip().flashSize - 88;
    uint8_t now[9];
    if (!mon_read(at, 9, now)) return kDrvNoCpuAnswer;
    // Marks already in place are left alone, which spares a flash write at each session end.
    if (std::memcmp(now, kMarks, 9) == 0) return 0;
    return mem_flashwrite(at, 9, kMarks, 0, true);
}

// The software breaks taken out of the target (the run control's tables).
int32_t removeBreaks() {
    OcdrSwbEntry *set = nullptr, *del = nullptr;
    uint16_t nset = 0, ndel = 0;
    swb_counts(&nset, &ndel);
    swb_tables(&set, &del);
    for (uint16_t i = 0; i < nset; ++i) {
        OcdrSwbEntry& e = set[i];
        if (!e.written) continue;
        // Flash addresses need the flash writer and the others a plain monitor write: with 0x10000
        // bytes of flash, 0xFFFF is the last one sent to the flash writer.
        const int32_t rc = e.addr <= mon_chip().flashSize - 1
                               ? mem_flashwrite(e.addr, e.len, e.code, 0, true)
                               : (mon_write(e.addr, e.len, e.code) ? 0 : kDrvNoCpuAnswer);
        if (rc) return rc;
        // Cleared only after the write succeeded, so an entry that failed still counts as written.
        e.written = 0;
    }
    return 0;
}

int32_t opExit(const FrameCall& c) {
    if (uint16_t(c.a[0]) != EX_END_PROC) return kDrvBadCondition;
    int32_t rc = 0;
    if (ocdr_status_model().connected) {
        notify_stop();
        // A link with errors cannot carry the reconnect, so only the tables and flags below are
        // cleared.
        if (link_errcount()) {
            rc = kDrvLinkLost;
        } else {
            uint8_t st = 4;
            rc = sess_connect(0, 0, &st);
            if (!rc) {
                // The end's own work: the gate is held already.
                rrm_end();
                if (const int32_t r = removeBreaks()) return r;
                if (ocdr_settings().hotAttachMode == 1)
                    if (const int32_t r = hotMarks()) return r;
                ocdr_facts().hotAttach = ocdr_settings().hotAttachMode ? 1 : 0;
            }
            // Runs after a failed reconnect too, so the adapter is released while rc keeps the
            // reconnect's error.
            adp_targetctl(1, nullptr);
            adp_setmodes(0, 0xFF);
            if (tapsKind()) loc_setmode(0);
            ocdr_reset_protocol();
        }
    } else {
        notify_stop();
    }
    dev_freetables();
    ocdr_status_model().connected = false;
    ocdr_set_id_accepted(false);
    ocdr_facts().sessionOpen = false;
    dev_cleartexts();
    return rc;
}

} // namespace

namespace ocdr {
// Calls opInit directly, without ocdr_ready or frame_run. The name slot is filled with 0, which
// opInit does not read.
int32_t sess_initexec(uint16_t mode, const ExInitInf* inf) {
    return opInit(frame_call(excode::ex_initexec, {0, mode, reinterpret_cast<uintptr_t>(inf)}));
}
int32_t sess_exit(uint16_t mode) {
    return opExit(frame_call(excode::ex_exit, {mode}));
}
} // namespace ocdr

namespace ocdr_ex {

int32_t ex_initexec(void* name, uint16_t mode, void* inf) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_initexec, {reinterpret_cast<uintptr_t>(name), mode,
                                                      reinterpret_cast<uintptr_t>(inf)}),
                     opInit);
}

int32_t ex_exit(uint16_t mode) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_exit, {mode}), opExit);
}

} // namespace ocdr_ex

namespace ocdr {

// Gives 1 only if the connect returns 0 and the status ends at 0. As st starts at 4, a status left
// unfilled counts as failure.
int sess_powerconnect(int kind) {
    uint8_t st = 4;
    return sess_connect(sess_optflag(), kind, &st) == 0 && st == 0;
}

int sess_powerreattach() {
    return sess_reattach() == 0;
}

} // namespace ocdr
