// Software breakpoints: the GUI's list beside the kernel's table, one entry a
// kernel software break with the user's name, enable state, position text and
// resolved address; the re-resolution after a download and the sorting of the
// Software Break Manager.
#pragma once
#include "util/hlst.h"

#include <mvxcore.h>

#include <cstdint>

enum { SWB_NAME_MAX = 256 };

#pragma pack(push, 1)
struct swbRecord {
    uint16_t number;
    uint8_t enabled;
    char name[SWB_NAME_MAX + 1];
    BrkPoint position; // szPointAdr, usLine and address filled
};
struct swbNode {
    uint32_t next;
    uint32_t key; // the number
    swbRecord rec;
};
// Match flags: 1 the number, 2 the address; update flag 4 the enabled byte.
struct swbQuery {
    uint16_t flags;
    uint8_t mode; // 0 any flagged criterion, 1 all of them
    swbRecord rec;
};
#pragma pack(pop)
static_assert(sizeof(swbRecord) == 4876);
enum : uint16_t { SWB_Q_NUMBER = 1, SWB_Q_ADDRESS = 2, SWB_Q_ENABLED = 4 };

// The kernel calls of the list; a test replaces them to inject a failure.
struct swbKernelOps {
    ErrCode (*set)(BrkSwBrk* rec);
    ErrCode (*del)(uint16_t number);
    ErrCode (*enable)(uint16_t number);
    ErrCode (*disable)(uint16_t number);
};
// Null restores the kernel's own functions.
void dbSwbSetKernelForTest(const swbKernelOps* ops);

int dbSwbKernelSet(BrkSwBrk* rec);
int dbSwbKernelEnable(uint16_t number);
int dbSwbKernelDisable(uint16_t number);

// ENABLE of dbSwbAdd: recorded enabled without the kernel's enable.
enum { SWB_RECORD_ENABLED = 2 };
// Sets a software break at ADDRESS (enabled with ENABLE 1) named NAME (null
// or empty: the first free default name); the kernel's result of the set or
// of the enable, and the kernel's NUMBER. A name above SWB_NAME_MAX bytes is
// refused.
int dbSwbAdd(uint32_t address, int enable, const char* name, uint16_t* number = nullptr);
int dbSwbDelete(uint16_t number);
int dbSwbDeleteAll();
int dbSwbEnable(uint16_t number);
int dbSwbDisable(uint16_t number);
// MODE 1 enable, 0 disable, -1 toggle; -1 when no entry has NUMBER.
int dbSwbSetEnable(uint16_t number, int mode);
// Number | enabled << 16 of the first entry at ADDRESS; 0 when none.
uint32_t dbSwbGetStateAtAddr(uint32_t address);
int dbSwbFindByName(const char* name, uint16_t* number);
HLST dbSwbFindNodeByName(const char* name);
int dbSwbGetAddrByName(const char* name, uint32_t* address, int* hasLine);
int dbSwbGetStateByName(const char* name, uint8_t* enabled);
// -1 when no entry is named OLDNAME; EVT_E_NAMELONG for a name too long.
int dbSwbRename(const char* oldName, const char* newName);
HLST dbSwbFirst();
HLST dbSwbGetRecord(HLST node, swbRecord* rec);
void dbSwbPutRecord(HLST node, const swbRecord* rec);
// -1 when the number is in the list, 16 when no node can be made.
int dbSwbAddNode(const swbRecord* rec);
int dbSwbFindRecord(swbQuery* q);
HLST dbSwbFindNode(const swbQuery* q);
int dbSwbUpdateNode(const swbQuery* q, const swbQuery* update);
int dbSwbRemoveNode(uint16_t number);
int dbSwbForEach(int (*fn)(uint16_t number));
// Writes REC into NODE and sets the kernel's entry again at its position;
// the kernel's answers decide what the list keeps (0, or the failing code).
int dbSwbReplaceNode(HLST node, const swbRecord* rec);
// COLUMN 0 name, 2 list text then line, 3 address; DIRECTION 1 descending.
void dbSwbSort(int column, int direction);
int dbSwbCount();
// Every entry looked up again through its position text (no list refill).
void dbSwbResolveAll();
// The re-resolution with the manager's refill.
void dbSwbRefresh();
// A debugger reset: the entries deleted, what the kernel kept forgotten too.
void dbSwbResetModule();
