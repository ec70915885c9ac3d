// Event links (type 2): the check, arming by use count with their events,
// the sender (ex_evnintgcond2) and the exports.
#include "brk_link.h"

#include <exdrv.h>

#include <cstring>
#include <vector>

#include "drv.h"
#include "err_codes.h"
#include "log.h"

namespace {

// The reference points into the entry's own bytes, so it shows whatever lists are stored there at
// the moment of use.
BrkELink& linkOf(BrkEntry& e) {
    return *reinterpret_cast<BrkELink*>(e.rec.data());
}

// The numbers of the five lists in order.
std::vector<uint16_t> listed(const BrkELink& l) {
    // Each list is read up to its first 0. An event in two phases comes out twice, e.g. {3, 5} and
    // {3} give 3, 5, 3, so it is armed, disarmed and counted in linkRefs once for each place.
    std::vector<uint16_t> out;
    for (const auto& list : l.phase)
        for (int i = 0; i < 19 && list[i]; ++i)
            out.push_back(list[i]);
    return out;
}

BrkEntry* eventEntry(uint16_t number) {
    BrkEntry* e = nullptr;
    return brkSearch(kBrkEvent, number, &e) == 0 ? e : nullptr;
}

// Runs before BrkSetELink changes anything. Number 0 passes, as a request for a new link; any
// other number needs bit 0x8000, which sets links apart from plain events.
ErrCode linkCheck(const BrkELink& l) {
    if (l.link_no != 0 && !(l.link_no & 0x8000)) return kEvtLinkOnly;
    uint32_t total = 0;
    for (const auto& list : l.phase) {
        int n = 0;
        while (n < 19 && list[n])
            ++n;
        // A list must have its closing 0 within 19 slots, so it holds 18 events at most.
        if (n == 19) return kDrvTooManyLinks;
        // Duplicates are refused within one list only; the same event may stand in several phases.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (list[i] == list[j]) return kEvtBadSetting;
        total += uint32_t(n);
    }
    if (total > BrkGetEvnMax()) return kDrvTooManyLinks;
    if (l.phase[0][0] == 0) return kDrvEventNotSet;
    const std::vector<uint16_t> all = listed(l);
    for (uint16_t n : all) {
        // A link cannot hold another link, which keeps the recursion of MapBuilder::addEvent to
        // one level.
        if (n & 0x8000) return kEvtLinkOnly;
        const BrkEntry* e = eventEntry(n);
        if (!e) return kEvtNotFound;
        if (reinterpret_cast<const BrkEvent*>(e->rec.data())->PassCnt > 1) return kEvtPassCount;
    }
    return all.empty() ? kEvtBadLink : 0;
}

// Function 0 sets the link from rec; function 2 withdraws it by number and leaves rec zeroed.
// rec.lists points straight into l, so l must stay in place during the call.
ErrCode sendLink(int mode, const BrkELink& l) {
    ExEvnIntg rec{};
    uint16_t func = 2;
    if (mode == kBrkSend) {
        func = 0;
        for (int p = 0; p < 5; ++p)
            rec.lists[p] = const_cast<uint16_t*>(l.phase[p]);
        rec.pass_count = l.pass_count;
    }
    LogPrint("\t*** call ex_evnintgcond2(mode=%d, id=0x%x)", func, l.link_no);
    const ErrCode rc = ErrCode(call_ex_evnintgcond2(func, l.link_no, &rec));
    LogPrint("\t*** ret = 0x%x\n", rc);
    return rc;
}

ErrCode sendEntry(int mode, BrkEntry& e) {
    return sendLink(mode, linkOf(e));
}

// Arms the events in order; on a failure disarms those armed and answers it.
ErrCode armAll(const std::vector<uint16_t>& events) {
    for (size_t i = 0; i < events.size(); ++i) {
        BrkEntry* e = eventEntry(events[i]);
        // An event that is not in the table is skipped and does not count as a failure.
        if (!e) continue;
        if (ErrCode rc = BrkSetEventExec(e)) {
            for (size_t j = 0; j < i; ++j)
                if (BrkEntry* d = eventEntry(events[j])) BrkDelEventExec(d);
            return rc;
        }
    }
    return 0;
}

void disarmAll(const std::vector<uint16_t>& events) {
    for (uint16_t n : events)
        if (BrkEntry* e = eventEntry(n)) BrkDelEventExec(e);
}

// Called with 1 or -1 for the same lists, so the references taken when a link is stored are the
// ones given back when it is replaced or deleted.
void addLinkRefs(const BrkELink& l, int delta) {
    for (uint16_t n : listed(l))
        if (BrkEntry* e = eventEntry(n)) e->linkRefs = uint16_t(e->linkRefs + delta);
}

// An armed link takes its new lists at once: the old events disarmed, the
// new ones armed, the record sent; a failure undoes the steps done.
ErrCode rearm(BrkEntry& e, const BrkELink& next) {
    // The old lists come from the entry's record, so BrkSetELink may copy the new ones in only
    // after this returns 0.
    const std::vector<uint16_t> old = listed(linkOf(e)), now = listed(next);
    size_t down = 0;
    ErrCode rc = 0;
    // On a failure, down stays at the event that refused, and the undo starts just before it: a
    // failure at index 2 arms 1 and then 0 again.
    for (; down < old.size(); ++down)
        if (BrkEntry* ev = eventEntry(old[down]))
            if ((rc = BrkDelEventExec(ev))) break;
    if (rc == 0) rc = armAll(now);
    // armAll cleans up after itself, so disarmAll is needed only when the send fails.
    if (rc == 0) {
        if ((rc = sendLink(kBrkSend, next)) == 0) return 0;
        disarmAll(now);
    }
    for (size_t i = down; i-- > 0;)
        if (BrkEntry* ev = eventEntry(old[i])) BrkSetEventExec(ev);
    return rc;
}

} // namespace

