// The main menu's item states.
#include "menustate.h"

#include "app.h"
#include "frame.h"
#include "globals.h"
#include "prjcmds.h"
#include "session/connect.h"
#include "session/run.h"
#include "util/nodelist.h"

#include <extopt.h>
#include <flashopt.h>
#include <mvxcore.h>
#include <src_pos.h>
#include <viewchar.h>

#include <cstring>
#include <initializer_list>

namespace {

// Works out which menu items are enabled, checked or present from the program's state.
// menuInitViewDefaults fills the tables of starting states, which callers get as pointers into the
// live arrays. menuUpdate sets the whole main menu from the run flags, the board, the active child
// and the target's features. menuUpdateEditItems must come after it, because menuUpdate greys the
// same three edit items. Almost every change goes through menuSetItemState, which sets both the
// grey state and the check mark.
uint16_t g_views[MENU_VIEW_KINDS][MENU_STATES];
uint16_t g_register[MENU_REGISTER_STATES];
uint16_t g_watch[MENU_WATCH_STATES];

// A run of indexes, FIRST to LAST.
struct Span {
    int first, last;
    // Not explicit, so a plain index can stand beside a run: {1, {14, 17}} covers 1, 14, 15, 16
    // and 17. By the same rule {4, 7} is two single indexes, while {{4, 7}} is one run of four.
    Span(int i) : first(i), last(i) {}
    Span(int a, int b) : first(a), last(b) {}
};

// Both ends of a run are included and nothing is checked against the table's size, so the indexes
// must fit T.
void set(uint16_t* t, std::initializer_list<Span> at, uint16_t value) {
    for (const Span& s : at)
        for (int i = s.first; i <= s.last; ++i)
            t[i] = value;
}

constexpr UINT G = MF_GRAYED;

// Enabled (0) or grayed by ON.
UINT on(bool enabled) {
    return enabled ? 0u : G;
}

void state(HMENU m, UINT id, UINT s) {
    menuSetItemState(m, id, s);
}

void states(HMENU m, std::initializer_list<UINT> ids, UINT s) {
    for (UINT id : ids)
        menuSetItemState(m, id, s);
}

void relabel(HMENU m, UINT id, const char* text, UINT s) {
    ::ModifyMenuA(m, id, MF_BYCOMMAND | MF_STRING, id, text);
    // Set after ModifyMenu, which replaces the item's flags along with its text and would undo an
    // earlier state.
    menuSetItemState(m, id, s);
}

// The ids must be consecutive. A CHECKED outside the range clears every mark in it.
void radio(HMENU m, UINT first, UINT last, UINT checked) {
    for (UINT id = first; id <= last; ++id)
        ::CheckMenuItem(m, id, MF_BYCOMMAND | (id == checked ? MF_CHECKED : 0));
}

// The popups move one place on when a maximised child's menu leads the bar.
int popupOffset(HMENU bar) {
    BOOL maximized = FALSE;
    // The active child's maximised flag comes back through LPARAM; without an MDI client it stays
    // FALSE.
    if (const HWND client = appMdiClient())
        ::SendMessageA(client, WM_MDIGETACTIVE, 0, LPARAM(&maximized));
    // The bar must also hold more than ten items, so a maximised child alone does not shift the
    // count. File is then popup 1 instead of 0.
    return maximized && ::GetMenuItemCount(bar) > 10 ? 1 : 0;
}

int positionOf(HMENU popup, UINT id) {
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i)
        if (::GetMenuItemID(popup, i) == id) return i;
    return -1;
}

// No device data names the flash self-programming letter: the emulator's
// answer to the flash record tells whether the chip has the emulation (and
// it answers none while the program runs).
bool flashSelfProgAvailable() {
    // Only the return code matters, the record is dropped. menuUpdate asks on every call when the
    // board is not an OCD one.
    flashOptRecord r{};
    return flashReadTarget(&r) == 0;
}

