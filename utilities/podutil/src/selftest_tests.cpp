// The ICE register test and the emulator-space memory tests.
#include "selftest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kChunk = 4096;

// A register read: true when it answered; a failed one is presented and its
// code left in *STOP on Cancel.
bool readReg(SelfTestCore& page, uint32_t address, uint32_t* read, int32_t* stop) {
    *read = 0;
    // Zero counts as success. On failure *stop takes what FailedCall returns, where 0 means carry
    // on; on success it is left alone, so callers must start it at 0.
    const int32_t rc = drvCall::D_Command(address, 4, read);
    if (rc) *stop = page.FailedCall(rc);
    return rc == 0;
}

// A register that reads other than EXPECTED, presented: true on Cancel.
bool regMismatch(SelfTestCore& page, int32_t code, uint32_t address, uint32_t read,
                 uint32_t expected) {
    return read != expected &&
           page.ShowMessage(MSG_RETRY, page.FormatError(code), address, read, expected);
}

} // namespace

namespace {

// Step 1: the reset values under their masks (0xF0D).
int initialValues(SelfTestCore& page, const IceRegSpec* rows, size_t n) {
    int32_t stop = 0;
    for (size_t r = 0; r < n; ++r) {
        const IceRegSpec& s = rows[r];
        uint32_t read = 0;
        if (!readReg(page, s.address, &read, &stop)) {
            if (stop) return stop;
            continue;
        }
        // Bits outside initialMask are copied from the read value, so they do not count unless
        // initial sets them. With mask 0x0F and initial 0x05, a read of 0xA5 passes, while 0xA7 is
        // reported against 0xA5.
        if (regMismatch(page, 0xF0D, s.address, read, (read & ~s.initialMask) | s.initial))
            return -1;
    }
    return 0;
}

// Pass P: every row written from P73 index P, then read back (0xF02).
int pattern(SelfTestCore& page, const IceRegSpec* rows, size_t n, uint32_t p,
            std::vector<uint32_t>& written, int writtenBar) {
    int32_t stop = 0;
    for (size_t r = 0; r < n; ++r) {
        // set forces bits to 1, then writable clears the rest, so a bit in set but not in writable
        // goes out as 0. Table entry 0x12 with set 0x01 and writable 0x0F gives 0x03. Each pass
        // shifts the table by one row.
        written[r] = (kP73[(p + r) % 73] | rows[r].set) & rows[r].writable;
        if (const int32_t rc = drvCall::E_Command(rows[r].address, 4, &written[r]))
            if (page.FailedCall(rc)) return rc;
    }
    if (writtenBar >= 0) page.Bar(writtenBar);
    // Reading starts only after the last row is written, so a write that disturbs another register
    // in the list can show up here.
    for (size_t r = 0; r < n; ++r) {
        const IceRegSpec& s = rows[r];
        uint32_t read = 0;
        if (!readReg(page, s.address, &read, &stop)) {
            if (stop) return stop;
            continue;
        }
        if (regMismatch(page, 0xF02, s.address, read, (written[r] & s.compare) | (read & ~s.compare)))
            return -1;
    }
    return 0;
}

int32_t writeWord(uint32_t address, uint32_t value) {
    return drvCall::E_Command(address, 4, &value);
}

// A set-up word written with 0 and then 3 must read 3.
int zeroThenThree(SelfTestCore& page, uint32_t address) {
    int32_t stop = 0;
    // The 0 goes first so that a lost second write shows as a read of 0, even where the word held
    // 3 before.
    for (uint32_t v : {0u, 3u})
        if (const int32_t rc = writeWord(address, v))
            if (page.FailedCall(rc)) return rc;
    uint32_t read = 0;
    if (!readReg(page, address, &read, &stop)) return stop;
    return regMismatch(page, 0xF0D, address, read, 3) ? -1 : 0;
}

// Low byte first: bytes 0x34, 0x12 give 0x1234. The highest offset used is 60, so m_boardInfo
// needs at least 62 entries.
uint16_t boardWord(const SelfTestCore& page, size_t offset) {
    return uint16_t(page.m_boardInfo[offset] | page.m_boardInfo[offset + 1] << 8);
}

} // namespace

// The reset values have to be checked before the first pass, since pattern overwrites the same
// registers. Returns 0 when finished, -1 on Cancel at a mismatch, and another nonzero value when a
// failed call stops it.
int IceRegisterTest(SelfTestCore& page, const IceRegSpec* rows, size_t n) {
    if (const int rc = initialValues(page, rows, n)) return rc;
    page.Bar(0);
    std::vector<uint32_t> written(n);
    for (uint32_t p = 0; p < 73; ++p) {
        // The bar has 147 steps of 100: one for the reset values and two for each pass. Pass 0
        // shows 200 / 147 = 1 after the writes and 300 / 147 = 2 after the reads; pass 72 ends at
        // 14700 / 147 = 100.
        const uint32_t x = 300 + 200 * p;
        if (const int rc = pattern(page, rows, n, p, written, int((x - 100) / 147))) return rc;
        page.Bar(int(x / 147));
    }
    return 0;
}

