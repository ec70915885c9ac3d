// Target memory access: reads and writes through the map in the run states,
// unit alignment, code-flash pieces, error addresses and the message pump.
#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "err_text.h"
#include "fio_download.h"
#include "map_list.h"
#include "mem_access.h"
#include "test_map_util.h"
#include "test_session_util.h"

#include <cstring>

namespace {

// The request record with 8-byte pointers: the fields after `data` move by 4.
static_assert(offsetof(ExMemReq, addr2) == 5 && offsetof(ExMemReq, acc_size) == 13 &&
              offsetof(ExMemReq, reserved) == 23 && offsetof(ExMemReq, verify) == 29 &&
              offsetof(ExMemReq, result) == 31 && offsetof(ExMemReq, direction) == 32);

// One memory request as the driver saw it.
struct Req {
    std::string name;
    uint8_t mode;
    // In the requests these tests expect, reads carry their length in number and leave count 0.
    uint32_t addr, number;
    // Writes use count and leave number 0. acc is 1 for an area of access size 2 and 0 for byte
    // access.
    uint16_t acc, count;
    // Compares all the fields, so whole lists of requests can be checked with one EXPECT_EQ, order
    // included.
    bool operator==(const Req&) const = default;
};
// GoogleTest uses this to print a request that differs. mode is cast because a uint8_t would come
// out as a character, and the stream is back in decimal at the end.
std::ostream& operator<<(std::ostream& o, const Req& r) {
    return o << r.name << "{mode=0x" << std::hex << int(r.mode) << " addr=0x" << r.addr
             << " number=0x" << r.number << " acc=" << r.acc << " count=" << std::dec << r.count
             << "}";
}

class MemTest : public SessionTest {
  protected:
    // df0103 on the first-core adapter: a flash chip; ROM 0-0x5FFF,
    // external 0x6000-0xFAFF (no class), RAM 0xFB00-0xFEDF, registers
    // 0xFEE0-0xFEFF, SFRs 0xFF00-0xFFFF.
    void begin(const char* lib = "fake_ocd.so", std::vector<uint32_t> flash = {}) {
        // The path is set before start, as the chip is chosen by it. An empty flash list means a
        // flash chip without a block table.
        devPath = MVX_DEVICE_AT("/df0103.zjq");
        ASSERT_NO_FATAL_FAILURE(start(lib, flash));
        CrnSetCpuStat();
        // Error address, interrupt flag and DMM pointer are reached through free functions, not
        // through the fixture, so they are cleared here and nothing left by another test can show
        // up.
        DbgResetErrAddr();
        CmnResetInterrupt();
        MemDMMWrite(nullptr);
        uint8_t* m = mem();
        // Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes, so a read
        // that is off by a few bytes is noticed. Address 0x10 holds 0x73.
        for (uint32_t i = 0; i < 0x10000; ++i)
            m[i] = uint8_t(i * 7 + 3);
        // Comes last, so that a test sees only the calls it makes itself.
        fake->clear();
    }
    // Gives direct access to the fake's target memory. Reading or changing it here adds no request
    // to the log.
    uint8_t* mem() const { return fake->fn<fake_memory_fn>("fake_memory")(); }
    // The status has to be fetched again after the start, because CrnChkRun is expected to report
    // the run only then. Clearing the log afterwards hides the calls made for the start.
    void run() {
        ASSERT_EQ(call_ex_run(0, 0, 0), 0);
        CrnSetCpuStat();
        ASSERT_EQ(CrnChkRun(), 1);
        fake->clear();
    }
    std::vector<Req> reqs() const {
        std::vector<Req> out;
        const std::vector<FakeCall> all = fake->calls();
        for (size_t i = size_t(fake->calls_seen); i < all.size(); ++i) {
            const std::string n = all[i].name;
            if (n != "ex_memread" && n != "ex_memwrite") continue;
            const std::vector<uint8_t> d = fake->data(int(i));
            ExMemReq r{};
            // Copies no more than the record holds and no more than fits. Fields missing from a
            // short record stay 0.
            std::memcpy(&r, d.data(), std::min(d.size(), sizeof r));
            out.push_back(Req{n, r.mode, r.addr, r.number, r.acc_size, r.count});
        }
        return out;
    }
    static void put(const MapEntry& e) { cfgMapPut(e); }
    // Expects an address to be pending. If there is none, the test fails and the result is 0.
    static uint32_t errAddr() {
        uint32_t a = 0;
        EXPECT_EQ(DbgGetErrAddr(&a), 1);
        return a;
    }
};

// An entry without chip select or flags and with subAttr 1. The access size is one byte unless a
// test asks for more.
MapEntry entry(uint32_t first, uint32_t last, uint16_t type, uint16_t cls, uint16_t acc = 1) {
    return MapEntry{first, last, type, cls, 0, 0, acc, 1};
}

TEST_F(MemTest, RangesWhileStopped) {
    begin();
    // A top area that can be read, so that a range over the top of the
    // space reads both ends.
    put(entry(0xFF00, 0xFFFF, kMapTypeIram, kMapClassIram));
    const struct {
        const char* what;
        uint32_t first, last;
        ErrCode rc;
        uint32_t readable; // bytes read from the start (the rest stays 0)
        int errAddr;       // -1: none pending
    } cases[] = {
        {"internal ROM", 0x0010, 0x001F, 0, 16, -1},
        {"mapped then unmapped", 0x5FF0, 0x600F, 0x3000, 16, 0x6000},
        {"unmapped", 0x7000, 0x7003, 0x3000, 0, 0x7000},
        {"RAM and register area", 0xFEDE, 0xFEE1, 0, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbgResetErrAddr();
        // One byte longer than the range. The last byte must still be 0xEE afterwards.
        std::vector<uint8_t> buf(c.last - c.first + 2, 0xEE);
        EXPECT_EQ(MemGetValue(c.first, c.last, 0, buf.data()), c.rc);
        // Bytes that could not be read must be 0, not the 0xEE from before. For 0x5FF0-0x600F the
        // first 16 bytes come from the ROM, the rest is zeroed, and 0x6000 is the error address.
        for (uint32_t i = 0; i <= c.last - c.first; ++i)
            ASSERT_EQ(buf[i], i < c.readable ? mem()[c.first + i] : 0) << i;
        EXPECT_EQ(buf.back(), 0xEE) << "nothing beyond the range";
        uint32_t a = 0;
        EXPECT_EQ(DbgGetErrAddr(&a), c.errAddr >= 0 ? 1 : 0);
        if (c.errAddr >= 0) {
            EXPECT_EQ(a, uint32_t(c.errAddr));
        }
    }
    uint8_t keep[4] = {9, 9, 9, 9};
    EXPECT_EQ(MemGetValue(0x20, 0x10, 0, keep), 0x3005);
    EXPECT_EQ(keep[0], 9) << "an inverted range leaves the buffer alone";
    // Over the top of the space: 0xFFFE, 0xFFFF, then 0, 1 in one buffer.
    uint8_t wrap[5] = {0, 0, 0, 0, 0xEE};
    EXPECT_EQ(MemGetValue(0xFFFE, 0x10001, 0, wrap), 0);
    EXPECT_EQ(wrap[4], 0xEE);
    EXPECT_EQ(wrap[0], mem()[0xFFFE]);
    EXPECT_EQ(wrap[1], mem()[0xFFFF]);
    EXPECT_EQ(wrap[2], mem()[0]);
    EXPECT_EQ(wrap[3], mem()[1]);
}

TEST_F(MemTest, AWrapOverTheTopOfALargerSpaceStaysIn64K) {
    begin();
    put(entry(0xFF00, 0xFFFF, kMapTypeIram, kMapClassIram));
    // A reference into the shared map information, so the change below takes effect for the read
    // and has to be undone.
    CfgMapRange& whole = cfgMapInfo().whole;
    const uint32_t top = whole.last;
    whole.last = 0xFFFFF;
    // Four bytes asked for; the space's bound must not widen the read.
    std::vector<uint8_t> buf(0x100000, 0xEE);
    // Both ends are reduced to 16 bits: 0x1FFFE becomes 0xFFFE and 0x20001 becomes 1, which gives
    // the bytes 0xFFFE, 0xFFFF, 0 and 1.
    EXPECT_EQ(MemGetValue(0x1FFFE, 0x20001, 0, buf.data()), 0);
    whole.last = top;
    EXPECT_EQ(buf[0], mem()[0xFFFE]);
    EXPECT_EQ(buf[1], mem()[0xFFFF]);
    EXPECT_EQ(buf[2], mem()[0]);
    EXPECT_EQ(buf[3], mem()[1]);
    EXPECT_EQ(buf[4], 0xEE);
    EXPECT_EQ(buf[0xFFFFF], 0xEE);
}

TEST_F(MemTest, DriverFailureNamesTheAddress) {
    begin();
    // Accesses to 0x0123-0x0130 now fail in the driver with 0x0C20. The caller gets the general
    // 0x3000, and the place is known only through the error address.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0x0123, 0x0130, 0x0C20);
    std::vector<uint8_t> buf(0x400);
    EXPECT_EQ(MemGetValue(0, 0x3FF, 0, buf.data()), 0x3000);
    EXPECT_EQ(errAddr(), 0x0123u) << "the address the driver reported";
    char text[384] = "";
    ASSERT_EQ(CmnGetErrMsg(0, 0x3000, 0, text), 0);
    // The text still contains the address after errAddr has read it.
    EXPECT_NE(std::strstr(text, "0x0123"), nullptr) << text;
}

TEST_F(MemTest, UnitsOfAnAreaOfAccessSize2) {
    begin();
    // Access size 2 makes the driver work in whole two-byte units, so requests have to start and
    // end on even boundaries.
    put(entry(0x6000, 0x6FFF, kMapTypeExt, kMapClassTarget, 2));
    const struct {
        uint32_t first, last;
        std::vector<Req> sent;
    } cases[] = {
        // odd start: the head's unit, then the aligned rest
        {0x6001, 0x6003, {{"ex_memread", 0, 0x6000, 2, 1, 0}, {"ex_memread", 0, 0x6002, 2, 1, 0}}},
        // odd length: the aligned part, then the tail's unit
        {0x6000, 0x6004, {{"ex_memread", 0, 0x6000, 4, 1, 0}, {"ex_memread", 0, 0x6004, 2, 1, 0}}},
        // both
        {0x6001,
         0x6006,
         {{"ex_memread", 0, 0x6000, 2, 1, 0},
          {"ex_memread", 0, 0x6002, 4, 1, 0},
          {"ex_memread", 0, 0x6006, 2, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        fake->clear();
        std::vector<uint8_t> buf(c.last - c.first + 2, 0xEE);
        EXPECT_EQ(MemGetValue(c.first, c.last, 0, buf.data()), 0);
        EXPECT_EQ(reqs(), c.sent);
        // The extra bytes of the outer units must not reach the caller. For 0x6001-0x6006 eight
        // bytes are fetched from 0x6000 on, and the first and last of them are dropped.
        for (uint32_t i = 0; i <= c.last - c.first; ++i)
            EXPECT_EQ(buf[i], mem()[c.first + i]);
        EXPECT_EQ(buf.back(), 0xEE);
    }
    // Writes merge the unaligned head and tail into whole units.
    fake->clear();
    const uint8_t v[3] = {0xA1, 0xA2, 0xA3};
    const uint8_t before = mem()[0x6100], after = mem()[0x6104];
    uint8_t w[3];
    // The call takes a pointer to writable data, so it gets a copy.
    std::memcpy(w, v, 3);
    ASSERT_EQ(MemSetValueBin(0x6101, 1, 3, w), 0);
    // 0x6100 and 0x6104 share a unit with the written bytes or follow them, and both must keep
    // their value.
    EXPECT_EQ(mem()[0x6100], before);
    EXPECT_EQ(mem()[0x6101], 0xA1);
    EXPECT_EQ(mem()[0x6103], 0xA3);
    EXPECT_EQ(mem()[0x6104], after);
    for (const Req& r : reqs())
        EXPECT_EQ(r.acc, 0) << r << ": the write requests go out in bytes";
}

TEST_F(MemTest, ReadsWhileRunning) {
    begin();
    // A start and a length: the window covers 0xFB00-0xFB0F. It is set up before the run starts.
    uint32_t area[2] = {0xFB00, 0x10};
    uint16_t n = 1;
    ASSERT_EQ(CfgRRM(0, area, &n), 0);
    // Adds the two areas for which a running target is asked through ex_memread and not through
    // the monitor.
    put(entry(0xF000, 0xF0FF, kMapTypeIram, kMapClassSfr));
    put(entry(0x6000, 0x60FF, kMapTypeExt, kMapClassTarget));
    run();
    // The kind of area decides the path. RAM and ROM go through ex_rrmread, which succeeds only
    // inside the window. The SFR class and target memory go through ex_memread and end in 0x3006.
    // For the SFR area no request is made.
    const struct {
        const char* what;
        uint32_t first, last;
        std::vector<std::string> calls;
        ErrCode rc;
        bool data;
    } cases[] = {
        {"RAM in the monitor window", 0xFB00, 0xFB0F, {"ex_rrmread"}, 0, true},
        {"RAM outside it", 0xFC00, 0xFC03, {"ex_rrmread"}, 0x3000, false},
        {"internal ROM", 0x0100, 0x0103, {"ex_rrmread"}, 0x3000, false},
        {"SFR class in internal RAM", 0xF000, 0xF003, {"ex_memread"}, 0x3006, false},
        {"external target memory", 0x6000, 0x6003, {"ex_memread"}, 0x3006, false},
        {"the SFR area", 0xFF00, 0xFF03, {}, 0x3000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake->clear();
        std::vector<uint8_t> buf(c.last - c.first + 1, 0xEE);
        EXPECT_EQ(MemGetValue(c.first, c.last, 0, buf.data()), c.rc);
        std::vector<std::string> calls;
        // Status polls are left out, so the list holds only the calls that try to read.
        for (const std::string& s : fake->newNames())
            if (s != "ex_getstatus") calls.push_back(s);
        EXPECT_EQ(calls, c.calls);
        // A failed read leaves zeros in the buffer, not the 0xEE from before.
        for (size_t i = 0; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], c.data ? mem()[c.first + i] : 0);
    }
}

// A window whose procedure counts a test message and raises the interrupt
// on demand.
int g_seen = 0;
// When set, the next test message raises the interrupt while it is being dispatched, that is,
// inside the poll.
bool g_raise = false;
constexpr UINT kTestMsg = WM_USER + 0x55;
// Only the test message is handled here. The others go to the default procedure, which also lets
// the window be created and destroyed normally.
LRESULT CALLBACK PumpProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kTestMsg) {
        ++g_seen;
        if (g_raise) CmnSetInterrupt();
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

TEST_F(MemTest, PollPumpsAndLongReadsIgnoreTheInterrupt) {
    begin();
    WNDCLASSA wc{};
    wc.lpfnWndProc = PumpProc;
    wc.lpszClassName = "MemPumpTest";
    RegisterClassA(&wc);
    // The window has no size and is never shown; it only gives the posted messages a target.
    HWND w =
        CreateWindowExA(0, "MemPumpTest", "", 0, 0, 0, 0, 0, HWND(), HMENU(), nullptr, nullptr);
    ASSERT_TRUE(bool(w));
    // The poll dispatches a waiting message and answers the flag.
    g_seen = 0, g_raise = false;
    ASSERT_TRUE(PostMessageA(w, kTestMsg, 0, 0));
    // The message is dispatched, yet the answer is 0 because nobody raised the flag.
    EXPECT_EQ(memPollInterrupt(), 0);
    EXPECT_EQ(g_seen, 1);
    g_raise = true;
    ASSERT_TRUE(PostMessageA(w, kTestMsg, 0, 0));
    // The message raises the flag during this very call and the answer is already 1, so the poll
    // dispatches first and looks at the flag afterwards.
    EXPECT_EQ(memPollInterrupt(), 1);
    EXPECT_EQ(g_seen, 2);

    // The flag stays raised until a run clears it; a read of many blocks
    // still reads them all.
    fake->clear();
    std::vector<uint8_t> buf(0x6000);
    EXPECT_EQ(MemGetValue(0, 0x5FFF, 0, buf.data()), 0);
    // 0x6000 bytes in blocks of 1024 make 24 requests. Fewer would mean that the raised flag had
    // stopped the read.
    EXPECT_EQ(fake->newCount("ex_memread"), 0x6000 / 1024);
    EXPECT_EQ(buf[0x5FFF], mem()[0x5FFF]);
    // Lowers the flag again, since no run in this test does it.
    CmnResetInterrupt();
    DestroyWindow(w);
}

TEST_F(MemTest, FlashWritesAreCutAtTheBlockEnds) {
    // The list holds the last address of each flash block: the first block is 0-0x0FFF, the next
    // 0x1000-0x1FFF.
    begin("fake_ocd.so", {0x0FFF, 0x1FFF, 0x2FFF, 0x5FFF});
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes from 0x0FFC reach 0x1003 and cross a block end, so they go out as four and four.
    // Mode 0x30 marks a piece with another to follow, 0x38 the last one.
    ASSERT_EQ(MemSetValueBin(0x0FFC, 1, 8, data), 0);
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 0x30, 0x0FFC, 0, 0, 4},
                                        {"ex_memwrite", 0x38, 0x1000, 0, 0, 4}}));
    EXPECT_EQ(0, std::memcmp(mem() + 0x0FFC, data, 8));
    // Within one block: one piece, the last one.
    fake->clear();
    ASSERT_EQ(MemSetValueBin(0x2000, 1, 2, data), 0);
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 0x38, 0x2000, 0, 0, 2}}));
}

