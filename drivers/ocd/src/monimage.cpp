// The debug monitor image: selection, build with the word-SFR routines, the
// user's view of block 0 and the reserved-area check.
#include "monimage.h"
#include "monstate.h"

#include "devfile.h"
#include "flash.h"
#include "tgt.h"

#include <drvframe.h>
#include <ocd.h>

#include <algorithm>
#include <cstring>

// Builds the debug monitor image and guards its place in flash. The settings, family and version
// choose a template, whose bytes and offset table go into the shared state; the read and write
// routines for word SFRs are then appended, and the length grows with them. Settings and version
// must therefore be in place before the build. That length also decides which offsets are hidden
// from the user's view and refused in a write. The block-0 code works on the same state object.
extern const uint8_t kMonTemplates[6][MON_TEMPLATE_SIZE + 48];

namespace {

// Bound through the function, whose static object is created on first call, so the order in which
// source files are initialised does not matter.
MonState& g_mon = mon_state();

const uint8_t kFixedRoutine[39] = {0xb1, 0xa1, 0x0b, 0x93, 0xf4, 0x77, 0xa3, 0xaf, 0x02, 0xfc,
                                   0xf7, 0xe4, 0x03, 0xfc, 0xf7, 0x02, 0xfe, 0xf7, 0xe2, 0x03,
                                   0xfe, 0xf7, 0xb0, 0x9a, 0xfc, 0xf7, 0xe4, 0x03, 0xfc, 0xf7,
                                   0xc2, 0x03, 0xfe, 0xf7, 0x67, 0xf6, 0xf4, 0xc4, 0xaf};

uint32_t readSetting(const char* env, const char* key, uint32_t def) {
    // DEF is returned whenever the lookup reports failure, whatever it may have left in v.
    uint32_t v = def;
    return cfg_getnum(env, key, &v) ? v : def;
}

void put16(uint32_t at, uint32_t v) {
    // Stored low byte first: 0x018D becomes 8D 01.
    g_mon.image[at] = uint8_t(v);
    g_mon.image[at + 1] = uint8_t(v >> 8);
}

void append(const uint8_t* bytes, uint32_t n) {
    // A routine that does not fit is left out whole, and the length stays as it was.
    if (g_mon.length + n > MON_TEMPLATE_SIZE) return; // the fitting keeps the lists far below
    std::memcpy(g_mon.image + g_mon.length, bytes, n);
    g_mon.length += n;
}

// Routines of list 1 (3 bytes, short or long SFR address form) and list 2
// (6 bytes, absolute address).
void appendList1(const std::vector<DevfName>& list, bool write) {
    const DevfRange& s = devf_state().shortaddr;
    for (const DevfName& n : list) {
        // The short form applies to addresses inside the device's short range, bounds included.
        // Either form carries just the low address byte: reading 0xFF10 outside the range gives A9
        // 10 AF.
        const bool shortForm = s.set && n.addr >= s.first && n.addr <= s.last;
        const uint8_t op = write ? (shortForm ? 0x99 : 0xB9) : (shortForm ? 0x89 : 0xA9);
        const uint8_t r[3] = {op, uint8_t(n.addr), 0xAF};
        append(r, 3);
    }
}
void appendList2(const std::vector<DevfName>& list, bool write) {
    for (const DevfName& n : list) {
        // The full address is stored low byte first. A write routine for 0x0510 is 03 10 05 AF 00
        // 00.
        const uint8_t r[6] = {
            uint8_t(write ? 0x03 : 0x02), uint8_t(n.addr), uint8_t(n.addr >> 8), 0xAF, 0x00, 0x00};
        append(r, 6);
    }
}

bool anySwBreak() {
    for (const TgtSwBreak& b : tgt_swbreaks())
        if (!b.free) return true;
    return false;
}

bool mustBeFree(uint32_t a) {
    // The option bytes and the security ID, 131 to 142, are not covered here. With a monitor of
    // 380 bytes the range still runs to 399.
    return a == 2 || a == 3 || (a >= kBody && a < reservedEnd());
}

} // namespace

void mon_load_settings() {
    MonSettings& s = g_mon.settings;
    s.legacy = readSetting("IEZJQ0_LEGACYMON", "LegacyMON", 0);
    s.patch = readSetting("IEZJQ0_PATCHMONICODE", "PatchMoniCode", 1);
    s.show = readSetting("IEZJQ0_SHOWMONICODE", "ShowMoniCode", 0);
    tgt_flags().show_moni = s.show != 0;
}

MonSettings& mon_settings() {
    return g_mon.settings;
}

void mon_set_version(uint16_t v) {
    g_mon.version = v;
}
uint16_t mon_version() {
    return g_mon.version;
}
bool mon_second_family() {
    return (devf_state().conn_code & 0x10) != 0;
}

int mon_choose(const MonSettings& s, bool second, uint16_t version) {
    // The legacy setting wins over family and version. In the second family 119 selects the old
    // template, 120 and 199 the middle one and 200 the new one.
    if (s.legacy) return kMonLegacy;
    if (second)
        return version < 120 ? kMonSecondOld : version < 200 ? kMonSecondMid : kMonSecondNew;
    return s.patch ? kMonPatched : kMonPlain;
}

