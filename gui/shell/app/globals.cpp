// GUI-wide switches and states, the placement table, the state block of
// the add-on interface and the views' "propinfo" records.
#include "globals.h"

#include "frame.h"
#include "session/runstart.h"
#include <das_frame.h>

#include <src_view.h>
#include <va_view.h>
#include <lv_list.h>

#include "msg/msgreport.h"

#include <viewchar.h>

#include <cstring>

namespace {

#pragma pack(push, 1)
// The layout is packed because guiGetStateBlock and guiSetStateBlock copy it as raw bytes: dlValue
// sits at offset 26, where natural alignment would move it to 28 and break the 36-byte size. The
// getters and setters below work directly on the one instance, g_block, so a block loaded through
// guiSetStateBlock changes every switch, atom and download field at once.
struct StateBlock {
    uint16_t atomA;
    uint16_t atomB;
    uint16_t flags;
    uint16_t condTrace;
    uint16_t tracerOn;
    uint16_t reserved;
    uint16_t tracerMode;
    uint16_t tracerCmd;
    uint16_t coverageOn;
    uint16_t timerOn;
    uint16_t ignoreBpRun;
    uint8_t spare1[2];
    uint16_t dlPathAtom;
    uint32_t dlValue;
    uint8_t dlFlags;
    uint8_t spare2[5];
};
#pragma pack(pop)
static_assert(sizeof(StateBlock) == GUI_STATE_BLOCK_SIZE);

// The step mode takes bits 2 and 3 of flags, so mode 2 is stored as 0x0008.
constexpr uint16_t kFlagStepMask = 0x000C;
constexpr uint16_t kFlagCloseRow = 0x0010;
constexpr uint16_t kFlagSymbols = 0x0020;

struct Placement {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int16_t show = 0;
};

StateBlock g_block{};
ATOM g_textAtom = 0;
int32_t g_memAddr = -1;
int32_t g_dasmAddr = 0;
Placement g_place[GUI_PLACEMENTS];

// Changes one bit and leaves the others; the cast brings the int result of the promotion back to
// 16 bits.
void setFlag(uint16_t bit, int on) {
    g_block.flags = uint16_t(on ? g_block.flags | bit : g_block.flags & ~bit);
}

// Clearing the variable makes a second call harmless. Global atoms are reference counted, so
// deleting twice could drop a reference held by someone else.
void deleteAtom(uint16_t& atom) {
    if (atom) GlobalDeleteAtom(atom);
    atom = 0;
}

} // namespace

uint8_t* guiGetStateBlock(uint8_t* buf) {
    std::memcpy(buf, &g_block, sizeof g_block);
    return buf;
}

void guiSetStateBlock(const uint32_t words[9]) {
    std::memcpy(&g_block, words, sizeof g_block);
}

// The three measuring switches are stored inverted: an offered function gets 0 (measuring), a
// missing one 1. The symbols bit, the atoms and the last download keep their values, so this does
// not replace guiDeleteAtoms.
void guiInitStateBlock(int tracer, int coverage, int timer) {
    setFlag(kFlagCloseRow, 1);
    guiSetStepMode(0);
    g_block.ignoreBpRun = 0;
    g_block.condTrace = 0;
    g_block.tracerMode = 0;
    g_block.tracerCmd = ID_TRACER_ONOFF;
    g_block.reserved = 1;
    g_block.tracerOn = tracer ? 0 : 1;
    g_block.coverageOn = coverage ? 0 : 1;
    g_block.timerOn = timer ? 0 : 1;
}

