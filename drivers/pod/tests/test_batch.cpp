// The batch protocol end to end against hwsim's ORBPOD: batching and its
// threshold, immediate addresses, watches, transfer failures, the USB log.
#include "pod_test_util.h"

#include <windows.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

namespace {

using PodBatch = PodSim;

// Batches come as LENGTH:HEX with the length in decimal bytes, so this returns the text before the
// colon. The tests below that read the hex at offset 3 rely on a two-digit length, as in "72:".
std::string lengthOf(const std::string& batch) {
    return batch.substr(0, batch.find(':'));
}

// Both ways of opening are tried. The plain run ends as kind 34, and the one whose ioctl is made
// to fail once ends as kind 33, so a refused ioctl still gives a usable link. Each reopening
// follows a close, since the pipes are set up while opening.
TEST_F(PodBatch, OpenConfiguresThePipesOrUsesThemAsTheyAre) {
    open();
    EXPECT_EQ(pod_link_kind(), 34);
    std::string rest;
    ASSERT_TRUE(sim->ok("seen P1 ioctl", &rest));
    EXPECT_EQ(rest, "80942078 82");
    pod_close_link();
    ASSERT_TRUE(sim->ok("fault P1 ioctl 1 0x8094206C"));
    open();
    EXPECT_EQ(pod_link_kind(), 33);
    pod_close_link();
    EXPECT_EQ(pod_open_link(""), 0);
}

TEST_F(PodBatch, WritesWaitForTheThresholdAndTheFirstSendLeadsWithALoneSync) {
    open();
    // A word write takes 12 bytes and returns the fill level so far: 12, 24, up to 60 after the
    // fifth. The sixth would make 72, which crosses the threshold, so it sends the batch and
    // returns 1 instead.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(pod_write_word(0x1000 + 4 * i, i), int(12 * (i + 1)));
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(pod_write_word(0x1014, 5), 1);
    auto sent = batches();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "4:0c040000");
    EXPECT_EQ(lengthOf(sent[1]), "72");
    // Skipping "72:", the first 24 digits are one 12-byte record: the command, then address 0x1000
    // and value 0, both with the low byte first.
    EXPECT_EQ(sent[1].substr(3, 24), "030201000010000000000000");
    EXPECT_EQ(board("first"), "1");
    EXPECT_EQ(wordAt(0x1014), 5u);
    // Later sends have no lone sync.
    for (uint32_t i = 0; i < 6; ++i)
        pod_write_word(0x2000 + 4 * i, i);
    sent = batches();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(lengthOf(sent[0]), "72");
}

TEST_F(PodBatch, WordReadsGoFifteenAtATimeEachAnsweredBeforeTheNext) {
    open();
    uint32_t addrs[40], values[40] = {};
    // Each address gets its own value, so an answer stored in the wrong place, within a group or
    // across two groups, would show.
    for (uint32_t i = 0; i < 40; ++i) {
        addrs[i] = 0x3000 + 4 * i;
        word(addrs[i], 0xA0000 + i);
    }
    pod_write_word(0x5000, 7); // batched, goes with the first read
    ASSERT_TRUE(pod_read_words(addrs, 40, values));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(values[i], 0xA0000 + i);
    const auto sent = batches();
    ASSERT_EQ(sent.size(), 4u);
    // The 40 reads split into 15, 15 and 10. Each send carries 4 bytes per address plus 4 more: 12
    // + 4 + 60 = 76 with the pending write, then 4 + 60 = 64 and 4 + 40 = 44. The fourth batch is
    // the lone sync in front.
    EXPECT_EQ(lengthOf(sent[1]), "76"); // the write and 15 addresses
    EXPECT_EQ(lengthOf(sent[2]), "64");
    EXPECT_EQ(lengthOf(sent[3]), "44");
    std::string reads;
    ASSERT_TRUE(sim->ok("seen P1 reads", &reads));
    EXPECT_EQ(reads, "60 60 40");
}

