// Board information, the environment record and the CPU status of the
// first core's driver (ex_boardinfo without the pre-connection of
// ex_boardinfo2, ex_getenv, ex_getstatus).
#include "session.h"

#include "clock.h"
#include "devfile.h"
#include "ocd.h"
#include "run.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The driver's version text: its library's Comments, at most 23 characters.
struct VersionText {
    char text[24] = {};
    VersionText() { cfg_version_comments(text, sizeof text, 23); }
};
constexpr uint32_t kMonitor = 0x40;

// Packs the four low decimal digits one to a nibble, so 406 becomes 0x0406; higher digits fall
// away.
uint16_t bcd(uint32_t decimal) {
    return uint16_t((decimal / 1000 % 10) << 12 | (decimal / 100 % 10) << 8 |
                    (decimal / 10 % 10) << 4 | decimal % 10);
}

bool tapstick() {
    return (exstate_kind() & 0x40) != 0;
}
bool xwAdapter() {
    return (exstate_kind() & 0x400) != 0;
}
const char* product() {
    return (exstate_kind() & 0x400) ? "XWA" : "TAPS2";
}

// Returns bit 10 when the first selection measures any clock. Failing that, a tapstick gets bit 11
// without another measurement, while other adapters must measure strictly between 4.5 and 5.5 MHz
// on selection 1 for it. Only complete failure there sets the selection back to 0.
uint32_t clockFlags() {
    uint32_t hz = 0;
    ocd_adp_selclk(sess_firmware_flag() ? 21 : 0);
    if (ocd_adp_measureclk(&hz) && hz != 0) return 1u << 10;
    if (tapstick()) return 1u << 11;
    ocd_adp_selclk(1);
    if (ocd_adp_measureclk(&hz) && hz > 4500000 && hz < 5500000) return 1u << 11;
    ocd_adp_selclk(0);
    return 0;
}

} // namespace

// Fills the record in steps, so an error return leaves the fields set before it. With no session
// open the adapter's state is set for the readings and set back at the end; in an open session
// this function leaves state, mode and clock selection alone.
int32_t sess_boardinfo(BoardInfo* b) {
    std::memset(b, 0, sizeof *b);
    std::memcpy(b->ident, VersionText().text, 6);
    if (const int32_t r = ocd_startup_check()) return r;
    const bool open = sess_is_open();
    if (!open) {
        if (xwAdapter())
            if (const int32_t r = ocd_xw_request(1, 0)) return r;
        if (tapstick()) {
            if ((exstate_kind() & 0xFF) == 0x41) ocd_local_setmode(2);
            ocd_adp_setstate(1, 0xFF);
        }
    }
    uint16_t first = 0, second = 0;
    if (ocd_adp_hwversion(&first, &second)) {
        b->hwrev = first;
        b->model = second;
    }
    uint32_t number = 0, letter = 0;
    ocd_adp_version_number(&number, &letter);
    b->firmware = bcd(number);
    b->edition = uint16_t(letter);
    const DevfState& d = devf_state();
    std::memcpy(b->ident + 8, d.version_text, 16);
    std::memcpy(b->ident + 36, d.device_text, 8);
    if (!open)
        if (const int32_t r = tgt_voltlevel()) return r;
    uint32_t flags = (stat_adapter() & kMonitor) ? 0x8000 : 0;
    // The firmware word is BCD, so the limit is version number 406. This has to precede
    // clockFlags(), which picks its first selection by the flag.
    if ((exstate_kind() & 0xFF) == 0x41 || !open) sess_set_firmware_flag(b->firmware >= 0x0406);
    if (!open) flags |= clockFlags();
    if (open) flags |= clk_session_flags();
    if (!open) clk_setting_from_board(flags);
    b->flags = flags | 4;
    if (!open) {
        ocd_adp_setstate(0, 0xFF);
        if (tapstick()) ocd_local_setmode(0);
        if (xwAdapter()) ocd_xw_request(0, 0);
    }
    return 0;
}

namespace {

// The device-file groups that ex_boardinfo2 reads before a session: the EV
// values and the main sections (texts, tables) with their check, and the
// voltage and option data (the connection code). 0 or the first error of each group.
int32_t devfileGroup1(const char* path) {
    devf_read_ev(path); // a failure leaves values that the check refuses
    if (const int r = devf_read_main(path)) return r;
    return devf_check_ev(path);
}
int32_t devfileGroup2(const char* path) {
    if (const int r = devf_read_zt(path)) return r;
    return devf_read_od(path);
}

// The tool-pin modes of a first-family chip.
void toolPins(BoardInfo2* r, bool adapterClock) {
    struct Pin {
        const char* name;
        uint32_t value;
    };
    static const Pin kAll[] = {{"TOOLC/D+RES", 3}, {"TOOLC/D", 1}, {"TOOLD+RES", 2}, {"TOOLD", 0}};
    // The order of kAll matters: only its first two entries are offered unless board flag 0x800
    // (bit 11 from the clock flags) is set.
    const int n = adapterClock ? 4 : 2;
    for (int i = 0; i < n; ++i) {
        std::strncpy(r->pins[i].name, kAll[i].name, sizeof r->pins[i].name);
        r->pins[i].value = kAll[i].value;
    }
}

} // namespace

