// Device file, device data and version record: what the rest of the kernel
// uses inside the library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mvxcore.h"

// ---- Little-endian reading of file bytes ----
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A read-only file with its size, for the device file and the database.
// Every read checks its range against the size first.
class DevFile {
  public:
    DevFile() = default;
    ~DevFile() { close(); }
    DevFile(const DevFile&) = delete;
    DevFile& operator=(const DevFile&) = delete;
    bool open(const char* path);
    void close();
    uint64_t size() const { return size_; }
    // True when [off, off + count * width) lies inside the file.
    bool fits(uint64_t off, uint64_t count, uint64_t width) const {
        return count <= size_ && width <= size_ && off <= size_ && count * width <= size_ - off;
    }
    // Reads n bytes at off; false when they are not all there.
    bool readAt(uint64_t off, void* buf, uint64_t n);

  private:
    FILE* f_ = nullptr;
    uint64_t size_ = 0;
};

// ---- Shared tables ----
// A span [first, last) of the file that record `record` refers to.
struct DevSpan {
    uint64_t first, last;
    uint32_t record;
};
// A run of overlapping spans of one alignment: spans[from, to) after
// devSpanRuns, covering [first, last) of the file.
struct DevSpanRun {
    uint64_t first, last;
    size_t from, to;
};
// Sorts the spans by alignment (first modulo align) and start and cuts them
// into runs, so that what many records share is read and kept once.
std::vector<DevSpanRun> devSpanRuns(std::vector<DevSpan>& spans, uint32_t align);

// ---- Device file (reader, section table) ----
// Reads a device file: with loadSections the header and every known section
// stay loaded; without, only the version text is built and the loaded data
// is not touched.
ErrCode DevRead(const char* path, int loadSections);
// Frees every loaded section and the header.
void devReleaseSections();
// The loaded header (80 bytes) or null.
const uint8_t* devHeader();
// Count and records of the loaded section of a kind; false when the kind
// has no row.
bool devSection(uint16_t kind, uint16_t* count, void** data);
// The version text of the last device file read (at most 47 characters).
const char* devVersionText();
// The path of the device file last opened by DevRead.
const char* devFilePath();

// ---- Device database ----
// The database file name of a chip group code ("" when there is none).
const char* dbFileName(uint16_t cn);
// LIB beside the kernel library's folder plus that name; 0x5308 when the
// library's own path cannot be had.
ErrCode dbPathFor(uint16_t cn, char* out, size_t size);
// The session start's database step: the chip group code of the device
// file chooses the file, DBinit loads it; "already loaded" counts as 0.
ErrCode dbLoadForDevice(const char* devPath);

// ---- Session device data ----
struct DevArea {
    bool present;
    uint32_t first, last;
};
struct DevBank {
    uint32_t first, last; // bank window
    uint8_t lastBank;
    uint32_t lastEnd; // last address that the last bank fills
};
bool CfgGetIromArea(uint32_t* first, uint32_t* last);
bool CfgGetIramArea(uint32_t* first, uint32_t* last);
int CfgIsFlashDev();
// Sets the internal ROM area (CfgSetImem).
void devSetIromArea(bool present, uint32_t first, uint32_t last);
void DevSetFeatureFlags(const uint8_t* ev);
DevBank& devBank();
// The flash block list (ascending last addresses, ended by 0) and its count.
const uint32_t* devFlashBlocks(uint32_t* count);
// Frees the flash block list and the external ranges (DBResetData).
void devFreeDbLists();

// ---- What the device data needs of the session ----
// The session sets these once; a hook left null is skipped (readEnv,
// setSpaceClass, resetBpc, freeMaskOpts), answers "no" (mapBuilt), counts
// as the in-circuit emulator (ieType 8) or fails with 0xFFFF (boardInfo,
// getEnv, socUnitInfo2).
struct DevSessionHooks {
    ErrCode (*readEnv)();                 // dbgReadEnv
    void (*setSpaceClass)(uint32_t end);  // dbgSetSpaceClass
    int (*ieType)();                      // DbgGetIEType: 8 or 32
    ErrCode (*boardInfo)(uint8_t* rec);   // CmnBoardInfo, 136 bytes
    ErrCode (*getEnv)(uint8_t* rec);      // CmnGetEnv, 289 bytes
    // CfgSocUnitInfo2 in read mode: item, size word in/out, record.
    ErrCode (*socUnitInfo2)(uint32_t item, uint32_t* size, void* rec);
    bool (*mapBuilt)();                   // the memory map is built
    void (*resetBpc)();                   // BPC register emulation reset
    void (*freeMaskOpts)();               // mask-option list release
};
void devSetSessionHooks(const DevSessionHooks& hooks);
const DevSessionHooks& devHooks();

// ---- Version record ----
// The texts of a version record from an environment record (289 bytes), or
// without one (env null: executor and monitor from a fresh CmnGetEnv when
// it succeeds, packet translator and micro program empty).
void dbgVerTexts(DbgVerInfo* v, const uint8_t* env);
// The six hardware lines from a board information record (136 bytes).
void dbgVerBoards(DbgVerInfo* v, const uint8_t* board);
// Replaces the held version record by one built from env and board (what
// dbgReadEnv does after reading the environment). 0 or 0xD001.
ErrCode dbgVerBuild(const uint8_t* env, const uint8_t* board);
bool dbgVerHeld();
void dbgVerDiscard();
