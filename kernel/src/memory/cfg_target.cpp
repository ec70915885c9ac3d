// Target settings: clocks, internal memory sizes, internal-RAM relocation,
// security ID, power-off reset, fail-safe break, pin control and the SoC
// unit pass-through.
#include "cfg_target.h"

#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "env.h"
#include "err_codes.h"
#include "log.h"
#include "map_list.h"

#include <exdrv.h>

#include <cstring>

namespace {

// Passes clock, memory-size, relocation and switch requests to the driver through the call_ex_
// functions and returns its answers as kernel codes. A memory resize has to keep three views in
// step: the driver, the ranges in cfgMapInfo() and the map list behind cfgMapOverlay(). The driver
// is asked first, and the other two follow only once it agrees. The map code calls back into this
// code while it builds, for the relocation and the clock, so the order of steps there matters here
// too.
constexpr uint32_t kDefault = 0xFFFFFFFF;

// Stored before the driver is called, so CfgGetSysClock returns the last request even when the
// driver refused it.
uint32_t g_mainClk = 0, g_subClk = 0;
// kDefault marks a size that was not requested; it has to differ from 0, which is a real request
// for no memory.
uint32_t g_romSet = kDefault, g_ramSet = kDefault, g_xramSet = kDefault;
// Counts 64K segments, not bytes: CfgRelocateIram multiplies it by 0x10000, while
// CfgGetRelocateIram hands out the bare count.
uint32_t g_seg = 0;
// Kernel copy of the driver's flsafe_sw. It changes only after the driver took the new value, and
// reads are answered from it alone.
uint16_t g_failSafe = 0x10F0;
uint16_t g_bpcState = 1;
uint32_t g_bpcValue = 0;
uint16_t g_dflctlState = 1;
uint8_t g_dflctlValue = 0;
bool g_flselfSw = false;

// Both ends are inclusive, hence the + 1: 0x0000-0x7FFF gives 0x8000. An absent range counts as
// size 0, which lets CfgSetImem compare sizes without testing presence.
uint32_t span(const CfgMapRange& r) {
    return r.present ? r.last - r.first + 1 : 0;
}

// Mode 0 sends the record to the driver, mode 1 fills it with the current settings.
int32_t initImem(uint16_t mode, ExIMem2* rec) {
    return call_ex_initimem2(mode, rec);
}

void clockTrace(uint16_t type, int32_t rc) {
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\tfunc=EX_SET  clk_type=0x%x\n", type);
}

// The overlay of a range with fixed words; false when it failed.
bool lay(uint32_t first, uint32_t last, uint16_t type, uint16_t cls, uint16_t flags, uint16_t acc,
         uint16_t sub) {
    // The chip select is fixed at 0. The words follow the update codes of the overlay, so 0x4002
    // adds a bit where a plain 5 replaces the whole word.
    return cfgMapOverlay(cfgMapReq(first, last, type, cls, 0, flags, acc, sub));
}

} // namespace

