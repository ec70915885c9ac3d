// The monitor's block-0 copy: reading, checking and rewriting block 0 with
// an option state, a fresh monitor, the break settings kept in the
// monitor, the extension branches and the start of the user program.
#include "devfile.h"
#include "flash.h"
#include "monstate.h"
#include "rrm.h"
#include "session.h"
#include "status.h"
#include "tgt.h"

#include <ocd.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Keeps a copy of flash block 0 in the shared monitor state and moves the monitor between that
// copy, the built image and the target. Reading fills the copy and the user's option bytes; the
// check compares it with the image and, on a mismatch, puts the expected monitor into it. Break
// settings change just the copy and set the changed flag, so they reach flash with a later
// rewrite. Erasing and writing go through one routine that enters the flash service, verifies and
// leaves again. The template must be selected first, since the offsets come from its table.
extern const uint8_t kMonExtensions[6][256];
extern const uint16_t kMonExtTables[6][16];

namespace {

MonState& m() {
    return mon_state();
}

bool second() {
    return mon_second_family();
}
bool legacy() {
    return m().selected == kMonLegacy;
}
uint16_t e(int i) {
    return m().table[i];
}

void setConnCode(uint8_t code) {
    // The setter takes the whole record, so the current facts are fetched first and one field is
    // changed in them.
    OcdSessionFacts f = ocd_session_facts();
    f.conn_code = code;
    ocd_set_session_facts(&f);
}

// The branch 9B and a target address at OFF of BUF.
void branch(uint8_t* buf, uint32_t off, uint32_t target) {
    buf[off] = 0x9B;
    // The address follows low byte first: a target of 0x0190 gives 9B 90 01.
    buf[off + 1] = uint8_t(target);
    buf[off + 2] = uint8_t(target >> 8);
}

// The branches into the extension written into BUF.
void branchesOn(uint8_t* buf) {
    branch(buf, e(1), mon_ext_start() + mon_ext_entry(1));
    if (legacy()) branch(buf, e(2), mon_ext_start() + mon_ext_entry(2));
}
bool branchesSet(const uint8_t* buf) {
    // Draws the branches on a scratch copy and compares: the two are equal just when the branches
    // were there already. BUF must hold at least MON_TEMPLATE_SIZE bytes.
    uint8_t want[MON_TEMPLATE_SIZE];
    std::memcpy(want, buf, MON_TEMPLATE_SIZE);
    branchesOn(want);
    return std::memcmp(want, buf, MON_TEMPLATE_SIZE) == 0;
}

// Opens and prepares the service (security ID accepted) or prepares it
// with the clock set-up; *opened says which.
int32_t serviceOn(bool securityOk) {
    if (!securityOk) return flash_prepare(true);
    if (const int32_t r = flash_open()) return r;
    if (const int32_t r = flash_prepare(false)) {
        // A caller that gets an error does not call serviceOff, so what was opened here has to be
        // closed here.
        flash_close();
        return r;
    }
    return 0;
}
// Ends the service and closes what serviceOn opened; the first error.
int32_t serviceOff(bool securityOk) {
    const int32_t r = flash_end(!securityOk);
    // The close runs even when ending the service failed, otherwise the flash environment would
    // stay open.
    const int32_t c = securityOk ? flash_close() : 0;
    return r ? r : c;
}

// Offsets 4 up to the end of block 0 into BUF with checksummed reads.
int32_t readRest(uint8_t* buf, uint32_t size) {
    for (uint32_t at = 4; at < size;) {
        // The first piece ends at offset 128, so the later ones start on multiples of 128. For
        // 1024 bytes that is 124 bytes from offset 4 and then seven pieces of 128.
        const uint32_t k = std::min<uint32_t>(at < 128 ? 128 - at : 128, size - at);
        if (!ocd_mon_read_sum(uint16_t(at), uint8_t(k), buf + at)) return kDrvNoCpuAnswer;
        at += k;
    }
    return 0;
}

// Block 0 read back (service ready) up to IMAGE's last byte other than
// 0xFF, the erase having left the rest blank: a write that did not land is
// a failed write, never a block 0 left without its monitor.
int32_t verifyBlock0(const uint8_t* image, uint32_t size) {
    // IMAGE may span several blocks, but the comparison stays inside block 0.
    uint32_t end = std::min(size, mon_block0_size());
    while (end && image[end - 1] == 0xFF)
        --end;
    if (!end) return 0;
    // flash_read4 delivers four bytes, so the buffer holds at least four even when the image ends
    // earlier, say at end = 3.
    std::vector<uint8_t> back(std::max<uint32_t>(end, 4), 0xFF);
    if (const int32_t r = flash_read4(0, back.data())) return r;
    if (const int32_t r = readRest(back.data(), end)) return r;
    return std::memcmp(back.data(), image, end) ? kDrvFlashWrite : 0;
}

// Erases and writes blocks 0..LAST from IMAGE inside the service.
int32_t program(uint32_t last, const uint8_t* image, uint32_t size, bool securityOk) {
    if (const int32_t r = serviceOn(securityOk)) return r;
    // Each step runs only if the one before it succeeded, but the service is ended in either case.
    // An error from the steps takes precedence over one from ending the service.
    int32_t r = flash_erase_blocks(0, last);
    if (!r) r = flash_write_blocks(0, last, image, size);
    if (!r) r = verifyBlock0(image, size);
    const int32_t off = serviceOff(securityOk);
    return r ? r : off;
}

// The copy becomes BUF; the user's option bytes follow it.
void takeCopy(std::vector<uint8_t>&& buf) {
    MonState& s = m();
    s.copy = std::move(buf);
    s.valid = true;
    s.userA = s.copy[131];
    s.userB = s.copy[132];
    // The three fields are zeroed in the built image, not in the copy just taken. The changed flag
    // makes the next start with power-off reset emulation rewrite block 0.
    if (legacy() && s.version >= 120) {
        std::memset(s.image + e(21), 0, 2);
        std::memset(s.image + e(22), 0, 2);
        std::memset(s.image + e(23), 0, 7);
        s.changed = true;
    }
}

// Reads block 0 with the first four bytes through the flash service, the
// service being ready when OPEN.
int32_t readBlock0(bool open) {
    const uint32_t size = mon_block0_size();
    // The read goes into a local buffer, so a failure leaves the previous copy and its valid flag
    // as they were.
    std::vector<uint8_t> buf(size, 0xFF);
    const bool sec = ocd_session_facts().security_ok;
    if (!open)
        if (const int32_t r = serviceOn(sec)) return r;
    int32_t r = flash_read4(0, buf.data());
    if (!open) {
        // The service started here ends before the remaining bytes are read, and it ends even if
        // the first read failed. A service the caller had ready is left running.
        const int32_t off = serviceOff(sec);
        if (!r) r = off;
    }
    if (r) return r;
    if (const int32_t rr = readRest(buf.data(), size)) return rr;
    takeCopy(std::move(buf));
    return 0;
}

// The expected monitor into the copy (the check's mismatch).
void refreshCopy() {
    MonState& s = m();
    uint8_t* c = s.copy.data();
    c[2] = s.image[2];
    c[3] = s.image[3];
    // The first family's option bytes come from the driver's values, not from the image. The rest
    // of 4-142, which includes the security ID, keeps what was read from flash.
    if (!second()) {
        c[131] = s.driverA;
        c[132] = s.driverB;
    }
    const uint32_t end = std::min<uint32_t>(s.length, uint32_t(s.copy.size()));
    for (uint32_t i = kBody; i < end; ++i)
        c[i] = s.image[i];
    // A monitor shorter than 400 bytes still reserves the space up to 400, so the gap is made
    // blank. With a length of 380, offsets 380 to 399 become 0xFF.
    for (uint32_t i = s.length; i < kMinReserved && i < s.copy.size(); ++i)
        c[i] = 0xFF;
    // This has to follow the body copy, which has just overwritten the places where the branches
    // go.
    if (tgt_flags().rrm_areas) branchesOn(c);
}

// Offsets of block 0 that the check does not compare.
bool skipped(uint32_t a) {
    // Offsets 4 to 142 are not the monitor's own, apart from 131 and 132 in the first family,
    // where the driver's option bytes are expected.
    if (a >= 4 && a <= 142 && (second() || (a != 131 && a != 132))) return true;
    // These places change with the option state, as mon_rewrite_block0 patches them, so either
    // form is accepted. An entry of 0 means that the template has no such place.
    for (int i : {18, 19})
        if (e(i) && a >= e(i) && a < e(i) + 3u) return true;
    // Entries 8 to 16 hold the break settings and the flag byte, which change during a session.
    for (int i = 8; i <= 16; ++i)
        if (a == e(i)) return true;
    // The branch places are compared separately by branchesSet. Outside the legacy template the
    // place is four bytes long, because switching the extension writes four there.
    if (tgt_flags().rrm_areas) {
        if (a >= e(1) && a < e(1) + (legacy() ? 3u : 4u)) return true;
        if (legacy() && a >= e(2) && a < e(2) + 3u) return true;
    }
    return false;
}

void setByte(uint32_t off, uint8_t v, bool mark) {
    MonState& s = m();
    // Writing the value that is already there does not set the changed flag, which avoids a
    // needless flash rewrite. The copy must be valid; the callers test that.
    if (s.copy[off] == v) return;
    s.copy[off] = v;
    if (mark) s.changed = true;
}

} // namespace

