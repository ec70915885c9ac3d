// The "viewchar" character grid: a pane of fixed-pitch rows that asks its
// owner for every row it paints, and the small windows it uses ("vcscrl",
// "btnwnd", "hidewnd", "hidewnd_v"). Records are packed; pointers are 8
// bytes, handles 4.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

#pragma pack(push, 1)

struct VcRowRequest;
struct VcEditKey;
typedef int (*VcLineCallback)(VcRowRequest* req, int code);
// May replace *KEY; see the VCE_ result bits.
typedef int (*VcEditCallback)(HWND grid, uint16_t* key, VcEditKey* edit);

// Line callback codes.
enum {
    VC_PAINTBEGIN = 0,
    VC_PAINTROW = 1,
    VC_PAINTEND = 2,
    VC_ROWTEXT = 3,
    VC_EDITROW = 4,
};

// Grid styles (low byte of the style) and style bits.
#define VCS_LIST 0x00
#define VCS_CARET 0x10
#define VCS_EDIT 0x11
#define VCS_EDIT2 0x12
#define VCS_SELECT 0x20
#define VCS_DRAGSOURCE 0x21
#define VCS_MARK 0x60
#define VCS_TRACKSELECT 0xA0
#define VCS_EDITBIT 0x10
#define VCS_DECORATED 0x20
#define VCS_MARKDECOR 0x40
#define VCS_DBLCLKNOTIFY 0x1000
#define VCS_ROWWINDOW 0x2000

// Frame flags.
#define VCF_BORDER 0x0001
#define VCF_VSCROLL 0x0010
#define VCF_HSCROLL 0x0020
#define VCF_NOEFFECT 0x0100
#define VCF_PAGEBUTTONS 0x0200

#define VC_MAXCHARS 400
#define VC_MAXRUNS 32
#define VC_TMSIZE 53

struct VcSettings {
    VcLineCallback lineCallback;
    VcEditCallback editCallback;
    uint32_t userValue;
    uint32_t style;
    uint32_t frame;
    uint16_t editParam;
    int32_t firstRow;
    int32_t rowCount;
    int32_t firstCol;
    int32_t colCount;
    HFONT font;
    unsigned char tm[VC_TMSIZE]; // the font's TEXTMETRICA, zero beyond it
};
static_assert(sizeof(VcSettings) == 8 + 8 + 4 * 3 + 2 + 4 * 4 + 4 + VC_TMSIZE);

struct VcRun {
    int32_t start;
    int32_t length;
    COLORREF text;
    COLORREF back; // 0xFFFFFFFF: the pane background
};

struct VcColours {
    COLORREF text;
    COLORREF back;
    uint32_t runCount;
    VcRun runs[VC_MAXRUNS];
};

struct VcRowRequest {
    HWND grid;
    int32_t row;
    char* text; // at least VC_MAXCHARS + 1 bytes
    HDC dc;
    RECT rect;
    int32_t firstRow;
    int32_t lastRow;
    uint16_t reserved;
    uint32_t userValue;
    uint32_t spare;
    VcColours colours;
};

struct VcRowNote {
    int32_t row;
    char* text;
    HWND grid;
};

struct VcCaretCell {
    int32_t row;
    uint16_t selStart;
    uint16_t selEnd;
};

// The edit callback's view of the field.
struct VcEditKey {
    int32_t row;
    uint16_t caret; // end of the selection
    uint16_t param; // the settings' edit parameter
    char* text;     // the field's text, up to VC_MAXCHARS characters
    HWND field;
};

// Edit callback result bits.
#define VCE_REFUSE 0x8000
#define VCE_COMMIT 0x100
#define VCE_OVERWRITE 0x10
#define VCE_RIGHT1 17
#define VCE_RIGHT1B 18
#define VCE_RIGHT2 19

// The record of VCN_EDITKIND: the parent may change KIND (17 on sending).
struct VcEditKind {
    int32_t row;
    int32_t zero;
    HWND grid;
    uint16_t kind;
};

#pragma pack(push, 1)
// What is dragged (VCN_DRAGBEGIN, VCN_DROP): the source's parent sets KIND
// (0 or 0xFFFF refuse), SOURCE and VALUE; WINDOW is the source grid, then the
// drop target. The grid owns it: a target copies what it keeps.
struct VcDragRecord {
    uint16_t kind;
    HWND window;
    char text[VC_MAXCHARS + 1];
    char source[513];
    uint32_t value;
};
static_assert(sizeof(VcDragRecord) == 2 + 4 + 401 + 513 + 4);
// VCN_DRAGQUERY: the parent of TARGET sets ACCEPT when it would take a drop
// there; KEYS and POSITION are the mouse message's (client coordinates of the
// window holding the capture).
struct VcDropQuery {
    HWND target;
    uint32_t keys;
    uint32_t position;
    int32_t accept;
};
static_assert(sizeof(VcDropQuery) == 16);
#pragma pack(pop)

