// The memory windows' project sections.
#include "mm_project.h"
#include "mm_settings.h"

#include "mm_access.h"
#include "mm_frame.h"
#include "mm_move.h"
#include "mm_view.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/globals.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"
#include "util/envstore.h"

#include <bnk_rules.h>
#include <fdlg_model.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Saves the memory windows to a project file and rebuilds them from it. MmWndState is the link:
// saving fills it from a view and writes it as keys, loading reads the keys and replays them on a
// new window. The main section holds the Active window along with the address history, save range
// and accumulative flag, and each Static window gets a numbered section. The store works on one
// selected section at a time, so the shared keys must be handled before a numbered section is
// selected.
const char* const kRadix[4] = {"Bin", "Oct", "Dec", "Hex"};
const char* const kUnit[4] = {"Nibble", "Byte", "Word", "Double Word"};
const int kHistory = 16;
const int kMaxSaved = 9, kMaxLoaded = 10;

const char* sectionName() {
    static std::string s = [] {
        char b[64] = "";
        ::LoadStringA(nullptr, MM_SECTION_NAME, b, sizeof b);
        return std::string(b[0] ? b : "Memory");
    }();
    return s.c_str();
}

// Appends the number to the section name, so with the name "Memory" and n = 2 the result is
// "Memory2".
std::string numbered(int n) {
    return std::string(sectionName()) + std::to_string(n);
}

// What a section holds of one window.
struct MmWndState {
    // The defaults describe a hidden window in hex bytes. A dispStart of 0xFFFFFFFF stands for "no
    // address".
    RECT rect{};
    int show = 3; // 0 normal, 1 icon, 2 max, 3 hide
    int boundary = 0;
    int radix = 3, unit = 1, endian = 0, ascii = 0;
    uint32_t dispStart = 0xFFFFFFFF;
    int dataCol = 0, dataRow = 0, asciiCol = 0, asciiRow = 0;
};

// Takes the state from the frame's view, or from the shared settings if there is no view.
MmWndState stateOf(CMdiWndBase* frame) {
    MmWndState s;
    const mmSettings& d = mmGlobalSettings();
    // The command ids run in the order of the name tables, so the distance from the first id is
    // the table index. The mask keeps it within 0 to 3.
    s.radix = (d.radixCmd - ID_MM_BIN) & 3;
    s.unit = (d.unitCmd - ID_MM_NIBBLE) & 3;
    s.ascii = (d.viewFlags & MMV_ASCII) ? 1 : 0;
    CMmView* v = frame ? mmViewOf(frame->m_hWnd) : nullptr;
    if (!v) {
        // Without a view, the last saved rectangle and the last memory address are stored, and
        // show stays 3 so that loading opens no window.
        if (!mdiGetSavedRect(MDI_KIND_MEMORY, &s.rect)) s.rect = RECT{};
        const int32_t last = guiGetMemWndAddr();
        s.dispStart = last < 0 ? 0xFFFFFFFF : uint32_t(last);
        return s;
    }
    // The normal rectangle is stored even if the window is an icon or maximised; that condition
    // goes into show.
    frame->GetNormalRect(&s.rect);
    s.show = ::IsIconic(frame->m_hWnd) ? 1 : ::IsZoomed(frame->m_hWnd) ? 2 : 0;
    s.boundary = v->Boundary();
    s.radix = v->Radix();
    s.unit = v->Unit();
    s.endian = v->Endian();
    s.ascii = v->AsciiShown() ? 1 : 0;
    s.dispStart = v->TopAddress();
    v->EditPos(IDC_MM_DATA, &s.dataCol, &s.dataRow);
    v->EditPos(IDC_MM_ASCII, &s.asciiCol, &s.asciiRow);
    return s;
}

// Carries the first error along. Once rc is set, later key() calls do nothing, so a run of writes
// needs a single check at the end.
struct Writer {
    envStore* store;
    int rc = 0;
    void key(const char* k, const std::string& v) {
        if (!rc) rc = envWriteNamedKey(store, k, v.c_str());
    }
};

