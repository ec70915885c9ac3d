// Dialog windows: made from templates, the dialog manager (tab stops,
// radio groups, default button, Esc, mnemonics) and the modal loop.
#include "backend.h"
#include "dlgtemplate.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>

void mvxHookNextWindow(CWnd* wnd);
bool mvxTakeChildDialog(); // a property sheet's page comes next
// Declared here because runModal calls it well before its definition at the end.
INT_PTR mvxRunModal(HWND dlg, HWND owner, int filterCode);

namespace {

// The offset must keep clear of the DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER slots, which are in
// use as well.
constexpr int kDlgData = 24; // extra bytes: our record

// One record per dialog window, created in WM_NCCREATE and deleted in WM_NCDESTROY by
// dialogClassProc.
struct DlgData {
    DLGPROC proc = nullptr;
    int defId = IDOK;
    // The modal loop is given this field's address and runs until EndDialog sets it.
    bool ended = false;
    INT_PTR result = 0;
    // The control that gets the focus back when the dialog itself receives WM_SETFOCUS.
    HWND lastFocus;
};

// Lives on the creator's stack and is read during WM_NCCREATE, so no pointer to it may be kept.
struct CreateParams {
    DLGPROC proc;
    LPARAM lp;
};

bool isCtlColour(UINT msg) {
    return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC;
}

// Null before WM_NCCREATE and after WM_NCDESTROY, so callers test it.
DlgData* dataOf(HWND dlg) {
    return reinterpret_cast<DlgData*>(GetWindowLongPtrA(dlg, kDlgData));
}

DWORD styleOf(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// A control that can take the focus by its own styles (the dialog may not
// be shown yet).
bool usable(HWND h) {
    return (styleOf(h) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

// With a message the control can answer for that very key; with null it describes itself in
// general.
UINT dlgCode(HWND h, MSG* msg) {
    return static_cast<UINT>(
        SendMessageA(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// The dialog's direct children in order.
std::vector<HWND> itemsOf(HWND dlg) {
    std::vector<HWND> v;
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        v.push_back(h);
    return v;
}

void focusItem(HWND dlg, HWND h) {
    if (!h) return;
    SetFocus(h);
    // Edit fields get their whole text selected, so typing replaces it.
    if (dlgCode(h, nullptr) & DLGC_HASSETSEL) SendMessageA(h, EM_SETSEL, 0, -1);
    // The record is fetched after the focus change, whose handlers may run any program code.
    if (DlgData* d = dataOf(dlg)) d->lastFocus = h;
}

// Tells the dialog of a click without touching the button. The button may be null, so IDCANCEL
// reaches dialogs that have no Cancel button.
void pressButton(HWND dlg, HWND button, int id) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(button.v));
}

// The first usable control with the letter wins, in child order. The letter must be lower case, as
// mvxMnemonicOf returns it.
HWND mnemonicTarget(HWND dlg, int letter) {
    std::vector<HWND> items = itemsOf(dlg);
    for (size_t i = 0; i < items.size(); ++i) {
        HWND h = items[i];
        if (!usable(h)) continue;
        char text[256];
        GetWindowTextA(h, text, sizeof text);
        if (mvxMnemonicOf(text) != letter) continue;
        UINT code = dlgCode(h, nullptr);
        if (code & DLGC_STATIC || (styleOf(h) & BS_TYPEMASK) == BS_GROUPBOX) {
            // With this style the & is ordinary text, not a mnemonic.
            if (styleOf(h) & SS_NOPREFIX) continue;
            // A label gives the focus to the next control that takes it.
            for (size_t j = i + 1; j < items.size(); ++j)
                if (usable(items[j]) && !(dlgCode(items[j], nullptr) & DLGC_STATIC))
                    return items[j];
            continue;
        }
        return h;
    }
    return nullptr;
}

// Takes a mnemonic: a button is pressed, another control gets the focus.
bool takeMnemonic(HWND dlg, WPARAM ch) {
    if (ch > 0x7F) return false;
    HWND h = mnemonicTarget(dlg, std::tolower(static_cast<int>(ch)));
    if (!h) return false;
    UINT code = dlgCode(h, nullptr);
    if (code & DLGC_BUTTON) {
        // Push buttons are clicked without taking the focus; check boxes and radio buttons take it
        // first.
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) focusItem(dlg, h);
        SendMessageA(h, BM_CLICK, 0, 0);
    } else {
        focusItem(dlg, h);
    }
    return true;
}

// False means the message is not for this dialog and the caller still has to dispatch it. True
// means it was used up or already dispatched here, so dispatching it again would deliver it twice.
bool dialogMessage(HWND dlg, LPMSG msg) {
    if (!msg || !IsWindow(dlg) || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))) return false;
    HWND focus = msg->hwnd;
    switch (msg->message) {
    case WM_KEYDOWN: {
        UINT code = dlgCode(focus, msg);
        // The control wants this key itself, so it gets it through the normal dispatch below.
        if (code & DLGC_WANTMESSAGE) break;
        int vk = static_cast<int>(msg->wParam);
        if (vk == VK_TAB && !(code & DLGC_WANTTAB)) {
            focusItem(dlg, GetNextDlgTabItem(dlg, focus,
                                             (GetKeyState(VK_SHIFT) & 0x8000) ? TRUE : FALSE));
            return true;
        }
        if ((vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) &&
            !(code & DLGC_WANTARROWS)) {
            HWND next = GetNextDlgGroupItem(dlg, focus, vk == VK_LEFT || vk == VK_UP);
            // In a group with one usable control the search returns the same control: nothing
            // happens, but the key is still used up.
            if (next && next != focus) {
                focusItem(dlg, next);
                // A radio button reached by an arrow key is also chosen, so choice and focus move
                // together.
                if (dlgCode(next, nullptr) & DLGC_RADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
            }
            return true;
        }
        if (vk == VK_RETURN) {
            UINT fc = dlgCode(focus, nullptr);
            // A push button with the focus takes Enter ahead of the default button.
            if (fc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                pressButton(dlg, focus, GetDlgCtrlID(focus));
                return true;
            }
            LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
            // Without DC_HASDEFID in the high word the low word means nothing, and IDOK is used.
            int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            HWND button = GetDlgItem(dlg, id);
            // A disabled default button swallows Enter. If no control has the id, the command is
            // still sent, so OnOK can run without an OK button.
            if (!button || IsWindowEnabled(button)) pressButton(dlg, button, id);
            return true;
        }
        if (vk == VK_ESCAPE) {
            pressButton(dlg, GetDlgItem(dlg, IDCANCEL), IDCANCEL);
            return true;
        }
        break;
    }
    case WM_CHAR: {
        UINT code = dlgCode(focus, msg);
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return true;
        // A letter without Alt works as a mnemonic too, provided that the focused control did not
        // ask for characters.
        if (takeMnemonic(dlg, msg->wParam)) return true;
        break;
    }
    case WM_SYSCHAR:
        // With Alt the focused control is not asked, so mnemonics work from an edit field as well.
        if (takeMnemonic(dlg, msg->wParam)) return true;
        break;
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return true;
}

LRESULT CALLBACK dialogClassProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* d = new DlgData;
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        if (auto* p = static_cast<CreateParams*>(cs->lpCreateParams)) d->proc = p->proc;
        // The record is stored before DefDlgProcA runs, so the dialog procedure already receives
        // WM_NCCREATE.
        SetWindowLongPtrA(dlg, kDlgData, reinterpret_cast<LONG_PTR>(d));
        SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(d->proc));
    }
    LRESULT r = DefDlgProcA(dlg, msg, wp, lp);
    // Deleted after DefDlgProcA, which still needs the record to pass WM_NCDESTROY to the
    // procedure. The slot is then zeroed so that dataOf gives null.
    if (msg == WM_NCDESTROY) {
        delete dataOf(dlg);
        SetWindowLongPtrA(dlg, kDlgData, 0);
    }
    return r;
}

QWidget* dialogWidget(HWND hwnd, DWORD, QWidget* parent) {
    return new MvxDialogWidget(hwnd, parent);
}

} // namespace

