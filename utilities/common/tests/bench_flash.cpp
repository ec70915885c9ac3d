// The 56 KB control-flash transfer through hwsim (3584 blocks, a progress
// report sent to a window before each) against 3584 bare 18-byte block
// round trips over the same link.
#include <emuusb.h>
#include <flash.h>
#include <imgload.h>
#include <utiltest.h>

#include "reportwnd.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kSize = 0xE000, kBlocks = kSize / 16;

// Holds the simulated board and the link to it for one benchmark. The destructor body runs before
// the members are destroyed, so the link is closed while env still exists. Callers must check ok,
// since a failed connect does not throw.
struct Board {
    Board() : env("podutil", {"orbpod:instance=P1"}) {
        ok = env.ready() && usbConnect(1) == EMU_ORBPOD_ZJQ0;
    }
    ~Board() { usbDisconnect(); }
    utiltest::UtilEnv env;
    bool ok = false;
};

void BM_FlashTransfer56K(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    ImageJob image;
    image.image.assign(kSize, 0);
    // A repeating pattern in which neighbouring bytes differ: offset 37 holds 259 cut to 8 bits,
    // which is 3. The bare benchmark computes the same bytes.
    for (uint32_t k = 0; k < kSize; ++k)
        image.image[k] = uint8_t(k * 7);
    // The end is the last address, not one past it, so it is 0xDFFF here.
    image.end = kSize - 1;
    image.size = kSize;
    image.state = 1;
    utiltest::ReportWnd wnd;
    uint32_t reports = 0;
    for (auto _ : state) {
        bool done = false;
        uint32_t error = 0;
        // The handler is set anew in each iteration because it refers to that iteration's done and
        // error. An error ends the wait just as completion does; other reports are only counted.
        wnd.on = [&](const utiltest::Report& r) {
            const auto* rep = reinterpret_cast<const FlashReport*>(r.lp);
            if (rep->stage == FLASH_STAGE_COMPLETE || rep->error) {
                done = true;
                error = rep->error;
            } else {
                ++reports;
            }
        };
        FlashJob* job = flashCreate(&image, wnd.hwnd, WM_FLASH_REPORT);
        // A GUI thread's loop: it wakes for each report sent.
        MSG m;
        while (job && !done && GetMessageA(&m, nullptr, 0, 0) > 0)
            DispatchMessageA(&m);
        if (!job || error) {
            flashDestroy(job);
            state.SkipWithError("transfer failed");
            return;
        }
        flashDestroy(job);
    }
    // The count runs over all iterations, so kAvgIterations divides it down to the reports of one
    // transfer.
    state.counters["reports"] = benchmark::Counter(reports, benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = kBlocks;
}

void BM_Bare18ByteRoundTrips(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("no board");
        return;
    }
    for (auto _ : state) {
        // Update mode, the range and the erase, as the transfer does them.
        uint8_t r[3];
        const uint8_t enter[6] = {0x07, 0x02, 0, 0, 0, 0};
        uint8_t range[10] = {0x5A, 0, 0, 0, 0, 0, 0, 0xE0, 0};
        // The checksum covers the first nine bytes and goes into the tenth, so it must be computed
        // after the range is filled in.
        range[9] = hexChecksum(range, 9);
        const uint8_t erase[2] = {0xAA, 0xAA};
        // The setup is kept out of the measured time, leaving only the block round trips. The &&
        // chain stops at the first failing step, and the erase is followed by a second read for a
        // further reply.
        state.PauseTiming();
        const bool ready = usbSendRecv(enter, 6, 15000, r, 2, 15000) &&
                           usbSendRecv(range, 10, 5000, r, 2, 5000) &&
                           usbSendRecv(erase, 2, 5000, r, 2, 55000) && usbRead(r, 2, 55000);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("no update mode");
            return;
        }
        uint8_t b[18];
        for (uint32_t k = 0; k < kBlocks; ++k) {
            // A block is the low byte of its number, 16 data bytes and a checksum over those 17.
            // The number wraps, so block 256 sends 0 again. Byte 3 of block 2 is offset 35, so it
            // carries 245.
            b[0] = uint8_t(k);
            for (int i = 0; i < 16; ++i)
                b[1 + i] = uint8_t((k * 16 + i) * 7);
            b[17] = hexChecksum(b, 17);
            if (!usbSendRecv(b, 18, 5000, r, 3, 55000)) {
                state.SkipWithError("round trip failed");
                return;
            }
        }
    }
    state.counters["blocks"] = kBlocks;
}

// Both run a fixed five iterations, so their times per iteration cover the same number of blocks
// and can be compared directly.
BENCHMARK(BM_FlashTransfer56K)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Bare18ByteRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
