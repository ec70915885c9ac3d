/*
 * Answers the adapter's local commands out of byte-level models of its memory, registers and radio
 * unit. localLength() measures a 00 CC command and local() executes it, while owns(),
 * requestLength() and handle() do the same for requests outside that frame. Both paths share
 * state: the radio route picks which update mode and control memory the unframed requests reach,
 * and a loader started by local command 04 is finished later in handle(). Memory commands go
 * through readByte() and writeByte(), so a host prepares the loader with ordinary writes and then
 * triggers it.
 */
#include "taps2local.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

// Text without leading hex digits gives 0, so a malformed address in a board command means address
// 0 rather than an error.
uint32_t num(const std::string& t) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
std::string hexOf(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

// The loader's fixed places in the controller.
constexpr uint32_t kRegs = 0xFFFFF100, kGo = 0xFFFFF162;
// kLoaderRam lies 0x3F0 above kRamBase; loaderReady() relies on that distance when it turns the
// loader's first jump into an address.
constexpr uint32_t kLoaderRam = 0x3FFBAF0, kLoaderSize = 0x1400, kRamBase = 0x3FFB700;
// device-side choice: the factory firmware's vectors: the word at 0 leads
// to 0x10BC (0624, base 0x0040), the word at 0x310 to 0x2318 (5724 with the
// slot half-word 0x8100), so the slot is 0xFFFF8140.
constexpr uint32_t kSlot = 0xFFFF8140;

} // namespace

