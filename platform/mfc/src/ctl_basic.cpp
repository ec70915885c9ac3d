// Buttons (push, check, radio, group), statics, edits and the rich edit.
#include "controls.h"
#include "restext.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <algorithm>
#include <cstring>

// The terminator is written within SIZE, so at most size - 1 bytes of text fit: "Hello" into a
// buffer of 5 gives "Hell" and answers 4. A null buffer or a SIZE of 0 answers 0 and writes
// nothing.
LRESULT mvxCopyOut(const std::string& text, char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}

namespace {

// Read afresh on each call, since BM_SETSTYLE and EM_SETREADONLY change the stored style during a
// control's life.
DWORD styleOf(HWND h) {
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// The make and show functions take their text from here. The edit procedures answer WM_GETTEXT
// from the widget instead, so going through them would not give the stored copy. The buffer has
// room for 1023 bytes and the terminator.
std::string windowText(HWND h) {
    char buf[1024];
    // The stored text, without asking the window procedure again.
    DefWindowProcA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return buf;
}

// ---- buttons

class CheckBox : public MvxColoured<QCheckBox> {
  public:
    using MvxColoured<QCheckBox>::MvxColoured;
    // False for BS_CHECKBOX and BS_3STATE: a click then leaves the mark alone, and the program
    // sets it with BM_SETCHECK when it gets BN_CLICKED.
    bool automatic = true;

  protected:
    // The whole control takes clicks, not only its text.
    bool hitButton(const QPoint& p) const override { return rect().contains(p); }
    // The toolkit calls this on a click before it emits clicked, so an automatic box already has
    // its new state when the parent hears BN_CLICKED.
    void nextCheckState() override {
        if (automatic) QCheckBox::nextCheckState();
    }
};

class RadioButton : public MvxColoured<QRadioButton> {
  public:
    using MvxColoured<QRadioButton>::MvxColoured;
    bool automatic = true;

  protected:
    // The whole control takes clicks, not only its text.
    bool hitButton(const QPoint& p) const override { return rect().contains(p); }
    // With A, B and C in one group and B clicked, the walk starts after B, clears C and A, and
    // stops on coming round to B, which is then checked. Controls that do not answer
    // DLGC_RADIOBUTTON are passed over, so buttonProc's WM_GETDLGCODE answer is part of this
    // mechanism.
    void nextCheckState() override {
        if (!automatic) return;
        // An automatic radio button checks itself and clears the others of
        // its group.
        HWND dlg = GetParent(m_hwnd);
        for (HWND h = GetNextDlgGroupItem(dlg, m_hwnd, FALSE); h && h != m_hwnd;
             h = GetNextDlgGroupItem(dlg, h, FALSE))
            if (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
        setChecked(true);
    }
};

// The button types are numbers packed in the low bits, not separate flags, so they must be masked
// out and compared whole.
int buttonType(DWORD style) {
    return static_cast<int>(style & BS_TYPEMASK);
}

// 0 push button, 1 check box, 2 radio button, 3 group box: the widget kinds.
int buttonKind(int type) {
    // Must agree with the switch in makeButton, because BM_SETSTYLE decides from these kinds
    // whether the widget has to be rebuilt. A type not listed falls to 0 here and to a push button
    // there.
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return 1;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return 2;
    case BS_GROUPBOX:
        return 3;
    default:
        return 0;
    }
}

// Mnemonics belong to the dialog manager: the toolkit's own would take the
// keys first, so the widgets show the text without the marks.
QString buttonText(HWND h) {
    // The window's stored text keeps its marks; only the copy for the widget loses them.
    return qstr(mvxStripMnemonic(windowText(h).c_str()).c_str());
}

// Builds the widget for the type in STYLE with the window's current text. It sets no check mark,
// so whoever has the widget made again must restore the mark, as BM_SETSTYLE does.
QWidget* makeButton(HWND h, DWORD style, QWidget* parent) {
    QString text = buttonText(h);
    QAbstractButton* b = nullptr;
    switch (buttonType(style)) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* c = new CheckBox(h, WM_CTLCOLORSTATIC, text, parent);
        // The two properties are independent: BS_AUTO3STATE has both, BS_AUTOCHECKBOX is only
        // automatic, BS_3STATE only has the third state, and BS_CHECKBOX has neither.
        c->automatic = buttonType(style) == BS_AUTOCHECKBOX || buttonType(style) == BS_AUTO3STATE;
        c->setTristate(buttonType(style) == BS_3STATE || buttonType(style) == BS_AUTO3STATE);
        b = c;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* r = new RadioButton(h, WM_CTLCOLORSTATIC, text, parent);
        r->automatic = buttonType(style) == BS_AUTORADIOBUTTON;
        // The toolkit would otherwise treat the radio buttons of one parent as a single group,
        // across the dialog's own group borders, and would refuse to uncheck the checked one.
        // Exclusion is left to RadioButton::nextCheckState, whose BM_SETCHECK with BST_UNCHECKED
        // needs to take effect.
        r->setAutoExclusive(false);
        b = r;
        break;
    }
    case BS_GROUPBOX: {
        auto* g = new MvxColoured<QGroupBox>(h, WM_CTLCOLORSTATIC, text, parent);
        g->setFocusPolicy(Qt::NoFocus);
        // Returns early because a group box is no QAbstractButton: it has no clicked signal to
        // connect and so sends no BN_CLICKED.
        return g;
    }
    default: {
        auto* p = new MvxColoured<QPushButton>(h, WM_CTLCOLORBTN, text, parent);
        // Keeps the toolkit from making a button the default by itself in a dialog; the default
        // mark follows the style alone, here and in BM_SETSTYLE.
        p->setAutoDefault(false);
        p->setDefault(buttonType(style) == BS_DEFPUSHBUTTON);
        b = p;
    }
    }
    // The clicked signal comes from the user's clicks and from click() in BM_CLICK, but not from
    // setChecked or setCheckState, so BM_SETCHECK does not notify the parent.
    QObject::connect(b, &QAbstractButton::clicked, [h] { mvxNotifyParent(h, BN_CLICKED); });
    return b;
}

