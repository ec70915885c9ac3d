#include "brk_project.h"

#include "brk_dialog.h"
#include "brk_dialogs.h"
#include "brk_list.h"
#include "evdlg_frame.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/globals.h"
#include "app/wndhelp.h"

#include <prjkeys.h>

#include <cstring>
#include <string>

namespace {

enum : int { S_BREAK = 3900, T_NAME = 3901, T_ELEMENT = 3902, T_SET = 3903 };

std::string sectionName() {
    char text[64] = "";
    resLoadString(S_BREAK, text, sizeof text);
    return text;
}

} // namespace

int dbBrkSaveProject(prjKeyCtx* ctx) {
    WritePrivateProfileStringA(sectionName().c_str(), nullptr, nullptr, ctx->path);
    prjWndPlacement p{};
    int16_t state = 3;
    guiGetDlgRect(BRK_PLACEMENT, &p.rect, &state);
    const HWND dlg = CBreakDlg::GetOpenHwnd();
    p.showState = int16_t(dlg ? guiGetShowState(dlg) : 3);
    if (dlg && p.showState == 0) GetWindowRect(dlg, &p.rect);
    int rc = prjWriteWndPlacement(ctx, S_BREAK, &p);
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    CBreakDlg::GetSettings(&last, &pane, &detail, &sort);
    if (!rc) rc = evdlgSaveKeys(ctx, EVT_K_BREAK, last, pane, detail, sort);
    int n = 0;
    for (HLST node = dbEvtList(); node && !rc; node = dbEvtNext(node)) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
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
    if (const int rc = prjReadWndPlacement(ctx, S_BREAK, &p)) return rc;
    guiSetDlgRect(BRK_PLACEMENT, &p.rect);
    guiSetDlgShowState(BRK_PLACEMENT, p.showState);
    int count = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count; ++i) {
        char name[PRJ_TEXT_MAX] = "", elements[PRJ_TEXT_MAX] = "", set[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, T_NAME, name);
        prjReadIndexed(ctx, i, T_ELEMENT, elements);
        prjReadIndexed(ctx, i, T_SET, set);
        name[EVT_NAME_MAX] = 0;
        evtBrkRec rec{};
        dbEvtParseCondNames(elements, rec.events, EVT_BRK_MAX);
        if (dbEvtAddBreak(&rec, name) == 0 && prjParseOnOff(set)) dbBrkEnable(rec.number);
    }
    const HWND dlg = CBreakDlg::GetOpenHwnd();
    if (p.showState != 3) {
        if (dlg)
            guiRestoreViewPos(dlg, BRK_PLACEMENT);
        else
            CBreakDlg::Open();
    } else if (dlg) {
        SendMessageA(dlg, WM_CLOSE, 0, 0);
    }
    uint16_t last = 0;
    int pane = 0, detail = 0, sort = 0;
    evdlgLoadKeys(ctx, &last, &pane, &detail, &sort);
    CBreakDlg::ApplySettings(last, pane, detail, sort);
    return 0;
}
