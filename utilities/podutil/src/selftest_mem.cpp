// The target memory tests: the ZJQ0S area test and the WYQ0 routine through
// the driver's memory functions.
#include "selftest.h"

#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Passes the length as a count of 4-byte words in a 16-bit field, so one call can carry at most
// 0xFFFF words. The largest chunk used here, 0x34000 bytes, is 0xD000 words and fits; a chunk of
// 0x40000 bytes would be 0x10000 words and wrap to 0.
int32_t memWrite(uint32_t address, void* data, uint32_t words) {
    ExMemReq req{};
    req.addr = address;
    req.acc_size = 2;
    req.data = data;
    req.count = uint16_t(words);
    return drvCall::ex_memwrite(&req);
}

// Unlike memWrite, takes its length in bytes and passes it through number, leaving count at 0.
int32_t memRead(uint32_t address, void* data, uint32_t bytes) {
    ExMemReq req{};
    req.addr = address;
    req.number = bytes;
    req.acc_size = 2;
    req.data = data;
    return drvCall::ex_memread(&req);
}

// The counter bytes: 1 up to 0xFE, then 1 again.
struct Counter {
    // Starts at 1 and skips both 0 and 0xFF, so the cycle is 254 values long; counterAt depends on
    // exactly this start and length.
    uint8_t next = 1;
    uint8_t take() {
        const uint8_t c = next;
        next = next == 0xFE ? 1 : uint8_t(next + 1);
        return c;
    }
};

// The words of a chunk against what was read: 0xF09 for each that differs.
bool compareWords(SelfTestCore& page, const char* name, uint32_t at, const uint8_t* read,
                  const uint8_t* expected, uint32_t len) {
    // Steps by whole words; a tail of fewer than 4 bytes is not compared.
    for (uint32_t i = 0; i + 4 <= len; i += 4) {
        uint32_t r, e;
        std::memcpy(&r, read + i, 4);
        std::memcpy(&e, expected + i, 4);
        // FormatError marks the test NG before the box appears. Retry does not read the word
        // again: it lets the comparison go on with the next word, while Cancel returns true and
        // ends the test.
        if (r != e && page.ShowMessage(MSG_RETRY, page.FormatError(0xF09), name, at + i, r, e))
            return true;
    }
    return false;
}

// The ZJQ0S data: the P25 values, then counter bytes, each inverted when
// asked.
std::vector<uint8_t> areaData(bool invert, uint32_t size) {
    std::vector<uint8_t> d(size);
    Counter c;
    // XOR with 0xFF gives the complement, so the two passes of a test put both a 0 and a 1 into
    // each bit. The first counter byte, at index 25, is 1 in the plain pass and 0xFE in the
    // inverted one.
    const uint8_t x = invert ? 0xFF : 0;
    for (uint32_t i = 0; i < size; ++i)
        d[i] = uint8_t((i < 25 ? kP25[i] : c.take()) ^ x);
    return d;
}

// The WYQ0 data: the table's words once, then counter bytes.
std::vector<uint8_t> routineData(uint32_t mode, uint32_t size, uint32_t* tableBytes) {
    // Bit 1 of the mode picks the table (272 words or 73), bit 0 inverts table and counter bytes
    // alike. Mode 3 is therefore the kP136 data inverted.
    const uint32_t* table = (mode & 2) ? kP136 : kP73;
    const uint32_t words = (mode & 2) ? 272 : 73;
    const uint32_t mask = (mode & 1) ? 0xFFFFFFFF : 0;
    std::vector<uint8_t> d(size);
    *tableBytes = std::min(size, words * 4) & ~3u;
    // tableBytes is cut to the area size and to whole words, so a small area never gets a write
    // past the end of d. The usual values are 73 * 4 = 0x124 and 272 * 4 = 0x440.
    for (uint32_t i = 0; i < *tableBytes / 4; ++i) {
        const uint32_t v = table[i] ^ mask;
        std::memcpy(&d[4 * i], &v, 4);
    }
    Counter c;
    // The counter starts at 1 right after the table, not at the start of the area; the driver's
    // own fill in Wyq0MemoryRoutine has to yield these same bytes.
    for (uint32_t i = *tableBytes; i < size; ++i)
        d[i] = uint8_t(c.take() ^ uint8_t(mask));
    return d;
}

