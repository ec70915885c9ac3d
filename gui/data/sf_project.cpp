/*
 * Moves the SFR window's settings between memory and a keyed section named Sfr, and writes the
 * plain text listing. Saving gathers the settings words, column widths, Move history and shown
 * rows and writes them key by key. Loading reads the display keys, then either stores the settings
 * directly when no window is wanted or opens the window and sends it the matching commands, and
 * applies the history and row names after that. Project and environment entry points open
 * different stores and share sfSaveSection and sfLoadSection.
 */
#include "sf_project.h"

#include "sf_frame.h"
#include "sf_list.h"
#include "sf_view.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "util/utl.h"

#include <ioport.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHistoryMax = 16;
// Keeps the first nonzero code while the later writes still run: codes 0, 5, 7 leave 5.
struct FirstError {
    int rc = 0;
    FirstError& operator+=(int r) {
        if (!rc && r) rc = r;
        return *this;
    }
};

CMdiWndBase* sfrFrame() {
    CMvFrmCore* core = frmCore();
    return core ? core->FindWndOfKind(MDI_KIND_SFR) : nullptr;
}

const char* radixName(uint16_t cmd) {
    switch (cmd) {
    case ID_SF_BIN: return "Bin";
    case ID_SF_OCT: return "Oct";
    case ID_SF_DEC: return "Dec";
    default: return "Hex";
    }
}

std::string read(envStore* s, const char* key, int* rc = nullptr) {
    char v[ENV_VALUE_MAX + 1] = "";
    const int r = envReadNamedKey(s, key, v);
    if (rc) *rc = r;
    return v;
}

// Every row hidden, then the rows named by L1 .. L<Line> shown with display
// numbers in the order read (the row after the one found last tried first).
void applyShownRows(envStore* s) {
    if (!sfRowsExist()) sfBuildRows(1);
    for (int i = 1; sfRowAt(i); ++i) sfRowAt(i)->shown = 0;
    // A missing count reads as an empty string, which strtol turns into 0, so the rows all stay
    // hidden.
    const long lines = std::strtol(read(s, "Line").c_str(), nullptr, 10);
    int32_t k = 0;
    int after = 0; // the list position of the row found last
    for (long i = 1; i <= lines; ++i) {
        int rc = 0;
        const std::string name = read(s, ("L" + std::to_string(i)).c_str(), &rc);
        if (name.empty()) break;
        sfRow* r = nullptr;
        // Names were saved in list number order, so the following row is often the right one and
        // the search is spared. It also tells apart neighbouring rows of equal name, where
        // sfRowByName would return the first again. A name not in the list is skipped and uses up
        // no display number.
        if (sfRow* next = sfRowAt(after + 1); next && next->name == name) r = next;
        else r = sfRowByName(name.c_str());
        if (!r) continue;
        r->shown = 1;
        r->displayNo = ++k;
        after = sfRowIndex(r) + 1;
    }
}

} // namespace

std::vector<std::string>& sfMoveHistory() {
    static std::vector<std::string> h;
    return h;
}

// TEXT must not refer to an entry of the history itself, because the erase comes before the copy.
// Removing an equal entry frees a slot, so the oldest is dropped for new texts alone.
void sfMoveHistoryAdd(const std::string& text) {
    std::vector<std::string>& h = sfMoveHistory();
    const auto same = std::find(h.begin(), h.end(), text);
    if (same != h.end()) h.erase(same);
    else if (h.size() >= kHistoryMax) h.erase(h.begin());
    h.push_back(text);
}

// A first pass finds the longest name, since the column width must be known before the first line
// goes out. Values are fetched without a cache, so a row whose read fails, for example while the
// target runs, is listed with asterisks.
int sfSaveView(HWND owner, const char* path, int radix) {
    int err = 0;
    FILE* f = utlFopen(owner, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) return err ? err : -1;
    if (!sfRowsExist()) sfBuildRows(1);
    size_t longest = 0;
    for (int i = 1; sfRowAt(i); ++i) longest = std::max(longest, sfRowAt(i)->name.size());
    char section[PRJ_TEXT_MAX];
    envfMakeSectionLine("Sfr", section);
    int rc = envfPutLine(f, section);
    for (int i = 1; !rc && sfRowAt(i); ++i) {
        const sfRow* r = sfRowAt(i);
        char attr[SF_TEXT_MAX], value[SF_TEXT_MAX];
        sfAttrText(attr, r);
        sfValueText(r->name.c_str(), value, nullptr, radix);
        char line[256];
        std::snprintf(line, sizeof line, "%-*s%-26s%-32s", int(longest + 1), r->name.c_str(), attr,
                      value);
        rc = envfPutLine(f, line);
    }
    std::fclose(f);
    return rc ? ENVF_WRITE_FAILED : 0;
}

