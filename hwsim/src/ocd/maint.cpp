// The XWA/XWD maintenance stream (see maint.h).
#include "maint.h"

#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

uint32_t be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

void putBe(std::vector<uint8_t>& d, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        d[at + size_t(i)] = uint8_t(v >> (8 * (n - 1 - i)));
}

uint32_t num(const std::string& t) {
    return uint32_t(std::strtoul(t.c_str(), nullptr, 16));
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

size_t unitSize(uint8_t unit) {
    return unit == 2 ? 4 : unit == 1 ? 2 : 1;
}

// The reply sizes of the codes (without a load's two-step forms).
size_t replySize(uint16_t code, uint32_t boot) {
    switch (code) {
    case 0x2800:
        return boot >= 0x500000 ? 81 : 60;
    case 0x2808:
        return 8;
    case 0x280D:
        return 10;
    default:
        return 6;
    }
}

} // namespace

bool XwMaint::owns(const uint8_t* p, size_t n) const {
    return load_ == Load::Body || (n >= 1 && p[0] == 0x28);
}

size_t XwMaint::length(const uint8_t* p, size_t n) const {
    if (load_ == Load::Body) return n < 8 ? 0 : 8 + size_t(be(p + 4, 4));
    if (n < 2) return 0;
    const uint16_t code = uint16_t(p[0] << 8 | p[1]);
    switch (code) {
    case 0x2801:
    case 0x28F4:
        if (load_ == Load::Bare && code == loadCode_) return 2;
        if (load_ == Load::Loading && code == loadCode_) {
            if (n < 4) return 0;
            if (be(p + 2, 2) <= 1) return 4;
        }
        return 6; // a start, with the adapter tag
    case 0x2802:
        if (fpgaStarted_) return n < 6 ? 0 : 6 + size_t(be(p + 2, 4));
        return 6;
    case 0x2806:
        return 6;
    case 0x280C:
        return 4;
    case 0x281D:
        return 3;
    case 0x28D0:
        return n < 8 ? 0 : 8 + 8 * size_t(be(p + 4, 4));
    case 0x28D1: {
        if (n < 8) return 0;
        const size_t unit = unitSize(p[3]);
        size_t at = 8;
        for (uint32_t b = be(p + 4, 4); b; --b) {
            if (n < at + 8) return 0;
            at += 8 + unit * be(p + at, 4);
        }
        return at;
    }
    default:
        return 2; // 0x2800, 0x2808, 0x280D; device-side choice: unknown codes too
    }
}

// Echo, status (a switched one once), DATA, the trailer, padded with zeros
// to SIZE. device-side choice: a failing reply keeps its command's size;
// it carries the status, its detail or trailer, and zeros.
void XwMaint::reply(uint16_t code, std::vector<uint8_t>& out, const std::vector<uint8_t>& data,
                    size_t size) {
    out.assign(4, 0);
    putBe(out, 0, code, 2);
    auto st = status_.find(code);
    if (st != status_.end()) {
        const std::vector<uint16_t> s = st->second;
        status_.erase(st);
        out.resize(size, 0);
        putBe(out, 2, s[0], 2);
        if (s.size() > 1) putBe(out, 4, s[1], 2);
        return;
    }
    out.insert(out.end(), data.begin(), data.end());
    uint16_t t = 0;
    auto tr = trailer_.find(code);
    if (tr != trailer_.end()) {
        t = tr->second;
        trailer_.erase(tr);
    }
    out.push_back(uint8_t(t >> 8));
    out.push_back(uint8_t(t));
    if (out.size() < size) out.resize(size, 0);
}

// device-side choice: the fields that the driver does not use are zero.
void XwMaint::info(std::vector<uint8_t>& d) const {
    const bool longForm = boot_ >= 0x500000;
    d.assign(longForm ? 75 : 54, 0);
    d[0] = type_;
    putBe(d, 9, power_, 2);
    if (longForm) d[11] = busy_;
    const size_t o = longForm ? 12 : 11;
    putBe(d, o, boot_, 4);
    putBe(d, o + 4, firm_, 4);
    putBe(d, o + 8, firmId_, 2);
    const size_t f = longForm ? 68 : 47;
    d[f] = fitted_ ? 1 : 0;
    putBe(d, f + 1, uint32_t(fpgaId_) << 8, 2);
    putBe(d, f + 5, fpgaVer_, 2);
}

// Adapter memory: the boot version at 0xFFF0, the type bit (bit 3 of
// 0xFFFF53 for type 2), else what was written (0 elsewhere).
uint8_t XwMaint::memByte(uint32_t a) const {
    if (a >= 0xFFF0 && a < 0xFFF4) return uint8_t(boot_ >> (8 * (3 - (a - 0xFFF0))));
    if (a == 0xFFFF53) return type_ == 2 ? 0x08 : 0x00;
    auto it = mem_.find(a);
    return it == mem_.end() ? 0 : it->second;
}

