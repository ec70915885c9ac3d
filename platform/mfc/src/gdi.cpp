// Brushes, system colours and the colour state of device contexts: what
// the controls' colour answers and the paint messages need.
#include "backend.h"

#include <QApplication>
#include <QPaintEvent>

#include <unordered_map>

namespace {

struct DcState {
    HWND hwnd;
    COLORREF text = 0;
    COLORREF back = 0xFFFFFF;
    int mode = OPAQUE;
};
std::unordered_map<uint32_t, COLORREF>& brushes() {
    static auto* m = new std::unordered_map<uint32_t, COLORREF>;
    return *m;
}
std::unordered_map<uint32_t, DcState>& dcs() {
    static auto* m = new std::unordered_map<uint32_t, DcState>;
    return *m;
}
uint32_t g_nextBrush = 0x100;
uint32_t g_nextDc = 0x100;

// Fixed colours, the same on every machine.
COLORREF sysColour(int index) {
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    default:
        return RGB(192, 192, 192);
    }
}

} // namespace

DWORD WINAPI GetSysColor(int index) {
    return sysColour(index);
}

HBRUSH WINAPI GetSysColorBrush(int index) {
    // System brushes are the handles 1 + index and are never deleted.
    return HBRUSH(static_cast<uint32_t>(1 + index));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF c) {
    uint32_t h = g_nextBrush++;
    brushes()[h] = c & 0xFFFFFF;
    return HBRUSH(h);
}

BOOL WINAPI DeleteObject(HGDIOBJ obj) {
    return brushes().erase(obj.v) ? TRUE : FALSE;
}

COLORREF MvxBrushColour(HBRUSH b) {
    if (b.v >= 1 && b.v <= 31) return sysColour(static_cast<int>(b.v - 1));
    auto it = brushes().find(b.v);
    return it == brushes().end() ? CLR_INVALID : it->second;
}

HDC mvxMakeDC(HWND hwnd) {
    uint32_t h = g_nextDc++;
    if (g_nextDc == 0) g_nextDc = 0x100;
    dcs()[h] = DcState{hwnd};
    return HDC(h);
}

void mvxFreeDC(HDC dc) {
    dcs().erase(dc.v);
}

namespace {
DcState* dcOf(HDC dc) {
    auto it = dcs().find(dc.v);
    return it == dcs().end() ? nullptr : &it->second;
}
COLORREF swap(COLORREF& slot, COLORREF c) {
    COLORREF old = slot;
    slot = c;
    return old;
}
} // namespace

COLORREF WINAPI SetTextColor(HDC dc, COLORREF c) {
    DcState* s = dcOf(dc);
    return s ? swap(s->text, c) : CLR_INVALID;
}

COLORREF WINAPI GetTextColor(HDC dc) {
    DcState* s = dcOf(dc);
    return s ? s->text : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF c) {
    DcState* s = dcOf(dc);
    return s ? swap(s->back, c) : CLR_INVALID;
}

COLORREF WINAPI GetBkColor(HDC dc) {
    DcState* s = dcOf(dc);
    return s ? s->back : CLR_INVALID;
}

int WINAPI SetBkMode(HDC dc, int mode) {
    DcState* s = dcOf(dc);
    if (!s) return 0;
    int old = s->mode;
    s->mode = mode;
    return old;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps || !IsWindow(hwnd)) return nullptr;
    HDC dc = mvxMakeDC(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    ps->hdc = dc;
    ps->fErase = FALSE;
    ps->rcPaint = client;
    if (const QPaintEvent* e = MvxPaintScope::current(hwnd)) {
        QRect r = e->rect();
        ps->rcPaint = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (ps) mvxFreeDC(ps->hdc);
    return TRUE;
}

BOOL WINAPI MessageBeep(UINT) {
    QApplication::beep();
    return TRUE;
}

void mvxApplyCtlColour(HWND ctl, QWidget* w, UINT msg) {
    HWND parent = GetParent(ctl);
    if (!parent) return;
    HDC dc = mvxMakeDC(ctl);
    auto brush =
        HBRUSH(static_cast<uint32_t>(SendMessageA(parent, msg, dc.v, static_cast<LPARAM>(ctl.v))));
    DcState s = *dcOf(dc);
    mvxFreeDC(dc);
    QPalette pal = w->palette();
    auto qc = [](COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
    COLORREF bg = MvxBrushColour(brush);
    if (brush && bg != CLR_INVALID) {
        pal.setColor(QPalette::Window, qc(bg));
        pal.setColor(QPalette::Base, qc(bg));
        w->setAutoFillBackground(true);
    }
    pal.setColor(QPalette::WindowText, qc(s.text));
    pal.setColor(QPalette::Text, qc(s.text));
    pal.setColor(QPalette::ButtonText, qc(s.text));
    if (pal != w->palette()) w->setPalette(pal);
}
