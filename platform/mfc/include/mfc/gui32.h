// The Win32 GUI calls that need the toolkit: dialogs from text templates,
// the dialog manager, message boxes, painting, string resources and the
// controls' styles, messages and notifications.
#pragma once
#include <windows.h>

#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef DWORD COLORREF;
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Dialog window extra bytes.
#define DLGWINDOWEXTRA 40
#define DWLP_DLGPROC 8
#define DWLP_USER 16

// Buttons.
#define BS_PUSHBUTTON 0x0L
#define BS_DEFPUSHBUTTON 0x1L
#define BS_CHECKBOX 0x2L
#define BS_AUTOCHECKBOX 0x3L
#define BS_RADIOBUTTON 0x4L
#define BS_3STATE 0x5L
#define BS_AUTO3STATE 0x6L
#define BS_GROUPBOX 0x7L
#define BS_AUTORADIOBUTTON 0x9L
#define BS_TYPEMASK 0xFL
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5

// Statics.
#define SS_LEFT 0x0L
#define SS_CENTER 0x1L
#define SS_RIGHT 0x2L
#define SS_ICON 0x3L // the static shows the icon named by its text
#define SS_TYPEMASK 0x1FL
#define SS_NOPREFIX 0x80L
#define SS_NOTIFY 0x100L
#define SS_SUNKEN 0x1000L
#define STM_GETICON 0x0171 // an SS_ICON static's icon handle, or null
#define STN_CLICKED 0

// Edits.
#define ES_LEFT 0x0L
#define ES_CENTER 0x1L
#define ES_RIGHT 0x2L
#define ES_MULTILINE 0x4L
#define ES_UPPERCASE 0x8L
#define ES_PASSWORD 0x20L
#define ES_AUTOVSCROLL 0x40L
#define ES_AUTOHSCROLL 0x80L
#define ES_NOHIDESEL 0x100L
#define ES_READONLY 0x800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// Combo boxes.
#define CBS_SIMPLE 0x1L
#define CBS_DROPDOWN 0x2L
#define CBS_DROPDOWNLIST 0x3L
#define CBS_AUTOHSCROLL 0x40L
#define CBS_SORT 0x100L
#define CBS_HASSTRINGS 0x200L
#define CB_ERR (-1)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8

// List boxes.
#define LBS_NOTIFY 0x1L
#define LBS_SORT 0x2L
#define LBS_MULTIPLESEL 0x8L
#define LBS_HASSTRINGS 0x40L
#define LBS_OWNERDRAWFIXED 0x10L
#define LBS_USETABSTOPS 0x80L
#define LBS_NOINTEGRALHEIGHT 0x100L
#define LBS_MULTICOLUMN 0x200L
#define LBS_WANTKEYBOARDINPUT 0x400L
#define LBS_EXTENDEDSEL 0x800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LB_ERR (-1)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_SELITEMRANGEEX 0x0183
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SELITEMRANGE 0x019B
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_GETITEMRECT 0x0198
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_ITEMFROMPOINT 0x01A9
#define LB_SETANCHORINDEX 0x019C
#define LB_GETANCHORINDEX 0x019D
#define LB_OKAY 0
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_VKEYTOITEM 0x002E
#define ODT_LISTBOX 2
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_DISABLED 0x0004
#define ODS_FOCUS 0x0010
// Owner-drawn list boxes (LBS_OWNERDRAWFIXED): every item is drawn by the
// parent on WM_DRAWITEM; WM_MEASUREITEM asks the item height once.
typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;
typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_SETHORIZONTALEXTENT 0x0194
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// List views.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_EDITLABELS 0x0200
#define LVS_NOSORTHEADER 0x8000
#define LVIF_TEXT 0x0001
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0
#define LVCFMT_RIGHT 1
#define LVCFMT_CENTER 2
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
// Extended styles and check boxes (state images 1 and 2).
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVIS_STATEIMAGEMASK 0xF000
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define NM_CLICK (0U - 2U)
#define NM_DBLCLK (0U - 3U)
// Image lists (the list view's state images) and hit tests.
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVIR_BOUNDS 0
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define IMAGE_BITMAP 0
#define LR_DEFAULTCOLOR 0x0000
struct MvxImageList;
typedef MvxImageList* HIMAGELIST;
// A bitmap resource cut into images CX wide; pixels of MASK are transparent.
WINBASEAPI HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE inst, LPCSTR name, int cx, int grow,
                                                  COLORREF mask, UINT type, UINT flags);
