// The benchmarks' kernel session on the fake emulator (poddrv.so) with the
// sample chip df0148; a session that cannot start aborts the program.
#pragma once
#include "dbg_session.h"
#include "drv.h"
#include "fakedrv.h"
#include "mvxcore.h"

#include <exdrv.h>
#include <windows.h>

#include <cstdlib>
#include <string>

struct PodBenchSession {
    HMODULE fake = nullptr;
    PodBenchSession() {
        fake = LoadLibraryA("poddrv.so");
        MvxProc<fake_reset_fn>(fake, "fake_reset")();
        DbgConnArg c{};
        c.drvname = "poddrv.so";
        DbgInitArg a{};
        const std::string dev = MVX_DEVICE_AT("/df0148.zjq");
        a.devfile = dev.c_str();
        if (DbgOpenConnection(&c) != 0 || DbgInit(&a) != 0) std::abort();
    }
    ~PodBenchSession() {
        DbgExit();
        dbgFreeDriver();
    }
    PodBenchSession(const PodBenchSession&) = delete;
    PodBenchSession& operator=(const PodBenchSession&) = delete;
};
