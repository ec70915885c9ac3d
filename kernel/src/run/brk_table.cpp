// Condition tables: the registry by type code, numbering, search, the five
// patterns over a kind's description, arming with sharing of identical
// conditions, reference marks, the reset of every table, the usable event
// count and the break-mode and pre-execution-event switches.
#include "brk_table.h"

#include <exdrv.h>

#include <cstring>
#include <new>

#include "dbg_session.h"
#include "env.h"
#include "err_codes.h"
#include "log.h"

namespace {

// Indexed directly by type code, so slots 0 and 9 stay empty; hasTable keeps callers away from
// them.
BrkTable g_tables[11];
uint8_t g_brkMode = 1;
uint8_t g_pevMode = 1;
uint16_t g_evnMax = 0;

bool hasTable(uint8_t type) {
    return type >= 1 && type <= 10 && type != 9;
}

// Links start at 0x8000 and the other types stay below it. Bit 15 of a reference therefore tells
// whether to look in the link table or the event table.
uint16_t firstNumber(uint8_t type) {
    return type == kBrkLink ? 0x8000 : 1;
}
// Wider than a number so that a full link table can be seen: the candidate after 0xFFFF is
// 0x10000, not 0.
uint32_t lastNumber(uint8_t type) {
    return type == kBrkLink ? 0xFFFF : 0x7FFF;
}

std::vector<uint16_t> refsOf(const BrkKind* k, const BrkEntry& e) {
    std::vector<uint16_t> out;
    if (k && k->refs) k->refs(e, out);
    return out;
}

// Event conditions and links are in use while their use count is above 0; the other types go by
// the enabled flag.
bool isUsed(uint8_t type, const BrkEntry& e) {
    return type == kBrkEvent || type == kBrkLink ? e.setCount > 0 : e.enabled();
}

void copyOut(const BrkKind* k, const BrkEntry& e, uint8_t* rec) {
    if (k->copyOut) k->copyOut(e, rec);
    else memcpy(rec, e.rec.data(), k->recSize);
}

// Disables one entry: the driver's condition, then its events.
ErrCode disableOne(uint8_t type, BrkEntry* e) {
    // A disabled entry holds no armed events, so it must not reach the disarming below, which
    // would take away uses that belong to other entries.
    if (!e->enabled()) return 0;
    // If the driver refuses, the entry stays enabled and its events stay armed, so the two still
    // agree.
    if (ErrCode rc = BrkDelExec(type, e)) return rc;
    for (uint16_t n : refsOf(brkKind(type), *e))
        if (ErrCode rc = brkDisarm(n)) return rc;
    return 0;
}

ErrCode deleteOne(uint8_t type, BrkEntry* e) {
    // An entry that cannot be disabled stays in the table; it is freed only once the driver has
    // let go of its condition.
    if (ErrCode rc = disableOne(type, e)) return rc;
    brkFree(type, e);
    return 0;
}

} // namespace

// ---- Registry, numbering and search ----

BrkTable* brkTable(uint8_t type) {
    return hasTable(type) ? &g_tables[type] : nullptr;
}

const BrkKind* brkKind(uint8_t type) {
    switch (type) {
    case kBrkEvent: return &kEventKind;
    case kBrkLink: return &kLinkKind;
    case kBrkPoint: return &kPointKind;
    case kBrkTrace: return &kTrcKind;
    case kBrkTimer: return &kTimKind;
    case kBrkSnap: return &kSnapKind;
    case kBrkRcall: return &kRcallKind;
    case kBrkSwBrk: return &kSwBrkKind;
    case kBrkDmm: return &kDmmKind;
    default: return nullptr;
    }
}

// Walks the list from the head. A null out makes this a plain test of existence, as BrkChkEvnNo
// uses it.
ErrCode brkSearch(uint8_t type, uint16_t number, BrkEntry** out) {
    BrkTable* t = brkTable(type);
    if (!t) return kEvtBadSetting;
    for (BrkEntry* e = t->head; e; e = e->next)
        if (e->number() == number) {
            if (out) *out = e;
            return 0;
        }
    return kEvtNotFound;
}

ErrCode BrkNextFreeNo(uint8_t type, uint16_t* number) {
    uint32_t candidate = firstNumber(type);
    // Relies on the list being sorted by number: the walk stops at the first gap. With 1, 2 and 4
    // in the table the candidate ends at 3. The type must have a table, as it is not checked here.
    for (const BrkEntry* e = brkTable(type)->head; e && e->number() == candidate; e = e->next)
        ++candidate;
    if (candidate > lastNumber(type)) return kEvtNumbersUsed;
    *number = uint16_t(candidate);
    return 0;
}

