// Download of object files and image files into the target, and the
// address forms of banked targets.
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
