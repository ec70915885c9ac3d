// A fake driver library for the kernel's tests. One source, built once per
// personality (FAKE_KIND); the names a personality lacks are not exported.
#include "fakedrv.h"
#include "fakeboard2.h"
#include "fake_exec.h"
#include "fakecond.h"
#include "faketrc.h"

#include "drv_table.h"
#include <exdrv.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Plays a driver inside the test process. The generated exports widen their arguments to 64-bit
// words and enter dispatch, which records the call with the bytes it points to and then picks a
// forced answer, the lost-link or uninitialised code, or behave. behave checks and changes the
// simulated memory, registers, coverage and run state, and offers what it does not know to the
// condition and trace handlers. Run-state changes reach the host as posted window messages. The
// fake_ exports script and inspect the same globals, and fake_reset returns them to their start
// values between tests.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#if FAKE_KIND == FAKE_KIND_POD
// ex_initexec writes this name into a name buffer that arrives empty.
#define FAKE_NAME_TEXT "poddrv"
#elif FAKE_KIND == FAKE_KIND_OCDR
#define FAKE_NAME_TEXT "ocddrvr"
#else
#define FAKE_NAME_TEXT "ocddrv"
#endif

namespace {

// Size of both the memory and the SFR array. The access functions test against it before they
// touch either one.
constexpr uint32_t kMemSize = 0x100000;

uint8_t g_mem[kMemSize];
uint8_t g_sfr[kMemSize];
// Indexed by the full 16-bit register number including its bank bits, so any uint16_t id stays
// inside the array.
uint32_t g_regs[0x10000];
// Grows in step with g_callData: index i means the same call in both, so they must be pushed and
// cleared together.
std::vector<FakeCall> g_calls;
// The bytes of the records that a call pointed to, as the call found them.
std::vector<std::vector<uint8_t>> g_callData;

// skip is used up first, then times. A positive times counts down to 0, a negative one does not
// run out, and 0 means no forced answer.
struct Forced {
    int32_t code;
    int times;
    int skip = 0; // calls that answer as usual first
};
Forced g_forced[EXI_COUNT];

bool g_init = false;
bool g_running = false;
// Without the link, dispatch answers 0x0109 for each call that has no forced answer.
bool g_link = true;
// Without power, the register, SFR, run, step and stop calls answer 0x03A0. Memory access does not
// test it.
bool g_power = true;
// Null before ex_initexec and after ex_exit, which makes post() drop its messages.
HWND g_hwnd;
// The program counter is register 512.
uint32_t& g_pc = g_regs[512];
uint32_t g_brkCause = 0;
// The settable environment (ex_setenv) as after ex_initexec.
#if FAKE_KIND == FAKE_KIND_POD
constexpr uint8_t kPevInit = 1;
#elif FAKE_KIND == FAKE_KIND_OCDR
constexpr uint8_t kPevInit = 3;
#else
constexpr uint8_t kPevInit = 0;
#endif
uint8_t g_pevSw = kPevInit;
uint32_t g_trcSize = 0x20000;
uint16_t g_flsafe = 0xF1FE;
// What the last ex_initexec was given: the 65-byte name buffer and the record.
char g_lastName[65];
ExInitInf g_lastInf;
// Memory map and target settings.
ExIMem2 g_imem{};
uint16_t g_clock = 0;
uint32_t g_porSw = 1;
// Feature flags added to the board information (clock selection bits).
uint32_t g_boardFlags = 0;
// The clock-emulation switch of on-chip unit 0x111.
uint32_t g_clockEmu = 1;
// The pin masks and control word of ex_pincont.
uint32_t g_pinMask = 0, g_pinSel = 0;
// Security ID states that item 0x100 answers: asked (mode 1) and sent (mode 0).
uint16_t g_secAsk = 1, g_secSend = 1;
// Memory: guarded ranges (the driver's map check) and the code-flash block
// ends of the chip; the RAM-monitor windows of ex_rrmmapping.
struct Guard {
    uint32_t first, last;
    int32_t code;
};
// Searched in the order they were added, so the first overlapping guard decides the code.
std::vector<Guard> g_guards;
std::vector<uint32_t> g_flashEnds;
std::vector<ExRrmMap> g_rrm;
// The emulator's mask-option (0) and emulation-option (1) lists.
std::vector<uint8_t> g_opts[2];

#define FAKE_NAME(name, ...) #name,
// The table's order must match the EXI_ numbers, because one index selects the name here, the
// forced answer and the case in behave.
const char* const kNames[EXI_COUNT] = {MVX_EX_TABLE(FAKE_NAME, FAKE_NAME)};
#undef FAKE_NAME

int indexOf(const char* name) {
    for (int i = 0; i < EXI_COUNT; ++i)
        if (strcmp(kNames[i], name) == 0) return i;
    return -1;
}

// PostMessageA queues the message and returns, so a driver call does not wait for the window to
// handle it.
void post(UINT msg, WPARAM wp) {
    if (g_hwnd) PostMessageA(g_hwnd, msg, wp, 0);
}

[[maybe_unused]] void put16(uint8_t* p, uint16_t v) {
    memcpy(p, &v, 2);
}
// memcpy allows any alignment of the target and writes the host's byte order.
void put32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

// Writes fields at fixed offsets into the caller's 289 bytes. Clearing them first terminates the
// strings and leaves the other fields 0.
void fillEnv(uint8_t* e) {
    memset(e, 0, 289);
#if FAKE_KIND == FAKE_KIND_POD
    strcpy(reinterpret_cast<char*>(e + 96), "ZJQ0 ORBPOD Executor V1.00");
    strcpy(reinterpret_cast<char*>(e + 144), "ZJQ0 ORBPOD Monitor V1.00");
    put32(e + 240, 0x20000);
    put16(e + 250, 2);
    put16(e + 252, 20);
    put16(e + 254, 3);
    put16(e + 256, 3);
    put16(e + 258, 4);
    e[260] = 18;
    e[261] = 10;
    e[262] = 8;
    e[264] = 2;
    e[265] = 1;
    put32(e + 280, 0xBE2FC3);
    put16(e + 284, 16);
    put16(e + 286, 62);
#else
    if (g_link) strcpy(reinterpret_cast<char*>(e + 48), "OCD Control Code V1.00");
    e[260] = 1;
    e[261] = 1;
    put32(e + 280, 0x802280);
#if FAKE_KIND == FAKE_KIND_OCDR
    strcpy(reinterpret_cast<char*>(e + 96), "ZJQ0R TAPS2 Executor E1.00a");
    e[262] = 1;
    e[265] = 1;
#else
    strcpy(reinterpret_cast<char*>(e + 96), "ZJQ0 TAPS2 Executor E1.00a");
    put16(e + 284, 1);
#endif
#endif
}

void fillBoard(BoardInfo* b) {
    *b = BoardInfo{};
    strcpy(b->ident, "V1.00");
#if FAKE_KIND == FAKE_KIND_POD
    b->model = 0x0100;
    b->firmware = 0x0100;
    b->control = BoardEntry{0x0001, 0x0100, 0, 0};
    b->io = BoardEntry{0x0002, 0x0100, 0, 0};
#else
    b->flags = BOARD_FLAG_OCD;
    b->model = 0x4100;
    b->firmware = 0x0100;
#endif
    // The scripted flags are added to those of the personality, so a test can set bits but cannot
    // clear BOARD_FLAG_OCD.
    b->flags |= g_boardFlags;
    // Comes last because the personality's model is the default that a scripted one replaces.
    b->model = fakeBoardModel(b->model);
}

// Maps access sizes 0, 1 and 2 to 1, 2 and 4 bytes. 0 stands for an invalid size, and callers must
// test it before dividing by the unit.
uint32_t unitOf(uint16_t acc) {
    return acc == 0 ? 1 : acc == 1 ? 2 : acc == 2 ? 4 : 0;
}

// Shared by read and write. The checks run in the order mode and size, bounds, run state, guards,
// and nothing is moved until all have passed.
int32_t memAccess(ExMemReq* r, bool write) {
    uint32_t unit = unitOf(r->acc_size);
    const bool flash =
        write && (r->mode == 0x30 || r->mode == 0x31 || r->mode == 0x38 || r->mode == 0x39);
    if ((r->mode > 2 && !flash) || unit == 0) return 0x0400;
    if (flash && FAKE_KIND == FAKE_KIND_POD) return 0x0400;
    // A write gives its length in units, a read in bytes: a write with count 3 and acc_size 2
    // covers 12 bytes.
    uint32_t bytes = write ? uint32_t(r->count) * unit : r->number;
    // The address is tested before the subtraction, which therefore cannot wrap. Comparing with
    // the remaining space also avoids an overflow of addr + bytes.
    if (bytes == 0 || bytes > 0xFFFF || r->addr >= kMemSize || bytes > kMemSize - r->addr)
        return 0x0400;
    if ((r->mode == 0 || flash) && g_running) return 0x0300;
    // The emulator takes one access unit per request while running.
    if (FAKE_KIND == FAKE_KIND_POD && r->mode == 2 && bytes != unit) return 0x0400;
    // Ranges are inclusive at both ends. With a guard on 0x1000 to 0x1FFF, an access of 0x20 bytes
    // at 0x0FF0 overlaps it and reports 0x1000, the first guarded address it touches, in addr2.
    for (const Guard& g : g_guards)
        if (g.first <= r->addr + bytes - 1 && r->addr <= g.last) {
            r->addr2 = r->addr > g.first ? r->addr : g.first;
            return g.code;
        }
    uint8_t* data = static_cast<uint8_t*>(r->data);
    // These two modes erase to 0xFF and do not look at the data pointer.
    if (r->mode == 0x31 || r->mode == 0x39)
        memset(g_mem + r->addr, 0xFF, bytes);
    else if (write)
        memcpy(g_mem + r->addr, data, bytes);
    else
        memcpy(data, g_mem + r->addr, bytes);
    return 0;
}

// The driver's map check of [addr, addr + bytes - 1]: the memory's bounds
// (0x0400) and the guards (their code, the first failing address in addr2).
int32_t mapCheck(ExMemReq* r, uint32_t addr, uint32_t bytes) {
    // At 0xFFFF0 only 0x10 bytes remain, so a length of 0x20 is refused there.
    if (bytes == 0 || addr >= kMemSize || bytes > kMemSize - addr) return 0x0400;
    for (const Guard& g : g_guards)
        if (g.first <= addr + bytes - 1 && addr <= g.last) {
            r->addr2 = addr > g.first ? addr : g.first;
            return g.code;
        }
    return 0;
}

// The checks that fill, copy, search and compare share.
int32_t opGate(const ExMemReq* r) {
    if (r->mode > 1 || unitOf(r->acc_size) == 0 || r->verify > 1) return 0x0400;
    // Mode 0 needs a stopped target, while mode 1 also works during a run.
    if (r->mode == 0 && g_running) return 0x0300;
    return 0;
}

// number is the length of the range in bytes; count and the access size give the length of the
// pattern, 1 to 64 bytes.
int32_t memFill(ExMemReq* r) {
    const uint32_t unit = unitOf(r->acc_size);
    const uint32_t pat = uint32_t(r->count) * unit;
    if (unit == 0 || pat == 0 || pat > 64) return 0x0400;
    // Tested before opGate, so an oversized pattern gets this code even while the target runs.
    if (pat > r->number) return 0x0407;
    if (int32_t rc = opGate(r)) return rc;
    if (int32_t rc = mapCheck(r, r->addr, r->number)) return rc;
    const auto* p = static_cast<const uint8_t*>(r->data);
    // The pattern repeats and may be cut at the end: AA BB CC over 7 bytes gives AA BB CC AA BB CC
    // AA.
    for (uint32_t i = 0; i < r->number; ++i)
        g_mem[r->addr + i] = p[i % pat];
    return 0;
}

int32_t memCopy(ExMemReq* r) {
    if (r->number == 0 || r->number >= 0x80000000u) return 0x0400;
    if (int32_t rc = opGate(r)) return rc;
    const uint32_t n = r->number;
    // Refuses overlapping ranges. Copying 0x100 bytes from 0x1000 to 0x10FF shares one byte and
    // fails, while a copy to 0x1100 passes.
    if (r->addr2 + n - 1 >= r->addr && r->addr2 <= r->addr + n - 1) return 0x030E;
    const uint32_t src = r->addr, dst = r->addr2;
    // If a guard is hit, mapCheck overwrites addr2, which held the destination. A caller that
    // repeats the request has to set it again.
    if (int32_t rc = mapCheck(r, src, n)) return rc;
    if (int32_t rc = mapCheck(r, dst, n)) return rc;
    memmove(g_mem + dst, g_mem + src, n);
    return 0;
}

// number counts start positions, not bytes, and each position is tried whatever the access size.
int32_t memSearch(ExMemReq* r) {
    const uint32_t unit = unitOf(r->acc_size);
    if (unit == 0) return 0x0400;
    const uint32_t len = uint32_t(r->count) * unit;
    if (len > 64) return 0x0408;
    if (len == 0 || r->number == 0 || r->direction > 1) return 0x0400;
    if (len > r->number) return 0x0409;
    if (int32_t rc = opGate(r)) return rc;
    // The last start position needs len - 1 further bytes: 0x10 positions with a 4-byte pattern
    // check 0x13 bytes.
    if (int32_t rc = mapCheck(r, r->addr, r->number + len - 1)) return rc;
    const auto* p = static_cast<const uint8_t*>(r->data);
    // Assume no match. The call answers 0 whether or not the pattern is found, so result alone
    // tells the two apart.
    r->result = 1;
    for (uint32_t i = 0; i < r->number; ++i) {
        // Direction 1 starts at the highest position: for addr 0x100 and number 0x10 it tries
        // 0x10F first and 0x100 last.
        const uint32_t at = r->direction ? r->addr + r->number - 1 - i : r->addr + i;
        if (memcmp(g_mem + at, p, len) == 0) {
            r->result = 0;
            r->addr2 = at;
            break;
        }
    }
    return 0;
}

// Compares unit by unit and stops at the first difference, which it describes in the caller's
// data. result is 1 for a difference and 0 for equal ranges.
int32_t memCompare(ExMemReq* r) {
    const uint32_t unit = unitOf(r->acc_size);
    // The unit is tested first because the remainder at the end would divide by 0. count is only
    // checked here and does not limit the comparison.
    if (unit == 0 || r->count == 0 || r->count > (unit == 4 ? 64 : 85) || r->number % unit)
        return 0x0400;
    if (int32_t rc = opGate(r)) return rc;
    const uint32_t a = r->addr, b = r->addr2, n = r->number;
    if (int32_t rc = mapCheck(r, a, n)) return rc;
    if (int32_t rc = mapCheck(r, b, n)) return rc;
    r->result = 0;
    for (uint32_t i = 0; i < n; i += unit)
        if (memcmp(g_mem + a + i, g_mem + b + i, unit) != 0) {
            auto* rec = static_cast<uint8_t*>(r->data);
            // Each value slot is at least 2 bytes wide. Single bytes stand at offsets 8 and 10 of
            // a 12-byte record, 4-byte units at 8 and 12 of a 16-byte one.
            const uint32_t vs = unit < 2 ? 2 : unit;
            memset(rec, 0, 8 + 2 * vs);
            put32(rec, a + i);
            put32(rec + 4, b + i);
            memcpy(rec + 8, g_mem + a + i, unit);
            memcpy(rec + 8 + vs, g_mem + b + i, unit);
            r->result = 1;
            break;
        }
    return 0;
}

// Items 0x200-0x205: the size and contents of the mask-option and the
// emulation-option list, and the choice of an option by its names.
int32_t optionItem(uint64_t mode, uint64_t item, uint16_t* size, uint8_t* rec) {
    const bool emu = item >= 0x203;
    const std::vector<uint8_t>& l = g_opts[emu];
    // Taking 3 from the emulation-option items lets both lists share the cases: 0x204 is handled
    // as 0x201 on the second list.
    switch (item - (emu ? 3 : 0)) {
    case 0x200:
        if (mode != 1) return 0x0400;
        *size = 1;
        put32(rec, uint32_t(l.size()));
        return 0;
    case 0x201:
        if (mode != 1) return 0x0400;
        // size comes in as the buffer's length in 4-byte words and goes out as that of the whole
        // list, rounded up. For a 42-byte list and size 4, 16 bytes are copied and 11 is returned,
        // which shows that the copy was cut.
        if (const size_t n = l.size() < size_t(*size) * 4 ? l.size() : size_t(*size) * 4)
            memcpy(rec, l.data(), n);
        *size = uint16_t((l.size() + 3) / 4);
        return 0;
    default: {
        // The request is 16 words: a 32-byte terminal name followed by a 32-byte option name. The
        // choice is only looked up, not stored.
        if (mode != 0 || *size != 16) return 0x0400;
        const auto* terminal = reinterpret_cast<const char*>(rec);
        // A list entry has a 40-byte head, with the terminal name at 0 and the option count at 34,
        // followed by 32 bytes per option. With two options the next entry starts 104 bytes
        // further on.
        for (size_t off = 0; off + 40 <= l.size();) {
            const auto* r = reinterpret_cast<const char*>(&l[off]);
            const uint16_t n = uint16_t(l[off + 34] | l[off + 35] << 8);
            // An entry that runs past the end of the list stops the walk, and the choice is then
            // refused.
            if (off + 40 + 32u * n > l.size()) break;
            for (uint16_t k = 0; strncmp(r, terminal, 32) == 0 && k < n; ++k)
                if (strncmp(r + 40 + 32 * k, terminal + 32, 32) == 0) return 0;
            off += 40 + 32u * n;
        }
        return 0x0400;
    }
    }
}

// ex_rrmread: the monitor windows of ex_rrmmapping (adapters: 1-16 bytes
// inside one window) or the emulator's monitor (one 64 KB page, 2048 bytes).
int32_t rrmRead(const uint64_t* a) {
    const uint32_t addr = uint32_t(a[1]), count = uint32_t(a[2]);
    auto* data = reinterpret_cast<uint8_t*>(a[3]);
    auto* state = reinterpret_cast<uint8_t*>(a[4]);
#if FAKE_KIND == FAKE_KIND_POD
    // The last test keeps the block in one 64 KB page: 0x20 bytes at 0x1FFF0 would end at 0x2000F
    // and are refused.
    if (a[0] > 1 || addr > 0xDFFFF || count == 0 || count > 2048 ||
        (addr >> 16) != ((addr + count - 1) >> 16))
        return 0x0400;
#else
    if (a[0] != 0 || count == 0 || count > 16) return 0x0400;
    // A single window has to contain the whole block. Two adjoining windows that cover it together
    // are not enough.
    bool inside = false;
    for (const ExRrmMap& m : g_rrm)
        inside = inside || (addr >= m.s_addr && addr + count <= m.s_addr + m.size);
    if (!inside) return 0x0400;
#endif
    // Either output may be null if the caller does not want it.
    if (data) memcpy(data, g_mem + addr, count);
    if (state) memset(state, 0, count);
    return 0;
}

// values advances separately from the ids, because one bank id stands for several values.
int32_t regAccess(uint64_t mode, uint64_t count, const uint64_t* a, bool write) {
    if (mode > 2 || count == 0 || count > 255) return 0x0400;
    if (mode == 0 && g_running) return 0x0300;
    if (!g_power) return 0x03A0;
    auto* ids = reinterpret_cast<const uint16_t*>(a[2]);
    auto* values = reinterpret_cast<uint32_t*>(a[3]);
    for (uint64_t i = 0; i < count; ++i) {
        // All registers of a bank: r0-r7 of the bank (and PC, SP, PSW
        // when read).
        if ((ids[i] & 0x3FF) == 0x3FF) {
            // Such an id yields 11 values on a read but takes 8 on a write, and the caller's array
            // must allow for that. Reading the ids 0x0BFF and 512 gives 12 values: registers 0x800
            // to 0x807, then 512, 513, 514 and 512 again.
            const uint32_t bank = ids[i] & 0xF800u;
            const uint32_t all[11] = {bank,     bank + 1, bank + 2, bank + 3, bank + 4, bank + 5,
                                      bank + 6, bank + 7, 512,      513,      514};
            for (int k = 0; k < (write ? 8 : 11); ++k)
                if (write)
                    g_regs[all[k]] = *values++;
                else
                    *values++ = g_regs[all[k]];
            continue;
        }
        // Numbers from 512 up do not depend on the register bank.
        const uint16_t id = (ids[i] & 0x3FF) >= 512 ? uint16_t(ids[i] & 0x7FF) : ids[i];
        // Id 0x0A00 has thus become 512, while 0x0801 keeps its bank and selects entry 0x801.
        if (write)
            g_regs[id] = *values++;
        else
            *values++ = g_regs[id];
    }
    return 0;
}

int32_t sfrAccess(uint64_t mode, uint64_t count, ExSfrItem* items, bool write) {
    if (mode > 2 || count == 0 || count > 254) return 0x0400;
    if (mode == 0 && g_running) return 0x0300;
    if (!g_power) return 0x03A0;
    // Items are checked and carried out one by one, so those before a refused item have already
    // taken effect.
    for (uint64_t i = 0; i < count; ++i) {
        ExSfrItem& it = items[i];
        uint32_t off = it.offset;
        uint32_t size = it.data_size == 1 ? 2 : 1;
        // The highest offset accepted is 0xFFFFE, which leaves room for a two-byte access.
        if ((it.data_size != 0 && it.data_size != 1 && it.data_size != 3) || off >= kMemSize - 1)
            return 0x0400;
        if (it.data_size == 3) {
            if (it.bit > 7) return 0x0400;
            // Size 3 addresses a single bit: bit 3 gives mask 0x08, and a write leaves the other
            // seven bits as they were.
            uint8_t mask = uint8_t(1u << it.bit);
            if (write)
                g_sfr[off] = uint8_t(it.value ? (g_sfr[off] | mask) : (g_sfr[off] & ~mask));
            else
                it.value = (g_sfr[off] & mask) ? 1 : 0;
        } else if (write) {
            uint32_t v = it.value;
            memcpy(g_sfr + off, &v, size);
        } else {
            // Zeroed first, because only one or two bytes are copied in and the caller gets all 32
            // bits.
            uint32_t v = 0;
            memcpy(&v, g_sfr + off, size);
            it.value = v;
        }
    }
    return 0;
}

// What each modelled function does once the call has passed the gate;
// every other function answers 2 (not supported).
// The emulator's coverage memory: four flag bits (read, write, execute, a
// fourth) per address below 0xE0000.
constexpr uint32_t kCovSize = 0xE0000;
uint8_t g_cov[kCovSize];

// A range in one 64 KB bank below the end of the coverage memory.
bool covRange(uint32_t first, uint32_t last) {
    // Requiring first <= last keeps the callers' lengths from wrapping. A range from 0x1FFFF to
    // 0x20000 is refused since it crosses banks.
    return first <= last && last < kCovSize && (first >> 16) == (last >> 16);
}

// Kind 0 returns flags and counts, kind 1 flags alone, kind 2 counts alone. The mode sets how many
// addresses share one flag nibble.
[[maybe_unused]] int32_t covRead(uint64_t kind, uint64_t mode, ExCovReq* r) {
    // The bits 0x3000 are ignored, so 0x1001 acts as mode 1.
    mode &= ~0x3000u;
    if (kind > 2 || mode > 2 || !covRange(r->saddr, r->eaddr)) return 0x0400;
    const uint32_t n = r->eaddr - r->saddr + 1;
    const uint32_t unit = mode == 0 ? 1 : mode == 1 ? 64 : 1024;
    // The range must be a whole number of units. 2048 units fill 1024 bytes of output; kind 2
    // writes none and has no such limit.
    if (n % unit || (kind < 2 && n / unit > 2048)) return 0x0400;
    r->size = n;
    r->exe_cnt = r->read_cnt = r->write_cnt = r->used_cnt = 0;
    auto* out = static_cast<uint8_t*>(r->data);
    for (uint32_t u = 0; u < n / unit; ++u) {
        uint8_t all = 0x0F;
        for (uint32_t i = 0; i < unit; ++i) {
            const uint8_t f = g_cov[r->saddr + u * unit + i] & 0x0F;
            // A flag survives for a unit only if each of its addresses has it.
            all &= f;
            if (kind != 1) {
                // The counts are per address, not per unit. Flags 5 add one to read, execute and
                // used, and nothing to write.
                r->read_cnt += f & 1;
                r->write_cnt += f >> 1 & 1;
                r->exe_cnt += f >> 2 & 1;
                r->used_cnt += (f & 7) != 0;
            }
        }
        if (kind == 2) continue;
        // Two units share a byte, the even one in the low nibble: flags 3 then 7 give 0x73. The
        // even unit assigns the whole byte and so clears old contents before the odd one is merged
        // in.
        if (u & 1)
            out[u / 2] = uint8_t(out[u / 2] | all << 4);
        else
            out[u / 2] = all;
    }
    return 0;
}

// Takes the nibble layout that covRead gives for single addresses: byte 0x73 sets the first
// address to 3 and the next to 7. One call covers at most 2048 addresses.
[[maybe_unused]] int32_t covWrite(const ExCovWriteReq* w) {
    if (g_running) return 0x0300;
    if (!covRange(w->saddr, w->eaddr) || w->eaddr - w->saddr >= 2048) return 0x0400;
    const auto* in = static_cast<const uint8_t*>(w->data);
    for (uint32_t i = 0; i <= w->eaddr - w->saddr; ++i)
        g_cov[w->saddr + i] = uint8_t(i & 1 ? in[i / 2] >> 4 : in[i / 2] & 0x0F);
    return 0;
}

[[maybe_unused]] int32_t covClear(uint64_t kind, const uint32_t* range) {
    if (g_running) return 0x0300;
    // Kind 0 clears everything and does not look at range, which kind 1 reads as an inclusive
    // first and last address.
    if (kind == 0) {
        memset(g_cov, 0, sizeof g_cov);
        return 0;
    }
    if (kind != 1 || !covRange(range[0], range[1])) return 0x0400;
    memset(g_cov + range[0], 0, range[1] - range[0] + 1);
    return 0;
}

// Kind 0 (patterns, kind 1, are not taken): the first address of the
// range, upwards (w14 0) or downwards, whose read, write and execute marks
// make one of the values: 0 none, 1 execute, 2 read, 3 write, 4 both, 5-7
// execute with read, write, both.
[[maybe_unused]] int32_t covSearch(uint64_t kind, ExCovSearch* r) {
    if (kind != 0) return 2;
    // d32 holds the start, the number of addresses and, after a hit, the address found. The start
    // is tested before the subtraction so that it cannot wrap.
    if (!r->items || r->d32[1] == 0 || r->d32[0] >= kCovSize || r->d32[1] > kCovSize - r->d32[0])
        return 0x0400;
    // 1 means nothing found. The call answers 0 in either case.
    r->w20 = 1;
    for (uint32_t k = 0; k < r->d32[1]; ++k) {
        const uint32_t at = r->w14 ? r->d32[0] + r->d32[1] - 1 - k : r->d32[0] + k;
        const unsigned rw = g_cov[at] & 3u, x = g_cov[at] >> 2 & 1u;
        // Flags 7 (read, write, execute) become 4 + 3 = 7, flags 4 become 1, and flags 1 become 1
        // + 1 = 2. The fourth flag bit has no influence.
        const uint16_t v = uint16_t(x ? (rw ? 4 + rw : 1) : (rw ? 1 + rw : 0));
        for (uint16_t i = 0; i < r->count; ++i)
            if (r->items[i] == v) {
                r->d32[2] = at;
                r->w20 = 0;
                return 0;
            }
    }
    return 0;
}

// device-side choice: the code-coverage memory is the execute flag.
[[maybe_unused]] int32_t ccmClear(uint64_t kind, uint64_t first, uint64_t count) {
    // Kind 1 covers the whole coverage memory, kind 0 count addresses from first. The read and
    // write flags stay, and a running target is no obstacle here, unlike in covClear.
    if (kind == 1) {
        for (uint8_t& f : g_cov)
            f &= uint8_t(~4u);
        return 0;
    }
    if (kind != 0 || count == 0 || !covRange(uint32_t(first), uint32_t(first + count - 1)))
        return 0x0400;
    for (uint64_t i = first; i < first + count; ++i)
        g_cov[i] &= uint8_t(~4u);
    return 0;
}

// Carries out a call that dispatch let through. a holds the arguments in order, pointers included,
// so each case must cast them to the types of its own function.
int32_t behave(int idx, const uint64_t* a) {
    switch (idx) {
    case EXI_ex_initexec: {
        // A second start is refused until ex_exit has ended the first.
        if (g_init) return 0x01A6;
        char* name = reinterpret_cast<char*>(a[0]);
        auto* inf = reinterpret_cast<const ExInitInf*>(a[2]);
        if (!inf) return 0x0400;
        // Copied before an empty name is filled in below, so a test sees what the caller passed.
        // The buffer must hold the full 65 bytes.
        if (name) memcpy(g_lastName, name, sizeof g_lastName);
        g_lastInf = *inf;
        if (name && !name[0]) snprintf(name, 65, "%s", FAKE_NAME_TEXT);
        // Set before the post below, or that first message would have no window to go to.
        g_hwnd = inf->hWnd;
        g_init = true;
        post(EX_WM_CPUSTAT, 0);
        return 0;
    }
    case EXI_ex_exit:
        if (a[0] != EX_END_PROC) return 0x0400;
        g_running = false;
        g_init = false;
        g_hwnd = HWND();
        return 0;
    case EXI_ex_reset:
        if (g_running) return 0x0300;
        g_pc = 0;
        return 0;
    case EXI_ex_getenv: {
        auto* e = reinterpret_cast<uint8_t*>(a[0]);
        // The buffer is cleared even if the call is then refused, so no old contents remain in it.
        memset(e, 0, 289);
        if (g_running) return 0x0300;
        fillEnv(e);
        return 0;
    }
    case EXI_ex_boardinfo:
        fillBoard(reinterpret_cast<BoardInfo*>(a[0]));
        return 0;
    case EXI_ex_getstatus: {
        auto* s = reinterpret_cast<ExStatus*>(a[0]);
        // While the target runs, the last field is 0xFFFFFFFF instead of a pc. After a stop it is
        // the low 16 bits of the pc, along with the cause of that stop.
        if (g_running || !g_link)
            *s = ExStatus{0, g_running ? 1u : 0u, 0, 0xFFFFFFFFu};
        else
            *s = ExStatus{0, 0, g_brkCause, g_pc & 0xFFFF};
        return 0;
    }
    case EXI_ex_setenv: {
        if (g_running) return 0x0300;
        auto* e = reinterpret_cast<ExEnv*>(a[1]);
#if FAKE_KIND == FAKE_KIND_POD
        if (a[0] == 1) {
            *e = ExEnv{g_trcSize, 0, 0, g_pevSw, 1, g_flsafe, 0};
            return 0;
        }
        // One of five sizes is accepted. All checks precede the assignments, so a refused call
        // leaves the settings unchanged.
        const uint32_t t = e->trcmem_size;
        if (a[0] != 0 || e->pev_sw > 1 ||
            (t != 0x2000 && t != 0x4000 && t != 0x8000 && t != 0x10000 && t != 0x20000))
            return 0x0400;
        g_trcSize = t;
        g_flsafe = e->flsafe_sw;
#else
        if (!g_power) return 0x03A0;
        if (a[0] == 1) {
            *e = ExEnv{0, 0, 0, g_pevSw, FAKE_KIND == FAKE_KIND_OCDR ? uint8_t(1) : uint8_t(0), 0, 0};
            return 0;
        }
        if (a[0] != 0 || e->pev_sw > (FAKE_KIND == FAKE_KIND_OCDR ? 3 : 1)) return 0x0400;
#endif
        g_pevSw = e->pev_sw;
        return 0;
    }
    // dispatch lets these two pass without ex_initexec, so they answer 2 even before it.
    case EXI_ex_bussize:
    case EXI_ex_initrirm:
        return 2;
    case EXI_ex_mapping: {
        // The request is checked and nothing is stored; tests see the mapping through the recorded
        // call.
        auto* r = reinterpret_cast<const ExMapReq*>(a[0]);
        if (FAKE_KIND != FAKE_KIND_POD && r->type != 1) return 2;
        if (g_running) return 0x0300;
        if (r->mode != 0) return 0x0400;
        if (r->type != 0 && r->type != 1 && r->type != 2 && r->type != 0x11) return 0x0400;
        if (r->s_addr > r->e_addr || r->e_addr > 0xFFFF) return 0x0313;
        return 0;
    }
    case EXI_ex_stkmapping:
        if (FAKE_KIND != FAKE_KIND_POD) return 2;
        if (g_running) return 0x0300;
        return a[0] != 0 ? 0x0400 : a[1] > a[2] ? 0x0313 : 0;
    case EXI_ex_initimem2: {
        auto* r = reinterpret_cast<ExIMem2*>(a[1]);
        if (g_running) return 0x0300;
        // Both personalities keep what was set, standing for the chip's sizes.
        if (a[0] == 0) {
            g_imem = *r;
            return 0;
        }
        if (a[0] != 1) return 0x0400;
        *r = g_imem;
        return 0;
    }
    case EXI_ex_clock: {
        auto* t = reinterpret_cast<uint16_t*>(a[1]);
        if (g_running) return 0x0300;
        if (a[0] == EX_REF) *t = g_clock;
        else if (a[0] == EX_SET) g_clock = *t;
        else return 0x0400;
        return 0;
    }
    case EXI_ex_rrmmapping: {
        auto* n = reinterpret_cast<uint16_t*>(a[1]);
        auto* m = reinterpret_cast<ExRrmMap*>(a[2]);
        // A null area pointer asks for the count alone.
        if (a[0] == 1) {
            *n = uint16_t(g_rrm.size());
            if (m) memcpy(m, g_rrm.data(), g_rrm.size() * sizeof(ExRrmMap));
            return 0;
        }
        if (a[0] != 0 || *n > 8) return 0x0400;
        // Replaces the previous windows altogether, so a count of 0 removes them.
        g_rrm.assign(m, m + *n);
        return 0;
    }
    case EXI_ex_rrmread:
        return rrmRead(a);
    case EXI_ex_socunitinfo2: {
        auto* size = reinterpret_cast<uint16_t*>(a[2]);
        auto* rec = reinterpret_cast<uint8_t*>(a[3]);
        // The emulator's emulation-option items also answer while running.
        const bool emuItem = FAKE_KIND == FAKE_KIND_POD && a[1] >= 0x203 && a[1] <= 0x205;
        if (g_running && !emuItem) return 0x0300;
        if (a[0] > 1) return 0x0400;
        // Handled ahead of the emulator's refusal of items below 0x200, so this item works in each
        // personality.
        if (a[1] == 0x111) {
            // Clock emulation: a switch 0 or 1 and a value.
            if (a[0] == 1) {
                *size = 2;
                put32(rec, g_clockEmu);
                put32(rec + 4, 0xFFFFFFFFu);
                return 0;
            }
            uint32_t v;
            memcpy(&v, rec, 4);
            if (*size != 2 || v > 1) return 0x0400;
            g_clockEmu = v;
            return 0;
        }
        if (FAKE_KIND == FAKE_KIND_POD && a[1] < 0x200) return 0x0400;
        if (a[1] == 0x100) {
            if (a[0] == 1) *size = 5, memset(rec, 0, 16);
            else if (*size != 5) return 0x0400;
            // The state word follows the first 16 bytes, which reading clears. Sending requires
            // size 5 and also gets its state back in the record.
            put16(rec + 16, a[0] == 1 ? g_secAsk : g_secSend);
            return 0;
        }
        if (a[1] == 0x120) {
            if (a[0] != 1) return 0x0400;
            *size = 5;
            memset(rec, 0, 20);
            put32(rec, uint32_t(g_flashEnds.size()));
            return 0;
        }
        if (a[1] == 0x121) {
            if (a[0] != 1) return 0x0400;
            // size comes in as room in entries and goes out as entries written: with three block
            // ends and size 2, two are written and 2 is returned.
            const size_t n = g_flashEnds.size() < *size ? g_flashEnds.size() : *size;
            for (size_t i = 0; i < n; ++i)
                put32(rec + 4 * i, g_flashEnds[i]);
            *size = uint16_t(n);
            return 0;
        }
        if (FAKE_KIND == FAKE_KIND_POD && a[1] >= 0x200 && a[1] <= 0x205)
            return optionItem(a[0], a[1], size, rec);
        if (a[1] == 0x130) {
            if (a[0] == 0 && *size != 1) return 0x0400;
            uint32_t v;
            memcpy(&v, rec, 4);
            // Only the lowest bit of the switch is kept.
            if (a[0] == 0) g_porSw = v & 1;
            else put32(rec, g_porSw), *size = 1;
            return 0;
        }
        return 0x0400;
    }
#if FAKE_KIND == FAKE_KIND_POD
    case EXI_ex_covread:
        return covRead(a[0], a[1], reinterpret_cast<ExCovReq*>(a[2]));
    case EXI_ex_covwrite:
        return covWrite(reinterpret_cast<const ExCovWriteReq*>(a[0]));
    case EXI_ex_covclear:
        return covClear(a[0], reinterpret_cast<const uint32_t*>(a[1]));
    case EXI_ex_ccmclear:
        return ccmClear(a[0], a[1], a[2]);
    case EXI_ex_covsearch:
        return covSearch(a[0], reinterpret_cast<ExCovSearch*>(a[1]));
#endif
    case EXI_ex_memread:
        return memAccess(reinterpret_cast<ExMemReq*>(a[0]), false);
    case EXI_ex_memwrite:
        return memAccess(reinterpret_cast<ExMemReq*>(a[0]), true);
    case EXI_ex_memfill:
        return memFill(reinterpret_cast<ExMemReq*>(a[0]));
    case EXI_ex_memcopy:
        return memCopy(reinterpret_cast<ExMemReq*>(a[0]));
    case EXI_ex_memsearch:
        return memSearch(reinterpret_cast<ExMemReq*>(a[0]));
    case EXI_ex_memcompare:
        return memCompare(reinterpret_cast<ExMemReq*>(a[0]));
    case EXI_ex_regread:
        return regAccess(a[0], a[1], a, false);
    case EXI_ex_regwrite:
        return regAccess(a[0], a[1], a, true);
    case EXI_ex_sfrread:
        return sfrAccess(a[0], a[2], reinterpret_cast<ExSfrItem*>(a[3]), false);
    case EXI_ex_sfrwrite:
        return sfrAccess(a[0], a[2], reinterpret_cast<ExSfrItem*>(a[3]), true);
    case EXI_ex_run:
        if (g_running) return 0x0300;
        if (!g_power) return 0x03A0;
        if (a[0] >= 10) return 0x0400;
        // Comes after the checks, so a refused call does not use up the n-th-call counter, and
        // before the changes, so a forced failure leaves the target as it was.
        if (int32_t f = fakeExecForced()) return f;
        // Odd kinds carry a start address. fakeExecRun executes kind 8 only, so the others stay
        // running until ex_stop, fake_break or a reset of the fake.
        if (a[0] & 1) g_pc = uint32_t(a[1]);
        g_running = true;
        g_brkCause = 0;
        // Posted before the instructions execute, so the window gets the start ahead of the stop.
        post(EX_WM_BRKSTAT, 1);
        // The run takes place inside this call. If it hits its bound without reaching a stop, the
        // target simply stays running.
        if (uint32_t cause = 0; fakeExecRun(g_mem, g_regs, uint32_t(a[0]), uint32_t(a[2]), &cause)) {
            g_running = false;
            g_brkCause = cause;
            // A held stop suppresses the message only: the state has already changed, and
            // ex_getstatus shows it. The cause goes in the second byte, so 0x0C is posted as
            // 0x0C00.
            if (!fakeExecHoldStop()) post(EX_WM_BRKSTAT, cause << 8);
        }
        return 0;
    case EXI_ex_step:
        if (g_running) return 0x0300;
        if (!g_power) return 0x03A0;
        if (a[0] > 13) return 0x0400;
        if (int32_t f = fakeExecForced()) return f;
        // The start address is the third argument here, because the second is the instruction
        // count.
        if (a[0] & 1) g_pc = uint32_t(a[2]);
        g_brkCause = fakeExecStep(g_mem, g_regs, uint32_t(a[0]), uint32_t(a[1]), uint32_t(a[3]),
                                  uint32_t(a[4]));
        // A step posts no start message. A plain stop has cause 0, so its message carries 0.
        if (!fakeExecHoldStop()) post(EX_WM_BRKSTAT, g_brkCause << 8);
        return 0;
    case EXI_ex_stop:
        if (!g_power) return 0x03A0;
        if (!g_running) return 0x0301;
        g_running = false;
        g_brkCause = 0x09;
        // Posted without asking fakeExecHoldStop, so held notifications apply to steps and runs
        // but not to an explicit stop.
        post(EX_WM_BRKSTAT, 0x09 << 8);
        return 0;
    case EXI_ex_pincont: {
        // The pin masks and the pin-control word, kept as set.
        auto* mask = reinterpret_cast<uint32_t*>(a[1]);
        auto* sel = reinterpret_cast<uint32_t*>(a[2]);
        if (g_running) return 0x0300;
        if (!mask || !sel) return 0x0400;
        if (a[0] == EX_REF) {
            *mask = g_pinMask;
            *sel = g_pinSel;
        } else if (a[0] == EX_SET) {
            g_pinMask = *mask;
            g_pinSel = *sel;
        } else {
            return 0x0400;
        }
        return 0;
    }
    default: {
        int32_t rc = 2;
        // Each handler is asked only if the one before did not take the call. rc stays 2, not
        // supported, if none does.
        if (!fakeCondBehave(idx, a, g_running, &rc) && !fakeTrcBehave(idx, a, &rc))
            fakeTrcClearBehave(idx, a, &rc);
        return rc;
    }
    }
}

// A null pointer gives an empty vector, which the callers use to skip a list whose count is
// missing.
std::vector<uint8_t> bytesAt(uint64_t p, size_t n) {
    if (!p) return {};
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// The records a call points to: ex_mapping, ex_initimem2, ex_initrirm,
// ex_clock, ex_memread, ex_memwrite, ex_rrmmapping (count word, then the areas), ex_socunitinfo2
// (size word, then the record) and ex_covsearch (the record, then its values).
std::vector<uint8_t> recordBytes(int idx, const uint64_t* a) {
    switch (idx) {
    case EXI_ex_mapping: return bytesAt(a[0], sizeof(ExMapReq));
    case EXI_ex_initimem2: return bytesAt(a[1], sizeof(ExIMem2));
    case EXI_ex_initrirm: return bytesAt(a[0], sizeof(ExRirmReq));
    case EXI_ex_clock: return bytesAt(a[1], 2);
    case EXI_ex_memread:
    case EXI_ex_memwrite:
    case EXI_ex_memfill:
    case EXI_ex_memcopy:
    case EXI_ex_memsearch:
    case EXI_ex_memcompare: return bytesAt(a[0], sizeof(ExMemReq));
    case EXI_ex_covsearch: {
        std::vector<uint8_t> v = bytesAt(a[1], sizeof(ExCovSearch));
        if (v.empty()) return v;
        ExCovSearch r;
        // Copied into a local so the pointer and count can be read from properly aligned storage.
        // Three values add 6 bytes after the record, and at most 64 are taken.
        memcpy(&r, v.data(), sizeof r);
        const std::vector<uint8_t> items =
            bytesAt(uint64_t(uintptr_t(r.items)), 2u * (r.count > 64 ? 64 : r.count));
        v.insert(v.end(), items.begin(), items.end());
        return v;
    }
    case EXI_ex_rrmmapping: {
        std::vector<uint8_t> v = bytesAt(a[1], 2);
        if (v.empty()) return v;
        const uint16_t n = uint16_t(v[0] | v[1] << 8);
        // The recorded list is capped at the 8 areas that the call accepts, whatever the count
        // word says.
        std::vector<uint8_t> m = bytesAt(a[2], sizeof(ExRrmMap) * (n > 8 ? 8 : n));
        v.insert(v.end(), m.begin(), m.end());
        return v;
    }
    case EXI_ex_socunitinfo2: {
        std::vector<uint8_t> v = bytesAt(a[2], 2);
        if (v.empty()) return v;
        const uint16_t n = uint16_t(v[0] | v[1] << 8);
        // Item 0x100 has a record of fixed size. For the others the size word counts 4-byte units,
        // up to 16 of them: 5 means 20 bytes.
        std::vector<uint8_t> r = bytesAt(a[3], a[1] == 0x100 ? sizeof(ExSecId) : 4u * (n > 16 ? 16 : n));
        v.insert(v.end(), r.begin(), r.end());
        return v;
    }
    default: {
        std::vector<uint8_t> v = fakeCondRecord(idx, a);
        return v.empty() ? fakeTrcRecord(idx, a) : v;
    }
    }
}

// Records a call, then answers: a forced answer, the lost link, the gate
// before ex_initexec, or the function's own behaviour.
[[maybe_unused]] int32_t dispatch(int idx, const uint64_t* a, uint32_t n) {
    // Recorded before an answer is chosen, so forced and refused calls appear in the list too. The
    // pointed-to bytes are also taken now, before behave can overwrite them.
    FakeCall c{};
    snprintf(c.name, sizeof c.name, "%s", kNames[idx]);
    c.argc = n;
    memcpy(c.args, a, n * sizeof(uint64_t));
    g_calls.push_back(c);
    // Only an initialised driver takes the records as real.
    g_callData.push_back(g_init ? recordBytes(idx, a) : std::vector<uint8_t>());
    Forced& f = g_forced[idx];
    // With skip 2 and times 1, the first two calls behave normally, the third is forced and the
    // fourth is normal again. A forced answer wins over a lost link and a missing ex_initexec.
    if (f.skip > 0) --f.skip;
    else if (f.times != 0) {
        if (f.times > 0) --f.times;
        return f.code;
    }
    if (!g_link) return 0x0109;
    bool ungated = idx == EXI_ex_initexec || idx == EXI_ex_getenv || idx == EXI_ex_boardinfo ||
                   idx == EXI_ex_bussize || idx == EXI_ex_initrirm;
    // The link is tested first, so an uninitialised driver without a link reports the link.
    if (!g_init && !ungated) return 0x0100;
    return behave(idx, a);
}

// The overloads let one expression widen any argument: pointers choose this one, integers the
// other.
[[maybe_unused]] uint64_t widen(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}
[[maybe_unused]] uint64_t widen(uint64_t v) {
    return v;
}

// An object with a call operator, so the table's parenthesised argument list can directly follow
// Enter{...} in the macros below.
struct Enter {
    int idx;
    template <class... A> int32_t operator()(A... args) const {
        // The extra 0 keeps the array from being empty for functions without arguments. It is not
        // counted in the size passed on.
        uint64_t v[] = {widen(args)..., 0};
        return dispatch(idx, v, sizeof...(A));
    }
};

} // namespace

// ---- The driver names of this personality ----
#define FAKE_CAT_(a, b) a##b
// The second step makes the arguments expand before ## joins them; pasted directly,
// FAKE_ABSENT(name) would not be evaluated.
#define FAKE_CAT(a, b) FAKE_CAT_(a, b)
#define FAKE_SECOND(a, b, ...) b
// Gives 1 if the argument expands to FAKE_PROBE(), whose comma moves the 1 into second place, and
// otherwise the 0 supplied here.
#define FAKE_IS_PROBE(...) FAKE_SECOND(__VA_ARGS__, 0, )
#define FAKE_PROBE() ~, 1
#define FAKE_ABSENT(name) FAKE_IS_PROBE(FAKE_CAT(FAKE_ABSENT_, name))
#define FAKE_WHEN_0(...) __VA_ARGS__
#define FAKE_WHEN_1(...)
// For ex_maskopt, FAKE_ABSENT gives 1 and FAKE_WHEN_1 drops the definition. A name without a
// FAKE_ABSENT_ macro gives 0 and is defined, so adding or removing such a macro is all it takes to
// change the exports.
#define FAKE_IF_PRESENT(name, ...) FAKE_CAT(FAKE_WHEN_, FAKE_ABSENT(name))(__VA_ARGS__)

#if FAKE_KIND == FAKE_KIND_POD
#define FAKE_ABSENT_ex_rrmmapping FAKE_PROBE()
#else
#define FAKE_ABSENT_ex_trcsnap2 FAKE_PROBE()
#define FAKE_ABSENT_ex_stubset2 FAKE_PROBE()
#define FAKE_ABSENT_ex_ccmread FAKE_PROBE()
#define FAKE_ABSENT_ex_ccmclear FAKE_PROBE()
#define FAKE_ABSENT_ex_setdmm2 FAKE_PROBE()
#define FAKE_ABSENT_ex_emusw FAKE_PROBE()
#endif
// Lacking in every driver.
#define FAKE_ABSENT_ex_logflag FAKE_PROBE()
#define FAKE_ABSENT_ex_swbrkbkpt FAKE_PROBE()
#define FAKE_ABSENT_ex_maskopt FAKE_PROBE()
#define FAKE_ABSENT_ex_setdmm FAKE_PROBE()
#define FAKE_ABSENT_ex_sethnd FAKE_PROBE()
#define FAKE_ABSENT_ex_timerate FAKE_PROBE()
#define FAKE_ABSENT_ex_ns_timecond FAKE_PROBE()
#define FAKE_ABSENT_ex_ns_dbgVMP FAKE_PROBE()
#define FAKE_ABSENT_ex_socunitinfo FAKE_PROBE()
#define FAKE_ABSENT_ex_rrmsw FAKE_PROBE()

#if FAKE_KIND != FAKE_KIND_NONE
// params is the parenthesised parameter list and args the matching names, so each table row
// becomes a complete exported function that forwards to dispatch.
#define FAKE_DEF_X(name, params, args)                                                             \
    FAKE_IF_PRESENT(                                                                               \
        name, FAKE_EXPORT int32_t name params { return Enter{EXI_##name} args; })
#define FAKE_DEF_N(name)                                                                           \
    FAKE_IF_PRESENT(                                                                               \
        name, FAKE_EXPORT int32_t name() { return Enter{EXI_##name}(); })
MVX_EX_TABLE(FAKE_DEF_X, FAKE_DEF_N)
#endif

uint32_t fakeTraceSize() {
    return g_trcSize;
}

// ---- Test calls ----
FAKE_EXPORT int fake_kind(void) {
    return FAKE_KIND;
}

// New state needs a line here or in one of the resets it calls, or it carries over into the next
// test. The copies that fake_last_initexec returns are kept.
FAKE_EXPORT void fake_reset(void) {
    g_calls.clear();
    g_callData.clear();
    g_imem = ExIMem2{};
    g_clock = 0;
    g_porSw = 1;
    g_boardFlags = 0;
    fakeBoard2Reset();
    g_clockEmu = 1;
    g_pinMask = g_pinSel = 0;
    g_secAsk = g_secSend = 1;
    g_guards.clear();
    g_flashEnds.clear();
    g_rrm.clear();
    g_opts[0].clear();
    g_opts[1].clear();
    for (Forced& f : g_forced)
        f = Forced{0, 0, 0};
    g_init = g_running = false;
    g_link = g_power = true;
    g_hwnd = HWND();
    g_pc = g_brkCause = 0;
    g_pevSw = kPevInit;
    g_trcSize = 0x20000;
    g_flsafe = 0xF1FE;
    memset(g_mem, 0, sizeof g_mem);
    memset(g_sfr, 0, sizeof g_sfr);
    memset(g_regs, 0, sizeof g_regs);
    memset(g_cov, 0, sizeof g_cov);
    fakeExecReset();
    fakeCondReset();
    fakeTrcReset();
}

FAKE_EXPORT int fake_call_count(void) {
    return int(g_calls.size());
}

FAKE_EXPORT int fake_get_call(int i, FakeCall* out) {
    if (i < 0 || size_t(i) >= g_calls.size()) return -1;
    *out = g_calls[size_t(i)];
    return 0;
}

// Returns the full length even if less was copied: 100 recorded bytes with max 64 copy 64 and
// return 100. A null out asks for the length alone, and -1 means no such call.
FAKE_EXPORT int fake_get_call_data(int i, uint8_t* out, int max) {
    if (i < 0 || size_t(i) >= g_callData.size()) return -1;
    const std::vector<uint8_t>& d = g_callData[size_t(i)];
    const int n = int(d.size());
    if (out) memcpy(out, d.data(), size_t(n < max ? n : max));
    return n;
}

// Replaces any earlier setting for that name, so times 0 removes it and a negative times lasts
// until the next change. An unknown name is ignored.
FAKE_EXPORT void fake_set_answer(const char* name, int32_t code, int times) {
    int i = indexOf(name);
    if (i >= 0) g_forced[i] = Forced{code, times, 0};
}

FAKE_EXPORT void fake_set_answer_from(const char* name, int32_t code, int first, int times) {
    int i = indexOf(name);
    // first counts from 1: with 3, two calls answer as usual and the third is the first to be
    // forced.
    if (i >= 0) g_forced[i] = Forced{code, times, first > 1 ? first - 1 : 0};
}

FAKE_EXPORT void fake_set_security(uint16_t ask, uint16_t send) {
    g_secAsk = ask;
    g_secSend = send;
}

FAKE_EXPORT void fake_set_board_flags(uint32_t flags) {
    g_boardFlags = flags;
}

// Guards add up until fake_reset; there is no way to remove a single one.
FAKE_EXPORT void fake_set_mem_guard(uint32_t first, uint32_t last, int32_t code) {
    g_guards.push_back(Guard{first, last, code});
}

FAKE_EXPORT void fake_set_flash_blocks(const uint32_t* ends, int count) {
    g_flashEnds.assign(ends, ends + (count > 0 ? count : 0));
}

FAKE_EXPORT void fake_set_options(int which, const uint8_t* list, uint32_t size) {
    g_opts[which != 0].assign(list, list + size);
}

FAKE_EXPORT void fake_set_link(int up) {
    g_link = up != 0;
}
FAKE_EXPORT void fake_set_power(int on) {
    g_power = on != 0;
}
// Gives tests the array itself, so their writes bypass the bounds, run-state and guard checks.
FAKE_EXPORT uint8_t* fake_memory(void) {
    return g_mem;
}
FAKE_EXPORT uint8_t* fake_coverage(void) {
    return g_cov;
}
FAKE_EXPORT uint32_t* fake_registers(void) {
    return g_regs;
}
FAKE_EXPORT uint8_t* fake_sfrs(void) {
    return g_sfr;
}
FAKE_EXPORT int fake_running(void) {
    return g_running;
}
FAKE_EXPORT int fake_initialised(void) {
    return g_init;
}

// Lets a test stop a run from outside with a cause of its choice. On a stopped target it does
// nothing, so no second stop is posted.
FAKE_EXPORT void fake_break(uint16_t cause) {
    if (!g_running) return;
    g_running = false;
    g_brkCause = cause;
    post(EX_WM_BRKSTAT, WPARAM(cause) << 8);
}

// name must have room for all 65 bytes.
FAKE_EXPORT void fake_last_initexec(char* name, ExInitInf* inf) {
    memcpy(name, g_lastName, sizeof g_lastName);
    *inf = g_lastInf;
}
