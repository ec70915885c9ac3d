// GDI on the painter: a recording DC, image DCs and their pixels, painting
// a window through BeginPaint.
#include <gtest/gtest.h>

#include <guitest.h>

#include <QApplication>
#include <QBackingStore>
#include <QStyleHints>
#include <QImage>
#include <QPainter>
#include <QFontMetrics>
#include <QWidget>

#include <cstring>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reading leaves the log in place: a DC's text keeps growing, one call to a line, with no newline
// after the last. The result must fit the 4096-byte buffer along with its terminator, because it
// is returned as a C string.
std::string recorded(HDC dc) {
    char buf[4096];
    MvxRecordedCalls(dc, buf, sizeof buf);
    return buf;
}

// The struct starts zeroed and strncpy copies at most LF_FACESIZE - 1 bytes, so the face name
// stays terminated however long it is. A negative height asks for a character height, a positive
// one for a cell height. The caller owns the handle and passes it to DeleteObject.
HFONT font(const char* face, LONG height, BYTE pitch = 0, BYTE charset = 0) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfPitchAndFamily = pitch;
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

TEST(Gdi, RecordingDCLogsAColouredRowExactly) {
    mvxtest::startGui();
    HDC dc = MvxCreateRecordingDC();
    SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    SetBkMode(dc, OPAQUE);
    // A row as the grid draws it: runs of text in their colours, then the rest.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(255, 255, 0));
    TextOutA(dc, 0, 16, "FFFE", 4);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // The length -1 means the text ends at its terminator. The x of 28 is four 7-pixel cells,
    // right after "FFFE"; nine more cells end at 28 + 63 = 91, where the rest rectangle begins.
    TextOutA(dc, 28, 16, " MOV A,#1", -1);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT rest{91, 16, 400, 32};
    FillRect(dc, &rest, white);
    RECT focus{0, 16, 400, 32};
    DrawFocusRect(dc, &focus);
    EXPECT_EQ(recorded(dc), "SelectFont DejaVu Sans Mono 12px\n"
                            "SetBkMode opaque\n"
                            "SetTextColor #ff0000\n"
                            "SetBkColor #ffff00\n"
                            "TextOut 0,16 \"FFFE\"\n"
                            "SetTextColor #000000\n"
                            "SetBkColor #ffffff\n"
                            "TextOut 28,16 \" MOV A,#1\"\n"
                            "FillRect 91,16,400,32 #ffffff\n"
                            "DrawFocusRect 0,16,400,32");
    // Every call and selected object; a bad handle or brush records nothing.
    EXPECT_EQ(FillRect(dc, &rest, HBRUSH(0x7777u)), 0);
    // The refused select returns a null handle, not the font that was selected before.
    EXPECT_EQ(SelectObject(dc, HGDIOBJ(0x7777u)), HGDIOBJ());
    // A null buffer of size 0 asks for the length of the log, which leaves out the terminator. As
    // the log is read again here, a line added by either refused call would also show in a failure
    // message.
    EXPECT_EQ(MvxRecordedCalls(dc, nullptr, 0), static_cast<int>(recorded(dc).size()));
    DeleteObject(white);
    DeleteDC(dc);
}

TEST(Gdi, FontsMapToTheInstalledFaces) {
    mvxtest::startGui();
    HDC dc = MvxCreateRecordingDC();
    // Negative heights pass straight through, so -13 is logged as 13px. The positive 20 is a cell
    // height that includes the leading, which leaves 16px for the characters. The fixed-pitch and
    // Shift-JIS cases also cover the choice of face.
    struct Case {
        HFONT f;
        const char* line;
    } cases[] = {
        {font("Helv", -13), "SelectFont DejaVu Sans 13px"},
        {font("Terminal", -12), "SelectFont DejaVu Sans Mono 12px"},
        {font("Courier New", 20, FIXED_PITCH), "SelectFont DejaVu Sans Mono 16px"},
        {font("MS Gothic", -14, FIXED_PITCH, SHIFTJIS_CHARSET), "SelectFont IPAGothic 14px"},
    };
    for (const Case& c : cases) {
        SelectObject(dc, c.f);
        std::string log = recorded(dc);
        // The same DC serves the whole loop, so the log holds the earlier cases too and just its
        // last line counts. With a single line rfind gives npos, and npos + 1 wraps to 0, which
        // takes the whole string.
        EXPECT_EQ(log.substr(log.rfind('\n') + 1), c.line);
        DeleteObject(c.f);
    }
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    DeleteDC(dc);
}

