/*
 * Shows events in subclassed, owner-drawn list boxes, where an item's string is the event name and
 * its item data the event's node. A list's settings and state sit in an evlProp block attached to
 * the window; callers change a copy and must write it back. Lists are filled through
 * evlInsertEvent, and after a change to the events evlRefresh either refills a list or finds its
 * nodes again by name. A filter window beside each list takes its mouse input, so moving, showing,
 * enabling and destroying must go through the functions here to keep the two together. The event
 * manager's list at the end is built on the same functions.
 */
#include "evl_listbox.h"

#include "evdlg_kinds.h"
#include "evl_dragdrop.h"
#include "evm_window.h"
#include "evt_list.h"
#include "node_lock.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/mdiwnd.h"
#include "msg/msgreport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

const char kPropName[] = "EventListProp";
WNDPROC g_listProc = nullptr; // the list box class's own procedure
int g_textItem = -1;          // the item WM_GETTEXT answers, for every list

HGLOBAL propHandle(HWND list) {
    return HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(GetPropA(list, kPropName))));
}

void toTop(HWND w) {
    if (w) SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

LRESULT send(HWND list, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return SendMessageA(list, msg, wp, lp);
}

int count(HWND list) {
    return int(send(list, LB_GETCOUNT));
}

// Takes the form of a list box notification, with the control id in the low word and the code in
// the high one. It is sent, not posted, so the parent has handled it before the caller goes on.
void notifyParent(HWND list, UINT code) {
    if (HWND p = GetParent(list))
        SendMessageA(p, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), code), LPARAM(list.v));
}

void mainFrameSend(UINT msg) {
    if (HWND m = appMainWnd()) SendMessageA(m, msg, 0, 0);
}

// A null node gives an empty name, which evlInsertEvent relies on to refuse it.
std::string nameOfNode(HLST node) {
    char name[EVT_NAME_MAX + 1] = "";
    if (node) dbEvtGetName(node, name);
    return name;
}

uint16_t kindOfNode(HLST node) {
    uint16_t n = 0, k = 0;
    if (node) dbEvtGetKey(node, &n, &k);
    return k;
}

LRESULT CALLBACK evlListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

} // namespace

// Fills a copy, so a change to it has no effect until evlSetProp is called. Returns 0 and leaves
// *out untouched when the window has no property.
int evlGetProp(HWND list, evlProp* out) {
    const HGLOBAL g = propHandle(list);
    if (!g) return 0;
    const void* p = GlobalLock(g);
    if (!p) return 0;
    std::memcpy(out, p, sizeof *out);
    GlobalUnlock(g);
    return 1;
}

// The first call for a window allocates the block; later calls overwrite it in place. If the
// allocation fails nothing is stored, and evlGetProp goes on returning 0.
void evlSetProp(HWND list, const evlProp* prop) {
    HGLOBAL g = propHandle(list);
    if (!g) {
        g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(evlProp));
        if (!g) return;
        SetPropA(list, kPropName, reinterpret_cast<HANDLE>(uintptr_t(g.v)));
    }
    if (void* p = GlobalLock(g)) {
        std::memcpy(p, prop, sizeof *prop);
        GlobalUnlock(g);
    }
}

namespace {

// RemovePropA hands the block back only once, so the second call, from WM_DESTROY after
// evlDestroy, frees nothing.
void removeProp(HWND list) {
    if (HGLOBAL g = HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(RemovePropA(list, kPropName)))))
        GlobalFree(g);
}

// LBS_HASSTRINGS keeps the names readable in an owner-drawn box, as evlRebindByName needs, and
// LBS_WANTKEYBOARDINPUT brings the WM_VKEYTOITEM behind the Delete key. LBS_SORT is left out
// because evlInsertEvent picks the places itself.
DWORD stylesOf(uint16_t flags) {
    DWORD s = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
              LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT | LBS_EXTENDEDSEL;
    if (flags & EVL_F_OVERVIEW) s |= LBS_MULTICOLUMN;
    if (flags & EVL_F_BORDER) s |= WS_BORDER;
    if (flags & EVL_F_SCROLL) s |= LBS_DISABLENOSCROLL;
    return s;
}

void setupLook(HWND list) {
    if (HWND p = GetParent(list))
        if (LRESULT f = SendMessageA(p, WM_GETFONT, 0, 0)) send(list, WM_SETFONT, WPARAM(f), 0);
    send(list, LB_SETCOLUMNWIDTH, EVL_COL_W);
    send(list, LB_SETITEMHEIGHT, 0, EVL_ITEM_H);
}

} // namespace

