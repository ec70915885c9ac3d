// Firmware image loading: an Intel HEX or S-record file turned, on a worker
// thread, into a flat image filled with 0xFF, with the firmware page's
// product block placed at 0xDF00.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#define WM_LOAD_REPORT (WM_USER + 101)
// Where the product block lies and its size.
#define PRODUCT_BLOCK_ADDR 0xDF00u
#define PRODUCT_BLOCK_SIZE 88u
// The image buffer is at least this long.
#define IMAGE_MIN_BUFFER 0xE000u

// The result record that the report's lParam points at.
struct ImageResult {
    uint32_t code;  // 4 done; else the pass that failed (1 content, 4 memory)
    uint32_t error; // 0 done, 1 content not valid, 2 no memory for the image
    uint32_t progress[2];
};

// One load (imgLoadCreate to imgLoadDestroy).
struct ImageJob {
    std::vector<uint8_t> image; // empty until the loader made it
    std::vector<char> text;     // the lines, each ended by a NUL
    size_t textLength = 0;
    std::string path;
    uint64_t fileSize = 0;
    std::atomic<int> state{0}; // 0 loading, 1 done, 2 failed
    uint32_t start = 0, end = 0, size = 0;
    HWND window = HWND();
    UINT message = 0;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    ImageResult result{};
    // Last-write time of the file, local.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasProduct = false;
    uint8_t product[PRODUCT_BLOCK_SIZE] = {};
    std::atomic<bool> stop{false};
    // The adapter's flash areas the file fills (areas 0: none); with
    // runAfterPowerOn the byte at 0xDEFF becomes 0xFE.
    bool runAfterPowerOn = false;
    bool radio = false;
    uint32_t areas = 0;
    uint32_t areaLow[9] = {};
    uint32_t areaHigh[9] = {};
};

// The adapter's area table: 9 areas, or the radio unit's one.
#define IMAGE_ADAPTER_AREAS 9u

// Null when the file cannot be opened, does not begin with "S" or ":", or
// the loader cannot be started; then no report follows.
ImageJob* imgLoadCreate(const char* path, const uint8_t* productBlock, HWND window, UINT message);
// The same for the adapter's firmware: the areas recorded (the radio
// unit's one area with RADIO), and the RunAfterPowerOn byte.
ImageJob* imgLoadCreateAreas(const char* path, const uint8_t* productBlock, bool runAfterPowerOn,
                             bool radio, HWND window, UINT message);
// 0 with an area's start and size (256-byte bounds; start 0xFFFFFFFF and
// size 0 for an empty area; an index past the areas: the whole image), else 1.
int imgJobArea(const ImageJob* job, uint32_t area, uint32_t* start, uint32_t* size);
// The image byte at the area's start, null for an empty area or a job not done.
const uint8_t* imgJobAreaData(const ImageJob* job, uint32_t area);
// Stops the loader (waiting up to 3000 ms) and frees the job; a loader that
// is still running is told to stop and left with its job.
void imgLoadDestroy(ImageJob* job);
// 0 with the start and size of a done job, else 1.
int imgJobInfo(const ImageJob* job, uint32_t* start, uint32_t* size);
// The image of a done job (at least IMAGE_MIN_BUFFER bytes), else null.
const uint8_t* imgJobImage(const ImageJob* job);
// The two's complement of the byte sum of COUNT bytes.
uint8_t hexChecksum(const uint8_t* bytes, size_t count);
// The whole load on the calling thread (what the loader thread runs);
// false with the result's error set.
bool imgLoadRun(ImageJob* job);
