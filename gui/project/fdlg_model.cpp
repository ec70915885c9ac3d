// The file dialogs' remembered state and the range evaluation.
#include "fdlg_model.h"

#include "session/connect.h"
#include "stubs/stubs.h"
#include "util/hmem.h"
#include "util/nodelist.h"
#include "util/utl.h"

#include <bnk_rules.h>
#include <dbgopt.h>
#include <mvxcore.h>
#include <trc_blocks.h>

#include <cstring>
#include <string>

namespace {

// Keeps what the file dialogs remember between uses and turns range texts into checked numbers.
// Kinds map onto shared slots: groupOf picks one of three folders and rangeSlot one of the stored
// ranges, so kinds that share a slot see each other's changes. fdlgEvalRange does the evaluation
// for fdlgEvalKindRange and fdlgGetLoadRange as well as for the dialog, which evaluates a range
// before storing it. The download type list and its format table are kept here together, because
// one is indexed by the other's order.
enum Group { kProjectGroup, kLoadGroup, kOtherGroup, kGroups };

// The flag tells a stored empty folder from one never stored, for which the work folder is
// answered.
struct DirSlot {
    std::string text;
    bool set = false;
};

DirSlot g_dirs[kGroups];
std::string g_workDir; // what a group without a folder answers
// Kinds 0, 1, 2, 4, 14, 24, and one for 3 and 23.
enum { kRangeSource, kRangeDisasm, kRangeMemory, kRangeCoverage, kRangeTrace, kRangeUpload,
       kRange24, kRanges };
fdlgRange g_ranges[kRanges];
int32_t g_uploadFormat = 0;
int32_t g_lastOpenType = 0;
fdlgLoadSettings g_load;
int g_targetMemory = 0;

const char* const kTypeNames[FDLG_TYPE_COUNT] = {
    "Source", "Text", "Source Text", "Assemble", "Memory", "Watch", "Register", "SFR",
    "Local Variable", "Stack Trace", "Trace", "Code Coverage", "Event", "Console", "All"};

Group groupOf(int32_t kind) {
    switch (kind) {
    case FDLG_PROJECT_SAVE:
    case FDLG_PROJECT_OPEN:
    case 17: return kProjectGroup;
    case FDLG_UPLOAD:
    case FDLG_DOWNLOAD: return kLoadGroup;
    default: return kOtherGroup;
    }
}

int rangeSlot(int32_t kind) {
    switch (kind) {
    case FDLG_SOURCE: return kRangeSource;
    case FDLG_DISASM: return kRangeDisasm;
    case FDLG_MEMORY: return kRangeMemory;
    case FDLG_COVERAGE:
    case FDLG_CODE_COVERAGE: return kRangeCoverage;
    case FDLG_TRACE: return kRangeTrace;
    case FDLG_UPLOAD: return kRangeUpload;
    case 24: return kRange24;
    default: return -1;
    }
}

// The expressions' default base for the time of a range evaluation.
struct BaseScope {
    explicit BaseScope(uint8_t code) {
        // A first argument of 1 reads the current base and 0 sets one. The destructor restores it
        // on the early returns of fdlgEvalRange too.
        CmnSetBase(1, &saved);
        CmnSetBase(0, &code);
    }
    ~BaseScope() { CmnSetBase(0, &saved); }
    BaseScope(const BaseScope&) = delete;
    BaseScope& operator=(const BaseScope&) = delete;
    uint8_t saved = 4;
};

bool blank(const CString& s) {
    CString t = s;
    t.TrimLeft();
    t.TrimRight();
    return t.IsEmpty();
}

} // namespace

const char* fdlgGetKindDir(int32_t kind) {
    if (kind < 0 || kind >= FDLG_KIND_COUNT) return nullptr;
    const DirSlot& d = g_dirs[groupOf(kind)];
    if (d.set) return d.text.c_str();
    char work[MAX_PATH] = {};
    utlGetWorkDir(work);
    // The result points into g_workDir, which the next such call rewrites, so a caller that keeps
    // it must copy it.
    g_workDir = work;
    return g_workDir.c_str();
}

