// ex_socunitinfo2: the debug-unit pair, the self-programming emulation
// settings, the unit lists of the device data and the AutoincMode byte.
#include "pod.h"
#include "podbrk.h"
#include "podmem.h"
#include "podsess.h"

#include <drvframe.h>

#include <cstring>

namespace {

// Serves one request, opSocunitinfo2, which reads or writes a setting chosen by type. Settings
// live in the record g and in emulator registers, and a write updates both. The unit lists come
// from the device data's buffer: listOf finds the records, writeList copies out their names, and
// applySetting performs the register writes stored under a chosen name. Offsets taken from that
// buffer are checked against its size before use.
constexpr uint32_t kUnitA = 0xE2488, kUnitB = 0xE248C, kSpCtl = 0xE2548, kSpMode = 0xE254C;
constexpr uint32_t kSpBytes = 0xE2554;

// The initial values are also the reset state, since pod_units_reset_state assigns a fresh Units.
// A selector of -1 means none is chosen.
struct Units {
    uint32_t on = 1;
    int32_t selector = -1;
    uint32_t spMode = 2, spCtl = 0;
    uint32_t flag141 = 1;
    uint8_t bytes141[12] = {};
} g;

bool runningCached() {
    return (pod_cached_s() & 1) != 0;
}

// Built byte by byte, low byte first, so the records need no alignment.
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The unit records of list L (0 A, 1 B) in the device data's buffer.
const uint8_t* listOf(int l, uint16_t* count, size_t* size) {
    const uint8_t* zt = pod_zt_buffer(size);
    const PodDevData& d = pod_devdata();
    *count = d.list_count[l];
    // List B follows list A's 44-byte records: with three units in A it starts at 132. If the
    // records overrun the buffer, the count becomes 0 and callers' loops do nothing.
    const size_t skip = l ? size_t(d.list_count[0]) * 44 : 0;
    if (!zt || skip + size_t(*count) * 44 > *size) {
        *count = 0;
        return nullptr;
    }
    return zt + skip;
}

// Per unit: its name, a header (kind, settings, the u32's low half, 0) and
// the names of its settings; the bytes written.
uint32_t writeList(int l, uint8_t* out) {
    // A unit takes 40 bytes plus 32 per setting, so three settings make 136 bytes or 34 words. The
    // output size is not checked here; the caller must provide the room.
    uint16_t n = 0;
    size_t size = 0;
    const uint8_t* recs = listOf(l, &n, &size);
    const uint8_t* zt = pod_zt_buffer(&size);
    uint32_t at = 0;
    for (uint16_t k = 0; k < n; ++k) {
        const uint8_t* r = recs + 44u * k;
        const uint16_t settings = get16(r + 34);
        const uint32_t first = get32(r + 40);
        // 40ull makes the sum 64-bit, so a large offset cannot wrap past the check. A bad record
        // ends the list, keeping the units before it.
        if (first + 40ull * settings > size) break;
        std::memcpy(out + at, r, 32);
        const uint16_t head[4] = {get16(r + 32), settings, get16(r + 36), 0};
        std::memcpy(out + at + 32, head, 8);
        at += 40;
        for (uint16_t i = 0; i < settings; ++i, at += 32)
            std::memcpy(out + at, zt + first + 40u * i, 32);
    }
    return at;
}

// Compares up to 32 bytes, so a name filling its whole field needs no terminator.
bool sameName(const uint8_t* a, const uint8_t* b) {
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), 32) ==
           0;
}

// The named setting of list L: its register writes performed in order.
int32_t applySetting(int l, const uint8_t* names) {
    // NAMES holds the unit's name and, 32 bytes on, the setting's. The first unit that matches
    // decides: if it lacks the setting, later units are not tried.
    uint16_t n = 0;
    size_t size = 0;
    const uint8_t* recs = listOf(l, &n, &size);
    const uint8_t* zt = pod_zt_buffer(&size);
    for (uint16_t k = 0; k < n; ++k) {
        const uint8_t* r = recs + 44u * k;
        if (!sameName(r, names)) continue;
        const uint16_t settings = get16(r + 34);
        const uint32_t first = get32(r + 40);
        for (uint16_t i = 0; i < settings && first + 40ull * (i + 1) <= size; ++i) {
            const uint8_t* s = zt + first + 40u * i;
            if (!sameName(s, names + 32)) continue;
            const uint16_t writes = get16(s + 32);
            const uint32_t data = get32(s + 36);
            // The whole run of 16-byte writes is checked first, so an overrun is refused before
            // any register changes.
            if (data + 16ull * writes > size) return kDrvBadCondition;
            for (uint16_t w = 0; w < writes; ++w) {
                const uint8_t* x = zt + data + 16u * w;
                const uint32_t kind = get32(x), addr = get32(x + 4), value = get32(x + 8),
                               mask = get32(x + 12);
                // Kind 1 changes only the bits in mask. Kind 3 scales the value to a level,
                // rounded to nearest: 5000 gives 1283300 / 6600 = 194. The limit keeps it in a
                // byte, as 6587 gives 255 but 6588 would give 256. Other kinds are skipped.
                if (kind == 1)
                    pod_write_masked(addr, ~mask, value & mask);
                else if (kind == 3 && addr == 1 && (value & mask) < 6588)
                    pod_set_level(uint8_t(((value & mask) * 256 + 3300) / 6600));
            }
            pod_flush();
            return 0;
        }
        return kDrvBadCondition;
    }
    return kDrvBadCondition;
}

