// The event list and the operations it dispatches to each kind's list.
#include "evt_list.h"

#include "brk_list.h"
#include "dmm_events.h"
#include "evt_cond.h"
#include "lnk_events.h"
#include "node_lock.h"
#include "stb_events.h"
#include "swb_list.h"
#include "tmr_events.h"
#include "trc_events.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/statusbar.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "session/connect.h"
#include "session/kif.h"
#include "util/hmem.h"
#include "util/lmem.h"
#include "util/nodelist.h"

#include <mvxerr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Each node's key packs an event's number and kind. Functions without a list parameter work on
// this list, and dbEvtListHead gives callers its address so that they can add to or remove from
// it.
HLST g_list = 0;
// One slot per kind bit; a filled slot takes precedence over the built-in table in dbEvtKindOps.
const evtKindOps* g_testOps[16] = {};

// Only a value with exactly one bit set matches: 0x0004 gives 2, while 0 and a combination such as
// 0x0006 give -1.
int kindBit(uint16_t kind) {
    for (int b = 0; b < 16; ++b)
        if (kind == (1u << b)) return b;
    return -1;
}

using EvtLock = NodeLock<evtNode>;

// The number fills the low word and the kind the high word, so number 5 of kind 2 has the key
// 0x00020005. Code that takes a key apart relies on this layout.
uint32_t keyOf(uint16_t number, uint16_t kind) {
    return uint32_t(number) | uint32_t(kind) << 16;
}

// SendMessage returns only after the main frame has handled the message, so handlers run in the
// middle of the caller's work. Without a main window the message is dropped.
void toMainFrame(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND main = appMainWnd()) ::SendMessageA(main, msg, wp, lp);
}

void freeBlock(uint32_t block) {
    if (block) hmemFree(HGLOBAL(block));
}

uint32_t parseAddr(const char* text) {
    return evtParseAddr(text);
}

// The record is cleared first, so its other fields are zero when the query goes out. False means
// the condition could not be read.
bool readCond(uint16_t number, evtCond* c) {
    memset(c, 0, sizeof *c);
    c->event_no = number;
    return BrkGetEvent(1, c) == 0;
}

// A condition's start address when it is entered.
uint32_t condAddrOnAdd(const evtCond& c) {
    char text[sizeof c.StartAdr.szPointAdr + 600];
    if (c.kind == BR_M_INS) {
        evtCondPosText(&c, 0, text);
        return parseAddr(text);
    }
    // Kinds other than instruction and source have no start address to show in the list.
    if (c.kind != BR_M_SRC) return EVT_NO_ADDR;
    // With a line number, the address comes from looking up file and line; a failed lookup leaves
    // the event without an address rather than failing the add.
    if (c.StartAdr.usLine) {
        uint32_t a = EVT_NO_ADDR;
        if (kifFindFileProg(c.StartAdr.szFile, c.StartAdr.usLine, &a) != 0) return EVT_NO_ADDR;
        return a;
    }
    evtCondPosText(&c, 0, text);
    // The search starts at the second character, so a leading '#' is not taken for the separator.
    // The test for empty text keeps the pointer from stepping past the terminator.
    const char* hash = strchr(text + (text[0] ? 1 : 0), '#');
    if (!hash) return parseAddr(text);
    // Drops the file name and the one separator after it: for file "a.c" and text "a.c#x" the cut
    // is 4 and "x" is parsed. Text no longer than the cut is parsed as empty.
    const size_t cut = strlen(c.StartAdr.szFile) + 1;
    return parseAddr(strlen(text) > cut ? text + cut : "");
}

// A condition's address when it is set again.
uint32_t condAddrOnUpdate(const evtCond& c) {
    // Unlike condAddrOnAdd, this parses the record's own text directly, and the other kinds go
    // through the file and line lookup.
    if (c.kind == BR_M_INS) return parseAddr(c.StartAdr.szPointAdr);
    uint32_t a = EVT_NO_ADDR;
    if (kifFindFileProg(c.StartAdr.szFile, c.StartAdr.usLine, &a) != 0) return EVT_NO_ADDR;
    return a;
}

// Null and empty names fail too. Blank, comma and tab are refused anywhere in the name.
bool validName(const char* name) {
    return name && name[0] && !strpbrk(name, " ,\t");
}

// The five condition lists of a link in walking order: Disable, Phase 1-4.
bool readLink(uint16_t number, BrkELink* l) {
    memset(l, 0, sizeof *l);
    l->link_no = number;
    return BrkGetELink(1, l) == 0;
}

// Stops and returns true as soon as the visitor returns true; a visitor that returns false
// throughout sees the whole walk.
template <class F> bool walkLink(const BrkELink& l, F visit) {
    // The Disable list is stored last, at index 4, but is walked first.
    static const int order[5] = {4, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        const uint16_t* list = l.phase[order[i]];
        // The first empty phase ends the walk, so with Phase 1 filled and Phase 2 empty, Phase 3
        // is not looked at. An empty Disable list is exempt, because the phases still follow it.
        if (i > 0 && list[0] == 0) break;
        for (int k = 0; k < 18 && list[k]; ++k)
            if (visit(list[k])) return true;
    }
    return false;
}

