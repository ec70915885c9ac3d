// The memory window's display cache and row texts.
#include "mm_cache.h"

#include "mm_access.h"
#include "mm_cells.h"

#include "session/rrm.h"
#include "util/values.h"

#include <bnk_rules.h>
#include <mvxcore.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The map attributes of rows FIRST..LAST in one call, else row by row (a
// row whose call fails has no memory); addresses above the highest none.
void readAttrs(MmRowCache& c, uint32_t first, uint32_t last, uint32_t max) {
    // c.first must already be the first row of the new range here, because the slot is found
    // relative to it.
    uint8_t* attr = &c.attr[size_t(first - c.first) * 16];
    const size_t n = size_t(last - first + 1) * 16;
    std::memset(attr, 0, n);
    const uint32_t base = first * 16;
    if (base > max) return;
    // The last row can reach past the highest address, so the call ends at MAX; the bytes beyond
    // keep the 0 set above and count as unmapped.
    const uint32_t end = std::min(last * 16 + 15, max);
    ++c.kernelCalls;
    if (MemGetMapInfo(base, end, attr) == 0) return;
    // Whatever the failed call left in the buffer is cleared before the rows are asked for one at
    // a time.
    std::memset(attr, 0, n);
    for (uint32_t row = first; row <= last && row * 16 <= max; ++row) {
        uint8_t* a = attr + size_t(row - first) * 16;
        ++c.kernelCalls;
        if (MemGetMapInfo(row * 16, std::min(row * 16 + 15, max), a) != 0) std::memset(a, 0, 16);
    }
}

// Rows FIRST..LAST: attributes, monitor flags, then one read for each run
// of bytes with equal attribute and monitor flag.
void readRows(MmRowCache& c, uint32_t first, uint32_t last) {
    const uint32_t max = bnkGetMaxAddrB();
    readAttrs(c, first, last, max);
    const size_t at0 = size_t(first - c.first) * 16;
    const size_t n = size_t(last - first + 1) * 16;
    const uint32_t base = first * 16;
    uint8_t* attr = &c.attr[at0];
    uint8_t* rrm = &c.rrm[at0];
    // Attributes are settled before the runs are formed, so a byte beyond its bank's end becomes 0
    // here and splits the run instead of being read with its neighbours.
    for (size_t i = 0; i < n; ++i) {
        attr[i] = mmEffectiveAttr(attr[i], base + uint32_t(i));
        rrm[i] = uint8_t(rrmIsValueInArea(CNumValue(base + uint32_t(i))) ? 1 : 0);
    }
    // The vectors are reused and can still hold other rows' bytes; once cleared, a byte that is
    // not read has value 0 and no access mark.
    std::memset(&c.value[at0], 0, n);
    std::memset(&c.access[at0], 0, n);
    size_t i = 0;
    while (i < n) {
        size_t j = i + 1;
        // With equal monitor flags, 32 bytes of which the first 20 have attribute 1 and the rest 0
        // give the runs 0..19 and 20..31, and only the first is read.
        while (j < n && attr[j] == attr[i] && rrm[j] == rrm[i])
            ++j;
        if (mmAttrReadable(attr[i])) {
            ++c.kernelCalls;
            if (rrm[i])
                mmReadBytesRrm(base + uint32_t(i), &c.value[at0 + i], &c.access[at0 + i],
                               uint32_t(j - i));
            else
                mmReadBytes(base + uint32_t(i), &c.value[at0 + i], uint32_t(j - i));
        }
        i = j;
    }
    c.rowsRead += last - first + 1;
}

// Grows the four parallel vectors to 16 bytes a row and never shrinks them, so the old rows are
// still there for shift to move. The size is therefore no measure of how many rows are cached.
void resize(MmRowCache& c, uint32_t rows) {
    const size_t n = size_t(rows) * 16;
    for (auto* v : {&c.attr, &c.value, &c.rrm, &c.access})
        if (v->size() < n) v->resize(n);
}

// Moves the cached rows FROM.. to start at row TO of a cache now starting
// at NEWFIRST.
void shift(MmRowCache& c, uint32_t newFirst, uint32_t keepFirst, uint32_t keepLast) {
    // Source offsets count from the old c.first, so the caller changes c.first only after this
    // call. Both ranges lie in the same vector and may overlap, hence memmove.
    const size_t src = size_t(keepFirst - c.first) * 16;
    const size_t dst = size_t(keepFirst - newFirst) * 16;
    const size_t n = size_t(keepLast - keepFirst + 1) * 16;
    for (auto* v : {&c.attr, &c.value, &c.rrm, &c.access})
        std::memmove(v->data() + dst, v->data() + src, n);
}

