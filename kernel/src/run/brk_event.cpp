// Event conditions (type 1): the check, the record sent to the driver,
// arming by use count, the exports, the pass count and the external trigger
// mode, and the conversion of a program position to an address.
#include <exdrv.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "brk_table.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"

namespace {

// The pass-count function of ex_evnintgcond.
constexpr uint16_t kExSetPas = 6;

// Sent by BrkPassCountSend; BrkPassCountSet keeps it from becoming 0.
uint16_t g_passCount = 1;
int32_t g_extMode = 2;

BrkEvent& eventOf(BrkEntry& e) {
    return *reinterpret_cast<BrkEvent*>(e.rec.data());
}

// An empty text and "-" both mean that the part was left out.
bool given(const char* s) {
    return s[0] && strcmp(s, "-") != 0;
}

// The address of a kind-8 position: "file#expression" when a file is
// given, else the expression alone.
ErrCode insAddress(const BrkPoint& p, uint32_t* addr) {
    if (p.szFile[0]) {
        const std::string joined = std::string(p.szFile) + "#" + p.szPointAdr;
        return CmnChgAdr(joined.c_str(), addr);
    }
    return CmnChgAdr(p.szPointAdr, addr);
}

// The start and end addresses of a record as the check computes them.
ErrCode addresses(BrkEvent& ev, uint32_t* start, uint32_t* end, bool joinFile) {
    if (ev.kind == BR_M_SRC) {
        if (BrkChgSrcToAdr(&ev.StartAdr, start)) return kEvtBadStart;
        if (BrkChgSrcToAdr(&ev.EndAdr, end)) return kEvtBadEnd;
        return 0;
    }
    if (joinFile) {
        if (insAddress(ev.StartAdr, start)) return kEvtBadStart;
        if (insAddress(ev.EndAdr, end)) return kEvtBadEnd;
        return 0;
    }
    if (CmnChgAdr(ev.StartAdr.szPointAdr, start)) return kEvtBadStart;
    if (CmnChgAdr(ev.EndAdr.szPointAdr, end)) return kEvtBadEnd;
    return 0;
}

// SymIsInBkArea answers 0 for an address inside the area, hence the comparison.
bool banked(uint32_t addr) {
    return SymIsInBkArea(addr) == 0;
}

// Turns the record's status into the driver's code. Several share one: 7 and 10 both give 7, 9 and
// 12 both give 6. Accepted statuses without a code of their own, such as 3 or 17, go out as
// 0xFFFF.
uint16_t statOf(uint16_t sts) {
    switch (sts) {
    case 0: return 1;
    case 7:
    case 10: return 7;
    case 8:
    case 11: return 8;
    case 9:
    case 12: return 6;
    case 14: return 39;
    case 15: return 40;
    case 16: return 38;
    default: return 0xFFFF;
    }
}

bool validStatus(uint16_t s) {
    // The gaps 2, 13 and 20 to 40 are refused.
    return s == 0 || s == 1 || (s >= 3 && s <= 12) || (s >= 14 && s <= 19) || s == 41;
}

// The address rule of the emulator's statuses 0, 7, 8 and 9.
ErrCode emuAddressRule(const BrkEvent& ev, uint32_t start, uint32_t end) {
    const unsigned am = ev.MatchMode & 0xF;
    // Match modes 1, 3 and 4 need a single address, 5 and 6 a real range, and 7 takes either. Mode
    // 5 with start and end both 0x100 gives kEvtBadEnd.
    if (am == 1 || am == 3 || am == 4) return start == end ? 0 : kEvtBadEnd;
    if (am == 5 || am == 6) return start != end ? 0 : kEvtBadEnd;
    return am == 7 ? 0 : kEvtBadData;
}

// The rules of the adapter (on-chip debug) and of the emulator.
ErrCode targetRules(const BrkEvent& ev, uint32_t start, uint32_t end, ErrCode* warning) {
    const uint16_t s = ev.BusSts;
    // The low digit is the address mode, the next the data mode: 0x71 means address mode 1 and
    // data mode 7.
    const unsigned am = ev.MatchMode & 0xF, dm = (ev.MatchMode >> 4) & 0xF;
    if (DbgGetIEType() == 32) {
        if (am != 1) return kEvtNoRange;
        // Data must be a single value compared in mode 1, or mode 7 must be set, which skips the
        // data comparison rule.
        if (s >= 4 && s <= 12)
            return (dm == 1 && ev.DataStart == ev.DataEnd) || dm == 7 ? 0 : kEvtBadData;
        if (s == 16) return start == end ? 0 : kEvtNoRange;
        // The adapter refuses the remaining statuses, 0 and 14 among them, though validStatus lets
        // them through.
        return kEvtBadData;
    }
    if (s == 0) {
        if (am == 7) return 0;
        if (ErrCode rc = emuAddressRule(ev, start, end)) return rc;
        // A warning is noted but does not stop the check; an error found later still takes its
        // place.
        if (ev.ExtStart != ev.ExtEnd) *warning = kEvtBankSetting;
        return 0;
    }
    if (s == 7 || s == 8 || s == 9) {
        if (ErrCode rc = emuAddressRule(ev, start, end)) return rc;
        // Data modes follow the pattern of the address modes: 1 to 4 need one value, 5 and 6 two
        // different ones, 7 neither.
        if (dm >= 1 && dm <= 4) return ev.DataStart == ev.DataEnd ? 0 : kEvtBadData;
        if (dm == 5 || dm == 6) return ev.DataStart != ev.DataEnd ? 0 : kEvtBadData;
        return dm == 7 ? 0 : kEvtBadData;
    }
    if (s == 14) {
        const uint16_t m = ev.MatchMode;
        // For status 14 the whole word is compared, so any address or data mode in the low digits
        // is refused.
        if (m != 0 && m != 0x1000 && m != 0x2000 && m != 0x3000) return kEvtBadData;
        // The reverse of status 0: here equal bank values raise the warning.
        if (m != 0 && ev.ExtStart == ev.ExtEnd) *warning = kEvtBankSetting;
    }
    return 0;
}

// The check before a record is stored: 0, the warning 0x4318, or the
// first failure. The warning does not end the check.
ErrCode BrkEvnCondChk(BrkEvent& ev) {
    if (brkTable(kBrkEvent)->count > 32767) return kEvtNumbersUsed;
    if (ev.event_no & 0x8000) return kEvtLinkOnly;
    // Status 17 has no address. Start and end stay 0, and the later address tests pass over it.
    const bool noAddr = ev.BusSts == 17;
    uint32_t start = 0, end = 0;
    if (!noAddr) {
        if (ErrCode rc = addresses(ev, &start, &end, true)) return rc;
        if (banked(start)) {
            // Without an address mask both ends must lie in the same bank, the part above bit 15:
            // 0x1C000 to 0x2C000 is refused. With a mask the end is not tied to the start's bank.
            if (ev.AdresMask == 0 && (!banked(end) || (start >> 16) != (end >> 16)))
                return kEvtBadEnd;
        } else if (banked(end)) {
            return kEvtBadEnd;
        }
    }
    if (!validStatus(ev.BusSts)) return kEvtBadStatus;
    if (!noAddr && start > end) return kEvtBadEnd;
    if (ev.Data[0]) {
        uint32_t v = 0;
        // For statuses 0 and 3 the data text is cleared in the caller's record. Otherwise it is
        // evaluated merely to see that it is valid, and the value is dropped.
        if (ev.BusSts == 0 || ev.BusSts == 3) ev.Data[0] = 0;
        else if (CmnChgAdr(ev.Data, &v)) return kEvtBadData;
    }
    if (ev.DataSize != 0 && ev.DataSize != 8 && ev.DataSize != 16 && ev.DataSize != 32)
        return kEvtBadSize;
    uint32_t seg = 0;
    if (uint32_t rc = CrnGetIramSeg(&seg)) return ErrCode(rc);
    // 0xFE20 to 0xFF1F, placed in the segment just read.
    const uint32_t lo = 65056 | seg, hi = 65311 | seg;
    // An odd start needs 8-bit size, unless it lies in that range or the mask covers all 16 data
    // bits. With segment 0, size 16 and mask 0, 0x8001 is refused and 0xFE21 passes. Size 0 is
    // treated like 16 here.
    if (ev.BusSts != 0 && ev.BusSts != 3 && ev.DataSize != 8 && (start & 1) &&
        (start < lo || start > hi) && ev.DataMask < 0xFFFF)
        return kEvtOddWord;
    if (ev.DataStart > ev.DataEnd) return kEvtBadData;
    ErrCode warning = ev.ExtStart > ev.ExtEnd ? kEvtBankSetting : 0;
    // targetRules may replace the warning, but an error from it is returned instead of the
    // warning.
    if (ErrCode rc = targetRules(ev, start, end, &warning)) return rc;
    return warning;
}

void dump(const BrkEvent& ev) {
    if (LogLevel() < 3) return;
    LogPrint("event_no=0x%x\t", ev.event_no);
    LogPrint("%s", ev.kind == BR_M_SRC   ? "BR_M_SRC\n"
                   : ev.kind == BR_M_INS ? "BR_M_INS\n"
                                         : "***** error *****\n");
    for (const BrkPoint* p : {&ev.StartAdr, &ev.EndAdr})
        LogPrint("%s[%s]+[%s]+[%s]+[%s]+[%d]\n", p == &ev.StartAdr ? "StartAdr" : "EndAdr",
                 p->program, p->szFile, p->szFunc, p->szPointAdr, p->usLine);
    LogPrint("AdresMask=0x%x,", ev.AdresMask);
    LogPrint("BusSts=0x%x,", ev.BusSts);
    LogPrint("Data=[%s]", ev.Data);
    LogPrint("DataMask=0x%x\n", ev.DataMask);
    LogPrint("DataSize=0x%x,", ev.DataSize);
    LogPrint("ExtData=0x%x,", ev.ExtData);
    LogPrint("ExtMask=0x%x\n", ev.ExtMask);
    LogPrint("PassCnt=0x%x,", ev.PassCnt);
    LogPrint("usRegCond=0x%x\n", ev.usRegCond);
}

// Arms (6) or withdraws (5) an event in the driver.
ErrCode BrkSendEvent(int mode, BrkEvent& ev) {
    ExEvnCond2 c{};
    uint32_t start = 0, end = 0;
    bool bit = false;
    // A withdrawal does not evaluate the addresses; the driver gets zeros for them along with the
    // event number.
    if (mode == kBrkSend && ev.BusSts != 17) {
        if (ev.kind == BR_M_SRC) {
            if (BrkChgSrcToAdr(&ev.StartAdr, &start)) return kEvtBadStart;
            if (BrkChgSrcToAdr(&ev.EndAdr, &end)) return kEvtBadEnd;
        } else {
            // A file-qualified text that does not evaluate is tried alone.
            if (insAddress(ev.StartAdr, &start) && CmnChgAdr(ev.StartAdr.szPointAdr, &start))
                return kEvtBadStart;
            // CmnIsBitaddr takes no argument, so it must be asked after the start is evaluated and
            // before the end expression is. Source positions leave bit false.
            bit = CmnIsBitaddr() != 0;
            if (insAddress(ev.EndAdr, &end) && CmnChgAdr(ev.EndAdr.szPointAdr, &end))
                return kEvtBadEnd;
        }
        // The full addresses are kept in the record before bank and bit number are cut off below.
        ev.StartAdr.address = start;
        ev.EndAdr.address = end;
    }
    c.stat = statOf(ev.BusSts);
    // Sizes 8, 16 and 32 become 0, 1 and 2; an unset size becomes 0xFFFF.
    c.size = ev.DataSize == 32 ? 2 : ev.DataSize == 16 ? 1 : ev.DataSize == 8 ? 0 : 0xFFFF;
    // The driver gets a banked address without its bank: 0x2C000 goes out as 0xC000.
    if (banked(start)) start &= 0xFFFF;
    if (banked(end)) end &= 0xFFFF;
    if (bit) {
        // A bit address carries its bit number in bits 16-18. For 0x3FE20, b is 3 and the address
        // becomes 0xFE20. With DataMask 0 the mask is 0xF7, leaving just bit 3 clear, and the data
        // is 8 if DataStart is nonzero, else 0.
        const unsigned b = (start >> 16) & 7;
        start &= ~0x70000u;
        end &= ~0x70000u;
        if (ev.DataMask == 0) {
            c.data_mask = ~(1u << b) & 0xFF;
            c.sdata = c.edata = ev.DataStart ? 1u << b : 0;
        } else {
            // With a data mask given, the mask is the bit itself, 0x08 for bit 3, and DataStart
            // plays no part.
            c.data_mask = 1u << b;
            c.sdata = c.edata = 0;
        }
        // Size code 3 marks a bit access and replaces the code derived from DataSize.
        c.size = 3;
    } else {
        c.sdata = ev.DataStart;
        c.edata = ev.DataEnd;
        c.data_mask = ev.DataMask;
    }
    c.s_addr = start;
    c.e_addr = end;
    c.addr_mask = ev.AdresMask;
    c.ext_sdata = ev.ExtStart;
    c.ext_edata = ev.ExtEnd;
    c.ext_mask = ev.ExtMask;
    c.pass_count = ev.PassCnt;
    c.match_mode = ev.MatchMode;
    c.reg = ev.usRegCond;
    const uint16_t func = mode == kBrkSend ? 0 : 2;
    LogPrint("\t*** call ex_evncond()\n");
    LogPrint("\tmode=0x%x, event_id= 0x%x\n", func, ev.event_no);
    LogPrint("\taddr(0x%x-0x%x),mask=0x%x\n", c.s_addr, c.e_addr, c.addr_mask);
    LogPrint("\tsdata=0x%x,edata=0x%x,mask=0x%x\n", c.sdata, c.edata, c.data_mask);
    LogPrint("\tSTAT=0x%x", c.stat);
    LogPrint("\text_sdata=0x%x,ext_edata=0x%x,ext_mask=0x%x\n", c.ext_sdata, c.ext_edata,
             c.ext_mask);
    LogPrint("\tpass_count=0x%x,reg=0x%x\n", c.pass_count, c.reg);
    const ErrCode rc = ErrCode(call_ex_evncond2(func, ev.event_no, &c));
    LogPrint("\t*** ret=0x%x\n", rc);
    return rc;
}

// The change of a held event: its addresses, the link rule, the re-send.
ErrCode BrkChkEvtChange(BrkEntry& e, BrkEvent& ev) {
    uint32_t start = 0, end = 0;
    if (ev.BusSts != 17)
        if (ErrCode rc = addresses(ev, &start, &end, false)) return rc;
    // An event used by a link must stay a single unmasked address with a pass count below 2.
    if (e.linkRefs && (start != end || ev.AdresMask != 0 || ev.PassCnt >= 2))
        return kEvtCantChange;
    if (e.setCount) {
        // An armed event is sent again before it is stored, so a refusal by the driver leaves the
        // held record as it was. BrkSendEvent writes the evaluated addresses into this copy.
        BrkEvent sent = ev;
        if (ErrCode rc = BrkSendEvent(kBrkSend, sent)) return rc;
        ev.StartAdr.address = sent.StartAdr.address;
        ev.EndAdr.address = sent.EndAdr.address;
    } else {
        // An event that is not armed keeps the addresses of its last sending; the next one
        // evaluates them anew.
        ev.StartAdr.address = eventOf(e).StartAdr.address;
        ev.EndAdr.address = eventOf(e).EndAdr.address;
    }
    return 0;
}

ErrCode sendEntry(int mode, BrkEntry& e) {
    return BrkSendEvent(mode, eventOf(e));
}

} // namespace

