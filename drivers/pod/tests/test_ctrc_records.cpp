// The call-trace records of the event-link, trace, coverage, timer,
// trigger-output, combination-switch and monitor-window exports, each
// export called through the emulator driver on hwsim's ORBPOD.
#include "../../frame/tests/ctrc_test_util.h"
#include "pod_prog_util.h"
#include "pod_session_util.h"

#include <ctrc.h>
#include <exdrv.h>

#include <functional>

namespace {

// Calls driver exports with call tracing switched on and compares the text record left in the
// trace section with a literal expected string. A test fills the argument structures, lists
// RecordCase rows whose lambdas make the calls, and hands the table to checkRecords, which runs
// the rows in order. Tracing has to be on before the calls and is reset at tear-down, because the
// setting lives in the driver and not in the fixture. The last test opens its session itself, so
// that the opening is recorded too, and checks mainly the order of the field ids.
class PodRecords : public PodProgram {
  protected:
    void SetUp() override {
        PodProgram::SetUp();
        // checkRecords reads through this pointer without a test of its own; a fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_NE(ctrc_section(), nullptr);
        // The third argument packs two halves, 0x11FE in the low one and 256 in the high one. The
        // session test below uses 0x100A as its low half.
        pod::Debug1(0x1234, 0, 0x11FE | (256u << 16), nullptr);
    }
    // Tracing goes off while the driver is still up, before the base class takes it down, so the
    // next test does not inherit the setting.
    void TearDown() override {
        pod::Debug1(0, 0, 0, nullptr);
        PodProgram::TearDown();
    }
};

// One export call and the record it must leave. The lambdas capture the test's locals by
// reference, so a table must be used in the scope that holds the arguments.
struct RecordCase {
    const char* name;
    int code; // the record's code
    std::function<void()> call;
    // Exact text, order included. The digits show a field's width, 0005 for 16 bits and 00000007
    // for 32, and list elements each carry a leading space.
    const char* fields;
};

// Rows share the section and the driver state, so their order matters. The EXPECT checks let the
// later rows run after a mismatch, and the row's name tells which one failed.
void checkRecords(const RecordCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const RecordCase& c = cases[i];
        // The write position is stored low byte first: bytes 34 12 read as 0x1234. It is taken
        // before the call so that a move can be seen.
        const uint16_t before = uint16_t(ctrc_section()[CTRC_OFF_WPOS] | ctrc_section()[CTRC_OFF_WPOS + 1] << 8);
        c.call();
        const std::string r = ctrcLastRecord(ctrc_section());
        // Without this check an export that writes nothing could pass on the record of an earlier
        // call.
        EXPECT_NE(before, uint16_t(ctrc_section()[CTRC_OFF_WPOS] | ctrc_section()[CTRC_OFF_WPOS + 1] << 8))
            << c.name;
        EXPECT_EQ(ctrcRecordCode(r), c.code) << c.name;
        EXPECT_EQ(ctrcFields(r), c.fields) << c.name;
    }
}

// Debug1's flags word is what the driver's frame and status timer read.
TEST_F(PodRecords, DebugFlagsReachTheDriver) {
    pod::Debug1(0x1234, 0xC, 0x1000, nullptr);
    EXPECT_EQ(pod_trace_flags(), 0xCu);
    EXPECT_EQ(pod_frame_ops()->trace_flags(), 0xCu);
    // The first argument stays 0x1234 while the flags go to 0, so the getter must follow the flags
    // word itself.
    pod::Debug1(0x1234, 0, 0, nullptr);
    EXPECT_EQ(pod_trace_flags(), 0u);
}

