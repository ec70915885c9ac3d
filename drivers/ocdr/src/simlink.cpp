// The core-simulator link: ocddrvr.utl loaded from the driver's folder, its
// four entries bound by name, and the bus callbacks that carry a simulated
// instruction's accesses to the monitor's registers, the SFRs or memory.
#include "ocdr_simlink.h"

#include "ocdr.h"

#include <bcu_callbacks.h>
#include <ocddrvr_utl.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Executes single target instructions in a simulator library while registers and memory stay in
// the target. simlink_open loads the library, binds its entries, hands it the bus callbacks and
// describes the address zones. simlink_step passes in PC and PSW, and the instruction's accesses
// come back through the callbacks, which sort each address into register, SFR or memory. A read
// callback can return only data, so the first failure is kept in g_busError and looked at after
// the step.
constexpr uint16_t kPsw = 0x8010, kCs = 0x8020, kEs = 0x8024, kSp = 0xC008, kPc = 0xC000;

// The plug-in's own entry types, so that each is called as it is defined.
using MakeDevice = Make_Device_Fn;
using ConnectBcu = Connect_Bcu_Fn;
using SetMapping = Set_Mapping_Fn;
using DoOneStep = Do_One_Step_Fn;

// module can be set while ready is false: a failed binding keeps the library loaded, and the next
// load goes on from there.
struct Link {
    HMODULE module = nullptr;
    MakeDevice make = nullptr;
    ConnectBcu connect = nullptr;
    SetMapping map = nullptr;
    DoOneStep step = nullptr;
    bool ready = false; // device made and callbacks connected
};
Link g_link;
int32_t g_busError = 0;

// The same two ranges that the SFR access accepts, so an address sent there passes its area check.
bool sfrZone(uint32_t a) {
    if (a >= 0xFFF00 && a <= 0xFFFFF) return true;
    return a >= 0xF0000 && a <= ocdr::dev_sfr2end();
}

// Keeps the first error of a step, as later failures may only follow from it.
uint32_t fail(int32_t rc) {
    if (!g_busError) g_busError = rc;
    return uint32_t(rc);
}

// Code flash and the mirror window are not written by simulated stores.
bool unwritable(uint32_t a) {
    uint32_t end = 0;
    const uint8_t kind = ocdr::area_kind(a, &end);
    return kind == 0 || kind == 8;
}

// The 0 returned on failure is a filler; simlink_step rejects the step through g_busError.
uint32_t regRead(uint16_t code) {
    uint32_t v = 0;
    if (const int32_t rc = ocdr::reg_readcode(code, &v)) {
        fail(rc);
        return 0;
    }
    return v;
}

uint32_t regWrite(uint16_t code, uint32_t v) {
    if (const int32_t rc = ocdr::reg_writecode(code, v)) return fail(rc);
    return 0;
}

uint32_t sfrRead(uint32_t a, uint16_t size) {
    ExSfrItem it{size, 0, a, 0};
    if (const int32_t rc = ocdr::sfr_access(0, 1, &it, false)) {
        fail(rc);
        return 0;
    }
    return it.value;
}

uint32_t sfrWrite(uint32_t a, uint16_t size, uint32_t v) {
    ExSfrItem it{size, 0, a, v};
    if (const int32_t rc = ocdr::sfr_access(0, 1, &it, true)) return fail(rc);
    return 0;
}

