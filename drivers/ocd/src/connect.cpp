// Bringing the chip under its debug monitor: the monitor connect with the
// break context, the stack move, the resume, the connect ladder, and the
// recovery through the chip's flash bootloader.
#include "ocd.h"
#include "tgt.h"

#include <cstring>

namespace {

// Gets the chip to answer its monitor, and saves and restores what a break changes. The ladder
// tries two resets, then recovers through the bootloader with an erase and, if that does not help,
// a write of block 0, resetting again after each. ocd_mon_connect reads the break context into
// g_bc and moves the stack; ocd_mon_resume writes that context back, so it depends on an earlier
// read. The bootloader steps branch on serial(), as the two kinds of link differ in resets,
// packets and reply lengths.
OcdBreakContext g_bc{};
// 0 until a version has been read; after that prgEnterSteps skips the version query until
// ocd_connect_reset_state clears it.
uint32_t g_bootVersion = 0;

constexpr uint32_t kPrgMs = 10000;

bool serial() {
    return (exstate_kind() & 0x200) != 0;
}

// One programming-mode packet answered with 5 bytes, byte 4 = 0.
bool prgSimple(const uint8_t* cmd, uint32_t n) {
    uint8_t r[5];
    return ocd_exchange(cmd, n, kPrgMs, r, 5, kPrgMs) && r[4] == 0;
}

bool prgSteps() {
    static const uint8_t enter[] = {0x00, 0x01, 0x00, 0x02, 0x10, 0x03};
    static const uint8_t setup14[] = {0x00, 0x01, 0x00, 0x02, 0x14, 0x00};
    static const uint8_t setup11[] = {0x00, 0x01, 0x00, 0x03, 0x11, 0x01, 0x00};
    static const uint8_t start[] = {0x00, 0x01, 0x00, 0x02, 0x16, 0x00};
    uint8_t timing[5 + 40] = {0x00, 0x01, 0x00, 0x29, 0x15};
    static const uint32_t kTimes[10] = {1000,   2000, 2000,    2000, 10000,
                                        200000, 0,    6000000, 42,   10000};
    // Each time goes out as four bytes, highest first, behind the five header bytes: 1000 fills
    // bytes 5 to 8 with 00 00 03 E8.
    for (int i = 0; i < 10; ++i)
        for (int b = 0; b < 4; ++b)
            timing[5 + 4 * i + b] = uint8_t(kTimes[i] >> (24 - 8 * b));
    return prgSimple(enter, sizeof enter) && prgSimple(setup14, sizeof setup14) &&
           prgSimple(setup11, sizeof setup11) && prgSimple(timing, sizeof timing) &&
           prgSimple(start, sizeof start);
}

// Up to 16 synchronisations; false on a failed transfer or no ACK.
bool synchronise() {
    static const uint8_t sync[] = {0x00, 0x02, 0x00, 0x0D, 0x01, 0x00, 0x05, 0x01, 0x00,
                                   0x05, 0xB8, 0xD8, 0x01, 0x01, 0x00, 0xFF, 0x03};
    for (int i = 0; i < 16; ++i) {
        ocd_delay_us(25000);
        uint8_t r[12];
        // A failed transfer ends the attempts at once; a reply without 0x06 at byte 9 leads to
        // another try after 25 ms.
        if (!ocd_exchange(sync, sizeof sync, kPrgMs, r, 12, kPrgMs)) return false;
        if (r[9] == 0x06) return true;
    }
    return false;
}

// A frame whose reply is read as FIRST bytes and, on pipes, SECOND more in
// the same transaction; ACK at byte 9 of the first part.
bool frameTwoParts(const uint8_t* f, uint32_t n, uint32_t first, uint32_t second, uint8_t* r) {
    // Over serial the whole reply comes in one read and is 7 bytes shorter: 12 and 38 make 43, not
    // 50. On pipes R must hold FIRST + SECOND bytes.
    if (serial()) return ocd_exchange(f, n, kPrgMs, r, first + second - 7, kPrgMs) && r[9] == 6;
    if (!ocd_transact(f, n, kPrgMs, r, first, kPrgMs, 1)) return false;
    if (!ocd_receive(r + first, second, kPrgMs, 0)) return false;
    return r[9] == 0x06;
}

bool prgEnterSteps() {
    if (serial()) {
        uint8_t res = 0;
        if (!ocd_adp_reset(0xFF, &res)) return false;
    } else if (!prgSteps()) {
        return false;
    }
    if (!synchronise()) return false;
    static const uint8_t baud[] = {0x00, 0x02, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7E,
                                   0x01, 0x06, 0x9A, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x61, 0x03};
    ocd_delay_us(500);
    // Serial links read a 7-byte reply to the baud frame; the others only send it and follow with
    // a packet of their own. Both then synchronise again.
    if (serial()) {
        uint8_t r[7];
        if (!ocd_exchange(baud, sizeof baud, kPrgMs, r, 7, kPrgMs)) return false;
    } else if (!ocd_send(baud, sizeof baud, kPrgMs, 0)) {
        return false;
    }
    ocd_delay_us(1000);
    static const uint8_t prgBaud[] = {0x00, 0x01, 0x00, 0x02, 0x12, 0x0B};
    if (!serial() && !prgSimple(prgBaud, sizeof prgBaud)) return false;
    if (!synchronise()) return false;
    ocd_delay_us(500);
    static const uint8_t signature[] = {0x00, 0x02, 0x00, 0x13, 0x02, 0x00, 0x05, 0x00,
                                        0x1F, 0x02, 0x00, 0x5B, 0x8D, 0x80, 0x00, 0x5B,
                                        0x8D, 0x80, 0x01, 0x01, 0xC0, 0x3F, 0x03};
    uint8_t r[64];
    if (!frameTwoParts(signature, sizeof signature, 12, 38, r)) return false;
    if (g_bootVersion) return true;
    ocd_delay_us(500);
    static const uint8_t version[] = {0x00, 0x02, 0x00, 0x13, 0x02, 0x00, 0x05, 0x00,
                                      0x0A, 0x02, 0x00, 0x5B, 0x8D, 0x80, 0x00, 0x5B,
                                      0x8D, 0x80, 0x01, 0x01, 0xC5, 0x3A, 0x03};
    if (!frameTwoParts(version, sizeof version, 12, 17, r)) return false;
    // The three version digits sit 7 bytes earlier over serial, at 17 instead of 24; digits 1, 2
    // and 3 give 123.
    const uint8_t* v = serial() ? r + 17 : r + 12 + 12;
    g_bootVersion = v[0] * 100u + v[1] * 10u + v[2];
    return true;
}

// How every recovery ends: programming mode left, the target interface
// back in mode 2.
void recoveryEnd() {
    ocd_prg_exit();
    ocd_local_setmode(0);
    ocd_local_txdlow();
    ocd_delay_us(3000);
    ocd_local_setmode(2);
}

// Keeps two failures apart for the ladder: a reset that fails sets resetFailed, while a chip that
// stays silent after a good reset only returns false. The flag is never cleared here, so callers
// start it at false.
bool identAnswers(uint8_t code, uint8_t* a, uint8_t* b, bool* resetFailed) {
    ocd_reset_protocol_state();
    uint8_t res = 0;
    if (!ocd_adp_reset(code, &res)) {
        *resetFailed = true;
        return false;
    }
    return ocd_mon_ident(a, b) != 0;
}

void setConnCode(uint8_t code) {
    OcdSessionFacts f = ocd_session_facts();
    f.conn_code = code;
    ocd_set_session_facts(&f);
}

// Resets 0x53 then 0x73 after a recovery: 0 with CODE set, else 0x01A0.
int32_t afterRecovery(uint8_t* a, uint8_t* b, uint8_t* code) {
    bool failed = false;
    if (identAnswers(0x53, a, b, &failed)) {
        *code = 0x21;
        return 0;
    }
    if (failed) return kDrvNoCpuAnswer;
    if (identAnswers(0x73, a, b, &failed)) {
        *code = 0x61;
        return 0;
    }
    return kDrvNoCpuAnswer;
}

} // namespace

