// Run control: the kernel's go request with the state word, the run-time
// refresh and repeat timers, and the upload's address and format rules.
#pragma once
#include <mvxmfc.h>

#include <cstdint>

// Splits the state word: running (bits 0, 1, 3, 4), coverage (6), tracer
// (2), timer (5); each output optional.
void runGetStateFlags(int* running, int* coverage, int* tracer, int* timer);
// Marks the word running (bit 3 for mode 17, else bit 0), asks the kernel
// to go and clears the bit again when it refuses; the kernel's code.
uint32_t runGo(uint32_t mode, uint32_t first, uint32_t second);
// Timer 1340 at the "Redraw" interval (none for 0).
void runStartRefreshTimer(HWND wnd);
void runStopRefreshTimer(HWND wnd);
// The one-shot repeat timer of the stored command: 12552 for Slowmotion,
// 12550 for Go&&Go, 500 ms.
void runArmRepeatTimer(HWND wnd);

// 1 when ADDRESS can be used as a target address: below 0x10000, or a
// banked address inside the bank area when a break area is set.
int runIsTargetAddr(uint32_t address);
// The kernel's save format of upload format index 0-3 (by whether the end
// address lies in the bank area); 0 for other indexes.
uint8_t dnlUploadFormatCode(int index, int endInBankArea);

// An evaluated range: start, end and (for the upload) the format index
// 0-3 (Intel, Motorola, Tektronix, binary) or 4 (coverage data).
struct fdlgRangeValue {
    uint32_t start = 0, end = 0;
    int32_t format = 0;
};
// Saves START..END of the target to PATH in the range's format (coverage
// data up to the highest target address for format 4). 61444 for an
// address that is not a target address; 0 after reporting 45079 for a
// folder that cannot be written, 45079 for a file that cannot; else the
// kernel's code.
uint32_t dnlUploadFile(const char* path, const fdlgRangeValue& range);

// Step In (12552) or Next Over (12553) from the last stop: by source line
// from inside the start-up routine a run to main (the skip flag set);
// else one kernel step in the unit the step rule gives. The kernel's code.
uint32_t runStep(UINT cmd);

// The Run commands: Go (12550; mode 16 while breakpoints are ignored),
// Return Out, Step In, Next Over, Come Here (to ADDRESS), Go&&Go and
// Slowmotion (posted to MAIN as Go or Step In), Stop (769 counts as done)
// and Ignore break points and Go (12584). Other commands do nothing. A
// refused request ends the repeat (stored 12549). The kernel's code, 0 for
// a Come Here address that cannot break (63493 reported).
uint32_t runDispatch(HWND main, UINT cmd, uint32_t address);
