// Value classes and the real-time RAM monitor area cache.
#include "values.h"

#include <mvxcore.h>

#include <cstdlib>

namespace {
// Converts between text and 32-bit values, finds an address's symbol and tests addresses against
// the cached areas. This radix is shared by the CRadixValue texts that come without one, so
// SetRadix affects later parsing but not values already held. rrmAreaList() hands out one list for
// the whole process.
int g_radix = 16;
} // namespace

CNumValue::CNumValue(const char* text, int radix)
    : m_value(text ? uint32_t(std::strtoul(text, nullptr, radix)) : 0) {}

CString CNumValue::ToText() const {
    return FormatHex(m_value);
}

CString CNumValue::FormatDec(uint32_t v) {
    CString s;
    s.Format("%lu", (unsigned long)v);
    return s;
}

CString CNumValue::FormatHex(uint32_t v) {
    CString s;
    s.Format("%lx", (unsigned long)v);
    return s;
}

CString CNumValue::FormatOct(uint32_t v) {
    CString s;
    s.Format("%lo", (unsigned long)v);
    return s;
}

uint32_t CAdrValue::GetSymbolText(CString& name, CNumValue& offset) const {
    uint32_t program = 0;
    // A failed lookup falls back to program 0, and the symbol search still runs.
    if (FioGetAddr2Prog(m_value, &program) != 0) program = 0;
    char buf[2048] = {};
    uint32_t off = 0;
    uint32_t rc = SymGetOffset(program, m_value, buf, &off);
    // NAME and OFFSET are left untouched when no symbol is found.
    if (rc == 0) {
        name = buf;
        offset = CNumValue(off);
    }
    return rc;
}

CRadixValue::CRadixValue(const char* text) : CRadixValue(text, g_radix) {}

CRadixValue::CRadixValue(const char* text, int radix) {
    m_value = CNumValue(text, radix).GetValue();
}

CRadixValue& CRadixValue::operator=(const char* text) {
    m_value = CNumValue(text, g_radix).GetValue();
    return *this;
}

void CRadixValue::SetRadix(int radix) {
    g_radix = radix;
}

int CRadixValue::GetRadix() {
    return g_radix;
}

void CRrmAreaList::SetAreas(const uint32_t* pairs, int count) {
    if (count < 0) count = 0;
    if (count > MAX_AREAS) count = MAX_AREAS;
    for (int i = 0; i < count; ++i) {
        m_areas[i][0] = pairs[2 * i];
        m_areas[i][1] = pairs[2 * i + 1];
    }
    m_count = count;
    // Even an empty set clears the mark, so a list without areas can be up to date.
    m_reload = 0;
}

int CRrmAreaList::Contains(const CNumValue& address) const {
    uint32_t a = address.GetValue();
    // Comparing the distance from the start avoids start + length, which for 0xFFFFFF00 and 0x100
    // would wrap to 0.
    for (int i = 0; i < m_count; ++i)
        if (a >= m_areas[i][0] && a - m_areas[i][0] < m_areas[i][1]) return 1;
    return 0;
}

CRrmAreaList& rrmAreaList() {
    static CRrmAreaList list;
    return list;
}
