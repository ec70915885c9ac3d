// Trace reading on demo0520 behind an ORBPOD (df0520): the connection's
// blocks, the reader over a trace memory laid by hwsim's "trcfill", and a
// real trace of the program running to a break.
#include "trc_blocks.h"
#include "trc_reader.h"

#include "trc_pod_session.h"

#include "brk_dialogs.h"

#include "app/wndhelp.h"
#include "app/wndkinds.h"
#include "util/hmem.h"
#include "util/nodelist.h"
#include "util/root.h"
#include "util/wreg.h"

#include <mvxerr.h>
#include <probewnd.h>
#include <viewchar.h>

#include <cstdio>
#include <map>
#include <sstream>

using namespace evttest;
using tracetest::podOptions;

namespace {

constexpr uint32_t kFull = 0x20000; // the emulator's trace memory in frames
constexpr uint16_t kWord = TRC_MODE_CACHE;

class TracePod : public trctest::PodTest {
  protected:
    // The batches the board received since the last call.
    static int batches() {
        std::string out;
        s().board("batches", &out);
        std::istringstream in(out);
        int n = 0;
        for (std::string w; in >> w;)
            ++n;
        return n;
    }
    // A full trace memory of frames 0 to 0x1FFFF, the caches emptied.
    static void fill(uint32_t n = kFull) { PodTest::fill(n); }
    static void poke(uint32_t address, const char* hex) {
        char cmd[64];
        std::snprintf(cmd, sizeof cmd, "poke %x %s", unsigned(address), hex);
        ASSERT_TRUE(s().board(cmd));
    }
    // The search for reads of 0xFB10-0xFB1F, set in the kernel; the condition.
    static TrcSearchCond searchReads() {
        TrcSearchCond c{};
        trcSearchCondGet(HWND(), &c);
        c.status = 12;
        c.size = 0;
        c.start = 0xFB10;
        c.end = 0xFB1F;
        EXPECT_EQ(dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status)), 0);
        return c;
    }
    static uint32_t slotAddress(uint32_t slot) { return 0x10000000u + 32u * slot; }
    static uint32_t seek(uint16_t mode, uint16_t origin, uint32_t count, uint16_t direct,
                         int* rc = nullptr, uint32_t frame = 0) {
        const ExTrcSeek sk{mode, origin, count, direct};
        const int r = dbTrcDllSeek(&sk, &frame);
        if (rc) *rc = r;
        return frame;
    }
};

// The session as connected, nothing downloaded.
class TraceBlocks : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = guitest::session(podOptions());
        ASSERT_TRUE(s.ready()) << s.why();
    }
};

