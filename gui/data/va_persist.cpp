/*
 * Keeps the quick-watch history in memory and turns it and the watch tree into comma-separated
 * lines, stored under numbered keys in two sections of a profile file. Saving runs from vaSaveList
 * through vaRowToText and vaHistToText to putKey; loading runs from vaLoadList through getKey to
 * vaRowFromLine and vaHistFromText, which append to the tree and the history. A code letter has a
 * meaning only within its own field: S is the character format in one and an SFR row in another.
 * Lines are cut from the right, since the leading expression may hold commas itself. The history
 * is held oldest first, and the combo functions reverse that order.
 */
#include "va_persist.h"

#include "va_rows.h"
#include "va_view.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "session/run.h"
#include "util/fmtval.h"
#include "util/nodelist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kWatchSection = "Variable";
constexpr const char* kHistSection = "Quick Watch";

// One history line. The text identifies the entry: vaHistAdd keeps a single entry per text,
// whatever its format, size or count.
struct HistEntry {
    std::string text;
    uint16_t format;
    uint8_t sizeCode;
    uint16_t count;
};
std::vector<HistEntry>& history() {
    static std::vector<HistEntry> h;
    return h;
}

// A key context of its own over the file of CTX and SECTION.
std::unique_ptr<prjKeyCtx> contextOf(const prjKeyCtx* ctx, const char* section) {
    auto c = std::make_unique<prjKeyCtx>();
    std::snprintf(c->path, sizeof c->path, "%s", ctx->path);
    std::snprintf(c->section, sizeof c->section, "%s", section);
    c->key[0] = 0;
    return c;
}

// Leaves the key name in the context, so the context's previous key is lost; callers name the key
// on each call.
int putKey(prjKeyCtx* c, const std::string& key, const std::string& value) {
    std::snprintf(c->key, sizeof c->key, "%s", key.c_str());
    return prjPutValue(c, value.c_str());
}

// The value of KEY; empty when missing.
std::string getKey(prjKeyCtx* c, const std::string& key) {
    std::snprintf(c->key, sizeof c->key, "%s", key.c_str());
    // The buffer is filled at its full size and then cut at the terminator, so the returned string
    // carries no trailing zero bytes.
    std::string buf(PRJ_TEXT_MAX, '\0');
    prjGetValue(c, buf.data(), int(buf.size()));
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool keyExists(prjKeyCtx* c, const std::string& key) {
    // A present key with an empty value reads as the default.
    std::snprintf(c->key, sizeof c->key, "%s", key.c_str());
    char buf[4] = "";
    // The default is a one-character string that a stored value is not expected to equal, so
    // getting it back means the key is missing. Four bytes are enough, because a longer value is
    // merely truncated and still differs from the default.
    GetPrivateProfileStringA(c->section, c->key, "\x01", buf, sizeof buf, c->path);
    return std::strcmp(buf, "\x01") != 0;
}

// True for variable rows that are pointers at the inner level, or plain structs and unions with no
// derived level. Their format letter is written as '.', which vaFormatFromField reads back as
// FMTF_DEFAULT.
bool isAggregate(const vaValueRec* rec) {
    if (vaKind(rec) != VA_KIND_VAR) return false;
    const uint32_t base = vaBaseType(rec->type), inner = vaInnerLevel(rec->type);
    if (inner == VA_D_POINTER) return true;
    return inner == 0 && (base == VA_T_STRUCT || base == VA_T_UNION);
}

CMdiWndBase* watchFrame() {
    CMvFrmCore* core = frmCore();
    return core ? core->FindWndOfKind(MDI_KIND_WATCH) : nullptr;
}

} // namespace

// ---- Letters ----

char vaFormatLetterOf(uint16_t format) {
    switch (format) {
    case FMTF_HEX:
        return 'H';
    case FMTF_DEC:
        return 'D';
    case FMTF_OCT:
        return 'O';
    case FMTF_BIN:
        return 'B';
    case FMTF_CHAR:
        return 'S';
    default:
        return 'P';
    }
}