// A text search over the grid's rows, owned by the searching dialog.
struct VcSearch {
    int32_t row;    // where the next step starts
    int32_t column; // VC_FROMEND: from the row's end (backwards)
    const char* pattern;
    int32_t forward;
    int32_t matchCase;   // 0: compared in upper case
    int32_t blanks;      // non-zero: a blank matches a run of blanks
    int32_t rowsPerStep; // 1 or 2
    int32_t foundFirstRow;
    int32_t foundFirstCol;
    int32_t foundLastRow;
    int32_t foundLastCol; // after the match
    uint32_t spare;
    uint8_t stepResult; // VCR_FOUND, VCR_NEXTROW, VCR_FINISHED
    uint8_t phase;      // VCSP_BEGIN, VCSP_STEP, VCSP_END
    uint8_t dialog;
    uint32_t lowerLimit; // rows: a step without match ends the search at them
    uint32_t upperLimit; // (0: none)
};
#define VC_FROMEND (-5)
enum { VCR_FOUND = 0, VCR_NEXTROW = 1, VCR_FINISHED = 3 };
enum { VCSP_BEGIN = 0, VCSP_STEP = 1, VCSP_END = 2 };

struct VcScrollReq {
    int32_t oldPos; // -1: the current one
    int32_t newPos;
    HWND grid;
};

struct VcMoveQuery {
    int32_t row;
    int32_t row2;
    int32_t refuse;
};

struct VcShowRange {
    int32_t first;
    int32_t last;
    int32_t refuse;
};

struct VcRange {
    int32_t first;
    int32_t count;
};

struct VcRowTextReq {
    int32_t row;
    uint16_t length;
    char* buffer;
};

// Row-window actions and origins.
enum { VCA_LINEUP = 0, VCA_LINEDOWN = 1, VCA_PAGEUP = 2, VCA_PAGEDOWN = 3, VCA_POSITION = 4,
       VCA_TOP = 6, VCA_BOTTOM = 7 };
enum { VCO_QUERY = 0, VCO_CARET = 1, VCO_SCROLL = 2 };

struct VcRowWindow {
    int32_t reqTop;
    int32_t reqBottom;
    int32_t curTop;
    int32_t curBottom;
    int32_t visible;
    VcRange range;
    int32_t caretRow;
    HWND grid;
    int32_t action;
    uint8_t origin;
    int32_t reserved;
    int32_t result;
};

// The page button's bitmap query.
struct VcButtonQuery {
    HWND button;
    int32_t state; // 1 pressed with the pointer inside, 2 normal
    char name[30];
    int32_t id; // 0: use the name
};

struct VcScrollWnd {
    HWND owner;
    int32_t kind; // VC_VSCROLLWND or VC_HSCROLLWND
    uint8_t flags; // bit 0 both shown, bit 1 page buttons
};

#pragma pack(pop)

// Messages to the grid.
#define VCM_GETSETTINGS (WM_USER + 0)
#define VCM_INIT (WM_USER + 1)
#define VCM_GETFRAME (WM_USER + 2)
#define VCM_SETFRAME (WM_USER + 3)
#define VCM_GETCHARSIZE (WM_USER + 4)
#define VCM_GETFONT (WM_USER + 5)
#define VCM_SETFONT (WM_USER + 6)
#define VCM_GETLINEHEIGHT (WM_USER + 7)
#define VCM_SETLINEHEIGHT (WM_USER + 8)
#define VCM_SETCALLBACK (WM_USER + 9)
#define VCM_SETEDITCALLBACK (WM_USER + 10)
#define VCM_GETSTYLE (WM_USER + 11)
#define VCM_SETSTYLE (WM_USER + 12)
#define VCM_REDRAWALL (WM_USER + 13)
#define VCM_REDRAWROWS (WM_USER + 14)
#define VCM_GETROWS (WM_USER + 15)
#define VCM_SETROWS (WM_USER + 16)
#define VCM_GETCOLS (WM_USER + 17)
#define VCM_SETCOLS (WM_USER + 18)
#define VCM_GETHPOS (WM_USER + 19)
#define VCM_HSCROLLTO (WM_USER + 20)
#define VCM_GETTOPROW (WM_USER + 21)
#define VCM_VSCROLLTO (WM_USER + 22)
#define VCM_GETBOTTOMROW (WM_USER + 23)
#define VCM_GETROWTEXT (WM_USER + 24)
#define VCM_ENDEDIT (WM_USER + 25)
#define VCM_CLOSEEDITS VCM_ENDEDIT
#define VCM_REOPENEDIT (WM_USER + 26)
#define VCM_CANSCROLL (WM_USER + 27)
#define VCM_COMMITEDIT (WM_USER + 28)
#define VCM_GETCARET (WM_USER + 30)
#define VCM_GETSELTEXT (WM_USER + 31)
#define VCM_SETCARET (WM_USER + 32)
#define VCM_BEGINEDIT VCM_SETCARET
#define VCM_SETROWSKEEP (WM_USER + 33)
#define VCM_GETCURROW (WM_USER + 35)
#define VCM_SETCURROW (WM_USER + 36)
#define VCM_GETMARKCOUNT (WM_USER + 40)
#define VCM_GETMARKS (WM_USER + 41)
#define VCM_ADDMARK (WM_USER + 43)
#define VCM_REMOVEMARK (WM_USER + 44)
#define VCM_SEARCH (WM_USER + 45)
#define VCM_FINDTEXT VCM_SEARCH
#define VCM_SELECTRANGE (WM_USER + 46)
#define VCM_SHOWRANGE VCM_SELECTRANGE
#define VCM_SETUSERLONG (WM_USER + 50)
#define VCM_GETUSERLONG (WM_USER + 51)
#define VCM_GETCALLBACK (WM_USER + 71)
#define VCM_SHOWROW (WM_USER + 72)
#define VCM_ENSUREVISIBLE VCM_SHOWROW
#define VCM_FORWARDCLICK (WM_USER + 75)
#define VCM_GETPAGEROWS (WM_USER + 76)
#define VCM_PREPARETEXT (WM_USER + 100)
#define VCM_GETCARETROW (WM_USER + 101)
#define VCM_GETFIRSTROW (WM_USER + 102)
#define VCM_GETROWCOUNT (WM_USER + 103)
#define VCM_GETCARETROWEX (WM_USER + 104)

