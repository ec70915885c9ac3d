// Software breakpoints of the source window and the Tcl command.
#include "src_swbreak.h"

#include "res/code_ids.h"
#include "src_draw.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"

#include <bnk_rules.h>
#include <brk_list.h>
#include <dcl.h>
#include <evt_list.h>
#include <extopt.h>
#include <swb_list.h>

#include <mvxerr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Adds software breakpoints for the source window and for Tcl, and renders the marks a source
// window shows as text. The Tcl path checks the address, the option and the existing break before
// it reaches srcAddSwBreak.
int srcAddSwBreak(uint32_t address, uint16_t* number) {
    // While breaks are ignored the kernel's entry stays disabled until Go ends.
    return dbSwbAdd(address, dbBrkIsIgnoreMode() ? SWB_RECORD_ENABLED : 1, nullptr, number);
}

// The checks run in order and the first failure decides the code, so an inaccessible address is
// reported even while software breaks are off.
int srcSetSwBreakAt(Tcl_Interp* interp, uint32_t address, int32_t* number) {
    int rc;
    if (!bnkIsAccessibleAddr(address)) {
        rc = EVT_E_BADEVTADDR;
    } else if (optSwBreakEnabled() != 1) {
        rc = kEvtNoSwBrk;
    } else if (dbSwbGetStateAtAddr(address)) {
        rc = kEvtCantChange;
    } else {
        uint16_t n = 0;
        rc = srcAddSwBreak(address, &n);
        if (rc == 0 && number) *number = n;
    }
    // Sent after failures too, not just when a break was added.
    dclSendToConsole(interp, appMainWnd(), WM_FR_EVTCHANGED, 0, 0);
    return rc;
}

int dbSwbSetForTcl(Tcl_Interp* interp, uint32_t address, int32_t* number) {
    return srcSetSwBreakAt(interp, address, number);
}

std::string srcShownMarks() {
    CMvFrmCore* core = frmCore();
    CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_SOURCE) : nullptr;
    CSrView* v = w ? srcViewOf(w->m_hWnd) : nullptr;
    if (!v) return "";
    char title[256] = "";
    ::GetWindowTextA(w->m_hWnd, title, sizeof title);
    std::string out = std::string(title) + "|";
    const HWND grid = v->Grid(IDC_SRC_MARKS);
    const auto rows = int32_t(::SendMessageA(grid, VCM_GETROWCOUNT, 0, 0));
    char text[VC_MAXCHARS + 1] = "";
    VcRowRequest req{};
    req.grid = grid;
    req.text = text;
    // Begin and end calls bracket the row calls, as in a real paint.
    srcMarkRowCb(&req, VC_PAINTBEGIN);
    // Caps the output at the first 500 rows.
    for (int32_t row = 1; row <= std::min<int32_t>(rows, 500); ++row) {
        req.row = row;
        // Text and colours are reset so that no row inherits the previous one's mark.
        text[0] = 0;
        req.colours = VcColours{};
        if (srcMarkRowCb(&req, VC_PAINTROW) == -1 || !text[0] || !strcmp(text, "*")) continue;
        char one[64];
        // Row 12 with mark "B" and colour 0xFF gives "12:B:0000ff;".
        snprintf(one, sizeof one, "%d:%s:%06x;", int(row), text,
                 unsigned(req.colours.runCount ? req.colours.runs[0].text : req.colours.text));
        out += one;
    }
    srcMarkRowCb(&req, VC_PAINTEND);
    return out;
}