const BrkKind kEventKind = {kBrkEvent, sizeof(BrkEvent), false, sendEntry, nullptr,
                            nullptr,   nullptr,          nullptr};

// Events are shared, and setCount counts their users. The driver is called for the first user
// alone; used counts armed events, not users. A failed send changes neither.
ErrCode BrkSetEventExec(BrkEntry* e) {
    LogPrint("BrkSetEventExec()\n");
    if (e->setCount > 0) {
        ++e->setCount;
        return 0;
    }
    const ErrCode rc = sendEntry(kBrkSend, *e);
    if (rc == 0) {
        e->setCount = 1;
        ++brkTable(kBrkEvent)->used;
    }
    LogPrint("0x%x < BrkSetEventExec()\n", rc);
    return rc;
}

ErrCode BrkDelEventExec(BrkEntry* e) {
    LogPrint("BrkDelEventExec()\n");
    // Withdrawing an event that is not armed is no error.
    if (e->setCount == 0) return 0;
    if (--e->setCount > 0) return 0;
    BrkTable* t = brkTable(kBrkEvent);
    --t->used;
    // If the driver refuses, both counters are put back, so the event still counts as armed with
    // one user and can be withdrawn again.
    if (ErrCode rc = sendEntry(kBrkWithdraw, *e)) {
        e->setCount = 1;
        ++t->used;
        return rc;
    }
    return 0;
}