OcdBreakContext& ocd_break_context() {
    return g_bc;
}

uint32_t ocd_prg_version() {
    return g_bootVersion;
}

void ocd_connect_reset_state() {
    g_bc = OcdBreakContext{};
    g_bootVersion = 0;
}

int ocd_mon_sp(uint16_t* sp) {
    uint8_t low = 0, high = 0;
    if (!ocd_mon_getreg(0, &low, &high)) {
        *sp = 0;
        return 0;
    }
    *sp = uint16_t(high << 8 | low);
    return 1;
}

int ocd_mon_move_stack(uint16_t to) {
    // Folds TO into 0xFB00 to 0xFEFF and sets the stack register 3 below it. For 0xFE20, d is
    // 0x320, the register becomes 0xFE1D and stack_word 0xFE20.
    const uint32_t d = (to + 0x100u) & 0x3FF;
    if (!ocd_mon_setreg(0, uint8_t((d + 0xFAFD) >> 8), uint8_t(to - 3))) return 0;
    // The cached bytes 7 to 4 below both the old and the new stack word are dropped; the old ones
    // must go before stack_word is overwritten.
    ocd_cache_invalidate_range(uint16_t(g_bc.stack_word - 7), 4);
    ocd_cache_invalidate_range(uint16_t(d + 0xFAF9), 4);
    g_bc.stack_word = uint16_t(d - 0x500);
    return 1;
}

