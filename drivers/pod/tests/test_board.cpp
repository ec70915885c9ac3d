// Board information, clocks, the combination and emulation switches, and
// the ZT unit lists, against hwsim's ORBPOD.
#include "pod_session_util.h"
#include "podsess.h"

#include <cstring>

namespace {

using PodBoard = PodSession;

// A chip whose emulation switch is available: FLPMC, FL kinds 0-2 with the
// chip kind 0x30001, EV with bit 0; EXTRA lines appended.
std::string switchChip(const std::string& extra, bool withEv = true) {
    // Some of these addresses come back in the emulation switch test: FLPMC's 0xFFC4 in the word
    // at 0x8011028, and the low byte of P3's 0xFF03 at 0x90298.
    std::string t = "device\nchip ZJQ0F0999\nsuffix F0999\nformat 0x0205\nversion 0x0100\n"
                    "area 0 0x0000 0x7FFF\n"
                    "sfr FLPMC 0xFFC4 4 access=0x30\nsfr P3 0xFF03 4\nsfr P1 0xFF01 4\n"
                    "item FL 0 0 0x30001\nitem FL 1 0 1\nitem FL 2 0 0x7FFF\n"
                    "ss 16 0x1 0x8040300\n";
    if (withEv) t += "ev 0 0x01 0x01 0x01 0 0 0 0\n";
    return t + extra;
}

TEST_F(PodBoard, BoardInformationBeforeAndInTheSession) {
    word(0x8000010, 0xABCD1234);
    board("ident 0101");
    struct Case {
        uint32_t s, flags;
    } cases[] = {{0, 0x7800}, {0x40 | 0x200, 0x8000 | 0x5800}, {0x40000 | 0x200000 | 0x400, 0x2000}};
    // With status 0 the flags are 0x7800. The second row gains 0x8000 and loses 0x2000, giving
    // 0xD800, and the third keeps only 0x2000, so some flags stand for status bits that are clear.
    for (const Case& c : cases) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "status %x", c.s);
        board(cmd);
        // Cleared on every pass, so that the 0x2F found below was written by this very call.
        word(0x8000000, 0);
        BoardInfo b;
        // The fill makes the zero checks meaningful: the empty chip text, the empty text at 36 and
        // io.ver2 must have been written by the call.
        std::memset(&b, 0xEE, sizeof b);
        ASSERT_EQ(pod::ex_boardinfo(&b), 0);
        EXPECT_EQ(b.flags, c.flags) << c.s;
        EXPECT_STREQ(b.ident, "E0.00?");
        EXPECT_EQ(b.ident[8], 0) << "no chip text before a device file";
        EXPECT_EQ(b.ident[36], 0);
        EXPECT_EQ(b.model, 0x0101);
        EXPECT_EQ(b.firmware, 0x0108);
        EXPECT_EQ(b.control.ver2, 0x1234) << "offset 60 from 0x8000010";
        EXPECT_EQ(b.io.ver2, 0) << "no identification without a session";
        EXPECT_EQ(wordAt(0x8000000), 0x2Fu);
    }
    board("unstable s 10");
    BoardInfo shaky{};
    EXPECT_EQ(pod::ex_boardinfo(&shaky), 0x0C43) << "the status word never reads twice the same";
    board("unstable s 0");
    board("status 0");
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    BoardInfo b{};
    // pod_run_state(0) stands between the board's status change and the call under test, so the
    // driver has looked at the new run bit by then. The same pair of steps is needed again when
    // the status goes back to 0.
    board("status 1");
    pod_run_state(0);
    EXPECT_EQ(pod::ex_boardinfo(&b), 0x0300) << "the identification needs the program stopped";
    EXPECT_STREQ(b.ident + 8, "ZJQ0F0520(F0520)") << "the call went on";
    board("status 0");
    pod_run_state(0);
    ASSERT_EQ(pod::ex_boardinfo(&b), 0);
    EXPECT_STREQ(b.ident + 8, "ZJQ0F0520(F0520)");
    EXPECT_STREQ(b.ident + 36, "E3.05B");
    EXPECT_EQ(b.io.ver2, 0x0108) << "the monitor's identification at 68";
    EXPECT_EQ(wordAt(0x8000000), 0x0Cu) << "left alone in the session";

    BoardInfo2 b2;
    // The pattern shows which fields the call writes: tag must become empty, while the devfile
    // pointer set by the caller has to survive.
    std::memset(&b2, 0x77, sizeof b2);
    const char* keep = "kept";
    b2.devfile = keep;
    ASSERT_EQ(pod::ex_boardinfo2(&b2), 0);
    EXPECT_STREQ(b2.product, "ZJQ0 ORBPOD Executor");
    EXPECT_EQ(std::memcmp(&b2.info, &b, 128), 0);
    EXPECT_EQ(static_cast<const char*>(b2.devfile), keep);
    EXPECT_EQ(b2.tag[0], 0);
}