void BrkInsertEntry(uint8_t type, BrkEntry* e) {
    BrkTable* t = brkTable(type);
    ++t->count;
    BrkEntry** at = &t->head;
    // Keeps the list in ascending order, which BrkNextFreeNo depends on. The walk holds the
    // address of the link, so inserting at the head needs no special case.
    while (*at && (*at)->number() <= e->number())
        at = &(*at)->next;
    e->next = *at;
    *at = e;
}

// Only takes the entry out of the list and lowers the count; the caller still owns it. An entry
// that is not in the list changes nothing.
void BrkUnlinkEntry(uint8_t type, BrkEntry* e) {
    BrkTable* t = brkTable(type);
    for (BrkEntry** at = &t->head; *at; at = &(*at)->next)
        if (*at == e) {
            *at = e->next;
            --t->count;
            return;
        }
}

ErrCode brkEntryFor(uint8_t type, uint16_t* number, BrkEntry** out, bool* fresh) {
    uint16_t n = *number;
    if (n != 0 && brkSearch(type, n, out) == 0) {
        *fresh = false;
        return 0;
    }
    if (n == 0)
        if (ErrCode rc = BrkNextFreeNo(type, &n)) return rc;
    // The entry goes into the table only after its record has been allocated, so running out of
    // memory leaves the table and *number as they were.
    auto* e = new (std::nothrow) BrkEntry;
    if (!e) return kEvtNoMemory;
    try {
        e->rec.assign(brkKind(type)->recSize, 0);
    } catch (const std::bad_alloc&) {
        delete e;
        return kEvtNoMemory;
    }
    // Must come before the insertion, which reads the number out of the record to find the place.
    e->setNumber(n);
    BrkInsertEntry(type, e);
    *number = n;
    *out = e;
    *fresh = true;
    return 0;
}

ErrCode brkSetTarget(uint8_t type, uint16_t* number, BrkEntry** out, ErrCode enabledCode) {
    if (*number && brkSearch(type, *number, out) == 0) {
        if ((*out)->enabled()) return enabledCode;
        // The marks are found through the entry's current references, so they have to go before
        // the caller overwrites the record. The caller sets the new ones.
        brkUnmarkEntry(type, **out);
        return 0;
    }
    bool fresh = false;
    return brkEntryFor(type, number, out, &fresh);
}

ErrCode brkPointAddress(uint8_t kind, BrkPoint& p, uint32_t* addr) {
    if (kind == BR_M_SRC) return BrkChgSrcToAdr(&p, addr);
    if (kind != BR_M_INS) return kEvtBadMode;
    if (ErrCode rc = CmnChgAdr(p.szPointAdr, addr)) return rc;
    p.address = *addr;
    return 0;
}

void brkFree(uint8_t type, BrkEntry* e) {
    // Both withdrawals read the entry's record and list, so they come before the delete. Timers
    // keep reference counts in their events instead of marks, hence the extra step.
    brkUnmarkEntry(type, *e);
    if (type == kBrkTimer) brkTimUnref(*e);
    BrkUnlinkEntry(type, e);
    delete e;
}

MVX_API ErrCode BrkGetTblCnt(uint8_t type, int16_t* count, int16_t* used) {
    KLOG_API();
    const BrkTable* t = brkTable(type);
    if (!t) return kEvtBadSetting;
    if (count) *count = int16_t(t->count);
    if (used) *used = int16_t(t->used);
    return 0;
}

MVX_API ErrCode BrkSrchTblNo(uint8_t type, uint16_t number, const BrkEntry** entry) {
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSearch(type, number, &e)) return rc;
    if (entry) *entry = e;
    return 0;
}

// ---- Arming with sharing ----

int BrkCountSame(uint8_t type, const BrkEntry* e) {
    const BrkKind* k = brkKind(type);
    if (!k || !k->same) return 0;
    int n = 0;
    // Counts the other enabled entries with the same condition. The entry itself is left out, so
    // the answer is the same whether or not it is enabled yet.
    for (const BrkEntry* o = brkTable(type)->head; o; o = o->next)
        n += o != e && o->enabled() && k->same(*o, *e);
    return n;
}

