// The trace/snap list and the tracer switches.
#include "trc_events.h"

#include "evdlg_frame.h"
#include "evdlg_kinds.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"
#include "node_lock.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "session/adrtext.h"
#include "util/nodelist.h"

#include <extopt.h>
#include <mvxcore.h>
#include <prjkeys.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The function code BrkSetTrc gets for a role. The array is indexed by role, so its order must
// follow the role constants: index 8, qualify, gives 1 and index 9, delay trigger, gives 4.
constexpr uint16_t kFunc[TRC_ROLES] = {2, 3, 12, 13, 14, 15, 16, 17, 1, 4};

#pragma pack(push, 1)
// The hlst functions create the node by size and free it as plain memory, so the memory texts hang
// on a raw pointer that freeTexts must delete first.
struct trcEvtNode {
    uint32_t next;
    uint32_t key;
    // 1 for an event that counts as set, also while revalidation has switched its kernel entries
    // off.
    int32_t set;
    // Kernel trace numbers by role and position, not event numbers; 0 marks an empty place.
    uint16_t k[TRC_ROLES][TRC_LIST_MAX + 1];
    uint16_t snaps[TRC_SNAP_LISTS];
    std::vector<trcSnapMem>* mem; // a snap's memory texts, owned
};
#pragma pack(pop)

HLST g_list = 0;
// 0, 1 or 2, as trcStoreDelayPos enforces; with 2 trcDelayOf gives a delay of 0.
int g_delayPos = 2;

using Lock = NodeLock<trcEvtNode>;

// A copy of a node's kernel numbers.
struct Copy {
    bool found = false;
    int32_t set = 0;
    uint16_t k[TRC_ROLES][TRC_LIST_MAX + 1] = {};
    uint16_t snaps[TRC_SNAP_LISTS] = {};
    bool snap() const { return snaps[0] || snaps[1] || snaps[2]; }
};

// The node is locked just long enough to copy it, so callers can make kernel calls or change the
// list without holding a lock. An unknown number gives a copy with found false and zeros.
Copy copyOf(uint16_t number) {
    Copy c;
    Lock n(hlstFind(g_list, number));
    if (!n) return c;
    c.found = true;
    c.set = n->set;
    memcpy(c.k, n->k, sizeof c.k);
    memcpy(c.snaps, n->snaps, sizeof c.snaps);
    return c;
}

void setFlag(uint16_t number, int32_t set) {
    Lock n(hlstFind(g_list, number));
    if (n) n->set = set;
}

void freeTexts(HLST h) {
    Lock n(h);
    if (!n) return;
    delete n->mem;
    n->mem = nullptr;
}

void removeNode(uint16_t number) {
    // The texts go before the node, because the pointer to them is lost once hlstRemove has freed
    // it.
    freeTexts(hlstFind(g_list, number));
    hlstRemove(&g_list, number);
}

void toMainFrame(UINT msg, WPARAM wp, LPARAM lp) {
    if (HWND main = appMainWnd()) ::SendMessageA(main, msg, wp, lp);
}

// Every kernel trace entry of C in position order, then the snap slots:
// VISIT(number, role) with role -1 for a snap; stops when it answers true.
template <class F> bool walk(const Copy& c, F visit) {
    // Goes through position 0 of the roles, then position 1 and so on, the order in which
    // dbTrcEvtSet made the entries. Empty places are skipped and do not end the walk.
    for (int i = 0; i < TRC_LIST_MAX; ++i)
        for (int r = 0; r < TRC_ROLES; ++r)
            if (c.k[r][i] && visit(c.k[r][i], r)) return true;
    for (uint16_t s : c.snaps)
        if (s && visit(uint16_t(s & 0x7FFF), -1)) return true;
    return false;
}

// The set trace events (snaps skipped).
std::vector<Copy> setTraces() {
    std::vector<Copy> out;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        Copy c = copyOf(uint16_t(hlstGetKey(h)));
        if (c.found && c.set == 1 && !c.snap()) out.push_back(c);
    }
    return out;
}

bool anyDelay(const Copy& c) {
    return c.k[TRC_R_DELAY][0] != 0;
}
bool anyOther(const Copy& c) {
    for (int r = 0; r < TRC_R_DELAY; ++r)
        if (c.k[r][0]) return true;
    return false;
}

// The delay-trigger entries of every set trace event switched on or off;
// the first error.
int switchDelays(bool on, bool stopAtError) {
    int first = 0;
    // A list ends at its first 0 here. The first error is the one returned, even when the loop
    // goes on after it.
    for (const Copy& c : setTraces())
        for (int i = 0; i < TRC_LIST_MAX && c.k[TRC_R_DELAY][i]; ++i) {
            const uint16_t n = c.k[TRC_R_DELAY][i];
            const int rc = on ? BrkEnableTrc(n) : BrkDisableTrc(n);
            if (rc && !first) first = rc;
            if (rc && stopAtError) return first;
        }
    return first;
}