TEST_F(PodBoard, ClocksAndTheirWords) {
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    EXPECT_EQ(wordAt(0x8000070), 0x10002u) << "index 11 at the start";
    EXPECT_EQ(wordAt(0x8000074), 0x105F5u);
    // The two frequencies are accepted only as known pairs. 10000 with 32765 is taken further
    // down, but changing either half, to 32768 or to 9999, is refused with 0x0400.
    EXPECT_EQ(pod::ex_sysclk(10000, 32768), 0x0400);
    EXPECT_EQ(pod::ex_sysclk(9999, 32765), 0x0400);
    ASSERT_EQ(pod::ex_sysclk(4190, 38400), 0);
    EXPECT_EQ(wordAt(0x8000070), 0x1D0005u);
    EXPECT_EQ(wordAt(0x8000074), 0x10515u);
    ASSERT_EQ(pod::ex_sysclk(10000, 32765), 0);
    EXPECT_EQ(wordAt(0x8000070), 0x10002u);
    EXPECT_EQ(wordAt(0x8000074), 0x105F5u);
    uint16_t sel = 0x0003;
    ASSERT_EQ(pod::ex_clock(EX_SET, &sel), 0);
    // Bit 16 is already set in 0x10002, so selection 3 adds just bit 21 and the word becomes
    // 0x210002.
    EXPECT_EQ(wordAt(0x8000070), 0x10002u | 0x210000);
    // Cleared first, so that the 3 checked below can only have come from the driver.
    sel = 0;
    ASSERT_EQ(pod::ex_clock(EX_REF, &sel), 0);
    EXPECT_EQ(sel, 3);
    board("clockdrop 1"); // the main word reads back without bit 21: accepted on the third try
    sel = 0x0013;
    EXPECT_EQ(pod::ex_clock(EX_SET, &sel), 0x03A0) << "no external sub clock on this board";
    sel = 0x0003;
    EXPECT_EQ(pod::ex_clock(EX_SET, &sel), 0);
    board("clockdrop 0");
    sel = 0x0001;
    EXPECT_EQ(pod::ex_clock(EX_SET, &sel), 0x03A0);
    EXPECT_EQ(pod::ex_clock(7, &sel), 0x0400);
    board("status 240000");
    EXPECT_EQ(pod::ex_clock(EX_REF, &sel), 2) << "both external-clock bits";
    board("status 40040");
    // Selection 0x10 leaves the main clock bits at 0, yet the main word still gets bit 21 because
    // of status bit 18. The sub word goes from 0x105F5 to 0x305F5, which is bit 17 added.
    sel = 0x0010;
    ASSERT_EQ(pod::ex_clock(EX_SET, &sel), 0);
    EXPECT_EQ(wordAt(0x8000070), 0x210002u) << "status bit 18 forces the main word";
    EXPECT_EQ(wordAt(0x8000074), 0x305F5u);
    word(0xE2494, 1);
    EXPECT_EQ(pod::ex_sysclk(10000, 32765), 0x0300) << "the monitor's run flag";
}

TEST_F(PodBoard, CombinationSwitch) {
    ASSERT_EQ(initexec(podSample("df0520")), 0);
    EXPECT_FALSE(pod_combsw_on());
    // Asking for the state the switch is already in is refused with 0x030F, and it starts switched
    // off. Bit 0 of the word at 0x8000020 follows each accepted change.
    EXPECT_EQ(pod::ex_combsw(0, 0, 0), 0x030F);
    ASSERT_EQ(pod::ex_combsw(1, 0, 0), 0);
    EXPECT_EQ(wordAt(0x8000020) & 1, 1u);
    EXPECT_EQ(pod::ex_combsw(1, 0, 0), 0x030F);
    ASSERT_EQ(pod::ex_combsw(0, 0, 0), 0);
    EXPECT_EQ(wordAt(0x8000020) & 1, 0u);
    EXPECT_EQ(pod::ex_combsw(2, 0, 0), 0x0400);
    // The switch is off here, so switching it on would be a real change. The 0x0300 therefore
    // comes from the running program and not from a repeated request.
    board("status 1");
    pod_run_state(0);
    EXPECT_EQ(pod::ex_combsw(1, 0, 0), 0x0300);
}

