// GDI on the toolkit's painter: system colours, brushes, pens, fonts and
// bitmaps; the paint DC that BeginPaint gives inside a paint event, memory
// DCs over bitmaps, and a recording DC that logs what is drawn.
#include "backend.h"
#include "restext.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Keeps GDI objects and device contexts as records in two tables and hands out their numbers as
// handles. SelectObject and the colour setters change the Dc record; drawing calls look it up,
// note themselves when it has a log and paint when it has a painter. That painter is borrowed from
// a paint event or owned by the Dc, over a selected bitmap or over a layer made by GetDC. Font
// objects keep their text measurements, so TextOutA can often place glyphs without a new layout.
// ReleaseDC, EndPaint or DeleteDC drops the record.
enum class Kind { Brush, Pen, Font, Bitmap };

// What text drawing needs of a font: the line height, and for each string
// drawn before (up to a bound) its advance and its glyphs as laid out in a
// rectangle at the origin, so that drawing it again places the same glyphs at
// a point without laying it out.
struct TextMetrics {
    struct Laid {
        int width;
        QList<QGlyphRun> runs;
        bool inside; // every glyph's ink clear of the rectangle's edges
    };
    // Members are initialized in the order of their declaration, and height is read from fm, so fm
    // has to stay declared before height.
    explicit TextMetrics(const QFont& f) : font(f), fm(f), height(fm.height()) {}
    // Null for text that the layout breaks or moves (line ends, tabs and
    // other control characters) and in a font with lines (underline, strike
    // out, overline), whose ends the rectangle decides: drawn in it.
    const Laid* laid(const QString& s, const char* text, int len);

    // A fixed-pitch font whose layout puts each printable ASCII character's
    // glyph one advance after the one before, whatever its neighbours (no
    // kerning, no ligatures): such text is drawn from the characters' glyphs
    // without a layout. Null for any other font.
    struct Mono {
        QGlyphRun model; // the font and lines of a laid-out run
        qreal advance = 0, baseline = 0;
        quint32 glyph[95] = {};
        QRectF ink[95]; // at the line's origin
        std::vector<int> widths; // by length, as the layout gives them
    };
    Mono* mono();
    int monoWidth(int len);

    QFont font;
    QFontMetrics fm;
    int height;
    std::unordered_map<std::string, Laid> cache;
    std::unique_ptr<Mono> monoGlyphs;
    // Tells "not tried yet" from "tried and unfit": with this set and monoGlyphs null, the costly
    // test is not run again.
    bool monoTried = false;
};

// One record serves the four kinds, and kind says which of the fields mean something. A handle of
// the wrong kind is therefore told by kind, not by its number.
struct Obj {
    Kind kind = Kind::Brush;
    COLORREF colour = 0; // brush, pen
    bool hollow = false; // NULL_BRUSH, NULL_PEN
    LOGFONTA lf{};
    QFont font;
    std::shared_ptr<TextMetrics> metrics; // made when text is first drawn in the font
    std::shared_ptr<QImage> image;
    bool mono = false; // a bitmap of black and white only
};

struct Dc {
    HWND hwnd;
    // Either the same as own.get() or borrowed from the window's paint event, so it must not be
    // deleted through this pointer.
    QPainter* painter = nullptr; // null: nothing to draw on
    std::unique_ptr<QPainter> own;
    HBITMAP bitmap;
    HFONT font;
    HBRUSH brush;
    HPEN pen;
    COLORREF text = 0;
    COLORREF back = 0xFFFFFF;
    int mode = OPAQUE;
    std::vector<std::string>* log = nullptr;
    std::shared_ptr<QImage> surface; // GetDC outside a paint: shown at ReleaseDC
};

// Pointers to the elements of an unordered_map survive later insertions, so an Obj* stays good
// until that object is erased. The table is never freed, so it is still there while other statics
// are destroyed at exit.
std::unordered_map<uint32_t, Obj>& objects() {
    static auto* m = new std::unordered_map<uint32_t, Obj>;
    return *m;
}
std::unordered_map<uint32_t, Dc>& dcs() {
    static auto* m = new std::unordered_map<uint32_t, Dc>;
    return *m;
}
// Numbering from 0x100 keeps created objects clear of the system brushes at 1 to 31 and of the
// stock objects from 0x40 to 0x53.
uint32_t g_nextObj = 0x100;
uint32_t g_nextDc = 0x100;

constexpr uint32_t kStockBase = 0x40; // stock objects: 0x40 + index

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

