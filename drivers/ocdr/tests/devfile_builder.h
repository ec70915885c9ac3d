// Small device files for the tests: a header, a directory and sections of
// records, written to a file of the test's own.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ocdrtest {

// Builds a device file in memory and writes it to disk. The static helpers encode records with the
// low byte first, section() collects them in call order and returns the object for chaining, and
// bytes() joins an 80-byte header, one 12-byte directory entry per section and then the data.
// bytes() changes nothing in the object, so a test can take the result, alter single fields with
// put16 or put32 and pass it to write().
class DevFile {
  public:
    using Bytes = std::vector<uint8_t>;
    static void put16(Bytes& b, size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    static void put32(Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }
    // A section of COUNT records (the bytes given, any length).
    DevFile& section(const char* tag, uint16_t count, const Bytes& data) {
        // The count is stored as given and not compared with the data, and the tag needs at least
        // two characters.
        sections_.push_back({tag, count, data});
        return *this;
    }
    // 8-byte items of kind, sub and value (FL and OD).
    static Bytes items(std::initializer_list<std::array<uint32_t, 3>> list) {
        Bytes b;
        for (const auto& it : list) {
            Bytes r(8);
            put16(r, 0, uint16_t(it[0]));
            put16(r, 2, uint16_t(it[1]));
            put32(r, 4, it[2]);
            b.insert(b.end(), r.begin(), r.end());
        }
        return b;
    }
    // A 40-byte SFR record.
    static Bytes sfr(const char* name, uint16_t kind, uint16_t addr, uint16_t flags,
                     uint8_t attr = 0, uint32_t bits = 0) {
        Bytes r(40);
        std::memcpy(r.data(), name, std::min<size_t>(std::strlen(name), 16));
        r[17] = attr;
        put16(r, 20, kind);
        put16(r, 22, addr);
        put16(r, 26, flags);
        put32(r, 28, bits);
        return r;
    }
    static Bytes alias(const char* name, uint16_t to) {
        Bytes r(24);
        std::memcpy(r.data(), name, std::min<size_t>(std::strlen(name), 16));
        put16(r, 16, to);
        return r;
    }
    static Bytes area(uint32_t start, uint32_t end, uint16_t kind) {
        Bytes r(16);
        put32(r, 0, start);
        put32(r, 4, end);
        put16(r, 8, kind);
        return r;
    }
    static Bytes ev(uint16_t word, uint8_t option) {
        Bytes r(8);
        // The word sits at the odd offset 1: ev(0x1234, 5) starts with 00 34 12 05.
        put16(r, 1, word);
        r[3] = option;
        return r;
    }
    Bytes bytes() const {
        Bytes b(80);
        b[0] = 0x1A;
        put16(b, 40, 0x0102);
        // Only the first 16 characters are copied, so the name fills its field without a
        // terminating zero.
        std::memcpy(&b[52], "ZJQ0R-TEST-CHIP-NAME", 16);
        std::memcpy(&b[68], "SECONDXX", 8);
        put16(b, 76, uint16_t(sections_.size()));
        // Offsets count from the start of the file. With two sections the data begins at 80 + 24 =
        // 104; if the first holds 10 bytes, the second starts at 114. An empty section gets offset
        // 0.
        uint32_t off = uint32_t(80 + 12 * sections_.size());
        Bytes data;
        for (const Section& s : sections_) {
            Bytes d(12);
            d[0] = uint8_t(s.tag[0]);
            d[1] = uint8_t(s.tag[1]);
            put16(d, 2, s.count);
            put32(d, 4, s.data.empty() ? 0 : off + uint32_t(data.size()));
            b.insert(b.end(), d.begin(), d.end());
            data.insert(data.end(), s.data.begin(), s.data.end());
        }
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
    static bool write(const std::string& path, const Bytes& b) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
        // fclose comes first in the test so that the file is closed even after a short write.
        return std::fclose(f) == 0 && ok;
    }

  private:
    struct Section {
        std::string tag;
        uint16_t count;
        Bytes data;
    };
    std::vector<Section> sections_;
};

} // namespace ocdrtest
