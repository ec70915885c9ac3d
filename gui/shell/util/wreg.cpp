// The window registry.
#include "wreg.h"

#include "app/globals.h"
#include "app/wndhelp.h"
#include "hmem.h"
#include "msg/msgreport.h"
#include "root.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 1)
// Keeps a list of windows for each content kind, with counts by mode and a running number, in one
// global memory block found through the root table. Nodes are linked by 8-bit index, not by
// pointer, because the block can move when it grows; a node whose view is 0 is free. withTable
// locks the block for one callback at a time. A window's mode, menu table and extra data live
// outside the block, in its property record, so registering, unregistering and changing mode have
// to update both places. wregCreate must run before anything is registered.
struct Node {
    uint32_t view;
    int16_t number;
    uint8_t next, prev;
};
// The nodes array is declared with one element but really runs to pages * WREG_PAGE_NODES, so the
// block's size comes from bytesFor and not from sizeof(Table).
struct Table {
    uint8_t pages;
    wregKindInfo kinds[WREG_KINDS];
    Node nodes[1];
};
#pragma pack(pop)

constexpr size_t kHead = offsetof(Table, nodes);

size_t bytesFor(int pages) {
    // The head is 1 + 24 * 15 = 361 bytes and a page is 16 * 8 = 128, so one page needs 489 bytes.
    return kHead + size_t(pages) * WREG_PAGE_NODES * sizeof(Node);
}

bool validKind(int32_t kind) {
    return kind >= 0 && kind < WREG_KINDS;
}

// Runs FN on the locked table; DFLT without one.
template <class R, class F> R withTable(R dflt, F fn) {
    HGLOBAL h = rootGetTyped(ROOT_TYPE_WREG);
    auto* t = static_cast<Table*>(hmemLock(h));
    if (!t) return dflt;
    // The result is copied out before the unlock; FN must not let a pointer or reference into the
    // table escape, since the block may move afterwards.
    R r = fn(*t);
    hmemUnlock(h);
    return r;
}

int nodeCount(const Table& t) {
    const int n = t.pages * WREG_PAGE_NODES;
    // 16 full pages would make 256 nodes, but index 255 is WREG_NONE, so the last one is never
    // used.
    return n > WREG_NONE ? WREG_NONE : n;
}

uint8_t findNode(const Table& t, int32_t kind, HWND view) {
    // KIND indexes the array directly, so callers check it with validKind first.
    for (uint8_t i = t.kinds[kind].first; i != WREG_NONE; i = t.nodes[i].next)
        if (t.nodes[i].view == view.v) return i;
    return WREG_NONE;
}

// The record is packed: its counters are read and written by value.
void countMode(wregKindInfo& k, int mode, int by) {
    switch (mode) {
    case WREG_ACTIVE: k.active = int16_t(k.active + by); break;
    case WREG_STATIC: k.statics = int16_t(k.statics + by); break;
    case WREG_HOLD: k.hold = int16_t(k.hold + by); break;
    default: break;
    }
}

bool numbered(int mode) {
    return mode == WREG_STATIC || mode == WREG_HOLD;
}

int16_t nextNumber(wregKindInfo& k) {
    // Taking the larger of the two and storing the result in both keeps one sequence for Static
    // and Hold: 3 and 5 give 6 in both fields, and a fresh table starts at 1.
    const int16_t last = k.lastOther > k.lastStatic ? k.lastOther : k.lastStatic;
    k.lastOther = k.lastStatic = int16_t(last + 1);
    return k.lastOther;
}