QColor qc(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

std::string hex(COLORREF c) {
    // Seven characters and the terminator fill the buffer exactly. Red is the low byte of a
    // COLORREF, so 0x0000FF gives #ff0000.
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

// The faces of the Windows names: proportional ones to DejaVu Sans, the
// fixed ones to DejaVu Sans Mono, the Japanese view font to IPAGothic.
QFont fontOf(const LOGFONTA& lf) {
    // The face name may fill its array with no terminator, so the length is bounded.
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    QString family = "DejaVu Sans";
    if (lf.lfCharSet == SHIFTJIS_CHARSET || face.find("Gothic") != std::string::npos ||
        face.find("\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF") != std::string::npos)
        family = "IPAGothic";
    else if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || face == "Terminal" || face == "Courier" ||
             face == "Courier New" || face == "FixedSys")
        family = "DejaVu Sans Mono";
    QFont f(family);
    f.setStyleHint((lf.lfPitchAndFamily & 3) == FIXED_PITCH ? QFont::Monospace : QFont::SansSerif);
    // Negative heights are character heights, positive ones cell heights.
    int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight * 4 / 5 : 12;
    f.setPixelSize(std::max(1, px));
    f.setWeight(lf.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.lfItalic);
    f.setUnderline(lf.lfUnderline);
    f.setStrikeOut(lf.lfStrikeOut);
    return f;
}

Obj* objOf(uint32_t h) {
    // The record is filled in just when try_emplace has really added it; later calls find it
    // finished.
    if (h >= kStockBase && h < kStockBase + 20) {
        // Stock objects are made on first use and never deleted.
        auto [it, fresh] = objects().try_emplace(h);
        if (fresh) {
            int i = static_cast<int>(h - kStockBase);
            Obj& o = it->second;
            const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                      RGB(64, 64, 64), RGB(0, 0, 0)};
            // The index runs through the brushes, then the pens, then the fonts, so two
            // comparisons tell the kind. The five greys are the brushes below NULL_BRUSH.
            if (i <= NULL_BRUSH) {
                o.kind = Kind::Brush;
                o.hollow = i == NULL_BRUSH;
                o.colour = i < NULL_BRUSH ? greys[i] : 0;
            } else if (i <= NULL_PEN) {
                o.kind = Kind::Pen;
                o.colour = i == WHITE_PEN ? RGB(255, 255, 255) : 0;
                o.hollow = i == NULL_PEN;
            } else {
                o.kind = Kind::Font;
                o.lf.lfHeight = -12;
                if (i == OEM_FIXED_FONT || i == ANSI_FIXED_FONT) {
                    o.lf.lfPitchAndFamily = FIXED_PITCH;
                    std::strcpy(o.lf.lfFaceName, "Terminal");
                } else {
                    std::strcpy(o.lf.lfFaceName, "Helv");
                }
                o.font = fontOf(o.lf);
            }
        }
        return &it->second;
    }
    auto it = objects().find(h);
    return it == objects().end() ? nullptr : &it->second;
}

Dc* dcOf(HDC dc) {
    auto it = dcs().find(dc.v);
    return it == dcs().end() ? nullptr : &it->second;
}

