// What the driver takes from the device file for the emulator: the
// emulator register values (SS, EM), the ZT unit lists and level, the SFR
// access block, the monitor's port patch, the emulation switch's data. The
// file is read through the on-chip-debug driver's reader.
#include <ctrc.h>
#include <devfile.h>
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"
#include "podsess.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Carries a device file's settings to the pod and keeps the rest in g_dev. Three loaders open the
// file on their own: pod_load_devfile sets the layout, then port, access block and switch
// conditions; pod_read_devdata writes register records; pod_read_zt gathers the unit lists into
// g_zt with offsets counted from its start. They end their register writes with pod_flush and
// report its failure as a lost link. The emulation switch goes through switchWords, which takes
// g_dev.flpmc from the SN records, and makeUnusable makes opEmusw refuse.
constexpr int32_t kBadFile = kDrvBadFile, kNoRecords = 0x0CA4, kNoVerify = 0x0C43;

PodDevData g_dev;
// The ZT buffer: private to this process, made at the first reading and
// made anew when a later file needs more room.
std::vector<uint8_t> g_zt;

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void set32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool noFile(const char* path) {
    return path && std::strcmp(path, kDevfNoFile) == 0;
}

// COUNT records of SIZE bytes at OFF.
int32_t records(DevfFile& f, uint64_t off, uint64_t count, uint64_t size,
                std::vector<uint8_t>& out) {
    // Checked against the file before the resize, so a damaged count is reported as a bad file and
    // not tried as a huge allocation.
    if (!f.fits(off, count, size)) return kBadFile;
    try {
        out.resize(size_t(count * size));
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    return f.read(off, out.data(), count * size) ? 0 : kBadFile;
}

void resetDev() {
    g_dev = PodDevData{};
    g_dev.option_level = 1;
    g_dev.chip_kind = 0x30001;
    g_dev.emusw_usable = true;
}

// Gives g_dev its defaults at load time. It has to stay below g_dev, since globals of one source
// file are constructed in order.
struct Init {
    Init() { resetDev(); }
} g_init;

// The switch's three words, written in one batch and read back.
int32_t switchWords(bool on) {
    // Switching on adds 0x1000000 to the FLPMC address, so 0x00C0 gives 0x010000C0; switching off
    // writes the plain address and leaves 0x801105C alone. The bit at 0xE254C and emusw_on change
    // after a matching read-back, so kNoVerify leaves the remembered state as it was.
    const uint32_t f = g_dev.flpmc;
    const uint32_t on3[3] = {0x80100A0, 0x801105C, 0x8011028};
    const uint32_t onV[3] = {0x1008100, 0xFF0200, f + 0x1000000};
    const uint32_t off2[2] = {0x80100A0, 0x8011028};
    const uint32_t offV[2] = {0x8100, f};
    const uint32_t* a = on ? on3 : off2;
    const uint32_t* v = on ? onV : offV;
    const uint16_t n = on ? 3 : 2;
    for (int t = 0; t < 5; ++t) {
        pod_write_words(a, n, v);
        uint32_t back[3] = {};
        if (pod_read_words(a, n, back) && std::memcmp(back, v, 4u * n) == 0) {
            pod_write_masked(0xE254C, 0xFFFFFFFE, on ? 1 : 0);
            g_dev.emusw_on = on;
            return pod_flush() ? 0 : kDrvNoLink;
        }
    }
    return kNoVerify;
}

void makeUnusable() {
    // The switch goes off while it still counts as usable. A second call finds it unusable and
    // writes nothing.
    if (g_dev.emusw_usable && g_dev.emusw_on) switchWords(false);
    g_dev.emusw_usable = false;
}

// The SN section's names and levels that this driver looks for.
void walkSn(const std::vector<uint8_t>& recs, size_t count) {
    bool p12 = false;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* r = &recs[k * 40];
        char name[17] = {};
        std::memcpy(name, r, 16);
        const uint16_t addr = get16(r + 22);
        if (!(r[17] & 0x60)) {
            const uint8_t low = uint8_t(addr);
            const uint8_t lv = low == 0xE1 ? 2 : low == 0xE2 ? 3 : low == 0xE3 ? 4 : 0;
            // Keeps the highest level found, so the caller has to set it back to 1 before a new
            // file.
            if (lv > g_dev.option_level) g_dev.option_level = lv;
        }
        if (std::strcmp(name, "FLPMC") == 0) g_dev.flpmc = addr;
        // The first P12 wins over P0 to P7 wherever it stands; without one, the first of P0 to P7
        // with a nonzero address is taken. P1, P12, P3 in that order ends with P12's address.
        if (std::strcmp(name, "P12") == 0 && !p12) {
            p12 = true;
            g_dev.port = addr;
            g_dev.p12 = true;
            g_dev.p12_at_ff0c = addr == 0xFF0C;
        } else if (!p12 && !g_dev.port && name[0] == 'P' && name[1] >= '0' && name[1] <= '7' &&
                   !name[2]) {
            g_dev.port = addr;
        }
    }
}

