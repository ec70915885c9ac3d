/*
 * Drives the flash programming calls against a simulated board and judges them by what reaches the
 * chip: the log of erases and writes, the bytes peeked back and whether the flash environment is
 * still open. In the log "e 1" is an erase of block 1 (0x400-0x7FF) and "w 400 2" a write of two
 * 4-byte words from 0x400, the numbers in hex. The first tests call the flash functions directly;
 * the last ones reach them through the memory engine with an ExMemReq. "flash clear" empties the
 * log between steps but leaves the flash contents.
 */
#include "flash_sim.h"

#include <exdrv.h>

#include <string>
#include <vector>

namespace {

TEST_F(Flash, RewriteChangesOnlyWhatDiffers) {
    board("program 400 11223344");
    const uint8_t same[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(flash_rewrite(0x400, 4, same, true), 0);
    EXPECT_EQ(log(), "") << "an unchanged write sends no erase and no write";
    EXPECT_FALSE(flash_is_open());

    // Erasing block 1 also wipes the old bytes at 0x400-0x403, so they have to be written back
    // with the new ones: 8 bytes from 0x400 make the "w 400 2" below. The ninth byte peeked shows
    // that nothing was programmed past them.
    const uint8_t next[4] = {0x55, 0x66, 0x77, 0x88};
    const std::string work = peek(0xFEE0, 8);
    ASSERT_EQ(flash_rewrite(0x404, 4, next, true), 0);
    EXPECT_EQ(log(), "e 1 w 400 2");
    EXPECT_EQ(peek(0x400, 9), "1122334455667788ff");
    EXPECT_FALSE(flash_is_open());
    EXPECT_EQ(peek(0xFEE0, 8), work) << "the work bytes restored";
}

TEST_F(Flash, PortionsTrimErasedWords) {
    std::vector<uint8_t> img(256, 0xFF);
    // Offsets 248 and 255 are the first and last byte of the last two words, 0x8F8-0x8FF. The 248
    // bytes of 0xFF before them match blank flash and are left out of the write, and a blank block
    // needs no erase.
    img[248] = 1;
    img[255] = 2;
    ASSERT_EQ(flash_rewrite(0x800, 256, img.data(), true), 0);
    EXPECT_EQ(log(), "w 8f8 2");
    EXPECT_EQ(peek(0x8F8, 8), "01ffffffffffff02");
}

TEST_F(Flash, AChipWithoutFlashBlocksWritesNothing) {
    // With the block table emptied the write has to give up before talking to the adapter, hence
    // the unchanged request count.
    devf_reset_all();
    const unsigned before = requests();
    const std::vector<uint8_t> img(1024, 0);
    EXPECT_EQ(flash_write_blocks(0, 0, img.data(), 1024), kDrvInternal);
    EXPECT_EQ(requests(), before);
}

// A chip that programs byte by byte (write unit 1) is written a word at a
// time; the unit once hung the write.
class ByteFlash : public Flash {
  protected:
    ByteFlash() { moreItems = "item FL 3 0 1\n"; }
};

TEST_F(ByteFlash, AUnitBelowAWordWritesWordByWord) {
    ASSERT_EQ(devf_state().write_unit, 1u);
    const uint8_t b[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Six bytes take two words, each with its own write; the last two bytes of the second word
    // stay 0xFF.
    ASSERT_EQ(flash_rewrite(0x400, 6, b, true), 0);
    EXPECT_EQ(log(), "w 400 1 w 404 1");
    EXPECT_EQ(peek(0x400, 8), "112233445566ffff");
}

TEST_F(Flash, DisabledProgrammingErasesNothing) {
    // The second argument switches programming off, and the refusal comes before any erase, so the
    // old contents survive.
    flash_set_settings(0, 1);
    const uint8_t b = 0;
    EXPECT_EQ(flash_rewrite(0x400, 1, &b, true), kDrvOcdReserved);
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(flash_is_open());
}

TEST_F(Flash, FrequencyGoesToTheBufferBelowVersion200) {
    struct Case {
        uint32_t clock, setting;
        const char* want;
    } cases[] = {
        {1000000, 0, "80841e00"},        // 2,000,000
        {32000000, 0, "002d3101"},       // 20,000,000
        {12000000, 8000000, "00127a00"}, // the setting wins
    };
    board("ident 1 2");
    ocd_set_mon_version(120);
    flash_set_version(120, true);
    for (const Case& c : cases) {
        setClock(c.clock);
        flash_set_settings(c.setting, 0);
        ASSERT_EQ(flash_open(), 0);
        ASSERT_EQ(flash_prepare(false), 0);
        EXPECT_EQ(peek(0xFD00, 4), c.want) << c.clock;
        EXPECT_EQ(peek(0xFE08, 2), "00fd") << "B's address in the parameters";
        // Each case ends and closes the environment, so the next flash_open works with the newly
        // set clock and setting.
        ASSERT_EQ(flash_end(false), 0);
        ASSERT_EQ(flash_close(), 0);
    }
    board("ident 2 0");
    flash_set_version(200, true);
    flash_set_settings(8000000, 0);
    // A marker in RAM: from version 200 preparing must leave these bytes alone, as the frequency
    // is no longer put in a buffer there.
    board("poke fc00 a5a5a5a5");
    ASSERT_EQ(flash_open(), 0);
    ASSERT_EQ(flash_prepare(false), 0);
    EXPECT_EQ(peek(0xFC00, 4), "a5a5a5a5");
    EXPECT_EQ(peek(0xFEE6, 2), "00fd");
    ASSERT_EQ(flash_close(), 0);
}

TEST_F(Flash, VoltageCheck) {
    struct Case {
        uint32_t version, volt10;
        // The supply is in tenths of a volt. The limit depends on the monitor version: 2.5 V
        // passes at 200 but is too low at 120.
        int32_t want;
    } cases[] = {{200, 23, kDrvLowVoltage}, {200, 25, 0}, {120, 25, kDrvLowVoltage}};
    for (const Case& c : cases) {
        ocd_set_mon_version(c.version);
        flash_set_version(c.version, true);
        setSupply(c.volt10);
        EXPECT_EQ(flash_voltage_check(), c.want) << c.version << " " << c.volt10;
        EXPECT_EQ(flash_open(), c.want);
        // A refused flash_open has nothing to close, so only the good case calls flash_close.
        if (!c.want) {
            EXPECT_EQ(flash_close(), 0);
        }
    }
}

TEST_F(Flash, ServiceStatusErrorsAtTheirStep) {
    struct Case {
        const char* fail;
        int32_t want;
        const char* logged;
    } cases[] = {
        {"flash fail e 1", kDrvFlashModePin, ""},      // command 14 at preparation
        {"flash fail 8 1b", kDrvFlashNotBlank, "e 1"}, // still not blank after the erase
        {"flash fail 3 1a", kDrvFlashErase, ""},
        {"flash fail 4 1c", kDrvFlashWrite, "e 1"},
        {"flash fail 6 1b", kDrvFlashVerify, "e 1 w 400 1"},
        {"flash fail 4 5", kDrvFlashBadStatus, "e 1"},
        {"flash refuse on", kDrvFlashNoStatus, ""},
    };
    for (const Case& c : cases) {
        board("flash clear");
        board("flash fail off");
        board("flash refuse off");
        // The 00 at 0x400 cannot become 0x12 without an erase, so each case has to go through the
        // erase step before the write.
        board("program 400 00");
        board(c.fail);
        const uint8_t b = 0x12;
        EXPECT_EQ(flash_rewrite(0x400, 1, &b, true), c.want) << c.fail;
        EXPECT_EQ(log(), c.logged) << c.fail;
        EXPECT_FALSE(flash_is_open()) << c.fail;
    }
}

TEST_F(Flash, RangeErase) {
    mon_select_build();
    board("program 0 3412"
          "8f00");
    board("program 500 0102");
    board("program 900 0304");
    // The second argument is a length: 0x500-0x9FF touches blocks 1 and 2, and both are erased
    // whole, though the range starts inside block 1.
    EXPECT_EQ(flash_range_erase(0x500, 0x500, true), 0);
    EXPECT_EQ(log(), "e 1 e 2");
    EXPECT_EQ(peek(0x500, 2), "ffff");

    board("flash clear");
    // Block 0 cannot simply be left blank, as the monitor needs its part of it. Bytes 2-3 hold
    // 0x008F, which is 143, the address peeked next.
    EXPECT_EQ(flash_range_erase(0x10, 0x100, true), 0);
    EXPECT_EQ(peek(0, 4), "ffff8f00") << "only the monitor stays in block 0";
    EXPECT_EQ(peek(143, 2), "0000");
    EXPECT_EQ(flash_range_erase(0x1000, 1, true), kDrvInternal);
}

// The memory engine's requests of one FrameCall.
int32_t memCall(int32_t (*op)(const FrameCall&), ExMemReq& q) {
    // The request travels as an address inside the FrameCall, so q must outlive the call.
    const FrameCall c{0, 1, {reinterpret_cast<uintptr_t>(&q)}, 0};
    return op(c);
}

TEST_F(Flash, MemoryCopyIntoFlashRewritesTheBlock) {
    board("program 400 00112233445566778899aabbccddeeff");
    uint8_t none = 0;
    ExMemReq q{};
    q.addr = 0x400;
    // 0x20 bytes from 0x400 run to 0x41F, past the destination at 0x410. With 0x10 the source ends
    // at 0x40F, just before it, and the copy is allowed.
    q.number = 0x20;
    q.addr2 = 0x410;
    q.data = &none;
    EXPECT_EQ(memCall(tgt_op_memcopy, q), 0x030E) << "overlapping";
    EXPECT_EQ(log(), "");
    q.number = 0x10;
    ASSERT_EQ(memCall(tgt_op_memcopy, q), 0);
    // The erase takes the source bytes too, so 8 words are written: 16 bytes of source and 16 of
    // copy.
    EXPECT_EQ(log(), "e 1 w 400 8");
    EXPECT_EQ(peek(0x410, 16), "00112233445566778899aabbccddeeff");
    EXPECT_FALSE(flash_is_open()) << "closed after the piece";
}

TEST_F(Flash, EraseDropsBreaksAndErasesFlashOnly) {
    board("program 400 11223344");
    board("poke fc00 55667788");
    // A break inside the range to be erased. Its saved byte must become 0xFF like the flash under
    // it, or putting it back later would bring in a byte that is no longer there.
    tgt_swbreaks().push_back({0x402, 0, 0x12, 1});
    uint8_t none[4] = {};
    ExMemReq q{};
    q.mode = 0x39;
    q.addr = 0x400;
    q.count = 4;
    q.data = none;
    ASSERT_EQ(memCall(tgt_op_memwrite, q), 0);
    EXPECT_EQ(log(), "e 1") << "the block of 0x400-0x403";
    EXPECT_EQ(peek(0x400, 4), "ffffffff");
    EXPECT_EQ(tgt_swbreaks()[0].saved, 0xFF);
    EXPECT_EQ(tgt_swbreaks()[0].state, 0);
    board("flash clear");
    q.addr = 0xFC00;
    ASSERT_EQ(memCall(tgt_op_memwrite, q), 0);
    EXPECT_EQ(log(), "") << "RAM is not erased";
    EXPECT_EQ(peek(0xFC00, 4), "55667788");
    q.mode = 0x32;
    EXPECT_EQ(memCall(tgt_op_memwrite, q), kDrvBadCondition);
    tgt_swbreaks().clear(); // set above, not placed by the session
}

TEST_F(Flash, DownloadThroughTheMemoryEngine) {
    std::vector<uint8_t> img(0x900);
    // Within any 256 bytes this pattern takes each value once, so no word is all 0xFF and none is
    // trimmed: each portion is logged with its full 0x40 words.
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t(i * 7 + 1);
    auto write = [&](uint8_t mode, uint32_t at, uint32_t n) {
        ExMemReq q{};
        q.mode = mode;
        q.addr = 0x400 + at;
        q.number = n;
        // The copy test fills in only number and the erase test only count; setting both lets this
        // one helper serve the write and the erase modes.
        q.count = uint16_t(n);
        q.data = img.data() + at;
        return memCall(tgt_op_memwrite, q);
    };
    // One programmed byte in each of blocks 1 and 2 forces their erase. Block 3 is still blank, so
    // 0xC00 is written without one.
    board("program 400 00");
    board("program 800 00");
    ASSERT_EQ(write(0x30, 0, 0x400), 0);
    EXPECT_TRUE(flash_is_open());
    ASSERT_EQ(write(0x30, 0x400, 0x400), 0);
    // Mode 0x38 writes like 0x30 but closes the environment afterwards, so it belongs on the last
    // piece of a download.
    ASSERT_EQ(write(0x38, 0x800, 0x100), 0);
    EXPECT_FALSE(flash_is_open());
    EXPECT_EQ(log(), "e 1 w 400 40 w 500 40 w 600 40 w 700 40 e 2 w 800 40 w 900 40 w a00 40 "
                     "w b00 40 w c00 40")
        << "block by block in order";
    std::vector<uint8_t> back(img.size());
    ASSERT_EQ(mem_main_read(0x400, uint32_t(back.size()), back.data()), 0);
    EXPECT_EQ(back, img);

    // The erase modes: 0x31 keeps the environment open, 0x39 closes it.
    board("flash clear");
    ASSERT_EQ(write(0x31, 0, 0x400), 0);
    EXPECT_TRUE(flash_is_open());
    ASSERT_EQ(write(0x39, 0x400, 0x400), 0);
    EXPECT_FALSE(flash_is_open());
    EXPECT_EQ(log(), "e 1 e 2");
    EXPECT_EQ(peek(0x400, 2), "ffff");
    // 0xBFE-0xBFF are the last bytes of block 2, so the erase reached its end.
    EXPECT_EQ(peek(0xBFE, 2), "ffff");
}

} // namespace
