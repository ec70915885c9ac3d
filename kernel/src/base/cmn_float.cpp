// Decimal text to and from single and double values, by fixed steps on
// binary64 values (built with -ffp-contract=off: every operation rounds).
#include <bit>
#include <cstdint>
#include <cstring>

#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

namespace {

// Turns number text into a float or double and back by fixed sequences of rounded operations, so
// reordering a multiplication or division can change the last digits. Reading checks the whole
// text against the syntax and only then computes, which lets the digit loop rely on well-formed
// input. Writing scales the magnitude to one leading digit, peels off decimal digits, lays them
// out as plain or exponent text and finally rounds that text. Nothing is kept between calls.
constexpr ErrCode kFloatBad = kCmnBadExpr;

// Both scaling loops take each power at most once, largest first, so the table must stay in
// descending order: 5000 is scaled by 100 and then by 10.
struct Pow10 {
    double value;
    int exp;
};
// From 10^256 down to 10^1.
constexpr Pow10 kPowers[] = {{1e256, 256}, {1e128, 128}, {1e64, 64}, {1e32, 32}, {1e16, 16},
                             {1e8, 8},     {1e4, 4},     {1e2, 2},   {1e1, 1}};

uint32_t highWord(double x) {
    return uint32_t(std::bit_cast<uint64_t>(x) >> 32);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class Form { Number, Inf, Nan };

// The accepted syntax; p is past the blanks and the sign.
bool checkSyntax(const char* p, Form* form) {
    if (!strcmp(p, "inf") || !strcmp(p, "INF")) {
        *form = Form::Inf;
        return true;
    }
    if (!strncmp(p, "nan", 3) || !strncmp(p, "NAN", 3)) {
        *form = Form::Nan;
        p += 3;
        // After "nan0x" at least one hex digit is required, while the decimal digits after a plain
        // "nan" are optional.
        if (p[0] == '0' && p[1] == 'x') {
            p += 2;
            if (!isHex(*p)) return false;
            while (isHex(*p))
                ++p;
        } else {
            while (isDigit(*p))
                ++p;
        }
        return *p == 0;
    }
    *form = Form::Number;
    int intDigits = 0, fracDigits = 0;
    while (isDigit(*p))
        ++p, ++intDigits;
    bool suffixOk = false;
    if (*p == '.') {
        ++p;
        while (isDigit(*p))
            ++p, ++fracDigits;
        // A type suffix needs a fraction digit or an exponent before it: "1.5f" and "1e3f" pass,
        // "1f" and "1.f" do not.
        suffixOk = fracDigits > 0;
    }
    if (intDigits + fracDigits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!isDigit(*p)) return false;
        while (isDigit(*p))
            ++p;
        suffixOk = true;
    }
    if (suffixOk && (*p == 'f' || *p == 'F' || *p == 'l' || *p == 'L')) ++p;
    return *p == 0;
}

double withSign(double v, bool neg) {
    return neg ? -v : v;
}

// The digits and exponent of a checked number. false: exponent too large.
bool toDouble(const char* p, bool neg, double* out) {
    constexpr double kLimit = 72057594037927936.0; // 2^56
    double v = 0;
    int64_t e = 0;
    uint32_t heldInt = 0, heldFrac = 0;
    bool frac = false;
    for (;; ++p) {
        if (*p == '.') {
            frac = true;
            continue;
        }
        if (!isDigit(*p)) break;
        const int d = *p - '0';
        // From 2^56 on, v takes no more digits, as a double holds 53 bits: further integer digits
        // only raise e, further fraction digits are dropped.
        if (v >= kLimit) {
            if (!frac) ++e;
            continue;
        }
        // Zeros are held back until a nonzero digit follows, so trailing ones stay in the
        // exponent: "100" ends as v = 1, e = 2. In "10.05" the two held zeros and the 5 give 1 *
        // 1000 + 5 = 1005, and e goes from 1 to 0 to -2.
        if (d != 0) {
            for (uint32_t i = 0; i < heldInt + heldFrac + 1; ++i)
                v = v * 10;
            v = v + d;
            e -= heldInt;
            if (frac) e -= int64_t(heldFrac) + 1;
            heldInt = heldFrac = 0;
        } else if (v == 0) {
            if (frac) --e;
        } else if (frac) {
            ++heldFrac;
        } else {
            ++heldInt;
            ++e;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool eneg = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int64_t x = 0;
        for (; isDigit(*p); ++p) {
            x = x * 10 + (*p - '0');
            // Tested after every digit, so x cannot overflow however long the exponent is.
            if (x > 214748364) return false;
        }
        e += eneg ? -x : x;
    }
    // Without this exit a zero with a huge positive exponent would run through millions of
    // multiplications.
    if (v == 0) {
        *out = withSign(0.0, neg);
        return true;
    }
    for (; e > 0; --e) {
        v = v * 10;
        // Overflow ends the loop with infinity, which is returned as a value, not as an error; the
        // loop below likewise stops at zero.
        if (v > 1.7976931348623157e308) break;
    }
    for (; e < 0; ++e) {
        v = v / 10;
        if (v == 0) break;
    }
    *out = withSign(v, neg);
    return true;
}

float narrow(double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    // A NaN is rebuilt from its bits: the sign and the top 23 payload bits stay, and the quiet bit
    // is set.
    if ((b >> 52 & 0x7FF) == 0x7FF && (b & 0xFFFFFFFFFFFFFull)) {
        const uint32_t f = uint32_t(b >> 63) << 31 | 0x7FC00000u | uint32_t(b >> 29 & 0x7FFFFF);
        return std::bit_cast<float>(f);
    }
    return float(d);
}

// Scales 0 < x < 1 towards [1, 10): the factors' exponents are subtracted
// from *k.
double scaleUp(double x, int* k) {
    for (const Pow10& p : kPowers) {
        const double y = x * p.value;
        // The low word of 10.0 is zero, so comparing high words is an exact test for y < 10; an
        // infinite product fails it too.
        if (highWord(y) < highWord(10.0)) {
            x = y;
            *k -= p.exp;
            if (x >= 1) break;
        }
    }
    return x;
}

// n significant digits of x > 0 (or the letters of inf and nan) into out;
// *k the decimal exponent. The digit count written.
int digits(double x, int n, char* out, int* k) {
    const uint64_t b = std::bit_cast<uint64_t>(x);
    *k = 1;
    if (x == 0) {
        out[0] = '0';
        return 1;
    }
    if ((b >> 52 & 0x7FF) == 0x7FF) {
        if ((b & 0xFFFFFFFFFFFFFull) == 0) {
            memcpy(out, "inf", 3);
            return 3;
        }
        memcpy(out, "nan0x", 5);
        const uint64_t v = b & ~(1ull << 63);
        for (int i = 0; i < 16; ++i)
            out[5 + i] = "0123456789abcdef"[v >> (60 - 4 * i) & 0xF];
        return 21;
    }
    if (x >= 10) {
        double q = 1;
        // k counts the digits before the point: for 1234, q grows to 100 and then 1000, k from 1
        // to 3 to 4, and x becomes 1.234.
        for (const Pow10& p : kPowers) {
            if (q * p.value <= x) {
                q = q * p.value;
                *k += p.exp;
            }
            if (q == x) break;
        }
        x = x / q;
    } else if (x < 1) {
        x = scaleUp(x, k);
    }
    int i = 0;
    while (i < n) {
        const int d = int(x);
        out[i++] = char('0' + d);
        x = x - d;
        if (x == 0) {
            while (i < n)
                out[i++] = '0';
            return n;
        }
        x = x * 10;
    }
    // The loop has already multiplied x by ten, so x holds the next digit. If the carry runs
    // through all nines, 9999 becomes 1000 and k grows by one.
    if (x >= 5) {
        int j = n - 1;
        while (j >= 0 && out[j] == '9')
            out[j--] = '0';
        if (j >= 0) {
            ++out[j];
        } else {
            out[0] = '1';
            ++*k;
        }
    }
    return n;
}

// The text of a value (its sign first) with n digits.
void format(double v, int n, char* text) {
    char* t = text;
    if (std::bit_cast<uint64_t>(v) >> 63) *t++ = '-';
    char d[32];
    int k = 0;
    const int count = digits(v < 0 ? -v : v, n, d, &k);
    if (d[0] < '0' || d[0] > '9') {
        memcpy(t, d, size_t(count));
        t[count] = 0;
        return;
    }
    if (k >= 1 && k <= 8) {
        const int head = k < count ? k : count;
        memcpy(t, d, size_t(head));
        t += head;
        if (head < count) {
            *t++ = '.';
            memcpy(t, d + head, size_t(count - head));
            t += count - head;
        }
    } else if (k >= -8 && k <= 0) {
        *t++ = '0';
        *t++ = '.';
        for (int i = 0; i < -k; ++i)
            *t++ = '0';
        // Drops the last digits without rounding. CmnFtoStr uses this shape only to recognise a
        // value below 1 and then writes the text anew.
        memcpy(t, d, size_t(count - 1 + k));
        t += count - 1 + k;
    } else {
        *t++ = d[0];
        *t++ = '.';
        memcpy(t, d + 1, size_t(count - 1));
        t += count - 1;
        const int x = k - 1;
        *t++ = 'e';
        *t++ = x > 0 ? '+' : '-';
        const int m = x < 0 ? -x : x;
        *t++ = char('0' + m / 100 % 10);
        *t++ = char('0' + m / 10 % 10);
        *t++ = char('0' + m % 10);
    }
    *t = 0;
}

bool startsWith(const char* s, const char* prefix) {
    return !strncmp(s, prefix, strlen(prefix));
}

// Rounds the text to D digits after position P (see CmnFtoStr).
void roundText(char* text, int digitsWanted) {
    const int p = digitsWanted + (text[0] == '-');
    const int dot = int(strchr(text, '.') - text);
    // With D or more digits before the point the fraction is cut without rounding: at D = 6,
    // "123456.7890" gives "123456".
    if (dot >= p) {
        text[dot] = 0;
        return;
    }
    const int len = int(strlen(text));
    // p is the index of the last character kept, the point included: at D = 6, "3.141592741" keeps
    // "3.14159", and the 2 behind it does not round up.
    if (p + 1 < len && text[p + 1] >= '5') {
        int i = p;
        bool carry = true;
        const int first = text[0] == '-';
        for (; i >= first && carry; --i) {
            if (text[i] == '.') continue;
            if (text[i] == '9') {
                text[i] = '0';
            } else {
                ++text[i];
                carry = false;
            }
        }
        // A carry out of the front makes room for a new digit: "99999.99999" turns into
        // "100000.00000", is cut to "100000." and then loses its point.
        if (carry) {
            memmove(text + first + 1, text + first, size_t(len - first + 1));
            text[first] = '1';
        }
    }
    text[p + 1] = 0;
    const size_t n = strlen(text);
    if (n && text[n - 1] == '.') text[n - 1] = 0;
}

} // namespace

MVX_API ErrCode CmnStrtoF(int type, const char* text, void* value) {
    KLOG_API();
    if ((type != 1 && type != 2) || !text || !value) return kFloatBad;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool neg = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    Form form;
    if (!checkSyntax(p, &form)) return kFloatBad;
    double d = 0;
    if (form == Form::Inf) {
        d = withSign(std::bit_cast<double>(0x7FF0000000000000ull), neg);
    } else if (form == Form::Nan) {
        // The digits after "nan" are checked but do not reach the value; only the sign does.
        d = std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull | uint64_t(neg) << 63);
    } else if (!toDouble(p, neg, &d)) {
        return kFloatBad;
    }
    if (type == 1) {
        const float f = narrow(d);
        memcpy(value, &f, 4);
    } else {
        memcpy(value, &d, 8);
    }
    return 0;
}