MVX_API ErrCode BrkSetEvent(BrkEvent* event) {
    KLOG_API();
    LogPrint("BrkSetEvent()\n");
    if (!event) return kEvtBadSetting;
    dump(*event);
    // The check works on the caller's record and may clear its data text.
    const ErrCode r = BrkEvnCondChk(*event);
    // The bank warning does not stop the event from being stored; it is returned at the end in
    // place of 0.
    if (r != 0 && r != kEvtBankSetting) return r;
    BrkEvent kept = *event;
    kept.Data[0] = 0;
    kept.ExtData = 0;
    BrkEntry* e = nullptr;
    // Number 0 asks for a new event. A nonzero number that is not held yet also gets a new entry,
    // under that number.
    if (event->event_no && brkSearch(kBrkEvent, event->event_no, &e) == 0) {
        if (ErrCode rc = BrkChkEvtChange(*e, kept)) return rc;
    } else {
        bool fresh = false;
        uint16_t n = event->event_no;
        if (ErrCode rc = brkEntryFor(kBrkEvent, &n, &e, &fresh)) return rc;
        // The number given to the entry goes back to the caller through the record.
        event->event_no = kept.event_no = n;
        // Nothing has been sent yet; BrkSendEvent fills in the addresses when the event is armed.
        kept.StartAdr.address = kept.EndAdr.address = 0;
    }
    memcpy(e->rec.data(), &kept, sizeof kept);
    return r;
}

