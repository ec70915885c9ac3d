// The break list.
#include "brk_list.h"

#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "node_lock.h"

#include "app/addon.h"
#include "app/app.h"
#include "app/frame.h"
#include "session/adrtext.h"
#include "util/lmem.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdio>
#include <cstring>

namespace {

// Keyed by break number, 0 when empty. The nodes hold kernel break numbers but no condition
// numbers; dbBrkGetEventNo asks the kernel for those.
HLST g_brks = 0;
int g_ignoreMode = 0;

using BrkLock = NodeLock<evtBrkNode>;

// A copy of a node's kernel breaks (0-terminated) and its enabled field.
struct BrkCopy {
    bool found = false;
    uint32_t enabled = 0;
    // One entry longer than the node's array: with all 20 in use, entry 20 stays 0 as the end
    // mark.
    uint16_t kbrk[EVT_BRK_MAX + 1] = {};
};

// Callers work on this value instead of the node, so they hold no node pointer while they call the
// kernel or send messages. A missing number gives found false and an empty kbrk.
BrkCopy copyOf(uint16_t number) {
    BrkCopy c;
    BrkLock n(hlstFind(g_brks, number));
    if (!n) return c;
    c.found = true;
    c.enabled = n->enabled;
    memcpy(c.kbrk, n->kbrk, sizeof n->kbrk);
    return c;
}

void setEnabled(uint16_t number, uint32_t enabled) {
    BrkLock n(hlstFind(g_brks, number));
    if (n) n->enabled = enabled;
}

// The add-ons hear of a deleted kernel break.
void tellAddons(unsigned msg, uint32_t value) {
    addonBroadcast(msg, value, 0);
}

// The notice of deleting a kernel break: 1380 with the start address of an
// execution condition, else 1381 with the kernel break number.
void deleteNotice(uint16_t kernelBreak, unsigned* msg, uint32_t* value) {
    *msg = EVT_ADDON_BRKDELNO;
    *value = kernelBreak;
    // Has to be asked before the break is deleted, while the kernel can still name its condition.
    // With no condition, a number with bit 15 set, a failed read or a BusSts other than 0, the
    // notice keeps the number form set above.
    const uint16_t cond = dbBrkGetEventNo(kernelBreak);
    if (!cond || (cond & 0x8000)) return;
    evtCond* c = new (std::nothrow) evtCond;
    if (!c) return;
    memset(c, 0, sizeof *c);
    c->event_no = cond;
    if (BrkGetEvent(1, c) == 0 && c->BusSts == 0) {
        char text[sizeof c->StartAdr.szPointAdr + 600];
        evtCondPosText(c, 0, text);
        *msg = EVT_ADDON_BRKDELADDR;
        *value = evtParseAddr(text);
    }
    delete c;
}

bool hits(const BrkCopy& b, const uint16_t* conds, int nc, const uint16_t* links, int nl) {
    for (int i = 0; i < EVT_BRK_MAX && b.kbrk[i]; ++i) {
        const uint16_t ev = dbBrkGetEventNo(b.kbrk[i]);
        for (int k = 0; k < nc; ++k)
            if (conds[k] == ev) return true;
        for (int k = 0; k < nl; ++k)
            if (links[k] == ev) return true;
    }
    return false;
}

int isEnabledOp(uint16_t number) {
    return dbBrkIsEnabled(number);
}
uint16_t delOp(uint16_t number) {
    return uint16_t(dbBrkDelete(number));
}
uint16_t enableOp(uint16_t number) {
    return uint16_t(dbBrkEnable(number));
}
uint16_t disableOp(uint16_t number) {
    return uint16_t(dbBrkDisable(number));
}
int usesOp(uint16_t cond, int enabledOnly) {
    uint32_t enabled = 0;
    return dbBrkFindByEvent(cond, &enabled, enabledOnly) != 0;
}
// The low half has the break kind if any break uses the condition, the high half if an enabled one
// does. With sts 16 and an enabled user, 0x100 joins both halves. An unused condition gives 0.
uint32_t usageOp(uint16_t cond, uint16_t sts) {
    uint32_t enabled = 0;
    if (!dbBrkFindByEvent(cond, &enabled, 0)) return 0;
    uint32_t bits = EVT_K_BREAK;
    // An enabled user anywhere in the list counts, not only the first.
    if (dbBrkFindByEvent(cond, &enabled, 1)) {
        bits |= uint32_t(EVT_K_BREAK) << 16;
        if (sts == 16) bits |= 0x100 | 0x100u << 16;
    }
    return bits;
}
uint16_t revalidateOp(const uint16_t* conds, int nc, const uint16_t* links, int nl, int) {
    return dbBrkRevalidate(conds, nc, links, nl);
}

} // namespace

