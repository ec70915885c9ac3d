/*
 * Keeps the rows of the watch, local, stack and quick trees and carries out the commands on them.
 * Each window's settings sit in a memory block attached as a property; they name the three grids
 * and point at a tree head. The grids know only visible row numbers, so a command first has
 * vaRowAt turn a number into a node, then changes the tree, and then sends the new row range
 * before selecting or redrawing. Children are built when a row is first opened; closing it merely
 * hides them. Node handles double as keys of the pending edits, so edits are dropped before their
 * node is deleted.
 */
#include "va_rows.h"

#include "va_format.h"

#include "app/frame.h"
#include "msg/msgreport.h"
#include "util/fmtval.h"
#include "util/hmem.h"
#include "util/nodelist.h"

#include <viewchar.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The property that ties a view window to its data block; the get, set and free functions must all
// use this same name.
constexpr const char* kProp = "VVProp";
// The rows the last walk of vaRowAt counted when it ran off the end.
int32_t g_lastCount = 0;

// The property holds the block's handle as a 32-bit number, not a pointer to the data. A window
// without the property gives a zero handle, which callers test before locking.
HGLOBAL propBlock(HWND view) {
    return HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(GetPropA(view, kProp))));
}

// The node selected in the view's name grid, null without one.
HGLOBAL selectedNode(HWND view, vaViewData* data) {
    // DATA is filled in as a by-product, so callers can go on to use its grid ids and tree pointer
    // once a node has been returned.
    if (!vaGetViewData(view, data) || !data->tree) return HGLOBAL{};
    HWND name = GetDlgItem(view, data->nameGrid);
    if (!name) return HGLOBAL{};
    const auto row = int32_t(SendMessageA(name, VCM_GETCURROW, 0, 0));
    if (row < 0) return HGLOBAL{};
    int32_t level = 0;
    return vaRowAt(*data->tree, row, &level);
}

// FN on the record of the selected row; false without one.
template <typename Fn> bool withSelected(HWND view, vaViewData* data, Fn fn) {
    // FN runs while the node is locked and gets a reference into it, so it must copy what it needs
    // and not keep the reference.
    const HGLOBAL node = selectedNode(view, data);
    const auto* d = node ? static_cast<const vaRowData*>(gmlLockData(node)) : nullptr;
    if (!d) return false;
    fn(d->rec);
    gmlUnlock(node);
    return true;
}

} // namespace

// OUT is a copy of the block. Changing its fields has no effect on the view until vaSetViewData
// writes them back, but its tree and pending members are pointers, so changes made through those
// are seen at once.
bool vaGetViewData(HWND view, vaViewData* out) {
    const HGLOBAL h = propBlock(view);
    const void* p = h ? hmemLock(h) : nullptr;
    if (!p) return false;
    std::memcpy(out, p, sizeof *out);
    hmemUnlock(h);
    return true;
}

// The first call for a view allocates the block and attaches it; later calls overwrite the same
// block, so the handle in the property stays the same.
bool vaSetViewData(HWND view, const vaViewData* data) {
    HGLOBAL h = propBlock(view);
    if (!h) {
        h = hmemAlloc(GHND, sizeof(vaViewData));
        if (!h) return false;
        // Until the property is set nothing else refers to the block, so a failure here has to
        // free it or it would be lost.
        if (!SetPropA(view, kProp, reinterpret_cast<HANDLE>(uintptr_t(h.v)))) {
            hmemFree(h);
            return false;
        }
    }
    void* p = hmemLock(h);
    if (!p) return false;
    std::memcpy(p, data, sizeof *data);
    hmemUnlock(h);
    return true;
}

// Removing the property hands back the handle and detaches it in one step, so a later
// vaGetViewData finds nothing instead of a freed block. The tree that the data points to is not
// freed here.
void vaFreeViewData(HWND view) {
    HGLOBAL h = HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(RemovePropA(view, kProp))));
    if (h) hmemFree(h);
}

uint8_t vaChildrenHidden(HGLOBAL node) {
    const auto* d = static_cast<const vaRowData*>(gmlLockData(node));
    if (!d) return 0;
    const uint8_t f = d->childrenHidden;
    gmlUnlock(node);
    return f;
}

// Walks the tree in display order and counts only visible rows. With a folded row 0 that has three
// children, row 1 is the next node after those children. The cost grows with ROW, and a negative
// ROW matches nothing. LEVEL is written only when a node is found and may be null.
HGLOBAL vaRowAt(HGLOBAL tree, int32_t row, int32_t* level) {
    int32_t n = 0;
    g_lastCount = 0;
    for (HGLOBAL node = tree; node;) {
        const auto* d = static_cast<const vaRowData*>(gmlLockData(node));
        if (!d) return HGLOBAL{};
        // Both conditions are needed: a row that is marked expanded shows its children even if the
        // hidden flag is still set.
        const bool folded = !(d->rec.attr & VA_AT_EXPANDED) && d->childrenHidden;
        gmlUnlock(node);
        if (n == row) {
            if (level) *level = gmlGetLevel(node);
            return node;
        }
        ++n;
        node = folded ? gmlNext(gmlLastDescendant(node)) : gmlNext(node);
    }
    // Set only when the walk reaches the end; a row that was found, or a node that could not be
    // locked, leaves the count at 0.
    g_lastCount = n;
    return HGLOBAL{};
}

