// Breakpoints (type 3): the record, the hardware-break sender, the events
// of the last break, and the maps of addresses and lines that carry enabled
// conditions.
#include <exdrv.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "brk_link.h"
#include "brk_table.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "lmf_file.h"
#include "sym_lookup.h"

namespace {

const BrkTbl& brkOf(const BrkEntry& e) {
    return *reinterpret_cast<const BrkTbl*>(e.rec.data());
}

// Logs before it copies, so the log line shows the old record next to the new one.
void copyBrk(BrkTbl* to, const BrkTbl& from) {
    LogPrint("BrkSetBrkData(struct BrkTbl(BrkNo:%d, EvnNo:%d), struct BrkTbl(BrkNo:%d, "
             "EvnNo:%d))\n",
             to->BrkNo, to->EvnNo, from.BrkNo, from.EvnNo);
    *to = from;
    LogPrint("VOID < BrkSetBrkData()\n");
}

// Passes the event number of the entry, not its BrkNo, as a list of one. Function 0 sets the break
// and 2 withdraws it.
ErrCode sendHwBrk(int mode, BrkEntry& e) {
    uint16_t no = brkOf(e).EvnNo;
    ExIdList list{1, &no};
    LogPrint("\t*** call ex_hwbrkevent(mode=%d, [", mode);
    LogPrint(",0x%x", no);
    LogPrint("] )");
    const ErrCode rc = ErrCode(call_ex_hwbrkevent(mode == kBrkSend ? 0 : 2, &list));
    LogPrint("\t*** ret = 0x%x \n", rc);
    return rc;
}

// addEnabled calls this through kPointKind to learn which event a breakpoint depends on; the
// number may also be that of a link.
void refsBrk(const BrkEntry& e, std::vector<uint16_t>& out) {
    out.push_back(brkOf(e).EvnNo);
}

uint16_t markBrk(const BrkEntry&) {
    return kMarkBrk;
}

bool sameBrk(const BrkEntry& a, const BrkEntry& b) {
    return brkOf(a).EvnNo == brkOf(b).EvnNo;
}

// 0x7001 while an adapter's target runs.
bool ocdRunning() {
    // Both conditions must hold; BrkDelBrk and BrkEnableBrk then refuse with kExcRunning before
    // they touch the table.
    return DbgGetIEType() == 32 && CrnChkRun() != -1;
}

// Stops at the first 0 and never reads beyond slot 18.
int listLength(const uint16_t* list) {
    int n = 0;
    while (n < 19 && list[n])
        ++n;
    return n;
}

// The map items of one query: by address, or the lines of one file.
struct MapBuilder {
    // Inclusive bounds of an address map; line maps set both to 0 and do not read them.
    uint32_t first, last;
    // Also selects the mode: null means an address map, where items are added as conditions are
    // found; otherwise the items are the file's lines, put in beforehand, and only get flags.
    const char* file; // line maps
    std::vector<BrkMapItem> items;