MvxDialogWidget::MvxDialogWidget(HWND hwnd, QWidget* parent) : MvxWndWidget(hwnd, parent) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

// "Save && E&xit" becomes "Save & Exit". A single & at the end is dropped, and null gives an empty
// string.
std::string mvxStripMnemonic(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '&') {
            if (p[1] == '&') out += *++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// "Save && E&xit" gives 'x': the pair is skipped and the first single & counts. 0 means there is
// no mnemonic.
int mvxMnemonicOf(const char* text) {
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '&') continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        // The cast matters because tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(p[1]));
    }
    return 0;
}

namespace {

// The shown, enabled window that OWNER owns through the longest chain of
// owners (a modal dialog over a modal dialog), the active one among equals;
// OWNER itself when it owns none.
HWND lastActivePopup(HWND owner) {
    HWND best = owner;
    int bestDepth = 0;
    const HWND active = GetActiveWindow();
    for (QWidget* tw : QApplication::topLevelWidgets()) {
        HWND h = mvxHwndOf(tw);
        // Hidden and disabled windows are passed over, among them a dialog that is itself blocked
        // by another modal one.
        if (!h || mvxWidget(h) != tw || !tw->isVisible() || !IsWindowEnabled(h)) continue;
        int depth = 0;
        // Climbs the owners and counts the steps to OWNER. If OWNER owns A and A owns B, A has
        // depth 1 and B depth 2, so B is chosen. A chain that does not reach OWNER counts for
        // nothing.
        for (HWND o = GetWindow(h, GW_OWNER); o; o = GetWindow(o, GW_OWNER)) {
            ++depth;
            if (o != owner) continue;
            if (depth > bestDepth || (depth == bestDepth && h == active)) {
                best = h;
                bestDepth = depth;
            }
            break;
        }
    }
    return best;
}

} // namespace

