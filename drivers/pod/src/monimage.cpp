// The monitor image "poddrv.MON" beside the driver: Intel HEX records
// written into the monitor's stores as they are read; and the monitor
// time-out export.
#include "pod.h"
#include "pod_internal.h"
#include "podmem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Without its end a line is ':' and up to 98 digits, so 49 bytes and at most 44 data bytes. The
// bytes array in parseLine and the words array in writeRecord must stay large enough for this.
constexpr size_t kMaxLine = 99;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The store of monitor address A: 0 packed, 1 mirror; -1 forbidden.
int storeOf(uint32_t a, uint32_t* at) {
    // The packed store takes one byte per monitor byte, the mirror a four-byte word with the value
    // in its lowest byte. So 0xBFF0 goes to 0x8BFF0, 0xC000 to 0x90000 and 0xFD00 to 0xE2000.
    if (a < 0xC000) {
        *at = 0x80000 + a;
        return 0;
    }
    if (a <= 0xF7FF) {
        *at = 0x60000 + 4 * a;
        return 1;
    }
    if (a >= 0xFD00 && a <= 0xFEDF) {
        *at = 0xA2C00 + 4 * a;
        return 1;
    }
    return -1;
}

int32_t writeRecord(uint32_t addr, const uint8_t* data, size_t n) {
    // Every address is checked before anything is written, so a record that touches a forbidden
    // address leaves no part of itself behind. Records before it have already been passed on.
    for (size_t i = 0; i < n; ++i) {
        uint32_t at = 0;
        if (storeOf(addr + uint32_t(i), &at) < 0) return kDrvMonitorFile;
    }
    size_t i = 0;
    while (i < n) {
        uint32_t at = 0;
        const int kind = storeOf(addr + uint32_t(i), &at);
        size_t j = i;
        uint32_t next = 0;
        // A run grows while the store stays the same and its addresses follow on. Four bytes at
        // 0xBFFE become two packed bytes at 0x8BFFE and then two mirror words at 0x90000.
        while (j < n && storeOf(addr + uint32_t(j), &next) == kind &&
               next == at + uint32_t(j - i) * (kind ? 4u : 1u))
            ++j;
        if (kind == 0) {
            pod_write_block(at, uint16_t(j - i), data + i);
        } else {
            uint8_t words[4 * 256] = {};
            for (size_t k = i; k < j; ++k)
                words[4 * (k - i)] = data[k];
            pod_write_block(at, uint16_t(4 * (j - i)), words);
        }
        i = j;
    }
    return 0;
}

using RecordSink = int32_t (*)(uint32_t addr, const uint8_t* data, size_t n);

// One line without its end: 0 or 0x0C00.
int32_t parseLine(const char* s, size_t len, RecordSink sink) {
    if (len < 1 || s[0] != ':') return kDrvMonitorFile;
    const size_t digits = len - 1;
    // Ten digits are the shortest record: count, two address bytes, type and checksum, with no
    // data.
    if (digits < 10 || digits % 2) return kDrvMonitorFile;
    uint8_t bytes[64];
    const size_t n = digits / 2;
    if (n > sizeof bytes) return kDrvMonitorFile;
    for (size_t i = 0; i < n; ++i) {
        const int hi = hexDigit(s[1 + 2 * i]), lo = hexDigit(s[2 + 2 * i]);
        if (hi < 0 || lo < 0) return kDrvMonitorFile;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    if (n != size_t(bytes[0]) + 5) return kDrvMonitorFile; // the count must match the line
    // The checksum byte is part of the sum, which must come to 0 modulo 256: 01 00 00 00 41 needs
    // BE.
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = uint8_t(sum + bytes[i]);
    if (sum) return kDrvMonitorFile;
    // Other record types are checked and then skipped. An end record does not stop the reading,
    // and addresses stay 16 bits wide.
    if (bytes[3] != 0) return 0; // no data for the driver
    return sink(uint32_t(bytes[1] << 8 | bytes[2]), bytes + 4, bytes[0]);
}

std::string imagePath() {
    char ini[1024];
    if (!cfg_inipath(ini, sizeof ini)) return "poddrv.MON";
    std::string p = ini;
    const size_t slash = p.rfind('/');
    return (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "poddrv.MON";
}

// Reads the image's records line by line into SINK: 0 or 0x0C00.
int32_t readImage(const char* path, RecordSink sink) {
    const std::string file = path ? path : imagePath();
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return kDrvMonitorFile;
    // Room for the longest line, CR, LF and the closing zero.
    char line[kMaxLine + 3];
    int32_t rc = 0;
    while (!rc && std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        // A last line without a line feed is accepted, since the end of the file is then already
        // reached.
        const bool ended = len && line[len - 1] == '\n';
        if (!ended && !std::feof(f)) {
            rc = kDrvMonitorFile; // longer than a line may be
            break;
        }
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            --len;
        // A line of 100 or 101 characters still fits the buffer with its line feed, so the length
        // is checked again here.
        if (len > kMaxLine) {
            rc = kDrvMonitorFile;
            break;
        }
        rc = parseLine(line, len, sink);
    }
    if (!rc && std::ferror(f)) rc = kDrvMonitorFile;
    std::fclose(f);
    return rc;
}

// The version word's bytes at 0xBFF0-0xBFF3 as the image holds them.
uint8_t g_versionBytes[4];
// Bit i is set once byte i was seen, as the four bytes may be spread over several records.
uint8_t g_versionSeen;
int32_t collectVersion(uint32_t addr, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = addr + uint32_t(i);
        if (a < 0xBFF0 || a > 0xBFF3) continue;
        g_versionBytes[a - 0xBFF0] = data[i];
        g_versionSeen = uint8_t(g_versionSeen | 1 << (a - 0xBFF0));
    }
    return 0;
}

} // namespace

// The flush runs even after a bad record, so writes already queued are sent. An error of the file
// takes precedence over a lost link.
int32_t mon_load_image(const char* path) {
    int32_t rc = readImage(path, writeRecord);
    if (!pod_flush() && !rc) rc = kDrvNoLink;
    return rc;
}

// Nothing is written to the emulator. The word is little-endian, so 05 01 00 00 gives 0x105, and
// VERSION stays untouched unless all four bytes were found.
int32_t mon_image_version(const char* path, uint32_t* version) {
    g_versionSeen = 0;
    if (const int32_t rc = readImage(path, collectVersion)) return rc;
    if (g_versionSeen != 0xF) return kDrvMonitorFile;
    *version = uint32_t(g_versionBytes[0]) | uint32_t(g_versionBytes[1]) << 8 |
               uint32_t(g_versionBytes[2]) << 16 | uint32_t(g_versionBytes[3]) << 24;
    return 0;
}

// Mode 1 stores the time-out through the caller's pointer, mode 0 sets it from there and takes
// values below 0x10000.
int32_t pod_op_montimeout(const FrameCall& c) {
    const uint16_t mode = uint16_t(c.a[0]);
    auto* p = reinterpret_cast<uint32_t*>(c.a[1]);
    if (!p || mode > 1) return kDrvBadCondition;
    if (mode == 1) {
        *p = pod_mon_timeout();
        return 0;
    }
    if (*p >= 0x10000) return kDrvBadCondition;
    pod_set_mon_timeout(*p);
    return 0;
}