TEST(Gdi, ImageDCGivesItsPixels) {
    mvxtest::startGui();
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 8, 4);
    ASSERT_TRUE(bmp);
    SelectObject(mem, bmp);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    // The right and bottom edges are exclusive: left covers columns 0 to 3 and right covers 4 to
    // 7, so together they fill the 8 by 4 image without overlap.
    RECT left{0, 0, 4, 4}, right{4, 0, 8, 4}, one{0, 0, 1, 1};
    FillRect(mem, &left, red);
    FillRect(mem, &right, blue);
    InvertRect(mem, &one);
    // InvertRect flips each channel of the red already there: (255, 0, 0) becomes (0, 255, 255).
    // The pixel at 1,1 lies outside the one-pixel rectangle and keeps its red.
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 255, 255));
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 7, 3), RGB(0, 0, 255));
    // Column 8 is one past the last column of the 8-pixel-wide image.
    EXPECT_EQ(GetPixel(mem, 8, 0), CLR_INVALID);
    // Copied into a second image.
    HDC copy = CreateCompatibleDC(nullptr);
    HBITMAP bmp2 = CreateCompatibleBitmap(copy, 4, 4);
    SelectObject(copy, bmp2);
    // The source origin 4,0 is the start of the blue half, so pixel 0,0 of the copy must be blue;
    // a copy that ignored the origin would give the inverted pixel instead.
    EXPECT_TRUE(BitBlt(copy, 0, 0, 4, 4, mem, 4, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(copy, 0, 0), RGB(0, 0, 255));
    // The DCs go before the bitmaps, so that no bitmap is still selected when it is deleted.
    DeleteDC(copy);
    DeleteDC(mem);
    DeleteObject(bmp);
    DeleteObject(bmp2);
    DeleteObject(red);
    DeleteObject(blue);
}

// Runs of text in several fonts, colours and both background modes, each
// drawn by run(x, y, text, opaque, text colour, background colour).
template <class Run> void paintRuns(HDC dc, HFONT font, Run run) {
    // The mix aims at layout edge cases: an empty run, a tab, a newline, descenders, narrow and
    // wide letters, and multi-byte text that the caller decodes as UTF-8.
    static const char* const kRuns[] = {"0123ABCD",
                                        " MOV A,#1",
                                        "Wij",
                                        "FFFE:00",
                                        "x",
                                        "",
                                        "{};|",
                                        "gjpqy_",
                                        "@$%^&*~`'\"",
                                        "a\tb",
                                        "\xE3\x81\x82\xE3\x82\xA2",
                                        "f\nl"};
    // The font has to be selected before the metrics are read, since both the row height and the
    // run widths below come from the DC's current font.
    SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    // Row 0 is drawn opaque and row 1 transparent, one text height lower, so the same runs are
    // tried in both background modes.
    for (int row = 0, y = 0; row < 2; ++row, y += tm.tmHeight) {
        int x = 1;
        for (size_t i = 0; i < std::size(kRuns); ++i) {
            // The text colour alternates with i and the background changes at multiples of 3, so
            // four pairs occur: i = 0 is black on blue, 1 red on yellow, 2 black on yellow and 3
            // red on blue.
            run(x, y, kRuns[i], row == 0, i % 2 ? RGB(255, 0, 0) : RGB(0, 0, 0),
                i % 3 ? RGB(255, 255, 0) : RGB(0, 120, 215));
            SIZE size{};
            GetTextExtentPoint32A(dc, kRuns[i], -1, &size);
            // The pen moves by the width GDI reports, plus one pixel after odd runs. Runs thus
            // meet edge to edge in some places and show a strip of the ground in others, and a
            // wrong extent shifts what follows.
            x += size.cx + static_cast<int>(i % 2);
        }
    }
}

