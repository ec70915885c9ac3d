// Tool bars (a toolkit tool bar of the buttons; tips and status prompts from
// the commands' strings) and status bars (panes painted here, with the
// bar's colour), both updated by the frame's handlers at idle.
#include "backend.h"
#include "mfc/frame.h"
#include "restext.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QToolBar>

#include <algorithm>
#include <string>

namespace {

const DWORD kBarStyles = 0x0040FFFF; // the CBRS_ bits, kept out of the window style

QColor qcolour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The prompt (first line) or tip (second line) of a command's string.
std::string lineOf(UINT id, int line) {
    CString s;
    if (!id || !s.LoadString(id)) return {};
    std::string t = static_cast<const char*>(s);
    size_t nl = t.find('\n');
    if (line == 0) return t.substr(0, nl);
    return nl == std::string::npos ? std::string() : t.substr(nl + 1);
}

QWidget* toolWidget(HWND, DWORD, QWidget* parent) {
    auto* t = new QToolBar(parent);
    // Buttons show text alone, so sync() puts a button's picture name into its caption.
    t->setToolButtonStyle(Qt::ToolButtonTextOnly);
    t->setMovable(false);
    t->setFloatable(false);
    return t;
}

LRESULT CALLBACK barProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return mvxControlDefault(h, msg, wp, lp);
}

// Shared by the painting, the pane widths measured in SetIndicators and the bar height in
// CalcFixedLayout. These must use the same font, or texts no longer fit the panes measured for
// them.
QFont barFont() {
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    return f;
}

} // namespace

// Paints the panes straight from the CStatusBar's own list and keeps no copy, so a change to the
// bar needs just an Invalidate to show.
class MvxStatusWidget : public QWidget {
  public:
    MvxStatusWidget(HWND hwnd, QWidget* parent) : QWidget(parent), m_hwnd(hwnd) {
        setFont(barFont());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Looked up by handle at each paint instead of being held as a pointer. When no CStatusBar
        // belongs to the handle, the plain background is painted and nothing else.
        auto* bar = dynamic_cast<CStatusBar*>(CWnd::FromHandlePermanent(m_hwnd));
        QPainter p(this);
        COLORREF bg =
            bar && bar->m_colour != CLR_DEFAULT ? bar->m_colour : GetSysColor(COLOR_BTNFACE);
        p.fillRect(rect(), qcolour(bg));
        if (!bar || !bar->m_panes) return;
        p.setFont(font());
        for (int i = 0; i < bar->GetCount(); ++i) {
            RECT r;
            bar->GetItemRect(i, &r);
            const CStatusBar::Pane& pane = (*bar->m_panes)[static_cast<size_t>(i)];
            QRect q(r.left, r.top, r.right - r.left, r.bottom - r.top);
            // Shadow on the top and left edges and highlight on the bottom and right ones make the
            // pane look sunken.
            if (!(pane.style & SBPS_NOBORDERS)) {
                p.setPen(qcolour(GetSysColor(COLOR_BTNSHADOW)));
                p.drawLine(q.topLeft(), q.topRight());
                p.drawLine(q.topLeft(), q.bottomLeft());
                p.setPen(qcolour(GetSysColor(COLOR_BTNHIGHLIGHT)));
                p.drawLine(q.bottomLeft(), q.bottomRight());
                p.drawLine(q.topRight(), q.bottomRight());
            }
            // A disabled pane keeps its border and its place; just its text is left out.
            if (pane.style & SBPS_DISABLED) continue;
            p.setPen(qcolour(GetSysColor(COLOR_BTNTEXT)));
            p.drawText(q.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(static_cast<const char*>(pane.text)));
        }
    }

  private:
    HWND m_hwnd;
};