MVX_API ErrCode BrkGetEvent(uint8_t mode, BrkEvent* events) {
    KLOG_API();
    LogPrint("BrkGetEvent(mode=0x%x)\n", mode);
    return brkGet(kBrkEvent, mode, reinterpret_cast<uint8_t*>(events));
}

MVX_API ErrCode BrkDelEvent(uint16_t number) {
    KLOG_API();
    LogPrint("BrkDetEvent(0x%x)\n", number);
    BrkTable* t = brkTable(kBrkEvent);
    ErrCode result = 0;
    // Refuses an event still in use. When all are deleted, the refusal is remembered while the
    // others still go, so kEvtCantDelete can mean that part of the list was removed.
    auto drop = [&](BrkEntry* e) {
        if (e->flags || e->linkRefs || e->timStart || e->timEnd) {
            result = kEvtCantDelete;
            return;
        }
        brkFree(kBrkEvent, e);
    };
    if (number != 0) {
        BrkEntry* e = nullptr;
        if (ErrCode rc = brkSearch(kBrkEvent, number, &e)) return rc;
        drop(e);
        return result;
    }
    if (!t->head) return kEvtNotRegistered;
    for (BrkEntry *e = t->head, *next = nullptr; e; e = next) {
        // Read before drop, which may free the entry.
        next = e->next;
        drop(e);
    }
    return result;
}

