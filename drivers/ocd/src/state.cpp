// The driver's state that the frame's gates read, its ops record, and the
// reset of every part's state.
#include "clock.h"
#include "devfile.h"
#include "flash.h"
#include "monimage.h"
#include "notify.h"
#include "rrm.h"
#include "rtimer.h"
#include "status.h"
#include "tgt.h"
#include "trace.h"
#include "ocd.h"
#include "session.h"

#include <ctrc.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Keeps the flags that the frame tests around calls and hands them over, with the start-up check,
// as the kOps table. The flags are separate atomics, so each can be read from another thread
// without a lock, but two of them are not read as one consistent pair. ocd_reset_state returns
// these flags and the state of the other driver parts to their defaults.
std::atomic<bool> g_session{false};
std::atomic<bool> g_linkLost{false};
std::atomic<bool> g_protocolError{false};
std::atomic<bool> g_lockout{false};
std::atomic<bool> g_answered{false};
std::atomic<uint32_t> g_override{0};

std::mutex g_nameMutex;
char g_preferred[OCD_PREFERRED_NAME_SIZE];

uint32_t traceFlags() {
    return ocd_trace_flags();
}

// Designated initialisers must follow the order in which FrameOps declares its members, so a new
// entry goes at its declared place.
const FrameOps kOps{
    .name = "ocddrv",
    .mutex_name = "ocddrv hCmdExecutMutexFlag",
    .ini_section = "ZJQ0.EX",
    .reg_key = "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.EX",
    .env_prefix = "IEZJQ0_",
    .unlocked_on_fail = kOcdUnlockedOnFail,
    .before_session = kOcdBeforeSession,
    .no_entry_check = kOcdNoEntryCheck,
    .leave_exempt = kOcdLeaveExempt,
    .entry_check = true,
    .startup_check = exstate_check,
    .session_open = sess_is_open,
    .link_lost = ocd_link_lost,
    .entry_status = notify_check,
    .notify_flush = notify_flush,
    .protocol_error = ocd_protocol_error,
    .error_to_lockout = ocd_error_to_lockout,
    .get_answered = ocd_get_answered,
    .clear_answered = ocd_clear_answered,
    .trace_flags = traceFlags,
    .record = ctrc_call_record,
};

} // namespace

// Uses the installed frame's table if there is one and kOps before that. A table without a
// start-up hook counts as success.
int32_t ocd_startup_check() {
    const FrameOps* o = frame_installed() ? frame_ops() : &kOps;
    return o->startup_check ? o->startup_check() : 0;
}

void ocd_reset_state() {
    ctrc_detach();
    // Assigning to a std::atomic yields the plain value, so the chain stores false in each flag
    // without reading one back.
    g_session = g_linkLost = g_protocolError = g_lockout = g_answered = false;
    g_override = 0;
    exstate_set_preferred_name(nullptr);
    // Comes before the link reset because exstate_term may still send closing requests over the
    // open link.
    exstate_reset();
    ocd_link_reset();
    ocd_wire_reset_state();
    frame_reset_lock();
    ocd_cache_reset_state();
    ocd_connect_reset_state();
    ocd_regions_reset();
    ocd_map_clear();
    ocd_xw_forget();
    rrm_reset();
    sess_reset_all();
    // What the rest of the driver keeps across sessions, as at load.
    ocd_close_claims();
    // Start-up treats 0 as radio in use, so 1 is the state without it.
    ocd_set_radio_flag(1);
    notify_reset_all();
    ocd_notify_install();
    stat_reset_all();
    tgt_reset_all();
    tgt_control() = TgtControl{};
    clk_set_setting(3, 0);
    devf_reset_all();
    mon_reset();
    flash_reset();
    rtimer_reset();
}

const FrameOps* ocd_frame_ops() {
    return &kOps;
}

bool sess_is_open() {
    return g_session;
}
void sess_set_open(bool open) {
    g_session = open;
}
// Two sources count: clearing the flag does not make this false while link errors are still
// recorded.
bool ocd_link_lost() {
    return g_linkLost || ocd_link_errors() != 0;
}
void ocd_set_link_lost(bool lost) {
    g_linkLost = lost;
}
bool ocd_protocol_error() {
    return g_protocolError;
}
void ocd_set_protocol_error(bool error) {
    g_protocolError = error;
}
bool ocd_locked_out() {
    return g_lockout;
}
void ocd_set_lockout() {
    g_lockout = true;
}
void ocd_clear_lockout() {
    g_lockout = false;
}
void ocd_error_to_lockout() {
    // The lockout is set first, so a thread that sees the error cleared finds the lockout already
    // in place.
    g_lockout = true;
    g_protocolError = false;
}
bool ocd_get_answered() {
    return g_answered;
}
void ocd_set_answered() {
    g_answered = true;
}
void ocd_clear_answered() {
    g_answered = false;
}

const char* exstate_preferred_name() {
    return g_preferred;
}

// discover reads this name while starting up, so a change made afterwards does not move an adapter
// that is already open.
void exstate_set_preferred_name(const char* name) {
    std::lock_guard<std::mutex> guard(g_nameMutex);
    frame_copy_text(g_preferred, sizeof g_preferred, name);
}

uint32_t tgt_override_word() {
    return g_override;
}

void tgt_set_override_word(uint32_t value) {
    g_override = value;
}