// Takes over the window in prop->list or creates one when that is 0, then subclasses it and adds
// the filter. The caller's prop is updated along with the stored copy.
HWND evlCreate(HINSTANCE inst, HWND parent, evlProp* prop, int x, int y, int w, int h) {
    HWND list(prop->list);
    if (!list) {
        list = CreateWindowExA(0, "listbox", "", stylesOf(prop->flags), x, y, w, h, parent,
                               HMENU(uint32_t(prop->id)), inst, nullptr);
        if (!list) return HWND();
    }
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(evlListProc)));
    // One saved procedure serves the lists, as they share a window class. The comparison keeps
    // evlListProc from being saved as its own predecessor, which would make it call itself without
    // end.
    if (!g_listProc && old != evlListProc) g_listProc = old;
    prop->list = list.v;
    prop->oldProc = 1;
    prop->pressed = -1;
    prop->active = 0;
    prop->drag = 0;
    prop->filter = 0;
    // Stored once before the filter exists, so that evlListProc has a property to work with, and
    // again below with the filter's handle.
    evlSetProp(list, prop);
    const HWND filter = evddCreateFilter(list);
    if (!filter) {
        removeProp(list);
        DestroyWindow(list);
        return HWND();
    }
    prop->filter = filter.v;
    evlSetProp(list, prop);
    evlFitFilter(list, filter);
    return list;
}

HWND evdlgCreateEventList(HWND dlg, int id, uint16_t flags, uint32_t maxItems) {
    evlProp p{};
    p.list = GetDlgItem(dlg, id).v;
    p.id = uint16_t(id);
    p.flags = flags;
    // The mask is tested against an event's kind in evddCanDrop: 3 admits kinds with bit 0 or 1
    // set, 255 those with a bit in the low byte.
    p.accept = (flags & EVL_F_CONDLIST) ? 3 : 255;
    p.maxItems = maxItems;
    RECT r{};
    // A template's plain list box is made again as an owner-drawn one in its place.
    if (const HWND old(p.list); old && !(GetWindowLongA(old, GWL_STYLE) & LBS_OWNERDRAWFIXED)) {
        // The place has to be read before the old box is destroyed, and turned from screen into
        // client coordinates, which a child window is created with.
        GetWindowRect(old, &r);
        POINT tl{r.left, r.top}, br{r.right, r.bottom};
        ScreenToClient(dlg, &tl);
        ScreenToClient(dlg, &br);
        r = RECT{tl.x, tl.y, br.x, br.y};
        DestroyWindow(old);
        p.list = 0;
    }
    const HWND list = evlCreate(HINSTANCE(), dlg, &p, r.left, r.top, r.right - r.left,
                                r.bottom - r.top);
    if (!list) return list;
    setupLook(list);
    evlRefresh(list);
    return list;
}

// The filter is a sibling, not a child, so it does not follow the list by itself.
void evlMove(HWND list, int x, int y, int w, int h, BOOL repaint) {
    MoveWindow(list, x, y, w, h, repaint);
    evlProp p;
    if (evlGetProp(list, &p) && p.filter) evlFitFilter(list, HWND(p.filter));
}

// Lays the filter over the list's client area, in the parent's coordinates. A bordered list at
// (10,20) with a client area of 200 by 100 gets its filter at (11,21) in that size. Scroll bars
// lie outside the client area and so keep their own mouse input.
void evlFitFilter(HWND list, HWND filter) {
    if (!filter) return;
    RECT c{};
    GetClientRect(list, &c);
    RECT w{};
    GetWindowRect(list, &w);
    POINT o{w.left, w.top};
    ScreenToClient(GetParent(list), &o);
    const int b = (GetWindowLongA(list, GWL_STYLE) & WS_BORDER) ? 1 : 0;
    MoveWindow(filter, o.x + b, o.y + b, c.right, c.bottom, TRUE);
}

void evlShow(HWND list, int show) {
    ShowWindow(list, show ? SW_SHOW : SW_HIDE);
    EnableWindow(list, show);
    evlProp p;
    if (evlGetProp(list, &p) && p.filter) {
        ShowWindow(HWND(p.filter), show ? SW_SHOW : SW_HIDE);
        EnableWindow(HWND(p.filter), show);
    }
}

// Disabling the list alone would not stop clicks, because the filter receives them.
void evlEnable(HWND list, int enable) {
    EnableWindow(list, enable);
    evlProp p;
    if (evlGetProp(list, &p) && p.filter) EnableWindow(HWND(p.filter), enable);
}

void evlDestroy(HWND list) {
    evlProp p;
    // The filter's handle must be read before the property goes, and the filter destroyed
    // separately, since it does not belong to the list window.
    if (evlGetProp(list, &p) && p.filter) DestroyWindow(HWND(p.filter));
    removeProp(list);
    DestroyWindow(list);
}

int evlGetDetailMode(HWND list) {
    evlProp p;
    return evlGetProp(list, &p) ? (p.flags & EVL_F_DETAIL) : 0;
}

