// Message tokens and window data properties.
#include "wlink.h"

#include "hmem.h"

#include <cstdio>
#include <cstring>

namespace {

// Passes data between windows in two ways. A token either holds a 16-bit number itself or is 0 and
// stands for g_cell, the single cell that keeps one pointer until it is unpacked or replaced.
// Window data is a global memory block, a 32-bit size followed by the bytes, whose handle hangs on
// the window as a property. The window owns the block from wdatPut until wdatTake, and each
// successful wdatLock needs a wdatUnlock.
HGLOBAL g_cell;

void propName(HWND wnd, uint16_t key, char out[16]) {
    // At most 8 hex digits, a colon, 5 decimal digits and the terminator: 15 of the 16 bytes.
    std::snprintf(out, 16, "%x:%u", unsigned(wnd.v), unsigned(key));
}

HGLOBAL blockOf(HWND wnd, uint16_t key) {
    char name[16];
    propName(wnd, key, name);
    return HGLOBAL(uint32_t(reinterpret_cast<uintptr_t>(GetPropA(wnd, name))));
}

} // namespace

uint32_t tokPackPointer(int32_t kind, uintptr_t value) {
    if (kind < 3) return 0x10000u | uint32_t(value & 0xFFFF);
    if (g_cell) hmemRelease(&g_cell);
    g_cell = hmemAlloc(GHND, sizeof(uintptr_t));
    auto* p = static_cast<uintptr_t*>(hmemLock(g_cell));
    if (!p) {
        hmemRelease(&g_cell);
        // The same token as on success; the failure shows when tokUnpackPointer finds no cell and
        // returns -1.
        return 0;
    }
    *p = value;
    hmemUnlock(g_cell);
    return 0;
}

int tokUnpackPointer(uint32_t token, uint16_t* number, uintptr_t* pointer) {
    if ((token >> 16) == 1) {
        if (number) *number = uint16_t(token & 0xFFFF);
        return 0;
    }
    if ((token & 0xFFFF) != 0 || !g_cell) return -1;
    auto* p = static_cast<uintptr_t*>(hmemLock(g_cell));
    if (!p) return -1;
    if (pointer) *pointer = *p;
    hmemUnlock(g_cell);
    hmemRelease(&g_cell); // forgotten: nothing is freed twice
    return 0;
}

bool tokHasParked() {
    return bool(g_cell);
}

int wdatPut(HWND wnd, uint16_t key, uint32_t size, const void* data) {
    // Checked first because SetPropA would replace the old handle and its block would be lost.
    if (blockOf(wnd, key)) return -3;
    HGLOBAL h = hmemAlloc(GHND, uint32_t(sizeof(uint32_t)) + size);
    if (!h) return -1;
    auto* p = static_cast<uint8_t*>(hmemLock(h));
    if (!p) {
        hmemFree(h);
        return -2;
    }
    std::memcpy(p, &size, sizeof size);
    // Without DATA the bytes stay zero, as GHND asks for cleared memory.
    if (data && size) std::memcpy(p + sizeof size, data, size);
    hmemUnlock(h);
    char name[16];
    propName(wnd, key, name);
    if (!SetPropA(wnd, name, reinterpret_cast<HANDLE>(uintptr_t(h.v)))) {
        hmemFree(h);
        return -1;
    }
    return 0;
}

int wdatTake(HWND wnd, uint16_t key, void* dest) {
    HGLOBAL h = blockOf(wnd, key);
    if (!h) return -1;
    char name[16];
    propName(wnd, key, name);
    // Removed before the lock, so even on -2 the key is free again and the block is gone.
    RemovePropA(wnd, name);
    auto* p = static_cast<uint8_t*>(hmemLock(h));
    if (!p) {
        hmemFree(h);
        return -2;
    }
    uint32_t size = 0;
    std::memcpy(&size, p, sizeof size);
    // DEST must have room for the whole stored size, which wdatSize gives beforehand.
    if (dest && size) std::memcpy(dest, p + sizeof size, size);
    hmemUnlock(h);
    hmemRelease(&h);
    return 0;
}

void* wdatLock(HWND wnd, uint16_t key) {
    auto* p = static_cast<uint8_t*>(hmemLock(blockOf(wnd, key)));
    return p ? p + sizeof(uint32_t) : nullptr;
}

int wdatUnlock(HWND wnd, uint16_t key) {
    HGLOBAL h = blockOf(wnd, key);
    if (!h) return -1;
    hmemUnlock(h);
    return 0;
}

uint16_t wdatCount(HWND wnd) {
    uint16_t n = 0;
    // Stops at the first gap: keys 0, 1 and 3 give 2. The bound keeps n from wrapping.
    while (n < 0xFFFF && blockOf(wnd, n))
        ++n;
    return n;
}

uint32_t wdatSize(HWND wnd, uint16_t key) {
    HGLOBAL h = blockOf(wnd, key);
    auto* p = static_cast<uint8_t*>(hmemLock(h));
    if (!p) return 0;
    uint32_t size = 0;
    std::memcpy(&size, p, sizeof size);
    hmemUnlock(h);
    return size;
}