// With a count of 0 the set is not read, so an empty vector's data pointer may be passed.
bool contains(const uint16_t* set, int n, uint16_t v) {
    for (int i = 0; i < n; ++i)
        if (set[i] == v) return true;
    return false;
}

// Whether an enabled event of a kind uses the number directly.
bool usedByEnabled(uint16_t number) {
    // Looks at direct use only; use through a link is followed by dbEvtGetEnableState.
    for (uint16_t kind : {EVT_K_BREAK, EVT_K_TRACE, EVT_K_STUB, EVT_K_DMM, EVT_K_TIMER})
        if (const evtKindOps* ops = dbEvtKindOps(kind))
            if (ops->usesCond && ops->usesCond(number, 1)) return true;
    return false;
}

} // namespace

// ---- The kind table ----

const evtKindOps* dbEvtKindOps(uint16_t kind) {
    const int b = kindBit(kind);
    if (b < 0) return nullptr;
    if (g_testOps[b]) return g_testOps[b];
    // Conditions and software breaks have no case here and give null, so callers must test the
    // result or handle those kinds themselves.
    switch (kind) {
    case EVT_K_LINK: return &kLnkKindOps;
    case EVT_K_BREAK: return &kBrkKindOps;
    case EVT_K_STUB: return &kStbKindOps;
    case EVT_K_TRACE: return &kTrcKindOps;
    case EVT_K_SNAP: return &kSnpKindOps;
    case EVT_K_TIMER: return &kTmrKindOps;
    case EVT_K_DMM: return &kDmmKindOps;
    default: return nullptr;
    }
}

// Passing null brings the built-in table back; a kind that is not a single bit is ignored.
void dbEvtSetKindOpsForTest(uint16_t kind, const evtKindOps* ops) {
    const int b = kindBit(kind);
    if (b >= 0) g_testOps[b] = ops;
}

// ---- The list ----

HLST* dbEvtListHead() {
    return &g_list;
}
HLST dbEvtList() {
    return g_list;
}

// The name checks and the limit come before anything is allocated, so a refused name leaves the
// list as it was. Names are compared without regard to case, within the list passed in.
int dbEvtAdd(HLST* list, const char* name, uint16_t number, uint16_t kind) {
    if (!name || !name[0]) return EVT_E_NONAME;
    if (!validName(name)) return EVT_E_NAMECHARS;
    if (strlen(name) > EVT_NAME_MAX) return EVT_E_NAMELONG;
    if (dbEvtFindByName(*list, name)) return EVT_E_NAMETAKEN;
    if (dbEvtCountOfKind(kind) >= EVT_KIND_MAX) return EVT_E_KINDFULL;
    uint32_t address = EVT_NO_ADDR;
    uint8_t addrKind = 0;
    if (kind == EVT_K_COND) {
        evtCond* c = new (std::nothrow) evtCond;
        if (!c) return EVT_E_NOMEMORY;
        // A condition that cannot be read is still added, with EVT_NO_ADDR as its address.
        if (readCond(number, c)) {
            address = condAddrOnAdd(*c);
            // Remembers whether the bus status counts as an access; dbEvtGetAddrMarks marks only
            // conditions where this is 0.
            addrKind = uint8_t(evtIsAccessStatus(c->BusSts));
        }
        delete c;
    }
    HLST h = 0;
    const uint16_t rc = hlstAdd(list, sizeof(evtNode), int32_t(keyOf(number, kind)), &h);
    // A result of 1 means the key is already in the list; other failures are reported as lack of
    // memory.
    if (rc == 1) return EVT_E_NUMTAKEN;
    if (rc != 0) return EVT_E_NOMEMORY;
    {
        EvtLock n(h);
        if (!n) {
            // A node that cannot be locked cannot be filled in, so it is taken out again instead
            // of staying behind without a name.
            hlstRemove(list, int32_t(keyOf(number, kind)));
            return EVT_E_NOMEMORY;
        }
        snprintf(n->name, sizeof n->name, "%s", name);
        n->address = address;
        n->addrKind = addrKind;
        n->status = 0;
        n->block = 0;
    }
    // Sent after the lock's scope has ended, so the main frame can read the finished node. The
    // first parameter is 0 for an added event and 2 for a removed one.
    toMainFrame(WM_FR_ADDONNOTIFY, 0, LPARAM(keyOf(number, kind)));
    return 0;
}