// The change of mode needs another set of window styles, so the list is destroyed and created
// again. The old handle is then dead, and the caller must go on with the returned one, which is
// null on failure. If the mode is already right, the same list comes back.
HWND evlSetDetailMode(HWND list, int detail) {
    evlProp p;
    if (!evlGetProp(list, &p)) return list;
    if (bool(p.flags & EVL_F_DETAIL) == bool(detail)) return list;
    if (detail) p.flags = uint16_t((p.flags | EVL_F_DETAIL) & ~(EVL_F_OVERVIEW | EVL_F_SCROLL));
    else p.flags = uint16_t((p.flags | EVL_F_OVERVIEW | EVL_F_SCROLL) & ~EVL_F_DETAIL);
    RECT r{};
    GetWindowRect(list, &r);
    const HWND parent = GetParent(list);
    POINT a{r.left, r.top};
    ScreenToClient(parent, &a);
    // Must be asked before the window is destroyed, or the new list could not get the focus back.
    const bool focus = GetFocus() == list;
    evlDestroy(list);
    // A zero handle makes evlCreate build a new window; id, flags and sort order carry over in p.
    p.list = 0;
    const HWND n = evlCreate(HINSTANCE(), parent, &p, a.x, a.y, r.right - r.left,
                             r.bottom - r.top);
    if (!n) return n;
    setupLook(n);
    evlRefresh(n);
    if (focus) SetFocus(n);
    return n;
}

int evlSetSort(HWND list, int order) {
    evlProp p;
    if (!evlGetProp(list, &p)) return order;
    // Items are placed in order as they are inserted, so a new order takes effect through a
    // refill, which is skipped when nothing changed.
    if (p.sort != uint16_t(order)) {
        p.sort = uint16_t(order);
        evlSetProp(list, &p);
        evlRefresh(list);
    }
    return order;
}

// ---- contents

int evlInsertEvent(HWND list, HLST node) {
    // Returns the new item's index, or -1 if the node has no name, the list is full or the list
    // box fails. A maxItems of 0 means no limit, and a full list takes another event only with
    // EVL_F_REPLACE.
    evlProp p;
    if (!evlGetProp(list, &p)) return -1;
    const int n = count(list);
    const bool replace = p.maxItems && uint32_t(n) >= p.maxItems;
    if (replace && !(p.flags & EVL_F_REPLACE)) return -1;
    const std::string name = nameOfNode(node);
    if (name.empty()) return -1;
    int at;
    if (p.sort == EVL_SORT_NAME || p.sort == EVL_SORT_KIND) {
        const uint16_t kind = kindOfNode(node);
        // The first item not less than the new one.
        int lo = 0, hi = n;
        // Binary search; by kind, names decide only between equal kinds, and case is ignored. For
        // D in A, C, E: lo 0 and hi 3 test C, which is less, so lo is 2; then E is not less, so hi
        // is 2, and D goes in at 2.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const HLST m = HLST(send(list, LB_GETITEMDATA, mid));
            const uint16_t mk = kindOfNode(m);
            bool less;
            if (p.sort == EVL_SORT_KIND && mk != kind) less = mk < kind;
            else less = strcasecmp(nameOfNode(m).c_str(), name.c_str()) < 0;
            if (less) lo = mid + 1;
            else hi = mid;
        }
        at = int(send(list, LB_INSERTSTRING, lo, LPARAM(name.c_str())));
    } else if (p.sort == EVL_SORT_NONE) {
        at = int(send(list, LB_ADDSTRING, 0, LPARAM(name.c_str())));
    } else {
        at = int(send(list, LB_INSERTSTRING, n, LPARAM(name.c_str())));
    }
    if (at < 0) return -1;
    send(list, LB_SETITEMDATA, at, LPARAM(node));
    // An active list of a group should have a selection, so the new item is selected if there was
    // none.
    if ((p.flags & EVL_F_GROUP) && p.active && send(list, LB_GETSELCOUNT) <= 0)
        send(list, LB_SETSEL, TRUE, at);
    if (replace) {
        // The new item is already in, so a neighbour has to go. Inserted at 3, item 2 is removed
        // and the new one moves down to 2; inserted at 0, item 1 is removed and the index stays 0.
        const int gone = at > 0 ? at - 1 : 1;
        evlRemoveItem(list, gone);
        if (gone < at) --at;
    }
    // A scroll bar may have come or gone with the item and changed the client area the filter has
    // to cover.
    if (p.filter) evlFitFilter(list, HWND(p.filter));
    notifyParent(list, EVL_ITEMADDED);
    return at;
}

// The items behind the index move down by one, so loops that remove several have to run from the
// end.
LRESULT evlRemoveItem(HWND list, int index) {
    const LRESULT r = send(list, LB_DELETESTRING, index);
    evlProp p;
    if (evlGetProp(list, &p) && p.filter) evlFitFilter(list, HWND(p.filter));
    notifyParent(list, EVL_ITEMREMOVED);
    return r;
}

