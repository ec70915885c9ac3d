// What the file dialogs remember across their uses: the folder of each
// group of kinds, the save range of each view kind, the upload format and
// range, the last type chosen in File > Open, the download options; the
// evaluation of ranges.
#pragma once
#include <mvxmfc.h>

#include "session/run.h" // fdlgRangeValue

#include <cstdint>

// File kinds 0-24 (fdlgKind).
enum : int32_t {
    FDLG_SOURCE = 0, FDLG_DISASM = 1, FDLG_MEMORY = 2, FDLG_COVERAGE = 3, FDLG_TRACE = 4,
    FDLG_WATCH = 5, FDLG_LOCAL = 6, FDLG_STACK = 7, FDLG_SFR = 8, FDLG_REGISTER = 9,
    FDLG_EVENT_ENV = 10, FDLG_OPEN = 11, FDLG_PROJECT_SAVE = 12, FDLG_PROJECT_OPEN = 13,
    FDLG_UPLOAD = 14, FDLG_DOWNLOAD = 15, FDLG_BROWSE = 16, FDLG_CONSOLE = 19,
    FDLG_ENV_OPEN = 20, FDLG_SFR_ENV = 21, FDLG_WATCH_ENV = 22, FDLG_CODE_COVERAGE = 23,
    FDLG_KIND_COUNT = 25,
};

// Range modes.
enum : int32_t { FDLG_RANGE_ALL = 0, FDLG_RANGE_SHOT = 1, FDLG_RANGE_SPECIFY = 2 };

// A remembered save range.
struct fdlgRange {
    CString start, end;
    int32_t mode = FDLG_RANGE_SHOT;
};

// Upload formats (the upload dialog's type index minus 1).
enum : int32_t {
    FDLG_UP_INTEL = 0, FDLG_UP_MOTOROLA = 1, FDLG_UP_TEKTRONIX = 2, FDLG_UP_BINARY = 3,
    FDLG_UP_COVERAGE = 4,
};

// Last Open types (the kind-11 type index minus 1).
enum : int32_t {
    FDLG_TYPE_SOURCE = 0, FDLG_TYPE_WATCH = 5, FDLG_TYPE_SFR = 7, FDLG_TYPE_EVENT = 12,
    FDLG_TYPE_ALL = 14, FDLG_TYPE_COUNT = 15,
};

// The remembered download options.
struct fdlgLoadSettings {
    int32_t symbol = 1, object = 1, erase = 0, symbolReset = 1, cpuReset = 1;
    CString offset = "0";
    int32_t format = 5; // dlFormat
};

// ---- Folders ----
// The remembered folder of KIND's group (the working folder while none is
// set); null for a kind above 24.
const char* fdlgGetKindDir(int32_t kind);
void fdlgSetKindDir(int32_t kind, const char* dir);
// The start-up state: no folders, view ranges empty in screen-shot mode,
// the upload range "0" to "0", format 0, the download defaults.
void fdlgResetKindDirs();

// ---- Ranges ----
// KIND's range record (kinds 3 and 23 share one), null when it has none.
fdlgRange* fdlgGetKindRange(int32_t kind);
void fdlgSetKindRange(int32_t kind, const fdlgRange* range);
// The largest value of a range of KIND: 0xFFFF for lines, the largest
// trace frame number for kind 4, else the highest target address.
uint32_t fdlgGetKindMax(int32_t kind);
// RANGE of KIND evaluated (third field 1 for screen shot): 0, 0xF004 for an
// upload without texts, 0xF007, 0xF501 or the expression's error.
uint32_t fdlgEvalRange(const fdlgRange& range, int32_t kind, fdlgRangeValue* out);
// 1 when RANGE's end text is given and fails: it does not evaluate or lies
// above KIND's largest value.
int fdlgRangeEndFails(const fdlgRange& range, int32_t kind);
// The remembered range of KIND evaluated; -1 for a kind without one.
int32_t fdlgEvalKindRange(int32_t kind, fdlgRangeValue* out);
// The upload range evaluated with the upload format as third field.
int32_t fdlgGetLoadRange(fdlgRangeValue* out);
int32_t fdlgGetUploadFormat();
void fdlgSetUploadFormat(int32_t format);
// 0 for an empty text (VALUE untouched) or one within the highest target
// address (stored); 0xA001 when it does not evaluate, 0x3000 above it.
uint32_t fdlgCheckRangeText(const char* text, uint32_t* value);

// ---- File > Open's type ----
int32_t fdlgGetLastOpenType();
void fdlgSetLastOpenType(int32_t type);
// The type's name ("Source" ... "All"), and the type of a name (14 for any
// other text).
const char* fdlgOpenTypeName(int32_t type);
int32_t fdlgOpenTypeOfName(const char* name);

// ---- Download options ----
const fdlgLoadSettings& fdlgGetLoadSettings();
void fdlgSetLoadSettings(const fdlgLoadSettings& s);
// 1 when the Erase option is available: an on-chip-debug adapter and a
// chip with flash ROM.
int fdlgCanErase();
// 1 when the target is banked (the internal-memory query's bank size).
int fdlgIsBanked();
// 1 when the target offers coverage.
int fdlgHasCoverage();
// The Download dialog's type list ("Label|patterns|..."), banked or not,
// with the coverage entry when offered; and the format of entry INDEX
// (from 1), 5 outside the list.
CString fdlgDownloadTypes(int banked, int coverage);
int32_t fdlgDownloadFormat(int index, int banked);
// The target-memory-present flag of the download settings.
void dnlSetTargetMemoryPresent(int present);
int dnlTargetMemoryPresent();

// ---- A text pair of another window ----
struct dlTextPair {
    HGLOBAL first, second;
};
// Frees each non-null handle and clears it.
void dlFreeGlobals(dlTextPair* pair);