int dbEvtUpdateCondAddr(HLST from, const char* name, uint16_t number, uint16_t kind) {
    HLST h = dbEvtFindByName(from, name);
    if (!h) return EVT_E_NAMETAKEN;
    uint32_t address = EVT_NO_ADDR;
    uint8_t addrKind = 0;
    if (kind == EVT_K_COND) {
        evtCond* c = new (std::nothrow) evtCond;
        if (c && readCond(number, c)) {
            address = condAddrOnUpdate(*c);
            addrKind = uint8_t(evtIsAccessStatus(c->BusSts));
        }
        delete c;
    }
    EvtLock n(h);
    if (!n) return 0;
    n->address = address;
    n->addrKind = addrKind;
    // A condition that was set again starts without the invalid mark and counts as not enabled
    // until dbEvtRefreshStates works out its state.
    if (kind == EVT_K_COND) n->status = 0;
    return 0;
}

// Takes the event out of the list only; dbEvtDelete also deletes it at its source. Returns -1 when
// there is no such event.
int dbEvtRemove(HLST* list, uint16_t number, uint16_t kind) {
    const uint32_t key = keyOf(number, kind);
    HLST h = hlstFind(*list, int32_t(key));
    if (!h) return -1;
    {
        EvtLock n(h);
        // The node holds the block's handle, so the block must be freed before the node goes. The
        // inner scope releases the lock before the removal.
        if (n) freeBlock(n->block);
    }
    hlstRemove(list, int32_t(key));
    toMainFrame(WM_FR_ADDONNOTIFY, 2, LPARAM(key));
    return 0;
}

// Frees the blocks while the nodes still exist, then the nodes. The main frame is not notified.
void dbEvtFreeAll(HLST* list) {
    for (HLST h = *list; h; h = hlstNext(h)) {
        EvtLock n(h);
        if (n) freeBlock(n->block);
    }
    hlstFreeAll(list);
}

void dbEvtResetModule() {
    dbEvtFreeAll(&g_list);
    dbBrkFreeAll();
    dbTrcEvtFreeAll();
    dbDmmFreeAll();
    dbStbFreeAll();
}

// The search begins at the given node, not necessarily at the head, and ignores case, so
// "brk00001" finds "Brk00001". A node that cannot be locked is passed over.
HLST dbEvtFindByName(HLST first, const char* name) {
    if (!name) return 0;
    for (HLST h = first; h; h = hlstNext(h)) {
        EvtLock n(h);
        if (n && strcasecmp(n->name, name) == 0) return h;
    }
    return 0;
}

HLST dbEvtFindByKey(HLST list, uint16_t number, uint16_t kind) {
    return hlstFind(list, int32_t(keyOf(number, kind)));
}

// On a miss the outputs keep what the caller had in them.
int dbEvtGetKeyByName(HLST list, const char* name, uint16_t* number, uint16_t* kind) {
    HLST h = dbEvtFindByName(list, name);
    if (!h) return -1;
    dbEvtGetKey(h, number, kind);
    return 0;
}

// The buffer needs EVT_NAME_MAX + 1 bytes and is emptied first, so a miss leaves an empty string.
int dbEvtGetNameByKey(HLST list, uint16_t number, uint16_t kind, char* name) {
    name[0] = 0;
    HLST h = dbEvtFindByKey(list, number, kind);
    if (!h) return -1;
    dbEvtGetName(h, name);
    return 0;
}

// Leaves the buffer untouched when the number is unknown, unlike dbEvtGetNameByKey, so the caller
// should set it beforehand.
void dbEvtFindCondName(uint16_t number, char* name) {
    if (HLST h = dbEvtFindByKey(g_list, number, dbEvtKindOfCondNo(number))) dbEvtGetName(h, name);
}

// A null node gives number 0 and kind 0. No lock is taken because the list supplies the key.
void dbEvtGetKey(HLST node, uint16_t* number, uint16_t* kind) {
    const uint32_t key = node ? uint32_t(hlstGetKey(node)) : 0;
    if (number) *number = uint16_t(key);
    if (kind) *kind = uint16_t(key >> 16);
}

void dbEvtGetKeyStatus(HLST node, uint16_t* number, uint16_t* kind, uint8_t* status) {
    EvtLock n(node);
    if (!n) return;
    if (number) *number = uint16_t(n->key);
    if (kind) *kind = uint16_t(n->key >> 16);
    if (status) *status = n->status;
}

void dbEvtGetName(HLST node, char* name) {
    name[0] = 0;
    EvtLock n(node);
    if (n) snprintf(name, EVT_NAME_MAX + 1, "%s", n->name);
}

void dbEvtGetAddr(HLST node, uint32_t* address, uint8_t* addrKind) {
    EvtLock n(node);
    if (address) *address = n ? n->address : EVT_NO_ADDR;
    // Without a node the kind reads 1, which keeps such an entry out of the address marks.
    if (addrKind) *addrKind = n ? n->addrKind : 1;
}

// Number and kind matter only when no node is given; then the event is looked up in the main list.
// An unknown event reads as 0.
uint8_t dbEvtGetStatus(HLST node, uint16_t number, uint16_t kind) {
    if (!node) node = dbEvtFindByKey(g_list, number, kind);
    EvtLock n(node);
    return n ? n->status : 0;
}

