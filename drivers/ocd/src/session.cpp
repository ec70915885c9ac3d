// The debugging session of the first core's driver: ex_initexec's open
// sequence, ex_exit and the security gate.
#include "session.h"

#include "devfile.h"
#include "monimage.h"
#include "notify.h"
#include "ocd.h"
#include "clock.h"
#include "rtimer.h"
#include "rrm.h"
#include "run.h"
#include "status.h"
#include "tgt.h"
#include "units.h"

#include <ctrc.h>
#include <exdrv.h>
#include <windows.h>

#include <strings.h>

#include <cstring>

namespace {

// Kept from the preconnection until a session open has run its sequence, successful or not. An
// open refused earlier leaves it in place; an empty path means that there is none.
struct Preconn {
    char path[260] = {};
    uint32_t flags = 0;
    uint8_t code = 0;
};
Preconn g_pre;
bool g_firmware = false;
bool g_attach = false;
// 1 means the gate is open. The other values, 0, 2 and 3, all keep it closed and differ only in
// the answer that led to them.
uint32_t g_security = 0;

constexpr uint32_t kMonitor = 0x40;

bool tapstick() {
    return (exstate_kind() & 0x40) != 0;
}
bool xwAdapter() {
    return (exstate_kind() & 0x400) != 0;
}

// The connection code and the attach flag exist twice, in the link's facts and in the status
// facts, and both are written here so that they agree. The link's facts are copied first, which
// keeps the fields not set here.
void setFacts(uint8_t code) {
    OcdSessionFacts f = ocd_session_facts();
    f.conn_code = code;
    f.attach = g_attach;
    f.security_ok = g_security == 1;
    f.initialised = true;
    ocd_set_session_facts(&f);
    stat_facts().conn_code = code;
    stat_facts().attach = g_attach;
}

// Gives 1 on success and 0 on failure, the reverse of the driver's result codes. It also serves as
// the callback of the connect ladder, so it must bear being run more than once in an open.
int linkSetup() {
    const uint8_t ff[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (!ocd_adp_setparam(ff) || !ocd_adp_setwait(1) || !ocd_adp_setrate(0x0200) ||
        !ocd_adp_selclk(21))
        return 0;
    return tgt_voltlevel() == 0;
}

// Two readings in a row in the monitor, within 10 seconds.
int32_t waitMonitor() {
    uint32_t start = 0;
    cmd_waitpoll(0xFFFFFFFF, &start);
    int inRow = 0;
    while (inRow < 2) {
        // One reading outside the monitor sets the count back to 0, so a single chance hit does
        // not pass.
        inRow = (stat_adapter() & kMonitor) ? inRow + 1 : 0;
        if (inRow < 2 && cmd_waitpoll(10, &start)) return kDrvNoPower;
    }
    return 0;
}

// Clock selection of the second monitor family.
void secondFamilyClock() {
    uint32_t hz = 0;
    ocd_adp_selclk(0);
    // A clock that can be measured on source 0 is used as it is. Only without one does the code go
    // on to source 1.
    if (ocd_adp_measureclk(&hz) && hz != 0) {
        ocd_adp_selclk(0);
        clk_set_setting(3, 0);
        return;
    }
    ocd_adp_selclk(1);
    if (tapstick()) return clk_set_setting(0, 4000);
    // Only a reading strictly between 4.5 and 5.5 MHz is taken as the 5 MHz clock: 5000000 gives
    // setting 0 with 5000, while 3000000 goes back to source 0 with setting 3. A failed
    // measurement counts as no match.
    const bool five = ocd_adp_measureclk(&hz) && hz > 4500000 && hz < 5500000;
    if (!five) ocd_adp_selclk(0);
    clk_set_setting(five ? 0 : 3, five ? 5000 : 0);
}

int32_t openSequence(const ExInitInf* inf) {
    if (!inf->devfile_inf || !inf->devfile_inf[0]) return kDrvBadFile;
    stat_facts().por_state = 0;
    ocd_regions_reset();
    // Read before the link is touched, because the connection code in the device file decides
    // which of the two ways below is taken.
    if (const int32_t r = devf_read(inf->devfile_inf)) return r;
    uint8_t code = devf_state().conn_code;
    setFacts(code);
    if (code & 0x10) {
        secondFamilyClock();
    } else {
        // Without the firmware flag this family cannot be opened; the error code depends on the
        // adapter kind.
        if (!g_firmware) return tapstick() ? 0x01B2 : 0x0B03;
        if (!linkSetup()) return kDrvNoCpuAnswer;
        if (const int32_t r = waitMonitor()) return r;
        if (const int32_t r = ocd_connect_ladder(linkSetup)) return r;
        // The ladder may have settled on another code than the device file's, so the facts are
        // written again from the link's own.
        code = ocd_session_facts().conn_code;
        setFacts(code);
        uint32_t hz = 0;
        if (ocd_adp_selclk(21) && ocd_adp_measureclk(&hz) && hz != 0) {
            ocd_adp_selclk(16);
            clk_set_setting(3, 0);
        }
    }
    if (const int32_t r = tgt_voltlevel()) return r;
    if (!(stat_adapter() & kMonitor)) return kDrvNoPower;
    // The tables of the previous session are cleared only now that the target is known to be in
    // the monitor; an open that fails earlier leaves them alone.
    swbrk_reset();
    stat_newstop();
    evtbl_reset();
    rrm_clear_table();
    if (ocd_cache_alloc() != 0) return kDrvNoMemory;
    ocd_reset_protocol_state();
    tgt_control_session();
    ocd_map_clear();
    mem_layout_defaults();
    stat_clear();
    rtimer_start();
    notify_set_window(inf->hWnd);
    // Comes last because sess_initexec looks at the open flag to decide whether the adapter must
    // be released.
    sess_set_open(true);
    return 0;
}

// ex_exit's target steps after the stop: the RAM monitor, the breaks and
// the power-off reset emulation's option state; R the result so far.
int32_t exitTarget(bool raw, uint8_t code, int32_t r) {
    // The RAM monitor's end reads the raw flag itself.
    if (tgt_flags().rrm_areas) r = rrm_session_end();
    // With raw monitor access set, neither the software breaks are removed nor flash block 0
    // rewritten.
    if (!raw) r = swbrk_remove(false);
    StatFacts& f = stat_facts();
    // The family with code bit 0x10 has block 0 rewritten only if the emulation had reached state
    // 1. The other family, below, has it rewritten whenever the emulation is on.
    if (f.por_emulation && f.por_state == 1) {
        if (!raw && (code & 0x10)) r = mon_rewrite_block0(mon_user_b(), true);
        f.por_state = 0;
    }
    if (f.por_emulation && !raw && !(code & 0x10)) r = mon_rewrite_block0(2, true);
    return r;
}

void cleanUp() {
    mon_forget_copy();
    devf_reset_word_lists();
}

} // namespace

void sess_set_preconnection(const char* path, uint32_t boardFlags, uint8_t connCode) {
    frame_copy_text(g_pre.path, sizeof g_pre.path, path);
    g_pre.flags = boardFlags;
    g_pre.code = connCode;
}
void sess_forget_preconnection() {
    g_pre = Preconn{};
}
void sess_set_firmware_flag(bool on) {
    g_firmware = on;
}
bool sess_firmware_flag() {
    return g_firmware;
}
int32_t sess_read_firmware() {
    uint32_t number = 0, letter = 0;
    if (!ocd_adp_version_number(&number, &letter)) return kDrvNoCpuAnswer;
    // An adapter that does not answer leaves the flag as it was, since the return above comes
    // first.
    g_firmware = number >= 406;
    return 0;
}
bool sess_attach() {
    return g_attach;
}

int32_t sess_initexec(const char*, uint16_t type, const ExInitInf* inf) {
    if (!inf) return kDrvBadCondition;
    g_attach = false;
    // Type 0, or no preconnection, skips these checks and opens without attaching. Otherwise the
    // device file must be the preconnected one, compared without regard to case, and the allowed
    // types depend on the board flags: with 0x800 set they are 1 to 4, and 2 and 4 attach; without
    // it only 1 and 2 are allowed, and 2 attaches.
    if (g_pre.path[0] && type != 0) {
        if (!inf->devfile_inf || strcasecmp(g_pre.path, inf->devfile_inf) != 0)
            return kDrvBadCondition;
        if (g_pre.code & 0x10) {
            type = 0;
        } else if (g_pre.flags & 0x800) {
            if (type < 1 || type > 4) return kDrvBadCondition;
            g_attach = type == 2 || type == 4;
        } else {
            if (type != 1 && type != 2) return kDrvBadCondition;
            g_attach = type == 2;
        }
    }
    if (xwAdapter())
        if (const int32_t r = ocd_xw_request(2, inf->vdd_mode)) return r;
    if ((exstate_kind() & 0xFF) == 0x41) ocd_local_setmode(2);
    if (tapstick()) ocd_adp_setstate(1, 0xFF);
    // Each open starts with the gate closed; it opens only when a correct ID is set through unit
    // 0x100.
    sess_set_security_state(0);
    int32_t r = openSequence(inf);
    if (r != 0) cleanUp();
    // Undoes the adapter settings made above. The open flag is asked instead of the result, so the
    // test follows the session's real state.
    if (!sess_is_open()) {
        ocd_adp_setstate(0, 0xFF);
        if (tapstick()) ocd_local_setmode(0);
        if (!(ocd_session_facts().conn_code & 0x10) && g_firmware) ocd_local_txdlow();
        if (xwAdapter()) ocd_xw_request(4, 0);
    } else if (xwAdapter()) {
        // The adapter's closing request is made in either case, but its error is reported only if
        // the open itself succeeded.
        if (const int32_t x = ocd_xw_request(3, 0); r == 0) r = x;
    }
    sess_forget_preconnection();
    return r;
}

int32_t sess_exit(uint16_t mode) {
    devf_reset_word_lists();
    if (mode != EX_END_PROC) return kDrvBadCondition;
    notify_stop();
    int32_t r = 0;
    const uint8_t code = ocd_session_facts().conn_code;
    // With the link lost nothing more is sent to the adapter or target; only the driver's own
    // state is released below.
    if (ocd_link_lost()) {
        r = kDrvLinkLost;
    } else {
        if (sess_security_open()) {
            bool skip = false;
            if (stat_adapter() & 1) {
                r = tgt_stop();
                // A program that had already stopped by itself is as good as one stopped here.
                // After any other failure the target steps are skipped, as they need a stopped
                // target, but the adapter is still released.
                if (r != 0 && r != 0x0301) skip = true;
            }
            const bool raw = tgt_flags().raw_access;
            if (!skip) r = exitTarget(raw, code, r);
        }
        uint8_t res = 0;
        ocd_adp_reset(1, &res);
        ocd_adp_setstate(0, 0xFF);
        if (tapstick()) ocd_local_setmode(0);
        if (!(code & 0x10) && g_firmware) ocd_local_txdlow();
        if (xwAdapter()) ocd_xw_request(4, 0);
        if (ocd_protocol_error()) ocd_error_to_lockout();
    }
    mon_forget_copy();
    devf_free();
    ocd_cache_free();
    // Must be 0 before setFacts, which derives security_ok from it.
    g_security = 0;
    setFacts(code);
    sess_set_open(false);
    return r;
}

uint32_t sess_security_state() {
    return g_security;
}
// The link keeps its own yes or no copy of the state, so changes go through here to keep the two
// in step.
void sess_set_security_state(uint32_t state) {
    g_security = state;
    OcdSessionFacts f = ocd_session_facts();
    f.security_ok = state == 1;
    ocd_set_session_facts(&f);
}
bool sess_security_open() {
    return g_security == 1;
}

int32_t sess_security_unit(uint16_t function, uint16_t* count, uint32_t* words) {
    if (function == EX_REF) {
        *count = 5;
        // The ID is not handed back: its words read as 0, and only the last word carries the
        // state.
        std::memset(words, 0, 4 * sizeof(uint32_t));
        words[4] = g_security;
        return 0;
    }
    if (*count != 5) return kDrvBadCondition;
    uint8_t id[10];
    // The ten ID bytes are unpacked low byte first: 0x44332211 in words[1] gives 0x11, 0x22, 0x33,
    // 0x44 as the first four. The last two come from the low half of words[3]; words[0] is not
    // used.
    for (int i = 0; i < 4; ++i) {
        id[i] = uint8_t(words[1] >> (8 * i));
        id[4 + i] = uint8_t(words[2] >> (8 * i));
    }
    id[8] = uint8_t(words[3]);
    id[9] = uint8_t(words[3] >> 8);
    if (!ocd_adp_setparam(id)) return kDrvNoCpuAnswer;
    // Starts at a value that no case below lists, so an answer left unset closes the gate.
    uint8_t answer = 4;
    if (const int32_t r = sess_resync(stat_facts().por_state, 1, id, &answer)) return r;
    switch (answer) {
    case 0:
        // The word stored first: with the gate open, the monitor state found
        // against the session's cleared word would count as an outside reset
        // (another re-attach and a RESET pair).
        stat_adapter();
        sess_set_security_state(1);
        stat_adapter();
        break;
    case 1:
        sess_set_security_state(3);
        break;
    case 3:
        sess_set_security_state(2);
        break;
    default:
        sess_set_security_state(0);
        break;
    }
    // A refused ID also returns 0, so the caller has to read this word to learn whether the gate
    // opened.
    words[4] = g_security;
    return 0;
}

void sess_reset_all() {
    g_pre = Preconn{};
    g_firmware = false;
    g_attach = false;
    g_security = 0;
}

int32_t sess_op_initexec(const FrameCall& c) {
    ctrc_restart(); // a new session's trace
    return sess_initexec(reinterpret_cast<const char*>(c.a[0]), uint16_t(c.a[1]),
                         reinterpret_cast<const ExInitInf*>(c.a[2]));
}
int32_t sess_op_exit(const FrameCall& c) {
    return sess_exit(uint16_t(c.a[0]));
}
int32_t sess_op_socunitinfo2(const FrameCall& c) {
    if (stat_word() & 1) return kDrvRunning;
    const uint16_t function = uint16_t(c.a[0]), unit = uint16_t(c.a[1]);
    auto* count = reinterpret_cast<uint16_t*>(c.a[2]);
    auto* words = reinterpret_cast<uint32_t*>(c.a[3]);
    if (function != EX_SET && function != EX_REF) return kDrvBadCondition;
    // Tested here for all units; sess_security_unit uses both pointers without a test of its own.
    if (!count || !words) return kDrvBadCondition;
    if (unit == 0x100) return sess_security_unit(function, count, words);
    if (unit == UNIT_FLASH_SUMMARY) return units_flash_summary(function, count, words);
    if (unit == UNIT_FLASH_ENDS) return units_flash_ends(function, count, words);
    if (unit == UNIT_CLOCK_EMULATION || unit == UNIT_CONN_FLAGS || unit == UNIT_POR_EMULATION)
        return tgt_unit(unit, function, count, words);
    return kDrvBadCondition;
}