int guiIsCloseRowShown() {
    return (g_block.flags & kFlagCloseRow) ? 1 : 0;
}
void guiSetCloseRowShown(int on) {
    setFlag(kFlagCloseRow, on);
}
int guiGetStepMode() {
    return (g_block.flags & kFlagStepMask) >> 2;
}
// Only the low two bits of mode are kept. A stored 3 is possible and runStepByInstruction treats
// it like 0, automatic.
void guiSetStepMode(int mode) {
    g_block.flags = uint16_t((g_block.flags & ~kFlagStepMask) | ((mode & 3) << 2));
}
int guiGetSymbolsLoaded() {
    return (g_block.flags & kFlagSymbols) ? 1 : 0;
}
void guiSetSymbolsLoaded(int on) {
    setFlag(kFlagSymbols, on);
}
int guiGetCondTrace() {
    return g_block.condTrace;
}
void guiSetCondTrace(int on) {
    g_block.condTrace = uint16_t(on);
}
int guiGetTraceOn() {
    return g_block.tracerOn;
}
void guiSetTraceOn(int on) {
    g_block.tracerOn = uint16_t(on);
}
int guiGetTimerOn() {
    return g_block.timerOn;
}
void guiSetTimerOn(int on) {
    g_block.timerOn = uint16_t(on);
}
int guiGetCoverageOn() {
    return g_block.coverageOn;
}
void guiSetCoverageOn(int on) {
    g_block.coverageOn = uint16_t(on);
}
int guiGetIgnoreBpRun() {
    return g_block.ignoreBpRun;
}
void guiSetIgnoreBpRun(int on) {
    g_block.ignoreBpRun = uint16_t(on);
}

// The block holds the mode as an offset from ID_TRACER_NONSTOP. A value above 4, which
// guiSetStateBlock can bring in, reads as Non Stop.
UINT guiGetTracerModeCmd() {
    return ID_TRACER_NONSTOP + (g_block.tracerMode <= 4 ? g_block.tracerMode : 0);
}
// Commands outside ID_TRACER_FULLSTOP to ID_TRACER_DELAYBREAK store 0, which reads back as
// ID_TRACER_NONSTOP.
void guiSetTracerModeCmd(UINT cmd) {
    g_block.tracerMode = uint16_t(cmd >= ID_TRACER_FULLSTOP && cmd <= ID_TRACER_DELAYBREAK ? cmd - ID_TRACER_NONSTOP : 0);
}
void guiSetTracerCmd(uint16_t value) {
    g_block.tracerCmd = value;
}
uint16_t guiGetTracerCmd() {
    return g_block.tracerCmd;
}

void guiStoreLastDownload(int32_t direction, guiLastDownload* rec) {
    if (direction == 0) {
        // A new atom each time; the previous one stays (its owner may still
        // read it).
        g_block.dlPathAtom = GlobalAddAtomA(rec->path);
        g_block.dlValue = rec->value;
        // Only the low three flag bits are kept: 0x0F is stored as 7.
        g_block.dlFlags = uint8_t(rec->flags & 7);
        return;
    }
    // Emptied first, so that without a stored atom the caller gets an empty path and not old
    // buffer contents.
    rec->path[0] = 0;
    if (g_block.dlPathAtom) GlobalGetAtomNameA(g_block.dlPathAtom, rec->path, sizeof rec->path);
    rec->value = g_block.dlValue;
    rec->flags = g_block.dlFlags;
}

// The text atom lives outside the block and is deleted separately; the download path atom is left
// alone. With the symbols bit cleared, an automatic step that no active window decides goes by
// instruction.
void guiDeleteAtoms() {
    deleteAtom(g_block.atomA);
    deleteAtom(g_block.atomB);
    if (g_textAtom) GlobalDeleteAtom(g_textAtom);
    g_textAtom = 0;
    dasForEachWindow();
    vaClearAll();
    lvClearAll();
    guiSetSymbolsLoaded(0);
}

void guiDeleteAtomB() {
    deleteAtom(g_block.atomB);
    dasResetWindowFlag();
    guiSetSymbolsLoaded(0);
}

// The old atom is released before the new one is added, so at most one reference is held. Null or
// empty text leaves no atom, and guiGetAtomText then returns an empty string.
void guiSetAtomText(const char* text) {
    if (g_textAtom) GlobalDeleteAtom(g_textAtom);
    g_textAtom = text && *text ? GlobalAddAtomA(text) : 0;
}

void guiGetAtomText(char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (g_textAtom) GlobalGetAtomNameA(g_textAtom, out, size);
}

int32_t guiGetMemWndAddr() {
    return g_memAddr;
}
void guiSetMemWndAddr(int32_t addr) {
    g_memAddr = addr;
}
int32_t guiGetDasmWndAddr() {
    return g_dasmAddr;
}
void guiSetDasmWndAddr(int32_t addr) {
    g_dasmAddr = addr;
}
int guiIsExtraStateSet() {
    return 0;
}

