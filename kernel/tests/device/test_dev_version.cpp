// Version record: texts from the environment record, hardware lines of the
// boards, and DbgGetVer with and without a held record.
#include "test_dev_util.h"

#include <mvxdasm.h>

namespace {

using DevVersion = DevFiles;

// Builds a 289-byte environment record with packet text at 0, micro at 48, executor at 96 and
// monitor at 144; the parameter order is not the record order. A text of 48 characters or more
// fills its field and leaves no terminator, so readers must limit the length themselves.
Bytes Env(const char* exec, const char* mon, const char* pkt, const char* micro) {
    Bytes e(289, 0);
    std::strncpy(reinterpret_cast<char*>(&e[96]), exec, 48);
    std::strncpy(reinterpret_cast<char*>(&e[144]), mon, 48);
    std::strncpy(reinterpret_cast<char*>(&e[0]), pkt, 48);
    std::strncpy(reinterpret_cast<char*>(&e[48]), micro, 48);
    return e;
}

// Describes a board in readable fields and turns it into the 136-byte record that dbgVerBoards and
// the boardInfo hook work with.
struct Board {
    bool adapter = false;
    uint16_t model = 0, rev = 0, fw = 0, edition = 0;
    uint16_t entries[5][3] = {}; // control, I/O, option 1-3: id, first, second version
    Bytes bytes() const {
        Bytes b(136, 0);
        // The value 4 at offset 44 marks an adapter; 0 gives an emulator.
        Put32(b, 44, adapter ? 4 : 0);
        Put16(b, 48, model), Put16(b, 50, rev), Put16(b, 52, fw), Put16(b, 54, edition);
        // Each entry takes 8 bytes from offset 56, and only its first three words are set. Option
        // board 2 is entry 3, so its id lies at 56 + 24 = 80.
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k) Put16(b, 56 + 8 * i + 2 * k, entries[i][k]);
        return b;
    }
};

TEST_F(DevVersion, TextsFromTheEnvironment) {
    // The device must be read first, because the device text comes from the loaded data and not
    // from the environment record.
    ASSERT_EQ(DevRead(Write(Gen("device\nchip XFORMAT\nversion 0x0100\n")).c_str(), 0), 0);
    DbgVerInfo v;
    // Filling with 0x55 leaves no terminators behind, so each text checked below must have been
    // written and ended by the call.
    std::memset(&v, 0x55, sizeof v);
    Bytes env = Env("ZJQ0 ORBPOD Executor V2.10 Copyright 2004", "Copyright X",
                    "0123456789012345678901234567890123456789012345678", "OCD CoPyRiGhT");
    dbgVerTexts(&v, env.data());
    EXPECT_STREQ(v.executor, "ZJQ0 ORBPOD Executor V2.10 ");
    EXPECT_STREQ(v.monitor, "Copyright X") << "the word at the start stays";
    EXPECT_STREQ(v.packet, "01234567890123456789012345678901234567890123456") << "47 characters";
    EXPECT_STREQ(v.micro, "OCD ");
    EXPECT_STREQ(v.devfile, "ZJQ/0[X") << "cut before \"format\"";
    EXPECT_STREQ(v.debugger, "ZJQ0ZT Debugger V1.00");
    char asmText[128] = {};
    asmver(asmText);
    EXPECT_EQ(std::string(v.assembler), std::string(asmText).substr(0, 47));
}