std::string pair(int a, int b) {
    return std::to_string(a) + ", " + std::to_string(b);
}

int writeWindow(envStore* store, const char* section, const MmWndState& s) {
    Writer w{store};
    w.rc = envSetSection(store, section);
    if (!w.rc) w.rc = envWriteGeometry(store, &s.rect);
    if (!w.rc) w.rc = envWriteShowState(store, s.show);
    w.key("Boundary", std::to_string(s.boundary));
    w.key("Format", kRadix[s.radix & 3]);
    w.key("Mode", kUnit[s.unit & 3]);
    w.key("Endian", s.endian ? "Big" : "Little");
    w.key("Ascii", s.ascii ? "ON" : "OFF");
    w.key("Address", "");
    char disp[16];
    // Eight hex digits without a prefix; the loader reads them back in base 16.
    std::snprintf(disp, sizeof disp, "%08lX", static_cast<unsigned long>(s.dispStart));
    w.key("DispStart", disp);
    w.key("CaretPosData", pair(s.dataCol, s.dataRow));
    w.key("CaretPosAscii", pair(s.asciiCol, s.asciiRow));
    return w.rc;
}

// The Static memory windows in the MDI client's order.
std::vector<CMdiWndBase*> staticWindows() {
    std::vector<CMdiWndBase*> out;
    const HWND client = appMdiClient();
    if (!client) return out;
    for (HWND c = ::GetWindow(client, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        CMmView* v = mmViewOf(c);
        CMdiWndBase* f = v ? v->GetFrame() : nullptr;
        // The frame must be this very child and in Static mode, which leaves out the Active
        // window.
        if (f && f->m_hWnd == c && f->GetMode() == MDI_MODE_STATIC) out.push_back(f);
    }
    return out;
}

int indexOf(const char* const* words, const char* v, int fallback) {
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(words[i], v) == 0) return i;
    return fallback;
}

// Reads "3, 12" as 3 and 12: the first strtol stops at the comma and the second skips the blank.
// Without a comma the second value is 0.
void parsePair(const char* v, int* a, int* b) {
    char* end = nullptr;
    *a = int(std::strtol(v, &end, 10));
    *b = end && *end == ',' ? int(std::strtol(end + 1, nullptr, 10)) : 0;
}

// Reads SECTION in the file's order; stops at the first missing key but
// "Address". False when the section has no Geometry.
bool readWindow(envStore* store, const char* section, MmWndState* s, bool* hasEndian) {
    *s = MmWndState{};
    // A section that ends early leaves these zeros in place, which differ from the struct's
    // defaults. A key that is present with an unknown word gets hex or byte through indexOf
    // instead.
    s->radix = s->unit = s->ascii = 0;
    s->show = 3; // no window without its show state
    s->dispStart = 0;
    *hasEndian = false;
    // The section stays selected on return, and mmPrjLoad relies on that for its later reads.
    envSelectSection(store, section);
    char v[ENV_VALUE_MAX + 1] = "";
    if (envReadGeometry(store, &s->rect) != 0) return false;
    uint8_t show = 3;
    if (envReadShowState(store, &show) != 0) return true;
    s->show = show;
    if (envReadNamedKey(store, "Boundary", v) != 0) return true;
    s->boundary = std::atoi(v);
    if (envReadNamedKey(store, "Format", v) != 0) return true;
    s->radix = indexOf(kRadix, v, 3);
    if (envReadNamedKey(store, "Mode", v) != 0) return true;
    s->unit = indexOf(kUnit, v, 1);
    if (envReadNamedKey(store, "Ascii", v) != 0) return true;
    s->ascii = std::strcmp(v, "ON") == 0;
    // The result is ignored because this key may be missing without ending the read.
    envReadNamedKey(store, "Address", v);
    if (envReadNamedKey(store, "DispStart", v) != 0) return true;
    s->dispStart = uint32_t(std::strtoul(v, nullptr, 16));
    if (envReadNamedKey(store, "CaretPosData", v) != 0) return true;
    parsePair(v, &s->dataCol, &s->dataRow);
    if (envReadNamedKey(store, "CaretPosAscii", v) != 0) return true;
    parsePair(v, &s->asciiCol, &s->asciiRow);
    if (envReadNamedKey(store, "Endian", v) != 0) return true;
    s->endian = std::strcmp(v, "Big") == 0;
    *hasEndian = true;
    return true;
}

