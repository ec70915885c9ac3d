// The debug monitor's image and settings record: their choice by the chip's
// feature class, the patches for the communication mode and clocks, the
// reserved bytes of the user's program and the checks of a download; and
// the driver's numeric settings.
#include "ocdr.h"
#include "ocdr_flash.h"
#include "ocdr_session.h"

#include <cstdlib>
#include <cstring>

// Keeps working copies of the debug monitor's image and settings record and fits them to the
// connected chip. The chip description is filled first, the first access to a copy then picks the
// table set by feature class, and mon_patch writes mode and clock values into it. The placing
// functions put the result into flash blocks, while mon_checkdownload keeps user data off the same
// bytes. Numeric settings live here too, and the hot-attach mode among them changes how the image
// is chosen and placed.
extern const uint8_t kMonImage[3][936];
extern const uint8_t kMonRecord[3][88];
extern const uint8_t kMonResident[3][246];

namespace {

MonChip g_chip;
OcdrSettings g_settings;
uint8_t g_image[OCDR_MON_IMAGE];
uint8_t g_record[OCDR_MON_RECORD];
uint8_t g_resident[OCDR_MON_RESIDENT];
// Cleared by mon_resetimage alone; while it is set, a changed feature class does not reload the
// copies.
bool g_selected = false;
int g_mode = 2;
uint8_t g_vector[4] = {0xD0, 0x00, 0xD4, 0x00};
uint8_t g_jumps[8] = {};
// The user's own reset vector, saved from writes at addresses 0 and 1 and placed at 206 by
// mon_fillreserved.
uint8_t g_userVector[2] = {0xFF, 0xFF};
uint32_t g_ratio = 0;
uint8_t g_option = 0xFF; // the user's on-chip-debug option byte (C3)
// Set when a record byte read from the chip differs from the working copy. It stays set until
// mon_resetimage, or mon_verify in break mode, clears it.
bool g_differ = false;

constexpr uint8_t kTagPlain[4] = {0xEE, 0x2F, 0xFC, 0x00};
constexpr uint8_t kTagFast[4] = {0xEC, 0xF4, 0xFF, 0x0E};

bool hotAttach() {
    return g_settings.hotAttachMode != 0;
}

// Stores the low 16 bits, low byte first; higher bits are dropped.
void put16(uint8_t* p, uint64_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// v / d - 1 in 16 bits; a divisor of 0 gives 0.
uint64_t divMinus1(uint64_t v, uint64_t d) {
    // 20000000 / 1500 gives 13333, so the result is 13332. A v below d wraps to all ones, which
    // put16 stores as 0xFFFF.
    return d ? v / d - 1 : 0;
}

// Writes 0xEC and a 20-bit target, low byte first: 0xFFC0 becomes EC C0 FF 00.
void jump(uint8_t* p, uint32_t target) {
    p[0] = 0xEC;
    p[1] = uint8_t(target);
    p[2] = uint8_t(target >> 8);
    p[3] = uint8_t((target >> 16) & 0x0F);
}

// The base clock of the communication divisor.
uint64_t baseClock() {
    const MonChip& c = g_chip;
    if (c.clockSource == 1) return c.feature == 8 ? c.source1Hz : c.mainHz;
    if (c.clockSource == 2) return c.subHz;
    // Scaling by the nominal clock applies to flash type 0x102 alone; other chips use the measured
    // clock directly.
    if (c.flashTypeCode != 0x102) return c.measuredHz;
    const uint64_t m = c.measuredHz;
    switch (c.nominalHz) {
    case 1000000:
        return c.commHz ? c.commHz : c.nominalHz;
    case 4000000:
        return m / 2;
    case 8000000:
        return m;
    case 16000000:
        return m * 2;
    case 20000000:
    case 40000000:
        // Multiplying before dividing keeps the half: 8000000 gives 20000000.
        return m * 5 / 2;
    case 24000000:
        return m * 3;
    default:
        return c.nominalHz;
    }
}

// Reads g_mode, so mon_patch must store the mode before it asks.
bool fastEntry() {
    return g_chip.chipType >= 330 && g_mode == 2 && !g_chip.rrm && !g_chip.fastAccess &&
           !hotAttach();
}

// A failed lookup gives def, whatever cfg_getnum may have left in v.
uint32_t num(const char* env, const char* key, uint32_t def) {
    uint32_t v = def;
    return cfg_getnum(env, key, &v) ? v : def;
}

} // namespace

// ---- Settings ----

OcdrSettings& ocdr_settings() {
    return g_settings;
}

// Like the other cfg_ functions that take a default, it both stores the value in g_settings and
// returns it.
uint32_t cfg_flashlowestvoltage(uint32_t def) {
    return g_settings.flashLowestVoltage =
               num("IEZJQ0_FLASHLOWESTVOLTAGE", "FlashLowestVoltage", def);
}
uint32_t cfg_flashfrequency(uint32_t def) {
    return g_settings.flashFrequency = num("IEZJQ0_FLASHFREQUENCY", "FlashFrequency", def);
}
uint32_t cfg_flashclocksetting(uint32_t def) {
    return g_settings.flashClockSetting = num("IEZJQ0_FLASHCLOCKSETTING", "FlashClockSetting", def);
}
uint32_t cfg_disableflashprogram(uint32_t def) {
    return g_settings.disableFlashProgram =
               num("IEZJQ0_DISABLEFLASHPROGRAM", "DisableFlashProgram", def);
}
uint32_t cfg_forcibleflasherase(uint32_t def) {
    return g_settings.forcibleFlashErase =
               num("IEZJQ0_FORCIBLEFLASHERASE", "ForcibleFlashErase", def);
}
uint32_t cfg_manualresettime(uint32_t def) {
    return g_settings.manualResetTime = num("IEZJQ0_MANUALRESETTIME", "ManualResetTime", def);
}
uint32_t cfg_hotattachmode(uint32_t def) {
    return g_settings.hotAttachMode = num("IEZJQ0R_HOTATTACHMODE", "HotAttachMode", def);
}
bool cfg_enablexwaxwd() {
    uint32_t v = 0;
    return cfg_getnum("IEZJQ0_ENABLEXWAXWDEML", "EnableXWAXWDEML", &v) && v != 0;
}

// Must run before the image is first selected, because mon_selectimage looks at the hot-attach
// mode.
void cfg_loadall() {
    cfg_montimeout();
    g_settings.monTimeOut = cfg_montimeout_value();
    cfg_flashlowestvoltage(0);
    cfg_flashfrequency(0xFFFFFFFF);
    cfg_flashclocksetting(0xFFFFFFFF);
    cfg_disableflashprogram(0);
    cfg_forcibleflasherase(0);
    cfg_manualresettime(0);
    cfg_hotattachmode(0);
}

// ---- Monitor image ----

MonChip& mon_chip() {
    return g_chip;
}

// Leaves flashSize, chipType, measuredHz and the like alone; they must be set through mon_chip()
// before mon_patch uses them.
void mon_fillchip() {
    MonChip& c = g_chip;
    // Feature 8 wins when a chip reports both.
    c.feature = ocdr::chip_feature(8) ? 8 : ocdr::chip_feature(1) ? 1 : 0;
    c.flashTypeCode = ocdr::chip_flashtype();
    ocdr::clk_get(&c.mainHz, &c.subHz);
    // 0 marks a clock that is not derived; baseClock and mon_patch then fall back to other values.
    c.commHz = ocdr::clk_derived() ? ocdr::clk_comm() : 0;
    c.nominalHz = ocdr::dev_clock() * 1000;
    uint32_t start = 0, end = 0;
    ocdr::map_get(OCDR_MAP_RAM, &start, &end);
    // Keeps bits 8 to 15 of the start: 0xFEF00 gives 0xEF. Without a RAM map the earlier value
    // stays.
    if (start != 0xFFFFFFFF) c.ramStartHigh = uint8_t(start >> 8);
    uint32_t source = 0, divider = 1, khz = 0;
    ocdr::unit_commclock(&source, &divider, &khz);
    c.clockSource = uint8_t(source);
    c.divider = uint8_t(divider);
    c.source1Hz = khz * 1000;
    c.fastAccess = ocdr::unit_reservedpermitted();
}

void mon_selectimage() {
    g_selected = true;
    // With hot attach the three copies are zeroed instead of loaded from the tables.
    if (hotAttach()) {
        std::memset(g_image, 0, sizeof g_image);
        std::memset(g_record, 0, sizeof g_record);
        std::memset(g_resident, 0, sizeof g_resident);
        return;
    }
    // Overwrites earlier patches, so mon_patch has to follow a new selection.
    const int set = g_chip.feature == 8 ? 2 : g_chip.feature == 1 ? 1 : 0;
    std::memcpy(g_image, kMonImage[set], sizeof g_image);
    std::memcpy(g_record, kMonRecord[set], sizeof g_record);
    std::memcpy(g_resident, kMonResident[set], sizeof g_resident);
}

uint8_t* mon_image() {
    if (!g_selected) mon_selectimage();
    return g_image;
}
uint8_t* mon_record() {
    if (!g_selected) mon_selectimage();
    return g_record;
}
const uint8_t* mon_resident() {
    if (!g_selected) mon_selectimage();
    return g_resident;
}
// The buffers keep their old bytes, but the next access reloads them since g_selected is false.
// The numeric settings survive.
void mon_resetimage() {
    g_chip = MonChip{};
    g_selected = false;
    g_mode = 2;
    const uint8_t vector[4] = {0xD0, 0x00, 0xD4, 0x00};
    std::memcpy(g_vector, vector, sizeof g_vector);
    std::memset(g_jumps, 0, sizeof g_jumps);
    g_userVector[0] = g_userVector[1] = 0xFF;
    g_ratio = 0;
    g_option = 0xFF;
    g_differ = false;
}
uint32_t mon_clockratio() {
    return g_ratio;
}

void mon_patch(int mode) {
    MonChip& c = g_chip;
    uint8_t* img = mon_image();
    uint8_t* rec = mon_record();
    // Stored first because fastEntry, called further down, depends on it.
    g_mode = mode;
    const bool f1 = c.feature == 1, f18 = c.feature == 1 || c.feature == 8;
    jump(g_jumps, c.flashSize - 64);
    jump(g_jumps + 4, c.flashSize - 70);
    if (!hotAttach()) img[f18 ? 671 : 677] = c.ramStartHigh;
    if (mode == 1) {
        mon_vectorpair(1, g_vector);
        uint8_t t[4];
        std::memcpy(t, g_jumps, 4);
        // The jumps swap together with the vector pair. Vector 0 points to 208 in mode 2 and to
        // 212 in mode 1, and in both cases it finds the jump to flashSize - 64.
        std::memcpy(g_jumps, g_jumps + 4, 4);
        std::memcpy(g_jumps + 4, t, 4);
        const bool newer = c.adapterVersion >= 408;
        const uint64_t w = newer ? 1500 : 1250, tt = newer ? 12000 : 10000;
        const uint64_t g = c.clockSource == 2 ? 2 : c.divider;
        rec[9] = 0x42;
        // Adding half the divisor rounds to nearest: 20000000 with a divisor of 12000 gives 1667,
        // stored as 1666. The three fields after it truncate instead.
        put16(rec + 10, divMinus1(baseClock() + tt * g / 2, tt * g));
        put16(rec + 12, divMinus1(c.measuredHz, w));
        put16(rec + 14, divMinus1(c.mainHz, w));
        put16(rec + 16, divMinus1(c.subHz, w));
        std::memcpy(rec + 38, kTagPlain, 4);
        if (f1) {
            put16(img + 932, divMinus1(uint64_t(c.measuredHz) * 5 / 2, w));
            const uint64_t d = divMinus1(c.commHz ? c.commHz : 1000000, w);
            put16(img + 934, d);
            // Taken from the 16 bits really stored, plus 1: 1000000 / 1500 stores 665 and gives a
            // ratio of 666.
            g_ratio = uint32_t(uint16_t(d)) + 1;
        }
    } else {
        static const uint8_t kComm[9] = {0x62, 15, 0, 2, 0, 2, 0, 0x35, 0};
        mon_vectorpair(2, g_vector);
        // Covers the same record bytes 9 to 17 that mode 1 computes, here with fixed values;
        // g_ratio is left as it was.
        std::memcpy(rec + 9, kComm, 9);
        std::memcpy(rec + 38, fastEntry() ? kTagFast : kTagPlain, 4);
        if (!hotAttach() && f1) {
            static const uint8_t kDiv[4] = {2, 0, 2, 0};
            std::memcpy(img + 932, kDiv, 4);
        }
    }
}

void mon_setclockratio(uint32_t ratio) {
    g_ratio = ratio;
}

// Remembers the byte only; the record changes through mon_checkopt.
void mon_setoptbyte(uint8_t option) {
    g_option = option;
}
uint8_t mon_optbyte() {
    return g_option;
}

void mon_savevector(uint8_t low, uint8_t high, bool takeLow, bool takeHigh) {
    if (takeLow) g_userVector[0] = low;
    if (takeHigh) g_userVector[1] = high;
}

// Touches bytes 0 to 3 and 208 to 215, so b needs at least 216 bytes.
void mon_firstblock(uint8_t* b) {
    std::memcpy(b, g_vector, 4);
    std::memcpy(b + 208, g_jumps, 8);
}

void mon_vectorpair(int mode, uint8_t* four) {
    static const uint8_t kOne[4] = {0xD4, 0x00, 0xD0, 0x00}, kTwo[4] = {0xD0, 0x00, 0xD4, 0x00};
    std::memcpy(four, mode == 1 ? kOne : kTwo, 4);
}

void mon_fillreserved(uint8_t* b) {
    std::memcpy(b, g_vector, 4);
    std::memcpy(b + 206, g_userVector, 2);
    std::memcpy(b + 208, g_jumps, 8);
    if (!hotAttach()) {
        // Bit 1 of the option byte is set and bit 2 is the opposite of breakMode: 0x84 becomes
        // 0x82 in break mode and 0x86 otherwise.
        b[195] |= 0x02;
        if (g_chip.breakMode)
            b[195] &= uint8_t(~0x04);
        else
            b[195] |= 0x04;
    }
}

// The block must end at the end of flash, since positions count back from its end. A table row of
// 936 image bytes and one of 88 record bytes fill 1024.
void mon_placeimage(uint8_t* block, uint32_t size) {
    if (size < 1024) return;
    if (g_chip.chipType < 330 || g_mode == 1 || g_chip.rrm || g_chip.fastAccess || hotAttach())
        std::memcpy(block + size - 1024, mon_image(), OCDR_MON_IMAGE);
    uint8_t* at = block + size - OCDR_MON_RECORD;
    if (g_chip.breakMode) {
        std::memcpy(at, mon_record(), OCDR_MON_RECORD);
    } else {
        // Outside break mode the first eight record bytes in the block are kept and byte 8 merely
        // loses bit 0.
        at[8] &= uint8_t(~0x01);
        std::memcpy(at + 9, mon_record() + 9, OCDR_MON_RECORD - 9);
    }
}

int mon_checkdownload(uint32_t first, uint32_t last, uint8_t* buf, uint32_t* failing) {
    if (!buf) {
        if (failing) *failing = first;
        return 0;
    }
    if (g_settings.hotAttachMode >= 2) return 1;
    // When the image is not placed in flash, just the 88 record bytes are reserved. For a flash
    // size of 0x10000 the reserved end starts at 0xFFA8 instead of 0xFC00.
    const uint32_t reserved =
        (g_chip.chipType < 330 || g_mode != 2 || g_chip.rrm || g_chip.fastAccess) ? 1024 : 88;
    const uint32_t endStart = g_chip.flashSize >= reserved ? g_chip.flashSize - reserved : 0;
    for (uint32_t a = first; a <= last; ++a) {
        uint8_t& v = buf[a - first];
        bool ok = true;
        if (a == 2 || a == 3) {
            // An erased byte at 2 or 3 is replaced in the caller's buffer by the monitor's vector,
            // so buf must be writable.
            if (v == 0xFF) v = g_vector[a];
            ok = v == g_vector[a];
        } else if (a == 195) {
            ok = (v & 0x80) != 0;
        } else if ((a >= 206 && a <= 215) || (a >= endStart && a < g_chip.flashSize)) {
            ok = v == 0xFF;
        }
        if (!ok) {
            if (failing) *failing = a;
            return 0;
        }
        // Without this, a last of 0xFFFFFFFF would let a wrap to 0 and the loop would not end.
        if (a == 0xFFFFFFFFu) break;
    }
    return 1;
}

// Replaces the working copies with the chip's bytes; the record is read only if the image read
// succeeded.
int mon_readback() {
    const uint32_t end = g_chip.flashSize;
    return mon_read(end - 1024, OCDR_MON_IMAGE, mon_image()) &&
           mon_read(end - OCDR_MON_RECORD, OCDR_MON_RECORD, mon_record());
}

int32_t mon_verify(int mode) {
    const MonChip& c = g_chip;
    const uint32_t end = c.flashSize;
    if (c.chipType >= 330 && mode == 2 && (c.rrm || c.fastAccess) && !hotAttach()) {
        uint8_t chip[OCDR_MON_IMAGE];
        if (!mon_read(end - 1024, OCDR_MON_IMAGE, chip)) return kDrvNoCpuAnswer;
        // Bytes still 0xFF on the chip are accepted; a different programmed byte means the area
        // holds something else.
        for (int i = 0; i < OCDR_MON_IMAGE; ++i)
            if (chip[i] != 0xFF && chip[i] != mon_image()[i]) return OCDR_ERR_MON_AREA;
    }
    const bool plain = c.chipType < 330 || mode != 2 || c.rrm || c.fastAccess || hotAttach();
    std::memcpy(mon_record() + 38, plain ? kTagPlain : kTagFast, 4);
    // Sends the eight break-register bytes and the option byte; the rest of the record is not
    // written here.
    if (!mon_write(end - OCDR_MON_RECORD, 9, mon_record())) return kDrvNoCpuAnswer;
    if (c.breakMode) g_differ = false;
    return 0;
}

void mon_checkopt(uint8_t option) {
    // Bit 5 is dropped before storing. Byte 8 of the 88-byte record lies at flashSize - 80, which
    // is the address compared next.
    mon_record()[8] = uint8_t(option & ~0x20);
    uint8_t chip = 0;
    if (mon_read(g_chip.flashSize - 80, 1, &chip) && chip != mon_record()[8]) g_differ = true;
}

// Changes the working record and compares it with the chip; the target itself is not written. Null
// bytes give the defaults, and a count of 3 replaces bytes 0 to 2 and keeps defaults in the rest.
void mon_writebrkregs(const uint8_t* bytes, int count) {
    static const uint8_t kDefault[8] = {0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0};
    uint8_t* rec = mon_record();
    std::memcpy(rec, kDefault, 8);
    if (bytes) std::memcpy(rec, bytes, size_t(count < 0 ? 0 : count > 8 ? 8 : count));
    uint8_t chip[8];
    if (mon_read(g_chip.flashSize - OCDR_MON_RECORD, 8, chip) && std::memcmp(chip, rec, 8) != 0)
        g_differ = true;
}

bool mon_settingsdiffer() {
    return g_differ;
}
