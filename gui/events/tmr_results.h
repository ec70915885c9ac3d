// Timer results: reading them from the kernel, their text forms, the result
// fields, the clipboard copy, the result windows' list and the status bar's
// short Run-Break time.
#pragma once
#include <mvxmfc.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct tmrResult {
    uint64_t count;
    uint64_t total;             // in timer clocks
    uint32_t clockUnit;         // nanoseconds a clock
    uint16_t valid;             // 1 minimum measured, 2 maximum, 3 both
    uint16_t overflow;          // the kernel's overflow bits
    uint64_t max, min, average; // in clocks
    uint16_t number;
    uint64_t totalNs, maxNs, minNs, averageNs;
};
#pragma pack(pop)
static_assert(sizeof(tmrResult) == 82);

enum { TMR_TEXT_MAX = 40, TMR_DASHES = 39, TMR_RUNBREAK_NO = 0, TMR_NONE = 0x8000 };
enum : int { TMR_E_NOMEASURE = 0x0308, TMR_E_NOTFOUND = 0x0312, TMR_E_OVERFLOW = 1025 };

// Result field ids: labels 301, 303, 305, 307, 309; values one above each.
enum {
    TMR_ID_PASS = 302,
    TMR_ID_TOTAL = 304,
    TMR_ID_AVERAGE = 306,
    TMR_ID_MAX = 308,
    TMR_ID_MIN = 310,
    TMR_ID_GROUP = 300
};

// NS in UNIT (0 nsec .. 4 min) with its unit name, at most 40 characters.
void tmrFormatTime(uint64_t ns, uint32_t unit, char* out, size_t size);
// The short form of the status bar: "1h 02m 03.0s", "12ms 345.6us", "999ns".
void tmrFormatShort(uint64_t ns, char* out, size_t size);

// Reads timer NUMBER (0: the Run-Break timer) with its nanosecond values.
int dbTmrRead(uint16_t number, tmrResult* r);
// The Run-Break time as the status bar shows it; 776 gives "0.0 msec", an
// overflow (1025) "TIMER OVERFLOW"; other codes leave TEXT alone.
int dbTmrFormatResult(char* text, size_t size);

// The five value texts of a result.
struct tmrResultTexts {
    char pass[TMR_TEXT_MAX + 1], total[TMR_TEXT_MAX + 1], average[TMR_TEXT_MAX + 1],
        max[TMR_TEXT_MAX + 1], min[TMR_TEXT_MAX + 1];
};
void tmrFillTexts(uint16_t number, const tmrResult& r, uint32_t unit, tmrResultTexts* out);

// The clipboard text of five label/value pairs.
void tmrCopyText(const char* const labels[5], const char* const values[5], char* out, size_t size);

// The result windows recorded in the timer nodes.
HWND dbTmrGetWindow(uint16_t number);
void dbTmrNotifyWindows(UINT msg, WPARAM wp, LPARAM lp);
// The Timer dialog first, then every result window.
void evdlgNotifyTimerDlg(UINT msg, WPARAM wp, LPARAM lp);

// The command the run dispatcher keeps for the current run request.
UINT runGetLastCommand();
