// The register window's project section and register files.
#include "rg_project.h"

#include "rg_frame.h"
#include "rg_model.h"
#include "rg_view.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "app/wndhelp.h"
#include "app/wndkinds.h"
#include "util/envstore.h"
#include "util/fmtval.h"

#include <mvxcore.h>
#include <prjkeys.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps the register window's state in the "Register" section of a settings store and dumps
// register values to a text file. Saving writes geometry, show state and view options, then one
// numeric key per register. Loading takes the reverse path in a fixed order: bank and row flags go
// into the model first, then the window is opened, moved or closed, and the pane boundary, radix
// and name mode follow. The project entry points open a store on the project path and hand it to
// the section functions. Register files instead come from a model snapshot, so they hold values as
// well as flags.
const char* const kSection = "Register";

// Keeps the first nonzero code while the later calls still run: results 0, 5, 7 leave rc at 5.
struct FirstError {
    int rc = 0;
    FirstError& operator+=(int r) {
        if (!rc && r) rc = r;
        return *this;
    }
};

const char* radixName(uint16_t command) {
    switch (command) {
    case ID_RG_BIN: return "Bin";
    case ID_RG_OCT: return "Oct";
    case ID_RG_DEC: return "Dec";
    default: return "Hex";
    }
}

// The text after leading blanks, compared with case.
bool isText(const char* v, const char* text) {
    // Leading blanks alone are skipped, so " ON" matches "ON" but "ON " does not.
    while (*v == ' ')
        ++v;
    return strcmp(v, text) == 0;
}

// The upper pane under absolute names while F runs.
template <class F> int withAbsoluteNames(F f) {
    // Saving and loading both run their register loops in this mode, so the keys match whichever
    // name mode the user has chosen. The mode is put back afterwards.
    const int mode = rgGetNameMode();
    rgSetNameMode(1);
    const int rc = f();
    rgSetNameMode(mode);
    return rc;
}

std::string regName(uint16_t id) {
    char name[32] = "";
    RegGetRegSym(id, name);
    return name;
}

} // namespace

int rgSaveSection(envStore* store) {
    FirstError e;
    envWndInfo info{};
    if (!mdiGetSavedRect(MDI_KIND_REGISTER, &info.rect)) info.rect = RECT{};
    // Show state 3 stands for no window; rgLoadSection closes the window when it reads it. An open
    // window gives 1 minimized, 2 maximized or 0 normal.
    info.showState = 3;
    if (HWND w = rgFindWindow()) info.showState = ::IsIconic(w) ? 1 : ::IsZoomed(w) ? 2 : 0;
    e += envSetSection(store, kSection);
    e += envWriteGeometry(store, &info.rect);
    e += envWriteShowState(store, info.showState);
    if (e.rc) return e.rc;
    const uint16_t* s = rgSettings();
    e += envWriteNamedKey(store, "Mode", radixName(s[RG_W_RADIX]));
    e += envWriteNamedKey(store, "Boundary", std::to_string(rgGetUpperHeight()).c_str());
    e += envWriteNamedKey(store, "Pickup", (s[RG_W_FLAGS] & kRgPickupFlag) ? "ON" : "OFF");
    e += envWriteNamedKey(store, "Name", s[RG_W_NAME] == ID_RG_ABSNAME ? "Absolute" : "Functional");
    e += envWriteNamedKey(store, "Register Bank", std::to_string(rgGetDisplayedBank()).c_str());
    if (e.rc) return e.rc;
    e += withAbsoluteNames([&] {
        const std::vector<rgEntry>& entries = rgEntries();
        const std::vector<rgSelEntry>& sel = rgSelection();
        for (size_t i = 0; i < entries.size(); ++i) {
            // A register counts as selected when no selection was loaded or its position lies past
            // the end of the list.
            const bool selected = !rgSelectionLoaded() || i >= sel.size() || sel[i].selected;
            // Bit 0 is set in each value, bit 1 means selected and bit 2 expanded: selected and
            // collapsed gives 3, unselected and expanded gives 5.
            const int v = 1 + 2 * (selected ? 1 : 0) + 4 * ((entries[i].flags & kRgExpanded) ? 1 : 0);
            if (int rc = envWriteNamedKey(store, regName(entries[i].id).c_str(), std::to_string(v).c_str()))
                return rc;
        }
        return 0;
    });
    // Reached even when a register key failed; the first error is still the one returned.
    e += envEndSection(store);
    return e.rc;
}