// ---- Hooks and fixed answers ----
uint32_t cfgInitFlselfEmu() {
    LogEnter("CfgInitFlselfEmu");
    return 0;
}
void cfgBpcEvent(uint16_t event) {
    if (CfgIsBpcEmu()) CfgBpcEmuNotify(event, 0);
}
void cfgDflctlEvent(uint16_t event) {
    if (CfgIsDflctlEmu()) CfgDflctlEmuNotify(event, 0);
}
void cfgImemResetDefaults() {
    g_romSet = g_ramSet = g_xramSet = kDefault;
}
void cfgFlselfReset() {
    g_flselfSw = false;
}
void CfgGetFlselfArea(uint32_t* first, uint32_t* last, uint32_t* third) {
    if (first) *first = 0;
    if (last) *last = 0;
    if (third) *third = 0;
}
int CfgIsFlselfEmu() {
    return 0;
}
int CfgIsSelfPrgFlash() {
    CfgIsFlashDev();
    return 1;
}
int CfgIsBpcEmu() {
    return 0;
}
int CfgIsDflctlEmu() {
    return 0;
}
uint32_t CfgBpcEmuNotify(uint16_t, uint32_t) {
    return kSfrBadName;
}
uint32_t CfgDflctlEmuNotify(uint16_t, uint32_t) {
    return kSfrBadName;
}
// The old value goes out before the new one is stored, so one call can exchange them. Either
// pointer may be null, and in a state other than 1 nothing is read or written; the caller has to
// look at the returned state.
uint16_t CfgBpcEmuValue(uint32_t* out, const uint32_t* in) {
    if (g_bpcState == 1) {
        if (out) *out = g_bpcValue;
        if (in) g_bpcValue = *in;
    }
    return g_bpcState;
}
// Same exchange as CfgBpcEmuValue, on a byte with its own state.
uint16_t CfgDflctlEmuValue(uint8_t* out, const uint8_t* in) {
    if (g_dflctlState == 1) {
        if (out) *out = g_dflctlValue;
        if (in) g_dflctlValue = *in;
    }
    return g_dflctlState;
}
void CfgBpcEmuReset() {
    g_bpcValue = 0;
    g_bpcState = 1;
}
// The offset is zeroed although the answer is -1, so the output is defined either way.
int CfgGetIorOffset(uint32_t* offset) {
    if (offset) *offset = 0;
    return -1;
}
ErrCode cfgDriverCode(int32_t rc) {
    static const struct {
        int32_t driver;
        ErrCode kernel;
    } kRows[] = {{kDrvRunning, kMapRunning}, {kDrvNoPower, kMapNoPower}};
    for (const auto& r : kRows)
        if (r.driver == rc) return r.kernel;
    return ErrCode(rc);
}

// ---- Clocks ----
MVX_API ErrCode CfgClock(uint16_t mode, uint16_t* main, uint16_t* sub) {
    // Mode 0 sets the clock, any other mode reads it. One driver word carries both selections,
    // main in the low four bits and sub in the next four: 0x11 reads back as main 0x01 and sub
    // 0x10.
    KLOG_API();
    LogPrint("CfgClock\n");
    LogPrint("\tcall ex_clock()");
    if (!main || !sub) return kMapBadArg;
    uint16_t type = 0;
    int32_t rc;
    if (mode == 0) {
        // The board decides which selections count. Flag 0x0800 admits main and 0x1000 admits sub;
        // model 0x4100 uses main whatever its flags say. With both flags, main 0x01 and sub 0x10
        // are sent as 0x11, and with neither the request is refused before the driver is called.
        BoardInfo b{};
        CmnBoardInfo(&b);
        const bool m = b.flags & 0x0800, s = b.flags & 0x1000;
        if (b.model == 0x4100 || (m && !s))
            type = *main;
        else if (m && s)
            type = uint16_t(*sub | *main);
        else if (s)
            type = *sub;
        else
            return kMapNoFeature;
        rc = call_ex_clock(EX_SET, &type);
        clockTrace(type, rc);
    } else {
        rc = call_ex_clock(EX_REF, &type);
        *main = type & 0x0F;
        *sub = type & 0xF0;
    }
    // Tested before cfgDriverCode, which has no row for this code and would pass the raw driver
    // number on.
    if (rc == kDrvNotSupported) return kMapNoFeature;
    return cfgDriverCode(rc);
}

// Reads the current word first so that the sub selection survives: 0x10 becomes 0x11.
MVX_API ErrCode CfgSetExtClock(void) {
    KLOG_API();
    LogPrint("\t*** call ex_clock()");
    uint16_t type = 0;
    call_ex_clock(EX_REF, &type);
    type |= 1;
    const int32_t rc = call_ex_clock(EX_SET, &type);
    clockTrace(type, rc);
    return cfgDriverCode(rc);
}

MVX_API ErrCode CfgSetIntClock(void) {
    KLOG_API();
    LogPrint("CfgSetIntClock\n");
    LogPrint("\tcall ex_clock()");
    uint16_t type = 0;
    call_ex_clock(EX_REF, &type);
    const int32_t rc = call_ex_clock(EX_SET, &type);
    clockTrace(type, rc);
    return cfgDriverCode(rc);
}

