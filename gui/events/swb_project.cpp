// The software breaks' project section.
#include "swb_project.h"

#include "bkm_window.h"
#include "swb_list.h"

#include "app/mdiwnd.h"
#include "app/globals.h"
#include "app/wndhelp.h"
#include "session/adrtext.h"
#include "session/kif.h"

#include <src_file.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

enum : int { S_SWBREAK = 4150, T_NAME = 4151, T_STATUS = 4152, T_WIDTH = 4153 };

// The first address of ADDRESS's source line; false without one.
bool lineStart(uint32_t address, uint32_t* first) {
    // Goes from address to file and line and back to an address, so an address in the middle of a
    // line comes out as that line's first one. Either lookup failing gives false.
    const uint32_t prog = kifAddrToProg(address);
    char file[SYM_NAME_MAX + 1] = "", func[SYM_NAME_MAX + 1] = "";
    uint16_t line = 0;
    return SymGetLine(prog, address, file, func, &line) == 0 &&
           SymGetAddr(prog, file, line, first) == 0;
}

} // namespace

// The first failing write sets rc and every later write is skipped, but the section is still ended
// and that first code returned.
int dbSwbSaveProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    mdiGetSavedRect(MDI_KIND_BREAK, &p.rect);
    const HWND wnd = bkmGetWndHwnd();
    // 3 records that the manager has no window; loading takes it as the order to close one.
    p.showState = int16_t(wnd ? guiGetShowState(wnd) : 3);
    int rc = prjWriteWndPlacement(ctx, S_SWBREAK, &p);
    if (!rc) rc = prjWriteTmpl(ctx, T_WIDTH, bkmGetColumnWidths().c_str());
    auto rec = std::make_unique<swbRecord>();
    int i = 0;
    for (HLST h = dbSwbFirst(); h && !rc; ++i) {
        // The call hands back the following node, so h has already moved on while rec holds the
        // current entry.
        h = dbSwbGetRecord(h, rec.get());
        char pos[SRC_POS_TEXT_MAX + 1] = "";
        srcAddrToPosText(rec->position.address, pos, int(sizeof pos));
        rc = prjWriteIndexed(ctx, i, T_NAME, rec->name);
        if (!rc) rc = prjWriteIndexed(ctx, i, PRJS_ADDRESS, pos);
        if (!rc) rc = prjWriteIndexed(ctx, i, PRJS_WINDOW, "ASM");
        if (!rc) rc = prjWriteOnOffIdx(ctx, i, T_STATUS, rec->enabled);
    }
    // Written last because i equals the number of entries only once the loop has run through the
    // list.
    if (!rc) rc = prjWriteCount(ctx, i);
    prjEndSection(ctx);
    return rc;
}

int dbSwbLoadProject(prjKeyCtx* ctx) {
    prjWndPlacement p{};
    prjReadWndPlacement(ctx, S_SWBREAK, &p);
    mdiSetSavedRect(MDI_KIND_BREAK, &p.rect, 1);
    char text[PRJ_TEXT_MAX] = "";
    if (prjReadKey(ctx, T_WIDTH, text, sizeof text) == 0) bkmSetColumnWidths(text);
    // The loaded entries replace the present list instead of joining it.
    dbSwbDeleteAll();
    int count = 0, rc = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count; ++i) {
        char addrText[PRJ_TEXT_MAX] = "", name[PRJ_TEXT_MAX] = "", status[PRJ_TEXT_MAX] = "";
        prjReadIndexed(ctx, i, PRJS_ADDRESS, addrText);
        prjReadIndexed(ctx, i, T_NAME, name);
        prjReadIndexed(ctx, i, T_STATUS, status);
        // A name too long is skipped with its entry, as a position without a line.
        if (strlen(name) > SWB_NAME_MAX) continue;
        char expr[ADR_TEXTMAX + 1] = "";
        uint32_t a = 0xFFFFFFFFu, first = 0;
        // Checked before the copy, since snprintf would cut a longer text and the remainder could
        // parse as a different address.
        if (strlen(addrText) > ADR_TEXTMAX) continue;
        snprintf(expr, sizeof expr, "%s", addrText);
        if (adrParseExpr(expr, &a, 0) < 0 || !lineStart(a, &first)) continue;
        // The break goes to the line's first address, even when the saved position resolved
        // further into the line.
        rc = dbSwbAdd(first, prjParseOnOff(status), name);
    }
    const HWND wnd = bkmGetWndHwnd();
    if (p.showState == 3) {
        if (wnd) ::SendMessageA(wnd, WM_CLOSE, 0, 0);
        return rc;
    }
    if (wnd) {
        guiRestoreViewPos(guiGetViewOfFrame(wnd), BKM_PLACEMENT);
    } else {
        bkmOpenWindow(p.showState == 1 ? 1 : 0);
    }
    // Reached only with the manager open, after the list has its new entries.
    bkmFillList(0xFFFFFFFFu);
    return rc;
}
