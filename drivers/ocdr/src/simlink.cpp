// The core simulator's plug-in: loaded beside the driver, bound by name and
// fed with the bus callbacks that reach the live target through the
// monitor context (SP, PSW, CS, ES), the SFR access and the memory engine.
#include "ocdr.h"
#include "ocdr_session.h"

#include <exdrv.h>
#include <ocddrvr_utl.h>
#include <windows.h>

#include <dlfcn.h>

#include <string>

using namespace ocdr;

namespace {

constexpr int32_t kNoSim = 3232;
constexpr uint16_t kSp = 0xC008, kPsw = 0x8010, kCs = 0x8020, kEs = 0x8024;

struct Sim {
    HMODULE module = nullptr;
    Make_Device_Fn make = nullptr;
    Set_Mapping_Fn map = nullptr;
    Connect_Bcu_Fn connect = nullptr;
    Do_One_Step_Fn step = nullptr;
    bool ready = false;
    int32_t error = 0;
};
Sim g;

void fail(int32_t rc) {
    if (!g.error) g.error = rc;
}

// The register file the monitor holds: 0 when ADDR is none of it.
uint16_t regCode(uint32_t a, int width) {
    if (width == 2) return a == 0xFFFF8 ? kSp : 0;
    if (a == 0xFFFFA) return kPsw;
    if (a == 0xFFFFC) return kCs;
    if (a == 0xFFFFD) return kEs;
    return 0;
}

bool sfrSpace(uint32_t a) {
    return (a >= 0xF0000 && a <= dev_sfr2end()) || a >= 0xFFF00;
}

uint32_t readOf(uint32_t a, int width) {
    a &= 0xFFFFF;
    uint32_t v = 0;
    if (const uint16_t code = regCode(a, width)) {
        // SP and PSW as the context holds them (what the register layer
        // answers), without its check of the monitor on every instruction.
        if (code == kSp) return ctx().sp;
        if (code == kPsw) return ctx().psw;
        if (const int32_t rc = reg_readcode(code, &v)) fail(rc);
        return v;
    }
    if (sfrSpace(a)) {
        ExSfrItem it{uint16_t(width == 2 ? 1 : 0), 0, a, 0};
        if (const int32_t rc = ocdr_sfr_item(false, &it)) {
            fail(rc);
            return 0;
        }
        return it.value;
    }
    uint8_t b[2] = {};
    if (const int32_t rc = mem_readpieces(a, uint32_t(width), uint16_t(width == 2 ? 1 : 0), b)) {
        fail(rc);
        return 0;
    }
    return uint32_t(b[0] | (width == 2 ? b[1] << 8 : 0));
}

uint32_t writeOf(uint32_t a, uint32_t v, int width) {
    a &= 0xFFFFF;
    int32_t rc = 0;
    if (const uint16_t code = regCode(a, width)) {
        rc = reg_writecode(code, v);
    } else if (sfrSpace(a)) {
        ExSfrItem it{uint16_t(width == 2 ? 1 : 0), 0, a, v};
        rc = ocdr_sfr_item(true, &it);
    } else {
        uint32_t end = 0;
        const uint8_t kind = area_kind(a, &end);
        if (kind == 0 || kind == 8) return 0; // code flash and its mirror stay
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        uint32_t failing = 0;
        rc = mem_writepieces(a, uint32_t(width), uint16_t(width == 2 ? 1 : 0), b, false, true, &failing);
    }
    if (rc) fail(rc);
    return uint32_t(rc);
}

uint32_t write8(uint32_t a, uint32_t v) {
    return writeOf(a, v, 1);
}
uint32_t write16(uint32_t a, uint32_t v) {
    return writeOf(a, v, 2);
}
uint32_t write32(uint32_t a, uint32_t v) {
    if (const uint32_t rc = writeOf(a, v & 0xFFFF, 2)) return rc;
    return writeOf(a + 2, v >> 16, 2);
}
uint32_t read8(uint32_t a) {
    return readOf(a, 1);
}
uint32_t read16(uint32_t a) {
    return readOf(a, 2);
}
uint32_t read32(uint32_t a) {
    const uint32_t low = readOf(a, 2);
    return readOf(a + 2, 2) * 65536 + low;
}

// Fetches go to memory only (the known-content cache serves flash).
uint32_t fetch(uint32_t a, uint32_t n) {
    uint8_t b[4] = {};
    if (const int32_t rc = mem_readpieces(a & 0xFFFFF, n, 0, b)) {
        fail(rc);
        return 0;
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint32_t fetch8(uint32_t a) {
    return fetch(a, 1);
}
uint32_t fetch16(uint32_t a) {
    return fetch(a, 2);
}
uint32_t fetch32(uint32_t a) {
    return fetch(a, 4);
}

// The plug-in beside this driver's own module.
bool load() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&simlink_open), &info) || !info.dli_fname) return false;
    std::string path = info.dli_fname;
    const size_t s = path.rfind('/');
    path = (s == std::string::npos ? std::string() : path.substr(0, s + 1)) + "ocddrvr.utl";
    if (!g.module) g.module = LoadLibraryA(path.c_str());
    if (!g.module) return false;
    g.make = MvxProc<Make_Device_Fn>(g.module, "make_device");
    g.map = MvxProc<Set_Mapping_Fn>(g.module, "set_mapping");
    g.connect = MvxProc<Connect_Bcu_Fn>(g.module, "connect_bcu");
    g.step = MvxProc<Do_One_Step_Fn>(g.module, "do_one_step");
    if (!g.make || !g.map || !g.connect || !g.step) return false;
    if (!g.make()) return false;
    return g.connect(write8, write16, write32, read8, read16, read32, fetch8, fetch16, fetch32) == 0;
}

} // namespace

int32_t simlink_open() {
    if (!g.ready) {
        if (!load()) return kNoSim;
        g.ready = true;
    }
    uint32_t s = 0, e = 0;
    map_get(OCDR_MAP_ROM, &s, &e);
    g.map(16, s, e);
    map_get(OCDR_MAP_RAM, &s, &e);
    g.map(17, s, e);
    g.map(18, 0xFFF00, 0xFFFFF);
    g.map(18, 0xF0000, dev_sfr2end());
    return 0;
}

namespace ocdr {

int32_t simlink_step(uint32_t* pc) {
    if (!g.ready) return kNoSim;
    g.error = 0;
    // PSW and PC are the monitor context's (the register layer's values
    // while the target is stopped), taken directly on this hot path.
    MonContext& x = ctx();
    uint8_t p = x.psw;
    uint32_t next = *pc;
    const int r = g.step(&next, &p);
    if (g.error) return g.error;
    if (r == 3) return 1024; // an undefined instruction
    *pc = next & 0xFFFFF;
    x.pc[0] = uint8_t(*pc);
    x.pc[1] = uint8_t(*pc >> 8);
    x.pc[2] = uint8_t(*pc >> 16);
    return 0;
}

} // namespace ocdr