void fdlgSetKindDir(int32_t kind, const char* dir) {
    if (kind < 0 || kind >= FDLG_KIND_COUNT || !dir) return;
    DirSlot& d = g_dirs[groupOf(kind)];
    d.text = dir;
    d.set = true;
}

// Also resets the ranges, the upload format and the load settings; the last open type and the
// target memory flag keep their values.
void fdlgResetKindDirs() {
    for (DirSlot& d : g_dirs)
        d = DirSlot{};
    for (fdlgRange& r : g_ranges)
        r = fdlgRange{};
    // Two blank texts would make fdlgEvalRange refuse an upload with 0xF004, so this slot starts
    // as 0 to 0.
    g_ranges[kRangeUpload] = fdlgRange{"0", "0", FDLG_RANGE_SPECIFY};
    g_uploadFormat = 0;
    g_load = fdlgLoadSettings{};
}

// Points at the stored range itself, so a write through it changes what is remembered.
fdlgRange* fdlgGetKindRange(int32_t kind) {
    const int slot = rangeSlot(kind);
    return slot < 0 ? nullptr : &g_ranges[slot];
}

void fdlgSetKindRange(int32_t kind, const fdlgRange* range) {
    fdlgRange* r = fdlgGetKindRange(kind);
    if (r && range) *r = *range;
}

uint32_t fdlgGetKindMax(int32_t kind) {
    if (kind == FDLG_SOURCE) return 0xFFFF;
    if (kind == FDLG_TRACE) {
        // With 4 digits the loop gives 10000 and the highest frame is 9999; more than 9 digits
        // would not fit 32 bits.
        uint32_t max = 1;
        for (int i = trcGetFrameDigits(); i > 0; --i)
            max *= 10;
        return max - 1;
    }
    return bnkGetMaxAddr();
}

uint32_t fdlgEvalRange(const fdlgRange& range, int32_t kind, fdlgRangeValue* out) {
    // Preset to the whole span, so a blank start means 0 and a blank end the kind's highest value.
    // OUT is written only on success.
    fdlgRangeValue v{0, fdlgGetKindMax(kind), 0};
    const bool noStart = blank(range.start), noEnd = blank(range.end);
    if (kind == FDLG_UPLOAD && noStart && noEnd) return 0xF004;
    if (range.mode == FDLG_RANGE_SHOT) {
        v.format = 1;
        *out = v;
        return 0;
    }
    if (range.mode == FDLG_RANGE_ALL) {
        *out = v;
        return 0;
    }
    // Kept because the end expression overwrites v.end.
    const uint32_t max = v.end;
    {
        BaseScope base(kind == FDLG_SOURCE || kind == FDLG_TRACE ? 3 : 4);
        if (!noStart)
            if (const uint32_t rc = CmnChgAdr(range.start, &v.start)) return rc;
        if (!noEnd)
            if (const uint32_t rc = CmnChgAdr(range.end, &v.end)) return rc;
    }
    // Tested before the limit: with a highest address of 0xFFFF, a start of 0x20000 and a blank
    // end give 0xF007, not 0xF501.
    if (v.end < v.start) return 0xF007;
    if (v.end > max || v.start > max) return 0xF501;
    *out = v;
    return 0;
}

// Evaluates the end alone, so a reversed range is not counted as its failure.
int fdlgRangeEndFails(const fdlgRange& range, int32_t kind) {
    if (blank(range.end)) return 0;
    BaseScope base(kind == FDLG_SOURCE || kind == FDLG_TRACE ? 3 : 4);
    uint32_t end = 0;
    return CmnChgAdr(range.end, &end) != 0 || end > fdlgGetKindMax(kind) ? 1 : 0;
}

int32_t fdlgEvalKindRange(int32_t kind, fdlgRangeValue* out) {
    const fdlgRange* r = fdlgGetKindRange(kind);
    if (!r || !out) return -1;
    return int32_t(fdlgEvalRange(*r, kind, out));
}

