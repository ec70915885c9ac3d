// The tests reached through the running chip: the executor start, the CPU
// registers, the WYQ0 debug unit (DCU) registers and the ZJQ0S ports.
#include "selftest.h"

#include <exdrv.h>

#include <cstring>
#include <vector>

namespace {

// One register of a pattern test: set bits are forced on, writable masks what is written, and
// compare masks the bits that must read back as written.
struct RegSpec {
    uint32_t reg, set, writable, compare;
};

// The same fields plus initial, the value the register must read before the patterns are written.
struct DcuSpec {
    uint32_t reg, set, writable, compare, initial;
};

// A stop message of a driver code: the sequence ends (-2).
int stopOn(SelfTestCore& page, int32_t rc) {
    page.ShowMessage(MSG_STOP, page.FormatError(rc));
    return -2;
}

// Masking comes last, so a set bit outside writable is dropped. Value 0x1234 with set 1 and
// writable 0xFF gives 0x35.
uint32_t patterned(const RegSpec& r, uint32_t value) {
    return (value | r.set) & r.writable;
}

// Bits outside compare are taken from the read itself and so cannot differ: written 0x0003, read
// 0x8003 and compare 0x7FFF expect 0x8003, a match.
uint32_t expectedOf(uint32_t written, uint32_t read, uint32_t compare) {
    return (written & compare) | (read & ~compare);
}

// True only when the values differ and ShowMessage answers true, which callers take as the end of
// the test; a false answer lets the test go on past the mismatch.
bool mismatch(SelfTestCore& page, int32_t code, uint32_t reg, uint32_t read, uint32_t expected) {
    return read != expected &&
           page.ShowMessage(MSG_RETRY, page.FormatError(code), reg, read, expected);
}

// ZJQ0S has eight 8-bit rows; any other kind gets sixteen 16-bit rows, four from each base:
// 0x0100-0x0103, 0x0900-0x0903 and so on.
std::vector<RegSpec> cpuRows(EmuKind kind) {
    std::vector<RegSpec> rows;
    if (kind == EMU_ORBPOD_ZJQ0S) {
        for (uint32_t r : {0x10u, 0x11u, 0x12u, 0x13u, 0x0Cu, 0x0Du, 0x0Eu, 0x0Fu})
            rows.push_back({r, 0, 0xFF, 0xFF});
        return rows;
    }
    for (uint32_t base : {0x0100u, 0x0900u, 0x1100u, 0x1900u})
        for (uint32_t i = 0; i < 4; ++i)
            rows.push_back({base + i, 0, 0xFFFF, 0xFFFF});
    return rows;
}

std::vector<RegSpec> wyq0GeneralRows() {
    std::vector<RegSpec> rows;
    for (uint32_t r = 0x01; r <= 0x1F; ++r)
        rows.push_back({r, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    // Wide rows write bits 0-25 and ignore bit 0 on reading; narrow rows write one byte. Both
    // still compare the upper bits, which must therefore read zero.
    const RegSpec wide{0, 0, 0x03FFFFFF, 0xFFFFFFFE}, narrow{0, 0, 0xFF, 0xFFFFFFFF};
    for (uint32_t r : {0x100u, 0x101u, 0x102u, 0x103u, 0x105u, 0x110u, 0x111u, 0x114u, 0x117u, 0x200u}) {
        const bool isNarrow = r == 0x101 || r == 0x103 || r == 0x105 || r == 0x111 || r == 0x117;
        RegSpec s = isNarrow ? narrow : wide;
        s.reg = r;
        rows.push_back(s);
    }
    return rows;
}

// Row 0 is register 0x115, whose bit 12 is neither writable nor compared, so its pattern always
// selects the first copy. Rows 1-5 and 6-10 name the same five registers in the same order, once
// for each copy; CpuRegisterTest relies on the split at row 6.
const RegSpec kWyq0System[11] = {
    {0x115, 1, 0x6E00, 0xFFFFEE00},         {0x116, 0, 0x00FF8F9F, 0xFFFFFFFF},
    {0x118, 0, 0x0FFFFFFF, 0xFFFFFFFF},     {0x119, 0, 0x0FFFFFFF, 0xFFFFFFFF},
    {0x11A, 0, 0xFFFFFFFF, 0xFFFFFFFF},     {0x11B, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x116, 0, 0x00FF8F9F, 0xFFFFFFFF},     {0x118, 0, 0x0FFFFFFF, 0xFFFFFFFF},
    {0x119, 0, 0x0FFFFFFF, 0xFFFFFFFF},     {0x11A, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x11B, 0, 0xFFFFFFFF, 0xFFFFFFFF},
};

const std::vector<DcuSpec>& dcuTable() {
    // Built once, on the first call. Each run adds one row per register from f to l inclusive, and
    // the order of the runs counts, since the leading rows become the pattern rows.
    static const std::vector<DcuSpec> rows = [] {
        std::vector<DcuSpec> r;
#define DCURUN(f, l, s, w, c, i)                                                                   \
    for (uint32_t reg = f; reg <= l; ++reg)                                                        \
        r.push_back({reg, uint32_t(s), uint32_t(w), uint32_t(c), uint32_t(i)});
#include "../data/wyq0_dcu.inc"
#undef DCURUN
        return r;
    }();
    return rows;
}

// Only this many leading rows of the DCU table take patterns; any others are checked for their
// initial value alone. The table must have at least this many rows.
constexpr size_t kDcuPatternRows = 88;

// One pattern pass: every row written (through WRITE), then read back
// (through READ) and compared where the read answered; CODE of a mismatch
// from CODEOF. WRITE and READ present their failed calls and answer the
// code the user cancelled on, else 0.
template <class Write, class Read, class CodeOf>
int patternPass(SelfTestCore& page, const std::vector<RegSpec>& rows, const uint32_t* table,
                uint32_t length, uint32_t p, Write write, Read read, CodeOf codeOf) {
    std::vector<uint32_t> written(rows.size()), got(rows.size());
    std::vector<bool> answered(rows.size(), true);
    // Row r takes entry p + r, wrapping at length: with length 73, pass 72 gives row 3 entry 2.
    // Over length passes each row gets each entry once.
    for (size_t r = 0; r < rows.size(); ++r)
        written[r] = patterned(rows[r], table[(p + r) % length]);
    // All rows are written before the first read, so a write that disturbs another row shows up.
    if (const int32_t rc = write(written)) return rc;
    if (const int32_t rc = read(got, answered)) return rc;
    // codeOf runs for each answered row at the moment of its comparison, so the code can follow
    // the page's state.
    for (size_t r = 0; r < rows.size(); ++r)
        if (answered[r] && mismatch(page, codeOf(), rows[r].reg, got[r],
                                    expectedOf(written[r], got[r], rows[r].compare)))
            return -1;
    return 0;
}

std::vector<uint16_t> idsOf(const std::vector<RegSpec>& rows) {
    std::vector<uint16_t> ids;
    for (const RegSpec& r : rows)
        ids.push_back(uint16_t(r.reg));
    return ids;
}

// The register list calls of the CPU tests.
auto regWriter(SelfTestCore& page, const std::vector<RegSpec>& rows) {
    return [&page, &rows](std::vector<uint32_t>& v) {
        std::vector<uint16_t> ids = idsOf(rows);
        const int32_t rc = drvCall::ex_regwrite(0, uint16_t(rows.size()), ids.data(), v.data());
        return rc ? page.FailedCall(rc) : 0;
    };
}

auto regReader(SelfTestCore& page, const std::vector<RegSpec>& rows) {
    return [&page, &rows](std::vector<uint32_t>& v, std::vector<bool>& answered) {
        std::vector<uint16_t> ids = idsOf(rows);
        const int32_t rc = drvCall::ex_regread(0, uint16_t(rows.size()), ids.data(), v.data());
        if (!rc) return int32_t(0);
        // One call reads the whole list, so its failure leaves no row to compare.
        answered.assign(rows.size(), false);
        return page.FailedCall(rc);
    };
}

// The DCU calls, one register at a time.
auto dcuWriter(SelfTestCore& page, const std::vector<RegSpec>& rows) {
    return [&page, &rows](std::vector<uint32_t>& v) {
        for (size_t r = 0; r < rows.size(); ++r)
            if (const int32_t rc = drvCall::ex_dcuregwrite(rows[r].reg, v[r]))
                if (page.FailedCall(rc)) return rc;
        return int32_t(0);
    };
}

auto dcuReader(SelfTestCore& page, const std::vector<RegSpec>& rows) {
    return [&page, &rows](std::vector<uint32_t>& v, std::vector<bool>& answered) {
        for (size_t r = 0; r < rows.size(); ++r)
            if (const int32_t rc =
                    drvCall::ex_dcuregread(rows[r].reg, reinterpret_cast<uintptr_t>(&v[r]))) {
                answered[r] = false;
                if (page.FailedCall(rc)) return rc;
            }
        return int32_t(0);
    };
}

// Starts from 0, which is what the caller gets if the driver stores nothing; pass rc to tell a
// failure from a real 0.
uint32_t dcuRead(uint32_t reg, int32_t* rc = nullptr) {
    uint32_t v = 0;
    const int32_t r = drvCall::ex_dcuregread(reg, reinterpret_cast<uintptr_t>(&v));
    if (rc) *rc = r;
    return v;
}

uint32_t emuRead(uint32_t address, int32_t* rc = nullptr) {
    uint32_t v = 0;
    const int32_t r = drvCall::D_Command(address, 4, &v);
    if (rc) *rc = r;
    return v;
}

int32_t emuWrite(uint32_t address, uint32_t value) {
    return drvCall::E_Command(address, 4, &value);
}

// DCU register 4 must read 0x850E in its low half (ALSO: another accepted
// low half); the read's answer is not checked.
bool dcu4Wrong(SelfTestCore& page, uint32_t also = 0x850E) {
    // The upper half of the expected value is copied from the read, so the message differs in the
    // low half only; it names 0x850E even when another low half is accepted.
    const uint32_t v = dcuRead(4);
    if ((v & 0xFFFF) == 0x850E || (v & 0xFFFF) == also) return false;
    return page.ShowMessage(MSG_RETRY, page.FormatError(0xF0E), 4u, v, (v & 0xFFFF0000) | 0x850E);
}

uint16_t boardWord(const SelfTestCore& page, size_t offset) {
    return uint16_t(page.m_boardInfo[offset] | page.m_boardInfo[offset + 1] << 8);
}

// The DCU test's access check: the basic set-up words, a stop message when
// one reads wrong (-2).
int accessCheck(SelfTestCore& page) {
    page.WorkBar();
    // Both values are written in turn and only the second is read back, so a word stuck at the
    // first is caught: 0x10040000 goes from 0x4C0 to 0x480, which clears bit 6.
    const struct {
        uint32_t address, first, second;
    } words[] = {{0x10030000, 0, 3}, {0x60000018, 0, 3}, {0x10040000, 0x4C0, 0x480}};
    for (const auto& w : words) {
        for (uint32_t v : {w.first, w.second})
            if (const int32_t rc = emuWrite(w.address, v))
                if (page.FailedCall(rc)) return rc;
        int32_t rc = 0;
        const uint32_t read = emuRead(w.address, &rc);
        if (rc) {
            if (page.FailedCall(rc)) return rc;
            continue;
        }
        if (read != w.second) {
            page.ShowMessage(MSG_STOP, page.FormatError(0xF02), w.address, read, w.second);
            return -2;
        }
    }
    page.m_done += 1;
    return 0;
}

std::vector<RegSpec> dcuPatternRows(uint32_t first, uint32_t last, uint32_t first2 = 1,
                                    uint32_t last2 = 0) {
    std::vector<RegSpec> rows;
    for (uint32_t r = first; r <= last; ++r)
        rows.push_back({r, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    for (uint32_t r = first2; r <= last2; ++r)
        rows.push_back({r, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    return rows;
}

// 73 passes over ROWS with P73 (one bar step each); CODEOF picks the code.
template <class CodeOf>
int dcuPasses(SelfTestCore& page, const std::vector<RegSpec>& rows, CodeOf codeOf) {
    for (uint32_t p = 0; p < 73; ++p) {
        if (const int rc = patternPass(page, rows, kP73, 73, p, dcuWriter(page, rows),
                                       dcuReader(page, rows), codeOf))
            return rc;
        page.m_done += 1;
        page.WorkBar();
    }
    return 0;
}

// The clock module's word 0x60000010 with bit 0 set or cleared (0xF02).
int clockSelect(SelfTestCore& page, bool on) {
    // Read, change bit 0, write back: the other 31 bits keep their values, and the whole word must
    // read as written. 0x12 becomes 0x13 for on and stays 0x12 for off.
    const uint32_t v = emuRead(0x60000010);
    const uint32_t written = on ? v | 1 : v & ~1u;
    emuWrite(0x60000010, written);
    const uint32_t read = emuRead(0x60000010);
    return mismatch(page, 0xF02, 0x60000010, read, written) ? -1 : 0;
}

int dcuResetPart(SelfTestCore& page) {
    page.WorkBar();
    // Cleared here and read by dcuClockPart to choose its codes and to decide on its closing
    // checks.
    page.m_stepResult = 0;
    if (dcu4Wrong(page)) return -1;
    const uint32_t v6 = dcuRead(6);
    if (mismatch(page, 0xF0E, 6, v6, 0x80)) return -1;
    const std::vector<DcuSpec>& table = dcuTable();
    for (const DcuSpec& d : table) {
        int32_t rc = 0;
        const uint32_t read = dcuRead(d.reg, &rc);
        if (rc) {
            if (page.FailedCall(rc)) return rc;
            continue;
        }
        uint32_t expected = d.initial;
        // Offset 64 is the id of board entry 1; with an id up to 2, bit 29 of register 0xF2 is
        // expected clear whatever the table says.
        if (d.reg == 0xF2 && boardWord(page, 64) <= 2) expected &= ~0x20000000u;
        if (mismatch(page, 0xF0E, d.reg, read, expected)) return -1;
    }
    page.m_done += 1;
    page.WorkBar();
    std::vector<RegSpec> rows;
    for (size_t i = 0; i < kDcuPatternRows; ++i)
        rows.push_back({table[i].reg, table[i].set, table[i].writable, table[i].compare});
    return dcuPasses(page, rows, [] { return int32_t(0xF04); });
}

// Runs the same 24 registers twice, with the clock bit set and then cleared. Codes 0xF05 and 0xF06
// tell the two apart, but only while m_stepResult is zero; otherwise the code is 0xF04.
int dcuClockPart(SelfTestCore& page) {
    page.WorkBar();
    emuWrite(0x10040044, 0x17B4);
    if (mismatch(page, 0xF02, 0x10040044, emuRead(0x10040044), 0x17B4)) return -1;
    if (dcu4Wrong(page)) return -1;
    if (clockSelect(page, true)) return -1;
    page.m_done += 1;
    page.WorkBar();
    const std::vector<RegSpec> clock = dcuPatternRows(0x18, 0x1F, 0x90, 0x9F);
    // The first mismatch since the reset part began tells its likely cause.
    if (const int rc = dcuPasses(page, clock, [&] { return int32_t(page.m_stepResult ? 0xF04 : 0xF05); }))
        return rc;
    if (clockSelect(page, false)) return -1;
    if (const int rc = dcuPasses(page, clock, [&] { return int32_t(page.m_stepResult ? 0xF04 : 0xF06); }))
        return rc;
    // These closing checks run only if m_stepResult is still zero. Any non-zero answer of
    // accessCheck becomes -1 here, while DcuRegisterTest turns it into -2.
    if (page.m_stepResult == 0) {
        if (accessCheck(page)) return -1;
        // Bits 8, 17-20 and 23 set, the others of 0-23 clear.
        const uint32_t v = dcuRead(5);
        const uint32_t expected = (v & 0xFF000000) | 0x009E0100;
        if (mismatch(page, 0xF0E, 5, v, expected)) return -1;
    }
    return 0;
}

} // namespace

// Unlike the tests, it offers no way past a failure it reports: stopOn shows the message and
// answers -2.
int ExecStart(SelfTestCore& page, EmuKind kind) {
    page.Bar(10);
    if (kind == EMU_ORBPOD_WYQ0) {
        // The WYQ0 driver's executor record: byte 11 and the device-file path.
#pragma pack(push, 1)
        struct {
            // Packed, so the pointer sits at byte 30 directly after head; default alignment would
            // move it up.
            uint8_t head[30];
            const char* devfile;
        } rec{};
#pragma pack(pop)
        rec.head[11] = 0x1F;
        rec.devfile = "\\NODEVFILE\\";
        if (const int32_t rc = drvCall::ex_initexec(nullptr, 0, &rec)) return stopOn(page, rc);
        emuWrite(0x10040044, 0);
        page.Bar(50);
        const uint32_t f2 = dcuRead(0xF2);
        drvCall::ex_dcuregwrite(0xF2, f2 | 0xF);
        page.Bar(70);
        const uint32_t imem[5] = {0x100000, 0x3FF0000, 0xF000, 0, 0};
        if (const int32_t rc = drvCall::ex_initimem(reinterpret_cast<uintptr_t>(imem)))
            return stopOn(page, rc);
        return 0;
    }
    ExInitInf inf{};
    inf.devfile_inf = "\\NODEVFILE\\";
    if (const int32_t rc = drvCall::ex_initexec(nullptr, 0, &inf)) return stopOn(page, rc);
    // Every kind but WYQ0 and ZJQ0S is done once the executor has started.
    if (kind != EMU_ORBPOD_ZJQ0S) {
        page.Bar(70);
        page.Bar(100);
        return 0;
    }
    page.Bar(50);
    // The fifth word starts at 0 and must come back as 1, so a buffer the driver left untouched is
    // also refused.
    uint32_t in = 5, out[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0};
    if (const int32_t rc = drvCall::ex_socunitinfo2(0, 0x100, reinterpret_cast<uintptr_t>(&in),
                                                    reinterpret_cast<uintptr_t>(out)))
        return stopOn(page, rc);
    if (out[4] != 1) return stopOn(page, 0xF12);
    uint8_t byte = 0xF7;
    ExMemReq req{};
    req.addr = 0x80;
    req.acc_size = 0;
    req.data = &byte;
    req.count = 1;
    if (const int32_t rc = drvCall::ex_memwrite(&req)) return stopOn(page, rc);
    if (const int32_t rc = drvCall::ex_reset(0)) return stopOn(page, rc);
    page.Bar(100);
    return 0;
}

int CpuRegisterTest(SelfTestCore& page, EmuKind kind) {
    auto f08 = [] { return int32_t(0xF08); };
    if (kind != EMU_ORBPOD_WYQ0) {
        const std::vector<RegSpec> rows = cpuRows(kind);
        const bool small = kind == EMU_ORBPOD_ZJQ0S;
        // The divisor brings the last pass to 100 on the bar: 200 * 25 / 50 and 200 * 73 / 146.
        const uint32_t passes = small ? 25 : 73, divisor = small ? 50 : 146;
        const std::vector<uint32_t> p25(std::begin(kP25), std::end(kP25));
        const uint32_t* table = small ? p25.data() : kP73;
        for (uint32_t p = 0; p < passes; ++p) {
            const uint32_t x = 200 * (p + 1);
            // Wraps the plain writer to move the bar between writing and reading: on pass 0 of
            // ZJQ0S it shows 2 after the write and 4 after the read.
            auto write = [&](std::vector<uint32_t>& v) {
                const int32_t rc = regWriter(page, rows)(v);
                page.Bar(int((x - 100) / divisor));
                return rc;
            };
            if (const int rc =
                    patternPass(page, rows, table, passes, p, write, regReader(page, rows), f08))
                return rc;
            page.Bar(int(x / divisor));
        }
        return 0;
    }
    // 146 steps: 73 passes over the general registers, then 73 over the system ones.
    page.StartWork(146);
    page.WorkBar();
    const std::vector<RegSpec> general = wyq0GeneralRows();
    for (uint32_t p = 0; p < 73; ++p) {
        if (const int rc = patternPass(page, general, kP73, 73, p, regWriter(page, general),
                                       regReader(page, general), f08))
            return rc;
        page.m_done += 1;
        page.WorkBar();
    }
    auto cpuWrite = [&](uint32_t reg, uint32_t v) -> int32_t {
        if (const int32_t rc = drvCall::ex_cpuregwrite(reg, v))
            if (page.FailedCall(rc)) return rc;
        return 0;
    };
    for (uint32_t p = 0; p < 73; ++p) {
        uint32_t written[11];
        for (size_t r = 0; r < 11; ++r)
            written[r] = patterned(kWyq0System[r], kP73[(p + r) % 73]);
        // Register 0x115's bit 12 selects the copy that rows 6-10 reach.
        for (size_t r = 0; r < 11; ++r) {
            // Bit 12 is set on top of the row 0 pattern, so rows 6-10 write the second copy. Both
            // copies are filled before any read: if the switch did nothing, rows 1-5 would read
            // back the values of rows 6-10.
            if (r == 6)
                if (const int32_t rc = cpuWrite(0x115, written[0] | 0x1000)) return rc;
            if (const int32_t rc = cpuWrite(kWyq0System[r].reg, written[r])) return rc;
        }
        // Clears bit 12 again, so the reading starts at the first copy and row 0 finds its own
        // pattern.
        if (const int32_t rc = cpuWrite(0x115, written[0])) return rc;
        for (size_t r = 0; r < 11; ++r) {
            if (r == 6)
                if (const int32_t rc = cpuWrite(0x115, written[0] | 0x1000)) return rc;
            uint32_t read = 0;
            if (const int32_t rc =
                    drvCall::ex_cpuregread(kWyq0System[r].reg, reinterpret_cast<uintptr_t>(&read))) {
                if (page.FailedCall(rc)) return rc;
                continue;
            }
            if (mismatch(page, 0xF08, kWyq0System[r].reg, read,
                         expectedOf(written[r], read, kWyq0System[r].compare)))
                return -1;
        }
        page.m_done += 1;
        page.WorkBar();
    }
    return 0;
}

// The order counts: initial values are checked before patterns change them, and the clock part
// builds on the m_stepResult that the reset part cleared. An access check that does not answer 0
// ends the test with -2.
int DcuRegisterTest(SelfTestCore& page) {
    page.StartWork(222);
    if (accessCheck(page)) return -2;
    if (const int rc = dcuResetPart(page)) return rc;
    if (accessCheck(page)) return -2;
    const uint32_t flags = uint32_t(boardWord(page, 44)) | uint32_t(boardWord(page, 46)) << 16;
    // Bit 4 is the flag that also adds the Memory Board line to the WYQ0 information text.
    if (flags & 0x10) {
        for (uint32_t reg : {0xF1u, 0xF3u, 0xF4u, 0xF5u, 0xF6u, 0xF7u, 0xF8u, 0xF9u, 0xFBu, 0xFCu,
                             0xFDu}) {
            // The address keeps the register's distance from 0xF1: 0xF3 goes to 0x40000018 and
            // 0xFD to 0x40000040. Registers 0xF2 and 0xFA are not in the list, so their words are
            // passed over.
            const uint32_t address = 0x40000010 + 4 * (reg - 0xF1);
            emuWrite(address, dcuRead(reg));
            emuRead(address);
        }
        for (uint32_t i = 0; i < 16; ++i) {
            emuWrite(0x40000050 + 4 * i, 0);
            emuRead(0x40000050 + 4 * i);
        }
    }
    return dcuClockPart(page);
}

int DcuRegisterEasyTest(SelfTestCore& page) {
    page.StartWork(74);
    page.Bar(0);
    // With bit 9 of this word set nothing is tested: the result is put to 0 and -2 is answered.
    if (emuRead(0x20000004) & 0x200) {
        page.m_testResult = 0;
        return -2;
    }
    drvCall::ex_jtagtest(0, 0xCCCCCCCC);
    emuWrite(0x10040000, emuRead(0x10040000) | 1);
    emuWrite(0x10040034, 0);
    emuWrite(0x10040028, 0);
    emuRead(0x10040000);
    if (dcu4Wrong(page, 0x85E2)) return -1;
    page.m_done += 1;
    page.WorkBar();
    // The row list is a temporary; it lives until the whole call returns, which the by-reference
    // writer and reader need.
    if (const int rc = dcuPasses(page, dcuPatternRows(0x10, 0x17), [] { return int32_t(0xF04); }))
        return rc;
    drvCall::ex_jtagtest(2, 0xCCCCCCCC);
    return 0;
}

namespace {

// The ZJQ0S port test's lists and rows.
const uint32_t kOutputs[16] = {0xFF20, 0xFF22, 0xFF23, 0xFF24, 0xFF2C, 0xFF30, 0xFF32, 0xFF33,
                               0xFF34, 0xFF3C, 0xFF00, 0xFF02, 0xFF0D, 0xFF03, 0xFF04, 0xFF0C};
// Each address here also stands among entries 10-15 of kOutputs, and entry k here pairs with entry
// k there: 0xFF00 with 0xFF20, 0xFF02 with 0xFF22. PortTest uses both relations, so the two lists
// must keep their order.
const uint32_t kInputs[5] = {0xFF00, 0xFF02, 0xFF03, 0xFF04, 0xFF0C};

// out follows the order of kOutputs, in the order of kInputs.
struct PortRow {
    uint8_t out[16], in[5];
};

// Rows come in pairs, and each pair clears another single bit, 0 to 3, in the first three bytes.
// Within a pair the low four bits of the expected inputs are inverted, 0x00 against 0x0f. Bit 4 of
// the third input follows the 0xFF0D output: 0x10 or 0x1f is expected where that is 0x01.
const PortRow kPortRows[8] = {
    {{0xfe, 0xfe, 0xfe, 0xee, 0xfe, 0x0e, 0x0f, 0x1e, 0xee, 0x0e, 0x0e, 0x01, 0x00, 0x0e, 0x1e, 0x01},
     {0x00, 0x0f, 0x00, 0xf0, 0x0f}},
    {{0xfe, 0xfe, 0xfe, 0xee, 0xfe, 0x0e, 0x0f, 0x1e, 0xee, 0x0e, 0x01, 0x0e, 0x00, 0x01, 0xe1, 0x0e},
     {0x0f, 0x00, 0x0f, 0x0f, 0x00}},
    {{0xfd, 0xfd, 0xfd, 0xdd, 0xfd, 0x0d, 0x0f, 0x1d, 0xdd, 0x0d, 0x0d, 0x02, 0x01, 0x0d, 0x2d, 0x02},
     {0x00, 0x0f, 0x10, 0xf0, 0x0f}},
    {{0xfd, 0xfd, 0xfd, 0xdd, 0xfd, 0x0d, 0x0f, 0x1d, 0xdd, 0x0d, 0x02, 0x0d, 0x01, 0x02, 0xd2, 0x0d},
     {0x0f, 0x00, 0x1f, 0x0f, 0x00}},
    {{0xfb, 0xfb, 0xfb, 0xbb, 0xfb, 0x0b, 0x0f, 0x1b, 0xbb, 0x0b, 0x0b, 0x04, 0x00, 0x0b, 0x4b, 0x04},
     {0x00, 0x0f, 0x00, 0xf0, 0x0f}},
    {{0xfb, 0xfb, 0xfb, 0xbb, 0xfb, 0x0b, 0x0f, 0x1b, 0xbb, 0x0b, 0x04, 0x0b, 0x00, 0x04, 0xb4, 0x0b},
     {0x0f, 0x00, 0x0f, 0x0f, 0x00}},
    {{0xf7, 0xf7, 0xf7, 0x77, 0xf7, 0x07, 0x0f, 0x17, 0x77, 0x07, 0x07, 0x08, 0x01, 0x07, 0x87, 0x08},
     {0x00, 0x0f, 0x10, 0xf0, 0x0f}},
    {{0xf7, 0xf7, 0xf7, 0x77, 0xf7, 0x07, 0x0f, 0x17, 0x77, 0x07, 0x08, 0x07, 0x01, 0x08, 0x78, 0x07},
     {0x0f, 0x00, 0x1f, 0x0f, 0x00}},
};

ExSfrItem sfrItem(uint32_t address, uint32_t value) {
    ExSfrItem it{};
    it.data_size = 0;
    it.offset = address;
    it.value = value;
    return it;
}

} // namespace

int PortTest(SelfTestCore& page) {
    uint8_t byte = 0xF7;
    ExMemReq req{};
    req.addr = 0x80;
    req.data = &byte;
    req.count = 1;
    // The same byte write and reset as in ExecStart, but here a failed call may be passed over.
    if (const int32_t rc = drvCall::ex_memwrite(&req))
        if (page.FailedCall(rc)) return rc;
    if (const int32_t rc = drvCall::ex_reset(0))
        if (page.FailedCall(rc)) return rc;
    ExSfrItem restore[10];
    for (int i = 0; i < 10; ++i)
        restore[i] = sfrItem(kOutputs[i], i < 5 ? 0xFF : 0);
    for (int r = 0; r < 8; ++r) {
        const uint32_t x = 200 * (r + 1);
        ExSfrItem out[16], in[5];
        for (int i = 0; i < 16; ++i)
            out[i] = sfrItem(kOutputs[i], kPortRows[r].out[i]);
        for (int k = 0; k < 5; ++k)
            in[k] = sfrItem(kInputs[k], 0);
        uint32_t one = 1, result = 1;
        drvCall::ex_socunitinfo2(0, 0x13E, reinterpret_cast<uintptr_t>(&one),
                                 reinterpret_cast<uintptr_t>(&result));
        if (const int32_t rc = drvCall::ex_sfrwrite(0, 0, 16, out))
            if (page.FailedCall(rc)) return rc;
        page.Bar(int((x - 100) / 16));
        if (const int32_t rc = drvCall::ex_sfrread(0, 0, 5, in))
            if (page.FailedCall(rc)) return rc;
        result = 0;
        drvCall::ex_socunitinfo2(0, 0x13E, reinterpret_cast<uintptr_t>(&one),
                                 reinterpret_cast<uintptr_t>(&result));
        // Done before comparing, so the first ten outputs have had their restore write when a
        // mismatch message comes up.
        drvCall::ex_sfrwrite(0, 0, 10, restore);
        for (int k = 0; k < 5; ++k) {
            if ((in[k].value & 0xFF) == kPortRows[r].in[k]) continue;
            // The output record of the same address and port mode record k.
            uint32_t output = 0;
            // For k = 2, address 0xFF03, this finds entry 13. Entry k of out supplies the mode
            // record, so both stand in the message beside the wrong input.
            for (int i = 10; i < 16; ++i)
                if (kOutputs[i] == kInputs[k]) output = out[i].value;
            if (page.ShowMessage(MSG_RETRY, page.FormatError(0xF13), kInputs[k], in[k].value,
                                 unsigned(kPortRows[r].in[k]), output, kOutputs[k], out[k].value))
                return -1;
        }
        page.Bar(int(x / 16));
    }
    return 0;
}