// A fixed step mode decides at once. In automatic mode the active child window decides by its
// kind, and the symbols-loaded bit is the last resort: source line with symbols, instruction
// without.
int runStepByInstruction() {
    switch (guiGetStepMode()) {
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        break;
    }
    if (CMvFrmCore* frame = frmCore()) {
        int kind = 0;
        if (CMdiWndBase* child = frame->GetActiveChild(&kind)) {
            if (kind == 2) return 1;
            // A source view steps by instruction only in display mode 2, and even then by source
            // line while the stop address is a startup address.
            if (kind == 1)
                return srcViewDisplayMode(child) == 2 && !runIsStartupAddr(frame->GetStopPc())
                           ? 1
                           : 0;
        }
    }
    return guiGetSymbolsLoaded() ? 0 : 1;
}

// ---- Placement table ----

void guiSaveDlgPlacement(HWND wnd, uint16_t number) {
    if (number >= GUI_PLACEMENTS) return;
    int show = guiGetShowState(wnd);
    RECT r;
    // The rectangle is stored only for a window in its normal state. A minimised or maximised
    // window updates just the show state, so the last normal position survives for restoring.
    if (show == 0 && GetWindowRect(wnd, &r)) guiSetDlgRect(number, &r);
    guiSetDlgShowState(number, int16_t(show));
}

// Stores width and height, not the right and bottom edges: (100, 50, 500, 350) becomes x 100, y
// 50, w 400, h 300. guiGetDlgRect adds them back.
void guiSetDlgRect(uint16_t number, const RECT* rect) {
    if (number >= GUI_PLACEMENTS || !rect) return;
    Placement& p = g_place[number];
    p.x = rect->left;
    p.y = rect->top;
    p.w = rect->right - rect->left;
    p.h = rect->bottom - rect->top;
}

void guiSetDlgShowState(uint16_t number, int16_t state) {
    if (number < GUI_PLACEMENTS) g_place[number].show = state;
}

void guiGetDlgRect(uint16_t number, RECT* rect, int16_t* state) {
    if (number >= GUI_PLACEMENTS) {
        if (rect) *rect = RECT{};
        if (state) *state = 3;
        return;
    }
    const Placement& p = g_place[number];
    if (rect) *rect = RECT{p.x, p.y, p.x + p.w, p.y + p.h};
    if (state) *state = p.show;
}

// The minimised style is tested first and wins if both are set. State 3 also covers a handle whose
// rectangle cannot be read.
int guiGetShowState(HWND wnd) {
    RECT r;
    if (!wnd || !GetWindowRect(wnd, &r)) return 3;
    LONG style = GetWindowLongA(wnd, GWL_STYLE);
    if (style & WS_MINIMIZE) return 1;
    if (style & WS_MAXIMIZE) return 2;
    return 0;
}

int guiGetShowStateWnd(CWnd* wnd) {
    return wnd ? guiGetShowState(wnd->GetSafeHwnd()) : 3;
}

// Reverses guiGetShowState for use as a window style; states 0 and 3 both give no extra style
// bits.
DWORD guiShowStateStyle(int16_t state) {
    if (state == 1) return WS_MINIMIZE;
    if (state == 2) return WS_MAXIMIZE;
    return 0;
}

// ---- Drawing and windows ----

