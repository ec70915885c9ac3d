// The on-chip-debug adapters' requests as tables of forms: a command byte
// (and, in some forms, the byte after it) gives the request's length, plus
// a count byte's data. The framing common to the adapters of either core
// (a stray byte, the 00 CE query) and their kinds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hwsim {

// The adapter hardware that a board is.
enum class AdapterKind { Taps, Xw, Serial };

struct RequestForm {
    uint8_t code;
    int sub;        // the byte after the command byte, or -1: any
    size_t length;  // the fixed bytes
    size_t countAt; // the offset of the count byte (0 meaning 256), or 0: none
};

// The length of the request at P (N bytes have arrived) whose command byte
// is P[AT]: from the first form of FORMS that matches, OTHER when none
// does, 0 while a byte that decides has not arrived.
template <size_t Count>
size_t formLength(const RequestForm (&forms)[Count], size_t at, size_t other, const uint8_t* p,
                  size_t n) {
    if (n <= at) return 0;
    for (const RequestForm& f : forms) {
        if (f.code != p[at]) continue;
        if (f.sub >= 0) {
            if (n <= at + 1) return 0;
            if (p[at + 1] != f.sub) continue;
        }
        if (!f.countAt) return f.length;
        if (n <= f.countAt) return 0;
        return f.length + (p[f.countAt] ? p[f.countAt] : 256u);
    }
    return other;
}

// The first u32 (little-endian) of a device I/O control's input, all ones
// when shorter.
inline uint32_t ioctlFirstWord(const std::vector<uint8_t>& in) {
    return in.size() >= 4 ? uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                uint32_t(in[3]) << 24
                          : 0xFFFFFFFFu;
}

} // namespace hwsim
