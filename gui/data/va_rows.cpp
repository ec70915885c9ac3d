#include "va_rows.h"

#include "util/hmem.h"
#include "util/nodelist.h"

#include <viewchar.h>

#include <climits>
#include <cstring>

namespace {

constexpr const char* kProp = "VVProp";
// The rows the last walk of vaRowAt counted when it ran off the end.
int32_t g_lastCount = 0;

HGLOBAL propBlock(HWND view) {
    return HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(GetPropA(view, kProp))));
}

// The node selected in the view's name grid, null without one.
HGLOBAL selectedNode(HWND view, vaViewData* data) {
    if (!vaGetViewData(view, data) || !data->tree) return HGLOBAL{};
    HWND name = GetDlgItem(view, data->nameGrid);
    if (!name) return HGLOBAL{};
    const auto row = int32_t(SendMessageA(name, VCM_GETCURROW, 0, 0));
    if (row < 0) return HGLOBAL{};
    int32_t level = 0;
    return vaRowAt(*data->tree, row, &level);
}

// FN on the record of the selected row; false without one.
template <typename Fn> bool withSelected(HWND view, vaViewData* data, Fn fn) {
    const HGLOBAL node = selectedNode(view, data);
    const auto* d = node ? static_cast<const vaRowData*>(gmlLockData(node)) : nullptr;
    if (!d) return false;
    fn(d->rec);
    gmlUnlock(node);
    return true;
}

} // namespace

bool vaGetViewData(HWND view, vaViewData* out) {
    const HGLOBAL h = propBlock(view);
    const void* p = h ? hmemLock(h) : nullptr;
    if (!p) return false;
    std::memcpy(out, p, sizeof *out);
    hmemUnlock(h);
    return true;
}

bool vaSetViewData(HWND view, const vaViewData* data) {
    HGLOBAL h = propBlock(view);
    if (!h) {
        h = hmemAlloc(GHND, sizeof(vaViewData));
        if (!h) return false;
        if (!SetPropA(view, kProp, reinterpret_cast<HANDLE>(uintptr_t(h.v)))) {
            hmemFree(h);
            return false;
        }
    }
    void* p = hmemLock(h);
    if (!p) return false;
    std::memcpy(p, data, sizeof *data);
    hmemUnlock(h);
    return true;
}

void vaFreeViewData(HWND view) {
    HGLOBAL h = HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(RemovePropA(view, kProp))));
    if (h) hmemFree(h);
}

uint8_t vaChildrenHidden(HGLOBAL node) {
    const auto* d = static_cast<const vaRowData*>(gmlLockData(node));
    if (!d) return 0;
    const uint8_t f = d->childrenHidden;
    gmlUnlock(node);
    return f;
}

HGLOBAL vaRowAt(HGLOBAL tree, int32_t row, int32_t* level) {
    int32_t n = 0;
    g_lastCount = 0;
    for (HGLOBAL node = tree; node;) {
        const auto* d = static_cast<const vaRowData*>(gmlLockData(node));
        if (!d) return HGLOBAL{};
        const bool folded = !(d->rec.attr & VA_AT_EXPANDED) && d->childrenHidden;
        gmlUnlock(node);
        if (n == row) {
            if (level) *level = gmlGetLevel(node);
            return node;
        }
        ++n;
        node = folded ? gmlNext(gmlLastDescendant(node)) : gmlNext(node);
    }
    g_lastCount = n;
    return HGLOBAL{};
}

int32_t vaVisibleCount(HGLOBAL tree) {
    return vaRowAt(tree, INT32_MAX, nullptr) ? INT32_MAX : g_lastCount;
}

int vaGetRowFormat(HWND view, uint16_t* format) {
    *format = 0;
    vaViewData data{};
    if (!withSelected(view, &data, [&](const vaValueRec& r) { *format = r.format; })) return -1;
    if (*format == 0)
        *format = uint16_t(SendMessageA(GetDlgItem(view, data.valueGrid), VCM_GETUSERLONG, 0, 0));
    return 0;
}

int vaGetRowType(HWND view, uint32_t* type) {
    *type = 0;
    vaViewData data{};
    return withSelected(view, &data, [&](const vaValueRec& r) { *type = r.type; }) ? 0 : -1;
}