void evlRefresh(HWND list) {
    evlProp p;
    if (!evlGetProp(list, &p)) return;
    // A condition list holds a choice of events that must survive, so its items are only matched
    // again by name. The other lists show the whole event list and are simply filled anew.
    if (p.flags & EVL_F_CONDLIST) evlRebindByName(list);
    else evlRefillAll(list);
}

// Selection and caret are remembered as nodes, since indexes may mean other events after the
// refill. A node that is no longer in the list is just not found.
void evlRefillAll(HWND list) {
    std::vector<HLST> sel;
    evlGetSelNodes(list, &sel);
    const HLST caretNode = evlGetItemNode(list, int(send(list, LB_GETCARETINDEX)));
    const int top = int(send(list, LB_GETTOPINDEX));
    send(list, WM_SETREDRAW, FALSE);
    send(list, LB_RESETCONTENT);
    send(list, LB_SETHORIZONTALEXTENT, 0);
    // Filling stops at the first event that is refused, for instance when the list has reached its
    // limit.
    for (HLST n = dbEvtList(); n; n = dbEvtNext(n))
        if (evlInsertEvent(list, n) < 0) break;
    for (HLST s : sel)
        if (const int i = evlFindItem(list, s); i >= 0) send(list, LB_SETSEL, TRUE, i);
    if (const int c = evlFindItem(list, caretNode); c >= 0) send(list, LB_SETCARETINDEX, c, 1);
    // Set after the caret, because placing the caret can scroll the list.
    if (top < count(list)) send(list, LB_SETTOPINDEX, top);
    send(list, WM_SETREDRAW, TRUE);
    RECT r{};
    GetClientRect(list, &r);
    send(list, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    evlProp p;
    if (evlGetProp(list, &p) && p.filter) evlFitFilter(list, HWND(p.filter));
}

void evlRebindByName(HWND list) {
    // Runs from the last item to the first, so that a removal does not shift the items still to be
    // looked at.
    for (int i = count(list) - 1; i >= 0; --i) {
        char text[64] = "";
        // LB_GETTEXT takes no buffer size, so the length is checked before it may write into text.
        if (send(list, LB_GETTEXTLEN, i) < LRESULT(sizeof text)) send(list, LB_GETTEXT, i, LPARAM(text));
        if (const HLST n = dbEvtFindByName(dbEvtList(), text)) evlSetItemNode(list, i, n);
        else evlRemoveItem(list, i);
    }
    InvalidateRect(list, nullptr, TRUE);
}

// Writes the numbers of conditions and links, ended by a 0 that is not counted. The 0 needs a
// place too: a size of 4 leaves room for three numbers. Items of other kinds are passed over.
int evlGetCondNumbers(HWND list, uint16_t* out, int size) {
    if (size <= 0) return -1;
    int k = 0;
    for (int i = 0, n = count(list); i < n && k < size - 1; ++i) {
        uint16_t num = 0, kind = 0;
        if (const HLST node = evlGetItemNode(list, i)) dbEvtGetKey(node, &num, &kind);
        if (kind == EVT_K_COND || kind == EVT_K_LINK) out[k++] = num;
    }
    out[k] = 0;
    return k;
}

// Reads numbers up to the closing 0, trying each as a condition first and then as a link. A number
// without an event is skipped but counted, so the result is the index at which insertion was
// refused, or that of the 0.
int evlAddCondNumbers(HWND list, const uint16_t* numbers) {
    int done = 0;
    for (; numbers[done]; ++done) {
        HLST n = dbEvtFindByKey(dbEvtList(), numbers[done], EVT_K_COND);
        if (!n) n = dbEvtFindByKey(dbEvtList(), numbers[done], EVT_K_LINK);
        if (n && evlInsertEvent(list, n) < 0) break;
    }
    return done;
}

int evlFindItem(HWND list, HLST node) {
    // Without this test a null node would match an item whose data is 0.
    if (!node) return -1;
    for (int i = 0, n = count(list); i < n; ++i)
        if (HLST(send(list, LB_GETITEMDATA, i)) == node) return i;
    return -1;
}

HLST evlGetItemNode(HWND list, int index) {
    const LRESULT r = send(list, LB_GETITEMDATA, WPARAM(index));
    return r == LB_ERR ? 0 : HLST(r);
}

void evlSetItemNode(HWND list, int index, HLST node) {
    send(list, LB_SETITEMDATA, WPARAM(index), LPARAM(node));
}

// Returns the number of selected items, 0 for none or a negative list box error. The vector is
// sized by the first answer and cut to what the second one delivered.
int evlGetSelIndexes(HWND list, std::vector<int>* out) {
    out->clear();
    const int n = int(send(list, LB_GETSELCOUNT));
    if (n <= 0) return n;
    out->resize(size_t(n));
    const int got = int(send(list, LB_GETSELITEMS, WPARAM(n), LPARAM(out->data())));
    out->resize(size_t(std::max(0, got)));
    return int(out->size());
}

int evlGetSelNodes(HWND list, std::vector<HLST>* out) {
    std::vector<int> idx;
    out->clear();
    const int n = evlGetSelIndexes(list, &idx);
    for (int i : idx)
        out->push_back(evlGetItemNode(list, i));
    return n <= 0 ? n : int(out->size());
}

// Returns 0 only when there is no event at the index, which evlRelayMessage uses to raise a window
// instead. A kind without a dialog counts as handled and gives 1.
int evlOpenItem(HWND list, int index) {
    const HLST node = evlGetItemNode(list, index);
    if (!node) return 0;
    uint16_t number = 0, kind = 0;
    dbEvtGetKey(node, &number, &kind);
    const evdlgKindOps* o = evdlgGetKindOps(kind);
    const HWND dlg = o && o->open ? o->open() : HWND();
    if (!dlg) return 1;
    return evdlgShowEvent(dlg, number, kind);
}

int evlToggleItem(HWND list, int index) {
    const HLST node = evlGetItemNode(list, index);
    if (!node) return 0;
    uint16_t number = 0, kind = 0;
    dbEvtGetKey(node, &number, &kind);
    const int rc = dbEvtToggle(number, kind);
    // The main window is told only when the toggle succeeded; the caller reports an error.
    if (!rc) mainFrameSend(WM_FR_EVTCHANGED);
    return rc;
}

namespace {

// The selected events of a manager list deleted after one question.
int deleteSelectedEvents(HWND list) {
    std::vector<HLST> nodes;
    const int n = evlGetSelNodes(list, &nodes);
    if (n == 0) return 0;
    if (n < 0) return EVT_E_NOMEMORY;
    std::string names;
    // Names at most five events: with seven selected, the question shows five names followed by
    // "...".
    for (size_t i = 0; i < nodes.size() && i < 5; ++i)
        names += (i ? ", " : "") + nameOfNode(nodes[i]);
    if (nodes.size() > 5) names += "...";
    if (msgReportEx(GetParent(list), 62210, names.c_str(), nullptr, MB_OKCANCEL) != IDOK)
        return 0;
    // Breaks and the other kinds first, then links, then conditions.
    struct Key {
        uint16_t number, kind;
        std::string name;
    };
    // Number, kind and name are copied out beforehand, so the passes do not touch nodes after
    // deletions have begun.
    std::vector<Key> keys;
    for (HLST node : nodes) {
        Key k{0, 0, nameOfNode(node)};
        dbEvtGetKey(node, &k.number, &k.kind);
        keys.push_back(k);
    }
    int last = 0;
    // Deletes the keys of one class, asking again for an event that is open in a dialog. A refusal
    // brings that dialog to the top and ends the pass; in the first pass it also spares the links
    // and conditions.
    const auto pass = [&](int which) {
        for (const Key& k : keys) {
            const int cls = k.kind == EVT_K_COND ? 2 : k.kind == EVT_K_LINK ? 1 : 0;
            if (cls != which) continue;
            if (const HWND dlg = evdlgFindEditing(k.number, k.kind)) {
                if (msgReportEx(GetParent(list), 62211, k.name.c_str(), k.name.c_str(),
                                MB_OKCANCEL) != IDOK) {
                    toTop(dlg);
                    return false;
                }
            }
            // An error does not stop the pass. The last one is kept and returned.
            if (const int rc = dbEvtDelete(k.number, k.kind, 0)) last = rc;
        }
        return true;
    };
    if (pass(0)) {
        pass(1);
        pass(2);
    }
    // Sent even after a refusal, as some events may already have been deleted by then.
    mainFrameSend(WM_FR_EVTCHANGED2);
    notifyParent(list, EVL_ITEMREMOVED);
    return last;
}

} // namespace

int evlDeleteSelected(HWND list) {
    evlProp p;
    if (!evlGetProp(list, &p)) return 0;
    const int caret = int(send(list, LB_GETCARETINDEX));
    int rc = 0;
    // From a condition list only the entries are taken out and the events live on. In the other
    // lists the events themselves are deleted, after a question.
    if (p.flags & EVL_F_CONDLIST) {
        std::vector<int> idx;
        evlGetSelIndexes(list, &idx);
        // The indexes are in ascending order, so removing from the back keeps the remaining ones
        // valid.
        for (auto it = idx.rbegin(); it != idx.rend(); ++it)
            evlRemoveItem(list, *it);
    } else {
        rc = deleteSelectedEvents(list);
    }
    const int n = count(list);
    // The caret stays at its index or moves to the last item: with the caret at 4 and three items
    // left, it goes to 2.
    if (n > 0) send(list, LB_SETCARETINDEX, WPARAM(caret < n ? caret : n - 1), 0);
    return rc;
}

// Returns 1 when the selected events, leaving out conditions and links, are all disabled; a single
// enabled one turns the answer to 0. *any becomes 0 when there are none or when they are all
// invalid. One enabled and two disabled, one of them invalid, give 0 with *any 1.
int evlEnableDecision(HWND list, int* any) {
    std::vector<HLST> nodes;
    evlGetSelNodes(list, &nodes);
    int e = 0, d = 0, v = 0;
    for (HLST node : nodes) {
        uint16_t number = 0, kind = 0;
        uint8_t status = 0;
        dbEvtGetKeyStatus(node, &number, &kind, &status);
        if (kind == EVT_K_COND || kind == EVT_K_LINK) continue;
        if (status & EVT_S_INVALID) ++v;
        if (status & 1) ++e;
        else ++d;
    }
    if (any) *any = e + d != v;
    return d > 0 && e == 0;
}

void evlToggleSelected(HWND list) {
    int any = 0;
    const int enable = evlEnableDecision(list, &any);
    if (!any) return;
    std::vector<HLST> nodes;
    evlGetSelNodes(list, &nodes);
    std::vector<std::pair<uint16_t, uint16_t>> keys;
    for (HLST node : nodes) {
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(node, &number, &kind);
        keys.emplace_back(number, kind);
    }
    // One decision holds for the whole selection, so a mixed one is disabled together instead of
    // each event being flipped. A failure is reported and the loop goes on.
    for (auto [number, kind] : keys)
        if (const int rc = enable ? dbEvtEnable(number, kind) : dbEvtDisable(number, kind))
            msgError(GetParent(list), rc, MB_OK);
    mainFrameSend(WM_FR_EVTCHANGED);
}

// Makes the list with this id the active one among the group lists in the range; an id outside the
// range leaves none active. Lists whose state does not change are skipped, so their selection is
// not disturbed.
void evlActivateInGroup(HWND dlg, int id, int first, int last) {
    for (int i = first; i <= last; ++i) {
        const HWND l = GetDlgItem(dlg, i);
        evlProp p;
        if (!l || !evlGetProp(l, &p) || !(p.flags & EVL_F_GROUP)) continue;
        const uint32_t now = i == id;
        if (now == p.active) continue;
        p.active = now;
        evlSetProp(l, &p);
        if (now) {
            const int c = int(send(l, LB_GETCARETINDEX));
            if (c >= 0 && c < count(l)) send(l, LB_SETSEL, TRUE, c);
        } else {
            // An index of -1 applies to the whole list, so an inactive list shows no selection.
            send(l, LB_SETSEL, FALSE, -1);
        }
        InvalidateRect(l, nullptr, TRUE);
    }
}

int evlGetActiveInGroup(HWND dlg, int first, int last) {
    for (int i = first; i <= last; ++i) {
        evlProp p;
        const HWND l = GetDlgItem(dlg, i);
        if (l && evlGetProp(l, &p) && (p.flags & EVL_F_GROUP) && p.active) return i;
    }
    return -1;
}

void evlNotifyWatchWnd() {
    CMvFrmCore* core = frmCore();
    if (CMdiWndBase* w = core ? core->FindWndOfKind(MDI_KIND_WATCH) : nullptr)
        if (HWND v = w->GetViewHwnd())
            if (HWND g = GetDlgItem(v, 201)) SendMessageA(g, 1037, 0, 0);
}

// For a dialog procedure to call with its own messages. The result is 0 when the message is not
// for this list, so a dialog with several lists can offer it to each in turn.
LRESULT evlRelayMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND list = GetDlgItem(dlg, id);
    if (!list) return 0;
    switch (msg) {
    case WM_DRAWITEM:
        if (int(wp) != id) return 0;
        evlDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return 1;
    case WM_MEASUREITEM:
        if (int(wp) != id) return 0;
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = EVL_ITEM_H;
        return 1;
    case WM_VKEYTOITEM:
        if (HWND(uint32_t(lp)) != list || GetFocus() != list) return 0;
        if (LOWORD(wp) == VK_DELETE) {
            if (const int rc = evlDeleteSelected(list)) msgError(dlg, rc, MB_OK);
            evlNotifyWatchWnd();
        }
        // For WM_VKEYTOITEM, -1 lets the list box carry out its default action for the key.
        SetWindowLongA(dlg, DWL_MSGRESULT, -1);
        return -1;
    case WM_COMMAND:
        if (HWND(uint32_t(lp)) != list) return 0;
        if (HIWORD(wp) == LBN_DBLCLK) {
            // The first click of the pair has put the caret on the item. With no event there, the
            // popup dialog or the main window is brought to the top.
            if (!evlOpenItem(list, int(send(list, LB_GETCARETINDEX)))) {
                const bool popup = GetWindowLongA(dlg, GWL_STYLE) & WS_POPUP;
                toTop(popup ? dlg : appMainWnd());
            }
        } else if (HIWORD(wp) == LBN_SETFOCUS || HIWORD(wp) == LBN_KILLFOCUS) {
            // The box drawn in an empty active list depends on the focus, so the list is repainted
            // when the focus comes or goes.
            InvalidateRect(list, nullptr, FALSE);
        }
        return 0;
    default:
        return 0;
    }
}

