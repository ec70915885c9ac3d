// Menus and accelerators: the data here, shown as a toolkit menu bar at the
// top of the window (outside its client area) and as popups. Before a popup
// shows, the owner gets WM_INITMENU and WM_INITMENUPOPUP and the popup is
// built again from the data; a hovered item sends WM_MENUSELECT, a chosen
// one posts WM_COMMAND.
#include "backend.h"
#include "mfc/frame.h"
#include "restext.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One entry of a menu. A command uses id and leaves popup empty; a popup uses popup and leaves id
// at 0.
struct Item {
    UINT flags = 0; // MF_ flags: grayed, checked, popup, separator
    UINT id = 0;
    HMENU popup;
    std::string text;
};
struct Menu {
    bool bar = false;
    std::vector<Item> items;
};

// The data behind the menu handles, not freed at exit. Adding a menu leaves the others in place,
// but an Item pointer is good only until the item list that holds it changes.
std::map<uint32_t, Menu>& menus() {
    static auto* m = new std::map<uint32_t, Menu>;
    return *m;
}
// Counts up and does not go back, so the handle of a destroyed menu is not soon given to a new
// one.
uint32_t g_nextMenu = 0x10;

// Serves as the check for a valid handle too: null for an empty, unknown or destroyed menu.
Menu* menuOf(HMENU h) {
    auto it = menus().find(h.v);
    return it == menus().end() ? nullptr : &it->second;
}

HMENU newMenu(bool bar) {
    uint32_t h = g_nextMenu++;
    menus()[h].bar = bar;
    return HMENU(h);
}

// The item at POS (MF_BYPOSITION) or with command POS, searched through
// the popups; *OWNER gets the menu that holds it.
Item* findItem(HMENU menu, UINT pos, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
    Menu* m = menuOf(menu);
    if (!m) return nullptr;
    // A position counts in MENU itself and does not reach into its popups.
    if (flags & MF_BYPOSITION) {
        if (pos >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = pos;
        return &m->items[pos];
    }
    // The menu's own commands are tried before the popups, so a nearer item wins over a deeper one
    // with the same id. Popups and separators are left out, as their id of 0 would answer a search
    // for command 0.
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == pos) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
    }
    for (Item& it : m->items)
        if (it.flags & MF_POPUP)
            if (Item* found = findItem(it.popup, pos, flags, owner, index)) return found;
    return nullptr;
}

// Keeps the flags that describe the item and drops those that describe the call, such as
// MF_BYPOSITION. With MF_POPUP the id argument is the handle of the submenu.
Item makeItem(UINT flags, UINT_PTR id, LPCSTR text) {
    Item it;
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_POPUP)
        it.popup = HMENU(static_cast<uint32_t>(id));
    else
        it.id = static_cast<UINT>(id);
    if (text && !(flags & MF_SEPARATOR)) it.text = text;
    return it;
}

// Destroys a menu and the popups below it.
void destroyTree(HMENU h) {
    Menu* m = menuOf(h);
    if (!m) return;
    // The handles are copied out because erasing the menu destroys its items. Erasing before going
    // down also ends the recursion if a menu is reached a second time.
    std::vector<HMENU> subs;
    for (const Item& it : m->items)
        if (it.flags & MF_POPUP) subs.push_back(it.popup);
    menus().erase(h.v);
    for (HMENU s : subs)
        destroyTree(s);
}

QString qtext(const std::string& s) {
    return QString::fromUtf8(s.c_str());
}

// Builds a toolkit menu from the data of MENU for OWNER.
void fill(QMenu* q, HMENU menu, HWND owner);

