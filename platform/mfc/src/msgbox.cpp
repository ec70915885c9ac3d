// Our own message box: a dialog with the text and the buttons of its type,
// run by a modal loop with the owner disabled. A responder (a test script)
// may answer it once it is up.
#include "controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Lays out a message box as a bare dialog and answers the id that ended it. AfxMessageBox settles
// owner, icon, title and help context, then calls MessageBoxA, which measures the text, creates
// the controls and hands the dialog to mvxRunModal. boxProc turns button commands into EndDialog,
// while the posted kAsk gives the registered responder its chance to press a button. Both work on
// one Box, a local of MessageBoxA that the dialog reaches through DWLP_USER.
constexpr UINT kAsk = WM_USER + 0x7F00; // posted to the box once it is up

MvxBoxResponder g_responder = nullptr;
void* g_responderCtx = nullptr;

struct Box {
    MvxBoxInfo info;
    // In layout order, left to right; boxProc also checks answers against it.
    std::vector<int> ids;
};

struct ButtonName {
    int id;
    const char* text;
};
const ButtonName kNames[] = {{IDOK, "OK"},        {IDCANCEL, "Cancel"},  {IDABORT, "&Abort"},
                             {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}, {IDYES, "&Yes"},
                             {IDNO, "&No"}};

// Gives at least one id for every type, which the size() - 1 sums in MessageBoxA depend on.
std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

const char* nameOf(int id) {
    for (const ButtonName& n : kNames)
        if (n.id == id) return n.text;
    return "";
}

INT_PTR CALLBACK boxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrA(dlg, DWLP_USER));
    // DWLP_USER may still be empty for messages that come while the dialog is being created.
    if (!box) return FALSE;
    if (msg == WM_COMMAND) {
        int id = LOWORD(wp);
        // Esc and the close box answer Cancel where there is one; a box with
        // only OK takes them as OK.
        if (id == IDCANCEL &&
            std::find(box->ids.begin(), box->ids.end(), IDCANCEL) == box->ids.end()) {
            // With several buttons and no Cancel (Yes/No, Abort/Retry/Ignore) Esc does nothing:
            // the user has to choose.
            if (box->ids.size() != 1) return TRUE;
            id = box->ids.front();
        }
        // Commands with other ids, such as the text's 0xFFFF, are swallowed without ending the
        // box.
        if (std::find(box->ids.begin(), box->ids.end(), id) != box->ids.end()) EndDialog(dlg, id);
        return TRUE;
    }
    if (msg == kAsk && g_responder) {
        int id = g_responder(g_responderCtx, &box->info);
        // 0 leaves the box to the user. An id without a button ends the dialog directly and
        // becomes the result.
        if (id) {
            // Pressed through the queue, like a click.
            if (HWND b = GetDlgItem(dlg, id))
                PostMessageA(b, BM_CLICK, 0, 0);
            else
                EndDialog(dlg, id);
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

int mvxAskResponder(const MvxBoxInfo* info) {
    return g_responder ? g_responder(g_responderCtx, info) : 0;
}

// A null responder switches the asking off; ctx is only handed back to it, never looked into.
void MvxSetBoxResponder(MvxBoxResponder responder, void* ctx) {
    g_responderCtx = ctx;
    g_responder = responder;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = "Error";
    // Climbs from a child control to its top-level window, since that is the one to disable during
    // the loop.
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    Box box{MvxBoxInfo{nullptr, owner, text, caption, type}, buttonsOf(type)};
    QFontMetrics fm(QApplication::font());
    // Wraps at 420 pixels; the resulting size drives the whole layout.
    QRect tr = fm.boundingRect(QRect(0, 0, 420, 2000), Qt::TextWordWrap, qstr(text));
    const int margin = 14, gap = 8, bh = fm.height() + 10;
    int bw = 80;
    int buttonsW =
        static_cast<int>(box.ids.size()) * bw + static_cast<int>(box.ids.size() - 1) * gap;
    // The wider of text and button row decides: two buttons need 2 * 80 + 8 = 168, so the box is
    // at least 168 + 28 = 196 wide.
    int w = std::max(tr.width(), buttonsW) + 2 * margin;
    int h = margin + tr.height() + 2 * margin + bh + margin;
    HWND dlg = mvxCreateBareDialog(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, owner, boxProc,
                                   reinterpret_cast<LPARAM>(&box), w, h);
    if (!dlg) return 0;
    box.info.box = dlg;
    CreateWindowExA(0, "Static", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, margin, margin,
                    tr.width(), tr.height(), dlg, HMENU(static_cast<uint32_t>(0xFFFF)), nullptr,
                    nullptr);
    // The label must wrap as the measurement did. The cast relies on the Static class making a
    // QLabel.
    if (QWidget* t = mvxWidget(GetDlgItem(dlg, 0xFFFF))) static_cast<QLabel*>(t)->setWordWrap(true);
    size_t def = (type & MB_DEFMASK) == MB_DEFBUTTON3   ? 2
                 : (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1
                                                        : 0;
    // A default beyond the last button falls back to the last: MB_DEFBUTTON3 on a Yes/No box gives
    // min(2, 1) = 1, No.
    def = std::min(def, box.ids.size() - 1);
    int x = w - margin - buttonsW, y = h - margin - bh;
    for (size_t i = 0; i < box.ids.size(); ++i, x += bw + gap)
        CreateWindowExA(
            0, "Button", nameOf(box.ids[i]),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x,
            y, bw, bh, dlg, HMENU(static_cast<uint32_t>(box.ids[i])), nullptr, nullptr);
    SendMessageA(dlg, DM_SETDEFID, static_cast<WPARAM>(box.ids[def]), 0);
    SetFocus(GetDlgItem(dlg, box.ids[def]));
    // Queued, not sent, so that it is handled by the modal loop, after the controls exist.
    PostMessageA(dlg, kAsk, 0, 0);
    return static_cast<int>(mvxRunModal(dlg, owner, MSGF_MESSAGEBOX));
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
    CWinApp* app = AfxGetApp();
    HWND owner = GetActiveWindow();
    if (!owner && app && app->m_pMainWnd) owner = app->m_pMainWnd->m_hWnd;
    // Saved and put back after the box, so nested boxes each restore the context they found; a
    // helpId of 0 keeps the current one.
    DWORD saved = app ? app->m_dwPromptContext : 0;
    if (app && helpId) app->m_dwPromptContext = helpId;
    // Only a type without icon bits gets one from its buttons: MB_YESNO becomes MB_YESNO |
    // MB_ICONQUESTION.
    if (!(type & MB_ICONMASK)) {
        UINT kind = type & MB_TYPEMASK;
        type |= kind == MB_OK || kind == MB_OKCANCEL         ? MB_ICONEXCLAMATION
                : kind == MB_YESNO || kind == MB_YESNOCANCEL ? MB_ICONQUESTION
                                                             : 0;
    }
    int r = MessageBoxA(owner, text, app && app->m_pszAppName ? app->m_pszAppName : "", type);
    if (app) app->m_dwPromptContext = saved;
    return r;
}

// A helpId of -1 makes the string's own id the help context. If the string can't be loaded, the
// text is empty.
int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
    CString s;
    s.LoadString(textId);
    return AfxMessageBox(s, type, helpId == static_cast<UINT>(-1) ? textId : helpId);
}
