// The target-selection block: the chip and option bytes in force for the
// session, kept in one local-memory block for the life of the process.
#pragma once
#include "util/lmem.h"

#include <mvxcore.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct confTargetInfo {
    char chip[257];
    uint8_t targetAtConnect;
    uint8_t monitorClock; // 1 System, 0 User
    uint8_t periBreak;    // 0 Break, 1 Non Break
    uint8_t extMode;      // 1 to 3
    uint8_t breakArea;
    uint8_t useBank;
    uint8_t targetConnected; // as shown and saved
    uint8_t powerOff;
    uint16_t failSafeMask;
    uint16_t portIndex;
};
#pragma pack(pop)
static_assert(offsetof(confTargetInfo, extMode) == 260);
static_assert(sizeof(confTargetInfo) == 269);

// Allocates the block with its initial values for the present board (an
// earlier one is freed); 0, or 102 when memory runs out.
int confCreateTargetInfo();
int confFreeTargetInfo();
// The block's handle, 0 before it is made.
LMEMH confGetTargetInfo();

// Readers of the block; 0 (the chip empty) while there is none.
int confGetChipName(char* out); // 257 bytes
uint8_t confGetTargetAtConnect();
uint8_t confGetMonitorClock();
uint8_t confGetPeriBreak();
uint8_t confGetUseBank();
uint8_t confGetTargetConnected();
uint8_t confGetPowerOff();
uint16_t confGetFailSafeMask();
uint16_t confGetPortIndex();

// The block's chip into SESSION and the "Chip" of the settings file's
// "Configuration" section, without its "zCX", into FILE (both 257 bytes;
// FILE is empty when the value lacks the prefix or the name does not fit);
// 1 when they differ.
int confProjectChipDiffers(char* session, char* file, const char* settingsPath);

// The device-file path of CHIP (MAX_PATH bytes) from the registered device
// files: in the common device directory when it holds device files, else
// beside the program; empty when the chip is not registered.
void confGetDevFilePath(const char* chip, char* out);
// The common device directory (MAX_PATH bytes); 0 when there is none.
int confGetDeviceDir(char* out);
// 1 when DIR holds a file matching "d?*.zjq".
bool confDirHoldsDeviceFile(const char* dir);

// The registered chips in registry order, without a leading "zCX"; values
// whose names begin with "Dir" are passed over.
std::vector<std::string> confRegisteredChips();
// TEXT as the registry writes that chip (OUT, 257 bytes); empty for a text
// of at most 2 characters or an unregistered chip.
void confValidateChip(const char* text, char* out);

// The device's internal sizes for the size lists: ROM and bank in KB (a
// remainder counts as one more), RAM and expansion RAM in bytes; all 0 and
// the kernel's error when the file cannot be read.
ErrCode confGetDeviceSizes(const char* devFile, uint32_t* romKb, uint32_t* ram, uint32_t* bankKb,
                           uint32_t* xram);
// 1 when the device file can be read (an empty path cannot).
int confDevFileReadable(const char* devFile);