HWND evlGetListOfFilter(HWND wnd) {
    char cls[64] = "";
    // The class is checked before the window long is read, as that value is a list handle only in
    // a filter window.
    if (!wnd || !GetClassNameA(wnd, cls, sizeof cls) || strcasecmp(cls, "EventListFilter") != 0)
        return HWND();
    return HWND(uint32_t(GetWindowLongA(wnd, 0)));
}

namespace {

LRESULT CALLBACK evlListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The list box's own procedure runs first for each message; the cases below then replace its
    // result or draw over what it painted.
    const LRESULT r = g_listProc ? CallWindowProcA(g_listProc, h, msg, wp, lp)
                                 : DefWindowProcA(h, msg, wp, lp);
    evlProp p;
    if (!evlGetProp(h, &p)) return r;
    switch (msg) {
    case WM_EVL_GETSTATUS: {
        const HLST n = evlGetItemNode(h, int(wp));
        if (!n) return 2;
        uint16_t number = 0, kind = 0;
        uint8_t status = 0;
        dbEvtGetKeyStatus(n, &number, &kind, &status);
        return status;
    }
    case WM_EVL_GETKEY: {
        const HLST n = evlGetItemNode(h, int(wp));
        if (!n) return 0;
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(n, &number, &kind);
        // Number in the low word and kind in the high one, the form evlSelectByKey takes: number 5
        // of kind 2 is 0x00020005.
        return LRESULT(uint32_t(number) | uint32_t(kind) << 16);
    }
    case WM_EVL_SETTEXTITEM:
        if (!(p.flags & EVL_F_DETAIL)) return 0;
        // Picks the item whose detail text the next WM_GETTEXT returns. The variable is shared by
        // the lists, so the two messages must be sent one right after the other.
        g_textItem = int(wp);
        return 1;
    case WM_GETTEXT: {
        if (!wp || !lp) return 0;
        char* out = reinterpret_cast<char*>(lp);
        out[0] = 0;
        const HLST n = evlGetItemNode(h, g_textItem);
        if (!n) return 0;
        uint16_t number = 0, kind = 0;
        dbEvtGetKey(n, &number, &kind);
        std::string text(EVL_DETAIL_MAX, '\0');
        dbEvtFormatDetail(kind, number, text.data());
        // Cut to leave room for the terminator: a buffer of 10 gets at most 9 characters.
        const size_t len = std::min(std::strlen(text.c_str()), size_t(wp) - 1);
        std::memcpy(out, text.data(), len);
        out[len] = 0;
        return LRESULT(len);
    }
    case WM_GETTEXTLENGTH:
        return 200;
    case WM_SYSKEYDOWN:
        // Enter arrives as WM_SYSKEYDOWN while Alt is held, so Alt+Enter toggles the selected
        // events.
        if (wp == VK_RETURN) {
            evlToggleSelected(h);
            return 0;
        }
        return r;
    case WM_PAINT:
        // Without items nothing is owner-drawn, so the detail mode's dividing line and the mark of
        // an active list are painted here, after the list box has finished its own painting.
        if (count(h) == 0) {
            HDC dc = GetDC(h);
            RECT c{};
            GetClientRect(h, &c);
            if (p.flags & EVL_F_DETAIL) {
                RECT line{c.left + 86, c.top, c.left + 87, c.bottom};
                FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
            if ((p.flags & EVL_F_GROUP) && p.active && GetFocus() != h && IsWindowEnabled(h)) {
                RECT box{c.left + 1, c.top + 2, c.left + 84, c.top + 18};
                const HBRUSH hi = GetSysColorBrush(COLOR_HIGHLIGHT);
                for (RECT e : {RECT{box.left, box.top, box.right, box.top + 1},
                               RECT{box.left, box.bottom - 1, box.right, box.bottom},
                               RECT{box.left, box.top, box.left + 1, box.bottom},
                               RECT{box.right - 1, box.top, box.right, box.bottom}})
                    FillRect(dc, &e, hi);
            }
            ReleaseDC(h, dc);
        }
        return r;
    case WM_DESTROY:
        // Frees the block when the list is destroyed along with its parent and not through
        // evlDestroy.
        removeProp(h);
        return r;
    default:
        return r;
    }
}

} // namespace