// The monitor's port operand, when it still holds the default.
void patchPort() {
    // A P12 at 0xFF0C already matches the default operand 0x0C. Otherwise both words must still
    // show 0x0C, so an operand patched earlier to another value is left alone; a port at 0xFF01
    // gives 0x01.
    if ((g_dev.p12 && g_dev.p12_at_ff0c) || !g_dev.port) return;
    const uint32_t a[2] = {0x90298, 0x90318};
    uint32_t v[2] = {};
    if (!pod_read_words(a, 2, v) || (v[0] & 0xFF) != 0x0C || (v[1] & 0xFF) != 0x0C) return;
    const uint32_t p[2] = {g_dev.port & 0xFF, g_dev.port & 0xFF};
    pod_write_words(a, 2, p);
}

// Two bits per SFR address 0xFF00 + k from the page table's access flags.
void writeAccessBlock() {
    const DevfState& s = devf_state();
    uint8_t block[64] = {};
    for (int k = 0; k < 256; ++k) {
        const uint16_t f = s.page[k].flags;
        // Bits 4-5 and 6-7 of the flags both count for the address itself, and bits 6-7 also for
        // the address after it, which is why the previous entry is looked at. Four addresses share
        // a byte: k = 5 goes to bits 2-3 of byte 1.
        uint8_t slot = uint8_t(((f >> 4) & 3) | ((f >> 6) & 3));
        if (k > 0) slot |= uint8_t((s.page[k - 1].flags >> 6) & 3);
        if (k >= 0x1C && k <= 0x1E) slot = 3;
        block[k / 4] |= uint8_t(slot << (2 * (k % 4)));
    }
    pod_write_block(0x80403C0, sizeof block, block);
}

void takeFl() {
    bool has0 = false, has1 = false, has2 = false;
    for (const DevfFlRecord& r : devf_state().fl) {
        if (r.kind == 0 && r.number == 0) {
            g_dev.chip_kind = r.value;
            has0 = true;
        }
        if (r.kind == 1) has1 = true;
        if (r.kind == 2 && r.number == 0) {
            g_dev.block_d = r.value + 1;
            has2 = true;
        }
    }
    // Both conditions need the whole list read first, as the records may come in any order. walkSn
    // must have run before, because switching off writes the FLPMC address.
    if (!has0 || !has1 || !has2) makeUnusable();
    if (g_dev.chip_kind != 0x30001 && g_dev.chip_kind != 0x40001) makeUnusable();
}

// One expansion range of the MI description.
struct XRange {
    uint32_t first = 0, last = 0;
    uint8_t attr = 0;
    bool set = false;
    // True for ranges that meet without a gap; overlapping ones do not count.
    bool touches(uint32_t f, uint32_t l) const { return f == last + 1 || l + 1 == first; }
    void take(uint32_t f, uint32_t l) {
        first = std::min(first, f);
        last = std::max(last, l);
    }
};