int IceRegisterTestWyq0(SelfTestCore& page, const IceRegSpec* rows, size_t n) {
    page.Bar(0);
    for (uint32_t address : {0x10030000u, 0x60000018u})
        if (const int rc = zeroThenThree(page, address)) return rc;
    int32_t stop = 0;
    uint32_t read = 0;
    if (readReg(page, 0x20000000, &read, &stop)) {
        if (regMismatch(page, 0xF0D, 0x20000000, read, read | 0x000C0000)) return -1;
    } else if (stop) {
        return stop;
    }
    // An early control board (entry 0): its ICE must not report 10b in
    // bits 16-17 of 0x60000004.
    const uint16_t id = boardWord(page, 56), ver1 = boardWord(page, 58), ver2 = boardWord(page, 60);
    // The two words compare as one version, ver1 first: 0x01FF with any ver2 and 0x0200 with 1 are
    // checked, while 0x0200 with 2 and anything later are not.
    if (id == 1 && (ver1 < 0x0200 || (ver1 == 0x0200 && ver2 < 2))) {
        if (readReg(page, 0x60000004, &read, &stop)) {
            if (((read >> 16) & 3) == 2 &&
                page.ShowMessage(MSG_RETRY, page.FormatError(0xF0D), 0x60000004u, read,
                                 read | 0x00030000))
                return -1;
        } else if (stop) {
            return stop;
        }
    }
    if (const int rc = initialValues(page, rows, n)) return rc;
    page.Bar(1);
    writeWord(0x10050900, 0);
    std::vector<uint32_t> written(n);
    for (uint32_t p = 0; p < 73; ++p) {
        if (const int rc = pattern(page, rows, n, p, written, -1)) return rc;
        // Here the bar has 74 steps, one for the reset values and one per pass, so it runs from
        // 200 / 74 = 2 to 7400 / 74 = 100. The -1 above keeps pattern from moving it.
        page.Bar(int((200 + 100 * p) / 74));
    }
    return 0;
}

namespace {

struct RegBuffer {
    uint32_t start, end, compare;
};

int bufferTest(SelfTestCore& page, const RegBuffer& b) {
    auto bar = [&] { page.Bar(int(page.m_done * 100 / page.m_total)); };
    // Can stay unset because it is compared only after a successful D_Command. 73 words hold the
    // longest burst, 292 bytes.
    uint32_t in[73];
    for (uint32_t p = 0; p < 73; ++p) {
        bar();
        // Bursts straight from P73: from entry P to its end, then the whole
        // table, cut at the buffer's end.
        for (int phase = 0; phase < 2; ++phase) {
            uint32_t first = p;
            for (uint32_t at = b.start; at < b.end;) {
                // For the 0x400-byte buffer and p = 70 the bursts are 12 bytes, three of 292 and a
                // last one of 136. Both phases cut the range the same way, so in[i] lines up with
                // kP73[first + i].
                const uint32_t len = std::min((73 - first) * 4, b.end - at);
                if (phase == 0) {
                    if (const int32_t rc = drvCall::E_Command(at, uint16_t(len),
                                                              const_cast<uint32_t*>(kP73 + first)))
                        if (page.FailedCall(rc)) return rc;
                } else if (const int32_t rc = drvCall::D_Command(at, uint16_t(len), in)) {
                    if (page.FailedCall(rc)) return rc;
                } else {
                    for (uint32_t i = 0; i < len / 4; ++i) {
                        const uint32_t expected =
                            (kP73[first + i] & b.compare) | (in[i] & ~b.compare);
                        if (in[i] != expected &&
                            page.ShowMessage(MSG_RETRY, page.FormatError(0xF02), at + 4 * i,
                                             in[i], expected))
                            return -1;
                    }
                }
                at += len;
                first = 0;
            }
            if (phase == 0) bar();
        }
        page.m_done += 1;
        bar();
    }
    return 0;
}

} // namespace

int IceRegisterBufferTest(SelfTestCore& page, bool interface) {
    static const RegBuffer kWyq0[] = {{0x10048000, 0x10048400, 0xFFFFFFFF},
                                      {0x10061000, 0x10062000, 0x07FF07FF},
                                      {0x60001000, 0x60005000, 0x07070707}};
    static const RegBuffer kInterface[] = {{0x10048000, 0x10048400, 0xFFFFFFFF}};
    const RegBuffer* buffers = interface ? kInterface : kWyq0;
    const size_t count = interface ? 1 : 3;
    page.StartWork(73 * count);
    if (!interface) writeWord(0x10060000, 0x00FFFFFF);
    for (size_t i = 0; i < count; ++i)
        if (const int rc = bufferTest(page, buffers[i])) return rc;
    return 0;
}