TEST_F(TraceBlocks, TheConnectionsBlocksAndDisplayItems) {
    // The session tail stored the default items: a record of zeros reads
    // every item shown.
    TrcDisplayItems d{};
    trcDispItemsGet(HWND(), &d);
    EXPECT_EQ(d.disasm, 1);
    // Opening the project's settings reset the debugger, which freed the
    // views' slots: the hook itself makes root slot 7 with the line map
    // and the position cache zeroed and the default search condition.
    trcOnConnect();
    HGLOBAL slot = rootGetSlot(TRC_ROOT_SLOT);
    ASSERT_TRUE(slot);
    for (auto [kind, size] : {std::pair{TRC_KIND_LINEMAP, TRC_LINEMAP_SIZE},
                              {TRC_KIND_POSCACHE, TRC_POSCACHE_SIZE}}) {
        TrcSlotRequest r{uint8_t(kind), 0, 0, 0};
        ASSERT_EQ(trcSlotBlock(TRC_SLOT_GET, &r), 0) << kind;
        const auto* p = static_cast<const uint8_t*>(hmemLock(HGLOBAL(r.handle)));
        ASSERT_TRUE(p);
        int nonzero = 0;
        for (int i = 0; i < size; ++i)
            nonzero += p[i] != 0;
        hmemUnlock(HGLOBAL(r.handle));
        EXPECT_EQ(nonzero, 0) << kind;
    }
    TrcSearchCond c{};
    trcSearchCondGet(HWND(), &c);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.size, 8);
    EXPECT_EQ(c.dataMask, 255u);
    EXPECT_EQ(c.mode, 2);
    EXPECT_EQ(c.direction, 1);
    EXPECT_EQ(c.addrMask, 0xFFFFu);
    EXPECT_EQ(c.startText[0], 0);
    TrcSlotRequest bad{4, 0, 0, 0};
    EXPECT_EQ(trcSlotBlock(TRC_SLOT_GET, &bad), 1);

    // Every item shown in hexadecimal, pick-up off.
    trcDispItemsGet(HWND(), &d);
    for (uint16_t on : {d.frame, d.fetchAddr, d.fetchStatus, d.accAddr, d.accStatus, d.disasm})
        EXPECT_EQ(on, 1);
    EXPECT_EQ(d.fetchRadix, TRC_RADIX_HEX);
    EXPECT_EQ(d.accRadix, TRC_RADIX_HEX);
    EXPECT_EQ(d.pickUp, 0);
    EXPECT_EQ(d.frameWidth, 6) << "128 K frames";
    EXPECT_EQ(d.fetchAddrWidth, 4);
    EXPECT_EQ(d.fetchDataWidth, 8);
    EXPECT_EQ(d.disasmWidth, 400);
    EXPECT_EQ(d.titleFrame, 5);
    EXPECT_EQ(d.titleAddr, 8) << "\"Address\" widened to 8";
    EXPECT_EQ(d.titleDisasm, 6);
    for (auto [radix, width] : {std::pair{TRC_RADIX_DEC, 10}, {TRC_RADIX_OCT, 16},
                                {TRC_RADIX_BIN, 32}, {TRC_RADIX_HEX, 8},
                                {TRC_RADIX_HIDDEN, TRC_WIDTH_HIDDEN}}) {
        d.fetchRadix = d.accRadix = uint16_t(radix);
        trcDispItemsWidths(HWND(), &d);
        EXPECT_EQ(d.fetchDataWidth, width) << radix;
        EXPECT_EQ(d.readDataWidth, width) << radix;
        EXPECT_EQ(d.writeDataWidth, width) << radix;
    }
    d.disasm = 0;
    trcDispItemsWidths(HWND(), &d);
    EXPECT_EQ(d.disasmWidth, TRC_WIDTH_HIDDEN);
    trcDispItemsPut(&d);
    TrcDisplayItems back{};
    trcDispItemsGet(HWND(), &back);
    EXPECT_EQ(back.accAddrWidth, 4) << "the address digits again";
    EXPECT_EQ(back.disasm, 0);

    EXPECT_EQ(trcGetFrameDigits(), 6);
    for (auto [frames, digits] : {std::pair{0x2000u, 4}, {0x10000u, 5}, {0x20000u, 6},
                                  {0x800000u, 7}, {0x1000000u, 5}})
        EXPECT_EQ(trcFrameDigitsOf(frames), digits) << frames;
    EXPECT_EQ(trcIsTraceAvailable(), 1);
    EXPECT_EQ(trcGetCaretFrame(), 0u) << "no trace view";

    // Exit frees the slot; connecting again makes it anew.
    trcOnExit();
    EXPECT_FALSE(rootGetSlot(TRC_ROOT_SLOT));
    trcOnConnect();
    trcSearchCondGet(HWND(), &c);
    EXPECT_EQ(c.size, 8);
    trcDispItemsGet(HWND(), &d);
    EXPECT_EQ(d.disasm, 1);

    // A reset that frees the views' slots: the condition comes back as the default.
    c.size = 0;
    trcSearchCondPut(HWND(), &c);
    rootFreeSlots();
    trcSearchCondGet(HWND(), &c);
    EXPECT_EQ(c.size, 8);
    EXPECT_TRUE(rootGetSlot(TRC_ROOT_SLOT));
}