uint32_t newObj(Obj o) {
    uint32_t h = g_nextObj++;
    objects()[h] = std::move(o);
    return h;
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

void note(Dc* d, const std::string& line) {
    // Callers test the log themselves before they build the line, which saves the string work on a
    // DC that does not record.
    if (d->log) d->log->push_back(line);
}

QRect qrect(const RECT& r) {
    // A RECT's right and bottom lie just outside it, so the plain difference is the width: 10 to
    // 30 is 20 pixels.
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

const QFont& fallbackFont() {
    static const QFont fallback = fontOf(*[] {
        static LOGFONTA lf{};
        lf.lfHeight = -12;
        return &lf;
    }());
    return fallback;
}

Obj* fontObjIn(Dc* d) {
    // The DC keeps the handle rather than a pointer, and it is looked up at each use. A font
    // deleted while still selected is simply not found, and text falls back to the default font.
    Obj* o = d->font ? objOf(d->font.v) : nullptr;
    return o && o->kind == Kind::Font ? o : nullptr;
}

const QFont& fontIn(Dc* d) {
    Obj* o = fontObjIn(d);
    return o ? o->font : fallbackFont();
}

TextMetrics& metricsIn(Dc* d) {
    if (Obj* o = fontObjIn(d)) {
        // Made on first use and kept with the font object, so DCs that select the same font share
        // one cache, and it goes when the font is deleted.
        if (!o->metrics) o->metrics = std::make_shared<TextMetrics>(o->font);
        return *o->metrics;
    }
    static TextMetrics fallback(fallbackFont());
    return fallback;
}

HDC addDc(Dc d) {
    uint32_t h = g_nextDc++;
    // After the counter wraps, 0 is passed over because it is the null handle.
    if (g_nextDc == 0) g_nextDc = 0x100;
    dcs()[h] = std::move(d);
    return HDC(h);
}

// The glyph runs of S laid out as one line from the origin, left to right.
QList<QGlyphRun> oneLine(const QString& s, const QFont& font) {
    QTextLayout layout(s, font);
    QTextOption option(Qt::AlignLeft);
    // A fixed direction keeps the order of the glyphs from depending on the text's own script.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000); // no wrapping
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return layout.glyphRuns();
}

const TextMetrics::Laid* TextMetrics::laid(const QString& s, const char* text, int len) {
    // The key is the raw bytes of the text. The font need not be part of it, as each font has its
    // own TextMetrics.
    std::string key(text, static_cast<size_t>(len));
    auto it = cache.find(key);
    if (it != cache.end()) return &it->second;
    if (font.underline() || font.strikeOut() || font.overline()) return nullptr;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return nullptr;
    // A full cache is emptied at once rather than entry by entry. This ends the life of results
    // given out before, so a Laid pointer may be used just until the next call on the same
    // metrics.
    if (cache.size() >= 4096) cache.clear();
    Laid laid{fm.horizontalAdvance(s), oneLine(s, font), true};
    // Drawn in its rectangle the text is cut at the rectangle's edges; a run's
    // own bounding rectangle is the line's (often a fraction taller than the
    // font's height), so the glyphs' ink decides.
    QRectF ink;
    for (const QGlyphRun& run : laid.runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i) {
            const QRectF box = raw.boundingRect(glyphs[i]);
            if (!box.isEmpty()) ink |= box.translated(at[i]);
        }
    }
    // Smoothing may ink a pixel beyond a glyph's box.
    laid.inside =
        ink.isEmpty() || QRectF(0, 0, laid.width, height).contains(ink.adjusted(-1, -1, 1, 1));
    return &cache.emplace(std::move(key), std::move(laid)).first->second;
}

// One layout of every pair of printable characters proves the font.
TextMetrics::Mono* TextMetrics::mono() {
    if (monoTried) return monoGlyphs.get();
    monoTried = true;
    if (font.underline() || font.strikeOut() || font.overline() || !QFontInfo(font).fixedPitch())
        return nullptr;
    // The 95 printable characters give 9025 pairs, a line of 18050 characters in which each
    // character stands before and after each other one.
    QString all;
    for (char16_t a = 0x20; a < 0x7F; ++a)
        for (char16_t b = 0x20; b < 0x7F; ++b) {
            all += QChar(a);
            all += QChar(b);
        }
    const QList<QGlyphRun> runs = oneLine(all, font);
    // More than one run means that the layout split the text, for instance because a glyph came
    // from another font, and one model run could not stand for it.
    if (runs.size() != 1) return nullptr;
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<QPointF> at = runs[0].positions();
    // Fewer or more glyphs than characters would mean ligatures or split characters, and the index
    // of a glyph would no longer be the index of its character.
    if (glyphs.size() != all.size() || at.size() != all.size()) return nullptr;
    auto m = std::make_unique<Mono>();
    m->advance = at[1].x() - at[0].x();
    bool seen[95] = {};
    for (qsizetype i = 0; i < all.size(); ++i) {
        const int c = all[i].unicode() - 0x20;
        // Glyph i must stand i advances from the start: with an advance of 8, the fourth glyph is
        // at x 24. Kerning anywhere in the line breaks this.
        if (at[i] != QPointF(i * m->advance, at[0].y())) return nullptr;
        // A character that gets another glyph beside another neighbour cannot be drawn from a
        // fixed table.
        if (seen[c] && m->glyph[c] != glyphs[i]) return nullptr;
        seen[c] = true;
        m->glyph[c] = glyphs[i];
    }
    if (at[0].x() != 0 || m->advance <= 0) return nullptr;
    m->baseline = at[0].y();
    const QRawFont raw = runs[0].rawFont();
    for (int c = 0; c < 95; ++c) {
        const QRectF box = raw.boundingRect(m->glyph[c]);
        // The box is moved down to the baseline, so it is relative to the line's top left corner.
        // A blank keeps an empty box, by which TextOutA knows to skip it.
        if (!box.isEmpty()) m->ink[c] = box.translated(0, at[0].y());
    }
    m->model = runs[0];
    // Stored just after the last check has passed, so a failed font leaves the pointer null.
    monoGlyphs = std::move(m);
    return monoGlyphs.get();
}

int TextMetrics::monoWidth(int len) {
    // Needs a font for which mono() has given a result. The table is filled up to the length asked
    // for: a first call with 5 measures lengths 0 to 5 and stores six widths. They are measured
    // rather than multiplied, because the advance may be a fraction. Any character would do, as
    // their advances are equal.
    std::vector<int>& w = monoGlyphs->widths;
    if (len >= 4096) return fm.horizontalAdvance(QString(len, QChar('x')));
    while (int(w.size()) <= len)
        w.push_back(fm.horizontalAdvance(QString(int(w.size()), QChar('x'))));
    return w[size_t(len)];
}

} // namespace