TEST_F(PodBatch, ImmediateAddressesSendTheBatchFirstAndGoAlone) {
    open();
    // Gets the lone sync out of the way and drains the record of it; otherwise the first case
    // would count one send too many.
    pod_flush();
    batches();
    struct Case {
        const char* what;
        int (*write)();
        bool alone;
    };
    const Case cases[] = {
        {"word to 0xE2480", [] { return pod_write_word(0xE2480, 1); }, true},
        {"word to 0xE2484", [] { return pod_write_word(0xE2484, 1); }, true},
        {"word to 0x8000020 with bit 2", [] { return pod_write_word(0x8000020, 4); }, true},
        {"word to 0x8000020 without bit 2", [] { return pod_write_word(0x8000020, 3); }, false},
        {"block to 0x8000020 with bit 3",
         [] {
             const uint8_t d[4] = {8};
             return pod_write_block(0x8000020, 4, d);
         },
         true},
        {"block to 0x8000020 with bits 0-1",
         [] {
             const uint8_t d[4] = {3};
             return pod_write_block(0x8000020, 4, d);
         },
         false},
        {"masked to 0xE2480", [] { return pod_write_masked(0xE2480, 0, 1); }, false},
    };
    for (const Case& c : cases) {
        // Two pending writes make 24 bytes, and a third record still stays below the threshold. A
        // send seen after c.write() therefore comes from the address and value, not from a full
        // buffer.
        pod_write_word(0x1000, 1);
        pod_write_word(0x1004, 2);
        c.write();
        const auto sent = batches();
        if (c.alone) {
            ASSERT_EQ(sent.size(), 2u) << c.what;
            EXPECT_EQ(lengthOf(sent[0]), "24") << c.what;
        } else {
            EXPECT_TRUE(sent.empty()) << c.what;
            // Empties the buffer for the next case, whose pending part must again be exactly 24
            // bytes.
            pod_flush();
            batches();
        }
    }
}

TEST_F(PodBatch, WatchesStretchTheReplyTimeOutAndReuseTheirSlot) {
    open();
    word(0x6000, 0x12);
    EXPECT_EQ(pod_watch(0x6000, 0xFF, 0x12, 5), 0x12u);
    EXPECT_EQ(pod_watch(0x6000, 0xFF, 0x12, 0), 0x12u); // the same slot
    pod_watch(0x6004, 0xFF, 0x34, 0);                   // never met
    uint32_t value = 0, status = 9;
    EXPECT_EQ(pod_watch_result(0x6000, &value, &status), 1);
    EXPECT_EQ(value, 0x12u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(pod_last_read_timeout(), 15000u);
    const auto sent = batches();
    ASSERT_EQ(sent.size(), 2u);
    // Three watch records (slots 0, 0, 1) and the sync owing results.
    EXPECT_EQ(lengthOf(sent[1]), "64");
    // A watch record is 20 bytes with its slot number at byte 18, low byte first. In hex digits
    // the slots stand at 36, 36 + 40 = 76 and 76 + 40 = 116, and the closing sync starts at 3 x 40
    // = 120.
    EXPECT_EQ(sent[1].substr(3 + 36, 4), "0000");
    EXPECT_EQ(sent[1].substr(3 + 76, 4), "0000");
    EXPECT_EQ(sent[1].substr(3 + 116, 4), "0100");
    EXPECT_EQ(sent[1].substr(3 + 120), "0c040100");
    // After the sync the table starts empty: a read brings no results.
    word(0x7000, 0x55);
    EXPECT_EQ(pod_read_word(0x7000), 0x55u);
    EXPECT_EQ(pod_last_read_timeout(), 10000u);
}

TEST_F(PodBatch, ASeventeenthPendingSlotIsRefused) {
    open();
    pod_flush();
    batches();
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = 0x6000 + 4 * i, m = 0xFF, e = 0;
        const uint16_t s = 0;
        uint32_t r = 1;
        ASSERT_NE(pod_watch_list(1, &a, &m, &e, &s, &r), 0) << i;
    }
    const uint32_t a = 0x7000, m = 0xFF, e = 0;
    const uint16_t s = 0;
    EXPECT_EQ(pod_watch_list(1, &a, &m, &e, &s, nullptr), 0);
    EXPECT_EQ(pod_flush(), 0);
    uint32_t value = 9;
    // 0x603C is 0x6000 + 4 x 15, the last watch that got a slot. Its result still arrives although
    // the flush after the refusal returned 0, while the refused address has no result at all.
    EXPECT_EQ(pod_watch_result(0x603C, &value, nullptr), 1);
    EXPECT_EQ(pod_watch_result(0x7000, &value, nullptr), 0);
    // Adds up all sends, so the check does not depend on how the records were divided among them.
    size_t bytes = 0;
    for (const auto& b : batches())
        bytes += std::stoul(lengthOf(b));
    EXPECT_EQ(bytes, 16u * 20 + 4); // no record past the table, then the sync
}