// Brings the widget in line after the stored text has changed. A group box needs its own branch
// because it shows a title and is not a QAbstractButton.
void syncButton(HWND h, QWidget* w, int what) {
    if (what != MVX_WC_TEXT) return;
    QString text = buttonText(h);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
}

// Serves all the button kinds. b is null for a group box or when there is no widget, so the cases
// below test it. The type comes from the current style, so the answers follow a BM_SETSTYLE.
LRESULT CALLBACK buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    QWidget* w = mvxWidget(h);
    auto* b = qobject_cast<QAbstractButton*>(w);
    int type = buttonType(styleOf(h));
    switch (msg) {
    case WM_GETDLGCODE:
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        // RadioButton::nextCheckState looks for this bit to find the group members it has to
        // clear.
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        return DLGC_BUTTON;
    case BM_GETCHECK:
        // Check boxes are asked first because isChecked() is also true in the half-checked state,
        // which has to be answered as BST_INDETERMINATE.
        if (auto* c = qobject_cast<QCheckBox*>(w))
            return c->checkState() == Qt::Checked            ? BST_CHECKED
                   : c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                             : BST_UNCHECKED;
        return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setCheckState(wp == BST_CHECKED         ? Qt::Checked
                             : wp == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
        else if (b && b->isCheckable())
            b->setChecked(wp == BST_CHECKED);
        return 0;
    case BM_CLICK:
        // click() runs the same path as a mouse click: nextCheckState first, then the clicked
        // signal and BN_CLICKED.
        if (b && IsWindowEnabled(h)) b->click();
        return 0;
    case BM_SETSTYLE: {
        // Only the type bits are taken from wp; the window's other style bits survive. Style
        // 0x50010002 with wp 3 becomes 0x50010003.
        DWORD s = (styleOf(h) & ~BS_TYPEMASK) | (static_cast<DWORD>(wp) & BS_TYPEMASK);
        // A check box or radio button of another kind (or one that turns
        // automatic) gets its widget made again, with the same check mark.
        if (type != buttonType(s) && (buttonKind(type) || buttonKind(buttonType(s)))) {
            // The order matters: the mark is read while the old widget still exists, the style is
            // stored before the remake so that the new widget is built for it, and the mark is put
            // back last. w and b were looked up before the remake, so the branch returns without
            // using them again.
            LRESULT check = SendMessageA(h, BM_GETCHECK, 0, 0);
            SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(s));
            mvxRemakeWidget(h);
            SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(check), 0);
            return 0;
        }
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(s));
        // Reached when both types are push buttons or the type stays the same. The widget is kept,
        // and for a push button just the default mark moves.
        if (auto* p = qobject_cast<QPushButton*>(w))
            p->setDefault((wp & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return 0;
    }
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

// ---- statics

bool isIconStatic(HWND h) {
    // The type is a number within the mask, so testing the bits of SS_ICON alone would also match
    // other types that contain them.
    return (styleOf(h) & SS_TYPEMASK) == SS_ICON;
}

// The ICON resource NAME drawn at 32 by 32: a framed tile carrying the
// resource's picture text; a null pixmap without the resource.
QPixmap iconPicture(const std::string& name) {
    const std::string* res = mvxFindResource("ICON", name.c_str());
    if (!res) return {};
    MvxResText rt(res->c_str(), name.c_str());
    MvxResToken tok;
    std::string picture;
    // The first string token of the resource is the picture text and the rest is not read. Without
    // any string the tile stays blank.
    while (rt.next(tok))
        if (tok.kind == MvxResToken::String) {
            picture = tok.text;
            break;
        }
    QPixmap pm(32, 32);
    // A new pixmap has undefined contents; clearing it keeps the corners outside the rounded frame
    // transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xF0, 0xC0, 0x30), 2));
    p.setBrush(QColor(0x20, 0x40, 0x90));
    // The 2 pixel pen is centred on the rectangle's edge. With the edge at 1 and 31 the stroke
    // covers 0 to 2 and 30 to 32, so nothing is cut off at the pixmap's border.
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    QFont f = p.font();
    f.setBold(true);
    // Longer texts get a smaller font to fit the tile: "AB" is drawn at 14 pixels, "ABC" at 10.
    // The size counts bytes, not characters.
    f.setPixelSize(picture.size() > 2 ? 10 : 14);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, qstr(picture.c_str()));
    return pm;
}