// The counter byte at which byte OFFSET of the counter part begins.
uint32_t counterAt(uint32_t offset) {
    // Offsets 0 and 253 give 1 and 254, and offset 254 gives 1 again, the same cycle as Counter
    // without stepping through it.
    return offset % 0xFE + 1;
}

// The area read back in chunks of CHUNK bytes and compared with DATA.
int readBack(SelfTestCore& page, uint32_t start, const std::vector<uint8_t>& data, uint32_t chunk,
             const char* name) {
    // Returns 0 when the area was gone through, the driver's code when FailedCall ends the test,
    // and -1 when the user cancels at a difference.
    const uint32_t size = uint32_t(data.size());
    // What a failed read leaves: the previous chunk's data, zeros at first.
    std::vector<uint8_t> in(std::min(chunk, size));
    for (uint32_t off = 0; off < size; off += chunk) {
        const uint32_t len = std::min(chunk, size - off);
        // When FailedCall returns false the loop goes on and compares whatever the buffer holds,
        // so a failed read can also show up as data differences.
        if (const int32_t rc = memRead(start + off, in.data(), len))
            if (page.FailedCall(rc)) return rc;
        if (compareWords(page, name, start + off, in.data(), &data[off], len)) return -1;
        // Progress is counted in words, for writing and reading alike; TargetMemoryTest's totals
        // rely on it.
        page.m_done += len / 4;
        page.WorkBar();
    }
    return 0;
}

// Both are multiples of 4, so the only chunk that can have an odd tail is the last one, and both
// stay within memWrite's 16-bit word count.
constexpr uint32_t kAreaChunk = 0x400, kRoutineChunk = 0x34000;

} // namespace

// Writes the entire area before reading back any of it, so a later write that disturbs an earlier
// address is seen in the comparison. Returns what readBack does, or the code of a failed write.
int TargetAreaTest(SelfTestCore& page, bool invert, uint32_t start, uint32_t size,
                   const char* name) {
    page.WorkBar();
    std::vector<uint8_t> data = areaData(invert, size);
    for (uint32_t off = 0; off < size; off += kAreaChunk) {
        const uint32_t len = std::min(kAreaChunk, size - off);
        if (const int32_t rc = memWrite(start + off, &data[off], len / 4))
            if (page.FailedCall(rc)) return rc;
        page.m_done += len / 4;
        page.WorkBar();
    }
    return readBack(page, start, data, kAreaChunk, name);
}