TEST_F(MemTest, FlatRomWritesOfABankedFlashChipGoToTheFlash) {
    begin("fake_ocd.so", {0x5FFF, 0x13FFF});
    DevBank& bank = devBank();
    // The bank data is shared, so it is saved here and put back before the requests are checked.
    const DevBank saved = bank;
    bank = DevBank{0x8000, 0xBFFF, 4, 0xBFFF}; // ROM end 0x13FFF in flat addresses
    uint8_t data[2] = {0x12, 0x34};
    ExMemReq r{};
    r.addr = 0x10000;
    r.count = 2;
    r.data = data;
    // The same record is sent twice. In flat mode 0x10000 lies below the ROM end and goes out as a
    // flash write, mode 0x38; with the mode off it is an ordinary write, mode 0.
    fioSetFlatRomMode(true);
    EXPECT_EQ(memWriteReq(&r, 1), 0);
    fioSetFlatRomMode(false);
    EXPECT_EQ(memWriteReq(&r, 1), 0);
    bank = saved;
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 0x38, 0x10000, 0, 0, 2},
                                        {"ex_memwrite", 0, 0x10000, 0, 0, 2}}));
}

TEST_F(MemTest, FlashChipWithoutBlockTableRefusesRomWrites) {
    begin();
    uint8_t b = 1;
    // The refusal comes before the driver is asked, as the empty request list shows.
    EXPECT_EQ(MemSetValueBin(0x10, 1, 1, &b), 0x3005);
    EXPECT_TRUE(reqs().empty());
    // RAM goes to the driver as usual.
    EXPECT_EQ(MemSetValueBin(0xFB00, 1, 1, &b), 0);
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 0, 0xFB00, 0, 0, 1}}));
}

