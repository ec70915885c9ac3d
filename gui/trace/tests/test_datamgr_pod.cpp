// The trace data manager, the line text of a real trace and the saved
// trace on demo0520 behind an ORBPOD (df0520).
#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_format.h"
#include "trc_save.h"
#include "trc_window.h"

#include "trc_pod_session.h"

#include "brk_dialogs.h"

#include <mvxerr.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace evttest;

namespace {

// Default mode word for both prepare and frameAt, so a line is read back under the same word its
// page was prepared with.
constexpr uint16_t kWord = TRC_MODE_CACHE;
// Page height in lines. Map sizes and bottom positions below are worked out from it.
constexpr uint32_t kPage = 40;

class TraceData : public trctest::PodTest {
  protected:
    // Builds a fresh request and resets the range on each call, so no result of an earlier call
    // can satisfy a check. The manager writes the line it settled on back into the request's
    // value, and that comes out through line: the top origin with value 0 gives 100000.
    static int prepare(uint8_t origin, uint32_t value, uint8_t placement, TrcViewRange* r,
                       uint32_t* line = nullptr, uint16_t word = kWord) {
        TrcViewRequest q{origin, value, kPage, placement};
        *r = TrcViewRange{0, kPage, 0};
        const int rc = dbTrcDatPrepareView(word, &q, HWND(), r);
        if (line) *line = q.value;
        return rc;
    }
    // A failed get is recorded but does not stop the test; the zeroed map is returned then, and
    // the size checks fail too.
    static TrcLineMap map() {
        TrcLineMap m{};
        EXPECT_TRUE(dbTrcDatMapGet(&m));
        return m;
    }
    // The map is a ring of 1024 slots with tail one past the newest. Adding 1024 first keeps the
    // difference from going below zero after a wrap: head 1000 and tail 16 give 40. Equal head and
    // tail count as empty.
    static uint32_t mapSize(const TrcLineMap& m) { return (m.tail + 1024 - m.head) % 1024; }
    // Reads the bus member whatever kind the line has, so the result means a frame number just on
    // bus lines.
    static uint32_t frameAt(uint32_t paneLine, uint16_t word = kWord) {
        TrcViewLine l{};
        EXPECT_EQ(dbTrcDatGetLine(word, paneLine, HWND(), &l), 0) << paneLine;
        return l.bus.frame;
    }
    // The process id in the name keeps test runs going on side by side from writing the same file.
    static std::string tempPath(const char* name) {
        return std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_" + name;
    }
    // A file that cannot be opened gives an empty vector, which the callers' size assertions
    // catch.
    static std::vector<std::string> readLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
};

TEST_F(TraceData, JumpsScrollsAndTheLineMap) {
    fill(0x1000);
    TrcViewRange r{};
    uint32_t line = 0;
    ASSERT_EQ(prepare(DBTRC_ORG_TOP, 0, TRC_PLACE_TOP, &r, &line), 0);
    EXPECT_EQ(r.first, 100000u);
    EXPECT_EQ(r.count, 0x1000u);
    EXPECT_EQ(line, 100000u);
    TrcLineMap m = map();
    EXPECT_EQ(mapSize(m), kPage);
    EXPECT_EQ(m.ring[m.head].frame, 0u);
    // Pane lines below 100001 are view line 0.
    for (uint32_t p : {0u, 99999u, 100000u})
        EXPECT_EQ(frameAt(p), 0u) << p;
    EXPECT_EQ(frameAt(100005), 5u);

    // One line down keeps the map and grows it by the new frame.
    ASSERT_EQ(prepare(DBTRC_ORG_LINE, 100001, TRC_PLACE_TOP, &r, &line), 0);
    EXPECT_EQ(r.posLine, 100001u);
    m = map();
    EXPECT_EQ(m.ring[m.head].frame, 0u) << "kept";
    // The map now holds frames 0 to 40, which is 41 lines with the old head still in place.
    EXPECT_EQ(mapSize(m), kPage + 1);
    // A page down rebuilds it from the new top.
    ASSERT_EQ(prepare(DBTRC_ORG_LINE, 100001 + kPage, TRC_PLACE_TOP, &r, &line), 0);
    m = map();
    // The new page starts at frame 41, just past the 41 mapped lines, so it shares none of them.
    EXPECT_EQ(m.ring[m.head].frame, 1 + kPage) << "rebuilt";
    EXPECT_EQ(mapSize(m), kPage);
    EXPECT_EQ(frameAt(100001 + kPage), 1 + kPage);
    // Back up one line: prepended before the head.
    ASSERT_EQ(prepare(DBTRC_ORG_LINE, 100000 + kPage, TRC_PLACE_TOP, &r, &line), 0);
    m = map();
    EXPECT_EQ(m.ring[m.head].frame, kPage);
    EXPECT_EQ(m.anchor.line, kPage);

    // The bottom: the last frame on the last line of the page.
    ASSERT_EQ(prepare(DBTRC_ORG_BOTTOM, 0, TRC_PLACE_BOTTOM, &r, &line), 0);
    EXPECT_EQ(line, 100000u + 0xFFF);
    // 4096 frames less a page of 40 put the top at 104056, so the page runs from frame 4056 to
    // 4095.
    EXPECT_EQ(r.posLine, 100000u + 0x1000 - kPage);
    EXPECT_EQ(frameAt(line), 0xFFFu);
    EXPECT_EQ(frameAt(r.posLine), 0x1000u - kPage);
    // A frame jump.
    ASSERT_EQ(prepare(DBTRC_ORG_FRAME, 0x800, TRC_PLACE_TOP, &r, &line), 0);
    EXPECT_EQ(line, 100000u + 0x800);
    EXPECT_EQ(frameAt(line), 0x800u);
    // Scrolling past the end puts the last frame last.
    ASSERT_EQ(prepare(DBTRC_ORG_LINE, 100000 + 0xFFF, TRC_PLACE_TOP, &r, &line), 0);
    // Frame 4095 at the top would leave 39 lines without a frame, so the top is held at 104056
    // although a later line was asked for.
    EXPECT_EQ(r.posLine, 100000u + 0x1000 - kPage);
    EXPECT_EQ(frameAt(r.posLine + kPage - 1), 0xFFFu);

    // Invalid pairs are refused.
    EXPECT_EQ(prepare(DBTRC_ORG_TRIGGER, 0, TRC_PLACE_TOP, &r), 1);
    EXPECT_EQ(prepare(DBTRC_ORG_TOP, 0, TRC_PLACE_BOTTOM, &r), 1);
    EXPECT_EQ(prepare(9, 0, TRC_PLACE_TOP, &r), 1);

    // The frame of a pane line.
    uint32_t pl = 100000 + 77, frame = 0;
    EXPECT_EQ(dbTrcDatLineToFrame(kWord, &pl, HWND(), &frame), 0);
    EXPECT_EQ(frame, 77u);
}

// The trace has 30 frames and the page 40 lines. The second pass starts from the map the first one
// left, which shows that repeated prepares neither add lines twice nor lose them.
TEST_F(TraceData, APageOfTraceIsReadWholeAtEveryPrepare) {
    fill(30);
    TrcViewRange r{};
    uint32_t line = 0;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(prepare(DBTRC_ORG_BOTTOM, 0, TRC_PLACE_BOTTOM, &r, &line), 0);
        EXPECT_EQ(r.first, 100000u);
        EXPECT_EQ(r.count, 30u);
        EXPECT_EQ(line, 100000u + 29);
        TrcLineMap m = map();
        EXPECT_EQ(mapSize(m), 30u) << pass;
        // Even when placed from the bottom, a trace shorter than the page starts at frame 0.
        EXPECT_EQ(m.ring[m.head].frame, 0u);
        EXPECT_EQ(frameAt(line), 29u);
        ASSERT_EQ(prepare(DBTRC_ORG_TOP, 0, TRC_PLACE_TOP, &r, &line), 0);
        EXPECT_EQ(line, 100000u);
        EXPECT_EQ(mapSize(map()), 30u);
    }
}

