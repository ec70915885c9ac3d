// The real-time RAM monitor: ex_rrmmapping and ex_rrmread, the monitor
// extension's image and its place in flash block 0, and the samples.
#include "rrm.h"

#include "devfile.h"
#include "monimage.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>
#include <ocd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Samples up to 16 bytes of target memory while the program runs, through a monitor extension in
// flash block 0. Setting areas checks them, stops a running program, patches the sample addresses
// into the extension's image and programs it if it differs from what the target holds. Reads while
// running come from records fetched through the adapter; reads while stopped go to memory
// directly. One state object links these steps: the table says what may be read, the image and
// target bytes decide whether flash must be written, and the used marks decide when a new record
// is fetched.
constexpr uint32_t kMaxAreas = 8, kMaxSamples = 16;

struct RrmState {
    ExRrmMap areas[kMaxAreas] = {};
    uint16_t count = 0;
    uint16_t addrs[kMaxSamples] = {};
    uint8_t samples = 0;
    // Lowest start address of the areas; on a legacy monitor a read from here begins a new record.
    uint32_t lowest = 0;
    uint8_t values[kMaxSamples] = {};
    // Set once a value has been handed out; asking for that value again then needs a new record.
    bool used[kMaxSamples] = {};
    bool enabled = false;
    // True while image holds a patched extension, which saves the blank check on the next change
    // of areas.
    bool prepared = false;
    std::vector<uint8_t> image;  // the patched extension
    std::vector<uint8_t> target; // the target's extension area as last known
};

RrmState& rs() {
    static RrmState s;
    return s;
}

bool legacy() {
    return mon_selected() == kMonLegacy;
}

// Address slots in the image run downwards 5 bytes apart on a legacy monitor and upwards 2 bytes
// apart otherwise: slot 3 lies at -15 or +6 from the entry.
int stride() {
    return legacy() ? -5 : 2;
}

bool swBreaks() {
    for (const TgtSwBreak& b : tgt_swbreaks())
        if (b.free == 0) return true;
    return false;
}

uint32_t extFirst() {
    return mon_ext_start();
}
uint32_t extLast() {
    return mon_ext_start() + mon_ext_length() - 1;
}

// A flash address that an area may not include.
bool forbidden(uint32_t a) {
    if (a == 2 || a == 3 || a == 0x84) return true;
    if (a == 0x83 && !(ocd_session_facts().conn_code & 0x10)) return true;
    // A short monitor still blocks everything up to 0x18F, and a longer one blocks up to its own
    // end.
    if (a >= 0x8F && a < std::max<uint32_t>(0x190, mon_length())) return true;
    if (a >= extFirst() && a <= extLast()) return true;
    return swBreaks() && (a == 0x7E || a == 0x7F);
}

bool inFlash(uint32_t a) {
    uint32_t end = 0;
    const uint8_t k = mem_kind(a, false, &end);
    return k == kAreaRom || k == kAreaBank;
}

// Only the table goes; the enabled mark, the image and the known target bytes stay, since they
// describe what is in flash.
void clearTable() {
    RrmState& s = rs();
    std::memset(s.areas, 0, sizeof s.areas);
    s.count = 0;
    s.samples = 0;
    s.lowest = 0;
    std::memset(s.addrs, 0, sizeof s.addrs);
    std::memset(s.values, 0, sizeof s.values);
    std::memset(s.used, 0, sizeof s.used);
}

