// The real-time RAM monitor: up to 16 target bytes shown while the user
// program runs, copied by the monitor extension behind the monitor in
// flash block 0 and fetched from the adapter.
#pragma once
#include <drvframe.h>

#include <cstdint>

struct FrameCall;

int32_t rrm_op_mapping(const FrameCall& c);
int32_t rrm_op_read(const FrameCall& c);
// The number of areas set (steps and software breaks ask it).
uint16_t rrm_area_count();
// Refreshes the samples from the stopped target (each start of the user
// program while areas are set).
void rrm_refresh();
// The session's start: the table cleared.
void rrm_clear_table();
// The session's end while areas are set: the table cleared and, unless the
// raw monitor access flag is set, the extension removed and the branches
// switched off (their result); the enabled flag cleared. 0 without areas.
int32_t rrm_session_end();
// Everything as at load (tests): nothing prepared, no table.
void rrm_reset();