void mvxRegisterDialogClass() {
    mvxRegisterClass("#32770", dialogClassProc, DLGWINDOWEXTRA, dialogWidget);
    // Static because the hooks are handed over by address and must outlive this call.
    static MvxDialogHooks hooks{
        lastActivePopup, [](HWND d, LPMSG m) -> BOOL { return dialogMessage(d, m) ? TRUE : FALSE; },
        mvxTranslateAccelerator};
    MvxSetDialogHooks(&hooks);
}

LRESULT WINAPI DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    DlgData* d = dataOf(dlg);
    if (d && d->proc) {
        // Cleared before each call so that a result left by an earlier message is not returned for
        // this one.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 0);
        INT_PTR r = d->proc(dlg, msg, wp, lp);
        // These answer with the procedure's result, the others through
        // DWLP_MSGRESULT.
        if (r)
            return msg == WM_INITDIALOG || isCtlColour(msg)
                       ? r
                       : GetWindowLongPtrA(dlg, DWLP_MSGRESULT);
        // The procedure may have destroyed the dialog and with it the record, so the pointer is
        // fetched again.
        d = dataOf(dlg);
    }
    switch (msg) {
    case DM_GETDEFID:
        return d ? MAKELONG(d->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
        if (!d) return FALSE;
        // The old default button loses its look, the new one gets it.
        if (HWND old = GetDlgItem(dlg, d->defId);
            old && (dlgCode(old, nullptr) & DLGC_DEFPUSHBUTTON))
            SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        // The id is stored even if no such control exists; only real push buttons have their style
        // changed.
        d->defId = static_cast<int>(wp);
        if (HWND now = GetDlgItem(dlg, d->defId);
            now && (dlgCode(now, nullptr) & DLGC_UNDEFPUSHBUTTON))
            SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_CLOSE:
        pressButton(dlg, GetDlgItem(dlg, IDCANCEL), IDCANCEL);
        return 0;
    case WM_NEXTDLGCTL: {
        // With lp set, wp is the handle of the control to go to; otherwise wp only gives the
        // direction, non-zero for backwards.
        HWND target = lp ? HWND(static_cast<uint32_t>(wp))
                         : GetNextDlgTabItem(dlg, GetFocus(), wp ? TRUE : FALSE);
        focusItem(dlg, target);
        return 0;
    }
    case WM_SETFOCUS: {
        // The dialog does not keep the focus. It passes it to the control that had it last, or to
        // the first tab stop if that one is gone or there was none.
        HWND h = d && d->lastFocus && IsWindow(d->lastFocus)
                     ? d->lastFocus
                     : GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (h) focusItem(dlg, h);
        return 0;
    }
    case WM_ACTIVATE:
        // The focus is noted when the dialog goes inactive, so that coming back restores it.
        if (LOWORD(wp) == WA_INACTIVE && d && GetFocus() && IsChild(dlg, GetFocus()))
            d->lastFocus = GetFocus();
        return 0;
    case WM_INITDIALOG:
        return TRUE;
    default:
        return isCtlColour(msg) ? 0 : DefWindowProcA(dlg, msg, wp, lp);
    }
}