uint32_t mon_block0_size() {
    const std::vector<DevfBlock>& b = devf_state().blocks;
    if (b.empty()) return 1024; // no block list: the smallest block
    // Block bounds are inclusive: first 0 and last 1023 give 1024 bytes.
    return b[0].last - b[0].first + 1;
}

int32_t mon_program_block0(const uint8_t* image) {
    const int32_t r = program(0, image, mon_block0_size(), ocd_session_facts().security_ok);
    if (r) mon_forget_copy(); // block 0 no longer holds what the copy says
    return r;
}

int32_t mon_read_block0() {
    return readBlock0(false);
}

int32_t mon_reread_block0() {
    return readBlock0(flash_is_open());
}

void mon_forget_copy() {
    // The changed flag is not touched here. shrink_to_fit asks for the memory back, which clear
    // alone keeps.
    m().copy.clear();
    m().copy.shrink_to_fit();
    m().valid = false;
}
bool mon_copy_valid() {
    return m().valid;
}
const uint8_t* mon_copy() {
    return m().valid ? m().copy.data() : nullptr;
}
bool mon_changed() {
    return m().changed;
}

void mon_set_driver_options() {
    // 0xED has bits 1 and 4 clear, and just bit 1 is taken from the user. The result is therefore
    // 0xED or 0xEF; a user byte of 0xFF gives 0xEF.
    m().driverA = uint8_t((m().userA & 2) | 0xED);
    m().driverB = 1;
}
uint8_t mon_written_b() {
    // The first family gets the driver's fixed byte. The second gets 1 while the power-off reset
    // state is in force and the user's own byte otherwise.
    if (!second()) return m().driverB;
    return stat_facts().por_state == 1 ? 1 : m().userB;
}
uint8_t mon_user_a() {
    return m().userA;
}
uint8_t mon_user_b() {
    return m().userB;
}

