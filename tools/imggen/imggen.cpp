// imggen DIR: the firmware-image fixtures of the utilities' tests, as Intel
// HEX and S-record files (lines ended by CR LF).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

uint8_t pattern(uint32_t a) {
    return uint8_t(a * 7 + 3);
}

std::string hex2(unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// One Intel record; BREAKSUM makes its checksum wrong.
std::string intel(uint8_t type, uint16_t addr, const std::vector<uint8_t>& data,
                  bool breakSum = false) {
    std::vector<uint8_t> b{uint8_t(data.size()), uint8_t(addr >> 8), uint8_t(addr), type};
    b.insert(b.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string s = ":";
    for (uint8_t x : b) {
        sum = uint8_t(sum + x);
        s += hex2(x);
    }
    return s + hex2(uint8_t(-sum) ^ (breakSum ? 1 : 0)) + "\r\n";
}

// One S-record of TYPE with an address of ABYTES bytes.
std::string srec(char type, int abytes, uint32_t addr, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b{uint8_t(abytes + data.size() + 1)};
    for (int i = abytes - 1; i >= 0; --i)
        b.push_back(uint8_t(addr >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string s = std::string("S") + type;
    for (uint8_t x : b) {
        sum = uint8_t(sum + x);
        s += hex2(x);
    }
    return s + hex2(uint8_t(~sum)) + "\r\n";
}

std::vector<uint8_t> bytesAt(uint32_t a, size_t n) {
    std::vector<uint8_t> d;
    for (size_t i = 0; i < n; ++i)
        d.push_back(pattern(a + uint32_t(i)));
    return d;
}

// Data records of 16 bytes over FIRST to LAST (inclusive).
std::string intelRange(uint32_t first, uint32_t last, uint32_t brokenAt = 0xFFFFFFFF) {
    std::string s;
    for (uint32_t a = first; a <= last; a += 16) {
        const size_t n = last - a + 1 < 16 ? last - a + 1 : 16;
        s += intel(0, uint16_t(a), bytesAt(a, n), a == brokenAt);
    }
    return s;
}

const std::string kEnd = ":00000001FF\r\n";

// FIRST to LAST anywhere below 1 MB: a segment record, then the data.
std::string intelFar(uint32_t first, uint32_t last) {
    std::string s = intel(2, 0, {uint8_t(first >> 12 & 0xF0), 0});
    for (uint32_t a = first; a <= last; a += 16) {
        const size_t n = last - a + 1 < 16 ? last - a + 1 : 16;
        s += intel(0, uint16_t(a - (first & 0xF0000)), bytesAt(a, n));
    }
    return s;
}

// The TAPSTICK2's area 0 (0 to 0x1FFF, 0x70 to 0x7F erased); with LOADER
// the word at 0x3F0 is a jump of the loader's form (0781 0100).
std::string taps2Area0(bool loader) {
    std::string s = intelRange(0, 0x6F) + intelRange(0x80, 0x3EF);
    s += loader ? intel(0, 0x3F0, {0x81, 0x07, 0x00, 0x01}) : intel(0, 0x3F0, bytesAt(0x3F0, 4));
    return s + intelRange(0x3F4, 0x1FFF);
}

// A radio-unit image from 0 with version word V at 0x7F80.
// WIDE: data in 0x8000-0x80FF too.
std::string radioImage(uint16_t v, bool wide = false) {
    return intelRange(0, 0x6F) + intelRange(0x80, 0xFF) + (wide ? intelRange(0x8000, 0x80FF) : "") +
           intel(0, 0x7F80, {uint8_t(v), uint8_t(v >> 8)}) + kEnd;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    return s;
}

bool put(const std::string& dir, const char* name, const std::string& text) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: imggen DIR\n", stderr);
        return 2;
    }
    const std::string d = argv[1];
    const std::string mid = intelRange(0x1234, 0x1243);
    // A count that claims more data than the line holds (checksum right for
    // what is there).
    std::string shortRec = intel(0, 0x1234, bytesAt(0x1234, 8));
    shortRec.replace(1, 2, "10");
    const bool ok =
        put(d, "lo4k.hex", intelRange(0, 0xFFF) + kEnd) &&
        put(d, "mid16.hex", mid + kEnd) &&
        put(d, "lower16.hex", lower(mid + kEnd)) &&
        put(d, "badsum.hex", intelRange(0, 0xFFF, 0x800) + kEnd) &&
        put(d, "noeol.hex", mid + kEnd.substr(0, kEnd.size() - 2)) &&
        put(d, "noend.hex", mid) &&
        put(d, "segment.hex", intel(2, 0, {0x10, 0x00}) + intelRange(0, 0x1F) + kEnd) &&
        put(d, "shortcount.hex", shortRec + kEnd) &&
        put(d, "longline.hex", ":" + std::string(300, '0') + "\r\n" + kEnd) &&
        put(d, "mid16.mot",
            srec('0', 2, 0, {'f', 'w'}) + srec('1', 2, 0x1234, bytesAt(0x1234, 16)) +
                srec('9', 2, 0x1234, {})) &&
        put(d, "s3.mot", srec('3', 4, 0x2000, bytesAt(0x2000, 32)) + srec('7', 4, 0x2000, {})) &&
        put(d, "mixed.hex", intelRange(0x1234, 0x123B) + srec('1', 2, 0x123C, bytesAt(0x123C, 8)) +
                               kEnd) &&
        put(d, "high.hex", intelRange(0xE000, 0xE00F) + kEnd) &&
        put(d, "notform.txt", "XYZ\r\n") &&
        // The firmware page's files: a whole control flash that leaves
        // 0x70 to 0x7F erased, another core's file, an image at 0x100 with an
        // odd length, an image that uses 0x75.
        put(d, "ORBPOD_Firmware_ZJQ0_V1.00.HEX",
            intelRange(0, 0x6F) + intelRange(0x80, 0xDFFF) + kEnd) &&
        // The same below the product block's page.
        put(d, "ORBPOD_Firmware_ZJQ0_V1.01.HEX",
            intelRange(0, 0x6F) + intelRange(0x80, 0xDEFF) + kEnd) &&
        put(d, "ORBPOD_Firmware_ZJQ0R_V1.00.HEX", intelRange(0, 0x6F) + kEnd) &&
        put(d, "ORBPOD_Firmware_ZJQ0_At100.HEX", intelRange(0x100, 0x1FE) + kEnd) &&
        put(d, "ORBPOD_Firmware_ZJQ0_Uses75.HEX", intelRange(0, 0xFF) + kEnd) &&
        // A product-list profile: classes 0x1000, 0x5000 (no control board)
        // and 0x6000 (no option-class boards), each naming the firmware above.
        put(d, "products.ini",
            "[ControlFlags]\r\nShowProductList=1\r\n"
            "[Incomplete 5001]\r\nFirmware=ORBPOD_Firmware_ZJQ0_V1.01.HEX\r\nProduct=5001 1\r\n"
            "CPU Board=5100 0100\r\n"
            "[Lane 6000]\r\nFirmware=ORBPOD_Firmware_ZJQ0_V1.01.HEX\r\nProduct=6002 1\r\n"
            "Control Board=6100 0201\r\nT-Lane Board=6200 0300\r\nExt2 Board=6500 0101\r\n"
            "[Main 1000]\r\nFirmware=ORBPOD_Firmware_ZJQ0_V1.01.HEX\r\nProduct=1001 2\r\n"
            "Main Board=1100 0102\r\nI/O Board=1200 0304 00AA 00BB\r\n"
            "Option1 Board=1301 0001 0002 0003\r\n");
    // The TAPSTICK2's files: areas 0, 5 and 8; the same with a word at
    // 0x3F0 that is no jump; areas 1 to 4 only; the radio unit's 1.00 and 1.30.
    const bool taps2 =
        put(d, "TAPSTICK2_Firmware_V6.01.HEX",
            taps2Area0(true) + intelFar(0x20000, 0x200FF) + intelFar(0x50000, 0x500FF) + kEnd) &&
        put(d, "TAPSTICK2_Firmware_NoJump.HEX",
            taps2Area0(false) + intelFar(0x20000, 0x200FF) + kEnd) &&
        put(d, "TAPSTICK2_Firmware_Upper.HEX", intelFar(0x1C000, 0x1FFFF) + kEnd) &&
        put(d, "TAPSTICK2_Firmware_Low.HEX", intelRange(0, 0x6F) + intelRange(0x80, 0x9000) + kEnd) &&
        put(d, "TAPSTICK2_RF_Firmware_V1.00.HEX", radioImage(0x0100)) &&
        put(d, "TAPSTICK2_RF_Firmware_V1.30.HEX", radioImage(0x0130)) &&
        put(d, "TAPSTICK2_RF_Firmware_NoVer.HEX", radioImage(0xFFFF)) &&
        put(d, "TAPSTICK2_RF_Firmware_V1.40.HEX", radioImage(0x0140, true));
    // XSVF files for the FPGA page (sent unchanged, not read): 0, 512 and
    // 1300 bytes, the one of 512 with its extension in capitals.
    const std::vector<uint8_t> xsvf = bytesAt(0, 1300);
    const std::string x(xsvf.begin(), xsvf.end());
    const bool fpga = put(d, "empty.xsvf", "") && put(d, "X.XSVF", x.substr(0, 512)) &&
                      put(d, "big1300.xsvf", x) && put(d, "notxsvf.bin", x.substr(0, 16));
    return ok && fpga && taps2 ? 0 : 1;
}