int32_t vaVisibleCount(HGLOBAL tree) {
    // Asks for a row number that is out of reach, so the walk runs off the end and leaves the
    // total in g_lastCount. An empty tree gives 0.
    return vaRowAt(tree, INT32_MAX, nullptr) ? INT32_MAX : g_lastCount;
}

int vaGetRowFormat(HWND view, uint16_t* format) {
    *format = 0;
    vaViewData data{};
    if (!withSelected(view, &data, [&](const vaValueRec& r) { *format = r.format; })) return -1;
    // A row format of 0 means that the row has no format of its own; the value grid's user long
    // then supplies the one for the whole view.
    if (*format == 0)
        *format = uint16_t(SendMessageA(GetDlgItem(view, data.valueGrid), VCM_GETUSERLONG, 0, 0));
    return 0;
}

int vaGetRowType(HWND view, uint32_t* type) {
    *type = 0;
    vaViewData data{};
    return withSelected(view, &data, [&](const vaValueRec& r) { *type = r.type; }) ? 0 : -1;
}

// ---- Trees and their rows ----

namespace {

// One tree head and one edit list per vaTreeKind, which is also the index. Callers get the address
// of a slot through vaTreeHead and vaEditHead, because adding or deleting rows can change the head
// itself.
HGLOBAL g_trees[4] = {};
HLST g_edits[4] = {};


// Zeroes the whole row first, so that fields outside the record, such as childrenHidden, start
// cleared. The record is copied as it stands, flags and handles included, so code that makes a
// child from its parent must reset whatever the child may not inherit.
std::unique_ptr<vaRowData> rowOf(const vaValueRec* rec) {
    auto d = std::make_unique<vaRowData>();
    std::memset(static_cast<void*>(d.get()), 0, sizeof *d);
    std::memcpy(static_cast<void*>(&d->rec), rec, sizeof *rec);
    return d;
}

constexpr int32_t kRowSize = int32_t(sizeof(vaRowData));

HWND grid(HWND view, int32_t id) {
    return id < 0 ? HWND() : GetDlgItem(view, id);
}

// Gives S back unchanged when CmnTrimBar reports an error. Going through c_str() cuts the result
// at its terminator, which drops the spare bytes of the work buffer.
std::string trimBar(const char* s) {
    std::string out(std::strlen(s) + 2, '\0');
    if (CmnTrimBar(s, out.data()) != 0) return s;
    return out.c_str();
}

// Text that is too long is cut to fit the array, and the result is still terminated.
template <size_t N> void put(char (&dst)[N], const std::string& s) {
    std::snprintf(dst, N, "%s", s.c_str());
}

// Dimensions of 0 are unused and skipped: {3, 4, 0, 0} gives 12, and all zeros give 1.
uint32_t elementCount(const uint16_t* dims) {
    uint32_t n = 1;
    for (int i = 0; i < 4; ++i)
        if (dims[i]) n *= dims[i];
    return n;
}

// The child of a pointer row: the pointed-to object.
int pointerChildren(HGLOBAL node, vaValueRec* row) {
    auto child = rowOf(row);
    vaValueRec* c = &child->rec;
    const std::string base = row->var.baseName[0] ? row->var.baseName : row->text;
    // A row "p" gets the child "*p". A row whose text starts with "&" already names an address, so
    // its child is the base name without a star.
    std::string text = row->text[0] == '&' ? base : "*" + base;
    vaEntryRec e{};
    put(e.text, trimBar(text.c_str()));
    e.trial = VA_TRIAL_VAR;
    e.format = row->format;
    // The child is evaluated in the scope stored with the parent, so a name means the same thing
    // in both rows.
    if (ErrCode rc = vaEvaluate(&e, row->var.scopeFile, row->var.scopeLine, c, 1)) return int(rc);
    // For a variable without a type, var.size holds a size code (vaAllowedSizes reads it that
    // way), so the size chosen for the pointer row carries over to its target.
    if (vaBaseType(c->type) == VA_T_NONE) c->var.size = row->var.size;
    c->var.frame = row->var.frame;
    // The child's own valid bit is replaced by the parent's, so both count as valid or invalid
    // together.
    c->status = uint8_t((c->status & ~VA_ST_VALID) | (row->status & VA_ST_VALID));
    c->format = row->format;
    // Only top-level rows carry this flag; vaDeleteRow refuses any row without it.
    c->attr &= uint16_t(~VA_AT_TOP);
    return vaAppendChildRow(node, c) ? 0 : -1;
}

// The scope prefix of a row text ("file#func#" or "file$"); empty without.
std::string scopePrefix(const char* text) {
    // "a.c#f#p" gives "a.c#f#" and "a.c$x" gives "a.c$". A "#" takes precedence; "$" is looked for
    // only when there is none.
    const std::string t = text;
    size_t at = t.rfind('#');
    if (at == std::string::npos) at = t.rfind('$');
    return at == std::string::npos ? std::string() : t.substr(0, at + 1);
}

// Looks the struct up once with SymGetStruct, then takes one member per SymRetStruct call until
// 0xB005 marks the end. If a later member fails, the rows added so far are kept and the call still
// succeeds; a failure on the first one is returned.
int structChildren(HGLOBAL node, vaValueRec* row) {
    std::string name = row->var.baseName[0] ? row->var.baseName : row->var.kname;
    // A pointer row is opened through the object it points to, so "p" is looked up as "*p".
    if (row->attr & VA_AT_POINTER) name = "*" + name;
    const uint32_t program = vaSymProgram();
    uint32_t rc =
        SymGetStruct(program, row->var.scopeFile, row->var.scopeFunc, name.c_str(), row->var.frame);
    // The wider scopes are tried in order, and the first that knows the name wins. A row with a
    // frame number skips them, so it cannot pick up an object of the same name from elsewhere.
    if (rc != 0 && row->var.frame == 0) {
        const std::pair<const char*, const char*> scopes[] = {
            {".", "."}, {".", row->var.scopeFunc}, {"-", row->var.scopeFunc},
            {row->var.scopeFile, "-"}, {"-", "-"}};
        for (const auto& [f, fn] : scopes)
            if ((rc = SymGetStruct(program, f, fn, name.c_str(), 0)) == 0) break;
    }
    if (rc != 0) return int(rc);
    const std::string prefix = scopePrefix(row->text);
    int added = 0;
    for (;;) {
        char member[2 * VA_ENTRY_TEXT] = {}, tag[SYM_NAME_MAX + 1] = {};
        uint32_t address = 0, type = 0, size = 0, bit = 0;
        uint8_t sclass = 0;
        uint16_t dims[4] = {};
        rc = SymRetStruct(member, &address, &type, &sclass, &size, &bit, dims, tag);
        if (rc == 0xB005) break;
        if (rc != 0) return added ? 0 : int(rc);
        auto child = rowOf(row);
        vaValueRec* c = &child->rec;
        const std::string path = trimBar(member);
        // The shown text keeps the parent's scope prefix, while kname and baseName below take the
        // bare path, since the scope is stored in fields of its own.
        put(c->text, prefix + path);
        c->address = address;
        c->type = type;
        c->var.sclass = sclass;
        c->var.size = int32_t(size);
        c->var.bitOffset = bit;
        std::memset(c->dims, 0, sizeof c->dims);
        std::memcpy(c->dims, dims, sizeof dims);
        put(c->var.tag, tag);
        const uint32_t inner = vaInnerLevel(type);
        // This assignment replaces all flags copied from the parent, including the top-level and
        // expanded ones, so each member starts closed.
        c->attr = inner == VA_D_POINTER   ? VA_AT_POINTER
                  : inner == VA_D_ARRAY    ? VA_AT_ARRAY
                  : inner == VA_D_FUNCTION ? VA_AT_FUNCTION
                                           : 0;
        put(c->var.kname, path);
        put(c->var.baseName, path);
        // The copied record still holds the parent's kept handle and cached mark; both are cleared
        // so that the member neither shares that handle nor shows the parent's value as its own.
        c->kept = HGLOBAL{};
        c->status &= uint8_t(~VA_ST_CACHED);
        if (!vaAppendChildRow(node, c)) return added ? 0 : -1;
        ++added;
    }
    return 0;
}

// Kind 8 is the same number that kindOfActive maps to the stack tree. A view without a registered
// parent frame counts as not being a stack.
bool frameIsStack(HWND view) {
    HWND parent = view ? GetParent(view) : HWND();
    auto* f = parent ? dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(parent)) : nullptr;
    return f && f->GetKind() == 8;
}