// Joins an expansion piece into range 1 or 2: 0 or 0x0105.
int32_t joinPiece(XRange& r1, XRange& r2, uint32_t f, uint32_t l, uint8_t attr) {
    for (XRange* r : {&r1, &r2}) {
        if (!r->set) {
            *r = XRange{f, l, attr, true};
            return 0;
        }
        if (r->attr == attr && r->touches(f, l)) {
            r->take(f, l);
            // The ranges can come to touch when r1 grows, and are then folded at the next piece
            // that extends r2. With r1 = 0xC000-0xC3FF and r2 = 0xC800-0xCBFF, the piece
            // 0xC400-0xC7FF extends r1, and 0xCC00-0xCFFF then leaves one range, 0xC000-0xCFFF. A
            // piece that fits neither is refused.
            if (r == &r2 && r1.attr == r2.attr && r1.touches(r2.first, r2.last)) {
                r1.take(r2.first, r2.last);
                r2 = XRange{};
            }
            return 0;
        }
    }
    return kBadFile;
}

uint32_t rangeWord(const XRange& r) {
    return r.set ? (r.last << 16) | r.first : 0;
}

// The first layout from the BS and MI sections: the area table and the
// five layout registers.
int32_t readLayoutSections(const char* path) {
    DevfFile f;
    if (f.open(path)) return noFile(path) ? 0 : kBadFile;
    PodAreaTable& t = pod_area_table();
    uint32_t bankCode = 0;
    if (const DevfDirEntry* bs = f.find("BS")) {
        uint8_t r[16];
        if (!f.read(bs->offset, r, 16)) return kBadFile;
        const uint32_t n = get32(r + 8), end = get32(r + 12);
        if (n > 13) return kBadFile;
        if (n) {
            if (end < 0x8000 || end > 0xBFFF) return kBadFile;
            // Counts 4 KB steps with an offset of 3: four banks ending at 0xBFFF give 16 + 11 - 8
            // = 19, and (19 - 3) * 4096 is 64 KB, four full windows of 16 KB.
            bankCode = n * 4 + (end >> 12) - 8;
            pod_set_bank_window(get32(r), get32(r + 4), uint8_t(bankCode));
            t.devBankSize = (bankCode - 3) * 4096;
        }
    }
    uint32_t romCode = 15, hsCode = 192, xCode = 12;
    XRange kind3, r1, r2;
    uint32_t oFirst = 0xFFFFFFFFu, oLast = 0, total = 0;
    if (const DevfDirEntry* mi = f.find("MI")) {
        std::vector<uint8_t> recs;
        if (const int32_t rc = records(f, mi->offset, mi->count, 16, recs)) return rc;
        for (size_t k = 0; k < mi->count; ++k) {
            const uint8_t* r = &recs[k * 16];
            const uint32_t first = get32(r), last = get32(r + 4);
            const uint16_t kind = get16(r + 8);
            const uint8_t attr = r[10] & 7;
            if (kind == 0) {
                if (first != 0 || last > 0xF000 || (last & 0xFFF) != 0xFFF) return kBadFile;
                t.devRomSize = last + 1;
                romCode = (last + 1) / 4096;
                pod_set_area(0, 0, last);
            } else if (kind == 2) {
                if (last != 0xFEFF || first <= 0xFAFF || first % 64) return kBadFile;
                // The start address in steps of 64 bytes, placed in bits 4-7. Counting begins at
                // 0xFC00 and the steps from 0xFB00 follow as 12 to 15: 0xFE00 gives 8 * 16 = 128,
                // 0xFB00 gives 192, the default.
                hsCode = first < 0xFC00 ? ((first - 0xFB00) / 64 + 12) * 16
                                        : ((first - 0xFC00) / 64) * 16;
                pod_set_area(2, first, 0xFEFF);
            } else if (kind == 3 && first && last) {
                kind3 = XRange{first, last, attr, true};
                oFirst = std::min(oFirst, first);
                oLast = std::max(oLast, last);
            }
            if (kind >= 4 && kind <= 8 && first > 0xB7FF && last < 0xF800) {
                oFirst = std::min(oFirst, first);
                oLast = std::max(oLast, last);
                total += last - first + 1;
                if (const int32_t rc = joinPiece(r1, r2, first, last, attr)) return rc;
            }
            const bool special = (kind >= 4 && kind <= 8) || kind == 10 || kind == 14 || kind == 27;
            if (special && first >= 0xF800 && last <= 0xFAFF) pod_add_special(first, last, attr);
        }
    }
    if (oFirst != 0xFFFFFFFFu) {
        if (oFirst <= 0xB9FF || oLast >= 0xF800) return kBadFile;
        pod_set_area(1, oFirst, oLast);
        // Steps of 512 bytes counted from 0xE000, with the lower addresses after them from 13 on:
        // 0xE000 gives 0 and 0xC000 gives 3 + 13 = 16. The default 12 is what a start at 0xF800,
        // just past the area, would give. The check above keeps the subtraction from going below
        // zero.
        xCode = oFirst < 0xE000 ? (oFirst - 0xBA00) / 512 + 13 : (oFirst - 0xE000) / 512;
    }
    t.devExpTotal = total;
    const uint32_t addrs[5] = {POD_LAYOUT_CODES, POD_LAYOUT_RAM0, POD_LAYOUT_ATTR, POD_LAYOUT_RAM1,
                               POD_LAYOUT_RAM2};
    // The codes share one word without overlapping: with no BS or MI section it is 0x0C00CF, from
    // 12, 0, 192 and 15. Range words hold the last address in the upper half, so 0xE000-0xE7FF is
    // 0xE7FFE000.
    const uint32_t values[5] = {xCode << 16 | bankCode << 8 | hsCode | romCode, rangeWord(kind3),
                                uint32_t(kind3.attr | r1.attr << 8 | r2.attr << 16), rangeWord(r1),
                                rangeWord(r2)};
    pod_write_words(addrs, 5, values);
    return pod_flush() ? 0 : kDrvNoLink;
}

