// The frame reader over a full trace memory (hwsim's "trcfill 20000", 131072
// frames) behind a private ORBPOD: seeks to Top, Bottom and frames, every
// frame read once without and with Mix, and decoding alone; a 40-line,
// 120-column page of the trace window painted after jumps and while
// scrolling by lines and pages, and the whole trace saved as text.
#include "trc_blocks.h"
#include "trc_datamgr.h"
#include "trc_format.h"
#include "trc_reader.h"

#include "app/printjob.h"

#include "bench_session.h"

#include <benchmark/benchmark.h>
#include <guisession.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// 0x20000 is 131072 and has to agree with the "trcfill 20000" in main, whose number is
// hexadecimal: the read passes check their totals against it, and the seeks, the scrolling and the
// save take their limits from it.
constexpr uint32_t kFull = 0x20000;
guitest::GuiSession* g_session = nullptr;

// The whole-trace passes call this inside the timed loop, so every pass starts from a reset and
// pays for it; the seek and paint benchmarks call it once, before timing.
void fresh() {
    dbTrcDatReset(4, HWND());
}

void BM_SeekTopAndBottom(benchmark::State& st) {
    fresh();
    uint32_t frame = 0;
    for (auto _ : st) {
        dbTrcDllSeekOrigin(1, 4, &frame);
        dbTrcDllSeekOrigin(1, 5, &frame);
    }
    st.SetItemsProcessed(2 * st.iterations());
}
BENCHMARK(BM_SeekTopAndBottom);