ErrCode BrkSetExec(uint8_t type, BrkEntry* e) {
    KTrace tr(KEntry::NoLog, "BrkSetExec", "(type=0x%x)", type);
    const BrkKind* k = brkKind(type);
    BrkTable* t = brkTable(type);
    // The driver is called only for the first of several identical entries. A second one is still
    // counted in used and flagged, but sends nothing.
    if (!(k->shares && BrkCountSame(type, e) > 0) && k->send)
        if (ErrCode rc = k->send(kBrkSend, *e)) return ErrCode(tr.ret(rc));
    ++t->used;
    e->flags |= kBrkEnabled;
    return ErrCode(tr.ret(0));
}

// The reverse of BrkSetExec, for an entry that is enabled: used is lowered without a test for 0.
ErrCode BrkDelExec(uint8_t type, BrkEntry* e) {
    KTrace tr(KEntry::NoLog, "BrkDelExec", "(type=0x%x)", type);
    const BrkKind* k = brkKind(type);
    BrkTable* t = brkTable(type);
    // While another identical entry is enabled the driver's condition must stay. With entries 1
    // and 2 sharing, disabling 1 finds one other and sends nothing; disabling 2 then finds none
    // and withdraws it.
    if (!(k->shares && BrkCountSame(type, e) > 0) && k->send)
        if (ErrCode rc = k->send(kBrkWithdraw, *e)) return ErrCode(tr.ret(rc));
    --t->used;
    // Flag and count change only after the driver has accepted, so a failed withdrawal can be
    // tried again.
    e->flags &= uint16_t(~kBrkEnabled);
    return ErrCode(tr.ret(0));
}

ErrCode brkArm(uint16_t number) {
    BrkEntry* e = nullptr;
    if (number & 0x8000)
        return brkSearch(kBrkLink, number, &e) == 0 ? BrkLinkSetExec(e) : 0;
    return brkSearch(kBrkEvent, number, &e) == 0 ? BrkSetEventExec(e) : 0;
}

ErrCode brkDisarm(uint16_t number) {
    BrkEntry* e = nullptr;
    if (number & 0x8000)
        return brkSearch(kBrkLink, number, &e) == 0 ? BrkLinkDelExec(e) : 0;
    return brkSearch(kBrkEvent, number, &e) == 0 ? BrkDelEventExec(e) : 0;
}

// ---- Reference marks ----

void BrkMarkRef(int mode, uint16_t number, uint16_t bits) {
    BrkEntry* e = nullptr;
    if (brkSearch(number & 0x8000 ? kBrkLink : kBrkEvent, number, &e)) return;
    // For kBrkWithdraw the bits are a mask of what to keep, so callers pass the complement: to
    // clear 0x0002 they pass 0xFFFD. Passing the mark itself would wipe the enabled bit and the
    // other marks.
    if (mode == kBrkSend) e->flags |= bits;
    else if (mode == kBrkWithdraw) e->flags &= bits;
}

ErrCode BrkChkEvnNo(uint16_t number) {
    return brkSearch(number & 0x8000 ? kBrkLink : kBrkEvent, number, nullptr);
}

void brkMarkEntry(uint8_t type, const BrkEntry& e) {
    const BrkKind* k = brkKind(type);
    const uint16_t m = k && k->mark ? k->mark(e) : 0;
    if (!m) return;
    for (uint16_t n : refsOf(k, e))
        BrkMarkRef(kBrkSend, n, m);
}

// May run while the entry is still in the table, since the scan skips it by address. Its
// references must still be the old ones.
void brkUnmarkEntry(uint8_t type, const BrkEntry& e) {
    const BrkKind* k = brkKind(type);
    const uint16_t m = k && k->mark ? k->mark(e) : 0;
    if (!m) return;
    // A mark is one bit shared by all entries of a kind, so it may go only when no other entry
    // needs it. If points 1 and 2 both name event 5 with the same mark, removing 1 leaves the mark
    // and removing 2 clears it.
    for (uint16_t n : refsOf(k, e)) {
        bool needed = false;
        for (const BrkEntry* o = brkTable(type)->head; o && !needed; o = o->next) {
            // Entries that put a different mark on their events do not keep this one alive.
            // Disabled entries do count.
            if (o == &e || k->mark(*o) != m) continue;
            for (uint16_t p : refsOf(k, *o))
                needed = needed || p == n;
        }
        if (!needed) BrkMarkRef(kBrkWithdraw, n, uint16_t(~m));
    }
}