int sfSaveEnvFile(HWND owner, const char* path) {
    int err = 0;
    FILE* f = utlFopen(owner, path, &err, UTL_F_WRITE | UTL_F_TEXT);
    if (!f) return err ? err : -1;
    envStore store{};
    envOpenTextStore(&store, f);
    int rc = ioWriteSection(&store);
    if (!rc) rc = sfSaveSection(&store);
    std::fclose(f);
    return rc;
}

// Opening comes first, so a file that cannot be opened leaves ports and window as they were.
// SendMessage returns once the close has been handled. The ports are read before the Sfr section
// because its L keys can name their rows. Placement 0 leaves the saved rectangle and column widths
// alone.
int sfOpenEnvFile(HWND owner, const char* path) {
    int err = 0;
    FILE* f = utlFopen(owner, path, &err, UTL_F_READ | UTL_F_TEXT);
    if (!f) return err ? err : -1;
    ioDeleteUserPorts();
    if (CMdiWndBase* w = sfrFrame()) ::SendMessageA(w->m_hWnd, WM_CLOSE, 0, 0);
    envStore store{};
    envOpenTextStore(&store, f);
    ioReadSection(&store);
    const int rc = sfLoadSection(&store, 0);
    std::fclose(f);
    return rc;
}

int sfSaveSection(envStore* s) {
    if (!sfRowsExist()) sfBuildRows(1);
    const uint16_t* w = sfSettings();
    auto on = [&](int word) { return (w[word] & SFS_ON) != 0; };
    FirstError e;
    e += envSetSection(s, "Sfr");
    RECT rect{};
    // An open window's normal rectangle replaces the saved one below. With neither, zeros are
    // written, which sfLoadSection ignores because right is not greater than left.
    if (!mdiGetSavedRect(MDI_KIND_SFR, &rect)) rect = RECT{};
    CMdiWndBase* frame = sfrFrame();
    if (frame) frame->GetNormalRect(&rect);
    e += envWriteGeometry(s, &rect);
    // State 3 means no window, 1 minimized, 2 maximized and 0 normal.
    const int state = !frame ? 3 : ::IsIconic(frame->m_hWnd) ? 1 : ::IsZoomed(frame->m_hWnd) ? 2 : 0;
    e += envWriteShowState(s, state);
    const std::vector<std::string>& h = sfMoveHistory();
    for (size_t i = 0; i < kHistoryMax; ++i)
        e += envWriteNamedKey(s, ("Address" + std::to_string(i + 1)).c_str(),
                              i < h.size() ? h[i].c_str() : "");
    char b[64];
    std::snprintf(b, sizeof b, "%d, %d", sfLastWidths().attr, sfLastWidths().name);
    e += envWriteNamedKey(s, "Boundary", b);
    e += envWriteNamedKey(s, "Mode", radixName(w[SFS_RADIX]));
    e += envWriteNamedKey(s, "Attribute", on(SFS_ATTRIBUTE) ? "Show" : "Hide");
    e += envWriteNamedKey(s, "Sort", on(SFS_SORTNAME) ? "Name" : on(SFS_UNSORT) ? "Unsort" : "Address");
    e += envWriteNamedKey(s, "Pickup", on(SFS_PICKUP) ? "ON" : "OFF");
    e += envWriteNamedKey(s, "SelectSort", sfSelectSort() == SF_SORT_NAME ? "Name" : "Address");
    e += envWriteNamedKey(s, "Last Name", sfLastName().c_str());
    std::vector<const sfRow*> shown;
    for (int i = 1; sfRowAt(i); ++i)
        if (sfRowAt(i)->shown) shown.push_back(sfRowAt(i));
    // Sorting by list number makes the saved order independent of the window's current sort, which
    // the next-row test in applyShownRows benefits from.
    std::sort(shown.begin(), shown.end(),
              [](const sfRow* a, const sfRow* b) { return a->listNo < b->listNo; });
    e += envWriteNamedKey(s, "Line", std::to_string(shown.size()).c_str());
    for (size_t i = 0; i < shown.size(); ++i)
        e += envWriteNamedKey(s, ("L" + std::to_string(i + 1)).c_str(), shown[i]->name.c_str());
    e += envEndSection(s);
    return e.rc;
}

