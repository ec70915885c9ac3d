// Trace conditions (type 4) and the tracer's modes. A condition names the
// events that start or end a trace section, qualify cycles or trigger the
// delay; the modes live in the driver's 16-byte mode record. A change the
// driver refuses because the tracer runs is made with the tracer stopped.
#include <exdrv.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "brk_table.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"

namespace {

// Trace kinds: the mark on their events and the driver's event type.
struct TrcKind {
    uint16_t kind, mark, type;
};
// Marks are shared: kinds 2, 12, 14 and 16 all carry 0x0008, and 3, 13, 15 and 17 carry 0x0010. A
// mark therefore does not identify its kind, while the type differs in every row. A kind without a
// row here is refused when a condition is set.
constexpr TrcKind kTrcKinds[] = {
    {1, 0x0004, 2},  {2, 0x0008, 0},  {3, 0x0010, 1},  {4, 0x0020, 3},  {12, 0x0008, 5},
    {13, 0x0010, 6}, {14, 0x0008, 7}, {15, 0x0010, 8}, {16, 0x0008, 9}, {17, 0x0010, 10},
};

// Answers null for a kind that has no row, so callers must test the result before reading mark or
// type.
const TrcKind* trcKind(uint16_t kind) {
    for (const TrcKind& k : kTrcKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The full-stop value last written through BrkTraceMode.
uint16_t g_fullStop = 0;

// The record bytes of an entry are viewed in place as a BrkTrc, so a write through this reference
// changes the table entry itself.
BrkTrc& trcOf(BrkEntry& e) {
    return *reinterpret_cast<BrkTrc*>(e.rec.data());
}
const BrkTrc& trcOf(const BrkEntry& e) {
    return *reinterpret_cast<const BrkTrc*>(e.rec.data());
}

// A nonzero evn means the condition hangs on that single event; zero means the numbers are in the
// entry's list. The same test on evn selects the source in sendTrc, sameTrc and copyOutTrc.
void refsTrc(const BrkEntry& e, std::vector<uint16_t>& out) {
    const BrkTrc& t = trcOf(e);
    if (t.evn)
        out.assign(1, t.evn);
    else
        brkListRefs(e, out);
}

uint16_t markTrc(const BrkEntry& e) {
    const TrcKind* k = trcKind(trcOf(e).kind);
    return k ? k->mark : 0;
}

// The same kind and the same single event; two list entries also need the
// same numbers in the same order.
bool sameTrc(const BrkEntry& a, const BrkEntry& b) {
    const BrkTrc &x = trcOf(a), &y = trcOf(b);
    if (x.kind != y.kind || x.evn != y.evn) return false;
    // With a single event the stored list holds nothing but its closing zero, so comparing evn has
    // already settled the matter.
    return x.evn != 0 || a.list == b.list;
}

// A call that the driver refuses while the tracer runs is tried once more
// with the tracer stopped, which is started again when the retry succeeds.
template <class Call> ErrCode withTracerStopped(Call call) {
    ErrCode rc = call();
    // Any answer other than kDrvTracing goes straight back. If the stop itself fails, the caller
    // gets the first refusal, so the call runs at most twice.
    if (rc != kDrvTracing || ExcTrc(1) != 0) return rc;
    rc = call();
    if (rc == 0) ExcTrc(0);
    return rc;
}

ErrCode sendTrc(int mode, BrkEntry& e) {
    const BrkTrc& t = trcOf(e);
    const TrcKind* k = trcKind(t.kind);
    if (!k) return kEvtBadSetting;
    // The driver takes an array of event numbers. For a single event the array is the evn field
    // inside the record, with count 1, so nothing is copied and the entry must outlive the call.
    ExEvnList l{k->type, 1, reinterpret_cast<uint16_t*>(e.rec.data() + offsetof(BrkTrc, evn))};
    if (!t.evn) {
        // The stored list ends with a zero that is not an event: {3, 7, 0} is sent with count 2.
        // BrkSetTrc appends that zero, so the size is at least 1 and the subtraction cannot wrap.
        l.count = uint16_t(e.list.size() - 1);
        l.ids = e.list.data();
    }
    const uint16_t func = mode == kBrkSend ? 0 : 2;
    return withTracerStopped([&] {
        LogPrint("\t*** call ex_trcevent(func=%d,mode=%d,event=0x%x)", func, mode, l.ids[0]);
        const ErrCode rc = ErrCode(call_ex_trcevent(func, &l));
        LogPrint("\t*** ret=0x%x\n", rc);
        return rc;
    });
}

// Copied field by field because to->list is the caller's own array. A plain struct copy would
// replace it with the pointer into the table. For a single event that array is left alone.
void copyOutTrc(const BrkEntry& e, uint8_t* rec) {
    auto* to = reinterpret_cast<BrkTrc*>(rec);
    const BrkTrc& from = trcOf(e);
    to->trc_no = from.trc_no;
    to->kind = from.kind;
    to->evn = from.evn;
    if (!from.evn) brkCopyList(e, to->list);
}

void modeLine(const ExTrcMode& m) {
    LogPrint("tcycle=0x%x, tmode=0x%x, tmode2=0x%x, fullstop=0x%x\n", m.tcycle, m.tmode, m.tmode2,
             m.fullstop);
}

// One ex_trcmode call with its trace lines and the retry.
ErrCode trcModeCall(uint16_t func, ExTrcMode* m) {
    return withTracerStopped([&] {
        LogPrint("\t*** call ex_trcmode(func=0x%x)\n", func);
        // With func 0 the record goes to the driver, so it is logged before the call; with another
        // func it is an answer and is logged afterwards.
        if (func == 0) modeLine(*m);
        const ErrCode rc = ErrCode(call_ex_trcmode(func, m));
        if (func != 0) modeLine(*m);
        LogPrint("\t ret=0x%x\n", rc);
        return rc;
    });
}

// Func 0 of ex_trcmode hands over the whole record, so the setters below first read it here,
// change their own fields and write it back. Without the read, the fields they do not touch would
// be sent as zeros.
ErrCode readMode(ExTrcMode* m) {
    *m = ExTrcMode{};
    return trcModeCall(1, m);
}

} // namespace

const BrkKind kTrcKind = {kBrkTrace, sizeof(BrkTrc), true,    sendTrc,
                          refsTrc,   markTrc,        sameTrc, copyOutTrc};

// Gives the bits to set, or on withdrawal the mask that keeps all the others: kind 1 yields 0x0004
// or 0xFFFB. For an unknown kind *bits is not written.
ErrCode BrkTraceMark(int mode, uint16_t kind, uint16_t* bits) {
    const TrcKind* k = trcKind(kind);
    if (!k) return kEvtBadMode;
    *bits = mode == kBrkWithdraw ? uint16_t(~k->mark) : k->mark;
    return 0;
}

// Every check and allocation made here comes before brkSetTarget, so a refusal by one of them
// leaves the table as it was. After that call only a swap, a copy and the marking remain.
MVX_API ErrCode BrkSetTrc(BrkTrc* trc) {
    KLOG_API();
    if (!trc) return kEvtBadSetting;
    if (brkTable(kBrkTrace)->count > 32767) return kEvtTooManyTraces;
    if (trc->trc_no & 0x8000) return kEvtBadSetting;
    uint16_t mark = 0;
    // Called for its check of the kind; the mark it returns is not used here.
    if (ErrCode rc = BrkTraceMark(kBrkSend, trc->kind, &mark)) return rc;
    std::vector<uint16_t> list;
    try {
        // A single event is put into a list for a moment so that the loop below checks both forms
        // alike. It is cleared again afterwards, since evn itself carries the number.
        list = trc->evn ? std::vector<uint16_t>{trc->evn} : brkListOf(trc->list);
        for (uint16_t n : list)
            if (ErrCode rc = BrkChkEvnNo(n)) return rc;
        if (trc->evn) list.clear();
        // The closing zero is stored in both forms, and sendTrc leaves it out of the count.
        list.push_back(0);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSetTarget(kBrkTrace, &trc->trc_no, &e, kDrvNoEventHeld)) return rc;
    // Copied after brkSetTarget, which was given the address of trc_no, so the record keeps the
    // number as that call left it.
    BrkTrc kept = *trc;
    e->list.swap(list);
    // The pointer is taken after the swap and refers to the entry's own list, so the caller may
    // free its array once this returns. Code that later resizes the list must renew this pointer.
    kept.list = kept.evn ? nullptr : e->list.data();
    memcpy(e->rec.data(), &kept, sizeof kept);
    // Comes last because markTrc and refsTrc read the record and the list, which must be complete
    // by then.
    brkMarkEntry(kBrkTrace, *e);
    return 0;
}

MVX_API ErrCode BrkGetTrc(uint8_t mode, BrkTrc* trcs) {
    KLOG_API();
    return brkGet(kBrkTrace, mode, reinterpret_cast<uint8_t*>(trcs));
}

MVX_API ErrCode BrkDelTrc(uint16_t number) {
    KLOG_API();
    return brkDel(kBrkTrace, number);
}

MVX_API ErrCode BrkEnableTrc(uint16_t number) {
    KLOG_API();
    return brkEnable(kBrkTrace, number);
}

MVX_API ErrCode BrkDisableTrc(uint16_t number) {
    KLOG_API();
    return brkDisable(kBrkTrace, number);
}

// Folds two fields into one value: 0 stands for tmode 1 with tcycle 1, and 5 for a tmode other
// than 1. A nonzero mode reads the value, zero writes it.
MVX_API ErrCode BrkAllTrc(uint8_t mode, uint16_t* value) {
    LogEnter("BrkAllTrc");
    LogPrint("> BrkAllTrc() \n");
    if (!value) return kEvtBadSetting;
    ExTrcMode m{};
    if (ErrCode rc = readMode(&m)) return rc;
    if (mode != 0) {
        // Tmode 1 with a tcycle other than 1 matches neither value, so it is answered with
        // kDrvNoLink and *value stays unchanged.
        if (m.tmode != 1)
            *value = 5;
        else if (m.tcycle == 1)
            *value = 0;
        else
            return kDrvNoLink;
        return 0;
    }
    if (*value == 0) {
        m.tmode = 1;
        m.tcycle = 1;
    } else if (*value == 5) {
        // The tcycle just read is written back unchanged.
        m.tmode = 0;
    } else {
        return kDrvBadCondition;
    }
    return trcModeCall(0, &m);
}

MVX_API ErrCode BrkTrcMode(uint8_t mode, uint16_t* value) {
    LogEnter("BrkTrcMode");
    LogPrint("> BrkTrcMode() \n");
    // Preset for a null value, which skips the whole body. The single exit makes the closing log
    // line appear on every path.
    ErrCode rc = kEvtBadSetting;
    ExTrcMode m{};
    if (value && (rc = readMode(&m)) == 0) {
        if (mode != 0) {
            *value = m.fullstop;
        } else if (*value > 4 || *value == 2) {
            rc = kEvtBadData;
        } else {
            m.fullstop = *value;
            rc = trcModeCall(0, &m);
        }
    }
    LogPrint("0x%x < BrkTrcMode()\n", rc);
    return rc;
}

// Mode 1 reads and mode 0 writes. A null pointer skips its field: on a read nothing is returned
// for it, on a write the driver's present value is kept.
MVX_API ErrCode BrkTraceMode(uint8_t mode, int16_t* tcycle, int16_t* tmode, int16_t* tmode2,
                             int16_t* fullstop, uint32_t* delay) {
    KLOG_API();
    if (mode > 1) return kDrvBadCondition;
    ExTrcMode m{};
    if (ErrCode rc = readMode(&m)) return rc;
    // Pairs each caller pointer with its record field so that one loop serves both directions.
    struct Field {
        int16_t* at;
        uint16_t* in;
    } const fields[] = {
        {tcycle, &m.tcycle}, {tmode, &m.tmode}, {tmode2, &m.tmode2}, {fullstop, &m.fullstop}};
    for (const Field& f : fields)
        if (f.at) {
            if (mode == 1)
                *f.at = int16_t(*f.in);
            else
                *f.in = uint16_t(*f.at);
        }
    if (delay) {
        if (mode == 1)
            *delay = m.delay;
        else
            m.delay = *delay;
    }
    if (mode == 1) return 0;
    const ErrCode rc = trcModeCall(0, &m);
    // Remembered only once the driver has accepted the record, and only if the caller supplied a
    // full-stop value.
    if (rc == 0 && fullstop) g_fullStop = m.fullstop;
    return rc;
}

MVX_API ErrCode BrkTrcTimeSw(uint16_t mode, uint16_t* value) {
    KLOG_API();
    if (mode > 1 || !value) return kEvtBadSetting;
    ExTrcMode m{};
    if (ErrCode rc = readMode(&m)) return rc;
    if (mode == 1) {
        *value = m.time_sw;
        return 0;
    }
    // Goes into the record just read, so the other modes are written back as they were.
    m.time_sw = *value;
    return trcModeCall(0, &m);
}

MVX_API ErrCode BrkTrcDelay(uint16_t func, uint32_t* delay) {
    KLOG_API();
    LogPrint("\t*** call ex_trcdelay(func=%d, delay=%d)", func, delay ? int(*delay) : 0);
    const ErrCode rc = ErrCode(call_ex_trcdelay(func, delay));
    LogPrint("\t ret=0x%x\n", rc);
    return rc;
}

MVX_API ErrCode BrkSelTrcData(uint16_t selector, uint32_t value) {
    KLOG_API();
    LogPrint("\t*** call ex_trcdatasel()");
    const ErrCode rc = ErrCode(call_ex_trcdatasel(selector, value));
    LogPrint("\t\tret=0x%x\n", rc);
    return rc;
}

// The first two words of record are inputs passed by value, and the driver gets the address of the
// third. The caller's array must therefore have room beyond record[1].
MVX_API ErrCode BrkGetTrcCount(uint16_t selector, uint32_t* record) {
    LogEnter("BrkGetTrcCoutn");
    if (!record) return kEvtBadSetting;
    LogPrint("\t*** call ex_trcdatacount()");
    const ErrCode rc = ErrCode(call_ex_trcdatacount(
        selector, reinterpret_cast<uintptr_t>(record + 2), record[0], record[1]));
    LogPrint("\t\tret=0x%x\n", rc);
    return rc;
}
