// The session: ex_initexec's opening sequence, ex_exit, the environment
// record with the driver's and the monitor's version texts, the checked
// emulator words and the memory test.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"
#include "podsess.h"
#include "podbrk.h"
#include "podcov.h"
#include "podevn.h"
#include "podtmr.h"
#include "podtrc.h"

#include <exdrv.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Opens and closes a session through handlers that pod_sess_op picks by code. opInitexec checks
// the request, lets prepareEmulator bring up the emulator and the monitor image, has startMonitor
// read the device data and start the monitor, and then puts the other tables back to their start.
// The session flag goes up only after the configuration block is written and flushed, so an
// earlier failure returns with the session never marked open. opExit undoes this, and opGetenv
// answers with or without a session. Register steps that must succeed go through pod_read_stable
// and pod_write_verify.
constexpr int kTries = 5;

uint32_t g_autoinc = 0;

template <class T> T* ptr(uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

// Waits until the monitor's start flag is set, for MonTimeOut seconds.
int32_t waitMonitorStart() {
    uint32_t start = GetTickCount();
    const uint32_t limit = pod_mon_timeout();
    for (;;) {
        uint32_t a = POD_ADDR_MONSTART, v = 0;
        // A failed read counts like a zero flag: the loop goes on until cmd_waitpoll ends it.
        if (pod_read_words(&a, 1, &v) && v) return 0;
        if (cmd_waitpoll(limit ? limit : 1, &start)) return kDrvNoCpuAnswer;
        Sleep(5);
    }
}

void readAutoinc() {
    uint32_t v = 0;
    // The condition covers the whole of "found and below 2", so a missing setting or a value of 2
    // or more gives 0.
    g_autoinc = cfg_getnum("IEZJQ0_AUTOINCMODE", "AutoincMode", &v) && v < 2 ? v : 0;
}

// Bit 7 is set when the low seven bits hold an even number of ones, so the result has an odd
// count. '1' (0x31, three ones) stays 0x31, '3' (0x33, four ones) becomes 0xB3, and 0 becomes
// 0x80.
uint8_t oddParity(uint8_t c) {
    c &= 0x7F;
    int ones = 0;
    for (int i = 0; i < 7; ++i)
        ones += (c >> i) & 1;
    return ones % 2 ? c : uint8_t(c | 0x80);
}

// The monitor configuration block at 0xE2500: one byte value a word.
void writeMonitorBlock() {
    PodDevData& d = pod_devdata();
    const PodAreaTable& t = pod_area_table();
    uint32_t w[18] = {};
    // Without a value in the device data the block gets 0xFFC4, and clearing emusw_usable makes
    // opSocunitinfo2 refuse types 0x140 and 0x141 from then on.
    if (d.flpmc) {
        w[0] = d.flpmc & 0xFF;
        w[1] = (d.flpmc >> 8) & 0xFF;
    } else {
        w[0] = 0xC4;
        w[1] = 0xFF;
        d.emusw_usable = false;
    }
    // The fallback also keeps the divisions below from dividing by zero. With a ROM of 0x40000, no
    // bank and D = 0x800, w[8] and w[9] are both 0x80.
    const uint32_t D = d.block_d ? d.block_d : 0x800;
    w[2] = D & 0xFF;
    w[3] = (D >> 8) & 0xFF;
    const uint32_t S = t.devRomSize + t.devBankSize;
    w[4] = S & 0xFF;
    w[5] = (S >> 8) & 0xFF;
    w[6] = (S >> 16) & 0xFF;
    w[7] = d.chip_kind == 0x30001 ? 1 : 4;
    w[8] = (S / D) & 0xFF;
    w[9] = (t.devRomSize / D) & 0xFF;
    // A probe: if the 1 reads back as non-zero, bit 1 of option_bit is set and the word returns to
    // 0. It has to come before w[10] takes option_bit.
    pod_write_word(0x80000B0, 1);
    if (pod_read_word(0x80000B0)) {
        d.option_bit |= 2;
        pod_write_word(0x80000B0, 0);
    }
    w[10] = d.option_bit;
    w[11] = d.option_level;
    // The chip number: the chip text from its sixth character, or its
    // seventh after an 'F'.
    const char* text = d.chip_text;
    // "ABCDEF1234" has its 'F' at index 5, so num is "1234" and w[12] to w[14] become 0x31, 0x32
    // and 0xB3. A text of five characters or fewer gives an empty number and three words of 0x80.
    const char* num = std::strlen(text) > 5 ? text + (text[5] == 'F' ? 6 : 5) : "";
    const size_t len = std::strlen(num);
    for (int i = 0; i < 3; ++i)
        w[12 + i] = size_t(i) < len ? oddParity(uint8_t(num[i])) : oddParity(0);
    w[15] = 0xF8;
    // This is the fifth character of the number, the fourth being skipped. 0x20 stands in when
    // there is none or it opens a bracket; it has a single one bit, so its parity is already odd.
    w[16] = len > 4 && num[4] != '(' ? oddParity(uint8_t(num[4])) : 0x20;
    w[17] = 0;
    pod_write_block(POD_ADDR_MONCFG, sizeof w, w);
}

// Steps 4-9 of the opening sequence: the emulator's control word, its
// memory, the monitor image and version, its control words.
int32_t prepareEmulator() {
    // Both values must read back in this order before the memory test and the image load touch
    // emulator memory.
    if (!pod_write_verify(POD_ADDR_CONTROL, 0x2F) || !pod_write_verify(POD_ADDR_CONTROL, 0x2E))
        return kDrvNoIce;
    if (pod_memtest()) return kDrvNoIce;
    if (const int32_t rc = mon_load_image(nullptr)) return rc;
    // Read up to kTries times until the version is at least 0x1080000, which pod_monitor_text
    // prints as V1.08.
    bool versionOk = false;
    for (int i = 0; i < kTries && !versionOk; ++i)
        versionOk = pod_read_word(POD_ADDR_MONVER) >= 0x1080000;
    if (!versionOk) return kDrvNoIce;
    uint32_t v = 0;
    // The upper half is kept and the lower half becomes exactly 0x1080. startMonitor later turns
    // it into 0x1000, which drops bit 7 once the monitor runs.
    if (!pod_read_stable(0x80004, &v) || !pod_write_verify(0x80004, (v & ~0xEF7Fu) | 0x1080))
        return kDrvNoIce;
    pod_write_word(0x8040228, 0x100);
    pod_write_word(0x8000060, 1);
    return 0;
}

int32_t startMonitor(const char* path) {
    if (const int32_t rc = pod_read_devdata(path)) return rc;
    if (const int32_t rc = pod_read_zt(path)) return rc;
    // The start flag must be seen as 0 before the control word is written; otherwise
    // waitMonitorStart could take an old non-zero flag for a start.
    if (!pod_write_verify(POD_ADDR_MONSTART, 0)) return kDrvNoIce;
    pod_write_word(POD_BREAKIN, 4);
    pod_write_word(POD_ADDR_CONTROL, 0x2C);
    const int32_t rc = waitMonitorStart();
    // Taken back before rc is looked at, so a timeout does not skip it.
    pod_write_word(POD_BREAKIN, 0);
    if (rc) {
        pod_flush();
        return rc;
    }
    uint32_t v = 0;
    if (!pod_read_stable(0x80004, &v) || !pod_write_verify(0x80004, (v & ~0xEFFFu) | 0x1000))
        return kDrvNoIce;
    return 0;
}

int32_t opInitexec(const FrameCall& c) {
    const auto* p = ptr<const ExInitInf>(c.a[2]);
    if (!p) return kDrvBadCondition;
    ExInitInf inf;
    // The structure is copied, but devfile_inf still points into the caller's memory, which must
    // stay valid until the device file is loaded.
    std::memcpy(&inf, p, sizeof inf);
    if (inf.vdd_mode > 1) return kDrvBadCondition;
    readAutoinc();
    cfg_montimeout();
    const char* path = inf.devfile_inf;
    if (!path || !*path) return kDrvBadFile;
    if (const int32_t rc = prepareEmulator()) return rc;
    if (const int32_t rc = pod_clock_reset()) return rc;
    if (!pod_write_verify(POD_ADDR_VDD, inf.vdd_mode ? 1 : 0)) return kDrvNoIce;
    pod_devdata_reset_units();
    pod_reset_layout();
    if (const int32_t rc = startMonitor(path)) return rc;
    if (const int32_t rc = pod_load_devfile(path)) return rc;
    // The tables and units back to their start: break factors, events,
    // tracer, environment, stack window, pin control, timers, coverage, the
    // memory map, the IMS/IXS mirror, execution state, the switches.
    pod_clear_break_factor();
    pod_evn_clear_hw();
    trc_init();
    pod_env_reset();
    const PodRange& stack = pod_area_table().area[2];
    // An area that starts at 0xFFFFFFFF is absent and counts as 0. The sum carries into the upper
    // half: a start of 0xFE000 gives 0xFEEEE000.
    pod_write_word(0x8000030, (stack.first == 0xFFFFFFFFu ? 0 : stack.first) + 0xFEDFu * 0x10000u);
    pod_pincont_reset();
    tmr_init();
    cov_init();
    pod_map_reset();
    pod_mem_reset_layout();
    pod_reset_state();
    // Must stay ahead of writeMonitorBlock, which can clear emusw_usable.
    if (pod_devdata().emusw_usable)
        if (const int32_t rc = pod_emusw_set(false)) return rc;
    pod_combsw_reset();
    pod_board_reset();
    pod_units_reset();
    uint32_t fixed = 0;
    pod_area_table().fixedExt =
        cfg_getnum("IEZJQ0_FixedInternalExtendRamSize", "FixedInternalExtendRamSize", &fixed) &&
        fixed == 1;
    writeMonitorBlock();
    pod_fill(0x83FB80, 128, 0x01010101);
    pod_write_word(POD_ADDR_CONTROL, 0x0C);
    if (!pod_flush()) return kDrvNoLink;
    pod_set_window(inf.hWnd);
    // The flag is raised before the timer starts and taken back if the timer fails, so a refused
    // opening leaves no open session.
    pod_set_session(true);
    if (pod_timer_start()) {
        pod_set_session(false);
        return kDrvInternal;
    }
    return 0;
}

// Closes in every case once the code word matches: a lost link changes the answer, but the local
// clean-up at the end still runs.
int32_t opExit(const FrameCall& c) {
    if (uint16_t(c.a[0]) != EX_END_PROC) return kDrvBadCondition;
    pod_timer_stop();
    int32_t rc = 0;
    // With link errors no register is touched; the power-down steps are for a working link.
    if (pod_link_errors()) {
        rc = kDrvLinkLost;
    } else {
        uint32_t v = 0;
        pod_read_stable(POD_ADDR_VDD, &v);
        // v starts at 0, so a failed read takes this branch too. A session opened with vdd_mode 1
        // has bit 0 set and skips it, unless the register has changed since.
        if (!(v & 1)) {
            const uint32_t k = pod_read_word(POD_ADDR_CONTROL);
            pod_write_verify(POD_ADDR_CONTROL, k | 2);
            pod_write_verify(POD_ADDR_VDD, 1);
            uint32_t start = GetTickCount();
            while (!cmd_waitpoll(0x80000000u | 1000, &start))
                Sleep(10);
        }
    }
    pod_set_session(false);
    pod_devdata_clear_texts();
    pod_zt_release();
    pod_usblog_close();
    return rc;
}

void putText(uint8_t* rec, size_t off, const char* s) {
    frame_copy_text(reinterpret_cast<char*>(rec + off), 48, s);
}
void put16(uint8_t* rec, size_t off, uint16_t v) {
    std::memcpy(rec + off, &v, 2);
}
void put32(uint8_t* rec, size_t off, uint32_t v) {
    std::memcpy(rec + off, &v, 4);
}

// A null record is answered with success and nothing written. Otherwise bytes up to offset 288 are
// written, so the caller must provide at least 289.
int32_t opGetenv(const FrameCall& c) {
    auto* rec = ptr<uint8_t>(c.a[0]);
    if (!rec) return 0;
    char drv[24], mon[16] = "E0.00?";
    pod_driver_text(drv, sizeof drv);
    uint32_t v = 0;
    // An open session asks the emulator; otherwise the version comes from the monitor image. If
    // neither answers, mon keeps its preset "E0.00?".
    if (pod_session_open() ? pod_read_stable(POD_ADDR_MONVER, &v)
                           : mon_image_version(nullptr, &v) == 0)
        pod_monitor_text(v, mon, sizeof mon);
    rec[0] = rec[48] = rec[192] = 0;
    char text[64];
    std::snprintf(text, sizeof text, "ZJQ0 ORBPOD Executor %s", drv);
    putText(rec, 96, text);
    std::snprintf(text, sizeof text, "ZJQ0 ORBPOD Monitor %s", mon);
    putText(rec, 144, text);
    put32(rec, 240, 0x20000);
    // Eight halves fill offsets 244 to 259, right up to the bytes at 260.
    const uint16_t halves[] = {0, 0, 0, 2, 20, 3, 3, 4};
    for (size_t i = 0; i < 8; ++i)
        put16(rec, 244 + 2 * i, halves[i]);
    const uint8_t bytes[] = {18, 10, 8, 0, 2, 1, 0, 0};
    std::memcpy(rec + 260, bytes, sizeof bytes);
    put32(rec, 268, 0);
    put32(rec, 272, 0);
    put32(rec, 276, 0);
    put32(rec, 280, 0xBE2FC3);
    put16(rec, 284, 16);
    put16(rec, 286, 62);
    rec[288] = 0;
    return 0;
}

} // namespace

