// The memory windows' pending edits.
#include "mm_edit.h"

#include "mm_access.h"
#include "mm_cells.h"

#include <mvxcore.h>

#include <cstring>

namespace {

// Holds typed but unwritten memory bytes as 16-byte rows and writes them to the target on request.
// The character checks only judge input and leave the list alone. The two edit calls find or
// create a row, store bytes and set mask bits, and the write pass turns those bits into whole
// access units. The list and the hook are function-local statics reached through accessors, so
// every caller shares them. Changes are announced through the hook, with a row number or -1 for
// all rows.
std::vector<MmEditRow>& list() {
    static std::vector<MmEditRow> l;
    return l;
}

std::function<void(int64_t)>& hook() {
    static std::function<void(int64_t)> h;
    return h;
}

void changed(int64_t row) {
    if (hook()) hook()(row);
}

// The pointer stays good only until the list gains or loses an element, so use it before the next
// insert or erase.
MmEditRow* find(uint32_t row) {
    for (MmEditRow& e : list())
        if (e.row == row) return &e;
    return nullptr;
}

bool allowed(char c, uint16_t format) {
    switch (format & MMF_RADIX) {
    case MMF_BIN: return c == '0' || c == '1';
    case MMF_OCT: return c >= '0' && c <= '7';
    case MMF_DEC: return c >= '0' && c <= '9';
    default: return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }
}

} // namespace

const std::vector<MmEditRow>& mmEditList() {
    return list();
}

const MmEditRow* mmFindEdit(uint32_t row) {
    return find(row);
}

bool mmEditsPending() {
    return !list().empty();
}

void mmClearEdits() {
    const bool had = !list().empty();
    list().clear();
    if (had) changed(-1);
}

void mmSetEditsChangedHook(std::function<void(int64_t)> h) {
    hook() = std::move(h);
}

int mmDataCharCheck(const std::string& text, int caret, char& ch, uint16_t format) {
    const int n = int(text.size());
    if (caret < 0 || caret >= n) return MM_REJECT;
    // Folded before the test because allowed() accepts hex letters in upper case only.
    if (ch >= 'a' && ch <= 'f' && (format & MMF_RADIX) == MMF_HEX) ch = char(ch - 'a' + 'A');
    if (!allowed(ch, format) || text[size_t(caret)] == ' ') return MM_REJECT;
    if (caret == n - 1) return 18;
    if (text[size_t(caret) + 1] == ' ')
        return caret + 2 < n && text[size_t(caret) + 2] == ' ' ? 19 : 17;
    return 16;
}

int mmAsciiCharCheck(int textLength, int caret, char ch) {
    if (ch == 8 || ch == 9) return MM_REJECT;
    if (caret < 0 || caret >= textLength) return MM_REJECT;
    return caret == textLength - 1 ? 18 : 16;
}

bool mmEditTypedData(uint32_t row, const std::string& text, int caret, uint16_t format) {
    const bool first = list().empty();
    MmEditRow* e = find(row);
    if (!e) {
        list().push_back(MmEditRow{});
        e = &list().back();
        e->row = row;
    }
    mmParseRowText(text.c_str(), format, e->bytes);
    // Row 0 makes the result an offset within the row, which can index the mask. The whole unit is
    // marked although a single digit was typed.
    const uint32_t off = mmCellAddress(false, 0, caret, format);
    const int ub = mmUnitBytes(format);
    for (int k = 0; k < ub && off + uint32_t(k) < 16; ++k)
        e->mask |= 1u << (off + uint32_t(k));
    changed(row);
    return first;
}

bool mmEditTypedAscii(uint32_t row, int column, uint8_t ch) {
    const bool first = list().empty();
    MmEditRow* e = find(row);
    if (!e) {
        MmEditRow n;
        n.row = row;
        mmReadBytes(row * 16, n.bytes, 16);
        list().push_back(n);
        e = &list().back();
    }
    // A negative column counts as 0 and larger ones wrap, so 17 becomes 1 and the index stays
    // within the 16 bytes.
    const int c = column < 0 ? 0 : column % 16;
    e->bytes[c] = ch;
    e->mask |= 1u << c;
    changed(row);
    return first;
}

int mmAccessSize(uint32_t address) {
    MapEntry m{};
    // The walk ends at the first entry the map call refuses, and the first entry holding the
    // address wins.
    for (uint16_t n = 1; n < 0x400 && CfgGetMap(n, &m) == 0; ++n) {
        if (address >= m.first && address <= m.last)
            return m.accSize == 2 || m.accSize == 4 ? m.accSize : 1;
    }
    return 1;
}

ErrCode mmWritePending(uint32_t* written) {
    uint32_t count = 0;
    ErrCode rc = 0;
    std::vector<MmEditRow>& l = list();
    size_t i = 0;
    while (i < l.size()) {
        MmEditRow& e = l[i];
        uint8_t cur[16] = {};
        const uint32_t base = e.row * 16;
        const ErrCode rd = mmReadBytes(base, cur, 16);
        const int size = mmAccessSize(base);
        for (int u = 0; u < 16 && !rc; u += size) {
            // With size 2 and u = 4 this is 3 << 4 = 0x30, the mask bits of bytes 4 and 5.
            const uint32_t bits = ((1u << size) - 1) << u;
            if (!(e.mask & bits)) continue;
            uint8_t unit[4];
            for (int k = 0; k < size; ++k)
                unit[k] = (e.mask >> (u + k)) & 1 ? e.bytes[u + k] : cur[u + k];
            // A partly typed unit needs the target's other bytes.
            if (rd && (e.mask & bits) != bits) {
                rc = rd;
                break;
            }
            // The target already holds these values, so the unit is settled without a write and is
            // not counted.
            if (!rd && std::memcmp(unit, cur + u, size_t(size)) == 0) {
                e.mask &= ~bits;
                continue;
            }
            rc = mmWriteBytesAt(base + uint32_t(u), unit, uint32_t(size));
            if (rc) break;
            e.mask &= ~bits;
            count += uint32_t(size);
        }
        if (rc) break;
        // The index is not advanced because the erase moves the next row into this slot. An error
        // leaves the loop earlier, with only the unsettled units still marked.
        l.erase(l.begin() + long(i));
    }
    if (written) *written = count;
    changed(-1);
    return rc;
}
