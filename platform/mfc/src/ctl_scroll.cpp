// Scroll bars and up-down (spin) controls. A scroll bar moves only when
// its owner sets the position, as on Windows; it tells the owner what the
// user did with WM_HSCROLL / WM_VSCROLL.
#include "controls.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// What a scroll bar at rest looks like: the style draws from these only
// (the value through where the parts lie).
struct BarLook {
    const QStyle* style = nullptr;
    QSize size;
    QStyle::State state;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Orientation orientation = Qt::Horizontal;
    bool upsideDown = false;
    QPalette palette;
    // Slider, groove, add page, sub page, add line and sub line, in the order that
    // paintFromPicture() fills them.
    QRect parts[6];
    bool atMin = false, atMax = false;
    QImage::Format format = QImage::Format_Invalid; // the screen's

    bool operator==(const BarLook& o) const {
        // Any difference here makes paintFromPicture() draw a new picture, so whatever can change
        // the drawing of a resting bar has to be compared.
        return style == o.style && size == o.size && state == o.state && format == o.format &&
               direction == o.direction && orientation == o.orientation &&
               upsideDown == o.upsideDown && atMin == o.atMin && atMax == o.atMax &&
               std::equal(parts, parts + 6, o.parts) && palette == o.palette;
    }
};

// The info field holds the range, page and position that the owner set, and apply() pushes them
// into the Qt slider. Code that changes info must call apply() afterwards, or the bar goes on
// showing the old state.
class ScrollBar : public MvxColoured<QScrollBar> {
  public:
    using MvxColoured<QScrollBar>::MvxColoured;
    // Starts with a range of 0 to 100, no page and position 0.
    SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
    void apply() {
        // Values set by the program must not come back as signals, as if the user had moved the
        // bar.
        QSignalBlocker b(this);
        int page = static_cast<int>(info.nPage);
        // The range of a Windows scroll bar includes the page, while Qt's maximum is the last
        // position. With 0 to 100 and a page of 10 the maximum is 91, as the thumb then covers 91
        // to 100. A page larger than the range leaves just nMin.
        setRange(info.nMin, std::max(info.nMin, info.nMax - std::max(page - 1, 0)));
        setPageStep(std::max(page, 1));
        setValue(info.nPos);
        setSliderPosition(info.nPos);
    }

  protected:
    // A bar at rest is drawn once into a picture that later paints copy
    // (a parent's repaint over it, a position that leaves the thumb where
    // it is): the style's gradients cost more than the copy.
    void paintEvent(QPaintEvent* e) override {
        // Runs before the picture is looked up: the palette is part of the look, so a colour
        // changed here leads to a new picture.
        if (IsWindow(m_hwnd)) mvxApplyCtlColour(m_hwnd, this, WM_CTLCOLORSCROLLBAR);
        if (!paintFromPicture(e->region())) QScrollBar::paintEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Set before the base class handles the press and cleared after it handles the release, so
        // that a paint running inside either handler is drawn live.
        m_pressed = true;
        QScrollBar::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QScrollBar::mouseReleaseEvent(e);
        m_pressed = false;
    }

  private:
    bool m_pressed = false;
    bool m_opaque = false; // the picture covers every pixel
    BarLook m_look;
    QImage m_picture;

    bool atRest() const {
        // A pressed, dragged, repeating or hovered bar may show a highlighted part. The picture is
        // drawn with no active part, so those states go to the normal paint.
        return !m_pressed && !isSliderDown() && repeatAction() == SliderNoAction && !underMouse();
    }