namespace {
QWidget* statusWidget(HWND h, DWORD, QWidget* parent) {
    return new MvxStatusWidget(h, parent);
}

// Both createBar paths come through here, so the classes are registered before the first bar
// window is made and not again after that.
void registerBars() {
    static bool done = false;
    if (done) return;
    done = true;
    mvxRegisterClass("ToolbarWindow32", barProc, 0, toolWidget);
    mvxRegisterClass("msctls_statusbar32", barProc, 0, statusWidget);
}

// Command-UI of a tool-bar button.
class ToolCmdUI : public CCmdUI {
  public:
    // Must be set, together with m_nIndex, before DoUpdate runs, since the overrides below write
    // to that button.
    CToolBar* bar;
    // Changes just the TBBS_DISABLED bit and keeps the rest of the style. SetButtonStyle ignores
    // an unchanged style, so repeating the same answer at idle costs no update of the toolkit bar.
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        UINT s = bar->GetButtonStyle(static_cast<int>(m_nIndex));
        bar->SetButtonStyle(static_cast<int>(m_nIndex),
                            on ? s & ~TBBS_DISABLED : s | TBBS_DISABLED);
    }
    // Any nonzero state sets TBBS_CHECKED, so an indeterminate check (2) looks the same as a
    // checked one.
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        UINT s = bar->GetButtonStyle(static_cast<int>(m_nIndex));
        bar->SetButtonStyle(static_cast<int>(m_nIndex),
                            check ? s | TBBS_CHECKED : s & ~TBBS_CHECKED);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    // Does nothing, so a handler that also sets the text of a menu item leaves the button's
    // caption as it is.
    void SetText(LPCSTR) override {}
};

// Command-UI of a status pane: the handler's text shows; disabled shows none.
class PaneCmdUI : public CCmdUI {
  public:
    CStatusBar* bar;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        UINT id, style;
        int width;
        bar->GetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
        UINT now = on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED;
        // SetPaneInfo repaints even when nothing differs, so the styles are compared first;
        // otherwise each idle update would redraw the bar.
        if (now != style) bar->SetPaneInfo(static_cast<int>(m_nIndex), id, now, width);
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        UINT id, style;
        int width;
        bar->GetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
        UINT now = check ? style | SBPS_POPOUT : style & ~SBPS_POPOUT;
        if (now != style) bar->SetPaneInfo(static_cast<int>(m_nIndex), id, now, width);
    }
    // No comparison is needed here, because SetPaneText itself returns early on equal text.
    void SetText(LPCSTR text) override {
        CCmdUI::SetText(text);
        bar->SetPaneText(static_cast<int>(m_nIndex), text);
    }
};

CFrameWnd* frameOf(CWnd* parent) {
    return dynamic_cast<CFrameWnd*>(parent);
}

// Common creation of both bars. The caller must have made its button or pane list already; the
// parent needs a live window, and a parent that is a frame also docks the new bar.
BOOL createBar(CControlBar* bar, LPCSTR cls, CWnd* parent, DWORD style, UINT id) {
    registerBars();
    if (!parent || !parent->m_hWnd) return FALSE;
    // The style argument mixes two sets of bits: the CBRS_ ones are kept in m_dwStyle, and the
    // remaining ones become the window style below.
    bar->m_dwStyle = style & kBarStyles;
    // A bar with no side given goes to the top. CStatusBar::Create adds its bottom alignment
    // before calling, so this default does not reach it.
    if (!(bar->m_dwStyle & CBRS_ALIGN_ANY)) bar->m_dwStyle |= CBRS_ALIGN_TOP;
    DWORD ws = (style & ~kBarStyles) | WS_CHILD;
    if (!bar->CreateEx(0, cls, nullptr, ws, 0, 0, 100, 24, parent->m_hWnd,
                       HMENU(static_cast<uint32_t>(id))))
        return FALSE;
    if (CFrameWnd* f = frameOf(parent)) f->DockControlBar(bar, 0);
    return TRUE;
}

} // namespace

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

CToolBar::~CToolBar() {
    delete m_buttons;
}

// The list is made before the window and kept on a second call. LoadToolBar and SetButtons refuse
// to work without it, so Create must come first.
BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!m_buttons) m_buttons = new std::vector<Button>;
    return createBar(this, "ToolbarWindow32", parent, style, id);
}

// The control style and the border rectangle are ignored; the bar is the same as one made by
// Create.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, RECT, UINT id) {
    return Create(parent, style, id);
}

