// The trace windows' blocks of the connection, the display items and the
// hooks the application shell calls.
#include "trc_blocks.h"

#include "trc_reader.h"

#include "app/app.h"
#include "app/wndhelp.h"
#include "app/wndkinds.h"
#include "bnk_rules.h"
#include "util/hmem.h"
#include "util/nodelist.h"
#include "util/root.h"
#include "util/values.h"
#include "util/wreg.h"

#include <extopt.h>

#include <cstring>

namespace {

// Keeps the state that the trace windows share for a connection. A root slot holds three block
// handles, indexed by kind, and blocks are made when first needed; the display items live apart in
// a global block with its own valid byte. Readers get copies and fall back to defaults when
// nothing is stored, while writers copy in under a lock. Connecting clears both stores before it
// fills them again, and exit frees them. Pick-up and Mix settings stay in the pane's registry
// data, with pick-up commands translated to the display items' codes and back.
constexpr int kTraceKind = 7;
constexpr uint32_t kSlotSize = 12;

#pragma pack(push, 1)
// A zeroed block reads as not valid, so a fresh GHND allocation and a cleared block both make
// trcDispItemsGet work the items out anew.
struct ItemsBlock {
    uint8_t valid;
    TrcDisplayItems items;
};
#pragma pack(pop)
static_assert(sizeof(ItemsBlock) == 48);

HGLOBAL g_items;

// Runs FN on the slot block's three handles; false without the block.
template <class F> bool withSlot(F fn) {
    HGLOBAL slot = rootGetSlot(TRC_ROOT_SLOT);
    auto* h = static_cast<uint32_t*>(hmemLock(slot));
    if (!h) return false;
    fn(h);
    hmemUnlock(slot);
    return true;
}

void freeSlot() {
    withSlot([](uint32_t* h) {
        for (int k = 0; k < 3; ++k) {
            hmemFree(HGLOBAL(h[k]));
            h[k] = 0;
        }
    });
    if (rootGetSlot(TRC_ROOT_SLOT)) rootSetSlot(TRC_ROOT_SLOT, 0, HGLOBAL());
}

uint8_t titleWidth(UINT id) {
    char s[64] = "";
    const int n = resLoadString(id, s, sizeof s);
    return uint8_t(n > 0 ? n : 0);
}

uint16_t dataWidth(uint16_t radix) {
    switch (radix) {
    case TRC_RADIX_HIDDEN: return TRC_WIDTH_HIDDEN;
    case TRC_RADIX_BIN: return 32;
    case TRC_RADIX_OCT: return 16;
    case TRC_RADIX_DEC: return 10;
    default: return 8;
    }
}

uint16_t shown(uint16_t on, uint16_t width) {
    return on ? width : uint16_t(TRC_WIDTH_HIDDEN);
}

void setTitles(TrcDisplayItems* d) {
    d->titleFrame = titleWidth(630);
    const uint8_t addr = titleWidth(632);
    d->titleAddr = addr < 8 ? 8 : addr;
    for (int i = 0; i < 6; ++i)
        d->titles[i] = titleWidth(UINT(633 + i));
    d->titleDisasm = titleWidth(657);
}

TrcSearchCond defaultCondition() {
    TrcSearchCond c{};
    c.mode = 2;
    c.direction = 1;
    c.status = 1;
    c.size = 8;
    c.addrMask = CAdrValue::GetAddrMask();
    c.dataMask = 255;
    return c;
}

} // namespace

// ---- Root slot 7 ----

int trcSlotBlock(int op, TrcSlotRequest* req) {
    // Kinds 1 to 3 map to handles 0 to 2; any other kind would index outside the 12-byte slot
    // block.
    if (!req || req->kind < TRC_KIND_LINEMAP || req->kind > TRC_KIND_POSCACHE) return 1;
    const int k = req->kind - 1;
    if (op == TRC_SLOT_GET) {
        uint32_t handle = 0;
        if (!withSlot([&](uint32_t* h) { handle = h[k]; }) || !handle) return 1;
        req->handle = handle;
        return 0;
    }
    if (!rootGetSlot(TRC_ROOT_SLOT) && rootSetSlot(TRC_ROOT_SLOT, kSlotSize, HGLOBAL()) != 0)
        return 1;
    // The new block is allocated before the old one is freed, so running out of memory leaves the
    // old one in place. Size 0 keeps MADE null, which turns Set into a plain removal.
    HGLOBAL made;
    if (req->size) {
        made = hmemAlloc(req->flags ? req->flags : GHND, req->size);
        if (!made) return 1;
    }
    int rc = 1;
    withSlot([&](uint32_t* h) {
        // If the old block can't be freed, its handle stays stored and RC stays 1, so the new
        // block is given back below instead of leaking.
        if (h[k] && hmemFree(HGLOBAL(h[k])) != 0) return;
        h[k] = made.v;
        rc = 0;
    });
    if (rc) {
        if (made) hmemFree(made);
        return 1;
    }
    req->handle = made.v;
    return 0;
}