// Writes the whole word without reading it first, so a sub selection held in the upper bits is
// replaced as well.
MVX_API ErrCode CfgSetMulExtClock(void) {
    KLOG_API();
    LogPrint("\t*** call ex_clock()");
    uint16_t type = 2;
    const int32_t rc = call_ex_clock(EX_SET, &type);
    clockTrace(type, rc);
    return cfgDriverCode(rc);
}

MVX_API uint16_t CfgGetClock(void) {
    KLOG_API();
    LogPrint("CfgGetClock()");
    LogPrint("\t*** call ex_clock()");
    uint16_t type = 0;
    const int32_t rc = call_ex_clock(EX_REF, &type);
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\tfunc=EX_REF  clk_type=0x%x\n", type);
    if (rc) return 0xFFFF;
    // 0x11 is reported as 1, so the caller sees the main selection without the sub bit. Any other
    // combination, and a failed read, gives 0xFFFF.
    if (type == 0 || type == 1 || type == 2 || type == 0x10) return type;
    return type == 0x11 ? 1 : 0xFFFF;
}

MVX_API ErrCode CfgSetSysClock(uint32_t mainKhz, uint32_t subHz) {
    KLOG_API();
    g_mainClk = mainKhz;
    g_subClk = subHz;
    LogPrint("\t*** call ex_sysclk()");
    const int32_t rc = call_ex_sysclk(mainKhz, subHz);
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\t\tmclk_khz=0x%x  sclk_hz=0x%x\n", mainKhz, subHz);
    return ErrCode(rc);
}

MVX_API ErrCode CfgGetSysClock(uint32_t* mainKhz, uint32_t* subHz) {
    KLOG_API();
    if (mainKhz) *mainKhz = g_mainClk;
    if (subHz) *subHz = g_subClk;
    return 0;
}

