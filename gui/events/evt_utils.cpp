// Event dialog utilities.
#include "evt_utils.h"

#include "evt_list.h"

#include "app/app.h"
#include "util/utl.h"

#include <mvxcore.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

// Trims in place: START points into TEXT and is valid only as long as that buffer. For "  ab " it
// points at the "a" and the result is 2. A null TEXT gives 0 and leaves START unset.
int utlTrim(char* text, char** start) {
    if (!text) return 0;
    char* p = text + utlSkipBlanks(text);
    utlTrimRight(p);
    if (start) *start = p;
    return int(strlen(p));
}

// A radix letter at the end wins over RADIX and is cut from the caller's buffer: "1Fh" leaves "1F"
// and gives 31. VALUE is written even when the parse fails, so "12z" with radix 10 stores 12 but
// returns 0; only an empty or null text leaves it untouched.
int utlParseNumber(char* text, uint32_t* value, int radix) {
    if (!text || !*text) return 0;
    size_t len = strlen(text);
    int base = -1;
    // A single character is never taken as a radix letter, since no digits would be left. None of
    // h, t, o and y is a hex digit, so a hex number without a suffix loses nothing.
    if (len >= 2) {
        switch (text[len - 1]) {
        case 'h': case 'H': base = 16; break;
        case 't': case 'T': base = 10; break;
        case 'o': case 'O': base = 8; break;
        case 'y': case 'Y': base = 2; break;
        default: break;
        }
        if (base > 0) text[--len] = 0;
    }
    if (base < 0) {
        if (radix != 0) {
            base = radix;
        } else {
            // Base 0 lets strtoul go by the prefix: "0x10" is 16 and "010" is 8. A letter from a
            // to f switches to base 16, so "1F" is 31.
            base = 0;
            for (const char* p = text; *p; ++p)
                if (isxdigit(static_cast<unsigned char>(*p)) && !isdigit(static_cast<unsigned char>(*p)))
                    base = 16;
        }
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long v = strtoul(text, &end, base);
    // Both tests are needed: ERANGE catches the overflow where unsigned long has 32 bits, the
    // comparison where it has 64.
    const bool overflow = errno == ERANGE || v > 0xFFFFFFFFul;
    if (value) *value = overflow ? 0xFFFFFFFFu : uint32_t(v);
    return end && *end == 0 && end != text && !overflow ? 1 : 0;
}

// Items count from 0: item 1 of "Execution,EX" is "EX", with result 2. OUT needs MAX + 1 bytes. A
// missing item returns 0 and leaves OUT as it was; an empty item also returns 0 but empties OUT.
int utlGetListItem(int n, const char* text, char* out, int max) {
    if (!text || n < 0 || max <= 0) return 0;
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        p = strchr(p, ',');
        if (!p) return 0;
        ++p;
    }
    const char* end = strchr(p, ',');
    int len = end ? int(end - p) : int(strlen(p));
    if (len > max) len = max;
    memcpy(out, p, size_t(len));
    out[len] = 0;
    return len;
}

int resGetListItem(UINT id, char* out, int max, int n) {
    char text[128] = "";
    resLoadString(id, text, sizeof text);
    return utlGetListItem(n, text, out, max);
}

namespace {

// NUMBERS ends at the first 0 or after 20 entries. OUT must hold 20 names of 8 characters, 19
// separators and the zero: 160 + 19 + 1 = 180 bytes.
int joinNames(const uint16_t* numbers, char* out, char sep) {
    out[0] = 0;
    int n = 0;
    for (; n < 20 && numbers[n]; ++n) {
        char name[EVT_NAME_MAX + 1] = "";
        dbEvtGetNameByKey(dbEvtList(), numbers[n], dbEvtKindOfCondNo(numbers[n]), name);
        // The limit of 1 is required because sep is a single char with no zero behind it.
        if (n) strncat(out, &sep, 1);
        strcat(out, name);
    }
    return n;
}

} // namespace

int evdlgJoinNames(const uint16_t* numbers, char* out) {
    return joinNames(numbers, out, ',');
}

int dbEvtJoinNamesBlank(char* out, const uint16_t* numbers) {
    return joinNames(numbers, out, ' ');
}

