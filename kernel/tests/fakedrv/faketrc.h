// The fake emulator's tracer (faketrc.cpp): its run state, mode record,
// trace conditions and a trace memory of numbered frames. Called from the
// dispatch of fakedrv.cpp; the test calls below are reached through
// GetProcAddress.
#pragma once
#include <cstdint>
#include <vector>

// Carries out a tracer call: true with its answer, false when the call is
// not one of these.
bool fakeTrcBehave(int idx, const uint64_t* a, int32_t* rc);
// ex_trcclear (fake_trcclear.cpp), in the same form.
bool fakeTrcClearBehave(int idx, const uint64_t* a, int32_t* rc);
// ex_trcevent: the type, the count and the numbers; ex_trcmode: the 16
// bytes; ex_trcseek: the 10-byte record and the position; ex_trcread: the
// request's mode, direct and num, and the position.
std::vector<uint8_t> fakeTrcRecord(int idx, const uint64_t* a);
// Tracer stopped, mode record zero, no conditions, no trace data.
void fakeTrcReset();
// The trace memory size of the environment (fakedrv.cpp).
uint32_t fakeTraceSize();

extern "C" {
// Fills the trace memory with `frames` frames numbered from `first` (0: no
// trace data), shown through a window of `window` frames over the newest.
typedef void (*fake_set_trace_fn)(uint32_t first, uint32_t frames, uint32_t window);
// 1 while the tracer runs (ex_trcrun 0 starts it, 1 stops it).
typedef int (*fake_tracer_running_fn)(void);
// The event numbers held for a driver event type, up to max; their count.
typedef int (*fake_trace_events_fn)(uint16_t type, uint16_t* out, int max);
}