// A free node (the table grown by a page when it has none); WREG_NONE when full.
uint8_t freeNode() {
    uint8_t idx = withTable(uint8_t(WREG_NONE), [](Table& t) {
        for (int i = 0; i < nodeCount(t); ++i)
            if (t.nodes[i].view == 0) return uint8_t(i);
        return uint8_t(WREG_NONE);
    });
    if (idx != WREG_NONE) return idx;
    HGLOBAL h = rootGetTyped(ROOT_TYPE_WREG);
    const int pages = withTable(0, [](Table& t) { return int(t.pages); });
    if (!h || pages >= WREG_MAX_PAGES) return WREG_NONE;
    // Done between two withTable calls, with the lock released, because a movable block cannot be
    // moved while it is locked.
    if (!GlobalReAlloc(h, bytesFor(pages + 1), GMEM_MOVEABLE | GMEM_ZEROINIT)) return WREG_NONE;
    return withTable(uint8_t(WREG_NONE), [](Table& t) {
        const int first = t.pages * WREG_PAGE_NODES;
        // The page count goes up only once the memory is there. The new nodes are then set one by
        // one, because cleared memory would leave next and prev at 0, which is a valid index.
        ++t.pages;
        for (int i = first; i < t.pages * WREG_PAGE_NODES; ++i)
            t.nodes[i] = Node{0, 0, WREG_NONE, WREG_NONE};
        return uint8_t(first);
    });
}

std::string res(UINT id) {
    // Starts cleared, so a missing string resource gives an empty string.
    char buf[256] = {};
    LoadStringA(nullptr, id, buf, sizeof buf);
    return buf;
}

uint8_t* privateCopy(const uint8_t* from) {
    // The parentheses clear the array, so without FROM all entries are 0. The caller owns the
    // result and frees it with delete[].
    auto* t = new uint8_t[WREG_MENU_ENTRIES]();
    if (from) std::memcpy(t, from, WREG_MENU_ENTRIES);
    return t;
}

} // namespace

void wregApplyModeAttrs(uint8_t* table, int mode) {
    if (!table) return;
    // Modes 0 to 2 clear entries 10 and 11, other modes set them to 1. One of entries 55 to 57
    // then marks the mode: for Hold (2), entry 57 becomes 8 and 55 and 56 are 0.
    const uint8_t grey = mode >= 0 && mode <= 2 ? 0 : 1;
    table[10] = table[11] = grey;
    table[55] = table[56] = table[57] = 0;
    if (mode >= 0 && mode <= 2) table[55 + mode] = 8;
}

int wregCreate() {
    if (rootGetTyped(ROOT_TYPE_WREG)) return 0;
    HGLOBAL h = hmemAlloc(GHND, uint32_t(bytesFor(1)));
    if (!h) return -1;
    if (rootSetTyped(ROOT_TYPE_WREG, h) != 0) {
        hmemFree(h);
        return -1;
    }
    // Needed even on cleared memory: a zero in first would mean node 0 rather than an empty list.
    wregReset();
    return 0;
}

void wregReset() {
    withTable(0, [](Table& t) {
        // A new block has 0 pages here and gets its first; a table that has grown keeps its size.
        t.pages = t.pages ? t.pages : 1;
        // Numbers are never given twice while the program runs.
        for (int k = 0; k < WREG_KINDS; ++k)
            t.kinds[k] = wregKindInfo{k, t.kinds[k].lastOther, t.kinds[k].lastStatic, 0, 0, 0, WREG_NONE};
        for (int i = 0; i < t.pages * WREG_PAGE_NODES; ++i)
            t.nodes[i] = Node{0, 0, WREG_NONE, WREG_NONE};
        return 0;
    });
}

void wregDestroy() {
    HGLOBAL h = rootGetTyped(ROOT_TYPE_WREG);
    if (!h) return;
    hmemRelease(&h);
    rootSetTyped(ROOT_TYPE_WREG, HGLOBAL());
}

