// Property sheets and wizards: one dialog window holding the pages (child
// dialogs made when first shown) over a tab control with OK and Cancel, or
// in wizard mode over Back, Next/Finish and Cancel.
#include "mfc/commctl.h"
#include "mfc/propsheet.h"

#include "dlgtemplate.h"

#include <algorithm>

// The next dialog made from a template is a child window whatever its
// template says (dialog.cpp asks).
bool mvxTakeChildDialog();

namespace {

// Set by makePage around one page's Create and consumed by mvxTakeChildDialog. Being per thread,
// it cannot turn a dialog that another thread is creating into a child.
thread_local bool t_childDialog = false;

constexpr int kMargin = 7;
constexpr int kButtonW = 80;
constexpr int kButtonH = 24;
constexpr int kBackId = ID_WIZBACK, kNextId = ID_WIZNEXT, kFinishId = ID_WIZFINISH;

// The caption and the laid-out client size of dialog template ID.
bool templateInfo(UINT id, std::string* caption, int* w, int* h) {
    // On failure the outputs stay untouched, so callers start them at zero or empty: a page
    // without a readable template adds nothing to the sheet size and gets an empty caption.
    const std::string* text = mvxFindResource("DIALOG", MAKEINTRESOURCEA(id));
    if (!text) return false;
    DlgTemplate d;
    if (!mvxParseDialog(*text, "dialog", d, nullptr)) return false;
    mvxLayoutDialog(d);
    if (caption) *caption = d.caption;
    if (w) *w = d.clientWidth;
    if (h) *h = d.clientHeight;
    return true;
}

// The id travels in the HMENU parameter, as Win32 does for child windows. It is cut to 16 bits
// because WM_COMMAND carries only that many back to WindowProc.
HWND makeButton(HWND sheet, int id, const char* text, int x, int y) {
    return CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           x, y, kButtonW, kButtonH, sheet,
                           HMENU(static_cast<uint32_t>(static_cast<uint16_t>(id))), nullptr,
                           nullptr);
}

} // namespace

// Reading clears the flag, so it covers a single dialog: one that a page opens while it is being
// created is not made a child as well.
bool mvxTakeChildDialog() {
    bool v = t_childDialog;
    t_childDialog = false;
    return v;
}

// ---- pages

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage(UINT templateId, UINT) : CDialog(templateId), m_templateId(templateId) {}

// Runs on each activation, not just the first, so the controls are refilled from the members
// whenever the user comes back to the page.
BOOL CPropertyPage::OnSetActive() {
    UpdateData(FALSE);
    return TRUE;
}

// Copies the controls into the members. A failed validation returns FALSE, which callers take as a
// veto: the current page stays and the sheet does not switch or close.
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

// Deliberately empty, since CDialog's version would end a dialog and a page is only a child. The
// sheet calls this on its created pages and then closes itself.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

// Return and Escape are left untranslated so that they reach the sheet, whose own
// PreTranslateMessage maps them to its default button and Cancel.
BOOL CPropertyPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return FALSE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- the sheet

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT startPage)
    : m_caption(caption ? caption : ""), m_parent(parent), m_start(static_cast<int>(startPage)) {}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT startPage)
    : m_parent(parent), m_start(static_cast<int>(startPage)) {
    m_caption.LoadString(captionId);
}

CPropertySheet::~CPropertySheet() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
}

// The sheet keeps the pointer without taking ownership, so the page must outlive its use here.
// Null is ignored. With the sheet already up, the new tab goes in at the last index, matching the
// page's place in m_pages.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (page) m_pages.push_back(page);
    if (m_hWnd && !IsWizard() && m_tab && page) {
        std::string cap;
        templateInfo(page->templateId(), &cap, nullptr, nullptr);
        TCITEMA t{};
        t.mask = TCIF_TEXT;
        t.pszText = cap.data();
        SendMessageA(m_tab, TCM_INSERTITEMA, m_pages.size() - 1, reinterpret_cast<LPARAM>(&t));
    }
}

