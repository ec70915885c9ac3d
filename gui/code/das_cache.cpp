// The disassembly line cache.
#include "das_cache.h"

#include "das_asm.h"
#include "mm_access.h"

#include "session/kif.h"

#include <bnk_rules.h>
#include <dbgopt.h>
#include <mvxcore.h>
#include <mvxdasm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Holds a stretch of target memory as decoded lines, one an instruction, and moves it as other
// addresses are asked for. Cover chooses between a fresh Load and an extension at either end;
// these read the bytes, decode them and then let applyRwInfo correct the line states. ReplaceRange
// splices in lines decoded from bytes it is given, and FormatLine builds a row's text on first use
// and keeps it in the line. The closing flag is shared by all caches and cuts decoding short,
// after which extensions and replacements throw away what they decoded.
int g_closing = 0;

// The three nonzero codes let decoding go on; they are also the ones for which applyRwInfo looks
// up each byte's state.
bool counts(ErrCode rc) {
    return rc == 0 || rc == 0x3000 || rc == 0x3005 || rc == 0x3006;
}

} // namespace

void dasSetClosing(int flag) {
    g_closing = flag ? 1 : 0;
}

int dasIsClosing() {
    return g_closing;
}

uint32_t CDaLineCache::LastByte() const {
    if (m_lines.empty()) return 0;
    const daLine& l = m_lines.back();
    // Added in 64 bits and clamped: a 4-byte line at 0xFFFFFFFE ends at 0xFFFFFFFF instead of
    // wrapping to 1.
    return std::min<uint64_t>(uint64_t(l.address) + l.length - 1, 0xFFFFFFFFu);
}

ErrCode CDaLineCache::read(uint32_t first, uint32_t last, uint8_t* buffer, size_t size) const {
    // Clearing the whole buffer first makes bytes above the highest address, which are not read,
    // decode as zeros.
    memset(buffer, 0, size);
    const uint32_t top = bnkGetMaxAddr();
    if (first > top) return 0;
    return mmReadMem(first, std::min(last, top), 0, buffer);
}

// FROM..TO (TO itself at the highest address), at most 1024 lines; BUFFER
// holds the bytes from FROM with 5 to spare.
void CDaLineCache::decode(uint32_t from, uint32_t to, const uint8_t* buffer, uint8_t state,
                          std::deque<daLine>* out) const {
    const bool top = to >= bnkGetMaxAddr();
    uint32_t a = from;
    for (int n = 0; n < int(DAS_WINDOW); ++n) {
        const uint8_t* at = buffer + (a - from);
        daLine line{a, state, 0, {}, std::string()};
        // Five bytes are copied whatever the instruction's length, which is why the buffer needs
        // bytes to spare behind the last address.
        memcpy(line.code, at, 5);
        const int len = dasInstrLength(a, line.code);
        line.length = uint8_t(len);
        out->push_back(std::move(line));
        // Tested after the push, so even while closing one line comes out.
        if (g_closing) break;
        // TO is exclusive below the top of memory and inclusive at it. With TO = 0x400 a 2-byte
        // line at 0x3FE is the last; with TO = top = 0xFFFF a 1-byte line at 0xFFFE is followed by
        // one at 0xFFFF.
        if (top ? uint64_t(a) + uint32_t(len) > to : uint64_t(a) + uint32_t(len) >= to) break;
        a += uint32_t(len);
    }
}

void CDaLineCache::applyRwInfo(uint32_t from, uint32_t to, ErrCode readRc,
                               std::deque<daLine>* lines) const {
    if (g_closing || (readRc != 0x3000 && readRc != 0x3005 && readRc != 0x3006)) return;
    std::vector<uint8_t> info(size_t(to - from) + 1, 0);
    if (MemGetRwInfo(from, to, info.data()) == 0x3005) return;
    // The state of a line's first byte decides for the whole line.
    for (daLine& l : *lines)
        if (l.address >= from && l.address <= to) l.state = info[l.address - from];
}

