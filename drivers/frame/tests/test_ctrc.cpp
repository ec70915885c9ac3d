// The call trace: class test, record text, dumps, Debug3's check, trace file.
#include "ctrc.h"
#include "frame_test_util.h"

#include <win32/message.h>
#include <win32/window.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<WPARAM, LPARAM>> g_traceMsgs;
std::vector<std::pair<UINT, WPARAM>> g_copyMsgs; // notifications copied to the trace window

LRESULT CALLBACK traceWnd(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == 0x500 || (msg == 0x600 && lp == 0)) g_copyMsgs.push_back({msg, wp});
    if (msg == 0x600) {
        g_traceMsgs.push_back({wp, lp});
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

uint16_t rd16(const uint8_t* s, int off) {
    return uint16_t(s[off] | s[off + 1] << 8);
}

class Ctrc : public ::testing::Test {
  protected:
    void SetUp() override {
        ctrc_detach();
        s = ctrc_section();
        ASSERT_NE(s, nullptr);
        std::memset(s, 0, CTRC_SECTION_SIZE);
        s[CTRC_OFF_SIZE + 1] = 0x10; // 4096
        s[CTRC_OFF_OVERFLOW] = 1;
        s[CTRC_OFF_LIMIT + 1] = 1; // 256
        WNDCLASSA wc{};
        wc.lpfnWndProc = traceWnd;
        wc.lpszClassName = "ctrctest";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "ctrctest", "", 0, 0, 0, 0, 0, HWND(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(wnd);
        g_traceMsgs.clear();
        g_copyMsgs.clear();
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dirs.dir.c_str()), 0);
    }
    void TearDown() override {
        ctrc_debug1(HWND(), 0, 0, nullptr);
        ctrc_detach();
        DestroyWindow(wnd);
        EXPECT_EQ(chdir(oldDir), 0);
    }
    std::string last() const {
        return std::string(reinterpret_cast<const char*>(s + rd16(s, CTRC_OFF_START)));
    }
    // The record that ended last (the one before the write position).
    std::string ended() const {
        int end = rd16(s, CTRC_OFF_WPOS) - 1, from = end - 1;
        while (from > 0 && s[from - 1])
            --from;
        return std::string(reinterpret_cast<const char*>(s + from), size_t(end - from));
    }
    void drain() {
        MSG m;
        while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // A record of code 12 with a byte dump of n bytes.
    void dumpRecord(uint32_t n) {
        std::vector<uint8_t> d(n);
        for (uint32_t i = 0; i < n; ++i)
            d[i] = uint8_t(i);
        ctrc_begin(12, 0);
        ctrc_block(120, 193, d.data(), n);
        ctrc_end();
    }
    PrivateDirs dirs;
    uint8_t* s = nullptr;
    HWND wnd{};
    char oldDir[4096];
};

TEST_F(Ctrc, ClassTestNeedsEveryBitAndAWindow) {
    ctrc_debug1(wnd, 0, 0x1004, nullptr);
    EXPECT_TRUE(ctrc_enabled(CTRC_MEMORY));
    EXPECT_FALSE(ctrc_enabled(CTRC_REGS));
    ctrc_debug1(wnd, 0, 0x0004, nullptr);
    EXPECT_FALSE(ctrc_enabled(CTRC_MEMORY));
    ctrc_debug1(HWND(), 0, 0x1004, nullptr);
    EXPECT_FALSE(ctrc_enabled(CTRC_MEMORY));
    // Bit 13: the process that called Debug1 is not traced.
    ctrc_debug1(wnd, 0, 0x3004, nullptr);
    EXPECT_FALSE(ctrc_enabled(CTRC_MEMORY));
}

TEST_F(Ctrc, RecordTextAndWindowMessage) {
    ctrc_debug1(wnd, 0x8, 0x1004, nullptr);
    EXPECT_EQ(ctrc_flags(), 0x8u);
    const uint8_t seq = s[CTRC_OFF_SEQ];
    ctrc_begin(12, 0x109);
    ctrc_value(117, 4, 0xFB00);
    ctrc_value(116, 1, 2);
    ctrc_block(256, CTRC_TEXT, "abc", 0);
    ctrc_block(270, CTRC_TEXT, nullptr, 0);
    const int start = rd16(s, CTRC_OFF_START);
    ctrc_end();
    char hdr[8];
    std::snprintf(hdr, sizeof hdr, "%02X", seq);
    const std::string want = std::string(hdr) + "\x5E\x8C" "0109\x5E\xFF" "\x5E\x40\x75" "0000FB00\x5E\xFF" +
                             "\x5E\x40\x74" "02\x5E\xFF" "\x5E" "abc\x5E\xFF" "\x5E\x41\x0E(null)\x5E\xFF";
    EXPECT_EQ(ended(), want);
    drain();
    ASSERT_EQ(g_traceMsgs.size(), 2u); // the setup record and this one
    EXPECT_EQ(g_traceMsgs[1].first, WPARAM(start));
    uint32_t check;
    std::memcpy(&check, s + start, 4);
    EXPECT_EQ(uint32_t(g_traceMsgs[1].second), check);
    char out[256];
    ctrc_debug3(uint32_t(start), sizeof out, out, check);
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(out[want.size()], 0);
}

TEST_F(Ctrc, DumpsAreCutAtTheLimit) {
    ctrc_debug1(wnd, 0, 0x1004 | (256u << 16), nullptr);
    dumpRecord(300);
    const std::string r = ended();
    int lines = 0;
    for (size_t p = 0; (p = r.find("\x5E\xFF", p)) != std::string::npos; p += 2)
        ++lines;
    EXPECT_EQ(lines, 1 + 1 + 16); // header, field line, 16 dump lines
    EXPECT_EQ(r.substr(r.size() - 2), "\x5E\xFE");
    EXPECT_NE(r.find(" FF\x5E\xFF\x5E\xFE"), std::string::npos);
    // Word dumps are cut at the same number of bytes; zero-ended lists stop.
    const uint16_t words[] = {0x1234, 0xABCD, 0, 7};
    ctrc_debug1(wnd, 0, 0x1004 | (4u << 16), nullptr);
    ctrc_begin(18, 0);
    ctrc_block(141, 130, words, 4);
    ctrc_end();
    EXPECT_NE(ended().find(" 1234 ABCD\x5E\xFF\x5E\xFE"), std::string::npos);
    ctrc_debug1(wnd, 0, 0x1004 | (256u << 16), nullptr);
    ctrc_begin(18, 0);
    ctrc_block(141, 130, words, CTRC_COUNT_ZERO_END);
    ctrc_end();
    EXPECT_NE(ended().find("\x5E\x40\x8D\x5E\xFF 1234 ABCD\x5E\xFF"), std::string::npos);
    EXPECT_EQ(ended().find("0007"), std::string::npos);
}

TEST_F(Ctrc, OverwrittenRecordGivesTheMarker) {
    ctrc_debug1(wnd, 0, 0x1004 | (256u << 16), nullptr);
    dumpRecord(4);
    const int pos = rd16(s, CTRC_OFF_WPOS) - int(ended().size()) - 1;
    uint32_t check;
    std::memcpy(&check, s + pos, 4);
    for (int i = 0; i < 40; ++i)
        dumpRecord(200);
    char out[16];
    std::memset(out, 'x', sizeof out);
    ctrc_debug3(uint32_t(pos), sizeof out, out, check);
    const char mark[7] = {char(check), char(check >> 8), '\x5E', char(check >> 24), '\x5E', '\xFF', 0};
    EXPECT_EQ(std::memcmp(out, mark, 7), 0);
    // A position whose 4 bytes leave the text area is never read.
    ctrc_debug3(4094, sizeof out, out, check);
    EXPECT_EQ(std::memcmp(out, mark, 7), 0);
    EXPECT_LE(rd16(s, CTRC_OFF_WPOS), 4096);
}

// Copies go to the window this process gave Debug1, while it is the trace
// window and the class is on; the flags and the mask read back.
TEST_F(Ctrc, NotificationCopiesOnlyToThisProcesssWindow) {
    struct Case {
        const char* name;
        uint32_t classes;
        bool otherViewer; // another process set its window since
        size_t copies;
    } cases[] = {{"classes on", 0xC000, false, 2},
                 {"copies off", 0x4000, false, 1},
                 {"notes off", 0x8000, false, 1},
                 {"other viewer", 0xC000, true, 0},
                 {"own calls not traced", 0xE000, false, 0}};
    for (const Case& c : cases) {
        ctrc_debug1(wnd, 0x4, c.classes, nullptr);
        EXPECT_EQ(ctrc_flags(), 0x4u) << c.name;
        EXPECT_EQ(ctrc_mask(), uint16_t(c.classes)) << c.name;
        if (c.otherViewer) s[CTRC_OFF_WINDOW] ^= 0x55;
        EXPECT_EQ(bool(ctrc_own_window()), !c.otherViewer) << c.name;
        drain();
        g_copyMsgs.clear();
        ctrc_post_copy(CTRC_COPIES, 0x500, 0x21);
        ctrc_post_copy(CTRC_NOTES, 0x600, 0x22);
        drain();
        EXPECT_EQ(g_copyMsgs.size(), c.copies) << c.name;
    }
}

TEST_F(Ctrc, FileNamesAndStatus) {
    struct Case {
        const char* name;
        char status;
    } cases[] = {{"fifteen_chars_x", '3'}, {"", '3'}, {"a/b", '3'}, {"..", '3'},
                 {"a\\b", '3'},            {"trace1.txt", '0'}, {"trace2.txt", '1'}};
    for (const Case& c : cases) {
        ctrc_debug1(wnd, 0, 0x1004, c.name);
        const std::string r = ended();
        ASSERT_GE(r.size(), 8u) << c.name;
        EXPECT_EQ(r.substr(3, 5), std::string("\xCD" "000") + c.status) << c.name;
    }
    EXPECT_EQ(s[CTRC_OFF_FSTATE], 17);
}

TEST_F(Ctrc, TraceFileAndItsErrors) {
    { std::ofstream("exists.txt") << "keep"; }
    ctrc_debug1(wnd, 0, 0x5004, "exists.txt");
    EXPECT_FALSE(ctrc_enabled(CTRC_MEMORY)); // this record is not written
    EXPECT_EQ(rd16(s, CTRC_OFF_FERROR), 17);
    EXPECT_NE(ended().find("same file error"), std::string::npos);
    EXPECT_TRUE(ctrc_enabled(CTRC_MEMORY)); // still on the window
    std::ifstream kept("exists.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "keep");

    ctrc_debug1(wnd, 0, 0x5004, "new.txt");
    ASSERT_TRUE(ctrc_enabled(CTRC_MEMORY));
    EXPECT_EQ(s[CTRC_OFF_FSTATE], 1);
    EXPECT_NE(ended().find("file open"), std::string::npos);
    drain();
    g_traceMsgs.clear();
    dumpRecord(2);
    const std::string rec = ended();
    drain();
    EXPECT_TRUE(g_traceMsgs.empty()); // to the file, not the window
    ctrc_debug1(wnd, 0, 0, nullptr);   // the holder closes at once
    EXPECT_EQ(s[CTRC_OFF_FSTATE], 0);
    std::ifstream f("new.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find(rec), std::string::npos);
}

TEST_F(Ctrc, DeviceFilePathShrinksTheArea) {
    ctrc_debug1(wnd, 0, 0x1004 | (256u << 16), nullptr);
    for (int i = 0; i < 20; ++i)
        dumpRecord(100);
    const std::string path(400, 'p');
    ctrc_store_path(path.c_str());
    EXPECT_EQ(rd16(s, CTRC_OFF_SIZE), 4095 - 259);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 4095 - 259)), path.substr(0, 259));
    for (int i = 0; i < 40; ++i)
        dumpRecord(100);
    EXPECT_LT(rd16(s, CTRC_OFF_WPOS), 4095 - 259);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 4095 - 259)), path.substr(0, 259));
}

} // namespace