const QImage* mvxExactImageTarget(const QPainter& p) {
    // Gives the image behind the painter when drawing an image of the same format there is a plain
    // copy of pixels: the raster engine, full opacity, normal composition, no scaling and a move
    // by whole pixels. A shift of 10.5 gives null, as the copy would be resampled. The image
    // belongs to the painter's device, not to the caller.
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    const auto* target = static_cast<const QImage*>(engine->paintDevice());
    const QImage::Format format = target->format();
    if (target->devicePixelRatio() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return nullptr;
    return target;
}

namespace {

// Opaque glyphs cut at BOX: drawn on a strip of the background in the
// device's format whose pixels the painter then copies, which spares the
// painter a clip of its own for every call. False, with nothing drawn, on a
// painter that would not copy the strip's pixels as they are.
bool drawStrip(QPainter& p, const QRect& box, const QGlyphRun& run, COLORREF fg, COLORREF bg) {
    const QImage* target = mvxExactImageTarget(p);
    // The strip is kept between calls, so the limit of 4096 by 256 also bounds the memory it holds
    // on to.
    if (!target || box.isEmpty() || box.width() > 0x1000 || box.height() > 0x100) return false;
    const QImage::Format format = target->format();
    // The strip keeps its painter: beginning one costs as much as the text.
    static auto* strip = new QImage;
    static auto* sp = new QPainter;
    // The strip grows and does not shrink, so it settles at the largest box seen. Its painter must
    // end before the image is replaced, because a painter may not outlive the device it draws on.
    if (strip->width() < box.width() || strip->height() < box.height() ||
        strip->format() != format) {
        if (sp->isActive()) sp->end();
        *strip = QImage(std::max(box.width(), strip->width()),
                        std::max(box.height(), strip->height()), format);
    }
    if (!sp->isActive() && !sp->begin(strip)) return false;
    const QRect part(QPoint(0, 0), box.size());
    sp->setRenderHints(p.renderHints());
    // The call before this one can just switch hints on; this one switches off those left from an
    // earlier painter, so the glyphs are smoothed as they would be on the target.
    sp->setRenderHints(~p.renderHints(), false);
    // The strip still holds the text of the call before, so the background is laid over the whole
    // part first.
    sp->fillRect(part, qc(bg));
    sp->setPen(qc(fg));
    sp->drawGlyphRun(QPointF(0, 0), run);
    // Copying just this part does the clipping: with a box of 40 by 15 on a strip of 200 by 30,
    // ink beyond 40 stays behind on the strip.
    p.drawImage(box.topLeft(), *strip, part);
    return true;
}

bool printableAscii(const char* text, int len) {
    for (int i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || static_cast<unsigned char>(text[i]) > 0x7E)
            return false;
    return true;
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
    Obj o;
    o.kind = Kind::Brush;
    // The mask drops the top byte, so a brush's colour cannot be mistaken for CLR_INVALID, which
    // MvxBrushColour gives for "no colour".
    o.colour = c & 0xFFFFFF;
    return HBRUSH(newObj(std::move(o)));
}

// The style and the width are not used; a pen keeps just its colour here.
HPEN WINAPI CreatePen(int, int, COLORREF c) {
    Obj o;
    o.kind = Kind::Pen;
    o.colour = c & 0xFFFFFF;
    return HPEN(newObj(std::move(o)));
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) return nullptr;
    Obj o;
    o.kind = Kind::Font;
    o.lf = *lf;
    o.font = fontOf(*lf);
    return HFONT(newObj(std::move(o)));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC, int w, int h) {
    // The limit also bounds the memory: 16384 by 16384 pixels of 4 bytes are 1 GiB.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    Obj o;
    o.kind = Kind::Bitmap;
    o.image = std::make_shared<QImage>(w, h, QImage::Format_RGB32);
    o.image->fill(Qt::black);
    return HBITMAP(newObj(std::move(o)));
}

HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || planes != 1 || bits != 1 || data)
        return nullptr;
    Obj o;
    o.kind = Kind::Bitmap;
    // The pixels are stored as 32-bit colour all the same; this flag makes blitSource convert when
    // a picture goes between a mono and a colour bitmap.
    o.mono = true;
    o.image = std::make_shared<QImage>(w, h, QImage::Format_RGB32);
    o.image->fill(Qt::black);
    return HBITMAP(newObj(std::move(o)));
}

QImage mvxLoadBitmapImage(LPCSTR name) {
    const std::string* body = mvxFindResource("BITMAP", name);
    if (!body) return QImage();
    // The block's strings are the lines of an XPM picture.
    std::vector<std::string> lines;
    MvxResText t(body->c_str(), "BITMAP");
    MvxResToken tok;
    while (t.next(tok))
        if (tok.kind == MvxResToken::String) lines.push_back(tok.text);
    // The pointers are collected after the last line is in, because a growing vector may move its
    // strings. The image is built from them before the lines go away.
    std::vector<const char*> xpm;
    for (const std::string& l : lines) xpm.push_back(l.c_str());
    xpm.push_back(nullptr);
    return lines.empty() ? QImage() : QImage(xpm.data());
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE, LPCSTR name) {
    QImage img = mvxLoadBitmapImage(name);
    if (img.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Obj o;
    o.kind = Kind::Bitmap;
    o.image = std::make_shared<QImage>(img.convertToFormat(QImage::Format_RGB32));
    return HBITMAP(newObj(std::move(o)));
}

HGDIOBJ WINAPI GetStockObject(int index) {
    // The refused numbers have no stock object here. For the others a handle is just computed, and
    // objOf makes the object when it is first looked up.
    if (index < 0 || index > DEFAULT_GUI_FONT || index == 9 ||
        (index > SYSTEM_FONT && index < DEFAULT_GUI_FONT))
        return nullptr;
    return HGDIOBJ(kStockBase + static_cast<uint32_t>(index));
}

BOOL WINAPI DeleteObject(HGDIOBJ obj) {
    // Deleting a stock object reports success and changes nothing. A created bitmap has to be
    // selected out of its DC, or the DC deleted, before it comes here, since the DC's painter
    // draws on the image that the object owns.
    if (obj.v >= kStockBase && obj.v < kStockBase + 20) return TRUE;
    return objects().erase(obj.v) ? TRUE : FALSE;
}

int WINAPI GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
    Obj* o = objOf(obj.v);
    if (o && o->kind == Kind::Font) {
        // A null buffer asks for the size needed. A buffer that is too small gets nothing, not a
        // part.
        if (!out) return int(sizeof(LOGFONTA));
        if (size < int(sizeof(LOGFONTA))) return 0;
        memcpy(out, &o->lf, sizeof o->lf);
        return int(sizeof o->lf);
    }
    if (!o || o->kind != Kind::Bitmap || !o->image) return 0;
    if (!out) return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = o->image->width();
    bm.bmHeight = o->image->height();
    bm.bmWidthBytes = o->image->bytesPerLine();
    bm.bmPlanes = 1;
    // The real storage is reported, so a mono bitmap also says 32 bits here, in step with its row
    // length.
    bm.bmBitsPixel = 32;
    memcpy(out, &bm, sizeof bm);
    return int(sizeof bm);
}