ErrCode CDaLineCache::Load(uint32_t a) {
    m_lines.clear();
    const uint32_t top = bnkGetMaxAddr();
    uint32_t b = a + DAS_WINDOW;
    if (top < DAS_WINDOW) {
        a = 0;
        b = top;
    } else if (a > top - DAS_WINDOW) {
        b = top;
        // Near the end the window slides back to the last 1024 bytes: with a top of 0xFFFF, 0xFFF0
        // gives 0xFC00..0xFFFF.
        a = b - (DAS_WINDOW - 1);
    }
    std::vector<uint8_t> buf(DAS_WINDOW + 6);
    // The 4 bytes past the end complete an instruction that starts on the last byte. If the read
    // fails the cache stays empty, as the old lines are already gone.
    const ErrCode rc = read(a, b + 4, buf.data(), buf.size());
    if (!counts(rc)) return rc;
    decode(a, b, buf.data(), DAS_READABLE, &m_lines);
    applyRwInfo(a, b, rc, &m_lines);
    return rc;
}

ErrCode CDaLineCache::ExtendBack(uint32_t n) {
    n = std::max<uint32_t>(n, DAS_STEP);
    if (m_lines.empty() || m_lines.front().address == 0) return 0;
    const uint32_t first = m_lines.front().address;
    const uint32_t start = n >= first ? 0 : first - n;
    std::vector<uint8_t> buf(size_t(first - start) + 6);
    const ErrCode rc = read(start, first - 1 + 4, buf.data(), buf.size());
    if (!counts(rc)) return rc;
    std::deque<daLine> fresh;
    decode(start, first, buf.data(), DAS_READABLE, &fresh);
    applyRwInfo(start, first - 1, rc, &fresh);
    // A decode cut short would leave a gap before the old first line, so it is not inserted.
    if (g_closing) return rc;
    // Up to 1024 lines nothing is dropped: 600 lines and 300 new ones all stay, while 900 and 300
    // lose 176 at the far end.
    const size_t keep = std::max<size_t>(m_lines.size(), DAS_WINDOW);
    m_lines.insert(m_lines.begin(), fresh.begin(), fresh.end());
    while (m_lines.size() > keep)
        m_lines.pop_back();
    return rc;
}

ErrCode CDaLineCache::ExtendForward(uint32_t n) {
    n = std::max<uint32_t>(n, DAS_STEP);
    const uint32_t top = bnkGetMaxAddr();
    if (m_lines.empty()) return 0;
    const uint32_t last = LastByte();
    if (last >= top) return 0;
    const uint32_t from = last + 1;
    // Compared as a distance so that last + n cannot overflow; LAST is below TOP here, so the
    // subtraction cannot wrap either.
    const uint32_t to = n >= top - last ? top : last + n;
    std::vector<uint8_t> buf(size_t(to - from) + 6);
    const ErrCode rc = read(from, to + 4, buf.data(), buf.size());
    if (!counts(rc)) return rc;
    std::deque<daLine> fresh;
    decode(from, to, buf.data(), DAS_READABLE, &fresh);
    applyRwInfo(from, to, rc, &fresh);
    if (g_closing) return rc;
    const size_t keep = std::max<size_t>(m_lines.size(), DAS_WINDOW);
    m_lines.insert(m_lines.end(), fresh.begin(), fresh.end());
    while (m_lines.size() > keep)
        m_lines.pop_front();
    return rc;
}

ErrCode CDaLineCache::Cover(uint32_t address) {
    if (m_lines.empty()) return Load(address);
    const uint32_t first = m_lines.front().address;
    // With lines covering 0x1000..0x13FF, 0x0F00 is 0x100 short and extends back, 0x1300 lies
    // within 512 bytes of the end and extends forward, and 0x1400 loads afresh.
    if (address < first) {
        const uint32_t gap = first - address;
        return gap < DAS_WINDOW ? ExtendBack(gap) : Load(address);
    }
    const uint32_t last = LastByte();
    if (address < last && last - address < DAS_STEP) return ExtendForward(DAS_STEP);
    return Load(address);
}

int CDaLineCache::IndexOf(uint32_t address) const {
    if (m_lines.empty() || address < m_lines.front().address || address >= m_lines.back().address)
        return -1;
    // Finds the first line starting after ADDRESS; the one before it contains ADDRESS. With lines
    // at 0x100, 0x102 and 0x105, 0x103 gives index 1.
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), address,
                               [](uint32_t a, const daLine& l) { return a < l.address; });
    return int(it - m_lines.begin()) - 1;
}