WINBASEAPI BOOL WINAPI ImageList_Destroy(HIMAGELIST list);
WINBASEAPI int WINAPI ImageList_GetImageCount(HIMAGELIST list);

typedef struct tagLVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} LVITEMA, *LPLVITEMA;

typedef struct tagLVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
} LVCOLUMNA, *LPLVCOLUMNA;

typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

typedef struct tagLVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;

typedef struct tagLVDISPINFOA {
    NMHDR hdr;
    LVITEMA item;
} NMLVDISPINFOA;

// Up-down (spin) controls.
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_NOTHOUSANDS 0x0080
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_DELTAPOS (0U - 722U)
// From NSEC seconds of a held arrow on, a step moves by NINC.
typedef struct _UDACCEL {
    UINT nSec;
    UINT nInc;
} UDACCEL, *LPUDACCEL;
typedef struct tagNMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

// Scroll bars.
#define SBS_HORZ 0x0L
#define SBS_VERT 0x1L
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;

// Rich edit (the subset the views use).
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define SCF_SELECTION 0x0001
#define SCF_ALL 0x0004
#define CFM_COLOR 0x40000000
typedef struct _charrange {
    LONG cpMin;
    LONG cpMax;
} CHARRANGE;
typedef struct _charformat {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[32];
} CHARFORMATA;

// Message boxes.
#define MB_OK 0x0L
#define MB_OKCANCEL 0x1L
#define MB_ABORTRETRYIGNORE 0x2L
#define MB_YESNOCANCEL 0x3L
#define MB_YESNO 0x4L
#define MB_RETRYCANCEL 0x5L
#define MB_TYPEMASK 0xFL
#define MB_ICONHAND 0x10L
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x20L
#define MB_ICONEXCLAMATION 0x30L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x40L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0xF0L
#define MB_DEFBUTTON2 0x100L
#define MB_DEFBUTTON3 0x200L
#define MB_DEFMASK 0xF00L
#define MB_APPLMODAL 0x0L
#define MB_TASKMODAL 0x2000L

// Colours and brushes: the part of GDI that WM_CTLCOLOR* answers need.
#define COLOR_SCROLLBAR 0
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFF
WINBASEAPI DWORD WINAPI GetSysColor(int index);
WINBASEAPI HBRUSH WINAPI GetSysColorBrush(int index);
WINBASEAPI HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
WINBASEAPI BOOL WINAPI DeleteObject(HGDIOBJ obj);
// The colour of a brush made here, CLR_INVALID for another handle.
WINBASEAPI COLORREF MvxBrushColour(HBRUSH brush);
WINBASEAPI COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
WINBASEAPI COLORREF WINAPI GetTextColor(HDC dc);
WINBASEAPI COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
WINBASEAPI COLORREF WINAPI GetBkColor(HDC dc);
WINBASEAPI int WINAPI SetBkMode(HDC dc, int mode);
WINBASEAPI HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);

// GDI on the toolkit's painter: the paint DC of BeginPaint, memory DCs
// over bitmaps, fonts at 96 pixels per inch, and a recording DC for tests.
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;
#define FW_NORMAL 400
#define FW_BOLD 700
#define FIXED_PITCH 1
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_CHARACTER_PRECIS 2
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define PROOF_QUALITY 2
#define FF_MODERN 0x30
// A * B / C in 64 bits, rounded half away from zero; -1 when C is 0.
inline int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = (long long)a * b, d = c;
    long long ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
    long long q = (ap + ad / 2) / ad;
    if ((p < 0) != (d < 0)) q = -q;
    return (int)q;
}
#define SHIFTJIS_CHARSET 128
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
} TEXTMETRICA, *LPTEXTMETRICA;
WINBASEAPI HGDIOBJ WINAPI GetStockObject(int index);
WINBASEAPI HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf);
WINBASEAPI HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
WINBASEAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int w, int h);
// A BITMAP resource (`BITMAP name` with the lines of an XPM picture as
// strings, `END`); null when there is none or it is no picture.
WINBASEAPI HBITMAP WINAPI LoadBitmapA(HINSTANCE inst, LPCSTR name);
WINBASEAPI HDC WINAPI CreateCompatibleDC(HDC dc);
// Only a monochrome bitmap (1 plane, 1 bit, no bits) is made here.
WINBASEAPI HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bits, const void* data);
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;
// A bitmap's size into a BITMAP (32 bits a pixel, no bits pointer), a
// font's LOGFONTA; 0 for any other object. Null OUT answers the record's size.
WINBASEAPI int WINAPI GetObjectA(HGDIOBJ obj, int size, LPVOID out);
WINBASEAPI BOOL WINAPI DeleteDC(HDC dc);
WINBASEAPI HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ obj);
WINBASEAPI int WINAPI GetDeviceCaps(HDC dc, int index);
WINBASEAPI int WINAPI FillRect(HDC dc, const RECT* r, HBRUSH brush);
WINBASEAPI BOOL WINAPI InvertRect(HDC dc, const RECT* r);
WINBASEAPI BOOL WINAPI DrawFocusRect(HDC dc, const RECT* r);
WINBASEAPI BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int len);
WINBASEAPI int WINAPI DrawTextA(HDC dc, LPCSTR text, int len, LPRECT r, UINT format);
WINBASEAPI BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int len, LPSIZE size);
WINBASEAPI BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA tm);
WINBASEAPI BOOL WINAPI BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy,
                              DWORD rop);