const BrkKind kLinkKind = {kBrkLink, sizeof(BrkELink), false, sendEntry, nullptr,
                           nullptr,  nullptr,          nullptr};

// The first use arms the events and then sends the link; later uses only count. setCount and used
// move after both steps worked, so a failure leaves the link counted as unarmed.
ErrCode BrkLinkSetExec(BrkEntry* e) {
    if (e->setCount > 0) {
        ++e->setCount;
        return 0;
    }
    const std::vector<uint16_t> events = listed(linkOf(*e));
    if (ErrCode rc = armAll(events)) return rc;
    if (ErrCode rc = sendEntry(kBrkSend, *e)) {
        disarmAll(events);
        return rc;
    }
    e->setCount = 1;
    ++brkTable(kBrkLink)->used;
    return 0;
}

// Only the last use reaches the driver, and it withdraws the link before the events it refers to.
// An entry without uses answers 0.
ErrCode BrkLinkDelExec(BrkEntry* e) {
    if (e->setCount == 0) return 0;
    if (--e->setCount > 0) return 0;
    BrkTable* t = brkTable(kBrkLink);
    --t->used;
    // Puts the counts back after a failure, so that a later call tries the withdrawal again.
    auto restore = [&] {
        e->setCount = 1;
        ++t->used;
    };
    if (ErrCode rc = sendEntry(kBrkWithdraw, *e)) {
        restore();
        return rc;
    }
    const std::vector<uint16_t> events = listed(linkOf(*e));
    for (size_t i = 0; i < events.size(); ++i) {
        BrkEntry* ev = eventEntry(events[i]);
        if (!ev) continue;
        if (ErrCode rc = BrkDelEventExec(ev)) {
            if (sendEntry(kBrkSend, *e) == 0)
                for (size_t j = 0; j < i; ++j)
                    if (BrkEntry* d = eventEntry(events[j])) BrkSetEventExec(d);
            restore();
            return rc;
        }
    }
    return 0;
}

MVX_API ErrCode BrkSetELink(BrkELink* link) {
    LogEnter("BrkSetELink");
    KTrace tr("BrkSetElink", KEntry::NoLog);
    if (!link) return ErrCode(tr.ret(kEvtBadSetting));
    if (ErrCode rc = linkCheck(*link)) return ErrCode(tr.ret(rc));
    BrkEntry* e = nullptr;
    if (link->link_no && brkSearch(kBrkLink, link->link_no, &e) == 0) {
        // An armed link is switched over in the driver first; if that fails, the stored lists and
        // linkRefs are still the old ones.
        if (e->setCount > 0)
            if (ErrCode rc = rearm(*e, *link)) return ErrCode(tr.ret(rc));
        // The old references must go while the record still holds the old lists; the memcpy below
        // overwrites them.
        addLinkRefs(linkOf(*e), -1);
    } else {
        uint16_t n = link->link_no;
        bool fresh = false;
        if (ErrCode rc = brkEntryFor(kBrkLink, &n, &e, &fresh)) return ErrCode(tr.ret(rc));
        // The caller learns the number here, and the memcpy carries it into the record.
        link->link_no = n;
    }
    memcpy(e->rec.data(), link, sizeof *link);
    addLinkRefs(*link, 1);
    return ErrCode(tr.ret(0));
}

MVX_API ErrCode BrkGetELink(uint8_t mode, BrkELink* links) {
    LogEnter("BrkGetELink");
    KTrace tr("BrkGetElink", KEntry::NoLog);
    return ErrCode(tr.ret(brkGet(kBrkLink, mode, reinterpret_cast<uint8_t*>(links))));
}

MVX_API ErrCode BrkDelELink(uint16_t number) {
    LogEnter("BrkDelELink");
    KTrace tr("BrkDelElink", KEntry::NoLog);
    BrkTable* t = brkTable(kBrkLink);
    ErrCode result = 0;
    auto drop = [&](BrkEntry* e) {
        // Such an entry stays. With number 0 the loop still goes on to the others, so
        // kEvtCantDelete can mean that part of the links were deleted.
        if (e->flags || e->timStart || e->timEnd) {
            result = kEvtCantDelete;
            return;
        }
        addLinkRefs(linkOf(*e), -1);
        brkFree(kBrkLink, e);
    };
    if (number != 0) {
        BrkEntry* e = nullptr;
        if (ErrCode rc = brkSearch(kBrkLink, number, &e)) return ErrCode(tr.ret(rc));
        drop(e);
        return ErrCode(tr.ret(result));
    }
    if (!t->head) return ErrCode(tr.ret(kEvtNotRegistered));
    for (BrkEntry *e = t->head, *next = nullptr; e; e = next) {
        // Read before drop, which may free e.
        next = e->next;
        drop(e);
    }
    return ErrCode(tr.ret(result));
}

MVX_API ErrCode BrkRefELink(uint16_t number, int16_t* count) {
    LogEnter("BrkRefELink");
    KTrace tr("BrkRefElink", KEntry::NoLog);
    BrkEntry* e = nullptr;
    if (ErrCode rc = brkSearch(kBrkLink, number, &e)) return ErrCode(tr.ret(rc));
    // Without count the call only tells whether the link exists.
    if (count) *count = int16_t(e->setCount);
    return ErrCode(tr.ret(0));
}