// TextOutA draws every pixel as text laid out in its rectangle does, for
// fixed and proportional faces, bold, underlined italics and the Japanese face.
TEST(Gdi, TextOutPaintsThePixelsOfTextInItsRectangle) {
    mvxtest::startGui();
    LOGFONTA bold{};
    bold.lfHeight = -12;
    bold.lfWeight = FW_BOLD;
    bold.lfPitchAndFamily = FIXED_PITCH;
    std::strcpy(bold.lfFaceName, "Terminal");
    LOGFONTA underlined{};
    underlined.lfHeight = -13;
    underlined.lfUnderline = TRUE;
    underlined.lfItalic = TRUE;
    std::strcpy(underlined.lfFaceName, "Helv");
    // The .v member carries the raw handle value, which turns the general object handle of the
    // stock font into an HFONT and later goes into WPARAM for WM_SETFONT.
    const HFONT fonts[] = {HFONT(GetStockObject(ANSI_FIXED_FONT).v),
                           font("Helv", -13),
                           font("Courier New", 20, FIXED_PITCH),
                           font("MS Gothic", -14, FIXED_PITCH, SHIFTJIS_CHARSET),
                           CreateFontIndirectA(&bold),
                           CreateFontIndirectA(&underlined)};
    constexpr int kW = 480, kH = 48;
    // A control given each font shows it as the toolkit's font.
    HWND holder = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    for (HFONT f : fonts) {
        SendMessageA(holder, WM_SETFONT, WPARAM(f.v), 0);
        // The expected picture uses the QFont that the control received, so both sides start from
        // the same mapping of face and size, and a difference in pixels comes from the drawing
        // itself.
        QFont qf = static_cast<QWidget*>(MvxGetWindowBackendData(holder))->font();
        QFontMetrics fm(qf);
        QImage want(kW, kH, QImage::Format_RGB32);
        // This grey is the ground of both images and matches none of the text or background
        // colours, which lets the inked count below tell touched pixels from untouched ones.
        want.fill(QColor(200, 200, 200));
        QPainter painter(&want);
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(mem, kW, kH);
        SelectObject(mem, bmp);
        HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
        RECT all{0, 0, kW, kH};
        FillRect(mem, &all, grey);
        DeleteObject(grey);
        paintRuns(
            mem, f, [&](int x, int y, const char* text, bool opaque, COLORREF fg, COLORREF bg) {
                // Each run is drawn twice at the same place: by TextOutA into the image DC, then
                // by QPainter into the reference image. paintRuns selects the font into mem before
                // the first call.
                SetBkMode(mem, opaque ? OPAQUE : TRANSPARENT);
                SetTextColor(mem, fg);
                SetBkColor(mem, bg);
                TextOutA(mem, x, y, text, -1);
                QString s = QString::fromUtf8(text);
                QRect box(x, y, fm.horizontalAdvance(s), fm.height());
                painter.setFont(qf);
                // Filling the box before the text stands in for OPAQUE mode. In TRANSPARENT mode
                // the ground must stay visible between the strokes, so the fill is skipped.
                if (opaque)
                    painter.fillRect(box, QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
                painter.setPen(QColor(GetRValue(fg), GetGValue(fg), GetBValue(fg)));
                painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, s);
            });
        // The painter has to finish before the pixels of the reference image are compared.
        painter.end();
        int differ = 0, inked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                QColor w = want.pixelColor(x, y);
                COLORREF got = GetPixel(mem, x, y);
                // A true comparison adds 1, so differ counts mismatching pixels. The reference
                // colour is rebuilt from its three channels, because a COLORREF has no alpha and
                // orders its bytes differently from a QColor.
                differ += got != RGB(w.red(), w.green(), w.blue());
                inked += got != RGB(200, 200, 200);
            }
        EXPECT_EQ(differ, 0) << qf.family().toStdString();
        // Two blank images would also match, so at least an eighth must have changed: more than
        // 480 * 48 / 8 = 2880 pixels.
        EXPECT_GT(inked, kW * kH / 8) << qf.family().toStdString();
        DeleteDC(mem);
        DeleteObject(bmp);
    }
    DestroyWindow(holder);
    // The fonts outlive the control that was given them, since WM_SETFONT does not hand over
    // ownership. The first entry is a stock object, which GDI allows in DeleteObject without
    // effect.
    for (HFONT f : fonts)
        DeleteObject(f);
}