// Adds a run for each byte with attribute 0. In units of several bytes one such byte marks the
// whole cell, and two of them add the same run twice. In Nibble format the run spans both digits'
// cells and the blank between them.
void redRuns(MmRowText& t, const uint8_t* attr, uint16_t format, const MmRowContext& ctx,
             uint32_t row) {
    const bool ascii = (format & MMF_ASCII) != 0;
    const MmUnitDigits g = mmUnitDigits(format);
    const bool nibble = (format & MMF_UNIT) == MMF_NIBBLE;
    for (int i = 0; i < 16; ++i) {
        if (attr[i]) continue;
        int start = i, len = 1;
        if (!ascii) {
            int last = 0;
            mmCellColumns(row * 16 + uint32_t(i), format, start, last);
            len = nibble ? 2 * g.width + 1 : g.width;
        }
        t.runs.push_back({start, len, MM_RED, ctx.snapshot ? MM_GREY : ctx.background});
    }
}

} // namespace

// Only attribute 1 depends on the bank's end; other values pass through unchanged.
uint8_t mmEffectiveAttr(uint8_t attr, uint32_t address) {
    if (attr == 1 && bnkIsBeyondBankEnd(address)) return 0;
    return attr;
}

// Attributes 0 and 7 and those with bit 0x40 set are not read and show as "?".
bool mmAttrReadable(uint8_t attr) {
    return attr != 0 && attr != 7 && !(attr & 0x40);
}

// Cached rows are not read again, so after target memory changes the cache must be invalidated
// first to show new values. A reversed range is taken as the single row FIRST.
void mmCacheUpdate(MmRowCache& c, uint32_t first, uint32_t last) {
    if (last < first) last = first;
    // A hit leaves the cached range as it is, possibly wider than asked, so users index from
    // c.first and not from FIRST.
    if (c.valid && first >= c.first && last <= c.last) return;
    if (c.valid && first >= c.first && first <= c.last && last > c.last) {
        // Scrolled down: keep the overlap, read the new rows at the end.
        resize(c, last - first + 1);
        shift(c, first, first, c.last);
        // Saved because c.last is overwritten before the read. With rows 10..29 cached and 15..34
        // asked for, 15..29 move to the front and only 30..34 are read.
        const uint32_t oldLast = c.last;
        c.first = first;
        c.last = last;
        readRows(c, oldLast + 1, last);
        return;
    }
    if (c.valid && first < c.first && last >= c.first && last <= c.last) {
        // Scrolled up: the overlap moves back, the new rows at the front.
        resize(c, c.last - first + 1);
        // With rows 10..29 cached and 5..24 asked for, 10..24 move back by five rows, 25..29 are
        // dropped and 5..9 are read.
        const uint32_t oldFirst = c.first;
        shift(c, first, oldFirst, last);
        c.first = first;
        c.last = last;
        readRows(c, first, oldFirst - 1);
        return;
    }
    // Reached with an invalid cache, with no overlap, or when the request extends past the cached
    // rows at both ends: the whole range is read.
    resize(c, last - first + 1);
    c.first = first;
    c.last = last;
    c.valid = true;
    readRows(c, first, last);
}

MmRowText mmCachedRowText(const MmRowCache& c, uint32_t row, uint16_t format,
                          const MmRowContext& ctx) {
    MmRowText t;
    // A row that is not cached gives an empty text without runs.
    if (!c.valid || row < c.first || row > c.last) return t;
    const size_t at = size_t(row - c.first) * 16;
    const uint8_t* attr = &c.attr[at];
    const uint8_t* val = &c.value[at];
    const bool ascii = (format & MMF_ASCII) != 0;
    const uint16_t f = uint16_t(format | MMF_ZERO);
    const int ub = ascii ? 1 : mmUnitBytes(format);
    const int perByte = (format & MMF_UNIT) == MMF_NIBBLE && !ascii ? 2 : 1;
    redRuns(t, attr, format, ctx, row);
    const bool uniform = std::all_of(attr, attr + 16, [&](uint8_t a) { return a == attr[0]; });
    // A row of one attribute is formatted in one call; a mixed row goes unit by unit, so that
    // readable and unreadable cells can stand side by side.
    const int piece = uniform ? 16 : ub;
    const uint8_t zero[16] = {};
    for (int i = 0; i < 16; i += piece) {
        // The attributes of a unit are ORed: a Word of one byte with 0 and one with 1 counts as
        // readable and shows the unmapped byte as the 0 that readRows stored.
        uint8_t ored = 0;
        for (int k = 0; k < piece; ++k)
            ored |= attr[i + k];
        std::string s;
        if (mmAttrReadable(ored)) {
            // The unit index places the group blanks: the Word at byte 6 is unit 3, the Nibble
            // pair at byte 6 starts at unit 12.
            s = mmFormatCells(val + i, piece, f, i / ub * perByte, ctx.japanese);
            if (ctx.running && !rrmIsAddrMonitored(row * 16 + uint32_t(i)))
                for (char& ch : s)
                    if (std::isxdigit(uint8_t(ch)) || ch == '+' || ch == '-') ch = '*';
        } else if (ascii) {
            s.assign(size_t(piece), '?');
        } else {
            s = mmFormatCells(zero, piece, f, i / ub * perByte);
            std::replace(s.begin(), s.end(), '0', '?');
        }
        // mmFormatCells drops its final blank, so the separator between pieces is put back here.
        if (i && !ascii) t.text += ' ';
        t.text += s;
    }
    // Access marks of the emulator's RAM monitor.
    if (ctx.emulator && !ascii && (format & MMF_UNIT) == MMF_BYTE && c.rrm[at]) {
        // Columns of one cell with its blank: 2 digits in hex, 8 in binary, 3 in decimal and
        // octal, plus one.
        const int cw = (format & MMF_RADIX) == MMF_HEX ? 3 : (format & MMF_RADIX) == MMF_BIN ? 9 : 4;
        std::vector<MmRun> marks;
        for (int i = 0; i < 16; ++i) {
            const uint8_t a = c.access[at + size_t(i)] & 3;
            if (!a) continue;
            const uint32_t back = a == 3 ? MM_MARK_BOTH : a == 2 ? MM_MARK_READ : MM_MARK_WRITE;
            // i / 4 adds the group blanks passed so far: hex byte 5 starts at 3 * 5 + 1 = column
            // 16 and is 2 long.
            marks.push_back({cw * i + i / 4, cw - 1, MM_WHITE, back});
        }
        // Marks replace the unmapped runs of the row; without marks those runs stay.
        if (!marks.empty()) t.runs = std::move(marks);
    }
    return t;
}

