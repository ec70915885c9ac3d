// DMM entries (type 10): values the debug hardware writes into target
// memory when one of the entry's events fires.
#include <exdrv.h>

#include <cstring>
#include <new>
#include <vector>

#include "brk_table.h"
#include "dbg_session.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"

namespace {

// An entry may hold 100 items; dmmCheck refuses 101 with kEvtDmmOverflow.
constexpr uint16_t kDmmItemsMax = 100;

// One write as the driver takes it.
#pragma pack(push, 1)
struct DmmWire {
    uint32_t address, data, size;
};
#pragma pack(pop)
// The driver gets a plain array of these by address, so padding or a changed field would shift
// every item after the first.
static_assert(sizeof(DmmWire) == 12);

// The record is kept as raw bytes; e.rec must be at least sizeof(BrkDmm) long, the size given in
// kDmmKind.
BrkDmm& dmmOf(BrkEntry& e) {
    return *reinterpret_cast<BrkDmm*>(e.rec.data());
}
const BrkDmm& dmmOf(const BrkEntry& e) {
    return *reinterpret_cast<const BrkDmm*>(e.rec.data());
}

uint16_t markDmm(const BrkEntry&) {
    return kMarkDmm;
}

ErrCode sendDmm(int mode, BrkEntry& e) {
    const BrkDmm& d = dmmOf(e);
    std::vector<DmmWire> wire;
    try {
        wire.resize(d.data_cnt);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    const auto* items = reinterpret_cast<const BrkDmmItem*>(e.items.data());
    for (uint16_t i = 0; i < d.data_cnt; ++i)
        wire[i] = DmmWire{items[i].address, items[i].data, items[i].size};
    // The event list carries a closing 0 that is not counted. It must be there: an empty list
    // would wrap the count to 65535.
    uint16_t events = uint16_t(e.list.size() - 1), count = d.data_cnt;
    // Function 0 sets the entry in the driver, 2 withdraws it. Both pass the full event and item
    // lists.
    const uint16_t func = mode == kBrkSend ? 0 : 2;
    LogPrint("\t*** call ex_setdmm()");
    const ErrCode rc =
        ErrCode(call_ex_setdmm2(func, d.dmm_no, uintptr_t(&events), uintptr_t(e.list.data()),
                                uintptr_t(&count), uintptr_t(wire.data())));
    LogPrint("\tret=0x%x\n", rc);
    LogPrint("\t\tfunc=0x%x  event_no=0x%x  data_cnt=0x%x\n", func, d.dmm_no, d.data_cnt);
    return rc;
}

// The record with the kernel's items; the events into the caller's buffer.
void copyOutDmm(const BrkEntry& e, uint8_t* rec) {
    auto* to = reinterpret_cast<BrkDmm*>(rec);
    const BrkDmm& d = dmmOf(e);
    to->dmm_no = d.dmm_no;
    to->data_cnt = d.data_cnt;
    // The caller gets a pointer into the entry's own storage, valid until the entry's items are
    // replaced or freed.
    to->items = d.items;
    // to->events is read here as the destination, so the caller must have set it before the call.
    brkCopyList(e, to->events);
}

// The same count is the limit in BrkEnableDmm; zero means the target has no DMM entries at all.
bool noDmm() {
    return dbgEnvCount(2) == 0;
}

// Checks a record and evaluates every item's address: 0 or the first
// failure, with nothing changed.
ErrCode dmmCheck(const BrkDmm& d, std::vector<BrkDmmItem>& items) {
    if (d.data_cnt > 0) {
        if (!d.items) return kEvtBadSetting;
        // The first item is checked ahead of the table, number and event tests, so its error is
        // the one reported when several apply.
        const BrkDmmItem& first = d.items[0];
        // Size 0 allows values up to 0xFF and size 1 up to 0xFFFF: 0x100 with size 0 is refused.
        if (first.size > 1 || first.data > (first.size == 0 ? 0xFFu : 0xFFFFu))
            return kEvtBadSetting;
    }
    if (brkTable(kBrkDmm)->count > 32767) return kEvtOverflow;
    if (d.dmm_no & 0x8000) return kEvtBadSetting;
    for (uint16_t n : brkListOf(d.events))
        if (ErrCode rc = BrkChkEvnNo(n)) return rc;
    if (d.data_cnt > kDmmItemsMax) return kEvtDmmOverflow;
    // Addresses are evaluated into this copy, so the caller's items stay as they were.
    items.assign(d.items, d.items + d.data_cnt);
    // Every item's size and value, not only the first's.
    for (BrkDmmItem& it : items) {
        if (it.size > 1 || it.data > (it.size == 0 ? 0xFFu : 0xFFFFu)) return kEvtBadSetting;
        if (CmnChgAdr(it.point.szPointAdr, &it.address)) return kEvtBadSetting;
    }
    return 0;
}

} // namespace

const BrkKind kDmmKind = {kBrkDmm,     sizeof(BrkDmm), true,    sendDmm,
                          brkListRefs, markDmm,        nullptr, copyOutDmm};

// Checks the record and builds both lists before it touches the table, so a refused record leaves
// an existing entry as it was.
MVX_API ErrCode BrkSetDmm(BrkDmm* dmm) {
    KLOG_API();
    if (noDmm()) return kEvtNotSupported;
    if (!dmm) return kEvtBadSetting;
    std::vector<BrkDmmItem> items;
    std::vector<uint16_t> events;
    try {
        if (ErrCode rc = dmmCheck(*dmm, items)) return rc;
        events = brkListOf(dmm->events);
        // The closing 0 that sendDmm leaves out of its count.
        events.push_back(0);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSetTarget(kBrkDmm, &dmm->dmm_no, &e, kEvtBadSetting)) return rc;
    e->list.swap(events);
    e->items.assign(reinterpret_cast<const uint8_t*>(items.data()),
                    reinterpret_cast<const uint8_t*>(items.data() + items.size()));
    BrkDmm& kept = dmmOf(*e);
    // The number is read after brkSetTarget, which was given its address.
    kept.dmm_no = dmm->dmm_no;
    // Both pointers refer to the entry's own vectors. They must be set again whenever list or
    // items is replaced, or they point to freed memory.
    kept.events = e->list.data();
    kept.data_cnt = dmm->data_cnt;
    kept.items = reinterpret_cast<BrkDmmItem*>(e->items.data());
    brkMarkEntry(kBrkDmm, *e);
    return 0;
}

MVX_API ErrCode BrkGetDmm(uint8_t mode, BrkDmm* dmms) {
    KLOG_API();
    if (noDmm()) return kEvtNotSupported;
    return brkGet(kBrkDmm, mode, reinterpret_cast<uint8_t*>(dmms));
}

MVX_API ErrCode BrkDelDmm(uint16_t number) {
    KLOG_API();
    if (noDmm()) return kEvtNotSupported;
    return brkDel(kBrkDmm, number);
}

MVX_API ErrCode BrkEnableDmm(uint16_t number) {
    KLOG_API();
    if (noDmm()) return kEvtNotSupported;
    // The limit is read from the session at each call, and going over it reports kEvtDmmOverflow.
    return brkEnableLimited(kBrkDmm, number, dbgEnvCount(2), kEvtDmmOverflow);
}

MVX_API ErrCode BrkDisableDmm(uint16_t number) {
    KLOG_API();
    if (noDmm()) return kEvtNotSupported;
    return brkDisable(kBrkDmm, number);
}