bool mvxControlFont(HWND h, UINT msg, WPARAM wp, LRESULT* result) {
    // The font each control was last given.
    static auto* given = new std::unordered_map<uint32_t, uint32_t>;
    if (msg == WM_GETFONT) {
        auto it = given->find(h.v);
        *result = it == given->end() ? 0 : LRESULT(it->second);
        return true;
    }
    // The entry goes with the window, but the result is still false, so the message goes on to its
    // normal handling.
    if (msg == WM_NCDESTROY) given->erase(h.v);
    if (msg != WM_SETFONT) return false;
    *result = 0;
    Obj* o = objOf(uint32_t(wp));
    // A handle that is not a font is answered as handled, and the control keeps the font it had.
    if (!o || o->kind != Kind::Font) return true;
    (*given)[h.v] = uint32_t(wp);
    if (QWidget* w = mvxWidget(h)) w->setFont(o->font);
    return true;
}

COLORREF MvxBrushColour(HBRUSH b) {
    // System brushes are not in the object table: the handle is the colour index plus 1, so handle
    // 16 is index 15. A hollow brush or an unknown handle gives CLR_INVALID, on which the callers
    // draw nothing.
    if (b.v >= 1 && b.v <= 31) return sysColour(static_cast<int>(b.v - 1));
    Obj* o = objOf(b.v);
    return o && o->kind == Kind::Brush && !o->hollow ? o->colour : CLR_INVALID;
}

HDC mvxMakeDC(HWND hwnd) {
    Dc d;
    d.hwnd = hwnd;
    // Inside the window's paint event the DC draws on its widget.
    if (MvxPaintScope::current(hwnd)) d.painter = MvxPaintScope::painter();
    return addDc(std::move(d));
}

void mvxFreeDC(HDC dc) {
    dcs().erase(dc.v);
}

HDC WINAPI CreateCompatibleDC(HDC) {
    // A memory DC has no painter until a bitmap is selected into it; before that, drawing calls
    // succeed without effect.
    return addDc(Dc());
}

BOOL WINAPI DeleteDC(HDC dc) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    // The log is a plain pointer owned by the DC, so it must be freed before the record is erased.
    delete d->log;
    dcs().erase(dc.v);
    return TRUE;
}

HDC MvxCreateRecordingDC(void) {
    Dc d;
    d.log = new std::vector<std::string>;
    return addDc(std::move(d));
}

int MvxRecordedCalls(HDC dc, LPSTR buf, int size) {
    Dc* d = dcOf(dc);
    if (!d || !d->log) return 0;
    std::string all;
    for (const std::string& l : *d->log)
        all += (all.empty() ? "" : "\n") + l;
    if (buf && size > 0) {
        size_t n = std::min(all.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buf, all.data(), n);
        buf[n] = 0;
    }
    // The full length is returned whatever was copied, so a call with a null buffer tells the size
    // to provide, less the terminator. With 30 bytes recorded and a size of 10, 9 are copied and
    // 30 is returned.
    return static_cast<int>(all.size());
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ obj) {
    Dc* d = dcOf(dc);
    Obj* o = objOf(obj.v);
    // Nothing changes when either handle is unknown. Otherwise the handle selected before, of the
    // same kind, is returned, so the caller can put it back.
    if (!d || !o) return nullptr;
    HGDIOBJ old;
    switch (o->kind) {
    case Kind::Brush:
        old = HGDIOBJ(d->brush.v);
        d->brush = HBRUSH(obj.v);
        if (d->log)
            note(d, "SelectBrush " + (o->hollow ? std::string("null") : hex(o->colour)));
        break;
    case Kind::Pen:
        old = HGDIOBJ(d->pen.v);
        d->pen = HPEN(obj.v);
        if (d->log)
            note(d, "SelectPen " + (o->hollow ? std::string("null") : hex(o->colour)));
        break;
    case Kind::Font:
        old = HGDIOBJ(d->font.v);
        d->font = HFONT(obj.v);
        if (d->log)
            note(d, "SelectFont " + o->font.family().toStdString() + " " +
                        std::to_string(o->font.pixelSize()) + "px");
        break;
    case Kind::Bitmap:
        old = HGDIOBJ(d->bitmap.v);
        // The old painter ends before the new one begins, as an image takes one painter at a time
        // and the same bitmap may be selected again.
        d->own.reset();
        d->bitmap = HBITMAP(obj.v);
        d->own = std::make_unique<QPainter>(o->image.get());
        d->painter = d->own.get();
        if (d->log)
            note(d, "SelectBitmap " + std::to_string(o->image->width()) + "x" +
                        std::to_string(o->image->height()));
        break;
    }
    return old;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF c) {
    Dc* d = dcOf(dc);
    if (!d) return CLR_INVALID;
    if (d->log)
        note(d, "SetTextColor " + hex(c));
    // The colour is just stored; the text functions set the painter's pen from it at each call, so
    // there is no painter state to keep in step.
    return std::exchange(d->text, c);
}

COLORREF WINAPI GetTextColor(HDC dc) {
    Dc* d = dcOf(dc);
    return d ? d->text : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF c) {
    Dc* d = dcOf(dc);
    if (!d) return CLR_INVALID;
    if (d->log)
        note(d, "SetBkColor " + hex(c));
    return std::exchange(d->back, c);
}