// ---- Internal memory sizes ----
MVX_API ErrCode CfgSetImem(uint32_t rom, uint32_t ram, uint32_t bank, uint32_t xram) {
    KLOG_API();
    // Without a map there are no ranges to update, so the request goes straight to the driver.
    // DevGetRomRamSize serves as a check here: its error ends the call, its sizes are not used.
    if (!cfgMapBuilt()) {
        uint32_t r = 0, a = 0, b = 0, x = 0;
        if (ErrCode rc = DevGetRomRamSize(devFilePath(), &r, &a, &b, &x)) return rc;
        ExIMem2 rec{0, rom, 0, bank, 0, ram, 0, xram};
        return ErrCode(initImem(0, &rec));
    }
    // A live reference: the assignments to m further down change the map code's own record.
    CfgMapInfo& m = cfgMapInfo();
    const uint32_t curRom = span(m.irom), curRam = span(m.iram);
    const uint32_t curXram = m.ixram.present && m.ixram.first ? span(m.ixram) : 0;
    const bool romChanged = rom != curRom;
    const bool romShrinks = romChanged && rom < curRom;
    if (romChanged) {
        // The end of the new ROM rounded up to 4K and capped at 64K: 0x9001 gives 0xA000. Only
        // growth is checked. An entry that starts below this address must have no class or carry
        // the internal ROM bit, otherwise the ROM would cover something already mapped.
        const uint32_t check = rom > 0x10000 ? 0x10000 : rom == 0 ? 0 : (rom + 0xFFF) & ~0xFFFu;
        if (!romShrinks) {
            MapEntry e;
            for (uint32_t i = 0; cfgMapAt(i, &e) && e.first < check; ++i)
                if (e.memClass != 0 && !(e.memClass & kMapClassIrom)) return kMapBadRange;
        }
        g_romSet = rom;
    }
    const bool ramChanged = ram != curRam;
    // Kept within 0x40 to 0x400 bytes. ramChanged was decided on the raw request, so asking for
    // 0x800 when 0x400 is current lays the same RAM again but does not count as shrinking.
    if (ramChanged) ram = ram < 0x40 ? 0x40 : ram > 0x400 ? 0x400 : ram;
    const bool ramShrinks = ramChanged && ram < curRam;
    g_ramSet = ram;
    const bool xramChanged = xram != curXram;
    if (xramChanged) xram = xram > 0x700000 ? 0x3800 : (xram + 0x1FF) & ~0x1FFu;
    const bool xramShrinks = xramChanged && xram < curXram;
    if (xramChanged) g_xramSet = xram;

    // The driver goes first: a refusal returns here, before the bank data, the ranges or the map
    // list are touched.
    ExIMem2 rec{0, rom, 0, bank, 0, ram, 0, xram};
    const int32_t result = initImem(0, &rec);
    if (result) return ErrCode(result);

    DevBank& b = devBank();
    if (bank == 0) {
        b.lastBank = 0;
        b.lastEnd = 0xBFFF;
    } else {
        // Turns the total banked size into the last bank number and the last used address in the
        // 0x8000-0xBFFF window. 0x21000 is eight full banks plus 0x1000, so bank 8 ends at 0x8FFF.
        // 0x20000 has no remainder, so the last bank is 7, used up to 0xBFFF. A remainder that is
        // not a multiple of 0x1000 leaves lastEnd as it was.
        b.lastBank = uint8_t(bank / 0x4000);
        switch (bank % 0x4000) {
        case 0:
            b.lastEnd = 0xBFFF;
            b.lastBank = uint8_t(b.lastBank - 1);
            break;
        case 0x1000:
            b.lastEnd = 0x8FFF;
            break;
        case 0x2000:
            b.lastEnd = 0x9FFF;
            break;
        case 0x3000:
            b.lastEnd = 0xAFFF;
            break;
        default:
            break;
        }
    }
    devSetIromArea(rom != 0, 0, rom ? rom - 1 : 0);

    auto fail = [] {
        LogPrint("0x%x < CfgSetImem()\n", kMapFail);
        return kMapFail;
    };
    uint32_t seg = 0;
    CrnGetIramSeg(&seg);
    if (ramChanged) {
        m.iram.present = true;
        // Internal RAM ends just below 0xFF00 and grows downwards, so only its start moves: 0x400
        // bytes start at 0xFB00. m.iram holds the address without the segment, which is added for
        // the map request.
        m.iram.first = 0xFF00 - ram;
        // Type and class are set, while flags, access size and sub attribute carry their keep
        // codes, so stack marks on this range survive a resize.
        if (!cfgMapOverlay(cfgMapReq(m.iram.first + seg, m.iram.last + seg, 2, 0x0100, 0, 0xFFFF,
                                     0xFFFF, 0x00FF)))
            return fail();
        if (ramShrinks && !lay(0xFF00 - curRam, m.iram.first - 1, 4, 0, 0, 1, 0)) return fail();
    }
    if (romChanged) {
        if (rom == 0) {
            m.irom.present = false;
            m.irom.last = 0;
        } else {
            m.irom.present = true;
            m.irom.last = m.irom.first + rom - 1;
            if (!lay(m.irom.first, m.irom.last, 5, 1, 0, 1, 1)) return fail();
        }
        // A smaller ROM gives back its tail: going from 0xC000 to 0x8000 lays 0x8000-0xBFFF as
        // type 4 without a class. With size 0 the whole old range from address 0 is given back.
        const uint32_t from = rom ? m.irom.last + 1 : 0;
        if (romShrinks && !lay(from, curRom - 1, 4, 0, 0, 1, 0)) return fail();
    }
    if (xramChanged) {
        // This area ends at 0xF7FF. On shrinking, the whole old range is cleared first and the
        // smaller one laid on top: 0x800 to 0x400 clears 0xF000-0xF7FF, then lays 0xF400-0xF7FF.
        // The other order would wipe the new area.
        if (xramShrinks && !lay(0xF800 - curXram, 0xF7FF, 4, 0, 0, 1, 0)) return fail();
        if (xram == 0) {
            m.ixram = CfgMapRange{};
        } else {
            m.ixram = CfgMapRange{true, 0xF800 - xram, 0xF7FF};
            if (!lay(m.ixram.first, 0xF7FF, 0x4002, 0x5000, 0, 1, 1)) return fail();
        }
    }
    return 0;
}

