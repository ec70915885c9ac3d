// Board information of the second core's driver: the adapter's model,
// firmware and clocks, the device-file texts, and the communication modes
// of ex_boardinfo2; the environment, the status words and the clock
// exports.
#include "ocdr.h"
#include "ocdr_exports.h"

#include <drvframe.h>
#include <frame_exports.h>
#include <exdrv.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The driver's version text: its library's Comments, at most 23 characters.
struct VersionText {
    // Zero-filled because fillInfo copies a fixed six bytes from here however short the text is.
    char text[24] = {};
    VersionText() { cfg_version_comments(text, sizeof text, 23); }
};

// Low byte first and byte by byte, so a record offset needs no alignment: 0x1234 is stored as 34
// 12.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A status model without this hook gives 0, which the callers read as neither running nor without
// power.
uint32_t exestat() {
    const OcdrStatusModel& m = ocdr_status_model();
    return m.exestat ? m.exestat(1) : 0;
}
bool targetPower() {
    return (ocdr::stat_flags() & 0x40) != 0;
}

// One decimal digit per nibble: 405 becomes 0x0405. Only the last four digits fit, so 12345 would
// give 0x2345.
uint16_t bcd4(uint32_t v) {
    return uint16_t((v / 1000 % 10) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10);
}

// Bit 11: the target has no clock and the adapter's own measures about 5 MHz.
bool adapterClock() {
    uint32_t hz = 0;
    // A nonzero count at source 0 means the target has a clock of its own. The function then ends
    // with source 0 still selected.
    if (!adp_clocksel(0) || !adp_clockcount(&hz) || hz != 0) return false;
    if (!adp_clocksel(1) || !adp_clockcount(&hz)) return false;
    // Both limits are exclusive. On success source 1 stays selected, so the answer goes together
    // with a changed clock source.
    if (hz > 4500000 && hz < 5500000) return true;
    adp_clocksel(0);
    return false;
}

// Fills the record in stages, and what is already in it stands when a later step fails. The
// driver's version text goes in before the first check, so a caller that copies the record despite
// an error, as boardinfo does, still delivers it.
int32_t fillInfo(uint8_t* rec) {
    std::memset(rec, 0, sizeof(BoardInfo));
    std::memcpy(rec, VersionText().text, 6);
    // Without the adapter the programming-mode version ask belongs to the
    // installation through the programming mode; the error stands.
    if (const int32_t rc = ocdr::exstate_check()) return rc;
    const uint16_t kind = ocdr::exstate_kind();
    uint32_t flags = 0;
    if (kind == OCDR_KIND_VARIANT) {
        // This kind gets a fixed answer and the adapter is not asked for anything. 0x8804 is
        // 0x8000 + 0x800 + 0x4, the same bits that are worked out one by one for the other kinds
        // below.
        put32(rec + 44, 0x8804);
        return 0;
    }
    if (kind == OCDR_KIND_TAPS) loc_setmode(4);
    uint16_t model = 0, rev = 0;
    if (adp_hwversion(&model, &rev)) {
        put16(rec + 48, model);
        put16(rec + 50, rev);
    }
    uint32_t v = 0, e = 0;
    adp_versionnumber(&v, &e);
    put16(rec + 52, bcd4(v));
    put16(rec + 54, uint16_t(e));
    char version[16], name[32];
    ocdr::dev_texts(version, sizeof version, name, sizeof name);
    frame_copy_text(reinterpret_cast<char*>(rec + 8), 28, name);
    frame_copy_text(reinterpret_cast<char*>(rec + 36), 8, version);
    flags = 0x4;
    if (targetPower()) flags |= 0x8000;
    if (adapterClock()) flags |= 0x800;
    put32(rec + 44, flags);
    // With a session open the call ends here: the local mode is not set back to 0, and neither the
    // firmware checks nor the old-serial flag are touched.
    if (ocdr_facts().sessionOpen) return 0;
    if (kind & OCDR_KIND_VARIANT) loc_setmode(0);
    // v is the plain number here, not the BCD form put in the record: 404 is refused and 405
    // passes. The record is already complete at this point.
    if (kind == OCDR_KIND_TAPS && v < 405) return kDrvOldFirmware;
    if (kind == OCDR_KIND_LTPX4 && v < 406) return kDrvOldFirmware;
    // This kind is not refused for old firmware; the driver only notes that it is below 202.
    if (kind == OCDR_KIND_LTPX0) ocdr_set_old_serial_fw(v < 202);
    return 0;
}

