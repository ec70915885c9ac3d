// Memory banks: banked linear addresses (bank in bits 16-23) against the
// target's bank window, the current bank through the BANK register, and the
// bank ports.
#include "sym_bank.h"

#include "cmn_interrupt.h"
#include "crn_position.h"
#include "dev_data.h"
#include "err_codes.h"
#include "mvxcore.h"
#include "reg_access.h"
#include "sfr_access.h"

#include <cstring>

namespace {

// Converts between 16-bit addresses and banked linear ones, reads and selects the current bank,
// and keeps the list of up to eight port bits used for banking. The address conversions and the
// banked program counter decide through SymIsInBkArea whether a bank number applies, with the
// limits taken from devBank. The current bank is read from the register cache first and from the
// BANK SFR on a miss, which needs a stopped target. Port names are checked as a group before the
// shared list changes.
constexpr uint16_t kBankRegId = 1024, kPcId = 512;
constexpr size_t kPortName = 8; // 7 characters and a NUL

struct Port {
    char name[kPortName] = {};
    // 255 marks an entry without a port; SymSetBkPt accepts bits 0 to 7.
    uint8_t bit = 255;
};
Port g_ports[8];
int32_t g_portCount = 0;
// What SymSetBkArea last accepted; -1 after a reset.
uint32_t g_checkFirst = 0xFFFFFFFF, g_checkLast = 0xFFFFFFFF, g_checkStep = 0xFFFFFFFF;

bool stopped() { return CrnChkRun() == -1; }

// Upper-cased copy of a port name: false when it is longer than 7
// characters, does not begin with P or B, or has a later P.
bool copyPortName(char* out, const char* name) {
    // The scan stops at 8, so n equal to 8 means that no room is left for the NUL.
    size_t n = 0;
    while (n < kPortName && name[n]) ++n;
    if (n == 0 || n >= kPortName) return false;
    // Upper-casing comes before the letter checks, so "p1" passes as "P1" and "p1p" fails on its
    // second P.
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        out[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    }
    out[n] = 0;
    if (out[0] != 'P' && out[0] != 'B') return false;
    return std::strchr(out + 1, 'P') == nullptr;
}

void clearPorts() {
    for (Port& p : g_ports)
        p = Port{};
    g_portCount = 0;
}

} // namespace

// Returns 0 inside the window and -1 outside. The low 16 bits must lie between first and last and
// the bank must not exceed lastBank; in the last bank the window ends at lastEnd instead. A
// lastBank of 0 means no banking, so each address is outside.
MVX_API int32_t SymIsInBkArea(uint32_t addr) {
    const DevBank& b = devBank();
    const uint32_t low = addr & 0xFFFF, bank = addr >> 16;
    if (b.lastBank == 0 || low < b.first || low > b.last || bank > b.lastBank) return -1;
    if (bank == b.lastBank && low > b.lastEnd) return -1;
    return 0;
}

// With 0x9000 inside the window, bank 3 gives 0x39000; an address outside the window drops the
// bank and stays 16-bit.
MVX_API ErrCode SymAddr2BK(uint32_t addr, uint32_t bank, uint32_t* linear) {
    if ((bank & 0xFFFF) >= 256) return kSymBadBank;
    const uint32_t a = addr & 0xFFFF;
    if (linear) *linear = SymIsInBkArea(a) == 0 ? (bank & 0xFF) << 16 | a : a;
    return 0;
}

// Outside the window the bank is reported as 0, whatever the upper bits hold. The address is
// stored before the bank check, so it is set on kSymBadBank too.
MVX_API ErrCode SymBK2Addr(uint32_t linear, uint16_t* addr, uint16_t* bank) {
    if (addr) *addr = uint16_t(linear);
    uint32_t b = 0;
    if (SymIsInBkArea(linear) == 0) {
        b = linear >> 16;
        if (b > 255) return kSymBadBank;
    }
    if (bank) *bank = uint16_t(b);
    return 0;
}

MVX_API ErrCode SymGetBkArea(uint32_t* first, uint32_t* last, uint32_t* distance, uint8_t* lastBank,
                             uint32_t* lastEnd) {
    const DevBank& b = devBank();
    uint32_t romLast = 0;
    if (!CfgGetIromArea(nullptr, &romLast)) romLast = 0;
    // The window counts as present when both limits are nonzero and the internal ROM reaches its
    // end; a failed ROM query counts as a ROM end of 0.
    if (b.first == 0 || b.last == 0 || romLast < b.last) return kSymNoBankArea;
    if (first) *first = b.first;
    if (last) *last = b.last;
    if (distance) *distance = 0x10000;
    if (lastBank) *lastBank = b.lastBank;
    if (lastEnd) *lastEnd = b.lastEnd;
    return 0;
}