// Notes the device file's errors first but reports them only after the board record is filled, so
// a caller with a bad file still gets the board's data. A preconnection is recorded only at the
// very end, with no session open and every check passed.
int32_t sess_boardinfo2(BoardInfo2* r) {
    const char* path = r->devfile;
    const bool open = sess_is_open();
    const bool named = path && path[0];
    int32_t step1 = 0, step2 = 0;
    uint8_t code = ocd_session_facts().conn_code;
    if (!open) {
        // 17 is 0x11, with bit 0x10 set: until a device file supplies another code, the chip does
        // not count as first family and gets no pin list.
        code = 17;
        if (named) {
            step1 = devfileGroup1(path);
            step2 = devfileGroup2(path);
            if (step2 == 0) code = devf_state().conn_code;
        }
    }
    sess_forget_preconnection();
    BoardInfo b;
    if (const int32_t e = sess_boardinfo(&b)) return e;
    std::memset(r, 0, offsetof(BoardInfo2, tag));
    r->devfile = path;
    std::snprintf(r->product, sizeof r->product, "ZJQ0 %s Executor", product());
    std::memcpy(r->in.head, &b, sizeof r->in.head);
    if (!named) return 0;
    if (!open && (step1 || step2)) return step1 ? step1 : step2;
    const bool firstFamily = !(code & 0x10);
    if (firstFamily) toolPins(r, (b.flags & 0x800) != 0);
    if (open) return 0;
    // With no session open, sess_boardinfo() has already gone back to state 0 and mode 0, so the
    // mode is set anew for this voltage check and flag 0x8000 is renewed from the status read
    // after it.
    if ((exstate_kind() & 0xFF) == 0x41) ocd_local_setmode(2);
    if (const int32_t e = tgt_voltlevel()) return e;
    if (stat_adapter() & kMonitor)
        r->info.flags |= 0x8000;
    else
        r->info.flags &= ~0x8000u;
    ocd_adp_setstate(0, 0xFF);
    if (tapstick()) ocd_local_setmode(0);
    if (firstFamily) {
        if (!sess_firmware_flag()) return tapstick() ? 0x01B2 : 0x0B03;
        ocd_local_txdlow();
    }
    sess_set_preconnection(path, r->info.flags, code);
    return 0;
}

// Refuses while bit 0 or 1 of the execution status is set. The monitor is asked for its version
// only in an open session with security passed; otherwise, or if the request fails, mon_ver stays
// empty. An answer of 2 and 0 gives "V2.00".
int32_t sess_getenv(ExEnvInfo* e) {
    std::memset(e, 0, sizeof *e);
    if (stat_exestat(0) & 3) return kDrvRunning;
    if (sess_security_open() && sess_is_open()) {
        if (stat_exestat(1) & 4) return kDrvNoPower;
        uint8_t a = 0, b = 0;
        if (ocd_mon_ident(&a, &b))
            std::snprintf(e->mon_ver, sizeof e->mon_ver, "OCD Control Code V%d.%02d", a, b);
    }
    std::snprintf(e->exec_ver, sizeof e->exec_ver, "ZJQ0 %s Executor %-6s", product(),
                  VersionText().text);
    e->evn_num = 1;
    e->evn_acc_num = 1;
    e->cap_flags = 0x00802280;
    // Written by byte offset, so a change to the layout of ExEnvInfo changes what this hits.
    reinterpret_cast<uint8_t*>(e)[284] = 1;
    return 0;
}

int32_t sess_getstatus(ExStatus* st) {
    if (xwAdapter())
        if (const int32_t r = ocd_xw_request(5, 0)) return r;
    if (!sess_security_open()) {
        *st = ExStatus{0, 0, 0, 0xFFFFFFFF};
        return 0;
    }
    st->cpustat = stat_cpustat(0);
    st->exestat = stat_exestat(1);
    if (st->exestat & 3) {
        st->hwbrfact = 0;
        st->pc_value = 0xFFFFFFFF;
    } else {
        st->hwbrfact = stat_brkfact(1);
        // The PC is reported only when stopped with a monitor present; 0xFFFFFFFF lies outside the
        // 16-bit range and so cannot be mistaken for an address.
        st->pc_value = (st->exestat & 4) ? 0xFFFFFFFF : stat_saved_pc() & 0xFFFF;
    }
    return 0;
}

// The first argument carries the record's address; null is refused here because the function
// behind it writes at once.
int32_t sess_op_boardinfo(const FrameCall& c) {
    auto* b = reinterpret_cast<BoardInfo*>(c.a[0]);
    return b ? sess_boardinfo(b) : kDrvBadCondition;
}
int32_t sess_op_getenv(const FrameCall& c) {
    auto* e = reinterpret_cast<ExEnvInfo*>(c.a[0]);
    return e ? sess_getenv(e) : kDrvBadCondition;
}
int32_t sess_op_boardinfo2(const FrameCall& c) {
    auto* r = reinterpret_cast<BoardInfo2*>(c.a[0]);
    return r ? sess_boardinfo2(r) : kDrvBadCondition;
}
int32_t sess_op_getstatus(const FrameCall& c) {
    auto* s = reinterpret_cast<ExStatus*>(c.a[0]);
    return s ? sess_getstatus(s) : kDrvBadCondition;
}