// Works the index out from the size of item 0, as the items are of one size. Several columns fill
// downwards: with items 90 by 20, a client height of 100 and top index 10, point (100,45) is
// column 1, row 2 of 5 rows, so 10 + 5 + 2 = 17.
int evlItemFromPoint(HWND list, POINT pt) {
    RECT first{};
    if (send(list, LB_GETITEMRECT, 0, LPARAM(&first)) == LB_ERR || count(list) == 0) return -1;
    const int ih = first.bottom - first.top, iw = first.right - first.left;
    if (ih <= 0 || iw <= 0 || pt.x < 0 || pt.y < 0) return -1;
    RECT c{};
    GetClientRect(list, &c);
    const int rows = std::max(1, int(c.bottom / ih));
    const bool multi = GetWindowLongA(list, GWL_STYLE) & LBS_MULTICOLUMN;
    // Below the last full row there may be a strip too low for an item; a point there would
    // otherwise count into the next column.
    if (multi && pt.y / ih >= rows) return -1;
    const int top = int(send(list, LB_GETTOPINDEX));
    const int i = multi ? top + (pt.x / iw) * rows + pt.y / ih : top + pt.y / ih;
    return i < count(list) ? i : -1;
}

// Answers 1 on the 16 by 16 image, 3 elsewhere left of x 85, 4 to the right of that and 5 when
// there is no such item. The filter window chooses between toggle, drag and click by these values.
int evlHitPart(HWND list, int index, POINT pt) {
    RECT r{};
    if (index < 0 || send(list, LB_GETITEMRECT, index, LPARAM(&r)) == LB_ERR) return 5;
    const int x = pt.x - r.left, y = pt.y - r.top;
    if (x >= 3 && x < 19 && y >= 2 && y < 18) return 1;
    return x < 85 ? 3 : 4;
}