// In fixed-pitch faces every printable character, blank-padded rows and
// text cut at the image's edge paint as the laid-out text does.
TEST(Gdi, TextOutInFixedFacesPaintsEveryCharacterAsLaidOut) {
    mvxtest::startGui();
    std::string every;
    // The loop stops before 0x7F, so it collects the 95 characters from the blank to the tilde;
    // the rows below split them into 48 and 47.
    for (char c = 0x20; c < 0x7F; ++c) every += c;
    const std::string rows[] = {every.substr(0, 48), every.substr(48),
                                "0010 _main           XOR   A,[HL]        ",
                                "   27     int i;       ", "", "        "};
    const HFONT fonts[] = {HFONT(GetStockObject(ANSI_FIXED_FONT).v),
                           font("Courier New", 20, FIXED_PITCH), font("Terminal", -9, FIXED_PITCH)};
    constexpr int kW = 400;
    HWND holder = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    for (HFONT f : fonts) {
        SendMessageA(holder, WM_SETFONT, WPARAM(f.v), 0);
        const QFont qf = static_cast<QWidget*>(MvxGetWindowBackendData(holder))->font();
        const QFontMetrics fm(qf);
        // The height follows the font: six rows plus 4 spare pixels, of which one lies above the
        // first row because y starts at 1.
        const int kH = fm.height() * int(std::size(rows)) + 4;
        QImage want(kW, kH, QImage::Format_RGB32);
        want.fill(QColor(200, 200, 200));
        QPainter painter(&want);
        painter.setFont(qf);
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(mem, kW, kH);
        SelectObject(mem, bmp);
        SelectObject(mem, f);
        HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
        RECT all{0, 0, kW, kH};
        FillRect(mem, &all, grey);
        DeleteObject(grey);
        int y = 1;
        // The row must be bound by reference, because x is chosen by comparing its address with
        // those in the array; a copy would match neither. With an average width of 7, the third
        // row starts at 400 - 63 = 337, leaving room for nine cells before the edge.
        for (const std::string& row : rows) {
            // One row starts left of the image, one runs past its right edge.
            const int x = &row == &rows[1] ? -7 : &row == &rows[2] ? kW - 9 * fm.averageCharWidth() : 2;
            SetBkMode(mem, OPAQUE);
            SetTextColor(mem, RGB(128, 0, 0));
            SetBkColor(mem, RGB(255, 255, 0));
            // The length is passed explicitly here, so the empty row is a call with length 0 and
            // the trailing blanks count as text whose background must be painted.
            TextOutA(mem, x, y, row.c_str(), int(row.size()));
            const QString s = QString::fromStdString(row);
            const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
            painter.fillRect(box, QColor(255, 255, 0));
            painter.setPen(QColor(128, 0, 0));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, s);
            y += fm.height();
        }
        painter.end();
        int differ = 0;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const QColor w = want.pixelColor(px, py);
                // There is no tolerance: the cut rows at both edges must match to the pixel as
                // well.
                differ += GetPixel(mem, px, py) != RGB(w.red(), w.green(), w.blue());
            }
        EXPECT_EQ(differ, 0) << qf.family().toStdString() << " " << qf.pixelSize();
        DeleteDC(mem);
        DeleteObject(bmp);
    }
    DestroyWindow(holder);
    for (HFONT f : fonts)
        DeleteObject(f);
}

// Rows of adjacent spans in several colour pairs, as a grid paints them.
struct Span {
    // The position is the top left corner of the text in client pixels.
    int x, y;
    const char* text;
    COLORREF fg, bg;
};
// The offsets assume 7-pixel cells, so spans meet without a gap: the 21 characters that start at 7
// end at 7 + 147 = 154, which is 7 * 22. In a face with wider cells the spans overlap and the
// later one covers the earlier, so the window and the reference image must both draw them in array
// order.
const Span kSpans[] = {
    {0, 0, "*", RGB(128, 128, 128), RGB(255, 255, 255)},
    {7, 0, ">0010 _main          ", RGB(0, 0, 0), RGB(255, 255, 0)},
    {7 * 22, 0, "9A 40 00   XOR   A,[HL]", RGB(255, 0, 0), RGB(255, 255, 0)},
    {0, 15, "  0018 ", RGB(0, 0, 0), RGB(255, 255, 255)},
    {7 * 7, 15, "CALL  !40H  ", RGB(128, 96, 0), RGB(255, 255, 255)},
    {7 * 19, 15, "jgq_|}{", RGB(0, 0, 255), RGB(0, 120, 215)},
    {3, 30, "WWWW gggg ____ ||||", RGB(255, 255, 255), RGB(0, 0, 0)},
    {0, 45, "???  **         ???", RGB(0, 0, 0), RGB(255, 255, 255)},
};