// The first form's check: the seed's first byte, the sum S and count N of
// the image's bytes from 0x10000 to the checksum byte's area, and that byte
// C must give S + N + 1 + C = 0 (mod 256). device-side choice: the area is
// 0x2FFFC-0x2FFFF from boot version 0x500000 on, else 0x3FFFC-0x3FFFF; the
// second form is not checked.
bool XwMaint::checksumGood() const {
    const uint32_t area = boot_ >= 0x500000 ? 0x2FFFC : 0x3FFFC;
    auto c = image_.find(area + 3);
    if (c == image_.end()) return false;
    uint32_t s = seed_[0], count = 0;
    for (auto it = image_.lower_bound(0x10000); it != image_.end() && it->first < area + 3; ++it) {
        s += it->second;
        ++count;
    }
    return uint8_t(s + count + 1 + c->second) == 0;
}

// device-side choice: a good image gives its firmware version (u32 at
// 0x10010) and identification (u16 at 0x10014); an image of the second
// form that holds 0xFFF0-0xFFF3 gives the new boot version.
void XwMaint::loadEnd(std::vector<uint8_t>& out) {
    const bool first = loadCode_ == 0x2801;
    const bool good = !first || checksumGood();
    auto word = [&](uint32_t a, int n, uint32_t* v) {
        uint32_t w = 0;
        for (int i = 0; i < n; ++i) {
            auto it = image_.find(a + uint32_t(i));
            if (it == image_.end()) return false;
            w = w << 8 | it->second;
        }
        *v = w;
        return true;
    };
    if (good) {
        uint32_t v = 0;
        if (word(0x10010, 4, &v)) firm_ = v;
        if (word(0x10014, 2, &v)) firmId_ = uint16_t(v);
        if (!first && word(0xFFF0, 4, &v)) boot_ = v;
    }
    lastLoad_ =
        hex(loadCode_) + " " + hex(blocks_) + " " + hex(loaded_) + (good ? " good" : " bad");
    load_ = Load::Idle;
    if (!good) status_[loadCode_] = {1};
    reply(loadCode_, out, {}, 6);
}

void XwMaint::handle(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
    if (load_ == Load::Body) {
        const uint32_t addr = be(r, 4), len = be(r + 4, 4);
        log_.push_back("b");
        // device-side choice: a block above 512 bytes is refused (status 1)
        if (len > 512) {
            status_[loadCode_] = {1};
        } else {
            for (uint32_t i = 0; i < len && 8 + i < n; ++i)
                image_[addr + i] = r[8 + i];
            loaded_ += len;
            ++blocks_;
        }
        load_ = Load::Loading;
        return reply(loadCode_, out, {}, 6);
    }
    const uint16_t code = uint16_t(r[0] << 8 | r[1]);
    log_.push_back(hex(code));
    std::vector<uint8_t> data;
    switch (code) {
    case 0x2800:
        info(data);
        return reply(code, out, data, replySize(code, boot_));
    case 0x2801:
    case 0x28F4:
        if (n == 2) {
            load_ = Load::Loading;
        } else if (n == 4 && load_ == Load::Loading) {
            if (be(r + 2, 2) == 1) return loadEnd(out);
            // The block's announcement: the header and one more word.
            load_ = Load::Body;
            out = {r[0], r[1], 0, 0, 0, 0};
            if (status_.count(code)) reply(code, out, {}, 6);
            return;
        } else {
            // device-side choice: the tag is not checked; a start drops
            // whatever an earlier load left.
            load_ = Load::Bare;
            loadCode_ = code;
            image_.clear();
            loaded_ = blocks_ = 0;
        }
        return reply(code, out, {}, 6);
    case 0x2802:
        if (!fpgaStarted_) {
            fpgaStarted_ = true;
            fpgaNumber_ = uint16_t(be(r + 4, 2));
        } else {
            fpgaStarted_ = false;
            fpgaBytes_ = be(r + 2, 4);
            // device-side choice: the configuration's first two bytes are
            // the FPGA's identification and version.
            if (fpgaBytes_ >= 2 && n >= 8) {
                fitted_ = true;
                fpgaId_ = r[6];
                fpgaVer_ = r[7];
            }
        }
        return reply(code, out, {}, 6);
    case 0x2806:
        param_ = be(r + 2, 4);
        return reply(code, out, {}, 6);
    case 0x2808:
        data = {uint8_t(param_ >> 8), uint8_t(param_)};
        return reply(code, out, data, 8);
    case 0x280C:
        supply_[0] = r[2];
        supply_[1] = r[3];
        return reply(code, out, {}, 6);
    case 0x280D:
        data.assign(seed_, seed_ + 4);
        return reply(code, out, data, 10);
    case 0x281D:
        debug_ = r[2];
        return reply(code, out, {}, 6);
    case 0x28D0: {
        data = {0, 0};
        const size_t unit = unitSize(r[3]);
        for (uint32_t b = 0, nb = be(r + 4, 4); b < nb; ++b) {
            const uint32_t count = be(r + 8 + 8 * b, 4), addr = be(r + 12 + 8 * b, 4);
            for (uint32_t i = 0; i < count * unit; ++i)
                data.push_back(memByte(addr + i));
        }
        return reply(code, out, data, data.size() + 6);
    }
    case 0x28D1: {
        const size_t unit = unitSize(r[3]);
        size_t at = 8;
        for (uint32_t b = be(r + 4, 4); b; --b) {
            const uint32_t count = be(r + at, 4), addr = be(r + at + 4, 4);
            for (uint32_t i = 0; i < count * unit; ++i)
                mem_[addr + i] = r[at + 8 + i];
            at += 8 + unit * count;
        }
        out = {r[0], r[1], 0, 0, 0, 0};
        if (status_.count(code)) reply(code, out, {}, 6);
        return;
    }
    default:
        out.clear(); // device-side choice: unknown codes answer nothing
        return;
    }
}

