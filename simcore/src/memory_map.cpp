// Memory map: one area-type byte per target address.
#include <string.h>
#include "core.h"

namespace zjqsim {
namespace {

uint8_t area_type_of(unsigned kind) {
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
        return Memory_Map::k_unmapped;
    }
}

} // namespace

Memory_Map::Memory_Map() {
    memset(type_, k_unmapped, sizeof type_);
}

void Memory_Map::set(unsigned kind, uint32_t first, uint32_t last) {
    const uint8_t t = area_type_of(kind);
    if (last < first || first > k_addr_mask) return;
    if (last > k_addr_mask) last = k_addr_mask;
    // An earlier area of the type that holds first or last is replaced.
    uint32_t at = type_[first] == t ? first : type_[last] == t ? last : k_addr_mask + 1;
    if (at <= k_addr_mask) {
        uint32_t lo = at, hi = at;
        while (lo > 0 && type_[lo - 1] == t)
            --lo;
        while (hi < k_addr_mask && type_[hi + 1] == t)
            ++hi;
        memset(type_ + lo, k_unmapped, hi - lo + 1);
    }
    memset(type_ + first, t, last - first + 1);
}

uint8_t Memory_Map::area_type(uint32_t address) const {
    if (address > k_addr_mask) return k_unmapped;
    const uint8_t t = type_[address];
    if (t == k_unmapped && address >= 0xF0000) return type_[address - 0xF0000];
    return t;
}

} // namespace zjqsim