// Indexes after the removed page drop by one, so m_active has to follow: with page 3 active,
// removing page 1 makes it 2. Removing the active page clears m_active and activates the page that
// moved into its place, or the last one: removing index 2 of three pages gives min(2, 1) = 1.
void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* p = m_pages[static_cast<size_t>(index)];
    if (p->m_hWnd) p->DestroyWindow();
    m_pages.erase(m_pages.begin() + index);
    if (m_tab) SendMessageA(m_tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    if (m_active == index) {
        m_active = -1;
        if (m_hWnd && GetPageCount()) activate(std::min(index, GetPageCount() - 1), 1);
    } else if (m_active > index) {
        --m_active;
    }
}

// An index out of range gives null, so GetActivePage is null while m_active is -1, before the
// first activation and after DoModal ends.
CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_active);
}

int CPropertySheet::indexOfTemplate(UINT id) const {
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]->templateId() == id) return static_cast<int>(i);
    return -1;
}

void CPropertySheet::SetTitle(LPCSTR caption) {
    m_caption = caption ? caption : "";
    // In wizard mode the text is only stored, because show() puts the active page's own caption in
    // the title bar.
    if (m_hWnd && !IsWizard()) SetWindowText(m_caption);
}

// Creates the sheet and lays it out from the inside: page size first, then the tab control or
// separator, then the buttons, then the window around them. Pages are not created here; makePage
// later fits them into m_pageRect.
void CPropertySheet::build() {
    // The page area fits the largest page.
    int pw = 0, ph = 0;
    for (CPropertyPage* p : m_pages) {
        int w = 0, h = 0;
        templateInfo(p->templateId(), nullptr, &w, &h);
        pw = std::max(pw, w);
        ph = std::max(ph, h);
    }
    // Leaves room for the wizard's three buttons even with small pages: 3 * 80 + 2 * 7 = 254.
    pw = std::max(pw, 3 * kButtonW + 2 * kMargin);
    int top = kMargin;
    CWnd* parent = m_parent ? m_parent : AfxGetMainWnd();
    HWND owner = parent ? parent->m_hWnd : HWND();
    // Only a top-level window can own the sheet, so a child parent, such as a view, is replaced by
    // its nearest ancestor without WS_CHILD.
    while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = ::GetParent(owner);
    // Must come right before the creation: it ties the new window to this object. Nothing else in
    // build() sets m_hWnd, and DoModal takes a null m_hWnd as failure.
    mvxHookNextWindow(this);
    HWND sheet = mvxCreateBareDialog(m_caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, owner, nullptr,
                                     0, pw + 2 * kMargin, ph + 4 * kMargin + kButtonH);
    if (!sheet) return;
    int w = pw + 2 * kMargin;
    if (!IsWizard()) {
        m_tab = CreateWindowExA(0, "SysTabControl32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                kMargin, kMargin, pw, ph, sheet,
                                HMENU(static_cast<uint32_t>(AFX_IDC_TAB_CONTROL)), nullptr, nullptr);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            std::string cap;
            templateInfo(m_pages[i]->templateId(), &cap, nullptr, nullptr);
            TCITEMA t{};
            t.mask = TCIF_TEXT;
            t.pszText = cap.data();
            SendMessageA(m_tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&t));
        }
        // Every tab shows.
        RECT last{};
        // The right edge of the last tab widens the page area when the tabs need more room than
        // the pages. The index is valid because DoModal refuses a sheet without pages.
        if (SendMessageA(m_tab, TCM_GETITEMRECT, m_pages.size() - 1, reinterpret_cast<LPARAM>(&last)))
            pw = std::max<int>(pw, last.right);
        RECT r{kMargin, kMargin, kMargin + pw, kMargin + ph};
        // With TRUE the rectangle grows from the wanted page area to the tab window around it. If
        // it came back with left 3 and top -17, dx would be 4 and dy 24; the tab window is put at
        // the margin and the page area starts at 7 + 4 = 11 and 7 + 24 = 31.
        SendMessageA(m_tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        int dx = kMargin - r.left, dy = kMargin - r.top;
        ::MoveWindow(m_tab, kMargin, kMargin, r.right - r.left, r.bottom - r.top, FALSE);
        m_pageRect = RECT{kMargin + dx, kMargin + dy, kMargin + dx + pw, kMargin + dy + ph};
        w = (r.right - r.left) + 2 * kMargin;
        top = r.bottom - r.top + 2 * kMargin;
    } else {
        m_pageRect = RECT{kMargin, kMargin, kMargin + pw, kMargin + ph};
        top = ph + 2 * kMargin;
        // The line between the pages and the buttons.
        CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_SUNKEN, kMargin, top - kMargin / 2,
                        pw, 2, sheet, HMENU(static_cast<uint32_t>(0xFFFF)), nullptr, nullptr);
    }
    // Buttons are placed from the right edge. In the narrowest wizard w is 268 and right 261, so
    // Cancel starts at 181, Next and Finish at 94, and Back at 14, touching Next. SetWizardButtons
    // shows just one of Next and Finish.
    int y = top, right = w - kMargin;
    if (IsWizard()) {
        // Back, Next (or Finish in its place), Cancel.
        makeButton(sheet, IDCANCEL, "Cancel", right - kButtonW, y);
        makeButton(sheet, kFinishId, "&Finish", right - 2 * kButtonW - kMargin, y);
        makeButton(sheet, kNextId, "&Next >", right - 2 * kButtonW - kMargin, y);
        makeButton(sheet, kBackId, "< &Back", right - 3 * kButtonW - kMargin, y);
    } else {
        makeButton(sheet, IDCANCEL, "Cancel", right - kButtonW, y);
        makeButton(sheet, IDOK, "OK", right - 2 * kButtonW - kMargin, y);
        SendMessageA(sheet, DM_SETDEFID, IDOK, 0);
    }
    ::MoveWindow(sheet, 0, 0, w, y + kButtonH + kMargin, FALSE);
    // Stands in for the owner when there is none: centring a window on a rectangle of its own size
    // at 60, 60 puts it exactly there. With an owner the sheet is centred over it, but not left of
    // or above 0.
    RECT o{60, 60, 60 + w, 60 + y + kButtonH + kMargin};
    if (owner) ::GetWindowRect(owner, &o);
    ::MoveWindow(sheet, std::max<LONG>(0, (o.left + o.right - w) / 2),
                 std::max<LONG>(0, (o.top + o.bottom - (y + kButtonH + kMargin)) / 2), w,
                 y + kButtonH + kMargin, FALSE);
    // Flags set before the window existed were only stored, and take effect now that the buttons
    // are there.
    if (IsWizard()) SetWizardButtons(m_buttons);
}

