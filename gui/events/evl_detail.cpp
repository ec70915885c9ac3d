// Drawing of the event list box's items and the detail texts by kind.
#include "evl_listbox.h"

#include "brk_list.h"
#include "dmm_events.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "lnk_events.h"
#include "snp_events.h"
#include "stb_events.h"
#include "tmr_events.h"
#include "trc_events.h"

#include "app/app.h"

#include <cstring>
#include <string>

namespace {

// Both are made on first use, shared by all event list boxes and released by evlFreeShared.
HFONT g_labelFont{};
char* g_detail = nullptr;

HFONT labelFont() {
    if (!g_labelFont) {
        LOGFONTA lf{};
        HDC dc = GetDC(HWND());
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(HWND(), dc);
        // Six points in pixels, negative so that GDI takes it as character height: at 96 dpi 6 *
        // 96 / 72 gives -8. Should no device context be had, 96 dpi is assumed.
        lf.lfHeight = -(6 * (dpi > 0 ? dpi : 96) / 72);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = 2 | FF_MODERN; // variable pitch
        std::strcpy(lf.lfFaceName, "Helv");
        g_labelFont = CreateFontIndirectA(&lf);
    }
    return g_labelFont;
}

char* detailBuffer() {
    // One buffer serves every caller, so a text is valid only until the next one is formatted; the
    // trailing () zeroes it.
    if (!g_detail) g_detail = new char[EVL_DETAIL_MAX]();
    return g_detail;
}

// Right and bottom are exclusive, as in FillRect; the one-pixel lines below rely on that, for
// example x to x + 1.
void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    RECT x{l, t, r, b};
    HBRUSH br = CreateSolidBrush(c);
    FillRect(dc, &x, br);
    DeleteObject(br);
}

void frame(HDC dc, const RECT& r, COLORREF c) {
    fill(dc, r.left, r.top, r.right, r.top + 1, c);
    fill(dc, r.left, r.bottom - 1, r.right, r.bottom, c);
    fill(dc, r.left, r.top, r.left + 1, r.bottom, c);
    fill(dc, r.right - 1, r.top, r.right, r.bottom, c);
}

void dottedFrame(HDC dc, const RECT& r, COLORREF c) {
    // Paints every second pixel: from left 21 these are 21, 23, 25 and so on.
    for (int x = r.left; x < r.right; x += 2) {
        fill(dc, x, r.top, x + 1, r.top + 1, c);
        fill(dc, x, r.bottom - 1, x + 1, r.bottom, c);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        fill(dc, r.left, y, r.left + 1, y + 1, c);
        fill(dc, r.right - 1, y, r.right, y + 1, c);
    }
}

UINT labelId(uint16_t kind) {
    switch (kind) {
    case EVT_K_COND:
        return 700;
    case EVT_K_LINK:
        return 707;
    case EVT_K_BREAK:
        return 701;
    case EVT_K_TRACE:
        return 702;
    case EVT_K_SNAP:
        return 703;
    case EVT_K_STUB:
        return 705;
    case EVT_K_TIMER:
        return 704;
    case EVT_K_DMM:
        return 708;
    default:
        // No label id: evlDrawImage then draws the button without text.
        return 0;
    }
}

} // namespace

COLORREF evlStateColour(uint8_t status) {
    // Tested first, because the invalid bit decides whatever else is set; the switch below
    // compares the whole value.
    if (status & EVT_S_INVALID) return RGB(255, 255, 0);
    switch (status) {
    case 0:
        return RGB(0, 0, 0);
    case 1:
        return RGB(255, 0, 0);
    default:
        return RGB(127, 127, 127);
    }
}