TEST_F(TracePod, SeeksGoToTheKernelOnlyWhenTheyMove) {
    fill();
    uint32_t count = 0, first = 9, last = 0;
    ASSERT_EQ(dbTrcDllGetCount(kWord, &count), 0);
    EXPECT_EQ(count, kFull);
    ASSERT_EQ(dbTrcDllGetRange(kWord, &first, &last), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, kFull - 1);
    batches();
    int rc = -1;
    EXPECT_EQ(seek(1, 4, 100, 0, &rc), 100u);
    ASSERT_EQ(rc, 0);
    const int one = batches();
    ASSERT_GT(one, 0);
    // The same seek again is no move; others move by the difference.
    EXPECT_EQ(seek(1, 4, 100, 0, &rc), 100u);
    EXPECT_EQ(batches(), 0);
    EXPECT_EQ(seek(1, 4, 150, 0, &rc), 150u);
    EXPECT_EQ(seek(1, 4, 120, 0, &rc), 120u);
    EXPECT_EQ(batches(), 2 * one);
    // The frame that is already the current position: nothing is sent.
    EXPECT_EQ(seek(1, 6, 0, 0, &rc, 120), 120u);
    EXPECT_EQ(seek(1, 1, 0, 0, &rc), 120u);
    EXPECT_EQ(batches(), 0);
    EXPECT_EQ(seek(1, 6, 0, 0, &rc, 121), 121u);
    EXPECT_EQ(batches(), one);

    // More than 0x1FFFF frames: in pieces, exactly as far as asked.
    dbTrcDatReset(4, HWND());
    batches();
    EXPECT_EQ(seek(1, 4, 0x1FFFF, 0, &rc), 0x1FFFFu);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(batches(), 2 * one) << "two seeks";
    dbTrcDatReset(4, HWND());
    seek(1, 4, 2 * 0x1FFFF + 5, 0, &rc);
    EXPECT_EQ(rc, kDrvNoTraceBlock) << "the second piece leaves the trace";
    EXPECT_EQ(batches(), 2 * one) << "stopped at the first failed piece";

    // A trigger seek without a trigger lands on the newest frame, with one on it.
    dbTrcDatReset(4, HWND());
    EXPECT_EQ(seek(1, 3, 0, 1, &rc), kFull - 1);
    EXPECT_EQ(rc, 0);
    poke(slotAddress(70000) + 10, "40");
    dbTrcDatReset(4, HWND());
    EXPECT_EQ(seek(1, 3, 0, 1, &rc), 70000u);
    EXPECT_EQ(rc, 0);
}

TEST_F(TracePod, ReadsDecodeTheFramesAndEndAtTheNewest) {
    fill();
    // Reading down at the newest: -1 with the one frame there.
    TrcDecodedFrame f[TRC_READ_MAX];
    uint32_t got = 0;
    const TrcPosition bottom{DBTRC_ORG_BOTTOM, 0, DBTRC_DIR_DOWN, 0};
    EXPECT_EQ(dbTrcDllReadData(kWord, bottom, 16, DBTRC_DIR_DOWN, f, &got), -1);
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(f[0].frame, kFull - 1);
    // Frame 0x1FFFF: a plain fetch of 0x7F at 0x01FF and a read of 0xFF at 0xFBFF.
    EXPECT_EQ(f[0].bus.fetchStatus, 4);
    EXPECT_EQ(f[0].bus.fetchAddr, 0x01FFu);
    EXPECT_EQ(f[0].bus.fetchData[0] & 0xFF, 0x7Fu);
    EXPECT_EQ(f[0].bus.accStatus, 12);
    EXPECT_EQ(f[0].bus.accAddr, 0xFBFFu);
    EXPECT_EQ(f[0].bus.readData, 0xFFu);
    // Sixteen up from the bottom, in ascending order; an opcode fetch on even frames.
    const TrcPosition up{DBTRC_ORG_BOTTOM, 0, DBTRC_DIR_UP, 0};
    ASSERT_EQ(dbTrcDllReadData(kWord, up, 16, DBTRC_DIR_UP, f, &got), 0);
    ASSERT_EQ(got, 16u);
    for (uint32_t i = 0; i < got; ++i) {
        const uint32_t k = kFull - 16 + i;
        EXPECT_EQ(f[i].frame, k);
        EXPECT_EQ(f[i].bus.fetchStatus, k % 2 ? 4 : 3) << k;
        EXPECT_EQ(f[i].flags & 1, k % 2 ? 0 : 1) << k;
        EXPECT_EQ(f[i].bus.content & 0x40, k % 4 == 3 ? 0x40 : 0) << k;
    }
    EXPECT_EQ(dbTrcDllReadData(kWord, up, 17, DBTRC_DIR_UP, f, &got), 1) << "at most 16";

    // The cache: the second read of a frame sends nothing.
    const TrcPosition at{DBTRC_ORG_TOP, 200, DBTRC_DIR_DOWN, 0};
    TrcDecodedFrame one{};
    batches();
    ASSERT_EQ(dbTrcDllReadFrame(kWord, at, DBTRC_DIR_DOWN, &one), 0);
    EXPECT_EQ(one.frame, 200u);
    EXPECT_GT(batches(), 0);
    TrcPosition next = at;
    trcPosMove(&next, 5, DBTRC_DIR_DOWN);
    ASSERT_EQ(dbTrcDllReadFrame(kWord, next, DBTRC_DIR_DOWN, &one), 0);
    EXPECT_EQ(one.frame, 205u);
    TrcDecodedFrame run[16];
    TrcPosition from = at;
    ASSERT_EQ(dbTrcDllReadFrames(kWord, &from, 16, DBTRC_DIR_DOWN, run, &got), 0);
    EXPECT_EQ(run[15].frame, 215u);
    EXPECT_EQ(batches(), 0) << "all from the cache";
    // Frames 184-199 join the cached run from above: one read, then hits.
    TrcPosition before{DBTRC_ORG_TOP, 199, DBTRC_DIR_DOWN, 0};
    ASSERT_EQ(dbTrcDllReadFrame(kWord, before, DBTRC_DIR_DOWN, &one), 0);
    EXPECT_EQ(one.frame, 199u);
    batches();
    before.count = 184;
    ASSERT_EQ(dbTrcDllReadFrame(kWord, before, DBTRC_DIR_DOWN, &one), 0);
    EXPECT_EQ(one.frame, 184u);
    EXPECT_EQ(batches(), 0) << "the read before the slot went up from 199";

    // Ordinals in read mode 1.
    uint32_t frame = 1234;
    EXPECT_EQ(dbTrcDllLineOfFrame(kWord, &frame), 1234u);
    frame = 0;
    EXPECT_EQ(dbTrcDllLineOfFrame(kWord, &frame), 0u);
}