// Each WM_PAINT draws the full span table and leaves it to the paint DC to keep the output inside
// the invalid region. That makes it possible to compare a partial repaint with a complete picture.
class CRows : public CWnd {
  public:
    // Set this before CreateEx, because a window created visible may paint early.
    HFONT font{};
    // Raised after EndPaint, so a test that waits on it sees a finished paint. The test lowers it
    // before each paint it wants to observe.
    bool painted = false;
    void OnPaint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        SelectObject(dc, font);
        SetBkMode(dc, OPAQUE);
        for (const Span& s : kSpans) {
            SetTextColor(dc, s.fg);
            SetBkColor(dc, s.bg);
            TextOutA(dc, s.x, s.y, s.text, -1);
        }
        EndPaint(m_hWnd, &ps);
        painted = true;
    }
    DECLARE_MESSAGE_MAP()
};
// The map routes WM_PAINT to OnPaint; without the entry the class would fall back to CWnd's
// handling and draw no spans.
BEGIN_MESSAGE_MAP(CRows, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// In a window whose paint region is many rectangles, fixed-pitch
// spans paint the pixels that text laid out in each span's rectangle does.
TEST(Gdi, TextOutSpansInARegionOfManyRectanglesPaintAsLaidOut) {
    mvxtest::startGui();
    const HFONT fonts[] = {HFONT(GetStockObject(ANSI_FIXED_FONT).v),
                           font("Courier New", -13, FIXED_PITCH)};
    constexpr int kW = 320, kH = 64;
    for (HFONT f : fonts) {
        CRows w;
        w.font = f;
        ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0, {}, GetSysColorBrush(COLOR_WINDOW)),
                               "Rows", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr));
        auto* widget = static_cast<QWidget*>(MvxGetWindowBackendData(w.m_hWnd));
        // Clearing the flag drops a paint that came with creation, so the wait below is for this
        // repaint, which puts the complete picture in the window first.
        w.painted = false;
        widget->repaint();
        ASSERT_TRUE(mvxtest::pumpUntil([&] { return w.painted; }));
        // Then two bands at once: a paint region of several rectangles.
        const RECT bands[] = {{0, 2, kW, 9}, {40, 17, 200, 50}};
        // The bands differ in width and do not touch: rows 2 to 8 across the window, and rows 17
        // to 49 in columns 40 to 199. Their edges cut through spans and letters. FALSE asks for no
        // background erase.
        for (const RECT& b : bands)
            InvalidateRect(w.m_hWnd, &b, FALSE);
        w.painted = false;
        UpdateWindow(w.m_hWnd);
        ASSERT_TRUE(mvxtest::pumpUntil([&] { return w.painted; }));
        QPaintDevice* shown = widget->backingStore()->paintDevice();
        // The cast below is valid just for a backing store held in a QImage, so another kind of
        // paint device must stop the test here.
        ASSERT_EQ(shown->devType(), int(QInternal::Image));
        const QImage& img = *static_cast<QImage*>(shown);
        // A throwaway control translates the GDI font to the toolkit's; the QFont is returned by
        // value and so outlives the control.
        const QFont qf = [&] {
            HWND holder = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                                          nullptr, nullptr, nullptr);
            SendMessageA(holder, WM_SETFONT, WPARAM(f.v), 0);
            QFont q = static_cast<QWidget*>(MvxGetWindowBackendData(holder))->font();
            DestroyWindow(holder);
            return q;
        }();
        const QFontMetrics fm(qf);
        // Taking the format of the backing store lets the loop below compare raw pixel values,
        // without converting colours.
        QImage want(kW, kH, img.format());
        // The white ground stands for the class background, which shows wherever no span reaches.
        want.fill(QColor(255, 255, 255));
        QPainter painter(&want);
        painter.setFont(qf);
        for (const Span& s : kSpans) {
            const QString t = QString::fromUtf8(s.text);
            const QRect box(s.x, s.y, fm.horizontalAdvance(t), fm.height());
            painter.fillRect(box, QColor(GetRValue(s.bg), GetGValue(s.bg), GetBValue(s.bg)));
            painter.setPen(QColor(GetRValue(s.fg), GetGValue(s.fg), GetBValue(s.fg)));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, t);
        }
        painter.end();
        // The backing store belongs to the top-level window, so the widget's own origin within it
        // has to be added to each coordinate.
        const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                differ += img.pixel(at.x() + x, at.y() + y) != want.pixel(x, y);
            }
        EXPECT_EQ(differ, 0) << qf.family().toStdString();
        // The window goes before its CRows object leaves scope, and before the font it paints with
        // is deleted after the loop.
        w.DestroyWindow();
    }
    for (HFONT f : fonts)
        DeleteObject(f);
}

