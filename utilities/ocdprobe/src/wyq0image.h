// The WYQ0 monitor image built from a monitor file, and the chip frames,
// values and programming threads of the chip's flash-programming link.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t kChkWyq0ImageSize = 8192;
inline constexpr size_t kChkWyq0MonFileSize = 4096;
// The target code placed at image offset 0x1000.
extern const uint8_t kChkWyq0RamBlock[96];

// The fields of the monitor file's parameter block (0x700-0x7FF) used here.
struct ChkMonParams {
    uint32_t p724, p728, p72c, p740, p744, p748, p74c, p750;
    uint8_t p760[12];
    uint32_t p770, p774, p778, p77c, p780, p784, p788;
    uint8_t p78c, p78d, p78e;
    uint8_t p790[8];
    uint8_t p7a4;
    uint32_t p7a8, p7ac;
};
ChkMonParams chkWyq0Params(const uint8_t* file);

// Jump word and branch halfword from image offset AT to TARGET.
void chkWyq0JumpWord(uint8_t* image, uint32_t at, uint32_t target);
void chkWyq0BranchHalf(uint8_t* image, uint32_t at, uint32_t target);
// The image from the first 4096 bytes of the monitor file (already in
// IMAGE) patched with the ten ID-code bytes; false, with nothing written,
// when an offset of the file would write outside the image.
bool chkWyq0PatchImage(uint8_t* image, const ChkMonParams& p, const uint8_t id[10]);
// The clock patch for F_KHZ; false, nothing written, when the file has no
// clock-select value for key 1, a divisor of 0 or an offset outside.
bool chkWyq0PatchClock(uint8_t* image, const ChkMonParams& p, uint32_t fKHz);

// Speed exponent and divider of speed S; false from 16384 on.
bool chkWyq0SpeedParts(uint32_t s, uint8_t* exp, uint8_t* div);
// The frequency bytes d0 d1 d2 and exponent for MHZ; false outside 0.01-100.
bool chkWyq0FreqBytes(double mhz, uint8_t out[4]);
// Chip frames: command (01 L cmd data S 03) and data (02 n data S E).
std::vector<uint8_t> chkChipCommand(uint8_t cmd, const std::vector<uint8_t>& data);
std::vector<uint8_t> chkChipData(const uint8_t* data, size_t n, bool last);
// The eleven programming parameters (high first in the request); false
// when the clock divisor is 0.
bool chkWyq0ProgParams(uint32_t fKHz, const ChkMonParams& p, int port, uint32_t out[11]);

// A programming thread's start record; STOP asks it to end between commands.
struct ChkWyq0Job {
    const uint8_t* image;
    uint32_t fKHz;
    ChkMonParams params;
    int port;
    bool erase;
    bool ltpx1;
    std::atomic<bool>* stop;
};
// The thread (CreateThread with a ChkWyq0Job): exit code 0 success, -1 failure.
DWORD WINAPI chkWyq0ProgThread(void* job);
