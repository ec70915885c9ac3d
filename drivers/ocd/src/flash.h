// Flash programming through the monitor's call of the chip's flash
// service: the environment saved around it, the service's commands, block
// erase/write/verify, the rewrite of a range with its early exit and the
// range erase.
#pragma once
#include <drvframe.h>

#include <cstdint>

// The clock plan of the flash set-up: the supply voltage in tenths of a
// volt, the new PCC value and the voltage-good flag.
struct FlashClockPlan {
    uint32_t volt10;
    uint8_t pcc;
    bool good;
};

// "FlashFrequency" and "DisableFlashProgram".
void flash_load_settings();
void flash_set_settings(uint32_t frequency, uint32_t disable);
// The service version from the monitor's version and family; P and B follow.
void flash_set_version(uint32_t monVersion, bool secondFamily);
uint32_t flash_version();
uint16_t flash_buffer();

int32_t flash_open();
int32_t flash_close();
int32_t flash_prepare(bool clockSetup);
int32_t flash_end(bool clockSetup);
bool flash_is_open();
int32_t flash_erase_blocks(uint32_t first, uint32_t last);
int32_t flash_write_blocks(uint32_t first, uint32_t last, const uint8_t* image, uint32_t size);
int32_t flash_read4(uint32_t linear, uint8_t* out);
int32_t flash_blank0();
int32_t flash_voltage_check();

int32_t flash_rewrite(uint32_t linear, uint32_t n, const uint8_t* data, bool close);
int32_t flash_range_erase(uint32_t addr, uint32_t n, bool close);
// The range erase of the addresses FIRST..LAST (the memory engine's erase).
int32_t flash_erase_span(uint32_t first, uint32_t last, bool close);
void flash_reset();
