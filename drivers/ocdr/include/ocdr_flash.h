// Flash programming of the second core: the preconditions, the clock
// preparation, the monitor's work areas, the chip's flash routines started
// in the monitor's resident mode, and the memory engine's block writes
// and erases over them. All answer 0 or an error code.
#pragma once
#include <cstdint>

struct OcdrBlock;

// Flash programming refused ("DisableFlashProgram"), and no clock divider or
// flash frequency that suits flash work: answers of this driver without a
// row in the kernel's message table.
inline constexpr int32_t kOcdrFlashDisabled = 3144, kOcdrNoFlashClock = 3194;

namespace ocdr {
// The flash-type code (reset 0x01010001) and the chip features it gives.
void chip_resetkind();
void chip_setkind(uint32_t code);
uint16_t chip_flashtype();
bool chip_feature(uint32_t mask);
void flash_sethighclass(int cls); // set when cls is 17
bool flash_highclass();
// The interrupt-mask entries saved around flash work (address 0: none).
void flash_setmask(int i, uint32_t addr);

int32_t flash_precheck();
int32_t flash_voltcheck();
int32_t flash_enter(int kind);
int32_t flash_begin(uint8_t* ffee0, uint8_t* ffc00, uint32_t* sp, int enter);
int32_t flash_setup();
int32_t flash_eraseblocks(uint32_t first, uint32_t last);
int32_t flash_write(uint32_t first, uint32_t last, uint32_t start, const uint8_t* data,
                    uint32_t length);
int32_t flash_program(uint32_t first, uint32_t last, uint32_t start, const uint8_t* data,
                      uint32_t length);
int32_t flash_finish(int leave);
int32_t flash_restore(const uint8_t* ffee0, const uint8_t* ffc00, uint32_t sp, int leave);
int32_t flash_leave();

// Data flash (2 KB blocks, offsets from E5800) through the routine loaded
// at F0C00 and called with mon_call.
int32_t dflash_open();
int32_t dflash_close(int how);
int32_t dflash_save(uint8_t* ffc00, uint32_t* sp);
int32_t dflash_restore(const uint8_t* ffc00, uint32_t sp);
int32_t dflash_load();
int32_t dflash_finish();
int32_t dflash_call0();
int32_t dflash_call8();
int32_t dflash_setctl(uint8_t v); // the control stub at F07F0
int dflash_blockof(uint32_t addr, OcdrBlock* b); // 1 inside the data-flash area
int32_t dflash_erase(uint32_t start, uint32_t length);
int32_t dflash_write(uint32_t start, const uint8_t* data, const uint8_t* marks, uint32_t length);
int32_t dflash_program(uint32_t start, const uint8_t* data, const uint8_t* marks,
                       uint32_t length);

// The memory engine's writes and erases of code flash; kind goes to
// flash_enter, finish 0 keeps the preparations open for the next call.
int32_t mem_flashwrite(uint32_t first, uint32_t length, const uint8_t* data, int kind,
                       bool finish);
int32_t mem_flasherase(uint32_t first, uint32_t length, int kind, bool finish);
int32_t mem_dflashwrite(uint32_t first, uint32_t length, const uint8_t* data, bool finish);
int32_t mem_dflasherase(uint32_t first, uint32_t length, bool finish);
bool dflash_session();
// Whether the flash mode and the monitor preparation are open.
bool flash_modeopen();
bool flash_prepared();
} // namespace ocdr

// The target's clock changes until the session brings its own: the CPU
// clock of a clock-control value, the change of FFFA4 and those of the
// clock registers F00F6 (chip feature 2) and F00F7 (feature 8); the
// defaults compute by the formula and write the register plainly, with no
// line change (1 success).
struct OcdrFlashClock {
    OcdrFlashClock();
    uint32_t (*cpu)(uint8_t ckc);
    int (*change)(int mode, uint8_t ckc);
    int (*change_f6)(uint8_t value);
    int (*change_f7)(uint8_t value);
    uint32_t oscHz;   // internal oscillator
    int commMode;     // the session's communication mode
};
OcdrFlashClock& ocdr_flash_clock();
// Everything of flash programming back to its values at load (tests).
void ocdr_reset_flash();
void ocdr_reset_flashmem(); // the open flash sessions forgotten
void ocdr_reset_dflash();