int arrayChildren(HWND view, HGLOBAL node, vaValueRec* row) {
    const uint32_t n = elementCount(row->dims);
    // Each element becomes a row of its own. Any answer but Yes returns -1, and toggle then leaves
    // the row closed.
    if (n > 1000) {
        const int answer = MessageBoxA(view, "It takes long time to open the array.\nDo you continue?",
                                       "Warning", MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) return -1;
    }
    const uint16_t format = row->format;
    for (uint32_t i = 0; i < n; ++i) {
        char index[64] = {};
        vaIndexText(row->dims, i, format, index, sizeof index);
        auto child = rowOf(row);
        vaValueRec* c = &child->rec;
        if (vaKind(row) == VA_KIND_ADDR) {
            put(c->text, std::string(row->text) + index);
            c->attr &= uint16_t(~(VA_AT_ARRAY | VA_AT_TOP));
            // Clears bits 16 and 17 of the type, and the flag and first dimension with them, so
            // that vaExpandRows does not take the element for an array again.
            c->type &= ~(3u << 16);
            c->dims[0] = 0;
            c->adr.index = uint16_t(i);
        } else {
            const std::string text = trimBar((std::string(row->text) + index).c_str());
            // In a stack window each element is evaluated as an expression in the row's scope;
            // elsewhere it is looked up by its symbol name. A failed lookup at any element returns
            // its code, and toggle then removes the elements already added.
            if (frameIsStack(view)) {
                vaEntryRec e{};
                put(e.text, text);
                e.trial = VA_TRIAL_VAR;
                e.format = format;
                if (ErrCode rc = vaEvaluate(&e, row->var.scopeFile, row->var.scopeLine, c, 1))
                    return int(rc);
            } else {
                const std::string kname = std::string(row->var.kname) + index;
                put(c->text, text);
                put(c->var.kname, kname);
                put(c->var.baseName, kname);
                uint32_t type = 0, size = 0;
                uint8_t sclass = 0;
                char tag[SYM_NAME_MAX + 1] = {};
                if (uint32_t rc = SymGetType(vaSymProgram(), row->var.scopeFile, row->var.scopeFunc,
                                             kname.c_str(), 0, &type, &sclass, &size, tag))
                    return int(rc);
                c->type = type;
                c->var.sclass = sclass;
                c->var.size = int32_t(size);
                put(c->var.tag, tag);
                // The element's place until the first draw re-resolves it.
                c->address = row->address + i * size;
                c->status = uint8_t((row->status & ~VA_ST_KIND) | VA_KIND_VAR);
                c->attr = VA_AT_TOP;
                std::memset(c->dims, 0, sizeof c->dims);
                c->kept = HGLOBAL{};
            }
            c->attr &= uint16_t(~VA_AT_TOP);
            c->var.frame = row->var.frame;
        }
        // Common to all element kinds: validity comes from the array row, and the cached mark is
        // cleared because the copied value belongs to the array and not to the element.
        c->status = uint8_t((c->status & ~(VA_ST_VALID | VA_ST_CACHED)) | (row->status & VA_ST_VALID));
        c->format = format;
        // A refused row, for instance at the row limit, ends the list early; the elements already
        // added stay and the array still opens.
        if (!vaAppendChildRow(node, c)) return i ? 0 : -1;
    }
    return 0;
}