// Cuts TEXT apart while reading it. An unknown or too long name, or no name at all, gives -1,
// though numbers found before it are already stored. Names after the twentieth are ignored without
// an error.
int dbEvtParseNames(char* text, uint16_t* numbers) {
    int count = 0;
    char* save = nullptr;
    for (char* tok = strtok_r(text, " \t", &save); tok; tok = strtok_r(nullptr, " \t", &save)) {
        if (count == 20) break;
        uint16_t number = 0, kind = 0;
        if (strlen(tok) > EVT_NAME_MAX || dbEvtGetKeyByName(dbEvtList(), tok, &number, &kind) != 0)
            return -1;
        numbers[count++] = number;
    }
    return count ? 0 : -1;
}

// Works on a copy, so TEXT stays intact. The first name that is unknown or neither a condition nor
// a link ends the list, and the numbers before it are kept. OUT needs MAX + 1 entries because of
// the closing 0.
void dbEvtParseCondNames(const char* text, uint16_t* out, int max) {
    const std::string t = text ? text : "";
    int n = 0;
    size_t at = 0;
    while (n < max) {
        at = t.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        const size_t end = t.find_first_of(" \t", at);
        const std::string name =
            t.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
        uint16_t number = 0, kind = 0;
        if (name.size() > EVT_NAME_MAX ||
            dbEvtGetKeyByName(dbEvtList(), name.c_str(), &number, &kind) != 0 ||
            (kind != EVT_K_COND && kind != EVT_K_LINK))
            break;
        out[n++] = number;
        if (end == std::string::npos) break;
    }
    out[n] = 0;
}

// Takes one or two values in angle brackets, or two values joined by a dash. Both results point
// into TEXT, which is cut in place and may already be cut when 0 is returned. A single bracketed
// value sets SECOND to null.
int utlSplitRange(char* text, char** first, char** second) {
    if (!text) return 0;
    // Brackets are looked for first, so a value inside them may itself contain a dash.
    if (char* lt = strchr(text, '<')) {
        char* gt = strchr(lt + 1, '>');
        if (!gt) return 0;
        *gt = 0;
        *first = lt + 1;
        *second = nullptr;
        if (char* lt2 = strchr(gt + 1, '<')) {
            char* gt2 = strchr(lt2 + 1, '>');
            if (!gt2) return 0;
            *gt2 = 0;
            *second = lt2 + 1;
        }
        return 1;
    }
    // The first dash divides the text. A side with nothing on it gives an empty string, not null:
    // "10-" yields "10" and "".
    char* dash = strchr(text, '-');
    if (!dash) return 0;
    *dash = 0;
    utlTrim(text, first);
    utlTrim(dash + 1, second);
    return 1;
}

// ---- Register names ----

namespace {

#pragma pack(push, 1)
// Laid over the table that DevGetDevData returns, so sizes and order must not change: 8 + 2 + 7 +
// 1 + 1 + 1 + 4 = 24 bytes, with the bank at offset 17 and the kind at 19.
struct RegRow {
    char name[8];
    uint16_t id;
    uint8_t pad[7];
    uint8_t bank;
    uint8_t pad2;
    uint8_t kind;
    uint8_t rest[4];
};
#pragma pack(pop)
static_assert(sizeof(RegRow) == 24);

// The cast matters: toupper is undefined for negative values, which a plain char above 127 can
// have.
void upper(char* s) {
    for (; *s; ++s)
        *s = char(toupper(static_cast<unsigned char>(*s)));
}

void addUpper(HWND combo, const char* name) {
    char t[16];
    // The precision stops the read after 8 bytes, because a name that fills its field has no
    // closing zero.
    snprintf(t, sizeof t, "%.8s", name);
    upper(t);
    wndComboAddString(combo, t);
}

} // namespace

// The entries added here are also the names evdlgReadRegName accepts, so this must run first.
// Without device data the register list holds only string 379.
void evdlgFillRegNames(HWND dlg, int regId, int bankId, int withKind2) {
    HWND reg = GetDlgItem(dlg, regId);
    HWND bank = GetDlgItem(dlg, bankId);
    wndComboLimitText(reg, 8);
    char all[32] = "";
    resLoadString(379, all, sizeof all);
    addUpper(reg, all);
    uint16_t count = 0;
    void* data = nullptr;
    if (DevGetDevData(3, &count, &data) == 0 && data) {
        const auto* rows = static_cast<const RegRow*>(data);
        // The nested loops set the order shown: kind 5 before kind 4, and in each kind banks 1 to
        // 3. Rows of these kinds with another bank are left out; kind 2 below is added whatever
        // its bank.
        for (int kind : {5, 4})
            for (int b = 1; b <= 3; ++b)
                for (uint16_t i = 0; i < count; ++i)
                    if (rows[i].kind == kind && rows[i].bank == b) addUpper(reg, rows[i].name);
        if (withKind2)
            for (uint16_t i = 0; i < count; ++i)
                if (rows[i].kind == 2) addUpper(reg, rows[i].name);
    }
    wndComboLimitText(bank, 7);
    char current[32] = "";
    resLoadString(380, current, sizeof current);
    wndComboAddString(bank, current);
    for (const char* b : {"0", "1", "2", "3"})
        wndComboAddString(bank, b);
}

