// The debugging session: ex_initexec's open sequence and ex_exit, the
// monitor re-attach after resets, the security gate and target control.
#pragma once
#include <cstdint>

struct ExInitInf;
struct FrameCall;

// ---- Session (session.cpp) ----
// What ex_boardinfo2 remembered before the connection: the device-file
// path, the board flags and the connection code.
void sess_set_preconnection(const char* path, uint32_t boardFlags, uint8_t connCode);
void sess_forget_preconnection();
// The firmware flag of ex_boardinfo (adapter firmware V4.06 or later).
void sess_set_firmware_flag(bool on);
bool sess_firmware_flag();
// Reads the adapter's version and sets the firmware flag: 0 or 0x01A0.
int32_t sess_read_firmware();
bool sess_attach();
int32_t sess_initexec(const char* name, uint16_t type, const ExInitInf* inf);
int32_t sess_exit(uint16_t mode);
// The security state: 0 not checked, 1 accepted, 2 and 3 refusals.
uint32_t sess_security_state();
void sess_set_security_state(uint32_t state);
bool sess_security_open();
// Unit 0x100 of ex_socunitinfo2.
int32_t sess_security_unit(uint16_t function, uint16_t* count, uint32_t* words);
// Everything of the session back to its defaults (tests, ocd_reset_state).
void sess_reset_all();

// ex_boardinfo (without the pre-connection), ex_getenv, ex_getstatus (board.cpp).
struct BoardInfo;
struct ExEnvInfo;
struct ExStatus;
int32_t sess_boardinfo(BoardInfo* b);
int32_t sess_getenv(ExEnvInfo* e);
int32_t sess_getstatus(ExStatus* st);
int32_t sess_op_boardinfo(const FrameCall& c);
// ex_boardinfo2: board record, tool pins and the pre-connection.
struct BoardInfo2;
int32_t sess_boardinfo2(BoardInfo2* r);
int32_t sess_op_boardinfo2(const FrameCall& c);
int32_t sess_op_getenv(const FrameCall& c);
int32_t sess_op_getstatus(const FrameCall& c);

int32_t sess_op_initexec(const FrameCall& c);
int32_t sess_op_exit(const FrameCall& c);
int32_t sess_op_socunitinfo2(const FrameCall& c);

// ---- Re-attach (resync.cpp) ----
// mode: the power-off-reset state; kind 1 the checking form. *result gets
// the reset replies (the check's answer in the checking form).
int32_t sess_resync(int mode, int kind, const void* record, uint8_t* result);
// Restarts the user program after a reset seen during a go-run (mode: the
// power-off-reset state, 0 from the status reading): the start's result.
int32_t sess_rerun(int mode);

// ---- Target control (target.cpp) ----
struct TgtControl {
    uint16_t pin_mask = 0x8000;
    uint8_t env_switch = 1;
    uint16_t last_reset = 0xFF; // lives for the process
    bool option_permission = false;
    uint8_t autoinc = 0; // the setting AutoincMode (0 or 1), kept only
};
TgtControl& tgt_control();
// The session values (every ex_initexec).
void tgt_control_session();
int32_t tgt_voltlevel();
// The plan from the supply voltage (tenths of a volt; the adapter's status
// against its level byte) and the measured clock; returns the voltage.
uint32_t tgt_clockplan(uint8_t pcc, uint8_t amph, int second, uint8_t* divider, uint8_t* good);
// The plan for a supply V, a clock CLK (Hz) and a monitor version VER.
uint32_t tgt_clockplan_for(uint32_t v, uint32_t clk, uint32_t ver, uint8_t pcc, uint8_t amph,
                           int second, uint8_t* divider, uint8_t* good);
// The supply voltage in tenths of a volt (0 when the level cannot be read).
uint32_t tgt_supply();
int32_t tgt_reset_op(uint16_t kind);
int32_t tgt_op_reset(const FrameCall& c);
int32_t tgt_op_pincont(const FrameCall& c);
int32_t tgt_op_setenv(const FrameCall& c);

// ---- Target-control units, monitor clock, power-off-reset state (tgtunits.cpp) ----
#define UNIT_CLOCK_EMULATION 0x111
#define UNIT_CONN_FLAGS 0x124
#define UNIT_POR_EMULATION 0x130
// One of the three units; FUNCTION EX_SET or EX_REF, COUNT and WORDS given.
int32_t tgt_unit(uint16_t unit, uint16_t function, uint16_t* count, uint32_t* words);
// The CPU to the monitor clock (user PCC P) and back to the saved PCC.
int32_t tgt_monclock_on(uint8_t p);
int32_t tgt_monclock_off();
// The power-off-reset state changed to A (0 or 1), block 0 following it.
int32_t tgt_porstate(uint8_t a);
