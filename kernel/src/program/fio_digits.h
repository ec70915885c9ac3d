// Hex digit pairs to bytes and back, sixteen bytes at a time where the host
// has 128-bit vectors. Runs of 16 bytes or more are done in blocks of 16,
// the last block overlapping the one before it.
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fio_digits {

// Value of a hex digit, or 0xFF.
struct HexTable {
    uint8_t v[256];
    constexpr HexTable() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = 0xFF;
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<uint8_t>(10 + i);
            v['a' + i] = static_cast<uint8_t>(10 + i);
        }
    }
};
inline constexpr HexTable kHex;
inline constexpr char kDigits[] = "0123456789ABCDEF";

inline bool decodeShort(const unsigned char* u, uint32_t n, uint8_t* out, uint32_t& sum) {
    uint8_t bad = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t hi = kHex.v[u[2 * i]], lo = kHex.v[u[2 * i + 1]];
        bad |= hi | lo;
        out[i] = static_cast<uint8_t>(hi << 4 | (lo & 15));
        sum += out[i];
    }
    return (bad & 0xF0) == 0;
}

// Vector constants, 32 lanes of one byte each. They are defined out of line
// so that the vector instructions take them from memory as operands; built
// in registers they would be built again after every call to a sink.
struct Splat {
    alignas(32) uint8_t v[32];
};
extern const Splat kDigitShift, kDigitBound, kLetterShift, kLetterBound, kCase, kNibble, kNine,
    kZeroChar, kLetterGap, kPairWeights;

#if defined(__SSE2__)
inline __m128i splat(const Splat& s) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.v));
}

// Lanes at and above 16 - t of a load at kTail + t are 0xFF.
alignas(16) inline constexpr uint8_t kTail[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sixteen hex digits to their values; ok gets 0xFF in each lane that held one.
inline __m128i digitValues(__m128i c, __m128i& ok) {
    // Digits are 0x30..0x39, letters 0x41..0x46 and 0x61..0x66: moved to the
    // bottom of the signed range, a valid one compares below a bound.
    __m128i isDigit = _mm_cmplt_epi8(_mm_add_epi8(c, splat(kDigitShift)), splat(kDigitBound));
    __m128i isLetter = _mm_cmplt_epi8(
        _mm_add_epi8(_mm_or_si128(c, splat(kCase)), splat(kLetterShift)), splat(kLetterBound));
    ok = _mm_or_si128(isDigit, isLetter);
    // The low nibble, plus 9 for a letter.
    return _mm_add_epi8(_mm_and_si128(c, splat(kNibble)), _mm_andnot_si128(isDigit, splat(kNine)));
}

// 32 digits at p to 16 bytes; ok is and-ed with the lanes' validity.
inline __m128i decodeBlock(const unsigned char* p, __m128i& ok) {
    __m128i okA, okB;
    __m128i a = digitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), okA);
    __m128i b = digitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), okB);
    ok = _mm_and_si128(ok, _mm_and_si128(okA, okB));
    // Digit pairs, high digit first, in each 16-bit lane.
    __m128i lowByte = _mm_set1_epi16(0xFF);
    a = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(a, 4), lowByte), _mm_srli_epi16(a, 8));
    b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 4), lowByte), _mm_srli_epi16(b, 8));
    return _mm_packus_epi16(a, b);
}

// Nibbles 0..15 to upper-case digits.
inline __m128i digitChars(__m128i n) {
    __m128i letter = _mm_cmpgt_epi8(n, splat(kNine));
    return _mm_add_epi8(_mm_add_epi8(n, splat(kZeroChar)),
                        _mm_and_si128(letter, splat(kLetterGap)));
}

// 16 bytes to 32 digits at p.
inline void encodeBlock(__m128i x, char* p) {
    __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), splat(kNibble));
    __m128i lo = _mm_and_si128(x, splat(kNibble));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), digitChars(_mm_unpacklo_epi8(hi, lo)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), digitChars(_mm_unpackhi_epi8(hi, lo)));
}

inline uint32_t laneSum(__m128i acc) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc) +
                                 _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}
#endif

} // namespace fio_digits