int ocd_mon_read_context() {
    uint8_t a = 0, b = 0;
    if (!ocd_mon_ident(&a, &b)) return 0;
    const uint16_t regs[4] = {0xFFFB, 0xFFA1, 0xFFA0, 0xF8D7};
    for (uint16_t reg : regs) {
        uint8_t v = 0;
        if (!ocd_mon_read(reg, 1, &v)) return 0;
        ocd_clk_record(reg, 1, v, 1);
    }
    uint16_t s = 0;
    if (!ocd_mon_sp(&s)) return 0;
    uint8_t fede = 0;
    if (!ocd_mon_read_raw(0xFEDE, 1, &fede)) return 0;
    ocd_set_work_bytes(fede, ocd_work_bytes()[1]);
    // These five bytes are the frame that the resume puts back. Dropping them from the cache first
    // keeps an older copy from being saved instead.
    ocd_cache_invalidate_range(s, 5);
    if (!ocd_mon_read(s, 5, g_bc.frame)) return 0;
    // Set before the move, because ocd_mon_move_stack drops cache bytes relative to stack_word,
    // and again after it, because the move stores the folded address there.
    g_bc.stack_base = g_bc.stack_word = uint16_t(s + 5);
    ocd_set_ctl_bit(6, 0);
    if (!ocd_mon_move_stack(uint16_t(s + 5))) return 0;
    ocd_set_ctl_bit(6, 1);
    g_bc.stack_base = g_bc.stack_word = uint16_t(s + 5);
    uint8_t area[4];
    if (!ocd_mon_read_raw(0xFEFA, 4, area)) return 0;
    // Byte 1 is not kept; the resume writes 0x03 in its place.
    g_bc.area[0] = area[0];
    g_bc.area[1] = area[2];
    g_bc.area[2] = area[3];
    return 1;
}