void dbEvtSetState(HLST node, uint16_t number, uint16_t kind, uint8_t state) {
    if (!node) node = dbEvtFindByKey(g_list, number, kind);
    EvtLock n(node);
    // The new state replaces the other bits but the invalid mark is carried over, so refreshing
    // the states cannot make an invalid event look valid.
    if (n) n->status = uint8_t(state | (n->status & EVT_S_INVALID));
}

void dbEvtSetInvalid(HLST node, uint16_t number, uint16_t kind, uint8_t flags, uint32_t address) {
    if (!node) node = dbEvtFindByKey(g_list, number, kind);
    EvtLock n(node);
    if (!n) return;
    const bool invalid = flags & EVT_S_INVALID;
    // Only conditions have their address changed, and only when they are invalid now or were
    // before; a valid condition confirmed as valid keeps its address. The old status is needed
    // here, so this must come before the flag is updated.
    if (uint16_t(n->key >> 16) == EVT_K_COND && (invalid || (n->status & EVT_S_INVALID)))
        n->address = invalid ? EVT_NO_ADDR : address;
    if (invalid)
        n->status |= EVT_S_INVALID;
    else
        n->status &= uint8_t(~EVT_S_INVALID);
}

// From here on the list owns the block: dbEvtRemove and dbEvtFreeAll free it together with the
// node.
void dbEvtSetBlock(HLST list, uint16_t number, uint16_t kind, uint32_t block) {
    EvtLock n(dbEvtFindByKey(list, number, kind));
    if (n) n->block = block;
}

uint32_t dbEvtGetBlock(HLST list, uint16_t number, uint16_t kind) {
    EvtLock n(dbEvtFindByKey(list, number, kind));
    return n ? n->block : 0;
}

HLST dbEvtNext(HLST node) {
    return hlstNext(node);
}

int dbEvtCount(HLST first) {
    return hlstCount(first);
}

int dbEvtCountOfKind(uint16_t kind) {
    int n = 0;
    for (HLST h = g_list; h; h = hlstNext(h))
        if (uint16_t(uint32_t(hlstGetKey(h)) >> 16) == kind) ++n;
    return n;
}

// Reads the status stored in the nodes, so it is only as current as the last state update. The
// unknown state 2 has bit 0 clear and is not counted. LAST receives the final match in list order.
int dbEvtCountEnabled(uint16_t kind, uint16_t* last) {
    int count = 0;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        EvtLock n(h);
        if (n && uint16_t(n->key >> 16) == kind && (n->status & 1)) {
            ++count;
            if (last) *last = uint16_t(n->key);
        }
    }
    return count;
}

// Each hit moves the cursor to the node after it, so repeated calls step through all events at one
// address. A return of 0 with a cursor of 0 means there are no more.
uint32_t dbEvtNextByAddr(HLST* cursor, uint32_t address) {
    for (HLST h = *cursor; h; h = hlstNext(h)) {
        uint32_t key = 0;
        bool hit = false;
        {
            EvtLock n(h);
            hit = n && n->address == address;
            if (hit) key = n->key;
        }
        if (hit) {
            *cursor = hlstNext(h);
            return key;
        }
    }
    *cursor = 0;
    return 0;
}

// The buffer is left alone when no event has the address; with several, the first in list order
// gives the name.
void dbEvtGetNameByAddr(HLST list, uint32_t address, char* name) {
    HLST cursor = list;
    const uint32_t key = dbEvtNextByAddr(&cursor, address);
    if (key) dbEvtGetNameByKey(list, uint16_t(key), uint16_t(key >> 16), name);
}

void dbEvtMakeName(uint16_t kind, char* name) {
    const char* fmt = "Evt%05d";
    switch (kind) {
    case EVT_K_LINK: fmt = "Lnk%05d"; break;
    case EVT_K_BREAK: fmt = "Brk%05d"; break;
    case EVT_K_TRACE: fmt = "Trc%05d"; break;
    case EVT_K_SNAP: fmt = "Snp%05d"; break;
    case EVT_K_STUB: fmt = "Stb%05d"; break;
    case EVT_K_TIMER: fmt = "Tmr%05d"; break;
    case EVT_K_DMM: fmt = "Dmm%05d"; break;
    case EVT_K_SWB: fmt = "Swb%05d"; break;
    default: break;
    }
    // Takes the lowest free number: with Brk00001 and Brk00003 in use, a new break becomes
    // Brk00002.
    for (int i = 1; i <= 99999; ++i) {
        snprintf(name, EVT_NAME_MAX + 1, fmt, i);
        // Software breaks have a name space of their own.
        if (kind == EVT_K_SWB ? !dbSwbFindNodeByName(name) : !dbEvtFindByName(g_list, name)) return;
    }
}

// Bit 15 tells links from conditions in one number range: 0x8003 is a link, 0x0003 a condition.
uint16_t dbEvtKindOfCondNo(uint16_t number) {
    return (number & 0x8000) ? EVT_K_LINK : EVT_K_COND;
}