char vaFormatLetter(const vaValueRec* rec) {
    return isAggregate(rec) ? '.' : vaFormatLetterOf(rec->format);
}

char vaKindLetter(uint8_t kind) {
    switch (kind) {
    case VA_KIND_ADDR:
        return 'L';
    case VA_KIND_SFR:
        return 'S';
    case VA_KIND_REG:
        return 'R';
    default:
        return 'N';
    }
}

char vaSizeLetter(uint8_t code) {
    switch (code) {
    case VA_SIZE_BYTE:
        return 'B';
    case VA_SIZE_WORD:
        return 'W';
    case VA_SIZE_THREE:
        return 'G';
    case VA_SIZE_DWORD:
        return 'D';
    case VA_SIZE_NIBBLE:
        return 'N';
    default:
        return 'A';
    }
}

// Accepts the full words as well as the single letters written by vaFormatLetterOf: "Hex" and "H"
// both give FMTF_HEX. Anything else, including 'P', '.' and an empty field, gives FMTF_DEFAULT.
uint16_t vaFormatFromField(const std::string& field) {
    static const struct {
        const char* name;
        uint16_t format;
    } names[] = {{"Proper", FMTF_DEFAULT}, {"Hex", FMTF_HEX}, {"Dec", FMTF_DEC},
                 {"Oct", FMTF_OCT},        {"Bin", FMTF_BIN}, {"String", FMTF_CHAR}};
    for (const auto& n : names)
        if (field == n.name) return n.format;
    switch (field.empty() ? 0 : field[0]) {
    case 'H':
        return FMTF_HEX;
    case 'D':
        return FMTF_DEC;
    case 'O':
        return FMTF_OCT;
    case 'B':
        return FMTF_BIN;
    case 'S':
        return FMTF_CHAR;
    default:
        return FMTF_DEFAULT;
    }
}

uint8_t vaKindFromLetter(char c) {
    switch (c) {
    case 'L':
        return VA_KIND_ADDR;
    case 'S':
        return VA_KIND_SFR;
    case 'R':
        return VA_KIND_REG;
    default:
        return VA_KIND_VAR;
    }
}

// Reads 'H' as a word too, although vaSizeLetter writes 'W' for it. An unknown letter, or 0 for an
// empty field, gives the adaptive size.
uint8_t vaSizeFromLetter(char c) {
    switch (c) {
    case 'B':
        return VA_SIZE_BYTE;
    case 'W':
    case 'H':
        return VA_SIZE_WORD;
    case 'G':
        return VA_SIZE_THREE;
    case 'D':
        return VA_SIZE_DWORD;
    case 'N':
        return VA_SIZE_NIBBLE;
    default:
        return VA_SIZE_ADAPTIVE;
    }
}

// Peels FIXED fields off the end of the line and leaves the rest as the text. With "a,b,H,W,2" and
// 3 fields the commas at 7, 5 and 3 are used, giving "2", "W" and "H" and the text "a,b". With too
// few commas it returns false, leaving TEXT untouched but possibly some fields already set.
bool vaSplitFields(const std::string& line, int fixed, std::string* text, std::string* fields) {
    size_t end = line.size();
    for (int i = fixed - 1; i >= 0; --i) {
        // With end at 0, end - 1 would wrap round to npos and search the whole line again, so that
        // case is treated as no comma.
        const size_t comma = end == 0 ? std::string::npos : line.rfind(',', end - 1);
        if (comma == std::string::npos) return false;
        fields[i] = line.substr(comma + 1, end - comma - 1);
        end = comma;
    }
    *text = line.substr(0, end);
    return true;
}

// ---- History ----