// Opens or closes a pointer, struct or array row; true when it changed.
bool toggle(HWND view, HGLOBAL node, bool array) {
    bool hidden = false, expanded = false;
    {
        vaLockedRow l(node);
        if (!l.d) return false;
        expanded = l.d->rec.attr & VA_AT_EXPANDED;
        hidden = l.d->childrenHidden;
    }
    const bool hasChildren = gmlLastDescendant(node) != node;
    if (expanded) {
        vaLockedRow l(node);
        l.d->rec.attr &= uint16_t(~VA_AT_EXPANDED);
        // The hidden flag is set only when there are children to hide; without it, the next
        // opening takes the path that builds them.
        if (hasChildren) l.d->childrenHidden = 1;
        return true;
    }
    if (hidden && hasChildren) {
        vaLockedRow l(node);
        // For pointers and structs the flag may stay set here, since vaRowAt ignores it on an
        // expanded row.
        if (array) l.d->childrenHidden = 0;
        l.d->rec.attr |= VA_AT_EXPANDED;
        return true;
    }
    // The builders work on a copy, so the row need not stay locked while children are added below
    // it.
    auto copy = std::make_unique<vaValueRec>();
    {
        vaLockedRow l(node);
        std::memcpy(static_cast<void*>(copy.get()), &l.d->rec, sizeof *copy);
    }
    gmlDeleteChildren(node, nullptr);
    int rc = 0;
    if (array)
        rc = arrayChildren(view, node, copy.get());
    else if (vaInnerLevel(copy->type) == VA_D_POINTER)
        rc = pointerChildren(node, copy.get());
    else
        rc = structChildren(node, copy.get());
    if (rc != 0) {
        // Removes the children of a half-finished build, so the row is either fully open or closed
        // and empty.
        gmlDeleteChildren(node, nullptr);
        return false;
    }
    vaLockedRow l(node);
    l.d->rec.attr |= VA_AT_EXPANDED;
    l.d->childrenHidden = 0;
    return true;
}

// Without a core frame, or for any window kind but these three, the quick tree is taken.
vaTreeKind kindOfActive() {
    int kind = -1;
    if (frmCore()) frmCore()->GetActiveChild(&kind);
    return kind == 8 ? VA_TREE_STACK : kind == 9 ? VA_TREE_WATCH : kind == 10 ? VA_TREE_LOCAL
                                                                              : VA_TREE_QUICK;
}

} // namespace

HGLOBAL* vaTreeHead(vaTreeKind kind) {
    return &g_trees[kind];
}
HLST* vaEditHead(vaTreeKind kind) {
    return &g_edits[kind];
}

// Counts the visible rows in the tree of the active window, which is found through kindOfActive
// and not passed in. Hidden children do not count. Every function here that adds a row calls this
// first and returns a null handle when it fails.
bool vaCheckRowLimit() {
    if (vaVisibleCount(g_trees[kindOfActive()]) < VA_ROW_LIMIT) return true;
    msgReport(VA_E_ROWLIMIT, nullptr, nullptr, 0);
    return false;
}

HGLOBAL vaAppendRow(HGLOBAL* tree, const vaValueRec* rec) {
    if (!vaCheckRowLimit()) return HGLOBAL{};
    auto d = rowOf(rec);
    gmlAppend(tree, d.get(), kRowSize);
    return *tree ? gmlLast(*tree) : HGLOBAL{};
}

HGLOBAL vaAppendChildRow(HGLOBAL node, const vaValueRec* rec) {
    if (!vaCheckRowLimit()) return HGLOBAL{};
    auto d = rowOf(rec);
    gmlAppendChild(node, d.get(), kRowSize);
    // The new child goes behind the existing ones and has no children yet, so it is the last
    // descendant.
    const HGLOBAL last = gmlLastDescendant(node);
    return last != node ? last : HGLOBAL{};
}

HGLOBAL vaPrependRow(HGLOBAL* tree, const vaValueRec* rec) {
    if (!vaCheckRowLimit()) return HGLOBAL{};
    auto d = rowOf(rec);
    const HGLOBAL before = *tree;
    gmlPrepend(tree, d.get(), kRowSize);
    // A prepended row becomes the new head, so an unchanged head means that nothing was added.
    return *tree != before ? *tree : HGLOBAL{};
}