// ---- By kind ----

int dbEvtDelete(uint16_t number, uint16_t kind, int notify) {
    // Stays -1 when the kind has no delete operation, so the event is kept in the list.
    int rc = -1;
    if (kind == EVT_K_COND) rc = BrkDelEvent(number);
    else if (kind == EVT_K_LINK) rc = BrkDelELink(number);
    else if (const evtKindOps* ops = dbEvtKindOps(kind); ops && ops->del) rc = ops->del(number);
    // The list entry goes only after the underlying delete has succeeded, so an event that could
    // not be deleted stays listed.
    if (rc != 0) return rc;
    dbEvtRemove(&g_list, number, kind);
    // Bulk deletes pass 0 here and can send this message once at the end; the notice from
    // dbEvtRemove still goes out for each event.
    if (notify) toMainFrame(WM_FR_EVTCHANGED2, 0, 0);
    return 0;
}

int dbEvtEnable(uint16_t number, uint16_t kind) {
    // An invalid event is left as it is and 0 is returned, the same value as for success, so the
    // caller cannot tell the two apart by the result.
    if (dbEvtGetStatus(0, number, kind) & EVT_S_INVALID) return 0;
    const evtKindOps* ops = dbEvtKindOps(kind);
    // Conditions and links are not switched themselves; their state follows from the events that
    // use them.
    if (!ops || kind == EVT_K_COND || kind == EVT_K_LINK) return 0;
    if (ops->isEnabled && ops->isEnabled(number)) return 0;
    if (kind != EVT_K_BREAK && !dbEvtCheckEnableLimit(number, kind)) return 0;
    return ops->enable ? ops->enable(number) : 0;
}

int dbEvtDisable(uint16_t number, uint16_t kind) {
    if (dbEvtGetStatus(0, number, kind) & EVT_S_INVALID) return 0;
    const evtKindOps* ops = dbEvtKindOps(kind);
    // A kind that cannot report its state is treated as not enabled, and there is nothing to do.
    if (!ops || !ops->isEnabled || !ops->isEnabled(number)) return 0;
    return ops->disable ? ops->disable(number) : 0;
}

// Returns 1 when one more event of the kind may be enabled. It may ask the user and disable
// another event on the way, so it is more than a query.
int dbEvtCheckEnableLimit(uint16_t number, uint16_t kind) {
    const ExEnvInfo& env = appEnvInfo();
    int limit = 0;
    UINT label = 0;
    switch (kind) {
    case EVT_K_TRACE: limit = env.evn_num; label = 34; break;
    case EVT_K_SNAP: limit = env.snap_max; label = 36; break;
    case EVT_K_STUB: limit = env.rcall_max; label = 37; break;
    case EVT_K_TIMER: limit = env.tim_num; label = 35; break;
    case EVT_K_DMM: limit = env.dmm_max; label = 38; break;
    default: return 1;
    }
    int allowed = 0;
    uint16_t other = 0;
    const int n = dbEvtCountEnabled(kind, &other);
    char text[64] = "";
    resLoadString(label, text, sizeof text);
    if (n < limit) {
        // With a limit of 1 the user can swap: OK disables the event found by the count, and the
        // new one is allowed only if that succeeded. With a limit of 4 and 4 enabled there is no
        // single candidate, so only a message appears.
        allowed = 1;
    } else if (limit == 1) {
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetNameByKey(g_list, number, kind, name);
        if (msgReport(EVT_E_ONLYONE, text, name, MB_OKCANCEL) == IDOK) {
            const int rc = dbEvtDisable(other, kind);
            if (rc != 0)
                msgReport(rc, nullptr, nullptr, MB_OK);
            else
                allowed = 1;
        }
    } else {
        msgReport(EVT_E_ENABLEDMAX, text, text, MB_OK);
    }
    // While tracing is on, a trace event is allowed whatever the count gave.
    if (kind == EVT_K_TRACE && cpuIsTraceOn()) allowed = 1;
    return allowed;
}

void dbEvtDeleteAllOfKind(uint16_t kind) {
    for (HLST h = g_list; h;) {
        // The next node is fetched first because the delete frees the current one.
        HLST next = hlstNext(h);
        uint16_t number = 0, k = 0;
        dbEvtGetKey(h, &number, &k);
        if (k == kind) dbEvtDelete(number, kind, 0);
        h = next;
    }
    // The Run-Break timer's result window entry goes with the timers.
    if (kind == EVT_K_TIMER) dbTmrRemoveDisplay(0);
}

void dbEvtDeleteAllOfKinds() {
    // The kinds that use conditions go first, then the links, then the conditions, so each is
    // deleted before what it refers to.
    for (uint16_t kind : {EVT_K_DMM, EVT_K_STUB, EVT_K_TIMER, EVT_K_SNAP, EVT_K_TRACE,
                          EVT_K_BREAK, EVT_K_LINK, EVT_K_COND})
        dbEvtDeleteAllOfKind(kind);
    toMainFrame(WM_FR_EVTCHANGED2, 0, 0);
}