// A popup whose items are made again from the data each time it opens.
QMenu* popupFor(QWidget* parent, HMENU menu, HWND owner, int index, bool fromBar, HMENU bar) {
    auto* q = new QMenu(parent);
    // Handling the messages below can destroy the owner and this popup with it; the guard then
    // turns null and fill() is skipped.
    QPointer<QMenu> guard(q);
    QObject::connect(q, &QMenu::aboutToShow, q, [=] {
        // WM_INITMENU goes out here just for popups of the bar. TrackPopupMenu sends its own, and
        // a nested popup belongs to a menu already announced.
        if (fromBar && IsWindow(owner)) {
            SendMessageA(owner, WM_INITMENU, static_cast<WPARAM>(bar.v), 0);
            // The bar's item selected, as the bar's own popup opens.
            if (IsWindow(owner))
                SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(index, MF_POPUP | MF_HILITE),
                             static_cast<LPARAM>(bar.v));
        }
        // Asked again because the messages before may have destroyed the owner.
        if (IsWindow(owner))
            SendMessageA(owner, WM_INITMENUPOPUP, static_cast<WPARAM>(menu.v),
                         MAKELPARAM(index, 0));
        // Filled after the owner has answered, so the items it enabled, checked or changed during
        // WM_INITMENUPOPUP are shown in their new state.
        if (guard) fill(guard, menu, owner);
    });
    return q;
}

// Replaces the contents of Q by the present data of MENU. If the menu is gone, Q stays empty.
void fill(QMenu* q, HMENU menu, HWND owner) {
    // clear() does not delete the submenus, so they are released here. deleteLater waits until
    // control is back in the event loop, in case one of them is still in use.
    for (QAction* a : q->actions())
        if (a->menu()) a->menu()->deleteLater();
    q->clear();
    Menu* m = menuOf(menu);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        if (it.flags & MF_SEPARATOR) {
            q->addSeparator();
            continue;
        }
        QAction* a;
        if (it.flags & MF_POPUP) {
            // The nested popup stays empty for now and fills itself when it opens. Its position is
            // kept as the index it reports in WM_INITMENUPOPUP.
            QMenu* sub = popupFor(q, it.popup, owner, static_cast<int>(i), false, {});
            sub->setTitle(qtext(it.text));
            a = q->addMenu(sub);
        } else {
            a = q->addAction(qtext(it.text));
            // Copied for the handler, which runs later, when the item list may have changed. The
            // same id is stored in the action, where TrackPopupMenu reads the choice.
            UINT id = it.id;
            a->setData(id);
            QObject::connect(a, &QAction::triggered, [owner, id] {
                // Posted, so the command runs after the toolkit has finished with the menu.
                if (IsWindow(owner)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            });
        }
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        UINT flags = it.flags | MF_HILITE;
        // WM_MENUSELECT names a command by its id but a popup by its position in the menu.
        UINT sel = (it.flags & MF_POPUP) ? static_cast<UINT>(i) : it.id;
        QObject::connect(a, &QAction::hovered, [owner, sel, flags, menu] {
            if (IsWindow(owner))
                SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(sel, flags),
                             static_cast<LPARAM>(menu.v));
        });
    }
}

// Looks among the direct children of the window's widget, so the bar of a window further down is
// not taken for this one.
QMenuBar* barOf(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    return w ? w->findChild<QMenuBar*>("mvxMenuBar", Qt::FindDirectChildrenOnly) : nullptr;
}

// Keeps the bar as wide as its window.
class BarSizer : public QObject {
  public:
    using QObject::QObject;
    // Watches the window's widget and not the bar. The result is false so that the window handles
    // its resize as well.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(obj);
            if (auto* b = w->findChild<QMenuBar*>("mvxMenuBar", Qt::FindDirectChildrenOnly))
                b->setGeometry(0, 0, w->width(), b->height());
        }
        return false;
    }
};

