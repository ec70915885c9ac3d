// Target status reading: the adapter status word S, the ExStatus words
// derived from it, the end-of-run work and the recovery from resets behind
// the debugger's back.
#pragma once
#include <cstdint>

// The saved PC of the break context (its frame bytes 2 and 3).
uint32_t stat_saved_pc();
void stat_set_saved_pc(uint32_t pc);

// What the session and target control tell the status reading, and what
// the end-of-run work keeps for them.
struct StatFacts {
    uint8_t conn_code = 17;
    bool attach = false;
    uint16_t pin_mask = 0;        // bit 14: reset and b3 events are masked
    bool por_emulation = false;   // power-off reset emulation (unit 0x130)
    uint8_t por_state = 0;        // power-off-reset state
    bool clock_emulation = false; // the clock emulation switch
    uint8_t ff2d = 0;             // kept copy of the 0xFF2D byte
    uint8_t saved_pcc = 0;
    uint8_t usb_clock[3] = {}; // 0xFFA1, 0xFFA6, 0xFFA7
    bool usb_chip = false;     // the chip has the USB function block
};
StatFacts& stat_facts();

// Run states (owned by run control).
#define STAT_IDLE 0
#define STAT_GO 1
#define STAT_STEP 2
#define STAT_STEP2 3
#define STAT_STEP_ENDED 4
#define STAT_RERUN 8
uint8_t stat_run_state();
void stat_set_run_state(uint8_t state);
uint8_t stat_last_run_kind();
void stat_set_last_run_kind(uint8_t kind);

uint32_t stat_adapter();
uint32_t stat_word(); // the stored S
uint32_t stat_cpustat(int cached);
uint32_t stat_exestat(int cached);
uint32_t stat_endrun(int cached);
uint32_t stat_busy();
uint32_t stat_brkfact(int cached);
void stat_newstop();
void stat_setfact(uint32_t bits);
void stat_orflags(uint32_t mask, uint32_t bits);
void stat_clear();
void stat_clearpc();
// Every fact back to its default, and stat_clear.
void stat_reset_all();
