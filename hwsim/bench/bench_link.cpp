// A 64 KB read round trip (8-byte command, 65536 bytes back) through the
// device layer and hwsim's loop board, beside the same exchange on a raw
// Unix socket pair.
#include <windows.h>

#include "hwsimtest.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kBytes = 65536;
const uint8_t kCommand[8] = {1, 0, 0, 0, 0, 0, 1, 0}; // op 1, n = 65536

bool transfer(HANDLE h, OVERLAPPED& ov, bool write, uint8_t* p, DWORD n) {
    for (DWORD off = 0; off < n;) {
        DWORD done = 0;
        BOOL ok = write ? WriteFile(h, p + off, n - off, &done, &ov)
                        : ReadFile(h, p + off, n - off, &done, &ov);
        if (!ok) {
            if (GetLastError() != ERROR_IO_PENDING) return false;
            if (WaitForSingleObject(ov.hEvent, 5000) != WAIT_OBJECT_0) return false;
            if (!GetOverlappedResult(h, &ov, &done, FALSE)) return false;
        }
        off += done;
    }
    return true;
}

void BM_LoopRoundTrip64K(benchmark::State& state) {
    hwsimtest::TempRuntime rt;
    hwsimtest::Hwsim hw(rt, {"loop:instance=B"});
    if (!hw.ready()) {
        state.SkipWithError("hwsim did not start");
        return;
    }
    std::string dev = "\\\\?\\usb#vid_0409&pid_0fff#B#{9e3c0f1a-5b7d-4c2e-8a61-3f0d2b7c4e95}";
    auto open = [&](const char* pipe) {
        return CreateFileA((dev + pipe).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    };
    HANDLE out = open("\\pipe00"), in = open("\\pipe01");
    OVERLAPPED wov{}, rov{};
    wov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    rov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    std::vector<uint8_t> buf(kBytes);
    uint8_t cmd[8];
    memcpy(cmd, kCommand, sizeof cmd);
    for (auto _ : state) {
        if (!transfer(out, wov, true, cmd, sizeof cmd) ||
            !transfer(in, rov, false, buf.data(), kBytes)) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
    CloseHandle(out);
    CloseHandle(in);
    CloseHandle(wov.hEvent);
    CloseHandle(rov.hEvent);
}
BENCHMARK(BM_LoopRoundTrip64K)->UseRealTime();

bool rawAll(int fd, uint8_t* p, size_t n, bool write) {
    while (n) {
        ssize_t r = write ? ::write(fd, p, n) : ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

void BM_RawSocketRoundTrip64K(benchmark::State& state) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread server([fd = sv[1]] {
        uint8_t cmd[8];
        std::vector<uint8_t> reply(kBytes);
        for (size_t i = 0; i < reply.size(); ++i)
            reply[i] = uint8_t(i);
        while (rawAll(fd, cmd, sizeof cmd, false) && rawAll(fd, reply.data(), kBytes, true)) {
        }
    });
    std::vector<uint8_t> buf(kBytes);
    uint8_t cmd[8];
    memcpy(cmd, kCommand, sizeof cmd);
    for (auto _ : state) {
        if (!rawAll(sv[0], cmd, sizeof cmd, true) || !rawAll(sv[0], buf.data(), kBytes, false)) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
    shutdown(sv[0], SHUT_RDWR);
    server.join();
    close(sv[0]);
    close(sv[1]);
}
BENCHMARK(BM_RawSocketRoundTrip64K)->UseRealTime();

} // namespace