void evlDrawImage(HDC dc, const RECT* r, uint16_t kind, uint8_t status, int pressed) {
    const RECT& o = *r;
    // The outer two pixels are left to the edge and outline drawn further down.
    fill(dc, o.left + 2, o.top + 2, o.right - 2, o.bottom - 2, GetSysColor(COLOR_BTNFACE));
    char text[16] = "";
    if (const UINT id = labelId(kind)) {
        // One byte of the buffer is held back for the dot appended next.
        resLoadString(id, text, sizeof text - 1);
        std::strcat(text, ".");
    }
    if (text[0]) {
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(labelFont().v));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, evlStateColour(status));
        RECT t = o;
        // The label moves one pixel right and down, so the button looks pushed in.
        if (pressed) {
            t.left += 1;
            t.right += 1;
            t.top += 1;
            t.bottom += 1;
        }
        DrawTextA(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    // Pressed, the upper left edge turns dark and the lower right one flat, which reverses the
    // raised look.
    const COLORREF hi = GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const COLORREF lo = GetSysColor(pressed ? COLOR_BTNFACE : COLOR_BTNSHADOW);
    fill(dc, o.left + 1, o.top + 1, o.right - 1, o.top + 2, hi);
    fill(dc, o.left + 1, o.top + 1, o.left + 2, o.bottom - 1, hi);
    fill(dc, o.left + 1, o.bottom - 2, o.right - 1, o.bottom - 1, lo);
    fill(dc, o.right - 2, o.top + 1, o.right - 1, o.bottom - 1, lo);
    const COLORREF black = RGB(0, 0, 0);
    // Each outline side stops one pixel short of the corners, so the four corner pixels keep the
    // background and the button looks rounded.
    fill(dc, o.left + 1, o.top, o.right - 1, o.top + 1, black);
    fill(dc, o.left + 1, o.bottom - 1, o.right - 1, o.bottom, black);
    fill(dc, o.left, o.top + 1, o.left + 1, o.bottom - 1, black);
    fill(dc, o.right - 1, o.top + 1, o.right, o.bottom - 1, black);
}