MVX_API ErrCode BrkRefEvent(uint16_t number, int16_t* count) {
    KLOG_API();
    LogPrint("BrkRefEvent(0x%x)\n", number);
    BrkEntry* e = nullptr;
    // The high bit of the number tells a link from an event, the same bit that BrkEvnCondChk
    // refuses for events.
    if (ErrCode rc = brkSearch(number & 0x8000 ? kBrkLink : kBrkEvent, number, &e)) {
        LogPrint("0x%x < BrkRefEvent()\n", rc);
        return rc;
    }
    if (count) *count = int16_t(e->setCount);
    return 0;
}

MVX_API ErrCode BrkPassCountSet(uint16_t count) {
    // A count of 0 is taken as 1.
    g_passCount = count ? count : 1;
    return 0;
}

MVX_API ErrCode BrkPassCountSend(void) {
    ExEvnIntg rec{};
    rec.w[0] = g_passCount;
    LogPrint("\t*** call ex_evnintgcond()");
    const ErrCode rc = ErrCode(call_ex_evnintgcond(kExSetPas, 0, &rec));
    LogPrint("\tret=0x%x\n", rc);
    LogPrint("\t\tfunc=EX_SET_PAS  pas=0x%x\n", g_passCount);
    return rc;
}

MVX_API int32_t BrkSetExtMode(int32_t mode) {
    KLOG_API();
    g_extMode = mode;
    return g_extMode;
}