uint16_t op(uint16_t number, int what) {
    return uint16_t(dbTrcEvtChange(number, what));
}
uint16_t delOp(uint16_t n) {
    return op(n, TRC_OP_DELETE);
}
uint16_t enableOp(uint16_t n) {
    return op(n, TRC_OP_ENABLE);
}
uint16_t disableOp(uint16_t n) {
    return op(n, TRC_OP_DISABLE);
}
int isSetOp(uint16_t n) {
    return dbTrcEvtIsSet(n);
}
int usesOp(uint16_t cond, int onlySet) {
    return dbTrcEvtFindByEvent(cond, onlySet) != 0;
}
uint32_t usageOp(uint16_t cond, uint16_t) {
    // The low half holds the kind of the first event found that uses the condition, the high half
    // the kind of the first set one. A single trace user, kind 8, gives 0x00000008 while it is not
    // set and 0x00080008 when it is.
    uint32_t bits = 0;
    for (int onlySet = 0; onlySet < 2; ++onlySet) {
        const uint32_t k = dbTrcEvtFindByEvent(cond, onlySet) >> 16;
        bits |= onlySet ? k << 16 : k;
    }
    return bits;
}
uint16_t revalidateOp(const uint16_t* conds, int nc, const uint16_t* links, int nl, int check) {
    return uint16_t(dbTrcEvtRevalidate(conds, nc, links, nl, check));
}

bool among(uint16_t ev, const uint16_t* set, int n) {
    for (int i = 0; i < n; ++i)
        if (set[i] == ev) return true;
    return false;
}

bool evaluates(const std::string& text) {
    return evtParseAddr(text.c_str()) != EVT_NO_ADDR;
}

} // namespace

const evtKindOps kTrcKindOps = {delOp, enableOp, disableOp, isSetOp, usesOp, usageOp, revalidateOp};
// The trace operations above search the shared list for both kinds, so the last three entries are
// null here.
const evtKindOps kSnpKindOps = {delOp, enableOp, disableOp, isSetOp, nullptr, nullptr, nullptr};

uint16_t trcRoleFunc(int role) {
    return role >= 0 && role < TRC_ROLES ? kFunc[role] : 0;
}

// ---- Setting ----

int dbTrcEvtSet(evtTrcRec* rec) {
    // Makes the kernel traces first, then the snaps, and keeps their numbers in local arrays until
    // a node can take them. The number of the last entry made becomes the event's number and the
    // node's key.
    uint16_t k[TRC_ROLES][TRC_LIST_MAX + 1] = {};
    uint16_t snaps[TRC_SNAP_LISTS] = {};
    uint16_t last = 0;
    int err = 0;
    for (int i = 0; i < TRC_LIST_MAX && !err; ++i)
        for (int r = 0; r < TRC_ROLES; ++r) {
            if (!rec->lists[r][i]) continue;
            BrkTrc t{0, kFunc[r], rec->lists[r][i], nullptr};
            if ((err = BrkSetTrc(&t)) != 0) break;
            k[r][i] = t.trc_no;
            // A new entry starts switched off; dbTrcEvtChange switches it on when the event is
            // enabled.
            BrkDisableTrc(t.trc_no);
            last = t.trc_no;
        }
    std::unique_ptr<BrkSnap> snap;
    int slot = 0;
    for (int l = 0; l < TRC_SNAP_LISTS && !err; ++l) {
        if (!rec->snapLists[l][0]) continue;
        // One structure serves the snap lists, as they share the memory, register and SFR entries;
        // after the first list just snap_no and events change.
        if (!snap) {
            snap.reset(new (std::nothrow) BrkSnap);
            if (!snap) {
                err = EVT_E_NOMEMORY;
                break;
            }
            memset(snap.get(), 0, sizeof *snap);
            for (int j = 0; j < TRC_SNAP_ENTRIES && !rec->mem[j].start.empty(); ++j) {
                const trcSnapMem& m = rec->mem[j];
                const std::string& end = m.end.empty() ? m.start : m.end;
                snprintf(snap->areas[j].start, sizeof snap->areas[j].start, "%s", m.start.c_str());
                snprintf(snap->areas[j].end, sizeof snap->areas[j].end, "%s", end.c_str());
                snap->areas[j].width = m.size;
            }
            for (int j = 0; j < TRC_SNAP_ENTRIES; ++j) {
                memcpy(snap->regs[j].name, rec->regs[j].name, sizeof snap->regs[j].name);
                snap->regs[j].name[TRC_NAME_MAX] = 0;
                snap->regs[j].bank = rec->regs[j].bank;
                if (!rec->regs[j].name[0]) break;
            }
            for (int j = 0; j < TRC_SNAP_ENTRIES; ++j) {
                memcpy(snap->sfrs[j], rec->sfrs[j], sizeof snap->sfrs[j]);
                snap->sfrs[j][TRC_NAME_MAX] = 0;
                if (!rec->sfrs[j][0]) break;
            }
        }
        uint16_t events[TRC_LIST_MAX + 1] = {};
        memcpy(events, rec->snapLists[l], sizeof(uint16_t) * TRC_LIST_MAX);
        snap->snap_no = 0;
        snap->events = events;
        if ((err = BrkSetSnap(snap.get())) != 0) break;
        snaps[slot++] = snap->snap_no;
        BrkDisableSnap(snap->snap_no);
        // Bit 15 in the key tells snap events from trace events: snap_no 3 gives 0x8003. The slots
        // keep the number as the kernel gave it.
        last = uint16_t(snap->snap_no | 0x8000);
    }
    // Nothing was made, so there is nothing to undo: either the first attempt failed or the record
    // held no condition.
    if (!last) return err ? err : TRC_E_NOCOND;
    HLST h = 0;
    // Without a node dbTrcEvtDelete could not find the kernel entries, so they are deleted here
    // one by one from the local arrays.
    if (hlstGetOrAdd(&g_list, sizeof(trcEvtNode), last, &h) != 0) {
        for (int i = 0; i < TRC_LIST_MAX; ++i)
            for (int r = 0; r < TRC_ROLES; ++r)
                if (k[r][i]) BrkDelTrc(k[r][i]);
        for (uint16_t s : snaps)
            if (s) BrkDelSnap(s);
        return EVT_E_NOMEMORY;
    }
    {
        Lock n(h);
        if (n) {
            memcpy(n->k, k, sizeof k);
            memcpy(n->snaps, snaps, sizeof snaps);
            n->set = 0;
            // The key can already be in the list, in which case the texts of the former content
            // are released before new ones are stored.
            delete n->mem;
            n->mem = nullptr;
            if (slot) {
                n->mem = new (std::nothrow) std::vector<trcSnapMem>;
                if (n->mem)
                    for (int j = 0; j < TRC_SNAP_ENTRIES && !rec->mem[j].start.empty(); ++j)
                        n->mem->push_back(rec->mem[j]);
            }
        }
    }
    rec->number = last;
    // An error part way still gets a node, so that dbTrcEvtDelete can remove the entries made up
    // to then.
    if (err) {
        dbTrcEvtDelete(last);
        return err;
    }
    return 0;
}

