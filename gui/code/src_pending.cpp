// The mixed display's pending code bytes as the source grids ask for them
// (apart from the rest, since it needs the source view's rows).
#include "src_pos.h"

#include "util/hlst.h"

int srcRowIsUnedited(HWND view, int32_t row) {
    const HLST pending = srcGetPendingCode();
    if (!pending) return 1;
    uint32_t address = 0;
    if (srcGetRowAddr(view, row, &address) != 0) return 1;
    return hlstFind(pending, int32_t(address)) ? 0 : 1;
}
