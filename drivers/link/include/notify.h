// Status polling and notifications: the thread timer that polls the target
// and posts EX_WM_CPUSTAT and EX_WM_BRKSTAT to the notification window when
// the status or break word changes. Shared with the second core's driver.
#pragma once
#include <windows.h>

#include <cstdint>

// The words' inputs, as the target-status reading gives them; the poll
// reads them through these (the second core's driver sets its own).
struct NotifySource {
    uint32_t (*cpustat)(int cached);
    uint32_t (*exestat)(int cached);
    uint32_t (*brkfact)(int cached);
    uint8_t (*last_run_kind)();
    bool (*session_open)();
    bool (*link_lost)();
    bool (*reset_masked)(); // pin mask bit 14 outside attach mode
    bool (*radio)();        // the adapter is reached through its radio unit
    // The break cause of a factor word; null: this driver's table.
    uint8_t (*cause)(uint32_t hwbrfact, uint8_t lastRunKind) = nullptr;
};
void notify_set_source(const NotifySource* src); // null: the default below
// The loaded driver's own source, which stays across notify_reset_all (null:
// none; SRC must outlive its use). A poll that followed the old default
// follows the new one.
void notify_set_default_source(const NotifySource* src);

// The window of ExInitInf (0: none) and the call-trace window.
void notify_set_window(HWND hwnd);
void notify_set_trace_window(HWND hwnd);
// The call trace switched as Debug1 does, with the window above, these
// classes (0x8000 copies notifications, 0x4000 posts the tick's status
// word) and flags (bit 2 suspends ticks). The copies and the flags are the
// call trace's own, whoever switched it.
void notify_set_trace(uint32_t classes, uint32_t flags);

// The status word of cpustat and exestat; the break word of exestat and the
// break factor, with the source's cause table (LASTRUNKIND 8 and 9 are
// come-here runs).
uint32_t notify_status_word(uint32_t cpustat, uint32_t exestat);
uint32_t notify_break_word(uint32_t exestat, uint32_t hwbrfact, uint8_t lastRunKind);
uint8_t notify_cause(uint32_t hwbrfact, uint8_t lastRunKind);

// 0, or 0x0CA0 when the timer cannot be set.
int32_t notify_start();
void notify_stop();
bool notify_timer_running();
uint32_t notify_period(); // the period the timer was started with, ms
void notify_running();
void notify_stepping(int flag);
void notify_reset(int flag);
void notify_invalidate();
// The entry check of a locked call: 0 or 0x0109.
int32_t notify_check();
void notify_flush();
// One poll (post: the status word may be posted): 0 or 0x0109.
int32_t notify_poll(bool post);
// The timer procedure's work, for the frame's tick.
void notify_tick();
uint32_t notify_last_status();
uint32_t notify_last_break();
// Everything back to the unloaded state (the timer killed).
void notify_reset_all();
