// Dialog templates: read from their resource text, laid out once into
// plain window geometry.
#include "dlgtemplate.h"

#include "restext.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// One row of the table that turns a style word of the resource text into its bits; the word has to
// match exactly, case included.
struct StyleName {
    const char* name;
    DWORD value;
};
// A style word missing here makes the whole template fail to parse, so a new style needs a row
// before a template can use it. The values are only ever ORed in or masked out, so the order of
// the rows does not matter.
const StyleName kStyles[] = {
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
    {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"DS_MODALFRAME", 0x80},
    {"DS_SETFONT", 0x40},
    {"DS_CONTROL", 0x400},
    {"DS_CENTER", 0x800},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_ICON", SS_ICON},
    {"SS_NOPREFIX", SS_NOPREFIX},
    {"SS_NOTIFY", SS_NOTIFY},
    {"SS_SUNKEN", SS_SUNKEN},
    {"ES_LEFT", ES_LEFT},
    {"ES_CENTER", ES_CENTER},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_UPPERCASE", ES_UPPERCASE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_NOHIDESEL", ES_NOHIDESEL},
    {"ES_READONLY", ES_READONLY},
    {"ES_WANTRETURN", ES_WANTRETURN},
    {"ES_NUMBER", ES_NUMBER},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
    {"CBS_SORT", CBS_SORT},
    {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_SORT", LBS_SORT},
    {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
    {"LBS_HASSTRINGS", LBS_HASSTRINGS},
    {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_EDITLABELS", LVS_EDITLABELS},
    {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
    {"UDS_WRAP", UDS_WRAP},
    {"UDS_SETBUDDYINT", UDS_SETBUDDYINT},
    {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
    {"UDS_AUTOBUDDY", UDS_AUTOBUDDY},
    {"UDS_ARROWKEYS", UDS_ARROWKEYS},
    {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
    {"SBS_HORZ", SBS_HORZ},
    {"SBS_VERT", SBS_VERT},
};

// Kind word: class, default styles.
struct KindInfo {
    const char* word;
    DlgKind kind;
    // Null means the class is not implied by the word: the parser then reads it from the text as a
    // second string.
    const char* cls;
    DWORD style;
};
// These words also end the dialog header and the style list of the control before them, through
// isKind, so a kind word must not double as a style name. The kind decides the layout: SCROLLBAR
// and PROGRESS are fields and pair with a label in front of them, while a CONTROL is laid out as a
// grid whatever its class is.
const KindInfo kKinds[] = {
    {"LTEXT", DlgKind::Label, "Static", SS_LEFT | WS_GROUP},
    {"RTEXT", DlgKind::Label, "Static", SS_RIGHT | WS_GROUP},
    {"CTEXT", DlgKind::Label, "Static", SS_CENTER | WS_GROUP},
    {"ICON", DlgKind::Label, "Static", SS_ICON},
    {"PUSHBUTTON", DlgKind::Button, "Button", BS_PUSHBUTTON | WS_TABSTOP},
    {"DEFPUSHBUTTON", DlgKind::Button, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"CHECKBOX", DlgKind::Check, "Button", BS_AUTOCHECKBOX | WS_TABSTOP},
    {"RADIOBUTTON", DlgKind::Check, "Button", BS_AUTORADIOBUTTON},
    {"EDITTEXT", DlgKind::Field, "Edit", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {"COMBOBOX", DlgKind::Field, "ComboBox", WS_TABSTOP | WS_VSCROLL},
    {"SPIN", DlgKind::Spin, "msctls_updown32",
     UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
    {"LISTBOX", DlgKind::Grid, "ListBox", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {"LISTVIEW", DlgKind::Grid, "SysListView32", LVS_REPORT | WS_BORDER | WS_TABSTOP},
    {"RICHEDIT", DlgKind::Grid, "RichEdit20A", ES_MULTILINE | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {"SCROLLBAR", DlgKind::Field, "ScrollBar", SBS_HORZ},
    {"PROGRESS", DlgKind::Field, "msctls_progress32", 0},
    {"TABCONTROL", DlgKind::Grid, "SysTabControl32", WS_TABSTOP},
    {"GROUP", DlgKind::Group, "Button", BS_GROUPBOX},
    {"CONTROL", DlgKind::Grid, nullptr, 0},
};

// Leaves the value alone when the word is unknown, so the result has to be checked before it is
// used.
bool styleOf(const std::string& word, DWORD* v) {
    for (const StyleName& s : kStyles)
        if (word == s.name) {
            *v = s.value;
            return true;
        }
    return false;
}

// Reads with one token of lookahead. The current token is handed on by reference, and each step
// leaves it on the first token it did not consume, so a missing or extra advance shifts everything
// after it.
class Parser {
  public:
    // The text is kept by reference, so the caller's string must outlive the parser.
    Parser(const std::string& text, const char* name) : m_t(text.c_str(), name), m_text(text) {}

    // The caption string comes first, then the header, then the controls. On failure the error
    // text is set and the template stays partly filled.
    bool parse(DlgTemplate& d) {
        MvxResToken t;
        if (!m_t.next(t) || t.kind != MvxResToken::String) return fail("caption");
        d.caption = t.text;
        // Applies only when the header names no style of its own.
        d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        // Header styles, then SIZE / FONT lines, then the controls.
        bool styled = false;
        while (m_t.next(t)) {
            // The first kind word ends the header and stays in the token for controls() to use.
            // COLUMN or SAMEPLACE ahead of it would be read as a style and rejected.
            if (t.kind == MvxResToken::Word && isKind(t.text)) break;
            if (t.text == "SIZE") {
                MvxResToken w, h;
                m_t.next(w);
                m_t.next(h);
                // For a dialog without columns this size is a minimum in pixels that
                // mvxLayoutDialog may exceed; the column layout does not read it.
                d.width = static_cast<int>(w.number);
                d.height = static_cast<int>(h.number);
                continue;
            }
            if (t.text == "FONT") {
                MvxResToken pt, face;
                m_t.next(pt);
                m_t.next(face);
                d.fontPoints = static_cast<int>(pt.number);
                d.fontFace = face.text;
                continue;
            }
            if (t.text == "WS_EX_NOACTIVATE" || t.text == "WS_EX_TOOLWINDOW") {
                d.exStyle |= t.text == "WS_EX_NOACTIVATE" ? WS_EX_NOACTIVATE : WS_EX_TOOLWINDOW;
                continue;
            }
            // The first explicit style drops the default set, and later ones add to it. A header
            // with just WS_CHILD therefore has no caption or system menu, and a NOT in first place
            // has nothing to clear.
            if (!styled) d.style = 0, styled = true;
            if (!applyStyle(t, d.style)) return false;
        }
        // Must be set before controls() runs, which writes the column hints through this pointer.
        m_breaks = &d.columnBreaks;
        // A template that ends after its header is valid and has no controls.
        return t.kind == MvxResToken::End || controls(t, d.controls);
    }
    std::string error;

  private:
    bool fail(const char* what) {
        error =
            std::string(m_t.name()) + ":" + std::to_string(m_t.line()) + ": dialog: bad " + what;
        return false;
    }
    static bool isKind(const std::string& w) {
        for (const KindInfo& k : kKinds)
            if (w == k.word) return true;
        return false;
    }
    // Takes the style at the current token and, after NOT, the one behind it. It stops on the last
    // token used, so the caller does the advance.
    bool applyStyle(MvxResToken& t, DWORD& style) {
        bool negate = false;
        if (t.text == "NOT") {
            negate = true;
            if (!m_t.next(t)) return fail("style");
        }
        DWORD v = 0;
        // A number is taken as raw bits, which lets a template use styles that have no row in the
        // table.
        if (t.kind == MvxResToken::Number)
            v = static_cast<DWORD>(t.number);
        else if (!styleOf(t.text, &v))
            return fail(("style " + t.text).c_str());
        // NOT also clears bits the control got from its kind: EDITTEXT with NOT WS_BORDER loses
        // the border that the kind table gave it.
        if (negate)
            style &= ~v;
        else
            style |= v;
        return true;
    }
    // Controls from T (the first kind word) to the END of their block.
    // The resource text ends where the template's END was.
    bool controls(MvxResToken& t, std::vector<DlgControl>& out, bool nested = false) {
        bool samePlace = false;
        for (;;) {
            // Running out of text is the normal end at the top level, but inside a group it means
            // the group's END is missing.
            if (t.kind == MvxResToken::End) return nested ? fail("end of template") : true;
            // The token stays on END; for a group, the calling level steps over it.
            if (t.text == "END") return true;
            // A column hint: the top-level controls after it start a new column.
            if (!nested && t.text == "COLUMN") {
                // Stores the index the next control will get. After two controls the hint is 2, so
                // the third one opens the new column; a group counts as one control, whatever it
                // holds.
                m_breaks->push_back(out.size());
                if (!m_t.next(t)) return fail("end of template");
                continue;
            }
            // The control after it shares the place of the one before it.
            if (t.text == "SAMEPLACE") {
                // Needs an earlier control in the same block, since a group's children have a list
                // of their own.
                if (out.empty()) return fail("SAMEPLACE");
                samePlace = true;
                if (!m_t.next(t)) return fail("end of template");
                continue;
            }
            const KindInfo* k = nullptr;
            for (const KindInfo& x : kKinds)
                if (t.text == x.word) k = &x;
            // Strings and numbers end up here too, so stray text between controls is an error.
            if (!k) return fail(("control " + t.text).c_str());
            DlgControl c;
            // Takes the flag and clears it in one step, so it marks one control only.
            c.samePlace = std::exchange(samePlace, false);
            c.kind = k->kind;
            c.cls = k->cls ? k->cls : "";
            c.style = WS_CHILD | WS_VISIBLE | k->style;
            MvxResToken id;
            // The id is required and comes before the text, for labels and groups as well.
            if (!m_t.next(id) || id.kind != MvxResToken::Number) return fail("control id");
            c.id = static_cast<int>(id.number);
            // Text, then for CONTROL the class, then styles.
            if (!m_t.next(t)) return fail("control");
            if (t.kind == MvxResToken::String) {
                c.text = t.text;
                m_t.next(t);
            }
            // A CONTROL needs two strings, text and then class. With only one, that string has
            // already become the text and the parse fails here.
            if (!k->cls) {
                if (t.kind != MvxResToken::String) return fail("control class");
                c.cls = t.text;
                m_t.next(t);
            }
            bool typed = false;
            // Styles run on until a word that starts something else. For a group that is its first
            // child or its END, so the group's own styles must precede its children.
            while (t.kind != MvxResToken::End && !(t.kind == MvxResToken::Word &&
                                                   (isKind(t.text) || t.text == "END" ||
                                                    t.text == "COLUMN" || t.text == "SAMEPLACE"))) {
                // A combo box's own type replaces the default one.
                if (c.cls == "ComboBox" && (t.text == "CBS_SIMPLE" || t.text == "CBS_DROPDOWN" ||
                                            t.text == "CBS_DROPDOWNLIST"))
                    typed = true;
                // After a NOT the token rests on the style it negated, so the one advance below is
                // right in both cases.
                if (!applyStyle(t, c.style)) return false;
                m_t.next(t);
            }
            // The default cannot sit in the kind table, because the combo types are values and not
            // separate bits: CBS_DROPDOWNLIST (3) ORed with CBS_DROPDOWN (2) would still be 3.
            if (c.cls == "ComboBox" && !typed) c.style |= CBS_DROPDOWNLIST;
            if (c.kind == DlgKind::Group) {
                // Both ways out leave the token behind the group's END, where the next control of
                // this level starts.
                if (t.text == "END") {
                    m_t.next(t);
                } else if (!controls(t, c.children, true)) {
                    return false;
                } else {
                    m_t.next(t);
                }
            }
            out.push_back(std::move(c));
        }
    }

    MvxResText m_t;
    const std::string& m_text;
    std::vector<size_t>* m_breaks = nullptr;
};

// Layout metrics from the dialog font.
struct Metrics {
    // Pixel sizes shared by the whole layout. With a line height of 16 a field is 24 high and a
    // button 26.
    int line, field, button, margin, gap, indicator, labelGap;
    QFontMetrics fm;
    explicit Metrics(const QFont& f) : fm(f) {
        line = fm.height();
        field = line + 8;
        button = line + 10;
        margin = 10;
        gap = 6;
        indicator = 20;
        labelGap = 8;
    }
    // The widest line of S.
    int text(const std::string& s) const {
        // Measured without the mnemonic marks, which take no room on screen; empty text gives 0.
        int w = 0;
        for (const QString& l : QString::fromStdString(mvxStripMnemonic(s.c_str())).split('\n'))
            w = std::max(w, fm.horizontalAdvance(l));
        return w;
    }
};

bool isButton(const DlgControl& c) {
    return c.kind == DlgKind::Button;
}

// One block of a container: a row, a group or a grid.
struct Row {
    // Points into the container's own vector, so that vector must not grow or be reordered while
    // rows are in use. The order is fixed: label, field, spin for kind 0, and control, spin for
    // kind 1.
    std::vector<DlgControl*> items;
    int kind;                   // 0 label+field, 1 full-width single, 2 group, 3 grid
    DlgControl* unit = nullptr; // a label after the field ("KBytes")
};

// The label at I, when it follows a field as its unit: no field of its own
// comes after it.
DlgControl* unitAt(std::vector<DlgControl>& cs, size_t i) {
    // A label with a field right behind it is the caption of the next row. In field, label, button
    // the label is a unit; in field, label, field it is not.
    if (i >= cs.size() || cs[i].kind != DlgKind::Label) return nullptr;
    if (i + 1 < cs.size() && cs[i + 1].kind == DlgKind::Field) return nullptr;
    return &cs[i];
}

void layoutContainer(std::vector<DlgControl>& cs, const Metrics& m, int x, int y, int width,
                     int* usedHeight, int* naturalWidth, int extraGridHeight, bool measure);

// Walks the controls once and puts each into one place: a row item, a row's unit, or the button
// list. The tests go from the longest pattern to the shortest, so a field already claimed by its
// label is not seen again as a row of its own.
std::vector<Row> rowsOf(std::vector<DlgControl>& cs, std::vector<DlgControl*>& buttons) {
    std::vector<Row> rows;
    for (size_t i = 0; i < cs.size(); ++i) {
        DlgControl& c = cs[i];
        if (isButton(c)) {
            buttons.push_back(&c);
        } else if (c.kind == DlgKind::Label && i + 1 < cs.size() &&
                   cs[i + 1].kind == DlgKind::Field) {
            Row r{{&c, &cs[i + 1]}, 0};
            // With the label at 3, field at 4 and spin at 5, the increment makes i 4 and the item
            // taken is 5. The next increment moves i to 5, so the unit is looked for at 6.
            if (i + 2 < cs.size() && cs[i + 2].kind == DlgKind::Spin)
                r.items.push_back(&cs[++i + 1]);
            ++i;
            if ((r.unit = unitAt(cs, i + 1))) ++i;
            rows.push_back(r);
        } else if (c.kind == DlgKind::Field && i + 1 < cs.size() &&
                   cs[i + 1].kind == DlgKind::Spin) {
            Row r{{&c, &cs[i + 1]}, 1};
            ++i;
            if ((r.unit = unitAt(cs, i + 1))) ++i;
            rows.push_back(r);
        } else if (c.kind == DlgKind::Field && unitAt(cs, i + 1)) {
            rows.push_back(Row{{&c}, 1, &cs[++i]});
        } else if (c.kind == DlgKind::Group) {
            rows.push_back(Row{{&c}, 2});
        } else if (c.kind == DlgKind::Grid) {
            rows.push_back(Row{{&c}, 3});
        } else {
            rows.push_back(Row{{&c}, 1});
        }
    }
    return rows;
}

// A row's unit label at its right end, centred on the row's height H.
void placeUnit(Row& r, const Metrics& m, int right, int top, int h) {
    if (!r.unit) return;
    // The same width that layoutContainer reserves as unitW; change both together or the unit will
    // overlap the field.
    const int w = m.text(r.unit->text) + 4, lh = m.line + 4;
    r.unit->rect = RECT{right - w, top + (h - lh) / 2, right, top + (h - lh) / 2 + lh};
}

// Used for full-width single rows; label and field rows, groups and grids work out their own
// heights.
int heightOf(const DlgControl& c, const Metrics& m) {
    switch (c.kind) {
    case DlgKind::Label: // as many lines as its text has
        // The static type is a value within a mask, so it is compared and not tested as a bit. An
        // icon is 32 high whatever the font; two lines of text at line height 16 give 36.
        return (c.style & SS_TYPEMASK) == SS_ICON
                   ? 32
                   : int(std::count(c.text.begin(), c.text.end(), '\n') + 1) * m.line + 4;
    case DlgKind::Check:
        return m.line + 6;
    case DlgKind::Button:
        return m.button;
    default:
        return m.field;
    }
}

// Places the controls from (x, y) down and reports the height used and the width the rows would
// like. Group children get coordinates from the same origin as the group itself, not relative to
// it. Rectangles are written on every call, so the last call decides.
void layoutContainer(std::vector<DlgControl>& cs, const Metrics& m, int x, int y, int width,
                     int* usedHeight, int* naturalWidth, int extraGridHeight, bool measure) {
    std::vector<DlgControl*> buttons;
    std::vector<Row> rows = rowsOf(cs, buttons);
    int labelCol = 0;
    // One label column for all label and field rows of this container, so their fields line up; a
    // label on a line of its own does not widen it.
    for (const Row& r : rows)
        if (r.kind == 0) labelCol = std::max(labelCol, m.text(r.items[0]->text));
    int grids = 0;
    for (const Row& r : rows)
        grids += r.kind == 3;
    int natural = 0;
    int cy = y;
    // Top and bottom of the latest row, kept so that a SAMEPLACE row can go back to them.
    int rowTop = y, rowBottom = y;
    for (Row& r : rows) {
        // Only a row's first control is asked for samePlace, so the mark on a field behind its
        // label has no effect here.
        DlgControl& c = *r.items[0];
        // A row in the place of the one before: one of the two is shown.
        const bool shared = c.samePlace && &r != &rows.front();
        // A shared row returns to the top of the one before; others get a gap, except the first in
        // the container.
        if (shared)
            cy = rowTop;
        else if (cy != y)
            cy += m.gap;
        rowTop = cy;
        switch (r.kind) {
        case 0: {
            const int unitW = r.unit ? m.text(r.unit->text) + 4 : 0;
            const int unitRoom = r.unit ? unitW + m.labelGap : 0;
            // With width 240, a label column of 60 and no unit this leaves 172. A spin takes its
            // 18 out of that, at the field's right edge.
            int fieldW = width - labelCol - m.labelGap - unitRoom;
            int spinW = r.items.size() > 2 ? 18 : 0;
            // Does not depend on the width passed in, so a trial pass is enough to learn it: here
            // 60 + 8 + 160 = 228.
            natural = std::max(natural, labelCol + m.labelGap + 160 + spinW + unitRoom);
            int h = m.field;
            c.rect = RECT{x, cy + (h - (m.line + 4)) / 2, x + labelCol,
                          cy + (h - (m.line + 4)) / 2 + m.line + 4};
            int fx = x + labelCol + m.labelGap;
            r.items[1]->rect = RECT{fx, cy, fx + fieldW - spinW, cy + h};
            if (spinW) r.items[2]->rect = RECT{fx + fieldW - spinW, cy, fx + fieldW, cy + h};
            placeUnit(r, m, x + width, cy, h);
            cy += h;
            break;
        }
        case 1: {
            int h = heightOf(c, m);
            const int unitW = r.unit ? m.text(r.unit->text) + 4 : 0;
            const int unitRoom = r.unit ? unitW + m.labelGap : 0;
            // A check box needs its text plus the box; anything else asks for at least 160.
            int w = c.kind == DlgKind::Check ? m.text(c.text) + m.indicator + 8
                                             : std::max(160, m.text(c.text) + 8);
            natural = std::max(natural, w + unitRoom);
            int spinW = r.items.size() > 1 ? 18 : 0;
            c.rect = RECT{x, cy, x + width - spinW - unitRoom, cy + h};
            if (spinW)
                r.items[1]->rect =
                    RECT{x + width - spinW - unitRoom, cy, x + width - unitRoom, cy + h};
            placeUnit(r, m, x + width, cy, h);
            cy += h;
            break;
        }
        case 2: {
            int top = cy + m.line + 2;
            int inner = 0, innerNat = 0;
            // The children start below the title line and are inset by a margin on both sides.
            // They get no extra height, so grids inside a group keep their basic size.
            layoutContainer(c.children, m, x + m.margin, top, width - 2 * m.margin, &inner,
                            &innerNat, 0, measure);
            // The margins taken off the children's width are added back, so a child width of 228
            // asks for 248.
            natural = std::max(natural, std::max(innerNat, m.text(c.text) + 16) + 2 * m.margin);
            c.rect = RECT{x, cy, x + width, top + inner + m.margin};
            cy = c.rect.bottom;
            break;
        }
        default: {
            // Eight text lines, plus an equal share of the spare height. The division drops the
            // remainder: 100 over three grids gives 33 each.
            int h = 8 * m.line + (grids ? extraGridHeight / grids : 0);
            natural = std::max(natural, 160);
            c.rect = RECT{x, cy, x + width, cy + h};
            cy += h;
        }
        }
        // The taller of the rows in one place sets where the next begins. If the first ran from
        // 100 to 200 and the second ends at 140, the position goes on from 200.
        if (shared) cy = std::max(cy, rowBottom);
        rowBottom = cy;
    }
    // Buttons go below all the rows wherever the template lists them, in template order and
    // aligned right.
    if (!buttons.empty()) {
        if (cy != y) cy += m.margin;
        int total = 0;
        std::vector<int> widths;
        for (DlgControl* b : buttons) {
            widths.push_back(std::max(75, m.text(b->text) + 20));
            total += widths.back();
        }
        total += m.gap * static_cast<int>(buttons.size() - 1);
        natural = std::max(natural, total);
        // Two buttons of 75 and a gap of 6 make 156; in a width of 240 from x 10 the first starts
        // at 94 and the second ends at 250.
        int bx = x + width - total;
        for (size_t i = 0; i < buttons.size(); ++i) {
            buttons[i]->rect = RECT{bx, cy, bx + widths[i], cy + m.button};
            bx += widths[i] + m.gap;
        }
        cy += m.button;
    }
    *usedHeight = cy - y;
    *naturalWidth = natural;
}

} // namespace

// Pass a fresh template: controls and extended styles are added to what is already there. The
// error pointer may be null, and is written only on failure.
bool mvxParseDialog(const std::string& text, const char* name, DlgTemplate& out,
                    std::string* error) {
    Parser p(text, name);
    if (p.parse(out)) return true;
    if (error) *error = p.error;
    return false;
}

QFont mvxDialogFont(const DlgTemplate& d) {
    QFont f = QApplication::font();
    // These two faces stand for the system default, so the application font is kept for them.
    if (!d.fontFace.empty() && d.fontFace != "MS Sans Serif" && d.fontFace != "Helv")
        f.setFamily(QString::fromStdString(d.fontFace));
    // One point is added to the size asked for, so 8 becomes 9; without a FONT line the
    // application's size stays.
    if (d.fontPoints > 0) f.setPointSize(d.fontPoints + 1);
    return f;
}

namespace {

// Columns side by side, each as wide as its rows need, and the top-level
// push buttons in one row below them all.
void layoutColumns(DlgTemplate& d, const Metrics& m) {
    std::vector<std::vector<DlgControl>> cols(1);
    std::vector<DlgControl> buttons;
    // Remembers where each control went, so that the template order can be restored at the end.
    std::vector<std::pair<int, size_t>> where; // column (-1 buttons), index
    size_t next = 0;
    for (size_t i = 0; i < d.controls.size(); ++i) {
        // Several hints may share one index. With hints 2 and 2 the second finds the new column
        // still empty and opens no other.
        while (next < d.columnBreaks.size() && d.columnBreaks[next] == i) {
            if (!cols.back().empty()) cols.emplace_back();
            ++next;
        }
        DlgControl& c = d.controls[i];
        if (isButton(c)) {
            where.emplace_back(-1, buttons.size());
            buttons.push_back(std::move(c));
        } else {
            where.emplace_back(int(cols.size() - 1), cols.back().size());
            cols.back().push_back(std::move(c));
        }
    }
    int x = m.margin, tallest = 0, h = 0, natural = 0;
    for (auto& col : cols) {
        // The trial pass yields the width the column needs; the pass after it sets the final
        // rectangles.
        layoutContainer(col, m, x, m.margin, 240, &h, &natural, 0, true);
        const int w = std::max(natural, 240);
        layoutContainer(col, m, x, m.margin, w, &h, &natural, 0, false);
        tallest = std::max(tallest, h);
        x += w + m.margin;
    }
    // x has moved one margin past the last column. Two columns of 240 leave it at 510, so the
    // width is 490: both columns and the margin between them.
    const int width = x - 2 * m.margin;
    int bh = 0;
    if (!buttons.empty())
        layoutContainer(buttons, m, m.margin, m.margin + tallest + m.margin, width, &bh, &natural,
                        0, false);
    std::vector<DlgControl> out;
    // Back in template order, which also keeps the indexes in columnBreaks true.
    for (const auto& [col, idx] : where)
        out.push_back(std::move(col < 0 ? buttons[idx] : cols[size_t(col)][idx]));
    d.controls = std::move(out);
    d.clientWidth = width + 2 * m.margin;
    // With the tallest column at 200 and buttons of 26 this is 10 + 200 + 10 + 26 + 10 = 256.
    d.clientHeight = m.margin + tallest + (bh ? m.margin + bh : 0) + m.margin;
}

} // namespace

// Runs after parsing and needs the QApplication to exist, since it measures text with real fonts.
void mvxLayoutDialog(DlgTemplate& d) {
    Metrics m(mvxDialogFont(d));
    if (!d.columnBreaks.empty()) {
        layoutColumns(d, m);
        return;
    }
    int h = 0, natural = 0;
    // First with a trial width, then at the width the rows need.
    layoutContainer(d.controls, m, m.margin, m.margin, 240, &h, &natural, 0, true);
    // The widest of what the rows need, 240, and the SIZE width less its margins.
    int width = std::max({natural, 240, d.width - 2 * m.margin});
    layoutContainer(d.controls, m, m.margin, m.margin, width, &h, &natural, 0, false);
    // With a SIZE height of 300 and rows of 200 the spare is 300 - 20 - 200 = 80, which the third
    // pass shares among the top-level grids.
    int extra = std::max(0, d.height - 2 * m.margin - h);
    if (extra)
        layoutContainer(d.controls, m, m.margin, m.margin, width, &h, &natural, extra, false);
    d.clientWidth = width + 2 * m.margin;
    // Without a grid to take up the spare height, the client area still gets the SIZE height and
    // the rest stays empty at the bottom.
    d.clientHeight = std::max(h + 2 * m.margin, d.height);
}