void evlDrawNameBox(HDC dc, const RECT* r, int pressed, int withImage, COLORREF text, COLORREF back,
                    COLORREF frm, const char* name, uint16_t kind, uint8_t status) {
    const RECT& i = *r;
    fill(dc, i.left, i.top + 1, i.right, i.bottom, back);
    if (withImage) {
        // The image is 16 by 16 with a margin of 2; the name box starts at 21, leaving three
        // pixels between them. evlDrawItem repeats the name box numbers for its focus frame, so
        // change both together.
        RECT img{i.left + 2, i.top + 2, i.left + 18, i.top + 18};
        evlDrawImage(dc, &img, kind, status, pressed);
    }
    RECT box{i.left + 21, i.top + 2, i.left + 80, i.top + 18};
    frame(dc, box, frm);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    // One pixel inside the frame on each side, so the text does not overwrite it.
    RECT t{i.left + 22, i.top + 3, i.left + 79, i.top + 17};
    DrawTextA(dc, name, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void evlDrawItem(const DRAWITEMSTRUCT* d) {
    const HWND list = d->hwndItem;
    evlProp p;
    // An empty list box can ask for its focus to be drawn with itemID -1; there is no item then.
    if (!evlGetProp(list, &p) || int(d->itemID) < 0) return;
    if (!(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) {
        if ((p.flags & EVL_F_DETAIL) && p.filter) InvalidateRect(HWND(p.filter), nullptr, FALSE);
        return;
    }
    const HLST node = evlGetItemNode(list, int(d->itemID));
    uint16_t number = 0, kind = 0;
    // Used as it stands when the item has no node; the name then stays empty.
    uint8_t status = 2;
    char name[EVT_NAME_MAX + 1] = "";
    if (node) {
        dbEvtGetKeyStatus(node, &number, &kind, &status);
        dbEvtGetName(node, name);
    }
    RECT r = d->rcItem;
    r.left += 1;
    // An overview item takes the full width. In a detail list the name part ends at 84, just
    // before the dividing line at 86.
    r.right = (p.flags & EVL_F_OVERVIEW) ? d->rcItem.right - 1 : r.left + 83;
    const bool enabled = IsWindowEnabled(list);
    const bool sel = d->itemState & ODS_SELECTED;
    const bool focus = GetFocus() == list;
    // A selected item in an enabled list gets a highlighted frame, and a highlighted background
    // too if the list has the focus. In a disabled list the text is in shadow colour and a
    // selected item has the button face behind it.
    COLORREF back = GetSysColor(COLOR_WINDOW), frm = GetSysColor(COLOR_WINDOW);
    COLORREF text = GetSysColor(COLOR_BTNSHADOW);
    if (enabled) {
        text = GetSysColor(COLOR_WINDOWTEXT);
        if (sel) {
            frm = GetSysColor(COLOR_HIGHLIGHT);
            if (focus) {
                back = GetSysColor(COLOR_HIGHLIGHT);
                text = GetSysColor(COLOR_HIGHLIGHTTEXT);
            }
        }
    } else if (sel) {
        back = frm = GetSysColor(COLOR_BTNFACE);
    }
    // A disabled list draws its labels as status 2, whatever the events' own status.
    if (!enabled) status = 2;
    // While selected entries of a condition list are dragged without Ctrl, their images are left
    // out; with Ctrl they stay.
    const bool hideImage =
        sel && (p.flags & EVL_F_CONDLIST) && (p.drag & EVL_DRAG_ON) && !(p.drag & EVL_DRAG_CTRL);
    const bool pressed = p.pressed == int(d->itemID);
    // A pure focus change skips the name box and the detail text; just the dotted frame below may
    // be drawn.
    if (d->itemAction != ODA_FOCUS)
        evlDrawNameBox(d->hDC, &r, pressed, !hideImage, text, back, frm, name, kind, status);
    if (d->itemAction & ODA_FOCUS && d->itemState & ODS_FOCUS) {
        RECT f{r.left + 21, r.top + 2, r.left + 80, r.top + 18};
        dottedFrame(d->hDC, f, text);
    }
    if ((p.flags & EVL_F_DETAIL) && d->itemAction != ODA_FOCUS) {
        RECT c{};
        GetClientRect(list, &c);
        // The last item extends the dividing line to the bottom of the client area, so it also
        // runs through the empty space below the items.
        const bool last = int(d->itemID) == int(SendMessageA(list, LB_GETCOUNT, 0, 0)) - 1;
        fill(d->hDC, d->rcItem.left + 86, d->rcItem.top, d->rcItem.left + 87,
             last ? c.bottom : d->rcItem.bottom, GetSysColor(COLOR_WINDOWTEXT));
        SetTextColor(d->hDC, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
        const int width = evlDrawDetail(d->hDC, &d->rcItem, number, kind);
        // The extent only grows here, to the widest detail drawn so far; a filter window, if there
        // is one, is then fitted again.
        if (width > int(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0))) {
            SendMessageA(list, LB_SETHORIZONTALEXTENT, WPARAM(width), 0);
            if (p.filter) evlFitFilter(list, HWND(p.filter));
        }
    }
}

// out must hold EVL_DETAIL_MAX bytes, because the last of them is always written. An unknown kind
// gives an empty text.
void dbEvtFormatDetail(uint16_t kind, uint16_t number, char* out) {
    out[0] = 0;
    switch (kind) {
    case EVT_K_COND:
        dbEvtCondFormatDetail(number, out);
        break;
    case EVT_K_BREAK:
        dbBrkFormatDetail(number, out);
        break;
    case EVT_K_LINK:
        dbLnkFormatDetail(number, out);
        break;
    case EVT_K_STUB:
        dbStbFormatDetail(number, out);
        break;
    case EVT_K_TIMER:
        dbTmrFormatDetail(number, out);
        break;
    case EVT_K_TRACE:
        dbTrcEvtFormatDetail(number, out);
        break;
    case EVT_K_SNAP:
        dbSnpFormatDetail(number, out);
        break;
    case EVT_K_DMM:
        dbDmmFormatDetail(number, out);
        break;
    default:
        break;
    }
    out[EVL_DETAIL_MAX - 1] = 0;
}

// Returns the width the item needs, counted from its left edge: the text starts at 90 and 6 are
// added after it, so a text 200 wide gives 296.
int evlDrawDetail(HDC dc, const RECT* r, uint16_t number, uint16_t kind) {
    char* text = detailBuffer();
    dbEvtFormatDetail(kind, number, text);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, r->left + 90, r->top + 4, text, int(std::strlen(text)));
    SIZE s{};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    return s.cx + 96;
}

void evlFreeShared() {
    if (g_labelFont) DeleteObject(g_labelFont);
    // Both are reset after release, so a later draw creates them anew and a second call here does
    // no harm.
    g_labelFont = HFONT();
    delete[] g_detail;
    g_detail = nullptr;
}