void dbEvtClearAll() {
    dbEvtDeleteAllOfKinds();
    dbEvtFreeAll(dbEvtListHead());
    evlFreeShared();
}

// ---- the Event Manager's list

namespace {
// Kept outside the list's evlProp, so the chosen mode and order outlive the window and apply when
// evmCreateList runs again.
int g_evmDetail = 0;
int g_evmSort = 0;
} // namespace

HWND evmCreateList(HWND view) {
    evlProp p{};
    p.id = EVM_LIST_ID;
    p.flags = g_evmDetail == 1 ? 13 : 14;
    p.accept = 0;
    p.sort = uint16_t(g_evmSort);
    RECT c{};
    GetClientRect(view, &c);
    // The top 30 pixels of the view stay free: a view 400 high gives a list 370 high.
    const HWND list = evlCreate(HINSTANCE(), view, &p, 0, 30, c.right, c.bottom - 30);
    if (!list) return list;
    setupLook(list);
    evlRefresh(list);
    // Comes after the fill, because the buttons depend on the number of items.
    evmUpdateButtons(view);
    return list;
}

HWND evmGetList(HWND view) {
    // A null view stands for the manager window's current one. If there is none, the result is
    // null and the callers do nothing to the list.
    if (!view) view = CEvMgrWnd::GetViewHwnd();
    return view ? GetDlgItem(view, EVM_LIST_ID) : HWND();
}

