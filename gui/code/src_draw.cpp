// The source view's row callbacks.
#include "src_draw.h"

#include "mm_access.h"
#include "src_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "session/runstart.h"
#include "util/nodelist.h"

#include <bnk_rules.h>
#include <evt_list.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Marks and execution marks are read for this many addresses at most.
constexpr uint32_t kMarkSpan = 2048;

// The mark strings, by usage bit.
enum : UINT { S_EVENT = 700, S_BREAK = 701, S_TRACE = 702, S_SNAP = 703, S_TIMER = 704,
              S_STUB = 705, S_SEVERAL = 706, S_LINK = 707, S_DMM = 708 };

void loadMark(char* text, UINT id) {
    // The limit of 11 counts the closing zero, so callers must pass at least 11 characters, as
    // srcTextRowImpl does. A missing string leaves the text empty.
    if (LoadStringA(nullptr, id, text, 11) <= 0) text[0] = 0;
}

// A row's code address and kind; false when it has none that counts: an
// instruction row always counts, a source row when its line owns the address.
bool countedRow(CSrView* v, int32_t row, uint32_t* address, bool* source) {
    int isSource = 1;
    if (v->RowAddress(row, address, &isSource) != 0) return false;
    *source = isSource != 0;
    // Several source rows can lead to one address; the comparison keeps the mark on the row whose
    // number is the address's own line.
    return !*source || v->LineOfAddr(*address) == v->GetRowValue(row);
}

// The OR of the event marks over the row's addresses.
uint32_t rowMarks(CSrView* v, int32_t row, uint32_t address, bool source) {
    if (!source) return dbEvtGetAddrMarks(address);
    // A source row's size is the offset of its last address, so the loop includes it: size 5 reads
    // offsets 0 to 5. The cap of kMarkSpan - 1 keeps this to 2048 reads.
    const uint32_t span = std::min<uint32_t>(v->GetRowSize(row), kMarkSpan - 1);
    uint32_t marks = 0;
    for (uint32_t i = 0; i <= span; ++i)
        marks |= dbEvtGetAddrMarks(address + i);
    return marks;
}

void oneRun(VcRowRequest* req, int32_t columns, COLORREF text, COLORREF back) {
    req->colours.runCount = 1;
    req->colours.runs[0] = VcRun{0, columns, text, back};
}

// Code 3 leaves the row number after the text, where it fits.
void putRowAfterText(VcRowRequest* req) {
    const size_t n = strlen(req->text);
    // The row number is copied behind the text's closing zero, and only when its four bytes still
    // fit in the buffer.
    if (n + 1 + sizeof(int32_t) <= VC_MAXCHARS + 1)
        memcpy(req->text + n + 1, &req->row, sizeof(int32_t));
}

// An instruction row is compared by address. A source row is compared with the PC row found
// earlier, where 0 means none; in mixed mode it counts only when the stop is in the startup code,
// as otherwise the instruction row carries the mark.
bool isPcRow(CSrView* v, int32_t row, int32_t pcRow) {
    const uint32_t stop = frmCore() ? frmCore()->GetStopPc() : 0;
    if (v->IsDisasmRow(row)) return v->GetRowValue(row) == stop;
    if (row != pcRow || pcRow == 0) return false;
    return v->DisplayMode() == SRC_MODE_SOURCE ||
           (v->DisplayMode() == SRC_MODE_MIX && runIsStartupAddr(stop));
}

// The start and the end of a paint pass; true when the code was one of them.
bool passCode(CSrView* v, VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN) {
        v->SetPainting(true);
        // Rows are built before painting starts, so the row callbacks that follow find them ready.
        if (v->DisplayMode() != SRC_MODE_TEXT) v->EnsureRows(req->grid);
        return true;
    }
    if (code == VC_PAINTEND) {
        v->SetPainting(false);
        return true;
    }
    return false;
}

} // namespace

COLORREF srcMarkText(char* text, uint32_t bits) {
    // The low word says which kinds of event use the address and the high word which of them are
    // enabled.
    const uint32_t used = bits & 0xFFFF, enabled = bits >> 16;
    UINT id = 0;
    // Bits 0x1 and 0x100 are left out of the count: 0x5 still reads as a break, while 0xC, a break
    // and a trace, reads as several.
    if (std::popcount(used & ~0x101u) >= 2) id = S_SEVERAL;
    else if (used & 0x4) id = S_BREAK;
    else if (used & 0x8) id = S_TRACE;
    else if (used & 0x10) id = S_SNAP;
    else if (used & 0x40) id = S_TIMER;
    else if (used & 0x20) id = S_STUB;
    else if (used & 0x2) id = S_LINK;
    else if (used & 0x8000) id = S_BREAK;
    else if (used & 0x80) id = S_DMM;
    else if (used & 0x1) id = S_EVENT;
    text[0] = 0;
    if (id) loadMark(text, id);
    // The colour needs a bit both used and enabled: 0x00040004 is red, 0x01040104 is green, and
    // 0x00000004 keeps the break text but in black.
    const uint32_t on = used & enabled;
    if (on & 0x4) return (on & 0x100) ? SRC_GREEN : SRC_RED;
    if (on & 0x8000) return SRC_BLUE;
    return SRC_BLACK;
}

