// Fixtures of the Intel HEX and S-record tests: a file with given text, a
// sink that records what the readers deliver, and a memory image source.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fio_text.h"

// An anonymous file holding text, positioned at its end (the readers seek).
inline FILE* TextFile(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    return f;
}

inline std::string FileText(FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// The data calls a reader makes: address and bytes, in order.
using SinkCalls = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

struct Capture : FioDataSink {
    SinkCalls calls;
    std::map<uint32_t, uint8_t> bytes;
    int ends = 0;
    int data(uint32_t addr, const uint8_t* b, uint32_t n) override {
        calls.push_back({addr, std::vector<uint8_t>(b, b + n)});
        for (uint32_t i = 0; i < n; ++i)
            bytes[addr + i] = b[i];
        return 0;
    }
    int end() override {
        ++ends;
        return 0;
    }
};

// Reads text with a reader: result and capture.
inline int ReadText(int (*reader)(FILE*, uint32_t, FioDataSink&), const std::string& text,
                    Capture& cap, uint32_t offset = 0) {
    FILE* f = TextFile(text);
    int rc = reader(f, offset, cap);
    std::fclose(f);
    return rc;
}

// A damaged line between two good ones (the good one at 0x10 first).
struct BadLine {
    const char* name;
    std::string line;
    int rc;
    bool atEnd = false; // the line ends the file
};

// Each bad line is refused with its code before any of its bytes is
// delivered; the line before it stays delivered, the lines after it are not read.
inline void ExpectRefused(int (*reader)(FILE*, uint32_t, FioDataSink&), const std::string& good,
                          const std::vector<BadLine>& cases) {
    for (const auto& c : cases) {
        Capture cap;
        EXPECT_EQ(ReadText(reader, good + c.line + (c.atEnd ? "" : good), cap), c.rc) << c.name;
        ASSERT_EQ(cap.calls.size(), 1u) << c.name;
        EXPECT_EQ(cap.calls[0].first, 0x10u) << c.name;
        EXPECT_EQ(cap.ends, 0) << c.name;
    }
}

// A well-formed Intel HEX record line without its line end.
inline std::string HexRec(int type, uint32_t addr, const std::vector<uint8_t>& data) {
    char buf[600];
    char* p = buf;
    *p++ = ':';
    p = fioPutHex(p, static_cast<uint32_t>(data.size()), 2);
    p = fioPutHex(p, addr, 4);
    p = fioPutHex(p, static_cast<uint32_t>(type), 2);
    uint8_t sum = static_cast<uint8_t>(data.size() + (addr >> 8) + addr + type);
    for (uint8_t b : data) {
        p = fioPutHex(p, b, 2);
        sum = static_cast<uint8_t>(sum + b);
    }
    p = fioPutHex(p, static_cast<uint8_t>(-sum), 2);
    return std::string(buf, p);
}

// A well-formed S-record line without its line end; addrDigits 0, 4, 6 or 8.
inline std::string SRec(char type, int addrDigits, uint32_t addr,
                        const std::vector<uint8_t>& data) {
    char buf[600];
    char* p = buf;
    *p++ = 'S';
    *p++ = type;
    uint32_t count = static_cast<uint32_t>(addrDigits / 2 + data.size() + 1);
    p = fioPutHex(p, count, 2);
    uint32_t sum = count;
    if (addrDigits) p = fioPutHex(p, addr, addrDigits);
    for (int i = 0; i < addrDigits / 2; ++i)
        sum += addr >> (8 * i);
    for (uint8_t b : data) {
        p = fioPutHex(p, b, 2);
        sum += b;
    }
    p = fioPutHex(p, static_cast<uint8_t>(~sum), 2);
    return std::string(buf, p);
}

// Memory from 0 to mem.size(); the block at failAddr answers failErr; flat
// maps addresses with a bank to flat ROM addresses.
struct ImageSource : FioImageSource {
    std::vector<uint8_t> mem;
    uint32_t failAddr = ~0u;
    int failErr = 0;
    bool flat = false;
    // SIZE bytes, each the low byte of its address.
    void fillCounting(size_t size) {
        mem.resize(size);
        for (size_t i = 0; i < size; ++i)
            mem[i] = static_cast<uint8_t>(i);
    }
    int read(uint32_t addr, uint8_t* buf, uint32_t n) override {
        if (addr <= failAddr && failAddr < addr + n) return failErr;
        for (uint32_t i = 0; i < n; ++i)
            buf[i] = mem[addr + i];
        return 0;
    }
    uint32_t recordAddress(uint32_t a) override {
        return flat ? ((a & 0xF0000) >> 2) + (a & 0xFFFF) : a;
    }
};

// Random ranges with gaps inside [0, size), ascending.
inline std::vector<std::pair<uint32_t, uint32_t>> RandomRanges(std::mt19937& rng, uint32_t size) {
    std::vector<std::pair<uint32_t, uint32_t>> r;
    uint32_t a = rng() % 64;
    while (a < size) {
        uint32_t n = std::min<uint32_t>(1 + rng() % 3000, size - a);
        r.push_back({a, n});
        a += n + 1 + rng() % 5000;
    }
    return r;
}

// Writes random ranges of a random image with Writer, reads the file back
// with reader and compares byte for byte, gaps included.
template <class Writer>
void RoundTrip(int (*reader)(FILE*, uint32_t, FioDataSink&), uint32_t size, unsigned seed,
               std::string* text = nullptr) {
    std::mt19937 rng(seed);
    ImageSource src;
    src.mem.resize(size);
    for (auto& b : src.mem)
        b = static_cast<uint8_t>(rng());
    auto ranges = RandomRanges(rng, size);
    std::map<uint32_t, uint8_t> want;
    FILE* f = std::tmpfile();
    {
        Writer w(f, src);
        for (auto [a, n] : ranges) {
            ASSERT_EQ(w.range(a, n), 0);
            for (uint32_t i = 0; i < n; ++i)
                want[a + i] = src.mem[a + i];
        }
        ASSERT_EQ(w.finish(), 0);
    }
    if (text) *text = FileText(f);
    Capture cap;
    EXPECT_EQ(reader(f, 0, cap), 0);
    std::fclose(f);
    EXPECT_EQ(cap.ends, 1);
    EXPECT_TRUE(cap.bytes == want) << "seed " << seed;
}

// Records of every length up to 40 bytes and of the longest read back as their bytes,
// with "\n" or "\r\n", in upper- or lower-case digits; a bad character at
// any digit from firstChecked on refuses the record with 0xC012, the records
// before it delivered. line(addr, data) builds a data record at addr.
template <class Line>
void ExpectRecordsOfEveryLength(int (*reader)(FILE*, uint32_t, FioDataSink&), Line line,
                                size_t firstChecked, size_t longest) {
    std::mt19937 rng(11);
    std::vector<size_t> lengths(41);
    for (size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = i + 1;
    lengths.push_back(longest);
    for (size_t n : lengths) {
        std::vector<uint8_t> data(n);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        std::string rec = line(0x100, data), lower = rec;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lower[0] = rec[0];
        std::string good = line(0x10, {1, 2, 3}) + "\n";
        Capture cap;
        EXPECT_EQ(ReadText(reader, good + rec + "\r\n" + lower + "\n" + good, cap), 0) << n;
        ASSERT_EQ(cap.calls.size(), 4u) << n;
        EXPECT_EQ(cap.calls[1].second, data) << n;
        EXPECT_EQ(cap.calls[2].second, data) << n;
        for (size_t at = firstChecked; at < rec.size(); ++at)
            for (char bad : {'G', 'g', '/', ':', '@', '`', '\x10', '\x19', ' ', '\xB0'}) {
                std::string damaged = rec;
                damaged[at] = bad;
                Capture one;
                EXPECT_EQ(ReadText(reader, good + damaged + "\n" + good, one), 0xC012)
                    << n << " at " << at << " " << int(bad);
                EXPECT_EQ(one.calls.size(), 1u) << n << " at " << at;
            }
    }
}