// Paints a green block at the left of the top 20 rows and red letters from x = 60, leaving the
// rest to the class background. The tests sample these three areas to tell what was drawn, kept or
// erased.
class CGreen : public CWnd {
  public:
    // Holds the invalid rectangle of the latest paint. It starts empty, so a positive right edge
    // also tells that a paint has happened.
    RECT painted{};
    void OnPaint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        painted = ps.rcPaint;
        HBRUSH g = CreateSolidBrush(RGB(0, 128, 0));
        RECT r{0, 0, 50, 20};
        FillRect(dc, &r, g);
        // The brush was passed to FillRect and not selected into the DC, so it can be deleted
        // while painting goes on.
        DeleteObject(g);
        // Transparent mode keeps the class background visible between the letters.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 0, 0));
        RECT t{60, 0, 200, 20};
        DrawTextA(dc, "WWWW", -1, &t, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        EndPaint(m_hWnd, &ps);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CGreen, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Gdi, WindowPaintsThroughBeginPaint) {
    mvxtest::startGui();
    CGreen w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0, {}, GetSysColorBrush(COLOR_WINDOW)), "Paint",
                           WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr, nullptr));
    auto* widget = static_cast<QWidget*>(MvxGetWindowBackendData(w.m_hWnd));
    // Grabbing renders the widget into a pixmap, which runs OnPaint, so no wait for a paint event
    // is needed.
    QImage shot = widget->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 128, 0));
    EXPECT_EQ(shot.pixelColor(150, 35), QColor(255, 255, 255)); // the class background
    bool red = false;
    // Smoothed edges blend the red with the white ground, so the scan looks for one strongly red
    // pixel instead of an exact colour at a fixed place. Both loops stop at the first hit.
    for (int x = 60; x < 120 && !red; ++x)
        for (int y = 0; y < 20 && !red; ++y)
            red = shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(red);
    // The exclusive right edge of 200 shows that the paint covered the full width of the window.
    EXPECT_EQ(w.painted.right, 200);
    w.DestroyWindow();
}

TEST(Gdi, WindowDCOutsidePaintDrawsOverWhatIsShown) {
    mvxtest::startGui();
    CGreen w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0, {}, GetSysColorBrush(COLOR_WINDOW)), "Paint",
                           WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr, nullptr));
    auto* widget = static_cast<QWidget*>(MvxGetWindowBackendData(w.m_hWnd));
    // The backing store needs a finished paint before the test draws over it, or a first paint
    // arriving later could cover the red square.
    ASSERT_TRUE(mvxtest::pumpUntil([&] { return w.painted.right > 0; }));
    widget->repaint();
    HDC dc = GetDC(w.m_hWnd);
    ASSERT_TRUE(dc);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The square lies right of the green block and below the text, so the later samples can tell
    // new drawing from pixels that were kept.
    RECT r{100, 20, 110, 30};
    EXPECT_EQ(FillRect(dc, &r, red), 1);
    EXPECT_EQ(ReleaseDC(w.m_hWnd, dc), 1);
    EXPECT_EQ(ReleaseDC(w.m_hWnd, dc), 0); // released already
    DeleteObject(red);
    QPaintDevice* shown = widget->backingStore()->paintDevice();
    ASSERT_EQ(shown->devType(), int(QInternal::Image));
    auto* img = static_cast<QImage*>(shown);
    EXPECT_EQ(img->pixelColor(105, 25), QColor(255, 0, 0));
    EXPECT_EQ(img->pixelColor(10, 10), QColor(0, 128, 0)); // the paint stays around it
    EXPECT_EQ(img->pixelColor(150, 35), QColor(255, 255, 255));
    // A handle that names no window yields a null DC.
    EXPECT_FALSE(GetDC(HWND(0x7777u)));
    w.DestroyWindow();
}