TEST_F(MemTest, WritesAndTheirRefusals) {
    begin();
    put(entry(0xF000, 0xF0FF, kMapTypeIram, 0x80)); // EEPROM
    uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
    // The second argument is the element size and the third the number of elements. Size 3 is
    // refused.
    EXPECT_EQ(MemSetValueBin(0xFB00, 3, 1, data), 0x3005) << "element size";
    // The area from 0x6000 to 0xFAFF has no class in this map, so the write fails at its first
    // byte and nothing is sent.
    EXPECT_EQ(MemSetValueBin(0xFADE, 1, 4, data), 0x3000) << "into unmapped memory";
    EXPECT_EQ(errAddr(), 0xFADEu);
    EXPECT_TRUE(reqs().empty());
    // Verify error: the driver's address is left pending.
    fake->fn<fake_set_mem_guard_fn>("fake_set_mem_guard")(0xFB42, 0xFB42, 0x0200);
    // Drops the 0xFADE left by the refusal above, so that the address checked next can only come
    // from the verify error.
    DbgResetErrAddr();
    // The driver's 0x0200 reaches the caller unchanged, unlike the read failure that is reported
    // as 0x3000.
    EXPECT_EQ(MemSetValueBin(0xFB40, 1, 4, data), 0x0200);
    EXPECT_EQ(errAddr(), 0xFB42u);

    run();
    // Refused for the area itself, before any request goes out.
    EXPECT_EQ(MemSetValueBin(0xF000, 1, 1, data), 0x0300) << "EEPROM while running";
    EXPECT_TRUE(reqs().empty());
    EXPECT_EQ(MemSetValueBin(0xFB00, 1, 2, data), 0x0300) << "mode 0 while running";
    int dmm = 0;
    // With a pointer set, RAM writes are accepted during a run. They go out in mode 2, one request
    // per byte.
    MemDMMWrite(&dmm);
    fake->clear();
    EXPECT_EQ(MemSetValueBin(0xFB00, 1, 2, data), 0);
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 2, 0xFB00, 0, 0, 1},
                                        {"ex_memwrite", 2, 0xFB01, 0, 0, 1}}));
    // The pointer refers to a local variable, so it has to be withdrawn before the test returns.
    MemDMMWrite(nullptr);
}