int dbTrcEvtAdd(evtTrcRec* rec, const char* name, uint16_t kind) {
    int recheck = 0;
    // Checked while rec->number still holds the number it came with, because bit 15 of it selects
    // the check of the snap addresses; it is cleared after that.
    const int invalid = dbTrcEvtCheckConds(rec, &recheck);
    rec->number = 0;
    if (const int rc = dbTrcEvtSet(rec)) return rc;
    // A refusal by the event list takes the kernel entries back too, so no trace node stays
    // without an event entry.
    if (const int rc = dbEvtAdd(dbEvtListHead(), name, rec->number, kind)) {
        dbEvtDelete(rec->number, kind, 0);
        dbTrcEvtDelete(rec->number);
        return rc;
    }
    if (invalid & EVT_S_INVALID)
        dbEvtSetInvalid(0, rec->number, kind, uint8_t(invalid), EVT_NO_ADDR);
    if (recheck) dbEvtCheckValidity(0);
    return 0;
}

int dbTrcEvtToRecord(evtTrcRec* rec) {
    const Copy c = copyOf(rec->number);
    // An unknown number leaves the record as it was and still returns 0, so callers that need an
    // empty record must clear it first.
    if (!c.found) return 0;
    const uint16_t number = rec->number;
    *rec = evtTrcRec{};
    rec->number = number;
    // Nodes hold kernel trace numbers; the record gets the event numbers behind them, asked from
    // the kernel one by one.
    for (int r = 0; r < TRC_ROLES; ++r)
        for (int i = 0; i < TRC_LIST_MAX; ++i)
            rec->lists[r][i] = dbTrcEvtCondEvent(c.k[r][i]);
    int first = 0;
    bool entries = false;
    for (int l = 0; l < TRC_SNAP_LISTS; ++l) {
        if (!c.snaps[l]) continue;
        std::unique_ptr<BrkSnap> s(new (std::nothrow) BrkSnap);
        if (!s) return EVT_E_NOMEMORY;
        memset(s.get(), 0, sizeof *s);
        uint16_t events[256] = {};
        s->snap_no = uint16_t(c.snaps[l] & 0x7FFF);
        s->events = events;
        // A snap that can't be read is skipped; the others are still filled in and the first error
        // is returned at the end.
        if (const int rc = BrkGetSnap(1, s.get())) {
            if (!first) first = rc;
            continue;
        }
        for (int i = 0; i < TRC_LIST_MAX && events[i]; ++i)
            rec->snapLists[l][i] = events[i];
        // The entries were set alike for the event's snaps, so the first one read supplies them
        // and the later ones add just their events.
        if (entries) continue;
        entries = true;
        for (int j = 0; j < TRC_SNAP_ENTRIES; ++j) {
            memcpy(rec->regs[j].name, s->regs[j].name, sizeof rec->regs[j].name);
            rec->regs[j].bank = s->regs[j].bank;
            memcpy(rec->sfrs[j], s->sfrs[j], sizeof rec->sfrs[j]);
            rec->mem[j].size = s->areas[j].width;
        }
        // The texts kept in the node are preferred to the ones the kernel returns, which serve
        // when the node has none.
        Lock n(hlstFind(g_list, number));
        if (n && n->mem) {
            for (size_t j = 0; j < n->mem->size() && j < TRC_SNAP_ENTRIES; ++j) {
                rec->mem[j].start = (*n->mem)[j].start;
                rec->mem[j].end = (*n->mem)[j].end;
            }
        } else {
            for (int j = 0; j < TRC_SNAP_ENTRIES && s->areas[j].start[0]; ++j) {
                rec->mem[j].start = s->areas[j].start;
                rec->mem[j].end = s->areas[j].end;
            }
        }
    }
    return first;
}