// The saved format on FRAME's view: unit, radix, ASCII column, endian.
void applyFormat(HWND frame, const MmWndState& s, bool endian) {
    // Settings are replayed as menu commands, so the view handles them as it would a user's
    // choice.
    CMmView* v = mmViewOf(frame);
    if (!v) return;
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_NIBBLE + s.unit, 0);
    ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_BIN + s.radix, 0);
    // The ASCII command is sent only when the shown state differs from the saved one, as it acts
    // as a switch.
    if (v->AsciiShown() != (s.ascii != 0)) ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_MM_ASCII, 0);
    if (endian) ::SendMessageA(v->m_hWnd, WM_COMMAND, s.endian ? ID_MM_BIG : ID_MM_LITTLE, 0);
}

HWND restoreWindow(const MmWndState& s, int staticFlag) {
    const HWND frame = mmCreateWindow(staticFlag, &s.rect, 0);
    CMmView* v = frame ? mmViewOf(frame) : nullptr;
    if (!v) return frame;
    // The window may come up in another mode than the one asked for, so a Static one is switched
    // by command before its format is applied.
    if (staticFlag && v->GetFrame()->GetMode() != MDI_MODE_STATIC)
        ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_WINDOW_STATIC, 0);
    applyFormat(frame, s, !staticFlag);
    // The boundary and the ASCII caret are restored only if the ASCII column is shown.
    if (s.ascii) {
        v->BeginAsciiEditAt(s.asciiCol, s.asciiRow);
        v->SetBoundary(s.boundary);
    }
    // Skips addresses above the highest target address, among them the "no address" value
    // 0xFFFFFFFF.
    if (s.dispStart <= bnkGetMaxAddrB()) ::SendMessageA(frame, WM_FR_SHOWADDR, 0, LPARAM(s.dispStart));
    if (s.show == 1) ::ShowWindow(frame, SW_MINIMIZE);
    return frame;
}

} // namespace

// Writes the main section first, then one section for each Static window, and finally removes
// numbered sections left from an earlier save.
int mmPrjSave(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    int rc = writeWindow(&store, sectionName(), stateOf(mmActiveWindow()));
    if (rc) return rc;
    Writer w{&store};
    const CInputHistory& h = mmAddrHistory();
    for (int i = 0; i < kHistory; ++i) {
        // GetAt(0) is the newest entry. With three entries, Address1 takes index 2, Address3 takes
        // index 0, and Address4 onwards are written empty, which replaces older values.
        const int from = h.GetCount() - 1 - i; // oldest first
        const char* t = from >= 0 ? h.GetAt(from) : nullptr;
        w.key(("Address" + std::to_string(i + 1)).c_str(), t ? t : "");
    }
    const fdlgRange* r = fdlgGetKindRange(FDLG_MEMORY);
    if (!w.rc) w.rc = envWriteSaveRange(&store, r ? r->mode : FDLG_RANGE_SHOT);
    w.key("SaveStart", r ? static_cast<const char*>(r->start) : "");
    w.key("SaveEnd", r ? static_cast<const char*>(r->end) : "");
    w.key("Accumulative", mmGetAccessMonAccumulative() ? "ON" : "OFF");
    if (w.rc) return w.rc;
    int n = 0;
    for (CMdiWndBase* f : staticWindows())
        if ((rc = writeWindow(&store, numbered(++n).c_str(), stateOf(f)))) return rc;
    // Numbers above the current window count may still hold windows closed since the last save,
    // and loading would reopen them.
    for (int k = n + 1; k <= kMaxSaved; ++k) {
        const std::string s = numbered(k);
        char keys[8] = "";
        // A null key name asks for the list of key names, so a length of 0 means there is nothing
        // to delete.
        if (::GetPrivateProfileStringA(s.c_str(), nullptr, "", keys, sizeof keys, ctx->path) == 0)
            continue;
        // A null key name here deletes the whole section.
        if (!::WritePrivateProfileStringA(s.c_str(), nullptr, nullptr, ctx->path)) return 0xF102;
    }
    return envEndSection(&store);
}