std::vector<uint16_t> brkListOf(const uint16_t* list) {
    std::vector<uint16_t> out;
    for (; list && *list; ++list)
        out.push_back(*list);
    return out;
}

void brkCopyList(const BrkEntry& e, uint16_t* to) {
    // The size includes the closing 0: a list of 3, 7, 0 copies 6 bytes. The caller's buffer must
    // have room for that.
    if (to) memcpy(to, e.list.data(), e.list.size() * sizeof(uint16_t));
}

void brkListRefs(const BrkEntry& e, std::vector<uint16_t>& out) {
    out = brkListOf(e.list.data());
}

// ---- The patterns ----

ErrCode brkGet(uint8_t type, uint8_t mode, uint8_t* records) {
    const BrkTable* t = brkTable(type);
    const BrkKind* k = brkKind(type);
    if (!t || !k) return kEvtBadSetting;
    // An empty table is reported before a null buffer is.
    if (!t->head) return kEvtNotRegistered;
    if (!records) return kEvtBadSetting;
    switch (mode) {
    case 0: {
        // The caller must provide room for the table's count of records, laid end to end with a
        // stride of recSize.
        uint8_t* at = records;
        for (const BrkEntry* e = t->head; e; e = e->next, at += k->recSize)
            copyOut(k, *e, at);
        return 0;
    }
    case 1: {
        BrkEntry* e = nullptr;
        // The wanted number is taken, low byte first, from the start of the caller's record, which
        // the copy then overwrites. Bytes 05 80 ask for link 0x8005.
        if (ErrCode rc = brkSearch(type, uint16_t(records[0] | records[1] << 8), &e)) return rc;
        copyOut(k, *e, records);
        return 0;
    }
    case 2: {
        if (t->used == 0) return kEvtNotRegistered;
        uint8_t* at = records;
        uint32_t n = 0;
        // Stopping at used keeps the output within a buffer sized from BrkGetTblCnt.
        for (const BrkEntry* e = t->head; e && n < t->used; e = e->next)
            if (isUsed(type, *e)) {
                copyOut(k, *e, at);
                at += k->recSize;
                ++n;
            }
        return 0;
    }
    default: return kEvtBadMode;
    }
}

ErrCode brkDel(uint8_t type, uint16_t number) {
    BrkTable* t = brkTable(type);
    if (number != 0) {
        BrkEntry* e = nullptr;
        if (ErrCode rc = brkSearch(type, number, &e)) return rc;
        return deleteOne(type, e);
    }
    if (!t->head) return kEvtNotRegistered;
    // Each success removes the head, so the loop ends. The first failure stops it, and the entries
    // not yet reached remain.
    while (t->head)
        if (ErrCode rc = deleteOne(type, t->head)) return rc;
    return 0;
}

ErrCode brkEnable(uint8_t type, uint16_t number) {
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSearch(type, number, &e)) return rc;
    if (e->enabled()) return 0;
    // The events are armed before the entry's own condition is sent. If any step fails, what was
    // armed is disarmed again.
    const std::vector<uint16_t> refs = refsOf(brkKind(type), *e);
    size_t armed = 0;
    ErrCode rc = 0;
    for (; armed < refs.size(); ++armed)
        if ((rc = brkArm(refs[armed]))) break;
    if (rc == 0) rc = BrkSetExec(type, e);
    if (rc == 0) return 0;
    // Only the references that succeeded are undone: if the second of three fails, armed is 1 and
    // just the first is disarmed. An error while undoing replaces the original code.
    for (size_t i = 0; i < armed; ++i)
        if (ErrCode drc = brkDisarm(refs[i])) return drc;
    return rc;
}

ErrCode brkEnableLimited(uint8_t type, uint16_t number, uint16_t limit, ErrCode code) {
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSearch(type, number, &e)) return rc;
    if (e->enabled()) return 0;
    // With a limit of 2, the third entry to be enabled is refused, as used is already 2.
    if (brkTable(type)->used >= limit) return code;
    return brkEnable(type, number);
}

ErrCode brkDisable(uint8_t type, uint16_t number) {
    BrkTable* t = brkTable(type);
    if (number != 0) {
        BrkEntry* e = nullptr;
        if (ErrCode rc = brkSearch(type, number, &e)) return rc;
        return disableOne(type, e);
    }
    // Disabling everything when nothing is enabled is an error, while naming one entry that is
    // already disabled answers 0.
    if (t->used == 0) return kEvtNotRegistered;
    for (BrkEntry* e = t->head; e; e = e->next)
        if (ErrCode rc = disableOne(type, e)) return rc;
    return 0;
}

