// The event list: every event of every kind under one name space, keyed by
// number | kind << 16, with the start address of each condition for the break
// marks, a status byte per event, and the operations every event window,
// the Tcl back end, the project file and the add-ons share.
#pragma once
#include "util/hlst.h"

#include <mvxcore.h>

#include <cstdint>

// Event kinds, one bit each.
enum evtKind : uint16_t {
    EVT_K_COND = 1,
    EVT_K_LINK = 2,
    EVT_K_BREAK = 4,
    EVT_K_TRACE = 8,
    EVT_K_SNAP = 16,
    EVT_K_STUB = 32,
    EVT_K_TIMER = 64,
    EVT_K_DMM = 128,
    EVT_K_SWB = 0x8000,
};

enum { EVT_NAME_MAX = 8, EVT_KIND_MAX = 256 };
// Status bits: enable state 0-1 (0 off, 1 on, 2 not known), invalid mark.
enum : uint8_t { EVT_S_STATE = 3, EVT_S_INVALID = 0x10 };
enum : uint32_t { EVT_NO_ADDR = 0xFFFFFFFFu };

// The GUI's event message codes.
enum : int {
    EVT_E_NOMEMORY = 61440,   // "Not enough memory."
    EVT_E_BADSYMBOL = 62209,  // a condition's symbol cannot be evaluated
    EVT_E_EDITED = 62212,     // "^0 is edited. Save: ^1?"
    EVT_E_REPLACE = 62213,    // "^0 is already exist. Do you replace it?"
    EVT_E_NAMELONG = 62214,   // "This name is too long."
    EVT_E_OTHERKIND = 62215,  // "There is the same name in other kinds."
    EVT_E_NOADDR = 62216,     // "An address can't be omitted."
    EVT_E_BADMASK = 62218,    // "Illegal data mask."
    EVT_E_BADPASS = 62221,    // "Illegal pass count."
    EVT_E_BADREGNAME = 62222, // "Illegal register name."
    EVT_E_BADREGBANK = 62223, // "Illegal register bank."
    EVT_E_ONLYONE = 62225,    // "Only one ^0 event can be enabled. ..."
    EVT_E_NAMETAKEN = 62226,  // "^0 is already there."
    EVT_E_NUMTAKEN = 62227,   // "Event number already exist."
    EVT_E_NONAME = 62228,     // "Event name is not set."
    EVT_E_ENABLEDMAX = 62230, // "Max number of enabled ^0 event is over. ..."
    EVT_E_KINDFULL = 62231,   // "Max number of set event is over."
    EVT_E_NAMECHARS = 62232,  // "Blanks and commas cannot be used in an event name."
    EVT_E_BADEVTADDR = 63491, // "This event address is invalid on current configuration."
};

#pragma pack(push, 1)
// One event; its handle is an hlst node of the list.
struct evtNode {
    uint32_t next;
    uint32_t key;
    char name[EVT_NAME_MAX + 1];
    uint32_t address;
    uint8_t addrKind; // 1 data access, 0 code
    uint8_t status;
    uint32_t block; // a condition's evtCondExt (global memory), 0 when none
};
#pragma pack(pop)
static_assert(sizeof(evtNode) == 27);

// What the event list asks of a kind's own list; a kind without an entry
// has no events. Numbers are the kind's own (breaks: the break number).
struct evtKindOps {
    uint16_t (*del)(uint16_t number);
    uint16_t (*enable)(uint16_t number);
    uint16_t (*disable)(uint16_t number);
    int (*isEnabled)(uint16_t number);
    // Whether an event of the kind uses the condition or link directly
    // (ENABLEDONLY: an enabled one).
    int (*usesCond)(uint16_t cond, int enabledOnly);
    // The usage bits the kind adds for condition COND (status STS).
    uint32_t (*usage)(uint16_t cond, uint16_t sts);
    // Marks the kind's events that use one of the invalid conditions or links
    // invalid and withdraws them, re-arms the others; a result code.
    uint16_t (*revalidate)(const uint16_t* conds, int nConds, const uint16_t* links, int nLinks,
                           int check);
};
// The kind's entry, or null.
const evtKindOps* dbEvtKindOps(uint16_t kind);
// Tests only: another entry for a kind (null restores the built-in one).
void dbEvtSetKindOpsForTest(uint16_t kind, const evtKindOps* ops);