// The delay trigger belongs to the tracer's trace memory.
bool delayTriggerAvailable() {
    return guiIsFeatureOn(-22) != 0;
}

CString resText(UINT id) {
    CString t;
    t.LoadString(id);
    return t;
}

} // namespace

// Each view table starts as all 1 and the lists below then overwrite single indexes; a view kind
// without a block keeps 1 throughout. The register and watch tables start from 0 instead. Calling
// it again restores the defaults over anything written through the returned pointers.
void menuInitViewDefaults() {
    for (auto& t : g_views)
        set(t, {{0, MENU_STATES - 1}}, 1);
    uint16_t* t = g_views[MENU_VIEW_SOURCE];
    set(t, {1, 3, 4, 8, {14, 17}, 19, 21, 22, 25, 40, {43, 54}, 56, 57, {66, 70}}, 0);
    set(t, {24}, 12365);
    set(t, {38, 55}, 8);
    t = g_views[MENU_VIEW_DISASM];
    set(t, {0, 1, 3, 4, {7, 9}, {15, 17}, 19, 20, 25, {43, 54}, 57, 58, 65, {67, 70}}, 0);
    set(t, {55, 59}, 8);
    t = g_views[MENU_VIEW_MEMORY];
    set(t, {0, 1, 3, 4, 8, {15, 17}, 19, 20, 27, {56, 58}, 65, 66, {68, 70}}, 0);
    set(t, {24}, 12363);
    set(t, {26}, 12367);
    set(t, {28, 55, 59}, 8);
    t = g_views[MENU_VIEW_STACK];
    set(t, {1, 3, 4, {7, 9}, {15, 17}, 57, {65, 69}}, 0);
    set(t, {24}, 12365);
    set(t, {38, 55}, 8);
    t = g_views[MENU_VIEW_SFR];
    set(t, {1, 3, 4, {7, 9}, {15, 17}, 29, 30, 32, 33, 35, 57, 58, 69}, 0);
    set(t, {24}, 12363);
    set(t, {31, 34, 55, 59}, 8);
    t = g_views[MENU_VIEW_LOCAL];
    set(t, {1, 3, 4, {7, 9}, {15, 17}, 57, 58, 69}, 0);
    set(t, {24}, 12365);
    set(t, {38, 55, 59}, 8);
    t = g_views[MENU_VIEW_TRACE];
    set(t, {1, 3, 4, {15, 17}, 19, 20, 40, 57, {61, 69}}, 0);
    set(t, {55}, 8);
    t = g_views[MENU_VIEW_COVERAGE];
    set(t, {1, 3, 4, 8, {15, 17}, 19, 20, 56, 57, {65, 67}, 70}, 0);
    set(t, {39}, 12386);
    set(t, {55}, 8);
    set(g_register, {{0, MENU_REGISTER_STATES - 1}}, 0);
    set(g_register, {4, 7}, 8);
    set(g_register, {8, 9}, 1);
    g_register[10] = 12379;
    g_register[11] = 12381;
    g_register[12] = 12363;
    set(g_watch, {{0, MENU_WATCH_STATES - 1}}, 0);
    g_watch[4] = 12365;
    set(g_watch, {5, 8}, 8);
    set(g_watch, {9, 10}, 1);
}

uint16_t* menuViewDefaults(int viewKind) {
    // Null for a kind out of range. Otherwise the live table itself, so writes through it last.
    return viewKind >= 0 && viewKind < MENU_VIEW_KINDS ? g_views[viewKind] : nullptr;
}
uint16_t* menuRegisterDefaults() {
    return g_register;
}
uint16_t* menuWatchDefaults() {
    return g_watch;
}

// S without MF_CHECKED also removes a check mark. That is why check marks and radio groups are set
// after the states of the same items.
void menuSetItemState(HMENU menu, UINT id, UINT s) {
    ::EnableMenuItem(menu, id, MF_BYCOMMAND | (s & (MF_GRAYED | MF_DISABLED)));
    ::CheckMenuItem(menu, id, MF_BYCOMMAND | (s & MF_CHECKED));
}