int dbTrcEvtIsSet(uint16_t number) {
    const Copy c = copyOf(number);
    return c.found ? c.set : 0;
}

// ---- Switching ----

int dbTrcEvtChange(uint16_t number, int what) {
    // Works on a copy, so the numbers stay usable whatever happens to the node. Delete and disable
    // go on after an error and report the first one; enable stops at the first refusal and is
    // rolled back.
    const Copy c = copyOf(number);
    if (!c.found) return 0;
    const bool cond = guiGetCondTrace() == 1;
    int first = 0;
    uint16_t refused = 0;
    walk(c, [&](uint16_t n, int role) {
        int rc = 0;
        if (what == TRC_OP_DELETE) {
            rc = role < 0 ? BrkDelSnap(n) : BrkDelTrc(n);
        } else if (what == TRC_OP_DISABLE) {
            rc = role < 0 ? BrkDisableSnap(n) : BrkDisableTrc(n);
        } else if (role != TRC_R_DELAY || cond) {
            // Delay-trigger entries are left off while conditional trace is off; trcApplyMode
            // switches them on when the mode changes.
            rc = role < 0 ? BrkEnableSnap(n) : BrkEnableTrc(n);
            if (rc) {
                first = rc;
                refused = n;
                return true;
            }
        }
        if (rc && !first) first = rc;
        return false;
    });
    const uint16_t kind = c.snap() ? EVT_K_SNAP : EVT_K_TRACE;
    const LPARAM lp = LPARAM(uint32_t(number) | uint32_t(kind) << 16);
    if (what == TRC_OP_ENABLE && refused) {
        // Rolled back in the same order up to the refused entry.
        walk(c, [&](uint16_t n, int role) {
            if (n == refused) return true;
            // Entries the enabling pass skipped are skipped here as well.
            if (role == TRC_R_DELAY && !cond) return false;
            role < 0 ? BrkDisableSnap(n) : BrkDisableTrc(n);
            return false;
        });
        setFlag(number, 0);
        toMainFrame(WM_FR_ADDONNOTIFY, 7, lp);
        return first;
    }
    // After a failed delete or disable the flag and the node stay, so the numbers are still known
    // for another attempt.
    if (first) return first;
    // The flag must be right before trcApplyMode runs, because that goes by the set flags in the
    // list. A delete clears it as well, so the event no longer counts.
    setFlag(number, what == TRC_OP_ENABLE ? 1 : 0);
    int rc = 0;
    if (!c.snap()) {
        const int mode = trcApplyMode(guiGetCondTrace());
        if (what == TRC_OP_ENABLE) rc = mode;
    }
    if (what == TRC_OP_DELETE) {
        // The node goes last, after its kernel entries. A delete sends no notice to the main
        // frame.
        removeNode(number);
        return 0;
    }
    // The notice is 6 for an enable that fully worked and 7 otherwise. LP carries the event number
    // in the low word and the kind in the high one.
    toMainFrame(WM_FR_ADDONNOTIFY, what == TRC_OP_ENABLE && rc == 0 ? 6 : 7, lp);
    return rc;
}

int dbTrcEvtEnable(uint16_t number) {
    return dbTrcEvtChange(number, TRC_OP_ENABLE);
}
int dbTrcEvtDisable(uint16_t number) {
    return dbTrcEvtChange(number, TRC_OP_DISABLE);
}
int dbTrcEvtDelete(uint16_t number) {
    return dbTrcEvtChange(number, TRC_OP_DELETE);
}

// ---- Lookups ----

uint16_t dbTrcEvtCondEvent(uint16_t kernelTrace) {
    if (!kernelTrace) return 0;
    uint16_t list[256] = {};
    BrkTrc t{kernelTrace, 0, 0, list};
    return BrkGetTrc(1, &t) == 0 ? t.evn : 0;
}

int dbTrcEvtGetSnapEvents(uint16_t snap, uint16_t* out) {
    // OUT needs room for TRC_LIST_MAX + 1 numbers. It is cleared first, so it ends with a 0 even
    // after an error, which the callers that ignore the result rely on.
    memset(out, 0, sizeof(uint16_t) * (TRC_LIST_MAX + 1));
    snap &= 0x7FFF;
    if (!snap) return 0;
    std::unique_ptr<BrkSnap> s(new (std::nothrow) BrkSnap);
    if (!s) return EVT_E_NOMEMORY;
    memset(s.get(), 0, sizeof *s);
    uint16_t events[256] = {};
    s->snap_no = snap;
    s->events = events;
    const int rc = BrkGetSnap(1, s.get());
    for (int i = 0; !rc && i < TRC_LIST_MAX && events[i]; ++i)
        out[i] = events[i];
    return rc;
}

