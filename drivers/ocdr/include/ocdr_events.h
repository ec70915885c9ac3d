// The second core's event conditions: the table behind ex_evncond2, its
// break channels (one execution break or one data break), the break-event
// list of ex_hwbrkevent, the on-chip break registers FFF81-FFF88 and the
// list of conditions that stopped the last run.
#pragma once
#include <exdrv.h>

#include <cstdint>

#pragma pack(push, 1)
// An entry of the event-condition table.
struct OcdrEvtEntry {
    uint16_t id;
    uint16_t cleared;
    uint8_t channel;
    uint8_t pool; // 1 execution break, 2 data break
    uint8_t second;
    uint8_t spare;
    uint32_t mask0; // bit 0: in the break-event list
    uint32_t mask1;
    ExEvnCond2 cond;
};
#pragma pack(pop)
static_assert(sizeof(OcdrEvtEntry) == 56);

namespace ocdr {
// 0 with the entry's index, or 784.
int32_t evt_find(uint16_t id, uint32_t* index);
// The channel and pool of a new entry: 0, 1024 or 1028.
int32_t chn_alloc(OcdrEvtEntry* entry);
// Whether an entry with these masks may change now: 0, 768 or the flash
// precondition's error under the non-stop option.
int32_t evt_changecheck(uint32_t mask0, uint32_t mask1);
void evt_recount();
uint16_t evt_count();
uint16_t evt_intgcount();
const OcdrEvtEntry* evt_entry(uint32_t index);
// Session open: table, counters, channels and hits cleared.
void evt_clearall();
// The break registers off (before every run and step): 0 or 416.
int32_t evt_prepare();
// The registers for the entries whose masks meet the given words: 0 or 416.
int32_t evt_program(uint32_t mask0, uint32_t mask1);
// Again for every entry holding all bits of mask0 (the list changed).
int32_t evt_reprogram(uint32_t mask0);
// After a stop: the listed conditions whose break caused it.
void evt_collecthits();
void evt_clearhits();
// Copies the hit list (zero-terminated in the driver) and gives its length.
uint16_t evt_gethits(uint16_t* ids);
// The bodies of the two exports.
int32_t evt_evncond2(uint16_t type, uint16_t id, ExEvnCond2* cond);
int32_t evl_hwbrkevent(uint16_t mode, void* list);
} // namespace ocdr