int evdlgReadRegName(HWND dlg, int regId, int bankId, char* name, uint16_t* bank) {
    char text[64] = "";
    // 9 is the 8 characters allowed in the combo box plus the closing zero.
    GetDlgItemTextA(dlg, regId, text, 9);
    char* p = nullptr;
    utlTrim(text, &p);
    HWND reg = GetDlgItem(dlg, regId);
    bool known = false;
    const int n = int(wndComboGetCount(reg));
    // An empty text never enters the loop, stays unknown and is refused.
    for (int i = 0; i < n && *p; ++i) {
        char item[64] = "";
        ::SendMessageA(reg, CB_GETLBTEXT, WPARAM(i), LPARAM(item));
        if (strcasecmp(item, p) == 0) known = true;
    }
    if (!known) return EVT_E_BADREGNAME;
    // Copied as typed, not in the list's upper case, and before the bank is checked, so NAME is
    // set even when the bank is refused.
    strcpy(name, p);
    GetDlgItemTextA(dlg, bankId, text, sizeof text);
    utlTrim(text, &p);
    char current[32] = "";
    resLoadString(380, current, sizeof current);
    // An empty field, the text of string 380 and "C" all select bank value 31; otherwise only the
    // single digits 0 to 3 pass, so "2" gives 2 and "4" is an error.
    if (!*p || strcasecmp(p, current) == 0 || strcasecmp(p, "C") == 0) {
        *bank = 31;
        return 0;
    }
    if (strlen(p) != 1 || *p < '0' || *p > '3') return EVT_E_BADREGBANK;
    *bank = uint16_t(*p - '0');
    return 0;
}

// ---- Atoms ----

void evdlgAtomSetText(evdlgAtomRec* rec, const char* text) {
    // The marker tells evdlgAtomGetText that the atom field is valid; a record without it reads as
    // empty text. Atom 0 stands for no text.
    rec->marker = -1;
    rec->atom = text && *text ? AddAtomA(text) : 0;
}

void evdlgAtomGetText(const evdlgAtomRec* rec, char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (rec->marker == -1 && rec->atom != 0) GetAtomNameA(rec->atom, out, size);
}

// ---- Windows ----

void wndSetTextQuiet(HWND wnd, const char* text) {
    // A change notification sent while the text is set carries the control's current id. With
    // WND_QUIET_ID in place the dialog does not take it for user input; the real id must be
    // restored afterwards, or GetDlgItem would no longer find the control.
    const LONG id = GetWindowLongA(wnd, GWL_ID);
    SetWindowLongA(wnd, GWL_ID, WND_QUIET_ID);
    SetWindowTextA(wnd, text);
    SetWindowLongA(wnd, GWL_ID, id);
}

void wndSetDlgItemTextQuiet(HWND dlg, int id, const char* text) {
    if (HWND item = GetDlgItem(dlg, id)) wndSetTextQuiet(item, text);
}

LRESULT wndComboLimitText(HWND combo, int max) {
    return ::SendMessageA(combo, CB_LIMITTEXT, WPARAM(max), 0);
}
LRESULT wndComboSelectString(HWND combo, int start, const char* text) {
    return ::SendMessageA(combo, CB_SELECTSTRING, WPARAM(start), LPARAM(text));
}
LRESULT wndComboAddString(HWND combo, const char* text) {
    return ::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(text));
}
LRESULT wndComboResetContent(HWND combo) {
    return ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}
LRESULT wndComboGetCount(HWND combo) {
    return ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
}

