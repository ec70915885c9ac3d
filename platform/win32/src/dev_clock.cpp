// The one clock of the stand-in. GetTickCount, Sleep, the performance
// counter, thread timers and the device layer's waits all read it; the
// factor in MVX_CLOCK_SPEED runs it faster than real time.
#include "win32/message.h"
#include "win32/sync.h"
#include "dev_internal.h"

#include <time.h>

#include <cstdlib>
#include <thread>

namespace {

long double readSpeed() {
    const char* e = getenv("MVX_CLOCK_SPEED");
    if (!e || !*e) return 1;
    char* end = nullptr;
    long double v = strtold(e, &end);
    if (*end || !(v >= 1) || v > 1e6) return 1;
    return v;
}

long double speed() {
    static const long double s = readSpeed();
    return s;
}

} // namespace

// Scaled from the system-wide monotonic clock, so that every process with
// the same factor reads the same time.
uint64_t mvxClockNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t real =
        static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    long double s = speed();
    return s == 1 ? real : static_cast<uint64_t>(static_cast<long double>(real) * s);
}

std::chrono::nanoseconds mvxClockSpan(uint64_t ms) {
    return std::chrono::nanoseconds(
        static_cast<int64_t>(static_cast<long double>(ms) * 1e6L / speed()));
}

std::chrono::steady_clock::time_point mvxDeadline(DWORD ms) {
    if (ms == INFINITE) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + mvxClockSpan(ms);
}

DWORD WINAPI GetTickCount(void) {
    return static_cast<DWORD>(mvxClockNs() / 1000000u);
}

void WINAPI Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    if (ms == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(mvxClockSpan(ms));
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* freq) {
    if (!freq) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    freq->QuadPart = 10000000; // 100 ns ticks
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = static_cast<int64_t>(mvxClockNs() / 100u);
    return TRUE;
}
