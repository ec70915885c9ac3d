// XWA/XWD adapters: the firmware and FPGA check at start-up, the updates,
// the target supply and the debug state, over the maintenance channel.
#include "xwa.h"

#include "maint.h"
#include "ocd.h"

#include <drvframe.h>
#include <windows.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Upper size of one gathered block in xw_read_srec; a longer contiguous run is split into several
// blocks.
constexpr uint32_t kMaxBlock = 0x20000;
constexpr size_t kFpgaBuffer = 1048576;
// loadLoader also returns this for a boot version below 0x400000, where no loader name is chosen
// and no file is opened.
constexpr int32_t kLoaderMissing = int32_t(0x80000000u);
constexpr int32_t kLoaderDamaged = int32_t(0x80000001u);

// One instance, held by st(), carries everything that outlasts a call. info is the last successful
// xw_read_info. settingsSupply makes requests 2 and 4 leave the supply alone until request 9.
// fpgaPending is -1 or the selection waiting for xw_fpga_file.
struct XwState {
    XwInfo info;
    bool settingsSupply = false;
    int fpgaPending = -1;
    uint32_t settleMs = 500;
    uint32_t request = 0xFFFFFFFF, value = 0;
};

XwState& st() {
    static XwState s;
    return s;
}

bool variantMode() {
    return exstate_kind() == 0x0040;
}