// The text buffer must hold the longest intermediate text with its terminator: 27 bytes for type 2
// and 23 for type 1, where a NaN is first written with its sign and 16 hex digits.
MVX_API ErrCode CmnFtoStr(int type, const void* value, char* text) {
    KLOG_API();
    if ((type != 1 && type != 2) || !value || !text) return kFloatBad;
    double v;
    int d;
    if (type == 1) {
        float f;
        memcpy(&f, value, 4);
        const uint32_t b = std::bit_cast<uint32_t>(f);
        if ((b >> 23 & 0xFF) == 0xFF && (b & 0x7FFFFF)) {
            // A NaN widens with its payload, made quiet.
            v = std::bit_cast<double>(uint64_t(b >> 31) << 63 | 0x7FF8000000000000ull |
                                      uint64_t(b & 0x7FFFFF) << 29);
        } else {
            v = double(f);
        }
        d = 6;
    } else {
        memcpy(&v, value, 8);
        d = 15;
    }
    // Four digits more than wanted, which roundText uses to round and then cuts off.
    const int n = d + 4;
    format(v, n, text);
    // A nonzero value below 1 is scaled and written again with an unpadded exponent: 0.5 gives
    // "5.000000000e-1" for type 1.
    if (startsWith(text, "0.") || startsWith(text, "-0.")) {
        int k = 0;
        const bool neg = v < 0;
        const double x = scaleUp(neg ? -v : v, &k);
        format(neg ? -x : x, n, text);
        char* t = text + strlen(text);
        *t++ = 'e';
        *t++ = '-';
        int digitsOut = 0;
        char rev[8];
        for (int m = -k; m > 0 || digitsOut == 0; m /= 10)
            rev[digitsOut++] = char('0' + m % 10);
        while (digitsOut)
            *t++ = rev[--digitsOut];
        *t = 0;
        return 0;
    }
    const char* letters[] = {"-nan", "nan", "-inf", "inf"};
    for (const char* l : letters)
        if (startsWith(text, l)) {
            text[strlen(l)] = 0;
            return 0;
        }
    // Zero is written as "0" without a point, which roundText could not handle, and exponent text
    // keeps all its digits.
    if (strchr(text, '.') && !strchr(text, 'e')) roundText(text, d);
    return 0;
}
