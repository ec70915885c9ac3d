/*
 * Writes the break events to a project section and builds them again from it. Saving walks the
 * general event list, picks out the breaks and writes name, condition names and on/off state under
 * a running index, then the count. Loading reads the count first, creates each break through
 * dbEvtAddBreak and enables it separately, since a new break starts disabled. The dialog's own
 * settings frame the events on both ways, with kBreakSection telling the shared helpers which
 * dialog is meant.
 */
#include "brk_project.h"

#include "brk_dialog.h"
#include "brk_dialogs.h"
#include "brk_list.h"
#include "evdlg_frame.h"
#include "evt_list.h"
#include "evt_settings.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/wndhelp.h"

#include <prjkeys.h>

#include <cstring>
#include <string>

namespace {

enum : int { S_BREAK = 3900, T_NAME = 3901, T_ELEMENT = 3902, T_SET = 3903 };

const evtDlgSection kBreakSection = {S_BREAK,
                                     BRK_PLACEMENT,
                                     EVT_K_BREAK,
                                     CBreakDlg::Open,
                                     CBreakDlg::GetOpenHwnd,
                                     CBreakDlg::GetSettings,
                                     CBreakDlg::ApplySettings};

} // namespace

int dbBrkSaveProject(prjKeyCtx* ctx) {
    int rc = dbEvtSaveDlgHead(ctx, kBreakSection);
    int n = 0;
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        // Other kinds do not advance n, so the indexes run from 0 to n - 1 without gaps, as the
        // loading loop expects.
        if (kind != EVT_K_BREAK) continue;
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetName(node, name);
        evtBrkRec rec{};
        rec.number = number;
        dbBrkGetEvents(&rec);
        char elements[EVT_BRK_MAX * (EVT_NAME_MAX + 1) + 1] = "";
        dbEvtJoinNamesBlank(elements, rec.events);
        rc = prjWriteIndexed(ctx, n, T_NAME, name);
        if (!rc) rc = prjWriteIndexed(ctx, n, T_ELEMENT, elements);
        if (!rc) rc = prjWriteOnOffIdx(ctx, n, T_SET, dbBrkIsEnabled(number));
        ++n;
    }
    if (!rc) rc = prjWriteCount(ctx, n);
    prjEndSection(ctx);
    return rc;
}

int dbBrkLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    if (const int rc = dbEvtLoadDlgPlacement(ctx, kBreakSection, &p)) return rc;
    int count = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count; ++i) {
        char name[PRJ_TEXT_MAX] = "", elements[PRJ_TEXT_MAX] = "", set[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, T_NAME, name);
        prjReadIndexed(ctx, i, T_ELEMENT, elements);
        prjReadIndexed(ctx, i, T_SET, set);
        // The file's text may be longer than an event name; the rest is cut off here.
        name[EVT_NAME_MAX] = 0;
        evtBrkRec rec{};
        dbEvtParseCondNames(elements, rec.events, EVT_BRK_MAX);
        // A break that cannot be created is passed over and the loop goes on with the next.
        if (dbEvtAddBreak(&rec, name) == 0 && prjParseOnOff(set)) dbBrkEnable(rec.number);
    }
    dbEvtLoadDlgTail(ctx, kBreakSection, p);
    return 0;
}
