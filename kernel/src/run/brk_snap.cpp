// Snapshots (type 6): when one of the entry's events fires, the tracer
// records memory areas, registers and SFRs.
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

// The arrays of one ex_trcsnap2 call.
struct SnapLists {
    // Register ids as RegGetRegID gives them for a bank and a name.
    std::vector<uint16_t> regs;
    // sfrAddrs runs parallel to sfrSizes, and starts and ends to widths: the same index belongs to
    // the same SFR or area, so they must grow together.
    std::vector<uint32_t> sfrAddrs, starts, ends;
    // Hold the codes of sizeCode and widthCode, not numbers of bits.
    std::vector<uint8_t> sfrSizes, widths;
};

// The codes are not consecutive: 64 bits give 4, not 3. An unsupported width gives -1, which
// buildLists must catch before the cast to uint8_t.
int widthCode(uint8_t bits) {
    switch (bits) {
    case 8: return 0;
    case 16: return 1;
    case 32: return 2;
    case 64: return 4;
    default: return -1;
    }
}

// Sizes of 1, 2 and 4 bits share code 0; sizes other than these, 8 and 16, such as 32, give -1 and
// make the snapshot invalid.
int sizeCode(uint16_t bits) {
    return bits == 1 || bits == 2 || bits == 4 ? 0 : bits == 8 ? 1 : bits == 16 ? 2 : -1;
}

// Evaluates the three lists: 0 or 0x4025.
ErrCode buildLists(const BrkSnap& s, SnapLists& out) {
    for (const BrkSnapArea& a : s.areas) {
        // The first slot with both texts empty ends the list, and later slots are ignored. A slot
        // with only one text empty is still evaluated.
        if (!a.start[0] && !a.end[0]) break;
        uint32_t first = 0, last = 0;
        const int w = widthCode(a.width);
        // The ends are compared only after both conversions succeeded. Equal ends pass, so an area
        // may be a single address.
        if (CmnChgAdr(a.start, &first) || CmnChgAdr(a.end, &last) || last < first || w < 0)
            return kEvtBadSnap;
        out.starts.push_back(first);
        out.ends.push_back(last);
        out.widths.push_back(uint8_t(w));
    }
    for (const char* name : s.sfrs) {
        if (!name[0]) break;
        uint32_t addr = 0;
        uint8_t bit = 0;
        uint16_t size = 0;
        if (SfrGetAdr(name, &addr, &bit) || SfrGetSize(name, &size) || sizeCode(size) < 0)
            return kEvtBadSnap;
        out.sfrAddrs.push_back(addr);
        out.sfrSizes.push_back(uint8_t(sizeCode(size)));
    }
    for (const BrkSnapReg& r : s.regs) {
        if (!r.name[0]) break;
        uint16_t id = 0;
        if (RegGetRegID(int16_t(r.bank), r.name, &id)) return kEvtBadSnap;
        out.regs.push_back(id);
    }
    // A snapshot that records nothing is refused.
    if (out.starts.empty() && out.sfrAddrs.empty() && out.regs.empty()) return kEvtBadSnap;
    return 0;
}

ErrCode sendSnap(int mode, BrkEntry& e) {
    const BrkSnap& s = *reinterpret_cast<const BrkSnap*>(e.rec.data());
    ExTrcSnap rec{};
    // Declared outside the block below because rec points into these arrays until the driver call
    // returns.
    SnapLists l;
    uint16_t func = 2;
    if (mode == kBrkSend) {
        try {
            // Names and addresses are evaluated anew at each send, so a snapshot that BrkSetSnap
            // accepted can still fail here. A withdrawal skips this and needs only the number.
            if (ErrCode rc = buildLists(s, l)) return rc;
        } catch (const std::bad_alloc&) {
            return kEvtNoMemory;
        }
        // The closing 0 of the list is not counted, so three events are stored as four values.
        rec.events = uint16_t(e.list.size() - 1);
        rec.event_list = e.list.data();
        rec.regs = uint16_t(l.regs.size());
        rec.reg_ids = l.regs.data();
        rec.sfrs = uint16_t(l.sfrAddrs.size());
        rec.sfr_addrs = l.sfrAddrs.data();
        rec.sfr_sizes = l.sfrSizes.data();
        rec.areas = uint16_t(l.starts.size());
        rec.widths = l.widths.data();
        rec.starts = l.starts.data();
        rec.ends = l.ends.data();
        func = 0;
    }
    LogPrint("\t*** call ex_trcsnap2()");
    const ErrCode rc = ErrCode(call_ex_trcsnap2(func, s.snap_no, &rec));
    LogPrint("\t\tret=0x%x\n", rc);
    return rc;
}

