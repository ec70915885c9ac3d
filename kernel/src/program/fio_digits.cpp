// The vector constants of the hex digit codec.
#include "fio_digits.h"

namespace fio_digits {

namespace {
constexpr Splat splatOf(uint8_t b) {
    Splat s{};
    for (auto& x : s.v)
        x = b;
    return s;
}
// High digit × 16 plus low digit, as an unsigned × signed byte multiply-add.
constexpr Splat pairWeights() {
    Splat s = splatOf(1);
    for (int i = 0; i < 32; i += 2)
        s.v[i] = 16;
    return s;
}
} // namespace

// Digits and letters moved to the bottom of the signed range, and the bounds
// a valid one compares below.
constinit const Splat kDigitShift = splatOf(0x80 - '0'), kDigitBound = splatOf(0x80 + 10);
constinit const Splat kLetterShift = splatOf(0x80 - 'a'), kLetterBound = splatOf(0x80 + 6);
constinit const Splat kCase = splatOf(0x20), kNibble = splatOf(15), kNine = splatOf(9);
constinit const Splat kZeroChar = splatOf('0'), kLetterGap = splatOf('A' - '0' - 10);
constinit const Splat kPairWeights = pairWeights();

} // namespace fio_digits