void BM_SeekToFrames(benchmark::State& st) {
    fresh();
    uint32_t k = 1;
    for (auto _ : st) {
        // A repeatable scattered order: 1, 48271, 22497 and so on. The product can pass 32 bits,
        // but 2^17 divides 2^32, so the wrap leaves the remainder unchanged. An odd k times an odd
        // factor stays odd, so k never sticks at 0.
        k = (k * 48271u) % kFull;
        // The seek gets a pointer to this copy, so whatever it stores there cannot disturb the
        // sequence in k.
        uint32_t frame = k;
        const ExTrcSeek s{1, 6, 0, 0};
        dbTrcDllSeek(&s, &frame);
        benchmark::DoNotOptimize(frame);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_SeekToFrames);

// Every frame from the top, 16 at a time, each turned into its lines.
void readAll(benchmark::State& st, uint16_t mode) {
    for (auto _ : st) {
        fresh();
        // Nothing in the loop below moves pos; it goes by pointer to the reader, and the pass
        // depends on the reader advancing it.
        TrcPosition pos{DBTRC_ORG_TOP, 0, DBTRC_DIR_DOWN, 0};
        TrcDecodedFrame f[TRC_READ_MAX];
        TrcViewLine lines[TRC_FRAME_LINES];
        uint32_t total = 0, got = 0;
        for (;;) {
            const int rc = dbTrcDllReadFrames(mode, &pos, TRC_READ_MAX, DBTRC_DIR_DOWN, f, &got);
            // The frames are used before rc is looked at, so a last batch that arrives together
            // with an end code still counts.
            for (uint32_t i = 0; i < got; ++i) {
                uint16_t flags = 0;
                benchmark::DoNotOptimize(dbTrcDllFrameToLines(mode, &f[i], lines, &flags));
            }
            total += got;
            // The test for got == 0 ends the pass even if the reader keeps answering 0 without
            // delivering anything.
            if (rc != 0 || got == 0) break;
        }
        // Frames are counted, not lines, so the same total holds with Mix, where a frame may give
        // more lines.
        if (total != kFull) st.SkipWithError("not every frame was read");
        st.SetItemsProcessed(st.items_processed() + total);
    }
}
void BM_ReadEveryFrame(benchmark::State& st) {
    readAll(st, TRC_MODE_CACHE);
}
void BM_ReadEveryFrameMix(benchmark::State& st) {
    readAll(st, TRC_MODE_CACHE | TRC_MODE_MIX);
}
BENCHMARK(BM_ReadEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryFrameMix)->Iterations(1)->Unit(benchmark::kMillisecond);

// Batches the board receives (a load-independent measure): per seek, per
// repeated seek, per 16-frame read and per cached frame.
int batches() {
    std::string out;
    g_session->board("batches", &out);
    int n = 0;
    bool in = false;
    for (char c : out) {
        // Counts runs of non-blanks: "a bc  d" gives 3, an empty answer 0. The callers divide the
        // result directly, so each call has to stand for the batches since the call before.
        if (c != ' ' && !in) ++n;
        in = c != ' ';
    }
    return n;
}
void BM_BatchesPerCall(benchmark::State& st) {
    for (auto _ : st) {
        fresh();
        uint32_t frame = 0;
        dbTrcDllSeekOrigin(1, 4, &frame);
        TrcDecodedFrame f[TRC_READ_MAX];
        uint32_t got = 0;
        // Result dropped on purpose: the reset and the first seek must not count in per_seek.
        batches();
        for (uint32_t k = 0; k < 10; ++k) {
            frame = 1000 * k + 7;
            const ExTrcSeek s{1, 6, 0, 0};
            dbTrcDllSeek(&s, &frame);
        }
        st.counters["per_seek"] = batches() / 10.0;
        for (int k = 0; k < 10; ++k) {
            // Set again each round because the seek may write to it. The first of the ten still
            // moves here from frame 9007, so a cost of b batches for that move alone shows as b /
            // 10.
            frame = 5007;
            const ExTrcSeek s{1, 6, 0, 0};
            dbTrcDllSeek(&s, &frame);
        }
        st.counters["per_same_seek"] = batches() / 10.0;
        for (uint32_t k = 0; k < 10; ++k) {
            const TrcPosition p{DBTRC_ORG_TOP, 1000 * k, DBTRC_DIR_DOWN, 0};
            dbTrcDllReadData(TRC_MODE_CACHE, p, TRC_READ_MAX, DBTRC_DIR_DOWN, f, &got);
        }
        st.counters["per_read16"] = batches() / 10.0;
        const TrcPosition p{DBTRC_ORG_TOP, 50000, DBTRC_DIR_DOWN, 0};
        dbTrcDllReadFrame(TRC_MODE_CACHE, p, DBTRC_DIR_DOWN, f);
        // The read above brings in the frames around 50000; its batches are dropped here, leaving
        // those of the 16 single reads from 50000 to 50015.
        batches();
        for (uint32_t k = 0; k < 16; ++k) {
            TrcPosition q = p;
            trcPosMove(&q, k, DBTRC_DIR_DOWN);
            dbTrcDllReadFrame(TRC_MODE_CACHE, q, DBTRC_DIR_DOWN, f);
        }
        st.counters["per_cached_frame"] = batches() / 16.0;
    }
}
BENCHMARK(BM_BatchesPerCall)->Iterations(1);

// Sixteen records as the kernel delivers them, walked, decoded and made lines.
void BM_DecodeBuffer(benchmark::State& st) {
    uint8_t buf[TRC_READ_MAX * TRC_SLOT_SIZE] = {};
    size_t at = 0;
    for (uint32_t i = 0; i < TRC_READ_MAX; ++i) {
        // Records 7 and 15 are snaps, the other fourteen bus records, so both kinds are decoded.
        const uint32_t type = i % 8 == 7 ? TRC_REC_SNAP : TRC_REC_BUS;
        uint8_t* r = buf + at;
        r[0] = uint8_t(type);
        r[4] = uint8_t(i);
        if (type == TRC_REC_BUS) {
            r[10] = 0x8F; // fetch address, data, read access and data, time stamp
            r[12] = i % 2 ? 0x40 : 0x10;
            r[13] = 0x01;
            r[16] = uint8_t(0x40 + i);
        }
        // Records lie end to end at their own lengths, not at slot spacing; the walk has to find
        // each start from the one before. The buffer has room for 16 full slots.
        at += trcRecordLength(type);
    }
    uint8_t slots[TRC_READ_MAX][TRC_SLOT_SIZE];
    TrcDecodedFrame f;
    TrcViewLine lines[TRC_FRAME_LINES];
    for (auto _ : st) {
        const uint32_t n = dbTrcDllWalkRecords(buf, sizeof buf, TRC_READ_MAX, slots);
        for (uint32_t i = 0; i < n; ++i) {
            dbTrcDllDecodeRecord(slots[i], &f);
            uint16_t flags = 0;
            benchmark::DoNotOptimize(dbTrcDllFrameToLines(TRC_MODE_CACHE, &f, lines, &flags));
        }
    }
    st.SetItemsProcessed(st.iterations() * TRC_READ_MAX);
}
BENCHMARK(BM_DecodeBuffer);

// prepare asks for kPage lines and paintPage fetches as many, so both must use the same count.
constexpr uint32_t kPage = 40, kCols = 120;

// The page from pane line TOP as the three grids paint it.
void paintPage(uint32_t top, const TrcDisplayItems& items) {
    for (uint32_t r = 0; r < kPage; ++r) {
        TrcViewLine l;
        char text[TRC_LINE_MAX + 1], mark[16], letter[4];
        dbTrcDatGetLine(TRC_MODE_CACHE, top + r, HWND(), &l);
        dbtrcprnMarkText(mark, &l);
        dbtrcprnSourceLetter(letter, &l, 0);
        dbtrcprnMakeLine(&l, &items, text);
        // Cuts the text at the page width; a shorter line keeps its own earlier end. kCols must
        // not exceed TRC_LINE_MAX, or this writes past the buffer.
        text[kCols] = 0;
        benchmark::DoNotOptimize(text);
    }
}

// Returns the pane line the request landed on. paintPage fetches by pane line, so this runs first
// and its result is the page's top.
uint32_t prepare(uint8_t origin, uint32_t value, uint8_t placement) {
    TrcViewRequest q{origin, value, kPage, placement};
    TrcViewRange r{0, kPage, 0};
    dbTrcDatPrepareView(TRC_MODE_CACHE, &q, HWND(), &r);
    return r.posLine;
}

void BM_PaintAfterJumps(benchmark::State& st) {
    fresh();
    TrcDisplayItems items{};
    trcDispItemsGet(HWND(), &items);
    uint32_t k = 1;
    for (auto _ : st) {
        // The modulus leaves room for a page: the largest k is 131031, whose last line is frame
        // 131070 without Mix.
        k = (k * 48271u) % (kFull - kPage);
        paintPage(prepare(DBTRC_ORG_FRAME, k, TRC_PLACE_TOP), items);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PaintAfterJumps);

// Scrolling down by STEP lines from the top, a page painted each time.
void scroll(benchmark::State& st, uint32_t step) {
    fresh();
    TrcDisplayItems items{};
    trcDispItemsGet(HWND(), &items);
    uint32_t top = prepare(DBTRC_ORG_TOP, 0, TRC_PLACE_TOP);
    for (auto _ : st) {
        top += step;
        // Starts over before the page would reach the end of the pane lines, so any number of
        // iterations can run; the extra prepare falls within the timing.
        if (top + kPage >= TRC_PANE_BASE + kFull) top = prepare(DBTRC_ORG_TOP, 0, TRC_PLACE_TOP);
        paintPage(prepare(DBTRC_ORG_LINE, top, TRC_PLACE_TOP), items);
    }
    st.SetItemsProcessed(st.iterations());
}
void BM_PaintScrollByLines(benchmark::State& st) {
    scroll(st, 1);
}
BENCHMARK(BM_PaintScrollByLines);
void BM_PaintScrollByPages(benchmark::State& st) {
    scroll(st, kPage);
}
BENCHMARK(BM_PaintScrollByPages);

// The whole trace through the print callback into a file.
void BM_SaveWholeTrace(benchmark::State& st) {
    // The process id in the name keeps two runs at once from writing the same file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("trace_bench_" + std::to_string(getpid()) + ".txt"))
                                 .string();
    for (auto _ : st) {
        fresh();
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) {
            st.SkipWithError("no file");
            break;
        }
        // Built anew each round, so progress kept in the job by one run cannot carry into the
        // next.
        PrintJob job{};
        job.kind = PRN_KIND_FRAMES;
        job.callback = dbtrcprnPrintStep;
        job.start = 0;
        // The end is inclusive: 0 to 131071 is the whole trace.
        job.end = kFull - 1;
        job.current = 0;
        // The callback gets the open file as an integer through user1, so the file is closed only
        // after the job returns.
        job.user1 = reinterpret_cast<uintptr_t>(f);
        dbtrcprnRunJobDirect(HWND(), &job);
        std::fclose(f);
    }
    std::remove(path.c_str());
    st.SetItemsProcessed(st.iterations() * kFull);
}
BENCHMARK(BM_SaveWholeTrace)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // When the board refuses the fill, the set-up answers false and no benchmark runs.
    return tracebench::runOnPodSession(argc, argv, &g_session,
                                       [] { return g_session->board("trcfill 20000"); });
}
