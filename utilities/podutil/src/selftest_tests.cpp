// The ICE register test and the emulator-space memory tests.
#include "selftest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A failed driver call as retry/cancel: the code on Cancel, 0 on Retry.
int32_t failedCall(SelfTestCore& page, int32_t rc) {
    return page.ShowMessage(MSG_RETRY, page.FormatError(rc)) ? rc : 0;
}

constexpr uint32_t kChunk = 4096;

} // namespace

namespace {

// A register read: true when it answered; a failed one is presented and its
// code left in *STOP on Cancel.
bool readReg(SelfTestCore& page, uint32_t address, uint32_t* read, int32_t* stop) {
    *read = 0;
    const int32_t rc = drvCall::D_Command(address, 4, read);
    if (rc) *stop = failedCall(page, rc);
    return rc == 0;
}

// A register that reads other than EXPECTED, presented: true on Cancel.
bool regMismatch(SelfTestCore& page, int32_t code, uint32_t address, uint32_t read,
                 uint32_t expected) {
    return read != expected &&
           page.ShowMessage(MSG_RETRY, page.FormatError(code), address, read, expected);
}

} // namespace

int IceRegisterTest(SelfTestCore& page, const IceRegSpec* rows, size_t n) {
    int32_t stop = 0;
    for (size_t r = 0; r < n; ++r) {
        const IceRegSpec& s = rows[r];
        uint32_t read = 0;
        if (!readReg(page, s.address, &read, &stop)) {
            if (stop) return stop;
            continue;
        }
        if (regMismatch(page, 0xF0D, s.address, read, (read & ~s.initialMask) | s.initial))
            return -1;
    }
    page.Bar(0);
    std::vector<uint32_t> written(n);
    for (uint32_t p = 0; p < 73; ++p) {
        const uint32_t x = 300 + 200 * p;
        for (size_t r = 0; r < n; ++r) {
            written[r] = (kP73[(p + r) % 73] | rows[r].set) & rows[r].writable;
            if (const int32_t rc = drvCall::E_Command(rows[r].address, 4, &written[r]))
                if (failedCall(page, rc)) return rc;
        }
        page.Bar(int((x - 100) / 147));
        for (size_t r = 0; r < n; ++r) {
            const IceRegSpec& s = rows[r];
            uint32_t read = 0;
            if (!readReg(page, s.address, &read, &stop)) {
                if (stop) return stop;
                continue;
            }
            if (regMismatch(page, 0xF02, s.address, read,
                            (written[r] & s.compare) | (read & ~s.compare)))
                return -1;
        }
        page.Bar(int(x / 147));
    }
    return 0;
}

namespace {

// One emulator-space area: PASSES passes, word n of a pass from TABLE entry
// (pass + n) mod LENGTH; COMPARE the bits of a read word that count.
struct AreaRun {
    const uint32_t* table;
    uint32_t length, passes, compare;
    bool scaled;
};

void bar(SelfTestCore& page, bool scaled) {
    if (!page.m_total) return;
    if (scaled)
        page.Bar(int((page.m_done / 16) * 100 / (page.m_total / 16)));
    else
        page.Bar(int(page.m_done * 100 / page.m_total));
}

int areaTest(SelfTestCore& page, const MemArea& area, const AreaRun& run) {
    const bool coverage = run.scaled && std::strcmp(area.name, "Coverage") == 0;
    uint32_t out[kChunk / 4];
    // What a failed read leaves: the previous chunk's data, zeros at first.
    uint32_t in[kChunk / 4] = {};
    for (uint32_t p = 0; p < run.passes; ++p) {
        uint32_t index = p;
        for (uint32_t at = area.start; at < area.end; at += kChunk) {
            const uint32_t len = std::min(kChunk, area.end - at);
            for (uint32_t i = 0; i < len / 4; ++i)
                out[i] = run.table[index++ % run.length];
            if (const int32_t rc = drvCall::E_Command(at, uint16_t(len), out))
                if (failedCall(page, rc)) return rc;
            page.m_done += len;
            bar(page, run.scaled);
        }
        index = p;
        for (uint32_t at = area.start; at < area.end; at += kChunk) {
            const uint32_t len = std::min(kChunk, area.end - at);
            if (const int32_t rc = drvCall::D_Command(at, uint16_t(len), in))
                if (failedCall(page, rc)) return rc;
            for (uint32_t i = 0; i < len / 4; ++i) {
                const uint32_t expected = run.table[index++ % run.length];
                const uint32_t read = in[i] & run.compare;
                if (read == expected) continue;
                const int stop =
                    coverage ? page.ShowMessage(MSG_RETRY, page.FormatError(0xF0A), at + 4 * i,
                                                read, expected)
                             : page.ShowMessage(MSG_RETRY, page.FormatError(0xF09), area.name,
                                                at + 4 * i, read, expected);
                if (stop) return -1;
            }
            page.m_done += len;
            bar(page, run.scaled);
        }
    }
    return 0;
}

const uint32_t* p25Words() {
    static const std::vector<uint32_t> words(std::begin(kP25), std::end(kP25));
    return words.data();
}

struct MemTest {
    const char* name;
    bool eightBit;
    std::vector<MemArea> areas;
};

const std::vector<MemTest>& zjq0Tests() {
    static const std::vector<MemTest> tests = {
        {"IROM test", false, {{0x00000, 0x0F000, "IROM"}, {0x80000, 0x8C000, "ALT ROM"}}},
        {"IRAM test",
         true,
         {{0xD0000, 0xDE000, "IXRAM"},
          {0xE0C00, 0xE1B80, "IHRAM"},
          {0xE0000, 0xE0C00, "SLA1-3 copy"},
          {0xE1C00, 0xE2000, "SFR copy"},
          {0x90000, 0x9E000, "ALT IXRAM"},
          {0xE2000, 0xE2780, "ALT IHRAM"}}},
        {"Emulation ROM test", false, {{0x60000, 0x6F800, "Emulation ROM"}}},
        {"BANK ROM test", false, {{0x10000, 0x44000, "BANK ROM"}}},
    };
    return tests;
}

} // namespace

int AreaTest32(SelfTestCore& page, const MemArea& area, bool scaled) {
    return areaTest(page, area, {kP73, 73, 73, 0xFFFFFFFF, scaled});
}

int AreaTest8(SelfTestCore& page, const MemArea& area) {
    return areaTest(page, area, {p25Words(), 25, 25, 0xFF, false});
}

int Zjq0MemoryTest(SelfTestCore& page, const char* name) {
    for (const MemTest& t : zjq0Tests()) {
        if (std::strcmp(t.name, name) != 0) continue;
        uint64_t bytes = 0;
        for (const MemArea& a : t.areas)
            bytes += a.end - a.start;
        page.StartWork(uint64_t(t.eightBit ? 25 : 73) * 2 * bytes);
        page.Bar(0);
        for (const MemArea& a : t.areas)
            if (const int rc = t.eightBit ? AreaTest8(page, a) : AreaTest32(page, a)) return rc;
        return 0;
    }
    return -2;
}