TEST_F(TracePod, SearchHitsCountAndTheirOrdinalsAgree) {
    fill(0x1000);
    // Hits: the reads of 0xFB10-0xFB1F, frames k % 4 = 3 with k & 0xFF in 0x10-0x1F.
    TrcSearchCond c = searchReads();
    const uint16_t search = TRC_MODE_CACHE | TRC_MODE_PICKUP | TRC_MODE_SEARCH;
    dbTrcDatReset(4, HWND());
    uint32_t count = 0, first = 0, last = 0;
    ASSERT_EQ(dbTrcDllGetCount(search, &count), 0);
    uint32_t hits = 0;
    for (uint32_t k = 0; k < 0x1000; ++k)
        hits += k % 4 == 3 && (k & 0xFF) >= 0x10 && (k & 0xFF) <= 0x1F;
    EXPECT_EQ(count, hits);
    ASSERT_EQ(dbTrcDllGetRange(search, &first, &last), 0);
    EXPECT_EQ(first, 0x13u);
    EXPECT_EQ(last, 0xF1Fu);
    for (uint32_t k : {0x13u, 0x1Fu, 0x113u, 0x81Bu, 0xF1Fu}) {
        uint32_t frame = k, expected = 0;
        for (uint32_t j = 0; j < k; ++j)
            expected += j % 4 == 3 && (j & 0xFF) >= 0x10 && (j & 0xFF) <= 0x1F;
        EXPECT_EQ(dbTrcDllLineOfFrame(search, &frame), expected) << std::hex << k;
        EXPECT_EQ(frame, k);
    }
    // A bit size with a read status is refused without the kernel.
    c.size = 1;
    EXPECT_EQ(dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status)), 0);
    c.status = 4;
    EXPECT_EQ(dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status)), kDrvBadCondition);
}