MmRowText mmPendingRowText(const uint8_t* bytes, uint32_t mask, uint16_t format,
                           const MmRowContext& ctx) {
    MmRowText t;
    const bool ascii = (format & MMF_ASCII) != 0;
    t.text = mmFormatCells(bytes, 16, uint16_t(format | MMF_ZERO), 0, ctx.japanese);
    const MmUnitDigits g = mmUnitDigits(format);
    const bool nibble = (format & MMF_UNIT) == MMF_NIBBLE;
    for (int i = 0; i < 16; ++i) {
        if (!((mask >> i) & 1)) continue;
        int start = i, last = 0, len = 1;
        if (!ascii) {
            // The offset alone is enough as an address, since mmCellColumns uses only its low four
            // bits.
            mmCellColumns(uint32_t(i), format, start, last);
            len = nibble ? 2 * g.width + 1 : g.width;
        }
        t.runs.push_back({start, len, MM_RED, ctx.background});
    }
    return t;
}

// The caller owns the returned object. Rows are clamped to the highest address and LAST to at
// least the first row, so there is at least one row.
MmSnapshot* mmTakeSnapshot(uint32_t first, uint32_t last, bool running) {
    auto* s = new MmSnapshot;
    const uint32_t max = bnkGetMaxAddrB();
    s->first = std::min(first, max / 16);
    s->last = std::min(std::max(last, s->first), max / 16);
    s->digits = bnkAddrDigitsB();
    s->running = running;
    const size_t n = size_t(s->last - s->first + 1) * 16;
    s->value.assign(n, 0);
    s->attr.assign(n, 0);
    const uint32_t base = s->first * 16, end = std::min(s->last * 16 + 15, max);
    // A nonzero code from one piece discards the values of the whole snapshot. A failed map call
    // leaves attributes of 0, which mmSnapshotText shows as "?".
    if (mmReadBytes(base, s->value.data(), end - base + 1) != 0) std::fill(s->value.begin(), s->value.end(), 0);
    if (MemGetMapInfo(base, end, s->attr.data()) != 0) std::fill(s->attr.begin(), s->attr.end(), 0);
    return s;
}

MmRowText mmSnapshotText(const MmSnapshot& s, uint32_t row, uint16_t format, bool japanese) {
    MmRowText t;
    if (row < s.first || row > s.last) return t;
    const size_t at = size_t(row - s.first) * 16;
    const bool ascii = (format & MMF_ASCII) != 0;
    const uint16_t f = uint16_t(format | MMF_ZERO);
    const int ub = ascii ? 1 : mmUnitBytes(format);
    const int perByte = (format & MMF_UNIT) == MMF_NIBBLE && !ascii ? 2 : 1;
    for (int i = 0; i < 16; i += ub) {
        std::string u = mmFormatCells(&s.value[at + size_t(i)], ub, f, i / ub * perByte, japanese);
        bool bad = false, star = false;
        for (int k = 0; k < ub; ++k) {
            uint8_t a = s.attr[at + size_t(i + k)];
            if (a & 0x40) a = 7;
            a = mmEffectiveAttr(a, row * 16 + uint32_t(i + k));
            // One unreadable byte spoils its whole unit here, unlike in mmCachedRowText, where the
            // attributes are ORed.
            if (a == 0 || a == 7) bad = true;
            else if (s.running && !(a & 0x20)) star = true;
        }
        // A katakana character takes three bytes of UTF-8; cutting the text to one character first
        // gives one "?" instead of three.
        if (bad && ascii) u.assign(1, '?');
        for (char& ch : u)
            if (bad && ch != ' ') ch = '?';
            else if (!bad && star && (std::isxdigit(uint8_t(ch)) || ch == '+' || ch == '-')) ch = '*';
        t.red = t.red || bad;
        if (i && !ascii) t.text += ' ';
        t.text += u;
    }
    return t;
}