int wregRegister(int32_t kind, HWND view, uint16_t mode, uint8_t* table) {
    if (!validKind(kind) || !view) return -1;
    // Static and Hold windows own a copy; in other modes the record points at the caller's TABLE,
    // which must outlive its use there.
    uint8_t* own = numbered(mode) ? privateCopy(table) : table;
    if (propAttach(view, mode, own) != 0) {
        if (own != table) delete[] own;
        return -1;
    }
    // Called outside the lambda below because it may grow and move the block. It does not reserve
    // the node; that happens when view is filled in.
    const uint8_t idx = freeNode();
    const int rc = idx == WREG_NONE ? -1 : withTable(-1, [&](Table& t) {
        wregKindInfo& k = t.kinds[kind];
        Node& n = t.nodes[idx];
        n = Node{view.v, 0, WREG_NONE, WREG_NONE};
        if (k.first == WREG_NONE) {
            k.first = idx;
        } else {
            // Appended at the end, so the list keeps registration order, which is the order
            // wregFindWnd counts in.
            uint8_t last = k.first;
            while (t.nodes[last].next != WREG_NONE)
                last = t.nodes[last].next;
            t.nodes[last].next = idx;
            n.prev = last;
        }
        if (numbered(mode)) n.number = nextNumber(k);
        countMode(k, mode, 1);
        return 0;
    });
    if (rc != 0) {
        // Undoes propAttach, so a failed registration leaves neither a record nor a private copy.
        propDetach(view);
        if (own != table) delete[] own;
        return -1;
    }
    // For a window that is neither Static nor Hold this writes into the caller's own table.
    wregApplyModeAttrs(own, mode);
    return 0;
}

int wregUnregister(int32_t kind, HWND view) {
    if (!validKind(kind)) return -1;
    // Read before propDetach removes the record; it selects the counter to lower and tells whether
    // the table is private.
    const int mode = propGetMode(view);
    const int rc = withTable(-1, [&](Table& t) {
        const uint8_t i = findNode(t, kind, view);
        if (i == WREG_NONE) return -1;
        Node& n = t.nodes[i];
        if (n.prev != WREG_NONE) t.nodes[n.prev].next = n.next;
        else t.kinds[kind].first = n.next;
        if (n.next != WREG_NONE) t.nodes[n.next].prev = n.prev;
        // A view of 0 hands the node back to freeNode.
        n = Node{0, 0, WREG_NONE, WREG_NONE};
        countMode(t.kinds[kind], mode, -1);
        return 0;
    });
    if (rc != 0) return -1;
    // A Static or Hold window's private table goes with it.
    if (numbered(mode)) {
        delete[] propGetData(view);
        propSetData(view, nullptr);
    }
    propDetach(view);
    return 0;
}

int wregGetWndNumber(int32_t kind, HWND view, int16_t* number) {
    if (!validKind(kind)) return -1;
    return withTable(-1, [&](Table& t) {
        const uint8_t i = findNode(t, kind, view);
        if (i == WREG_NONE) return -1;
        if (number) *number = t.nodes[i].number;
        return 0;
    });
}

int wregSetWndNumber(int32_t kind, HWND view, int16_t number) {
    if (!validKind(kind)) return -1;
    return withTable(-1, [&](Table& t) {
        const uint8_t i = findNode(t, kind, view);
        if (i == WREG_NONE) return -1;
        t.nodes[i].number = number;
        return 0;
    });
}

int wregNextNumber(int32_t kind, uint16_t, int16_t* number) {
    if (!validKind(kind)) return -1;
    return withTable(-1, [&](Table& t) {
        // The number is used up even when NUMBER is null.
        const int16_t n = nextNumber(t.kinds[kind]);
        if (number) *number = n;
        return 0;
    });
}

HWND wregFindWnd(int32_t kind, int32_t n, uint32_t flags) {
    if (!validKind(kind) || n < 0) return HWND();
    // The handles are gathered first, so that propGetMode runs with the table unlocked.
    std::vector<uint32_t> views;
    withTable(0, [&](Table& t) {
        for (uint8_t i = t.kinds[kind].first; i != WREG_NONE; i = t.nodes[i].next)
            views.push_back(uint32_t(t.nodes[i].view));
        return 0;
    });
    for (uint32_t v : views) {
        const int mode = propGetMode(HWND(v));
        const uint32_t bit = mode == WREG_ACTIVE ? WREG_FIND_ACTIVE
                             : mode == WREG_HOLD ? WREG_FIND_HOLD
                             : mode == WREG_STATIC ? WREG_FIND_STATIC
                                                   : 0;
        // n drops only on windows whose mode is selected: with Active, Static, Static in the list,
        // WREG_FIND_STATIC and n = 1 give the third. A detached window has bit 0 and never
        // matches.
        if ((flags & bit) && n-- == 0) return HWND(v);
    }
    return HWND();
}

