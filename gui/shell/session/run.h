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
// The one-shot repeat timer of the stored command: ID_RUN_STEPIN for Slowmotion,
// ID_RUN_GO for Go&&Go, 500 ms.
void runArmRepeatTimer(HWND wnd);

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

// Step In (ID_RUN_STEPIN) or Next Over (ID_RUN_NEXTOVER) from the last stop: by source line
// from inside the start-up routine a run to main (the skip flag set);
// else one kernel step in the unit the step rule gives. The kernel's code.
uint32_t runStep(UINT cmd);

// The Run commands: Go (ID_RUN_GO; mode 16 while breakpoints are ignored),
// Return Out, Step In, Next Over, Come Here (to ADDRESS), Go&&Go and
// Slowmotion (posted to MAIN as Go or Step In), Stop (kDrvBreaking counts as done)
// and Ignore break points and Go (ID_RUN_IGNOREGO). Other commands do nothing. A
// refused request ends the repeat (stored ID_RUN_STOP). The kernel's code, 0 for
// a Come Here address that cannot break (63493 reported).
// Also Start From Here (ID_RUN_STARTHERE, from the active window's cursor address;
// 45085 without one), CPU Reset (ID_RUN_CPURESET), Restart (ID_RUN_RESTART: a CPU reset, then
// Go through its command entry) and Debugger Reset (ID_DEBUG_RESET: the dialog).
// Before the requests ID_RUN_GO-ID_RUN_COMEHERE and ID_RUN_IGNOREGO: the hook "BeforeCpuRun", then
// the trace cleared when "TraceAutoClear" is on and the target has trace
// memory.
uint32_t runDispatch(HWND main, UINT cmd, uint32_t address);
// The main frame's entry of a Run command: for the go-type commands the
// windows hear 1336 first and, after a refused request, 1337 (no run took
// place); Restart, Stop, CPU Reset and Debugger Reset then re-enable the
// search and refresh buttons of the source, disassembly and memory
// windows. A failure is reported; the code.
uint32_t runCommand(HWND main, UINT cmd, uint32_t address);
// The code of the last runCommand (0 when none ran since the last take),
// cleared by taking it: a script learns whether its request went out.
uint32_t runTakeLastResult();

// Resets by flags: 1 debugger, 2 CPU, 4 symbols, 8 events. The first
// failure's code (0 for flags with none of 1, 2, 4).
uint32_t runResetDebugger(uint32_t flags);

// The wait cursor while it lives, the arrow again after it.
struct dnlWaitCursor {
    dnlWaitCursor();
    ~dnlWaitCursor();
    dnlWaitCursor(const dnlWaitCursor&) = delete;
    dnlWaitCursor& operator=(const dnlWaitCursor&) = delete;
};

// ---- Download core ----
// A download request (eight 32-bit fields, in this order).
struct dnlRequest {
    uint32_t loadSymbols = 1, loadObject = 1, eraseFlash = 0, offset = 0;
    uint32_t resetSymbols = 1, resetCpu = 1, kind = 5, bank = 0;
};
static_assert(sizeof(dnlRequest) == 32);
// File kinds of a request.
enum {
    DNL_BINARY = 3, DNL_COVERAGE = 4, DNL_LOADMODULE = 5, DNL_CODEONLY = 6, DNL_BINARY_BANK = 7,
    DNL_BINARY_64K = 8, DNL_LM_BANK = 9, DNL_LM_64K = 10
};
// 1 for the warnings after which a download counts as done.
int dnlIsAcceptedWarning(uint32_t code);
// Loads PATH as REQ says (NOSRCWND: no source window opened afterwards);
// the last code, 0 or an accepted warning on success.
uint32_t dnlLoadFile(const char* path, const dnlRequest& req, int noSrcWnd);
// PATH entered in the download list with REQ (a listed file is updated).
void dlsEnterFile(const char* path, const dnlRequest& req);
// dnlLoadFile under a wait cursor; a done download enters the project's
// download list; any code but 0 is reported afterwards. 1 on success.
int dnlDownloadFile(const char* path, const dnlRequest& req, int noSrcWnd);
// 1 when the last dnlDownloadFile was done (also after a warning it showed).
int dnlLastDownloadDone();
// The binary file loaded last (empty after a reset that discards symbols).
const char* dnlLastLoadedFile();
