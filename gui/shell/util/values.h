// Value classes for 32-bit target numbers and 16-bit target addresses, and
// the cache of the real-time RAM monitor areas.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// Wraps a 32-bit unsigned number in value classes and keeps a small cache of memory areas.
// CNumValue does plain arithmetic modulo 2^32 on m_value; CAdrValue derives from it and cuts to 16
// bits in its constructors from integers and text, its assignments and its operators on a
// CNumValue. CRadixValue leaves that cut to ToAdrValue. The class on the left of a sum therefore
// decides whether it wraps at 0x10000 or at 2^32. CRrmAreaList stands apart: it starts invalid,
// takes its contents through SetAreas and becomes invalid again through Invalidate.
class CNumValue : public CObject {
  public:
    CNumValue() = default;
    // Implicit, so a plain integer can stand on either side of the friend comparisons and on the
    // right of the arithmetic operators.
    CNumValue(uint32_t v) : m_value(v) {}
    CNumValue(const char* text, int radix);
    CNumValue(const CNumValue&) = default;
    ~CNumValue() override = default;

    uint32_t GetValue() const { return m_value; }
    uint8_t GetByte() const { return uint8_t(m_value & 0xFF); }
    uint16_t GetWord() const { return uint16_t(m_value & 0xFFFF); }
    double GetDouble() const { return double(m_value); }
    CString ToText() const;
    CNumValue Min(const CNumValue& o) const { return m_value < o.m_value ? *this : o; }
    CNumValue Max(const CNumValue& o) const { return m_value > o.m_value ? *this : o; }
    static CNumValue Min(const CNumValue& a, const CNumValue& b) { return a.Min(b); }
    static CNumValue Max(const CNumValue& a, const CNumValue& b) { return a.Max(b); }
    static CNumValue FromText(const char* text, int radix) { return CNumValue(text, radix); }
    static CString FormatDec(uint32_t v);
    static CString FormatHex(uint32_t v);
    static CString FormatOct(uint32_t v);

    CNumValue& operator=(const CNumValue& o) {
        m_value = o.m_value;
        return *this;
    }
    friend bool operator==(const CNumValue& a, const CNumValue& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const CNumValue& a, const CNumValue& b) { return a.m_value != b.m_value; }
    // Unsigned and over all 32 bits: 0xFFFFFFFF is the largest value, and comparing with an
    // address masks neither side.
    friend bool operator<(const CNumValue& a, const CNumValue& b) { return a.m_value < b.m_value; }
    friend bool operator>(const CNumValue& a, const CNumValue& b) { return a.m_value > b.m_value; }
    friend bool operator<=(const CNumValue& a, const CNumValue& b) { return a.m_value <= b.m_value; }
    friend bool operator>=(const CNumValue& a, const CNumValue& b) { return a.m_value >= b.m_value; }
    CNumValue operator+(const CNumValue& o) const { return CNumValue(m_value + o.m_value); }
    // A negative difference wraps: 3 - 5 gives 0xFFFFFFFE.
    CNumValue operator-(const CNumValue& o) const { return CNumValue(m_value - o.m_value); }
    CNumValue operator*(const CNumValue& o) const { return CNumValue(m_value * o.m_value); }
    // The divisor must be nonzero; the quotient is truncated, so 7 / 2 gives 3.
    CNumValue operator/(const CNumValue& o) const { return CNumValue(m_value / o.m_value); }
    CNumValue& operator+=(const CNumValue& o) {
        m_value += o.m_value;
        return *this;
    }
    CNumValue& operator-=(const CNumValue& o) {
        m_value -= o.m_value;
        return *this;
    }
    CNumValue& operator*=(const CNumValue& o) {
        m_value *= o.m_value;
        return *this;
    }
    CNumValue& operator/=(const CNumValue& o) {
        m_value /= o.m_value;
        return *this;
    }
    CNumValue& operator++() {
        ++m_value;
        return *this;
    }
    CNumValue& operator--() {
        --m_value;
        return *this;
    }
    CNumValue operator++(int) { return CNumValue(m_value++); }
    CNumValue operator--(int) { return CNumValue(m_value--); }
    // N is a power of two.
    CNumValue& AlignUp(uint32_t n) {
        // Adding n - 1 passes the next multiple unless the value is one already; clearing the low
        // bits then lands on it. With n = 16, 0x1234 becomes 0x1243, then 0x1240, while 0x1240
        // stays.
        m_value = (m_value + n - 1) & ~(n - 1);
        return *this;
    }
    CNumValue& AlignDown(uint32_t n) {
        m_value &= ~(n - 1);
        return *this;
    }