// Reads entries such as BUTTON 100 "New" or SEPARATOR, one after the other. They are collected in
// a local list that replaces m_buttons at the end, so a malformed resource returns FALSE and
// leaves the present buttons untouched.
BOOL CToolBar::LoadToolBar(UINT id) {
    const std::string* text = mvxFindResource("TOOLBAR", MAKEINTRESOURCEA(id));
    if (!text || !m_buttons) return FALSE;
    MvxResText t(text->c_str(), "TOOLBAR");
    std::vector<Button> buttons;
    MvxResToken tok;
    bool have = t.next(tok);
    while (have) {
        if (tok.text == "SEPARATOR") {
            buttons.push_back(Button{0, TBBS_SEPARATOR, "", ""});
            have = t.next(tok);
            continue;
        }
        MvxResToken bid;
        if (tok.text != "BUTTON" || !t.next(bid) || bid.kind != MvxResToken::Number) return FALSE;
        Button b{static_cast<UINT>(bid.number), TBBS_BUTTON, "", ""};
        have = t.next(tok);
        // The picture name is optional. When the token is no string, it is already the start of
        // the next entry and is kept for the next round of the loop.
        if (have && tok.kind == MvxResToken::String) {
            b.picture = tok.text.c_str();
            have = t.next(tok);
        }
        buttons.push_back(b);
    }
    *m_buttons = std::move(buttons);
    sync();
    return TRUE;
}

// An id of 0 makes a separator. A count of 0 is valid, even with a null array, and empties the
// bar.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    if (!m_buttons || count < 0 || (count && !ids)) return FALSE;
    m_buttons->clear();
    for (int i = 0; i < count; ++i)
        m_buttons->push_back(
            Button{ids[i], ids[i] ? UINT(TBBS_BUTTON) : UINT(TBBS_SEPARATOR), "", ""});
    sync();
    return TRUE;
}

int CToolBar::GetCount() const {
    return m_buttons ? static_cast<int>(m_buttons->size()) : 0;
}

// Null when the index is out of range or the list does not exist yet, which the other accessors
// use as their range check. The pointer is good until the list is next changed.
const CToolBar::Button* CToolBar::ButtonAt(int index) const {
    return index >= 0 && index < GetCount() ? &(*m_buttons)[static_cast<size_t>(index)] : nullptr;
}

UINT CToolBar::GetItemID(int index) const {
    const Button* b = ButtonAt(index);
    return b ? b->id : 0;
}

// Separators carry id 0, so 0 is refused as a search value and gives -1 instead of the first
// separator.
int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if ((*m_buttons)[static_cast<size_t>(i)].id == id && id) return i;
    return -1;
}

BOOL CToolBar::SetButtonText(int index, LPCSTR text) {
    if (!ButtonAt(index)) return FALSE;
    (*m_buttons)[static_cast<size_t>(index)].text = text ? text : "";
    sync();
    return TRUE;
}

CString CToolBar::GetButtonText(int index) const {
    const Button* b = ButtonAt(index);
    return b ? b->text : CString();
}

UINT CToolBar::GetButtonStyle(int index) const {
    const Button* b = ButtonAt(index);
    return b ? b->style : 0;
}

// The early return matters: the update handlers come here at idle, and without it every pass would
// run sync() again for an unchanged button.
void CToolBar::SetButtonStyle(int index, UINT style) {
    if (!ButtonAt(index) || (*m_buttons)[static_cast<size_t>(index)].style == style) return;
    (*m_buttons)[static_cast<size_t>(index)].style = style;
    sync();
}