// Mode 1 reads and mode 0 writes. *size counts 32-bit words: a read sets it, a write must pass the
// exact number.
int32_t opSocunitinfo2(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]), type = uint16_t(c.a[1]);
    auto* size = reinterpret_cast<uint16_t*>(c.a[2]);
    auto* data = reinterpret_cast<uint32_t*>(c.a[3]);
    if (mode > 1 || !size || !data) return kDrvBadCondition;
    const bool read = mode == 1;
    const bool spTypes = type == 0x140 || type == 0x141;
    if (spTypes && !pod_devdata().emusw_usable) return kDrvNotSupported;
    // These types are refused while running, even for a read; 0x203 to 0x205 are not held back.
    const bool needsStop =
        type == 0x111 || spTypes || (type >= 0x200 && type <= 0x202) || type == 0x8000;
    if (needsStop && runningCached()) return kDrvRunning;
    switch (type) {
    case 0x111:
        if (read) {
            *size = 2;
            data[0] = g.on;
            data[1] = uint32_t(g.selector);
            return 0;
        } else {
            const int32_t sel = int32_t(data[1]);
            if (*size != 2 || data[0] > 1 || sel < -1 || sel > 4) return kDrvBadCondition;
            // On with selector 2 writes 0xE8 and 2, on with -1 writes 0xEF and 0, and off writes
            // 0xFF and 0. g changes only after both registers verify, so a read returns the last
            // accepted pair.
            const uint32_t a = data[0] ? (sel < 0 ? 0xEF : 0xE8) : 0xFF;
            const uint32_t b = data[0] && sel >= 0 ? uint32_t(sel) : 0;
            if (!pod_write_verify(kUnitA, a) || !pod_write_verify(kUnitB, b)) return kDrvNoIce;
            g.on = data[0];
            g.selector = sel;
            return 0;
        }
    case 0x140:
        if (read) {
            *size = 4;
            data[0] = g.spMode;
            // The register holds the inverted value: writing 0x13 stores 0xEC, which reads back
            // here as 0x13.
            data[1] = ~pod_read_word(kSpCtl) & 0xFF;
            data[2] = 0;
            data[3] = pod_devdata().chip_kind;
            return 0;
        } else {
            if (*size != 4) return kDrvBadCondition;
            // Bit 0 is accepted only if the first area ends exactly at the device's ROM size: a
            // last address of 0x3FFFF matches 0x40000. An absent area counts as 0.
            if (data[0] & 1) {
                const PodAreaTable& t = pod_area_table();
                const uint32_t rom = t.area[0].first == 0xFFFFFFFFu ? 0 : t.area[0].last + 1;
                if (rom != t.devRomSize) return kDrvRomSize;
            }
            g.spMode = data[0] & 3;
            g.spCtl = data[1] & 0x17;
            pod_emusw_set(g.spMode & 1);
            pod_write_masked(kSpMode, ~2u, g.spMode & 2);
            pod_write_word(kSpCtl, g.spCtl ^ 0xFF);
            pod_flush();
            return 0;
        }
    case 0x141:
        if (read) {
            *size = 5;
            data[0] = g.flag141;
            std::memcpy(data + 1, g.bytes141, 12);
            data[4] = 0;
            return 0;
        } else {
            if (*size != 5) return kDrvBadCondition;
            g.flag141 = data[0] & 1;
            std::memcpy(g.bytes141, data + 1, 12);
            pod_write_masked(kSpMode, ~4u, g.flag141 << 2);
            // Each of the 12 bytes gets a word of its own, the last at 0xE2580.
            for (uint32_t k = 0; k < 12; ++k)
                pod_write_word(kSpBytes + 4 * k, g.bytes141[k]);
            pod_flush();
            return 0;
        }
    case 0x200:
    case 0x203:
        if (!read) return kDrvBadCondition;
        *size = 1;
        data[0] = pod_devdata().list_size[type == 0x203];
        return 0;
    case 0x201:
    case 0x204:
        if (!read) return kDrvBadCondition;
        *size = uint16_t(writeList(type == 0x204, reinterpret_cast<uint8_t*>(data)) / 4);
        return 0;
    case 0x202:
    case 0x205:
        // Sixteen words are 64 bytes: the two 32-byte names that applySetting compares.
        if (read || *size != 16) return kDrvBadCondition;
        return applySetting(type == 0x205, reinterpret_cast<const uint8_t*>(data));
    case 0x8000:
        if (read) {
            *size = 1;
            data[0] = pod_autoinc_mode();
            return 0;
        }
        if (*size != 1 || data[0] > 1) return kDrvBadCondition;
        pod_set_autoinc_mode(data[0]);
        return 0;
    default:
        return kDrvBadCondition;
    }
}

} // namespace

int32_t (*pod_unit_op())(const FrameCall& c) {
    return opSocunitinfo2;
}

void pod_units_reset_state() {
    g = Units{};
}

// The registers are set to match the fresh record: bit 1 for spMode 2, and 0xFF as the inverse of
// spCtl 0.
void pod_units_reset() {
    pod_units_reset_state();
    pod_write_masked(kSpMode, ~2u, 2);
    pod_write_word(kSpCtl, 0xFF);
}

// Puts back only the control word, from the value kept in g.
void pod_units_after_reset() {
    pod_write_word(kSpCtl, g.spCtl ^ 0xFF);
}