HGLOBAL vaInsertChildRow(HGLOBAL node, const vaValueRec* rec, int32_t position) {
    if (!vaCheckRowLimit()) return HGLOBAL{};
    auto d = rowOf(rec);
    const int32_t before = gmlCount(node);
    gmlInsertChildAt(node, d.get(), kRowSize, position);
    // The node count is compared before and after, as the insert itself is not checked for a
    // result.
    if (gmlCount(node) == before) return HGLOBAL{};
    // Steps from the first child to the new one over siblings only, skipping their descendants.
    // With position 2 it moves twice; a position past the end stops at the last child.
    HGLOBAL c = gmlNext(node);
    for (int32_t i = 0; c && i < position && gmlNextSibling(c) &&
                        gmlGetLevel(gmlNextSibling(c)) == gmlGetLevel(node) + 1;
         ++i)
        c = gmlNextSibling(c);
    return c;
}

HGLOBAL vaInsertRowBefore(HGLOBAL* tree, const vaValueRec* rec, HGLOBAL node) {
    // Rows go in front of top-level rows only. An empty tree has no such row, so there NODE may be
    // null.
    if (*tree && (!node || gmlGetLevel(node) != 0)) {
        MessageBeep(MB_OK);
        return HGLOBAL{};
    }
    if (!vaCheckRowLimit()) return HGLOBAL{};
    auto d = rowOf(rec);
    gmlInsertBefore(tree, d.get(), kRowSize, node);
    // The new row has no children, so it is the direct predecessor of NODE.
    const HGLOBAL prev = node ? gmlPrev(*tree, node) : *tree;
    return prev ? prev : *tree;
}

void vaDeleteAllRows(HGLOBAL* tree, gmlFreeProc callback) {
    gmlDeleteAll(tree, callback);
}

void vaSetChildrenHidden(HGLOBAL node, uint8_t flag) {
    vaLockedRow l(node);
    if (l.d) l.d->childrenHidden = flag;
}

// Covers hidden rows too, so that none of them comes back with an old value when its parent is
// opened.
void vaClearCached(HGLOBAL tree) {
    for (HGLOBAL n = tree; n; n = gmlNext(n)) {
        vaLockedRow l(n);
        if (l.d) l.d->rec.status &= uint8_t(~VA_ST_CACHED);
    }
}

// Re-evaluates the rows below a pointer, because what they show depends on where it points. With a
// pointer at level 0, its child at level 1 is evaluated again, and the next row at level 0 ends
// the run.
void vaRefreshPointerTargets(HGLOBAL tree) {
    int32_t pointerLevel = -1;
    for (HGLOBAL n = tree; n; n = gmlNext(n)) {
        const int32_t level = gmlGetLevel(n);
        vaLockedRow l(n);
        if (!l.d) continue;
        if (pointerLevel >= 0 && level <= pointerLevel) pointerLevel = -1;
        if (pointerLevel >= 0) vaReevaluate("", 0, &l.d->rec, 0, 0);
        // Set after the re-evaluation above, so a pointer row counts as a parent only for the rows
        // that follow it.
        if (l.d->rec.attr & VA_AT_POINTER) pointerLevel = level;
    }
}

// Compares top-level rows only. Equal text is enough unless REC is a variable; then the address
// must match too, or else function, file (ignoring case) and storage class together, so that
// same-named variables of different functions stay apart.
int vaFindEntry(const vaValueRec* rec, HGLOBAL tree) {
    for (HGLOBAL n = tree; n; n = gmlNextSibling(n)) {
        if (gmlGetLevel(n) != 0) continue;
        vaLockedRow l(n);
        if (!l.d) continue;
        const vaValueRec* r = &l.d->rec;
        if (std::strcmp(r->text, rec->text) != 0) continue;
        if (vaKind(rec) != VA_KIND_VAR || r->address == rec->address) return 1;
        if (vaKind(r) == VA_KIND_VAR && std::strcmp(r->var.scopeFunc, rec->var.scopeFunc) == 0 &&
            strcasecmp(r->var.scopeFile, rec->var.scopeFile) == 0 && r->var.sclass == rec->var.sclass)
            return 1;
    }
    return 0;
}

int32_t vaEditKey(HGLOBAL node) {
    // A number unique to the node (its handle), so two rows never share an edit.
    return int32_t(node.v);
}

// Turns a flat element number into one index per used dimension, the last one running fastest.
// With dimensions 3 and 4, element 7 gives 7 % 4 = 3 and then 1, so "[1][3]", or "[0x1][0x3]" in
// hex.
void vaIndexText(const uint16_t* dims, uint32_t i, uint16_t format, char* out, size_t size) {
    uint16_t d[4] = {};
    int count = 0;
    for (int k = 0; k < 4; ++k)
        if (dims[k]) d[count++] = dims[k];
    uint32_t idx[4] = {};
    for (int k = count - 1; k >= 0; --k) {
        idx[k] = i % d[k];
        i /= d[k];
    }
    const bool hex = vaResolvedFormat(format) == FMTF_HEX;
    std::string s;
    char one[24];
    for (int k = 0; k < count; ++k) {
        std::snprintf(one, sizeof one, hex ? "[%#x]" : "[%u]", idx[k]);
        s += one;
    }
    std::snprintf(out, size, "%s", s.c_str());
}