TEST_F(PodBoard, EmulationSwitchNeedsFlashAndDebugData) {
    ASSERT_EQ(initexec(chipFile(switchChip(""))), 0);
    uint32_t v = 1;
    ASSERT_EQ(pod::ex_emusw(0, uintptr_t(&v)), 0);
    // Switching on adds bit 24 to this word and to the one at 0x8011028. Switched off, they read
    // 0x8100 and 0xFFC4, as the second session checks.
    EXPECT_EQ(wordAt(0x80100A0), 0x1008100u);
    EXPECT_EQ(wordAt(0x801105C), 0xFF0200u);
    EXPECT_EQ(wordAt(0x8011028), 0x1000000u + 0xFFC4);
    EXPECT_EQ(wordAt(0xE254C) & 1, 1u);
    EXPECT_EQ(wordAt(0xE2500 + 4 * 7), 1u) << "chip kind 0x30001";
    EXPECT_EQ(wordAt(0x90298), 0x03u) << "the port operand patched with P3";
    // The next session starts with the switch off in the emulator too.
    ASSERT_EQ(pod::ex_exit(EX_END_PROC), 0);
    // Opens the same file again, so any difference in the words below would be state left over
    // from the first session. The copy keeps the argument apart from devPath, which initexec
    // assigns.
    const std::string same = devPath;
    ASSERT_EQ(initexec(same), 0);
    EXPECT_EQ(wordAt(0x80100A0), 0x8100u);
    EXPECT_EQ(wordAt(0x8011028), 0xFFC4u);
    ASSERT_EQ(pod::ex_emusw(0, uintptr_t(&v)), 0);
    EXPECT_EQ(wordAt(0x80100A0), 0x1008100u);
    v = 0;
    ASSERT_EQ(pod::ex_emusw(0, uintptr_t(&v)), 0);
    EXPECT_EQ(wordAt(0x80100A0), 0x8100u);
    EXPECT_EQ(wordAt(0xE254C) & 1, 0u);
    ASSERT_EQ(pod::ex_exit(EX_END_PROC), 0);

    const struct {
        const char* name;
        std::string text;
    } unusable[] = {
        {"no EV section", switchChip("", false)},
        {"sample chip kind 0x10000", ""},
    };
    // An empty text selects the sample chip. In both cases the session itself opens normally and
    // only ex_emusw answers 2; each session is ended before the next case opens its own.
    for (const auto& c : unusable) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(initexec(c.text.empty() ? podSample("df0520") : chipFile(c.text)), 0);
        v = 1;
        EXPECT_EQ(pod::ex_emusw(0, uintptr_t(&v)), 2);
        ASSERT_EQ(pod::ex_exit(EX_END_PROC), 0);
    }
}

TEST_F(PodBoard, MissingEmulatorSections) {
    const std::string bare = "device\nchip ZJQ0F0998\nsuffix F0998\nsfr P0 0xFF00 4\n";
    EXPECT_EQ(initexec(chipFile(bare)), 0x0CA4);
    // Reads the device data directly, as the opening sequence has just failed for this chip. An ss
    // line for 7 does not satisfy the check, while the em line for 16 does and has its value 5
    // written to the board.
    EXPECT_EQ(pod_read_devdata(chipFile(bare + "ss 7 1 0x8040300\n").c_str()), 0x0CA4);
    EXPECT_EQ(pod_read_devdata(chipFile(bare + "em 16 5 0x8040310\n").c_str()), 0);
    EXPECT_EQ(wordAt(0x8040310), 5u);
}