Taps2Local::Taps2Local(const uint8_t* nick, size_t nickSize) : nick_(nick), nickSize_(nickSize) {
    const uint8_t vectors[][3] = {
        {0x00, 0x80, 0x07}, {0x02, 0x00, 0x10}, // 0: 0780 1000
        {0x10, 0x80, 0x07}, {0x12, 0x00, 0x20}, // 0x310: 0780 2000
    };
    // The first column is one byte wide and cannot hold 0x310, so values from 0x10 up get 0x300
    // added: 0x12 becomes 0x312.
    for (const auto& v : vectors) {
        const uint32_t at = v[0] < 0x10 ? v[0] : 0x300 + v[0];
        mem_.set(at, v[1]);
        mem_.set(at + 1, v[2]);
    }
    const uint8_t first[] = {0x24, 0x06, 0x40, 0x00}, second[] = {0x24, 0x57, 0x00, 0x81};
    for (uint32_t i = 0; i < 4; ++i) {
        mem_.set(0x10BC + i, first[i]);
        mem_.set(0x2318 + i, second[i]);
    }
    // None of these values is FF, so loaderReady() refuses until the host has overwritten all
    // eight.
    const uint8_t regs[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (uint32_t i = 0; i < 8; ++i)
        writeByte(kRegs + i, regs[i]);
    // device-side choice: the radio unit's firmware 1.23, its version word at 0x7F80.
    radioMem_.set(0x7F80, 0x23);
    radioMem_.set(0x7F81, 0x01);
}

// The order of the tests matters: the nick window at 0xDE00 hides whatever the control memory
// holds there, and registers are served by the self-test model, where a read can complete a
// conversion. Addresses that nothing claims read 0 until written.
uint8_t Taps2Local::readByte(uint32_t a) const {
    if (a >= 0xDE00 && a < 0xDE00 + nickSize_) return nick_[a - 0xDE00];
    if (a < ControlMemory::kSize) return mem_.get(a);
    if (TapsSelfTest::owns(a)) return st_.read(a);
    auto it = ram_.find(a);
    return it == ram_.end() ? 0 : it->second;
}

void Taps2Local::writeByte(uint32_t a, uint8_t v) {
    // device-side choice: the flash takes no plain writes.
    if (a < ControlMemory::kSize) return;
    // Counts bytes written, not distinct addresses; command 04 sets it back to 0, so each loader
    // start needs a full set of writes.
    if (a >= kLoaderRam && a < kLoaderRam + kLoaderSize) ++loaderBytes_;
    if (TapsSelfTest::owns(a)) return st_.write(a, v);
    ram_[a] = v;
}

uint32_t Taps2Local::word(uint32_t a) const {
    return uint32_t(readByte(a)) | uint32_t(readByte(a + 1)) << 8 | uint32_t(readByte(a + 2)) << 16 |
           uint32_t(readByte(a + 3)) << 24;
}

// The loader may start only with the go byte at 0x80, enough bytes written, all eight registers at
// FF, and a slot word that agrees with the jump at the loader's start.
bool Taps2Local::loaderReady() const {
    if (loaderFail_ || readByte(kGo) != 0x80 || loaderBytes_ < kLoaderSize) return false;
    for (uint32_t i = 0; i < 8; ++i)
        if (readByte(kRegs + i) != 0xFF) return false;
    const uint32_t w = word(kLoaderRam);
    if ((w & 0xFFC0) != 0x0780) return false;
    // The jump's displacement has its upper six bits in the low half-word and the rest in the high
    // one. Bytes 80 07 00 10 read as 0x10000780, giving 0x1000 + 0x3F0 = 0x13F0, so the slot must
    // hold 0x13F0 + 0x3FFB700 = 0x3FFCAF0.
    const uint32_t entry = (((w & 0x3F) << 16) | (w >> 16)) + 0x3F0;
    return word(kSlot) == entry + kRamBase;
}

// A version request counts as ours from its first matching byte, because versionLength() gives 0
// for a prefix. Once the routed update mode is active, version requests are no longer tried.
bool Taps2Local::owns(const uint8_t* p, size_t n) const {
    if (n >= 1 && p[0] == 0x0D) return true;
    if (!target().active() && st_.versionLength(p, n) >= 0) return true;
    return target().owns(p, n);
}

size_t Taps2Local::requestLength(const uint8_t* p, size_t n) const {
    if (n >= 1 && p[0] == 0x0D && !target().active()) return n >= 8 ? 8 : 0;
    if (!target().active() && st_.versionLength(p, n) >= 0) return size_t(st_.versionLength(p, n));
    return target().requestLength(p, n);
}

void Taps2Local::handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out) {
    if (q[0] == 0x0D && n == 8 && !target().active()) {
        // The count is little-endian at bytes 2-3 and the address at 4-7: 00 01 asks for 256
        // bytes. The reply is bare data with no header.
        const uint32_t count = uint32_t(q[2] | q[3] << 8), a = le32(q + 4);
        const ControlMemory& m = radioRoute_ ? radioMem_ : mem_;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(m.get(a + i));
        return;
    }
    if (!target().active() && st_.versionLength(q, n) > 0) return st_.version(q, n, out);
    if (q[0] == 0x07 && n == 6 && !target().active()) log_ += " enter";
    if (q[0] == 0x5A && n == 10 && target().active())
        log_ += " range:" + hexOf(uint32_t(q[1]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 8 | q[4]);
    // Taken before the request is handled, because the end of the area shows only as a change from
    // active to inactive across this one call.
    const bool was = target().active();
    target().handle(q, n, out);
    if (loaderRun_ && was && !target().active()) {
        // The area is done: the loader's pending reply of 04.
        loaderRun_ = false;
        out.insert(out.end(), {0x00, 0xCC, 0x00, 0x04});
    }
}

// The fixed lengths include the four header bytes. A write adds width times count to its 10-byte
// head, so width 4 and count 8 make 42, and that can't be known before byte 5 has arrived.
long Taps2Local::localLength(const uint8_t* p, size_t n) const {
    if (n < 4) return 0;
    switch (p[3]) {
    case 0x01:
        return 5;
    case 0x05:
        return 4;
    case 0x02:
        return 10;
    case 0x03:
        return n < 6 ? 0 : long(10 + size_t(p[4]) * p[5]);
    case 0x04:
    case 0x08:
        return 5;
    case 0x06:
        return 4;
    case 0x09:
        return n < 5 ? 0 : p[4] == 0x01 ? 5 : TapsSelfTest::radioLength(p, n);
    default:
        return -1;
    }
}

bool Taps2Local::local(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
    const long len = localLength(r, n);
    if (len < 0 || size_t(len) > n) return false;
    // Replies start as an echo of the four header bytes; the cases append to it, except the
    // loader's, which replace it.
    out.assign(r, r + 4);
    switch (r[3]) {
    case 0x01:
        st_.select(r[4]);
        out.push_back(r[4]);
        return true;
    case 0x05:
        st_.clock(out);
        return true;
    case 0x02: {
        const size_t count = size_t(r[4]) * r[5];
        const uint32_t a = le32(r + 6);
        for (size_t i = 0; i < count; ++i)
            out.push_back(readByte(a + uint32_t(i)));
        return true;
    }
    case 0x03: {
        const size_t count = size_t(r[4]) * r[5];
        const uint32_t a = le32(r + 6);
        for (size_t i = 0; i < count; ++i)
            writeByte(a + uint32_t(i), r[10 + i]);
        return true;
    }
    case 0x04:
        if (r[4] == 0 && readByte(kGo) == 0x80) {
            // The loader runs instead of the old firmware's normal state.
            const bool ready = loaderReady();
            // loaderReady() has to run before these two resets, since it tests both the go byte
            // and the byte count. They happen on failure too, so a retry must load everything
            // again.
            writeByte(kGo, 0);
            loaderBytes_ = 0;
            st_.selfTest(false);
            if (!ready) {
                out = {0x01, 0x00};
                return true;
            }
            log_ += " loader";
            update_.enter();
            loaderRun_ = true;
            // Only this short reply goes out now; handle() appends the reply to command 04 when
            // the update mode becomes inactive.
            out = {0x00, 0x00};
            return true;
        }
        st_.selfTest(r[4] == 1);
        return true;
    case 0x06:
        // The text fills a fixed 48-byte field: shorter text is padded with zeros, longer text is
        // cut.
        for (size_t i = 0; i < 48; ++i)
            out.push_back(i < version_.size() ? uint8_t(version_[i]) : 0);
        return true;
    case 0x08:
        if (!radio_) {
            out.push_back(0xFF); // device-side choice: no unit answers FF
            return true;
        }
        // From here on target() and the 0D reads use the radio unit's side; any value other than 1
        // switches back to the adapter's.
        radioRoute_ = r[4] == 1;
        out.push_back(r[4]);
        return true;
    case 0x09: {
        if (r[4] != 0x01) {
            st_.radio(r, out);
            return true;
        }
        // 59 bytes: the unit's ID at 9-10, its version text from 11
        // (device-side choice: without the unit, FF after the header).
        if (!radio_) {
            out.resize(59, 0xFF);
            return true;
        }
        out.resize(59, 0);
        out[4] = 0x01;
        out[9] = 0x12;
        out[10] = 0x34;
        const char v[] = "V1.23";
        std::copy(v, v + 5, out.begin() + 11);
        return true;
    }
    default:
        return false;
    }
}

const Verb<Taps2Local::VerbFn> Taps2Local::kVerbs[] = {
    {"fwversion", "TEXT", 1, 1, &Taps2Local::verbFwversion},
    {"radio", "on|off", 1, 1, &Taps2Local::verbRadio},
    {"loader", "fail|clear", 1, 1, &Taps2Local::verbLoader},
    {"selftest", "", 0, 0, &Taps2Local::verbSelftest},
    {"areas", "", 0, 0, &Taps2Local::verbAreas},
    {"fw", "ADDR N", 2, 2, &Taps2Local::verbRead},
    {"radiofw", "ADDR N", 2, 2, &Taps2Local::verbRead},
    {"memread", "ADDR N", 2, 2, &Taps2Local::verbRead},
    {"radiopoke", "ADDR HEX", 2, 2, &Taps2Local::verbRadiopoke},
};

// The self-test model's commands, kVerbs, then the update mode's.
std::string Taps2Local::control(const std::vector<std::string>& a) {
    // The self-test model is asked first and returns an empty string for radio on|off, which lets
    // verbRadio() here handle it and inform both sides.
    const std::string own = st_.control(a);
    if (!own.empty()) return own;
    const std::string mine = runVerbs(kVerbs, a, [&](VerbFn fn) { return (this->*fn)(a); });
    return mine.empty() ? update_.control(a) : mine;
}

std::string Taps2Local::verbFwversion(const std::vector<std::string>& a) {
    version_ = a[1];
    return "ok";
}

std::string Taps2Local::verbRadio(const std::vector<std::string>& a) {
    if (a[1] != "on" && a[1] != "off") return "";
    radio_ = a[1] == "on";
    st_.unit(radio_);
    return "ok";
}

std::string Taps2Local::verbLoader(const std::vector<std::string>& a) {
    if (a[1] != "fail" && a[1] != "clear") return "";
    loaderFail_ = a[1] == "fail";
    return "ok";
}

std::string Taps2Local::verbSelftest(const std::vector<std::string>&) {
    return st_.selfTest() ? "ok 1" : "ok 0";
}

std::string Taps2Local::verbAreas(const std::vector<std::string>&) {
    // Reading the log empties it, so each call reports just the events since the last one.
    std::string s = "ok" + log_;
    log_.clear();
    return s;
}

// fw (the control memory), radiofw (the radio unit's) and memread (the
// controller's address space).
std::string Taps2Local::verbRead(const std::vector<std::string>& a) {
    const std::string& c = a[0];
    std::vector<uint8_t> bytes;
    // A request is capped at 0x1000 bytes; a larger N is shortened without an error.
    for (uint32_t i = 0; i < num(a[2]) && i < 0x1000; ++i) {
        const uint32_t at = num(a[1]) + i;
        bytes.push_back(c == "fw"        ? mem_.get(at)
                        : c == "radiofw" ? radioMem_.get(at)
                                         : readByte(at));
    }
    return hexReply(bytes.data(), bytes.size());
}

std::string Taps2Local::verbRadiopoke(const std::vector<std::string>& a) {
    // The radio unit's update mode works on radioMem_, so its own fwpoke command changes what
    // radiofw shows.
    return radioUpdate_.control({"fwpoke", a[1], a[2]});
}

} // namespace hwsim