void wndDrawTransparentBitmap(HDC dc, HBITMAP bmp, int x, int y, COLORREF colour) {
    BITMAP bm{};
    if (!bmp || !GetObjectA(HGDIOBJ(bmp.v), sizeof bm, &bm)) return;
    const int w = bm.bmWidth, h = bm.bmHeight;
    HDC src = CreateCompatibleDC(dc), mask = CreateCompatibleDC(dc), img = CreateCompatibleDC(dc);
    HBITMAP maskBmp = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP imgBmp = CreateCompatibleBitmap(dc, w, h);
    // If any object could not be made, nothing is drawn, and the clean-up below still frees those
    // that were.
    if (src && mask && img && maskBmp && imgBmp) {
        HGDIOBJ oldSrc = SelectObject(src, bmp);
        HGDIOBJ oldMask = SelectObject(mask, maskBmp);
        HGDIOBJ oldImg = SelectObject(img, imgBmp);
        // The mask is white where the picture has the transparent colour.
        SetBkColor(src, colour);
        BitBlt(mask, 0, 0, w, h, src, 0, 0, SRCCOPY);
        // The picture with black there.
        BitBlt(img, 0, 0, w, h, src, 0, 0, SRCCOPY);
        // A one-bit source drawn on a colour target takes the target's background colour for white
        // and its text colour for black. So the AND blackens the transparent pixels of img and
        // leaves the others as they are.
        SetBkColor(img, RGB(0, 0, 0));
        SetTextColor(img, RGB(255, 255, 255));
        BitBlt(img, 0, 0, w, h, mask, 0, 0, SRCAND);
        // The target cleared where the picture shows, then the picture added.
        const COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
        const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
        // A transparent pixel is white in the mask and black in img: the target is kept by the AND
        // and unchanged by the OR. A picture pixel is black in the mask: the target becomes 0 and
        // the OR puts the picture there.
        BitBlt(dc, x, y, w, h, mask, 0, 0, SRCAND);
        BitBlt(dc, x, y, w, h, img, 0, 0, SRCPAINT);
        SetBkColor(dc, back);
        SetTextColor(dc, text);
        // The old objects go back first, since a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(src, oldSrc);
        SelectObject(mask, oldMask);
        SelectObject(img, oldImg);
    }
    for (HDC d : {src, mask, img})
        if (d) DeleteDC(d);
    if (maskBmp) DeleteObject(maskBmp);
    if (imgBmp) DeleteObject(imgBmp);
}

int lbCountItemData(HWND list, LPARAM value) {
    const int n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    int found = 0;
    for (int i = 0; i < n; ++i)
        if (::SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0) == value) ++found;
    return found;
}

// AFTER -1 adds the item by the list's own rule, at the end or at its sorted place; AFTER 3
// inserts at index 4. The data is therefore attached to the index the list box returns.
int lbInsertItem(HWND list, int after, LPARAM data, const char* text) {
    const LRESULT at = after == -1
                           ? ::SendMessageA(list, LB_ADDSTRING, 0, LPARAM(text))
                           : ::SendMessageA(list, LB_INSERTSTRING, WPARAM(after + 1), LPARAM(text));
    if (at < 0) return -1;
    ::SendMessageA(list, LB_SETITEMDATA, WPARAM(at), data);
    lbUpdateExtent(list);
    return int(at);
}

void lbUpdateExtent(HWND list) {
    HDC dc = GetDC(list);
    if (!dc) return;
    HFONT font(uint32_t(::SendMessageA(list, WM_GETFONT, 0, 0)));
    // The widths must be measured in the list's own font; a fresh DC has the system font, which is
    // right when WM_GETFONT returns 0.
    HGDIOBJ old = font ? SelectObject(dc, font) : HGDIOBJ();
    const int n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        const LRESULT len = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0);
        if (len <= 0) continue;
        // One character more than the length, for the zero that LB_GETTEXT adds.
        std::string text(size_t(len) + 1, '\0');
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text.data()));
        SIZE size{};
        // Measured with strlen, because LB_GETTEXTLEN may report more than the real length.
        if (GetTextExtentPoint32A(dc, text.c_str(), int(std::strlen(text.c_str())), &size))
            widest = std::max<int>(widest, size.cx);
    }
    if (font) SelectObject(dc, old);
    ReleaseDC(list, dc);
    // An empty list leaves the former scroll width unchanged.
    if (widest) ::SendMessageA(list, LB_SETHORIZONTALEXTENT, WPARAM(widest), 0);
}