// The search wraps around and covers only the dialog's direct children. With no usable tab stop it
// returns CTL itself, which may be null.
HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> items = itemsOf(dlg);
    if (items.empty()) return nullptr;
    // Going backwards is the same forward search on the reversed list.
    if (previous) std::reverse(items.begin(), items.end());
    auto at = std::find(items.begin(), items.end(), ctl);
    // For a null or unknown control the search starts at the last item, so its first step lands on
    // the first: with 5 items, (4 + 1) % 5 is 0.
    size_t start = at == items.end() ? items.size() - 1 : static_cast<size_t>(at - items.begin());
    for (size_t n = 1; n <= items.size(); ++n) {
        HWND h = items[(start + n) % items.size()];
        if (usable(h) && (styleOf(h) & WS_TABSTOP)) return h;
    }
    return ctl;
}

HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> items = itemsOf(dlg);
    auto at = std::find(items.begin(), items.end(), ctl);
    if (at == items.end()) return nullptr;
    size_t i = static_cast<size_t>(at - items.begin());
    size_t first = i;
    // A group begins at a control with WS_GROUP and ends before the next one that has it; the ends
    // of the list also bound it.
    while (first > 0 && !(styleOf(items[first]) & WS_GROUP))
        --first;
    size_t last = i + 1;
    while (last < items.size() && !(styleOf(items[last]) & WS_GROUP))
        ++last;
    size_t n = last - first;
    for (size_t k = 1; k < n; ++k) {
        // Wraps inside the group. For items 3 to 6, n is 4: forward from 6 gives 3 + (3 + 1) % 4 =
        // 3, and backward from 3 gives 3 + (0 + 4 - 1) % 4 = 6. Adding n first keeps the unsigned
        // value from going below zero.
        size_t j = previous ? first + (i - first + n - k) % n : first + (i - first + k) % n;
        if (usable(items[j])) return items[j];
    }
    return ctl;
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) return FALSE;
    SendMessageA(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    return h ? static_cast<UINT>(SendMessageA(h, BM_GETCHECK, 0, 0)) : 0;
}