int menuCanEditFocus(HWND focus) {
    CMvFrmCore* core = frmCore();
    int kind = 0;
    // Answers 1 when no active child or grid is involved: the limits below apply only to an edit
    // field inside a "viewchar" grid.
    if (!core || !core->GetActiveChild(&kind) || !focus) return 1;
    const HWND grid = ::GetParent(focus);
    if (!grid || !guiIsWndClass(grid, "viewchar")) return 1;
    if (::SendMessageA(grid, VCM_GETSTYLE, 0, 0) != 17) return 0;
    if (kind == MDI_KIND_MEMORY) return 0;
    if (kind == MDI_KIND_SOURCE) {
        // The caret's line must be one the source view lets be written.
        struct {
            int32_t row;
            uint16_t selStart, selEnd;
        } caret{};
        // The grid fills the structure through LPARAM, so its layout must match the message. An
        // answer other than 0 counts as not editable.
        if (::SendMessageA(grid, VCM_GETCARET, 0, LPARAM(&caret)) != 0) return 0;
        return srcRowIsEditable(::GetParent(grid), caret.row) ? 1 : 0;
    }
    return 1;
}

void menuUpdateEditItems(HMENU menu) {
    // Greyed first, so each early return leaves all three off.
    states(menu, {12318, 12319, 12320}, G);
    const HWND focus = ::GetFocus();
    if (!focus || !guiIsWndClass(focus, "Edit")) return;
    const LRESULT sel = ::SendMessageA(focus, EM_GETSEL, 0, 0);
    // EM_GETSEL packs start and end into the two words; a bare caret at 5 gives 5 and 5, which is
    // no selection.
    const bool selected = LOWORD(sel) != HIWORD(sel);
    const int editable = menuCanEditFocus(focus);
    // 12319 needs only a selection, 12318 also an editable field, and 12320 an editable field with
    // text on the clipboard.
    if (selected) state(menu, 12319, 0);
    if (selected && editable) state(menu, 12318, 0);
    if (editable && ::IsClipboardFormatAvailable(CF_TEXT)) state(menu, 12320, 0);
}