// The unit lists of the ZT section and the level value.
TEST_F(PodBoard, UnitListsAndLevel) {
    BoardInfo b{};
    ASSERT_EQ(pod::ex_boardinfo(&b), 0); // connects
    ASSERT_EQ(pod_read_zt(podSample("df0520").c_str()), 0);
    const PodDevData& d = pod_devdata();
    EXPECT_EQ(d.list_count[0], 1);
    // A list entry takes 40 bytes for the unit and 32 for each setting: 104 bytes for P20 with two
    // settings, 72 for P30 with one.
    EXPECT_EQ(d.list_size[0], 40u + 2 * 32);
    EXPECT_EQ(d.list_count[1], 1);
    EXPECT_EQ(d.list_size[1], 40u + 32);
    size_t size = 0;
    const uint8_t* z = pod_zt_buffer(&size);
    // The buffer holds the 44-byte unit records first, then all 40-byte settings, then their data.
    // Offsets count from the start of the buffer: P20's settings begin at 2 x 44 = 88, P30's at 88
    // + 2 x 40 = 168, and the data at 88 + 3 x 40 = 208.
    ASSERT_GE(size, 2u * 44 + 3 * 40 + 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(z), "P20");
    EXPECT_STREQ(reinterpret_cast<const char*>(z + 44), "P30");
    uint32_t first = 0, second = 0, data = 0;
    std::memcpy(&first, z + 40, 4);
    std::memcpy(&second, z + 44 + 40, 4);
    EXPECT_EQ(first, 88u);
    EXPECT_EQ(second, 88u + 80);
    EXPECT_STREQ(reinterpret_cast<const char*>(z + 88 + 40), "P20/2");
    std::memcpy(&data, z + 88 + 40 + 36, 4);
    EXPECT_EQ(data, 88u + 120) << "the data after all settings";
    EXPECT_EQ(z[data], 3);

    const std::string head = "device\nchip ZJQ0F0997\nsuffix F0997\n";
    // The level is (volt x 256 + 3300) / 6600, rounded down: 3300 gives 128, while 6588 gives 256,
    // one more than a byte holds, and is refused. That refusal comes after the lists are built, so
    // their counts are already 1 and 1. In the first case a kind 1 terminal with a single setting
    // enters neither list.
    struct Case {
        const char* name;
        std::string lines;
        int32_t rc;
        uint16_t a, b;
        const char* level;
    } cases[] = {
        {"V 3300", "terminal T1 1 1 sel=1 volt=3300\n", 0, 0, 0, "128"},
        {"kind 3", "terminal T1 3 2\n", 0x0105, 0, 0, nullptr},
        {"V 6588 after the lists", "terminal T1 1 3 sel=2 volt=6588\nterminal T2 2 1\n", 0x0105, 1, 1,
         nullptr},
        {"no ZT", "sfr P0 0xFF00 4\n", 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board("level");
        EXPECT_EQ(pod_read_zt(chipFile(head + c.lines).c_str()), c.rc);
        if (c.rc == 0 && c.lines[0] == 't') {
            EXPECT_EQ(d.list_count[0], c.a);
            EXPECT_EQ(d.list_count[1], c.b);
        }
        if (c.rc) {
            EXPECT_EQ(d.list_count[0], c.a);
            EXPECT_EQ(d.list_count[1], c.b);
        }
        if (c.level) {
            EXPECT_EQ(board("level"), c.level);
        }
    }
    // A later file with more settings gets a larger buffer.
    std::string many = head;
    // Eight units with 20 settings each make 160 settings without data, so the size must be 8 x 44
    // + 160 x 40 = 6752 bytes.
    for (int i = 0; i < 8; ++i)
        many += "terminal M" + std::to_string(i) + " 1 20\n";
    ASSERT_EQ(pod_read_zt(chipFile(many).c_str()), 0);
    pod_zt_buffer(&size);
    EXPECT_EQ(size, 8u * 44 + 160 * 40);
    // Settings whose data lie past the end of the file.
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(devgen::Build(head + "terminal T1 1 2 sel=1 volt=100\n", bytes, err)) << err;
    // Cutting the tail leaves the records and their offsets as they were, but the offsets now lead
    // past the last byte.
    bytes.resize(bytes.size() - 8);
    const std::string cut = dir + "/cut.zjq";
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(pod_read_zt(cut.c_str()), 0x0105);
    // This name stands for no device file and is accepted without one.
    EXPECT_EQ(pod_read_zt("\\NODEVFILE\\"), 0);
}

// Records that share one settings table (and settings one data block) would
// copy it once each: what they copy may not exceed what the file holds.
TEST_F(PodBoard, SharedSettingsCannotMultiplyTheBuffer) {
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(devgen::Build("device\nchip ZJQ0F0997\nsuffix F0997\nterminal T1 1 200\n", bytes,
                              err))
        << err;
    // The file stores numbers with the low byte first; put writes them back in the same order, n
    // bytes at a time.
    const auto get16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    const auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // The directory has its count at 76 and 12-byte entries from 80 on: a two-letter tag, the
    // record count at 2 and the file offset at 4. As no entry can start at 0, 0 serves as "not
    // found" and also ends the loop at the first match.
    size_t entry = 0;
    for (size_t i = 0; i < get16(76) && !entry; ++i)
        if (bytes[80 + 12 * i] == 'Z' && bytes[80 + 12 * i + 1] == 'T') entry = 80 + 12 * i;
    ASSERT_NE(entry, 0u);
    // 2000 copies of the one record, appended; the directory points at them.
    const std::vector<uint8_t> rec(bytes.begin() + get32(entry + 4),
                                   bytes.begin() + get32(entry + 4) + 44);
    const size_t at = bytes.size();
    for (int i = 0; i < 2000; ++i)
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    // Every copy points at the same 200 settings. Expanded, they would need 2000 x 200 x 40 =
    // 16,000,000 bytes, although the copies add only 2000 x 44 = 88,000 to the file.
    put(entry + 2, 2000, 2);
    put(entry + 4, uint32_t(at), 4);
    const std::string shared = dir + "/shared.zjq";
    std::ofstream(shared, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(pod_read_zt(shared.c_str()), 0x0105);
    // Two copies still fit in the file.
    put(entry + 2, 2, 2);
    // The appended records stay in the file and only the count drops. Two copies expand to 2 x 200
    // x 40 = 16,000 bytes of settings, which is less than the file holds.
    std::ofstream(shared, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(pod_read_zt(shared.c_str()), 0);
}

} // namespace

namespace {

// Mode 0 applies and mode 1 reads. The size counts 32-bit words and is updated by a list read: the
// pair takes 2, and the list with P20 takes 104 / 4 = 26.
int32_t unitInfo(uint16_t mode, uint16_t type, uint16_t* size, void* data) {
    return pod::ex_socunitinfo2(mode, type, reinterpret_cast<uintptr_t>(size),
                                reinterpret_cast<uintptr_t>(data));
}

} // namespace

// ex_socunitinfo2: the debug-unit pair, and the unit lists of the sample
// chip read and applied.
TEST_F(PodBoard, UnitInformationPairAndLists) {
    BoardInfo b{};
    ASSERT_EQ(pod::ex_boardinfo(&b), 0); // connects
    pod_set_session(true);
    ASSERT_EQ(pod_read_zt(podSample("df0520").c_str()), 0);
    uint16_t size = 2;
    uint32_t w[64] = {1, 5};
    EXPECT_EQ(unitInfo(0, 0x111, &size, w), 0x400);
    EXPECT_EQ(unitInfo(2, 0x111, &size, w), 0x400);
    EXPECT_EQ(unitInfo(1, 0x112, &size, w), 0x400);
    w[1] = 3;
    ASSERT_EQ(unitInfo(0, 0x111, &size, w), 0);
    EXPECT_EQ(wordAt(0xE2488), 0xE8u);
    EXPECT_EQ(wordAt(0xE248C), 3u);
    // Clears the pair so that the values checked next are those read back.
    w[0] = w[1] = 0;
    ASSERT_EQ(unitInfo(1, 0x111, &size, w), 0);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(w[1], 3u);
    // List A: P20 with its two settings; list B: P30.
    ASSERT_EQ(unitInfo(1, 0x200, &size, w), 0);
    // Type 0x200 gives the length of list A in bytes, which a caller needs to provide a large
    // enough buffer for type 0x201.
    EXPECT_EQ(w[0], 40u + 2 * 32);
    ASSERT_EQ(unitInfo(1, 0x201, &size, w), 0);
    EXPECT_EQ(size, (40 + 2 * 32) / 4);
    const char* text = reinterpret_cast<const char*>(w);
    EXPECT_STREQ(text, "P20");
    EXPECT_STREQ(text + 40, "P20/1");
    EXPECT_STREQ(text + 72, "P20/2");
    ASSERT_EQ(unitInfo(1, 0x204, &size, w), 0);
    EXPECT_STREQ(text, "P30");
    EXPECT_STREQ(text + 40, "P30/1");
    // Applying P20/2 performs its voltage write: 33 gives level
    // (33 x 256 + 3300) / 6600 = 1.
    pod_set_level(5);
    // The request is two 32-byte name fields, the unit and then its setting, which makes 16 words.
    // A size of 15 is refused further down even though the names would fit.
    char names[64] = {};
    std::strcpy(names, "P20");
    std::strcpy(names + 32, "P20/2");
    size = 16;
    ASSERT_EQ(unitInfo(0, 0x202, &size, names), 0);
    EXPECT_EQ(board("level"), "1");
    std::strcpy(names + 32, "P20/9");
    EXPECT_EQ(unitInfo(0, 0x202, &size, names), 0x400);
    EXPECT_EQ(unitInfo(0, 0x205, &size, names), 0x400); // P20 is not in list B
    size = 15;
    EXPECT_EQ(unitInfo(0, 0x202, &size, names), 0x400);
    // Sets run bit 0 in the driver's cached status alone, without touching the board. The last
    // line clears it again, so that the teardown does not find a running program.
    pod_set_cached_status(~0u, 1);
    EXPECT_EQ(unitInfo(1, 0x201, &size, w), 0x300);
    EXPECT_EQ(unitInfo(1, 0x204, &size, w), 0); // list B has no stop condition
    pod_set_cached_status(~1u, 0);
}