// Ids in the range that have no control are skipped. If CHECK lies outside the range, all of them
// are cleared.
BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND h = GetDlgItem(dlg, id))
            SendMessageA(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

namespace {

// The order of creation matters, because the tab and group searches walk the children in window
// order.
void createControls(HWND dlg, const std::vector<DlgControl>& cs) {
    for (const DlgControl& c : cs) {
        const RECT& r = c.rect;
        CreateWindowExA(c.exStyle, c.cls.c_str(), c.text.c_str(), c.style, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, dlg,
                        HMENU(static_cast<uint32_t>(static_cast<uint16_t>(c.id))), nullptr,
                        nullptr);
        // Nested controls also become direct children of the dialog, following their container.
        // itemsOf and the searches built on it would not see them otherwise.
        createControls(dlg, c.children);
    }
}

// Builds the window hidden, adds the controls, sends WM_INITDIALOG and shows the dialog last. The
// result is null if the template is missing or bad, if creation fails, or if the dialog was
// destroyed while it was being initialised.
HWND createDialog(LPCSTR tmpl, HWND parent, DLGPROC proc, LPARAM lp, CWnd* object,
                  bool forceVisible) {
    const std::string* text = mvxFindResource("DIALOG", tmpl);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    DlgTemplate d;
    std::string err;
    if (!mvxParseDialog(*text, IS_INTRESOURCE(tmpl) ? "dialog" : tmpl, d, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    mvxLayoutDialog(d);
    // A property sheet page loses its frame and caption and becomes a child of PARENT.
    if (mvxTakeChildDialog())
        d.style = (d.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_CHILD;
    bool child = d.style & WS_CHILD;
    bool visible = forceVisible || (d.style & WS_VISIBLE);
    // Visibility is held back so that the dialog does not appear before its controls are filled.
    DWORD style = d.style & ~WS_VISIBLE;
    int x = 0, y = 0;
    if (!child) {
        // Centred on the owner, or near the screen's corner.
        RECT o{60, 60, 60 + d.clientWidth, 60 + d.clientHeight};
        if (parent) GetWindowRect(parent, &o);
        // An owner from 100 to 500 and a width of 200 give (600 - 200) / 2 = 200. A negative
        // result becomes 0.
        x = std::max(0, (o.left + o.right - d.clientWidth) / 2);
        y = std::max(0, (o.top + o.bottom - d.clientHeight) / 2);
    }
    CreateParams params{proc, lp};
    // Done directly before the creation, so that the object is tied to the dialog and not to one
    // of its controls.
    if (object) mvxHookNextWindow(object);
    HWND dlg =
        CreateWindowExA(d.exStyle | WS_EX_CONTROLPARENT, "#32770", d.caption.c_str(), style, x, y,
                        d.clientWidth, d.clientHeight, parent, nullptr, nullptr, &params);
    if (!dlg) return nullptr;
    // MapDialogRect measures this font later, so it has to be on the dialog's own widget.
    if (QWidget* w = mvxWidget(dlg)) w->setFont(mvxDialogFont(d));
    createControls(dlg, d.controls);
    // A template's default push button is the default id.
    for (HWND h : itemsOf(dlg))
        if ((dlgCode(h, nullptr) & DLGC_DEFPUSHBUTTON) && dataOf(dlg))
            dataOf(dlg)->defId = GetDlgCtrlID(h);
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // A zero answer means the handler has placed the focus itself. The window is tested afterwards
    // because the handler may have destroyed it.
    if (SendMessageA(dlg, WM_INITDIALOG, static_cast<WPARAM>(first.v), lp) && IsWindow(dlg) &&
        first)
        focusItem(dlg, first);
    if (IsWindow(dlg) && visible) ShowWindow(dlg, SW_SHOW);
    return IsWindow(dlg) ? dlg : HWND();
}

// A modal window's owner: the top-level window of PARENT, or the modal
// window already over it, so that the new one stays in front of both.
HWND ownerFor(HWND parent) {
    // A child window cannot own a dialog, so the search climbs to the first window that is no
    // child.
    while (parent && (styleOf(parent) & WS_CHILD))
        parent = GetParent(parent);
    return parent ? GetLastActivePopup(parent) : parent;
}

INT_PTR runModal(HWND dlg, HWND owner) {
    // If the focus is still outside, it goes to the dialog, whose WM_SETFOCUS passes it to a
    // control.
    if (!GetFocus() || !IsChild(dlg, GetFocus())) SetFocus(dlg);
    return mvxRunModal(dlg, owner, MSGF_DIALOGBOX);
}

} // namespace

HWND WINAPI CreateDialogParamA(HINSTANCE, LPCSTR tmpl, HWND parent, DLGPROC proc, LPARAM lp) {
    return createDialog(tmpl, parent, proc, lp, nullptr, false);
}

// Returns the value given to EndDialog, or -1 if the dialog could not be created.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR tmpl, HWND parent, DLGPROC proc, LPARAM lp) {
    HWND owner = ownerFor(parent);
    HWND dlg = createDialog(tmpl, owner, proc, lp, nullptr, false);
    if (!dlg) return -1;
    return runModal(dlg, owner);
}

BOOL WINAPI MapDialogRect(HWND dlg, LPRECT rect) {
    QWidget* w = dataOf(dlg) ? mvxWidget(dlg) : nullptr;
    if (!w || !rect) return FALSE;
    const QFontMetrics fm(w->font());
    // The average width of the 52 letters, rounded: an advance of 364 gives 364 / 26 = 14, then
    // (14 + 1) / 2 = 7.
    const int x = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int y = fm.height();
    auto scale = [](LONG v, int by, int per) {
        // Rounds to the nearest, halves away from zero, in 64 bits so that the product cannot
        // overflow. With a width of 7, 7 units give (49 + 2) / 4 = 12, and -7 units give -12.
        return LONG((int64_t(v) * by + (v < 0 ? -per : per) / 2) / per);
    };
    rect->left = scale(rect->left, x, 4);
    rect->right = scale(rect->right, x, 4);
    rect->top = scale(rect->top, y, 8);
    rect->bottom = scale(rect->bottom, y, 8);
    return TRUE;
}

// Only hides the dialog and records the result; mvxRunModal destroys it once the loop has
// returned. A dialog run without that loop stays in existence, hidden.
BOOL WINAPI EndDialog(HWND dlg, INT_PTR result) {
    DlgData* d = dataOf(dlg);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    ShowWindow(dlg, SW_HIDE);
    PostMessageA(dlg, WM_NULL, 0, 0); // the modal loop looks again
    return TRUE;
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(LPCSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_nIDHelp(templateId),
      m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND owner = ownerFor(parent ? parent->m_hWnd : HWND());
    // No dialog procedure is passed: the messages reach this object's WindowProc through the hook.
    HWND dlg = createDialog(m_lpszTemplateName, owner, nullptr, 0, this, false);
    if (!dlg) return -1;
    return runModal(dlg, owner);
}

// Returns at once, without disabling the parent or running a loop. The parent is used as given, so
// a child window can serve too.
BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    if (parent) m_pParentWnd = parent;
    CWnd* p = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    return createDialog(templateName, p ? p->m_hWnd : HWND(), nullptr, 0, this, false) ? TRUE
                                                                                       : FALSE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (!m_nIDHelp) m_nIDHelp = templateId;
    return Create(MAKEINTRESOURCEA(templateId), parent);
}

void CDialog::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}

// Copies the members into the controls. An override should call it before it touches the controls'
// contents.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // If the data exchange fails, the dialog stays open and the user can correct the entry.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only input messages are handed on, since IsDialogMessageA would also dispatch any other
    // message for the dialog.
    if (!m_hWnd || !mvxIsInputMessage(msg->message)) return FALSE;
    return IsDialogMessageA(m_hWnd, msg);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        LRESULT r = 0;
        // A message map entry for WM_INITDIALOG takes precedence; OnInitDialog runs only if there
        // is none that handles it.
        if (OnWndMsg(msg, wp, lp, &r)) return r;
        return OnInitDialog();
    }
    return CWnd::WindowProc(msg, wp, lp);
}

