// Trace and snap events: a trace event's ten condition lists (sections 1-4
// start and end, qualify, delay trigger) and a snap event's lists and
// entries become kernel trace conditions and snaps; the tracer switches
// (unconditional or conditional trace, control mode, on/off, delay
// position) and the "Trace" section of the project file.
#pragma once
#include "util/hlst.h"

#include <mvxcore.h>

#include <cstdint>
#include <string>

struct prjKeyCtx;
struct evtKindOps;

enum {
    TRC_ROLES = 10,
    TRC_LIST_MAX = 20,
    TRC_SNAP_LISTS = 3,
    TRC_SNAP_ENTRIES = 17,
    TRC_SNAP_USED = 16,
    TRC_SNAP_TEXT_MAX = 2048,
    TRC_NAME_MAX = 10, // register and SFR names
};
// The roles in position order.
enum {
    TRC_R_S1_START,
    TRC_R_S1_END,
    TRC_R_S2_START,
    TRC_R_S2_END,
    TRC_R_S3_START,
    TRC_R_S3_END,
    TRC_R_S4_START,
    TRC_R_S4_END,
    TRC_R_QUALIFY,
    TRC_R_DELAY,
};
// "Specified event condition does not exist".
enum : int { TRC_E_NOCOND = 16398 };

// A snap memory entry: start and end expressions (an empty end means one
// access at the start) and the access size in bits (8, 16, 32, 64).
struct trcSnapMem {
    std::string start, end;
    uint8_t size = 0;
};

#pragma pack(push, 1)
struct trcSnapReg {
    char name[TRC_NAME_MAX + 1];
    uint16_t bank; // 0-3, 31 the current bank
};
#pragma pack(pop)

// A trace or snap event as the dialogs and the project reader give it. The
// memory texts are owned strings.
struct evtTrcRec {
    uint16_t number = 0; // a snap's: its last kernel snap | 0x8000
    uint16_t delayCount = 0;
    uint16_t fullMode = 0;
    uint16_t lists[TRC_ROLES][TRC_LIST_MAX + 1] = {};
    uint16_t snapLists[TRC_SNAP_LISTS][TRC_LIST_MAX + 1] = {};
    trcSnapMem mem[TRC_SNAP_ENTRIES];
    trcSnapReg regs[TRC_SNAP_ENTRIES] = {};
    char sfrs[TRC_SNAP_ENTRIES][TRC_NAME_MAX + 1] = {};
};

// The add-on record of kinds 8 and 16 (fixed offsets).
#pragma pack(push, 1)
struct trcAddonRec {
    uint16_t kind;
    uint16_t number;
    uint16_t set;
    char name[9];
    uint16_t lists[9][21]; // s1 start, s1 end, qualify, s2-s4 start and end
};
#pragma pack(pop)
static_assert(sizeof(trcAddonRec) == 393);

extern const evtKindOps kTrcKindOps;
extern const evtKindOps kSnpKindOps;

// The kernel function code of each role.
uint16_t trcRoleFunc(int role);

// ---- The trace/snap list ----
int dbTrcEvtAdd(evtTrcRec* rec, const char* name, uint16_t kind);
int dbTrcEvtSet(evtTrcRec* rec);
int dbTrcEvtToRecord(evtTrcRec* rec);
int dbTrcEvtIsSet(uint16_t number);
enum { TRC_OP_DELETE = 1, TRC_OP_ENABLE = 2, TRC_OP_DISABLE = 3 };
int dbTrcEvtChange(uint16_t number, int op);
int dbTrcEvtEnable(uint16_t number);
int dbTrcEvtDisable(uint16_t number);
int dbTrcEvtDelete(uint16_t number);
uint32_t dbTrcEvtFindByEvent(uint16_t event, int onlySet);
uint16_t dbTrcEvtCondEvent(uint16_t kernelTrace);
int dbTrcEvtGetSnapEvents(uint16_t snap, uint16_t* out21);
int dbTrcEvtRevalidate(const uint16_t* conds, int nConds, const uint16_t* links, int nLinks,
                       int recheckNames);
int dbTrcEvtCheckConds(const evtTrcRec* rec, int* needRecheck);
int dbTrcEvtFormatDetail(uint16_t number, char* out);
HLST* dbTrcEvtGetListHead();
int dbTrcEvtAddNode(trcAddonRec* rec);
int dbTrcEvtGetRecord(trcAddonRec* rec);
// An add-on's switch of a node's set flag (number 0: the first node) and
// its removal of a node, without kernel calls; -1 without the node.
int dbTrcEvtSetNodeEnabled(uint16_t number, int32_t set);
int dbTrcEvtRemoveNode(uint16_t number);
// The list emptied without kernel calls (a debugger reset).
void dbTrcEvtFreeAll();

// ---- The tracer switches ----
int trcSetMode(int mode);
int trcApplyMode(int mode);
int dbTrcEvtSetMode(int mode);
int trcSetMeasure(int off);
// The kernel's delay for FRAMES trace frames and position POS.
uint32_t trcDelayOf(uint32_t frames, int pos);
int trcSetDelayPos(int pos);
int trcGetDelayPos();
void trcStoreDelayPos(int pos);
// The tracer at the session's start: unconditional trace, switched on.
void trcOnSessionStart();

// ---- "Trace" section ----
int dbTrcEvtSaveProject(prjKeyCtx* ctx);
int dbTrcEvtLoadProject(prjKeyCtx* ctx);
// The Trace dialog's pane settings kept for the section (trc_dialog.cpp):
// last number shown, pane shown, detail mode, sort mode.
void trcDlgGetSettings(uint16_t* last, int* pane, int* detail, int* sort);
void trcDlgSetSettings(uint16_t last, int pane, int detail, int sort);