// Brings the toolkit bar into line with the window's menu: makes, refills or removes it. The
// client area starts below the bar, so each change of the bar also sets the inset and places the
// children again.
void showBar(HWND hwnd) {
    QWidget* w = mvxWidget(hwnd);
    if (!w) return;
    HMENU menu = GetMenu(hwnd);
    QMenuBar* bar = barOf(hwnd);
    // No menu, or one destroyed meanwhile: the bar goes and its strip returns to the client area.
    if (!menu || !menuOf(menu)) {
        if (bar) delete bar;
        MvxSetClientInset(hwnd, 0);
        mvxResyncChildren(hwnd);
        return;
    }
    if (!bar) {
        // Made once and then refilled, so the resize filter is installed a single time; as a child
        // of the bar, the filter goes with it.
        bar = new QMenuBar(w);
        bar->setObjectName("mvxMenuBar");
        // A native bar could be shown outside the window, and the inset would then leave an empty
        // strip.
        bar->setNativeMenuBar(false);
        w->installEventFilter(new BarSizer(bar));
    }
    for (QAction* a : bar->actions())
        if (a->menu()) a->menu()->deleteLater();
    bar->clear();
    Menu* m = menuOf(menu);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // Popups open and fill on demand, a plain command in the bar posts WM_COMMAND directly,
        // and separators are left out.
        if (it.flags & MF_POPUP) {
            QMenu* q = popupFor(bar, it.popup, hwnd, static_cast<int>(i), true, menu);
            q->setTitle(qtext(it.text));
            bar->addMenu(q)->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        } else if (!(it.flags & MF_SEPARATOR)) {
            QAction* a = bar->addAction(qtext(it.text));
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [hwnd, id] {
                if (IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            });
        }
    }
    // Measured after the items are in, since the hint depends on them. The bar and the inset use
    // the same height, so the client area begins right below the bar.
    int h = bar->sizeHint().height();
    bar->setGeometry(0, 0, w->width(), h);
    bar->show();
    MvxSetClientInset(hwnd, h);
    mvxResyncChildren(hwnd);
}

// Returns 0 for an unknown name, which makes LoadAcceleratorsA fail.
int vkByName(const std::string& n) {
    static const std::pair<const char*, int> names[] = {
        {"VK_BACK", VK_BACK},     {"VK_TAB", VK_TAB},       {"VK_RETURN", VK_RETURN},
        {"VK_ESCAPE", VK_ESCAPE}, {"VK_SPACE", VK_SPACE},   {"VK_PRIOR", VK_PRIOR},
        {"VK_NEXT", VK_NEXT},     {"VK_END", VK_END},       {"VK_HOME", VK_HOME},
        {"VK_LEFT", VK_LEFT},     {"VK_UP", VK_UP},         {"VK_RIGHT", VK_RIGHT},
        {"VK_DOWN", VK_DOWN},     {"VK_INSERT", VK_INSERT}, {"VK_DELETE", VK_DELETE},
        {"VK_PAUSE", VK_PAUSE},
    };
    for (const auto& [name, vk] : names)
        if (n == name) return vk;
    // "VK_F12" gives 12 and so VK_F1 + 11. "VK_F25" is out of range, and a name without digits
    // after the F reads as 0, so both return 0.
    if (n.size() >= 4 && n.compare(0, 4, "VK_F") == 0) {
        int k = std::atoi(n.c_str() + 4);
        if (k >= 1 && k <= 24) return VK_F1 + k - 1;
    }
    return 0;
}

// The entries stay in table order, which matters: the first match wins.
struct Accel {
    std::vector<ACCEL> entries;
};
std::map<uint32_t, Accel>& accels() {
    static auto* m = new std::map<uint32_t, Accel>;
    return *m;
}
uint32_t g_nextAccel = 0x10;

// The high bit tells whether the key is down; the low bit is the toggle state and is ignored.
bool keyDown(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// Returns 1 when an entry matched and its command was sent, else 0, so that the caller can pass
// the message on.
int translateAccel(HWND hwnd, HACCEL accel, LPMSG msg) {
    auto it = accels().find(accel.v);
    if (!msg || it == accels().end() || !IsWindow(hwnd)) return 0;
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
    bool shift = keyDown(VK_SHIFT), ctrl = keyDown(VK_CONTROL), alt = keyDown(VK_MENU);
    for (const ACCEL& a : it->second.entries) {
        bool virt = a.fVirt & FVIRTKEY;
        if (virt) {
            // A virtual key entry matches key-down messages, and the three modifiers must be
            // exactly as listed: Ctrl+S does not answer to Ctrl+Shift+S.
            if ((m != WM_KEYDOWN && m != WM_SYSKEYDOWN) || (msg->wParam & 0xFF) != a.key) continue;
            if (shift != bool(a.fVirt & FSHIFT) || ctrl != bool(a.fVirt & FCONTROL) ||
                alt != bool(a.fVirt & FALT))
                continue;
        } else {
            // A character entry compares the typed character. Shift has already had its effect on
            // that character, so Alt is the one modifier compared.
            if ((m != WM_CHAR && m != WM_SYSCHAR) || msg->wParam != a.key) continue;
            if (bool(a.fVirt & FALT) != alt) continue;
        }
        // Like a menu item, but with 1 in the high word.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // The command was sent, not posted, so its handler has run by now. What the handler
        // returned makes no difference.
        return 1;
    }
    return 0;
}

} // namespace