    bool paintFromPicture(const QRegion& area) {
        const QStyle* st = style();
        if (!atRest() || st->inherits("QStyleSheetStyle")) return false;
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // Asks for all parts with none of them active, so that the stored picture does not depend
        // on where the mouse was last.
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        if (st->styleHint(QStyle::SH_ScrollBar_Transient, &opt, this)) return false;
        QPainter p(this);
        const QImage* target = mvxExactImageTarget(p);
        if (!target) {
            // The painter must end before returning false: paintEvent() then calls the base class,
            // which opens its own painter on this widget, and a widget takes one painter at a
            // time.
            p.end();
            return false;
        }
        BarLook look;
        look.format = target->format();
        look.style = st;
        look.size = size();
        look.state = opt.state;
        look.direction = opt.direction;
        look.orientation = opt.orientation;
        look.upsideDown = opt.upsideDown;
        look.palette = opt.palette;
        const QStyle::SubControl kParts[6] = {
            QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove,  QStyle::SC_ScrollBarAddPage,
            QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine};
        for (int i = 0; i < 6; ++i)
            look.parts[i] = st->subControlRect(QStyle::CC_ScrollBar, &opt, kParts[i], this);
        // The ends are compared apart from the part rectangles, because in a long range the thumb
        // can lie on the same pixels at the minimum and one step above it, while a style may draw
        // the arrow at the end as disabled.
        look.atMin = opt.sliderPosition <= opt.minimum;
        look.atMax = opt.sliderPosition >= opt.maximum;
        // The value itself is not compared. A new position whose thumb falls on the same pixels
        // reuses the picture.
        if (m_picture.isNull() || !(look == m_look)) {
            // Drawn on transparent pixels: a picture left with any that
            // are not opaque would show what lies under the bar.
            m_picture = QImage(look.size, QImage::Format_ARGB32_Premultiplied);
            m_picture.fill(Qt::transparent);
            QPainter ip(&m_picture);
            st->drawComplexControl(QStyle::CC_ScrollBar, &opt, &ip, this);
            ip.end();
            m_opaque = true;
            // The scan ends at the first pixel that is not opaque. The picture still has the
            // 32-bit format here, so a row can be read as QRgb values; the conversion comes after.
            for (int y = 0; y < m_picture.height() && m_opaque; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(m_picture.constScanLine(y));
                for (int x = 0; x < m_picture.width(); ++x)
                    if (qAlpha(row[x]) != 255) {
                        m_opaque = false;
                        break;
                    }
            }
            // In the screen's format each copy is a plain blit.
            if (m_opaque) m_picture = m_picture.convertToFormat(look.format);
            // Comes last because it empties look, whose format the conversion above still needs.
            m_look = std::move(look);
        }
        // A picture that is not opaque is kept along with its look. The next paint with the same
        // look then skips the drawing and the scan and goes straight to the normal paint.
        if (!m_opaque) {
            p.end();
            return false;
        }
        // A rectangle at a time: under a clip of several the toolkit would
        // blend the picture span by span.
        for (const QRect& r : area) {
            p.setClipRect(r);
            // Target and source use the same rectangle, because the picture covers the whole
            // widget from its top left corner.
            p.drawImage(r.topLeft(), m_picture, r);
        }
        return true;
    }
};

void clampPos(SCROLLINFO& s) {
    // The same upper end as in ScrollBar::apply(), so that the stored position and the slider
    // agree. With 0 to 100 and a page of 10, a position of 95 becomes 91.
    int top = std::max(s.nMin, s.nMax - std::max(static_cast<int>(s.nPage) - 1, 0));
    s.nPos = std::clamp(s.nPos, s.nMin, top);
}

// Takes the fields that the mask names and leaves the others. The clamp comes last, so a range and
// a position given together fit each other: position 150 with a new range of 0 to 200 stays 150,
// even if the old range ended at 100.
void setInfo(SCROLLINFO& s, const SCROLLINFO& in) {
    if (in.fMask & SIF_RANGE) s.nMin = in.nMin, s.nMax = in.nMax;
    if (in.fMask & SIF_PAGE) s.nPage = in.nPage;
    if (in.fMask & SIF_POS) s.nPos = in.nPos;
    clampPos(s);
}

// The caller's mask chooses the fields to fill; the others keep what the caller had in them.
void getInfo(const SCROLLINFO& s, SCROLLINFO& out) {
    if (out.fMask & SIF_RANGE) out.nMin = s.nMin, out.nMax = s.nMax;
    if (out.fMask & SIF_PAGE) out.nPage = s.nPage;
    if (out.fMask & SIF_POS) out.nPos = s.nPos;
    if (out.fMask & SIF_TRACKPOS) out.nTrackPos = s.nTrackPos;
}