MVX_API ErrCode SymSetBkArea(uint32_t first, uint32_t last, uint32_t increment) {
    const uint32_t banks = increment >> 16;
    // The increment must be a whole number of 64K steps, from 0x10000 to 0x800000.
    if ((increment & 0xFF00FFFF) != 0 || banks < 1 || banks > 0x80) return kSymBadIncrement;
    if (first > 0xFFFF || last > 0xFFFF || first >= last) return kSymBadAddr;
    g_checkFirst = first, g_checkLast = last, g_checkStep = increment;
    return 0;
}

MVX_API ErrCode SymGetBkNoFromIE(uint16_t* bank) {
    if (bank) *bank = 0;
    uint32_t v = 0;
    // A cached bank can be returned while the target runs; the stop check guards just the SFR
    // read, whose result then fills the cache.
    if (RegGetCache(kBankRegId, &v) != 0) {
        if (!stopped()) return kDrvRunning;
        if (ErrCode rc = SfrGetValue("BANK", 255, 1, &v)) return rc;
        regSetCache(kBankRegId, v);
    }
    if (bank) *bank = uint16_t(v);
    return 0;
}

MVX_API ErrCode SymGetBkNo(uint16_t* bank) {
    return SymGetBkNoFromIE(bank);
}

MVX_API ErrCode SymSetBkNo(int16_t bank) {
    if (bank < 0 || bank > 255) return kSymBadBank;
    if (!stopped()) return kDrvRunning;
    const ErrCode rc = SfrSetValue("BANK", 255, 1, uint32_t(bank));
    // The cache follows a successful write, so a later SymGetBkNo returns the new bank without
    // reading the SFR.
    if (rc == 0) regSetCache(kBankRegId, uint32_t(bank));
    return rc;
}

uint32_t SymGetBankedPc(uint32_t* out) {
    uint32_t pc = 0;
    // A single read in mode 1 is answered from the cache and fills it.
    if (RegGetCache(kPcId, &pc) != 0)
        if (uint32_t rc = regGetData(1, 1, &kPcId, &pc)) return rc | cmnInterruptFlag();
    // A PC of 0x9000 in the window with bank 2 selected becomes 0x29000; outside the window no
    // bank is read.
    if (SymIsInBkArea(pc) == 0) {
        uint16_t bank = 0;
        if (ErrCode rc = SymGetBkNo(&bank)) return rc | cmnInterruptFlag();
        pc = uint32_t(bank) << 16 | (pc & 0xFFFF);
    }
    if (out) *out = pc;
    return 0;
}

MVX_API ErrCode SymSetBkPt(const SymBkPortRec* ports) {
    if (!ports || ports->count < 1 || ports->count > 8) return kSymBadPortCount;
    const int32_t n = ports->count;
    // Every port is checked before any is taken: bit, name form, and that
    // the name is an SFR of the target.
    char names[8][kPortName];
    for (int32_t i = 0; i < n; ++i) {
        if (ports->bits[i] > 7) return kSymBadPortBit;
        if (!ports->names[i] || !copyPortName(names[i], ports->names[i])) return kSymBadPortName;
        if (ErrCode rc = SfrGetAdr(names[i], nullptr, nullptr)) return rc;
    }
    clearPorts();
    for (int32_t i = 0; i < n; ++i) {
        Port& p = g_ports[i];
        std::memcpy(p.name, names[i], kPortName);
        p.bit = ports->bits[i];
        // The count grows before the bit writes, so a failing write leaves this port and those
        // before it registered.
        g_portCount = i + 1;
        if (uint16_t rc = SfrSetBitByName(p.name, p.bit, 1, 0)) return rc;
        if (uint16_t rc = SfrSetBitByName(p.name, p.bit, 1, 1)) return rc;
    }
    return 0;
}

MVX_API ErrCode SymGetBkPt(SymBkPortRec* ports) {
    if (g_portCount == 0) return kSymNoBankPort;
    if (!ports) return 0;
    ports->count = g_portCount;
    for (int32_t i = 0; i < 8; ++i) {
        // The names point into g_ports, so the caller must not free them, and the next SymSetBkPt
        // or SymBkReset changes their text.
        ports->names[i] = i < g_portCount ? g_ports[i].name : nullptr;
        ports->bits[i] = g_ports[i].bit;
    }
    return 0;
}

MVX_API uint32_t SymGetBKbitnum(void) {
    return uint32_t(g_portCount);
}

MVX_API void SymBkReset(void) {
    g_checkFirst = g_checkLast = g_checkStep = 0xFFFFFFFF;
    clearPorts();
}