// SIZE counts only when the block has to be made. An existing block is returned whatever its size,
// so callers must agree on one size for a kind.
HGLOBAL trcSlotBlockGetOrMake(uint8_t kind, uint32_t size) {
    TrcSlotRequest r{kind, 0, 0, 0};
    if (trcSlotBlock(TRC_SLOT_GET, &r) == 0) return HGLOBAL(r.handle);
    r = TrcSlotRequest{kind, 0, size, GHND};
    return trcSlotBlock(TRC_SLOT_SET, &r) == 0 ? HGLOBAL(r.handle) : HGLOBAL();
}

// ---- Display items ----

void trcDispItemsWidths(HWND, TrcDisplayItems* d) {
    // The switches and radix codes in D are inputs here and must be filled before the call; the
    // widths are the output.
    const uint16_t addr = uint16_t(bnkAddrDigitsB());
    d->frameWidth = shown(d->frame, uint16_t(trcGetFrameDigits()));
    d->fetchAddrWidth = shown(d->fetchAddr, addr);
    d->fetchDataWidth = dataWidth(d->fetchRadix);
    d->fetchStatusWidth = shown(d->fetchStatus, 5);
    d->accAddrWidth = shown(d->accAddr, 4);
    d->readDataWidth = d->writeDataWidth = dataWidth(d->accRadix);
    d->accStatusWidth = shown(d->accStatus, 5);
    d->disasmWidth = shown(d->disasm, 400);
}

void trcDispItemsDefaults(HWND, TrcDisplayItems* d) {
    const uint16_t addr = uint16_t(bnkAddrDigitsB());
    d->frameWidth = uint16_t(trcGetFrameDigits());
    d->fetchAddrWidth = addr;
    d->fetchDataWidth = 8;
    d->fetchStatusWidth = 5;
    d->accAddrWidth = addr;
    d->readDataWidth = d->writeDataWidth = 8;
    d->accStatusWidth = 5;
    d->disasmWidth = 400;
    setTitles(d);
}

void trcDispItemsPut(const TrcDisplayItems* items) {
    if (!g_items) g_items = hmemAlloc(GHND, sizeof(ItemsBlock));
    auto* b = static_cast<ItemsBlock*>(hmemLock(g_items));
    if (!b) return;
    b->valid = 1;
    b->items = *items;
    hmemUnlock(g_items);
}

// With nothing valid stored, the caller's own switches and radix codes feed the widths, so ITEMS
// must be initialised although it is mainly an output. The result is stored for later calls.
void trcDispItemsGet(HWND pane, TrcDisplayItems* items) {
    if (auto* b = static_cast<ItemsBlock*>(hmemLock(g_items))) {
        const bool valid = b->valid;
        if (valid) *items = b->items;
        hmemUnlock(g_items);
        if (valid) {
            // The address digits are asked for again on a stored copy, so a change in them reaches
            // a visible column; a hidden one keeps its marker.
            if (items->accAddrWidth != TRC_WIDTH_HIDDEN)
                items->accAddrWidth = uint16_t(bnkAddrDigitsB());
            return;
        }
    }
    trcDispItemsWidths(pane, items);
    setTitles(items);
    trcPickUpFromPane(pane, items);
    trcDispItemsPut(items);
}

void trcDispItemsClear() {
    if (auto* b = static_cast<ItemsBlock*>(hmemLock(g_items))) {
        std::memset(b, 0, sizeof *b);
        hmemUnlock(g_items);
    }
}

void trcDispItemsFree() {
    hmemRelease(&g_items);
}

TrcWndData trcPaneData(HWND pane) {
    TrcWndData d{TRC_CMD_PICKUP_OFF, 0, {0, 0, 0, 0}};
    if (pane)
        if (const uint8_t* p = wregGetData(kTraceKind, pane)) std::memcpy(&d, p, sizeof d);
    return d;
}

void trcPickUpFromPane(HWND pane, TrcDisplayItems* items) {
    switch (trcPaneData(pane).pickUp) {
    case TRC_CMD_PICKUP_OFF: items->pickUp = 0; break;
    case TRC_CMD_PICKUP_SEARCH: items->pickUp = 1; break;
    case TRC_CMD_PICKUP_SNAP: items->pickUp = 2; break;
    default: items->pickUp = 3; break;
    }
}