TEST(Gdi, ScrollWindowExMovesPixelsChildrenAndTheCaret) {
    mvxtest::startGui();
    CGreen w;
    ASSERT_TRUE(w.CreateEx(
        0, AfxRegisterWndClass(0, LoadCursorA(nullptr, IDC_IBEAM), GetSysColorBrush(COLOR_WINDOW)),
        "Scroll", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    auto* widget = static_cast<QWidget*>(MvxGetWindowBackendData(w.m_hWnd));
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    HWND kid = CreateWindowExA(0, "Static", "x", WS_CHILD | WS_VISIBLE, 10, 50, 20, 20, w.m_hWnd,
                               HMENU(5u), nullptr, nullptr);
    RECT band{};
    // Each case gives a shift and the strip it uncovers in the 200 by 100 client area. Moving up
    // by 16 uncovers the bottom rows, 100 - 16 = 84 to 100; moving right by 8 uncovers columns 0
    // to 8.
    struct Case {
        int dx, dy;
        RECT band;
    } cases[] = {
        {0, -16, {0, 84, 200, 100}},
        {0, 16, {0, 0, 200, 16}},
        {-8, 0, {192, 0, 200, 100}},
        {8, 0, {0, 0, 8, 100}},
    };
    for (const Case& c : cases) {
        // The null rectangles mean the whole client area. The uncovered strip is a single
        // rectangle, hence SIMPLEREGION, and its bounds come back in band.
        EXPECT_EQ(ScrollWindowEx(w.m_hWnd, c.dx, c.dy, nullptr, nullptr, HRGN(), &band,
                                 SW_INVALIDATE | SW_ERASE),
                  SIMPLEREGION);
        EXPECT_EQ(band.left, c.band.left);
        EXPECT_EQ(band.top, c.band.top);
        EXPECT_EQ(band.right, c.band.right);
        EXPECT_EQ(band.bottom, c.band.bottom);
    }
    // Children move only when asked.
    RECT r{};
    GetWindowRect(kid, &r);
    EXPECT_EQ(r.top, 50);
    // The window sits at the screen's origin, so the child's screen position equals its client
    // position: 50 - 10 = 40 once SW_SCROLLCHILDREN is given.
    ScrollWindowEx(w.m_hWnd, 0, -10, nullptr, nullptr, HRGN(), nullptr, SW_SCROLLCHILDREN);
    GetWindowRect(kid, &r);
    EXPECT_EQ(r.top, 40);
    // Left equals right, so the rectangle has no width, nothing scrolls and no region is
    // uncovered.
    RECT empty{50, 50, 50, 60};
    EXPECT_EQ(ScrollWindowEx(w.m_hWnd, 0, 5, &empty, nullptr, HRGN(), &band, 0), NULLREGION);

    // The caret: created hidden, shown when the hide count is back to 0.
    ASSERT_TRUE(CreateCaret(w.m_hWnd, HBITMAP(), 2, 14));
    EXPECT_TRUE(SetCaretPos(30, 4));
    EXPECT_FALSE(MvxCaretShown());
    EXPECT_TRUE(ShowCaret(w.m_hWnd));
    EXPECT_TRUE(MvxCaretShown());
    EXPECT_FALSE(ShowCaret(w.m_hWnd)); // shown already
    // Hides add up: two of them raise the count to 2, the first ShowCaret lowers it to 1 and the
    // caret stays hidden, and the second brings it to 0.
    HideCaret(w.m_hWnd);
    HideCaret(w.m_hWnd);
    ShowCaret(w.m_hWnd);
    EXPECT_FALSE(MvxCaretShown());
    ShowCaret(w.m_hWnd);
    POINT p{};
    EXPECT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 30);
    EXPECT_TRUE(DestroyCaret());
    EXPECT_FALSE(GetCaretPos(&p));
    // Without a module just the predefined cursors can be loaded, so a name of the program's own
    // gives null.
    EXPECT_FALSE(LoadCursorA(nullptr, "Custom"));
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    // SetCursor returns the cursor it replaces, so the null here relies on no earlier cursor being
    // left set. The last call puts that state back for the tests that follow.
    EXPECT_EQ(SetCursor(wait), HCURSOR());
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(HCURSOR()), wait);
    w.DestroyWindow();
}