ErrCode vaHistAdd(const vaEntryRec* entry) {
    // Adding a text that is already present moves it to the newest place with the new settings.
    // The oldest entry is dropped only when the text is new and the list is full, so the size
    // stays within VA_HIST_MAX. A count of 0 is stored as 1.
    std::vector<HistEntry>& h = history();
    const std::string text = entry->text;
    const auto same =
        std::find_if(h.begin(), h.end(), [&](const HistEntry& e) { return e.text == text; });
    if (same != h.end())
        h.erase(same);
    else if (h.size() >= size_t(VA_HIST_MAX))
        h.erase(h.begin());
    h.push_back({text, entry->format, entry->sizeCode, entry->count ? entry->count : uint16_t(1)});
    return 0;
}

// INDEX counts from the oldest entry. An index out of range returns -1 and leaves ENTRY untouched;
// otherwise the record is reset first, so fields the history does not hold come out at their
// defaults.
int vaHistGet(int index, vaEntryRec* entry) {
    const std::vector<HistEntry>& h = history();
    if (index < 0 || size_t(index) >= h.size()) return -1;
    *entry = vaEntryRec{};
    std::snprintf(entry->text, sizeof entry->text, "%s", h[size_t(index)].text.c_str());
    entry->trial = VA_TRIAL_VAR;
    entry->format = h[size_t(index)].format;
    entry->sizeCode = h[size_t(index)].sizeCode;
    entry->count = h[size_t(index)].count;
    return 0;
}

int vaHistCount() {
    return int(history().size());
}

int vaHistRemove(int index) {
    std::vector<HistEntry>& h = history();
    if (index < 0 || size_t(index) >= h.size()) return -1;
    h.erase(h.begin() + index);
    return 0;
}

void vaHistClear() {
    history().clear();
}

void vaHistFillCombo(HWND dialog, int combo) {
    const HWND box = ::GetDlgItem(dialog, combo);
    if (!box) return;
    // Emptying a combo box also clears its edit field, so the typed text is fetched before the
    // reset and put back after it.
    std::string text(VA_ENTRY_TEXT, '\0');
    ::GetWindowTextA(box, text.data(), int(text.size()));
    ::SendMessageA(box, CB_RESETCONTENT, 0, 0);
    ::SetWindowTextA(box, text.c_str());
    const std::vector<HistEntry>& h = history();
    // Walks backwards so that the newest expression stands at the top of the list.
    for (auto it = h.rbegin(); it != h.rend(); ++it)
        if (!it->text.empty())
            ::SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->text.c_str()));
}

int vaHistSelected(HWND dialog, int combo, vaEntryRec* entry) {
    const HWND box = ::GetDlgItem(dialog, combo);
    if (!box) return -1;
    const auto sel = int(::SendMessageA(box, CB_GETCURSEL, 0, 0));
    const auto count = int(::SendMessageA(box, CB_GETCOUNT, 0, 0));
    if (sel < 0) return -1;
    // Undoes the reversed order of vaHistFillCombo: with 5 items, selection 0 is history index 4.
    // This holds while the history is unchanged since the combo was filled.
    return vaHistGet(count - 1 - sel, entry);
}

// Writes expression, format, size and count, such as "x+1,H,W,2", the form vaHistFromText reads.
int vaHistToText(std::string* text, int index) {
    const std::vector<HistEntry>& h = history();
    if (index < 0 || size_t(index) >= h.size()) return -1;
    const HistEntry& e = h[size_t(index)];
    *text = e.text + "," + vaFormatLetterOf(e.format) + "," + vaSizeLetter(e.sizeCode) + "," +
            std::to_string(e.count);
    return 0;
}