    // Keeps one item per address: a breakpoint (0x01) and a trace (0x02) at the same address give
    // one item with 0x03. The line stays that of the first one added.
    void addAddress(uint32_t addr, uint16_t line, uint16_t flags) {
        for (BrkMapItem& it : items)
            if (it.address == addr) {
                it.flags |= flags;
                return;
            }
        items.push_back(BrkMapItem{addr, line, 0, flags});
    }
    void markLine(const BrkEvent& ev, uint16_t flags) {
        if (strcasecmp(ev.StartAdr.szFile, file) != 0) return;
        for (BrkMapItem& it : items)
            if (it.line >= ev.StartAdr.usLine && it.line <= ev.EndAdr.usLine) {
                it.flags |= flags;
                return;
            }
    }
    // One event number with the kind's flag: a link's lists, or an event
    // condition of an execution or fetch status.
    void addEvent(uint16_t number, uint16_t flags) {
        BrkEntry* e = nullptr;
        if (number & 0x8000) {
            // A number that is not in the table adds nothing, and the rest of the map is still
            // built.
            if (brkSearch(kBrkLink, number, &e)) return;
            const BrkELink& l = brkLinkOf(*e);
            int len[5];
            for (int p = 0; p < 5; ++p)
                len[p] = listLength(l.phase[p]);
            for (int p = 0; p < 5; ++p)
                for (int i = 0; i < len[p]; ++i) {
                    // Phases 0 to 4 add 0x100, 0x200, 0x400, 0x800 and 0x1000 to the kind's flag,
                    // e.g. a breakpoint (0x01) on phase 2 gives 0x401.
                    uint16_t f = uint16_t(flags | 0x100 << p);
                    // Line maps: the highest phase at this list position.
                    if (file && p < 4) {
                        // 0x2000 goes to the last of phases 0 to 3 that has an event at position
                        // i. With two events in phase 0 and one in phase 1, position 0 marks the
                        // event of phase 1 and position 1 the second event of phase 0. Phase 4
                        // takes no part.
                        int top = p;
                        for (int q = p + 1; q < 4; ++q)
                            if (i < len[q]) top = q;
                        if (top == p) f |= 0x2000;
                    }
                    addEvent(l.phase[p][i], f);
                }
            return;
        }
        if (brkSearch(kBrkEvent, number, &e)) return;
        const BrkEvent& ev = *reinterpret_cast<const BrkEvent*>(e->rec.data());
        const uint16_t s = ev.BusSts;
        // Events with any other BusSts are left out of both kinds of map.
        if (s != 0 && s != 3 && s != 16 && s != 41) return;
        if (file) {
            markLine(ev, flags);
            return;
        }
        // The whole event must lie within the bounds: for 0x1000 to 0x10ff, an event over 0x10f0
        // to 0x1110 is left out. Only its start address becomes an item.
        if (ev.StartAdr.address < first || ev.EndAdr.address > last) return;
        addAddress(ev.StartAdr.address, ev.StartAdr.usLine, flags);
    }
};

// The enabled entries of the kinds that refer to events, with their flags.
void addEnabled(MapBuilder& m) {
    static const struct {
        uint8_t type;
        uint16_t flag;
    } kinds[] = {{kBrkPoint, 0x01}, {kBrkTrace, 0x02}, {kBrkTimer, 0x04},
                 {kBrkSnap, 0x08},  {kBrkRcall, 0x10}};
    for (const auto& k : kinds) {
        // A kind without a refs function names no events, so it is passed over.
        const BrkKind* kind = brkKind(k.type);
        if (!kind || !kind->refs) continue;
        for (const BrkEntry* e = brkTable(k.type)->head; e; e = e->next) {
            if (!e->enabled()) continue;
            std::vector<uint16_t> refs;
            kind->refs(*e, refs);
            for (uint16_t n : refs)
                m.addEvent(n, k.flag);
        }
    }
}

// The enabled software breaks: by resolved address, or by line of the file.
void addSwBreaks(MapBuilder& m) {
    for (const BrkEntry* e = brkTable(kBrkSwBrk)->head; e; e = e->next) {
        if (!e->enabled()) continue;
        const BrkPoint& p = reinterpret_cast<const BrkSwBrk*>(e->rec.data())->point;
        // A line map gets no new items here: a break on a line without an item is dropped, and of
        // several items for one line only the first is marked.
        if (m.file) {
            if (strcasecmp(p.szFile, m.file) != 0) continue;
            for (BrkMapItem& it : m.items)
                if (it.line == p.usLine) {
                    it.flags |= 0x0020;
                    break;
                }
            continue;
        }
        if (p.address < m.first || p.address > m.last) continue;
        bool found = false;
        for (BrkMapItem& it : m.items)
            if (it.address == p.address) {
                it.flags |= 0x0020;
                found = true;
            }
        // No condition has put this address on the map yet, so the break gets an item of its own.
        if (!found) m.items.push_back(BrkMapItem{p.address, p.usLine, 0, 0x0020});
    }
}

// Hands the items out in a block of malloc.
ErrCode handOut(const std::vector<BrkMapItem>& items, uint16_t* count, BrkMapItem** out) {
    // An empty map is an answer of its own; the callers have already set count to 0 and the
    // pointer to null, and both stay so on failure.
    if (items.empty()) return kEvtNoEvent;
    auto* p = static_cast<BrkMapItem*>(malloc(items.size() * sizeof(BrkMapItem)));
    if (!p) return kEvtNoMemory;
    // The block passes to the caller, who must release it with free.
    memcpy(p, items.data(), items.size() * sizeof(BrkMapItem));
    *count = uint16_t(items.size());
    *out = p;
    return 0;
}

} // namespace

const BrkKind kPointKind = {kBrkPoint, sizeof(BrkTbl), true, sendHwBrk, refsBrk,
                            markBrk,   sameBrk,        nullptr};

MVX_API ErrCode BrkSetBrk(BrkTbl* brk) {
    // Comes before the trace, which already reads the record's fields.
    if (!brk) return kEvtBadSetting;
    KTrace tr(KEntry::Log, "BrkSetBrk", "(struct BrkTbl(BrkNo:%d, EvnNo:%d))", brk->BrkNo,
              brk->EvnNo);
    if (brkTable(kBrkPoint)->count > 32767) return ErrCode(tr.ret(kEvtOverflow));
    // Keeps bit 0x8000 out of breakpoint numbers.
    if (brk->BrkNo > 32767) return ErrCode(tr.ret(kEvtBadSetting));
    if (ErrCode rc = BrkChkEvnNo(brk->EvnNo)) return ErrCode(tr.ret(rc));
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSetTarget(kBrkPoint, &brk->BrkNo, &e, kDrvNoEventHeld))
        return ErrCode(tr.ret(rc));
    // Copied after brkSetTarget, which gets the address of BrkNo, so the stored record carries the
    // number as that call left it.
    copyBrk(reinterpret_cast<BrkTbl*>(e->rec.data()), *brk);
    brkMarkEntry(kBrkPoint, *e);
    return ErrCode(tr.ret(0));
}