// A program's cursor picture with its hot spot; the windows under a point.
TEST(Gdi, CursorPicturesAndTheWindowsUnderAPoint) {
    mvxtest::startGui();
    HINSTANCE inst = GetModuleHandleA(nullptr);
    HCURSOR c = LoadCursorA(inst, "TESTCUR");
    ASSERT_TRUE(c);
    // Loading the same name again gives the same handle, not a second cursor.
    EXPECT_EQ(LoadCursorA(inst, "TESTCUR"), c);
    EXPECT_FALSE(LoadCursorA(inst, "NOSUCH"));
    SetCursor(c);
    // The cursor set through GDI reaches the toolkit as the application's override cursor, which
    // is where its shape and hot spot can be read.
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(2, 3));
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    SetCursor(HCURSOR());

    CGreen w;
    // The window is placed away from the screen's origin so that screen and client coordinates
    // differ: the screen point 320,220 is the client point 20,20, inside the first child.
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "Points", WS_POPUP | WS_VISIBLE, 300, 200,
                           200, 100, nullptr, nullptr));
    HWND a = CreateWindowExA(0, "Static", "a", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, w.m_hWnd,
                             HMENU(5u), nullptr, nullptr);
    HWND off = CreateWindowExA(0, "Static", "b", WS_CHILD | WS_VISIBLE | WS_DISABLED, 100, 10, 50,
                               50, w.m_hWnd, HMENU(6u), nullptr, nullptr);
    HWND hidden = CreateWindowExA(0, "Static", "c", WS_CHILD, 160, 10, 30, 30, w.m_hWnd,
                                  HMENU(7u), nullptr, nullptr);
    // Pending events are handled first, so the windows are in place before points are looked up.
    mvxtest::pumpPending();
    EXPECT_EQ(WindowFromPoint(POINT{320, 220}), a);
    EXPECT_EQ(WindowFromPoint(POINT{420, 220}), w.m_hWnd); // disabled: its parent
    EXPECT_EQ(WindowFromPoint(POINT{470, 220}), w.m_hWnd); // hidden: not there
    EXPECT_EQ(WindowFromPoint(POINT{380, 280}), w.m_hWnd);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), HWND());
    // The direct child at a client point, shown or not; outside: none.
    EXPECT_EQ(ChildWindowFromPoint(w.m_hWnd, POINT{20, 20}), a);
    EXPECT_EQ(ChildWindowFromPoint(w.m_hWnd, POINT{110, 20}), off);
    EXPECT_EQ(ChildWindowFromPoint(w.m_hWnd, POINT{170, 20}), hidden);
    EXPECT_EQ(ChildWindowFromPoint(w.m_hWnd, POINT{80, 80}), w.m_hWnd);
    // The x of 250 lies beyond the client width of 200, so not even the parent is returned, unlike
    // at 80,80, which is inside it but on no child.
    EXPECT_EQ(ChildWindowFromPoint(w.m_hWnd, POINT{250, 20}), HWND());
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    w.DestroyWindow();
    // Destroying the parent destroys its children too, so the child's old handle no longer names a
    // window and its thread id is 0.
    EXPECT_EQ(GetWindowThreadProcessId(a, nullptr), 0u);
    // The double-click time is the toolkit's.
    const UINT dbl = GetDoubleClickTime();
    EXPECT_TRUE(SetDoubleClickTime(250));
    EXPECT_EQ(GetDoubleClickTime(), 250u);
    EXPECT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 250);
    SetDoubleClickTime(dbl);
}

} // namespace
