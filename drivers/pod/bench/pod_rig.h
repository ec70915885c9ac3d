// The emulator driver against a private hwsim with one ORBPOD, opened
// as a bare session (link, state reset, no status timer), for the benchmarks.
#pragma once
#include <windows.h>

#include "../tests/pod_test_ops.h"
#include "hwsimtest.h"

#include <exdrv.h>
#include <pod.h>
#include <podmem.h>

#include <memory>
#include <string>
#include <vector>

inline const char kRigPath[] = "\\\\?\\usb#vid_0409&pid_01c0#P1#{0bba41a1-63f1-4f58-bf9c-47a01b7d4796}";

struct PodRig {
    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    PodTestOps ops;
    HANDLE mutex = nullptr;
    bool ok = false;
    PodRig() {
        sim = std::make_unique<hwsimtest::Hwsim>(rt, std::vector<std::string>{"orbpod:instance=P1"});
        if (!sim->ready()) return;
        ops.install(); // the link opened here
        pod_reset_state_all();
        mutex = CreateMutexA(nullptr, FALSE, "poddrv hCmdExecutMutexFlag");
        cmdlock_set_mutex(mutex);
        if (!pod_open_link(kRigPath)) return;
        // A bare session as the driver's memory-side tests open it.
        cfg_montimeout();
        pod_reset_state();
        pod_reset_layout();
        pod_set_session(true);
        sim->ok("board P1 word 8040224 c00cf");
        pod_timer_stop(); // the status timer would share the link with the loop
        pod_mem_set_bank(55);
        ok = pod_mem_reset_layout() == 0;
    }
    void running(bool on) {
        sim->ok(on ? "board P1 word 8000008 41" : "board P1 word 8000008 40");
        pod_run_state(0);
    }
    ~PodRig() {
        pod_reset_state_all();
        pod_close_link();
        cmdlock_set_mutex(nullptr);
        if (mutex) CloseHandle(mutex);
        sim->stop();
    }
};
