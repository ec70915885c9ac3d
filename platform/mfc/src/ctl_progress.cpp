// The progress bar: a position inside a range (0 to 100 at first),
// always clamped to it; setting, moving and stepping answer the old one.
#include "mfc/commctl.h"

#include "controls.h"

#include <QProgressBar>

#include <algorithm>

namespace {

// The fields hold the range, position and step; the Qt bar only shows them. The window procedure
// changes a field and then goes through moveTo(), which clamps and redraws.
class Progress : public MvxColoured<QProgressBar> {
  public:
    using MvxColoured<QProgressBar>::MvxColoured;
    int low = 0, high = 100, pos = 0, step = 10;
    void display() {
        // A range given backwards collapses to its low end: 50 to 20 shows as 50 to 50.
        setRange(low, std::max(low, high));
        setValue(pos);
    }
    // Moves to P (clamped) and answers the old position.
    int moveTo(long long p) {
        int old = pos;
        // P is wide so that a sum can pass the int range before it is clamped. The upper bound is
        // the same maximum as in display(), since std::clamp needs its bounds in order.
        pos = static_cast<int>(std::clamp<long long>(p, low, std::max(low, high)));
        display();
        return old;
    }
};

Progress* barOf(HWND h) {
    return dynamic_cast<Progress*>(mvxWidget(h));
}

QWidget* makeProgress(HWND h, DWORD, QWidget* parent) {
    auto* p = new Progress(h, WM_CTLCOLORSTATIC, parent);
    p->setTextVisible(false);
    p->setFocusPolicy(Qt::NoFocus);
    p->display();
    return p;
}

LRESULT CALLBACK progressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Progress* p = barOf(h);
    if (!p) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case PBM_SETRANGE: {
        // The answer packs both ends as 16-bit halves, low end in the low word.
        LRESULT old = MAKELPARAM(p->low, p->high);
        p->low = static_cast<int>(LOWORD(lp));
        p->high = static_cast<int>(HIWORD(lp));
        // Moving to the present position clamps it to the new range: 80 becomes 50 when the range
        // shrinks to 0 to 50.
        p->moveTo(p->pos);
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = MAKELPARAM(p->low, p->high);
        p->low = static_cast<int>(wp);
        p->high = static_cast<int>(lp);
        p->moveTo(p->pos);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* r = reinterpret_cast<PBRANGE*>(lp)) *r = PBRANGE{p->low, p->high};
        return wp ? p->low : p->high;
    case PBM_SETPOS:
        return p->moveTo(static_cast<int>(wp));
    case PBM_DELTAPOS:
        // The cast to int lets a negative delta move the bar back.
        return p->moveTo(static_cast<long long>(p->pos) + static_cast<int>(wp));
    case PBM_SETSTEP: {
        int old = p->step;
        p->step = static_cast<int>(wp);
        return old;
    }
    case PBM_STEPIT:
        return p->moveTo(static_cast<long long>(p->pos) + p->step);
    case PBM_GETPOS:
        return p->pos;
    default:
        return mvxControlDefault(h, msg, wp, lp);
    }
}

} // namespace

void mvxRegisterProgressControl() {
    mvxRegisterClass("msctls_progress32", progressProc, 0, makeProgress);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("msctls_progress32", "", style, rect, parent, id);
}