int32_t boardinfo(const FrameCall& c) {
    void* p = reinterpret_cast<void*>(c.a[0]);
    if (!p) return kDrvBadCondition;
    uint8_t rec[sizeof(BoardInfo)];
    const int32_t rc = fillInfo(rec);
    // Copied before the result is looked at, so the caller also gets the partial record of a
    // failed call.
    std::memcpy(p, rec, sizeof rec);
    return rc;
}

// A 12-character name and its code.
void modeEntry(uint8_t* at, const char* name, uint32_t code) {
    // The name goes in without a terminating null, so the field must have been zeroed before, and
    // a name over 12 characters would run into the code at offset 12.
    std::memcpy(at, name, std::strlen(name));
    put32(at + 12, code);
}

int32_t boardinfo2(const FrameCall& c) {
    uint8_t* p = reinterpret_cast<uint8_t*>(c.a[0]);
    if (!p) return kDrvBadCondition;
    uint8_t info[sizeof(BoardInfo)];
    // Unlike boardinfo, an error here leaves the caller's record untouched. Errors further down
    // leave it partly filled.
    if (const int32_t rc = fillInfo(info)) return rc;
    const char* path = nullptr;
    // The path pointer is the caller's input inside the output record, so it is taken out before
    // the clearing and put back after it.
    std::memcpy(&path, p + offsetof(BoardInfo2, devfile), sizeof path);
    std::memset(p, 0, 320);
    std::memcpy(p + offsetof(BoardInfo2, devfile), &path, sizeof path);
    // 20 characters and the terminating null.
    std::memcpy(p, "ZJQ0R TAPS2 Executor", 21);
    std::memcpy(p + 28, info, sizeof info);
    // Without a path the device file is not read, and the mode entries come from what dev_commodes
    // already holds.
    if (path && *path) {
        if (const int32_t rc = ocdr::dev_checkzt(path)) return rc;
        if (const int32_t rc = ocdr::dev_readod(path)) return rc;
    }
    // The entries follow the path pointer (its width is the host's).
    uint8_t* modes = p + offsetof(BoardInfo2, devfile) + sizeof path;
    // 3 lists both modes, the second entry 16 bytes after the first. A value outside 1 to 3 leaves
    // the entries empty.
    switch (ocdr::dev_commodes()) {
    case 1:
        modeEntry(modes, "TOOL0", 0);
        break;
    case 2:
        modeEntry(modes, "TOOL0+TOOL1", 4);
        break;
    case 3:
        modeEntry(modes, "TOOL0", 0);
        modeEntry(modes + 16, "TOOL0+TOOL1", 4);
        break;
    default:
        break;
    }
    const uint16_t kind = ocdr::exstate_kind();
    if (kind == OCDR_KIND_VARIANT || ocdr_facts().sessionOpen) return 0;
    if (kind == OCDR_KIND_TAPS) {
        loc_setmode(4);
        if (const int32_t rc = ocdr::volt_setlimits()) return rc;
        uint32_t flags = 0;
        std::memcpy(&flags, p + 28 + offsetof(BoardInfo, flags), 4);
        // The power bit copied from fillInfo dates from before volt_setlimits, so it is read again
        // and set or cleared to match.
        flags = targetPower() ? flags | 0x8000 : flags & ~0x8000u;
        std::memcpy(p + 28 + offsetof(BoardInfo, flags), &flags, 4);
    }
    if (kind & OCDR_KIND_VARIANT) loc_setmode(0);
    return 0;
}

// No path answers success: running comes first, then missing power, and otherwise the request is
// unsupported.
int32_t sysclk(const FrameCall&) {
    const uint32_t e = exestat();
    if (e & 0x3) return kDrvRunning;
    if (e & 0x4) return kDrvNoPower;
    return kDrvNotSupported;
}

