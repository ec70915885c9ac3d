// The SFR row list: the GUI's copy of the chip's SFRs and the user's I/O and
// memory ports in display order, their reading and writing, the Attribute and
// Value texts and the sorting. The only part of the SFR window that calls the
// kernel.
#pragma once
#include <mvxcore.h>
#include <mvxmfc.h>

#include <cstdint>
#include <string>
#include <vector>

// Row sources.
enum { SF_SRC_IOPORT = 1, SF_SRC_MEMPORT = 2, SF_SRC_DEVICE = 4 };
// Sort kinds.
enum { SF_SORT_DISPLAY = 3, SF_SORT_ADDRESS = 4, SF_SORT_NAME = 5, SF_SORT_LIST = 6 };
// Read modes of sfReadValue.
enum { SF_READ_NORMAL = 0, SF_READ_FORCED = 254 };
// Permission byte bits.
enum { SF_PERM_READPROTECT = 0x04, SF_PERM_STAR = 0x20 };
// Port changes of sfPortChanged.
enum { SF_PORT_DELETED = 0x10, SF_PORT_ADDED = 0x20 };
// sfCheckPortAddr's error.
enum { SF_BAD_PORT_ADDR = 0xA001 };
// Text buffer of the fills and texts.
enum { SF_TEXT_MAX = 50 };

struct sfRow {
    uint16_t listNo = 0;
    std::string name;
    uint16_t rwFlags = 0;
    uint32_t address = 0;
    uint32_t lastValue = 0;
    uint32_t shown = 0;
    int32_t displayNo = 0;
    uint8_t bitNo = 0xFF;
    uint8_t perm = 0;
    uint32_t forcedRead = 0;
    uint16_t widthCode = 0;
    uint8_t source = 0;
    uint16_t valid = 1;
};

// A paint pass's cache entries of one line (sfValueText).
struct sfCacheEntry {
    uint32_t value = 0;
    uint32_t result = 0;
    int known = 0;
};

// ---- The list ----
// 1 when the list existed or the chip has no SFR, 2 when built, 0 out of
// memory.
int sfBuildRows(int shown);
void sfFreeRows();
void sfExit();
bool sfRowsExist();
int sfRowCount();
// Row at list position POS (1-based), by exact name, or by list number; null
// when none.
sfRow* sfRowAt(int pos);
sfRow* sfRowByName(const char* name);
sfRow* sfRowByListNo(uint16_t listNo);
// 0-based list index of ROW, -1 when not in the list.
int sfRowIndex(const sfRow* row);
// Number of shown rows.
int sfShownCount();
// Shown when Pick Up is on, else always.
bool sfRowVisible(const sfRow* row, int pickUp);
void sfSortRows(int kind, int pickUp);
// The order of sort kind KIND: true when A goes before B.
bool sfRowBefore(const sfRow* a, const sfRow* b, int kind);

// ---- Values ----
ErrCode sfReadValue(const char* name, uint8_t bit, uint8_t mode, uint32_t* value);
ErrCode sfReadWhole(const char* name, uint32_t* value, uint8_t mode);
ErrCode sfWriteWhole(const char* name, uint32_t value);
uint16_t sfAccessCode(const char* name);
// The same from a row's R/W flags.
uint16_t sfAccessCodeOfFlags(uint16_t rwFlags);
// The field width of a fill by width code and radix flags (1, 2, 4, 8; 16
// the default format).
int sfFieldWidth(uint16_t widthCode, int radix);
// fmtValueToText's value type of a width code.
uint16_t sfValueType(uint16_t widthCode);
// TEXT (SF_TEXT_MAX) of ROW; the row's shown flag.
uint32_t sfAttrText(char* text, const sfRow* row);
// The Value text of the row named NAME; CACHE optional.
void sfValueText(const char* name, char* text, sfCacheEntry* cache, int radix);
void sfLoadDashText(char* text);
void sfLoadStarText(char* text);
ErrCode sfNumToSym(uint16_t n, char* text, uint32_t accessMask, uint32_t attrMask,
                   uint8_t kindMask);
ErrCode sfSymOfAddr(uint32_t address, uint8_t bit, uint16_t widthCode, char* name);

// ---- User ports ----
// 0 when the row could not be added or was not there, 2 otherwise.
int sfPortChanged(const char* name, int flags);
// Advances *CURSOR (null to start) to the next row of source 1 or 2: 2
// while one is found, 1 at the end.
int sfUserPortsToList(sfRow** cursor);
uint8_t sfRowSourceByName(const char* name);
// 0 both ends in the stopping entry, 2 only the start, 1 only the end,
// else SF_BAD_PORT_ADDR.
uint32_t sfCheckPortAddr(const char* text, uint16_t widthCode, uint32_t* address,
                         uint32_t* areaKind);

// The names the user I/O port dialog calls these by.
int sfApplyPortChange(const char* name, int state);
uint32_t sfCheckPortAddress(const char* text, uint16_t widthCode, uint32_t* address,
                            uint16_t* attribute);
uint8_t sfGetRowKind(const char* name);

// ---- Pending edits and Write in ----
struct sfPendingEdit {
    uint16_t listNo = 0;
    std::string name;
    uint32_t value = 0;
};
// The SFR window's pending edits, in the order first edited.
std::vector<sfPendingEdit>& sfPending();
// The node of the row's list number, appended when there is none.
sfPendingEdit* sfPendingGetOrAdd(uint16_t listNo);
const sfPendingEdit* sfPendingOf(uint16_t listNo);
// Writes the pending edits in order, each read back into its row's last
// value. A refused write is reported once with its code (owner OWNER) and
// the next one written; 0x200A stops the loop. The list is emptied; the
// first failure's code, 0 when all were written.
ErrCode sfWritePending(HWND owner);

// ---- State kept with the list ----
std::string& sfLastName();
int& sfSelectSort();
