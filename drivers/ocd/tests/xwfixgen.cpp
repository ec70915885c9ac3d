// Writes the XWA/XWD tests' files into the folder given: firmware S-record
// files, the two programming loaders and FPGA bitstreams, good and damaged.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Image = std::map<uint32_t, uint8_t>;

void putWord(Image& im, uint32_t a, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        im[a + uint32_t(i)] = uint8_t(v >> (8 * (3 - i)));
}

// A record of TYPE ('1'-'3') with an address of ALEN bytes.
std::string record(char type, int alen, uint32_t addr, const std::vector<uint8_t>& data,
                   int sumDelta = 0, int countDelta = 0) {
    std::vector<uint8_t> b;
    b.push_back(uint8_t(int(data.size()) + alen + 1 + countDelta));
    for (int i = alen - 1; i >= 0; --i)
        b.push_back(uint8_t(addr >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t v : b)
        sum = uint8_t(sum + v);
    b.push_back(uint8_t(~sum + sumDelta));
    std::string s = "S";
    s += type;
    char h[3];
    for (uint8_t v : b) {
        std::snprintf(h, sizeof h, "%02X", v);
        s += h;
    }
    return s + "\n";
}

// The image as S2 records of 32 bytes (S3 above 0xFFFFFF), an S0 first and
// S8 last. BAD damages record number BAD (its checksum, or with UNDER its
// count).
std::string srec(const Image& im, int bad = -1, bool under = false) {
    std::string out = "S0030000FC\n";
    int n = 0;
    for (auto it = im.begin(); it != im.end();) {
        const uint32_t start = it->first;
        std::vector<uint8_t> data;
        while (it != im.end() && it->first == start + data.size() && data.size() < 32) {
            data.push_back(it->second);
            ++it;
        }
        if (n == bad && under)
            out += "S2030000FC\n"; // a count below the address and checksum
        out += record('2', 3, start, data, n == bad && !under ? 1 : 0);
        ++n;
    }
    return out + "S804000000FB\n";
}

void fill(Image& im, uint32_t first, uint32_t last, uint8_t seed) {
    for (uint32_t a = first; a <= last; ++a)
        im[a] = uint8_t(seed + a * 7);
}

// The first form's image for an adapter of boot version BOOT: version VER
// and identification ID at 0x10010/0x10014, W2 at 0x10018, W1 at 0x2FFF8.
Image firstImage(uint32_t boot, uint32_t ver, uint16_t id, uint32_t w1) {
    Image im;
    fill(im, 0x0F00, 0x0FFF, 1); // low: not sent
    fill(im, 0x10000, 0x10C7F, 3);
    putWord(im, 0x10010, ver);
    im[0x10014] = uint8_t(id >> 8);
    im[0x10015] = uint8_t(id);
    putWord(im, 0x10018, boot);
    fill(im, 0x2FF00, 0x2FFFF, 9);
    putWord(im, 0x2FFF8, w1);
    return im;
}

// The second form's image: a low block holding the new boot version at
// 0xFFF0 and the area 0x3FFFC.
Image secondImage(uint32_t newBoot, uint32_t ver) {
    Image im;
    fill(im, 0xFF00, 0xFFFF, 5);
    putWord(im, 0xFFF0, newBoot);
    fill(im, 0x10000, 0x1041F, 3);
    putWord(im, 0x10010, ver);
    fill(im, 0x3FF00, 0x3FFFF, 11);
    return im;
}

std::string loader(bool damaged) {
    std::string out = "S00600004844521B\n";
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> d(16);
        for (int k = 0; k < 16; ++k)
            d[size_t(k)] = uint8_t(0x40 + i * 16 + k);
        out += record('1', 2, uint32_t(0x2000 + 16 * i), d, damaged && i == 2 ? 1 : 0);
    }
    return out + "S9030000FC\n";
}

std::vector<uint8_t> field(char tag, const std::string& text) {
    std::vector<uint8_t> f{uint8_t(tag), uint8_t(text.size() >> 8), uint8_t(text.size())};
    f.insert(f.end(), text.begin(), text.end());
    return f;
}

// A bitstream: preamble, 'a'-'d', 'e' with DECLARED bytes of which
// ACTUAL follow (the first two the FPGA's identification and version).
std::vector<uint8_t> bitstream(uint8_t id, uint8_t ver, uint32_t declared, uint32_t actual,
                               bool withE = true) {
    std::vector<uint8_t> b{0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
    for (auto [t, s] : {std::pair{'a', "xwfpga.ncd"}, {'b', "3s50tq144"}, {'c', "2026/12/17"},
                        {'d', "10:00:00"}}) {
        const std::vector<uint8_t> f = field(t, s);
        b.insert(b.end(), f.begin(), f.end());
    }
    if (!withE) return b;
    b.push_back('e');
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(declared >> (8 * i)));
    for (uint32_t i = 0; i < actual; ++i)
        b.push_back(i == 0 ? id : i == 1 ? ver : uint8_t(i * 13));
    return b;
}

bool write(const std::string& dir, const char* name, const std::string& text) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

bool write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    return write(dir, name, std::string(bytes.begin(), bytes.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: xwfixgen DIR\n", stderr);
        return 2;
    }
    const std::string d = argv[1];
    const Image good = firstImage(0x510000, 0x0105, 0x00A5, 0xAAAAAAAA);
    const bool ok = write(d, "fw.mot", srec(good)) && write(d, "fw.S", srec(good)) &&
                    write(d, "fw.hex", srec(good)) && write(d, "fwbadsum.mot", srec(good, 5)) &&
                    write(d, "fwunder.mot", srec(good, 3, true)) &&
                    write(d, "fwtype0.mot", srec(firstImage(0x510000, 0x0105, 0x00A5, 0))) &&
                    write(d, "fwboot4.mot", srec(secondImage(0x510000, 0x0106))) &&
                    write(d, "monpprog.s", loader(false)) &&
                    write(d, "monpprog_ver0400.s", loader(false)) &&
                    write(d, "monpprog_bad.s", loader(true)) &&
                    write(d, "fpga.bit", bitstream(3, 7, 600, 600)) &&
                    write(d, "fpgashort.bit", bitstream(3, 7, 700, 600)) &&
                    write(d, "fpganoe.bit", bitstream(3, 7, 0, 0, false));
    return ok ? 0 : 1;
}
