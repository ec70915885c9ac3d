// The source window over long files, each step painted: a 100,000-line text
// file (text mode) and a 65,535-line generated source of a downloaded module
// (source mode, a line record every 16 lines): the first paint of a new
// window, the jump to the end and back, and a page down.
#include "bench_collect.h"
#include "res/code_ids.h"
#include "session/run.h"
#include "src_frame.h"
#include "src_pos.h"
#include "src_view.h"

#include <benchmark/benchmark.h>
#include <guisession.h>
#include <guitest.h>
#include <lmfgen.h>
#include <viewchar.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the source window in three ways over two generated files: opening and painting it, jumping
// to the end and back, and paging down. The entry point starts a GUI session, writes the files,
// builds and downloads a module for the source file, and only then runs the benchmarks, which find
// the paths in globals. Scrolling alone would leave painting queued, so each timed step forces it
// before it ends. The line count for source mode, 65535, is the largest a 16-bit line number can
// hold.
constexpr int kSourceLines = 65535, kTextLines = 100000;

std::string g_dir, g_text, g_source;

const int kGrids[] = {IDC_SRC_MARKS, IDC_SRC_PC, IDC_SRC_NUMBERS, IDC_SRC_TEXT};

// What the grids have to paint painted now, posted work included.
void paint(CSrView* v) {
    // Posted work can invalidate more of a grid, so it runs before the updates; the second pump
    // takes what the painting itself posted.
    mvxtest::pumpPending();
    for (int id : kGrids)
        UpdateWindow(v->Grid(id));
    mvxtest::pumpPending();
}

// Every grid of the view painted whole.
void paintAll(CSrView* v) {
    // Without the invalidation UpdateWindow would send no WM_PAINT to a grid whose update region
    // is empty.
    for (int id : kGrids)
        InvalidateRect(v->Grid(id), nullptr, FALSE);
    paint(v);
}

CSrView* openView(const std::string& path, HWND* frame) {
    *frame = srcOpenFileCmd(path.c_str());
    return *frame ? srcViewOf(*frame) : nullptr;
}