int vaHistFromText(const char* text) {
    const std::string line = text ? text : "";
    std::string fields[3];
    std::string expr;
    // The last three fields are fixed; an expression may hold commas.
    if (!vaSplitFields(line, 3, &expr, fields)) {
        // Short lines are read from the left instead, with missing fields left empty: "x,H" gives
        // the expression "x", format H, the adaptive size and a count of 1. All three fields are
        // assigned here, which overwrites what the failed split left behind.
        const size_t a = line.find(',');
        expr = line.substr(0, a);
        std::string rest = a == std::string::npos ? "" : line.substr(a + 1);
        for (std::string& f : fields) {
            const size_t b = rest.find(',');
            f = rest.substr(0, b);
            rest = b == std::string::npos ? "" : rest.substr(b + 1);
        }
    }
    // An empty expression is refused. vaLoadList relies on this to find the end of the stored
    // history.
    if (expr.empty()) return -1;
    vaEntryRec e{};
    std::snprintf(e.text, sizeof e.text, "%s", expr.c_str());
    e.trial = VA_TRIAL_VAR;
    e.format = vaFormatFromField(fields[0]);
    e.sizeCode = vaSizeFromLetter(fields[1].empty() ? 0 : fields[1][0]);
    const long count = fields[2].empty() ? 1 : std::strtol(fields[2].c_str(), nullptr, 10);
    e.count = uint16_t(count > 0 ? count : 1);
    return vaHistAdd(&e) == 0 ? 0 : -1;
}

// ---- Rows ----

int vaRowToText(std::string* text, int32_t* row) {
    const HGLOBAL tree = *vaTreeHead(VA_TREE_WATCH);
    int32_t level = 0;
    const HGLOBAL node = vaRowAt(tree, *row, &level);
    if (!node) return -1;
    {
        vaLockedRow l(node);
        if (!l.d) return -1;
        const vaValueRec* r = &l.d->rec;
        const bool expanded = (r->attr & VA_AT_EXPANDED) != 0;
        const bool address = vaKind(r) == VA_KIND_ADDR;
        const unsigned count = address && r->dims[0] ? r->dims[0] : 1;
        *text = std::string(expanded ? "+" : ".") + r->text + "," + vaFormatLetter(r) + "," +
                vaKindLetter(vaKind(r)) + "," + (address ? vaSizeLetter(r->adr.sizeCode) : 'A') +
                "," + (expanded ? "-" : "+") + "," + std::to_string(count);
    }
    // Past the row's visible descendants.
    int32_t next = *row + 1, l2 = 0;
    // Deeper rows belong to the expanded row and are not saved. With levels 0, 1, 2, 1, 0 and *ROW
    // at 0, the walk stops at row 4.
    while (vaRowAt(tree, next, &l2) && l2 > level)
        ++next;
    *row = next;
    return 0;
}