// For an icon static the window text is the resource's name, so it selects a picture and is not
// shown itself.
void showStaticText(HWND h, QLabel* l) {
    std::string t = windowText(h);
    if (isIconStatic(h)) {
        l->setPixmap(iconPicture(t));
        return;
    }
    // With SS_NOPREFIX an ampersand is ordinary text and stays. The stripped string is a temporary
    // that lives until the end of this statement, long enough for qstr to make its copy.
    l->setText(qstr((styleOf(h) & SS_NOPREFIX) ? t.c_str() : mvxStripMnemonic(t.c_str()).c_str()));
}

QWidget* makeStatic(HWND h, DWORD style, QWidget* parent) {
    auto* l = new MvxColoured<QLabel>(h, WM_CTLCOLORSTATIC, parent);
    // The low two bits are enough to tell left (0), centre (1) and right (2). SS_LEFTNOWORDWRAP,
    // 0x0C, leaves 0 and so is aligned left.
    DWORD align = style & 3;
    l->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                     : align == SS_RIGHT ? Qt::AlignRight
                                         : Qt::AlignLeft) |
                    Qt::AlignVCenter);
    if (style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // showStaticText reads text and style from the window, not from the STYLE argument, so both
    // must be stored there before the widget is made.
    showStaticText(h, l);
    return l;
}

void syncStatic(HWND h, QWidget* w, int what) {
    // The unchecked cast holds because makeStatic, registered together with this function, makes
    // nothing but labels.
    if (what == MVX_WC_TEXT) showStaticText(h, static_cast<QLabel*>(w));
}