// Decodes n byte pairs of hex digits and adds the bytes to sum: false at a
// character that is not one (out and sum are then undefined).
inline bool fioHexBytes(const char* p, uint32_t n, uint8_t* out, uint32_t& sum) {
    using namespace fio_digits;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
#if defined(__SSE2__)
    if (n >= 16) {
        __m128i acc = _mm_setzero_si128(), ok = _mm_set1_epi8(-1);
        uint32_t i = 0;
        for (; i + 16 < n; i += 16) {
            __m128i bytes = decodeBlock(u + 2 * i, ok);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
            acc = _mm_add_epi64(acc, _mm_sad_epu8(bytes, _mm_setzero_si128()));
        }
        __m128i last = decodeBlock(u + 2 * (n - 16), ok);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), last);
        // The lanes the block before has counted already are masked off.
        last =
            _mm_and_si128(last, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTail + (n - i))));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(last, _mm_setzero_si128()));
        sum += laneSum(acc);
        return _mm_movemask_epi8(ok) == 0xFFFF;
    }
#endif
    return fio_digits::decodeShort(u, n, out, sum);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FIO_DIGITS_AVX2 1
#include <immintrin.h>

namespace fio_digits {
__attribute__((target("avx2"))) inline __m256i splat256(const Splat& s) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(s.v));
}
} // namespace fio_digits

// fioHexBytes on hosts with 256-bit vectors: 32 digits in one register, the
// pairs joined by one multiply-add.
__attribute__((target("avx2"))) inline bool fioHexBytesAvx2(const char* p, uint32_t n, uint8_t* out,
                                                            uint32_t& sum) {
    using namespace fio_digits;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (n < 16) return decodeShort(u, n, out, sum);
    __m256i ok = _mm256_set1_epi8(-1);
    auto block = [&](uint32_t at) __attribute__((target("avx2"))) {
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + 2 * at));
        __m256i isDigit =
            _mm256_cmpgt_epi8(splat256(kDigitBound), _mm256_add_epi8(c, splat256(kDigitShift)));
        __m256i isLetter = _mm256_cmpgt_epi8(
            splat256(kLetterBound),
            _mm256_add_epi8(_mm256_or_si256(c, splat256(kCase)), splat256(kLetterShift)));
        ok = _mm256_and_si256(ok, _mm256_or_si256(isDigit, isLetter));
        __m256i v = _mm256_add_epi8(_mm256_and_si256(c, splat256(kNibble)),
                                    _mm256_andnot_si256(isDigit, splat256(kNine)));
        __m256i w = _mm256_maddubs_epi16(v, splat256(kPairWeights));
        __m128i bytes =
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0x08));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
        return bytes;
    };
    __m128i acc = _mm_setzero_si128();
    uint32_t i = 0;
    for (; i + 16 < n; i += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(block(i), _mm_setzero_si128()));
    __m128i last = _mm_and_si128(
        block(n - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTail + (n - i))));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(last, _mm_setzero_si128()));
    sum += laneSum(acc);
    return static_cast<uint32_t>(_mm256_movemask_epi8(ok)) == 0xFFFFFFFFu;
}

// Whether the host has them.
inline bool fioHaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// fioHexBytes, on 256-bit vectors when Avx2 (for callers built for them).
template <bool Avx2>
inline bool fioHexBytesOn(const char* p, uint32_t n, uint8_t* out, uint32_t& sum) {
#if FIO_DIGITS_AVX2
    if constexpr (Avx2) return fioHexBytesAvx2(p, n, out, sum);
#endif
    return fioHexBytes(p, n, out, sum);
}

// The sum of n bytes.
inline uint32_t fioByteSum(const uint8_t* b, uint32_t n) {
#if defined(__SSE2__)
    if (n == 16)
        return fio_digits::laneSum(_mm_sad_epu8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), _mm_setzero_si128()));
#endif
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += b[i];
    return sum;
}

// Writes n bytes as upper-case hex digit pairs; returns the end.
inline char* fioPutBytes(char* p, const uint8_t* b, uint32_t n) {
    using namespace fio_digits;
#if defined(__SSE2__)
    if (n >= 16) {
        for (uint32_t i = 0; i + 16 < n; i += 16)
            encodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), p + 2 * i);
        encodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16)),
                    p + 2 * (n - 16));
        return p + 2 * n;
    }
#endif
    for (uint32_t i = 0; i < n; ++i) {
        p[0] = kDigits[b[i] >> 4];
        p[1] = kDigits[b[i] & 15];
        p += 2;
    }
    return p;
}