WINBASEAPI COLORREF WINAPI GetPixel(HDC dc, int x, int y);
// A DC that draws nowhere and logs every call and selected object, one
// line each ("FillRect 0,0,8,16 #ff0000").
WINBASEAPI HDC MvxCreateRecordingDC(void);
// The log of a recording DC, lines joined by '\n'; copies at most SIZE-1
// bytes and answers the length of the whole log.
WINBASEAPI int MvxRecordedCalls(HDC dc, LPSTR buf, int size);
// The handle kinds meet in SelectObject and DeleteObject.
inline HGDIOBJ SelectObject(HDC dc, HFONT f) {
    return SelectObject(dc, HGDIOBJ(f.v));
}
inline HGDIOBJ SelectObject(HDC dc, HBRUSH b) {
    return SelectObject(dc, HGDIOBJ(b.v));
}
inline HGDIOBJ SelectObject(HDC dc, HPEN p) {
    return SelectObject(dc, HGDIOBJ(p.v));
}
inline HGDIOBJ SelectObject(HDC dc, HBITMAP b) {
    return SelectObject(dc, HGDIOBJ(b.v));
}
template <class H> inline BOOL DeleteObject(H h) {
    return DeleteObject(HGDIOBJ(h.v));
}
WINBASEAPI BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A DC of the window's client area outside WM_PAINT: what is drawn shows
// when it is released (and stays until the window paints again).
WINBASEAPI HDC WINAPI GetDC(HWND hwnd);
WINBASEAPI int WINAPI ReleaseDC(HWND hwnd, HDC dc);
WINBASEAPI BOOL WINAPI MessageBeep(UINT type);
// How often MessageBeep was called in this process (for tests).
int MvxBeepCount();
// Asks for the user's attention on HWND's top-level window (the window
// manager marks it urgent); INVERT is not used.
WINBASEAPI BOOL WINAPI FlashWindow(HWND hwnd, BOOL invert);
// How often FlashWindow was called in this process (for tests).
int MvxFlashCount();

// Cursors: the standard shapes (LoadCursorA with a null instance and an id
// below), and the program's CURSOR resources (`CURSOR name`, the lines of an
// XPM picture whose values line may end with the hot spot "x y", `END`):
// the same handle for the same resource.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
WINBASEAPI HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name);
// An ICON resource (`ICON name "picture"` ... `END`, the text standing for
// the image): the same handle for the same resource, null when there is none.
WINBASEAPI HICON WINAPI LoadIconA(HINSTANCE inst, LPCSTR name);
// The application's cursor until the next SetCursor (null: the windows' own).
WINBASEAPI HCURSOR WINAPI SetCursor(HCURSOR cursor);
// The key state as this thread's input last left it.
WINBASEAPI SHORT WINAPI GetAsyncKeyState(int vk);
WINBASEAPI HCURSOR WINAPI GetCursor(void);
// The mouse pointer in screen coordinates (0, 0 without a display).
WINBASEAPI BOOL WINAPI GetCursorPos(LPPOINT point);
// The longest time between the clicks of a double click, in clock
// milliseconds; setting it (0: the default 500) sets the toolkit's too.
WINBASEAPI UINT WINAPI GetDoubleClickTime(void);
WINBASEAPI BOOL WINAPI SetDoubleClickTime(UINT ms);
// The deepest shown window of this program at the screen point: the
// top-level window the display shows there, then the children by their
// rectangles, the first of overlapping ones (a disabled child gives its
// parent); null over another program's window or none.
WINBASEAPI HWND WINAPI WindowFromPoint(POINT pt);
// The child of PARENT whose rectangle holds the point (PARENT's client
// coordinates), else PARENT when the point lies inside it, else null.
WINBASEAPI HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt);