void CDaLineCache::ReplaceRange(uint32_t a, uint32_t n, const uint8_t* bytes) {
    if (n == 0) return;
    int i = IndexOf(a);
    // The last line is not found by IndexOf, but may be replaced.
    if (i == -1 && !m_lines.empty() && a >= m_lines.back().address && a <= LastByte())
        i = Count() - 1;
    if (i == -1) return;
    // The spare zeros let the 5-byte copy run past the last given byte.
    std::vector<uint8_t> buf(size_t(n) + 6, 0);
    memcpy(buf.data(), bytes, n);
    std::deque<daLine> fresh;
    const uint32_t end = a + n - 1;
    for (uint32_t at = a; at <= end;) {
        daLine line{at, DAS_PATCHED, 0, {}, std::string()};
        memcpy(line.code, buf.data() + (at - a), 5);
        line.length = uint8_t(dasInstrLength(at, line.code));
        fresh.push_back(std::move(line));
        if (uint64_t(at) + fresh.back().length > end) break;
        at += fresh.back().length;
    }
    if (g_closing) return;
    size_t at = size_t(i);
    // A line that starts before A is kept and the new ones go in behind it; only lines starting
    // within A..END are removed.
    if (m_lines[at].address < a) ++at;
    size_t stop = at;
    while (stop < m_lines.size() && m_lines[stop].address >= a && m_lines[stop].address <= end)
        ++stop;
    m_lines.erase(m_lines.begin() + long(at), m_lines.begin() + long(stop));
    m_lines.insert(m_lines.begin() + long(at), fresh.begin(), fresh.end());
}

void CDaLineCache::SetEditedText(int i, const std::string& text) {
    daLine& l = m_lines[size_t(i)];
    std::string t = text;
    // Stars the byte columns from 16 up to the first blank, at most 11 of them. DAS_REFUSED then
    // keeps ClearTexts from dropping the text.
    for (size_t c = 16; c < t.size() && c < 27 && t[c] != ' '; ++c)
        t[c] = '*';
    l.text = t;
    l.state = DAS_REFUSED;
}

void CDaLineCache::ClearTexts() {
    for (daLine& l : m_lines)
        if (l.state != DAS_REFUSED) l.text.clear();
}

const std::string& CDaLineCache::FormatLine(int i) {
    daLine& l = m_lines[size_t(i)];
    // An empty text means not built yet, which is how ClearTexts forces a rebuild.
    if (!l.text.empty()) return l.text;
    if (l.state == DAS_UNREADABLE) {
        // 16 + 2 + 9 puts the question marks at column 27, where the mnemonic of a readable line
        // starts.
        l.text = std::string(16, ' ') + "**" + std::string(9, ' ') + "???";
        return l.text;
    }
    std::string label;
    char name[SYM_NAME_MAX]; // as long as a name may come
    name[0] = 0;
    uint32_t offset = 0;
    if (SymGetOffset(kifAddrToProg(l.address), l.address, name, &offset) == 0) {
        // Cuts the name to 15 characters, so that a plain label leaves a blank before the bytes at
        // column 16.
        name[15] = 0;
        if (offset == 0)
            label = name;
        else if (optGetOffsetLabel()) {
            char t[64];
            snprintf(t, sizeof t, "%s+%X", name, offset);
            label = t;
        }
    }
    if (label.size() < 16) label.resize(16, ' ');
    sxadinit();
    // Analysed again because genmne formats the latest analysis, which may belong to another line.
    objana(l.address, l.code);
    char* line = nullptr;
    const bool ok = genmne(&line) >= 0 && line;
    std::string s = label;
    // The mnemonic text comes padded with some 2000 blanks: eight at a step.
    size_t n = ok ? strnlen(line, DAS_TEXT_MAX) : 0;
    for (uint64_t w = 0; n >= 8; n -= 8) {
        memcpy(&w, line + n - 8, 8);
        if (w != 0x2020202020202020u) break;
    }
    while (n > 0 && line[n - 1] == ' ')
        --n;
    if (n > 5) s.append(line + 5, std::min<size_t>(n - 5, 15));
    // Pads or cuts to 27 columns, so the mnemonic lines up across rows.
    s.resize(27, ' ');
    if (n > 20) s.append(line + 20, n - 20);
    if (!ok) s += "???";
    s.resize(s.find_last_not_of(' ') + 1); // npos + 1: nothing left
    if (s.size() > 177) s.resize(177);
    l.text = s;
    return l.text;
}