int dbEvtDeleteAllBreaks() {
    int last = 0;
    // A condition that cannot be deleted does not stop the run; any other error ends it at once,
    // with what was deleted so far staying deleted.
    auto ok = [](int rc) { return rc == 0 || rc == kEvtCantDelete; };
    for (HLST h = g_list; h;) {
        HLST next = hlstNext(h);
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(h, &number, &kind);
        h = next;
        if (kind != EVT_K_BREAK) continue;
        evtBrkRec rec{};
        rec.number = number;
        // The break's event numbers must be read before the break is deleted, because they are
        // needed afterwards.
        dbBrkGetEvents(&rec);
        last = dbEvtDelete(number, EVT_K_BREAK, 0);
        if (!ok(last)) return last;
        for (int i = 0; i < EVT_BRK_MAX && rec.events[i]; ++i) {
            const uint16_t ev = rec.events[i];
            if (!(ev & 0x8000)) {
                last = dbEvtDelete(ev, EVT_K_COND, 0);
                if (!ok(last)) return last;
                continue;
            }
            BrkELink l;
            if (!readLink(ev, &l)) continue;
            // The members are copied out for the same reason: the link is deleted before the
            // conditions it holds.
            std::vector<uint16_t> members;
            for (const auto& list : l.phase)
                for (int k = 0; k < 19 && list[k]; ++k)
                    members.push_back(list[k]);
            last = dbEvtDelete(ev, EVT_K_LINK, 0);
            if (!ok(last)) return last;
            for (uint16_t m : members) {
                last = dbEvtDelete(m, EVT_K_COND, 0);
                if (!ok(last)) return last;
            }
        }
        // The next node may have gone with the conditions.
        if (h && !hlstFind(g_list, hlstGetKey(h))) h = g_list;
    }
    return last;
}

int dbEvtGetEnableState(HLST node, uint16_t* number, uint16_t* kind, uint8_t* state) {
    uint16_t no = 0, k = 0;
    dbEvtGetKey(node, &no, &k);
    if (number) *number = no;
    if (kind) *kind = k;
    // The state is 1 for enabled, 0 for not enabled and 2 for unknown; the return value is 0 in
    // the unknown case.
    uint8_t s = 2;
    int known = 1;
    if (k == EVT_K_COND || k == EVT_K_LINK) {
        // A condition or link counts as enabled when an enabled event uses it. A condition not
        // used directly can still be enabled through a link.
        s = usedByEnabled(no) ? 1 : 0;
        if (!s && k == EVT_K_COND)
            if (uint16_t link = dbEvtFindLinkUsing(no)) s = usedByEnabled(link) ? 1 : 0;
    } else if (const evtKindOps* ops = dbEvtKindOps(k); ops && ops->isEnabled) {
        s = ops->isEnabled(no) ? 1 : 0;
    } else {
        known = 0;
    }
    if (state) *state = s;
    return known;
}

// Stores the computed states in the nodes, where dbEvtCountEnabled and the enable limit read them.
void dbEvtRefreshStates() {
    for (HLST h = g_list; h; h = hlstNext(h)) {
        uint8_t state = 2;
        dbEvtGetEnableState(h, nullptr, nullptr, &state);
        dbEvtSetState(h, 0, 0, state);
    }
}

uint32_t dbEvtGetUsage(HLST node) {
    uint16_t number = 0, kind = 0;
    dbEvtGetKey(node, &number, &kind);
    // Bit 0 is set for every event and bit 1 for membership in a link; the kinds' usage operations
    // add the rest.
    uint32_t bits = 1;
    evtCond* c = new (std::nothrow) evtCond;
    // An unreadable condition is passed on with the status 0xFFFF.
    const uint16_t sts = c && readCond(number, c) ? c->BusSts : 0xFFFF;
    delete c;
    for (uint16_t k : {EVT_K_BREAK, EVT_K_TRACE, EVT_K_STUB, EVT_K_TIMER, EVT_K_DMM})
        if (const evtKindOps* ops = dbEvtKindOps(k); ops && ops->usage) bits |= ops->usage(number, sts);
    if (dbEvtFindLinkUsing(number)) bits |= 2;
    return bits;
}

uint32_t dbEvtGetAddrMarks(uint32_t address) {
    uint32_t marks = 0;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        uint32_t a = 0;
        uint8_t ak = 1;
        uint16_t kind = 0;
        dbEvtGetKey(h, nullptr, &kind);
        dbEvtGetAddr(h, &a, &ak);
        // Only conditions whose status is not an access count here; several at one address have
        // their bits combined.
        if (ak == 0 && a == address && kind == EVT_K_COND) marks |= dbEvtGetUsage(h);
    }
    if (const uint32_t swb = dbSwbGetStateAtAddr(address))
        marks |= (swb >> 16) ? 0x80008000u : 0x8000u;
    return marks;
}