HWND wregFindFrame(int32_t kind, int32_t n) {
    const HWND view = wregFindWnd(kind, n, WREG_FIND_ACTIVE);
    return view ? guiGetMdiFrameOfView(view) : HWND();
}

int wregGetKindInfo(int32_t kind, wregKindInfo* out) {
    if (!validKind(kind)) return -1;
    return withTable(-1, [&](Table& t) {
        if (t.kinds[kind].kind != kind) return -1;
        if (out) *out = t.kinds[kind];
        return 0;
    });
}

int wregSetTitle(HWND view, uint16_t titleId, uint16_t mode, const char* text, uint16_t number,
                 int32_t flag) {
    const HWND frame = guiGetMdiFrameOfView(view);
    if (!frame) return -1;
    if (mode > WREG_HOLD) return 0;
    std::string title = res(titleId);
    if (numbered(mode)) {
        char num[32];
        // The resource string is itself the format, so it must take exactly one unsigned number;
        // the result is cut at 31 characters.
        std::snprintf(num, sizeof num, res(mode == WREG_STATIC ? 4903 : 4902).c_str(), unsigned(number));
        title += num;
    }
    if (flag == 2 && text) title += std::string(" ") + text;
    SetWindowTextA(frame, title.c_str());
    return 0;
}

namespace {

// The "propinfo" record after a change from OLD to the context's new mode.
void updateProp(HWND view, int oldMode, const wregContext& ctx, uint8_t* defaultTable) {
    uint8_t* table = propGetData(view);
    const int mode = ctx.newMode;
    // Leaving Static or Hold frees the private table and goes back to the shared default; entering
    // them from another mode makes a new private one. Between Static and Hold the same table
    // stays.
    if (numbered(oldMode) && !numbered(mode)) {
        delete[] table;
        table = defaultTable;
    } else if (!numbered(oldMode) && numbered(mode)) {
        table = privateCopy(nullptr);
    }
    propSetData(view, table);
    propSetMode(view, mode);
    // Brings in the new mode's attributes together with whatever the callback changed in newTable.
    if (table) std::memcpy(table, ctx.newTable, WREG_MENU_ENTRIES);
    propSetExtra(view, ctx.newExtra);
}

int32_t call(wregModeFn fn, HWND view, wregContext* ctx) {
    return fn ? fn(view, ctx) : 0;
}

int countActiveOrStatic(int32_t kind) {
    wregKindInfo k{};
    if (wregGetKindInfo(kind, &k) != 0) return 0;
    return k.active + k.statics;
}

} // namespace