TEST_F(MemTest, SetValueText) {
    begin();
    // The text is hexadecimal, split at blanks, and each element is stored low byte first. Too
    // many digits keep the low end: 123456789 in four bytes is 0x23456789, stored as 89 67 45 23.
    // One bad digit refuses the whole text, so the 12 before 4g is not written either.
    const struct {
        const char* text;
        uint16_t size;
        ErrCode rc;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"", 1, 0x3008, {}},
        {"   ", 1, 0x3008, {}},
        {"12 4g", 1, 0x3005, {}},
        {"12", 3, 0x3005, {}},
        {"1234", 2, 0, {0x34, 0x12}},
        {" 1 ab  123456789", 4, 0, {1, 0, 0, 0, 0xAB, 0, 0, 0, 0x89, 0x67, 0x45, 0x23}},
        {"1ff 2", 1, 0, {0xFF, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::memset(mem() + 0xFC00, 0xEE, 16);
        EXPECT_EQ(MemSetValue(0xFC00, c.size, c.text), c.rc);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(mem()[0xFC00 + i], c.bytes[i]) << i;
        // The byte after the last element is untouched. For a refused text this is the first byte,
        // which shows that nothing was written.
        EXPECT_EQ(mem()[0xFC00 + c.bytes.size()], 0xEE);
    }
    run();
    EXPECT_EQ(MemSetValue(0xFC00, 1, "12"), 0x3006);
}

TEST_F(MemTest, MapAndAccessInformation) {
    begin();
    uint32_t area[2] = {0xFB00, 0x10};
    uint16_t n = 1;
    ASSERT_EQ(CfgRRM(0, area, &n), 0);
    uint8_t info[6] = {};
    // One code is written per address: 1 for the two ROM bytes and 0 for the two external bytes
    // without a class.
    ASSERT_EQ(MemGetMapInfo(0x5FFE, 0x6001, info), 0);
    EXPECT_EQ(std::vector<uint8_t>(info, info + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    // The window ends at 0xFB0F, so the two addresses differ only by the mark, which adds 0x20 to
    // the RAM's code 5.
    ASSERT_EQ(MemGetMapInfo(0xFB0F, 0xFB10, info), 0);
    EXPECT_EQ(info[0], 0x25) << "IRAM with the RRM mark";
    EXPECT_EQ(info[1], 5);
    ASSERT_EQ(MemGetMapInfo(0xFEFF, 0xFF00, info), 0);
    EXPECT_EQ(info[0], 6);
    EXPECT_EQ(info[1], 7);
    EXPECT_EQ(MemGetMapInfo(0x10, 0x0F, info), 0x3005);

    uint8_t rw[4] = {};
    // Registers give 0 and SFRs give 1, the boundary being at 0xFF00.
    ASSERT_EQ(MemGetRwInfo(0xFEFE, 0xFF01, rw), 0);
    EXPECT_EQ(std::vector<uint8_t>(rw, rw + 4), (std::vector<uint8_t>{0, 0, 1, 1}));
    run();
    ASSERT_EQ(MemGetRwInfo(0x5FFF, 0x6000, rw), 0);
    EXPECT_EQ(rw[0], 0x10) << "ROM through the monitor while running";
    EXPECT_EQ(rw[1], 1);
    EXPECT_EQ(MemGetRwInfo(2, 1, rw), 0x3005);

    uint8_t d[4], s[4];
    // A zero data or status pointer is refused, whichever of the two it is.
    EXPECT_EQ(MemGetRRM(0, 0xFB00, 4, 0, uintptr_t(s)), 0x3005);
    EXPECT_EQ(MemGetCCM(0, 0, 4, uintptr_t(d), 0), 0x3005);
    EXPECT_EQ(MemGetRRM(0, 0xFB00, 4, uintptr_t(d), uintptr_t(s)), 0);
    EXPECT_EQ(d[3], mem()[0xFB03]);
    EXPECT_EQ(MemGetCCM(0, 0, 4, uintptr_t(d), uintptr_t(s)), 0xFFFF) << "not in this driver";
}

TEST_F(MemTest, BankedRangesCarryTheBankToTheDriver) {
    devPath = MVX_DEVICE_AT("/df0148.zjq"); // banks 0-5 in 0x8000-0xBFFF
    // Connects without begin, so the memory has no fill pattern. The test sets the bytes it looks
    // at.
    connect("poddrv.so");
    ASSERT_EQ(DbgInit(&arg), 0);
    CrnSetCpuStat();
    fake->clear();
    uint8_t* m = mem();
    m[0x38000] = 0x5A;
    m[0x38003] = 0xA5;
    uint8_t buf[4] = {};
    ASSERT_EQ(MemGetValue(0x38000, 0x38003, 0, buf), 0);
    // The driver gets the full address with the bank above the low 16 bits, and the fake keeps the
    // bytes at that same address.
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memread", 0, 0x38000, 4, 0, 0}}));
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(buf[3], 0xA5);
    fake->clear();
    uint8_t w[2] = {1, 2};
    // The last two bytes of bank 2 in the window. They go out as one request.
    ASSERT_EQ(MemSetValueBin(0x2BFFE, 1, 2, w), 0);
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 0, 0x2BFFE, 0, 0, 2}}));
    EXPECT_EQ(m[0x2BFFF], 2);
    // Beyond the last bank's end (0x9FFF in bank 5) the address carries no
    // bank: only its low 16 bits reach the driver.
    fake->clear();
    EXPECT_EQ(MemGetValue(0x5A000, 0x5A001, 0, buf), 0);
    EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memread", 0, 0xA000, 2, 0, 0}}));
}