// Returns the first link in list order. 0 can stand for none because link numbers have bit 15 set.
uint16_t dbEvtFindLinkUsing(uint16_t number) {
    for (HLST h = g_list; h; h = hlstNext(h)) {
        uint16_t link = 0, kind = 0;
        dbEvtGetKey(h, &link, &kind);
        if (kind != EVT_K_LINK) continue;
        BrkELink l;
        if (readLink(link, &l) && walkLink(l, [&](uint16_t m) { return m == number; })) return link;
    }
    return 0;
}

// An unreadable link or an empty set gives 0.
int dbEvtLinkUsesAny(uint16_t link, const uint16_t* numbers, int count) {
    BrkELink l;
    if (!readLink(link, &l)) return 0;
    return walkLink(l, [&](uint16_t m) { return contains(numbers, count, m); }) ? 1 : 0;
}

// Resolves the condition's position texts again, sends the record back if they all resolve, and
// stores the outcome in the node. Lack of memory or an unreadable record returns invalid without
// touching the node.
uint8_t dbEvtRevalidateCond(HLST node, uint16_t number) {
    evtCond* c = new (std::nothrow) evtCond;
    if (!c) return EVT_S_INVALID;
    if (!readCond(number, c)) {
        delete c;
        return EVT_S_INVALID;
    }
    evtCondExt ext{};
    bool hasExt = false;
    // The block is copied out so it need not stay locked during parsing. It must be at least as
    // large as evtCondExt.
    if (uint32_t block = dbEvtGetBlock(g_list, number, EVT_K_COND)) {
        if (void* p = hmemLock(HGLOBAL(block))) {
            memcpy(&ext, p, sizeof ext);
            hmemUnlock(HGLOBAL(block));
            hasExt = true;
        }
    }
    uint8_t status = 0;
    uint32_t start = EVT_NO_ADDR;
    // One position: the block's text when it has one, else the record's.
    auto check = [&](int which, const char* own, BrkPoint* point) -> uint32_t {
        char text[sizeof point->szPointAdr + 600];
        const bool fromBlock = hasExt && own[0];
        if (fromBlock)
            snprintf(text, sizeof text, "%s", own);
        else
            evtCondPosText(c, which, text);
        // An empty position is not an error, so a condition without an end address can still be
        // valid.
        if (!text[0]) return EVT_NO_ADDR;
        evtCondSplitBit(text);
        const uint32_t a = parseAddr(text);
        if (a == EVT_NO_ADDR) {
            // One position that fails makes the whole condition invalid; a later one that resolves
            // does not reset this.
            status = EVT_S_INVALID;
        } else if (fromBlock) {
            // Only text from the block is written back as an address, so the record follows a
            // symbol whose address has changed.
            adrFormatAddr(a, 2, point->szPointAdr);
        }
        return a;
    };
    start = check(0, ext.start, &c->StartAdr);
    check(1, ext.end, &c->EndAdr);
    // The record is sent only if no position failed; otherwise the partly changed copy is thrown
    // away.
    if (status == 0) BrkSetEvent(c);
    delete c;
    dbEvtSetInvalid(node, number, EVT_K_COND, status, start);
    return status;
}

// Only an event marked invalid is tried again; a valid one returns its stored status and an
// unknown number returns 0. REVALIDATED is set to 1 when a condition became valid again.
uint8_t dbEvtCheckCond(uint16_t number, int* revalidated) {
    if (revalidated) *revalidated = 0;
    const uint16_t kind = dbEvtKindOfCondNo(number);
    HLST h = dbEvtFindByKey(g_list, number, kind);
    if (!h) return 0;
    const uint8_t status = dbEvtGetStatus(h, 0, 0);
    if (!(status & EVT_S_INVALID)) return status;
    if (kind == EVT_K_COND) {
        const uint8_t s = dbEvtRevalidateCond(h, number);
        if (revalidated && !(s & EVT_S_INVALID)) *revalidated = 1;
        return s;
    }
    BrkELink l;
    if (!readLink(number, &l)) return 0;
    uint8_t result = 0;
    bool anyInvalid = false;
    walkLink(l, [&](uint16_t m) {
        int again = 0;
        // Members are checked by the same function, which tries an invalid condition again and
        // reports whether that worked.
        const uint8_t s = dbEvtCheckCond(m, &again);
        if (again && revalidated) *revalidated = 1;
        if (s & EVT_S_INVALID) {
            result = s;
            anyInvalid = true;
        }
        // Returning false keeps the walk going, so the remaining members are tried even after one
        // has failed.
        return false;
    });
    // The link loses its invalid mark only when none of the members visited is invalid.
    if (!anyInvalid) dbEvtSetInvalid(h, number, kind, 0, EVT_NO_ADDR);
    return result;
}