void setEnabled(bool on) {
    rs().enabled = on;
    TgtFlags& f = tgt_flags();
    // The extension's range is published here for other code, and both ends are 0 while it is off.
    f.rrm_areas = on;
    f.rrm_first = on ? extFirst() : 0;
    f.rrm_last = on ? extLast() : 0;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Reads the extension range (blank expected), patches the image.
int32_t prepare() {
    RrmState& s = rs();
    const uint32_t n = mon_ext_length();
    const uint8_t* src = mon_ext_image();
    if (!src || n == 0) return kDrvBadCondition;
    std::vector<uint8_t> area(n);
    if (!ocd_mon_read(extFirst(), n, area.data())) return kDrvNoCpuAnswer;
    // One byte other than 0xFF refuses the install, so existing contents are not overwritten.
    if (std::any_of(area.begin(), area.end(), [](uint8_t b) { return b != 0xFF; }))
        return kDrvExtMonNotBlank;
    s.image.assign(src, src + n);
    uint8_t* im = s.image.data();
    if (legacy()) {
        if (mon_version() >= 200) {
            im[mon_ext_entry(10)] = 0;
            im[mon_ext_entry(10) + 4] = 0;
            std::memset(im + mon_ext_entry(11), 0, 4);
            std::memset(im + mon_ext_entry(12), 0, 4);
        }
    } else {
        im[mon_ext_entry(3)] = 0x9B;
        put16(im + mon_ext_entry(3) + 1, mon_entry(3));
    }
    put16(im + mon_ext_entry(8), extFirst() + mon_ext_entry(9));
    // The blank bytes are remembered as the target's contents, so the comparison in install finds
    // a difference and programs the image.
    s.target = area;
    s.prepared = true;
    return 0;
}

// The extension (or, removing, 0xFF) into block 0 and the copy re-read.
int32_t writeExtension(bool install) {
    if (!mon_copy_valid())
        if (const int32_t r = mon_read_block0()) return r;
    const uint32_t size = mon_block0_size(), first = extFirst(), n = mon_ext_length();
    // The range must fit in block 0, because the copy and fill below write into a buffer of just
    // that size.
    if (first + n > size) return kDrvBadCondition;
    std::vector<uint8_t> block(mon_copy(), mon_copy() + size);
    if (install)
        std::memcpy(block.data() + first, rs().image.data(), n);
    else
        std::fill(block.begin() + first, block.begin() + first + n, 0xFF);
    // Dropped before programming, so that even after a failed erase the next install reads the
    // range again.
    if (!install) rs().prepared = false;
    // Unchanged contents skip both the programming and the re-read.
    const bool same = std::equal(block.begin(), block.end(), mon_copy());
    if (!same)
        if (const int32_t r = mon_program_block0(block.data())) return r;
    rs().target.assign(block.begin() + first, block.begin() + first + n);
    return same ? 0 : mon_reread_block0();
}

int32_t setrec(uint8_t last) {
    const uint8_t four[4] = {0, 100, 0, last};
    return ocd_adp_setrec(four) ? 0 : kDrvNoCpuAnswer;
}

int32_t install(uint16_t count, const ExRrmMap* areas) {
    RrmState& s = rs();
    uint16_t list[kMaxSamples] = {};
    uint32_t total = 0, lowest = 0xFFFFFFFF;
    for (uint16_t i = 0; i < count; ++i) {
        const ExRrmMap& a = areas[i];
        // The single size is tested first, which keeps the sum from overflowing. Areas of 10 and 7
        // bytes make 17 and are refused.
        if (a.size > kMaxSamples || total + a.size > kMaxSamples) return kDrvBadCondition;
        for (uint32_t k = 0; k < a.size; ++k) {
            const uint32_t at = a.s_addr + k;
            // The forbidden addresses matter only in flash; the same numbers in another kind of
            // memory pass.
            if (inFlash(at) && forbidden(at)) return kDrvBadCondition;
            list[total + k] = uint16_t(at);
        }
        total += a.size;
        lowest = std::min(lowest, a.s_addr);
    }
    bool broke = false;
    if (tgt_runs_fresh()) {
        if (const int32_t r = tgt_breakin()) return r;
        broke = true;
    }
    if (!s.enabled) {
        // Enabled before the switch, and taken back if reading block 0 or switching fails.
        setEnabled(true);
        int32_t r = mon_copy_valid() ? 0 : mon_read_block0();
        if (!r) r = mon_switch_extension(true);
        if (r) {
            setEnabled(false);
            return r;
        }
    }
    int32_t r = s.prepared ? 0 : prepare();
    if (!r) {
        uint8_t* im = s.image.data();
        // All 16 slots are written, the spare ones with 0, so no address from an earlier, longer
        // list remains.
        for (uint32_t i = 0; i < kMaxSamples; ++i)
            put16(im + int(mon_ext_entry(4)) + int(i) * stride(), i < total ? list[i] : 0);
        // Asking for the same addresses again leaves the image equal to the target's bytes and
        // costs no flash write.
        if (s.image != s.target) r = writeExtension(true);
    }
    if (r) {
        setEnabled(false);
        mon_switch_extension(false);
        return r;
    }
    r = setrec(2);
    // The old table is replaced only now, after the extension is in place.
    clearTable();
    std::memcpy(s.areas, areas, sizeof(ExRrmMap) * count);
    s.count = count;
    s.samples = uint8_t(total);
    std::memcpy(s.addrs, list, sizeof list);
    s.lowest = lowest;
    // Nothing fetched yet: the first read while running asks the adapter,
    // also when the program was started without the refresh.
    std::fill(std::begin(s.used), std::end(s.used), true);
    if (broke)
        if (const int32_t e = tgt_resume()) return e;
    return r;
}

int32_t remove() {
    clearTable();
    bool broke = false;
    if (tgt_runs_fresh()) {
        if (const int32_t r = tgt_breakin()) return r;
        broke = true;
    }
    // Remembered because setEnabled clears the mark before the switch is decided.
    const bool wasOn = rs().enabled;
    int32_t r = writeExtension(false);
    // If the erase fails, the extension stays marked as enabled.
    if (!r) {
        setEnabled(false);
        if (wasOn) r = mon_switch_extension(false);
    }
    if (!r) r = setrec(1);
    // The program goes on even after an error, and the first error is the one reported.
    if (broke) {
        const int32_t e = tgt_resume();
        if (!r) r = e;
    }
    return r;
}

// The USB function block's RAM, which is not read while the target runs or
// while the block is not clocked.
bool usbSkipped(uint32_t a, bool running) {
    if (!devf_usb_chip() || a < 0xF9D1 || a > 0xFAFF) return false;
    if (running) return true;
    const uint8_t* c = stat_facts().usb_clock;
    return !((c[0] & 4) && !(c[1] & 1) && (c[2] & 0x80));
}

// If areas overlap, the first slot with the address is used, for storing and for reading alike.
int sampleIndex(uint32_t a) {
    for (int i = 0; i < rs().samples; ++i)
        if (rs().addrs[i] == a) return i;
    return -1;
}

bool hiddenBreak(uint32_t a) {
    return (a == 0x7E || a == 0x7F) && swBreaks();
}

int32_t readSamples(uint32_t addr, uint32_t size, uint8_t* out) {
    RrmState& s = rs();
    bool needed = false;
    if (legacy()) {
        // On a legacy monitor only a read starting at the lowest area fetches; reads at other
        // addresses take their bytes from the same record.
        needed = addr == s.lowest;
    } else {
        for (uint32_t i = 0; i < size; ++i) {
            const int k = sampleIndex(addr + i);
            // Reading a byte twice triggers a fetch, while reading different bytes in turn shares
            // one record, so those values belong together.
            if (k >= 0 && !hiddenBreak(addr + i) && s.used[k]) needed = true;
        }
    }
    if (needed) {
        bool got = false;
        // Flag 0 marks a record that can be used. Three replies without it end in an error, and
        // the old values stay unused.
        for (int t = 0; t < 3 && !got; ++t) {
            uint8_t flag = 1, rec[16];
            if (!ocd_adp_readrec(s.samples, &flag, rec)) return kDrvNoCpuAnswer;
            if (flag == 0) {
                std::memcpy(s.values, rec, sizeof s.values);
                std::memset(s.used, 0, sizeof s.used);
                got = true;
            }
        }
        if (!got) return kDrvRealTimeRam;
    }
    for (uint32_t i = 0; i < size; ++i) {
        const uint32_t a = addr + i;
        // The byte stays 0, as the caller cleared the buffer.
        if (usbSkipped(a, true)) continue;
        // While software breaks are set, the bytes at 0x7E and 0x7F are shown as 0xFF instead of
        // their sampled contents.
        if (hiddenBreak(a)) {
            out[i] = 0xFF;
            continue;
        }
        const int k = sampleIndex(a);
        if (k < 0) continue;
        out[i] = s.values[k];
        s.used[k] = true;
    }
    return 0;
}

// The range read from the stopped target, the USB RAM left out.
int32_t readStopped(uint32_t addr, uint32_t size, uint8_t* out) {
    uint32_t i = 0;
    while (i < size) {
        if (usbSkipped(addr + i, false)) {
            ++i;
            continue;
        }
        // Collects the longest stretch without skipped bytes. With the USB block unclocked, 4
        // bytes from 0xF9CF become one read of 2 bytes, and the other two stay 0.
        uint32_t k = i;
        while (k < size && !usbSkipped(addr + k, false))
            ++k;
        if (const int32_t r = mem_block_read(addr + i, k - i, out + i)) return r;
        i = k;
    }
    return 0;
}

bool insideOneArea(uint32_t addr, uint32_t size) {
    for (uint16_t i = 0; i < rs().count; ++i) {
        const ExRrmMap& a = rs().areas[i];
        // The 64-bit sums keep a range near the top of the address space from wrapping. A range
        // across two adjoining areas is refused.
        if (addr >= a.s_addr && uint64_t(addr) + size <= uint64_t(a.s_addr) + a.size) return true;
    }
    return false;
}

} // namespace