COLORREF WINAPI GetBkColor(HDC dc) {
    Dc* d = dcOf(dc);
    return d ? d->back : CLR_INVALID;
}

int WINAPI SetBkMode(HDC dc, int mode) {
    Dc* d = dcOf(dc);
    if (!d) return 0;
    if (d->log)
        note(d, std::string("SetBkMode ") + (mode == TRANSPARENT ? "transparent" : "opaque"));
    return std::exchange(d->mode, mode);
}

int WINAPI GetDeviceCaps(HDC, int index) {
    return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0;
}

int WINAPI FillRect(HDC dc, const RECT* r, HBRUSH brush) {
    Dc* d = dcOf(dc);
    COLORREF c = MvxBrushColour(brush);
    // A hollow brush has no colour and ends here too, with 0 and no line in the log.
    if (!d || !r || c == CLR_INVALID) return 0;
    if (d->log)
        note(d, "FillRect " + rectText(*r) + " " + hex(c));
    if (d->painter) d->painter->fillRect(qrect(*r), qc(c));
    return 1;
}

BOOL WINAPI InvertRect(HDC dc, const RECT* r) {
    Dc* d = dcOf(dc);
    if (!d || !r) return FALSE;
    if (d->log)
        note(d, "InvertRect " + rectText(*r));
    if (d->painter) {
        d->painter->save();
        // Combining with white by exclusive or flips each colour bit: 0x12 becomes 0xED, and a
        // second call brings 0x12 back.
        d->painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        d->painter->fillRect(qrect(*r), Qt::white);
        d->painter->restore();
    }
    return TRUE;
}

BOOL WINAPI DrawFocusRect(HDC dc, const RECT* r) {
    Dc* d = dcOf(dc);
    if (!d || !r) return FALSE;
    if (d->log)
        note(d, "DrawFocusRect " + rectText(*r));
    if (d->painter) {
        d->painter->save();
        d->painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        d->painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the width it is given, so the rectangle is
        // cut by one to keep the outline inside. Being drawn by exclusive or, the same call again
        // removes it.
        d->painter->drawRect(qrect(*r).adjusted(0, 0, -1, -1));
        d->painter->restore();
    }
    return TRUE;
}

namespace {
QString textOf(LPCSTR text, int len) {
    if (!text) return {};
    return QString::fromUtf8(text, len < 0 ? static_cast<int>(std::strlen(text)) : len);
}

void drawText(Dc* d, const QRect& box, int flags, const QString& s) {
    if (!d->painter) return;
    d->painter->setFont(fontIn(d));
    // An opaque background covers the box that was passed, so the callers pass the text's own
    // extent, not the whole area.
    if (d->mode == OPAQUE) d->painter->fillRect(box, qc(d->back));
    d->painter->setPen(qc(d->text));
    d->painter->drawText(box, flags, s);
}
} // namespace

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int len) {
    Dc* d = dcOf(dc);
    if (!d) return FALSE;
    // From here on len is a true byte count: 0 for null text, the measured length for a negative
    // one. The paths below rely on that.
    if (!text)
        len = 0;
    else if (len < 0)
        len = static_cast<int>(std::strlen(text));
    if (d->log)
        note(d, "TextOut " + std::to_string(x) + "," + std::to_string(y) + " \"" +
                    textOf(text, len).toStdString() + "\"");
    if (!d->painter) return TRUE;
    TextMetrics& m = metricsIn(d);
    // There are three ways to draw, the cheapest first: from the table of a fixed-pitch font, from
    // a layout kept in the cache, and by a fresh drawText when neither fits.
    if (TextMetrics::Mono* mono = printableAscii(text, len) ? m.mono() : nullptr) {
        // The glyphs the layout would place, without it; blanks have no ink.
        const QRect box(x, y, m.monoWidth(len), m.height);
        QList<quint32> glyphs;
        QList<QPointF> at;
        glyphs.reserve(len);
        at.reserve(len);
        QRectF ink;
        for (int i = 0; i < len; ++i) {
            const int c = text[i] - 0x20;
            // A blank adds no glyph but still counts in i: with an advance of 8, "A B" puts its
            // two glyphs at 0 and 16.
            if (mono->ink[c].isEmpty()) continue;
            glyphs.push_back(mono->glyph[c]);
            at.push_back(QPointF(i * mono->advance, mono->baseline));
            ink |= mono->ink[c].translated(i * mono->advance, 0);
        }
        // The same one-pixel margin as in laid(): ink that might touch an edge of the box has to
        // be cut there.
        const bool inside = QRectF(0, 0, box.width(), m.height).contains(ink.adjusted(-1, -1, 1, 1));
        QGlyphRun run = mono->model;
        if (!glyphs.isEmpty()) {
            run.setGlyphIndexes(glyphs);
            run.setPositions(at);
            // The strip is worth its copy just when a cut is needed, and it carries its own
            // background, so it serves opaque text alone. When it refuses, nothing has been drawn
            // yet and the plain way follows.
            if (!inside && d->mode == OPAQUE && drawStrip(*d->painter, box, run, d->text, d->back))
                return TRUE;
        }
        if (d->mode == OPAQUE) d->painter->fillRect(box, qc(d->back));
        // Text made of blanks is finished once its background is filled.
        if (glyphs.isEmpty()) return TRUE;
        d->painter->setPen(qc(d->text));
        // Without a clip of the caller's the box's clip is simply dropped after.
        const bool clipped = !inside && d->painter->hasClipping();
        if (clipped) d->painter->save();
        if (!inside) d->painter->setClipRect(QRectF(box), Qt::IntersectClip);
        d->painter->drawGlyphRun(QPointF(x, y), run);
        if (clipped)
            d->painter->restore();
        else if (!inside)
            d->painter->setClipping(false);
        return TRUE;
    }
    QString s = textOf(text, len);
    const TextMetrics::Laid* laid = m.laid(s, text, len);
    // Null means text with control characters or a font with lines, which the painter lays out in
    // the box itself.
    if (!laid) {
        drawText(d, QRect(x, y, m.fm.horizontalAdvance(s), m.height), Qt::AlignLeft | Qt::AlignTop,
                 s);
        return TRUE;
    }
    // The glyphs laid out before, at the point (the runs carry their font),
    // cut at the rectangle as text drawn in it is; the background as wide as
    // the text's advance.
    const QRect box(x, y, laid->width, m.height);
    if (d->mode == OPAQUE) d->painter->fillRect(box, qc(d->back));
    d->painter->setPen(qc(d->text));
    // Save and restore cost time, so they are spent just on text whose ink may pass the box.
    if (!laid->inside) {
        d->painter->save();
        d->painter->setClipRect(QRectF(box), Qt::IntersectClip);
    }
    for (const QGlyphRun& run : laid->runs)
        d->painter->drawGlyphRun(QPointF(x, y), run);
    if (!laid->inside) d->painter->restore();
    return TRUE;
}

