// The software-break tables as the memory engine sees them: the set table
// and the delete table with their counts. The breaks themselves are set,
// armed and removed by the software-break code; until then the tables
// stay empty unless a test fills them.
#include "ocdr.h"

namespace {

constexpr uint32_t kCapacity = 2000 + 2;
OcdrSwbEntry g_set[kCapacity], g_del[kCapacity];
uint16_t g_nset = 0, g_ndel = 0;

} // namespace

namespace ocdr {

void swb_counts(uint16_t* nset, uint16_t* ndel) {
    *nset = g_nset;
    *ndel = g_ndel;
}

void swb_tables(OcdrSwbEntry** set, OcdrSwbEntry** del) {
    *set = g_set;
    *del = g_del;
}

void swb_setcounts(uint16_t nset, uint16_t ndel) {
    g_nset = nset < kCapacity ? nset : uint16_t(kCapacity - 2);
    g_ndel = ndel < kCapacity ? ndel : uint16_t(kCapacity - 2);
}

uint8_t swb_breakbyte() {
    return 0xFF;
}

} // namespace ocdr