// The second core's 1 MB space keeps its 20-bit addresses all the way to the
// driver; the first core's banked chip reduces to 16 bits and carries only a
// bank number above them.
TEST_F(MemTest, AddressesOfBothCoresReachTheDriverWhole) {
    struct Case {
        const char* what;
        uint32_t first, last;
        ErrCode rc;
        std::vector<Req> sent; // byte requests, each {addr, number}
        uint32_t at;           // where the bytes come from in the fake's memory
    };
    struct Chip {
        const char* file;
        const char* lib;
        std::vector<Case> cases;
        uint32_t infoAt; // four bytes whose map and access codes are checked
        std::vector<uint8_t> mapInfo, rwInfo;
    };
    // Builds the expected byte read: mode, access code and count are 0.
    auto rd = [](uint32_t a, uint32_t n) { return Req{"ex_memread", 0, a, n, 0, 0}; };
    // A read is split where the map entry changes, so 0xFFEDE-0xFFEE1 gives two requests that meet
    // at 0xFFEE0. On the banked chip 0x1FB00 lies outside the window and is reduced to 0xFB00,
    // while 0x38000 keeps its bank.
    const Chip chips[] = {
        {"dr1021.zjq",
         "fake_ocdr.so",
         {{"internal RAM", 0xFEF00, 0xFEF0F, 0, {rd(0xFEF00, 16)}, 0xFEF00},
          {"code flash", 0x00100, 0x00103, 0, {rd(0x100, 4)}, 0x100},
          {"data flash", 0xF1000, 0xF1003, 0, {rd(0xF1000, 4)}, 0xF1000},
          {"RAM into the register area",
           0xFFEDE,
           0xFFEE1,
           0,
           {rd(0xFFEDE, 2), rd(0xFFEE0, 2)},
           0xFFEDE},
          {"nothing behind it", 0x20000, 0x20003, 0x3000, {}, 0},
          {"inverted", 0xFEF10, 0xFEF00, 0x3005, {}, 0}},
         0xFEEFE,
         {0, 0, 5, 5},
         {1, 1, 0, 0}},
        {"df0148.zjq",
         "fake_ocd.so",
         {{"internal RAM", 0xFB00, 0xFB0F, 0, {rd(0xFB00, 16)}, 0xFB00},
          {"above 64 KB outside the bank window", 0x1FB00, 0x1FB03, 0, {rd(0xFB00, 4)}, 0xFB00},
          {"bank 3", 0x38000, 0x38003, 0, {rd(0x38000, 4)}, 0x38000}},
         0xFEFE,
         {6, 6, 7, 7},
         {0, 0, 1, 1}},
    };
    for (const Chip& chip : chips) {
        SCOPED_TRACE(chip.file);
        devPath = std::string(MVX_DEVICE_AT("/")) + chip.file;
        connect(chip.lib);
        ASSERT_EQ(DbgInit(&arg), 0);
        CrnSetCpuStat();
        uint8_t* m = mem();
        // The upper address digits are added in, so places 64 KB apart hold different bytes.
        // Without that, a read at 0xEF00 in place of 0xFEF00 would not be noticed.
        for (uint32_t i = 0; i < 0x100000; ++i)
            m[i] = uint8_t(i * 7 + (i >> 16) + 3);
        for (const Case& c : chip.cases) {
            SCOPED_TRACE(c.what);
            fake->clear();
            // For an inverted range the unsigned difference would be a huge size, so a fixed four
            // bytes are used.
            std::vector<uint8_t> buf(c.rc == 0x3005 ? 4 : c.last - c.first + 1, 0xEE);
            EXPECT_EQ(MemGetValue(c.first, c.last, 0, buf.data()), c.rc);
            EXPECT_EQ(reqs(), c.sent);
            for (size_t i = 0; c.rc == 0 && i < buf.size(); ++i)
                ASSERT_EQ(buf[i], m[c.at + i]) << i;
        }
        // A write lands where a read finds it.
        const uint32_t at = chip.cases[0].first + 0x20;
        fake->clear();
        uint8_t w[2] = {0xC3, 0x3C};
        ASSERT_EQ(MemSetValueBin(at, 1, 2, w), 0);
        EXPECT_EQ(reqs(), (std::vector<Req>{{"ex_memwrite", 0, at, 0, 0, 2}}));
        EXPECT_EQ(m[at], 0xC3);
        EXPECT_EQ(m[at + 1], 0x3C);
        // The map and access codes: the second core's RAM at 0xFEF00, never
        // its ROM at 0xEF00.
        std::vector<uint8_t> info(5, 9), rw(5, 9);
        // The four addresses cross an area boundary on purpose: on dr1021 the RAM begins at
        // 0xFEF00 after two empty addresses, on df0148 the SFRs begin at 0xFF00 after two register
        // bytes.
        ASSERT_EQ(MemGetMapInfo(chip.infoAt, chip.infoAt + 3, info.data()), 0);
        ASSERT_EQ(MemGetRwInfo(chip.infoAt, chip.infoAt + 3, rw.data()), 0);
        EXPECT_EQ(info.back(), 9);
        EXPECT_EQ(rw.back(), 9);
        // Takes off the guard byte that was just checked, leaving the four codes to compare.
        info.pop_back(), rw.pop_back();
        EXPECT_EQ(info, chip.mapInfo);
        EXPECT_EQ(rw, chip.rwInfo);
        // A range over the top of the space wraps at the space's own top.
        const uint32_t top = chip.infoAt | 0xFFFF;
        // The top 256 bytes become internal RAM, because the SFR area there would not be read.
        put(entry(top - 0xFF, top, kMapTypeIram, kMapClassIram));
        fake->clear();
        uint8_t wrap[5] = {0, 0, 0, 0, 0xEE};
        EXPECT_EQ(MemGetValue(top - 1, top + 2, 0, wrap), 0);
        // One request up to the top and one from 0, so the bytes of both ends follow each other in
        // the buffer.
        EXPECT_EQ(reqs(), (std::vector<Req>{rd(top - 1, 2), rd(0, 2)}));
        EXPECT_EQ(std::vector<uint8_t>(wrap, wrap + 5),
                  (std::vector<uint8_t>{m[top - 1], m[top], m[0], m[1], 0xEE}));
    }
}

