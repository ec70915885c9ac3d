// Timer events: the timer list that maps timer events to kernel timers, the
// kernel calls for timers and the timer switch. Number 0 is the Run-Break
// timer, which measures every run; its node (key 0) is the entry of its
// result window, made only when that window is opened.
#pragma once
#include "evt_list.h"
#include "util/hlst.h"

#include <mvxmfc.h>

#include <cstdint>

enum : int32_t { TMR_NO_POS = -32767 };
enum { TMR_LIST_MAX = 18, TMR_RATE_MAX = 11 };

#pragma pack(push, 1)
struct tmrNode {
    uint32_t next;
    int32_t key;   // the timer number
    int32_t set;   // 1 when set by the user
    uint32_t unit; // display unit: 0 nsec .. 4 min
    uint32_t rate; // nanoseconds per timer clock
    HWND window;   // the result window, none when closed
    int32_t x, y;  // its saved position, TMR_NO_POS when none
};

// A timer as the dialogs and the project file hold it.
struct tmrEvtRec {
    uint16_t number; // 0 for a new one
    uint16_t unused[2];
    uint16_t start[TMR_LIST_MAX + 1]; // conditions or links (bit 15), 0-terminated
    uint16_t end[TMR_LIST_MAX + 1];
    uint16_t mode;    // bit 1: time-out break
    uint32_t pass[2]; // carried to and from the kernel unchanged
    uint64_t timeout; // in timer clocks; 0 with bit 1: break on overflow
    uint32_t unit;    // display unit
    uint32_t rate;    // nanoseconds per timer clock
    HWND window;
    int32_t x, y;
};
#pragma pack(pop)

HLST* dbTmrGetListHead();
// The node of timer NUMBER removed, its result window closed; -1 when none.
int dbTmrRemoveDisplay(uint16_t number);

// Rate index 0-11 <-> nanoseconds a clock (20 << index); other rates give 0.
uint32_t tmrIndexToRate(uint32_t index);
uint32_t tmrRateToIndex(uint32_t rate);
// The time H:M:S,ms:us:ns in clocks of RATE nanoseconds, rounded down.
uint64_t tmrTimeToCount(uint32_t rate, uint32_t h, uint32_t m, uint32_t s, uint32_t ms, uint32_t us,
                        uint32_t ns);
struct tmrTime {
    uint64_t h;
    uint32_t m, s, ms, us, ns;
};
tmrTime tmrSplitTime(uint64_t count, uint32_t rate);

// The timer list (0 or a code).
int dbTmrCheckConds(const tmrEvtRec* rec, int* needRecheck);
int dbTmrSet(tmrEvtRec* rec);
int dbTmrAdd(tmrEvtRec* rec, const char* name);
int dbTmrToRecord(tmrEvtRec* rec);
int dbTmrIsSet(uint16_t number);
int dbTmrEnable(uint16_t number);
int dbTmrDisable(uint16_t number);
int dbTmrDelete(uint16_t number);
// Clears a timer's results (0: the Run-Break timer's) and tells the views.
int dbTmrClear(uint16_t number);
uint16_t dbTmrFindByEvent(uint16_t event, int onlySet);
int dbTmrRevalidate(const uint16_t* conds, int nConds, const uint16_t* links, int nLinks);
// The detail text of the event lists: "[S]a,b [E]c [U]nsec [R]x1 [B]OFF";
// -1 and an empty text when the timer cannot be read. OUT holds 256.
int dbTmrFormatDetail(uint16_t number, char* out);

// The kernel's timer mode: flags (0x20 break on overflow) and rate index.
int tmrSetMode(uint16_t number, uint16_t flags, uint16_t index);
int tmrGetMode(uint16_t number, uint16_t* flags, uint16_t* index);
// Timer measurement on (0) or off; the frame keeps the state on success.
int tmrSetMeasure(int off);
// A module reset of the debugger reset that has nothing to do.
void dbTmrNoop();
// The "Timer" section (and "Timer Monitor" after it).
struct prjKeyCtx;
int dbTmrSaveProject(prjKeyCtx* ctx);
int dbTmrLoadProject(prjKeyCtx* ctx);
// "h:m:s,ms:us:ns" as the section keeps a time-out; a missing number is 0.
void tmrParseTime(const char* text, uint32_t out[6]);

// Whether a re-validation runs (a disable then keeps the result window).
void tmrSetRevalidating(int on);

// The kind table's entry of kind 64.
extern const evtKindOps kTmrKindOps;