int32_t opEmusw(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* p = reinterpret_cast<uint32_t*>(c.a[1]);
    if (!g_dev.emusw_usable) return kDrvNotSupported;
    if (pod_run_state(1) & 1) return kDrvRunning;
    if (mode > 1 || !p) return kDrvBadCondition;
    if (mode == 1) {
        *p = g_dev.emusw_on ? 1 : 0;
        return 0;
    }
    return pod_emusw_set(*p & 1);
}

} // namespace

PodDevData& pod_devdata() {
    return g_dev;
}

int32_t pod_read_devdata(const char* path) {
    DevfFile f;
    if (f.open(path)) {
        if (!noFile(path)) return kBadFile;
        // Running without a device file is a normal case: one fixed word is written and the call
        // succeeds.
        pod_write_word(0x8000090, 0x150009);
        return pod_flush() ? 0 : kDrvNoLink;
    }
    bool any = false;
    for (const char* tag : {"SS", "EM"}) {
        const DevfDirEntry* e = f.find(tag);
        if (!e) continue;
        std::vector<uint8_t> recs;
        if (const int32_t rc = records(f, e->offset, e->count, 12, recs)) return rc;
        const bool ss = tag[0] == 'S';
        for (size_t k = 0; k < e->count; ++k) {
            const uint8_t* r = &recs[k * 12];
            const uint8_t kind = r[0];
            const uint32_t value = get32(r + 4), addr = get32(r + 8);
            // EM records of kinds 1 and 2 are passed over here; pod_load_devfile writes those
            // through the monitor.
            if ((ss && (kind == 16 || kind == 3)) || (!ss && kind == 16)) {
                pod_write_word(addr, value);
                any = true;
            } else if (!ss && kind == 255 && addr == 0) {
                pod_set_area(32, value & 0xFFFF, value >> 16);
                any = true;
            }
        }
    }
    if (!pod_flush()) return kDrvNoLink;
    return any ? 0 : kNoRecords;
}