int32_t fdlgGetLoadRange(fdlgRangeValue* out) {
    fdlgRange r = g_ranges[kRangeUpload];
    r.mode = FDLG_RANGE_SPECIFY;
    const int32_t rc = int32_t(fdlgEvalRange(r, FDLG_UPLOAD, out));
    // Set on failure too, while start and end are then left alone.
    out->format = g_uploadFormat;
    return rc;
}

int32_t fdlgGetUploadFormat() {
    return g_uploadFormat;
}

void fdlgSetUploadFormat(int32_t format) {
    g_uploadFormat = format;
}

uint32_t fdlgCheckRangeText(const char* text, uint32_t* value) {
    CString t = text ? text : "";
    t.TrimLeft();
    t.TrimRight();
    // Blank text succeeds without touching VALUE, so the caller presets its default.
    if (t.IsEmpty()) return 0;
    uint32_t v = 0;
    if (CmnChgAdr(t, &v) != 0) return 0xA001;
    if (v > bnkGetMaxAddr()) return 0x3000;
    *value = v;
    return 0;
}

int32_t fdlgGetLastOpenType() {
    return g_lastOpenType;
}

void fdlgSetLastOpenType(int32_t type) {
    g_lastOpenType = type >= 0 && type < FDLG_TYPE_COUNT ? type : FDLG_TYPE_ALL;
}

const char* fdlgOpenTypeName(int32_t type) {
    return type >= 0 && type < FDLG_TYPE_COUNT ? kTypeNames[type] : kTypeNames[FDLG_TYPE_ALL];
}

int32_t fdlgOpenTypeOfName(const char* name) {
    for (int32_t i = 0; i < FDLG_TYPE_COUNT; ++i)
        if (name && strcmp(name, kTypeNames[i]) == 0) return i;
    return FDLG_TYPE_ALL;
}

const fdlgLoadSettings& fdlgGetLoadSettings() {
    return g_load;
}

void fdlgSetLoadSettings(const fdlgLoadSettings& s) {
    g_load = s;
}

int fdlgCanErase() {
    if (!appIsOcdBoard()) return 0;
    uint8_t ev[8] = {};
    // A device file that cannot be read counts as no flash.
    if (DevGetEV(appDevFilePath(), ev) != 0) return 0;
    return ev[3] & 1; // device feature flags: the chip has flash ROM
}

int fdlgIsBanked() {
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    return CfgGetImem(&rom, &ram, &bank, &xram) == 0 && bank != 0;
}

int fdlgHasCoverage() {
    return guiIsFeatureOn(1) == 1;
}

// The order must match the tables of fdlgDownloadFormat: up to six entries when banked, up to four
// when not, with coverage last.
CString fdlgDownloadTypes(int banked, int coverage) {
    auto text = [](int id) {
        CString t;
        t.LoadString(UINT(id));
        return t;
    };
    const char* modules = optGetModulePatterns();
    CString list;
    list.Format(text(4665), modules, modules);
    static const int bankedIds[] = {4667, 4668, 4671, 4672, 0}, plainIds[] = {4666, 4669, 0};
    for (const int* id = banked ? bankedIds : plainIds; *id; ++id)
        list += text(*id);
    if (coverage) list += text(4673);
    return list;
}

// Entry 2 is format 9 when banked and 6 when not; an index outside the list falls back to 5, the
// first entry's format.
int32_t fdlgDownloadFormat(int index, int banked) {
    static const int32_t plain[] = {5, 6, 3, 4};
    static const int32_t bank[] = {5, 9, 10, 7, 8, 4};
    if (banked) return index >= 1 && index <= 6 ? bank[index - 1] : 5;
    return index >= 1 && index <= 4 ? plain[index - 1] : 5;
}

void dnlSetTargetMemoryPresent(int present) {
    g_targetMemory = present ? 1 : 0;
}

int dnlTargetMemoryPresent() {
    return g_targetMemory;
}

void dlFreeGlobals(dlTextPair* pair) {
    if (!pair) return;
    if (pair->first) hmemRelease(&pair->first);
    if (pair->second) hmemRelease(&pair->second);
    // Cleared so that a second call on the same pair releases nothing twice.
    pair->first = HGLOBAL();
    pair->second = HGLOBAL();
}