namespace {

// The invalid conditions and the links that use them, as handed to the kinds' revalidate
// operations.
struct InvalidSets {
    std::vector<uint16_t> conds, links;
};

// Marks and collects the links that use one of the invalid conditions.
void collectLinks(InvalidSets& s) {
    // The conditions must be collected before this runs. Links that use none of them have their
    // invalid mark cleared, so the pass also repairs links that have become valid.
    for (HLST h = g_list; h; h = hlstNext(h)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(h, &number, &kind);
        if (kind != EVT_K_LINK) continue;
        if (dbEvtLinkUsesAny(number, s.conds.data(), int(s.conds.size()))) {
            s.links.push_back(number);
            dbEvtSetInvalid(h, number, kind, EVT_S_INVALID, EVT_NO_ADDR);
        } else {
            dbEvtSetInvalid(h, number, kind, 0, EVT_NO_ADDR);
        }
    }
}

uint16_t revalidateKinds(const InvalidSets& s, int check, bool* kindFailed) {
    *kindFailed = false;
    for (uint16_t kind : {EVT_K_BREAK, EVT_K_TIMER, EVT_K_TRACE, EVT_K_STUB, EVT_K_DMM}) {
        const evtKindOps* ops = dbEvtKindOps(kind);
        if (!ops || !ops->revalidate) continue;
        // DMM events are given the conditions alone, with a null link list of length 0.
        const bool condsOnly = kind == EVT_K_DMM;
        const uint16_t rc =
            ops->revalidate(s.conds.data(), int(s.conds.size()), condsOnly ? nullptr : s.links.data(),
                            condsOnly ? 0 : int(s.links.size()), check);
        // Only lack of memory stops the round. Other failures let the next kinds run, and those of
        // trace and stub events are remembered for the final result.
        if (rc == EVT_E_NOMEMORY) return rc;
        if ((kind == EVT_K_TRACE || kind == EVT_K_STUB) && rc != 0) *kindFailed = true;
    }
    return 0;
}

} // namespace

int dbEvtCheckValidity(int check) {
    try {
        bool failed = false;
        // With CHECK set there are two rounds: the kinds first see every condition as invalid,
        // then only those that still fail. Without it the stored marks are used and nothing is
        // parsed again.
        if (check) {
            InvalidSets all;
            for (HLST h = g_list; h; h = hlstNext(h)) {
                uint16_t number = 0, kind = 0;
                dbEvtGetKey(h, &number, &kind);
                if (kind != EVT_K_COND) continue;
                // Marking the node invalid first matters for the address: dbEvtSetInvalid stores a
                // new address only for a condition that was invalid, so a valid one would keep its
                // old address.
                dbEvtSetInvalid(h, number, kind, EVT_S_INVALID, EVT_NO_ADDR);
                all.conds.push_back(number);
            }
            collectLinks(all);
            if (revalidateKinds(all, check, &failed) == EVT_E_NOMEMORY) return EVT_E_NOMEMORY;
        }
        InvalidSets s;
        // dbEvtAdd limits each kind to EVT_KIND_MAX events, so reserving that many avoids growing
        // the vectors while the list is walked.
        s.conds.reserve(EVT_KIND_MAX);
        s.links.reserve(EVT_KIND_MAX);
        for (HLST h = g_list; h; h = hlstNext(h)) {
            uint16_t number = 0, kind = 0;
            dbEvtGetKey(h, &number, &kind);
            if (kind != EVT_K_COND) continue;
            const uint8_t st = check ? dbEvtRevalidateCond(h, number) : dbEvtGetStatus(h, 0, 0);
            if (st & EVT_S_INVALID) s.conds.push_back(number);
        }
        collectLinks(s);
        // This call resets the failure flag, so the result reflects the second round and not the
        // first, where everything was marked invalid.
        if (revalidateKinds(s, check, &failed) == EVT_E_NOMEMORY) return EVT_E_NOMEMORY;
        // Without CHECK the result is 0 even when invalid conditions were found.
        return check && (!s.conds.empty() || failed) ? EVT_E_BADSYMBOL : 0;
    } catch (const std::bad_alloc&) {
        // The vectors report lack of memory by throwing; callers get it as an error code like the
        // other failures.
        return EVT_E_NOMEMORY;
    }
}

// ---- Device features ----

int dbEvtCanDmm() {
    // Only an answer of exactly 1 counts as available, here and in the queries below; any other
    // value reads as no.
    return guiIsFeatureOn(256) == 1;
}
int dbEvtCanSnap() {
    return guiIsFeatureOn(64) == 1;
}
int dbEvtCanTimer() {
    return guiIsFeatureOn(-10) == 1;
}
int dbEvtCanStatusExtra() {
    return guiIsFeatureOn(-11) == 1;
}
int dbEvtCanStub() {
    return guiIsFeatureOn(1024) == 1;
}
int dbEvtCanEvent() {
    return guiIsFeatureOn(-17) == 1;
}
int dbEvtCanLink() {
    return guiIsFeatureOn(2048) == 1;
}
int dbEvtCanBreak() {
    return guiIsFeatureOn(-18) == 1;
}
int dbEvtCanTrace() {
    return guiIsFeatureOn(-19) == 1;
}
