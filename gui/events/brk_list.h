// Break events: up to 20 kernel breakpoints, one per condition or link,
// grouped under one break number, enabled, disabled and deleted together.
#pragma once
#include "util/hlst.h"

#include <cstdint>

struct evtKindOps;

enum { EVT_BRK_MAX = 20 };

#pragma pack(push, 1)
// The break list's node.
struct evtBrkNode {
    uint32_t next;
    uint32_t key; // the break number
    uint32_t enabled; // the user's setting; kept while held invalid
    uint16_t kbrk[EVT_BRK_MAX];
    uint16_t end;
};
// A break as the dialogs, the Tcl back end and the project reader give it.
struct evtBrkRec {
    uint16_t number; // 0 for a new break; set on return
    uint16_t events[EVT_BRK_MAX + 1]; // conditions and links, ended by 0
};
// The add-on interface's event record.
struct evtAddonRec {
    uint16_t kind;
    uint16_t number;
    uint16_t enabled;
    char name[9];
    uint16_t kbrk[EVT_BRK_MAX];
};
#pragma pack(pop)
static_assert(sizeof(evtBrkNode) == 54);
static_assert(sizeof(evtBrkRec) == 44);
static_assert(sizeof(evtAddonRec) == 55);

// The add-ons' notices of a deleted kernel break.
enum : unsigned { EVT_ADDON_BRKDELADDR = 1380, EVT_ADDON_BRKDELNO = 1381 };

extern const evtKindOps kBrkKindOps;

int dbBrkSet(evtBrkRec* rec);
enum { BRK_OP_DELETE = 1, BRK_OP_ENABLE = 2, BRK_OP_DISABLE = 3 };
int dbBrkApply(uint16_t number, int op);
int dbBrkDelete(uint16_t number);
int dbBrkEnable(uint16_t number);
int dbBrkDisable(uint16_t number);
int dbBrkIsEnabled(uint16_t number);
uint16_t dbBrkGetEventNo(uint16_t kernelBreak);
int dbBrkGetEvents(evtBrkRec* rec);
int dbBrkGetFirstEvents(uint16_t* out256);
uint16_t dbBrkFindByEvent(uint16_t cond, uint32_t* enabled, int enabledOnly);
uint16_t dbBrkFindByEventNo(uint16_t cond);
int dbBrkCheckEvents(const evtBrkRec* rec, int* revalidated);
uint16_t dbBrkRevalidate(const uint16_t* conds, int nConds, const uint16_t* links, int nLinks);
HLST* dbBrkGetListHead();
int dbBrkAddNode(const evtAddonRec* rec);
int dbBrkGetRecord(evtAddonRec* rec);
int dbBrkIsIgnoreMode();
int dbBrkSuspendAll(int suspend);
int dbBrkRunHook(int arg);
int dbBrkFormatDetail(uint16_t number, char* out);
// The break list emptied without kernel calls (a debugger reset).
void dbBrkFreeAll();
// An add-on's changes, without kernel calls: the node's enabled field (number
// 0 the first node), its removal; -1 when there is no such node.
int dbBrkSetNodeEnabled(uint16_t number, uint32_t enabled);
int dbBrkRemoveNode(uint16_t number);