int wregChangeMode(HWND view, const wregModeRequest* req) {
    if (!req || !validKind(req->kind)) return -1;
    const int32_t kind = req->kind;
    const int cur = propGetMode(view);
    int mode = req->newMode;
    wregKindInfo info{};
    if (cur < 0 || wregGetKindInfo(kind, &info) != 0) return -1;
    // A kind never has two Active windows.
    if (mode == WREG_ACTIVE && info.active > 0) {
        // A second Active window is turned into a Static one. If this window is Static already,
        // the message is shown and the equal-mode test further down ends the call.
        if (cur == WREG_STATIC) msgError(view, 0xFFFF, MB_OK);
        mode = WREG_STATIC;
    }
    if (kind == WREG_KIND_SOURCE && (mode == WREG_ACTIVE || mode == WREG_STATIC)) {
        // The source kind is asked before anything changes: the callback sees newMode 5 and may
        // refuse with a message code. This comes ahead of the equal-mode test, so it runs even
        // when the mode stays the same.
        wregContext pre{};
        pre.curMode = uint16_t(cur);
        pre.newMode = 5;
        pre.owner = req->owner;
        pre.extra = propGetExtra(view);
        const int32_t r = call(mode == WREG_ACTIVE ? req->enterActive : req->enterStatic, view, &pre);
        if (r != 0) {
            msgError(view, r, MB_OK);
            return 0;
        }
    }
    if (mode == cur) return 0;
    wregContext ctx{};
    const uint8_t* table = propGetData(view);
    if (!table) table = req->defaultTable;
    if (table) {
        // Both copies start from the current state; table remains as it was for the callback to
        // compare, while newTable gets the new attributes and is stored at the end by updateProp.
        std::memcpy(ctx.table, table, WREG_MENU_ENTRIES);
        std::memcpy(ctx.newTable, table, WREG_MENU_ENTRIES);
    }
    wregApplyModeAttrs(ctx.newTable, mode);
    ctx.curMode = uint16_t(cur);
    ctx.newMode = uint16_t(mode);
    ctx.owner = req->owner;
    ctx.extra = propGetExtra(view);
    int32_t r = 0;
    switch (mode) {
    case WREG_ACTIVE: r = call(req->enterActive, view, &ctx); break;
    case WREG_HOLD:
        r = call(req->enterHold, view, &ctx);
        // A refused Hold gives a message and -1, whereas a refused Active or Static ends quietly
        // with 0 further down.
        if (r != 0) {
            msgError(view, 0xF000, MB_OK);
            return -1;
        }
        break;
    case WREG_STATIC: r = call(req->enterStatic, view, &ctx); break;
    case WREG_DETACH1:
    case WREG_DETACH2: {
        uint8_t* own = propGetData(view);
        // A count of 1 is this window itself, the last of its kind in Active or Static, so its
        // menu state is saved in the default table. The last test avoids copying a table onto
        // itself.
        if ((cur == WREG_ACTIVE || cur == WREG_STATIC) && countActiveOrStatic(kind) == 1 && own &&
            req->defaultTable && own != req->defaultTable)
            std::memcpy(req->defaultTable, own, WREG_MENU_ENTRIES);
        // The result is ignored: a detach cannot be refused.
        call(req->detach, view, &ctx);
        // Freed only after the callback has run. With the detached mode and null data set below,
        // wregUnregister will not free it again.
        if (numbered(cur)) delete[] own;
        propSetMode(view, mode);
        propSetExtra(view, ctx.newExtra);
        propSetData(view, nullptr);
        return 0;
    }
    default: return -1;
    }
    if (r != 0) return 0;
    int16_t number = 0;
    // Only a window coming from outside Static and Hold draws a new number; one that moves between
    // the two keeps its own.
    if (numbered(mode) && !numbered(cur)) {
        wregNextNumber(kind, uint16_t(mode), &number);
        wregSetWndNumber(kind, view, number);
    } else {
        wregGetWndNumber(kind, view, &number);
    }
    wregSetTitle(view, req->titleId, uint16_t(mode), req->titleText, uint16_t(number),
                 req->titleTextFlag);
    withTable(0, [&](Table& t) {
        countMode(t.kinds[kind], cur, -1);
        countMode(t.kinds[kind], mode, 1);
        return 0;
    });
    // Comes last because it needs the record's old table to decide whether to free, replace or
    // keep it.
    updateProp(view, cur, ctx, req->defaultTable);
    return 0;
}

uint8_t* wregGetData(int32_t, HWND view) {
    return propGetData(view);
}

int wregGetExtra(int32_t, HWND view, void** out) {
    void* e = propGetExtra(view);
    // OUT is written even when there is no extra data and the answer is -1.
    if (out) *out = e;
    return e ? 0 : -1;
}

int wregSetExtra(int32_t, HWND view, void** holder) {
    // HOLDER points at the pointer to store; a null HOLDER clears the extra data.
    return propSetExtra(view, holder ? *holder : nullptr);
}

int wregGetMode(int32_t, HWND view) {
    return propGetMode(view);
}