TEST_F(DevVersion, HardwareLines) {
    // Revisions 1, 2 and 3 print as A, B and C. Firmware 0x0105 with edition 1 becomes "E1.05a";
    // with edition 0 the prefix is V and a space takes the letter's place. An adapter with
    // revision 0 gives no lines, and adapters ignore the board entries. On an emulator the control
    // line appears even for id 0, while other boards need an id, and an option board shows its
    // second version only when it is not zero.
    struct Case {
        const char* what;
        Board b;
        const char* lines[6];
    } cases[] = {
        {"adapter, revision 0", {true, 0x4100, 0, 0x0105, 0, {}}, {"", "", "", "", "", ""}},
        {"second-generation adapter",
         {true, 0x4100, 2, 0x0105, 1, {{1, 1, 1}}},
         {"TAPSTICK2 4100 B F/W: E1.05a", "", "", "", "", ""}},
        {"other adapter", {true, 0x4000, 1, 0, 0, {}}, {"TAPSTICK 4000 A F/W: ?0.00 ", "", "", "", "", ""}},
        {"emulator, option board 2 only",
         {false, 0x0ABC, 0, 0x0210, 0, {{0x1, 0x0123, 0x045A}, {}, {}, {0x20, 0x0100, 0}, {}}},
         {"ORBPOD 0ABC 0 F/W: V2.10 ", "Control Board  0001 01.23 04.5a", "", "",
          "Option Board 2 0020 01.00", ""}},
        {"emulator, every board",
         {false, 0x0ABC, 3, 0x0210, 2, {{0, 0, 0}, {2, 0x10, 0x11}, {3, 0x0c00, 0}, {}, {5, 1, 2}}},
         {"ORBPOD 0ABC C F/W: E2.10b", "Control Board  0000 00.00 00.00",
          "I/O Board      0002 00.10 00.11", "Option Board 1 0003 0c.00", "",
          "Option Board 3 0005 00.01 00.02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbgVerInfo v;
        std::memset(&v, 0x55, sizeof v);
        Bytes b = c.b.bytes();
        dbgVerBoards(&v, b.data());
        // Same order as `lines`: hardware, control, I/O, then the three option boards.
        const char* got[6] = {v.hardware, v.control, v.io, v.option[0], v.option[1], v.option[2]};
        for (int i = 0; i < 6; ++i) EXPECT_STREQ(got[i], c.lines[i]) << i;
    }
}

// The hooks copy fixed lengths out of these, so `g_board` needs at least 136 bytes and `g_env` 289
// before a call that reaches them.
Bytes g_board, g_env;
ErrCode g_boardRc, g_envRc;

void Hooks() {
    DevSessionHooks h{};
    // The record is filled even when a failure code is returned, so the tests can tell that the
    // caller goes by the code and not by the data.
    h.boardInfo = [](uint8_t* rec) {
        std::memcpy(rec, g_board.data(), 136);
        return g_boardRc;
    };
    h.getEnv = [](uint8_t* rec) {
        std::memcpy(rec, g_env.data(), 289);
        return g_envRc;
    };
    devSetSessionHooks(h);
}

TEST_F(DevVersion, DbgGetVerWithoutAHeldRecord) {
    Hooks();
    Board emu;
    emu.model = 0x0ABC;
    emu.fw = 0x0210;
    g_board = emu.bytes();
    g_env = Env("Exec V1", "Mon V2", "Pkt", "Micro");
    g_boardRc = g_envRc = 0;
    std::string chip = SampleChip("df0547.zjq");
    DbgVerInfo v{};
    // With no record held, DbgGetVer builds a temporary one from the file named here, so `devPath`
    // is an input that must still be intact afterwards.
    v.devPath = chip.c_str();
    ASSERT_EQ(DbgGetVer(&v), 0);
    EXPECT_STREQ(v.devfile, "ZJQ/0[ZJQ0F0547] V3.04");
    EXPECT_STREQ(v.executor, "Exec V1");
    EXPECT_STREQ(v.monitor, "Mon V2");
    // The environment does contain packet and micro texts, but they are left empty for an emulator
    // board.
    EXPECT_STREQ(v.packet, "");
    EXPECT_STREQ(v.micro, "");
    EXPECT_STREQ(v.hardware, "ORBPOD 0ABC 0 F/W: V2.10 ");
    EXPECT_EQ(v.devPath, chip.c_str());
    EXPECT_FALSE(dbgVerHeld()) << "the temporary record is discarded";

    // A failed environment read only empties its texts and the call still succeeds, whereas a
    // failed board read below ends it with the hook's code.
    g_envRc = 0x0300;
    ASSERT_EQ(DbgGetVer(&v), 0);
    EXPECT_STREQ(v.executor, "");
    EXPECT_STREQ(v.monitor, "");
    g_boardRc = 0x0100;
    EXPECT_EQ(DbgGetVer(&v), 0x0100);
    std::string none = dir + "/none.zjq";
    v.devPath = none.c_str();
    g_boardRc = 0;
    ASSERT_EQ(DbgGetVer(&v), 0);
    EXPECT_STREQ(v.devfile, "") << "no device file, no text";
    EXPECT_EQ(DbgGetVer(nullptr), 0) << "nothing held, nothing touched";
}

TEST_F(DevVersion, DbgGetVerWithAHeldRecord) {
    Hooks();
    Board tap;
    tap.adapter = true;
    tap.model = 0x4100;
    tap.rev = 1;
    tap.fw = 0x0300;
    g_board = tap.bytes();
    ASSERT_EQ(DevRead(SampleChip("dr1021.zjq").c_str(), 0), 0);
    // `g_env` is not set to this text, so finding it below proves that the answer comes from the
    // held record and not from the hook.
    Bytes env = Env("OCD Executor V3", "", "", "OCD Control Code V1.02");
    ASSERT_EQ(dbgVerBuild(env.data(), g_board.data()), 0);
    ASSERT_TRUE(dbgVerHeld());
    DbgVerInfo v{};
    ASSERT_EQ(DbgGetVer(&v), 0);
    EXPECT_STREQ(v.executor, "OCD Executor V3");
    EXPECT_STREQ(v.micro, "OCD Control Code V1.02");
    EXPECT_STREQ(v.devfile, "MFS[ZJQ0R1021] V1.02");
    EXPECT_STREQ(v.hardware, "TAPSTICK2 4100 A F/W: V3.00 ");
    // A refresh reads the environment again.
    g_env = Env("OCD Executor V4", "", "", "");
    g_envRc = 0;
    // A null argument refreshes the held record without returning anything; the next call shows
    // the new text.
    ASSERT_EQ(DbgGetVer(nullptr), 0);
    ASSERT_EQ(DbgGetVer(&v), 0);
    EXPECT_STREQ(v.executor, "OCD Executor V4");
    EXPECT_STREQ(v.hardware, "TAPSTICK2 4100 A F/W: V3.00 ");
    // When refreshing a held record, an environment failure is passed on to the caller, unlike in
    // the case without one.
    g_envRc = 0x03A0;
    EXPECT_EQ(DbgGetVer(nullptr), 0x03A0);
    // The device-data reset discards it.
    DevResetData();
    EXPECT_FALSE(dbgVerHeld());
}

} // namespace