QWidget* makeScrollBar(HWND h, DWORD style, QWidget* parent) {
    auto* s = new ScrollBar(h, WM_CTLCOLORSCROLLBAR,
                            (style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    s->apply();
    // Qt emits this signal after it has moved the slider position but before it takes that
    // position as the value. Putting the position back in the slot therefore cancels the move, and
    // a position that the owner sets while handling the message is the one that stays.
    QObject::connect(s, &QAbstractSlider::actionTriggered, [h, s](int action) {
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        default:
            return;
        }
        int track = s->sliderPosition();
        // Kept before the slider is put back, for SIF_TRACKPOS and for the release below. The
        // message has just 16 bits for the position, while this field holds it in full.
        s->info.nTrackPos = track;
        s->setSliderPosition(s->info.nPos); // the owner decides
        UINT msg = (GetWindowLongA(h, GWL_STYLE) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // SendMessageA returns after the owner has handled the message. Only thumb tracking
        // carries a position; line, page and end codes send 0.
        if (HWND p = GetParent(h))
            SendMessageA(p, msg, MAKEWPARAM(code, code == SB_THUMBTRACK ? track : 0),
                         static_cast<LPARAM>(h.v));
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, [h, s] {
        UINT msg = (GetWindowLongA(h, GWL_STYLE) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        if (HWND p = GetParent(h)) {
            // The release reports the last tracked position, since the slider itself was put back
            // to the owner's position during the drag. The end of scrolling follows as a second
            // message.
            SendMessageA(p, msg, MAKEWPARAM(SB_THUMBPOSITION, s->info.nTrackPos),
                         static_cast<LPARAM>(h.v));
            SendMessageA(p, msg, SB_ENDSCROLL, static_cast<LPARAM>(h.v));
        }
    });
    return s;
}

LRESULT CALLBACK scrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = dynamic_cast<ScrollBar*>(mvxWidget(h));
    if (!s) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case SBM_SETPOS: {
        // This message answers the old position, while SBM_SETRANGE and SBM_SETSCROLLINFO answer
        // the present one after clamping.
        int old = s->info.nPos;
        s->info.nPos = static_cast<int>(wp);
        clampPos(s->info);
        s->apply();
        return old;
    }
    case SBM_GETPOS:
        return s->info.nPos;
    case SBM_SETRANGE:
        s->info.nMin = static_cast<int>(wp);
        s->info.nMax = static_cast<int>(lp);
        clampPos(s->info);
        s->apply();
        return s->info.nPos;
    case SBM_GETRANGE:
        // Either pointer may be null when the caller wants one end of the range.
        if (wp) *reinterpret_cast<int*>(wp) = s->info.nMin;
        if (lp) *reinterpret_cast<int*>(lp) = s->info.nMax;
        return 0;
    case SBM_SETSCROLLINFO:
        if (lp) setInfo(s->info, *reinterpret_cast<const SCROLLINFO*>(lp));
        s->apply();
        return s->info.nPos;
    case SBM_GETSCROLLINFO:
        if (!lp) return FALSE;
        getInfo(s->info, *reinterpret_cast<SCROLLINFO*>(lp));
        return TRUE;
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

// A window's own scroll bars (WS_HSCROLL, WS_VSCROLL): their state, kept
// until the views draw them.
std::map<std::pair<uint32_t, int>, SCROLLINFO>& ownBars() {
    // Allocated once and not deleted, so the map can still be used while other static objects are
    // destroyed at exit.
    static auto* m = new std::map<std::pair<uint32_t, int>, SCROLLINFO>;
    return *m;
}
SCROLLINFO& ownBar(HWND h, int bar) {
    // The first use of a bar, even a read, creates its entry with a range of 0 to 100; later calls
    // find that entry. References into a std::map stay valid when other entries are added.
    auto [it, fresh] = ownBars().try_emplace(std::make_pair(static_cast<uint32_t>(h.v), bar),
                                             SCROLLINFO{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0});
    (void)fresh;
    return it->second;
}

// ---- up-down controls

class Spin : public QWidget {
  public:
    Spin(HWND h, QWidget* parent) : QWidget(parent), hwnd(h) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        for (int i = 0; i < 2; ++i) {
            auto* b = new QToolButton(this);
            b->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
            // While an arrow is held the button repeats its clicked signal, and each repeat makes
            // one step.
            b->setAutoRepeat(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            l->addWidget(b);
            b->installEventFilter(this);
            QObject::connect(b, &QToolButton::clicked, [this, i] { step(i == 0 ? 1 : -1); });
        }
    }
    HWND hwnd;
    HWND buddy;
    // The lower end may be greater than the upper one, which turns the direction of the arrows
    // round. Code that clamps sorts the two ends first.
    int lower = 0, upper = 100, pos = 0, base = 10;
    // The steps by how long an arrow is held, on the layer's clock.
    std::vector<UDACCEL> accel{{0, 1}};
    DWORD pressedAt = 0;

    // A held arrow repeats its signals: its time counts from the mouse press.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) pressedAt = GetTickCount();
        return QWidget::eventFilter(o, e);
    }
    int increment() const {
        // Whole seconds since the press. The unsigned subtraction stays right when the tick count
        // wraps past zero during the hold.
        const DWORD held = (GetTickCount() - pressedAt) / 1000;
        UINT inc = 1;
        // The last entry whose time has come wins, so the table has to be in rising order of time.
        // With entries of 0 s: 1, 2 s: 5 and 5 s: 20, an arrow held for 3 seconds steps by 5.
        for (const UDACCEL& a : accel)
            if (a.nSec <= held) inc = a.nInc;
        return int(inc);
    }

    // With UDS_SETBUDDYINT the buddy's text is the source of the position, and reading it also
    // updates pos. "1,250" gives 1250; an empty text or "12a" leaves pos as it was and sets the
    // error. The number read is not clamped here.
    int readPos(bool* error) {
        if (buddy && (GetWindowLongA(hwnd, GWL_STYLE) & UDS_SETBUDDYINT)) {
            BOOL ok = FALSE;
            char buf[32];
            GetWindowTextA(buddy, buf, sizeof buf);
            std::string t;
            for (const char* p = buf; *p; ++p)
                if (*p != ',') t += *p;
            char* end = nullptr;
            long v = std::strtol(t.c_str(), &end, 10);
            ok = !t.empty() && end && *end == 0;
            if (ok) pos = static_cast<int>(v);
            if (error) *error = !ok;
        } else if (error) {
            *error = false;
        }
        return pos;
    }
    void setPos(int p) {
        int lo = std::min(lower, upper), hi = std::max(lower, upper);
        pos = std::clamp(p, lo, hi);
        // The buddy is written through its parent and control id. TRUE makes the number signed, so
        // -5 is not shown as a large unsigned value.
        if (buddy && (GetWindowLongA(hwnd, GWL_STYLE) & UDS_SETBUDDYINT))
            SetDlgItemInt(GetParent(buddy), GetDlgCtrlID(buddy), static_cast<UINT>(pos), TRUE);
    }
    void step(int dir) {
        // Starts from what the user may have typed into the buddy since the last step.
        readPos(nullptr);
        // In a reversed range, such as lower 100 and upper 0, the up arrow subtracts, so it still
        // moves towards the upper end.
        int delta = (lower <= upper ? dir : -dir) * increment();
        NMUPDOWN nm{};
        nm.iPos = pos;
        nm.iDelta = delta;
        if (mvxNotifyParent(hwnd, UDN_DELTAPOS, &nm.hdr)) return; // refused
        int lo = std::min(lower, upper), hi = std::max(lower, upper);
        // Reads the delta back from the notification, because the parent may have changed it
        // there.
        int next = pos + nm.iDelta;
        // Wrapping jumps to the opposite end and drops the rest of the step. In 0 to 100, a step
        // of 5 from 98 goes to 0 with UDS_WRAP and stops at 100 without it.
        if (next < lo || next > hi) {
            if (!(GetWindowLongA(hwnd, GWL_STYLE) & UDS_WRAP))
                next = std::clamp(next, lo, hi);
            else
                next = next < lo ? hi : lo;
        }
        // The new position and the buddy's text are in place before the parent hears of the step,
        // so a handler that reads them gets the new value.
        setPos(next);
        UINT msg = WM_VSCROLL;
        if (HWND p = GetParent(hwnd))
            SendMessageA(p, msg, MAKEWPARAM(SB_THUMBPOSITION, pos & 0xFFFF),
                         static_cast<LPARAM>(hwnd.v));
        if (HWND p = GetParent(hwnd))
            SendMessageA(p, msg, MAKEWPARAM(SB_ENDSCROLL, pos & 0xFFFF),
                         static_cast<LPARAM>(hwnd.v));
    }
};

QWidget* makeSpin(HWND h, DWORD style, QWidget* parent) {
    auto* s = new Spin(h, parent);
    // The automatic buddy is the window just before this one at creation, so the buddy has to be
    // created first.
    if (style & UDS_AUTOBUDDY) s->buddy = GetWindow(h, GW_HWNDPREV);
    return s;
}

LRESULT CALLBACK spinProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = dynamic_cast<Spin*>(mvxWidget(h));
    if (!s) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case UDM_SETRANGE:
        // The upper end is in the low word and the lower end in the high word. Both are signed
        // 16-bit values, so 0xFFFF means -1.
        s->upper = static_cast<SHORT>(LOWORD(lp));
        s->lower = static_cast<SHORT>(HIWORD(lp));
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(s->upper, s->lower);
    case UDM_SETRANGE32:
        s->lower = static_cast<int>(wp);
        s->upper = static_cast<int>(lp);
        return 0;
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = s->lower;
        if (lp) *reinterpret_cast<int*>(lp) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        // The old position comes from the buddy's text where there is one, so it must be read
        // before setPos() overwrites that text.
        int old = s->readPos(nullptr);
        s->setPos(msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lp)) : static_cast<int>(lp));
        return old;
    }
    case UDM_GETPOS: {
        bool err = false;
        int p = s->readPos(&err);
        // The low word holds the position cut to 16 bits, and the high word is 1 when the buddy's
        // text is not a number.
        return MAKELONG(p, err ? 1 : 0);
    }
    case UDM_GETPOS32: {
        bool err = false;
        int p = s->readPos(&err);
        if (lp) *reinterpret_cast<BOOL*>(lp) = err;
        return p;
    }
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        s->buddy = HWND(static_cast<uint32_t>(wp));
        return static_cast<LRESULT>(old.v);
    }
    case UDM_GETBUDDY:
        return static_cast<LRESULT>(s->buddy.v);
    case UDM_SETACCEL: {
        const auto* a = reinterpret_cast<const UDACCEL*>(lp);
        // An empty table is refused and the present one stays. An accepted table is copied, so the
        // caller may free its array.
        if (!a || wp == 0) return FALSE;
        s->accel.assign(a, a + wp);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* a = reinterpret_cast<UDACCEL*>(lp);
        // Copies as many entries as fit but answers the full count, so a caller can ask with no
        // array to learn the size it needs.
        for (size_t i = 0; a && i < std::min<size_t>(wp, s->accel.size()); ++i)
            a[i] = s->accel[i];
        return static_cast<LRESULT>(s->accel.size());
    }
    case UDM_SETBASE: {
        const int old = s->base;
        // A base other than 10 or 16 changes nothing and answers 0.
        if (wp != 10 && wp != 16) return 0;
        s->base = int(wp);
        return old;
    }
    case UDM_GETBASE:
        return s->base;
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

} // namespace