CString CToolBar::GetButtonTip(int index) const {
    const Button* b = ButtonAt(index);
    return b ? CString(lineOf(b->id, 1).c_str()) : CString();
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
    *rect = RECT{};
    auto* t = qobject_cast<QToolBar*>(mvxWidget(m_hWnd));
    if (!t || !ButtonAt(index)) return;
    // A button's index is also its action's index, because sync() adds one action per entry,
    // separators included.
    QAction* a = t->actions().value(index);
    if (QWidget* w = a ? t->widgetForAction(a) : nullptr) {
        // RECT's right and bottom lie just past the area, while QRect::right() is left + width -
        // 1, so the edges are computed from the size.
        QRect g = w->geometry();
        *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
}

// 32767 asks for all the room along the docked side; the other measure comes from the toolkit's
// size hint, or a fixed size while there is no widget.
CSize CToolBar::CalcFixedLayout(BOOL, BOOL horz) {
    QWidget* t = mvxWidget(m_hWnd);
    QSize s = t ? t->sizeHint() : QSize(100, 26);
    return horz ? CSize(32767, s.height()) : CSize(s.width(), 32767);
}

// Brings the toolkit bar in line with m_buttons in two steps: the actions are made anew if the
// list's structure changed, then captions, tips and states are set on them. Methods that change
// the list must call it. Without a widget it does nothing.
void CToolBar::sync() {
    auto* t = qobject_cast<QToolBar*>(mvxWidget(m_hWnd));
    if (!t || !m_buttons) return;
    QList<QAction*> actions = t->actions();
    // Count, separator places and ids decide about a rebuild. A change of text or style alone
    // keeps the existing actions and goes straight to the second step.
    bool rebuild = actions.size() != GetCount();
    for (int i = 0; !rebuild && i < GetCount(); ++i)
        rebuild = actions[i]->isSeparator() !=
                      bool((*m_buttons)[static_cast<size_t>(i)].style & TBBS_SEPARATOR) ||
                  actions[i]->data().toUInt() != (*m_buttons)[static_cast<size_t>(i)].id;
    if (rebuild) {
        t->clear();
        for (const Button& b : *m_buttons) {
            if (b.style & TBBS_SEPARATOR) {
                t->addSeparator();
                continue;
            }
            QAction* a = t->addAction(QString());
            a->setData(b.id);
            UINT id = b.id;
            HWND bar = m_hWnd;
            // The handle and id are captured by value, so the connection holds no pointer to the
            // CToolBar or to a Button, which moves when the list grows. The object is looked up
            // again at each click.
            QObject::connect(a, &QAction::triggered, [bar, id] {
                HWND owner = ::GetParent(bar);
                // Climbs from the bar's parent past child windows until it meets a frame or a
                // window that is no child. A dock site, when there is one, takes precedence over
                // the window found this way.
                while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD) &&
                       !dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(owner)))
                    owner = ::GetParent(owner);
                if (auto* self = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(bar));
                    self && self->m_pDockSite)
                    owner = self->m_pDockSite->m_hWnd;
                // Posted, not sent, so the command runs from the message loop after the toolkit
                // has finished with the click.
                if (owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            });
            QObject::connect(a, &QAction::hovered, [bar, id] {
                auto* self = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(bar));
                // Hovering changes the frame's message just for bars with CBRS_FLYBY.
                if (self && self->m_pDockSite && (self->m_dwStyle & CBRS_FLYBY))
                    self->m_pDockSite->SetMessageText(id);
            });
        }
        actions = t->actions();
    }
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = (*m_buttons)[static_cast<size_t>(i)];
        if (b.style & TBBS_SEPARATOR) continue;
        QAction* a = actions[i];
        // A button with both parts shows the picture name, a space and the text; with one part,
        // just that one; with neither, its id as a number, so it is not blank.
        std::string shown = b.picture.GetLength() && b.text.GetLength()
                                ? std::string(b.picture) + " " + std::string(b.text)
                            : b.text.GetLength() ? std::string(b.text)
                                                 : std::string(b.picture);
        if (shown.empty()) shown = std::to_string(b.id);
        a->setText(QString::fromUtf8(shown.c_str()));
        a->setToolTip((m_dwStyle & CBRS_TOOLTIPS) ? QString::fromUtf8(lineOf(b.id, 1).c_str())
                                                  : QString());
        a->setEnabled(!(b.style & TBBS_DISABLED));
        // Must come before setChecked, since Qt ignores a check on an action that is not
        // checkable. TBBS_CHECKED counts here too, so a plain button checked by its handler can
        // show it.
        a->setCheckable(b.style & (TBBS_CHECKBOX | TBBS_CHECKED));
        a->setChecked(b.style & TBBS_CHECKED);
    }
}

// Offers each command button to the target's update handlers; what they answer comes back through
// ToolCmdUI into the button's style. Separators have no command and are passed over.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = (*m_buttons)[static_cast<size_t>(i)];
        if (b.style & TBBS_SEPARATOR) continue;
        ToolCmdUI ui;
        ui.bar = this;
        ui.m_nID = b.id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(target);
    }
}

CStatusBar::~CStatusBar() {
    delete m_panes;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!m_panes) m_panes = new std::vector<Pane>;
    // Added before createBar, which would otherwise align the bar to the top.
    if (!(style & CBRS_ALIGN_ANY)) style |= CBRS_ALIGN_BOTTOM;
    return createBar(this, "msctls_statusbar32", parent, style, id);
}