TEST_F(TracePod, ATraceOfTheProgramRunningToABreak) {
    // util.c#9 (0x0044): add returns at 0x0046, before line 10 at 0x0047.
    const uint32_t pc = traceToLine9();
    ASSERT_EQ(pc, 0x0046u) << "after the instruction at util.c#9";
    uint32_t count = 0;
    ASSERT_EQ(dbTrcDllGetCount(kWord, &count), 0);
    ASSERT_GT(count, 20u);
    // From the bottom upwards: the break's status frame, then the last
    // fetch of the instruction at 0x0044 (the driver drops the opcode fetch
    // made at the stop PC).
    TrcDecodedFrame f[64];
    TrcPosition pos{DBTRC_ORG_BOTTOM, 0, DBTRC_DIR_UP, 0};
    uint32_t got = 0;
    const int rc = dbTrcDllReadFrames(kWord, &pos, 64, DBTRC_DIR_UP, f, &got);
    ASSERT_TRUE(rc == 0 || rc == -1) << rc;
    ASSERT_GT(got, 20u);
    EXPECT_EQ(f[0].type, TRC_REC_BREAK);
    EXPECT_EQ(f[0].frame, count - 1);
    EXPECT_EQ(f[1].frame, count - 2);
    EXPECT_EQ(f[1].bus.fetchStatus, 4);
    EXPECT_EQ(f[1].bus.content & 1, 1);
    EXPECT_EQ(f[1].bus.fetchAddr, pc - 1);
    // add's code as its fetches carry it, the latest fetch of each address.
    std::map<uint32_t, uint32_t> code;
    const TrcDecodedFrame* start = nullptr;
    for (uint32_t i = 0; i < got; ++i) {
        const TrcBusBody& b = f[i].bus;
        if (f[i].type != TRC_REC_BUS || !(b.content & 1) || !(b.content & 2)) continue;
        if (b.fetchAddr >= 0x40 && b.fetchAddr <= 0x49) code.emplace(b.fetchAddr, b.fetchData[0] & 0xFF);
        if (b.fetchAddr == 0x40 && (f[i].flags & 1) && !start) start = &f[i];
    }
    const uint32_t expected[] = {0x7F, 0x10, 0x00, 0xE0, 0xA3, 0x02};
    for (uint32_t a = 0x40; a <= 0x45; ++a) {
        ASSERT_TRUE(code.count(a)) << std::hex << a;
        EXPECT_EQ(code[a], expected[a - 0x40]) << std::hex << a;
    }
    // With Mix the instruction at 0x0040 is followed by util.c's line 8.
    ASSERT_TRUE(start);
    TrcDecodedFrame at = *start;
    TrcViewLine lines[TRC_FRAME_LINES];
    uint16_t flags = 0;
    ASSERT_EQ(dbTrcDllFrameToLines(kWord | TRC_MODE_MIX, &at, lines, &flags), 2);
    EXPECT_EQ(flags, TRC_LF_LINES | TRC_LF_SOURCE);
    EXPECT_EQ(lines[0].kind, TRC_LINE_BUS);
    EXPECT_EQ(lines[1].kind, TRC_LINE_SOURCE);
    EXPECT_NE(std::string(lines[1].text).find("int r = a + b;"), std::string::npos) << lines[1].text;
    EXPECT_EQ(lines[0].marks, dbEvtGetAddrMarks(0x0040));
    // A reset cause on it: bus, reset and source lines.
    at = *start;
    at.bus.resetCause = 1;
    at.bus.resetFlag = 1;
    ASSERT_EQ(dbTrcDllFrameToLines(kWord | TRC_MODE_MIX, &at, lines, &flags), 3);
    EXPECT_EQ(flags, 0x700);
    EXPECT_EQ(lines[1].bus.lineFlags, 0x10);
    EXPECT_EQ(lines[2].kind, TRC_LINE_SOURCE);
    // Not the start of a line: no source line, and the flag goes.
    char text[SRC_LINE_SIZE];
    EXPECT_NE(dbTrcDllSourceText(0x0041, text), 0u);
    EXPECT_STREQ(text, "?");
    ExcTrcSW(1);
}

// A stand-in for the trace pane's main grid: it answers the caret line.
LRESULT g_caretRow = -1;
LRESULT CALLBACK caretGridProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == VCM_GETCURROW) return g_caretRow;
    return DefWindowProcA(w, msg, wp, lp);
}

