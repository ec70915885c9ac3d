// Download of object files and image files into the target, the flash
// collection behind it, and the address forms of banked targets.
#pragma once
#include <cstdint>

// ---- Address forms ----
// The flat-ROM switch: set by every load and save, read by the memory writes.
bool fioFlatRomMode();
void fioSetFlatRomMode(bool on);
// Banked linear address to flat ROM address (bank from bits 16-19).
uint32_t fioBankedToFlat(uint32_t a);
// Flat ROM address (below 0x40000) to banked linear address.
uint32_t fioFlatToBanked(uint32_t f);

// ---- Writes of the download ----
// Pumps the thread's messages: 0, or -1 after a quit message or with the
// user interrupt raised.
int fioPump();
// One piece: split at the ROM and second-area bounds, each part to dlsend,
// then the pump. The first error, or -1 when interrupted.
int fioWriteRun(uint32_t addr, uint32_t len, const uint8_t* data);
// The last step of every write: into the flash images or MemSetValueBin.
int dlsend(uint32_t addr, uint32_t len, const uint8_t* data);

// ---- Flash collection ----
// Makes the collection inactive and drops its images (start of a reader).
void flReset();
// The download's flags (0x04 whole ROM, 0x08 erase the second area first).
void flSetFlags(uint8_t flags);
// Puts a piece at a flat address into the internal ROM image (created with
// the first piece): 0, 0xC009 or 0x1006.
int flImagePut(uint32_t addr, uint32_t len, const uint8_t* data);
int flImagePut2(uint32_t addr, uint32_t len, const uint8_t* data);
// Marks the collection active (the first flash piece) or not.
void flSetActive(bool on);
bool flActive();
// Ends the collection: programs the images when r is 0 or 0xC01A; returns r
// or the programming's error.
int flFinish(int r);
// The erase-only download.
int flEraseRom(uint8_t flags);
int flEraseArea2(uint8_t flags);