void mon_select_build() {
    MonState& m = g_mon;
    m.selected = mon_choose(m.settings, mon_second_family(), m.version);
    const uint8_t* t = kMonTemplates[m.selected];
    std::memcpy(m.image, t, MON_TEMPLATE_SIZE);
    for (int i = 0; i < 24; ++i)
        m.table[i] = uint16_t(t[MON_TEMPLATE_SIZE + 2 * i] | t[MON_TEMPLATE_SIZE + 2 * i + 1] << 8);
    // Must come before the lists are used below, as it decides what they hold.
    devf_fit_word_lists();
    const DevfState& d = devf_state();
    m.length = m.table[0];
    // Offset 148 gets the start of the read routines less 3, and 146 below the same for the write
    // routines. With a length of 400 and two list-1 reads, 148 holds 397 and 146 holds 403.
    put16(148, m.length - 3);
    if (d.fixed_routine) {
        // The fixed routine serves both directions, so the two words are equal and the lists are
        // not appended.
        put16(146, m.length - 3);
        append(kFixedRoutine, sizeof kFixedRoutine);
        return;
    }
    if (!d.list1_dropped) appendList1(d.list1r, false);
    if (!d.list2_dropped) appendList2(d.list2r, false);
    // Has to stand between the read and the write routines, because it records the length reached
    // so far.
    put16(146, m.length - 3);
    if (!d.list1_dropped) appendList1(d.list1w, true);
    if (!d.list2_dropped) appendList2(d.list2w, true);
}

int mon_selected() {
    return g_mon.selected;
}
const uint8_t* mon_built_image() {
    return g_mon.image;
}
uint16_t mon_entry(int i) {
    return i >= 0 && i < 24 ? g_mon.table[i] : 0;
}
uint32_t mon_length() {
    return g_mon.length;
}

void mon_set_user_options(uint8_t a, uint8_t b) {
    g_mon.userA = a;
    g_mon.userB = b;
}
void mon_set_permissions(bool optionB, bool raw) {
    g_mon.optionPermission = optionB;
    g_mon.raw = raw;
    tgt_flags().raw_access = raw;
}

void mon_mask(uint32_t addr, uint32_t n, uint8_t* buf) {
    // Raw access and the ShowMoniCode setting both show flash as it is.
    if (tgt_flags().show_moni || tgt_flags().raw_access) return;
    const bool breaks = anySwBreak();
    const uint32_t end = reservedEnd();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = addr + i;
        if (a >= end) break;
        // The user sees the own option bytes, not the driver's. For a piece of four bytes at 130,
        // buf[1] becomes option byte A and buf[2] B, while 130 and 133 pass unchanged.
        if (a == 131)
            buf[i] = g_mon.userA;
        else if (a == 132)
            buf[i] = g_mon.userB;
        else if (mustBeFree(a) || (breaks && (a == 126 || a == 127)))
            buf[i] = 0xFF;
    }
}

int32_t mon_reserved_check(uint32_t first, uint32_t last, const uint8_t* data, uint32_t* fail) {
    const TgtFlags& f = tgt_flags();
    if (first <= 132 && last >= 132) {
        const uint8_t b = data[132 - first];
        if (b != 2 && b != 3) {
            *fail = 132;
            if (!g_mon.optionPermission) return kDrvOcdOff;
        }
    }
    if (!f.raw_access) {
        // The end is inclusive, hence the 1 taken off. Blank bytes are accepted, so an image that
        // leaves the monitor's place at 0xFF passes.
        const uint32_t end = std::min(last, reservedEnd() - 1);
        for (uint32_t a = first; a <= end; ++a)
            if (mustBeFree(a) && data[a - first] != 0xFF) {
                *fail = a;
                return kDrvOcdReserved;
            }
    }
    if (f.rrm_areas) {
        // The overlap of the write with the area; when they do not meet, lo exceeds hi and the
        // loop does not run.
        const uint32_t lo = std::max(first, f.rrm_first), hi = std::min(last, f.rrm_last);
        for (uint32_t a = lo; a <= hi && lo <= hi; ++a)
            if (data[a - first] != 0xFF) {
                *fail = a;
                return kDrvOcdReserved;
            }
    }
    return 0;
}

void mon_flash_startup() {
    mon_load_settings();
    flash_load_settings();
    mon_flash_connected(ocd_mon_version());
}

void mon_flash_connected(uint32_t version) {
    // The version has to be stored first, as the selection reads it from the state.
    mon_set_version(uint16_t(version));
    mon_select_build();
    flash_set_version(version, mon_second_family());
}

void mon_reset() {
    // Assigns into the shared object instead of replacing it, so references to it stay valid. The
    // block-0 copy is dropped as well.
    g_mon = MonState{};
}

MonState& mon_state() {
    static MonState s;
    return s;
}