// Accepts a value once two reads in a row agree: 5, 7, 7 yields 7 if MORE is at least 2. On false
// *v is untouched, and MORE = 0 cannot succeed.
bool pod_read_stable(uint32_t addr, uint32_t* v, int more) {
    uint32_t prev = 0;
    if (!pod_read_words(&addr, 1, &prev)) return false;
    for (int i = 0; i < more; ++i) {
        uint32_t cur = 0;
        if (!pod_read_words(&addr, 1, &cur)) return false;
        if (cur == prev) {
            *v = cur;
            return true;
        }
        prev = cur;
    }
    return false;
}

// A failed read-back counts as a mismatch and uses up a try. Use it only where a register returns
// exactly what was written.
bool pod_write_verify(uint32_t addr, uint32_t value) {
    for (int t = 0; t < kTries; ++t) {
        pod_write_word(addr, value);
        uint32_t back = 0;
        if (pod_read_words(&addr, 1, &back) && back == value) return true;
    }
    return false;
}

// Returns 0 for a pass and 1 for a failure. Only the word at address 0 is tested, and its own
// value comes last in the list, so a full pass puts it back.
int pod_memtest() {
    uint32_t first = 0;
    if (!pod_read_stable(0, &first)) return 1;
    for (uint32_t v : {0u, 0x55555555u, 0xAAAAAAAAu, 0xFFFFFFFFu, first})
        if (!pod_write_verify(0, v)) return 1;
    return 0;
}