void evmRefresh() {
    // The states are brought up to date even while the manager window is closed, and before the
    // list is filled from them.
    dbEvtRefreshStates();
    if (const HWND list = evmGetList(HWND())) {
        evlRefresh(list);
        evmUpdateButtons(CEvMgrWnd::GetViewHwnd());
    }
}

void evmUpdateButtons(HWND view) {
    const HWND list = evmGetList(view);
    if (!view || !list) return;
    const int sel = int(send(list, LB_GETSELCOUNT));
    EnableWindow(GetDlgItem(view, 2211), sel == 1);
    EnableWindow(GetDlgItem(view, 2131), sel > 0);
    EnableWindow(GetDlgItem(view, 2134), count(list) > 0);
    int any = 0;
    const int enable = evlEnableDecision(list, &any);
    char text[32] = "";
    // The label follows what evlToggleSelected would do with the selection. With nothing selected
    // it falls back to the enabling text, and the button is disabled through any.
    resLoadString(enable || sel <= 0 ? 384 : 385, text, sizeof text);
    SetDlgItemTextA(view, 2212, text);
    EnableWindow(GetDlgItem(view, 2212), any);
}

void evmGetSettings(int* detail, int* sort) {
    *detail = g_evmDetail;
    *sort = g_evmSort;
}

void evmApplySettings(int detail, int sort) {
    g_evmDetail = detail;
    g_evmSort = sort;
    if (HWND list = evmGetList(HWND())) {
        // The order must come first: evlSetDetailMode may destroy this list and create another,
        // after which the handle is no longer valid.
        evlSetSort(list, sort);
        evlSetDetailMode(list, detail);
    }
}

void evlSelectByKey(HWND view, uint32_t key) {
    const HWND list = evmGetList(view);
    if (!list) return;
    // The old selection is cleared before the search, so an unknown key leaves nothing selected.
    send(list, LB_SETSEL, FALSE, -1);
    const HLST node = dbEvtFindByKey(dbEvtList(), uint16_t(key), uint16_t(key >> 16));
    const int i = evlFindItem(list, node);
    if (i < 0) return;
    send(list, LB_SETSEL, TRUE, i);
    send(list, LB_SETTOPINDEX, i);
}
