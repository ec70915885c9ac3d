// The programming mode: requests for the adapter itself (00 01 ...) and the
// chip's command and data frames (00 02 ...) behind an adapter parameter
// block. Failures answer 0; the caller makes them 416.
#include "ocdr.h"
#include "ocdr_flash.h"
#include "ocdr_prog.h"
#include "ocdr_session.h"

#include <ocd.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace ocdr;

namespace {

// Brings the chip into its programming mode through the adapter and erases, probes or writes its
// flash there. Requests are built from the inside out: command or data frame, parameter block,
// adapter header. The framed functions switch the adapter's mode, run prog_enter, the body and
// prog_leave, then restore the session; the unframed erase, probe and write functions need an
// entry that has already succeeded. The handshake also fills g with the device name and version,
// which chip_type and the monitor write rely on. Serial adapter kinds use other requests and
// shorter replies, so several exchanges branch on serial().
constexpr uint32_t kMs = 10000;
constexpr uint8_t kAck = 0x06;

// What the handshake learned. It stays until ocdr_reset_prog, and versionKnown lets a later entry
// skip the version frame.
struct Prog {
    char name[11] = {};
    uint16_t version = 0; // D1 D2 D3 as a number, 0 unknown
    bool versionKnown = false;
};
Prog g;

void waitUs(uint32_t us) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < end) {
    }
}

bool serial() {
    const uint16_t k = ocdr::exstate_kind();
    return k == OCDR_KIND_LTPX0 || k == OCDR_KIND_LTPX4;
}

bool oldFlashType() {
    const uint16_t t = chip_flashtype();
    return t == 0x101 || t == 0x103;
}

// A request whose reply must fill LEN bytes; the buffer is FF first.
bool xfer(const uint8_t* req, size_t n, uint8_t* reply, size_t len, uint32_t sendMs = kMs,
          uint32_t readMs = kMs) {
    // With FF in the buffer, a byte that never arrived cannot pass for the acknowledge 06 or for a
    // zero status.
    std::memset(reply, 0xFF, len);
    return ocd_exchange(req, uint32_t(n), sendMs, reply, uint32_t(len), readMs) != 0;
}

// The same, keeping the link for a following read of MORE bytes at
// reply + len.
bool xferMore(const uint8_t* req, size_t n, uint8_t* reply, size_t len, size_t more) {
    std::memset(reply, 0xFF, len + more);
    // The final 1 keeps the link, so a failure has to unlock it here; the receive that follows
    // passes 0.
    if (!ocd_transact(req, uint32_t(n), kMs, reply, uint32_t(len), kMs, 1)) {
        ocd_link_unlock();
        return false;
    }
    return ocd_receive(reply + len, uint32_t(more), kMs, 0) != 0;
}

// An adapter request answered "done" (reply byte 4 = 0).
bool done(std::vector<uint8_t> req) {
    uint8_t r[16];
    return xfer(req.data(), req.size(), r, 5) && r[0] == 0x00 && r[4] == 0x00;
}

// Two's complement of the sum, so the summed bytes and the checksum add up to 0 modulo 256: 01 00
// gives FF.
uint8_t checksum(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = uint8_t(s + p[i]);
    return uint8_t(-s);
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
}
void put24(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
}

// The adapter header 00 02 LL LL in front of the parameter block and frame.
std::vector<uint8_t> chipRequest(std::vector<uint8_t> body) {
    const size_t n = body.size();
    body.insert(body.begin(), {0x00, 0x02, uint8_t(n >> 8), uint8_t(n)});
    return body;
}

// Command frame 01 L cmd data sum 03 behind the parameter block PB.
std::vector<uint8_t> commandRequest(std::vector<uint8_t> pb, std::vector<uint8_t> cmd) {
    // The sum covers the length byte and the command but not the leading 01. Command 20 gives 01
    // 01 20 DF 03; behind an 8-byte parameter block that is 13 bytes, so the adapter header
    // becomes 00 02 00 0D.
    std::vector<uint8_t> f{0x01, uint8_t(cmd.size())};
    f.insert(f.end(), cmd.begin(), cmd.end());
    f.push_back(checksum(f.data() + 1, f.size() - 1));
    f.push_back(0x03);
    pb.insert(pb.end(), f.begin(), f.end());
    return chipRequest(pb);
}