// Replaces all panes. A leading ID_SEPARATOR becomes the borderless stretching pane for messages;
// a later one is an empty pane of width 0. Other ids take the first line of their string as text
// and its measured width as pane width.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    if (!m_panes || count < 0 || (count && !ids)) return FALSE;
    m_panes->clear();
    QFontMetrics fm(barFont());
    for (int i = 0; i < count; ++i) {
        Pane p{ids[i], SBPS_NORMAL, 0, ""};
        if (ids[i] == ID_SEPARATOR) {
            if (i == 0) p.style = SBPS_NOBORDERS | SBPS_STRETCH;
        } else {
            std::string t = lineOf(ids[i], 0);
            p.text = t.c_str();
            p.width = fm.horizontalAdvance(QString::fromUtf8(t.c_str()));
        }
        m_panes->push_back(p);
    }
    Invalidate();
    return TRUE;
}

int CStatusBar::GetCount() const {
    return m_panes ? static_cast<int>(m_panes->size()) : 0;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& p = (*m_panes)[static_cast<size_t>(index)];
    p.id = id;
    p.style = style;
    // A negative width would make GetItemRect lay panes over one another, so it is raised to 0.
    p.width = std::max(0, width);
    Invalidate();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // The outputs are cleared first, so a bad index yields zeros and not the caller's old values.
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount()) return;
    const Pane& p = (*m_panes)[static_cast<size_t>(index)];
    id = p.id;
    style = p.style;
    width = p.width;
}

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update) {
    if (index < 0 || index >= GetCount()) return FALSE;
    Pane& p = (*m_panes)[static_cast<size_t>(index)];
    CString t = text ? text : "";
    // Equal text counts as success without a repaint, which keeps the idle updates from redrawing
    // the bar.
    if (p.text == t) return TRUE;
    p.text = t;
    // Without update the new text is stored and shows at the next paint.
    if (update) Invalidate();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? (*m_panes)[static_cast<size_t>(index)].text
                                            : CString();
}

// Unlike the tool bar's search, this one accepts any id, so ID_SEPARATOR finds the first separator
// pane.
int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if ((*m_panes)[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? (*m_panes)[static_cast<size_t>(index)].id : 0;
}

// Works out the layout on each call, for the painter as well as for callers. With a client width
// of 300 and panes of stretch, 30 and 20, fixed is 36 + 26 + 4 = 66 and extra 300 - 4 - 66 = 230,
// so the panes span 2 to 232, 234 to 270 and 272 to 298.
void CStatusBar::GetItemRect(int index, LPRECT rect) const {
    *rect = RECT{};
    if (index < 0 || index >= GetCount()) return;
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    // Panes are their width plus 6 pixels of border and margin, 2 apart; the
    // stretching pane takes what the others leave.
    const int gap = 2, pad = 6, top = 2;
    int fixed = 0, stretch = -1;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = (*m_panes)[static_cast<size_t>(i)];
        // The first stretching pane takes the spare room; a further one is counted at its own
        // width like a normal pane.
        if ((p.style & SBPS_STRETCH) && stretch < 0)
            stretch = i;
        else
            fixed += p.width + pad;
        fixed += i ? gap : 0;
    }
    // In a narrow window this is 0, not negative: the stretching pane vanishes and the others may
    // run past the right edge.
    int extra = std::max(0, static_cast<int>(c.right) - 2 * gap - fixed);
    int x = gap;
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = (*m_panes)[static_cast<size_t>(i)];
        int w = i == stretch ? extra : p.width + pad;
        if (i == index) {
            *rect = RECT{x, top, x + w, std::max<LONG>(top, c.bottom - 1)};
            return;
        }
        x += w + gap;
    }
}

COLORREF CStatusBar::GetBkColour() const {
    return m_colour;
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL horz) {
    QFontMetrics fm(barFont());
    int h = fm.height() + 8;
    return horz ? CSize(32767, h) : CSize(h, 32767);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = (*m_panes)[static_cast<size_t>(i)].id;
        // Separator panes have no command to ask about, so the message pane's text is left alone
        // at idle.
        if (id == ID_SEPARATOR) continue;
        PaneCmdUI ui;
        ui.bar = this;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(target);
    }
}

LRESULT CStatusBar::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == CCM_SETBKCOLOR) {
        // The old colour is the message's result, so a caller can put it back later. CLR_DEFAULT
        // returns the bar to the system's button face at the next paint.
        COLORREF old = m_colour;
        m_colour = static_cast<COLORREF>(lp);
        Invalidate();
        return static_cast<LRESULT>(old);
    }
    return CControlBar::WindowProc(msg, wp, lp);
}
