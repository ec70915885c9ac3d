// The trace and coverage memory tests of the ZJQ0, ZJQ0R and WYQ0
// emulators.
#include "selftest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

bool report(SelfTestCore& page, int32_t code, uint32_t a, uint32_t b, uint32_t read,
            uint32_t expected) {
    return page.ShowMessage(MSG_RETRY, page.FormatError(code), a, b, read, expected);
}

// ZJQ0: 32-byte frames from 0x10000000, the first three words compared.
int zjq0Trace(SelfTestCore& page, uint32_t x) {
    // x is 0 on the first run and 0xFFFFFFFF on the second, so the compared words are tested with
    // each bit both ways.
    constexpr uint32_t kStart = 0x10000000, kEnd = 0x10400000, kChunk = 4096;
    uint32_t words[kChunk / 4];
    uint32_t n = 0;
    for (uint32_t at = kStart; at < kEnd; at += kChunk) {
        for (uint32_t i = 0; i < kChunk / 4; ++i)
            words[i] = kP73[n++ % 73] ^ x;
        if (const int32_t rc = drvCall::E_Command(at, kChunk, words))
            if (page.FailedCall(rc)) return rc;
        page.m_done += kChunk;
        page.WorkBar();
    }
    uint32_t in[kChunk / 4] = {};
    n = 0;
    for (uint32_t at = kStart; at < kEnd; at += kChunk) {
        if (const int32_t rc = drvCall::D_Command(at, kChunk, in))
            if (page.FailedCall(rc)) return rc;
        // n is stepped in the loop head, so the continue below keeps the table in step with the
        // address.
        for (uint32_t i = 0; i < kChunk / 4; ++i, ++n) {
            const uint32_t expected = kP73[n % 73] ^ x;
            const uint32_t address = at + 4 * i;
            // Offsets 0, 4 and 8 of a frame count, and 12 to 28 are skipped. Address 0x10000024
            // has offset 4 and would be reported as frame 0x24 / 32 = 1, word 1.
            if ((address & 31) > 8 || in[i] == expected) continue;
            if (report(page, 0xF03, (address - kStart) / 32, (address / 4) % 8, in[i], expected))
                return -1;
        }
        page.m_done += kChunk;
        page.WorkBar();
    }
    return 0;
}

// ZJQ0R: 16-byte frames from 0x40000000, each written through the staging
// register; the word at offset 12 holds 12 bits.
int zjq0rTrace(SelfTestCore& page, uint32_t x) {
    constexpr uint32_t kStart = 0x40000000, kEnd = 0x40200000, kChunk = 0x80;
    for (uint32_t at = kStart; at < kEnd; at += 16) {
        const uint32_t k = (at - kStart) / 16;
        uint32_t frame[4];
        // Word j of frame k takes entry 4k + j, the same as a running count over all words, which
        // lets the read loop below use n alone. Frame 18 takes entries 72, 0, 1 and 2.
        for (uint32_t j = 0; j < 4; ++j)
            frame[j] = kP73[(4 * k + j) % 73] ^ x;
        // All 16 bytes go to the staging register before the 4-byte write to the frame's own
        // address, which carries only the first word.
        if (const int32_t rc = drvCall::E_Command(0x08080034, 16, frame))
            if (page.FailedCall(rc)) return rc;
        if (const int32_t rc = drvCall::E_Command(at, 4, frame))
            if (page.FailedCall(rc)) return rc;
        uint32_t ignored[4];
        // Neither the data nor the return code is used, and the read is not counted as work.
        drvCall::D_Command(kStart, 16, ignored);
        page.m_done += 16;
        page.WorkBar();
    }
    uint32_t in[kChunk / 4] = {};
    uint32_t n = 0;
    for (uint32_t at = kStart; at < kEnd; at += kChunk) {
        if (const int32_t rc = drvCall::D_Command(at, kChunk, in))
            if (page.FailedCall(rc)) return rc;
        for (uint32_t i = 0; i < kChunk / 4; ++i, ++n) {
            const uint32_t expected = kP73[n % 73] ^ x;
            const uint32_t address = at + 4 * i;
            // At offset 12 the expected value is cut to 12 bits but the read is not, so bits 12 to
            // 31 have to read as zero: expected 0xABCDE123 matches only 0x00000123.
            const bool ok = (address & 15) == 12 ? in[i] == (expected & 0xFFF) : in[i] == expected;
            if (ok) continue;
            if (report(page, 0xF03, (address - kStart) / 16, (address / 4) % 4, in[i], expected))
                return -1;
        }
        page.m_done += kChunk;
        page.WorkBar();
    }
    return 0;
}