void menuUpdate(HMENU menu) {
    if (!menu) return;
    int running = 0, coverage = 0, tracer = 0, timer = 0;
    runGetStateFlags(&running, &coverage, &tracer, &timer);
    CMvFrmCore* core = frmCore();
    int kind = 0;
    // KIND stays 0 without an active child, so the kind tests below fail by themselves.
    const bool child = core && core->GetActiveChild(&kind);
    const bool project = frmProjectOpen() != 0;
    const bool ocd = appIsOcdBoard() != 0;
    // The RAM monitor option counts only when the target has the feature.
    const bool rrm = guiIsFeatureOn(-23) && optGetRamMonitor();
    const bool hasCoverage = guiIsFeatureOn(1), hasTimer = guiIsFeatureOn(-20),
               hasTraceMem = guiIsFeatureOn(-22);
    appStartOptions o;
    appGetStartOptions(1, &o);
    const int at = popupOffset(menu);

    // File
    state(menu, ID_FILE_OPEN, 0);
    states(menu, {ID_PROJECT_OPEN, 12296}, on(!project));
    states(menu, {ID_DEBUG_RESET, ID_APP_EXIT}, 0);
    states(menu, {12290, 12289, 12713}, on(child));
    states(menu, {ID_FILE_DOWNLOAD, ID_FILE_LOADMODULES, ID_FILE_UPLOAD}, on(!running));
    // Without Tcl the console and the item after it go.
    if (const HMENU browse = ::GetSubMenu(menu, 6 + at)) {
        const int console = positionOf(browse, ID_BROWSE_CONSOLE);
        // The following item goes first, since deleting the console would move it up: with the
        // console at 9, 10 is deleted and then 9. Later updates find no console and delete nothing
        // more.
        if (!o.tcl && console >= 0) {
            ::DeleteMenu(browse, UINT(console + 1), MF_BYPOSITION);
            ::DeleteMenu(browse, UINT(console), MF_BYPOSITION);
        } else if (console >= 0) {
            state(browse, ID_BROWSE_CONSOLE, 0);
        }
    }
    state(menu, ID_PROJECT_SAVE, on(project));
    if (const HMENU file = ::GetSubMenu(menu, at)) {
        ::EnableMenuItem(file, 7, MF_BYPOSITION | on(!running));
        ::EnableMenuItem(file, 8, MF_BYPOSITION | on(!running));
    }
    // Enabled only while a Watch, SFR or Event window is active.
    state(menu, 12301,
          on(child && (kind == MDI_KIND_WATCH || kind == MDI_KIND_SFR || kind == MDI_KIND_EVENT)));
    // Edit
    states(menu, {12318, 12319, 12320, 12321, 12322}, G);
    states(menu, {12323, 12324, 12325}, 0);
    // An OCD board needs the RAM monitor for this item; other boards have it at all times.
    state(menu, 12327, on(!ocd || rrm));
    // View
    states(menu,
           {ID_EDIT_SOURCE, ID_VIEW_SEARCH, ID_VIEW_MOVE, ID_VIEW_QUICKWATCH, ID_VIEW_WATCH,
            ID_DELETE_WATCH, ID_CHANGE_WATCH},
           G);
    states(menu, {12351, 12354}, 0);
    // Option
    states(menu, {12502, ID_OPT_EXTENDED, 12526}, on(!running));
    char term[64] = "";
    // Enabled only when a name can be read, which a return of 0 tells; the text itself is not
    // used.
    state(menu, 12503, on(CfgMoGetTermName(0, term) == 0));
    states(menu, {ID_OPT_DEBUGGER, 12506}, 0);
    state(menu, 12498, guiIsCloseRowShown() ? UINT(MF_CHECKED) : 0u);
    states(menu, {12499, 12500, 12501}, 0);
    const int unit = guiGetStepMode();
    // Step mode 1 marks 12499, 2 marks 12500, and other values mark 12501.
    radio(menu, 12499, 12501, unit == 1 ? 12499 : unit == 2 ? 12500 : 12501);
    states(menu, {12507, 12518}, on(!tracer));
    states(menu, {12508, 12509, 12510, 12511, 12512, 12513}, on(!coverage));
    if (const HMENU option = ::GetSubMenu(menu, 3 + at))
        ::EnableMenuItem(option, 17, MF_BYPOSITION | on(!coverage));
    ::EnableMenuItem(menu, 12514, MF_BYCOMMAND | G);
    ::CheckMenuItem(menu, 12512, MF_BYCOMMAND | (guiGetCoverageOn() == 0 ? MF_CHECKED : 0));
    ::CheckMenuItem(menu, 12513, MF_BYCOMMAND | (guiGetTimerOn() == 0 ? MF_CHECKED : 0));
    ::CheckMenuItem(menu, 12514, MF_BYCOMMAND | (guiGetTraceOn() == 0 ? MF_CHECKED : 0));
    // Off an OCD board the item is removed, not greyed. Once it is gone the call finds nothing, so
    // repeating it at each update does no harm.
    if (!ocd)
        ::DeleteMenu(menu, ID_OPT_RRMSET, MF_BYCOMMAND);
    else
        state(menu, ID_OPT_RRMSET, on(rrm));
    // Flash self-programming: on emulators only with the device's flash feature.
    if (ocd || !flashSelfProgAvailable()) state(menu, 12526, G);
    // Run
    states(menu, {ID_RUN_RESTART, ID_RUN_STARTHERE, ID_RUN_COMEHERE, ID_RUN_CPURESET}, 0);
    // Greyed here as the starting state; the frame passes WM_INITMENU to its view afterwards,
    // which may then set its own.
    states(menu, {ID_RUN_CHANGEPC, ID_RUN_BREAKPOINT, ID_RUN_SWBREAKPOINT}, G);
    const UINT sw = on(!running);
    // The label follows the current flag, text 5222 while coverage is on and 5221 while it is off.
    // The switch itself is greyed during a run.
    relabel(menu, 12565, resText(coverage ? 5222 : 5221), sw);
    relabel(menu, 12567, resText(timer ? 5224 : 5223), sw);
    relabel(menu, 12569, resText(tracer ? 5226 : 5225), sw);
    if (coverage) states(menu, {ID_RUN_GOGO, ID_RUN_SLOWMOTION}, G);
    const bool traceEvents = guiIsFeatureOn(-19);
    states(menu, {12563, 12564}, on(traceEvents));
    // Follows the states call, which has just cleared both marks.
    radio(menu, 12563, 12564, guiGetCondTrace() ? 12564 : 12563);
    states(menu,
           {ID_TRACER_NONSTOP, ID_TRACER_FULLBREAK, ID_TRACER_DELAYSTOP, ID_TRACER_DELAYBREAK}, 0);
    // The getter answers with a command id, so the four tracer ids must be consecutive and include
    // it.
    radio(menu, ID_TRACER_NONSTOP, ID_TRACER_DELAYBREAK, guiGetTracerModeCmd());
    if (const HMENU run = ::GetSubMenu(menu, 4 + at))
        ::EnableMenuItem(run, 24, MF_BYPOSITION | on(hasTraceMem));
    char emu[64] = "";
    state(menu, 12585, on(!ocd && CfgEmulateGetTermName(0, emu) == 0));
    // Event
    states(menu, {12628, 12629}, on(guiIsFeatureOn(-17)));
    state(menu, 12630, on(guiIsFeatureOn(2048)));
    state(menu, 12631, on(guiIsFeatureOn(-18)));
    state(menu, 12632, on(traceEvents));
    state(menu, 12634, on(guiIsFeatureOn(1024)));
    state(menu, 12635, on(guiIsFeatureOn(-10)));
    // These two need both features; one alone leaves them grey.
    states(menu, {12633, 12636}, on(guiIsFeatureOn(256) && guiIsFeatureOn(64)));
    state(menu, 12638, on(delayTriggerAvailable()));
    states(menu, {12639, 12576}, 0);
    // Browse
    states(menu,
           {ID_BROWSE_ASSEMBLE, ID_BROWSE_MEMORY, ID_BROWSE_WATCH, ID_BROWSE_REGISTER,
            ID_BROWSE_SFR, ID_BROWSE_LOCAL, ID_BROWSE_STACK},
           0);
    state(menu, ID_BROWSE_TRACE, on(hasTraceMem));
    // Jump
    states(menu, {ID_JUMP_ASSEMBLE, ID_JUMP_MEMORY}, G);
    state(menu, 12691, on(child));
    // CHILD is true only with a core, so CORE can be used here without another test.
    state(menu, ID_JUMP_SOURCE, on(child && core->m_symbolsLoaded));
    // Window
    for (UINT id = 12708; id <= 12715; ++id)
        state(menu, id, G);
    states(menu, {12709, 12710, 12711, 12714}, on(child));
    // Open dialogs count as well as MDI windows, so it can be enabled with no child active.
    state(menu, ID_WINDOW_CLOSEALL, on(core && (core->WindowCount() || core->DialogCount())));
    // Help
    states(menu, {ID_HELP_TITLE, 12741, 12743, 12744}, 0);
    state(menu, ID_HELP_CURRENT, on(child));
    // The target's features last.
    if (!hasCoverage) states(menu, {12508, 12509, 12510, 12511}, G);
    if (!hasTimer) states(menu, {12513, 12567}, G);
    if (!hasTraceMem) states(menu, {12507, 12514, 12569}, G);
}
