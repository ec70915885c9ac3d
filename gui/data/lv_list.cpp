/*
 * Turns the debugger's listing of locals into rows of the VA_TREE_LOCAL tree and sizes the view's
 * grids to match. lvRefresh calls lvBuildList, which empties the tree, finds the function at the
 * raw stop PC and has lvListLocals feed rows to a callback that appends them. lvFuncState tells a
 * caller whether the function instance it remembered is still the current one. The remembered
 * function, the radix command and the pane widths are file-level variables, so they outlast a
 * window.
 */
#include "lv_list.h"

#include "sk_walk.h"
#include "va_edits.h"
#include "vv_base.h"
#include "va_trim.h"

#include "app/frame.h"
#include "session/kif.h"
#include "util/fmtval.h"
#include "util/hlst.h"

#include <mvxerr.h>
#include <viewchar.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr uint32_t kNoTrace = 0xB02B, kOptimized = 0xB02F, kEnd = 0xB005;
constexpr uint8_t kLabelClass = 6;

lvRetLocalProc g_retLocal = nullptr;
lvFuncRec g_shown{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
uint16_t g_radix = 12365;
uint32_t g_widths = 0;

// Copies S into a fixed array, cut to N - 1 characters and terminated; a null S gives an empty
// string. In a 4-byte array "total" becomes "tot".
template <size_t N> void put(char (&dst)[N], const char* s) {
    std::snprintf(dst, N, "%s", s ? s : "");
}

uint32_t stopPc() {
    return frmCore() ? frmCore()->GetStopPc() : 0;
}
uint32_t rawStopPc() {
    return frmCore() ? frmCore()->GetStopPcRaw() : 0;
}

// 1 when the stop PC lies outside FUNC's prologue (before START or from
// its body on); 0 inside it or when no body is known.
int pcOutsideBody(uint32_t start) {
    const uint32_t pc = stopPc();
    // Without function info START is 0xFFFFFFFF, so the PC falls below it and lvFuncState goes on
    // to compare. For a function at 0x400 with its body at 0x410, a PC of 0x404 gives 0 and 0x410
    // gives 1.
    if (pc < start) return 1;
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    uint16_t line = 0;
    const uint32_t prog = kifCurProg();
    if (kifGetLine(prog, pc, file, &line, func) != 0) return 0;
    uint32_t body = 0;
    if (kifGetFuncBody(prog, file, func, &body) != 0) return 0;
    return pc >= body ? 1 : 0;
}

} // namespace

void lvSetRetLocalProc(lvRetLocalProc proc) {
    g_retLocal = proc;
}

uint32_t lvRetLocal(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                    char* tag, uint16_t* dims) {
    return (g_retLocal ? g_retLocal : kifRetLocal)(name, value, type, sclass, size, tag, dims);
}

void lvMakeLocalRow(vaValueRec* rec, const char* name, uint32_t address, uint32_t type,
                    uint8_t sclass, uint32_t size, const char* tag, const uint16_t* dims,
                    const char* file, const char* func, uint16_t line) {
    vaClearRecord(rec);
    rec->status = uint8_t(VA_ST_VALID | VA_KIND_VAR);
    rec->format = FMTF_DEFAULT;
    put(rec->var.kname, name);
    put(rec->var.baseName, name);
    // Only the displayed text is trimmed; kname and baseName keep the name as the listing gave it.
    char shown[VA_ROW_TEXT] = {};
    put(shown, name);
    vaTrimBar(shown);
    put(rec->text, shown);
    put(rec->var.tag, tag);
    rec->address = address;
    rec->type = type;
    rec->attr = vaDerivationAttr(type);
    rec->var.sclass = sclass;
    rec->var.size = int32_t(size);
    if (dims) std::memcpy(rec->dims, dims, 4 * sizeof(uint16_t));
    put(rec->var.scopeFile, file);
    put(rec->var.scopeFunc, func);
    rec->var.scopeLine = line;
}