int32_t envInfo(const FrameCall& c) {
    uint8_t* p = reinterpret_cast<uint8_t*>(c.a[0]);
    if (!p) return kDrvBadCondition;
    // Cleared before the checks, so the early error returns leave zeros and no old contents.
    std::memset(p, 0, sizeof(ExEnvInfo));
    if (exestat() & 0x3) return kDrvRunning;
    // The control code's version comes from the monitor in the target, so it is asked for only
    // when connected and in a session. If the monitor does not answer, the text stays empty and
    // the call goes on.
    if (ocdr_status_model().connected && ocdr_facts().sessionOpen) {
        if (!targetPower()) return kDrvNoPower;
        uint8_t minor = 0, major = 0;
        if (mon_version(&minor, &major)) {
            char* t = reinterpret_cast<char*>(p + 48);
            // Bit 7 of the minor number selects the (B) form and is masked out of the number:
            // major 1 with minor 0x83 prints V1.03 (B).
            if (minor & 0x80)
                std::snprintf(t, 48, "OCD Control Code V%d.%02d (B)", major, minor & 0x7F);
            else
                std::snprintf(t, 48, "OCD Control Code V%d.%02d", major, minor);
        }
    }
    std::snprintf(reinterpret_cast<char*>(p + 96), 48, "ZJQ0R TAPS2 Executor %-6s",
                  VersionText().text);
    static const uint8_t kCounts[8] = {2, 1, 1, 0, 0, 1, 0, 0};
    std::memcpy(p + 260, kCounts, 8);
    const uint16_t kind = ocdr::exstate_kind();
    const bool small = kind == OCDR_KIND_TAPS || kind == OCDR_KIND_LTPX0 || kind == OCDR_KIND_LTPX4;
    // The two values differ only in bit 0x80, which these three kinds do not get.
    put32(p + 280, small ? 0x802200 : 0x802280);
    return 0;
}

int32_t getstatus(const FrameCall& c) {
    ExStatus* st = reinterpret_cast<ExStatus*>(c.a[0]);
    if (!st) return kDrvBadCondition;
    *st = ExStatus{0, 0, 0, 0xFFFFFFFF};
    const OcdrStatusModel& m = ocdr_status_model();
    // Without a connection the defaults stand. The PC default 0xFFFFFFFF cannot be mistaken for a
    // real one, as real ones are masked to 20 bits below.
    if (!m.connected) return 0;
    st->cpustat = m.cpustat ? m.cpustat(1) : 0;
    st->exestat = exestat();
    // While either of the low two bits is set, the break factor and the PC are not read and keep
    // their defaults.
    if (st->exestat & 0x3) return 0;
    st->hwbrfact = m.brkfact ? m.brkfact(1) : 0;
    if (targetPower()) st->pc_value = ocdr::ctx_savedpc() & 0xFFFFF;
    return 0;
}

} // namespace

namespace ocdr_ex {

int32_t ex_boardinfo(void* rec) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_boardinfo, {reinterpret_cast<uintptr_t>(rec)}),
                     boardinfo);
}

int32_t ex_boardinfo2(void* rec) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_boardinfo2, {reinterpret_cast<uintptr_t>(rec)}),
                     boardinfo2);
}

int32_t ex_getenv(void* rec) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_getenv, {reinterpret_cast<uintptr_t>(rec)}), envInfo);
}

int32_t ex_getstatus(void* rec) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_getstatus, {reinterpret_cast<uintptr_t>(rec)}),
                     getstatus);
}

int32_t ex_clock(uint16_t mode, void* value) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_clock, {mode, reinterpret_cast<uintptr_t>(value)}),
                     frame_op_unsupported);
}

// Both arguments are packed for the frame, but the body does not read them, so they have no effect
// on the answer.
int32_t ex_sysclk(uint32_t a, uint32_t b) {
    ocdr_ready();
    return frame_run(frame_call(excode::ex_sysclk, {a, b}), sysclk);
}

} // namespace ocdr_ex