TEST_F(PodRecords, TraceExports) {
    ExTrcMode mode{};
    uint32_t delay = 0, sel = 0, pos = 7, got = 0;
    uint16_t rate = 0x1234;
    uint16_t ids[] = {1, 2, 3, 0};
    // The list holds three ids and a terminator, but the count is 2, so field 201 shows 0001 0002
    // and leaves out the 3.
    ExEvnList ev{0, 2, ids};
    ExTrcSearch search{{0x100, 0x1FF, 0xFFFF, 0x12, 0xFF}, {0, 1, 0xFFFF, 8}, {}};
    // The third value is wider than its field: 0x10005 is recorded as 218=0005.
    ExTrcSeek seek{1, 2, 0x10005, 1};
    uint8_t frames[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    // The record does not follow the order of the members: the third one, 2, comes out as field
    // 207 and the second, 1, as field 208.
    ExTrcReq refused{5, 1, 2, 0, 3, frames}; // mode 5 is refused: the caller's 3 bytes
    ExTrcReq none{1, 0, 0, 0, 8, frames};    // no frames asked for: nothing shown
    // Output arguments appear with their contents after the call: sel starts at 0 and is recorded
    // as 252=07FF. An output that the call leaves alone keeps the caller's value, as pos does with
    // 7.
    const RecordCase cases[] = {
        {"trcsw", 28, [] { pod::ex_trcsw(1); }, "244=0001"},
        {"trcrun", 29, [] { pod::ex_trcrun(0); }, "215=0000"},
        {"trcmode read", 30, [&] { pod::ex_trcmode(1, &mode); },
         "202=0001;203=0001;204=0001;276=0000;205=0000;277=0000"},
        {"trcclear", 31, [] { pod::ex_trcclear(); }, ""},
        {"trcevent: the count caps the list", 32, [&] { pod::ex_trcevent(0, &ev); },
         "198=0000;199=0000;200=0002;201= 0001 0002"},
        {"trcsearch", 33, [&] { pod::ex_trcsearch(0, &search); },
         "233=0000;234=00000100;235=000001FF;237=0000FFFF;238=00000012;239=000000FF;"
         "240=0000;241=0001;242=FFFF;243=0008"},
        {"trcseek", 34,
         [&] { pod::ex_trcseek(reinterpret_cast<uintptr_t>(&seek), reinterpret_cast<uintptr_t>(&pos)); },
         "216=0001;217=0002;218=0005;219=0001;220=00000007"},
        {"trcdelay read", 36, [&] { pod::ex_trcdelay(1, &delay); }, "196=0001;197=0000"},
        {"trcread refused", 37,
         [&] { pod::ex_trcread(reinterpret_cast<uintptr_t>(&refused), reinterpret_cast<uintptr_t>(&got)); },
         "206=0005;207=0002;208=0001;209=0000;210=0003;211= A0 A1 A2;212=00000000"},
        {"trcread of no frames", 37,
         [&] { pod::ex_trcread(reinterpret_cast<uintptr_t>(&none), reinterpret_cast<uintptr_t>(&got)); },
         "206=0001;207=0000;208=0000;209=0000;210=0008;211=;212=00000000"},
        {"trcdatasel read", 39, [&] { pod::ex_trcdatasel(1, reinterpret_cast<uintptr_t>(&sel)); },
         "251=0001;252=07FF"},
        {"trcrate: a 16-bit value", 73, [&] { pod::ex_trcrate(0, &rate); }, "213=0000;214=1234"},
    };
    checkRecords(cases, std::size(cases));
}

TEST_F(PodRecords, CoverageAndTimerExports) {
    const uint32_t range[2] = {0x300, 0x3FF};
    uint16_t items[] = {0x11, 0x22, 0x33};
    // The count 2 caps the list of three items, so field 261 ends after 0022. The 9 behind the
    // pointer is recorded before the list, as field 260.
    ExCovSearch search{{0x300, 0x30F, 7}, 2, 5, items, 9};
    uint8_t flags[8] = {};
    // The size member starts at 0 and is recorded as 16=00000010, the 16 addresses from 0x300 to
    // 0x30F.
    ExCovReq read{0x300, 0x30F, 0, 0, 0, 0, 0, flags};
    uint8_t seen[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // The size given here is 8 addresses, which at two a byte makes the four bytes A1 to A4 in
    // field 21.
    ExCovReq whole{0, 0xFFFFFFFF, 8, 0, 0, 0, 0, seen};
    uint8_t marks[3] = {0x77, 0x55, 0x33};
    // Four addresses at two a byte need two bytes, so the third mark, 0x33, must not show up in
    // field 280.
    ExCovWriteReq write{0x300, 0x303, marks};
    uint16_t timers[] = {1, 2, 3};
    ExTimSw sw{1, 3, timers};
    ExTimSw run{0, 1, timers};
    ExTimeResult result{};
    // These lists have no count and end at a zero id, which is not recorded.
    uint16_t start[] = {1, 0}, stop[] = {2, 3, 0};
    ExTimEvent2 event{0, 0, start, stop, {5, 0, 0, 1}};
    const RecordCase cases[] = {
        {"covsw", 42, [] { pod::ex_covsw(1); }, "23=0001"},
        {"covrun", 43, [] { pod::ex_covrun(0); }, "22=0000"},
        {"covclear of a range", 44, [&] { pod::ex_covclear(1, const_cast<uint32_t*>(range)); },
         "6=0001;7=00000300;8=000003FF"},
        {"covsearch", 45, [&] { pod::ex_covsearch(0, &search); },
         "253=0000;254=00000300;255=0000030F;257=00000007;258=0002;259=0005;260=0009;"
         "261= 0011 0022"},
        // 16 addresses, two a byte: 8 bytes of flags.
        {"covread", 46, [&] { pod::ex_covread(0, 0, &read); },
         "12=0000;13=0000;14=00000300;15=0000030F;16=00000010;17=00000000;18=00000000;"
         "19=00000000;20=00000000;21= 00 00 00 00 00 00 00 00"},
        // The whole address space, refused: the caller's size still sets the dump.
        {"covread of every address", 46, [&] { pod::ex_covread(0, 0, &whole); },
         "12=0000;13=0000;14=00000000;15=FFFFFFFF;16=00000008;17=00000000;18=00000000;"
         "19=00000000;20=00000000;21= A1 A2 A3 A4"},
        {"covwrite", 47, [&] { pod::ex_covwrite(&write); },
         "278=00000300;279=00000303;280= 77 55"},
        // The switch takes at most two timers.
        {"timesw", 48, [&] { pod::ex_timesw(&sw); }, "189=0001;190=0003;191= 0001 0002"},
        {"timerun", 49, [&] { pod::ex_timerun(&run); }, "189=0000;190=0001;191= 0001"},
        {"timeclear", 50, [] { pod::ex_timeclear(2); }, "175=0002"},
        {"timeread", 51, [&] { pod::ex_timeread(9, &result); },
         "181=0009;182=00000000;183=00000000;184=0000;185=0000;186=00000000;187=00000000;"
         "188=00000000"},
        {"timeevent2", 52, [&] { pod::ex_timeevent2(0, 7, &event); },
         "352=0000;353=0007;354=0000;355=0000;356= 0001;357= 0002 0003;358=00000005;"
         "359=00000000;360=00000000;361=00000001"},
    };
    checkRecords(cases, std::size(cases));
}

TEST_F(PodRecords, EventAndMonitorExports) {
    ExEvnCond cond{{0x300, 0x30F, 0xFF, 1, 2}, {3, 4, 5, 6, 7, 8}};
    uint16_t p1[] = {1, 2, 0}, p2[] = {3, 0}, off[] = {4, 0};
    // Lists 2 and 3 are null and must print as (null), unlike an empty list. Both exports get this
    // one object: field 44 is 1 for ex_evnintgcond and the pass count 3 for ex_evnintgcond2.
    ExEvnIntg link{{p1, p2, nullptr, nullptr, off}, {1, 0, 0, 0, 1}, 3, 0};
    uint16_t outs[] = {5, 6};
    ExTrgOut trg{0, 2, outs};
    uint32_t on = 0x11, forced = 0x22;
    uint8_t ram[4] = {};
    ExRirmRead rirm{0xFE20, 4, ram};
    uint16_t snapEvents[] = {1, 2, 0}, regs[] = {0x0001};
    uint32_t sfrs[] = {0xFF20};
    uint8_t sizes[] = {1}, widths[] = {0};
    uint32_t starts[] = {0xFE00}, ends[] = {0xFE0F};
    // Each count below must match the length of its arrays, since the record prints that many
    // elements. Only the event list ends at a zero as well.
    ExTrcSnap snap{};
    snap.events = 2;
    snap.event_list = snapEvents;
    snap.regs = 1;
    snap.reg_ids = regs;
    snap.sfrs = 1;
    snap.sfr_addrs = sfrs;
    snap.sfr_sizes = sizes;
    snap.areas = 1;
    snap.widths = widths;
    snap.starts = starts;
    snap.ends = ends;
    const RecordCase cases[] = {
        {"evncond", 22, [&] { pod::ex_evncond(0, 4, &cond); },
         "24=0000;25=0004;26=00000300;27=0000030F;28=000000FF;29=00000001;30=00000002;"
         "31=0003;32=0004;33=0005;34=0006;35=0007;36=0008"},
        {"evnintgcond", 23, [&] { pod::ex_evnintgcond(0, 0x8001, &link); },
         "37=0000;38=8001;39= 0001 0002;40= 0003;41=(null);42=(null);43= 0004;44=0001"},
        // Under ex_evnintgcond's code in this driver.
        {"evnintgcond2", 23, [&] { pod::ex_evnintgcond2(0, 0x8001, &link); },
         "37=0000;38=8001;39= 0001 0002;40= 0003;41=(null);42=(null);43= 0004;"
         "396= 0001 0000 0000 0000 0001;44=0003;397=0000"},
        {"trgoutevent", 102, [&] { pod::ex_trgoutevent(1, 0, reinterpret_cast<uintptr_t>(&trg)); },
         "45=0001;46=0002;47= 0005 0006"},
        {"combsw", 70,
         [&] { pod::ex_combsw(0, reinterpret_cast<uintptr_t>(&on), reinterpret_cast<uintptr_t>(&forced)); },
         "3=0000;4=00000011;5=00000022"},
        // MOV !0xFE20,A has not run: the RAM reads as hwsim holds it.
        {"rirmread", 57, [&] { pod::ex_rirmread(reinterpret_cast<uintptr_t>(&rirm)); },
         "136=0000FE20;137=0004;138= 00 00 00 00"},
        {"trcsnap2", 122, [&] { pod::ex_trcsnap2(0, 1, &snap); },
         "221=0000;222=0001;223= 0001 0002;224=0001;225= 0001;226=0001;227= 0000FF20;228= 01;"
         "229=0001;230= 00;231= 0000FE00;232= 0000FE0F"},
    };
    checkRecords(cases, std::size(cases));
}

// The records of this driver's own layout, on an opened session.
class PodSessionRecords : public PodSession {
  protected:
    void TearDown() override {
        pod::Debug1(0, 0, 0, nullptr);
        PodSession::TearDown();
    }
};

// The field ids of FIELDS ("id=value;...") in order.
std::string idsOf(const std::string& fields) {
    // Each round takes the text up to '=' and jumps behind the next ';', so "3=0000;4=00000011"
    // gives "3,4" and an empty string gives an empty result. A ';' inside a value would be taken
    // for the start of a new field.
    std::string out;
    for (size_t at = 0; at < fields.size();) {
        const size_t eq = fields.find('=', at), next = fields.find(';', at);
        out += (out.empty() ? "" : ",") + fields.substr(at, eq - at);
        at = next == std::string::npos ? fields.size() : next + 1;
    }
    return out;
}

TEST_F(PodSessionRecords, SessionBoardAndRegisterRecords) {
    ASSERT_NE(ctrc_section(), nullptr);
    // Tracing is switched on before initexec, so that the opening of the session is the first
    // thing recorded.
    pod::Debug1(0x1234, 0, 0x100A | (256u << 16), nullptr);
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    const uint8_t* s = ctrc_section();
    // The session's trace starts at 0; no field 410 here.
    const std::string first(reinterpret_cast<const char*>(s));
    EXPECT_EQ(ctrcRecordCode(first), 2);
    EXPECT_EQ(idsOf(ctrcFields(first)), "86,87,88,89,90,91,92,93,95,281,282");
    EXPECT_NE(ctrcFields(first).find(";89=01;"), std::string::npos) << "the VDD mode";

    BoardInfo b{};
    ASSERT_EQ(pod::ex_boardinfo(&b), 0);
    std::string f = ctrcFields(ctrcLastRecord(s));
    // After 379 come five full groups of 380 to 383 and then a single 380 that ends the record.
    EXPECT_EQ(idsOf(f), "373,375,376,377,374,378,379,380,381,382,383,380,381,382,383,380,381,382,"
                        "383,380,381,382,383,380,381,382,383,380");
    EXPECT_NE(f.find(";375=ZJQ0F0520(F0520);376=E3.05B;"), std::string::npos) << f;

    // The four first pin entries always, the others when named (none here);
    // the board entries from +116 when their first word is set (all here).
    BoardInfo2 b2{};
    ASSERT_EQ(pod::ex_boardinfo2(&b2), 0);
    f = ctrcFields(ctrcLastRecord(s));
    std::string groups;
    // Nine groups stand for the pin entries. Each begins with its comma, so the string fits
    // between 379 and 420 as it is.
    for (int i = 0; i < 9; ++i)
        groups += ",381,382,383";
    EXPECT_EQ(idsOf(f), "419,373,375,376,377,374,378,379" + groups + ",420,421,422,421,422,421,422,421,422");
    // 29 characters: 4 for "419=", 20 for the name, 1 for the semicolon and 4 for "373=".
    EXPECT_EQ(f.substr(0, 29), "419=ZJQ0 ORBPOD Executor;373=");
    EXPECT_NE(f.find(";420=(null);421=;422=00000000;"), std::string::npos) << f;

    uint16_t ids[9] = {};
    uint32_t values[9] = {};
    pod::ex_regread(0, 0xFFFF, ids, values);
    EXPECT_EQ(idsOf(ctrcFields(ctrcLastRecord(s))), "139,140,142") << "no 141 for all registers";
    // A register value takes nine characters, a space and eight hex digits, so seven of them add
    // 63 to the 22 characters of the fixed part.
    EXPECT_EQ(ctrcFields(ctrcLastRecord(s)).size(), std::string("139=0000;140=FFFF;142=").size() + 7 * 9)
        << "seven registers";
}

} // namespace
