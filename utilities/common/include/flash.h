// The flash thread: an image written into the control flash of the
// emulator or adapter over the open USB link (update mode, range, erase,
// numbered 16-byte blocks with retries and resynchronisation), reporting
// progress to a page.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

struct ImageJob;

#define WM_FLASH_REPORT (WM_USER + 102)

enum : uint32_t { FLASH_STAGE_ADDRESS, FLASH_STAGE_ERASE, FLASH_STAGE_WRITE, FLASH_STAGE_COMPLETE };
enum : uint32_t {
    FLASH_OK,
    FLASH_ERR_ADDRESS,
    FLASH_ERR_ERASE,
    FLASH_ERR_SEND,
    FLASH_ERR_WRITE,
    FLASH_ERR_NO_IMAGE,
};

// The record a report's lParam points at.
struct FlashReport {
    uint32_t stage;
    uint32_t error;
    // Failed attempts of the last command (6 when all failed).
    uint32_t retries;
    uint32_t percent;
    // 100, except 0 in a failure report.
    uint32_t complete;
};

struct FlashJob {
    // The update link: exists when the USB link was open at the thread's start.
    bool link = false;
    // The image, copied from the image job (a thread that outlives its
    // destroy never reads a freed image).
    std::vector<uint8_t> image;
    HWND window = HWND();
    UINT message = 0;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    FlashReport report{};
    uint32_t start = 0, size = 0;
    // The offset of the next image byte to send, the block number and count.
    uint32_t next = 0;
    uint8_t seq = 0;
    uint32_t blocks = 0;
    std::atomic<bool> ended{false};
    // The transfer returned (its final report made, or stopped).
    std::atomic<bool> transferred{false};
    // Area by area (an image job with areas): each area's start and size,
    // written from the highest down, each opened with the enter command.
    uint32_t areas = 0;
    uint32_t area = 0;
    uint32_t areaStart[9] = {}, areaSize[9] = {};
    uint32_t imageStart = 0;
    // The image offset of the current area's first byte.
    uint32_t base = 0;
    bool radio = false;
    // The adapter's firmware version (0 until read), the registers a
    // loader saved, and whether the current area was opened by one.
    uint32_t version = 0;
    uint8_t saved[8] = {};
    bool loaded = false;
    // How an area is opened and closed (null: the enter command, nothing).
    bool (*openArea)(FlashJob*) = nullptr;
    bool (*closeArea)(FlashJob*) = nullptr;
};

// The area hooks of a program that updates area by area.
struct FlashAreaHooks {
    bool (*open)(FlashJob*);
    bool (*close)(FlashJob*);
};

// Null unless IMAGE is done and the thread starts. HOOKS open and close
// the areas of an image job with areas.
FlashJob* flashCreate(const ImageJob* image, HWND window, UINT message,
                      const FlashAreaHooks* hooks = nullptr);
// The enter command (07 02) and its reply; true when the mode was entered.
bool flashEnterUpdate(FlashJob* job);
// Tells the thread to stop, waits up to 3000 ms and frees the job; a thread
// still running then is left with its job. A null job is ignored.
void flashDestroy(FlashJob* job);
// The whole transfer on the calling thread (what the flash thread runs up
// to its final report); its result stays in the job's report.
void flashRun(FlashJob* job);
// JOB's thread is still inside its transfer (using the link); false for null.
bool flashWriting(const FlashJob* job);
// The number of jobs left to threads that did not end (tests).
int flashOrphans();
