// The flash collection behind the download: images of the internal ROM and
// the second flash area, programmed at the end, and the erase-only download.
#pragma once
#include <cstdint>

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