// Filled by position, so the order has to follow the members of evtKindOps. The delete, enable and
// disable entries share one signature, and the compiler would accept them swapped.
const evtKindOps kBrkKindOps = {delOp, enableOp, disableOp, isEnabledOp, usesOp, usageOp, revalidateOp};

// Arms one kernel break per event and takes the last one's number as the break's own: events 5 and
// 7 armed as kernel breaks 11 and 12 give break 12. If 7 is refused, 11 alone is still entered as
// a node, so that dbBrkDelete can take back kernel break and node together. If the first is
// refused there is nothing to undo.
int dbBrkSet(evtBrkRec* rec) {
    if (rec->events[0] == 0) return kEvtNotFound;
    uint16_t armed[EVT_BRK_MAX + 1] = {};
    int n = 0;
    ErrCode failure = 0;
    BrkTbl t{0, 0};
    for (int i = 0; i < EVT_BRK_MAX && rec->events[i]; ++i) {
        t = BrkTbl{0, rec->events[i]};
        failure = BrkSetBrk(&t);
        if (failure) break;
        armed[n++] = t.BrkNo;
    }
    if (n == 0) return failure;
    rec->number = armed[n - 1];
    HLST h = 0;
    if (hlstGetOrAdd(&g_brks, sizeof(evtBrkNode), rec->number, &h) != 0) {
        // Nothing keeps the armed breaks: they go again.
        for (int i = 0; i < n; ++i)
            BrkDelBrk(armed[i]);
        return EVT_E_NOMEMORY;
    }
    {
        BrkLock node(h);
        if (!node) {
            hlstRemove(&g_brks, rec->number);
            for (int i = 0; i < n; ++i)
                BrkDelBrk(armed[i]);
            return EVT_E_NOMEMORY;
        }
        memcpy(node->kbrk, armed, sizeof node->kbrk);
        node->end = 0;
        node->enabled = 0;
    }
    if (failure) {
        dbBrkDelete(rec->number);
        rec->number = 0;
        return failure;
    }
    return 0;
}

// An unknown number counts as done and gives 0. Delete leaves the node to dbBrkDelete, while
// enable and disable update its enabled field here.
int dbBrkApply(uint16_t number, int op) {
    const BrkCopy b = copyOf(number);
    if (!b.found) return 0;
    int rc = 0;
    for (int i = 0; i < EVT_BRK_MAX && b.kbrk[i]; ++i) {
        const uint16_t k = b.kbrk[i];
        if (op == BRK_OP_DELETE) {
            unsigned msg = 0;
            uint32_t value = 0;
            deleteNotice(k, &msg, &value);
            rc = BrkDelBrk(k);
            if (rc == 0) tellAddons(msg, value);
        } else if (op == BRK_OP_ENABLE) {
            rc = BrkEnableBrk(k);
            // All or none: when 13 of {11, 12, 13} is refused, 11 and 12 are disabled again.
            if (rc != 0) {
                setEnabled(number, 0);
                for (int j = 0; j < i; ++j)
                    BrkDisableBrk(b.kbrk[j]);
                break;
            }
        } else if (op == BRK_OP_DISABLE) {
            rc = BrkDisableBrk(k);
        }
    }
    if (rc == 0 && op == BRK_OP_ENABLE) setEnabled(number, 1);
    if (rc == 0 && op == BRK_OP_DISABLE) setEnabled(number, 0);
    // The notice carries the break number in the low word and the kind in the high word. Deletion
    // was told per kernel break above.
    if (op != BRK_OP_DELETE)
        if (HWND main = appMainWnd())
            ::SendMessageA(main, WM_FR_ADDONNOTIFY, op == BRK_OP_ENABLE ? 6 : 7,
                           LPARAM(uint32_t(number) | uint32_t(EVT_K_BREAK) << 16));
    return rc;
}

