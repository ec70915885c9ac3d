// The emulator's event detectors: the driver's event table, the channel
// registers, the action matrix and the break events of ex_hwbrkevent.
#pragma once
#include <cstdint>

struct FrameCall;

#define POD_EVN_MATRIX 0x8013000
#define POD_EVN_HITS 0x8001004
#define POD_USE_BREAK 0x1u

// Empties the event table and the hit list (session reset).
void pod_evn_reset();
// Writes every event whose usage meets M0 or M1 and the whole action matrix.
int pod_evn_reprogram(uint32_t m0, uint32_t m1);
// Turns every event channel and the matrix off.
int pod_evn_clear_hw();
// Reads the hit words and keeps the break events that hit.
void pod_evn_collect_hits();
// The hit list of the last break, 0-terminated.
const uint16_t* pod_evn_hits();
// The channel of event ID (0xFF when unknown).
uint8_t pod_evn_channel(uint16_t id);
// The operation behind an event export code, or null.
int32_t (*pod_evn_op(uint8_t code))(const FrameCall& c);
// Whether the usage of event ID may change now: 0x310 when unknown, else
// 0, 0x300 (the change goes on, reprogrammed at once) or a refusal.
int32_t pod_evn_check(uint16_t id);
// Sets SET and clears CLEAR in usage word 0 of event ID.
void pod_evn_use(uint16_t id, uint32_t set, uint32_t clear);
// Whether ADDR meets the address condition of a pre-execution event (PRE),
// or of an execution event with the break bit and a pass count of at most 1.
bool pod_evn_exec_match(uint32_t addr, bool pre);
// The bits of M0 that some event or integrated condition carries.
uint32_t pod_evn_used_bits(uint32_t m0);
// The matrix words of the usage bits in M0 made anew; changed ones written.
void pod_evn_recompute(uint32_t m0);
// The ids of the events whose usage word 0 has BIT into IDS; their number.
uint16_t pod_evn_ids_with(uint32_t bit, uint16_t* ids);
// Usage word 0 of event ID (0 when unknown).
uint32_t pod_evn_use_word(uint16_t id);

// ---- DMM entries and stubs ----
// Empties the DMM and stub tables (session reset).
void pod_run_tables_reset();
int32_t pod_op_setdmm2(const FrameCall& c);
int32_t pod_op_stubset2(const FrameCall& c);
// The kind bytes of the DMM items computed again after the memory map
// changed; the changed ones written into the monitor's table (0 or 0xC43).
int32_t pod_dmm_refresh_kinds();
// ex_stubset2's record, laid out as the interface's ExStubSet.
#pragma pack(push, 1)
struct PodStubRec {
    uint16_t count;
    uint16_t reserved;
    uint16_t* ids;
    uint32_t addr;
};
#pragma pack(pop)
static_assert(sizeof(PodStubRec) == 16);
// One item of ex_setdmm2.
struct PodDmmItem {
    uint32_t addr, value, word;
};
#define POD_DMM_TABLE 0x9B000
#define POD_STUB_TABLE 0x96040

// ---- Run control ----
#define POD_CAUSE_FORCED 0x800000u
#define POD_CAUSE_SWBREAK 0x200000u // a software break at the new PC
// Stops the running program: 0, 0x0301 (not running), 0x02A2 (the break
// does not take effect) or 0x01A0 (no done flag).
int32_t pod_forced_break();
// The break-in pair around an operation on a running program: the stop
// answers 0x0301 when the program was not running or had stopped by itself.
int32_t pod_breakin_stop();
int32_t pod_breakin_restart();
// No break-in open, as at load.
void pod_breakin_reset();
int32_t pod_op_run(const FrameCall& c);
int32_t pod_op_stop(const FrameCall& c);
int32_t pod_op_step(const FrameCall& c);
int32_t pod_op_stkmapping(const FrameCall& c);