int mon_check_block0() {
    MonState& s = m();
    if (!s.valid && mon_read_block0()) return 0;
    const uint32_t end = std::min<uint32_t>(s.length, uint32_t(s.copy.size()));
    // Starts at 2, so the first two bytes of the block are never compared.
    for (uint32_t a = 2; a < end; ++a) {
        if (skipped(a)) continue;
        uint8_t want = s.image[a];
        if (!second() && a == 131) want = s.driverA;
        if (!second() && a == 132) want = s.driverB;
        if (s.copy[a] != want) {
            // The whole expected monitor goes into the copy at the first difference, so a
            // following rewrite can use the copy as it is.
            refreshCopy();
            return 0;
        }
    }
    if (tgt_flags().rrm_areas && !branchesSet(s.copy.data())) {
        branchesOn(s.copy.data());
        return 0;
    }
    return 1;
}

int32_t mon_rewrite_block0(int state, bool securityOk) {
    MonState& s = m();
    if (!s.valid)
        if (const int32_t r = mon_read_block0()) return r;
    uint8_t* c = s.copy.data();
    const uint8_t code = ocd_session_facts().conn_code;
    if (legacy()) {
        c[132] = uint8_t(state);
    } else if (second()) {
        c[132] = uint8_t(state);
        if (state == 1) {
            // The third byte is the distance from the end of these three bytes to entry 17. With
            // entry 18 at 200 and entry 17 at 220 it is 220 - 200 - 3 = 17.
            const uint8_t p[3] = {0x31, 0xC7, uint8_t(e(17) - e(18) - 3)};
            std::memcpy(c + e(18), p, 3);
        } else {
            std::memcpy(c + e(18), s.image + e(18), 3);
        }
    } else {
        c[131] = s.driverA;
        c[132] = s.driverB;
        if (state == 1) {
            c[e(18)] = 0x7C;
            const uint8_t p[3] = {0x9B, 0xE9, 0x5F};
            std::memcpy(c + e(19), p, 3);
            // Code 34 stands for state 1 already being in flash. With no pending change the erase
            // and write are skipped.
            if (code == 34 && !s.changed) return 0;
            // The code is set before the programming. If that fails, the changed flag is set
            // below, so the next call does not take the early return although the code already
            // matches.
            setConnCode(34);
        } else {
            // State 2 drops the kept breaks. This must come before the test of the changed flag
            // below: a break that was still set marks the copy changed and so forces the rewrite.
            mon_keep_exec_break(0xFFFFF, true);
            const uint8_t none[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00};
            mon_keep_access_break(none);
            c[e(18)] = s.image[e(18)];
            std::memcpy(c + e(19), s.image + e(19), 3);
            if (code == 35 && !s.changed) return 0;
            setConnCode(35);
        }
    }
    if (const int32_t r = program(0, c, uint32_t(s.copy.size()), securityOk)) {
        s.changed = true; // the copy stays the wanted contents; the next start tries again
        return r;
    }
    stat_facts().por_state = state == 1 ? 1 : 0;
    s.changed = false;
    return 0;
}