int sfLoadSection(envStore* s, int withPlacement) {
    if (int rc = envSelectSection(s, "Sfr")) return rc;
    RECT rect{};
    envReadGeometry(s, &rect);
    // Preset to 3, so a state the reader leaves unset counts as a closed window.
    uint8_t state = 3;
    envReadShowState(s, &state);
    const std::string attr = read(s, "Attribute");
    if (attr.empty()) return SF_BAD_PROJECT;
    if (withPlacement && rect.right > rect.left) mdiSetSavedRect(MDI_KIND_SFR, &rect, 1);
    const bool attrOn = attr != "Hide";
    const std::string mode = read(s, "Mode");
    const UINT radix = mode == "Bin"   ? ID_SF_BIN
                       : mode == "Oct" ? ID_SF_OCT
                       : mode == "Dec" ? ID_SF_DEC
                                       : ID_SF_HEX;
    int a = 0, n = 0;
    const bool boundary = std::sscanf(read(s, "Boundary").c_str(), "%d , %d", &a, &n) == 2 &&
                          a >= 0 && n >= 0;
    if (boundary && !attrOn) n += a;
    const std::string sort = read(s, "Sort");
    // An unknown or missing sort gives 0: a closed window then becomes unsorted, while an open one
    // keeps its present sort.
    const UINT sortCmd = sort == "Name"      ? ID_SF_SORTNAME
                         : sort == "Address" ? ID_SF_SORTADDR
                         : sort == "Unsort"  ? ID_SF_UNSORT
                                             : 0;
    const bool pickUp = read(s, "Pickup") != "OFF";
    sfSelectSort() = read(s, "SelectSort") == "Address" ? SF_SORT_ADDRESS : SF_SORT_NAME;
    sfLastName() = read(s, "Last Name");

    uint16_t* w = sfSettings();
    CSfView* view = nullptr;
    if (state == 3) {
        if (withPlacement && boundary) sfLastWidths() = sfColumnWidths{0, a, n};
        w[SFS_PICKUP] = pickUp ? SFS_ON : 0;
        w[SFS_ATTRIBUTE] = attrOn ? SFS_ON : 0;
        w[SFS_RADIX] = uint16_t(radix);
        w[SFS_SORTNAME] = sortCmd == ID_SF_SORTNAME ? SFS_ON : 0;
        w[SFS_SORTADDR] = sortCmd == ID_SF_SORTADDR ? SFS_ON : 0;
        w[SFS_UNSORT] = sortCmd != ID_SF_SORTNAME && sortCmd != ID_SF_SORTADDR ? SFS_ON : 0;
    } else if (sfOpenWindow() && (view = sfTheView())) {
        view->SendMessage(WM_COMMAND, radix, 0);
        if (((w[SFS_ATTRIBUTE] & SFS_ON) != 0) != attrOn) view->SendMessage(WM_COMMAND, ID_SF_ATTRIBUTE, 0);
        if ((sfIsPickUp() != 0) != pickUp) view->SendMessage(WM_COMMAND, ID_SF_PICKUP, 0);
        if (sortCmd) view->SendMessage(WM_COMMAND, sortCmd, 0);
        if (withPlacement && boundary) view->SetWidths(a, n);
        if (withPlacement && state == 1)
            if (CMdiWndBase* f = sfrFrame()) ::ShowWindow(f->m_hWnd, SW_MINIMIZE);
    }

    std::vector<std::string>& h = sfMoveHistory();
    h.clear();
    // Saving fills unused slots with empty strings, so the first empty value marks the end of the
    // history.
    for (size_t i = 1; i <= kHistoryMax; ++i) {
        const std::string v = read(s, ("Address" + std::to_string(i)).c_str());
        if (v.empty()) break;
        h.push_back(v);
    }

    applyShownRows(s);
    // The commands above ran before the shown rows were known. The rows are therefore sorted again
    // by their new display numbers, and the view's cache and line count are refreshed to match.
    if (view && sfIsPickUp()) {
        sfSortRows(SF_SORT_DISPLAY, 1);
        view->InvalidateCache();
        view->SetLineCount(1);
    }
    return 0;
}

int sfrSaveProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return sfSaveSection(&store);
}

int sfrLoadProject(prjKeyCtx* ctx, int withPlacement) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return sfLoadSection(&store, withPlacement);
}

// Makes the same checks as sfLoadSection before changing anything. Radix, sort, widths and history
// are left to the full load.
int sfrPreloadProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    if (int rc = envSelectSection(&store, "Sfr")) return rc;
    if (read(&store, "Attribute").empty()) return SF_BAD_PROJECT;
    if (sfrFrame()) return 0; // an open window keeps its rows until the full load
    sfSettings()[SFS_PICKUP] = read(&store, "Pickup") != "OFF" ? SFS_ON : 0;
    applyShownRows(&store);
    return 0;
}