namespace {

// One emulator-space area: PASSES passes, word n of a pass from TABLE entry
// (pass + n) mod LENGTH; COMPARE the bits of a read word that count.
struct AreaRun {
    const uint32_t* table;
    uint32_t length, passes, compare;
    // Chooses the bar arithmetic and, for an area named "Coverage", the error code of a mismatch.
    bool scaled;
};

void bar(SelfTestCore& page, bool scaled) {
    // A zero total would divide by zero, so nothing is drawn. When scaled, both figures are first
    // cut to whole units of 16, so the total must be at least 16: 40 of 100 gives 2 * 100 / 6 =
    // 33, not 40.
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
            // The index runs on across chunks. 1024 words are 14 rounds of a 73-entry table and 2
            // more, so in pass 0 the second chunk starts at entry 2.
            for (uint32_t i = 0; i < len / 4; ++i)
                out[i] = run.table[index++ % run.length];
            if (const int32_t rc = drvCall::E_Command(at, uint16_t(len), out))
                if (page.FailedCall(rc)) return rc;
            page.m_done += len;
            bar(page, run.scaled);
        }
        // Going back to p regenerates the values just written, so no copy of the area is kept. The
        // whole area is written before any of it is read, so a write that lands elsewhere in it
        // can be caught.
        index = p;
        for (uint32_t at = area.start; at < area.end; at += kChunk) {
            const uint32_t len = std::min(kChunk, area.end - at);
            // If the user goes on after a failed read, the loop below still compares what in
            // holds, so one failed chunk can raise many boxes.
            if (const int32_t rc = drvCall::D_Command(at, uint16_t(len), in))
                if (page.FailedCall(rc)) return rc;
            for (uint32_t i = 0; i < len / 4; ++i) {
                const uint32_t expected = run.table[index++ % run.length];
                // Only the read is masked, so a table entry with bits outside compare could never
                // match. With 0xFF a read of 0xABCDEF12 counts as 0x12, and the box shows that
                // masked value.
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

// Copies the table once, on the first call, into the 32-bit words AreaRun needs. The vector is
// static and const, so the pointer stays valid afterwards.
const uint32_t* p25Words() {
    static const std::vector<uint32_t> words(std::begin(kP25), std::end(kP25));
    return words.data();
}

struct MemTest {
    EmuKind kind;
    const char* name;
    // eightBit picks AreaTest8 and its 25 passes instead of AreaTest32 and its 73; scaled reaches
    // only AreaTest32.
    bool eightBit, scaled;
    std::vector<MemArea> areas;
};

const std::vector<MemTest>& emuSpaceTests() {
    static const std::vector<MemTest> tests = {
        {EMU_ORBPOD_ZJQ0,
         "IROM test",
         false,
         false,
         {{0x00000, 0x0F000, "IROM"}, {0x80000, 0x8C000, "ALT ROM"}}},
        {EMU_ORBPOD_ZJQ0,
         "IRAM test",
         true,
         false,
         {{0xD0000, 0xDE000, "IXRAM"},
          {0xE0C00, 0xE1B80, "IHRAM"},
          {0xE0000, 0xE0C00, "SLA1-3 copy"},
          {0xE1C00, 0xE2000, "SFR copy"},
          {0x90000, 0x9E000, "ALT IXRAM"},
          {0xE2000, 0xE2780, "ALT IHRAM"}}},
        {EMU_ORBPOD_ZJQ0, "Emulation ROM test", false, false, {{0x60000, 0x6F800, "Emulation ROM"}}},
        {EMU_ORBPOD_ZJQ0, "BANK ROM test", false, false, {{0x10000, 0x44000, "BANK ROM"}}},
        {EMU_ORBPOD_ZJQ0R,
         "IROM test",
         false,
         true,
         {{0x1000000, 0x1100000, "IROM"},
          {0x2000000, 0x2001800, "ALT ROM"},
          {0x2004000, 0x2004800, "ALT ROM"},
          {0x2005800, 0x2006000, "ALT ROM"}}},
        {EMU_ORBPOD_ZJQ0R,
         "IRAM test",
         true,
         false,
         {{0x1102000, 0x1103000, "BRAM"},
          {0x1103000, 0x113FB80, "IRAM"},
          {0x2038000, 0x203FB80, "ALT IRAM"}}},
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

int EmuSpaceMemoryTest(SelfTestCore& page, EmuKind kind, const char* name) {
    for (const MemTest& t : emuSpaceTests()) {
        if (t.kind != kind || std::strcmp(t.name, name) != 0) continue;
        uint64_t bytes = 0;
        for (const MemArea& a : t.areas)
            bytes += a.end - a.start;
        // Each byte is written and read once per pass, hence the 2. The Emulation ROM test covers
        // 0xF800 bytes, so its total is 73 * 2 * 63488 = 9269248. m_done runs on from area to
        // area, so the total has to cover them all.
        page.StartWork(uint64_t(t.eightBit ? 25 : 73) * 2 * bytes);
        page.Bar(0);
        for (const MemArea& a : t.areas)
            if (const int rc = t.eightBit ? AreaTest8(page, a) : AreaTest32(page, a, t.scaled))
                return rc;
        return 0;
    }
    // No test has this kind and name; the value differs from the -1 of a Cancel.
    return -2;
}