COLORREF srcExecColour(CSrView* v, int32_t row) {
    const COLORREF view = uiGetViewBkColor();
    if (!guiIsFeatureOn(1)) return view;
    uint32_t address = 0;
    int isSource = 1;
    if (v->RowAddress(row, &address, &isSource) != 0) return view;
    // The size of a source row is its last offset, so one is added to get a byte count; an
    // instruction's size is already a count.
    const uint32_t n = std::min<uint32_t>(isSource ? v->GetRowSize(row) + 1 : v->GetRowSize(row),
                                          kMarkSpan);
    if (n == 0) return view;
    uint8_t marks[kMarkSpan] = {}, spare[kMarkSpan] = {};
    if (mmReadExecMarks(address, n, marks, spare) != 0) return view;
    uint32_t count = 0;
    // A source row counts executed bytes wherever they lie. An instruction row stops at the first
    // gap: marks 0, 1, 1, 0, 1 count as 2.
    if (isSource) {
        for (uint32_t i = 0; i < n; ++i)
            count += marks[i] & 1;
    } else {
        // The first run of executed bytes.
        for (uint32_t i = 0; i < n; ++i) {
            if (marks[i] & 1) ++count;
            else if (count) break;
        }
    }
    // Yellow means the whole span was executed and amber a part of it; none gives the plain
    // background.
    return count >= n ? SRC_YELLOW : count ? SRC_AMBER : view;
}

int32_t srcPcRowOfGrid(HWND grid) {
    CSrView* v = srcViewOfGrid(grid);
    if (!v) return 0;
    std::string path;
    uint32_t line = 0;
    // 0 stands for no PC row, which isPcRow relies on; it is also the answer when the PC lies in a
    // file the view does not show.
    if (v->GetPcPos(&path, &line) != 0 || !v->ShowsFile(path.c_str())) return 0;
    return v->FindLineRow(line);
}

static int srcMarkRowImpl(VcRowRequest* req, int code) {
    CSrView* v = srcViewOfGrid(req->grid);
    if (!v || passCode(v, req, code)) return -1;
    req->text[0] = 0;
    if (v->DisplayMode() == SRC_MODE_TEXT) return 0;
    req->colours.text = SRC_BLACK;
    req->colours.back = uiGetViewBkColor();
    uint32_t address = 0;
    bool source = true;
    if (!countedRow(v, req->row, &address, &source)) return 0;
    COLORREF colour = srcMarkText(req->text, rowMarks(v, req->row, address, source));
    // Code without an event still gets a star, rose on a source row and light grey on an
    // instruction row, so the user sees where a break can go.
    if (!req->text[0]) {
        strcpy(req->text, "*");
        colour = source ? SRC_ROSE : SRC_LIGHTGREY;
    }
    oneRun(req, 2, colour, uiGetViewBkColor());
    return 0;
}

static int srcPcRowImpl(VcRowRequest* req, int code) {
    CSrView* v = srcViewOfGrid(req->grid);
    if (!v) return -1;
    if (code == VC_PAINTBEGIN) {
        passCode(v, req, code);
        // The PC row is looked up once at the start of the pass and kept in the request, so
        // painting each row need not search again.
        req->spare = uint32_t(srcPcRowOfGrid(req->grid));
        return -1;
    }
    if (passCode(v, req, code)) return -1;
    // Outside a paint pass the request holds no stored PC row, so it is looked up afresh.
    const int32_t pcRow = code == VC_PAINTROW ? int32_t(req->spare) : srcPcRowOfGrid(req->grid);
    const bool pc = v->DisplayMode() != SRC_MODE_TEXT && isPcRow(v, req->row, pcRow);
    strcpy(req->text, pc ? ">" : " ");
    return 0;
}