uint32_t pod_autoinc_mode() {
    return g_autoinc;
}

// Stores the value unchecked; the 0x8000 type of opSocunitinfo2 refuses anything above 1 first.
void pod_set_autoinc_mode(uint32_t v) {
    g_autoinc = v;
}

// The lower half selects the form: 0x01080000 gives "V1.08 ", 0x01080003 gives "E1.08c". Values 1
// to 26 map to 'a' to 'z', 27 onwards to capitals that wrap after 26. The minor number is printed
// in decimal.
void pod_monitor_text(uint32_t v, char* out, size_t size) {
    const unsigned major = v >> 24, minor = (v >> 16) & 0xFF, n = v & 0xFFFF;
    if (n == 0) {
        std::snprintf(out, size, "V%u.%02u ", major, minor);
        return;
    }
    const char letter = n <= 26 ? char('a' + n - 1) : char('A' + (n - 27) % 26);
    std::snprintf(out, size, "E%u.%02u%c", major, minor, letter);
}

void pod_driver_text(char* out, size_t size) {
    cfg_version_comments(out, size, 20);
}

void pod_session_parts_reset() {
    pod_devdata_reset();
    pod_combsw_reset();
    pod_board_reset();
    pod_pincont_reset();
    g_autoinc = 0;
}

// Codes not handled here fall through to pod_board_op, whose answer is returned as it is.
int32_t (*pod_sess_op(uint8_t code))(const FrameCall& c) {
    switch (code) {
    case podcode::ex_exit:
        return opExit;
    case podcode::ex_initexec:
        return opInitexec;
    case podcode::ex_getenv:
        return opGetenv;
    default:
        return pod_board_op(code);
    }
}
