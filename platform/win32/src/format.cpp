// wsprintfA by hand: no allocation, at most 1024 bytes written.
#include "win32/file.h"

#include <cstdarg>
#include <cstring>

namespace {

// Renders a printf-style format into the caller's buffer in one pass, copying plain text and
// turning each directive into a Spec, an argument and padded output. wsprintfA parses, emitNumber
// makes the digits with their sign or prefix, and emit lays them out. Formatted output goes
// through Out, which drops what exceeds 1023 characters; the terminator follows at the end.
// lstrlenA stands apart and only measures a string.
constexpr size_t kMaxOut = 1024; // bytes wsprintfA writes, terminator included

struct Out {
    char* p;
    size_t n = 0; // characters written so far
    // One byte stays reserved for the terminator, so the last character goes to index 1022 at most
    // and the closing write at index n stays inside the 1024 bytes.
    bool full() const { return n >= kMaxOut - 1; }
    void put(char c) {
        if (!full()) p[n++] = c;
    }
    void put(const char* s, size_t len) {
        size_t room = kMaxOut - 1 - n;
        if (len > room) len = room;
        memcpy(p + n, s, len);
        n += len;
    }
    void fill(char c, int count) {
        for (; count > 0 && !full(); --count)
            p[n++] = c;
    }
};

struct Spec {
    bool left = false, zero = false, alt = false, space = false, plus = false;
    int width = 0;
    int precision = -1;
};

int parseNumber(const char*& f) {
    int v = 0;
    while (*f >= '0' && *f <= '9') {
        // Stops growing once v reaches 100000, so the result is at most 999999 and cannot
        // overflow; further digits are still consumed, or they would be taken for the conversion
        // letter.
        if (v < 100000) v = v * 10 + (*f - '0');
        ++f;
    }
    return v;
}

// Writes BODY (LEN characters) with sign or prefix PRE, padded to the
// spec's width; zeros go between the prefix and the digits.
void emit(Out& out, const Spec& sp, const char* pre, const char* body, int len, int zeros) {
    int preLen = static_cast<int>(strlen(pre));
    int total = preLen + zeros + len;
    int pad = sp.width > total ? sp.width - total : 0;
    if (!sp.left) {
        // Zero padding moves the pad behind the prefix: "%05d" of -42 has total 3 and pad 2,
        // giving -0042. A precision turns it off: "%6.3d" of 7 gets three spaces, then 007.
        if (sp.zero && sp.precision < 0)
            zeros += pad;
        else
            out.fill(' ', pad);
    }
    out.put(pre, static_cast<size_t>(preLen));
    out.fill('0', zeros);
    out.put(body, static_cast<size_t>(len));
    if (sp.left) out.fill(' ', pad);
}

void emitNumber(Out& out, const Spec& sp, uint32_t mag, bool negative, unsigned base, bool upper) {
    char digits[16];
    int len = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Precision 0 with value 0 prints no digits, as printf does.
    if (!(mag == 0 && sp.precision == 0)) {
        do {
            // Digits come out lowest first, so they fill the array from its end and need no
            // reversing.
            digits[sizeof digits - 1 - len++] = set[mag % base];
            mag /= base;
        } while (mag);
    }
    const char* pre = "";
    if (negative)
        pre = "-";
    else if (base == 10 && sp.plus)
        pre = "+";
    else if (base == 10 && sp.space)
        pre = " ";
    else if (base == 16 && sp.alt && len && digits[sizeof digits - len] != '0')
        pre = upper ? "0X" : "0x";
    // Precision is a minimum digit count: 5 with three digits asks for two zeros, and a smaller
    // one cuts nothing.
    int zeros = sp.precision > len ? sp.precision - len : 0;
    emit(out, sp, pre, digits + sizeof digits - len, len, zeros);
}

} // namespace

int WINAPIV wsprintfA(LPSTR buf, LPCSTR fmt, ...) {
    if (!buf) return 0;
    Out out{buf};
    va_list ap;
    va_start(ap, fmt);
    for (const char* f = fmt ? fmt : ""; *f && !out.full();) {
        if (*f != '%') {
            out.put(*f++);
            continue;
        }
        ++f;
        Spec sp;
        for (;; ++f) {
            if (*f == '-')
                sp.left = true;
            else if (*f == '0')
                sp.zero = true;
            else if (*f == '#')
                sp.alt = true;
            else if (*f == ' ')
                sp.space = true;
            else if (*f == '+')
                sp.plus = true;
            else
                break;
        }
        sp.width = parseNumber(f);
        // A dot without digits yields precision 0, unlike the -1 that means none was given.
        if (*f == '.') {
            ++f;
            sp.precision = parseNumber(f);
        }
        // 'l' is 32 bits wide here, as on Windows; 'h' is 16 bits.
        bool shortArg = false;
        if (*f == 'l')
            ++f;
        else if (*f == 'h')
            shortArg = true, ++f;
        char conv = *f;
        // A format that ends inside a directive stops here, before an argument is fetched for it.
        if (!conv) break;
        ++f;
        switch (conv) {
        case 'd':
        case 'i': {
            int32_t v = static_cast<int32_t>(va_arg(ap, int));
            if (shortArg) v = static_cast<int16_t>(v);
            // Negating in unsigned arithmetic also covers the lowest int32_t, whose magnitude
            // 2147483648 has no int32_t form.
            uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            emitNumber(out, sp, mag, v < 0, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t v = static_cast<uint32_t>(va_arg(ap, unsigned));
            if (shortArg) v = static_cast<uint16_t>(v);
            emitNumber(out, sp, v, false, conv == 'u' ? 10 : 16, conv == 'X');
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            sp.precision = -1;
            sp.zero = false;
            emit(out, sp, "", &c, 1, 0);
            break;
        }
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (!s) s = "(null)";
            // With a precision the string needs no terminator within that many characters, since
            // strnlen reads no further.
            size_t len =
                sp.precision >= 0 ? strnlen(s, static_cast<size_t>(sp.precision)) : strlen(s);
            if (len > kMaxOut) len = kMaxOut;
            sp.precision = -1;
            sp.zero = false;
            emit(out, sp, "", s, static_cast<int>(len), 0);
            break;
        }
        default: // "%%", and an unknown directive stands for its own character
            out.put(conv);
            break;
        }
    }
    va_end(ap);
    buf[out.n] = '\0';
    return static_cast<int>(out.n);
}

int WINAPI lstrlenA(LPCSTR s) {
    return s ? static_cast<int>(strlen(s)) : 0;
}
