// The add-ons' event requests.
#include "evt_addon.h"

#include "brk_list.h"
#include "dmm_events.h"
#include "evt_list.h"
#include "stb_events.h"
#include "swb_list.h"
#include "trc_events.h"

#include "app/addon.h"
#include "app/app.h"
#include "app/frame.h"

#include <cstring>

namespace {

// Answers numbered requests that add, remove, look up, switch, count or reset events.
// dbEvtAddonRequest works on two layers: the event list, which holds name, number and kind, and
// for some kinds a second list with the event's own data. The helpers pick that second list from
// rec->kind, and trace and snap events share one. They treat a kind they don't recognise as a
// break, so ownList has to be checked before any of them is called. Changes are sent to the main
// window synchronously, after the lists are updated.
void toMainFrame(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND main = appMainWnd()) ::SendMessageA(main, msg, wp, lp);
}

bool traceList(uint16_t kind) {
    return kind == EVT_K_TRACE || kind == EVT_K_SNAP;
}

// Views the caller's record in place as the trace kind's record; nothing is copied, so the two
// types must agree in layout. The same holds for the DMM, break and stub casts.
trcAddonRec* traceRec(AddonEvtReq* rec) {
    return reinterpret_cast<trcAddonRec*>(rec);
}

// Kinds whose events the event list alone holds.
bool listOnly(uint16_t kind) {
    return kind == EVT_K_COND || kind == EVT_K_LINK || kind == EVT_K_TIMER;
}

// The kinds with a list of their own that exist: breaks, trace, snap, stub
// and DMM events.
bool ownList(uint16_t kind) {
    return kind == EVT_K_BREAK || kind == EVT_K_STUB || kind == EVT_K_DMM || traceList(kind);
}

uint8_t* dmmRecOf(AddonEvtReq* rec) {
    return reinterpret_cast<uint8_t*>(rec);
}

evtAddonRec* breakRec(AddonEvtReq* rec) {
    return reinterpret_cast<evtAddonRec*>(rec);
}

stbAddonRec* stubRec(AddonEvtReq* rec) {
    return reinterpret_cast<stbAddonRec*>(rec);
}

int addNode(AddonEvtReq* rec) {
    if (traceList(rec->kind)) return dbTrcEvtAddNode(traceRec(rec));
    if (rec->kind == EVT_K_DMM) return dbDmmAddNode(dmmRecOf(rec));
    return rec->kind == EVT_K_STUB ? dbStbAddNode(stubRec(rec)) : dbBrkAddNode(breakRec(rec));
}

void removeNode(AddonEvtReq* rec) {
    if (traceList(rec->kind))
        dbTrcEvtRemoveNode(rec->number);
    else if (rec->kind == EVT_K_DMM)
        hlstRemove(dbDmmGetListHead(), rec->number);
    else if (rec->kind == EVT_K_STUB)
        dbStbRemoveNode(rec->number);
    else
        dbBrkRemoveNode(rec->number);
}

int getRecord(AddonEvtReq* rec) {
    if (traceList(rec->kind)) return dbTrcEvtGetRecord(traceRec(rec));
    if (rec->kind == EVT_K_DMM) return dbDmmGetRecord(dmmRecOf(rec));
    return rec->kind == EVT_K_STUB ? dbStbGetRecord(stubRec(rec)) : dbBrkGetRecord(breakRec(rec));
}

int setNodeFlag(AddonEvtReq* rec, int flag) {
    if (traceList(rec->kind)) return dbTrcEvtSetNodeEnabled(rec->number, flag);
    if (rec->kind == EVT_K_DMM) return dbDmmSetNodeEnabled(rec->number, uint32_t(flag));
    return rec->kind == EVT_K_STUB ? dbStbSetNodeFlag(rec->number, flag)
                                   : dbBrkSetNodeEnabled(rec->number, uint32_t(flag));
}