// DATA written over START..END in CHUNK-byte pieces, each counted as work;
// the failed call's code when its box stops the test.
int writeWords(SelfTestCore& page, uint32_t start, uint32_t end, uint32_t chunk, uint32_t* data) {
    // Each piece is taken from the start of DATA again, so DATA must hold CHUNK bytes. The length
    // is passed as a uint16_t, so CHUNK has to stay below 0x10000.
    for (uint32_t at = start; at < end; at += chunk) {
        const uint32_t len = std::min(chunk, end - at);
        if (const int32_t rc = drvCall::E_Command(at, uint16_t(len), data))
            if (page.FailedCall(rc)) return rc;
        page.m_done += len;
        page.WorkBar();
    }
    return 0;
}

// The coverage area routine: words A, B, A, B ... then B, A, B, A ...
int coverageArea(SelfTestCore& page, uint32_t start, uint32_t end, uint32_t a, uint32_t b) {
    constexpr uint32_t kChunk = 0x4000;
    // The spare word lets phase 1 start at entry 1 and still have a full chunk to send, without a
    // second buffer.
    std::vector<uint32_t> buffer(kChunk / 4 + 1, 0);
    for (uint32_t i = 0; i < kChunk / 4; ++i)
        buffer[i] = (i & 1) ? b : a;
    std::vector<uint32_t> in(kChunk / 4, 0);
    for (int phase = 0; phase < 2; ++phase) {
        uint32_t* from = buffer.data() + phase;
        if (const int rc = writeWords(page, start, end, kChunk, from)) return rc;
        for (uint32_t at = start; at < end; at += kChunk) {
            const uint32_t len = std::min(kChunk, end - at);
            if (const int32_t rc = drvCall::D_Command(at, uint16_t(len), in.data()))
                if (page.FailedCall(rc)) return rc;
            for (uint32_t i = 0; i < len / 4; ++i)
                if (in[i] != from[i] &&
                    page.ShowMessage(MSG_RETRY, page.FormatError(0xF0A), at + 4 * i, in[i], from[i]))
                    return -1;
            page.m_done += len;
            page.WorkBar();
        }
    }
    return 0;
}

struct Area {
    uint32_t start, end;
};

uint64_t sizeOf(const std::vector<Area>& areas) {
    uint64_t n = 0;
    for (const Area& a : areas)
        n += a.end - a.start;
    return n;
}

// WYQ0 coverage: P31 in three-bit cells, 0x3E0-byte chunks.
int wyq0CoveragePattern(SelfTestCore& page, bool invert) {
    // 0x3E0 bytes are 248 words, exactly eight rounds of the 31 entries, so the pattern runs on
    // unbroken although writeWords restarts it for each piece. A different chunk size has to keep
    // that multiple. The last of the 1058 pieces is 32 bytes.
    constexpr uint32_t kStart = 0x30100000, kEnd = 0x30200000, kChunk = 0x3E0;
    page.WorkBar();
    uint32_t buffer[kChunk / 4], in[kChunk / 4];
    // Inverting flips only the low three bits of each byte: 0x05 becomes 0x02.
    for (uint32_t i = 0; i < kChunk / 4; ++i)
        buffer[i] = invert ? ~kP31[i % 31] & 0x07070707 : kP31[i % 31];
    if (const int rc = writeWords(page, kStart, kEnd, kChunk, buffer)) return rc;
    for (uint32_t at = kStart; at < kEnd; at += kChunk) {
        const uint32_t len = std::min(kChunk, kEnd - at);
        // An accepted failure skips the comparison here, whereas coverageArea compares even then.
        if (const int32_t rc = drvCall::D_Command(at, uint16_t(len), in)) {
            if (page.FailedCall(rc)) return rc;
        } else {
            for (uint32_t i = 0; i < len / 4; ++i)
                if (in[i] != buffer[i] &&
                    page.ShowMessage(MSG_RETRY, page.FormatError(0xF0A), at + 4 * i, in[i],
                                     buffer[i]))
                    return -1;
        }
        page.m_done += len;
        page.WorkBar();
    }
    return 0;
}