int vaExpandRows(HWND view, HGLOBAL* tree, int32_t numberGrid, int32_t nameGrid,
                 int32_t valueGrid, uint32_t keyFlags, int32_t row) {
    int32_t level = 0;
    const HGLOBAL node = vaRowAt(*tree, row, &level);
    if (!node) return -1;
    bool changed = false;
    bool invalidChild = false;
    const HGLOBAL last = gmlLastDescendant(node);
    // Looks through all descendants, hidden ones included. One invalid row is enough to discard
    // them all and close the row, so the next opening builds them again.
    for (HGLOBAL n = node; n != last;) {
        n = gmlNext(n);
        vaLockedRow l(n);
        if (l.d && !vaIsValid(&l.d->rec)) invalidChild = true;
    }
    if (invalidChild) {
        gmlDeleteChildren(node, nullptr);
        vaLockedRow l(node);
        l.d->childrenHidden = 0;
        l.d->rec.attr &= uint16_t(~VA_AT_EXPANDED);
        changed = true;
    } else {
        uint16_t attr = 0;
        uint32_t type = 0;
        bool valid = false;
        {
            vaLockedRow l(node);
            if (!l.d) return -1;
            attr = l.d->rec.attr;
            type = l.d->rec.type;
            valid = vaIsValid(&l.d->rec);
        }
        const uint32_t base = vaBaseType(type);
        if (!valid) {
        } else if (attr & VA_AT_FRAME) {
            // The children of a frame row are not built here; opening and closing just flips the
            // two flags.
            vaLockedRow l(node);
            if (attr & VA_AT_EXPANDED) {
                l.d->rec.attr &= uint16_t(~VA_AT_EXPANDED);
                l.d->childrenHidden = 1;
            } else {
                l.d->rec.attr |= VA_AT_EXPANDED;
                l.d->childrenHidden = 0;
            }
            changed = true;
        } else if (vaInnerLevel(type) == VA_D_POINTER) {
            changed = toggle(view, node, false);
        } else if (vaInnerLevel(type) == VA_D_ARRAY || (attr & VA_AT_ARRAY)) {
            changed = toggle(view, node, true);
        } else if (base == VA_T_STRUCT || base == VA_T_UNION) {
            changed = toggle(view, node, false);
        }
        if (changed && valid) {
            vaLockedRow l(node);
            vaDropKept(&l.d->rec);
        }
    }
    if (!changed) {
        MessageBeep(MB_OK);
        return -1;
    }
    HWND value = grid(view, valueGrid);
    // Open edits are closed before the row range changes, as the rows beneath them are about to
    // move.
    if (value) SendMessageA(value, VCM_CLOSEEDITS, 0, 0);
    VcRange range{0, vaVisibleCount(*tree)};
    for (int32_t id : {numberGrid, valueGrid, nameGrid})
        if (HWND g = grid(view, id)) SendMessageA(g, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
    // A set bit in the high byte of KEYFLAGS skips this redraw; the edit below is started either
    // way.
    if (!(keyFlags & 0xFF00)) {
        int32_t rows[2] = {row, -1};
        for (int32_t id : {numberGrid, valueGrid, nameGrid})
            if (HWND g = grid(view, id)) SendMessageA(g, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
    }
    if (value) {
        VcCaretCell c{row, 0, 0};
        SendMessageA(value, VCM_BEGINEDIT, 0x8003, reinterpret_cast<LPARAM>(&c));
        SetFocus(value);
    }
    return 0;
}

// ---- Row commands ----

namespace {

void enableButtons(HWND view, BOOL on) {
    for (int id : {2131, 2120, 2132, 2133})
        if (HWND b = GetDlgItem(view, id)) EnableWindow(b, on);
}

void redrawAll(HWND view) {
    vaSendToGrids(view, VCM_REDRAWALL, TRUE, 0);
}

// Drops the pending edit of NODE; 1694 to the view when none remains.
void dropEditOf(HWND view, const vaViewData& d, HGLOBAL node) {
    if (!d.pending) return;
    hlstRemove(d.pending, vaEditKey(node));
    if (!*d.pending) SendMessageA(view, WM_VV_EDITSCLEARED, 0, 0);
}

} // namespace

HGLOBAL vaSelectedRow(HWND view, int32_t* level) {
    vaViewData d{};
    const HGLOBAL node = selectedNode(view, &d);
    if (node && level) *level = gmlGetLevel(node);
    return node;
}

// The name grid comes last and its answer is returned; the answers of the other two are dropped. A
// grid with a negative id is left out.
LRESULT vaSendToGrids(HWND view, UINT msg, WPARAM wp, LPARAM lp) {
    vaViewData d{};
    if (!vaGetViewData(view, &d)) return 0;
    if (HWND g = grid(view, d.numberGrid)) SendMessageA(g, msg, wp, lp);
    if (HWND g = grid(view, d.valueGrid)) SendMessageA(g, msg, wp, lp);
    HWND name = grid(view, d.nameGrid);
    return name ? SendMessageA(name, msg, wp, lp) : 0;
}

void vaResetRowRange(HWND view) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.tree) return;
    VcRange range{0, vaVisibleCount(*d.tree)};
    vaSendToGrids(view, VCM_SETROWS, 0, reinterpret_cast<LPARAM>(&range));
}

int32_t vaHasPendingEdits(HWND view) {
    vaViewData d{};
    return vaGetViewData(view, &d) ? d.editsPending : 0;
}