// ---- Reset, usable events, switches ----

MVX_API ErrCode BrkTblReset(void) {
    KTrace tr("BrkTblReset");
    // Entries that refer to events are deleted before the links, and the links before the event
    // conditions, so that references are released before their targets go.
    static const uint8_t order[] = {kBrkPoint, kBrkTrace, kBrkTimer, kBrkSnap, kBrkRcall,
                                    kBrkDmm,   kBrkLink,  kBrkEvent, kBrkSwBrk};
    for (uint8_t type : order) {
        // An empty table must be passed over: brkDel with number 0 would answer kEvtNotRegistered
        // and end the reset early.
        if (brkTable(type)->count == 0 || !brkKind(type)) continue;
        ErrCode rc = type == kBrkEvent ? BrkDelEvent(0)
                     : type == kBrkLink ? BrkDelELink(0)
                                        : brkDel(type, 0);
        if (rc) return ErrCode(tr.ret(rc));
    }
    // Comes after the software breaks are deleted. A running program makes the switch answer
    // kDrvRunning, which fails the reset; kDrvNotSupported is accepted here and for the trace call
    // below.
    uint32_t rc = brkSwBrkSW(dbgSwBrkAvailable() ? 0 : 1);
    if (rc != 0 && rc != kDrvNotSupported) return ErrCode(tr.ret(rc));
    uint16_t everything = 0;
    rc = BrkAllTrc(0, &everything);
    return ErrCode(tr.ret(rc == kDrvNotSupported ? 0 : rc));
}

void BrkResetEvnMax() {
    g_evnMax = 0;
}

uint16_t BrkGetEvnMax() {
    // 0 stands for not cached, so after BrkResetEvnMax the next call fills the value in again.
    if (g_evnMax == 0) g_evnMax = 72;
    return g_evnMax;
}

void brkSetRememberedMode(uint8_t mode) {
    // Changes only the remembered value that BrkModeSW reports; nothing is sent to the
    // environment.
    g_brkMode = mode;
}

MVX_API ErrCode BrkModeSW(uint8_t mode, uint8_t* value) {
    KTrace tr(KEntry::Log, "BrkModeSW", "(mode=0x%x)", mode);
    if (!value) return ErrCode(tr.ret(kEvtBadSetting));
    if (mode == 1) {
        *value = g_brkMode;
        return ErrCode(tr.ret(0));
    }
    if (mode != 0) return ErrCode(tr.ret(kEvtBadSetting));
    // The current environment is read first and written back with one field changed, so the other
    // settings survive.
    ExEnv env{};
    if (ErrCode rc = BrkSetEnv(1, &env)) return ErrCode(tr.ret(rc));
    // Checked after the read, so a failure of the environment is reported ahead of a value above
    // 1.
    if (*value > 1) return ErrCode(tr.ret(kEvtBadSetting));
    env.brk_mode = *value;
    if (ErrCode rc = BrkSetEnv(0, &env)) return ErrCode(tr.ret(rc));
    // Remembered only once the environment has been written, so a failure leaves the old mode to
    // be reported.
    g_brkMode = *value;
    return ErrCode(tr.ret(0));
}

MVX_API ErrCode BrkPevModeSW(uint8_t mode, uint8_t* value) {
    KTrace tr(KEntry::Log, "BrkPevModeSW", "(mode=0x%x)", mode);
    if (!value) return ErrCode(tr.ret(kEvtBadSetting));
    if (mode == 1) {
        *value = g_pevMode;
        return ErrCode(tr.ret(0));
    }
    if (mode != 0) return ErrCode(tr.ret(kEvtBadSetting));
    ExEnv env{};
    if (ErrCode rc = BrkSetEnv(1, &env)) return ErrCode(tr.ret(rc));
    // Any nonzero value counts as 1, so 5 is stored and remembered as 1; BrkModeSW refuses such a
    // value instead.
    env.pev_sw = *value ? 1 : 0;
    if (ErrCode rc = BrkSetEnv(0, &env)) return ErrCode(tr.ret(rc));
    g_pevMode = env.pev_sw;
    return ErrCode(tr.ret(0));
}