ErrCode vaRowFromLine(const char* lineIn) {
    std::string line = lineIn ? lineIn : "";
    if (line.empty()) return VA_E_BADPROJECT;
    // The expanded state is not restored.
    if (line[0] == '.' || line[0] == '+') line.erase(0, 1);
    std::string fields[5];
    std::string text;
    // A line with fewer than five trailing fields is skipped and reported as success, so it does
    // not stop the load; an empty line, by contrast, is an error.
    if (!vaSplitFields(line, 5, &text, fields)) return 0;
    auto rec = std::make_unique<vaValueRec>();
    vaClearRecord(rec.get());
    char trimmed[VA_ROW_TEXT] = {};
    vaTrimText(text.c_str(), trimmed, sizeof trimmed);
    std::snprintf(rec->text, sizeof rec->text, "%s", trimmed);
    uint8_t kind = vaKindFromLetter(fields[1].empty() ? 0 : fields[1][0]);
    rec->attr = VA_AT_TOP;
    rec->dims[0] = 1;
    const long count = std::strtol(fields[4].c_str(), nullptr, 10);
    // A count above 1 makes the row an address array whatever its kind letter says. The count is
    // capped at 65535 to fit the 16-bit dimension.
    if (count > 1) {
        rec->dims[0] = uint16_t(std::min(count, 0xFFFFL));
        rec->attr |= VA_AT_ARRAY;
        kind = VA_KIND_ADDR;
    }
    rec->status = kind;
    const uint16_t format = vaFormatFromField(fields[0]);
    const uint8_t size = vaSizeFromLetter(fields[2].empty() ? 0 : fields[2][0]);
    if (kind == VA_KIND_REG) {
        auto reg = std::make_unique<vaValueRec>();
        vaClearRecord(reg.get());
        // Resolved into a second record, which replaces the first as a whole on success. If the
        // name is not resolved, the row keeps its text and register kind and is still appended.
        if (vaResolveRegisterText(rec->text, reg.get()) == 0)
            std::memcpy(static_cast<void*>(rec.get()), reg.get(), sizeof *rec);
    } else {
        // Resolved now (not strictly), so that a first draw finds a whole row.
        rec->format = format;
        // The size has to be in the record before the evaluation that follows. The outcome is not
        // checked, so a row that cannot be evaluated is kept in the list.
        if (kind == VA_KIND_ADDR) rec->adr.sizeCode = size;
        vaReevaluate("", 0, rec.get(), 0, 0);
    }
    HGLOBAL* tree = vaTreeHead(VA_TREE_WATCH);
    if (!vaAppendRow(tree, rec.get())) return VA_E_NOMEMORY;
    // The row just appended is the last visible one, hence the count minus 1.
    const HGLOBAL node = vaRowAt(*tree, vaVisibleCount(*tree) - 1, nullptr);
    if (!node) return VA_E_NOMEMORY;
    {
        vaLockedRow l(node);
        // Set again on the stored row, because a resolved register record has replaced the one
        // built here and never received the format read from the line.
        if (l.d) l.d->rec.format = format;
    }
    vaSetSize(node, size, 0);
    return 0;
}

ErrCode vaRowFromText(prjKeyCtx* ctx, int number) {
    return vaRowFromLine(getKey(ctx, std::to_string(number)).c_str());
}

// ---- Lists ----

ErrCode vaSaveList(const prjKeyCtx* ctx, int watchOnly) {
    auto c = contextOf(ctx, kWatchSection);
    // A null key deletes the whole section. Without this, rows of an earlier, longer list would
    // remain after the new ones, and vaLoadList would reject the file.
    WritePrivateProfileStringA(kWatchSection, nullptr, nullptr, c->path);
    CMdiWndBase* frame = watchFrame();
    RECT rect{};
    if (!mdiGetSavedRect(MDI_KIND_WATCH, &rect)) rect = RECT{};
    // A live window overrides the remembered rectangle; with neither, zeros are written.
    if (frame) frame->GetNormalRect(&rect);
    int rc = prjWriteGeometry(c.get(), &rect);
    // 3 stands for no window, 1 minimised, 2 maximised and 0 normal; vaLoadList does not open the
    // window for 3.
    const int state = !frame                      ? 3
                      : ::IsIconic(frame->m_hWnd) ? 1
                      : ::IsZoomed(frame->m_hWnd) ? 2
                                                  : 0;
    if (!rc) rc = prjWriteShowState(c.get(), state);
    const HWND view = vaWatchView();
    const uint32_t widths = state == 3 || !view ? vaWatchWidths() : vaColumnWidths(view, 0);
    if (!rc) rc = putKey(c.get(), "Boundary", std::to_string(widths));
    unsigned lines = 0;
    std::string text;
    // vaRowToText advances the row itself, while the keys count the lines written, so they run 0,
    // 1, 2 without gaps even when child rows are skipped.
    for (int32_t row = 0; !rc && vaRowToText(&text, &row) == 0;)
        rc = putKey(c.get(), std::to_string(lines++), text);
    if (!rc) rc = putKey(c.get(), "Line", std::to_string(lines));
    prjEndSection(c.get());
    if (rc || watchOnly) return ErrCode(rc);
    auto h = contextOf(ctx, kHistSection);
    // Unused slots are written as empty values, since this section is not deleted beforehand. They
    // overwrite older entries and mark the end for the loader.
    for (int i = 0; !rc && i < VA_HIST_MAX; ++i) {
        std::string t;
        if (vaHistToText(&t, i) != 0) t.clear();
        rc = putKey(h.get(), std::to_string(i), t);
    }
    prjEndSection(h.get());
    return ErrCode(rc);
}