int32_t pod_read_zt(const char* path) {
    DevfFile f;
    if (f.open(path)) return noFile(path) ? 0 : kBadFile;
    const DevfDirEntry* e = f.find("ZT");
    if (!e) return 0;
    std::vector<uint8_t> recs;
    if (const int32_t rc = records(f, e->offset, e->count, 44, recs)) return rc;
    uint16_t count[2] = {};
    uint32_t size[2] = {};
    uint64_t settings = 0;
    for (size_t k = 0; k < e->count; ++k) {
        const uint8_t* r = &recs[k * 44];
        const uint16_t kind = get16(r + 32), n = get16(r + 34);
        if (kind != 1 && kind != 2) return kBadFile;
        // A kind 1 record with fewer than two settings stays out of the lists, but its settings
        // are still copied, so SETTINGS counts them. The size is 40 + 32 * n, 104 for two
        // settings.
        if (kind == 2 || n > 1) {
            ++count[kind - 1];
            size[kind - 1] += 40 + 32u * n;
        }
        settings += n;
    }
    // Records may share one settings table and settings one data block:
    // what they copy is bounded by what the file holds, so that a small
    // file cannot ask a buffer of gigabytes.
    if (!f.fits(0, settings, 40)) return kBadFile;
    // Every record's settings, their data sizes summed in 32 bits.
    std::vector<std::vector<uint8_t>> subs(e->count);
    uint64_t units = 0;
    for (size_t k = 0; k < e->count; ++k) {
        const uint8_t* r = &recs[k * 44];
        if (const int32_t rc = records(f, get32(r + 40), get16(r + 34), 40, subs[k]))
            return rc == kDrvNoMemory ? rc : kBadFile;
        for (size_t i = 0; i < get16(r + 34); ++i) {
            const uint8_t* sub = &subs[k][i * 40];
            if (!f.fits(get32(sub + 36), get16(sub + 32), 16)) return kBadFile;
            units += get16(sub + 32);
        }
    }
    if (!f.fits(0, 1, settings * 40 + units * 16)) return kBadFile;
    // One listed record with two settings of three units each needs 44 + 80 + 96 = 220 bytes;
    // settings then start at 44 and data at 124.
    const uint64_t need = uint64_t(count[0] + count[1]) * 44 + settings * 40 + units * 16;
    if (need > UINT32_MAX) return kBadFile; // the buffer's offsets are 32 bits
    if (g_zt.size() < need) {
        try {
            g_zt.assign(size_t(need), 0);
        } catch (const std::bad_alloc&) {
            g_zt.clear();
            return kDrvNoMemory;
        }
    }
    // Lists A and B, then all settings in file order, then all data.
    uint32_t recAt = 0, subAt = uint32_t(count[0] + count[1]) * 44;
    uint32_t dataAt = subAt + uint32_t(settings) * 40;
    uint32_t level = 0;
    for (int list = 1; list <= 2; ++list) {
        uint32_t firstSub = subAt;
        for (size_t k = 0; k < e->count; ++k) {
            const uint8_t* r = &recs[k * 44];
            const uint16_t kind = get16(r + 32), n = get16(r + 34);
            if (kind == list && (kind == 2 || n > 1)) {
                std::memcpy(&g_zt[recAt], r, 44);
                set32(&g_zt[recAt + 40], firstSub);
                recAt += 44;
            }
            // Advances for unlisted records as well, since the settings table holds those of every
            // record in file order. Skipping them would point later records at the wrong settings.
            firstSub += 40u * n;
        }
    }
    for (size_t k = 0; k < e->count; ++k) {
        const uint8_t* r = &recs[k * 44];
        const uint16_t n = get16(r + 34), sel = get16(r + 36);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* sub = &subs[k][i * 40];
            const uint32_t bytes = get16(sub + 32) * 16u;
            std::memcpy(&g_zt[subAt], sub, 40);
            set32(&g_zt[subAt + 36], dataAt);
            subAt += 40;
            if (bytes && !f.read(get32(sub + 36), &g_zt[dataAt], bytes)) {
                // Emptied so that pod_zt_buffer cannot hand out a half-filled buffer. The counts
                // in g_dev are set after the whole copy.
                g_zt.clear();
                return kBadFile;
            }
            const uint8_t* d = &g_zt[dataAt];
            // SEL counts from 1, so 0 picks no setting. If several records match, the last one
            // sets the level.
            if (i + 1 == sel && bytes >= 12 && get16(d) == 3 && get32(d + 4) == 1)
                level = get32(d + 8);
            dataAt += bytes;
        }
    }
    g_dev.list_count[0] = count[0];
    g_dev.list_count[1] = count[1];
    g_dev.list_size[0] = size[0];
    g_dev.list_size[1] = size[1];
    g_dev.level_v = level;
    if (level == 0) return 0;
    // The level is scaled by 256 / 6600 and rounded to the nearest step: 5000 gives 1283300 / 6600
    // = 194. From 6588 on the result would be 256, which no longer fits the byte.
    if (level >= 6588) return kBadFile;
    pod_set_level(uint8_t((level * 256 + 3300) / 6600));
    return pod_flush() ? 0 : kDrvNoLink;
}