uint32_t dbTrcEvtFindByEvent(uint16_t event, int onlySet) {
    // The answer holds the kind in the high half and the kernel number of the matching entry in
    // the low one, not the number of the trace event: kernel entry 5 of a trace gives 0x00080005.
    // 0 means that no event was found.
    for (HLST h = g_list; h; h = hlstNext(h)) {
        const Copy c = copyOf(uint16_t(hlstGetKey(h)));
        if (onlySet && c.set != 1) continue;
        uint32_t found = 0;
        walk(c, [&](uint16_t n, int role) {
            if (role >= 0) {
                if (dbTrcEvtCondEvent(n) == event) found = n | uint32_t(EVT_K_TRACE) << 16;
            } else {
                uint16_t ev[TRC_LIST_MAX + 1];
                dbTrcEvtGetSnapEvents(n, ev);
                for (int i = 0; ev[i]; ++i)
                    if (ev[i] == event) found = n | uint32_t(EVT_K_SNAP) << 16;
            }
            return found != 0;
        });
        if (found) return found;
    }
    return 0;
}

int dbTrcEvtRevalidate(const uint16_t* conds, int nc, const uint16_t* links, int nl,
                       int recheckNames) {
    int result = 0;
    for (HLST h = g_list; h; h = hlstNext(h)) {
        const uint16_t number = uint16_t(hlstGetKey(h));
        const Copy c = copyOf(number);
        const uint16_t kind = c.snap() ? EVT_K_SNAP : EVT_K_TRACE;
        bool invalid = false;
        if (c.snap() && recheckNames) {
            std::vector<std::string> texts;
            {
                Lock n(h);
                if (n && n->mem)
                    for (const trcSnapMem& m : *n->mem) {
                        texts.push_back(m.start);
                        if (!m.end.empty()) texts.push_back(m.end);
                    }
            }
            for (const std::string& t : texts)
                if (!evaluates(t)) invalid = true;
            // Only an address text that doesn't evaluate makes the result 1; an event that uses
            // one of the given conditions or links is marked without changing the result.
            if (invalid) result = 1;
        }
        if (!invalid)
            invalid = walk(c, [&](uint16_t n, int role) {
                if (role >= 0) {
                    const uint16_t ev = dbTrcEvtCondEvent(n);
                    return among(ev, conds, nc) || among(ev, links, nl);
                }
                uint16_t ev[TRC_LIST_MAX + 1];
                dbTrcEvtGetSnapEvents(n, ev);
                for (int i = 0; ev[i]; ++i)
                    if (among(ev[i], conds, nc) || among(ev[i], links, nl)) return true;
                return false;
            });
        if (c.set == 1) {
            if (invalid) {
                dbTrcEvtDisable(number);
                // dbTrcEvtDisable has cleared the flag; putting it back to 1 remembers that the
                // event was set, so that a later revalidation finds it and enables it again.
                setFlag(number, 1);
            } else if (dbEvtGetStatus(0, number, kind) & EVT_S_INVALID) {
                // An event marked invalid earlier and valid now is switched on again; if that
                // fails, it stops counting as set.
                if (dbTrcEvtEnable(number) != 0) setFlag(number, 0);
            }
        }
        dbEvtSetInvalid(0, number, kind, invalid ? EVT_S_INVALID : 0, EVT_NO_ADDR);
    }
    return result;
}

int dbTrcEvtCheckConds(const evtTrcRec* rec, int* needRecheck) {
    if (needRecheck) *needRecheck = 0;
    int result = 0;
    if (rec->number & 0x8000) {
        bool bad = false;
        for (int j = 0; j < TRC_SNAP_ENTRIES && !rec->mem[j].start.empty(); ++j)
            if (!evaluates(rec->mem[j].start) ||
                (!rec->mem[j].end.empty() && !evaluates(rec->mem[j].end)))
                bad = true;
        if (bad) result = EVT_S_INVALID;
        const bool was = dbEvtGetStatus(0, rec->number, EVT_K_SNAP) & EVT_S_INVALID;
        // A recheck is asked for when the outcome differs from the mark in the event list, in
        // either direction.
        if (bad != was && needRecheck) *needRecheck = 1;
    }
    auto check = [&](const uint16_t* list) {
        for (int i = 0; i < TRC_LIST_MAX && list[i]; ++i) {
            int again = 0;
            if (dbEvtCheckCond(list[i], &again) & EVT_S_INVALID) result = EVT_S_INVALID;
            if (again && needRecheck) *needRecheck = 1;
        }
    };
    for (int r : {TRC_R_S1_START, TRC_R_S1_END, TRC_R_QUALIFY, TRC_R_DELAY})
        check(rec->lists[r]);
    check(rec->snapLists[0]);
    for (int r :
         {TRC_R_S2_START, TRC_R_S3_START, TRC_R_S4_START, TRC_R_S2_END, TRC_R_S3_END, TRC_R_S4_END})
        check(rec->lists[r]);
    return result;
}