static int srcNumberRowImpl(VcRowRequest* req, int code) {
    CSrView* v = srcViewOfGrid(req->grid);
    if (!v || passCode(v, req, code)) return -1;
    if (v->DisplayMode() == SRC_MODE_TEXT) {
        snprintf(req->text, VC_MAXCHARS + 1, "%5lu ", static_cast<unsigned long>(req->row));
        return 0;
    }
    req->colours.text = SRC_BLACK;
    req->colours.back = uiGetViewBkColor();
    COLORREF text = SRC_BLACK;
    bool code_ = false;
    if (v->IsDisasmRow(req->row)) {
        // The address is padded with zeros to the digits of the address space: with four digits,
        // 0x12F shows as "012F ".
        snprintf(req->text, VC_MAXCHARS + 1, "%0*X ", bnkAddrDigits(),
                 static_cast<unsigned>(v->GetRowValue(req->row)));
        text = SRC_GREY;
        code_ = true;
    } else {
        snprintf(req->text, VC_MAXCHARS + 1, "%5lu ",
                 static_cast<unsigned long>(v->GetRowValue(req->row)));
        // A source row without an address keeps black text and the plain background, so the
        // execution colour is limited to rows with code.
        code_ = v->GetRowAddr(req->row) != CSrView::NO_ADDR;
        if (code_) text = SRC_DARKRED;
    }
    const COLORREF back = code_ ? srcExecColour(v, req->row) : uiGetViewBkColor();
    oneRun(req, 5, text, back);
    return 0;
}

static int srcTextRowImpl(VcRowRequest* req, int code) {
    CSrView* v = srcViewOfGrid(req->grid);
    if (!v) return -1;
    if (code == VC_PAINTBEGIN) {
        passCode(v, req, code);
        req->spare = uint32_t(srcPcRowOfGrid(req->grid));
        return -1;
    }
    if (passCode(v, req, code)) return -1;
    req->text[0] = 0;
    if (v->DisplayMode() == SRC_MODE_TEXT) {
        const auto& lines = v->TextLines();
        if (req->row >= 1 && size_t(req->row) <= lines.size()) {
            std::string t;
            // Grid rows start at 1 and the line vector at 0, hence the subtraction; rows outside
            // the range stay empty.
            v->ExpandTabs(&t, lines[size_t(req->row) - 1].c_str());
            snprintf(req->text, VC_MAXCHARS + 1, "%s", t.c_str());
        }
        if (code == VC_ROWTEXT) putRowAfterText(req);
        return 0;
    }
    snprintf(req->text, VC_MAXCHARS + 1, "%s", v->GetRowText(req->row).c_str());
    // A request for the text alone ends here, before the colours are worked out.
    if (code == VC_ROWTEXT) {
        putRowAfterText(req);
        return 0;
    }
    const bool instruction = v->IsDisasmRow(req->row) != 0;
    uint32_t address = 0;
    bool source = true;
    if (countedRow(v, req->row, &address, &source)) {
        char mark[11];
        const COLORREF c = srcMarkText(mark, rowMarks(v, req->row, address, source));
        // These three colours come from srcMarkText for an enabled break, so a disabled one leaves
        // the row as it is. The row turns red whichever of the three it was.
        if (c == SRC_RED || c == SRC_GREEN || c == SRC_BLUE) {
            req->colours.text = SRC_BLACK;
            req->colours.back = SRC_RED;
        }
    }
    // An edit request comes outside the paint pass and needs its own lookup; painting uses the row
    // stored at its start.
    const int32_t pcRow = code == VC_EDITROW ? srcPcRowOfGrid(req->grid) : int32_t(req->spare);
    // Tested after the breaks, so on the PC row yellow replaces the red of a break.
    if (isPcRow(v, req->row, pcRow)) {
        req->colours.text = SRC_BLACK;
        req->colours.back = SRC_YELLOW;
    }
    // Set last, so instruction text is dark green on whichever background was chosen above.
    if (instruction) req->colours.text = SRC_DARKGREEN;
    return 0;
}

namespace {
// Rows a callback asks for outside the built window are built then, and
// reach the grids only after the call.
int inRowCall(int (*impl)(VcRowRequest*, int), VcRowRequest* req, int code) {
    CSrView* v = srcViewOfGrid(req->grid);
    if (!v) return impl(req, code);
    // Enter and leave must stay paired around the callback, which is why its result is held and
    // not returned directly. Without a view there is nothing to bracket.
    v->EnterRowCall();
    const int rc = impl(req, code);
    v->LeaveRowCall();
    return rc;
}
} // namespace

int srcMarkRowCb(VcRowRequest* req, int code) {
    return inRowCall(srcMarkRowImpl, req, code);
}
int srcPcRowCb(VcRowRequest* req, int code) {
    return inRowCall(srcPcRowImpl, req, code);
}
int srcNumberRowCb(VcRowRequest* req, int code) {
    return inRowCall(srcNumberRowImpl, req, code);
}
int srcTextRowCb(VcRowRequest* req, int code) {
    return inRowCall(srcTextRowImpl, req, code);
}
