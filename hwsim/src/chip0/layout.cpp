// The chip's layout from its device file, read by hwsim's own small reader:
// the header, the directory, and the MI, FL, BS and OD sections.
#include "layout.h"

#include "chip0.h"
#include "link/verbs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace hwsim {

namespace {

// Turns a device file into a ChipLayout, installs it in a chip and resolves the chip's addresses
// by it. chip0_load() parses and checks the file, and chip0_apply() stores the result, fills
// memory and resets the registers. From then on an address leads to one of three stores: the
// chip's 64 KB array, the bank memory seen through the window at 0x8000 to 0xBFFF, or the extended
// RAM above 0xFFFF. Writes and flash programming find their byte through cell(), while
// chip0_read() makes its own, wider choice. chip0_read() and chip0_write() need a layout to be
// present.
constexpr uint32_t kBankFirst = 0x8000, kBankLast = 0xBFFF, kBankSize = 0x4000;
constexpr uint32_t kBankReg = 0xFFF3, kIms = 0xFFF0, kIxs = 0xFFF4;
// device-side choice: files above 1 MB and memory above 64 KB past 1 MB
// are refused; no chip of the family comes near.
constexpr size_t kMaxFile = 1 << 20;

class Reader {
  public:
    explicit Reader(std::vector<uint8_t> b) : b_(std::move(b)) {}
    bool has(uint64_t off, uint64_t len) const {
        // Compares with the remaining length instead of adding OFF and LEN, so a huge length
        // cannot wrap around.
        return off <= b_.size() && len <= b_.size() - off;
    }
    // No bounds check here or in at(); callers establish the range with has() or section() first.
    uint16_t u16(uint64_t off) const { return uint16_t(b_[off] | b_[off + 1] << 8); }
    uint32_t u32(uint64_t off) const { return u16(off) | uint32_t(u16(off + 2)) << 16; }
    const uint8_t* at(uint64_t off) const { return b_.data() + off; }
    // The last directory entry of TAG: its count and offset, with its
    // records inside the file; false when absent or out of the file.
    bool section(const char* tag, size_t size, uint32_t* count, uint32_t* off, bool* bad) const {
        // Entries are 12 bytes from offset 80: a two-letter tag, the record count at +2 and the
        // offset at +4. Entry 2 starts at 104. chip0_load() has checked that the whole directory
        // is in the file.
        const uint16_t n = u16(76);
        bool found = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t e = 80 + 12 * uint64_t(i);
            // Entries with a count of 0 are passed over, so a section that is found has at least
            // one record.
            if (b_[e] != tag[0] || b_[e + 1] != tag[1] || !u16(e + 2)) continue;
            *count = u16(e + 2);
            *off = u32(e + 4);
            found = true;
        }
        // BAD is never cleared, so after one section out of range later calls return false as
        // well, and chip0_load() can test it once at the end.
        if (found && !has(*off, uint64_t(*count) * size)) *bad = true;
        return found && !*bad;
    }

  private:
    std::vector<uint8_t> b_;
};

bool inAny(const std::vector<ChipLayout::Range>& rs, uint32_t a) {
    return std::any_of(rs.begin(), rs.end(), [a](const ChipLayout::Range& r) { return r.has(a); });
}

bool inBank(const ChipLayout& l, uint32_t a) {
    // Without banks the window is ordinary memory, and the caller's other checks apply.
    return l.banks && a >= kBankFirst && a <= kBankLast;
}

// The byte that a write to A may change, or null when the write has to be dropped. PROGRAM also
// admits flash, which plain writes cannot touch.
uint8_t* cell(Chip0& chip, uint32_t a, bool program) {
    ChipLayout& l = *chip.layout;
    if (a > 0xFFFF) {
        if (!inAny(l.ram, a) || a - l.extBase >= l.extMem.size()) return nullptr;
        return &l.extMem[a - l.extBase];
    }
    if (inBank(l, a)) {
        const uint32_t bank = chip.mem[kBankReg];
        // A bank number beyond the chip's banks has no memory behind it. A plain write needs a RAM
        // range over the window.
        if (bank >= l.banks || (!program && !inAny(l.ram, a))) return nullptr;
        // Bank 3 and address 0x8010 give offset 3 * 0x4000 + 0x10 = 0xC010.
        return &l.bankMem[bank * kBankSize + (a - kBankFirst)];
    }
    if (inAny(l.ram, a) || (program && inAny(l.flash, a))) return &chip.mem[a];
    return nullptr;
}

} // namespace

