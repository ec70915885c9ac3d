// The self-test sequences: each kind's list run by one runner, the steps
// around tests, the WYQ0 skip mask, the preparation steps, the summary.
#include "selftest.h"

#include <exdrv.h>
#include <utilpath.h>

#include <cstring>

namespace {

using TestFn = int (*)(SelfTestCore& page, const char* name);

// One test of a list. The name is shown and logged, and it also selects the memory test's row and
// the steps around the test, so renaming needs matching changes there. run returns 0 to go on, -2
// to end the sequence quietly, and another value to have the user asked.
struct SeqTest {
    const char* name;
    TestFn run;
};

// The register table and its length come from the kind; WYQ0 has a test routine of its own for its
// rows.
int iceRegisters(SelfTestCore& page, EmuKind kind) {
    size_t n = 0;
    const IceRegSpec* rows = iceRegTable(kind, &n);
    return kind == EMU_ORBPOD_WYQ0 ? IceRegisterTestWyq0(page, rows, n)
                                   : IceRegisterTest(page, rows, n);
}

// Run from top to bottom. The entries that pass n on share one routine and are told apart only by
// name.
const SeqTest kZjq0[] = {
    {"ICE register test", [](SelfTestCore& p, const char*) { return iceRegisters(p, EMU_ORBPOD_ZJQ0); }},
    {"IROM test", [](SelfTestCore& p, const char* n) { return EmuSpaceMemoryTest(p, EMU_ORBPOD_ZJQ0, n); }},
    {"IRAM test", [](SelfTestCore& p, const char* n) { return EmuSpaceMemoryTest(p, EMU_ORBPOD_ZJQ0, n); }},
    {"Emulation ROM test",
     [](SelfTestCore& p, const char* n) { return EmuSpaceMemoryTest(p, EMU_ORBPOD_ZJQ0, n); }},
    {"BANK ROM test", [](SelfTestCore& p, const char* n) { return EmuSpaceMemoryTest(p, EMU_ORBPOD_ZJQ0, n); }},
    {"Trace memory test", [](SelfTestCore& p, const char*) { return TraceMemoryTest(p, EMU_ORBPOD_ZJQ0); }},
    {"Coverage memory test",
     [](SelfTestCore& p, const char*) { return CoverageMemoryTest(p, EMU_ORBPOD_ZJQ0); }},
    {"EXEC start", [](SelfTestCore& p, const char*) { return ExecStart(p, EMU_ORBPOD_ZJQ0); }},
    {"CPU register test", [](SelfTestCore& p, const char*) { return CpuRegisterTest(p, EMU_ORBPOD_ZJQ0); }},
};

const SeqTest kZjq0r[] = {
    {"ICE register test", [](SelfTestCore& p, const char*) { return iceRegisters(p, EMU_ORBPOD_ZJQ0R); }},
    {"IROM test", [](SelfTestCore& p, const char* n) { return EmuSpaceMemoryTest(p, EMU_ORBPOD_ZJQ0R, n); }},
    {"IRAM test", [](SelfTestCore& p, const char* n) { return EmuSpaceMemoryTest(p, EMU_ORBPOD_ZJQ0R, n); }},
    {"Trace memory test", [](SelfTestCore& p, const char*) { return TraceMemoryTest(p, EMU_ORBPOD_ZJQ0R); }},
    {"Coverage memory test",
     [](SelfTestCore& p, const char*) { return CoverageMemoryTest(p, EMU_ORBPOD_ZJQ0R); }},
    {"EXEC start", [](SelfTestCore& p, const char*) { return ExecStart(p, EMU_ORBPOD_ZJQ0R); }},
    {"CPU register test", [](SelfTestCore& p, const char*) { return CpuRegisterTest(p, EMU_ORBPOD_ZJQ0R); }},
};

// The index here is also the position in the summary. PortTest comes last, and stepAfter makes a
// driver call tied to its name.
const SeqTest kZjq0s[] = {
    {"EXEC start", [](SelfTestCore& p, const char*) { return ExecStart(p, EMU_ORBPOD_ZJQ0S); }},
    {"CPU register test", [](SelfTestCore& p, const char*) { return CpuRegisterTest(p, EMU_ORBPOD_ZJQ0S); }},
    {"IRAM test", [](SelfTestCore& p, const char* n) { return TargetMemoryTest(p, EMU_ORBPOD_ZJQ0S, n); }},
    {"IROM test", [](SelfTestCore& p, const char* n) { return TargetMemoryTest(p, EMU_ORBPOD_ZJQ0S, n); }},
    {"PORT test", [](SelfTestCore& p, const char*) { return PortTest(p); }},
};

// Serves six rows of the list; TargetMemoryTest finds address, size and set-up by the name.
int wyq0Memory(SelfTestCore& p, const char* n) {
    return TargetMemoryTest(p, EMU_ORBPOD_WYQ0, n);
}

// A test's index is its bit number in Wyq0SkipMask: "Coverage memory test" is bit 2 and "Emulation
// memory test" bit 12. Inserting or moving a row means changing the mask as well.
const SeqTest kWyq0[] = {
    {"ICE register test", [](SelfTestCore& p, const char*) { return iceRegisters(p, EMU_ORBPOD_WYQ0); }},
    {"ICE register buffer test", [](SelfTestCore& p, const char*) { return IceRegisterBufferTest(p, false); }},
    {"Coverage memory test",
     [](SelfTestCore& p, const char*) { return CoverageMemoryTest(p, EMU_ORBPOD_WYQ0); }},
    {"Trace memory test", [](SelfTestCore& p, const char*) { return TraceMemoryTest(p, EMU_ORBPOD_WYQ0); }},
    {"DCU register test", [](SelfTestCore& p, const char*) { return DcuRegisterTest(p); }},
    {"EXEC start", [](SelfTestCore& p, const char*) { return ExecStart(p, EMU_ORBPOD_WYQ0); }},
    {"CPU register test", [](SelfTestCore& p, const char*) { return CpuRegisterTest(p, EMU_ORBPOD_WYQ0); }},
    {"IRAM test", wyq0Memory},
    {"IROM (Non-Interleave) test", wyq0Memory},
    {"IROM (Interleave) test", wyq0Memory},
    {"IRAM (VM) test", wyq0Memory},
    {"IROM (VM) test", wyq0Memory},
    {"Emulation memory test", wyq0Memory},
};

const SeqTest kInterface[] = {
    {"ICE register buffer test", [](SelfTestCore& p, const char*) { return IceRegisterBufferTest(p, true); }},
    {"DCU register easy test", [](SelfTestCore& p, const char*) { return DcuRegisterEasyTest(p); }},
};

// The title is a printf format given one string, the overall result. The interface title has no
// placeholder, and the extra argument is then ignored.
struct ListSpec {
    const SeqTest* tests;
    size_t count;
    const char* title;
};

// Indexed directly by SelfTestList, so the rows must follow the order of its values.
const ListSpec kLists[] = {
    {kZjq0, std::size(kZjq0), "ORBPOD ZJQ0 TEST  : %s\n----------------------"},
    {kZjq0r, std::size(kZjq0r), "ORBPOD ZJQ0R TEST  : %s\n----------------------"},
    {kZjq0s, std::size(kZjq0s), "ORBPOD ZJQ0S TEST  : %s\n----------------------"},
    {kWyq0, std::size(kWyq0), "ORBPOD WYQ0 TEST  : %s\n----------------------"},
    {kInterface, std::size(kInterface), "CARDPROBE-W/ZT-WYQ0TAPS TEST \n-----------------------------------"},
};

// Indexed by result: 0 not run, 1 OK, 2 NG, 3 undecided.
const char* const kResultText[] = {"--", "OK", "NG", "??"};

const char* resultText(int r) {
    return r >= 0 && r <= 3 ? kResultText[r] : "??";
}

void writeWord(uint32_t address, uint32_t value) {
    // Passes the address of its own parameter and ignores the result, so a failed write goes
    // unnoticed by the steps that use it.
    drvCall::E_Command(address, 4, &value);
}

uint16_t boardWord(const uint8_t* info, size_t offset) {
    return uint16_t(info[offset] | info[offset + 1] << 8);
}

// The ZJQ0R flash-firmware call before "EXEC start"; every outcome ignored.
void flashFirmwareCall() {
    const uint8_t code[8] = {0xC0, 0x0F, 0x02, 0xF4, 0x00, 0x50, 0x7F, 0x00};
    uint8_t back[8] = {};
    if (drvCall::ex_svfwmemwrite(0x03FF7000, 8, code) != 0) return;
    // The call below runs only if the 8 bytes were read back unchanged, so it is not made into
    // memory that did not take them.
    if (drvCall::ex_svfwmemread(0x03FF7000, 8, back) != 0 || std::memcmp(code, back, 8) != 0)
        return;
    const uint32_t args[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t result = 0;
    drvCall::ex_svfwiramprgcall(0x03FF7000, 0, args, &result);
}

// Called before the test's name is shown and its start logged, so this work falls outside the
// logged time of the test.
void stepBefore(SelfTestList list, const char* name) {
    if (list == LIST_ZJQ0R && std::strcmp(name, "EXEC start") == 0) flashFirmwareCall();
}

// Runs after the test whatever its outcome, even when the sequence is about to end, but not for a
// skipped test.
void stepAfter(SelfTestCore& page, SelfTestList list, const char* name) {
    if (list == LIST_ZJQ0R && std::strcmp(name, "ICE register test") == 0) {
        writeWord(0x08011000, 1);
        writeWord(0x08011000, 0);
    } else if (list == LIST_ZJQ0S && std::strcmp(name, "PORT test") == 0) {
        uint32_t in = 1, out = 0;
        drvCall::ex_socunitinfo2(0, 0x13E, reinterpret_cast<uintptr_t>(&in),
                                 reinterpret_cast<uintptr_t>(&out));
    } else if (list == LIST_WYQ0 && std::strcmp(name, "ICE register test") == 0) {
        for (uint32_t address : {0x10030000u, 0x60000018u}) {
            writeWord(address, 0);
            writeWord(address, 3);
        }
    } else if (list == LIST_WYQ0 && std::strcmp(name, "IROM (VM) test") == 0) {
        // Undoes the set-up of "IRAM (VM) test": the value differs from the 0xA200304F written
        // there in bit 31 alone. Wyq0SkipMask leaves out both VM tests or neither, so set-up and
        // undoing stay paired.
        drvCall::ex_reset(2);
        drvCall::ex_dcuregwrite(0xF2, 0x2200304F);
        drvCall::ex_reset(0);
    } else if (list == LIST_INTERFACE && std::strcmp(name, "DCU register easy test") == 0) {
        if (page.m_testResult == 2) page.m_testResult = 3;
    }
}

ExInitInf noDeviceFile() {
    ExInitInf inf{};
    // Points to a string literal, which outlives the returned copy.
    inf.devfile_inf = "\\NODEVFILE\\";
    return inf;
}

} // namespace

// The entries are created once per list and keep their results between runs, until RunSequence
// sets them to 0. The reference stays valid for the life of the program.
std::vector<SelfTestEntry>& selfTestEntries(SelfTestList list) {
    static std::vector<SelfTestEntry> entries[std::size(kLists)];
    std::vector<SelfTestEntry>& e = entries[list];
    if (e.empty())
        for (size_t i = 0; i < kLists[list].count; ++i)
            e.push_back({kLists[list].tests[i].name, 0});
    return e;
}

// A set bit leaves out the test at that index in kWyq0. With 4 at offset 64, flags 0x30, a word at
// 48 other than 0x5001 and 0x13 at offset 96, only bit 8 is set: mask 0x100, and 12 of the 13
// tests run.
uint32_t Wyq0SkipMask(const uint8_t* info) {
    uint32_t mask = 0;
    const uint16_t cpu = boardWord(info, 64);
    // Decides on the two IROM tests: up to 2 neither runs, 4 and 6 leave out the non-interleaved
    // one, 5 the interleaved one. 3 and values from 7 up run both.
    if (cpu <= 2) mask |= 1u << 8 | 1u << 9;
    if (cpu == 4 || cpu == 6) mask |= 1u << 8;
    if (cpu == 5) mask |= 1u << 9;
    const uint32_t flags = uint32_t(boardWord(info, 44)) | uint32_t(boardWord(info, 46)) << 16;
    if (!(flags & 0x20)) mask |= 1u << 2;
    if (!(flags & 0x10) || boardWord(info, 48) == 0x5001) mask |= 1u << 12;
    // The word at offset 96 governs both VM tests together.
    if (boardWord(info, 56 + 5 * 8) != 0x13) mask |= 1u << 10 | 1u << 11;
    return mask;
}

std::string versionToken(const char* text) {
    const size_t n = strnlen(text, 48);
    for (size_t i = 0; i + 2 < n; ++i) {
        if (text[i] != ' ' || (text[i + 1] != 'V' && text[i + 1] != 'E') || text[i + 2] < '0' ||
            text[i + 2] > '9')
            continue;
        std::string token;
        for (size_t k = i + 1; k < n && token.size() < 47; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            // The range 0x41 to 0x7A holds both letter cases and the six signs between them, such
            // as '_'. A blank ends the token.
            if (c != '.' && !(c >= '0' && c <= '9') && !(c >= 0x41 && c <= 0x7A)) break;
            token += char(c);
        }
        return token;
    }
    return "";
}

// "ABC V1.20 x" becomes "ABC:V1.20": the blank turns into a colon and what follows the token is
// dropped. Without a token the text stays whole. The cut to 47 leaves room for the null in a
// 48-byte field.
std::string executorText(const char* text) {
    const std::string token = versionToken(text);
    const size_t n = strnlen(text, 48);
    std::string name(text, n);
    if (!token.empty()) {
        // The name part: up to the blank that starts the token.
        const size_t at = name.find(" " + token);
        name = name.substr(0, at) + ":" + token;
    }
    return name.substr(0, 47);
}

// Initialises the driver ahead of the tests and collects version texts for the info field. Run
// takes 0 as a sign that the driver must be reopened later. Kinds without a branch return 0 with
// nothing done.
int32_t PrepareSequence(SelfTestCore& page, EmuKind kind) {
    ExInitInf inf = noDeviceFile();
    ExEnvInfo env{};
    auto keep = [](char* out, const std::string& text) {
        std::snprintf(out, 48, "%s", text.c_str());
    };
    if (kind == EMU_ORBPOD_ZJQ0) {
        const int32_t rc = drvCall::ex_initexec(nullptr, 0, &inf);
        // Asked before rc is looked at, so a version that can be read is shown even if the
        // initialisation failed.
        if (drvCall::ex_getenv(&env) == 0) keep(page.m_monitorVersion, versionToken(env.mon_ver));
        if (rc) return rc;
        writeWord(0x08041110, 0x00010144);
        writeWord(0x08041114, 0x00010145);
        writeWord(0x080403D0, 0x000000F0);
        return 0;
    }
    if (kind == EMU_ORBPOD_ZJQ0R) {
        const int32_t rc = drvCall::ex_initexec(nullptr, 0, &inf);
        if (drvCall::ex_getenv(&env) == 0) {
            keep(page.m_monitorVersion, versionToken(env.mon_ver));
            keep(page.m_flashVersion, versionToken(env.reserved1));
        }
        return rc;
    }
    if (kind == EMU_ORBPOD_ZJQ0S) {
        uint8_t scratch[kBoardInfoSize];
        if (const int32_t rc = drvCall::ex_boardinfo(scratch)) return rc;
        if (const int32_t rc = drvCall::ex_initexec(nullptr, 0, &inf)) return rc;
        // The last word starts at 0 and must come back as 1, so a call that leaves the array
        // untouched does not count as a yes.
        uint32_t in = 5, out[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0};
        if (drvCall::ex_socunitinfo2(0, 0x100, reinterpret_cast<uintptr_t>(&in),
                                     reinterpret_cast<uintptr_t>(out)) != 0 ||
            out[4] != 1)
            return 0;
        if (drvCall::ex_getenv(&env) != 0) return 0;
        keep(page.m_executorText, executorText(env.micro_ver));
        return 0;
    }
    return 0;
}

// Resets the list's results, runs the tests that are not skipped, and shows the summary. m_overall
// is not reset here: Run sets it to 1 beforehand, and an earlier NG carries into the summary.
void RunSequence(SelfTestCore& page, SelfTestList list) {
    const ListSpec& spec = kLists[list];
    std::vector<SelfTestEntry>& entries = selfTestEntries(list);
    for (SelfTestEntry& e : entries)
        e.result = 0;
    // The WYQ0 tests that the board leaves out.
    page.m_skipMask = 0;
    // Worked out once from the board record. The other lists keep a mask of 0 and run in full.
    if (list == LIST_WYQ0) page.m_skipMask = Wyq0SkipMask(page.m_boardInfo);
    const uint32_t skip = page.m_skipMask;
    size_t counted = 0;
    for (size_t i = 0; i < spec.count; ++i)
        counted += !(skip >> i & 1);
    page.host_.SetOverallProgress(0);
    if (list == LIST_ZJQ0) {
        // Both writes are needed in this order: the second clears bit 0 that the first has set.
        writeWord(0x08000000, 0x2F);
        writeWord(0x08000000, 0x2E);
    } else if (list == LIST_ZJQ0R) {
        writeWord(0x08011000, 1);
        writeWord(0x08011000, 0);
    }
    // i is the index in the table, the mask and the entries, while position counts only the tests
    // that ran. With 7 tests left, the overall bar moves to 14 after the first, wherever it stands
    // in the table.
    size_t position = 0;
    for (size_t i = 0; i < spec.count; ++i) {
        if (skip >> i & 1) continue;
        const SeqTest& t = spec.tests[i];
        stepBefore(list, t.name);
        page.host_.BeginTest(int(i), t.name);
        page.LogTestStart(t.name);
        // A test is taken as OK until it calls FormatError, which sets 2. A test that finds an
        // error and returns 0 is thus still listed as NG.
        page.m_testResult = 1;
        page.Bar(0);
        const int answer = t.run(page, t.name);
        page.LogTestResult();
        // Stored before the steps and questions that follow: FormatError(0xF00) below sets
        // m_testResult to NG, which must not change this test's entry.
        entries[i].result = page.m_testResult;
        page.host_.SetOverallProgress(int((position + 1) * 100 / counted));
        ++position;
        stepAfter(page, list, t.name);
        entries[i].result = page.m_testResult; // the interface's "??"
        if (answer == 0) continue;
        if (answer == -2) break;
        // Other nonzero answers mean the test was broken off. The message makes the whole run NG;
        // No ends the sequence, and the tests not reached keep 0 and appear as "--".
        if (page.ShowMessage(MSG_CONTINUE, page.FormatError(0xF00), t.name)) break;
    }
    // Reached both after the last test and after a break, so the driver is closed before the
    // summary box waits for the user.
    drvCall::ex_exit(1);
    char title[128];
    std::snprintf(title, sizeof title, spec.title, resultText(page.m_overall));
    std::string text = title;
    for (size_t i = 0; i < spec.count; ++i) {
        // Skipped tests are left out altogether, so "--" in the summary means a test that was due
        // but not reached.
        if (skip >> i & 1) continue;
        char row[96];
        std::snprintf(row, sizeof row, "\n + %s  : %s ", entries[i].name,
                      resultText(entries[i].result));
        text += row;
    }
    // Goes straight to the host, so the summary is shown but not written to the log, which has a
    // result line for each test already.
    page.host_.Box(text.c_str(), utilProgramName().c_str(), MB_OK);
}
