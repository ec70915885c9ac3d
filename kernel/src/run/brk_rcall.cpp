// RCall entries (type 7): when one of the entry's events fires, the
// emulator calls a stub routine of the target program.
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

BrkRCall& rcallOf(BrkEntry& e) {
    return *reinterpret_cast<BrkRCall*>(e.rec.data());
}

// The stub's address: 0, the conversion's code (kind 7) or 0x4010.
ErrCode stubAddress(BrkRCall& r, uint32_t* addr, bool check) {
    const bool src = r.kind == BR_M_SRC;
    const ErrCode rc = brkPointAddress(src ? BR_M_SRC : BR_M_INS, r.stub, addr);
    // Only a source stub at send time passes the conversion's own code on. With check set, or for
    // any other kind, each failure becomes kEvtNoFunction.
    return rc && (check || !src) ? kEvtNoFunction : rc;
}

// The stub's address is worked out again at each send; the one BrkSetRCall computes only serves as
// a check. A withdrawal needs just the number and leaves rec zeroed.
ErrCode sendRcall(int mode, BrkEntry& e) {
    BrkRCall& r = rcallOf(e);
    ExStubSet rec{};
    uint16_t func = 2;
    if (mode == kBrkSend) {
        if (ErrCode rc = stubAddress(r, &rec.stub_addr, false)) return rc;
        // The list ends with a 0 that is not counted: events 4 and 9 are stored as {4, 9, 0} and
        // give 2.
        rec.count = uint16_t(e.list.size() - 1);
        rec.events = e.list.data();
        func = 0;
    }
    LogPrint("\t*** call ex_stubset2()");
    const ErrCode rc = ErrCode(call_ex_stubset2(func, r.rcall_no, &rec));
    LogPrint("\t\tret=0x%x\n", rc);
    return rc;
}

uint16_t markRcall(const BrkEntry&) {
    return kMarkRcall;
}

// Copies field by field to keep the caller's events pointer, which brkCopyList then fills; a plain
// memcpy would replace it with the entry's internal one.
void copyOutRcall(const BrkEntry& e, uint8_t* rec) {
    auto* to = reinterpret_cast<BrkRCall*>(rec);
    const auto& from = *reinterpret_cast<const BrkRCall*>(e.rec.data());
    to->rcall_no = from.rcall_no;
    to->kind = from.kind;
    to->stub = from.stub;
    brkCopyList(e, to->events);
}

} // namespace

const BrkKind kRcallKind = {kBrkRcall, sizeof(BrkRCall), false,       sendRcall, brkListRefs,
                            markRcall, nullptr,          copyOutRcall};

MVX_API ErrCode BrkSetRCall(BrkRCall* rcall) {
    KLOG_API();
    if (!rcall) return kEvtBadSetting;
    if (brkTable(kBrkRcall)->count > 32767) return kEvtRcallOverflow;
    if (rcall->rcall_no & 0x8000) return kEvtBadSetting;
    // The copy is what gets stored, with its number and events replaced further down.
    BrkRCall probe = *rcall;
    uint32_t addr = 0;
    if (ErrCode rc = stubAddress(probe, &addr, true)) return rc;
    std::vector<uint16_t> events;
    try {
        events = brkListOf(rcall->events);
        for (uint16_t n : events)
            if (ErrCode rc = BrkChkEvnNo(n)) return rc;
        // Adds the closing 0 while a failed allocation can still be answered without having
        // touched an entry.
        events.push_back(0);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    BrkEntry* e = nullptr;
    // All checks are done by now, so a refused request does not alter an existing entry.
    if (ErrCode rc = brkSetTarget(kBrkRcall, &rcall->rcall_no, &e, kEvtBadSetting)) return rc;
    probe.rcall_no = rcall->rcall_no;
    e->list.swap(events);
    // Taken after the swap, so the record points to the list the entry owns and not to the
    // caller's array.
    probe.events = e->list.data();
    memcpy(e->rec.data(), &probe, sizeof probe);
    brkMarkEntry(kBrkRcall, *e);
    return 0;
}

MVX_API ErrCode BrkGetRCall(uint8_t mode, BrkRCall* rcalls) {
    KLOG_API();
    return brkGet(kBrkRcall, mode, reinterpret_cast<uint8_t*>(rcalls));
}

MVX_API ErrCode BrkDelRCall(uint16_t number) {
    LogEnter("BrkDetRCall");
    return brkDel(kBrkRcall, number);
}

MVX_API ErrCode BrkEnableRCall(uint16_t number) {
    KLOG_API();
    // The limit is asked for at each call and not kept.
    return brkEnableLimited(kBrkRcall, number, dbgEnvCount(1), kEvtRcallOverflow);
}

MVX_API ErrCode BrkDisableRCall(uint16_t number) {
    KLOG_API();
    return brkDisable(kBrkRcall, number);
}