// The buffer starts at zero, so bytes beyond n add nothing. Bytes 34 12 give 0x1234.
uint32_t memRead(uint32_t a, uint32_t n, uint16_t size) {
    uint8_t b[4] = {};
    if (const int32_t rc = ocdr::mem_readpieces(a & 0xFFFFF, n, size, b)) {
        fail(rc);
        return 0;
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The buffer holds two bytes, so n must be 1 or 2; write32 splits its value for that reason.
uint32_t memWrite(uint32_t a, uint32_t n, uint16_t size, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    uint32_t failing = 0;
    if (const int32_t rc = ocdr::mem_writepieces(a & 0xFFFFF, n, size, b, false, true, &failing))
        return fail(rc);
    return 0;
}

// PSW, CS and ES go through their register codes instead of the SFR access. A store to an
// unwritable area is dropped and still answers 0, so it does not fail the step.
uint32_t write8(uint32_t a, uint32_t v) {
    v &= 0xFF;
    if (sfrZone(a)) {
        if (a == 0xFFFFA) return regWrite(kPsw, v);
        if (a == 0xFFFFC) return regWrite(kCs, v);
        if (a == 0xFFFFD) return regWrite(kEs, v);
        return sfrWrite(a, 0, v);
    }
    if (unwritable(a)) return 0;
    return memWrite(a, 1, 0, v);
}

uint32_t write16(uint32_t a, uint32_t v) {
    v &= 0xFFFF;
    if (sfrZone(a)) return a == 0xFFFF8 ? regWrite(kSp, v) : sfrWrite(a, 1, v);
    if (unwritable(a)) return 0;
    return memWrite(a, 2, 1, v);
}

// Writes the low half first: 0x12345678 puts 0x5678 at a and 0x1234 at a + 2. An error in the low
// half is not in the return value but stays in g_busError.
uint32_t write32(uint32_t a, uint32_t v) {
    write16(a, v & 0xFFFF);
    return write16(a + 2, v >> 16);
}

uint32_t read8(uint32_t a) {
    if (sfrZone(a)) {
        if (a == 0xFFFFA) return regRead(kPsw) & 0xFF;
        if (a == 0xFFFFC) return regRead(kCs) & 0xFF;
        if (a == 0xFFFFD) return regRead(kEs) & 0xFF;
        return sfrRead(a, 0) & 0xFF;
    }
    return memRead(a, 1, 0) & 0xFF;
}

uint32_t read16(uint32_t a) {
    if (sfrZone(a)) return (a == 0xFFFF8 ? regRead(kSp) : sfrRead(a, 1)) & 0xFFFF;
    return memRead(a, 2, 1) & 0xFFFF;
}

uint32_t read32(uint32_t a) {
    const uint32_t low = read16(a);
    return read16(a + 2) << 16 | low;
}

// The fetches skip the SFR test and always read memory.
uint32_t fetch8(uint32_t a) {
    return memRead(a, 1, 0) & 0xFF;
}
uint32_t fetch16(uint32_t a) {
    return memRead(a, 2, 0) & 0xFFFF;
}
uint32_t fetch32(uint32_t a) {
    return memRead(a, 4, 0);
}

// The simulator's path: the driver library's folder and "ocddrvr.utl".
std::string utlPath() {
    char ini[1024];
    if (!ocdr_inipath(ini, sizeof ini)) return {};
    std::string p = ini;
    const size_t slash = p.find_last_of("/\\");
    // The cut keeps the slash, so /x/ocddrvr.ini gives /x/ocddrvr.utl. Without a slash the bare
    // file name is left.
    return (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "ocddrvr.utl";
}

bool load() {
    if (g_link.ready) return true;
    if (!g_link.module) {
        const std::string path = utlPath();
        if (path.empty()) return false;
        g_link.module = LoadLibraryA(path.c_str());
        if (!g_link.module) return false;
    }
    // A binding that failed is tried again at the next session open; no
    // entry is called before all four are bound.
    g_link.make = MvxProc<MakeDevice>(g_link.module, "make_device");
    g_link.map = MvxProc<SetMapping>(g_link.module, "set_mapping");
    g_link.connect = MvxProc<ConnectBcu>(g_link.module, "connect_bcu");
    g_link.step = MvxProc<DoOneStep>(g_link.module, "do_one_step");
    if (!g_link.make || !g_link.map || !g_link.connect || !g_link.step) return false;
    if (!g_link.make()) return false;
    // A nonzero answer means failure here, the reverse of make_device above.
    if (g_link.connect(write8, write16, write32, read8, read16, read32, fetch8, fetch16, fetch32))
        return false;
    g_link.ready = true;
    return true;
}

} // namespace

namespace ocdr {

// Loading happens once, but the zones are described again at each open, because the device's ROM
// and RAM bounds may differ.
int32_t simlink_open() {
    if (!load()) return kDrvInternal;
    uint32_t first = 0xFFFFFFFF, last = 0;
    map_get(OCDR_MAP_ROM, &first, &last);
    g_link.map(16, first, last);
    // Both bounds are reset so that the ROM range cannot carry over into the RAM range.
    first = 0xFFFFFFFF;
    last = 0;
    map_get(OCDR_MAP_RAM, &first, &last);
    g_link.map(17, first, last);
    g_link.map(18, 0xFFF00, 0xFFFFF);
    g_link.map(18, 0xF0000, dev_sfr2end());
    return 0;
}

bool simlink_loaded() {
    return g_link.ready;
}

// Needs a successful simlink_open before it. After a bus error the PC register is not written,
// though *pc may have moved and earlier stores of the instruction remain.
int32_t simlink_step(uint32_t* pc) {
    if (!g_link.ready) return kDrvInternal;
    g_busError = 0;
    uint32_t psw = 0;
    if (const int32_t rc = reg_readcode(kPsw, &psw)) return rc;
    uint8_t p = uint8_t(psw);
    g_link.step(pc, &p);
    if (g_busError) return g_busError;
    return reg_writecode(kPc, *pc & 0xFFFFF);
}

} // namespace ocdr

void ocdr_reset_simlink() {
    // Freed before the record is cleared, since the record holds the handle and the entries that
    // point into the library.
    if (g_link.module) FreeLibrary(g_link.module);
    g_link = Link{};
    g_busError = 0;
}