int ocd_mon_connect() {
    if (!ocd_adp_setrate(0x0200)) return 0;
    ocd_set_link_rate(0x0200);
    if (!ocd_mon_getctx() || !ocd_mon_confirm()) return 0;
    if (!ocd_mon_read_context()) return 0;
    // Without both bytes the layout stays as it was; the memory engine's
    // layout and the cache's follow the same two bytes.
    uint8_t ims = 0, ixs = 0;
    const int imsRead = ocd_mon_read(0xFFF0, 1, &ims);
    const int ixsRead = ocd_mon_read(0xFFF4, 1, &ixs);
    if (imsRead && ixsRead) {
        mem_set_layout(ims, ixs);
        ocd_cache_layout(ims, ixs);
    }
    uint8_t a = 0, b = 0;
    return ocd_mon_ident(&a, &b);
}

int ocd_mon_resume() {
    uint16_t s = 0;
    if (!ocd_mon_sp(&s)) return 0;
    g_bc.stack_word = uint16_t(s + 3);
    ocd_set_ctl_bit(6, 0);
    // Undoes the move made at the break. With the frame at 0xFE1B the break left the pointer at
    // 0xFE1D; moving to 0xFE1E sets it 3 lower, to 0xFE1B, where the five frame bytes are then
    // written.
    if (!ocd_mon_move_stack(uint16_t(s + 1))) return 0;
    ocd_set_ctl_bit(6, 1);
    g_bc.stack_word = uint16_t(s + 3);
    ocd_cache_invalidate_range(uint16_t(s - 2), 5);
    if (!ocd_mon_write(uint16_t(s - 2), 5, g_bc.frame)) return 0;
    const uint8_t* work = ocd_work_bytes();
    if (!ocd_mon_write_raw(0xFEDE, 1, work)) return 0;
    const uint8_t area[4] = {g_bc.area[0], 0x03, g_bc.area[1], g_bc.area[2]};
    if (!ocd_mon_write_raw(0xFEFA, 4, area)) return 0;
    const uint8_t* c = ocd_mon_context();
    const uint8_t four[4] = {c[0], c[1], c[2], work[1]};
    return ocd_mon_resume_cmd(four);
}

int ocd_prg_enter() {
    if (prgEnterSteps()) return 1;
    // A failed entry is cleaned up here, with the link unlocked and programming mode left. The
    // outcome of that exit does not change the result.
    ocd_link_unlock();
    if (serial()) {
        uint8_t res = 0;
        ocd_adp_reset(0xFE, &res);
    } else {
        static const uint8_t exitCmd[] = {0x00, 0x01, 0x00, 0x02, 0x19, 0x00};
        uint8_t r[5];
        ocd_exchange(exitCmd, sizeof exitCmd, kPrgMs, r, 5, kPrgMs);
    }
    return 0;
}

// Returns 1 whatever the reset or the exchange reports.
int ocd_prg_exit() {
    if (serial()) {
        uint8_t res = 0;
        ocd_adp_reset(0xFE, &res);
        return 1;
    }
    static const uint8_t exitCmd[] = {0x00, 0x01, 0x00, 0x02, 0x19, 0x00};
    uint8_t r[5];
    ocd_exchange(exitCmd, sizeof exitCmd, kPrgMs, r, 5, kPrgMs);
    return 1;
}

int ocd_prg_chip_erase() {
    ocd_local_setmode(0);
    ocd_local_setmode(1);
    int ok = 0;
    if (ocd_prg_enter()) {
        ocd_delay_us(500);
        static const uint8_t erase[] = {0x00, 0x02, 0x00, 0x0D, 0x01, 0x00, 0x05, 0x01, 0x00,
                                        0x3C, 0x45, 0xB0, 0x01, 0x01, 0x20, 0xDF, 0x03};
        uint8_t r[12];
        std::memset(r, 0xFF, sizeof r);
        ok = ocd_exchange(erase, sizeof erase, kPrgMs, r, 12, kPrgMs) && r[9] == 0x06;
    }
    // Runs after a failed entry too, so mode 2 is set again on either path.
    recoveryEnd();
    return ok;
}