// The sizes come from the driver, not from the recorded ranges. Each output may be null, and the
// outputs are written before the driver's answer is returned.
MVX_API ErrCode CfgGetImem(uint32_t* rom, uint32_t* ram, uint32_t* bank, uint32_t* xram) {
    KLOG_API();
    if (!cfgMapBuilt()) return kMapNotBuilt;
    ExIMem2 rec{};
    const int32_t rc = initImem(1, &rec);
    if (rom) *rom = rec.rom_size;
    if (ram) *ram = rec.ram_size;
    if (bank) *bank = rec.bank_size;
    if (xram) *xram = rec.xram_size;
    return ErrCode(rc);
}

// ---- Internal-RAM relocation ----
MVX_API ErrCode CfgRelocateIram(uint32_t* segment) {
    KLOG_API();
    if (!segment) {
        LogPrint("\t0x%x < CfgRelacateIram()\n", kMapBadArg);
        return kMapBadArg;
    }
    LogPrint("CfgRelocateIram(0x%x)\n", *segment);
    if (!cfgMapBuilt()) return kMapNotBuilt;
    const CfgMapInfo& m = cfgMapInfo();
    if (!m.iram.present) return kMapNoIramMove;
    g_seg = 0;
    ExIMem2 cur{};
    // Read so that the bank and extra RAM sizes go back unchanged; if the read fails, both are
    // sent as 0.
    if (initImem(1, &cur)) cur = ExIMem2{};
    LogPrint("\t*** call ex_initimem()");
    // Rounds the ROM size up to whole kilobytes, then to a multiple of four: 0x8400 bytes are 33K,
    // become 36K and are sent as 0x9000.
    const uint32_t romKb = m.irom.present ? (span(m.irom) + 0x3FF) / 0x400 : 0;
    const uint32_t romSize = ((romKb + 3) & ~3u) * 0x400;
    const uint32_t ramFirst = m.iram.first + g_seg * 0x10000;
    // Runs up to the start of the SFR range, so whatever lies between the RAM start and the SFRs
    // is included.
    const uint32_t ramSize = m.sfr.first - m.iram.first;
    ExIMem2 rec{0, romSize, 0, cur.bank_size, ramFirst, ramSize, 0, cur.xram_size};
    const int32_t rc = initImem(0, &rec);
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\t\trom_size=0x%x  ram_sadr=0x%x  ram_size=0x%x\n", romSize, ramFirst, ramSize);
    if (rc == kDrvRunning) return kMapRunning;
    if (rc) return ErrCode(rc);
    uint32_t sf = 0, sl = 0;
    // A stack area chosen by the user is sent again after the RAM was set up anew; without one the
    // stack setting is left alone.
    if (cfgUserStackArea(&sf, &sl)) CfgSetStackArea(0, sf, sl);
    CrnSetIramSeg();
    *segment = g_seg * 0x10000 + m.iram.first;
    return 0;
}

MVX_API ErrCode CfgGetRelocateIram(uint32_t* segment) {
    KLOG_API();
    if (!cfgMapBuilt()) return kMapNotBuilt;
    if (segment) *segment = g_seg;
    return 0;
}

MVX_API ErrCode CfgRelocateIOR(uint32_t, uint32_t, uint32_t, uint32_t) {
    KLOG_API();
    return kMapNoFeature;
}

MVX_API ErrCode FlashSelfSet(uint32_t sw) {
    KLOG_API();
    if (sw > 1) return kMapBadArg;
    uint32_t v = sw;
    return ErrCode(call_ex_emusw(0, reinterpret_cast<uintptr_t>(&v)));
}