uint16_t markSnap(const BrkEntry&) {
    return kMarkSnap;
}

void copyOutSnap(const BrkEntry& e, uint8_t* rec) {
    auto* to = reinterpret_cast<BrkSnap*>(rec);
    // Saved because the memcpy overwrites it with the pointer to the entry's internal list; the
    // caller's array is then filled by brkCopyList.
    uint16_t* events = to->events;
    memcpy(to, e.rec.data(), sizeof(BrkSnap));
    to->events = events;
    brkCopyList(e, events);
}

void dump(const BrkSnap& s) {
    // Below log level 3 the lists are not even walked.
    if (LogLevel() < 3) return;
    LogPrint("BrkSetSnap()\n");
    LogPrint("no=0x%x,", s.snap_no);
    // Accepts a null events pointer, since BrkSetSnap calls this before its checks; for the same
    // reason refused snapshots appear in the log too.
    for (const uint16_t* p = s.events; p && *p; ++p)
        LogPrint("Eid=0x%x,", *p);
    LogPrint("SnapMem\n");
    for (const BrkSnapArea& a : s.areas) {
        if (!a.start[0] && !a.end[0]) break;
        LogPrint("\t%s\n", a.start);
        LogPrint("\t%s\n", a.end);
        LogPrint("0x%x\n", a.width);
    }
    LogPrint("SnapReg\n");
    for (const BrkSnapReg& r : s.regs) {
        if (!r.name[0]) break;
        LogPrint("%s\t", r.name);
        LogPrint("bank=0x%x\n", r.bank);
    }
    LogPrint("SnapSFR\n");
    for (const char* n : s.sfrs) {
        if (!n[0]) break;
        LogPrint("%s\n", n);
    }
}

} // namespace

const BrkKind kSnapKind = {kBrkSnap, sizeof(BrkSnap), false,      sendSnap, brkListRefs,
                           markSnap, nullptr,         copyOutSnap};

MVX_API ErrCode BrkSetSnap(BrkSnap* snap) {
    KLOG_API();
    if (!snap) return kEvtBadSnap;
    dump(*snap);
    if (brkTable(kBrkSnap)->count > 32767) return kDrvTooManySnaps;
    if (snap->snap_no & 0x8000) return kEvtBadSnap;
    std::vector<uint16_t> events;
    try {
        // Built only to check the texts and then dropped; sendSnap builds its own lists.
        SnapLists l;
        if (ErrCode rc = buildLists(*snap, l)) return rc;
        events = brkListOf(snap->events);
        for (uint16_t n : events)
            if (ErrCode rc = BrkChkEvnNo(n)) return rc;
        // The closing 0 is added before an entry is taken, so running out of memory here leaves
        // the table as it was.
        events.push_back(0);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSetTarget(kBrkSnap, &snap->snap_no, &e, kEvtBadSnap)) return rc;
    e->list.swap(events);
    memcpy(e->rec.data(), snap, sizeof *snap);
    // The memcpy brought in the caller's pointer; it must be replaced by the entry's own list,
    // which stays valid after the caller's array is gone.
    reinterpret_cast<BrkSnap*>(e->rec.data())->events = e->list.data();
    brkMarkEntry(kBrkSnap, *e);
    return 0;
}

MVX_API ErrCode BrkGetSnap(uint8_t mode, BrkSnap* snaps) {
    KLOG_API();
    return brkGet(kBrkSnap, mode, reinterpret_cast<uint8_t*>(snaps));
}

MVX_API ErrCode BrkDelSnap(uint16_t number) {
    KLOG_API();
    return brkDel(kBrkSnap, number);
}

MVX_API ErrCode BrkEnableSnap(uint16_t number) {
    KLOG_API();
    // The limit is asked for at each call, here with index 0, where RCall entries use 1.
    return brkEnableLimited(kBrkSnap, number, dbgEnvCount(0), kDrvTooManySnaps);
}

MVX_API ErrCode BrkDisableSnap(uint16_t number) {
    KLOG_API();
    return brkDisable(kBrkSnap, number);
}
