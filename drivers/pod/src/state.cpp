// The driver's state that the frame's gates read, its ops record and the
// connection check.
#include "pod.h"
#include "podbrk.h"
#include "podevn.h"
#include "podmem.h"
#include "podsess.h"
#include "podcov.h"
#include "podtmr.h"
#include "podtrc.h"

#include <ctrc.h>
#include <drvlink.h>

#include <atomic>
#include <string>

namespace {

// Holds the session flag and the trace state, and gives the command frame a table of code lists
// and callbacks. The frame gets the table from pod_frame_ops and learns through its callbacks
// whether a session is open and whether the link has errors. opInitexec and opExit change the flag
// through pod_set_session. pod_reset_state_all returns the driver's modules to their starting
// state.
std::atomic<bool> g_session{false};
PodTraceState g_trace{};

bool sessionOpen() {
    return g_session;
}
bool linkLost() {
    return pod_link_errors() != 0;
}
void deferred() {
    pod_deferred_check();
}
uint32_t traceFlags() {
    return ctrc_flags();
}

// ex_initexec has to be in before_session, because its own handler raises the flag that
// session_open reports.
const FrameOps kOps{
    .name = "poddrv",
    .mutex_name = "poddrv hCmdExecutMutexFlag",
    .ini_section = nullptr, // no INI step: the INI file holds only the device selection
    .reg_key = "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.EX",
    .env_prefix = "IEZJQ0_",
    .unlocked_on_fail = {podcode::ex_boardinfo, podcode::ex_boardinfo2},
    .before_session = {podcode::ex_initexec, podcode::ex_getenv, podcode::E_Command,
                       podcode::D_Command, podcode::ex_boardinfo, podcode::ex_boardinfo2,
                       podcode::ex_svfwmemwrite, podcode::ex_svfwmemread,
                       podcode::ex_svfwiramprgcall, podcode::M_Command},
    .leave_exempt = {podcode::ex_exit, FRAME_CODE_TIMER, podcode::E_Command, podcode::D_Command,
                     podcode::ex_boardinfo, podcode::ex_boardinfo2, podcode::M_Command},
    .reentrant = true,
    .startup_check = pod_connect,
    .session_open = sessionOpen,
    .link_lost = linkLost,
    .notify_flush = deferred,
    .trace_flags = traceFlags,
    .record = pod_trace_record,
};

} // namespace

// Lowers the session flag and stops the timer before disconnecting and clearing the modules'
// state; the frame's lock is reset last.
void pod_reset_state_all() {
    ctrc_detach();
    g_session = false;
    g_trace = PodTraceState{};
    pod_timer_stop();
    pod_set_window(HWND{});
    pod_reset_state();
    pod_status_reset_state();
    pod_reset_layout();
    pod_usblog_close();
    pod_disconnect();
    pod_session_parts_reset();
    pod_reset_batch();
    pod_swbrk_reset();
    pod_area_table().fixedExt = false;
    tmr_reset_state();
    cov_reset_state();
    trc_reset_state();
    pod_units_reset_state();
    pod_env_reset_state();
    pod_clock_reset_state();
    pod_breakin_reset();
    ocd_link_reset();
    frame_reset_lock();
}

// The table is static and constant, so the pointer stays valid while the driver is loaded.
const FrameOps* pod_frame_ops() {
    return &kOps;
}

bool pod_session_open() {
    return g_session;
}

void pod_set_session(bool open) {
    g_session = open;
}

// Goes straight to ctrc, where pod_trace_flags reads the flags back; g_trace is not touched.
void pod_set_trace(uint32_t flags, uint32_t classes, HWND window) {
    ctrc_debug1(window, flags, classes, nullptr);
}

uint32_t pod_trace_flags() {
    return ctrc_flags();
}

// Hands out the record itself, so changes made through the reference last until
// pod_reset_state_all replaces it.
PodTraceState& pod_trace_state() {
    return g_trace;
}