// The parameter block of a command with one status frame.
const std::vector<uint8_t> kOneStatus{0x01, 0x00, 0x05, 0x01, 0x00, 0x13, 0x12, 0xD0};

// The erase's parameter block: the class parameter of the programming class.
std::vector<uint8_t> classBlock() {
    if (flash_highclass()) return {0x01, 0x00, 0x05, 0x01, 0x00, 0xBE, 0xBC, 0x20};
    return {0x01, 0x00, 0x05, 0x01, 0x00, 0x26, 0x25, 0xA0};
}

bool ackCommand(std::vector<uint8_t> cmd) {
    waitUs(500);
    const std::vector<uint8_t> req = commandRequest(kOneStatus, std::move(cmd));
    uint8_t r[12];
    return xfer(req.data(), req.size(), r, 12) && r[9] == kAck;
}

const uint8_t kReset[17] = {0x00, 0x02, 0x00, 0x0D, 0x01, 0x00, 0x05, 0x01, 0x00,
                            0x00, 0x49, 0x3E, 0x01, 0x01, 0x00, 0xFF, 0x03};

// 1 acknowledged, 0 another status, -1 a transfer failure.
int resetFrame() {
    waitUs(25000);
    uint8_t r[12];
    if (!xfer(kReset, sizeof kReset, r, 12)) return -1;
    return r[9] == kAck ? 1 : 0;
}

// Ready-made frames that follow the same checksum rule: in the longer one 06 + 9A + 0A + 01 is AB,
// so with the last data byte h the sum must be 55 - h.
bool speedFrame() {
    waitUs(500);
    std::vector<uint8_t> req;
    if (oldFlashType()) {
        req = {0x00, 0x02, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x0C, 0x35,
               0x01, 0x05, 0x9A, 0x00, 0x00, 0x0A, 0x01, 0x56, 0x03};
    } else {
        const uint8_t h = flash_highclass() ? 1 : 0;
        req = {0x00, 0x02, 0x00, 0x10, 0x00, 0x01, 0x00, 0x00, 0x0C, 0x35,
               0x01, 0x06, 0x9A, 0x00, 0x00, 0x0A, 0x01, h,    uint8_t(0x55 - h), 0x03};
    }
    if (serial()) {
        uint8_t r[7];
        return xfer(req.data(), req.size(), r, 7);
    }
    return ocd_send(req.data(), uint32_t(req.size()), kMs, 0) != 0;
}

bool lineFrame() {
    waitUs(1000);
    uint8_t r[8];
    if (serial()) {
        static const uint8_t q[7] = {0x00, 0xFF, 0x00, 0x1B, 0x00, 0x00, 0x45};
        return xfer(q, 7, r, 7) && r[1] == 0xFF && r[2] == 0x00 && r[3] == 0x1B;
    }
    return done({0x00, 0x01, 0x00, 0x02, 0x12, 0x0A});
}

// The signature frame (C0) or the version frame (C5) with P reply bytes.
std::vector<uint8_t> askFrame(uint8_t p, uint8_t cmd) {
    // P sits in the parameter block and is also the length of the chip's part of the reply. Serial
    // replies are 12 + P bytes long; the others carry 7 more, 5 of them in front of the data. For
    // C5, P is 10: 22 bytes against 12 + 17 = 29, with the data at 12 against 17.
    std::vector<uint8_t> pb{0x02, 0x00, 0x05, 0x00, p, 0x02, 0x00, 0x00, 0x13, 0x88, 0x00, 0x13, 0x12, 0xD0};
    return commandRequest(pb, {cmd});
}

bool signature() {
    waitUs(500);
    const bool old = oldFlashType();
    const std::vector<uint8_t> req = askFrame(old ? 0x1C : 0x1F, 0xC0);
    uint8_t r[64];
    size_t at = 0;
    if (serial()) {
        if (!xfer(req.data(), req.size(), r, old ? 40 : 43) || r[9] != kAck) return false;
        at = old ? 18 : 17;
    } else {
        if (!xferMore(req.data(), req.size(), r, 12, old ? 35 : 38) || r[9] != kAck) return false;
        at = old ? 23 : 22;
    }
    std::memcpy(g.name, r + at, 10);
    g.name[10] = 0;
    return true;
}