int wyq0Coverage(SelfTestCore& page) {
    const uint32_t address[3] = {0x30000004, 0x30000008, 0x3000000C};
    // The second row flips the low five bits of the first two registers and the low bit of the
    // third: 0x15 ^ 0x0A = 0x1F. The write results are ignored, so a failed write shows only
    // through the read-back.
    const uint32_t values[2][3] = {{0x15, 0x0A, 0x01}, {0x0A, 0x15, 0x00}};
    for (const auto& set : values) {
        for (int i = 0; i < 3; ++i) {
            uint32_t v = set[i];
            drvCall::E_Command(address[i], 4, &v);
        }
        for (int i = 0; i < 3; ++i) {
            uint32_t read = 0;
            if (const int32_t rc = drvCall::D_Command(address[i], 4, &read)) {
                if (page.FailedCall(rc)) return rc;
                continue;
            }
            if (read != set[i] &&
                page.ShowMessage(MSG_RETRY, page.FormatError(0xF0D), address[i], read, set[i]))
                return -1;
        }
    }
    page.StartWork(0x400000);
    const int rc = wyq0CoveragePattern(page, false);
    return rc ? rc : wyq0CoveragePattern(page, true);
}

using Frame = std::array<uint32_t, 5>;

// The 646 frames of the WYQ0 trace routine (160-bit values, word 0 lowest).
std::vector<Frame> wyq0Frames(bool invert) {
    // Frame 0 stays zero, 1 to 160 hold one bit, 161 to 319 two neighbouring bits, 320 to 322
    // fixed patterns, and 323 to 645 the complements of 0 to 322, which makes 2 * 323 = 646.
    std::vector<Frame> f(646, Frame{});
    auto setBit = [](Frame& v, unsigned bit) { v[bit / 32] |= 1u << (bit % 32); };
    for (unsigned b = 0; b < 160; ++b)
        setBit(f[1 + b], b);
    for (unsigned b = 0; b < 159; ++b) {
        setBit(f[161 + b], b);
        setBit(f[161 + b], b + 1);
    }
    f[320].fill(0x55555555);
    f[321].fill(0x33333333);
    f[322].fill(0x66666666);
    for (unsigned j = 0; j <= 322; ++j)
        for (int w = 0; w < 5; ++w)
            f[323 + j][w] = ~f[j][w];
    // As the upper half already complements the lower, inverting swaps the two: frame 0 becomes
    // all ones and frame 323 all zeros.
    if (invert)
        for (Frame& v : f)
            for (uint32_t& w : v)
                w = ~w;
    return f;
}

// The records of frames FIRST..FIRST+COUNT-1: the table, then 20 counter
// bytes a frame; the last three words of a record stay zero.
void wyq0Records(const std::vector<Frame>& table, uint32_t first, uint32_t count, uint8_t& counter,
                 uint8_t x, std::vector<uint32_t>& out) {
    out.assign(size_t(count) * 8, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t* rec = &out[size_t(i) * 8];
        if (first + i < table.size()) {
            std::memcpy(rec, table[first + i].data(), 20);
            continue;
        }
        uint8_t bytes[20];
        for (uint8_t& b : bytes) {
            b = uint8_t(counter ^ x);
            // Started at 1, the counter runs to 0xFE and skips 0 and 0xFF, which also holds after
            // the XOR with 0xFF. Its 254 values line up with the 20-byte frames again after 127
            // frames, one less than a chunk, so neighbouring chunks of counter frames differ.
            counter = counter == 0xFE ? 1 : uint8_t(counter + 1);
        }
        std::memcpy(rec, bytes, 20);
    }
}

