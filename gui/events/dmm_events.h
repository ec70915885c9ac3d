// DMM events: up to 100 fixed writes into memory or SFRs that the debug
// hardware carries out when one of the event's conditions occurs. The DMM
// list maps each DMM event of the event list to its kernel DMM and keeps
// the user's enable choice; the entry texts of the Event DMM dialog.
#pragma once
#include "util/hlst.h"

#include <mvxcore.h>

#include <cstdint>

struct evtKindOps;
struct prjKeyCtx;

enum { DMM_ENTRY_MAX = 100, DMM_COND_MAX = 20, DMM_LISTS = 5, DMM_TEXT_MAX = 2048 };
// The first address text can't be evaluated, the data, the address, the SFR.
enum : int {
    DMM_E_MISSING = 61444,  // "Missing parameter."
    DMM_E_ILLEGAL = 62721,  // "Illegal value."
    DMM_E_BADSTART = 16386, // "Illegal start address"
    DMM_E_BADEXPR = 16387,
    DMM_E_BADSTATUS = 16388, // "Illegal status"
    DMM_E_BADDATA = 16389,   // "Illegal data"
    DMM_E_BADSIZE = 16393,   // "Illegal data size"
    DMM_E_NOSYMBOL = 45061,  // "Symbol not found"
    DMM_E_BADSFR = 8192,     // "Illegal SFR name"
};

// One write: the address text (or the SFR name) in point.szPointAdr, the
// evaluated address, the data and the size (0 byte, 1 word).
using dmmEntry = BrkDmmItem;
static_assert(sizeof(dmmEntry) == 4628);

#pragma pack(push, 1)
// A DMM event as the dialog and the project file hold it: the conditions
// (the first list; lists 1-4 exist for records read back) and the entries.
struct dmmRec {
    uint16_t number;
    uint16_t conds[DMM_LISTS][DMM_COND_MAX + 1];
    uint16_t count;
    dmmEntry* entries;
};
// The DMM list's node: the kernel DMM of each condition list.
struct dmmNode {
    uint32_t next;
    uint32_t key;
    uint32_t enabled; // the user's choice; kept while the event is invalid
    uint16_t kdmm[DMM_COND_MAX + 1];
};
#pragma pack(pop)
static_assert(sizeof(dmmRec) == 214 + sizeof(void*));
static_assert(sizeof(dmmNode) == 54);

extern const evtKindOps kDmmKindOps;

int dbDmmCreate(dmmRec* rec, const char* name);
int dbDmmKernelSet(dmmRec* rec);
// The record of DMM rec->number; the entries point into the kernel's own
// array (valid until the DMM is deleted or replaced).
int dbDmmLoadRecord(dmmRec* rec);
void dbDmmGetConds(uint16_t kernelNo, uint16_t* out21);
enum { DMM_OP_DELETE = 1, DMM_OP_ENABLE = 2, DMM_OP_DISABLE = 3 };
int dbDmmApply(uint16_t number, int op);
int dbDmmEnable(uint16_t number);
int dbDmmDisable(uint16_t number);
int dbDmmDelete(uint16_t number);
int dbDmmIsEnabled(uint16_t number);
int dbDmmGetNode(HLST node, uint16_t number, dmmNode* out);
uint16_t dbDmmFindByCond(uint16_t cond, uint32_t* enabled, int enabledOnly);
int dbDmmRevalidate(const uint16_t* conds, int count);
int dbDmmCheckConds(const dmmRec* rec, int* revalidate);
// "[DM]conds [M]addr [D]0xdata [Z]size ... [F]sfr [D]0xdata "; -1 and an
// empty text for number 0. OUT holds 4096.
int dbDmmFormatDetail(uint16_t number, char* out);
HLST* dbDmmGetListHead();
// The list emptied without kernel calls (a debugger reset).
void dbDmmFreeAll();

// The add-on interface: the node's kernel numbers and enabled flag into
// the record (number at byte 2, enabled at 4, kernel numbers from 15);
// a node from such a record, enabled 0, without kernel calls.
int dbDmmGetRecord(uint8_t* addonRec);
int dbDmmAddNode(const uint8_t* addonRec);
// An add-on's change of the node's enabled field; -1 when there is no node.
int dbDmmSetNodeEnabled(uint16_t number, uint32_t enabled);

// The section "Dmm".
int dbDmmSaveProject(prjKeyCtx* ctx);
int dbDmmLoadProject(prjKeyCtx* ctx);

// ---- Entry texts ----
// 1 and the SFR's name (at most 16 characters) and width when ADDRESS is an
// 8-bit (SIZE 0) or 16-bit (SIZE 1) SFR; else 0 and 8 bits.
int dbDmmSfrName(uint32_t address, uint32_t size, char* name, int* bits);
// "Byte"/"Word" (LONGNAME) or "B"/"W" for 8 or 16 bits.
const char* dmmSizeName(int bits, int longName);
// 0 for "Byte" or "B", 1 for "Word" or "W" (any case), else 0xFFFF.
uint32_t dmmSizeFromName(const char* text);
// "0x" and the value of a plain number; "0x<value><text>" for an
// expression, "Expression cannot be evaluated<text>" when it fails.
void dmmFormatAddrText(const char* text, char* out, int size);
void dmmFormatMemItem(const dmmEntry& e, char* out, int size);
void dmmFormatSfrItem(const dmmEntry& e, char* out, int size);
// An item of the entry list back into an entry; 0 or a code.
int dmmParseData(const char* text, uint32_t* value);
int dmmParseMemItem(const char* item, dmmEntry* e);
int dmmParseSfrItem(const char* item, dmmEntry* e);