// ---- SoC unit information ----
MVX_API ErrCode CfgSocUnitInfo2(uint16_t mode, uint16_t item, uint16_t* size, void* rec) {
    const int32_t rc = call_ex_socunitinfo2(mode, item, reinterpret_cast<uintptr_t>(size),
                                            reinterpret_cast<uintptr_t>(rec));
    // Both events are raised whether or not the driver accepted the request.
    if (item == 0x100) {
        cfgBpcEvent(5);
        cfgDflctlEvent(4);
    }
    return ErrCode(rc);
}

MVX_API ErrCode CfgRsuReadEnable(uint16_t mode, const uint8_t* code, uint16_t* result) {
    KLOG_API();
    uint32_t rom = 0;
    if (ErrCode rc = CfgGetImem(&rom, nullptr, nullptr, nullptr)) {
        if (result) *result = 0;
        return rc;
    }
    // Without internal ROM there is nothing to unlock, so the answer is 1 without asking the
    // driver, and code may be null. That is why the pointer checks come only after this.
    if (rom == 0) {
        if (result) *result = 1;
        return 0;
    }
    if (!code || !result) return kMapBadArg;
    if (mode != 0 && mode != 1) return kMapBadArg;
    // Room for the five u32 of the size word, past the record's 18 bytes.
    struct {
        ExSecId id;
        uint8_t pad[2];
    } rec{};
    // Only mode 0 sends the caller's code; in mode 1 the record goes out zeroed.
    if (mode == 0) {
        rec.id.head = 0xFFFFFFFF;
        memcpy(rec.id.code, code, sizeof rec.id.code);
    }
    uint16_t size = 5;
    const ErrCode rc = CfgSocUnitInfo2(mode, 0x100, &size, &rec);
    *result = rc ? 0 : rec.id.result;
    if (!rc && mode == 0 && rec.id.result == 1) DbgGetVer(nullptr);
    return rc;
}

MVX_API ErrCode CfgPowerOffResetSW(uint16_t mode, uint32_t* value) {
    KLOG_API();
    if (!value || mode > 1) return kMapBadArg;
    // The size counts u32 words, so 1 matches the single value behind the pointer.
    uint16_t size = 1;
    return CfgSocUnitInfo2(mode, 0x130, &size, value);
}

MVX_API ErrCode CfgFailSafeSW(uint8_t mode, uint16_t* value) {
    KLOG_API();
    LogPrint("> CfgFailSafeSW(mode=0x%x)\n", mode);
    auto done = [](ErrCode rc) {
        LogPrint("0x%x < CfgFailSafeSW()\n", rc);
        return rc;
    };
    if ((mode == 0 || mode == 1) && !value) return done(kMapBadArg);
    if (mode == 1) {
        *value = g_failSafe;
        return done(0);
    }
    if (mode != 0) return done(kEvtBadSetting);
    // The whole environment is read, one field changed and the rest written back, so the other
    // settings in it stay as they are.
    ExEnv env{};
    if (uint16_t rc = BrkSetEnv(EX_REF, &env)) return done(rc);
    env.flsafe_sw = *value;
    if (uint16_t rc = BrkSetEnv(EX_SET, &env)) return done(rc);
    g_failSafe = *value;
    return done(0);
}

MVX_API ErrCode CfgTrcSize(uint32_t, uint32_t, uint32_t) {
    return kMapNoFeature;
}

MVX_API ErrCode CfgTrcSw(uint16_t sw) {
    return ExcTrcSW(sw);
}

MVX_API ErrCode CfgIEpincont(uint16_t func, uint32_t* mask, uint32_t* sel) {
    LogPrint("\t*** call ex_pincont()");
    const int32_t rc =
        call_ex_pincont(func, reinterpret_cast<uintptr_t>(mask), reinterpret_cast<uintptr_t>(sel));
    // Logged after the call, so the trace shows both words as the driver left them; a null pointer
    // is shown as 0.
    LogPrint("\tret=0x%x\n", unsigned(rc));
    LogPrint("\t\tfunc=0x%x  mask_fg=0x%x  sel_fg=0x%x\n", func, mask ? *mask : 0u,
             sel ? *sel : 0u);
    return ErrCode(rc);
}