int mmPrjLoad(prjKeyCtx* ctx) {
    if (const HWND client = appMdiClient()) {
        // The frames are collected first and closed afterwards, because closing one changes the
        // sibling chain being walked.
        std::vector<HWND> memory;
        for (HWND c = ::GetWindow(client, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = "";
            ::GetClassNameA(c, cls, sizeof cls);
            if (std::strcmp(cls, "MemoryWindow") == 0) memory.push_back(c);
        }
        for (HWND c : memory)
            ::SendMessageA(c, WM_CLOSE, 0, 0);
    }
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    MmWndState active;
    bool endian = false;
    const bool have = readWindow(&store, sectionName(), &active, &endian);
    char v[ENV_VALUE_MAX + 1] = "";
    CInputHistory& h = mmAddrHistory();
    h.RemoveAll();
    for (int i = 1; i <= kHistory; ++i) {
        if (envReadNamedKey(&store, ("Address" + std::to_string(i)).c_str(), v) != 0) break;
        // Entries were saved oldest first, so adding each at the head puts the newest back on top.
        h.AddHead(v);
    }
    // Saved before the window is made, and again at the end, since the Static windows below
    // overwrite the stored rectangle.
    if (have) mdiSetSavedRect(MDI_KIND_MEMORY, &active.rect, 1);
    if (active.show != 3) {
        restoreWindow(active, 0);
    } else if (have) {
        // No window is to be opened, so the saved format goes into the shared settings instead.
        mmSettings& d = mmGlobalSettings();
        d.radixCmd = uint16_t(ID_MM_BIN + active.radix);
        d.unitCmd = uint16_t(ID_MM_NIBBLE + active.unit);
        d.viewFlags = uint16_t(active.ascii ? d.viewFlags | MMV_ASCII : d.viewFlags & ~MMV_ASCII);
    }
    // A missing key counts as ON; a value other than "ON" turns it off.
    const int accumulative = envReadNamedKey(&store, "Accumulative", v) != 0 || std::strcmp(v, "ON") == 0;
    mmSetAccessMonAccumulative(accumulative);
    fdlgRange r;
    if (const fdlgRange* old = fdlgGetKindRange(FDLG_MEMORY)) r = *old;
    int32_t mode = r.mode;
    if (envReadSaveRange(&store, &mode) == 0) r.mode = mode;
    // The buffer is emptied before each read so that a missing key gives an empty text, not the
    // previous value.
    v[0] = 0;
    envReadNamedKey(&store, "SaveStart", v);
    r.start = v;
    v[0] = 0;
    envReadNamedKey(&store, "SaveEnd", v);
    r.end = v;
    fdlgSetKindRange(FDLG_MEMORY, &r);
    for (int n = 1; n <= kMaxLoaded; ++n) {
        MmWndState one;
        bool e = false;
        // The first number without a Geometry key ends the list, so a gap hides the sections after
        // it.
        if (!readWindow(&store, numbered(n).c_str(), &one, &e)) break;
        mdiSetSavedRect(MDI_KIND_MEMORY, &one.rect, 1);
        restoreWindow(one, 1);
    }
    if (have) mdiSetSavedRect(MDI_KIND_MEMORY, &active.rect, 1);
    return 0;
}