MVX_API ErrCode BrkGetBrk(uint8_t mode, BrkTbl* brks) {
    KTrace tr(KEntry::Log, "BrkGetBrk", "(GetMode:%d, struct BrkTbl(BrkNo:%d, EvnNo:%d))", mode,
              brks ? brks->BrkNo : 0, brks ? brks->EvnNo : 0);
    return ErrCode(tr.ret(brkGet(kBrkPoint, mode, reinterpret_cast<uint8_t*>(brks))));
}

MVX_API ErrCode BrkDelBrk(uint16_t number) {
    KTrace tr(KEntry::Log, "BrkDelBrk", "(BrkNo:%d)", number);
    if (ocdRunning()) return ErrCode(tr.ret(kExcRunning));
    return ErrCode(tr.ret(brkDel(kBrkPoint, number)));
}

MVX_API ErrCode BrkEnableBrk(uint16_t number) {
    KTrace tr(KEntry::Log, "BrkEnableBrk", "(BrkNo:%d)", number);
    if (ocdRunning()) return ErrCode(tr.ret(kExcRunning));
    return ErrCode(tr.ret(brkEnable(kBrkPoint, number)));
}

MVX_API ErrCode BrkDisableBrk(uint16_t number) {
    KTrace tr(KEntry::Log, "BrkDisableBrk", "(BrkNo:%d)", number);
    return ErrCode(tr.ret(brkDisable(kBrkPoint, number)));
}

MVX_API ErrCode BrkGetBrkCondNo(int16_t flag, ExIdList* list) {
    KLOG_API();
    if (flag != 0) return kEvtBadMode;
    if (!list) return kMapBadArg;
    // Cleared first, so the list reads as empty when no break is in use or the driver fails.
    list->count = 0;
    if (brkTable(kBrkPoint)->used == 0) return 0;
    // A local list that shares the caller's id array, which must have room for the ids; the count
    // is taken over only on success.
    ExIdList asked{0, list->ids};
    const ErrCode rc = ErrCode(KLOG_DRV("ex_hwbrkevent(8)", call_ex_hwbrkevent(8, &asked)));
    if (rc == 0) list->count = asked.count;
    return rc;
}

MVX_API ErrCode BrkGetAdrsList(uint32_t first, uint32_t last, uint16_t* count,
                               BrkMapItem** items) {
    KLOG_API();
    LogPrint("BrkGetAdrsList(0x%x,0x%x)\n", first, last);
    if (!count || !items) return kEvtBadSetting;
    *count = 0;
    *items = nullptr;
    MapBuilder m{first, last, nullptr, {}};
    // Building the map allocates memory; the exception is turned into an error code here so that
    // it does not leave the exported function.
    try {
        addEnabled(m);
        addSwBreaks(m);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    return handOut(m.items, count, items);
}

namespace {

// The line map of a file, or of its lines first..last (ranged).
ErrCode lineList(uint32_t program, const char* file, bool ranged, uint32_t firstLine,
                 uint32_t lastLine, uint16_t* count, BrkMapItem** items) {
    if (!file || !count || !items) return kEvtBadSetting;
    *count = 0;
    *items = nullptr;
    const std::vector<SymLineRec>* recs = nullptr;
    if (uint32_t rc = symFileLines(program, file, &recs)) return ErrCode(rc);
    // A whole file without line records is a success with count 0; a ranged query goes on and ends
    // in kEvtNoEvent.
    if (recs->empty() && !ranged) return 0;
    MapBuilder m{0, 0, file, {}};
    try {
        // The last record never becomes an item, so five records give four items at most.
        for (size_t i = 0; i + 1 < recs->size(); ++i) {
            const SymLineRec& r = (*recs)[i];
            // Ends the search at the first record past the range, which relies on line numbers
            // that rise through the table.
            if (ranged && r.line > lastLine) break;
            // Items start with flags 0 and stay in the result even if nothing marks them, so a
            // line map also lists lines without conditions.
            if (!ranged || r.line >= firstLine) m.items.push_back(BrkMapItem{r.addr, r.line, r.kind, 0});
        }
        if (m.items.empty()) return ranged ? kEvtNoEvent : ErrCode(0);
        addEnabled(m);
        addSwBreaks(m);
    } catch (const std::bad_alloc&) {
        return kEvtNoMemory;
    }
    return handOut(m.items, count, items);
}

} // namespace

MVX_API ErrCode BrkGetLineList(uint32_t program, const char* file, uint16_t* count,
                               BrkMapItem** items) {
    LogEnter("BrkGetLIneList");
    LogPrint("BrkGetLineList(pid=0x%x,%s)\n", program, file ? file : "");
    return lineList(program, file, false, 0, 0, count, items);
}

MVX_API ErrCode BrkGetLineListPlus(uint32_t program, const char* file, uint32_t firstLine,
                                   uint32_t lastLine, uint16_t* count, BrkMapItem** items) {
    LogEnter("BrkLineAdrsListPlus");
    LogPrint("BrkGetLineListPlus(pid=0x%x,%s , 0x%x-0x%x)\n", program, file ? file : "",
             firstLine, lastLine);
    // Equal bounds are allowed and ask for a single line.
    if (lastLine < firstLine) return kEvtBadSetting;
    return lineList(program, file, true, firstLine, lastLine, count, items);
}
