// Run control: go requests, refresh and repeat timers, upload rules.
#include "run.h"

#include "frame.h"
#include "globals.h"
#include "kif.h"
#include "runstart.h"
#include "stepseam.h"
#include "stubs/stubs.h"
#include "stubs/winstubs.h"

#include <mvxcore.h>

namespace {
// Starts and steps the target program through kernel calls and keeps the state word in line with
// what the kernel accepted. runStep either asks for a kernel step or, from the start-up routine,
// goes through runGo to main. Small helpers split the state word, drive the window timers and pick
// upload formats.
constexpr UINT_PTR kRefreshTimer = 1340;
constexpr UINT kCmdGo = 12550, kCmdStepIn = 12552, kCmdGoGo = 12558, kCmdSlow = 12559;
constexpr uint32_t kRunningBits = 0x1 | 0x2 | 0x8 | 0x10;
} // namespace

void runGetStateFlags(int* running, int* coverage, int* tracer, int* timer) {
    const uint32_t w = runGetStateBits();
    if (running) *running = (w & kRunningBits) ? 1 : 0;
    // For example, 0x44 has bits 6 and 2 set: coverage and tracer give 1, running and timer 0.
    if (coverage) *coverage = (w >> 6) & 1;
    if (tracer) *tracer = (w >> 2) & 1;
    if (timer) *timer = (w >> 5) & 1;
}

uint32_t runGo(uint32_t mode, uint32_t first, uint32_t second) {
    const uint32_t bit = mode == 17 ? 0x8 : 0x1;
    // Set before the request, so that the state already reads as running during ExcSysGo; a
    // refusal takes this bit back.
    runSetStateBits(runGetStateBits() | bit);
    uint32_t rc = ExcSysGo(ExcGoReq{mode, first, second});
    if (rc != 0) runSetStateBits(runGetStateBits() & ~bit);
    return rc;
}

void runStartRefreshTimer(HWND wnd) {
    if (UINT ms = optRedrawInterval()) SetTimer(wnd, kRefreshTimer, ms, nullptr);
}

void runStopRefreshTimer(HWND wnd) {
    KillTimer(wnd, kRefreshTimer);
}

void runArmRepeatTimer(HWND wnd) {
    const UINT cmd = runGetRepeatCommand();
    if (cmd == kCmdSlow) SetTimer(wnd, kCmdStepIn, 500, nullptr);
    if (cmd == kCmdGoGo) SetTimer(wnd, kCmdGo, 500, nullptr);
}

int runIsTargetAddr(uint32_t address) {
    if (address <= 0xFFFF) return 1;
    uint32_t first = 0, last = 0, dist = 0, lastEnd = 0;
    uint8_t lastBank = 0;
    if (SymGetBkArea(&first, &last, &dist, &lastBank, &lastEnd) != 0) return 0;
    return SymIsInBkArea(address) == 0 ? 1 : 0;
}

uint8_t dnlUploadFormatCode(int index, int endInBankArea) {
    static const uint8_t codes[4][2] = {{2, 10}, {1, 9}, {3, 11}, {6, 12}};
    if (index < 0 || index > 3) return 0;
    // Index 2 gives 3, or 11 when the end lies in the bank area.
    return codes[index][endInBankArea ? 1 : 0];
}

uint32_t runStep(UINT cmd) {
    const uint16_t unit = runStepByInstruction() ? 2 : 1;
    // Cleared first, so that a flag from an earlier step cannot outlive it; only an accepted run
    // to main sets it again.
    runSetSkipFlag(0);
    CMvFrmCore* frame = frmCore();
    const uint32_t pc = frame ? frame->GetStopPcRaw() : 0;
    // When main is not found, control falls through to the normal kernel step below.
    if (unit == 1 && runIsStartupAddr(pc)) {
        uint32_t program = kifAddrToProg(pc), main = 0;
        char name[2048] = {};
        FioPno2Pname(program, name);
        if (kifFindFunc(program, name, optMainLabel(), &main) == 0) {
            uint32_t rc = runGo(4, 0, main);
            if (rc == 0) runSetSkipFlag(1);
            return rc;
        }
    }
    return cmd == kCmdStepIn ? runKernelSingleStep(unit, 1) : runKernelNextStep(unit, 1);
}