int wyq0TraceFrames(SelfTestCore& page, bool invert) {
    constexpr uint32_t kFrames = 0x40000, kChunk = 128;
    page.WorkBar();
    const std::vector<Frame> table = wyq0Frames(invert);
    const uint8_t x = invert ? 0xFF : 0;
    std::vector<uint32_t> out, in(kChunk * 8);
    uint8_t counter = 1;
    for (uint32_t first = 0; first < kFrames; first += kChunk) {
        wyq0Records(table, first, kChunk, counter, x, out);
        if (const int32_t rc = drvCall::DebugTrcWrite(first, kChunk, reinterpret_cast<uintptr_t>(out.data())))
            if (page.FailedCall(rc)) return rc;
        page.m_done += kChunk;
        page.WorkBar();
    }
    // Starting at 1 again and walking the frames in the same order rebuilds the written records,
    // so they need not be stored.
    counter = 1;
    for (uint32_t first = 0; first < kFrames; first += kChunk) {
        // Built before the read is tried, so the counter moves on even when the read fails and
        // later frames stay in step.
        wyq0Records(table, first, kChunk, counter, x, out);
        if (const int32_t rc = drvCall::DebugTrcRead(first, kChunk, reinterpret_cast<uintptr_t>(in.data()))) {
            if (page.FailedCall(rc)) return rc;
        } else {
            for (uint32_t i = 0; i < kChunk; ++i)
                for (uint32_t w = 0; w < 5; ++w) {
                    const uint32_t read = in[i * 8 + w], expected = out[i * 8 + w];
                    if (read != expected && report(page, 0xF03, first + i, w, read, expected))
                        return -1;
                }
        }
        page.m_done += kChunk;
        page.WorkBar();
    }
    return 0;
}

int wyq0Trace(SelfTestCore& page) {
    // Work is counted in frames here: 0x40000 of them, written and read, in two runs.
    page.StartWork(0x100000);
    uint32_t v = 0x3FFFF, read = 0;
    drvCall::E_Command(0x10000008, 4, &v);
    drvCall::D_Command(0x10000008, 4, &read);
    // The two calls above are not checked themselves, and read starts at 0, so a value that was
    // never delivered ends here. The answer to the box is ignored: the test stops with -2 before
    // any frame is written.
    if (read != 0x3FFFF) {
        page.ShowMessage(MSG_STOP, page.FormatError(0xF02), 0x10000008u, read, 0x3FFFFu);
        return -2;
    }
    const int rc = wyq0TraceFrames(page, false);
    return rc ? rc : wyq0TraceFrames(page, true);
}

} // namespace

int TraceMemoryTest(SelfTestCore& page, EmuKind kind) {
    if (kind == EMU_ORBPOD_WYQ0) return wyq0Trace(page);
    const bool r = kind == EMU_ORBPOD_ZJQ0R;
    // Bytes of work, with the range written and read in two runs: 4 * 0x200000 for ZJQ0R and 4 *
    // 0x400000 otherwise. A kind that is neither WYQ0 nor ZJQ0R runs as ZJQ0.
    page.StartWork(r ? 0x800000 : 0x1000000);
    const int rc = r ? zjq0rTrace(page, 0) : zjq0Trace(page, 0);
    if (rc) return rc;
    return r ? zjq0rTrace(page, 0xFFFFFFFF) : zjq0Trace(page, 0xFFFFFFFF);
}

int CoverageMemoryTest(SelfTestCore& page, EmuKind kind) {
    if (kind == EMU_ORBPOD_WYQ0) return wyq0Coverage(page);
    if (kind == EMU_ORBPOD_ZJQ0) {
        const std::vector<Area> areas = {{0x200000, 0x23E000}, {0x240000, 0x310000},
                                         {0x400000, 0x510000}, {0x600000, 0x640000},
                                         {0x830000, 0x83C000}, {0x83EC00, 0x83FC00}};
        page.StartWork(4 * sizeOf(areas));
        for (const Area& a : areas)
            if (const int rc = coverageArea(page, a.start, a.end, 0, 1)) return rc;
        return 0;
    }
    const std::vector<Area> first = {{0x20100000, 0x2011E000},
                                     {0x2011E100, 0x2011FFE0},
                                     {0x21000000, 0x2101E000}};
    const std::vector<Area> second = {{0x20200000, 0x20210000}, {0x20400000, 0x20410000}};
    // 146 is the 73 passes of AreaTest32, each writing and reading; 4 is the two phases of
    // coverageArea, each doing the same.
    page.StartWork(146 * sizeOf(first) + 4 * sizeOf(second));
    // The name "Coverage" together with true makes areaTest report 0xF0A; with another name it
    // would report 0xF09.
    for (const Area& a : first)
        if (const int rc = AreaTest32(page, {a.start, a.end, "Coverage"}, true)) return rc;
    for (const Area& a : second)
        if (const int rc = coverageArea(page, a.start, a.end, 0x01000100, 0x00010001)) return rc;
    return 0;
}