HLST* listHead(uint16_t kind) {
    if (traceList(kind)) return dbTrcEvtGetListHead();
    if (kind == EVT_K_DMM) return dbDmmGetListHead();
    return kind == EVT_K_STUB ? dbStbGetListHead() : dbBrkGetListHead();
}

} // namespace

int dbEvtAddonRequest(int request, AddonEvtReq* rec) {
    // Only the reset works without a record; every other case reads or writes rec.
    if (!rec) {
        if (request != 9) return -1;
    }
    char name[9] = "";
    if (rec) addonEvtReqName(rec, name);
    switch (request) {
    case 0: {
        // A node this request adds goes again when its name is refused.
        bool added = false;
        if (ownList(rec->kind)) {
            // The count tells a new node from one that was already there: 3 before and 4 after
            // means added, 3 and 3 means a refused name must leave the node in place.
            const int32_t before = hlstCount(*listHead(rec->kind));
            if (const int rc = addNode(rec)) return rc;
            added = hlstCount(*listHead(rec->kind)) > before;
        } else if (!listOnly(rec->kind)) {
            return -1;
        }
        if (const int rc = dbEvtAdd(dbEvtListHead(), name, rec->number, rec->kind)) {
            if (added) removeNode(rec);
            return rc;
        }
        toMainFrame(WM_FR_EVTCHANGED, 0, 0);
        return 0;
    }
    case 2: {
        // The kind's own node goes first and its outcome is not reported; the result and the
        // message depend on the event list alone.
        if (ownList(rec->kind)) removeNode(rec);
        const int rc = dbEvtRemove(dbEvtListHead(), rec->number, rec->kind);
        if (rc == 0) toMainFrame(WM_FR_EVTCHANGED2, 0, 0);
        return rc;
    }
    case 3: {
        char found[EVT_NAME_MAX + 1] = "";
        if (dbEvtGetNameByKey(dbEvtList(), rec->number, rec->kind, found) != 0) return -1;
        memcpy(rec->name, found, sizeof rec->name);
        // Set as soon as the event list knows the key, whatever getRecord then returns.
        rec->found = 1;
        if (ownList(rec->kind)) return getRecord(rec);
        return listOnly(rec->kind) ? 0 : -1;
    }
    case 4: {
        uint16_t number = 0, kind = 0;
        if (dbEvtGetKeyByName(dbEvtList(), name, &number, &kind) != 0) return -1;
        rec->number = number;
        rec->kind = kind;
        return 0;
    }
    case 5: {
        // rec->number comes in as a position in the list and goes out as the event's number, so a
        // caller stepping through the list must keep its own counter.
        const HLST node = hlstNth(dbEvtList(), rec->number);
        if (!node) return -1;
        dbEvtGetKey(node, &rec->number, &rec->kind);
        return 0;
    }
    case 6:
    case 7: {
        // Kinds without a list of their own have no flag to set here; they report success and send
        // no message.
        if (!ownList(rec->kind)) return 0;
        if (setNodeFlag(rec, request == 6 ? 1 : 0) != 0) return -1;
        // Kind in the high word, number in the low word: kind 4, number 3 gives 0x00040003.
        toMainFrame(WM_FR_ADDONNOTIFY, WPARAM(request),
                    LPARAM(uint32_t(rec->kind) << 16 | rec->number));
        toMainFrame(WM_FR_EVTCHANGED, 0, 0);
        return 0;
    }
    case 8:
        if (ownList(rec->kind)) return hlstCount(*listHead(rec->kind));
        // Both kinds get the same answer, because dbEvtCount is not told which one is asked for.
        if (rec->kind == EVT_K_COND || rec->kind == EVT_K_LINK) return dbEvtCount(dbEvtList());
        return -1;
    case 9:
        dbEvtDeleteAllOfKinds();
        dbSwbDeleteAll();
        toMainFrame(WM_FR_EVTCHANGED2, 0, 0);
        return 0;
    default:
        return -1;
    }
}