// On failure ERR holds the reason and OUT is untouched, because the result is built in a local
// layout and moved out last.
bool chip0_load(const std::string& path, ChipLayout& out, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return err = "cannot open " + path, false;
    std::vector<uint8_t> bytes;
    bytes.reserve(4096);
    char c;
    // Reads at most one byte past the limit, enough to tell that a file is too large without
    // loading all of it.
    while (bytes.size() <= kMaxFile && f.get(c))
        bytes.push_back(uint8_t(c));
    if (bytes.size() > kMaxFile) return err = "file too large", false;
    Reader r(std::move(bytes));
    // The size is tested first, as the signature byte and the directory count at 76 are read
    // without a check.
    if (!r.has(0, 80) || *r.at(0) != 0x1A) return err = "not a device file", false;
    if (!r.has(80, uint64_t(r.u16(76)) * 12)) return err = "short directory", false;
    ChipLayout l;
    // The name field may fill its 15 bytes without a terminator, hence strnlen.
    l.name.assign(reinterpret_cast<const char*>(r.at(52)),
                  strnlen(reinterpret_cast<const char*>(r.at(52)), 15));
    bool bad = false;
    uint32_t n = 0, off = 0;
    std::vector<ChipLayout::Range> rom;
    if (r.section("MI", 16, &n, &off, &bad)) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t e = off + 16 * uint64_t(i);
            const ChipLayout::Range a{r.u32(e), r.u32(e + 4)};
            // The top bit is masked off, so 0x8001 counts as kind 1.
            const uint16_t kind = r.u16(e + 8) & 0x7FFF;
            // Leaves out unused records (0 to 0) and reversed ranges.
            if ((!a.first && !a.last) || a.last < a.first) continue;
            if (kind == 0) rom.push_back(a);
            // These kinds become writable RAM; ROM is kept aside until the flash blocks are known,
            // and other kinds are ignored.
            if (kind == 1 || kind == 2 || kind == 3 || kind == 13) l.ram.push_back(a);
        }
    }
    if (r.section("FL", 8, &n, &off, &bad)) {
        uint32_t first = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t e = off + 8 * uint64_t(i);
            if (r.u16(e) != 2) continue;
            // A record gives only the block's last address; the first follows from the block
            // before. Last addresses 0x3FFF and 0x7FFF make blocks 0 to 0x3FFF and 0x4000 to
            // 0x7FFF.
            const uint32_t last = r.u32(e + 4);
            if (last < first) return err = "flash blocks out of order", false;
            l.flash.push_back({first, last});
            first = last + 1;
        }
    }
    const size_t blocks = l.flash.size();
    // ROM joins the flash list so that it can be read but not changed by plain writes. It goes
    // after the flash blocks, whose index serves as block number in the flash service, and after
    // the count taken for the name.
    l.flash.insert(l.flash.end(), rom.begin(), rom.end());
    if (r.section("BS", 16, &n, &off, &bad)) {
        const uint8_t last = *r.at(off + 8);
        if (last > 13) return err = "too many banks", false;
        // The file stores the last bank number: 3 means 4 banks, 0 means no banking.
        l.banks = last ? last + 1u : 0;
    }
    if (r.section("OD", 8, &n, &off, &bad)) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t e = off + 8 * uint64_t(i);
            if (r.u16(e) != 14 || r.u16(e + 2) != 0) continue;
            const uint32_t hi = r.u32(e + 4) >> 16;
            // If several records qualify, the last one decides.
            l.secondFamily = r.u32(e + 4) == 0 || hi == 0x0101 || hi == 0x0201;
        }
    }
    if (bad) return err = "a section lies past the end of the file", false;
    // Added whatever the file says: these areas hold the monitor's detector bytes, SP, PSW and the
    // bank register, which plain writes must reach.
    l.ram.push_back({0xF800, 0xFAFF});
    l.ram.push_back({0xFF00, 0xFFFF});
    uint32_t top = 0;
    for (const ChipLayout::Range& a : l.ram)
        if (a.last > 0xFFFF) top = std::max(top, a.last);
    if (top && top - l.extBase >= kMaxFile) return err = "extended memory too large", false;
    // Spans extBase up to the highest RAM address inclusive, hence the + 1; it is empty when no
    // RAM lies above 0xFFFF.
    l.extMem.assign(top ? top - l.extBase + 1 : 0, 0);
    l.bankMem.assign(size_t(l.banks) * kBankSize, 0xFF);
    l.name += " flash " + std::to_string(blocks) + " banks " + std::to_string(l.banks);
    out = std::move(l);
    return true;
}