int WINAPI DrawTextA(HDC dc, LPCSTR text, int len, LPRECT r, UINT format) {
    Dc* d = dcOf(dc);
    if (!d || !r) return 0;
    QString s = textOf(text, len);
    // A tab becomes eight blanks wherever it stands; there are no tab columns.
    if (format & DT_EXPANDTABS) s.replace('\t', QString(8, ' '));
    if (!(format & DT_NOPREFIX))
        s = QString::fromStdString(mvxStripMnemonic(s.toUtf8().constData()));
    QFontMetrics fm(fontIn(d));
    // Measuring alone: the rectangle is set to one line of the text, and the function returns
    // before anything is logged or drawn.
    if (format & DT_CALCRECT) {
        r->right = r->left + fm.horizontalAdvance(s);
        r->bottom = r->top + fm.height();
        return fm.height();
    }
    if (d->log)
        note(d, "DrawText " + rectText(*r) + " \"" + s.toStdString() + "\" " +
                    std::to_string(format));
    int flags = (format & DT_CENTER)  ? Qt::AlignHCenter
                : (format & DT_RIGHT) ? Qt::AlignRight
                                      : Qt::AlignLeft;
    flags |= (format & DT_VCENTER)  ? Qt::AlignVCenter
             : (format & DT_BOTTOM) ? Qt::AlignBottom
                                    : Qt::AlignTop;
    if (!(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
    QRect box = qrect(*r);
    // The space the aligned text really takes inside the box. It is what gets the background, and
    // its height is the result.
    QRect used = fm.boundingRect(box, flags, s);
    if (d->painter) {
        d->painter->save();
        if (!(format & DT_NOCLIP)) d->painter->setClipRect(box);
        drawText(d, used, flags, s);
        d->painter->restore();
    }
    return used.height();
}

BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int len, LPSIZE size) {
    Dc* d = dcOf(dc);
    if (!d || !size) return FALSE;
    QFontMetrics fm(fontIn(d));
    *size = SIZE{fm.horizontalAdvance(textOf(text, len)), fm.height()};
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA tm) {
    Dc* d = dcOf(dc);
    if (!d || !tm) return FALSE;
    QFontMetrics fm(fontIn(d));
    *tm = TEXTMETRICA{fm.height(), fm.ascent(),           fm.descent(), fm.leading(),
                      0,           fm.averageCharWidth(), fm.maxWidth()};
    return TRUE;
}

namespace {
// The source part as the destination sees it: a colour picture blitted into a
// mono bitmap turns white where it has the source's background colour, black
// elsewhere; a mono picture into colour takes the destination's background
// colour for white and its text colour for black.
QImage blitSource(const Obj& from, const Dc& s, const Obj* to, const Dc& d, QRect part) {
    QImage img = from.image->copy(part);
    // A destination without a bitmap, such as a window, counts as colour.
    const bool toMono = to && to->mono;
    if (from.mono == toMono) return img;
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const QRgb key = qRgb(GetRValue(s.back), GetGValue(s.back), GetBValue(s.back));
    const QRgb back = qRgb(GetRValue(d.back), GetGValue(d.back), GetBValue(d.back));
    const QRgb fore = qRgb(GetRValue(d.text), GetGValue(d.text), GetBValue(d.text));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // The top byte is forced on both sides of the comparisons, so they look at the colour
            // alone. With a white source background, a red pixel becomes black in the mono bitmap
            // and a white one stays white, which makes a mask.
            const QRgb p = img.pixel(x, y) | 0xFF000000u;
            if (toMono)
                img.setPixel(x, y, p == (key | 0xFF000000u) ? white : black);
            else
                img.setPixel(x, y, p == (white | 0xFF000000u) ? back : fore);
        }
    return img;
}
} // namespace