void trcPickUpToPane(HWND pane, const TrcDisplayItems* items) {
    static const uint16_t kCommands[] = {TRC_CMD_PICKUP_OFF, TRC_CMD_PICKUP_SEARCH,
                                         TRC_CMD_PICKUP_SNAP};
    // Code 3, which trcPickUpFromPane gives for commands it doesn't list, has no entry in the
    // table and leaves the pane's command as it is.
    if (items->pickUp < 3) trcSetPaneCommand(pane, kCommands[items->pickUp]);
}

void trcSetPaneCommand(HWND pane, uint16_t command) {
    uint8_t* p = pane ? wregGetData(kTraceKind, pane) : nullptr;
    if (!p) return;
    TrcWndData d;
    std::memcpy(&d, p, sizeof d);
    // Mix toggles between 8 and 0, while a pick-up command replaces the previous one. Other
    // commands, 12428 included, return before the write-back.
    if (command == TRC_CMD_MIX)
        d.mix = (d.mix & 8) ? 0 : 8;
    else if (command >= TRC_CMD_PICKUP_OFF && command <= TRC_CMD_PICKUP_SNAP)
        d.pickUp = command;
    else
        return;
    std::memcpy(p, &d, sizeof d);
}

// ---- Search condition ----

void trcSearchCondGet(HWND, TrcSearchCond* out) {
    TrcSlotRequest r{TRC_KIND_SEARCH, 0, 0, 0};
    // A missing condition is stored as the defaults first; otherwise the get-or-make call below
    // would hand back a zeroed block with mode 0.
    if (trcSlotBlock(TRC_SLOT_GET, &r) != 0) trcSearchCondReset();
    HGLOBAL h = trcSlotBlockGetOrMake(TRC_KIND_SEARCH, TRC_SEARCH_SIZE);
    if (auto* c = static_cast<TrcSearchCond*>(hmemLock(h))) {
        std::memcpy(out, c, sizeof *out);
        hmemUnlock(h);
    } else {
        *out = defaultCondition();
    }
}

void trcSearchCondPut(HWND, const TrcSearchCond* in) {
    HGLOBAL h = trcSlotBlockGetOrMake(TRC_KIND_SEARCH, TRC_SEARCH_SIZE);
    if (auto* c = static_cast<TrcSearchCond*>(hmemLock(h))) {
        std::memcpy(c, in, sizeof *c);
        hmemUnlock(h);
    }
}

void trcSearchCondReset() {
    const TrcSearchCond d = defaultCondition();
    trcSearchCondPut(HWND(), &d);
}

// ---- Hooks ----

void trcOnConnect() {
    trcDispItemsClear();
    TrcDisplayItems d{};
    trcDispItemsDefaults(HWND(), &d);
    d.pickUp = 0;
    // trcDispItemsDefaults sets only widths and titles, so the switches and radix codes are filled
    // here before the put.
    d.frame = d.fetchAddr = d.fetchStatus = d.accAddr = d.accStatus = d.disasm = 1;
    d.fetchRadix = d.accRadix = TRC_RADIX_HEX;
    trcDispItemsPut(&d);
    // The old blocks are freed before the slot is laid anew, because the slot is where their
    // handles are kept.
    freeSlot();
    rootSetSlot(TRC_ROOT_SLOT, kSlotSize, HGLOBAL());
    trcSlotBlockGetOrMake(TRC_KIND_LINEMAP, TRC_LINEMAP_SIZE);
    trcSlotBlockGetOrMake(TRC_KIND_POSCACHE, TRC_POSCACHE_SIZE);
    trcSearchCondReset();
    dbTrcDatClearPending();
}

void trcOnExit() {
    trcDispItemsFree();
    dbTrcDllCacheRelease();
    freeSlot();
}

void trcOnDebuggerReset() {
    dbTrcDatReset(2, trcGetActiveView());
}

// ---- The trace window's queries ----

int trcGetFrameDigits() {
    uint32_t frames = 0;
    if (optGetTraceRange(&frames, nullptr) != 0) return 5;
    return trcFrameDigitsOf(frames);
}

int trcFrameDigitsOf(uint32_t frames) {
    // The division rounds down, so 9215 frames give K = 8 and 4 digits, enough for a last frame of
    // 9214; 9216 frames give K = 9 and 5 digits.
    const uint32_t k = frames / 1024;
    if (k <= 8) return 4;
    if (k <= 64) return 5;
    if (k <= 960) return 6;
    if (k <= 9000) return 7;
    if (k <= 16000) return 8;
    return 5;
}

int trcIsTraceAvailable() {
    return guiIsFeatureOn(-9);
}

HWND trcGetActiveView() {
    return guiGetActiveViewOfKind(MDI_KIND_TRACE);
}