// VCM_SHOWROW placement (low byte) and flag.
#define VCP_TOP 0
#define VCP_CENTRE 1
#define VCP_BOTTOM 2
#define VCP_NONE 3
#define VCP_ALWAYS 0x4000

// Notifications to the parent.
#define VCN_HSCROLLED (WM_USER + 20)
#define VCN_VSCROLLED (WM_USER + 22)
#define VCN_SHOWRANGE (WM_USER + 37)
#define VCN_CANMOVE (WM_USER + 38)
#define VCN_ROWCHANGING VCN_CANMOVE
#define VCN_COMMIT (WM_USER + 50)
#define VCN_DBLCLK (WM_USER + 51)
#define VCN_SCROLLMASTER (WM_USER + 52)
#define VCN_CURROW (WM_USER + 53)
#define VCN_EDITKIND (WM_USER + 54)
#define VCN_CARET (WM_USER + 55)
#define VCN_EDITCLOSED (WM_USER + 56)
#define VCN_CLICK (WM_USER + 58)
#define VCN_EDITKILLFOCUS (WM_USER + 59)
#define VCN_MARKADDED (WM_USER + 60)
#define VCN_MARKREMOVED (WM_USER + 61)
#define VCN_BEFOREFIRST (WM_USER + 62)
#define VCN_PASTTOP VCN_BEFOREFIRST
#define VCN_RCLICK (WM_USER + 63)
#define VCN_RETURN (WM_USER + 64)
#define VCN_DRAGBEGIN (WM_USER + 65)
#define VCN_DRAGQUERY (WM_USER + 66)
#define VCN_DROP (WM_USER + 67)
#define VCN_INSERT (WM_USER + 68)
#define VCN_DELETE (WM_USER + 69)
#define VCN_ESCAPE (WM_USER + 70)
#define VCN_HOVER (WM_USER + 77)
#define VCN_ROWWINDOW (WM_USER + 80)

// "btnwnd" and the splitters.
#define BTM_DRAW (WM_USER + 90)      // to the button: wParam HDC, lParam state
#define BTN_QUERYBITMAP (WM_USER + 91) // lParam VcButtonQuery *
#define BTN_PRESSED (WM_USER + 92)
#define BTN_REPEAT (WM_USER + 93)
#define BTN_RELEASED (WM_USER + 94)
#define HWM_SETPANES (WM_USER + 80)
#define HWN_RESIZED (WM_USER + 81)

// Registers "viewchar", "vcscrl", "btnwnd", "hidewnd" and "hidewnd_v";
// a non-zero FLAG registers nothing. 0 when done, else -1.
int vcRegisterClasses(HINSTANCE inst, int flag, int userBytes);
// The kind of the active MDI window (0 none), which chooses the grid a
// wheel turn scrolls; the application sets it before the first window.
void vcSetActiveKindQuery(int (*query)());
// The data block, locked (null when the window has none), and its release.
VcSettings* vcLockData(HWND grid);
void vcUnlockData(HWND grid);
int vcGetFitRows(HWND grid);
int vcGetPageRows(HWND grid);
int vcGetCaretCell(HWND grid);
int vcBeginEdit(HWND grid, unsigned flags, VcCaretCell* cell);
void vcCommitAllEdits(HWND window);
void vcDrawPaddedText(HDC dc, const RECT* rect, const char* text, int width);
// The grid's own scroll windows (null until first needed).
HWND vcGetScrollWnd(HWND grid, bool vertical);