// Builds the expected data in full even when the driver fills the memory itself, since readBack
// compares against it. The size must be the same for the fill and the comparison, as the counter
// runs on across chunks.
int Wyq0MemoryRoutine(SelfTestCore& page, uint32_t mode, uint32_t start, uint32_t size,
                      const char* name) {
    page.WorkBar();
    uint32_t tableBytes = 0;
    std::vector<uint8_t> data = routineData(mode, size, &tableBytes);
    const uint32_t mask = (mode & 1) ? 0xFFFFFFFF : 0;
    for (uint32_t off = 0; off < size; off += kRoutineChunk) {
        const uint32_t len = std::min(kRoutineChunk, size - off);
        // This call with address 1 and zeros serves as a query: 0x400 means the driver can do the
        // fill. Otherwise the chunk is sent from data.
        if (drvCall::DebugMemTestDataWrite(1, 0, 0, 0) == 0x400) {
            // The driver fills the counter part itself.
            uint32_t from = start + off;
            // The table lies wholly in the first chunk (at most 0x440 bytes), so only that chunk
            // sends it and starts the driver's fill behind it.
            if (off == 0) {
                if (const int32_t rc = memWrite(start, data.data(), tableBytes / 4))
                    if (page.FailedCall(rc)) return rc;
                from = start + tableBytes;
            }
            // Continues the counter where the chunk before stopped. With the 73-word table, the
            // chunk at 0x34000 begins 212992 - 292 = 212700 bytes into the counter part; 212700 %
            // 254 is 102, so it starts at 103.
            const uint32_t counter = counterAt(from - start - tableBytes);
            // Skips the fill when the table already covers the chunk. The second argument is the
            // address of the last word, hence the - 4.
            if (from < start + off + len)
                if (const int32_t rc = drvCall::DebugMemTestDataWrite(from, start + off + len - 4,
                                                                      counter, mask))
                    if (page.FailedCall(rc)) return rc;
        } else if (const int32_t rc = memWrite(start + off, &data[off], len / 4)) {
            if (page.FailedCall(rc)) return rc;
        }
        page.m_done += len / 4;
        page.WorkBar();
    }
    return readBack(page, start, data, kRoutineChunk, name);
}

namespace {

// The set-up of the WYQ0 "Emulation memory test".
int emulationMemorySetup(SelfTestCore& page) {
    // Writes the word and reads it straight back; value is the lambda's own copy, so what comes
    // back is dropped.
    auto word = [](uint32_t address, uint32_t value) {
        drvCall::E_Command(address, 4, &value);
        drvCall::D_Command(address, 4, &value);
    };
    ExMapReq map{0, 0x11, 0, 0x00FFFFFF};
    drvCall::ex_mapping(&map);
    drvCall::ex_reset(2);
    uint32_t v = 0;
    drvCall::D_Command(0x60000028, 4, &v);
    // Only the second read counts, as the first may hold a stale value. Bit 20 is then set with
    // the other bits kept as read.
    drvCall::D_Command(0x60000028, 4, &v);
    word(0x60000028, v | 0x00100000);
    // Each value goes both to a DCU register and to a memory address, which follows from the
    // number: 0x40000010 + 4 * (dcu - 0xF1). 0xF4 gives 0x4000001C. 0xF2 and 0xFA have no row.
    const struct {
        uint32_t dcu, address, value;
    } mirror[] = {{0xF1, 0x40000010, 0x100},   {0xF3, 0x40000018, 0x278083},
                  {0xF4, 0x4000001C, 0x80C1CC}, {0xF5, 0x40000020, 0},
                  {0xF6, 0x40000024, 0},        {0xF7, 0x40000028, 0},
                  {0xF8, 0x4000002C, 0},        {0xF9, 0x40000030, 0},
                  {0xFB, 0x40000038, 0},        {0xFC, 0x4000003C, 0},
                  {0xFD, 0x40000040, 0}};
    for (const auto& m : mirror) {
        drvCall::ex_dcuregwrite(m.dcu, m.value);
        word(m.address, m.value);
    }
    // Word i: i in bits 8-11 over the low byte 1, 9, 0x11 or 0x19.
    static const uint8_t kLow[16] = {1, 1, 9, 9, 0x11, 0x11, 0x11, 0x11,
                                     0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19};
    // Word 4 goes to 0x40000060 and holds 0x400 | 0x11 = 0x411.
    for (uint32_t i = 0; i < 16; ++i)
        word(0x40000050 + 4 * i, (i << 8) | kLow[i]);
    drvCall::ex_reset(0);
    ExSfrItem items[5] = {{1, 0, 0x42, 0xFF},
                          {1, 0, 0x44, 0xFFFF},
                          {1, 0, 0x46, 0xFF},
                          {0, 0, 0x4A, 0x53},
                          {0, 0, 0x454, 0xFF}};
    // The one call of this set-up whose failure can end the test; results of the earlier calls are
    // ignored.
    if (const int32_t rc = drvCall::ex_sfrwrite(0, 0, 5, items))
        if (page.FailedCall(rc)) return rc;
    return 0;
}

// One row per memory test. The kind belongs to the key, because "IRAM test" and the area name
// "IRAM" occur for both kinds. The total is in words of progress: two passes, each writing and
// reading size / 4 words, add up to size, such as 4 * 64 = 256.
struct TargetTest {
    EmuKind kind;
    const char* name;
    uint32_t total, start, size;
    const char* area;
    uint32_t mode; // WYQ0: the first call's mode (the second inverts)
};

// The names must match those in the sequence lists letter for letter, as they are looked up with
// strcmp.
const TargetTest kTargetTests[] = {
    {EMU_ORBPOD_ZJQ0S, "IRAM test", 256, 0xFE00, 256, "IRAM", 0},
    {EMU_ORBPOD_ZJQ0S, "IROM test", 8192, 0, 8192, "IROM", 0},
    {EMU_ORBPOD_WYQ0, "IRAM test", 0xF000, 0x3FF0000, 0xF000, "IRAM", 0},
    {EMU_ORBPOD_WYQ0, "IROM (Non-Interleave) test", 0x100000, 0, 0x100000,
     "IROM(Non-Interleave)", 2},
    {EMU_ORBPOD_WYQ0, "IROM (Interleave) test", 0x100000, 0, 0x100000, "IROM(Interleave)", 2},
    {EMU_ORBPOD_WYQ0, "IRAM (VM) test", 0x6000, 0x600000, 0x6000, "IRAM(VM)", 0},
    {EMU_ORBPOD_WYQ0, "IROM (VM) test", 0x100000, 0x100000, 0x100000, "IROM(VM)", 0},
    {EMU_ORBPOD_WYQ0, "Emulation memory test", 0x1000000, 0, 0x1000000, "Emulation memory", 0},
};

} // namespace