// Both lists are emptied and the window closed before anything is read, so a failed load leaves
// the watch list empty or partly filled. WHOLEPROJECT also restores the saved rectangle, column
// widths, minimised state and history; without it, the rows are loaded and the window is shown
// unless the state is 3.
ErrCode vaLoadList(const prjKeyCtx* ctx, int wholeProject) {
    vaClearAll();
    vaHistClear();
    if (CMdiWndBase* f = watchFrame()) ::SendMessageA(f->m_hWnd, WM_CLOSE, 0, 0);
    auto c = contextOf(ctx, kWatchSection);
    RECT rect{};
    char buf[PRJ_TEXT_MAX] = "";
    prjReadKey(c.get(), PRJS_GEOMETRY, buf, sizeof buf);
    prjParseRect(buf, &rect);
    prjReadKey(c.get(), PRJS_WINDOW, buf, sizeof buf);
    const int state = prjParseShowState(buf);
    if (wholeProject && rect.right > rect.left) mdiSetSavedRect(MDI_KIND_WATCH, &rect, 1);
    const std::string line = getKey(c.get(), "Line");
    if (line.empty()) return VA_E_BADPROJECT;
    const long count = std::strtol(line.c_str(), nullptr, 10);
    const std::string boundary = getKey(c.get(), "Boundary");
    if (wholeProject && !boundary.empty())
        vaWatchWidths() = uint32_t(std::strtoul(boundary.c_str(), nullptr, 10));
    ErrCode rc = 0;
    for (long i = 0; !rc && i < count; ++i) {
        if (!keyExists(c.get(), std::to_string(i)))
            rc = VA_E_BADPROJECT;
        else
            rc = vaRowFromText(c.get(), int(i));
    }
    // The line count must match the keys exactly: a count of 3 needs keys 0, 1 and 2 and no key 3.
    if (!rc && count >= 0 && keyExists(c.get(), std::to_string(count))) rc = VA_E_BADPROJECT;
    if (rc) return rc;
    // Only the minimised state is passed on; a window saved as maximised is opened with 0, like a
    // normal one.
    if (state != 3) vaShowWindow(wholeProject && state == 1 ? 1 : 0);
    if (wholeProject) {
        auto h = contextOf(ctx, kHistSection);
        // Entries were saved oldest first, so adding them in key order rebuilds the same order.
        // The first empty slot ends the loop.
        for (int i = 0; i < VA_HIST_MAX; ++i)
            if (vaHistFromText(getKey(h.get(), std::to_string(i)).c_str()) != 0) break;
    }
    return 0;
}

ErrCode vaOpenEnvFile(const char* path) {
    // Opened just to test that it can be read: the profile functions return defaults for a missing
    // file, which would otherwise look like a damaged list.
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return VA_E_NOFILE;
    std::fclose(f);
    dnlWaitCursor wait;
    prjKeyCtx c{};
    std::snprintf(c.path, sizeof c.path, "%s", path);
    return vaLoadList(&c, 0);
}

// Writes the watch section alone; the history section is left as it is in the file.
ErrCode vaSaveEnvFile(const char* path) {
    prjKeyCtx c{};
    std::snprintf(c.path, sizeof c.path, "%s", path);
    return vaSaveList(&c, 1);
}

int wchSaveProject(prjKeyCtx* ctx) {
    return vaSaveList(ctx, 0);
}

int wchLoadProject(prjKeyCtx* ctx, int wholeProject) {
    return vaLoadList(ctx, wholeProject);
}
