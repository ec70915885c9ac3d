// The trace search over a full trace memory (hwsim's "trcfill 20000",
// 131072 frames) behind a private ORBPOD: a write laid near each end is the
// one match of its condition, searched down from the top and up from the
// bottom; and the pick-up of every read of one address (512 hits) counted
// and read.
#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_reader.h"
#include "trc_search.h"

#include "bench_session.h"

#include <benchmark/benchmark.h>
#include <guisession.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kFull = 0x20000;
constexpr uint32_t kLateWrite = 0x1FF03, kEarlyWrite = 0x107;
guitest::GuiSession* g_session = nullptr;

// A write of ADDRESS in place of frame K's read.
bool layWrite(uint32_t k, uint16_t address) {
    const uint32_t word = uint32_t(address) << 8 | 1u << 28;
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "poke %x %02x%02x%02x%02x", unsigned(0x10000000u + 32u * k + 4),
                  word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24);
    return g_session->board(cmd);
}

TrcSearchCond condition(uint16_t status, uint32_t address) {
    TrcSearchCond c{};
    trcSearchCondReset();
    trcSearchCondGet(HWND(), &c);
    c.status = status;
    c.size = TRC_SZ_NONE;
    c.addrKind = 1;
    c.start = c.end = address;
    c.addrMask = 0;
    c.startKind = c.endKind = TRC_FK_NUMBER;
    return c;
}

// One search of C from its last match; the frame found.
uint32_t findOnce(const TrcSearchCond& c, benchmark::State& st) {
    TrcSearchSpan span;
    if (trcSearchSpan(c, TRC_MODE_CACHE, &span) != TRC_SPAN_SEARCH) {
        st.SkipWithError("nothing to search");
        return 0;
    }
    TrcFindRec f{{DBTRC_ORG_FRAME, 0, DBTRC_DIR_DOWN, span.from},
                 {DBTRC_ORG_FRAME, 0, DBTRC_DIR_UP, span.from},
                 uint16_t(span.down ? DBTRC_DIR_DOWN : DBTRC_DIR_UP)};
    TrcPosition at{};
    dbTrcDatFind(TRC_MODE_CACHE, &f, HWND(), &at);
    return at.frame;
}

void BM_SearchDownToTheLastFrames(benchmark::State& st) {
    TrcSearchCond c = condition(TRC_ST_WRITE, 0xFB13);
    c.direction = 1;
    dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status));
    for (auto _ : st)
        if (findOnce(c, st) != kLateWrite) st.SkipWithError("not the late write");
    st.SetItemsProcessed(st.iterations() * kFull);
}
BENCHMARK(BM_SearchDownToTheLastFrames)->Unit(benchmark::kMillisecond);

void BM_SearchUpToTheFirstFrames(benchmark::State& st) {
    TrcSearchCond c = condition(TRC_ST_WRITE, 0xFB17);
    c.direction = 0;
    c.wholeRegion = 1;
    dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status));
    for (auto _ : st)
        if (findOnce(c, st) != kEarlyWrite) st.SkipWithError("not the early write");
    st.SetItemsProcessed(st.iterations() * kFull);
}
BENCHMARK(BM_SearchUpToTheFirstFrames)->Unit(benchmark::kMillisecond);

// Pick Up Search: the hits counted, then every one read.
void BM_PickUpEveryHit(benchmark::State& st) {
    TrcSearchCond c = condition(TRC_ST_READ, 0xFB13);
    dbTrcDllSetSearch(reinterpret_cast<const uint8_t*>(&c.status));
    const uint16_t mode = TRC_MODE_CACHE | TRC_MODE_PICKUP | TRC_MODE_SEARCH;
    uint32_t total = 0;
    for (auto _ : st) {
        dbTrcDatReset(4, HWND());
        uint32_t n = 0;
        dbTrcDllGetCount(mode, &n);
        TrcPosition pos{DBTRC_ORG_TOP, 0, DBTRC_DIR_DOWN, 0};
        std::unique_ptr<TrcDecodedFrame[]> frames(new TrcDecodedFrame[n ? n : 1]);
        uint32_t got = 0;
        dbTrcDllReadFrames(mode, &pos, n, DBTRC_DIR_DOWN, frames.get(), &got);
        total = got;
    }
    if (total != kFull / 256) st.SkipWithError("not every hit was read");
    st.SetItemsProcessed(st.iterations() * total);
}
BENCHMARK(BM_PickUpEveryHit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return tracebench::runOnPodSession(argc, argv, &g_session, [] {
        if (!g_session->board("trcfill 20000") || !layWrite(kLateWrite, 0xFB13) ||
            !layWrite(kEarlyWrite, 0xFB17))
            return false;
        dbTrcDatReset(4, HWND());
        return true;
    });
}