  protected:
    uint32_t m_value = 0;
};

// A number kept to the address width (masked where it is built or assigned).
class CAdrValue : public CNumValue {
  public:
    CAdrValue() = default;
    CAdrValue(uint32_t v) : CNumValue(v & GetAddrMask()) {}
    // The text is read at full width first and cut afterwards, so a value of 0x12345 ends as
    // 0x2345.
    CAdrValue(const char* text, int radix) : CNumValue(CNumValue(text, radix).GetValue() & GetAddrMask()) {}
    CAdrValue(const CAdrValue&) = default;
    CAdrValue& operator=(const CNumValue& o) {
        m_value = o.GetValue() & GetAddrMask();
        return *this;
    }
    CAdrValue& operator=(const CAdrValue& o) {
        // Masked again because the source may be a CRadixValue, which can hold more than 16 bits.
        m_value = o.m_value & GetAddrMask();
        return *this;
    }
    // Wraps inside the address space: 0xFFFF + 1 gives 0.
    CAdrValue operator+(const CNumValue& o) const { return CAdrValue(m_value + o.GetValue()); }
    CAdrValue operator-(const CNumValue& o) const { return CAdrValue(m_value - o.GetValue()); }
    CAdrValue operator*(const CNumValue& o) const { return CAdrValue(m_value * o.GetValue()); }
    // Chosen for a CNumValue divisor. A plain integer, as in a / 2, matches the unsigned overload
    // below better and gives a CNumValue.
    CAdrValue operator/(const CNumValue& o) const { return CAdrValue(m_value / o.GetValue()); }
    // Not masked.
    CNumValue operator/(unsigned d) const { return CNumValue(m_value / d); }
    // Declaring the postfix forms here hides the base's prefix ones, hence the using declarations
    // below.
    CAdrValue operator++(int) { return CAdrValue(m_value++); }
    CAdrValue operator--(int) { return CAdrValue(m_value--); }
    using CNumValue::operator++;
    using CNumValue::operator--;
    static uint32_t GetAddrMask() { return 0xFFFF; }
    // The nearest symbol at or below the address and the distance to it;
    // the kernel's code (the outputs unchanged on failure).
    uint32_t GetSymbolText(CString& name, CNumValue& offset) const;
};

// An address typed in the GUI's current radix (not masked).
class CRadixValue : public CAdrValue {
  public:
    CRadixValue() = default;
    explicit CRadixValue(const char* text);
    CRadixValue(const char* text, int radix);
    CRadixValue& operator=(const char* text);
    // Goes through the masking constructor; a plain copy into a CAdrValue would keep the high
    // bits.
    CAdrValue ToAdrValue() const { return CAdrValue(m_value); }
    static void SetRadix(int radix);
    static int GetRadix();
};

// The real-time RAM monitor areas as the kernel last gave them.
class CRrmAreaList : public CObject {
  public:
    enum { MAX_AREAS = 8 };
    int IsInvalid() const { return m_reload; }
    // Pairs of start and size; at most 8 are kept.
    void SetAreas(const uint32_t* pairs, int count);
    int Contains(const CNumValue& address) const;
    void Invalidate() {
        // The rows of m_areas stay as they were; only m_count says how many of them count.
        m_reload = 1;
        m_count = 0;
    }
    int GetCount() const { return m_count; }

  private:
    int m_reload = 1;
    uint32_t m_areas[MAX_AREAS][2] = {};
    int m_count = 0;
};
CRrmAreaList& rrmAreaList();