TEST_F(TraceData, TheSavedTraceText) {
    fill(0x1000);
    const std::string path = tempPath("trace.txt");
    ASSERT_EQ(dbtrcprnSaveView(HWND(), HWND(), path.c_str(), 10, 60), 0);
    std::vector<std::string> lines = readLines(path);
    // Both ends of the range are saved: frames 10 to 60 are 51 lines, and the heading makes 52.
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "[Trace View]");
    TrcDisplayItems items{};
    trcDispItemsGet(HWND(), &items);
    for (uint32_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Checked before the substr calls, which need the six prefix characters and the whole
        // frame column to be there.
        ASSERT_GE(l.size(), 6u + items.frameWidth);
        EXPECT_EQ(l.substr(0, 6), "_   A ") << l;
        EXPECT_EQ(std::stoul(l.substr(6, items.frameWidth)), 9 + i) << l;
    }
    EXPECT_NE(lines[1].find(" M1 "), std::string::npos) << lines[1];
    // The count leaves out the heading line.
    EXPECT_EQ(dbtrcprnPrintedLines(), 51u);
    // The whole trace: from frame 0 to the newest.
    ASSERT_EQ(dbtrcprnSaveView(HWND(), HWND(), path.c_str(), 0, 0xFFFFFFFF), 0);
    lines = readLines(path);
    // An end beyond the trace stops at the newest frame: 0x1000 frames and the heading.
    ASSERT_EQ(lines.size(), 0x1001u);
    EXPECT_EQ(std::stoul(lines.back().substr(6, items.frameWidth)), 0xFFFu);
    std::remove(path.c_str());
}

