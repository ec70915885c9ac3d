// The SFR attribute lookups over the device file's tables: which address a
// checked SFR read uses, whether a checked write is made, and the width of
// a bit item.
#include "devfile.h"

namespace {

// Bit 0 readable, bit 1 writable, for data size 0 (byte), 1 (word) or 3 (bit).
unsigned accessOf(const DevfSfrAttr& e, uint16_t size) {
    const unsigned shift = size == 0 ? 4u : size == 1 ? 6u : 2u;
    return (e.flags >> shift) & 3u;
}

} // namespace

const DevfSfrAttr* devf_sfr_attr(uint32_t addr) {
    const DevfState& s = devf_state();
    if (!s.tables) return nullptr;
    return addr >= 0xFF00 ? &s.page[addr & 0xFF] : &s.ext[addr & 0x3FF];
}

bool devf_sfr_read_at(uint32_t offset, uint16_t size, uint32_t* addr, uint32_t* value) {
    *addr = offset;
    const DevfSfrAttr* e = devf_sfr_attr(offset);
    if (!e) return true;
    const unsigned f = accessOf(*e, size);
    const uint8_t attr = size == 1 ? e->word_attr : e->byte_attr;
    if (e->read_addr && (f & 3)) {
        *addr = e->read_addr;
        return true;
    }
    if (f & 1) {
        if (!(attr & 4)) return true;
        *value = 0; // reading it has side effects
        return false;
    }
    *value = 0xFFFFFFFF;
    return false;
}

bool devf_sfr_writable(uint32_t offset, uint16_t size) {
    const DevfSfrAttr* e = devf_sfr_attr(offset);
    return !e || (accessOf(*e, size) & 2);
}

uint16_t devf_sfr_bit_width(uint32_t offset, bool write) {
    const DevfSfrAttr* e = devf_sfr_attr(offset);
    if (!e) return 0xFFFF;
    const unsigned want = write ? 2u : 1u;
    if (accessOf(*e, 1) & want) return 1;
    if (accessOf(*e, 0) & want) return 0;
    return 0xFFFF;
}