LRESULT CALLBACK staticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    if (msg == WM_GETDLGCODE) return DLGC_STATIC;
    if (msg == STM_GETICON)
        return isIconStatic(h) ? LRESULT(LoadIconA(nullptr, windowText(h).c_str()).v) : 0;
    // Mouse and keyboard messages end here, since a static does not act on input. The one effect
    // is STN_CLICKED on button release, for statics that ask for it with SS_NOTIFY.
    if (mvxIsInputMessage(msg)) {
        if (msg == WM_LBUTTONUP && (styleOf(h) & SS_NOTIFY)) mvxNotifyParent(h, STN_CLICKED);
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

// ---- edits

class LineEdit : public MvxColoured<QLineEdit> {
  public:
    using MvxColoured<QLineEdit>::MvxColoured;
};
// Declared ahead because TextEdit::paintEvent compares the window's current procedure with it to
// see whether the edit is subclassed.
LRESULT CALLBACK editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Set by the class procedure's WM_PAINT: the toolkit paints the edit.
thread_local bool t_editDefaultPaint = false;

class TextEdit : public MvxColoured<QPlainTextEdit> {
  public:
    using MvxColoured<QPlainTextEdit>::MvxColoured;
    // QPlainTextEdit has no maximum length of its own, so the limit is kept here and checked by
    // editProc for each typed character.
    int limit = 0x7FFFFFFE;

  protected:
    // A subclassed edit gets WM_PAINT first: what its procedure answers
    // without the class procedure is all that shows.
    void paintEvent(QPaintEvent* e) override {
        // While editProc is still the window's procedure there is no one else to ask, and the
        // toolkit paints straight away.
        if (IsWindow(m_hwnd) &&
            reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_hwnd, GWLP_WNDPROC)) != editProc) {
            // Cleared before the message goes out. If the subclass procedure passes WM_PAINT on to
            // editProc, that sets the flag again and the toolkit's painting follows; if not, the
            // flag stays false and the subclass's drawing stands alone.
            t_editDefaultPaint = false;
            {
                // The inner block ends the painter before the base class paints, as two painters
                // may not be active on the viewport at once.
                QPainter p(viewport());
                MvxPaintScope scope(this, e, &p);
                SendMessageA(m_hwnd, WM_PAINT, 0, 0);
            }
            if (!t_editDefaultPaint) return;
        }
        MvxColoured<QPlainTextEdit>::paintEvent(e);
    }
};

constexpr int kDefaultLimit = 30000;

QWidget* makeEdit(HWND h, DWORD style, QWidget* parent) {
    QString text = qstr(windowText(h).c_str());
    if (style & ES_MULTILINE) {
        auto* e = new TextEdit(h, WM_CTLCOLOREDIT, parent);
        // The text goes in before textChanged is connected, so creating an edit sends the parent
        // no EN_UPDATE or EN_CHANGE. The single-line branch below keeps the same order.
        e->setPlainText(text);
        e->setReadOnly(style & ES_READONLY);
        e->setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                    : QPlainTextEdit::WidgetWidth);
        QObject::connect(e, &QPlainTextEdit::textChanged, [h] {
            mvxNotifyParent(h, EN_UPDATE);
            mvxNotifyParent(h, EN_CHANGE);
        });
        // A procedure that paints the edit itself draws caret and selection
        // where it likes: the whole edit paints again when they move.
        auto repaint = [e] { e->viewport()->update(); };
        // Passing e as the context drops the connection together with the widget that the lambda
        // points to.
        QObject::connect(e, &QPlainTextEdit::cursorPositionChanged, e, repaint);
        QObject::connect(e, &QPlainTextEdit::selectionChanged, e, repaint);
        return e;
    }
    auto* e = new LineEdit(h, WM_CTLCOLOREDIT, parent);
    e->setText(text);
    e->setMaxLength(kDefaultLimit);
    e->setReadOnly(style & ES_READONLY);
    e->setFrame(style & WS_BORDER);
    if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    DWORD align = style & 3;
    e->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter
                    : align == ES_RIGHT ? Qt::AlignRight
                                        : Qt::AlignLeft);
    QObject::connect(e, &QLineEdit::textChanged, [h] {
        mvxNotifyParent(h, EN_UPDATE);
        mvxNotifyParent(h, EN_CHANGE);
    });
    return e;
}

// Answers an empty string for a null widget. Its length counts UTF-16 units with one for each line
// break, the same units the selection positions use.
QString editText(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    return {};
}

int editLimit(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->maxLength();
    // TextEdit declares no Q_OBJECT, so qobject_cast cannot name it; dynamic_cast is needed to
    // reach its limit field.
    if (auto* t = dynamic_cast<TextEdit*>(w)) return t->limit;
    return 0;
}

int selectionLength(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return static_cast<int>(l->selectedText().size());
    if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        return static_cast<int>(t->textCursor().selectedText().size());
    return 0;
}