int32_t pod_load_devfile(const char* path) {
    if (noFile(path)) return 0;
    if (const int32_t rc = readLayoutSections(path)) return rc;
    DevfFile f;
    if (f.open(path)) return kBadFile;
    const DevfDirEntry* sn = f.find("SN", true);
    if (!sn) return kBadFile;
    if (const int rc = devf_read_main(path)) return rc;
    const DevfState& s = devf_state();
    frame_copy_text(g_dev.chip_text, sizeof g_dev.chip_text, s.device_text);
    frame_copy_text(g_dev.version_text, sizeof g_dev.version_text, s.version_text);
    std::vector<uint8_t> recs;
    if (const int32_t rc = records(f, sn->offset, sn->count, 40, recs)) return rc;
    // Cleared before walkSn, which keeps the first port it finds and can only raise the level;
    // values from an earlier file would otherwise survive.
    g_dev.flpmc = 0;
    g_dev.port = 0;
    g_dev.p12 = g_dev.p12_at_ff0c = false;
    g_dev.option_level = 1;
    walkSn(recs, sn->count);
    patchPort();
    // This and takeFl work on the tables that devf_read_main filled above.
    writeAccessBlock();
    takeFl();
    g_dev.option_bit = 0;
    if (const DevfDirEntry* ev = f.find("EV")) {
        uint8_t r[8];
        if (!f.read(ev->offset, r, 8)) return kBadFile;
        if (!(r[3] & 1)) makeUnusable();
        g_dev.option_bit = (r[3] >> 1) & 1;
    } else {
        makeUnusable();
    }
    if (const DevfDirEntry* em = f.find("EM")) {
        if (const int32_t rc = records(f, em->offset, em->count, 12, recs)) return rc;
        for (size_t k = 0; k < em->count; ++k) {
            const uint8_t* r = &recs[k * 12];
            const uint32_t value = get32(r + 4), addr = get32(r + 8);
            int32_t rc = 0;
            if (r[0] == 1) rc = mon_write_sfr8(addr, uint8_t(value));
            if (r[0] == 2) rc = mon_write_sfr16(addr, uint16_t(value));
            if (rc) return rc;
        }
    }
    if (!pod_flush()) return kDrvNoLink;
    // Reached after the last step succeeded, so the stored path names a file that was loaded
    // completely.
    ctrc_store_path(path); // to the call-trace text area
    return 0;
}

void pod_devdata_reset() {
    resetDev();
    pod_zt_release();
    devf_reset_all(); // the device file's tables too
}

void pod_zt_release() {
    std::vector<uint8_t>().swap(g_zt); // released, not only emptied
}

// Puts the unit lists, level and switch state back to defaults but keeps the texts, port, FLPMC
// address and option level. The mask spares the bits of 0xE254C above the lowest two.
void pod_devdata_reset_units() {
    g_dev.list_count[0] = g_dev.list_count[1] = 0;
    g_dev.list_size[0] = g_dev.list_size[1] = 0;
    g_dev.level_v = 0;
    g_dev.emusw_on = false;
    g_dev.emusw_usable = true;
    g_dev.chip_kind = 0x30001;
    g_dev.block_d = 0;
    g_dev.option_bit = 0;
    pod_write_masked(0xE254C, 0xFFFFFFFC, 0);
}

void pod_devdata_clear_texts() {
    g_dev.chip_text[0] = g_dev.version_text[0] = 0;
}

// Does not look at emusw_usable or the run state; opEmusw does so before it calls this.
int32_t pod_emusw_set(bool on) {
    return switchWords(on);
}

// The size is that of the buffer, which stays as large as the biggest file needed and can exceed
// the present content. The pointer is good until the next pod_read_zt or pod_zt_release.
const uint8_t* pod_zt_buffer(size_t* size) {
    *size = g_zt.size();
    return g_zt.data();
}

int32_t (*pod_emusw_op())(const FrameCall& c) {
    return opEmusw;
}
