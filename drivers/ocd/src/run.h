// Run control of the first core's driver: runs, stops and the temporary
// break-in, the hardware event table, software breaks and stepping.
#pragma once
#include <drvframe.h>

#include <cstdint>

struct FrameCall;

#define STEP_NOT_EMULATED 0xFFFFFFFF

// Hardware-break factor bits that run control sets.
#define FACT_FORCED 0x00800000u
#define FACT_SWBREAK 0x00200000u
#define FACT_STEP_END 0x00100000u

// The selected monitor's RETI and software-break entry (its table's
// entries 5 and 4).
uint16_t run_reti_address();
uint16_t run_break_entry();

// ---- Run, stop, break-in ----
int32_t run_op_run(const FrameCall& c);
int32_t run_op_stop(const FrameCall& c);
int32_t tgt_stop();
int32_t tgt_forcestop(uint16_t attempts);
int32_t tgt_breakin();
int32_t tgt_resume();
// The program started again after ex_reset: the last run kind without its
// start address, the kept come-here address.
int32_t run_restart_after_reset();
bool run_breakin_active();
// The come-here address kept by the last come-here run (low 16 bits).
uint16_t run_here();
// Its bank (bits 16-23), for the restart after a reset.
uint8_t run_here_bank();
// The target has no power (read only while the status says it is stopped).
bool run_no_power();
// The execution-break register off (0x0F, 0xFF, 0xFF at 0xF8CF).
int32_t run_exbrk_off();
// PC and its full form (BANK added in the bank window on a banked chip).
int32_t run_read_pc(uint32_t* full);
// Polls a fresh status until the target stops, within MonTimeOut / 2:
// 0, or 0x01A0 / 0x0301 after the stop it forced.
int32_t run_wait_stop();
// Run control's state back to its defaults (tests, session start).
void run_reset();

// ---- Hardware events ----
int32_t evt_op_evncond2(const FrameCall& c);
int32_t evt_op_hwbrkevent(const FrameCall& c);
void evtbl_reset();
void evtbl_disarm();
void evtbl_arm(uint32_t mask0, uint32_t mask1);
uint32_t evtbl_hits();
void evtbl_hits_clear();
bool evtbl_hits_listed();
bool evtbl_preexec_armed();
int32_t ocd_exbrk_park();

// ---- Software breaks ----
int32_t swbrk_op_cond(const FrameCall& c);
int32_t swbrk_place();
int32_t swbrk_remove(bool keep);
void swbrk_hwoff();
// The byte at ADDR, or -1 when it cannot be read; bit 8: a table entry
// stands there, bit 9: a pending one (both give the saved byte).
int32_t swbrk_lookup(uint32_t addr);
// Without reading: bit 0 a table entry stands at ADDR, bit 1 a pending
// one; *saved its saved byte.
int swbrk_hidden(uint32_t addr, uint8_t* saved);
bool swbrk_changed();
bool swbrk_any();
void swbrk_reset();

// ---- Stepping ----
int32_t step_op_step(const FrameCall& c);
// One instruction at *PC in the emulator against the target; *stop 1 when
// the new PC holds a software break or equals STOP. 0, or 0xFFFFFFFF.
int32_t tgt_emulate(uint32_t* pc, uint32_t stop, int* stopFlag);
