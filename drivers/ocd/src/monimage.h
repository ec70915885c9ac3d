// The debug monitor image: the template of the connection, its word-SFR
// routines, the user's view of flash block 0 and the write protection of
// the monitor's bytes.
#pragma once
#include <drvframe.h>

#include <cstdint>

#define MON_TEMPLATE_SIZE 1024

enum MonTemplate : int {
    kMonLegacy = 0,
    kMonSecondOld = 1, // second family, version below 120
    kMonSecondMid = 2, // 120-199
    kMonSecondNew = 3, // 200 and above
    kMonPatched = 4,   // first family
    kMonPlain = 5,
};

// The monitor's settings ("LegacyMON", "PatchMoniCode", "ShowMoniCode").
struct MonSettings {
    uint32_t legacy = 0, patch = 1, show = 0;
};
// Reads the three settings; ShowMoniCode also goes to the target flags.
void mon_load_settings();
MonSettings& mon_settings();

// The monitor version (major x 100 + minor x 10); 0 until connected.
void mon_set_version(uint16_t v);
uint16_t mon_version();
// The second monitor family (bit 4 of the connection code).
bool mon_second_family();

// Template for the settings, the family and the version.
int mon_choose(const MonSettings& s, bool second, uint16_t version);
// Selects the template, fits the word lists and builds the image.
void mon_select_build();
int mon_selected();
// The image (template and appended routines) and its table entry I.
const uint8_t* mon_built_image();
uint16_t mon_entry(int i);
// The monitor length L (400 before any selection).
uint32_t mon_length();

// The user's option bytes A (131) and B (132).
void mon_set_user_options(uint8_t a, uint8_t b);
// Connection flags of unit 0x124: option-byte permission, raw access.
void mon_set_permissions(bool optionB, bool raw);

// Masks the monitor's bytes of a flash piece at ADDR (user's view).
void mon_mask(uint32_t addr, uint32_t n, uint8_t* buf);
// The reserved-area check of a write of FIRST..LAST: 0 or an error, *fail.
int32_t mon_reserved_check(uint32_t first, uint32_t last, const uint8_t* data, uint32_t* fail);
// ---- The block-0 copy (0 or an error unless said) ----
uint32_t mon_block0_size();
// Erases and writes block 0 from IMAGE (mon_block0_size bytes) inside the
// flash service.
int32_t mon_program_block0(const uint8_t* image);
// Reads block 0 into the copy (first four bytes through the flash service);
// the re-read uses an open flash environment as it is.
int32_t mon_read_block0();
int32_t mon_reread_block0();
void mon_forget_copy();
bool mon_copy_valid();
const uint8_t* mon_copy(); // null when not valid
bool mon_changed();        // the copy holds settings not yet in flash
// 1 when block 0 holds the image; 0 when it differs (the copy then holds
// the expected monitor) or cannot be read.
int mon_check_block0();
// Rewrites block 0 from the copy with option state 1 (power-off reset
// emulation) or 2; SECURITYOK opens the flash environment, else the service
// is prepared with the clock set-up.
int32_t mon_rewrite_block0(int state, bool securityOk);
// Blocks 0..LAST erased and block 0 given a fresh monitor; OPENENV as above.
int32_t mon_write_fresh(uint32_t last, bool openEnv);
// The ten security ID bytes into the copy: 1, or 0 when it cannot be read.
int mon_put_security_id(const uint8_t* id10);
// The monitor, the option bytes and the extension branches into a flash
// image of block 0 (SIZE bytes from offset 0); the security ID at 133-142
// goes to the adapter.
void mon_put_monitor(uint8_t* image, uint32_t size);
// Break settings kept in the monitor (while the copy is valid): the
// execution-break address (20 bits, 0xFFFFF none; MARK sets the changed
// flag), the access-break setting, flag-byte bits 1 (cleared by the
// environment switch) and 7 (pin-control mask bit 15).
void mon_keep_exec_break(uint32_t x, bool mark);
void mon_keep_access_break(const uint8_t* five);
void mon_keep_flags(bool envSwitch, bool pin15);
// The first family's option bytes from the user's A; the B that is written.
void mon_set_driver_options();
uint8_t mon_written_b();
uint8_t mon_user_a();
uint8_t mon_user_b();
// The monitor extension of the selected template: start, length, image and
// descriptor entry I.
uint32_t mon_ext_start();
uint32_t mon_ext_length();
const uint8_t* mon_ext_image();
uint16_t mon_ext_entry(int i);
// The branches into the extension switched on or off, block 0 rewritten and
// re-read: the rewrite's result.
int32_t mon_switch_extension(bool on);
// Starts the user program from the monitor (run, step, restart).
int32_t mon_start_user();

// Start-up: the monitor's and the flash settings, the template for the
// version known so far and the flash service version.
void mon_flash_startup();
// The monitor version is known (connection, re-attach): template and flash
// service version follow it.
void mon_flash_connected(uint32_t version);
// Back to the state before any selection.
void mon_reset();
