// Text search over a grid's rows, one step a message.
#include "vcgrid.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The rows the buffer holds; one search at a time in the process.
std::string g_text;
int32_t g_first = VC_FROMEND, g_last = VC_FROMEND;
int g_split = 0; // where the second row starts in the joined text

void forget() {
    g_text.clear();
    g_first = g_last = VC_FROMEND;
    g_split = 0;
}

std::string rowText(HWND grid, VcData* d, int32_t row) {
    char buf[VC_MAXCHARS + 1];
    VcRowRequest req{};
    vcCallLine(grid, d, req, row, buf, VC_ROWTEXT);
    return buf;
}

// Rows R0..R1 joined by one blank; a row outside the grid is its neighbour
// made of tabs, so that nothing matches there.
void fill(HWND grid, VcData* d, int32_t r0, int32_t r1) {
    if (g_first == r0 && g_last == r1) return;
    const int32_t first = d->s.firstRow, last = d->s.firstRow + d->s.rowCount - 1;
    g_text.clear();
    g_split = 0;
    for (int32_t r = r0; r <= r1; ++r) {
        std::string t;
        if (r < first || r > last) {
            t = rowText(grid, d, r < first ? first : last);
            std::fill(t.begin(), t.end(), '\t');
        } else {
            t = rowText(grid, d, r);
        }
        if (r > r0) {
            g_text += ' ';
            g_split = static_cast<int>(g_text.size());
        }
        g_text += t;
    }
    g_first = r0;
    g_last = r1;
}

// The length of PAT matched at T[I], or -1; with BLANKS a blank of the
// pattern takes a run of blanks of the text.
int matchAt(const std::string& t, size_t i, const std::string& pat, bool blanks) {
    size_t ti = i;
    for (size_t pi = 0; pi < pat.size(); ++pi) {
        if (ti >= t.size()) return -1;
        if (blanks && pat[pi] == ' ') {
            if (t[ti] != ' ') return -1;
            while (ti < t.size() && t[ti] == ' ') ++ti;
            continue;
        }
        if (t[ti] != pat[pi]) return -1;
        ++ti;
    }
    return static_cast<int>(ti - i);
}

// Runs of blanks made one.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

void step(HWND grid, VcData* d, VcSearch* s) {
    const int32_t first = d->s.firstRow, last = d->s.firstRow + d->s.rowCount - 1;
    const int32_t n = s->rowsPerStep == 2 ? 2 : 1;
    const bool fwd = s->forward != 0;
    if (fwd && s->row == first - 1) {
        s->row = first;
        s->column = 0;
    } else if (!fwd && s->row == last + 1) {
        s->row = last;
        s->column = VC_FROMEND;
    }
    const int32_t r0 = fwd ? s->row : s->row - n + 1, r1 = fwd ? s->row + n - 1 : s->row;
    if (d->s.rowCount <= 0 || r1 < first || r0 > last || !s->pattern) {
        s->stepResult = VCR_FINISHED;
        return;
    }
    fill(grid, d, r0, r1);
    std::string t = g_text, pat = s->pattern;
    if (!s->matchCase) {
        for (char& c : t) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        for (char& c : pat) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    const bool blanks = s->blanks != 0;
    if (blanks) pat = squeeze(pat);
    const int len = static_cast<int>(t.size());
    // The start: a column of the step's first row forwards, of its last backwards.
    const int split = n == 2 ? g_split : 0;
    int start;
    if (fwd) {
        start = std::clamp(s->column, 0, len);
    } else {
        std::reverse(t.begin(), t.end());
        std::reverse(pat.begin(), pat.end());
        start = s->column == VC_FROMEND ? 0 : std::clamp(len - s->column - split, 0, len);
    }
    int at = -1, matched = 0;
    if (!pat.empty()) {
        for (int i = start; i + 1 <= len && at == -1; ++i) {
            const int m = matchAt(t, static_cast<size_t>(i), pat, blanks);
            if (m > 0) {
                at = i;
                matched = m;
            }
        }
    }
    if (at == -1) {
        const int64_t next = fwd ? int64_t(s->row) + 1 : int64_t(s->row) - 1;
        const bool limit = fwd ? s->upperLimit != 0 && next >= int64_t(s->upperLimit)
                               : s->lowerLimit != 0 && next <= int64_t(s->lowerLimit);
        s->row = static_cast<int32_t>(next);
        s->column = fwd ? 0 : VC_FROMEND;
        s->stepResult = limit ? VCR_FINISHED : VCR_NEXTROW;
        return;
    }
    const int off = fwd ? at : len - at - matched; // in the joined text
    auto place = [&](int o, int32_t* row, int32_t* col) {
        const bool second = n == 2 && o >= split;
        *row = r0 + (second ? 1 : 0);
        *col = second ? o - split : o;
    };
    place(off, &s->foundFirstRow, &s->foundFirstCol);
    place(off + matched, &s->foundLastRow, &s->foundLastCol);
    s->row = s->foundFirstRow;
    s->column = s->foundFirstCol + (fwd ? 1 : matched - 1);
    if (n == 2 && s->row == r0 && s->column >= split) {
        s->row += 1;
        s->column -= split;
    }
    s->stepResult = VCR_FOUND;
}

} // namespace

void vcSearch(HWND grid, VcData* d, VcSearch* s) {
    if (!s) return;
    switch (s->phase) {
    case VCSP_BEGIN: forget(); break;
    case VCSP_STEP: step(grid, d, s); break;
    default: forget(); break;
    }
}
