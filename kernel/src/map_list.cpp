// Not yet built: the map holds only what cfgMapPut laid into it.
#include "map_list.h"

#include <vector>

namespace {
bool g_built = false;
std::vector<MapEntry> g_map;
} // namespace

uint32_t cfgInitMapList() {
    g_map.clear();
    g_built = true;
    return 0;
}
void cfgExitMapList() {
    g_map.clear();
    g_built = false;
}
bool cfgMapBuilt() {
    return g_built;
}
bool cfgMapFind(uint32_t addr, MapEntry* out) {
    for (const MapEntry& e : g_map)
        if (addr >= e.first && addr <= e.last) {
            *out = e;
            return true;
        }
    return false;
}
void cfgMapPut(const MapEntry& e) {
    if (g_built) g_map.push_back(e);
}