// ---- The list ----
HLST* dbEvtListHead();
HLST dbEvtList();
int dbEvtAdd(HLST* list, const char* name, uint16_t number, uint16_t kind);
int dbEvtUpdateCondAddr(HLST from, const char* name, uint16_t number, uint16_t kind);
int dbEvtRemove(HLST* list, uint16_t number, uint16_t kind);
void dbEvtFreeAll(HLST* list);
// The event and break lists emptied without kernel calls (a debugger reset).
void dbEvtResetModule();
HLST dbEvtFindByName(HLST first, const char* name);
HLST dbEvtFindByKey(HLST list, uint16_t number, uint16_t kind);
int dbEvtGetKeyByName(HLST list, const char* name, uint16_t* number, uint16_t* kind);
int dbEvtGetNameByKey(HLST list, uint16_t number, uint16_t kind, char* name);
// The name of condition or link NUMBER; NAME untouched when none.
void dbEvtFindCondName(uint16_t number, char* name);
void dbEvtGetKey(HLST node, uint16_t* number, uint16_t* kind);
void dbEvtGetKeyStatus(HLST node, uint16_t* number, uint16_t* kind, uint8_t* status);
void dbEvtGetName(HLST node, char* name);
void dbEvtGetAddr(HLST node, uint32_t* address, uint8_t* addrKind);
uint8_t dbEvtGetStatus(HLST node, uint16_t number, uint16_t kind);
void dbEvtSetState(HLST node, uint16_t number, uint16_t kind, uint8_t state);
void dbEvtSetInvalid(HLST node, uint16_t number, uint16_t kind, uint8_t flags, uint32_t address);
void dbEvtSetBlock(HLST list, uint16_t number, uint16_t kind, uint32_t block);
uint32_t dbEvtGetBlock(HLST list, uint16_t number, uint16_t kind);
HLST dbEvtNext(HLST node);
int dbEvtCount(HLST first);
int dbEvtCountOfKind(uint16_t kind);
int dbEvtCountEnabled(uint16_t kind, uint16_t* last);
// From *CURSOR, the key of the next event at ADDRESS; the cursor moves past
// it (0 and cursor 0 at the end).
uint32_t dbEvtNextByAddr(HLST* cursor, uint32_t address);
void dbEvtGetNameByAddr(HLST list, uint32_t address, char* name);
void dbEvtMakeName(uint16_t kind, char* name);
uint16_t dbEvtKindOfCondNo(uint16_t number);

// ---- By kind ----
int dbEvtDelete(uint16_t number, uint16_t kind, int notify);
int dbEvtEnable(uint16_t number, uint16_t kind);
int dbEvtDisable(uint16_t number, uint16_t kind);
int dbEvtCheckEnableLimit(uint16_t number, uint16_t kind);
void dbEvtDeleteAllOfKind(uint16_t kind);
void dbEvtDeleteAllOfKinds();
int dbEvtDeleteAllBreaks();
void dbEvtRefreshStates();
int dbEvtGetEnableState(HLST node, uint16_t* number, uint16_t* kind, uint8_t* state);
uint32_t dbEvtGetUsage(HLST node);
uint32_t dbEvtGetAddrMarks(uint32_t address);
uint16_t dbEvtFindLinkUsing(uint16_t number);
int dbEvtLinkUsesAny(uint16_t link, const uint16_t* numbers, int count);
int dbEvtCheckValidity(int check);
uint8_t dbEvtCheckCond(uint16_t number, int* revalidated);
uint8_t dbEvtRevalidateCond(HLST node, uint16_t number);

// ---- Device features ----
int dbEvtCanDmm();
int dbEvtCanSnap();
int dbEvtCanTimer();
int dbEvtCanStatusExtra();
int dbEvtCanStub();
int dbEvtCanEvent();
int dbEvtCanLink();
int dbEvtCanBreak();
int dbEvtCanTrace();
