// Memory map: one area-type byte per target address.
#include <string.h>
#include "core.h"

namespace zjqsim {
namespace {

uint8_t areaTypeOf(unsigned kind) {
    switch (kind & 0xFFFF) {
    case 16:
        return 1; // ROM
    case 17:
        return 3; // RAM
    case 18:
        return 8; // SFR area
    case 33:
        return 2;
    case 34:
        return 5;
    case 35:
        return 9;
    case 36:
        return 10;
    default:
        return Memory_Map::kUnmapped;
    }
}

} // namespace

Memory_Map::Memory_Map() {
    memset(type_, kUnmapped, sizeof type_);
}

void Memory_Map::set(unsigned kind, uint32_t first, uint32_t last) {
    const uint8_t t = areaTypeOf(kind);
    if (last < first || first > kAddrMask) return;
    if (last > kAddrMask) last = kAddrMask;
    // An earlier area of the type that holds first or last is replaced.
    uint32_t at = type_[first] == t ? first : type_[last] == t ? last : kAddrMask + 1;
    if (at <= kAddrMask) {
        uint32_t lo = at, hi = at;
        while (lo > 0 && type_[lo - 1] == t)
            --lo;
        while (hi < kAddrMask && type_[hi + 1] == t)
            ++hi;
        memset(type_ + lo, kUnmapped, hi - lo + 1);
    }
    memset(type_ + first, t, last - first + 1);
}

} // namespace zjqsim