int dbBrkDelete(uint16_t number) {
    const int rc = dbBrkApply(number, BRK_OP_DELETE);
    if (rc == 0) hlstRemove(&g_brks, number);
    return rc;
}
int dbBrkEnable(uint16_t number) {
    return dbBrkApply(number, BRK_OP_ENABLE);
}
int dbBrkDisable(uint16_t number) {
    return dbBrkApply(number, BRK_OP_DISABLE);
}

int dbBrkIsEnabled(uint16_t number) {
    BrkLock n(hlstFind(g_brks, number));
    return n ? int(n->enabled) : 0;
}

uint16_t dbBrkGetEventNo(uint16_t kernelBreak) {
    if (kernelBreak == 0) return 0;
    BrkTbl t{kernelBreak, 0};
    return BrkGetBrk(1, &t) == 0 ? t.EvnNo : 0;
}

// Fills all 21 entries, with 0 after the last kernel break. An unknown number also returns 0 but
// leaves events as they were, so a caller should start from a zeroed record.
int dbBrkGetEvents(evtBrkRec* rec) {
    const BrkCopy b = copyOf(rec->number);
    if (!b.found) return 0;
    for (int i = 0; i <= EVT_BRK_MAX; ++i)
        rec->events[i] = i < EVT_BRK_MAX && b.kbrk[i] ? dbBrkGetEventNo(b.kbrk[i]) : 0;
    return 0;
}

// An empty list is told by 0xFFFF in out[0], with no 0 after it. Otherwise the ending 0 is copied
// too, so out needs room for 21 entries.
int dbBrkGetFirstEvents(uint16_t* out) {
    if (!g_brks) {
        out[0] = 0xFFFF;
        return 0;
    }
    evtBrkRec rec{};
    rec.number = uint16_t(hlstGetKey(g_brks));
    dbBrkGetEvents(&rec);
    for (int i = 0; i <= EVT_BRK_MAX; ++i) {
        out[i] = rec.events[i];
        if (!out[i]) break;
    }
    return 0;
}

// Gives the number of the matching kernel break, not of the break that holds it; the first match
// in list order wins.
uint16_t dbBrkFindByEvent(uint16_t cond, uint32_t* enabled, int enabledOnly) {
    for (HLST h = g_brks; h; h = hlstNext(h)) {
        const BrkCopy b = copyOf(uint16_t(hlstGetKey(h)));
        if (enabledOnly && !b.enabled) continue;
        for (int i = 0; i < EVT_BRK_MAX && b.kbrk[i]; ++i)
            if (dbBrkGetEventNo(b.kbrk[i]) == cond) {
                if (enabled) *enabled = b.enabled;
                return b.kbrk[i];
            }
    }
    return 0;
}

// Gives the break's own number, and only for a break made of this one condition: kernel breaks
// {11, 12} are passed over even when 11 belongs to cond.
uint16_t dbBrkFindByEventNo(uint16_t cond) {
    for (HLST h = g_brks; h; h = hlstNext(h)) {
        const uint16_t number = uint16_t(hlstGetKey(h));
        const BrkCopy b = copyOf(number);
        if (b.kbrk[0] && !b.kbrk[1] && dbBrkGetEventNo(b.kbrk[0]) == cond) return number;
    }
    return 0;
}

int dbBrkCheckEvents(const evtBrkRec* rec, int* revalidated) {
    if (revalidated) *revalidated = 0;
    int result = 0;
    // There is no early exit on an invalid condition, or a revalidated one further on would go
    // unreported.
    for (int i = 0; i < EVT_BRK_MAX && rec->events[i]; ++i) {
        int again = 0;
        const uint8_t s = dbEvtCheckCond(rec->events[i], &again);
        if (again && revalidated) *revalidated = 1;
        if (s & EVT_S_INVALID) result = s & EVT_S_INVALID;
    }
    return result;
}