// Without a selection both ends are the caret position; QLineEdit would report a start of -1,
// hence the tests. The smaller position comes first, whichever way the user selected. A null
// widget leaves both values as the caller set them.
void editSel(QWidget* w, int* start, int* end) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) {
        *start = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
        *end = l->hasSelectedText() ? l->selectionEnd() : l->cursorPosition();
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = t->textCursor();
        *start = c.selectionStart();
        *end = c.selectionEnd();
    }
}

// A negative start removes the selection and a negative end means the end of the text. On a text
// of 5 characters, 0 and -1 select 0 to 5, while 2 and 99 select 2 to 5.
void setEditSel(QWidget* w, int start, int end) {
    int len = static_cast<int>(editText(w).size());
    if (start < 0) start = end = -1;
    if (end < 0 || end > len) end = len;
    if (auto* l = qobject_cast<QLineEdit*>(w)) {
        if (start < 0) {
            l->deselect();
            return;
        }
        start = std::min(start, len);
        // A start beyond the end selects backwards and leaves the caret at the end position: 4 and
        // 1 become setSelection(4, -3), with the caret at 1.
        if (start <= end)
            l->setSelection(start, end - start);
        else
            l->setSelection(start, -(start - end));
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = t->textCursor();
        if (start < 0) {
            c.clearSelection();
        } else {
            // The first call places the anchor and the second moves the caret away from it, which
            // also handles a backward selection. textCursor() gives a copy, so nothing shows until
            // setTextCursor.
            c.setPosition(std::min(start, len));
            c.setPosition(end, QTextCursor::KeepAnchor);
        }
        t->setTextCursor(c);
    }
}