// Runs the plain pass and, only if it returned 0, the inverted one. StartWork is called once for
// both, so the bar goes from 0 to 100 over the pair. An unknown name returns -2, which makes
// RunSequence end the sequence without a question.
int TargetMemoryTest(SelfTestCore& page, EmuKind kind, const char* name) {
    for (const TargetTest& t : kTargetTests) {
        if (t.kind != kind || std::strcmp(t.name, name) != 0) continue;
        page.StartWork(t.total);
        if (kind == EMU_ORBPOD_ZJQ0S) {
            const int rc = TargetAreaTest(page, false, t.start, t.size, t.area);
            return rc ? rc : TargetAreaTest(page, true, t.start, t.size, t.area);
        }
        if (std::strcmp(name, "IROM (Interleave) test") == 0) {
            // Both IROM tests cover the same 0x100000 bytes from address 0 with the same data;
            // what sets this one apart is bit 2 of DCU register 0xF1, set here with the other bits
            // kept.
            uint32_t value = 0;
            drvCall::ex_dcuregread(0xF1, reinterpret_cast<uintptr_t>(&value));
            drvCall::ex_dcuregwrite(0xF1, value | 4);
        } else if (std::strcmp(name, "IRAM (VM) test") == 0) {
            ExMapReq map{0, 0x11, 0, 0x00FFFFFF};
            drvCall::ex_mapping(&map);
            drvCall::ex_reset(2);
            // Bit 31 of this value is the one that stepAfter clears again after "IROM (VM) test",
            // by writing 0x2200304F.
            drvCall::ex_dcuregwrite(0xF2, 0xA200304F);
            drvCall::ex_reset(0);
        } else if (std::strcmp(name, "Emulation memory test") == 0) {
            if (const int rc = emulationMemorySetup(page)) return rc;
        }
        const int rc = Wyq0MemoryRoutine(page, t.mode, t.start, t.size, t.area);
        return rc ? rc : Wyq0MemoryRoutine(page, t.mode | 1, t.start, t.size, t.area);
    }
    return -2;
}
