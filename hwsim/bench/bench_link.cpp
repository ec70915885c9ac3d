// Round trips through the device layer and hwsim's loop board, beside the
// same exchanges on a raw Unix socket to a child process: a 64 KB read
// (8-byte command, 65536 bytes back) and an adapter-sized packet (8-byte
// command, 8 bytes back; on the device layer a write that waits for its
// acknowledgement, then a read).
#include <windows.h>

#include "hwsimtest.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The reply size goes both into the command and into the receive buffer, so one constant per
// benchmark keeps the two in step.
constexpr DWORD kBytes = 65536;
constexpr DWORD kPacket = 8;

// Bytes 1 to 3 stay zero and the count goes low byte first: 65536 ends the command with 00 00 01
// 00, and 8 with 08 00 00 00.
void command(uint8_t* cmd, uint32_t n) {
    memset(cmd, 0, 8);
    cmd[0] = 1; // op 1: n bytes of i & 0xFF
    cmd[4] = uint8_t(n);
    cmd[5] = uint8_t(n >> 8);
    cmd[6] = uint8_t(n >> 16);
    cmd[7] = uint8_t(n >> 24);
}

// Moves exactly N bytes, going round again after a short completion, and returns only when the
// last piece is done. An error, or five seconds without completion, gives false.
bool transfer(HANDLE h, OVERLAPPED& ov, bool write, uint8_t* p, DWORD n) {
    for (DWORD off = 0; off < n;) {
        DWORD done = 0;
        BOOL ok = write ? WriteFile(h, p + off, n - off, &done, &ov)
                        : ReadFile(h, p + off, n - off, &done, &ov);
        if (!ok) {
            // Pending is the normal answer of an overlapped call, so only other errors fail here;
            // the byte count then comes from GetOverlappedResult.
            if (GetLastError() != ERROR_IO_PENDING) return false;
            if (WaitForSingleObject(ov.hEvent, 5000) != WAIT_OBJECT_0) return false;
            if (!GetOverlappedResult(h, &ov, &done, FALSE)) return false;
        }
        off += done;
    }
    return true;
}

void loopRoundTrip(benchmark::State& state, DWORD bytes) {
    hwsimtest::TempRuntime rt;
    // Declared after RT, so hwsim is destroyed before the runtime it was given.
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
    // One event for each direction is enough, because a transfer ends before the next one starts.
    wov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    rov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    std::vector<uint8_t> buf(bytes);
    uint8_t cmd[8];
    command(cmd, bytes);
    for (auto _ : state) {
        // The write must complete before the read begins, so each iteration is one full exchange
        // with nothing overlapping.
        if (!transfer(out, wov, true, cmd, sizeof cmd) ||
            !transfer(in, rov, false, buf.data(), bytes)) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    // Counts the reply bytes only; the 8 command bytes are left out.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    CloseHandle(out);
    CloseHandle(in);
    CloseHandle(wov.hEvent);
    CloseHandle(rov.hEvent);
}

void BM_LoopRoundTrip64K(benchmark::State& state) {
    loopRoundTrip(state, kBytes);
}
// The work is done partly in another process, which this thread's CPU time would miss, so elapsed
// time is measured.
BENCHMARK(BM_LoopRoundTrip64K)->UseRealTime();

void BM_LoopPacket(benchmark::State& state) {
    loopRoundTrip(state, kPacket);
}
BENCHMARK(BM_LoopPacket)->UseRealTime();

// A stream socket may move fewer bytes than asked, hence the loop. End of file (0) counts as
// failure, which is what ends the child's answer loop.
bool rawAll(int fd, uint8_t* p, size_t n, bool write) {
    while (n) {
        ssize_t r = write ? ::write(fd, p, n) : ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The same exchange with a child process that answers every command.
void rawRoundTrip(benchmark::State& state, uint32_t bytes) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        // Without this the child would itself hold the parent's end open, and would see no end of
        // file if the parent died before its shutdown.
        close(sv[0]);
        uint8_t cmd[8];
        std::vector<uint8_t> reply(bytes);
        for (size_t i = 0; i < reply.size(); ++i)
            reply[i] = uint8_t(i);
        // The command is read but not decoded: the reply was sized and filled before the loop.
        while (rawAll(sv[1], cmd, sizeof cmd, false) && rawAll(sv[1], reply.data(), bytes, true)) {
        }
        // Leaves without the parent's exit handlers or a second flush of its copied stdio buffers.
        _exit(0);
    }
    close(sv[1]);
    std::vector<uint8_t> buf(bytes);
    uint8_t cmd[8];
    command(cmd, bytes);
    for (auto _ : state) {
        // A failed fork is caught here before anything is written to a socket whose other end is
        // closed.
        if (child < 0 || !rawAll(sv[0], cmd, sizeof cmd, true) ||
            !rawAll(sv[0], buf.data(), bytes, false)) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    // The shutdown has to come before waitpid: the child sits in a read, and only end of file lets
    // it exit.
    shutdown(sv[0], SHUT_RDWR);
    close(sv[0]);
    if (child > 0) waitpid(child, nullptr, 0);
}

void BM_RawSocketRoundTrip64K(benchmark::State& state) {
    rawRoundTrip(state, kBytes);
}
BENCHMARK(BM_RawSocketRoundTrip64K)->UseRealTime();

void BM_RawSocketPacket(benchmark::State& state) {
    rawRoundTrip(state, kPacket);
}
BENCHMARK(BM_RawSocketPacket)->UseRealTime();

} // namespace
