// Small helpers of the memory map and target setting tests.
#pragma once
#include "mvxcore.h"

#include <cstdint>
#include <vector>

// Every entry of the built map, in order.
inline std::vector<MapEntry> currentMap() {
    std::vector<MapEntry> v;
    MapEntry e;
    for (uint16_t n = 1; CfgGetMap(n, &e) == 0; ++n)
        v.push_back(e);
    return v;
}

// The bytes of a record, to compare with what the fake driver recorded.
template <class T> std::vector<uint8_t> bytesOf(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return std::vector<uint8_t>(p, p + sizeof v);
}