int rgLoadSection(envStore* store) {
    if (int rc = envSelectSection(store, kSection)) return rc;
    RECT rect{};
    // Preset to "no window", because the result of envReadShowState is not checked.
    uint8_t show = 3;
    if (int rc = envReadGeometry(store, &rect)) return rc;
    envReadShowState(store, &show);
    mdiSetSavedRect(MDI_KIND_REGISTER, &rect, 1);
    char v[ENV_VALUE_MAX + 1] = "";
    const bool pickup = envReadNamedKey(store, "Pickup", v) == 0 && isText(v, "ON");
    // Row flags: every register selected, then the keys by absolute name.
    v[0] = 0;
    rgSetDisplayedBank(envReadNamedKey(store, "Register Bank", v) == 0 ? atoi(v) : 0);
    rgResetRows();
    std::vector<rgSelEntry>& sel = rgSelection();
    sel.clear();
    rgSetSelectionLoaded(true);
    withAbsoluteNames([&] {
        // A copy: rgApplyRowFlags changes the live entries while the loop still sees the flags
        // left by rgResetRows.
        const std::vector<rgEntry> entries = rgEntries();
        for (const rgEntry& en : entries) {
            char value[ENV_VALUE_MAX + 1] = "";
            const std::string name = regName(en.id);
            // The first missing or empty key ends the loop; the registers after it keep their
            // reset flags and get no selection entry.
            if (envReadNamedKey(store, name.c_str(), value) != 0 || !value[0]) break;
            uint16_t id = 0;
            if (RegGetRegID(0, name.c_str(), &id) != 0) continue;
            const int bits = atoi(value);
            // With pick-up off, bit 1 does not hide the row, but it still goes into the selection.
            // With pick-up on, a value of 5 gives a hidden, expanded register.
            const bool shown = pickup ? (bits & 2) != 0 : (en.flags & kRgShown) != 0;
            sel.push_back({en.id, uint8_t((bits & 2) ? 1 : 0)});
            rgApplyRowFlags(en.id, shown, (bits & 4) != 0);
        }
        return 0;
    });
    // Must follow the flags and precede the window, whose panes take their row counts from the
    // model's header.
    rgCountRows();
    HWND frame = HWND();
    if (show != 3) {
        frame = rgFindWindow();
        if (frame) guiRestoreViewPos(frame, RG_PLACEMENT);
        else frame = rgOpenWindow(0);
    } else {
        rgCloseWindows();
    }
    v[0] = 0;
    const int brc = envReadNamedKey(store, "Boundary", v);
    int32_t boundary = atoi(v);
    const int32_t half = (rect.bottom - rect.top - 25) / 2;
    // A saved height of 425 gives half = 200: boundaries 2 to 199 are kept, others, including the
    // 0 of a missing key, become 200. If half is not positive, 62 is used.
    if (boundary < 2 || boundary >= half) boundary = half > 0 ? half : 62;
    rgSetUpperHeight(frame, boundary);
    if (frame && show == 1) ::ShowWindow(frame, SW_MINIMIZE);
    uint16_t* s = rgSettings();
    v[0] = 0;
    envReadNamedKey(store, "Mode", v);
    s[RG_W_RADIX] = isText(v, "Bin") ? ID_RG_BIN : isText(v, "Oct") ? ID_RG_OCT
                    : isText(v, "Dec")                              ? ID_RG_DEC
                                                                    : ID_RG_HEX;
    v[0] = 0;
    envReadNamedKey(store, "Name", v);
    s[RG_W_NAME] = isText(v, "Absolute") ? ID_RG_ABSNAME : ID_RG_FUNCNAME;
    s[RG_W_FLAGS] = uint16_t(pickup ? s[RG_W_FLAGS] | kRgPickupFlag : s[RG_W_FLAGS] & ~kRgPickupFlag);
    rgSetNameMode(s[RG_W_NAME] == ID_RG_ABSNAME ? 1 : 0);
    // Sending the commands runs the view's own handlers, which redraw the grids. Without a window
    // the settings words alone carry the values.
    if (CRgView* view = rgViewOf(frame)) {
        view->SendMessage(WM_COMMAND, s[RG_W_RADIX], 0);
        view->SendMessage(WM_COMMAND, s[RG_W_NAME], 0);
        view->FillPane(0, -1);
        view->FillPane(1, -1);
    }
    return brc;
}

int rgSaveSettings(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return rgSaveSection(&store);
}

int rgLoadSettings(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return rgLoadSection(&store);
}

// Returns 0xB016 when the file can't be opened, written or closed and 0xF000 when the snapshot
// fails.
int rgSaveViewFile(CRgView* view, const char* path) {
    FILE* f = path ? fopen(path, "w") : nullptr;
    if (!f) return 0xB016;
    const uint32_t radix = view ? view->Radix() : 1;
    std::unique_ptr<rgValueBlock> snap;
    if (rgMakeSnapshot(&snap) != 0) {
        fclose(f);
        return 0xF000;
    }
    const rgListHeader& h = snap->list->head;
    const std::vector<rgEntry>& entries = snap->list->entries;
    bool ok = fprintf(f, "[Register]\nRegister Bank=%u\n", snap->bank) > 0;
    // Once a write has failed, OK short-circuits the later fprintf calls. A register without a
    // slot is written as 0.
    auto line = [&](const rgEntry& e, int bank) {
        char value[FMT_TEXTMAX] = "";
        const uint32_t* w = snap->slot(e.id, bank);
        uint32_t v = w ? *w : 0;
        fmtValueToText(value, &v, uint16_t(radix), FMT_ULONG);
        const int flags = 1 + 2 * ((e.flags & kRgShown) ? 1 : 0) + 4 * ((e.flags & kRgExpanded) ? 1 : 0);
        ok = ok && fprintf(f, "%s=%d,%s\n", regName(e.id).c_str(), flags, value) > 0;
    };
    // Lower-pane registers have one value and are written once; the upper pane is repeated under a
    // "Bank=" line for each of the four banks.
    for (int i = 0; i < h.lowerCount; ++i)
        if (size_t(h.firstLower + i) < entries.size()) line(entries[size_t(h.firstLower + i)], 0);
    for (int b = 0; b < 4 && ok; ++b) {
        ok = ok && fprintf(f, "Bank=%d\n", b) > 0;
        for (int i = 0; i < h.upperCount; ++i)
            if (size_t(h.firstUpper + i) < entries.size()) line(entries[size_t(h.firstUpper + i)], b);
    }
    // Closed on its own line so that it also runs after a failed write; buffered data may fail to
    // reach the disk just here.
    const bool closed = fclose(f) == 0;
    return ok && closed ? 0 : 0xB016;
}