int32_t mon_write_fresh(uint32_t last, bool openEnv) {
    MonState& s = m();
    const std::vector<DevfBlock>& b = devf_state().blocks;
    const uint32_t size =
        b.empty() || last >= b.size() ? mon_block0_size() : b[last].last - b[0].first + 1;
    // Starts out blank, so offsets 0, 1 and 4 to 130 stay 0xFF. In the second family option byte A
    // does too.
    std::vector<uint8_t> img(size, 0xFF);
    img[2] = s.image[2];
    img[3] = s.image[3];
    if (second()) {
        img[132] = 2;
    } else {
        img[131] = s.driverA;
        img[132] = s.driverB;
        setConnCode(35);
    }
    // Starts at 133 rather than at the body, so the security ID bytes also come from the built
    // image.
    for (uint32_t i = 133; i < s.length && i < size; ++i)
        img[i] = s.image[i];
    if (const int32_t r = program(b.empty() ? 0 : last, img.data(), size, openEnv)) {
        mon_forget_copy();
        return r;
    }
    s.userA = img[131];
    s.userB = img[132];
    stat_facts().por_state = 0;
    // Flash now differs from any earlier copy, so the next user has to read the block again.
    mon_forget_copy();
    return 0;
}

int mon_put_security_id(const uint8_t* id10) {
    if (!m().valid && mon_read_block0()) return 0;
    // Changes just the copy, at offsets 133 to 142, and does not set the changed flag. The ID
    // reaches flash when block 0 is rewritten.
    std::memcpy(m().copy.data() + 133, id10, 10);
    return 1;
}

void mon_put_monitor(uint8_t* image, uint32_t size) {
    MonState& s = m();
    // The option bytes and the security ID end at 142; a smaller image does not hold all of them
    // and is left alone.
    if (size <= 142) return;
    s.userA = image[131];
    // While the emulation is in force, a 1 at 132 may be the value that the driver wrote itself.
    // It must not replace the user's byte.
    const bool keepB = stat_facts().por_emulation && stat_facts().por_state == 1 && image[132] == 1;
    if (!keepB) s.userB = image[132];
    if (!tgt_flags().raw_access) {
        // A valid copy is preferred to the built image because it carries the break settings kept
        // in the monitor.
        const uint8_t* from = s.valid ? s.copy.data() : s.image;
        image[2] = from[2];
        image[3] = from[3];
        if (!second()) {
            image[131] = s.driverA;
            image[132] = s.driverB;
        }
        for (uint32_t i = kBody; i < s.length && i < size && i < MON_TEMPLATE_SIZE; ++i)
            image[i] = from[i];
        if (tgt_flags().rrm_areas) branchesOn(image);
    }
    ocd_adp_setparam(image + 133);
}

void mon_keep_exec_break(uint32_t x, bool mark) {
    if (!m().valid) return;
    // The address is split over three entries. 0x12345 puts 0x01 at entry 8, 0x45 at entry 9 and
    // 0x23 at entry 10; 0xFFFFF gives 0x0F, 0xFF, 0xFF.
    setByte(e(8), uint8_t((x >> 16) & 0x0F), mark);
    setByte(e(9), uint8_t(x), mark);
    setByte(e(10), uint8_t(x >> 8), mark);
}

void mon_keep_access_break(const uint8_t* five) {
    if (!m().valid) return;
    for (int i = 0; i < 5; ++i)
        setByte(e(11 + i), five[i], true);
}

void mon_keep_flags(bool envSwitch, bool pin15) {
    if (!m().valid) return;
    uint8_t v = m().copy[e(16)];
    // The two flags have opposite senses: the environment switch clears bit 1, the pin mask sets
    // bit 7. From 0x02, both arguments true give 0x80.
    v = envSwitch ? uint8_t(v & ~0x02) : uint8_t(v | 0x02);
    v = pin15 ? uint8_t(v | 0x80) : uint8_t(v & ~0x80);
    setByte(e(16), v, true);
}