BOOL WINAPI GetScrollInfo(HWND h, int bar, LPSCROLLINFO info) {
    if (!info) return FALSE;
    // A scroll bar control keeps its own state and is asked by message; a window's own bars live
    // in the map above.
    if (bar == SB_CTL)
        return static_cast<BOOL>(
            SendMessageA(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    // Checked before ownBar(), which would otherwise create an entry for a handle that is no
    // window.
    if (!IsWindow(h)) return FALSE;
    getInfo(ownBar(h, bar), *info);
    return TRUE;
}

int WINAPI SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, BOOL) {
    if (!info) return 0;
    if (bar == SB_CTL)
        return static_cast<int>(
            SendMessageA(h, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(info)));
    if (!IsWindow(h)) return 0;
    SCROLLINFO& s = ownBar(h, bar);
    setInfo(s, *info);
    // The position after clamping, which may differ from the one asked for.
    return s.nPos;
}

int WINAPI GetScrollPos(HWND h, int bar) {
    SCROLLINFO s{sizeof s, SIF_POS, 0, 0, 0, 0, 0};
    // A failed call also answers 0, so the caller cannot tell it from position 0.
    return GetScrollInfo(h, bar, &s) ? s.nPos : 0;
}

int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    int old = GetScrollPos(h, bar);
    SCROLLINFO s{sizeof s, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(h, bar, &s, redraw);
    return old;
}

BOOL WINAPI SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
    // Passes the range alone, yet setInfo() still clamps the position: 80 becomes 50 under a new
    // range of 0 to 50 without a page.
    SCROLLINFO s{sizeof s, SIF_RANGE, lo, hi, 0, 0, 0};
    SetScrollInfo(h, bar, &s, redraw);
    return TRUE;
}

void mvxRegisterScrollControls() {
    // The procedure casts the widget to the type that the maker beside it creates, so the two must
    // stay paired.
    mvxRegisterClass("ScrollBar", scrollBarProc, 0, makeScrollBar);
    mvxRegisterClass("msctls_updown32", spinProc, 0, makeSpin);
}