bool lvListLocals(uint32_t prog, const char* file, const char* func, uint16_t line, bool resolve,
                  uint16_t frame, const std::function<bool(const vaValueRec*)>& add) {
    // This selects the function whose entries the loop below fetches one by one, so it has to
    // succeed first.
    if (kifGetLocal(prog, file, func) != 0 && kifGetLocal(prog, "-", func) != 0) return false;
    // One record serves all rows and is overwritten each time round, so ADD must take what it
    // needs before it returns.
    auto rec = std::make_unique<vaValueRec>();
    for (;;) {
        char name[SYM_NAME_MAX + 1] = {}, tag[SYM_NAME_MAX + 1] = {};
        uint32_t address = 0, type = 0, size = 0, bit = 0;
        uint8_t sclass = 0;
        uint16_t dims[4] = {};
        const uint32_t rc = lvRetLocal(name, &address, &type, &sclass, &size, tag, dims);
        if (rc == kNoTrace) {
            lvMakeMarkerRow(rec.get());
            add(rec.get());
            break;
        }
        if (rc == kOptimized) continue;
        if (rc != 0) break;
        if (sclass == kLabelClass) continue;
        // The second lookup is handed the address, type, class, size and dimensions to refill, and
        // the bit offset, which otherwise stays 0. A local it cannot find is left out, while kEnd
        // ends the whole list.
        if (resolve) {
            if (SymGetAdvinfo(prog, file, func, name, frame) != 0 &&
                SymGetAdvinfo(prog, "-", func, name, frame) != 0)
                continue;
            char found[SYM_NAME_MAX + 1] = {};
            const uint32_t arc = SymRetAdvinfo(found, &address, &type, &sclass, &size, &bit, dims);
            if (arc == kEnd) break;
            if (arc != 0) continue;
        }
        lvMakeLocalRow(rec.get(), name, address, type, sclass, size, tag, dims, file, func, line);
        rec->var.bitOffset = bit;
        if (!add(rec.get())) break;
    }
    return true;
}

void lvMakeMarkerRow(vaValueRec* rec) {
    vaClearRecord(rec);
    rec->status = VA_KIND_VAR;
    rec->attr = VA_AT_ERROR;
    rec->format = FMTF_DEFAULT;
}

lvFuncRec* lvShownFunc() {
    return &g_shown;
}

int lvFuncState(int mode, lvFuncRec* rec) {
    if (mode == LV_FORGET) {
        *rec = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        return 0;
    }
    uint32_t start = 0xFFFFFFFFu, size = 0;
    // The depth tells recursive calls apart: they share start and end, but not the frame count. A
    // start of 0x400 and a size of 0x20 give an end of 0x420, the first address past the function.
    lvFuncRec now{0xFFFFFFFFu, 0xFFFFFFFFu, uint32_t(skCountFrames())};
    if (kifGetFuncinfoCur(&start, &size) == 0) {
        now.start = start;
        now.end = start + size;
    }
    if (mode == LV_REMEMBER) {
        *rec = now;
        return 0;
    }
    // Zero also comes back when the line or the function's body cannot be found, so LV_UNDECIDED
    // covers more than the prologue.
    if (pcOutsideBody(now.start) == 0) return LV_UNDECIDED;
    return now.start == rec->start && now.end == rec->end && now.depth == rec->depth ? LV_SAME
                                                                                     : LV_CHANGED;
}

uint16_t& lvRadixCommand() {
    return g_radix;
}

uint32_t& lvSavedWidths() {
    return g_widths;
}

void lvClearAll() {
    hlstFreeAll(vaEditHead(VA_TREE_LOCAL));
    vaDeleteAllRows(vaTreeHead(VA_TREE_LOCAL), nullptr);
    skClearAll();
}