void chip0_apply(Chip0& chip, ChipLayout layout) {
    chip.layout = std::make_shared<ChipLayout>(std::move(layout));
    for (uint32_t a = 0; a < 0x10000; ++a)
        chip.mem[a] = inAny(chip.layout->ram, a) ? 0 : 0xFF;
    // Must follow the fill, which has just overwritten the registers that the reset sets.
    chip0_reset(chip);
}

// Sets only these registers; RAM and flash contents survive a reset. A chip without a layout is
// left as it is.
void chip0_reset(Chip0& chip) {
    if (!chip.layout) return;
    chip.mem[kIms] = 0xCF;
    chip.mem[kIxs] = 0x0C;
    chip.mem[kBankReg] = 0;
}

void chip0_program(Chip0& chip, uint32_t addr, uint8_t v) {
    // A chip without a layout takes programming as a plain write. With one, an address that has no
    // cell is silently dropped.
    if (!chip.layout) return chip.write(addr, v);
    if (uint8_t* p = cell(chip, addr, true)) *p = v;
}

std::string chip0_describe(const Chip0& chip) {
    return chip.layout ? chip.layout->name : "flat";
}

namespace {

std::string verbLayout(Chip0& chip, const std::vector<std::string>&) {
    return "ok " + chip0_describe(chip);
}

std::string verbProgram(Chip0& chip, const std::vector<std::string>& a) {
    const uint32_t at = uint32_t(std::strtoul(a[1].c_str(), nullptr, 16));
    // Takes two digits per byte: "12AB" at 8000 programs 0x12 at 0x8000 and 0xAB at 0x8001. A
    // single digit left at the end is ignored.
    for (size_t i = 0; i + 1 < a[2].size(); i += 2)
        chip0_program(chip, at + uint32_t(i / 2),
                      uint8_t(std::strtoul(a[2].substr(i, 2).c_str(), nullptr, 16)));
    return "ok";
}

using ChipVerbFn = std::string (*)(Chip0&, const std::vector<std::string>&);
const Verb<ChipVerbFn> kChipVerbs[] = {
    {"layout", "", 0, 0, verbLayout},
    {"program", "ADDR HEX", 2, 2, verbProgram},
};

} // namespace

bool chip0_control(Chip0& chip, const std::vector<std::string>& a, std::string& reply) {
    const Verb<ChipVerbFn>* v = findVerb(kChipVerbs, a);
    // REPLY stays untouched when the command is not one of these, so the caller can tell it was
    // not handled.
    if (!v) return false;
    reply = v->run(chip, a);
    return true;
}

// A file that fails to load leaves the chip unchanged and only prints the reason.
void chip0_from_spec(Chip0& chip, const std::string& path) {
    ChipLayout l;
    std::string err;
    if (chip0_load(path, l, err))
        chip0_apply(chip, std::move(l));
    else
        std::fprintf(stderr, "hwsim: chip %s: %s\n", path.c_str(), err.c_str());
}

uint8_t chip0_read(const Chip0& chip, uint32_t addr) {
    const ChipLayout& l = *chip.layout;
    if (addr <= 0xFFFF && inBank(l, addr)) {
        const uint32_t bank = chip.mem[kBankReg];
        // Reads the selected bank without asking for a RAM range, unlike cell(). A bank the chip
        // lacks reads as 0xFF, as does any address outside the layout.
        return bank < l.banks ? l.bankMem[bank * kBankSize + (addr - kBankFirst)] : 0xFF;
    }
    if (addr > 0xFFFF) {
        if (!inAny(l.ram, addr) || addr - l.extBase >= l.extMem.size()) return 0xFF;
        return l.extMem[addr - l.extBase];
    }
    return inAny(l.ram, addr) || inAny(l.flash, addr) ? chip.mem[addr] : 0xFF;
}

void chip0_write(Chip0& chip, uint32_t addr, uint8_t v) {
    // Plain writes leave flash, ROM and the bank window alone.
    if (uint8_t* p = cell(chip, addr, false)) *p = v;
}

} // namespace hwsim