bool version() {
    waitUs(500);
    const std::vector<uint8_t> req = askFrame(0x0A, 0xC5);
    uint8_t r[40];
    size_t at = 0;
    if (serial()) {
        if (!xfer(req.data(), req.size(), r, 22)) return false;
        at = 12;
    } else {
        if (!xferMore(req.data(), req.size(), r, 12, 17) || r[9] != kAck) return false;
        at = 17;
    }
    // The low nibbles make the number, so the digits may come as characters or as plain values: 33
    // 33 30 and 03 03 00 both give 330.
    g.version = uint16_t((r[at] & 0x0F) * 100 + (r[at + 1] & 0x0F) * 10 + (r[at + 2] & 0x0F));
    g.versionKnown = true;
    return true;
}

bool enterSteps() {
    if (serial()) {
        static const uint8_t q[5] = {0x00, 0xFF, 0x00, 0x0B, 0xFF};
        uint8_t r[4];
        if (!xfer(q, 5, r, 4) || r[1] != 0xFF || r[2] != 0x00 || r[3] != 0x0B) return false;
    } else {
        // The three requests are alternatives: the next one is sent only if the one before was not
        // answered as done.
        if (!done({0x00, 0x01, 0x00, 0x02, 0x10, 0x02}) && !done({0x00, 0x01, 0x00, 0x02, 0x14, 0x00}) &&
            !done({0x00, 0x01, 0x00, 0x03, 0x11, 0x01, 0x00}))
            return false;
        std::vector<uint8_t> setup{0x00, 0x01, 0x00, 0x21, 0x15};
        for (uint32_t v : {30000u, 30000u, 1000000u, 10000u, 12500u, 0u, 30000u, 12500u})
            put32(setup, v);
        if (!done(setup) && !done({0x00, 0x01, 0x00, 0x02, 0x16, 0x00})) return false;
    }
    // Up to 16 resets are tried until one is acknowledged. After the speed and line steps, a
    // second round of up to 16 resets the chip again and reads its signature. Another status or a
    // failed signature retries; a failed reset transfer ends the entry. If the second round runs
    // out, the outer one is not resumed.
    for (int outer = 0; outer < 16; ++outer) {
        const int rs = resetFrame();
        if (rs < 0) return false;
        if (rs == 0) continue;
        if (!speedFrame() || !lineFrame()) return false;
        for (int inner = 0; inner < 16; ++inner) {
            const int again = resetFrame();
            if (again < 0) return false;
            if (again == 0) continue;
            if (!signature()) continue;
            return g.versionKnown || version();
        }
        return false;
    }
    return false;
}

// The programming frame around BODY.
template <class F> int framed(F body) {
    // Mode 0 comes before mode 1, and on the way back before mode 4. The way back also runs when
    // prog_enter fails, and the result is then 0.
    loc_setmode(0);
    loc_setmode(1);
    int ok = 0;
    if (prog_enter()) {
        ok = body();
        prog_leave();
    }
    loc_setmode(0);
    loc_setmode(4);
    prog_restore();
    return ok;
}

// Command 40 for FIRST-LAST.
bool programRange(uint32_t first, uint32_t last) {
    std::vector<uint8_t> cmd{0x40};
    put24(cmd, first);
    put24(cmd, last);
    return ackCommand(cmd);
}

// A data frame of 256 bytes behind the parameter block PB (last: 03, else
// 17); the monitor write sums the data only.
std::vector<uint8_t> dataRequest(std::vector<uint8_t> pb, const uint8_t* data, bool last) {
    // The length byte 00 stands for 256, so leaving it out of the sum changes nothing. DATA must
    // hold 256 readable bytes.
    pb.insert(pb.end(), {0x02, 0x00});
    pb.insert(pb.end(), data, data + 256);
    pb.push_back(checksum(data, 256));
    pb.push_back(last ? 0x03 : 0x17);
    return chipRequest(pb);
}

