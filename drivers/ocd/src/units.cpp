// The code-flash units, from the device file's FL records.
#include "units.h"
#include "devfile.h"

#include <drvframe.h>
#include <exdrv.h>

namespace {

// Answers the flash summary and the block ends from the device file's FL records. A linear search
// finds them by kind and number: kind 1, number 0 holds the block count, kind 2, number i the end
// of block i. Both entries take EX_REF only, and a file without a block count is no error.
const DevfFlRecord* flRecord(uint16_t kind, uint16_t number) {
    for (const DevfFlRecord& r : devf_state().fl)
        if (r.kind == kind && r.number == number) return &r;
    return nullptr;
}

// The number of flash blocks, when the device file says the chip has them.
const DevfFlRecord* blockCount() {
    return (devf_state().ev_flags & 1) ? flRecord(1, 0) : nullptr;
}

} // namespace

int32_t units_flash_summary(uint16_t fn, uint16_t* count, uint32_t* words) {
    if (fn != EX_REF || !count || !words) return kDrvBadCondition;
    *count = 5;
    const uint32_t plain[5] = {0, 0, 3, 1, 0};
    for (int i = 0; i < 5; ++i)
        words[i] = plain[i];
    if (const DevfFlRecord* n = blockCount()) {
        words[0] = n->value;
        if (devf_state().ev_flags & 2) words[1] = 1;
    }
    return 0;
}

int32_t units_flash_ends(uint16_t fn, uint16_t* count, uint32_t* words) {
    if (fn != EX_REF || !count || !words) return kDrvBadCondition;
    *count = 0;
    const DevfFlRecord* n = blockCount();
    if (!n) return 0;
    // The cap keeps the count and the block numbers within 16 bits.
    const uint32_t blocks = n->value > 0xFFFF ? 0xFFFF : n->value;
    // Checks every block before writing, so a gap leaves `words` untouched and the count 0.
    for (uint32_t i = 0; i < blocks; ++i)
        if (!flRecord(2, uint16_t(i))) return kDrvBadFile;
    for (uint32_t i = 0; i < blocks; ++i)
        words[i] = flRecord(2, uint16_t(i))->value;
    *count = uint16_t(blocks);
    return 0;
}
