// Creating break events.
#include "brk_dialogs.h"

#include "evt_list.h"

#include "app/app.h"
#include "app/frame.h"

// The conditions are checked before dbBrkSet arms them, but the finding is used only once dbEvtAdd
// has made the entry that can carry the invalid mark. If that entry fails, the armed break is
// deleted and the number goes back to 0.
int dbEvtAddBreak(evtBrkRec* rec, const char* name) {
    int revalidated = 0;
    const int invalid = dbBrkCheckEvents(rec, &revalidated);
    rec->number = 0;
    int rc = dbBrkSet(rec);
    if (rc == 0) {
        rc = dbEvtAdd(dbEvtListHead(), name, rec->number, EVT_K_BREAK);
        if (rc != 0) {
            dbEvtDelete(rec->number, EVT_K_BREAK, 0);
            rec->number = 0;
        } else if (invalid & EVT_S_INVALID) {
            dbEvtSetInvalid(0, rec->number, EVT_K_BREAK, EVT_S_INVALID, EVT_NO_ADDR);
        }
    }
    // Runs whatever rc is, because the check above has already revalidated a condition by then.
    if (revalidated) dbEvtCheckValidity(0);
    return rc;
}

namespace {

// WM_FR_EVTCHANGED to the main frame from a Tcl command.
void tellFrame(Tcl_Interp* interp) {
    (void)interp;
}

} // namespace

// The condition comes first, since the break record refers to it by the number dbEvtSetCond leaves
// in cond. A later failure deletes what the earlier steps made, the break before its condition,
// and leaves *number unwritten.
int CBreakDlg::SetBreakForTcl(Tcl_Interp* interp, evtCond* cond, int32_t* number) {
    char condName[EVT_NAME_MAX + 1] = "";
    dbEvtMakeName(EVT_K_COND, condName);
    if (int rc = dbEvtSetCond(cond, condName, 1)) return rc;
    const uint16_t condNo = cond->event_no;
    evtBrkRec rec{};
    rec.events[0] = condNo;
    char brkName[EVT_NAME_MAX + 1] = "";
    dbEvtMakeName(EVT_K_BREAK, brkName);
    if (int rc = dbEvtAddBreak(&rec, brkName)) {
        dbEvtDelete(condNo, EVT_K_COND, 0);
        return rc;
    }
    if (rec.number) {
        const int rc = dbEvtEnable(rec.number, EVT_K_BREAK);
        tellFrame(interp);
        if (rc != 0) {
            // A refused break leaves nothing behind the failed command.
            dbEvtDelete(rec.number, EVT_K_BREAK, 0);
            dbEvtDelete(condNo, EVT_K_COND, 0);
            return rc;
        }
    }
    if (number) *number = rec.number;
    return 0;
}