void CDialog::SetDefID(UINT id) {
    SendMessage(DM_SETDEFID, id);
}

// The whole answer is returned, with DC_HASDEFID in the high word and the id in the low one.
DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(SendMessage(DM_GETDEFID));
}

void CDialog::NextDlgCtrl() const {
    SendMessage(WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
    SendMessage(WM_NEXTDLGCTL, 1, 0);
}

void CDialog::GotoDlgCtrl(CWnd* ctl) {
    // TRUE in the last argument marks the first as a window handle, not a direction.
    if (ctl) SendMessage(WM_NEXTDLGCTL, ctl->m_hWnd.v, TRUE);
}

// Makes a dialog without a template. It comes back hidden and without controls, and no
// WM_INITDIALOG is sent from here: the caller fills it and then shows it or passes it to
// mvxRunModal.
HWND mvxCreateBareDialog(LPCSTR caption, DWORD style, HWND owner, DLGPROC proc, LPARAM lp, int w,
                         int h) {
    CreateParams params{proc, lp};
    RECT o{60, 60, 60 + w, 60 + h};
    if (owner) GetWindowRect(owner, &o);
    int x = std::max(0, (o.left + o.right - w) / 2), y = std::max(0, (o.top + o.bottom - h) / 2);
    HWND dlg = CreateWindowExA(WS_EX_CONTROLPARENT, "#32770", caption, style & ~WS_VISIBLE, x, y, w,
                               h, owner, nullptr, nullptr, &params);
    // Stored only after creation, so the procedure cannot read it from DWLP_USER during the
    // creation messages.
    if (dlg) SetWindowLongPtrA(dlg, DWLP_USER, lp);
    return dlg;
}

INT_PTR mvxRunModal(HWND dlg, HWND owner, int filterCode) {
    // An owner that was disabled before must still be disabled afterwards, so the old state is
    // remembered.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    DlgData* d = dataOf(dlg);
    // EndDialog may already have been called during WM_INITDIALOG; then the loop is skipped and
    // only the result is collected.
    if (d && !d->ended) {
        ShowWindow(dlg, SW_SHOW);
        mvxModalLoop(dlg, &d->ended, filterCode);
    }
    // Read before DestroyWindow, which deletes the record.
    INT_PTR result = d ? d->result : -1;
    // The owner is enabled while the dialog still exists. If the dialog went first, the system
    // would find a disabled owner and could activate another program's window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (owner) {
        // The owner is active again, with the focus and the keys.
        SetActiveWindow(owner);
        if (QWidget* ow = mvxWidget(owner); ow && ow->isVisible()) ow->activateWindow();
    }
    DestroyWindow(dlg);
    return result;
}