// The newest line is the break itself. The bus lines before it on the same page are then searched
// for the fetches at 0x40 to 0x45 and for the breakpoint's mark.
TEST_F(TraceData, LinesOfTheProgramStoppedAtABreak) {
    ASSERT_EQ(traceToLine9(), 0x0046u);
    TrcDisplayItems items{};
    trcDispItemsGet(HWND(), &items);
    TrcViewRange r{};
    uint32_t line = 0;
    ASSERT_EQ(prepare(DBTRC_ORG_BOTTOM, 0, TRC_PLACE_BOTTOM, &r, &line), 0);
    TrcViewLine last{};
    ASSERT_EQ(dbTrcDatGetLine(kWord, line, HWND(), &last), 0);
    char text[TRC_LINE_MAX + 1];
    EXPECT_EQ(dbtrcprnMakeLine(&last, &items, text), uint32_t(TRC_CF_BREAK));
    EXPECT_EQ(std::string(text), std::string(20, ' ') + "Event Break");
    // add's opcode fetches: address, data, M1 and the disassembly.
    int opcodes = 0;
    bool markB = false;
    // Stops short of line, which is the break line checked above.
    for (uint32_t p = r.posLine; p < line; ++p) {
        TrcViewLine l{};
        ASSERT_EQ(dbTrcDatGetLine(kWord, p, HWND(), &l), 0);
        // Keeps bus lines whose fetch status is M1 (3) and whose valid bit 0x10 says that this
        // status may be shown.
        if (l.kind != TRC_LINE_BUS || l.bus.fetchStatus != 3 || !(l.bus.valid & 0x10)) continue;
        dbtrcprnMakeLine(&l, &items, text);
        const std::string t = text;
        if (l.bus.fetchAddr >= 0x40 && l.bus.fetchAddr <= 0x45) {
            ++opcodes;
            char addr[80];
            // Pads the address with zeros to the column's width, as the line prints it; at width
            // 5, 0x44 becomes 00044.
            std::snprintf(addr, sizeof addr, "%0*X", int(items.fetchAddrWidth & 7),
                          unsigned(l.bus.fetchAddr));
            EXPECT_NE(t.find(addr), std::string::npos) << t;
            EXPECT_NE(t.find(" M1 "), std::string::npos) << t;
            EXPECT_EQ(t.find("???"), std::string::npos) << t;
            EXPECT_EQ(t.find("****"), std::string::npos) << t;
        }
        char mark[16];
        dbtrcprnMarkText(mark, &l);
        // The mark stands at the fetch of 0x44, not at the 0x46 that traceToLine9 returned.
        if (l.bus.fetchAddr == 0x44 && std::string(mark) == "B") markB = true;
    }
    // Without this the loop could match no line at all and its checks would pass unseen.
    EXPECT_GT(opcodes, 0);
    EXPECT_TRUE(markB) << "the break's mark at its fetch";
    ExcTrcSW(1);
}

} // namespace

namespace {

TEST_F(TraceData, TheWindowShowsTheTitlesAndTheNewestFrame) {
    fill(0x40);
    const HWND frame = trcOpenWindow();
    ASSERT_TRUE(frame);
    // Posted messages must be handled before the rows are read, as the window does part of its
    // work in them.
    mvxtest::pumpPending();
    EXPECT_EQ(trcOpenWindow(), frame) << "one window";
    const std::string rows = trcShownRows();
    // Searching backwards from position 0 can match nowhere but at the start, so the titles must
    // come first.
    EXPECT_EQ(
        rows.rfind("Frame  Address  Data     Status Address R.Data   W.Data   Status DisAsm", 0),
        0u)
        << rows;
    // 0x40 frames end at 63, printed in decimal with six digits.
    EXPECT_NE(rows.find("|A|000063 "), std::string::npos) << rows;
    ::SendMessageA(frame, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    EXPECT_FALSE(trcGetWindow());
}

} // namespace
