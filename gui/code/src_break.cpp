// Breakpoints from a line.
#include "src_break.h"

#include "src_file.h"
#include "src_swbreak.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/statusbar.h"
#include "session/connect.h"
#include "msg/msgreport.h"
#include "util/nodelist.h"

#include <bnk_rules.h>
#include <brk_dialogs.h>
#include <brk_list.h>
#include <evt_cond.h>
#include <evt_list.h>
#include <bkm_window.h>
#include <extopt.h>
#include <swb_list.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The condition status for a break before execution; srcCreateBreakAt passes 0 for an execution
// break.
constexpr uint16_t kBeforeExecution = 16;
enum : int { E_ASK_SET = 0xF325, E_ASK_DELETE = 0xF326 };

// One try of the new break with the condition's status STS; *COND and *BRK
// what it made (0 when nothing).
int makeBreak(uint32_t address, uint16_t sts, uint16_t* cond, uint16_t* brk) {
    *cond = *brk = 0;
    auto c = std::make_unique<evtCond>();
    std::memset(c.get(), 0, sizeof *c);
    evtCondInit(c.get());
    c->BusSts = sts;
    srcAddrToPosText(address, c->StartAdr.szPointAdr, int(sizeof c->StartAdr.szPointAdr));
    if (int rc = evtCondResolvePos(c.get(), nullptr)) return rc;
    // Copied after evtCondResolvePos, so the end holds the resolved start and the condition covers
    // one address.
    std::memcpy(&c->EndAdr, &c->StartAdr, sizeof c->EndAdr);
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtMakeName(EVT_K_COND, name);
    if (int rc = dbEvtSetCond(c.get(), name, 1)) return rc;
    *cond = c->event_no;
    evtBrkRec rec{};
    rec.events[0] = *cond;
    dbEvtMakeName(EVT_K_BREAK, name);
    if (int rc = dbEvtAddBreak(&rec, name)) return rc;
    *brk = rec.number;
    // By now *brk is set, so a refused enable can be told from a failure to make the break, which
    // leaves *brk at 0.
    return dbBrkEnable(rec.number);
}

} // namespace

int srcCreateBreakAt(uint32_t address) {
    const bool before = guiIsFeatureOn(128) != 0;
    uint16_t cond = 0, brk = 0;
    int rc = makeBreak(address, before ? kBeforeExecution : 0, &cond, &brk);
    // The second try needs three things: the first asked for before-execution, it got as far as a
    // break number, and feature -14 is on. Otherwise the first result stands.
    if (rc == 0 || !before || !brk || !guiIsFeatureOn(-14)) return rc;
    // A refused before-execution break becomes an execution break.
    dbEvtDelete(brk, EVT_K_BREAK, 1);
    // The break refers to the condition by its event number, so the break is deleted first.
    dbEvtDelete(cond, EVT_K_COND, 1);
    return makeBreak(address, 0, &cond, &brk);
}

namespace {

// A software break set or deleted at ADDRESS; while the program runs on the
// emulator the user is asked first (Cancel: 0).
int toggleSwBreak(uint32_t address) {
    // -1 is the code that srcToggleBreakMsg passes on without a message.
    if (optSwBreakEnabled() != 1) return -1;
    const bool ask = cpuIsRunning() && !appIsOcdBoard();
    const uint32_t state = dbSwbGetStateAtAddr(address);
    int rc = 0;
    // The low word is the number of the software break at the address, and 0 means there is none:
    // a state whose low word is 3 deletes break 3.
    if (const auto number = uint16_t(state & 0xFFFF)) {
        if (ask && msgReport(E_ASK_DELETE, nullptr, nullptr, 0) != IDOK) return 0;
        rc = dbSwbDelete(number);
    } else {
        if (ask && msgReport(E_ASK_SET, nullptr, nullptr, 0) != IDOK) return 0;
        rc = srcAddSwBreak(address, nullptr);
    }
    bkmFillList(0xFFFFFFFFu);
    return rc;
}

} // namespace

int srcToggleBreak(uint32_t address, int mode, int) {
    if (mode == 1) return toggleSwBreak(address);
    if (mode != 0) return -1;
    // The walk moves this local copy of the list head, not the head itself.
    HLST cursor = *dbEvtListHead();
    for (uint32_t key; (key = dbEvtNextByAddr(&cursor, address)) != 0;) {
        // The key packs the event kind in the high word and the event number in the low word.
        const uint16_t cond = uint16_t(key & 0xFFFF);
        if ((key >> 16) != EVT_K_COND) continue;
        const uint16_t brk = dbBrkFindByEventNo(cond);
        if (!brk) continue;
        int rc = dbEvtDelete(brk, EVT_K_BREAK, 1);
        if (rc == 0) rc = dbEvtDelete(cond, EVT_K_COND, 1);
        // Returns at the first condition that has a break, so one toggle removes one pair and the
        // walk does not go on over a changed list.
        return rc;
    }
    return srcCreateBreakAt(address);
}

int srcToggleBreakMsg(int software, uint32_t address, int isSource) {
    const int rc = !bnkIsAccessibleAddr(address) ? int(EVT_E_BADEVTADDR)
                                                 : srcToggleBreak(address, software ? 1 : 0, isSource);
    // -1 stays silent; other nonzero codes are shown to the user.
    if (rc != 0 && rc != -1) msgReport(rc, nullptr, nullptr, MB_OK);
    // Sent after a failure too, since a failed toggle may already have changed the event list.
    if (HWND main = appMainWnd()) ::SendMessageA(main, WM_FR_EVTCHANGED, 0, 0);
    return rc;
}

// Run > Break Point (F9): a break toggled at the caret's line.
void CSrView::OnBreakPoint() {
    OnRestore();
    uint32_t address = 0;
    int isSource = 1;
    if (GetCaretAddress(&address, &isSource) != 0) {
        MessageBeep(MB_OK);
        return;
    }
    srcToggleBreakMsg(0, address, isSource);
}