uint32_t mon_ext_start() {
    // Rounds the length up to an even address, so 401 becomes 402. The legacy extension does not
    // start below 400.
    const uint32_t s = (m().length + 1) & ~1u;
    return legacy() && s <= kMinReserved ? kMinReserved : s;
}
uint16_t mon_ext_entry(int i) {
    return m().selected >= 0 && i >= 0 && i < 16 ? kMonExtTables[m().selected][i] : 0;
}
uint32_t mon_ext_length() {
    return m().selected >= 0 ? mon_ext_entry(0) - 399u : 0;
}
const uint8_t* mon_ext_image() {
    return m().selected >= 0 ? kMonExtensions[m().selected] : nullptr;
}

int32_t mon_switch_extension(bool on) {
    MonState& s = m();
    if (!s.valid) return 0;
    uint8_t* c = s.copy.data();
    if (on) {
        branchesOn(c);
        // Switching off writes four bytes here but a branch is three long, so the fourth is
        // cleared.
        if (!legacy()) c[e(1) + 3] = 0;
    } else if (legacy()) {
        const uint8_t one[3] = {0x61, 0xD0, 0xB1}, two[3] = {0xBE, 0x02, 0x8F};
        std::memcpy(c + e(1), one, 3);
        std::memcpy(c + e(2), two, 3);
    } else {
        const uint8_t one[4] = {0x71, 0xF2, 0x71, 0xC3};
        std::memcpy(c + e(1), one, 4);
    }
    int state;
    if (second()) {
        // The second family keeps the option state that the copy already holds.
        state = c[132];
    } else {
        // Without the flag, the first family's rewrite could return early on a matching connection
        // code and leave the branches unwritten.
        s.changed = true;
        state = stat_facts().por_state == 1 ? 1 : 2;
    }
    const int32_t r = mon_rewrite_block0(state, ocd_session_facts().security_ok);
    mon_reread_block0();
    return r;
}

int32_t mon_start_user() {
    StatFacts& f = stat_facts();
    const bool first = !second();
    if (f.por_emulation) {
        uint8_t cur = f.por_state == 1 ? 1 : 2;
        // The second family's state is read from the target's byte 132; for the first family the
        // recorded state is enough.
        if (!first && !ocd_mon_read(132, 1, &cur)) return kDrvNoCpuAnswer;
        if (cur != 1 || m().changed)
            if (const int32_t r = mon_rewrite_block0(1, ocd_session_facts().security_ok)) return r;
        f.por_state = 1;
    }
    uint8_t res = 0;
    // Bit 4 asks for the emulation and bit 1 follows bit 14 of the pin mask; with both set the
    // code is 18.
    const uint8_t code = uint8_t((f.por_emulation ? 16 : 0) | (f.pin_mask & 0x4000 ? 2 : 0));
    if (!ocd_adp_reset(code, &res)) return kDrvNoCpuAnswer;
    uint8_t ctl = 0;
    if (!ocd_mon_read_raw(0xFEDF, 1, &ctl)) return kDrvNoCpuAnswer;
    // Bit 4 follows bit 15 of the pin mask, bit 0 keeps its value and the rest become 0. A read of
    // 0x83 with bit 15 set gives 0x11.
    ctl = f.pin_mask & 0x8000 ? uint8_t(ctl | 0x10) : uint8_t(ctl & ~0x10);
    ctl &= 0x11;
    if (!ocd_mon_write_raw(0xFEDF, 1, &ctl)) return kDrvNoCpuAnswer;
    // The resume hands the monitor the work byte of 0xFEDF: it carries the new control byte.
    ocd_set_work_bytes(ocd_work_bytes()[0], ctl);
    stat_clearpc();
    if (tgt_flags().rrm_areas) rrm_refresh();
    if (first) {
        uint8_t v = 0;
        if (!ocd_mon_read(0xF8C5, 1, &v)) return kDrvNoCpuAnswer;
        v |= 1;
        if (!ocd_mon_write(0xF8C5, 1, &v)) return kDrvNoCpuAnswer;
    }
    if (f.clock_emulation && tgt_monclock_off()) return kDrvNoCpuAnswer;
    // Writes of 0xFF2D are held back in the first family while attached; the held value goes to
    // the target here, just before the program runs.
    if (first && f.attach && !ocd_mon_write(0xFF2D, 1, &f.ff2d)) return kDrvNoCpuAnswer;
    // The resume comes last because the accesses above need the monitor to answer. The adapter's
    // state changes once it has succeeded.
    if (!ocd_mon_resume()) return kDrvNoCpuAnswer;
    ocd_adp_setstate(2, 0);
    return 0;
}