void guiDrawBitmap(HDC dc, uint16_t x, uint16_t y, HBITMAP bitmap) {
    BITMAP bm{};
    // The bitmap's size comes from the object itself; a handle that is no valid bitmap draws
    // nothing.
    if (!GetObjectA(HGDIOBJ(bitmap.v), sizeof bm, &bm)) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The old bitmap goes back before the DC is deleted, so the caller's bitmap is no longer
    // selected anywhere and can be used or deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// The caller owns the returned font and must delete it.
HFONT guiCreateFont(const char* face, int32_t points, int32_t weight) {
    HDC dc = GetDC(HWND());
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(HWND(), dc);
    LOGFONTA lf{};
    // A negative height asks for character height without internal leading: 9 points at 96 dpi
    // give -12.
    lf.lfHeight = -MulDiv(points, dpi, 72);
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // The structure is zeroed and one byte is held back, so a long face name is cut but still
    // terminated.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// At most 35 characters are compared, the most the buffer holds beside its terminator; longer
// names match on their first 35. A null name never matches.
int guiIsWndClass(HWND wnd, const char* name) {
    char cls[36] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    return name && std::strncmp(cls, name, 35) == 0 ? 1 : 0;
}

// The result is 0 even when the callback stops the enumeration early.
int guiEnumChildWindows(HWND wnd, WNDENUMPROC proc, LPARAM param) {
    EnumChildWindows(wnd, proc, param);
    return 0;
}

namespace {
HWND g_activeFrame{}, g_activeView{};
} // namespace

// The records guiActivateMdiWnd keeps as MDI windows are activated.
HWND guiGetActiveMdiWnd() {
    return g_activeFrame;
}

HWND guiGetActiveView() {
    return g_activeView;
}

// Both records are replaced together, so the view does not outlast the frame it was stored with.
void guiSetActiveMdiWnd(HWND frame, HWND view) {
    g_activeFrame = frame;
    g_activeView = view;
}

// ---- "propinfo" ----

namespace {

constexpr const char* kProp = "propinfo";

// Mode 2 means the record is in edit state and owns table, which propEndEdit or propDetach then
// deletes. In other modes table is a borrowed pointer. extra is never freed here.
struct PropInfo {
    int32_t mode;
    uint8_t* table;
    void* extra;
};

HLOCAL propHandle(HWND wnd) {
    return HLOCAL(uint32_t(reinterpret_cast<uintptr_t>(GetPropA(wnd, kProp))));
}

// Runs FN on the locked record; DFLT when the window has none.
template <class R, class F> R withProp(HWND wnd, R dflt, F fn) {
    // The memory is movable, so the record's address holds only between lock and unlock; a
    // callback must not keep the reference.
    HLOCAL h = propHandle(wnd);
    auto* p = h ? static_cast<PropInfo*>(LocalLock(h)) : nullptr;
    if (!p) return dflt;
    R r = fn(*p);
    LocalUnlock(h);
    return r;
}

// The copy is PROP_MENU_STATES bytes long, so a source table must have at least that many. Without
// one the copy is all zeros.
uint8_t* newTable(const uint8_t* from) {
    auto* t = new uint8_t[PROP_MENU_STATES]();
    if (from) std::memcpy(t, from, PROP_MENU_STATES);
    return t;
}

} // namespace

// The table pointer is kept, not copied, and must outlive the record. Passing mode 2 hands over
// ownership, so the table must then come from new[].
int propAttach(HWND wnd, int32_t mode, uint8_t* table) {
    HLOCAL h = LocalAlloc(LHND, sizeof(PropInfo));
    auto* p = h ? static_cast<PropInfo*>(LocalLock(h)) : nullptr;
    if (!p) return -1;
    *p = PropInfo{mode, table, nullptr};
    LocalUnlock(h);
    if (!SetPropA(wnd, kProp, reinterpret_cast<HANDLE>(uintptr_t(h.v)))) {
        // Without the property nothing would refer to the block any more, so it is freed here.
        LocalFree(h);
        return -1;
    }
    return 0;
}

int propDetach(HWND wnd) {
    // The handle is read before the property is removed, since afterwards the window no longer
    // leads to it.
    HLOCAL h = propHandle(wnd);
    RemovePropA(wnd, kProp);
    if (auto* p = h ? static_cast<PropInfo*>(LocalLock(h)) : nullptr) {
        if (p->mode == 2) delete[] p->table;
        LocalUnlock(h);
        LocalFree(h);
    }
    return 0;
}

// Works only from mode 0; modes 1 and 2 are refused, so edits do not nest. The former table
// pointer is overwritten and not remembered, which is why propEndEdit needs it passed in again.
int propBeginEdit(HWND wnd, void* extra, const uint8_t* table) {
    return withProp(wnd, -1, [&](PropInfo& p) {
        if (p.mode != 0) return -1;
        p.mode = 2;
        p.table = newTable(table);
        p.extra = extra;
        return 0;
    });
}

// Deletes the private table, installs the caller's and returns the extra pointer, whose release is
// now up to the caller. Null can mean no record, no edit state or no extra.
void* propEndEdit(HWND wnd, uint8_t* table) {
    return withProp(wnd, static_cast<void*>(nullptr), [&](PropInfo& p) -> void* {
        if (p.mode != 2) return nullptr;
        p.mode = 0;
        if (p.table) {
            delete[] p.table;
            p.table = table;
        }
        void* extra = p.extra;
        p.extra = nullptr;
        return extra;
    });
}

void propSetModeShared(HWND wnd) {
    withProp(wnd, 0, [](PropInfo& p) { return p.mode = 0; });
}

void propSetModeFlag(HWND wnd) {
    withProp(wnd, 0, [](PropInfo& p) { return p.mode = 1; });
}

uint8_t* propGetData(HWND wnd) {
    return withProp(wnd, static_cast<uint8_t*>(nullptr), [](PropInfo& p) { return p.table; });
}

void* propGetExtra(HWND wnd) {
    return withProp(wnd, static_cast<void*>(nullptr), [](PropInfo& p) { return p.extra; });
}

int propSetExtra(HWND wnd, void* extra) {
    return withProp(wnd, -1, [&](PropInfo& p) {
        p.extra = extra;
        return 0;
    });
}

int propGetMode(HWND wnd) {
    return withProp(wnd, -1, [](PropInfo& p) { return int(p.mode); });
}

// Changes the mode alone, with no copying or freeing. Setting 2 marks the present table as owned,
// so propDetach would delete it.
int propSetMode(HWND wnd, int32_t mode) {
    return withProp(wnd, -1, [&](PropInfo& p) {
        p.mode = mode;
        return 0;
    });
}

int propSetData(HWND wnd, uint8_t* table) {
    return withProp(wnd, -1, [&](PropInfo& p) {
        p.table = table;
        return 0;
    });
}

// ---- Live views and snapshots ----

namespace {

// A live view gets active 8 and hold 0, a snapshot active 0 and hold 8. Copying out and back keeps
// the statics word and needs no alignment of the byte record.
void setChecks(uint8_t* settings, bool live) {
    if (!settings) return;
    guiViewChecks c{};
    std::memcpy(&c, settings, sizeof c);
    c.active = live ? 8 : 0;
    c.hold = live ? 0 : 8;
    std::memcpy(settings, &c, sizeof c);
}

void repaintAndCommit(HWND view) {
    InvalidateRect(view, nullptr, FALSE);
    // GetWindow walks the direct children only; windows nested deeper are not invalidated here.
    for (HWND c = GetWindow(view, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        InvalidateRect(c, nullptr, FALSE);
    vcCommitAllEdits(view);
}

} // namespace

int guiViewBufRefresh(HWND view, int type, guiViewBufFn fn, uint8_t* settings) {
    if (type == GUI_VIEWBUF_LIVE) {
        setChecks(settings, true);
        return 0;
    }
    if (type == GUI_VIEWBUF_SNAPSHOT) {
        // The edit state is entered before the block is built, so FN already finds the private
        // copy as the view's data. A view already in a snapshot is refused here without a message.
        if (propBeginEdit(view, nullptr, settings) != 0) return -1;
        void* block = fn ? fn(view, 1, nullptr) : nullptr;
        if (!block) {
            // Returns the view to mode 0 with the caller's settings and deletes the private copy,
            // undoing the step above.
            propEndEdit(view, settings);
            msgReport(0xF000, nullptr, nullptr, 0);
            return -1;
        }
        propSetExtra(view, block);
        // Marks the private copy, not the caller's record, which keeps its live checks.
        setChecks(propGetData(view), false);
        repaintAndCommit(view);
        return 0;
    }
    if (type != GUI_VIEWBUF_END) return -1;
    // Done before the mode test, so the settings are marked live even when the call then returns
    // -1.
    setChecks(settings, true);
    if (propGetMode(view) != 2) return -1;
    // The record lets go of the block before FN frees it, so the view's data no longer points
    // there.
    void* old = propEndEdit(view, settings);
    if (fn && old) fn(view, 0, old);
    repaintAndCommit(view);
    return 0;
}

void guiViewBufReset(HWND view, int live, guiViewBufFn fn) {
    uint8_t* settings = propGetData(view);
    setChecks(settings, live != 0);
    const int mode = propGetMode(view);
    // FN is skipped in mode 2, where the view shows a snapshot, and for a window without a record
    // (mode -1).
    if ((mode == 0 || mode == 1) && fn) fn(view, live, nullptr);
}