bool wired() {
    return exstate_radio_in_use() == 0;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Boot versions are big-endian words such as 0x00500000, and the thresholds 0x400000 and 0x500000
// decide the information form, the loader and the checksum area. Nothing is written to boot on
// failure.
int32_t readBoot(uint32_t* boot) {
    uint8_t b[4];
    if (const int32_t r = mt_mem_read(2, 1, 0xFFF0, b)) return r;
    *boot = be32(b);
    return 0;
}

uint32_t tag(uint8_t type) {
    if (type == 1) return 0x585741FF; // "XWA" and 0xFF
    if (type == 2) return 0x585744FF; // "XWD" and 0xFF
    return 0;
}

// ---- S-records ----

int hexDigit(char c) {
    // Lower-case digits give -1, so a record that uses them is refused as a whole.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a line's hex pairs from offset 2 on (count, address, data,
// checksum); false for a character that is no hex digit.
bool lineBytes(const std::string& line, std::vector<uint8_t>& out) {
    out.clear();
    // The subtraction is unsigned, so the line needs at least two characters; parseRecord makes
    // sure of four.
    if ((line.size() - 2) % 2) return false;
    for (size_t i = 2; i + 1 < line.size(); i += 2) {
        const int h = hexDigit(line[i]), l = hexDigit(line[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(uint8_t(h << 4 | l));
    }
    return true;
}

// One record (without its line end): type, address and data. The count
// must cover the address and the checksum, and the checksum must match.
bool parseRecord(const std::string& line, char* type, uint32_t* addr, std::vector<uint8_t>& data) {
    if (line.size() < 4 || line[0] != 'S') return false;
    *type = line[1];
    std::vector<uint8_t> b;
    if (!lineBytes(line, b) || b.empty()) return false;
    const uint32_t count = b[0];
    // The count covers all bytes after itself. In "S9030000FC" the count is 3 and three bytes
    // follow: 00 00 FC.
    if (b.size() != count + 1u) return false;
    int alen = 0;
    // The type fixes the address width: two bytes for S0, S1 and S9, three for S2 and S8, four for
    // S3 and S7. Other types fail the record.
    switch (*type) {
    case '0':
    case '1':
    case '9':
        alen = 2;
        break;
    case '2':
    case '8':
        alen = 3;
        break;
    case '3':
    case '7':
        alen = 4;
        break;
    default:
        return false;
    }
    if (count < uint32_t(alen) + 1) return false; // the data count would underflow
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        sum = uint8_t(sum + b[i]);
    // The checksum is the complement of the low byte of the sum over count, address and data. For
    // "S9030000FC" the sum is 03 and its complement FC.
    if (uint8_t(~sum) != b.back()) return false;
    *addr = 0;
    for (int i = 0; i < alen; ++i)
        *addr = *addr << 8 | b[size_t(1 + i)];
    // Leaves out the count, the address and the checksum. A count of exactly alen + 1 gives empty
    // data, as an end record needs.
    data.assign(b.begin() + 1 + alen, b.end() - 1);
    return true;
}

// The next line and whether it ended in a line end ("\n" or "\r\n").
bool nextLine(std::istream& in, std::string& line, bool* ended) {
    line.clear();
    *ended = false;
    char c;
    bool any = false;
    // A final line without "\n" is still returned, with ended false: xw_read_srec refuses such a
    // line, xw_read_loader accepts it. An empty line also returns true; false means that no
    // character was left.
    while (in.get(c)) {
        any = true;
        if (c == '\n') {
            *ended = true;
            break;
        }
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// Joins data to the last block only, and only when it follows on exactly and stays within the
// limit; a gap, a step back or a full block starts a new one. With limit 2047 and 32-byte records,
// 63 records make 2016 bytes and the 64th opens a new block. Empty data is dropped, so every
// stored block has at least one byte, which the "addr + n - 1" sums rely on.
void addData(std::vector<XwBlock>& blocks, uint32_t addr, const std::vector<uint8_t>& data,
             uint32_t limit) {
    if (data.empty()) return;
    if (!blocks.empty()) {
        XwBlock& b = blocks.back();
        if (b.addr + b.data.size() == addr && b.data.size() + data.size() <= limit) {
            b.data.insert(b.data.end(), data.begin(), data.end());
            return;
        }
    }
    blocks.push_back({addr, data});
}

// ---- Firmware blocks ----

struct Sums {
    // s adds up byte values and n byte counts; both go into the checksum. Captured bytes that the
    // image does not supply stay 0xFF and are not in s.
    uint32_t s = 0, n = 0;
    uint8_t cap[3] = {0xFF, 0xFF, 0xFF};
};

// Gives the byte that brings the low byte of the sum to 0xFF. For 0x1234 the result is 0xCB, and
// 0x34 + 0xCB = 0xFF.
uint8_t checksum(uint32_t sum) {
    return uint8_t(0u - sum - 1u);
}

// Sends BYTES at ADDR in pieces of at most 512 bytes.
int32_t send(uint16_t code, uint32_t addr, const uint8_t* p, uint32_t n) {
    // A length of 1300 goes out as 512, 512 and 276 bytes. The first failure ends the loop, and a
    // length of 0 sends nothing.
    while (n) {
        const uint32_t k = std::min<uint32_t>(n, 512);
        if (const int32_t r = mt_load_block(code, addr, k, p)) return r;
        addr += k;
        p += k;
        n -= k;
    }
    return 0;
}

uint32_t byteSum(const uint8_t* p, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// A block that holds the checksum area at AREA: its bytes below are summed
// and sent, the three before the checksum byte captured and summed; its
// length counts (minus 1 when MINUS and it holds AREA + 3).
int32_t areaBlock(uint16_t code, const XwBlock& b, uint32_t area, bool minus, bool countLength,
                  bool doSend, Sums& z) {
    // The block must hold area, or below would wrap. A block at 0x2F000 with 0x1000 bytes and area
    // 0x2FFFC has end 0x2FFFF and below 0xFFC: 0xFFC bytes are sent, three are captured, and the
    // length counts as 0xFFF with minus set.
    const uint32_t n = uint32_t(b.data.size()), end = b.addr + n - 1;
    if (countLength) z.n += n - (minus && end >= area + 3 ? 1 : 0);
    const uint32_t below = area - b.addr;
    z.s += byteSum(b.data.data(), below);
    for (uint32_t i = 0; i < 3; ++i)
        if (area + i <= end) {
            z.cap[i] = b.data[below + i];
            z.s += z.cap[i];
        }
    // The bytes from area on are held back, because sendChecksum later writes the captured three
    // and the computed checksum together.
    return doSend ? send(code, b.addr, b.data.data(), below) : 0;
}

bool holds(const XwBlock& b, uint32_t a) {
    return a >= b.addr && a < b.addr + b.data.size();
}

// Must come after the blocks it covers, since the checksum byte needs their complete sums.
int32_t sendChecksum(uint16_t code, uint32_t area, const uint8_t* cap, uint8_t c) {
    const uint8_t four[4] = {cap[0], cap[1], cap[2], c};
    return mt_load_block(code, area, 4, four);
}

// The first form's blocks for boot version B.
int32_t firstForm(const std::vector<XwBlock>& blocks, uint32_t boot, Sums& z) {
    const uint32_t area = boot >= 0x500000 ? 0x2FFFC : 0x3FFFC;
    for (const XwBlock& b : blocks) {
        const uint32_t n = uint32_t(b.data.size()), end = b.addr + n - 1;
        if (n > 0x200000) return 0x01000000;
        if (boot < 0x400000) continue;
        // A block across 0x10000 is sent whole, but only its part from 0x10000 on is summed. At
        // 0xFF00 with 0x200 bytes, the sum starts at offset 0x100 and counts 0x100 bytes.
        if (b.addr < 0x10000 && end >= 0x10000) {
            z.s += byteSum(b.data.data() + (0x10000 - b.addr), end - 0x10000 + 1);
            z.n += end - 0x10000 + 1;
            if (const int32_t r = send(0x2801, b.addr, b.data.data(), n)) return r;
            continue;
        }
        // Blocks wholly below 0x10000 are neither sent nor summed in this form; from boot version
        // 0x500000 on, the same goes for blocks that start at 0x30000 or above.
        if (end < 0x10000 || (boot >= 0x500000 && b.addr >= 0x30000)) continue;
        if (holds(b, area)) {
            if (const int32_t r = areaBlock(0x2801, b, area, boot >= 0x500000, true, true, z))
                return r;
            continue;
        }
        z.s += byteSum(b.data.data(), n);
        z.n += n;
        if (const int32_t r = send(0x2801, b.addr, b.data.data(), n)) return r;
    }
    return 0;
}

// Running totals of the second form. low covers the blocks that end below 0x10000 and enters the
// checksums of both a and b. a ends at checksum area 0x2FFFC, b at 0x3FFFC. plain replaces all
// three when v is below 0x500000. A mark means that its area has blocks and its checksum is still
// to be sent.
struct Second {
    Sums low, a, b, plain;
    uint32_t v = 0; // the new image's boot version
    bool markA = false, markB = false;
};

// The second form's blocks for the adapter's boot version B.
int32_t secondForm(const std::vector<XwBlock>& blocks, uint32_t boot, Second& z) {
    const bool sendAll = boot >= 0x400000;
    for (const XwBlock& b : blocks) {
        const uint32_t n = uint32_t(b.data.size()), end = b.addr + n - 1;
        if (n > 0x200000) return 0x01000000;
        if (end < 0x10000) {
            z.low.s += byteSum(b.data.data(), n);
            z.low.n += n;
            if (const int32_t r = send(0x28F4, b.addr, b.data.data(), n)) return r;
            // The version comes from the image itself, so the low block with this word has to
            // precede the higher blocks in the file; until it is seen, v is 0 and blocks take the
            // plain path.
            if (holds(b, 0xFFF0) && holds(b, 0xFFF3)) z.v = be32(b.data.data() + (0xFFF0 - b.addr));
            // Below 0x500000 a low block counts again; it is not sent again.
            if (z.v < 0x500000) {
                z.plain.s += byteSum(b.data.data(), n);
                z.plain.n += n;
            }
            continue;
        }
        if (z.v >= 0x500000) {
            if (b.addr >= 0x10000 && b.addr <= 0x2FFFE) z.markA = true;
            if (b.addr >= 0x30000 && b.addr <= 0x3FFFE) z.markB = true;
            // The first block of the upper area closes the lower one: its checksum goes out now,
            // and clearing markA directs this and later blocks to b. secondEnd then has only b
            // left to finish.
            if (z.markA && z.markB) {
                const uint8_t c = checksum(z.a.s + z.a.n + z.low.s + z.low.n);
                if (const int32_t r = sendChecksum(0x28F4, 0x2FFFC, z.a.cap, c)) return r;
                z.markA = false;
            }
            Sums* area = z.markA ? &z.a : z.markB ? &z.b : nullptr;
            // With neither area open, the block is neither summed nor sent.
            if (!area) continue;
            const uint32_t at = z.markA ? 0x2FFFC : 0x3FFFC;
            if (holds(b, at)) {
                if (const int32_t r = areaBlock(0x28F4, b, at, true, true, true, *area)) return r;
                continue;
            }
            area->s += byteSum(b.data.data(), n);
            area->n += n;
            if (const int32_t r = send(0x28F4, b.addr, b.data.data(), n)) return r;
            continue;
        }
        if (holds(b, 0x3FFFC)) {
            // With countLength false, this block adds its bytes to plain.s but not its length to
            // plain.n, unlike the blocks handled below.
            if (const int32_t r = areaBlock(0x28F4, b, 0x3FFFC, false, false, sendAll, z.plain))
                return r;
            continue;
        }
        z.plain.s += byteSum(b.data.data(), n);
        z.plain.n += n;
        if (sendAll)
            if (const int32_t r = send(0x28F4, b.addr, b.data.data(), n)) return r;
    }
    return 0;
}

// Sends the checksum that is still due. If markA is set here, no upper block followed, as
// secondForm would have closed the lower area. With a version from 0x500000 on and no mark,
// nothing is sent and the result is 0.
int32_t secondEnd(const Second& z) {
    if (z.v >= 0x500000) {
        if (z.markA)
            return sendChecksum(0x28F4, 0x2FFFC, z.a.cap,
                                checksum(z.a.s + z.a.n + z.low.s + z.low.n));
        if (z.markB)
            return sendChecksum(0x28F4, 0x3FFFC, z.b.cap,
                                checksum(z.b.s + z.b.n + z.low.s + z.low.n));
        return 0;
    }
    return sendChecksum(0x28F4, 0x3FFFC, z.plain.cap, checksum(z.plain.s + z.plain.n));
}

// The version word at A from a block that holds all four bytes.
bool imageWord(const std::vector<XwBlock>& blocks, uint32_t a, uint32_t* w) {
    for (const XwBlock& b : blocks)
        if (holds(b, a) && holds(b, a + 3)) {
            *w = be32(b.data.data() + (a - b.addr));
            return true;
        }
    return false;
}

// The loader of boot version B put into adapter RAM; the busy flag is
// tested first from 0x500000 on.
int32_t loadLoader(uint32_t boot, uint8_t* seed) {
    const char* name = nullptr;
    if (boot >= 0x500000) {
        // Besides giving the busy flag, this read replaces the information that xw_last_info
        // returns.
        XwInfo i;
        if (const int32_t r = xw_read_info(&i)) return r;
        if (i.busy) return 0x02000701;
        name = "monpprog.s";
    } else if (boot >= 0x400000) {
        name = "monpprog_ver0400.s";
    } else {
        return kLoaderMissing;
    }
    std::vector<XwBlock> groups;
    if (const int32_t r = xw_read_loader(xw_driver_dir() + name, groups)) return r;
    // Only the first form passes a seed buffer. The seed is fetched before the loader is written,
    // and its first byte starts the first form's sum.
    if (seed)
        if (const int32_t r = mt_seed(seed)) return r;
    for (const XwBlock& g : groups)
        if (const int32_t r = mt_mem_write(0, uint32_t(g.data.size()), g.addr, g.data.data()))
            return r;
    return 0;
}

bool firmwareName(const char* name) {
    // The last dot decides, so "a.b.mot" is accepted and "a.mot.bak" is not. Case does not matter.
    const char* dot = std::strrchr(name, '.');
    return dot && (strcasecmp(dot, ".S") == 0 || strcasecmp(dot, ".MOT") == 0);
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // The file is read completely before its size is compared; a file of exactly limit bytes
    // passes.
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad() && out.size() <= limit;
}

int32_t selectorNumber(const char* sel) {
    if (strcasecmp(sel, "FPGA1") == 0 || std::strcmp(sel, "0") == 0) return 0;
    if (strcasecmp(sel, "FPGA2") == 0 || std::strcmp(sel, "1") == 0) return 1;
    return -1;
}

// The power request with the information read before and after.
int32_t powerRequest(uint8_t mode) {
    if (!wired()) return 0;
    XwInfo i;
    if (xw_read_info(&i)) return kDrvLinkLost;
    uint8_t on = 0, code = 0;
    if (mode == 0x10 || mode == 0x11) {
        if (i.self_powered) return kDrvPowerMode;
        on = 1;
        code = mode == 0x10 ? 2 : 1;
    }
    if (mt_power(on, code)) return kDrvLinkLost;
    return xw_read_info(&i) ? kDrvLinkLost : 0;
}

int32_t supplyOff() {
    return powerRequest(0);
}

// nums[0] is the firmware id, nums[1] and nums[2] the lowest and highest accepted version, both
// included.
bool firmwareMatches(const XwInfo& i, const uint32_t* nums) {
    return i.firm_id == nums[0] && i.firm >= nums[1] && i.firm <= nums[2];
}

} // namespace

int32_t xw_read_info(XwInfo* out) {
    uint32_t boot = 0;
    if (const int32_t r = readBoot(&boot)) return r;
    // Starts from defaults, so fields that a form does not deliver read as zero. Below 0x400000
    // only type is filled in and boot stays 0, although the boot word was read.
    XwInfo i;
    if (boot >= 0x400000) {
        const bool longForm = boot >= 0x500000;
        uint8_t d[75];
        if (const int32_t r = mt_info(d, longForm ? 75 : 54)) return r;
        // The long form has the busy byte at offset 11, which moves the version fields from 11 to
        // 12. The FPGA fields start at 68 or 47; the last byte used, f + 6, is 74 or 53, the final
        // byte of each form.
        const size_t o = longForm ? 12 : 11, f = longForm ? 68 : 47;
        i.type = d[0];
        i.power = be16(d + 9);
        i.busy = longForm ? d[11] : 0;
        i.boot = be32(d + o);
        i.firm = be32(d + o + 4);
        i.firm_id = be16(d + o + 8);
        i.fitted = d[f];
        i.fpga_id = uint8_t(be16(d + f + 1) >> 8);
        i.fpga_ver = uint8_t(be16(d + f + 5));
        // The long form ignores the low five bits: 0x39DF masks to 0x39C0 and gives false, 0x39E0
        // is the first value that gives true. The short form compares the low 14 bits with 231.
        i.self_powered = longForm ? (i.power & 0xFFE0) > 0x39C0 : (i.power & 0x3FFF) >= 231;
    } else {
        uint8_t b[4];
        if (const int32_t r = mt_mem_read(2, 1, 0xFFFF53, b)) return r;
        i.type = b[0] & 0x08 ? 2 : 1;
    }
    // Reached only when every transfer succeeded; after a failure the previous information stays.
    st().info = i;
    if (out) *out = i;
    return 0;
}

// The reference is to the shared state, so its contents change with each successful read and with
// ocd_xw_forget. Copy it to keep a snapshot.
const XwInfo& xw_last_info() {
    return st().info;
}

bool xw_read_srec(const std::string& path, std::vector<XwBlock>& blocks) {
    blocks.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool ended = false;
    // The first line's content is not looked at, but it must have a line end.
    if (!nextLine(in, line, &ended) || !ended) return false;
    std::vector<uint8_t> data;
    while (nextLine(in, line, &ended)) {
        char type = 0;
        uint32_t addr = 0;
        if (!ended || !parseRecord(line, &type, &addr, data)) return false;
        if (type == '0') {
            // Ten characters leave room for type, count, address and checksum only, so a header
            // record with data is refused.
            if (line.size() != 10 || addr != 0) return false;
            continue;
        }
        // An end record closes the file successfully and whatever follows is not read. It must
        // carry no data, and its count must be address width plus checksum: 5, 4 or 3 for S7, S8
        // or S9.
        if (type >= '7') {
            const size_t want = type == '7' ? 5 : type == '8' ? 4 : 3;
            return data.empty() && hexDigit(line[2]) * 16 + hexDigit(line[3]) == int(want);
        }
        addData(blocks, addr, data, kMaxBlock);
    }
    return false; // no end record
}

int32_t xw_read_loader(const std::string& path, std::vector<XwBlock>& groups) {
    groups.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return kLoaderMissing;
    std::string line;
    bool ended = false;
    std::vector<uint8_t> data;
    while (nextLine(in, line, &ended)) {
        if (line.size() > 256) return kLoaderDamaged;
        // Other lines, end records among them, are skipped unchecked. The end of the file ends the
        // loader, so a file without data lines gives 0 and no groups.
        if (line.size() < 2 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
        char type = 0;
        uint32_t addr = 0;
        if (!parseRecord(line, &type, &addr, data)) return kLoaderDamaged;
        addData(groups, addr, data, 2047);
    }
    return 0;
}

bool xw_bitstream(const std::vector<uint8_t>& f, size_t* at, uint32_t* n) {
    size_t p = 0;
    // Skips whatever precedes the first 'a' byte. If there is none, p reaches the end and the
    // first field test fails.
    while (p < f.size() && f[p] != 'a')
        ++p;
    for (char field = 'a'; field <= 'd'; ++field) {
        if (f.size() - p < 3 || f[p] != uint8_t(field)) return false;
        // Fields 'a' to 'd' have a key byte, a two-byte big-endian length and the data. An 'a' at
        // offset 13 with length 16 puts 'b' at 13 + 3 + 16 = 32.
        const size_t len = size_t(f[p + 1]) << 8 | f[p + 2];
        if (f.size() - p - 3 < len) return false;
        p += 3 + len;
    }
    if (f.size() - p < 5 || f[p] != 'e') return false;
    const uint32_t len = be32(f.data() + p + 1);
    // Field 'e' has a four-byte length. Comparing with the bytes left, instead of adding to p,
    // keeps a huge length from wrapping past the test.
    if (f.size() - p - 5 < len) return false;
    *at = p + 5;
    *n = len;
    return true;
}

std::string xw_driver_dir() {
    char ini[MAX_PATH + 8];
    // With an empty result, file names are resolved against the current directory, just as with
    // the "./" used for a path without a slash.
    if (!cfg_inipath(ini, sizeof ini)) return "";
    std::string dir = ini;
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? std::string("./") : dir.substr(0, slash + 1);
}

// Parses the file and checks the image before anything is written to the adapter. Then come the
// loader, the load start, the wait, the blocks, the checksum, the load end and a second wait. The
// loader must be in adapter RAM before mt_load_start is called.
int32_t xw_firmware_update(const char* name, int form) {
    if (!name || !firmwareName(name)) return kDrvLinkLost;
    std::vector<XwBlock> blocks;
    if (!xw_read_srec(xw_driver_dir() + name, blocks)) return kDrvLinkLost;
    XwInfo info;
    if (const int32_t r = xw_read_info(&info)) return r;
    const uint16_t code = form == 1 ? 0x2801 : 0x28F4;
    if (form == 1) {
        uint32_t w1 = 0, w2 = 0;
        if (!imageWord(blocks, 0x2FFF8, &w1) || !imageWord(blocks, 0x10018, &w2))
            return kDrvLinkLost;
        // The image's word at 0x10018 must equal the adapter's boot version, so a first-form image
        // fits one boot version only.
        if (w2 != info.boot) return kDrvLinkLost;
        // Exactly one of the two may hold: type 0 needs an image whose word at 0x2FFF8 is not
        // 0xAAAAAAAA, other types need one where it is.
        if ((info.type == 0) == (w1 == 0xAAAAAAAA)) return kDrvLinkLost;
    }
    uint32_t boot = 0;
    if (const int32_t r = readBoot(&boot)) return r;
    if (form == 2 && boot < 0x400000) return 0x02000706;
    uint8_t seed[4] = {};
    if (const int32_t r = loadLoader(boot, form == 1 ? seed : nullptr)) return r;
    if (const int32_t r = mt_load_start(code, tag(info.type))) return r;
    Sums first;
    // The first form's checksum includes the seed's first byte and so depends on the adapter's
    // answer; the second form starts at 0.
    first.s = form == 1 ? seed[0] : 0;
    Second second;
    Sleep(st().settleMs);
    const int32_t r = form == 1 ? firstForm(blocks, boot, first) : secondForm(blocks, boot, second);
    if (r) {
        // Ends the started load even though a block failed; the block's error is what the caller
        // gets.
        mt_load_end(code);
        return r;
    }
    int32_t c = 0;
    if (form == 1)
        c = sendChecksum(code, boot < 0x500000 ? 0x3FFFC : 0x2FFFC, first.cap,
                         checksum(first.s + first.n));
    else
        c = secondEnd(second);
    // The load is ended even when the checksum could not be sent, and the checksum's error takes
    // precedence.
    const int32_t e = form == 1 || boot >= 0x400000 ? mt_load_end(code) : 0;
    if (c) return c;
    if (e) return e;
    Sleep(st().settleMs);
    return 0;
}

int32_t xw_fpga_select(const char* selector) {
    const int32_t n = selector ? selectorNumber(selector) : -1;
    // One selection at a time: a second one is refused until xw_fpga_file succeeds or
    // ocd_xw_forget clears the state.
    if (n < 0 || st().fpgaPending >= 0) return kDrvLinkLost;
    st().fpgaPending = n;
    return 0;
}

int32_t xw_fpga_file(const char* name) {
    if (st().fpgaPending < 0 || !name) return kDrvLinkLost;
    std::vector<uint8_t> file;
    size_t at = 0;
    uint32_t n = 0;
    if (!readFile(xw_driver_dir() + name, file, kFpgaBuffer) || !xw_bitstream(file, &at, &n))
        return kDrvLinkLost;
    if (mt_fpga_start(uint16_t(st().fpgaPending)) || mt_fpga_data(n, file.data() + at))
        return kDrvLinkLost;
    // Cleared only after success. After a failure the selection stays, and xw_fpga_file can be
    // called again without a new select.
    st().fpgaPending = -1;
    return 0;
}

int32_t xw_power(uint8_t mode) {
    return powerRequest(mode);
}

void xw_set_settle_ms(uint32_t ms) {
    st().settleMs = ms;
}

// nums holds the firmware id and version range in 0 to 2, then the FPGA id and version for type 1
// in 3 and 4 and for type 2 in 5 and 6. files holds the firmware, the type 1 FPGA file and the
// type 2 FPGA file. Without a wired link it returns 0 at once.
int32_t ocd_xw_firmware_check(const uint32_t* nums, const char* const* files) {
    if (!wired()) return 0;
    uint16_t param = 0;
    XwInfo i;
    if (mt_debug_state(0) || mt_get_param(&param) || mt_set_param(8192) || xw_read_info(&i))
        return kDrvLinkLost;
    // Up to and including 0x500000 the check ends in kDrvLinkLost, whether or not the second-form
    // update worked; the caller has to start again. An adapter below 0x400000 reports boot 0 here
    // and gets no update.
    if (i.boot <= 0x500000) {
        if (i.boot > 0x400000) xw_firmware_update(files[0], 2);
        return kDrvLinkLost;
    }
    if (!firmwareMatches(i, nums) && xw_firmware_update(files[0], 1)) return kDrvLinkLost;
    if (i.type != 1 && i.type != 2) return kDrvLinkLost;
    const uint32_t fpgaId = nums[i.type == 1 ? 3 : 5], fpgaVer = nums[i.type == 1 ? 4 : 6];
    const char* fpgaFile = files[i.type == 1 ? 1 : 2];
    auto fpgaMatches = [&](const XwInfo& x) {
        return x.fitted && x.fpga_id == fpgaId && x.fpga_ver == fpgaVer;
    };
    if (!fpgaMatches(i) && (xw_fpga_select("0") || xw_fpga_file(fpgaFile))) return kDrvLinkLost;
    // The values in i date from before the updates, so they are read again to judge the result.
    if (xw_read_info(&i)) return kDrvLinkLost;
    // A lower bound of 0xFFFFFFFF switches off this final comparison, and an expected FPGA version
    // of 0xFF does so for the one below. A mismatch has still led to an update attempt above.
    if (!firmwareMatches(i, nums) && nums[1] != 0xFFFFFFFF) return kDrvInternal;
    if (!fpgaMatches(i) && fpgaVer != 0xFF) return kDrvInternal;
    return mt_debug_state(1) ? kDrvLinkLost : 0;
}

int32_t ocd_xw_request(uint32_t request, uint32_t value) {
    XwState& s = st();
    // Stored before any decision, so ocd_xw_last_request also reports requests that are ignored or
    // fail.
    s.request = request;
    s.value = value;
    if (variantMode()) return 0;
    const uint8_t mode = uint8_t(value);
    switch (request) {
    case 2:
        if (s.settingsSupply || (mode != 0x10 && mode != 0x11)) return 0;
        // Uses the type from the last read; no fresh one is made before this test.
        if (s.info.type == 2) return 2;
        // Switches off first, so a change between 0x10 and 0x11 passes through the off state.
        if (const int32_t r = supplyOff()) return r;
        return powerRequest(mode);
    case 4:
        return s.settingsSupply ? 0 : supplyOff();
    case 5: {
        char text[48];
        // The text is discarded; only whether the version could be read matters.
        return ocd_adp_version(text) ? 0 : kDrvLinkLost;
    }
    case 7: {
        if (const int32_t r = supplyOff()) return r;
        const int32_t r = powerRequest(mode);
        // Set only after success, so a failed request leaves the supply under the control of
        // requests 2 and 4.
        if (r == 0) s.settingsSupply = true;
        return r;
    }
    case 9:
        if (!s.settingsSupply) return 0;
        // Cleared before switching off, so requests 2 and 4 work again even if that fails.
        s.settingsSupply = false;
        return supplyOff();
    default:
        return 0;
    }
}

void ocd_xw_end_debugging() {
    if (wired()) mt_debug_state(0);
}

uint32_t ocd_xw_last_request(uint32_t* value) {
    if (value) *value = st().value;
    return st().request;
}

void ocd_xw_forget() {
    // The settle time is the one setting that survives; the information, a pending FPGA selection,
    // the supply flag and the last request return to their defaults.
    const uint32_t settle = st().settleMs;
    st() = XwState{};
    st().settleMs = settle;
    mt_reset();
}