// The block-data packet for block 0: all bytes 0xFF but byte 131, which is V.
void ocd_block0_packet(uint8_t v, uint8_t* out278) {
    static const uint8_t head[20] = {0x00, 0x02, 0x01, 0x12, 0x02, 0x00, 0x06, 0x00, 0x05, 0x02,
                                     0x00, 0x5B, 0x8D, 0x80, 0x00, 0xB1, 0x00, 0x80, 0x02, 0x00};
    std::memcpy(out278, head, 20);
    std::memset(out278 + 20, 0xFF, 256);
    out278[20 + 131] = v;
    uint8_t sum = 0;
    for (int i = 0; i < 256; ++i)
        sum = uint8_t(sum + out278[20 + i]);
    // Makes the 256 data bytes and the checksum add up to 0 modulo 256. With V = 0xED the sum is
    // 0xEE and the checksum 0x12.
    out278[276] = uint8_t(-sum);
    out278[277] = 0x03;
}

int ocd_prg_write_block0(uint8_t v) {
    ocd_local_setmode(0);
    ocd_local_setmode(1);
    int ok = 0;
    if (ocd_prg_enter()) {
        ocd_delay_us(500);
        static const uint8_t program[] = {0x00, 0x02, 0x00, 0x13, 0x01, 0x00, 0x05, 0x01,
                                          0x00, 0x5B, 0x8D, 0x80, 0x01, 0x07, 0x40, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0xFF, 0xBA, 0x03};
        uint8_t r[32];
        if (ocd_exchange(program, sizeof program, kPrgMs, r, 12, kPrgMs) && r[9] == 0x06) {
            ocd_delay_us(500);
            uint8_t packet[278];
            ocd_block0_packet(v, packet);
            // Three ACKs are wanted on either link. The third is at byte 15 of the 18 serial bytes
            // and at byte 22 of the 25 read in two parts, again 7 apart.
            if (serial())
                ok = ocd_exchange(packet, sizeof packet, kPrgMs, r, 18, kPrgMs) && r[9] == 6 &&
                     r[10] == 6 && r[15] == 6;
            else
                ok = ocd_transact(packet, sizeof packet, kPrgMs, r, 13, kPrgMs, 1) &&
                     ocd_receive(r + 13, 12, kPrgMs, 0) && r[9] == 6 && r[10] == 6 &&
                     r[13 + 9] == 6;
        }
    }
    ocd_link_unlock();
    recoveryEnd();
    return ok;
}

int32_t ocd_connect_ladder(int (*linkSetup)()) {
    uint8_t a = 0, b = 0, code = 0;
    bool failed = false;
    if (identAnswers(0x53, &a, &b, &failed)) {
        code = 0x20;
        setConnCode(code);
        // A failed exec gets one more try once the context has been read; the outcome of that
        // second try does not stop the ladder.
        if (!ocd_mon_exec(0x5C3F) && ocd_mon_getctx()) {
            ocd_mon_confirm();
            ocd_mon_exec(0x5C3F);
        }
    } else if (failed) {
        return kDrvNoCpuAnswer;
    } else if (identAnswers(0x73, &a, &b, &failed)) {
        code = 0x60;
    } else {
        // The erase comes only after both resets brought no ident, since it costs the chip its
        // flash contents. A second reset that fails also leads here, unlike a first one, which
        // ends the ladder.
        if (!ocd_prg_chip_erase()) return kDrvNoCpuAnswer;
        if (linkSetup) linkSetup();
        if (afterRecovery(&a, &b, &code) != 0) {
            if (!ocd_prg_write_block0(0xED)) return kDrvNoCpuAnswer;
            if (linkSetup) linkSetup();
            if (afterRecovery(&a, &b, &code) != 0) return kDrvNoCpuAnswer;
        }
    }
    setConnCode(code);
    // Built from the two bytes of the ident that answered: 1 and 2 give 120.
    ocd_set_mon_version(uint32_t(a) * 100 + uint32_t(b) * 10);
    return 0;
}
