// Load-module file access: the cache of opened modules with their kind,
// the 8 KB buffered readers, the module access (the symbol, string and
// line readers of the current module), the work file with its line-record
// writer, the address-list sort, the duplicate index, the pseudo-register
// table and the block stack.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lmf_format.h"
#include "mvxcore.h"

struct SymAddrEntry;

// ---- File cache ----
struct LmfCacheEntry {
    std::string name;
    uint32_t moduleOffset;
    LmfFileHeader header; // symbol-table offset made absolute; zero for a stream
    uint32_t size;
    uint32_t kind; // 1 COFF, 2 record stream
    bool big;      // COFF numbers most significant byte first
};
// Finds or adds the entry of (name, module offset): 0, 0xB016, 0xB015,
// 0xB004 or 0xB009.
ErrCode lmfCacheOpen(const char* name, uint32_t moduleOffset, uint32_t* index, uint32_t* kind);
const LmfCacheEntry* lmfCacheEntry(uint32_t index);
uint32_t lmfCacheCount();
// Marks an entry's file as a copy of the kernel's own: ResetFile deletes it.
void lmfCacheMarkTemp(uint32_t index);
// Forgets the last entry (a module that failed to load), deleting its file
// when it is the kernel's copy.
void lmfCacheDrop(uint32_t index);

// ---- Buffered reader ----
class LmfReader {
  public:
    static constexpr uint32_t kSize = 8192;
    LmfReader() = default;
    ~LmfReader() { close(); }
    LmfReader(const LmfReader&) = delete;
    LmfReader& operator=(const LmfReader&) = delete;
    // Opens path with size as its limit; the buffer is emptied. 0, 0xB016.
    ErrCode open(const char* path, uint32_t size);
    // 0, or 0xB01A when the close fails.
    ErrCode close();
    // No valid bytes, no position.
    void empty();
    // The new position; -2 at or beyond the size, -1 when the seek fails.
    int64_t position(uint32_t offset);
    // Bytes delivered: n; 0 when the bytes run out (those left are copied);
    // -1 without a position; 0xB027 or 0xB019 when the refill fails. Mode 1
    // or 2 copies the bytes as they stand, any other reverses them.
    int32_t read(void* dst, uint32_t n, int mode);
    int64_t pos() const { return pos_; }
    uint32_t size() const { return size_; }

  private:
    int64_t load(uint32_t offset);
    uint8_t buf_[kSize];
    uint32_t start_ = 0;
    int64_t pos_ = -1;
    uint32_t size_ = 0;
    uint32_t valid_ = 0;
    uint32_t left_ = 0;
    FILE* f_ = nullptr;
};

// ---- Module access ----
// Closes the three readers and forgets every cache entry, deleting its file.
// 0 or 0xB01A.
ErrCode ResetFile();
// Opens a module through the cache, checks it against the file (every
// count, offset and index it holds) and makes it current: 0, or the codes
// of lmfCacheOpen, 0xB015 (cut short), 0xB019 (a position beyond the file),
// 0xB016, 0xB01A.
ErrCode LmOpenModule(const char* name, uint32_t moduleOffset, uint32_t* index,
                     LmfFileHeader* header, uint32_t* kind);
// One symbol-table entry of the current module with up to two of its
// auxiliary entries (raw bytes, aux of 40 bytes) and its name: 0, 0xB019
// (index out of range, string offset beyond the table), 0xB015.
ErrCode LmReadSymbol(uint32_t index, uint32_t entry, LmfSymEntry* sym, uint8_t* aux,
                     std::string* name);
// The name of a .file (or class-122 second) auxiliary entry.
ErrCode LmFileName(uint32_t index, const uint8_t* aux, std::string* name);
// One line-number entry at a file offset.
ErrCode LmReadLine(uint32_t index, uint32_t offset, LmfLineEntry* line);
// The decoded record of a stream at offset: 0, 0xB019, 0xB015, or -1 for
// a tag outside the valid set or a record cut short. A record read into an
// earlier one reuses its storage.
int32_t LmReadRecord(uint32_t index, uint32_t offset, LmfRecord* record);
// Releases what a decoded record holds.
void LmFreeRecord(LmfRecord* record);
// What the type resolution needs of a 'J' record, noted when the stream's
// types are first indexed.
struct LmfTypeSummary {
    uint32_t offset; // of the record
    uint32_t size;   // array or struct size, flags of kinds 21 and 36
    int16_t target;
    uint16_t dim;
    uint8_t kind;
    uint8_t argCount;
};
// The summary of a type index's 'J' record: 0, -1 when there is none, or
// the codes of LmReadRecord.
int32_t LmFindTypeSummary(uint32_t index, int16_t type, LmfTypeSummary* out);
// The 'J' record of a type index (the first one before the first '?'
// record): 0, -1 when there is none, or the codes of LmReadRecord.
int32_t LmFindTypeRecord(uint32_t index, int16_t type, LmfRecord* record);
// The byte order of the current module.
bool lmfCurrentBig();

// ---- Work file and line records ----
#pragma pack(push, 1)
struct SymLineRec {
    uint32_t addr;
    uint16_t line;
    uint16_t kind; // 0 plain, 1 macro expansion, 2 included part
};
#pragma pack(pop)
static_assert(sizeof(SymLineRec) == 8);
// Makes and opens a new work file: 0 or 0xB016.
ErrCode lmfWorkOpen();
// Closes and deletes it: 0 (also when none is open) or 0xB01A.
ErrCode lmfWorkClose();
bool lmfWorkIsOpen();
uint32_t lmfWorkOffset();
const char* lmfWorkPath();
// 8, or -1 when the flush before it fails.
int32_t lmfWriteLine(const SymLineRec& rec);
// 0 or 0xB017.
ErrCode lmfFlushLines();

// ---- Address list, duplicate index, pseudo-registers, block stack ----
// Sorts entries [first, last] ascending by address.
void lmfSortAddrs(SymAddrEntry** list, int32_t first, int32_t last);

// The duplicate index of one module's load.
ErrCode lmfDupCreate();
void lmfDupRelease();
// Offers an entry of storage class 0: false when an entry with the same
// name and address was there (that one becomes a label when it was class
// 0); true when the entry was entered.
bool lmfDupEnter(SymAddrEntry* e);

struct LmfPseudoReg {
    char name[10];
    uint16_t id; // 0 ends the table
    uint32_t addr;
};
// From the device's work-area table: 0, the device-data error or 0xB009.
ErrCode lmfPseudoBuild();
void lmfPseudoRelease();
void lmfPseudoSet(const char* name, uint32_t addr);
// 0 with the address, or -1.
int32_t lmfPseudoAddr(uint16_t id, uint32_t* addr);
const LmfPseudoReg* lmfPseudoTable();

void lmfBlockReset();
// 0, or 0xB005 when 19 entries are held.
ErrCode lmfBlockPush(uint32_t v);
// 0 with the value, or 0xB005 when empty.
ErrCode lmfBlockPop(uint32_t* v);