TEST_F(TracePod, TheCaretFrameOfTheActiveTraceView) {
    fill(0x1000);
    guitest::registerTraceClass();
    guitest::ProbeWnd* w = guitest::ProbeWnd::open(MDI_KIND_TRACE, 0);
    ASSERT_TRUE(w && w->view);
    const HWND view = w->view->m_hWnd;
    static uint8_t data[WREG_MENU_ENTRIES] = {};
    const TrcWndData off{TRC_CMD_PICKUP_OFF, 0, {0, 0, 0, 0}};
    std::memcpy(data, &off, sizeof off);
    ASSERT_EQ(wregRegister(WREG_KIND_TRACE, view, WREG_ACTIVE, data), 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = caretGridProc;
    wc.lpszClassName = "trcTestCaret";
    RegisterClassA(&wc);
    ASSERT_TRUE(CreateWindowExA(0, "trcTestCaret", "", WS_CHILD, 0, 0, 10, 10, view,
                                HMENU(uint32_t(113)), nullptr, nullptr));
    mvxtest::pumpPending();
    guiActivateMdiWnd(w->m_hWnd, view, HWND());
    ASSERT_EQ(trcGetActiveView(), view);

    // Without pick-up: the first frame plus the line.
    uint16_t word = 0;
    trcGetModeWord(view, &word);
    EXPECT_EQ(word, TRC_MODE_CACHE);
    for (auto [row, frame] : {std::pair{LRESULT(-1), 0u}, {LRESULT(100000), 0u},
                              {LRESULT(100500), 500u}, {LRESULT(100000 + 0xFFF), 0xFFFu},
                              {LRESULT(100000 + 0x5000), 0xFFFu}}) {
        g_caretRow = row;
        EXPECT_EQ(trcGetCaretFrame(), frame) << row;
    }
    // Mix counts with a fetch item shown.
    trcSetPaneCommand(view, TRC_CMD_MIX);
    trcGetModeWord(view, &word);
    EXPECT_EQ(word, TRC_MODE_CACHE | TRC_MODE_MIX);
    trcSetPaneCommand(view, TRC_CMD_MIX);

    // Pick-up Search: the caret line is the ordinal among the hits.
    searchReads();
    trcSetPaneCommand(view, TRC_CMD_PICKUP_SEARCH);
    trcGetModeWord(view, &word);
    EXPECT_EQ(word, TRC_MODE_CACHE | TRC_MODE_PICKUP | TRC_MODE_SEARCH);
    TrcDisplayItems items{};
    trcDispItemsGet(view, &items);
    trcPickUpFromPane(view, &items);
    EXPECT_EQ(items.pickUp, 1);
    dbTrcDatReset(4, HWND());
    // Hits: 0x13, 0x17, 0x1B, 0x1F, 0x113 ...
    g_caretRow = 100000 + 5;
    EXPECT_EQ(trcGetCaretFrame(), 0x117u);
    TrcPosCache pc{};
    ASSERT_TRUE(dbTrcDllPosCacheGet(&pc));
    EXPECT_EQ(pc.state & 8, 8) << "the caret memo";
    EXPECT_EQ(pc.caretFrame, 0x117u);
    g_caretRow = 100000 + 2;
    EXPECT_EQ(trcGetCaretFrame(), 0x1Bu) << "from the memo, up";

    // With the view in a pick-up mode, a read without bit 8 is cached, and a
    // read with it hits that slot.
    const uint16_t plain = TRC_MODE_PICKUP | TRC_MODE_SEARCH;
    const TrcPosition top{DBTRC_ORG_TOP, 0, DBTRC_DIR_DOWN, 0};
    TrcDecodedFrame f{};
    ASSERT_EQ(dbTrcDllReadFrame(plain, top, DBTRC_DIR_DOWN, &f), 0);
    EXPECT_EQ(f.frame, 0x13u);
    batches();
    TrcPosition third = top;
    trcPosMove(&third, 2, DBTRC_DIR_DOWN);
    ASSERT_EQ(dbTrcDllReadFrame(word, third, DBTRC_DIR_DOWN, &f), 0);
    EXPECT_EQ(f.frame, 0x1Bu);
    EXPECT_EQ(batches(), 0) << "a hit with bit 8 flipped";
    wregUnregister(WREG_KIND_TRACE, view);
    w->MDIDestroy();
    mvxtest::pumpPending();
}

} // namespace