int32_t rrm_op_mapping(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]);
    uint16_t* count = reinterpret_cast<uint16_t*>(c.a[1]);
    ExRrmMap* recs = reinterpret_cast<ExRrmMap*>(c.a[2]);
    if (!count) return kDrvBadCondition;
    if (fn == EX_REF) {
        *count = rs().count;
        // The records are optional, so a caller can ask for the count alone; otherwise the buffer
        // needs room for that many.
        if (recs) std::memcpy(recs, rs().areas, sizeof(ExRrmMap) * rs().count);
        return 0;
    }
    if (fn != EX_SET || *count > kMaxAreas) return kDrvBadCondition;
    // Setting zero areas is the way to remove the extension.
    if (*count == 0) return remove();
    if (!recs) return kDrvBadCondition;
    return install(*count, recs);
}

int32_t rrm_op_read(const FrameCall& c) {
    const uint16_t fn = uint16_t(c.a[0]);
    const uint32_t addr = uint32_t(c.a[1]), size = uint32_t(c.a[2]);
    uint8_t* values = reinterpret_cast<uint8_t*>(c.a[3]);
    uint8_t* attrs = reinterpret_cast<uint8_t*>(c.a[4]);
    if (fn != 0 || size < 1 || size > kMaxSamples || !values || !insideOneArea(addr, size))
        return kDrvBadCondition;
    // Cleared up front, so bytes that the readers skip come back as 0.
    std::memset(values, 0, size);
    if (attrs) std::memset(attrs, 0, size);
    if (tgt_runs_fresh()) return readSamples(addr, size, values);
    return readStopped(addr, size, values);
}