// Serves both edit widgets: at most one of line and text is set, and both are null without a
// widget. That is why most cases try each in turn.
LRESULT CALLBACK editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    QWidget* w = mvxWidget(h);
    auto* line = qobject_cast<QLineEdit*>(w);
    auto* text = qobject_cast<QPlainTextEdit*>(w);
    DWORD style = styleOf(h);
    switch (msg) {
    case WM_GETDLGCODE: {
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        auto* m = reinterpret_cast<MSG*>(lp);
        // lp carries the message being asked about, or null for a general query. Return is claimed
        // only by a multi-line edit with ES_WANTRETURN; otherwise it stays available to the
        // dialog.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && m && m->message == WM_KEYDOWN &&
            m->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETTEXT: {
        QString t = qstr(reinterpret_cast<const char*>(lp));
        if (line) line->setText(t);
        if (text) text->setPlainText(t);
        if (line) line->setModified(false);
        // The default procedure gets the text as well, because windowText reads the stored copy
        // and not the widget.
        return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_GETTEXT:
        // Typing changes the widget and not the stored text, so the widget is asked as long as
        // there is one.
        return w ? mvxCopyOut(editText(w).toStdString(), reinterpret_cast<char*>(lp), wp)
                 : DefWindowProcA(h, msg, wp, lp);
    case WM_GETTEXTLENGTH:
        // Counts UTF-8 bytes to match what WM_GETTEXT copies: "é" is one character in the widget
        // but counts 2 here.
        return w ? static_cast<LRESULT>(editText(w).toUtf8().size())
                 : DefWindowProcA(h, msg, wp, lp);
    case EM_LIMITTEXT: {
        // A wp of 0 asks for the largest limit. Clamping before the cast keeps the value positive:
        // 0xFFFFFFFF would otherwise turn into -1.
        int limit = wp ? static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFE)) : 0x7FFFFFFE;
        if (line) line->setMaxLength(limit);
        if (auto* t = dynamic_cast<TextEdit*>(w)) t->limit = limit;
        return 0;
    }
    case EM_GETLIMITTEXT:
        return editLimit(w);
    case EM_SETSEL:
        // The casts to int bring back the -1 that callers pass in unsigned parameters, which
        // setEditSel gives a meaning.
        if (w) setEditSel(w, static_cast<int>(wp), static_cast<int>(lp));
        return 0;
    case EM_GETSEL: {
        int s = 0, e = 0;
        if (w) editSel(w, &s, &e);
        if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s);
        if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(e);
        // The packed answer has 16 bits for each end, so larger positions are complete only
        // through the pointers: 70000 appears here as 4464.
        return MAKELONG(s, e);
    }
    case EM_REPLACESEL:
        if (line) line->insert(qstr(reinterpret_cast<const char*>(lp)));
        if (text) text->insertPlainText(qstr(reinterpret_cast<const char*>(lp)));
        return 0;
    case EM_SETREADONLY:
        if (line) line->setReadOnly(wp);
        if (text) text->setReadOnly(wp);
        // The stored style is kept in step with the widget, so that code reading GWL_STYLE sees
        // the current state.
        SetWindowLongA(h, GWL_STYLE,
                       static_cast<LONG>(wp ? style | ES_READONLY : style & ~ES_READONLY));
        return TRUE;
    case EM_GETMODIFY:
        return line ? line->isModified() : text ? text->document()->isModified() : 0;
    case EM_SETMODIFY:
        if (line) line->setModified(wp);
        if (text) text->document()->setModified(wp);
        return 0;
    case EM_SETPASSWORDCHAR:
        if (line) line->setEchoMode(wp ? QLineEdit::Password : QLineEdit::Normal);
        return 0;
    case EM_GETLINECOUNT:
        return text ? text->document()->blockCount() : 1;
    case EM_SCROLLCARET:
        if (text) text->ensureCursorVisible();
        return TRUE;
    case EM_CANUNDO:
        return line ? line->isUndoAvailable() : text ? text->document()->isUndoAvailable() : 0;
    case WM_CUT:
        if (line) line->cut();
        if (text) text->cut();
        return 0;
    case WM_COPY:
        if (line) line->copy();
        if (text) text->copy();
        return 0;
    case WM_PASTE:
        if (line) line->paste();
        if (text) text->paste();
        return 0;
    case WM_CLEAR:
        if (line) line->del();
        // The cursor is a copy, but it edits the shared document, so no setTextCursor is needed.
        if (text) text->textCursor().removeSelectedText();
        return 0;
    case WM_UNDO:
        if (line) line->undo();
        if (text) text->undo();
        return TRUE;
    case WM_PAINT:
        // TextEdit::paintEvent sends WM_PAINT with wp 0. Nothing is drawn here then; the flag
        // tells paintEvent, once SendMessageA returns, to let the toolkit paint.
        if (wp) return mvxControlDefault(h, msg, wp, lp);
        t_editDefaultPaint = true;
        return 0;
    case WM_SETFOCUS:
        mvxNotifyParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        mvxNotifyParent(h, EN_KILLFOCUS);
        return 0;
    case WM_CHAR: {
        // Without a widget both the text size and editLimit are 0, and the test below would report
        // a printable character as past the limit.
        if (!w) return 0;
        auto ch = static_cast<uint32_t>(wp);
        // Control characters such as backspace (8) and Return (13) skip the filters below, so a
        // full or digits-only edit can still be corrected.
        bool printable = ch >= 0x20;
        if (printable && (style & ES_NUMBER) && (ch < '0' || ch > '9')) {
            MessageBeep(0);
            return 0;
        }
        // Changes wp, which is what gets delivered: 'a' (97) becomes 'A' (65). Letters outside
        // ASCII pass unchanged.
        if (printable && (style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z') wp = ch - 32;
        // A typed character past the limit is refused.
        if (printable && !selectionLength(w) && editText(w).size() >= editLimit(w)) {
            mvxNotifyParent(h, EN_MAXTEXT);
            return 0;
        }
        mvxDeliverInput(h, msg, wp, lp);
        return 0;
    }
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

// ---- rich edit: the text, selection, colours and limit the views use

class RichEdit : public MvxColoured<QTextEdit> {
  public:
    using MvxColoured<QTextEdit>::MvxColoured;
    int limit = 32767;
};

QWidget* makeRichEdit(HWND h, DWORD style, QWidget* parent) {
    auto* e = new RichEdit(h, WM_CTLCOLOREDIT, parent);
    // Pasted or dropped text comes in without its formatting. As in makeEdit, the first text is
    // set before the signal is connected, so creation sends no EN_CHANGE.
    e->setAcceptRichText(false);
    e->setReadOnly(style & ES_READONLY);
    e->setPlainText(qstr(windowText(h).c_str()));
    QObject::connect(e, &QTextEdit::textChanged, [h] { mvxNotifyParent(h, EN_CHANGE); });
    return e;
}

LRESULT CALLBACK richEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (LRESULT r = 0; mvxControlFont(h, msg, wp, &r)) return r;
    auto* e = dynamic_cast<RichEdit*>(mvxWidget(h));
    // Defined before the null check below, which is fine because e is used only when the lambda is
    // called. A negative or too large end becomes the text length, so 0 and -1 select everything.
    auto select = [e](int start, int end) {
        QTextCursor c = e->textCursor();
        int len = static_cast<int>(e->toPlainText().size());
        if (end < 0 || end > len) end = len;
        c.setPosition(std::clamp(start, 0, len));
        c.setPosition(end, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    };
    // Without a widget the default procedure answers from the stored text, and the cases below can
    // use e unchecked.
    if (!e) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT:
        e->setPlainText(qstr(reinterpret_cast<const char*>(lp)));
        return DefWindowProcA(h, msg, wp, lp);
    case WM_GETTEXT:
        return mvxCopyOut(e->toPlainText().toStdString(), reinterpret_cast<char*>(lp), wp);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(e->toPlainText().toUtf8().size());
    case EM_SETSEL:
        select(static_cast<int>(wp), static_cast<int>(lp));
        return 0;
    case EM_EXSETSEL: {
        auto* r = reinterpret_cast<CHARRANGE*>(lp);
        if (r) select(r->cpMin, r->cpMax);
        return 0;
    }
    case EM_EXGETSEL: {
        auto* r = reinterpret_cast<CHARRANGE*>(lp);
        if (r) *r = CHARRANGE{e->textCursor().selectionStart(), e->textCursor().selectionEnd()};
        return 0;
    }
    case EM_REPLACESEL:
        e->insertPlainText(qstr(reinterpret_cast<const char*>(lp)));
        return 0;
    case EM_EXLIMITTEXT:
        e->limit = lp ? static_cast<int>(lp) : 65536;
        return 0;
    case EM_SETREADONLY:
        e->setReadOnly(wp);
        return TRUE;
    case EM_GETLINECOUNT:
        return e->document()->blockCount();
    case EM_SETBKGNDCOLOR: {
        QPalette p = e->palette();
        // A non-zero wp chooses the system window colour and lp is ignored. A COLORREF keeps red
        // in its lowest byte, so it is taken apart with the macros before it becomes a QColor.
        auto c = static_cast<COLORREF>(wp ? GetSysColor(COLOR_WINDOW) : static_cast<COLORREF>(lp));
        p.setColor(QPalette::Base, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        e->setPalette(p);
        return 0;
    }
    case EM_SETCHARFORMAT: {
        auto* cf = reinterpret_cast<const CHARFORMATA*>(lp);
        // The text colour is the one attribute applied; a request without CFM_COLOR changes
        // nothing and answers 0.
        if (!cf || !(cf->dwMask & CFM_COLOR)) return 0;
        QTextCharFormat f;
        f.setForeground(QColor(GetRValue(cf->crTextColor), GetGValue(cf->crTextColor),
                               GetBValue(cf->crTextColor)));
        QTextCursor c = e->textCursor();
        // c is a copy of the cursor, so selecting the whole document on it leaves the user's own
        // selection alone.
        if (wp & SCF_ALL) c.select(QTextCursor::Document);
        c.mergeCharFormat(f);
        // Also changes the format at the caret, so text typed next takes the new colour.
        e->mergeCurrentCharFormat(f);
        return TRUE;
    }
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

} // namespace

void mvxRegisterBasicControls() {
    // Buttons and statics register a sync function to follow changes of their text. The two edit
    // classes go without, because their procedures update the widget in WM_SETTEXT.
    mvxRegisterClass("Button", buttonProc, 0, makeButton, 0, syncButton);
    mvxRegisterClass("Static", staticProc, 0, makeStatic, 0, syncStatic);
    mvxRegisterClass("Edit", editProc, 0, makeEdit);
    mvxRegisterClass("RichEdit20A", richEditProc, 0, makeRichEdit);
}

// Calls the registration of each control family in turn; a new family needs its call here to be
// registered along with the rest.
void mvxRegisterControls() {
    mvxRegisterBasicControls();
    mvxRegisterListControls();
    mvxRegisterScrollControls();
    mvxRegisterTabControl();
    mvxRegisterProgressControl();
    mvxRegisterToolTipControl();
}