int vaAddRow(HWND view, const vaValueRec* rec, int byPosition, int32_t position, int select) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.tree) return -1;
    HWND name = grid(view, d.nameGrid);
    // Unless BYPOSITION is set, POSITION is ignored and the name grid's current row is used.
    if (!byPosition) position = name ? int32_t(SendMessageA(name, VCM_GETCURROW, 0, 0)) : -1;
    auto copy = std::make_unique<vaValueRec>();
    std::memcpy(static_cast<void*>(copy.get()), rec, sizeof *copy);
    copy->attr |= VA_AT_TOP;
    int32_t level = 0;
    const HGLOBAL at = position >= 0 ? vaRowAt(*d.tree, position, &level) : HGLOBAL{};
    HGLOBAL added{};
    int32_t row = 0;
    if (!at || level != 0) {
        // Taken before the append, so it is the number of the new last row: with 5 visible rows
        // the new one is row 5. A child row as the target also leads here, since rows can be
        // inserted only between top-level ones.
        row = vaVisibleCount(*d.tree);
        added = vaAppendRow(d.tree, copy.get());
    } else {
        row = position;
        added = vaInsertRowBefore(d.tree, copy.get(), at);
    }
    if (!added) return -1;
    // The grids must learn of the larger range before the new row can be selected or edited.
    vaResetRowRange(view);
    if (select) {
        if (name) SendMessageA(name, VCM_SETCURROW, 1, row);
        if (HWND value = grid(view, d.valueGrid)) {
            VcCaretCell c{row, 0, 0};
            SendMessageA(value, VCM_BEGINEDIT, 3, reinterpret_cast<LPARAM>(&c));
            SendMessageA(value, VCM_REOPENEDIT, 0, 0);
        }
        redrawAll(view);
    }
    enableButtons(view, TRUE);
    return 0;
}

int vaDeleteRow(HWND view, int byPosition, int32_t position, int select) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.tree) return -1;
    HWND name = grid(view, d.nameGrid);
    if (!byPosition) position = name ? int32_t(SendMessageA(name, VCM_GETCURROW, 0, 0)) : -1;
    int32_t level = 0;
    const HGLOBAL node = position >= 0 ? vaRowAt(*d.tree, position, &level) : HGLOBAL{};
    if (!node || level != 0) return -1;
    {
        vaLockedRow l(node);
        // Being at level 0 is not enough: only rows marked as top entries, as vaAddRow marks them,
        // can be deleted by the user.
        if (!l.d || !(l.d->rec.attr & VA_AT_TOP)) return -1;
    }
    dropEditOf(view, d, node);
    // The descendants' edits go too, while the nodes still exist, because the keys are their
    // handles and the walk needs the tree intact.
    for (HGLOBAL n = gmlNext(node); n && gmlGetLevel(n) > 0; n = gmlNext(n))
        if (d.pending) hlstRemove(d.pending, vaEditKey(n));
    gmlDeleteChildren(node, nullptr);
    gmlDelete(d.tree, node, nullptr);
    vaResetRowRange(view);
    if (HWND value = grid(view, d.valueGrid)) SendMessageA(value, VCM_REOPENEDIT, 0, 0);
    if (select) {
        int32_t rows[2] = {position, -1};
        vaSendToGrids(view, VCM_REDRAWROWS, 0, reinterpret_cast<LPARAM>(rows));
    }
    return 0;
}

int vaMoveRow(HWND view, int up) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.tree) return -1;
    HWND name = grid(view, d.nameGrid);
    const int32_t row = name ? int32_t(SendMessageA(name, VCM_GETCURROW, 0, 0)) : -1;
    int32_t level = 0;
    const HGLOBAL node = row >= 0 ? vaRowAt(*d.tree, row, &level) : HGLOBAL{};
    if (!node || level != 0) return -1;
    const HGLOBAL sibling = up ? gmlPrevSibling(d.tree, node) : gmlNextSibling(node);
    if (!sibling || gmlGetLevel(sibling) != 0) return -1;
    // The visible rows of the sibling passed.
    int32_t passed = 0;
    // Counts how many visible rows the sibling takes up, its shown descendants included. If it has
    // 2 visible children, 3 rows are passed, and a row at 5 moves up to 2. A folded sibling counts
    // as 1.
    for (int32_t r = 0;; ++r) {
        int32_t l = 0;
        const HGLOBAL n = vaRowAt(*d.tree, r, &l);
        if (!n) break;
        const bool inSibling = n == sibling || (gmlGetLevel(n) > 0 && [&] {
                                   for (HGLOBAL s = sibling; s != gmlLastDescendant(sibling);) {
                                       s = gmlNext(s);
                                       if (s == n) return true;
                                   }
                                   return false;
                               }());
        if (inSibling) ++passed;
    }
    if (gmlMove(d.tree, node, int16_t(up ? 1 : 0)) != 0) return -1;
    dropEditOf(view, d, node);
    const int32_t to = up ? row - passed : row + passed;
    if (name) SendMessageA(name, VCM_SETCURROW, 1, to);
    if (HWND value = grid(view, d.valueGrid)) {
        VcCaretCell c{to, 0, 0};
        SendMessageA(value, VCM_BEGINEDIT, 3, reinterpret_cast<LPARAM>(&c));
    }
    redrawAll(view);
    return 0;
}

// The format applies to the row and everything below it, hidden rows included. The walk stops at
// the next row of the same or a higher level, and the cached marks are cleared so that the values
// are formatted afresh.
int vaSetRowFormat(HWND view, uint16_t format) {
    vaViewData d{};
    const HGLOBAL node = selectedNode(view, &d);
    if (!node) return -1;
    const int32_t level = gmlGetLevel(node);
    for (HGLOBAL n = node; n; n = gmlNext(n)) {
        if (n != node && gmlGetLevel(n) <= level) break;
        vaLockedRow l(n);
        if (l.d) {
            l.d->rec.format = format;
            l.d->rec.status &= uint8_t(~VA_ST_CACHED);
        }
    }
    if (HWND value = grid(view, d.valueGrid)) {
        SendMessageA(value, VCM_REOPENEDIT, 0, 0);
        SendMessageA(value, VCM_REDRAWALL, TRUE, 0);
    }
    return 0;
}