TEST_F(MemTest, MirroredInternalRamOfTheLargeSpaceClass) {
    begin();
    // The space class is shared state. It is set back below, and with 0xFFFF the mirror no longer
    // applies.
    dbgSetSpaceClass(0x4FFFFFF); // class 0x40000
    EXPECT_EQ(memMirrorAdr(0x01001234), 0x01001234u);
    // The 64 KB at 0x03FF0000 and at 0x0FFF0000 stand for each other in both directions. The low
    // 16 bits stay, and addresses elsewhere come back unchanged.
    EXPECT_EQ(memMirrorAdr(0x03FF1234), 0x0FFF1234u);
    EXPECT_EQ(memMirrorAdr(0x0FFF1234), 0x03FF1234u);
    put(MapEntry{0x03FF0000, 0x03FFFFFF, kMapTypeIram, kMapClassIram, 0, kMapStack, 1, 1});
    // The mirror's own entry is empty. The lookup has to find the RAM behind it.
    put(MapEntry{0x0FFF0000, 0x0FFFFFFF, 0, 0, 0, 0, 1, 0});
    put(MapEntry{0x0FFE0000, 0x0FFEFFFF, kMapTypeExt, 0, 0, kMapRrm, 1, 0});
    MapEntry e{};
    const uint16_t ram = memFindArea(0x03FF0010, &e);
    ASSERT_NE(ram, 0xFFFF);
    EXPECT_NE(memFindArea(0x0FFF0010, &e), 0xFFFF);
    // The number is that of the RAM entry, but the record returned shows the mirror's range and
    // not the RAM's stack mark.
    EXPECT_EQ(memFindArea(0x0FFF0010, &e), ram) << "the RAM through its mirror";
    EXPECT_EQ(e.first, 0x0FFF0000u);
    EXPECT_EQ(e.last, 0x0FFFFFFFu);
    EXPECT_EQ(e.mapFlags, 0) << "the mirror carries no marks";
    memFindArea(0x0FFE0000, &e);
    EXPECT_EQ(e.memType, kMapTypeExt | kMapTypeIram) << "an RRM area counts as RAM";
    EXPECT_EQ(e.memClass, 0x800);
    dbgSetSpaceClass(0xFFFF);
    EXPECT_EQ(memMirrorAdr(0x03FF1234), 0x03FF1234u);
}

TEST_F(MemTest, RangeCheckAndAreaLookup) {
    begin();
    EXPECT_EQ(memChkRange(2, 1), 0x3005);
    EXPECT_EQ(memChkRange(0, 0xFFFF), 0);
    DbgResetErrAddr();
    // Unlike MemGetValue, the check does not wrap at the top of the space. The error address is
    // the last address asked for.
    EXPECT_EQ(memChkRange(0xFFF0, 0x10005), 0x3000);
    EXPECT_EQ(errAddr(), 0x10005u);
    MapEntry e{};
    // Numbers count from 1, as CfgGetMap does: ROM 1, external space 2, RAM 3. The value 0xFFFF
    // means that no entry holds the address.
    EXPECT_EQ(memFindArea(0xFB00, &e), 3);
    EXPECT_EQ(e.first, 0xFB00u);
    EXPECT_EQ(memFindArea(0x20000, &e), 0xFFFF);
    int dummy = 0;
    EXPECT_EQ(MemDMMWrite(&dummy), &dummy);
    // Withdraws the pointer to the local variable before it goes out of scope.
    EXPECT_EQ(MemDMMWrite(nullptr), nullptr);
}

} // namespace