// Holds back enabled breaks that use a listed event and brings back those held earlier that no
// longer do. With conds {5}, an enabled break on 5 and 7 is disabled in the kernel and marked
// invalid; a later call listing neither 5 nor 7 enables it again. A break the user had disabled
// just gets its mark updated.
uint16_t dbBrkRevalidate(const uint16_t* conds, int nc, const uint16_t* links, int nl) {
    for (HLST h = g_brks; h; h = hlstNext(h)) {
        const uint16_t number = uint16_t(hlstGetKey(h));
        const BrkCopy b = copyOf(number);
        const bool hit = hits(b, conds, nc, links, nl);
        if (b.enabled == 1) {
            if (hit) {
                dbBrkDisable(number);
                // dbBrkDisable clears the field when it succeeds. The 1 is put back because the
                // branch below needs it to enable the break later.
                setEnabled(number, 1);
            } else if (dbEvtGetStatus(0, number, EVT_K_BREAK) & EVT_S_INVALID) {
                if (dbBrkEnable(number) != 0) setEnabled(number, 0);
            }
        }
        // Comes last, since the test above reads the mark left by the previous call.
        dbEvtSetInvalid(0, number, EVT_K_BREAK, hit ? EVT_S_INVALID : 0, EVT_NO_ADDR);
    }
    return 0;
}

HLST* dbBrkGetListHead() {
    return &g_brks;
}

// Enters kernel breaks that rec already names, without calling the kernel. The node starts
// disabled whatever rec->enabled says.
int dbBrkAddNode(const evtAddonRec* rec) {
    HLST h = 0;
    if (hlstGetOrAdd(&g_brks, sizeof(evtBrkNode), rec->number, &h) != 0) return EVT_E_NOMEMORY;
    BrkLock n(h);
    if (!n) return EVT_E_NOMEMORY;
    memset(n->kbrk, 0, sizeof n->kbrk);
    for (int i = 0; i < EVT_BRK_MAX && rec->kbrk[i]; ++i)
        n->kbrk[i] = rec->kbrk[i];
    n->end = 0;
    n->enabled = 0;
    return 0;
}

int dbBrkGetRecord(evtAddonRec* rec) {
    const BrkCopy b = copyOf(rec->number);
    if (!b.found) return 0;
    for (int i = 0; i < EVT_BRK_MAX; ++i) {
        rec->kbrk[i] = b.kbrk[i];
        if (!b.kbrk[i]) break;
    }
    rec->enabled = uint16_t(b.enabled);
    return 0;
}

int dbBrkIsIgnoreMode() {
    return g_ignoreMode;
}

// The enabled fields are left alone, so a call with 0 finds the same breaks to switch on again.
// Breaks marked invalid are passed over because dbBrkRevalidate holds them disabled. An error does
// not stop the run; the first one is returned.
int dbBrkSuspendAll(int suspend) {
    int first = 0;
    for (HLST h = g_brks; h; h = hlstNext(h)) {
        const uint16_t number = uint16_t(hlstGetKey(h));
        const BrkCopy b = copyOf(number);
        if (b.enabled != 1 || (dbEvtGetStatus(0, number, EVT_K_BREAK) & EVT_S_INVALID)) continue;
        for (int i = 0; i < EVT_BRK_MAX && b.kbrk[i]; ++i) {
            const int rc = suspend ? BrkDisableBrk(b.kbrk[i]) : BrkEnableBrk(b.kbrk[i]);
            if (rc && !first) first = rc;
        }
    }
    return first;
}

int dbBrkRunHook(int) {
    return 0;
}

// Writes at most 256 bytes, the ending 0 included, so out must be that large. The text of resource
// 365 is the format and has to take exactly one string.
int dbBrkFormatDetail(uint16_t number, char* out) {
    evtBrkRec rec{};
    rec.number = number;
    dbBrkGetEvents(&rec);
    char names[EVT_BRK_MAX * (EVT_NAME_MAX + 1) + 1];
    evdlgJoinNames(rec.events, names);
    char fmt[32] = "";
    resLoadString(365, fmt, sizeof fmt);
    snprintf(out, 256, fmt[0] ? fmt : "[B]%s", names);
    return 0;
}

void dbBrkFreeAll() {
    hlstFreeAll(&g_brks);
}

int dbBrkSetNodeEnabled(uint16_t number, uint32_t enabled) {
    BrkLock n(number ? hlstFind(g_brks, number) : g_brks);
    if (!n) return -1;
    n->enabled = enabled;
    return 0;
}

int dbBrkRemoveNode(uint16_t number) {
    return hlstRemove(&g_brks, number) == 0 ? 0 : -1;
}
