// The debug monitor image: the template of the connection, its word-SFR
// routines, the user's view of flash block 0 and the write protection of
// the monitor's bytes.
#pragma once
#include <cstdint>

#define MON_TEMPLATE_SIZE 1024
#define MON_OPTION_B 0x0C33 // option byte B other than 2 or 3
#define MON_RESERVED 0x0C34 // the debug vector, monitor body or extension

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
const uint8_t* mon_image();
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
// Puts the two functions above into the target access's seams.
void mon_install_seams();
// Back to the state before any selection.
void mon_reset();