// Creates the page on first need and does nothing for one that already has a window, so its
// controls keep their state between visits.
bool CPropertySheet::makePage(int index) {
    CPropertyPage* p = GetPage(index);
    if (!p) return false;
    if (p->m_hWnd) return true;
    t_childDialog = true;
    BOOL ok = p->Create(MAKEINTRESOURCEA(p->templateId()), this);
    // Cleared again in case Create failed before it asked for the flag; otherwise the next
    // unrelated dialog on this thread would become a child.
    t_childDialog = false;
    if (!ok) return false;
    ::MoveWindow(p->m_hWnd, m_pageRect.left, m_pageRect.top, m_pageRect.right - m_pageRect.left,
                 m_pageRect.bottom - m_pageRect.top, FALSE);
    return true;
}

// Expects a valid index whose page has a window; activate() sees to both through its loop and
// makePage.
void CPropertySheet::show(int index) {
    for (int i = 0; i < GetPageCount(); ++i)
        if (i != index && m_pages[static_cast<size_t>(i)]->m_hWnd)
            m_pages[static_cast<size_t>(i)]->ShowWindow(SW_HIDE);
    m_active = index;
    CPropertyPage* p = GetPage(index);
    p->ShowWindow(SW_SHOW);
    if (IsWizard()) {
        // A wizard shows the page's own caption.
        std::string cap;
        templateInfo(p->templateId(), &cap, nullptr, nullptr);
        SetWindowText(cap.c_str());
    } else if (m_tab) {
        // Keeps the tab in step when the change came from code, such as SetActivePage or
        // RemovePage, and not from a click.
        SendMessageA(m_tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    if (HWND first = ::GetNextDlgTabItem(p->m_hWnd, nullptr, FALSE)) ::SetFocus(first);
}

// Tries pages from index on until one accepts. A dir of 1 or -1 steps over pages whose OnSetActive
// refuses: if page 2 refuses going forward, page 3 is asked. A dir of 0 tries only the given page.
// An index out of range returns false and changes nothing.
bool CPropertySheet::activate(int index, int dir) {
    for (int i = index; i >= 0 && i < GetPageCount(); i += dir) {
        if (!makePage(i)) return false;
        int was = m_active;
        m_active = i; // the page sets the buttons of its own activation
        BOOL shown = m_pages[static_cast<size_t>(i)]->OnSetActive();
        // OnSetActive is the program's code and may have closed the sheet, so the window is tested
        // before it is touched again.
        if (!m_hWnd || !IsWindow(m_hWnd)) return false;
        if (shown == TRUE || shown > 0) {
            show(i);
            return true;
        }
        // Nothing has been hidden yet, so restoring the index is enough to keep the former page
        // current.
        m_active = was;
        if (dir == 0) break;
    }
    return false;
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    // Before the sheet is up the index is only remembered, and DoModal starts there. Afterwards
    // the current page may veto the change through OnKillActive.
    if (!m_hWnd) {
        m_start = index;
        return TRUE;
    }
    if (CPropertyPage* cur = GetActivePage(); cur && cur->m_hWnd && !cur->OnKillActive()) return FALSE;
    return activate(index, 0) ? TRUE : FALSE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? FALSE : SetActivePage(static_cast<int>(it - m_pages.begin()));
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
    // Stored first, so that calls made before the window exists are not lost; build() applies
    // them.
    m_buttons = flags;
    if (!m_hWnd) return;
    HWND back = ::GetDlgItem(m_hWnd, kBackId), next = ::GetDlgItem(m_hWnd, kNextId),
         fin = ::GetDlgItem(m_hWnd, kFinishId);
    ::EnableWindow(back, (flags & PSWIZB_BACK) ? TRUE : FALSE);
    // Either finish flag swaps Next for Finish, but only PSWIZB_FINISH enables it. PSWIZB_BACK |
    // PSWIZB_DISABLEDFINISH thus shows an enabled Back and a greyed Finish.
    bool finish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    ::ShowWindow(next, finish ? SW_HIDE : SW_SHOW);
    ::ShowWindow(fin, finish ? SW_SHOW : SW_HIDE);
    ::EnableWindow(next, (flags & PSWIZB_NEXT) ? TRUE : FALSE);
    ::EnableWindow(fin, (flags & PSWIZB_FINISH) ? TRUE : FALSE);
    SendMessageA(m_hWnd, DM_SETDEFID, finish ? kFinishId : kNextId, 0);
}

void CPropertySheet::SetFinishText(LPCSTR text) {
    if (!m_hWnd) return;
    ::SetWindowTextA(::GetDlgItem(m_hWnd, kFinishId), text ? text : "");
    // Keeps the Back state and drops the other flags, so Finish replaces Next and is enabled.
    SetWizardButtons((m_buttons & PSWIZB_BACK) | PSWIZB_FINISH);
}

void CPropertySheet::PressButton(int button) {
    int id = button == PSBTN_BACK     ? kBackId
             : button == PSBTN_NEXT   ? kNextId
             : button == PSBTN_FINISH ? kFinishId
             : button == PSBTN_OK     ? IDOK
             : button == PSBTN_CANCEL ? IDCANCEL
                                      : 0;
    // Pressed once the handler that asks has returned.
    if (id && m_hWnd) PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// The handler's answer picks the target: 0 is the neighbour, -1 stays, and another value is the
// template id of the page to go to, ignored if no page has it. OnKillActive runs only once a
// target is known. Next on the last page gives an index past the end, which activate() turns down.
void CPropertySheet::wizardNext(int dir) {
    CPropertyPage* cur = GetActivePage();
    if (!cur) return;
    LRESULT to = dir > 0 ? cur->OnWizardNext() : cur->OnWizardBack();
    if (to == -1) return;
    int target = m_active + dir;
    if (to != 0) {
        target = indexOfTemplate(static_cast<UINT>(to));
        if (target < 0) return;
    }
    if (!cur->OnKillActive()) return;
    activate(target, dir);
}

// Only the active page can veto: through OnWizardFinish in a wizard, through OnKillActive
// otherwise. OnOK then goes to the pages that have a window; pages not visited were not created
// and are skipped.
void CPropertySheet::finish() {
    CPropertyPage* cur = GetActivePage();
    if (IsWizard()) {
        if (cur && !cur->OnWizardFinish()) return;
        for (CPropertyPage* p : m_pages)
            if (p->m_hWnd) p->OnOK();
        EndDialog(ID_WIZFINISH);
        return;
    }
    if (cur && !cur->OnKillActive()) return;
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd) p->OnOK();
    EndDialog(IDOK);
}

void CPropertySheet::cancel() {
    CPropertyPage* cur = GetActivePage();
    if (cur && !cur->OnQueryCancel()) return;
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd) p->OnCancel();
    EndDialog(IDCANCEL);
}

void CPropertySheet::EndDialog(int result) {
    if (m_hWnd) ::EndDialog(m_hWnd, result);
}

INT_PTR CPropertySheet::DoModal() {
    if (m_pages.empty()) return -1;
    build();
    if (!m_hWnd) return -1;
    HWND sheet = m_hWnd;
    HWND owner = ::GetWindow(sheet, GW_OWNER);
    // When no page accepts activation the sheet is ended before its loop starts, unless a page has
    // already destroyed it.
    if (!activate(std::clamp(m_start, 0, GetPageCount() - 1), 1) && m_active < 0 && IsWindow(sheet))
        ::EndDialog(sheet, IDCANCEL);
    INT_PTR r = mvxRunModal(sheet, owner, MSGF_DIALOGBOX);
    // makePage decides by m_hWnd whether to create a page, so clearing it lets a later DoModal
    // build the pages anew.
    for (CPropertyPage* p : m_pages)
        p->m_hWnd = nullptr;
    m_active = -1;
    m_tab = nullptr;
    return r;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
    if (!m_hWnd || !mvxIsInputMessage(msg->message)) return FALSE;
    return IsDialogMessageA(m_hWnd, msg);
}

LRESULT CPropertySheet::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        // Accepts messages from a control and also those with no control handle, as PressButton
        // posts them, because their high word is BN_CLICKED.
        if (lp || HIWORD(wp) == BN_CLICKED) {
            switch (LOWORD(wp)) {
            case kBackId:
                // PressButton posts the command without looking at the button's state, so a
                // disabled one is filtered out here.
                if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kBackId))) wizardNext(-1);
                return 0;
            case kNextId:
                if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kNextId))) wizardNext(1);
                return 0;
            case kFinishId:
                if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kFinishId))) finish();
                return 0;
            case IDOK:
                // A wizard has no OK button, so a stray IDOK is swallowed.
                if (!IsWizard()) finish();
                return 0;
            case IDCANCEL:
                cancel();
                return 0;
            default:
                break;
            }
        }
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (hdr && m_tab && hdr->hwndFrom == m_tab) {
            if (hdr->code == TCN_SELCHANGING) {
                CPropertyPage* cur = GetActivePage();
                // TRUE forbids the tab change, which keeps the user on a page that did not
                // validate.
                return cur && !cur->OnKillActive() ? TRUE : FALSE;
            }
            if (hdr->code == TCN_SELCHANGE) {
                int want = static_cast<int>(SendMessageA(m_tab, TCM_GETCURSEL, 0, 0));
                // The control has already moved to the clicked tab. If that page refuses,
                // activate() has restored m_active and the selection is put back to it.
                if (!activate(want, 0))
                    SendMessageA(m_tab, TCM_SETCURSEL, static_cast<WPARAM>(m_active), 0);
                return 0;
            }
        }
        break;
    }
    case PSM_SETWIZBUTTONS:
        SetWizardButtons(static_cast<DWORD>(lp));
        return 0;
    case PSM_SETFINISHTEXTA:
        SetFinishText(reinterpret_cast<LPCSTR>(lp));
        return 0;
    case PSM_PRESSBUTTON:
        PressButton(static_cast<int>(wp));
        return 0;
    case PSM_SETCURSEL:
        return SetActivePage(static_cast<int>(wp));
    case PSM_GETCURRENTPAGEHWND:
        return GetActivePage() ? static_cast<LRESULT>(GetActivePage()->m_hWnd.v) : 0;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wp, lp);
}