const std::vector<uint8_t> kLastPb{0x02, 0x00, 0x06, 0x00, 0x05, 0x02, 0x00, 0x13,
                                   0x12, 0xD0, 0x00, 0x26, 0x25, 0xA0};
const std::vector<uint8_t> kMorePb{0x01, 0x00, 0x06, 0x01, 0x00, 0x13, 0x12, 0xD0};

// The last frame of a range: 6-byte and 5-byte status frames.
bool lastFrame(const uint8_t* data) {
    // On a serial adapter the second status frame follows directly at byte 13. On the others it is
    // a separate read with its status at byte 9 of that part, hence 13 + 9.
    waitUs(500);
    const std::vector<uint8_t> req = dataRequest(kLastPb, data, true);
    uint8_t r[32];
    if (serial()) return xfer(req.data(), req.size(), r, 18) && r[9] == kAck && r[10] == kAck && r[13] == kAck;
    return xferMore(req.data(), req.size(), r, 13, 12) && r[9] == kAck && r[10] == kAck && r[13 + 9] == kAck;
}

bool moreFrame(const uint8_t* data, uint8_t* second) {
    const std::vector<uint8_t> req = dataRequest(kMorePb, data, false);
    uint8_t r[13];
    if (!xfer(req.data(), req.size(), r, 13) || r[9] != kAck) return false;
    *second = r[10];
    return true;
}

bool writeMonitor() {
    if (!programRange(0, 0xFF)) return false;
    uint8_t block[256];
    std::memset(block, 0xFF, sizeof block);
    mon_firstblock(block);
    if (!lastFrame(block)) return false;
    const uint32_t z = mon_chip().flashSize;
    uint8_t tail[256];
    std::memset(tail, 0xFF, sizeof tail);
    // The record starts at offset 168 of the last 256 bytes, so OCDR_MON_RECORD must not exceed
    // 88.
    std::memcpy(tail + 168, mon_record(), OCDR_MON_RECORD);
    // This path writes the last 1024 bytes: three blocks from the image, then a block with 168
    // more image bytes and the record, 936 image bytes in all. The other path writes only the last
    // 256 bytes, with FF in front of the record. An unknown version is 0 and takes this path.
    if (g.version < 330 || sess_commode() == 1) {
        if (!programRange(z - 1024, z - 1)) return false;
        uint8_t second = kAck;
        for (int i = 0; i < 3 && second == kAck; ++i)
            if (!moreFrame(mon_image() + 256 * i, &second)) return false;
        if (second != kAck) return false;
        std::memcpy(tail, mon_image() + 768, 168);
    } else if (!programRange(z - 256, z - 1)) {
        return false;
    }
    return lastFrame(tail);
}

} // namespace

void ocdr_reset_prog() {
    g = Prog{};
}