// The radix goes through the view's own WM_COMMAND handling, as if picked from the menu, and only
// after vaInitGrids has the view data.
void lvInitView(HWND view, HFONT font, int32_t param) {
    vaViewData d{};
    d.tree = vaTreeHead(VA_TREE_LOCAL);
    d.pending = vaEditHead(VA_TREE_LOCAL);
    d.numberGrid = -1;
    d.nameGrid = IDC_LV_NAME;
    d.splitter = IDC_LV_SPLIT;
    d.valueGrid = IDC_LV_VALUE;
    d.writeIn = IDC_LV_WRITEIN;
    d.secondButton = IDC_LV_REFRESH;
    d.margins[1] = vaButtonRowHeight(view, 2190);
    d.widths = g_widths;
    vaInitGrids(view, &d);
    if (font) vaSendToGrids(view, VCM_SETFONT, WPARAM(font.v), 0);
    ::SendMessageA(view, WM_COMMAND, g_radix, 0);
    ::SendMessageA(view, WM_COMMAND, 12714, 0);
    if (param != 2) ::SendMessageA(view, WM_LV_REFRESH, 0, 0);
}

void lvEnableButtons(HWND view, int mode) {
    if (mode == 2) return;
    for (int id : {IDC_LV_WRITEIN, IDC_LV_REFRESH})
        if (HWND b = ::GetDlgItem(view, id)) ::EnableWindow(b, TRUE);
}

int32_t lvRefresh(HWND view) {
    vaViewData d{};
    if (!vaGetViewData(view, &d)) return -1;
    const HWND name = ::GetDlgItem(view, d.nameGrid);
    // The grid still has the count of the last refresh. If 5 rows become 7, the range 0 to 7 is
    // sent; if the count stays at 7, the grids are only redrawn.
    const auto before = int32_t(::SendMessageA(name, VCM_GETROWCOUNT, 0, 0));
    const int32_t count = lvBuildList(view);
    if (count != before) {
        VcRange range{0, count};
        vaSendToGrids(view, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
    }
    vaSendToGrids(view, VCM_REDRAWALL, count != before, 0);
    // With rows but no current one, the last becomes current and its value cell starts editing: 7
    // rows select row 6.
    if (count > 0 && ::SendMessageA(name, VCM_GETCURROW, 0, 0) < 0) {
        ::SendMessageA(name, VCM_SETCURROW, 1, count - 1);
        VcCaretCell c{count - 1, 0, 0};
        ::SendMessageA(::GetDlgItem(view, d.valueGrid), VCM_BEGINEDIT, 0x8003,
                       reinterpret_cast<LPARAM>(&c));
    }
    return count;
}

int32_t lvBuildList(HWND view) {
    // Edits and rows go before the checks below, so a failed lookup leaves an empty list and not
    // the locals of an earlier function.
    vaDropEdits(view);
    HGLOBAL* tree = vaTreeHead(VA_TREE_LOCAL);
    vaDeleteAllRows(tree, nullptr);
    if (kifGetLocalCur() != 0) return 0;
    const uint32_t raw = rawStopPc();
    const uint32_t prog = kifAddrToProg(raw);
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    uint16_t line = 0;
    if (kifGetLine(prog, raw, file, &line, func) != 0) return 0;
    const bool moved = stopPc() != raw;
    // Clearing the record keeps the next LV_COMPARE from matching these rows, unless LV_REMEMBER
    // comes in between.
    if (moved) lvFuncState(LV_FORGET, &g_shown);
    lvListLocals(prog, file, func, line, moved, 0, [&](const vaValueRec* rec) {
        // The marker skips the duplicate check. A local already in the tree is passed over and the
        // listing goes on; a failed append ends it.
        if (rec->attr & VA_AT_ERROR) return vaAppendRow(tree, rec) != HGLOBAL{};
        return vaFindEntry(rec, *tree) || vaAppendRow(tree, rec);
    });
    return vaVisibleCount(*tree);
}