BOOL WINAPI BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    Dc* d = dcOf(dst);
    Dc* s = dcOf(src);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // An operation that is not listed fails before anything is logged or drawn.
    switch (rop) {
    case SRCCOPY: break;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; break;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
    default: return FALSE;
    }
    if (!d || !s) return FALSE;
    if (d->log)
        note(d, "BitBlt " + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(w) + "," + std::to_string(h) + " from " + std::to_string(sx) +
                    "," + std::to_string(sy) +
                    (rop == SRCCOPY ? "" : " rop " + std::to_string(rop)));
    Obj* b = s->bitmap ? objOf(s->bitmap.v) : nullptr;
    if (d->painter && b && b->image) {
        if (s->own) s->own->end(); // the source's pending drawing first
        Obj* t = d->bitmap ? objOf(d->bitmap.v) : nullptr;
        const QImage part = blitSource(*b, *s, t, *d, QRect(sx, sy, w, h));
        // Begun again before the drawing below, because source and destination may be the same DC.
        // The part is a copy, so overlapping areas still read the old pixels. The painter restarts
        // with default settings, which is fine for text, as its font and pen are set at each call.
        if (s->own) s->own->begin(b->image.get());
        const QPainter::CompositionMode was = d->painter->compositionMode();
        d->painter->setCompositionMode(mode);
        d->painter->drawImage(QPoint(x, y), part);
        d->painter->setCompositionMode(was);
    }
    return TRUE;
}

COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
    Dc* d = dcOf(dc);
    Obj* b = d && d->bitmap ? objOf(d->bitmap.v) : nullptr;
    // Pixels can be read just from a DC with a bitmap and inside its bounds.
    if (!b || !b->image || x < 0 || y < 0 || x >= b->image->width() || y >= b->image->height())
        return CLR_INVALID;
    if (d->own) d->own->end();
    QRgb p = b->image->pixel(x, y);
    if (d->own) d->own->begin(b->image.get());
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

HDC WINAPI GetDC(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    Dc d;
    d.hwnd = hwnd;
    if (MvxPaintScope::current(hwnd)) {
        d.painter = MvxPaintScope::painter();
    } else if (mvxWidget(hwnd)) {
        // Drawn on a clear layer the size of the client area, put over what
        // the window shows when the DC is released.
        RECT c{};
        GetClientRect(hwnd, &c);
        // An empty client area still gets one pixel, since a painter cannot begin on an image
        // without size.
        d.surface = std::make_shared<QImage>(std::max<int>(1, c.right), std::max<int>(1, c.bottom),
                                             QImage::Format_ARGB32_Premultiplied);
        d.surface->fill(Qt::transparent);
        d.own = std::make_unique<QPainter>(d.surface.get());
        d.painter = d.own.get();
    }
    return addDc(std::move(d));
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
    Dc* d = dcOf(dc);
    // A recording DC or a DC of another window is refused and stays alive.
    if (!d || d->log || d->hwnd != hwnd) return 0;
    if (d->surface) {
        // The painter has to end before the layer is handed on, so that its drawing is complete
        // and it does not outlive the image.
        d->own.reset();
        mvxShowLayer(hwnd, *d->surface);
    }
    dcs().erase(dc.v);
    return 1;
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
        // QRect's right() is the last column inside, one less than a RECT wants, so the edge is
        // left plus width: left 10 and width 5 give 15.
        ps->rcPaint = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
    // The painter belongs to the paint event, so dropping the record does not end it.
    if (ps) mvxFreeDC(ps->hdc);
    return TRUE;
}

namespace {
std::atomic<int> g_beeps{0};
} // namespace

int MvxBeepCount() {
    return g_beeps.load();
}

BOOL WINAPI MessageBeep(UINT) {
    ++g_beeps;
    QApplication::beep();
    return TRUE;
}

namespace {
std::atomic<int> g_flashes{0};
} // namespace

int MvxFlashCount() {
    return g_flashes.load();
}

BOOL WINAPI FlashWindow(HWND hwnd, BOOL) {
    // Counted before the window is looked up, so a window without a widget counts as well.
    ++g_flashes;
    QWidget* w = mvxWidget(hwnd);
    if (!w) return FALSE;
    // A duration of 0 keeps the alert up until the window becomes active.
    QApplication::alert(w->window(), 0);
    return FALSE;
}

void mvxApplyCtlColour(HWND ctl, QWidget* w, UINT msg) {
    HWND parent = GetParent(ctl);
    if (!parent) return;
    // The parent answers with a brush and may set the text colour on this DC, which exists just to
    // carry that colour back. It has to be read before the DC is freed; a parent that sets none
    // leaves black.
    HDC dc = mvxMakeDC(ctl);
    auto brush =
        HBRUSH(static_cast<uint32_t>(SendMessageA(parent, msg, dc.v, static_cast<LPARAM>(ctl.v))));
    COLORREF text = dcOf(dc)->text;
    mvxFreeDC(dc);
    QPalette pal = w->palette();
    COLORREF bg = MvxBrushColour(brush);
    // Without a usable brush the background stays as the style has it, while the text colour is
    // still taken.
    if (brush && bg != CLR_INVALID) {
        pal.setColor(QPalette::Window, qc(bg));
        pal.setColor(QPalette::Base, qc(bg));
        w->setAutoFillBackground(true);
    }
    // The answer's text colour is the enabled control's: a disabled one
    // keeps the style's grey.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(g, r, qc(text));
    // Setting a palette sends the widget a change event and a repaint, so an equal one is not set
    // again.
    if (pal != w->palette()) w->setPalette(pal);
}