namespace ocdr {

const char* prog_devname() {
    return g.name;
}
uint16_t prog_chipversion() {
    return g.versionKnown ? g.version : 0;
}

// A failed entry cleans up after itself, so prog_leave belongs to a successful one. The unlock
// covers a two-part read that may have broken off with the link still held.
int prog_enter() {
    if (enterSteps()) return 1;
    ocd_link_unlock();
    if (!serial()) done({0x00, 0x01, 0x00, 0x02, 0x19, 0x00});
    return 0;
}

void prog_leave() {
    if (!serial()) done({0x00, 0x01, 0x00, 0x02, 0x19, 0x00});
}

// Sends the session's settings to the adapter again after the mode changes. adp_connstate also
// refreshes the target-lost flag, which later monitor commands check.
void prog_restore() {
    uint8_t five[5], reply[3];
    adp_connstate(five);
    adp_idcode(unit_idcode());
    adp_linkspeed(uint8_t(sess_commode()), 0xFF, 0xFF, reply);
    volt_setlimits();
    if (ocdr_settings().disableFlashProgram) adp_flashperm(0);
}

int prog_erasechip() {
    waitUs(500);
    const std::vector<uint8_t> req = commandRequest(classBlock(), {0x20});
    uint8_t r[12];
    return xfer(req.data(), req.size(), r, 12) && r[9] == kAck;
}

// Erases one block per command, from the block holding the last flash byte down to block 0:
// last.number = 3 gives 3, 2, 1, 0. It stops at the first failure, and blocks erased by then stay
// erased.
int prog_eraseblocks() {
    const uint32_t n = dev_blockcount();
    const uint32_t z = mon_chip().flashSize;
    OcdrBlock last{};
    if (!n || !dev_blockof(z - 1, &last)) return 0;
    for (uint32_t i = last.number + 1; i-- > 0;) {
        OcdrBlock b{};
        if (!dev_block(i, &b)) return 0;
        const std::vector<uint8_t> pb = classBlock();
        std::vector<uint8_t> cmd{0x22};
        put24(cmd, b.first);
        put24(cmd, b.last);
        waitUs(500);
        const std::vector<uint8_t> req = commandRequest(pb, cmd);
        uint8_t r[12];
        if (!xfer(req.data(), req.size(), r, 12) || r[9] != kAck) return 0;
    }
    return 1;
}

int prog_erase() {
    uint32_t v = 0;
    return dev_flitem(49, 0, &v) == 0 && v == 1 ? prog_eraseblocks() : prog_erasechip();
}

int prog_writemonitor() {
    const bool ok = writeMonitor();
    ocd_link_unlock();
    return ok ? 1 : 0;
}

// Sends command 14, then the four bytes as a short data frame 02 04 ... sum 03. A status of 10 to
// the command is itself a result and ends the probe early.
int prog_probe(const uint8_t four[4], uint8_t* status) {
    waitUs(500);
    const std::vector<uint8_t> req = commandRequest(kOneStatus, {0x14});
    uint8_t r[13];
    if (!xfer(req.data(), req.size(), r, 12)) return 0;
    if (r[9] == 0x10) {
        *status = 0x10;
        return 1;
    }
    if (r[9] != kAck) return 1;
    waitUs(500);
    std::vector<uint8_t> pb{0x01, 0x00, 0x06, 0x01, 0x00, 0x13, 0x12, 0xD0, 0x02, 0x04};
    pb.insert(pb.end(), four, four + 4);
    pb.push_back(checksum(pb.data() + 9, 5));
    pb.push_back(0x03);
    const std::vector<uint8_t> data = chipRequest(pb);
    if (!xfer(data.data(), data.size(), r, 13) || r[9] != kAck) return 0;
    *status = r[10];
    return 1;
}

// Asks the adapter and not the chip, so mode 1 is enough without prog_enter. It goes back to mode
// 0 on failure as well.
int prog_fwversion(uint16_t* v) {
    loc_setmode(0);
    int ok = 0;
    if (loc_setmode(1)) {
        static const uint8_t q[5] = {0x00, 0x01, 0x00, 0x01, 0x20};
        uint8_t r[13];
        if (xfer(q, 5, r, 13, 1000, 5000)) {
            *v = uint16_t(r[6] << 8 | r[7]);
            ok = 1;
        }
    }
    loc_setmode(0);
    return ok;
}

int prog_framed_erase() {
    return framed([] { return prog_erase(); });
}
int prog_framed_writemonitor() {
    return framed([] { return prog_writemonitor(); });
}
int prog_framed_probe(const uint8_t four[4], uint8_t* status) {
    return framed([&] { return prog_probe(four, status); });
}
// An empty body is enough here: entering fills in the name and version as a side effect.
int prog_framed_enter() {
    return framed([] { return 1; });
}

// A call without a stored type runs a whole programming frame, which resets the chip; later calls
// answer from mon_chip. Hot attach answers 100 before that and stores nothing. A listed series
// below version 330 is 100; a name outside the list is 330 whatever its version.
uint16_t chip_type() {
    if (ocdr_settings().hotAttachMode) return 100;
    MonChip& c = mon_chip();
    if (c.chipType) return c.chipType;
    prog_framed_enter();
    static const char* const kSeries[5] = {"KZ9P114", "KZ9P115", "KZ9P116", "KZ9P117", "KZ9P118"};
    uint16_t type = 330;
    for (const char* s : kSeries)
        if (std::strncmp(g.name, s, 7) == 0) type = g.version < 330 ? 100 : 330;
    c.chipType = type;
    return type;
}

void chip_settype(uint16_t type) {
    mon_chip().chipType = type;
}

} // namespace ocdr