void mvxShowMenuBar(HWND hwnd) {
    showBar(hwnd);
}

int mvxTranslateAccelerator(HWND hwnd, HACCEL accel, LPMSG msg) {
    return translateAccel(hwnd, accel, msg);
}

HMENU WINAPI CreateMenu(void) {
    return newMenu(true);
}

HMENU WINAPI CreatePopupMenu(void) {
    return newMenu(false);
}

// Takes the popups below with it. A popup that must survive has to be taken out with RemoveMenu
// first.
BOOL WINAPI DestroyMenu(HMENU menu) {
    if (!menuOf(menu)) return FALSE;
    destroyTree(menu);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) {
    return menuOf(menu) ? TRUE : FALSE;
}

// Changes the data alone. A popup shows the new item the next time it opens, while a bar needs
// DrawMenuBar or SetMenu.
BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = menuOf(menu);
    if (!m) return FALSE;
    m->items.push_back(makeItem(flags, id, text));
    return TRUE;
}

BOOL WINAPI InsertMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* owner = nullptr;
    size_t index = 0;
    // By command, the item found may lie in a nested popup; the new item then goes into that
    // popup, right before it.
    if (!findItem(menu, pos, flags, &owner, &index)) {
        // Past the end (or (UINT)-1) appends.
        if (!(flags & MF_BYPOSITION) || !menuOf(menu)) return FALSE;
        owner = menuOf(menu);
        index = owner->items.size();
    }
    owner->items.insert(owner->items.begin() + static_cast<long>(index), makeItem(flags, id, text));
    return TRUE;
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
    // The whole item is replaced, so a check mark or gray state not given in FLAGS is lost.
    Item* it = findItem(menu, pos, flags);
    if (!it) return FALSE;
    *it = makeItem(flags, id, text);
    return TRUE;
}

namespace {
BOOL removeItem(HMENU menu, UINT pos, UINT flags, bool destroy) {
    Menu* owner = nullptr;
    size_t index = 0;
    Item* it = findItem(menu, pos, flags, &owner, &index);
    if (!it) return FALSE;
    // Taken before the erase, which ends the life of the item. DeleteMenu destroys the popup too,
    // while RemoveMenu leaves it for further use.
    HMENU popup = (it->flags & MF_POPUP) ? it->popup : HMENU();
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    if (destroy && popup) destroyTree(popup);
    return TRUE;
}
} // namespace

BOOL WINAPI DeleteMenu(HMENU menu, UINT pos, UINT flags) {
    return removeItem(menu, pos, flags, true);
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT pos, UINT flags) {
    return removeItem(menu, pos, flags, false);
}

// Returns the former check state, or -1 when there is no such item. MF_UNCHECKED is zero, so
// leaving out MF_CHECKED clears the mark.
DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Item* it = findItem(menu, item, flags);
    if (!it) return static_cast<DWORD>(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Item* it = findItem(menu, item, flags);
    if (!it) return -1;
    BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together. MF_ENABLED is zero, so passing it clears them.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    bool found = false;
    // FIRST to LAST are ids or positions, depending on FLAGS. Numbers without an item are passed
    // over, and a single hit is enough for TRUE.
    for (UINT i = first; i <= last; ++i)
        if (Item* it = findItem(menu, i, flags)) {
            found = true;
            it->flags = i == check ? it->flags | MF_CHECKED : it->flags & ~MF_CHECKED;
        }
    return found ? TRUE : FALSE;
}

UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags) {
    Item* it = findItem(menu, item, flags);
    if (!it) return static_cast<UINT>(-1);
    if (it->flags & MF_POPUP) {
        Menu* sub = menuOf(it->popup);
        UINT n = sub ? static_cast<UINT>(sub->items.size()) : 0;
        // For a popup the number of its items goes above the low byte: three items with MF_POPUP
        // alone give 0x310.
        return (n << 8) | (it->flags & 0xFF);
    }
    return it->flags;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    Menu* m = menuOf(menu);
    // -1 for an invalid menu, so a loop that starts at count - 1 and runs down to 0 does nothing.
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int pos) {
    Menu* m = menuOf(menu);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return static_cast<UINT>(-1);
    const Item& it = m->items[static_cast<size_t>(pos)];
    // A popup has no command id and gives the same -1 as a bad position.
    return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id;
}

HMENU WINAPI GetSubMenu(HMENU menu, int pos) {
    Menu* m = menuOf(menu);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
    const Item& it = m->items[static_cast<size_t>(pos)];
    return (it.flags & MF_POPUP) ? it.popup : HMENU();
}

int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int size, UINT flags) {
    Item* it = findItem(menu, item, flags);
    if (!it) return 0;
    // Without a buffer the result is the length needed, not counting the terminating zero.
    if (!buf || size <= 0) return static_cast<int>(it->text.size());
    // One byte is kept for the terminating zero: a buffer of 5 receives "Clos" from "Close", and
    // the result is 4.
    size_t n = std::min(it->text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, it->text.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
    // Child windows are refused because their GWL_ID is the child id, which a menu handle would
    // overwrite. An empty menu is allowed and removes the bar.
    if (!IsWindow(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
    if (menu && !menuOf(menu)) return FALSE;
    // A top-level window's id is its menu.
    SetWindowLongA(hwnd, GWL_ID, static_cast<LONG>(menu.v));
    showBar(hwnd);
    return TRUE;
}

HMENU WINAPI GetMenu(HWND hwnd) {
    if (!IsWindow(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
    HMENU m(static_cast<uint32_t>(GetWindowLongA(hwnd, GWL_ID)));
    // The stored value is checked against the live menus, so a window whose menu was destroyed
    // counts as having none.
    return menuOf(m) ? m : HMENU();
}

// Builds the bar again from the data; unlike the popups, the bar is not refilled when it is used.
BOOL WINAPI DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    showBar(hwnd);
    return TRUE;
}

namespace {
// Tokens with one put back: options end where the next line's word starts.
struct Reader {
    MvxResText& t;
    MvxResToken back;
    bool hasBack = false;
    // Hands out the token put back, if there is one, before reading further.
    bool next(MvxResToken& tok) {
        if (hasBack) {
            hasBack = false;
            tok = back;
            return true;
        }
        return t.next(tok);
    }
    // There is room for one token, so it must be read again before another is put back.
    void unread(const MvxResToken& tok) {
        back = tok;
        hasBack = true;
    }
};

// POPUP "text" ... END and MENUITEM lines into MENU; false on a bad line.
bool parseMenu(Reader& r, HMENU menu) {
    MvxResToken tok;
    while (r.next(tok)) {
        // Ends one level: the recursion for a POPUP returns here, and so does the outermost call
        // at the END that LoadMenuA adds.
        if (tok.text == "END") return true;
        if (tok.text == "POPUP") {
            MvxResToken text;
            r.next(text);
            HMENU sub = CreatePopupMenu();
            if (!parseMenu(r, sub)) return false;
            AppendMenuA(menu, MF_POPUP, sub.v, text.text.c_str());
            continue;
        }
        if (tok.text != "MENUITEM") return false;
        MvxResToken id, text, opt;
        // A line has the id before the text, except for a separator, which has the word SEPARATOR
        // in place of the id and nothing after it.
        r.next(id);
        if (id.text == "SEPARATOR") {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        if (id.kind != MvxResToken::Number || !r.next(text) || text.kind != MvxResToken::String)
            return false;
        UINT flags = MF_STRING;
        // The number of options is open, so reading goes on until a token is none of them. In a
        // line ending with GRAYED followed by another MENUITEM, that second MENUITEM is put back
        // and starts the next round.
        while (r.next(opt)) {
            if (opt.text == "GRAYED")
                flags |= MF_GRAYED;
            else if (opt.text == "CHECKED")
                flags |= MF_CHECKED;
            else if (opt.text == "INACTIVE")
                flags |= MF_DISABLED;
            else {
                r.unread(opt);
                break;
            }
        }
        AppendMenuA(menu, flags, static_cast<UINT_PTR>(id.number), text.text.c_str());
    }
    // The tokens ran out before the END of this level.
    return false;
}
} // namespace

HMENU WINAPI LoadMenuA(HINSTANCE, LPCSTR name) {
    const std::string* text = mvxFindResource("MENU", name);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Made before parsing, as parseMenu adds to an existing menu; on a bad line it is destroyed
    // again and the caller gets an empty handle.
    HMENU bar = CreateMenu();
    // The block holds the items up to its END (cut off by the index).
    std::string block = *text + "\nEND\n";
    MvxResText tb(block.c_str(), "MENU");
    Reader r{tb, {}, false};
    if (!parseMenu(r, bar)) {
        DestroyMenu(bar);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return bar;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!menuOf(menu) || !IsWindow(owner)) return FALSE;
    QWidget* parent = mvxWidget(owner);
    // The popup is not marked as coming from a bar, so WM_INITMENU is sent here. WM_INITMENUPOPUP
    // follows when the popup is about to show.
    QMenu* q = popupFor(parent, menu, owner, 0, false, {});
    SendMessageA(owner, WM_INITMENU, static_cast<WPARAM>(menu.v), 0);
    UINT chosen = 0;
    bool done = false;
    // The handlers refer to local variables, which works because the modal loop below keeps this
    // call alive while the menu is up. A choice in a nested popup is reported by this outer menu
    // too.
    QObject::connect(q, &QMenu::triggered, [&](QAction* a) { chosen = a->data().toUInt(); });
    QObject::connect(q, &QMenu::aboutToHide, [&] {
        // Hiding ends the loop, whether an item was chosen or not. The empty message gives the
        // loop something to wake up for, so that it sees the flag.
        done = true;
        PostMessageA(owner, WM_NULL, 0, 0);
    });
    q->popup(QPoint(x, y));
    // The test kit chooses an item of the menu that is up through mvxOpenPopup().
    mvxModalLoop(HWND(), &done, MSGF_MENU);
    q->deleteLater();
    // The item's own action posted the command; TPM_RETURNCMD takes it back.
    if (flags & TPM_RETURNCMD) {
        MSG m;
        if (chosen) PeekMessageA(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        // 0 when the menu was dismissed; no command was posted then, so there is none to take
        // back.
        return static_cast<BOOL>(chosen);
    }
    return TRUE;
}

HACCEL WINAPI CreateAcceleratorTableA(const ACCEL* entries, int count) {
    // An empty table is refused. The entries are copied, so the caller may free its array
    // afterwards.
    if (!entries || count <= 0) return nullptr;
    uint32_t h = g_nextAccel++;
    accels()[h].entries.assign(entries, entries + count);
    return HACCEL(h);
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL accel) {
    return accels().erase(accel.v) ? TRUE : FALSE;
}

int WINAPI CopyAcceleratorTableA(HACCEL accel, LPACCEL entries, int count) {
    auto it = accels().find(accel.v);
    if (it == accels().end()) return 0;
    int n = static_cast<int>(it->second.entries.size());
    // Without a buffer the result is the number of entries, so a caller can ask for the size first
    // and copy afterwards.
    if (!entries) return n;
    n = std::min(n, count);
    std::copy(it->second.entries.begin(), it->second.entries.begin() + n, entries);
    return n;
}

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE, LPCSTR name) {
    const std::string* text = mvxFindResource("ACCELERATORS", name);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    MvxResText t(text->c_str(), "ACCELERATORS");
    std::vector<ACCEL> entries;
    MvxResToken tok;
    // TOK is read one step ahead: at the top of the loop it already holds the key of the next
    // entry.
    bool have = t.next(tok);
    while (have) {
        ACCEL a{};
        // The key is given as a quoted character, a number or a VK_ name; anything else makes the
        // whole load fail.
        if (tok.kind == MvxResToken::String && !tok.text.empty())
            a.key = static_cast<unsigned char>(tok.text[0]);
        else if (tok.kind == MvxResToken::Number)
            a.key = static_cast<WORD>(tok.number);
        else if (int vk = vkByName(tok.text))
            a.key = static_cast<WORD>(vk);
        else
            return nullptr;
        MvxResToken id;
        if (!t.next(id) || id.kind != MvxResToken::Number) return nullptr;
        a.cmd = static_cast<WORD>(id.number);
        // Options are words, so a quoted or numeric key ends the list by its kind, and a VK_ name
        // ends it through the break. Either way the token stays in TOK for the next round.
        for (have = t.next(tok); have && tok.kind == MvxResToken::Word; have = t.next(tok)) {
            if (tok.text == "VIRTKEY")
                a.fVirt |= FVIRTKEY;
            else if (tok.text == "CONTROL")
                a.fVirt |= FCONTROL;
            else if (tok.text == "SHIFT")
                a.fVirt |= FSHIFT;
            else if (tok.text == "ALT")
                a.fVirt |= FALT;
            else if (tok.text == "NOINVERT")
                a.fVirt |= FNOINVERT;
            else
                break; // a VK_ name starts the next line
        }
        // A "C" key with CONTROL and no VIRTKEY means the letter's key.
        if (!(a.fVirt & FVIRTKEY) && (a.fVirt & FCONTROL) && a.key >= 'a' && a.key <= 'z')
            a.key = static_cast<WORD>(a.key - 32);
        // Typing Ctrl with a letter yields a control character, which a character entry would not
        // match, so the entry becomes a key entry. A "c" with CONTROL turns from 99 into 67, the
        // key code of C. The flag is set last because the line above tests that it is missing.
        if (!(a.fVirt & FVIRTKEY) && (a.fVirt & FCONTROL)) a.fVirt |= FVIRTKEY;
        entries.push_back(a);
    }
    // A resource without entries gives an empty handle, as the count is 0.
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

CMenu* CMenu::FromHandle(HMENU menu) {
    // One object per handle, kept for the handle's life.
    static auto* objects = new std::map<uint32_t, std::unique_ptr<CMenu>>;
    if (!menu) return nullptr;
    // The map owns the objects, so callers must not delete what they get. The same handle gives
    // the same object again.
    auto& p = (*objects)[menu.v];
    if (!p) {
        p = std::make_unique<CMenu>();
        p->m_hMenu = menu;
    }
    return p.get();
}

BOOL CMenu::Attach(HMENU menu) {
    // An object that already holds a menu refuses another; Detach must come first.
    if (m_hMenu || !menu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU m = m_hMenu;
    m_hMenu = nullptr;
    return m;
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT id) {
    return Attach(::LoadMenuA(nullptr, MAKEINTRESOURCEA(id)));
}

BOOL CMenu::DestroyMenu() {
    // Detached first, so the object is empty afterwards even if the handle was no longer valid.
    return ::DestroyMenu(Detach());
}

CMenu* CMenu::GetSubMenu(int pos) const {
    return FromHandle(::GetSubMenu(m_hMenu, pos));
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // Texts longer than 511 bytes are cut to fit.
    char buf[512];
    int n = ::GetMenuStringA(m_hMenu, item, buf, sizeof buf, flags);
    text = n ? CString(buf) : CString();
    return n;
}

void CMenuCmdUI::Enable(BOOL on) {
    // The base class is told first, then the item at m_nIndex is changed in the data. During
    // WM_INITMENUPOPUP that is early enough, as the popup is filled afterwards.
    CCmdUI::Enable(on);
    ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CMenuCmdUI::SetCheck(int check) {
    CCmdUI::SetCheck(check);
    ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

void CMenuCmdUI::SetRadio(BOOL on) {
    // A radio choice is shown as an ordinary check mark.
    SetCheck(on ? 1 : 0);
}

void CMenuCmdUI::SetText(LPCSTR text) {
    CCmdUI::SetText(text);
    // Read before the change, because ModifyMenuA replaces the whole item and would drop its gray
    // state and check mark.
    UINT state = ::GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION);
    ::ModifyMenuA(m_hMenu, m_nIndex, MF_BYPOSITION | (state & (MF_GRAYED | MF_CHECKED)), m_nID,
                  text);
}