// Flags are single bits, so a set of sizes can be passed in one number. Any other value, such as
// 32 or a combination, becomes adaptive; vaSizeCodeToFlag turns that back into 32.
uint8_t vaSizeFlagToCode(uint32_t flag) {
    switch (flag) {
    case 1: return VA_SIZE_NIBBLE;
    case 2: return VA_SIZE_BYTE;
    case 4: return VA_SIZE_WORD;
    case 8: return VA_SIZE_THREE;
    case 16: return VA_SIZE_DWORD;
    default: return VA_SIZE_ADAPTIVE;
    }
}

uint32_t vaSizeCodeToFlag(uint8_t code) {
    switch (code) {
    case VA_SIZE_BYTE: return 2;
    case VA_SIZE_WORD: return 4;
    case VA_SIZE_THREE: return 8;
    case VA_SIZE_DWORD: return 16;
    case VA_SIZE_NIBBLE: return 1;
    default: return 32;
    }
}

int vaSetRowSize(HWND view, uint32_t sizeFlag) {
    vaViewData d{};
    const HGLOBAL node = selectedNode(view, &d);
    if (!node) return -1;
    // A zero result from vaSetSize leaves the grids alone, and the command still returns 0.
    // Otherwise the cached marks are cleared in the whole tree, not just in this row.
    if (vaSetSize(node, vaSizeFlagToCode(sizeFlag), 1)) {
        vaClearCached(*d.tree);
        if (HWND value = grid(view, d.valueGrid)) {
            SendMessageA(value, VCM_REOPENEDIT, 0, 0);
            SendMessageA(value, VCM_REDRAWALL, TRUE, 0);
        }
    }
    return 0;
}

void vaAllowedSizes(HWND view, uint32_t* current, uint32_t* allowed) {
    *current = *allowed = 32;
    vaViewData d{};
    // Only plain addresses and variables without a type can change size, and they may choose from
    // byte to dword. In all other cases, including no selection, both results stay 32. A typeless
    // variable keeps its size code in var.size.
    withSelected(view, &d, [&](const vaValueRec& r) {
        if (vaKind(&r) == VA_KIND_ADDR && r.adr.sizeCode != VA_SIZE_BIT) {
            *current = vaSizeCodeToFlag(r.adr.sizeCode);
            *allowed = 2 | 4 | 8 | 16;
        } else if (vaKind(&r) == VA_KIND_VAR && vaBaseType(r.type) == VA_T_NONE) {
            *current = vaSizeCodeToFlag(uint8_t(r.var.size));
            *allowed = 2 | 4 | 8 | 16;
        }
    });
}

// Copies rows FIRST to LAST into one block: the two numbers in the first 8 bytes, then one entry
// per row. Rows 10 to 14 make 5 entries, and row 12 is entry 2. Without view data the result is 0
// and a null snapshot. The caller owns the block and releases it with vaFreeSnapshot.
ErrCode vaTakeSnapshot(HWND view, int32_t first, int32_t last, HGLOBAL* snapshot) {
    *snapshot = HGLOBAL{};
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.tree) return 0;
    const int32_t count = last >= first ? last - first + 1 : 0;
    const size_t bytes = 8 + sizeof(vaSnapshotEntry) * size_t(count + 2);
    // The block starts zeroed, so entries for rows past the end of the tree, or for rows that
    // cannot be locked, read as zeros.
    HGLOBAL h = hmemAlloc(GHND, uint32_t(bytes));
    auto* p = h ? static_cast<uint8_t*>(hmemLock(h)) : nullptr;
    if (!p) {
        if (h) hmemFree(h);
        return 0xF000;
    }
    std::memcpy(p, &first, 4);
    std::memcpy(p + 4, &last, 4);
    const auto user = uint16_t(SendMessageA(grid(view, d.valueGrid), VCM_GETUSERLONG, 0, 0));
    for (int32_t i = 0; i < count; ++i) {
        int32_t level = 0;
        const HGLOBAL node = vaRowAt(*d.tree, first + i, &level);
        if (!node) break;
        auto e = std::make_unique<vaSnapshotEntry>();
        std::memset(static_cast<void*>(e.get()), 0, sizeof *e);
        e->level = level;
        {
            vaLockedRow l(node);
            if (!l.d) continue;
            if (l.d->rec.attr & VA_AT_FRAME) {
                e->value[0] = l.d->rec.address;
            } else {
                char text[VA_VALUE_MAX] = {};
                // The text itself is not kept. The call comes first because the two value words
                // are then read from the record's cache, and the record is copied after that.
                vaValueText(&l.d->rec, vaResolvedFormat(l.d->rec.format ? l.d->rec.format : user),
                            text);
                e->value[0] = l.d->rec.cached[0];
                e->value[1] = l.d->rec.cached[1];
            }
            std::memcpy(static_cast<void*>(&e->rec), &l.d->rec, sizeof e->rec);
        }
        std::memcpy(p + 8 + sizeof(vaSnapshotEntry) * size_t(i), e.get(), sizeof *e);
    }
    hmemUnlock(h);
    *snapshot = h;
    return 0;
}

void vaFreeSnapshot(HGLOBAL snapshot) {
    if (snapshot) hmemFree(snapshot);
}