int dbTrcEvtFormatDetail(uint16_t number, char* out) {
    // OUT must have room for 4096 bytes. It is emptied first, so a return of -1 still leaves a
    // valid empty text.
    out[0] = 0;
    if (!copyOf(number).found) return -1;
    evtTrcRec* rec = new (std::nothrow) evtTrcRec;
    if (!rec) return -1;
    rec->number = number;
    dbTrcEvtToRecord(rec);
    char tmpl[160] = "";
    resLoadString(366, tmpl, sizeof tmpl);
    // Template items: 1 [T], then 3 + 2s and 4 + 2s the sections, 11 [Q].
    static const struct {
        int role, item;
    } kOrder[] = {{TRC_R_DELAY, 1},   {TRC_R_S1_START, 3}, {TRC_R_S1_END, 4}, {TRC_R_S2_START, 5},
                  {TRC_R_S2_END, 6},  {TRC_R_S3_START, 7}, {TRC_R_S3_END, 8}, {TRC_R_S4_START, 9},
                  {TRC_R_S4_END, 10}, {TRC_R_QUALIFY, 11}};
    std::string text;
    // The table fixes the order of the text, delay trigger first and qualify last, which isn't the
    // role order. Empty lists print nothing.
    for (const auto& o : kOrder) {
        if (!rec->lists[o.role][0]) continue;
        char piece[32] = "", names[TRC_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "";
        utlGetListItem(o.item, tmpl, piece, sizeof piece);
        evdlgJoinNames(rec->lists[o.role], names);
        char part[sizeof names + 40];
        snprintf(part, sizeof part, piece, names);
        // A part that would not fit is left out whole, and the rest with it, so the final copy
        // does not cut a name in the middle.
        if (text.size() + strlen(part) > 4095) break;
        text += part;
    }
    delete rec;
    snprintf(out, 4096, "%s", text.c_str());
    return 0;
}

// ---- Add-ons ----

HLST* dbTrcEvtGetListHead() {
    return &g_list;
}

namespace {
// The add-on record's lists in the roles' terms.
constexpr int kAddonRole[9] = {TRC_R_S1_START, TRC_R_S1_END,   TRC_R_QUALIFY,
                               TRC_R_S2_START, TRC_R_S2_END,   TRC_R_S3_START,
                               TRC_R_S3_END,   TRC_R_S4_START, TRC_R_S4_END};
} // namespace

int dbTrcEvtAddNode(trcAddonRec* rec) {
    // Records kernel traces that exist already: they are switched off and noted in the node, none
    // is created here. The nine lists contain no delay trigger, so that role stays empty.
    uint16_t k[TRC_ROLES][TRC_LIST_MAX + 1] = {};
    uint16_t last = 0;
    if (rec->kind == EVT_K_TRACE) {
        for (int l = 0; l < 9; ++l)
            for (int i = 0; i < TRC_LIST_MAX; ++i)
                k[kAddonRole[l]][i] = rec->lists[l][i];
        for (int i = 0; i < TRC_LIST_MAX; ++i)
            for (int l = 0; l < 9; ++l)
                if (rec->lists[l][i]) {
                    BrkDisableTrc(rec->lists[l][i]);
                    last = rec->lists[l][i];
                }
    }
    HLST h = 0;
    if (hlstGetOrAdd(&g_list, sizeof(trcEvtNode), last, &h) != 0) return EVT_E_NOMEMORY;
    Lock n(h);
    if (!n) return EVT_E_NOMEMORY;
    memcpy(n->k, k, sizeof k);
    memset(n->snaps, 0, sizeof n->snaps);
    n->set = 0;
    n->mem = nullptr;
    rec->number = last;
    return 0;
}

int dbTrcEvtGetRecord(trcAddonRec* rec) {
    if (rec->kind != EVT_K_TRACE && rec->kind != EVT_K_SNAP) return -1;
    const Copy c = copyOf(rec->number);
    if (!c.found) return 0;
    memset(rec->lists, 0, sizeof rec->lists);
    // For a snap, list 0 carries its snap numbers; for a trace, the lists hold kernel trace
    // numbers, not event numbers.
    if (rec->kind == EVT_K_SNAP) {
        for (int s = 0; s < TRC_SNAP_LISTS; ++s)
            rec->lists[0][s] = c.snaps[s];
    } else {
        for (int l = 0; l < 9; ++l)
            memcpy(rec->lists[l], c.k[kAddonRole[l]], sizeof rec->lists[l]);
    }
    rec->set = uint16_t(c.set);
    return 0;
}

int dbTrcEvtSetNodeEnabled(uint16_t number, int32_t set) {
    // Number 0 picks the first node of the list. Just the flag changes; the kernel isn't told.
    Lock n(number ? hlstFind(g_list, number) : g_list);
    if (!n) return -1;
    n->set = set;
    return 0;
}

int dbTrcEvtRemoveNode(uint16_t number) {
    if (!hlstFind(g_list, number)) return -1;
    // Removes the record alone; the kernel entries stay.
    removeNode(number);
    return 0;
}

void dbTrcEvtFreeAll() {
    // The texts are freed node by node first, as hlstFreeAll releases just the nodes.
    for (HLST h = g_list; h; h = hlstNext(h))
        freeTexts(h);
    hlstFreeAll(&g_list);
}

// ---- The tracer switches ----

int trcApplyMode(int mode) {
    // Mode 0 switches the delay triggers off and then calls BrkAllTrc with 0; an error in the
    // first step skips the second.
    if (mode == 0) {
        if (const int rc = switchDelays(false, true)) return rc;
        uint16_t word = 0;
        return BrkAllTrc(0, &word);
    }
    if (const int rc = switchDelays(true, true)) {
        // Takes back the triggers already switched on; the error returned is the one from
        // switching on.
        switchDelays(false, true);
        return rc;
    }
    bool delay = false, other = false;
    for (const Copy& c : setTraces()) {
        delay = delay || anyDelay(c);
        other = other || anyOther(c);
    }
    // The word is 0 just when the set traces hold delay triggers and no other condition; a
    // mixture, or no set trace at all, gives 5.
    uint16_t word = delay && !other ? 0 : 5;
    return BrkAllTrc(0, &word);
}

int trcSetMode(int mode) {
    if (mode != 0 && mode != 1) return 0;
    return trcApplyMode(mode);
}

int dbTrcEvtSetMode(int mode) {
    int16_t fullstop = int16_t(mode);
    return BrkTraceMode(0, nullptr, nullptr, nullptr, &fullstop, nullptr);
}

int trcSetMeasure(int off) {
    // The two calls take the flag in opposite senses: with OFF nonzero ExcTrc gets 1 and ExcTrcSW
    // gets 0. The run state bits decide which one is used. Code 783 from the second counts as
    // success.
    if (runGetStateBits() & 3) return ExcTrc(int16_t(off ? 1 : 0));
    const int rc = ExcTrcSW(uint16_t(off ? 0 : 1));
    return rc == 783 ? 0 : rc;
}

uint32_t trcDelayOf(uint32_t frames, int pos) {
    // With 32768 frames, position 0 gives 32767, position 1 gives 16383 and other positions give
    // 0.
    if (pos == 0) return frames - 1;
    if (pos == 1) return frames / 2 - 1;
    return 0;
}

int trcSetDelayPos(int pos) {
    // Sends the delay to the kernel without storing the position; trcStoreDelayPos stores it
    // without sending, so a full change needs both.
    uint32_t frames = 0;
    optGetTraceRange(&frames, nullptr);
    uint32_t delay = trcDelayOf(frames, pos);
    return BrkTrcDelay(0, &delay);
}

int trcGetDelayPos() {
    return g_delayPos;
}

void trcStoreDelayPos(int pos) {
    g_delayPos = pos >= 0 && pos <= 2 ? pos : 2;
    prjSetTraceDelayCount(uint32_t(g_delayPos));
}

void trcOnSessionStart() {
    if (!dbEvtCanTrace()) return;
    // The stored switch is set to 0 only when the mode was accepted, so the two agree.
    if (trcSetMode(0) == 0) guiSetCondTrace(0);
    trcSetMeasure(guiGetTraceOn());
}

// ---- "Trace" section ----

namespace {

enum : int {
    S_TRACE = 3950,
    T_NAME = 3951,
    T_FULLMODE = 3952,
    T_DELAYTRIG = 3953,
    T_ALLTRACE = 3954,
    T_DELAYCOUNT = 3955,
    T_SET = 3956,
    T_QUALIFY = 3957,
    T_SECTION = 3960, // 3960 + 2s start, 3961 + 2s end of section s + 1
};

int keyOf(int role) {
    if (role == TRC_R_QUALIFY) return T_QUALIFY;
    if (role == TRC_R_DELAY) return T_DELAYTRIG;
    // Sections take consecutive keys: role 0 gives 3960, the start of section 1, and role 3 gives
    // 3963, the end of section 2.
    return T_SECTION + role;
}

std::string sectionName() {
    char text[64] = "";
    resLoadString(S_TRACE, text, sizeof text);
    return text;
}

enum : uint16_t { TRC_PLACEMENT = 14 };

HWND trcDlgOpenHwnd() {
    return evdlgGetOpenHwnd(EVT_K_TRACE);
}

// The dialog opened, moved or closed after a load, by the kind table.
void trcDlgAfterLoad(int16_t showState) {
    const evdlgKindOps* ops = evdlgGetKindOps(EVT_K_TRACE);
    const HWND dlg = trcDlgOpenHwnd();
    // State 3 stands for a closed dialog, as dbTrcEvtSaveProject writes it; another state moves
    // the open dialog or opens one.
    if (showState != 3) {
        if (dlg)
            guiRestoreViewPos(dlg, TRC_PLACEMENT);
        else if (ops && ops->open)
            ops->open();
    } else if (dlg) {
        SendMessageA(dlg, WM_CLOSE, 0, 0);
    }
}

} // namespace

int dbTrcEvtSaveProject(prjKeyCtx* ctx) {
    WritePrivateProfileStringA(sectionName().c_str(), nullptr, nullptr, ctx->path);
    prjSetTraceDelayCount(uint32_t(g_delayPos));
    prjWndPlacement p{};
    int16_t state = 3;
    guiGetDlgRect(TRC_PLACEMENT, &p.rect, &state);
    const HWND dlg = trcDlgOpenHwnd();
    p.showState = int16_t(dlg ? guiGetShowState(dlg) : 3);
    if (dlg && p.showState == 0) GetWindowRect(dlg, &p.rect);
    int rc = prjWriteWndPlacement(ctx, S_TRACE, &p);
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    trcDlgGetSettings(&last, &pane, &detail, &sort);
    if (!rc) rc = evdlgSaveKeys(ctx, EVT_K_TRACE, last, pane, detail, sort);
    int n = 0;
    evtTrcRec* rec = new (std::nothrow) evtTrcRec;
    if (!rec) return EVT_E_NOMEMORY;
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        if (kind != EVT_K_TRACE) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        *rec = evtTrcRec{};
        rec->number = number;
        dbTrcEvtToRecord(rec);
        char names[TRC_LIST_MAX * (EVT_NAME_MAX + 1) + 1] = "";
        auto list = [&](int role) {
            names[0] = 0;
            dbEvtJoinNamesBlank(names, rec->lists[role]);
            return prjWriteIndexed(ctx, n, keyOf(role), names);
        };
        rc = prjWriteIndexed(ctx, n, T_NAME, name);
        if (!rc) rc = prjWriteHex16Idx(ctx, n, T_FULLMODE, rec->fullMode);
        if (!rc) rc = list(TRC_R_DELAY);
        if (!rc) rc = prjWriteIndexed(ctx, n, T_DELAYCOUNT, "");
        for (int r = TRC_R_S1_START; r <= TRC_R_QUALIFY && !rc; ++r)
            rc = list(r);
        if (!rc) rc = prjWriteOnOffIdx(ctx, n, T_SET, dbTrcEvtIsSet(number) == 1);
        ++n;
    }
    delete rec;
    if (!rc) rc = prjWriteIndexed(ctx, 0, T_DELAYCOUNT, "");
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbTrcEvtLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    if (const int rc = prjReadWndPlacement(ctx, S_TRACE, &p)) return rc;
    guiSetDlgRect(TRC_PLACEMENT, &p.rect);
    guiSetDlgShowState(TRC_PLACEMENT, p.showState);
    char text[PRJ_TEXT_MAX] = "";
    if (prjReadIndexed(ctx, 0, T_DELAYCOUNT, text) == 0 && text[0]) {
        trcStoreDelayPos(atoi(text));
        if (guiIsFeatureOn(2)) trcSetDelayPos(g_delayPos);
    }
    int count = 0;
    prjReadCount(ctx, &count);
    evtTrcRec* rec = new (std::nothrow) evtTrcRec;
    if (!rec) return EVT_E_NOMEMORY;
    for (int i = 0; i < count; ++i) {
        *rec = evtTrcRec{};
        char name[PRJ_TEXT_MAX] = "", set[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, T_NAME, name);
        name[EVT_NAME_MAX] = 0;
        auto names = [&](int tmpl, uint16_t* out) {
            char t[PRJ_TEXT_MAX] = "";
            prjReadIndexed(ctx, i, tmpl, t);
            uint16_t numbers[TRC_LIST_MAX + 1] = {};
            dbEvtParseNames(t, numbers);
            // The names found overwrite the list from its start.
            for (int k = 0; k < TRC_LIST_MAX && numbers[k]; ++k)
                out[k] = numbers[k];
        };
        names(T_DELAYTRIG, rec->lists[TRC_R_DELAY]);
        names(T_ALLTRACE, rec->lists[TRC_R_DELAY]);
        for (int r = TRC_R_S1_START; r <= TRC_R_QUALIFY; ++r)
            names(keyOf(r), rec->lists[r]);
        prjReadIndexed(ctx, i, T_SET, set);
        // A text other than an empty one or OFF enables the event. An event that can't be added is
        // passed over, and the load goes on.
        if (dbTrcEvtAdd(rec, name, EVT_K_TRACE) == 0 && set[0] && strcmp(set, "OFF") != 0)
            dbTrcEvtEnable(rec->number);
    }
    delete rec;
    trcDlgAfterLoad(p.showState);
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
    trcDlgSetSettings(last, pane, detail, sort);
    // Refreshed last, when events and settings are both loaded, and only if the dialog is open by
    // now.
    if (const evdlgKindOps* ops = evdlgGetKindOps(EVT_K_TRACE);
        ops && ops->refresh && trcDlgOpenHwnd())
        ops->refresh(1, 0);
    return 0;
}
