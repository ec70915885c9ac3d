// The driver frame shared by the driver libraries: the shape of an export,
// the command lock with its gates, cancel requests, the poll helper of long
// operations, the paths of the debug entries and the settings lookup. What a
// driver changes comes in its ops record.
#pragma once
#include <drv_answers.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The drivers' answers (drv_answers.h).
#define FRAME_ANSWER(name, code) constexpr int32_t name = code;
DRV_ANSWERS(FRAME_ANSWER)
#undef FRAME_ANSWER

// Command codes that the lock itself knows.
#define FRAME_CODE_EXIT 0
#define FRAME_CODE_INITEXEC 2
#define FRAME_CODE_TIMER 76 // the status timer's tick

// A set of 8-bit command codes.
struct FrameCodeSet {
    uint64_t w[4] = {};
    constexpr FrameCodeSet(std::initializer_list<uint8_t> codes) {
        for (uint8_t c : codes)
            w[c >> 6] |= uint64_t(1) << (c & 63);
    }
    constexpr bool has(uint8_t c) const { return (w[c >> 6] >> (c & 63)) & 1; }
};

// One export call: its command code and arguments as the call trace reads
// them; `before` is a value the export noted before the operation ran.
struct FrameCall {
    uint8_t code;
    int n;
    uintptr_t a[6];
    uint32_t before;
};

// What a driver gives the frame, filled by designated initialisers; null
// hooks are features the driver lacks.
struct FrameOps {
    const char* name = nullptr;         // driver name, "ocddrv"
    const char* mutex_name = nullptr;   // command mutex used until start-up hands one over
    const char* ini_section = nullptr;  // section of the driver's INI file; null: no INI step
    const char* reg_key = nullptr;      // HKLM key of the settings
    const char* env_prefix = nullptr;   // environment variables: prefix + key in upper case
    FrameCodeSet unlocked_on_fail = {}; // served without the lock when start-up failed
    FrameCodeSet before_session = {};   // the only codes admitted before the session
    FrameCodeSet no_entry_check = {};   // no status check after taking the lock
    FrameCodeSet leave_exempt = {};     // leave keeps their result on link loss or protocol error
    bool reentrant = false;             // a call inside a held lock of this process is admitted
    bool entry_check = false;           // status check on entry, last-answer time, error latch

    int32_t (*startup_check)() = nullptr; // 0, or why the driver cannot work
    bool (*session_open)() = nullptr;
    bool (*link_lost)() = nullptr;
    int32_t (*entry_status)() = nullptr; // entry status check: 0 or an error
    void (*notify_flush)() = nullptr;    // when the lock becomes free
    bool (*protocol_error)() = nullptr;
    void (*error_to_lockout)() = nullptr; // protocol error becomes the lock-out
    bool (*get_answered)() = nullptr;
    void (*clear_answered)() = nullptr;
    uint32_t (*trace_flags)() = nullptr;                          // call-trace flags word
    void (*record)(const FrameCall& c, int32_t result) = nullptr; // call-trace record
};

// The driver's ops record, installed once before the first export runs;
// until then frame_ops() gives an empty record.
void frame_init(const FrameOps* ops);
const FrameOps* frame_ops();
bool frame_installed();
// The installed driver's start-up check, 0 when it has none.
int32_t frame_startup_check();

// ---- Command lock ----
// Creates mutex `name` and owns it within 100 ms: its handle, or null with
// *made telling whether it could be created at all.
void* frame_own_mutex(const char* name, bool* made);
// 0 when the call may run, else the refusal.
int32_t cmdlock_enter(uint8_t code);
// The call's final result.
int32_t cmdlock_leave(uint8_t code, int32_t result);
// A cancel request: counted only while a call runs.
void cmdlock_cancel();
// The command mutex that start-up created; the frame closes none it was given.
void cmdlock_set_mutex(void* mutex);
// 1 when a polling operation should stop (cancel, or the limit passed), else
// 0. limit: 0 none, 0xFFFFFFFF restart *start, bit 31 milliseconds, else
// seconds; *start is a GetTickCount value.
int cmd_waitpoll(uint32_t limit, uint32_t* start);

// The call of export `code` with its arguments; `before` as in FrameCall.
FrameCall frame_call(uint8_t code, std::initializer_list<uintptr_t> args, uint32_t before = 0);
// The u16 at `p` (an export's count argument as it was before the call); 0
// for null.
uint16_t frame_count_at(uintptr_t p);
// Operations of exports that a driver accepts without supporting them (2),
// or that do nothing (0).
int32_t frame_op_unsupported(const FrameCall& c);
int32_t frame_op_nothing(const FrameCall& c);

// The shape of an implemented export: enter, operation, leave, record.
int32_t frame_run(const FrameCall& c, int32_t (*op)(const FrameCall& c));
// The same without the record.
int32_t frame_run_quiet(const FrameCall& c, int32_t (*op)(const FrameCall& c));
// D_Command and E_Command: the lock-free path (size 0xFFFF, or bit 3 of the
// call-trace flags) answers the start-up check, otherwise the lock with
// `lockcode`; `access` runs when the path admits it.
int32_t frame_debug_command(uint8_t lockcode, uint32_t code, uint16_t size, void* buf,
                            void (*access)(uint32_t code, uint16_t size, void* buf));

// Lock state, for the drivers' own checks and the tests.
struct FrameLockState {
    int32_t busy;
    int32_t nest;
    uint32_t cancel;
    uint32_t last_answer;
};
FrameLockState frame_lock_state();
// Last-answer time, set by the link when the adapter answered.
void frame_set_last_answer(uint32_t tick);
// The lock as at load: counters and last answer 0, the real clocks, a
// command mutex the frame made closed and one it was given forgotten (tests
// that run as one process).
void frame_reset_lock();

// Clocks of the lock and the poll helper: GetTickCount and whole seconds of
// the calendar clock. Tests replace them; null restores the real ones.
void frame_set_clocks(uint32_t (*ticks)(), int64_t (*seconds)());

// ---- Settings lookup ----
// A number: environment, INI file, registry. 1 and *value when found, else 0
// and *value untouched.
int cfg_getnum(const char* env, const char* key, uint32_t* value);
// A text up to its first blank, tab or ';', at most size - 1 characters and
// always terminated. 1 when found; 0 with an empty buffer otherwise.
int cfg_getstr(const char* env, const char* key, char* buf, size_t size);
// The INI file: the driver's path with ".ini" for its extension; 0 when the
// path is not known.
int cfg_inipath(char* buf, size_t size);
// Reads MonTimeOut (5 when absent) and keeps it for the lock.
void cfg_montimeout();
uint32_t cfg_montimeout_value();
// Sets MonTimeOut (ex_m_montimeout of the emulator driver).
void cfg_set_montimeout(uint32_t seconds);
// The driver library's own path: the module that holds the frame, unless
// set here (tests); null goes back to that.
void cfg_set_module_path(const char* path);
// The "Comments" text of the driver library's own version record, at most
// `max` characters (and size - 1): 1; "E0.00?" and 0 when it cannot be read.
int cfg_version_comments(char* buf, size_t size, size_t max);

// Copies `src` into a field of `size` bytes: bounded and always terminated.
void frame_copy_text(char* dst, size_t size, const char* src);