MVX_API int32_t BrkGetExtMode(void) {
    KLOG_API();
    return g_extMode;
}

// Works out which parts of the position are given, then picks the symbol lookup that fits. An
// expression comes before a function, and a line counts only together with a file and nothing
// else. The address is stored only on success.
MVX_API ErrCode BrkChgSrcToAdr(BrkPoint* point, uint32_t* address) {
    if (!point) return kEvtBadSetting;
    LogPrint("szFile=%s\t", point->szFile);
    LogPrint("szFunc=%s\t", point->szFunc);
    LogPrint("szPointAdr=%s\t", point->szPointAdr);
    LogPrint("usLine=%dD\t", point->usLine);
    LogPrint("\n");
    // One hex digit per part, so a combination can be read off: a file with a line is 0x1001.
    enum : unsigned { kFile = 0x0001, kFunc = 0x0010, kExpr = 0x0100, kLine = 0x1000 };
    unsigned parts = 0;
    // The buffers leave room for a name to grow in CmnPutBar; "-" stays in place for a part that
    // was not given.
    char func[2 * sizeof point->szFunc + 1] = "-";
    char expr[2 * sizeof point->szPointAdr + 1] = "-";
    if (given(point->szFile)) parts |= kFile;
    if (given(point->szFunc)) {
        parts |= kFunc;
        if (ErrCode rc = CmnPutBar(point->szFunc, func)) return rc;
    }
    if (point->szPointAdr[0]) {
        parts |= kExpr;
        if (ErrCode rc = CmnPutBar(point->szPointAdr, expr)) return rc;
    }
    if (point->usLine) parts |= kLine;
    uint32_t program = 0;
    // An unknown program name is not an error; program 0 is used.
    if (FioPname2Pno(point->program, &program)) program = 0;
    const char* file = parts & kFile ? point->szFile : "-";
    uint32_t addr = 0, rc = 0;
    switch (parts) {
    case kFunc:
    case kFile | kFunc: rc = SymGetFBody(program, file, func, &addr); break;
    case kExpr:
    case kFile | kExpr:
    case kFunc | kExpr:
    case kFile | kFunc | kExpr: {
        // The lookup and the fetching of its result are two calls, and SymRetAdvinfo must follow
        // directly. An error in the first goes to the common exit below.
        rc = SymGetAdvinfo(program, file, parts & kFunc ? func : "-", expr, 0);
        if (rc & 0xFFFF) break;
        uint32_t type = 0, size = 0, bit = 0;
        uint8_t sclass = 0;
        uint16_t dims[4];
        rc = SymRetAdvinfo(nullptr, &addr, &type, &sclass, &size, &bit, dims);
        // The top bit of the class is masked off first, so class 0x89 is refused just like 9.
        const uint8_t cls = sclass & 0x7F;
        if (!(rc & 0xFFFF) && (cls == 9 || cls == 17 || cls == 19)) return kEvtBadSetting;
        break;
    }
    case kFile | kLine: rc = SymGetAddr(program, file, point->usLine, &addr); break;
    // Covers a line without a file, a line together with a function or expression, and a position
    // with nothing given.
    default: return kEvtBadSetting;
    }
    // Only the low 16 bits tell of an error; anything above them is ignored.
    if (rc & 0xFFFF) return ErrCode(rc);
    point->address = addr;
    if (address) *address = addr;
    return 0;
}