void closeView(HWND frame) {
    SendMessageA(frame, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
}

int32_t rowCount(CSrView* v) {
    // Zeroed first, so a message that fills nothing in gives a count of 0.
    VcRange r{};
    SendMessageA(v->Grid(IDC_SRC_TEXT), VCM_GETROWS, 0, reinterpret_cast<LPARAM>(&r));
    return r.count;
}

// Opening and painting are timed together, and the close is kept out by pausing the timer. The
// mode is checked because a source file opened in text mode would measure the wrong path.
void firstPaint(benchmark::State& state, const std::string& path, int mode) {
    for (auto _ : state) {
        HWND frame{};
        CSrView* v = nullptr;
        {
            BenchCollect collect;
            v = openView(path, &frame);
            if (v && v->DisplayMode() == mode) paintAll(v);
        }
        if (!v || v->DisplayMode() != mode) {
            state.SkipWithError("the window did not open in its mode");
            // Leaves before the close below, which would otherwise be sent to a null frame when
            // nothing opened.
            break;
        }
        state.PauseTiming();
        closeView(frame);
        state.ResumeTiming();
    }
}

// A window on PATH painted once; null (the run skipped) without one.
CSrView* openPainted(benchmark::State& state, const std::string& path, HWND* frame) {
    CSrView* v = openView(path, frame);
    if (!v) {
        state.SkipWithError("no window");
        return nullptr;
    }
    // Runs before the caller's timed loop, so the first paint is not counted in the scrolling
    // figures.
    paint(v);
    return v;
}

// To the last line and back to line 1: two jumps an iteration.
void jumpToEnd(benchmark::State& state, const std::string& path, int lines) {
    HWND frame{};
    CSrView* v = openPainted(state, path, &frame);
    if (!v) return;
    HWND text = v->Grid(IDC_SRC_TEXT);
    for (auto _ : state) {
        BenchCollect collect;
        // Rows count from 1, so the row count is also the number of the last row.
        SendMessageA(text, VCM_SHOWROW, VCP_ALWAYS | VCP_BOTTOM, rowCount(v));
        paint(v);
        // Compared with the number of lines generated, not the view's own count, so a view that
        // lost rows is noticed. One row of slack is allowed: of 100,000 lines, a bottom row of
        // 99,999 passes and 99,998 fails.
        if (SendMessageA(text, VCM_GETBOTTOMROW, 0, 0) < lines - 1) state.SkipWithError("not at the end");
        SendMessageA(text, VCM_SHOWROW, VCP_ALWAYS | VCP_TOP, 1);
        paint(v);
    }
    state.SetItemsProcessed(2 * state.iterations());
    closeView(frame);
}

void pageDown(benchmark::State& state, const std::string& path) {
    HWND frame{};
    CSrView* v = openPainted(state, path, &frame);
    if (!v) return;
    HWND text = v->Grid(IDC_SRC_TEXT);
    for (auto _ : state) {
        {
            BenchCollect collect;
            SendMessageA(text, WM_VSCROLL, SB_PAGEDOWN, 0);
            paint(v);
        }
        // At the end a further page down would have nothing to scroll, so the view goes back to
        // row 1 with the timer paused.
        if (SendMessageA(text, VCM_GETBOTTOMROW, 0, 0) >= rowCount(v) - 1) {
            state.PauseTiming();
            SendMessageA(text, VCM_SHOWROW, VCP_ALWAYS | VCP_TOP, 1);
            paint(v);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    closeView(frame);
}

void BM_FirstPaintText100k(benchmark::State& s) { firstPaint(s, g_text, SRC_MODE_TEXT); }
void BM_FirstPaintSource65535(benchmark::State& s) { firstPaint(s, g_source, SRC_MODE_SOURCE); }
void BM_JumpToEndText100k(benchmark::State& s) { jumpToEnd(s, g_text, kTextLines); }
void BM_JumpToEndSource65535(benchmark::State& s) { jumpToEnd(s, g_source, kSourceLines); }
void BM_PageDownText100k(benchmark::State& s) { pageDown(s, g_text); }
void BM_PageDownSource65535(benchmark::State& s) { pageDown(s, g_source); }

BENCHMARK(BM_FirstPaintText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintSource65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToEndText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToEndSource65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownText100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownSource65535)->Unit(benchmark::kMillisecond);

// The files in a private folder; the module of the source downloaded.
bool prepare(guitest::GuiSession& s) {
    const char* t = std::getenv("TMPDIR");
    std::string d = std::string(t && *t ? t : "/tmp") + "/srcviewbenchXXXXXX";
    // mkdtemp replaces the X's in place. The folder is recorded right after it, so that main can
    // delete it even if a later step fails.
    if (!mkdtemp(d.data())) return false;
    g_dir = d;
    g_text = d + "/text100k.txt";
    g_source = d + "/big.c";
    {
        // The inner block closes both streams, which flushes them before a window reads the files.
        std::ofstream text(g_text), source(g_source);
        for (int i = 1; i <= kTextLines; ++i)
            text << "\tint value_" << i << " = add(sum, table[" << i % 4 << "][0]);\n";
        for (int i = 1; i <= kSourceLines; ++i)
            source << "\tsum = add(sum, table[" << i % 4 << "][0]); /* " << i << " */\n";
    }
    // 4,096 line records two bytes apart from 0x1000, above the monitor.
    std::string m = "chip 3103\nprogram 0x1000\ninfo naming=1 startup=0 cc=0 cap=1 rlc=0\n"
                    "section .text 0x0000 code\n  bytes 00 10 FF FF\n"
                    "section .big 0x1000 code\n";
    // 512 rows of 16 bytes fill 0x1000 to 0x2FFF.
    for (int row = 0; row < 0x2000 / 16; ++row)
        m += "  bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    m += "file big.c\nfunc f int 0x1000 0x2000 base=1 close=65535 frame=0\n";
    char line[64];
    for (int k = 0; k < 4096; ++k) {
        std::snprintf(line, sizeof line, "  line %d 0x%04X\n", 1 + 16 * k, 0x1000 + 2 * k);
        m += line;
    }
    m += "end\n";
    std::vector<uint8_t> bytes;
    std::string err;
    if (!LmfGenBuild(m, false, &bytes, &err)) {
        std::fprintf(stderr, "module: %s\n", err.c_str());
        return false;
    }
    const std::string lmf = d + "/big.lmf";
    // The temporary stream is closed at the end of this statement, before the download opens the
    // file.
    std::ofstream(lmf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    dnlRequest r{};
    const uint32_t rc = dnlLoadFile(lmf.c_str(), r, 1);
    if (rc != 0 && !dnlIsAcceptedWarning(rc)) {
        std::fprintf(stderr, "download: %x\n", unsigned(rc));
        return false;
    }
    (void)s;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a value already set in the environment; both are set before the session is
    // created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MVX_TEST", "1", 0);
    benchmark::Initialize(&argc, argv);
    auto session = std::make_unique<guitest::GuiSession>();
    if (!session->ready()) {
        std::fprintf(stderr, "no session: %s\n", session->why().c_str());
        return 1;
    }
    int rc = 1;
    if (prepare(*session)) {
        benchmark::RunSpecifiedBenchmarks();
        rc = 0;
    }
    benchmark::Shutdown();
    // The session ends before the folder with its files is removed.
    session.reset();
    std::error_code ec;
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
    return rc;
}