TEST_F(PodBatch, ReadTimeOutIsNotCountedAnOverCountIs) {
    open();
    pod_flush(); // the lone sync, which has no reply of its own
    // The cell holds a non-zero value, so the 0 returned below must come from the missing reply
    // and not from memory.
    word(0x1000, 0x99);
    ASSERT_TRUE(sim->ok("fault P1 noreply 1"));
    EXPECT_EQ(pod_read_word(0x1000), 0u); // after the 10 s time-out
    EXPECT_EQ(pod_link_errors(), 0);
    ASSERT_TRUE(sim->ok("fault P1 overcount 1"));
    pod_write_word(0x1000, 1);
    EXPECT_EQ(pod_flush(), 0);
    EXPECT_EQ(pod_link_errors(), 1);
}

TEST_F(PodBatch, FailedStatusLeavesTheBufferUntouched) {
    open();
    uint8_t rec[POD_STATUS_SIZE];
    ASSERT_TRUE(pod_status(rec));
    EXPECT_EQ(rec[87], 87);
    // The pattern replaces the good record read before, so that a failed call which still copied
    // something would change byte 0.
    std::memset(rec, 0xEE, sizeof rec);
    ASSERT_TRUE(sim->ok("fault P1 refusewrite 1"));
    EXPECT_EQ(pod_status(rec), 0);
    EXPECT_EQ(rec[0], 0xEE);
    EXPECT_EQ(pod_link_errors(), 1);
}

TEST_F(PodBatch, UsbLogNamesCodeMemoryWritesAsTargetAddresses) {
    open();
    pod_flush();
    cfg_set_module_path((rt.dir() + "/poddrv.so").c_str());
    setenv("poddrv_USBLOG", "1", 1);
    pod_usblog_open();
    ASSERT_TRUE(pod_usblog_is_open());
    uint8_t d[32];
    for (int i = 0; i < 32; ++i)
        d[i] = uint8_t(i);
    // Addresses above 0xFFFF are logged as bank addresses, 0x4000 bytes to a bank: 0x12340 is
    // 0x2340 into the first and becomes 0x18000 + 0x2340 = 0x1a340. The fill below ends at
    // 0x17FFF, 0x3FFF into the second bank at 0x28000, hence 2bfffh.
    pod_write_block(0x12340, 16, d);
    // These 32 bytes run to 0xF00F, but the log line stops at 0efffh. The next write, at 0xF800,
    // lies wholly above that and gets no line.
    pod_write_block(0xEFF0, 32, d);
    pod_write_block(0xF800, 16, d);
    pod_write_masked(0x100, 0xFF00, 0x12);
    pod_fill(0x10000, 0x8000, 0xFF);
    pod_flush();
    pod_usblog_break();
    EXPECT_FALSE(pod_usblog_is_open());
    // The variable and the module path are process-wide, so both are put back for the tests that
    // follow.
    unsetenv("poddrv_USBLOG");
    cfg_set_module_path(nullptr);
    std::ifstream f(rt.dir() + "/ExecUsb.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::regex start("^Start Execution at \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n");
    EXPECT_TRUE(std::regex_search(text, start)) << text;
    const std::string body = " IROM Write : 1a340h - 1a34fh [03020100h...]\r\n"
                             " IROM Write : 0eff0h - 0efffh [03020100h...]\r\n"
                             " IROM Write : 00100h [00000012h, 0000ff00h (mask)]\r\n"
                             " IROM Write : 18000h - 2bfffh [000000ffh]\r\n"
                             "Execution Break at ";
    // The lines are searched as one block, which also proves that nothing was logged between them.
    EXPECT_NE(text.find(body), std::string::npos) << text;
    std::remove((rt.dir() + "/ExecUsb.log").c_str());
}

} // namespace
