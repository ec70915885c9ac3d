// The timer list's nodes.
#include "tmr_events.h"

#include "node_lock.h"

namespace {
HLST g_timers = 0;
} // namespace

HLST* dbTmrGetListHead() {
    return &g_timers;
}

int dbTmrRemoveDisplay(uint16_t number) {
    HLST h = hlstFind(g_timers, number);
    if (!h) return -1;
    HWND window;
    if (NodeLock<tmrNode> n(h); n) window = n->window;
    if (window && IsWindow(window)) DestroyWindow(window);
    return hlstRemove(&g_timers, number) == 0 ? 0 : -1;
}
