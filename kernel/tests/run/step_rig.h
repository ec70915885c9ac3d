// A kernel session over the fake adapter's execution model with a frame
// window that hands every EX_WM_BRKSTAT to DbgSyncCpuStat, as the GUI does,
// and a module loaded as program 1. Shared by the stepping tests and their
// benchmark.
#pragma once
#include "dbg_session.h"
#include "drv.h"
#include "fakedrv.h"
#include "fio_table.h"
#include "lmfgen.h"
#include "map_list.h"
#include "mvxcore.h"
#include "reg_access.h"

#include <exdrv.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A message the test posts to its frame window: raises the user interrupt.
constexpr UINT kStepRigInterrupt = WM_USER + 40;

struct StepRig {
    HMODULE fake = nullptr;
    HWND frame{};
    std::string dir, module;
    // The notifications the frame window saw (DbgSyncCpuStat answered 0).
    std::vector<uint32_t> seen;
    // Called after each DbgSyncCpuStat with the notification's word.
    std::function<void(uint32_t)> afterSync;

    static StepRig*& current() {
        static StepRig* rig = nullptr;
        return rig;
    }
    static LRESULT CALLBACK frameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        StepRig* r = current();
        if (msg == EX_WM_BRKSTAT && r) {
            ExStatus st{};
            if (DbgSyncCpuStat(uint32_t(wp), uint32_t(lp), &st) != 0xD000)
                r->seen.push_back(uint32_t(wp));
            if (r->afterSync) r->afterSync(uint32_t(wp));
            return 0;
        }
        if (msg == kStepRigInterrupt) {
            CmnSetInterrupt();
            return 0;
        }
        return DefWindowProcA(h, msg, wp, lp);
    }

    template <class F> F fn(const char* name) const { return MvxProc<F>(fake, name); }
    uint8_t* mem() const { return fn<fake_memory_fn>("fake_memory")(); }
    uint32_t* regs() const { return fn<fake_registers_fn>("fake_registers")(); }
    void put(uint32_t a, std::initializer_list<uint8_t> bytes) const {
        for (uint8_t b : bytes)
            mem()[a++] = b;
    }
    void put16(uint32_t a, uint16_t v) const { put(a, {uint8_t(v), uint8_t(v >> 8)}); }

    // Connects, maps internal RAM for the stack and loads the module text.
    // False with a message on failure.
    bool start(const std::string& text, std::string* error) {
        current() = this;
        static const ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = frameProc;
            wc.lpszClassName = "StepRigFrame";
            return RegisterClassA(&wc);
        }();
        if (!atom) return fail(error, "window class");
        frame = CreateWindowExA(0, "StepRigFrame", "", 0, 0, 0, 0, 0, HWND(), HMENU(), nullptr,
                                nullptr);
        DbgExit();
        dbgFreeDriver();
        fake = LoadLibraryA("fake_ocd.so");
        if (!fake) return fail(error, "fake_ocd.so");
        fn<fake_reset_fn>("fake_reset")();
        DbgConnArg c{};
        c.drvname = "fake_ocd.so";
        DbgInitArg a{};
        const std::string dev = MVX_DEVICE_AT("/df0103.zjq");
        a.devfile = dev.c_str();
        a.hWnd = frame;
        if (DbgOpenConnection(&c) != 0 || DbgInit(&a) != 0) return fail(error, "session");
        cfgMapPut(MapEntry{0xF000, 0xF7FF, 0x0002, 0x0100, 0, 0, 1, 1}); // internal RAM
        pump();
        char tmpl[] = "/tmp/mvxstepXXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<uint8_t> bytes;
        if (!LmfGenBuild(text, false, &bytes, error)) return false;
        module = dir + "/s.lmf";
        if (FILE* f = fopen(module.c_str(), "wb")) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        uint8_t info[48] = {};
        info[4] = 1;
        uint32_t n = 0;
        FioNewSection code; // the program owns 0x1000-0x2FFF
        code.name = ".text";
        code.head.addr = 0x1000;
        code.head.size = 0x1FFF;
        const ErrCode reg = fioRegister(module.c_str(), 0, {code}, info, &n);
        const uint32_t load = reg ? 0 : SymLoadLd(n, module.c_str(), 0);
        if (reg || load) {
            *error = "module: " + std::to_string(reg) + " " + std::to_string(load);
            return false;
        }
        return true;
    }
    ~StepRig() {
        FioReset(-1, nullptr);
        DbgExit();
        dbgFreeDriver();
        if (fake) FreeLibrary(fake);
        if (frame) DestroyWindow(frame);
        if (!dir.empty()) std::filesystem::remove_all(dir);
        current() = nullptr;
    }
    // Handles every waiting message.
    void pump() {
        MSG m;
        while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // The target stopped at pc with the stack pointer sp; nothing seen yet.
    void at(uint32_t pc, uint32_t sp = 0xF700) {
        pump();
        regs()[512] = pc;
        regs()[513] = sp;
        regInvalidate(0x76);
        CrnSetCrnt(0, pc);
        seen.clear();
    }
    uint32_t pc() const { return regs()[512]; }

  private:
    static bool fail(std::string* error, const char* what) {
        *error = what;
        return false;
    }
};