uint16_t rrm_area_count() {
    return rs().count;
}

void rrm_refresh() {
    RrmState& s = rs();
    for (uint16_t i = 0; i < s.count; ++i) {
        const ExRrmMap& a = s.areas[i];
        uint8_t buf[kMaxSamples] = {};
        // An area that cannot be read keeps its earlier values. The buffer is large enough because
        // install limits an area to 16 bytes.
        if (a.size == 0 || mem_block_read(a.s_addr, a.size, buf)) continue;
        for (uint32_t k = 0; k < a.size; ++k) {
            const int at = sampleIndex(a.s_addr + k);
            if (at >= 0) s.values[at] = buf[k];
        }
    }
    // Marked as handed out, so the first read of a sampled byte on a running target fetches a
    // record; a legacy monitor goes by the lowest address instead.
    std::fill(std::begin(s.used), std::end(s.used), true);
}

void rrm_clear_table() {
    clearTable();
}

int32_t rrm_session_end() {
    if (rs().count == 0 && !rs().enabled) return 0;
    clearTable();
    int32_t r = 0;
    // Raw access leaves the target's flash alone and drops only the local state.
    if (!tgt_flags().raw_access) {
        r = writeExtension(false);
        const bool wasOn = rs().enabled;
        // Unlike in remove, the enabled mark goes even if the erase failed, and the switch is
        // still tried.
        setEnabled(false);
        if (wasOn) {
            const int32_t off = mon_switch_extension(false);
            if (!r) r = off;
        }
    }
    setEnabled(false);
    return r;
}

// Forgets what was known about the target without sending anything to it, so the next install
// reads the extension range afresh.
void rrm_reset() {
    RrmState& s = rs();
    clearTable();
    s.enabled = s.prepared = false;
    s.image.clear();
    s.target.clear();
}