// The caret: one a thread, created hidden, shown when the hide count is 0.
WINBASEAPI BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP bitmap, int w, int h);
WINBASEAPI BOOL WINAPI DestroyCaret(void);
WINBASEAPI BOOL WINAPI SetCaretPos(int x, int y);
WINBASEAPI BOOL WINAPI GetCaretPos(LPPOINT pt);
WINBASEAPI BOOL WINAPI ShowCaret(HWND hwnd);
WINBASEAPI BOOL WINAPI HideCaret(HWND hwnd);
WINBASEAPI UINT WINAPI GetCaretBlinkTime(void);
WINBASEAPI BOOL WINAPI SetCaretBlinkTime(UINT ms);
// Whether the caret shows now (for tests).
WINBASEAPI BOOL MvxCaretShown(void);

// Scrolling: the painted pixels move, the uncovered band is repainted.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
// The region kind of the uncovered band, which UPDATE receives.
WINBASEAPI int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll,
                                     const RECT* clip, HRGN update, LPRECT updateRect, UINT flags);
WINBASEAPI BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll,
                                    const RECT* clip);

// String resources of the current language (MvxSetResourceLanguage).
WINBASEAPI int WINAPI LoadStringA(HINSTANCE inst, UINT id, LPSTR buf, int size);

// Dialogs from the text templates among the resources. A template is named
// by its number (MAKEINTRESOURCEA) or its name.
WINBASEAPI HWND WINAPI CreateDialogParamA(HINSTANCE inst, LPCSTR tmpl, HWND parent, DLGPROC proc,
                                          LPARAM lp);
// Runs the dialog in a message loop of its own with the owner disabled.
WINBASEAPI INT_PTR WINAPI DialogBoxParamA(HINSTANCE inst, LPCSTR tmpl, HWND parent, DLGPROC proc,
                                          LPARAM lp);
WINBASEAPI BOOL WINAPI EndDialog(HWND dlg, INT_PTR result);
WINBASEAPI LRESULT WINAPI DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// Dialog units to pixels in the dialog's font: x by a quarter of its
// average letter width, y by an eighth of its line height.
WINBASEAPI BOOL WINAPI MapDialogRect(HWND dlg, LPRECT rect);
WINBASEAPI HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
WINBASEAPI HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
WINBASEAPI BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check);
WINBASEAPI UINT WINAPI IsDlgButtonChecked(HWND dlg, int id);
WINBASEAPI BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check);

// Our own message box, a dialog run by a message loop with the owner
// disabled.
WINBASEAPI int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

WINBASEAPI BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
WINBASEAPI int WINAPI SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
WINBASEAPI int WINAPI GetScrollPos(HWND hwnd, int bar);
WINBASEAPI int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
WINBASEAPI BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);

// The layer's own entry points.
// Starts the toolkit (once, on the GUI thread) and joins it to the queues.
WINBASEAPI void MvxGuiInit(int* argc, char** argv);
// The native window of HWND's widget (an X window id, made on first use),
// for embedding another toolkit's window in it; 0 without one.
WINBASEAPI uintptr_t MvxNativeWindowId(HWND hwnd);
// A resource text file compiled into the program (see mvx_resources).
struct MvxResourceFile {
    const char* name; // file name, for messages
    const char* text;
    const MvxResourceFile* next;
};
WINBASEAPI void MvxAddResources(MvxResourceFile* file);
// 0 English (the default), 1 Japanese: which string table LoadStringA reads.
WINBASEAPI void MvxSetResourceLanguage(int lang);
// A message box that is up, for a script that answers it.
struct MvxBoxInfo {
    HWND box;
    HWND owner;
    const char* text;
    const char* caption;
    UINT type;
};
// Called inside the box's loop once it is up; returns the button id to
// press (it is pressed through the queue), or 0 to leave the box to the user.
typedef int (*MvxBoxResponder)(void* ctx, const MvxBoxInfo* box);
WINBASEAPI void MvxSetBoxResponder(MvxBoxResponder responder, void* ctx);
