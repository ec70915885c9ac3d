// The driver's call-trace records through its exports.
#include "../../frame/tests/frame_test_util.h"
#include "ocd_test_ops.h"
#include "trace.h"

#include <ctrc.h>
#include <exdrv.h>
#include <ocd.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Calls the driver's exports with no session open and checks the text they leave in the trace
// section. Debug1 picks what is recorded; an export is then called, and either its record is read
// back or the write position is compared before and after. The position is a word stored low byte
// first, so bytes 34 12 read as 0x1234. The last test needs no section: it loads the DLL and looks
// up its debug entries by name.
uint16_t traceWord(const uint8_t* s, int off) {
    return uint16_t(s[off] | s[off + 1] << 8);
}

class OcdTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        ops.install();
        ocd_reset_state();
        s = ctrc_section();
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        ocd::Debug1(0, 0, 0, nullptr);
        ctrc_detach();
    }
    // The record that ended last.
    std::string ended() const {
        // The write position is one past the record's closing zero. With position 20 the text ends
        // before index 19, and the scan goes back from 18 until the byte in front is zero or the
        // section begins.
        int end = traceWord(s, CTRC_OFF_WPOS) - 1, from = end - 1;
        while (from > 0 && s[from - 1])
            --from;
        return std::string(reinterpret_cast<const char*>(s + from), size_t(end - from));
    }
    uint16_t wpos() const { return traceWord(s, CTRC_OFF_WPOS); }
    OcdTestOps ops;
    PrivateDirs dirs;
    uint8_t* s = nullptr;
};

TEST_F(OcdTrace, ClassMaskPicksTheExportRecords) {
    EXPECT_EQ(ocd::Debug2(0, 0), 18);
    const uint32_t window = 0x1234; // only ever compared, never posted to from here
    ocd::Debug1(window, 0, 0x1004 | (256u << 16), nullptr);
    uint8_t data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    ExMemReq req{};
    req.addr = 0xFB00;
    req.number = 4;
    req.data = data;
    // Refused before the session, recorded all the same.
    EXPECT_EQ(ocd::ex_memread(&req), kDrvNoLink);
    const std::string r = ended();
    // The literal is split because a hex escape takes in the hex digits that follow it. The code
    // is recorded with 0x80 added, so 0x8C is 12.
    EXPECT_EQ(r.substr(3, 5), "\x8C"
                              "0100");
    EXPECT_NE(r.find("\x5E\x40\x75"
                     "0000FB00\x5E\xFF"),
              std::string::npos);
    // The call failed, yet the four bytes the caller's buffer already held are in the record.
    EXPECT_NE(r.find("\x5E\x40\x78\x5E\xFF A1 B2 C3 D4\x5E\xFF"), std::string::npos);

    uint16_t regs[9] = {};
    uint32_t addrs[9] = {};
    const uint16_t before = wpos();
    ocd::ex_regread(0, 1, regs, addrs);
    EXPECT_EQ(wpos(), before);

    ocd::Debug1(window, 0, 0x0004, nullptr);
    // Taken after Debug1, so anything that call writes is not counted against the read. Class
    // 0x0004 without 0x1000 records nothing.
    const uint16_t setup = wpos();
    ocd::ex_memread(&req);
    EXPECT_EQ(wpos(), setup);

    // The flags word reaches the frame (bit 3 bypasses the lock).
    ocd::Debug1(window, 0x8, 0x1008, nullptr);
    EXPECT_EQ(ocd_frame_ops()->trace_flags(), 0x8u);
    ocd::ex_regread(0, 1, regs, addrs);
    EXPECT_EQ(ended().substr(3, 1), "\x92");
}

// An SFR request records each of its COUNT items (the argument after the
// check flag).
TEST_F(OcdTrace, SfrRequestsRecordEveryItem) {
    ocd::Debug1(0x1234, 0, 0x1008, nullptr);
    // An item is 14 bytes with its value in the last four. The four bytes of a value are equal, so
    // byte order cannot affect the match, and the third item lies just past COUNT to show an
    // overrun.
    uint8_t items[3 * 14] = {};
    const uint32_t values[3] = {0x11111111, 0x22222222, 0x33333333};
    for (int i = 0; i < 3; ++i)
        std::memcpy(items + 14 * i + 10, &values[i], 4);
    ocd::ex_sfrread(0, 0, 2, items);
    const std::string r = ended();
    EXPECT_NE(r.find("11111111"), std::string::npos) << "first item";
    EXPECT_NE(r.find("22222222"), std::string::npos) << "second item";
    EXPECT_EQ(r.find("33333333"), std::string::npos) << "only COUNT items";
}

// The security ID never reaches the trace: unit 0x100's ID words are 0.
TEST_F(OcdTrace, SecurityIdWordsAreRecordedAsZero) {
    ocd::Debug1(0x1234, 0, 0x1002 | (256u << 16), nullptr);
    uint16_t count = 5;
    uint32_t w[5] = {0xFFFFFFFF, 0x04030201, 0x08070605, 0x00000A09, 0};
    EXPECT_EQ(ocd::ex_socunitinfo2(EX_SET, 0x100, uintptr_t(&count), uintptr_t(w)), kDrvNoLink);
    const std::string r = ended();
    EXPECT_EQ(r.substr(3, 1), "\xEA") << "code 106";
    EXPECT_NE(r.find("\x5E\x41\x3B"
                     "0100\x5E\xFF"),
              std::string::npos)
        << "unit 0x100";
    EXPECT_NE(r.find("FFFFFFFF"), std::string::npos) << "the head word";
    for (const char* id : {"04030201", "08070605", "00000A09"})
        EXPECT_EQ(r.find(id), std::string::npos) << id;
}

// Failed status calls are recorded ten in a row, then no more, unless
// class 1 asks for every call.
TEST_F(OcdTrace, StatusFailuresAreRecordedTenInARow) {
    ocd::Debug1(0x1234, 0, 0x1002, nullptr);
    ExStatus st{};
    int recorded = 0;
    for (int i = 0; i < 12; ++i) {
        const uint16_t before = wpos();
        EXPECT_EQ(ocd::ex_getstatus(&st), kDrvNoLink);
        // The comparison adds 1 for a call that moved the position, so the two calls past the
        // limit add nothing.
        recorded += wpos() != before;
    }
    EXPECT_EQ(recorded, 10);
    ocd::Debug1(0x1234, 0, 0x1003, nullptr);
    const uint16_t before = wpos();
    ocd::ex_getstatus(&st);
    EXPECT_NE(wpos(), before);
}

TEST(OcdTracePlugin, ExportsTheDebugEntries) {
    PrivateDirs dirs;
    HMODULE m = LoadLibraryA("ocddrv.DLL");
    ASSERT_NE(m, nullptr);
    for (const char* n : {"Debug1", "Debug2", "Debug3"})
        EXPECT_NE(GetProcAddress(m, n), nullptr) << n;
    auto debug2 = reinterpret_cast<int32_t (*)(uintptr_t, uintptr_t)>(GetProcAddress(m, "Debug2"));
    ASSERT_NE(debug2, nullptr);
    EXPECT_EQ(debug2(0, 0), 18);
    // Freed last because debug2 points into the module.
    FreeLibrary(m);
}

} // namespace