const Verb<XwMaint::VerbFn> XwMaint::kVerbs[] = {
    {"xw boot", "B", 1, 1, &XwMaint::verbBoot},
    {"xw type", "T", 1, 1, &XwMaint::verbType},
    {"xw firm", "VERSION ID", 2, 2, &XwMaint::verbFirm},
    {"xw fpga", "FITTED ID VERSION", 3, 3, &XwMaint::verbFpga},
    {"xw power", "READING", 1, 1, &XwMaint::verbPower},
    {"xw busy", "0|1", 1, 1, &XwMaint::verbBusy},
    {"xw status", "CODE STATUS [DETAIL]", 2, 3, &XwMaint::verbStatus},
    {"xw trailer", "CODE VALUE", 2, 2, &XwMaint::verbTrailer},
    {"xw log", "[clear]", 0, kAnyWords, &XwMaint::verbLog},
    {"xw supply", "", 0, kAnyWords, &XwMaint::verbSupply},
    {"xw state", "", 0, kAnyWords, &XwMaint::verbState},
    {"xw param", "", 0, kAnyWords, &XwMaint::verbParam},
    {"xw load", "", 0, kAnyWords, &XwMaint::verbLoad},
    {"xw fpgaload", "", 0, kAnyWords, &XwMaint::verbFpgaload},
    {"xw mem", "ADDR N", 2, 2, &XwMaint::verbMem},
};

// Numbers in hex.
std::string XwMaint::control(const std::vector<std::string>& a) {
    if (a.size() < 2 || a[0] != "xw") return "";
    const Verb<VerbFn>* v = findVerb(kVerbs, a);
    return v ? (this->*v->run)(a) : "err unknown xw command";
}

std::string XwMaint::verbBoot(const std::vector<std::string>& a) {
    boot_ = num(a[2]);
    return "ok";
}

std::string XwMaint::verbType(const std::vector<std::string>& a) {
    type_ = uint8_t(num(a[2]));
    return "ok";
}

std::string XwMaint::verbFirm(const std::vector<std::string>& a) {
    firm_ = num(a[2]);
    firmId_ = uint16_t(num(a[3]));
    return "ok";
}

std::string XwMaint::verbFpga(const std::vector<std::string>& a) {
    fitted_ = num(a[2]) != 0;
    fpgaId_ = uint8_t(num(a[3]));
    fpgaVer_ = uint8_t(num(a[4]));
    return "ok";
}

std::string XwMaint::verbPower(const std::vector<std::string>& a) {
    power_ = uint16_t(num(a[2]));
    return "ok";
}

std::string XwMaint::verbBusy(const std::vector<std::string>& a) {
    busy_ = uint8_t(num(a[2]));
    return "ok";
}

std::string XwMaint::verbStatus(const std::vector<std::string>& a) {
    std::vector<uint16_t> st{uint16_t(num(a[3]))};
    if (a.size() == 5) st.push_back(uint16_t(num(a[4])));
    status_[uint16_t(num(a[2]))] = st;
    return "ok";
}

std::string XwMaint::verbTrailer(const std::vector<std::string>& a) {
    trailer_[uint16_t(num(a[2]))] = uint16_t(num(a[3]));
    return "ok";
}

std::string XwMaint::verbLog(const std::vector<std::string>& a) {
    std::string all;
    for (const std::string& s : log_)
        all += (all.empty() ? "" : " ") + s;
    if (a.size() == 3 && a[2] == "clear") log_.clear();
    return "ok " + all;
}

std::string XwMaint::verbSupply(const std::vector<std::string>&) {
    return "ok " + hex(supply_[0]) + " " + hex(supply_[1]);
}

std::string XwMaint::verbState(const std::vector<std::string>&) {
    return "ok " + hex(debug_);
}

std::string XwMaint::verbParam(const std::vector<std::string>&) {
    return "ok " + hex(param_);
}

std::string XwMaint::verbLoad(const std::vector<std::string>&) {
    return "ok " + lastLoad_;
}

std::string XwMaint::verbFpgaload(const std::vector<std::string>&) {
    return "ok " + hex(fpgaNumber_) + " " + hex(fpgaBytes_);
}

std::string XwMaint::verbMem(const std::vector<std::string>& a) {
    std::string h = "ok ";
    char b[3];
    for (uint32_t i = 0; i < num(a[3]) && i < 0x1000; ++i) {
        std::snprintf(b, sizeof b, "%02x", memByte(num(a[2]) + i));
        h += b;
    }
    return h;
}

} // namespace hwsim
