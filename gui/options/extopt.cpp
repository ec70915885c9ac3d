// The extended options, their settings-file section and the first read of
// a project's settings file.
#include "extopt.h"

#include "app/addon.h"
#include "app/app.h"
#include "app/frame.h"
#include "app/help.h"
#include "config/confsettings.h"
#include "config/conftarget.h"
#include "session/connect.h"
#include "stubs/stubs.h"

#include <mvxcore.h>
#include <windows.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps the extended options in file-level variables and moves them between an extOptRecord, the
// kernel and the settings file. Saving gathers a record through optGetExtOption and writes it as
// text; loading builds a record from the text and hands it to optApplyExtOption, whose setters
// enforce the range and board rules. The verify switch has no variable here and is read from the
// kernel on demand. The board must be known before a record is applied, because two of the setters
// test it. optPreloadExtOption stands apart and takes only the debug mode and the clock texts.
int g_debugMode = 0;

// The options at program start.
int g_redraw = 500, g_breakSound = 1, g_ramMonitor = 0, g_readoutWhole = 0, g_adapterExt = 0;
int g_clickSwBreak = 1, g_traceAutoClear = 1, g_regZeroClear = 0;

const char kSection[] = "Extended Option";

// The RAM-monitor areas kept while the monitor is off.
const uint16_t kRrmMax = 8;
// Two values for each area, so eight areas fill 16 entries; g_savedCount counts areas, not
// entries, and 0 means nothing is kept.
uint32_t g_saved[2 * kRrmMax] = {};
uint16_t g_savedCount = 0;

bool isOnOff(int v) {
    return v == 0 || v == 1;
}

std::string readText(const char* section, const char* key, const char* def, const char* path,
                     int size = 128) {
    std::string buf(size_t(size), '\0');
    // The call cuts longer values to size - 1 characters and terminates them; the resize below
    // then drops the unused zero bytes, so that comparisons with == work.
    GetPrivateProfileStringA(section, key, def, &buf[0], DWORD(size), path);
    buf.resize(strlen(buf.c_str()));
    return buf;
}
// Not "OFF" in any case: 1.
int notOff(const char* key, const char* def, const char* path) {
    // "off" and "Off" give 0, while "yes" or an empty value gives 1. A missing key takes DEF, so
    // DEF decides the default state.
    return strcasecmp(readText(kSection, key, def, path).c_str(), "OFF") != 0 ? 1 : 0;
}
void writeOnOff(const char* key, int on, const char* path) {
    WritePrivateProfileStringA(kSection, key, on ? "ON" : "OFF", path);
}

// TEXT when BOARD's main clock list holds it, else the list's first text.
std::string listedMainClock(const char* text) {
    // The list is a run of consecutive string ids that ends at the first missing or empty string.
    // If even the first id has no text, the result is empty.
    const int first = confMainListId(confCurrentBoard());
    std::string firstText;
    for (int id = first;; ++id) {
        char buf[32] = "";
        if (LoadStringA(nullptr, UINT(id), buf, sizeof buf) <= 0 || !buf[0]) break;
        if (id == first) firstText = buf;
        if (std::strcmp(buf, text) == 0) return text;
    }
    return firstText;
}

// The dump goes beside the settings file; a name with a folder in it is
// not followed out of there.
std::string dumpPath(const char* settings, const char* name) {
    // An empty result tells the caller to write no dump.
    if (!name[0] || std::strchr(name, '/') || std::strchr(name, '\\') ||
        std::strcmp(name, "..") == 0)
        return {};
    const char* slash = std::strrchr(settings, '/');
    // Keeps the slash: "proj/a.ini" with "devtest.log" gives "proj/devtest.log". Without a slash
    // the bare name is used.
    const std::string dir =
        slash ? std::string(settings, size_t(slash - settings) + 1) : std::string();
    return dir + name;
}

} // namespace

int optGetDebugMode() {
    return g_debugMode;
}

int optGetRedrawInterval() {
    return g_redraw;
}
void optSetRedrawInterval(int ms) {
    // Only whole hundreds from 0 to 65500 are taken; 250 or 70000 becomes 500, while 0 stays 0.
    g_redraw = ms < 0 || ms > 65500 || ms % 100 ? 500 : ms;
}
int optGetBreakSound() {
    return g_breakSound;
}
void optSetBreakSound(int on) {
    g_breakSound = isOnOff(on) ? on : 1;
}
int optGetRamMonitor() {
    return g_ramMonitor;
}
void optSetRamMonitor(int on) {
    g_ramMonitor = isOnOff(on) ? on : 0;
    // The kernel call takes a pointer, so it gets a copy of the checked value instead of the
    // option itself.
    int32_t v = g_ramMonitor;
    SymRamMonitorSW(0, &v);
}
int optGetReadoutWhole() {
    return g_readoutWhole;
}
void optSetReadoutWhole(int on) {
    // Whole read-out and the adapter extension exclude each other: this one needs a board that is
    // not OCD, the other an OCD board. The board is tested only at the time of the call, so a
    // later change of board does not alter the stored value.
    g_readoutWhole = isOnOff(on) && !appIsOcdBoard() ? on : 0;
}
int optGetAdapterExtFunc() {
    return g_adapterExt;
}
void optSetAdapterExtFunc(int on) {
    g_adapterExt = isOnOff(on) && appIsOcdBoard() ? on : 0;
}
int optGetOnClickSwBreak() {
    return g_clickSwBreak;
}
void optSetOnClickSwBreak(int on) {
    g_clickSwBreak = on;
}
int optGetTraceAutoClear() {
    return g_traceAutoClear;
}
void optSetTraceAutoClear(int on) {
    g_traceAutoClear = on;
}
int optGetRegZeroClear() {
    return g_regZeroClear;
}
void optSetRegZeroClear(int on) {
    g_regZeroClear = on;
}

int optGetVerify(int flag, int* value) {
    // Any *value other than 1 switches verify off. VALUE is dereferenced in both directions and
    // must not be null.
    if (flag == 1) return int(CrnSetVerify(int16_t(*value == 1 ? 1 : 0)));
    uint16_t v = 0;
    const int rc = int(CrnGetVerify(&v));
    *value = rc == 0 && v ? 1 : 0;
    return rc;
}
int optSwBreakAvailable() {
    return 1;
}
int optSwBreakEnabled() {
    int16_t state = 1;
    uint32_t vec = 0, addr = 0;
    // The kernel's state is inverted: 0 means software breaks are on. Starting from 1 and testing
    // the return code makes a failed query count as off.
    return BrkSwBrkSW(1, &state, &vec, &addr) == 0 && state == 0 ? 1 : 0;
}

int optGetExtOption(extOptRecord* rec) {
    *rec = extOptRecord{};
    int verify = 0;
    const int rc = optGetVerify(0, &verify);
    rec->redraw = g_redraw;
    rec->breakSound = g_breakSound;
    rec->flags = uint16_t(verify ? 1 : 0);
    rec->ramMonitor = g_ramMonitor;
    rec->readoutWhole = g_readoutWhole;
    rec->adapterExt = g_adapterExt;
    rec->clickSwBreak = g_clickSwBreak;
    rec->traceAutoClear = g_traceAutoClear;
    rec->regZeroClear = g_regZeroClear;
    return rc;
}

int optApplyExtOption(const extOptRecord& rec) {
    // State 0 switches software breaks on, whatever the record says; clickSwBreak only sets the
    // option below.
    int16_t state = 0;
    uint32_t vec = 0, addr = 0;
    const int swRc = int(BrkSwBrkSW(0, &state, &vec, &addr));
    optSetOnClickSwBreak(rec.clickSwBreak);
    int verify = rec.flags & 1;
    const int verifyRc = optGetVerify(1, &verify);
    optSetReadoutWhole(rec.readoutWhole);
    optSetAdapterExtFunc(rec.adapterExt);
    optSetRamMonitor(rec.ramMonitor);
    optSetRedrawInterval(rec.redraw);
    optSetBreakSound(rec.breakSound);
    optSetTraceAutoClear(rec.traceAutoClear);
    optSetRegZeroClear(rec.regZeroClear);
    // A kernel error does not stop the sequence: the remaining options are still set, and the
    // software-break error takes precedence over the verify error.
    return swRc ? swRc : verifyRc;
}

int optSetDefaultExtOption() {
    // Fields not set below stay 0, so the RAM monitor, whole read-out, adapter extension and
    // register clearing default to off.
    extOptRecord rec{};
    rec.redraw = 500;
    rec.breakSound = 1;
    rec.flags = 1;
    rec.clickSwBreak = 1;
    rec.traceAutoClear = 1;
    return optApplyExtOption(rec);
}

int optSaveExtOption(const char* path) {
    extOptRecord rec{};
    optGetExtOption(&rec);
    // Any non-zero mode is written as 1, so a save never writes the 2 that makes
    // optPreloadExtOption dump.
    if (g_debugMode) WritePrivateProfileStringA(kSection, "Debug", "1", path);
    WritePrivateProfileStringA("Configuration", "SysClock", confSysClockText(), path);
    WritePrivateProfileStringA("Configuration", "SubClock", confSubClockText(), path);
    writeOnOff("OnClick Software Break", rec.clickSwBreak, path);
    WritePrivateProfileStringA(kSection, "Redraw", std::to_string(uint32_t(rec.redraw)).c_str(),
                               path);
    writeOnOff("Function", rec.ramMonitor, path);
    WritePrivateProfileStringA(kSection, "Break When Readout",
                               rec.readoutWhole ? "Whole" : "Select", path);
    writeOnOff("Use TAPSTICK Extended Function", rec.adapterExt, path);
    writeOnOff("Verify", rec.flags & 1, path);
    writeOnOff("Break Sound", rec.breakSound, path);
    writeOnOff("TraceAutoClear", rec.traceAutoClear, path);
    writeOnOff("RegZeroClear", rec.regZeroClear, path);
    addonBroadcast(WM_FR_EXTOPTSAVED, 0, LPARAM(path));
    return 0;
}

int optLoadExtOption(const char* path) {
    extOptRecord rec{};
    rec.clickSwBreak = notOff("OnClick Software Break", "OFF", path);
    // Not checked here: optSetRedrawInterval does that during the apply, so a file value of 250
    // ends up as 500.
    rec.redraw = int32_t(GetPrivateProfileIntA(kSection, "Redraw", 500, path));
    // Unlike notOff, this needs the exact text "ON"; "on" or any other value leaves the monitor
    // off.
    rec.ramMonitor = readText(kSection, "Function", "OFF", path) == "ON";
    rec.readoutWhole = readText(kSection, "Break When Readout", "Select", path) == "Whole";
    // Settings that use the adapter extension but are loaded on another board lose the RAM monitor
    // too, even with "Function" set to ON.
    if (readText(kSection, "Use TAPSTICK Extended Function", "OFF", path) == "ON") {
        if (appIsOcdBoard())
            rec.adapterExt = 1;
        else
            rec.ramMonitor = 0;
    }
    rec.flags = uint16_t(notOff("Verify", "ON", path));
    rec.breakSound = notOff("Break Sound", "ON", path);
    rec.traceAutoClear = notOff("TraceAutoClear", "ON", path);
    rec.regZeroClear = notOff("RegZeroClear", "OFF", path);
    // Sent before the apply, so at this point the optGet functions still return the values from
    // before the load.
    addonBroadcast(WM_FR_EXTOPTLOADED, 0, LPARAM(path));
    optApplyExtOption(rec);
    return 0;
}

int optSwitchRrmAreas(int on) {
    if (on) {
        // Nothing kept counts as success, and the kernel's areas are left alone.
        if (!g_savedCount) return 0;
        uint16_t n = g_savedCount;
        const int rc = int(CfgRRM(0, g_saved, &n));
        // Handed back: areas the user removes later are not brought back.
        if (rc == 0) g_savedCount = 0;
        return rc;
    }
    uint32_t areas[2 * kRrmMax] = {};
    uint16_t n = 0;
    if (int rc = int(CfgRRM(1, areas, &n))) return rc;
    if (n > kRrmMax) n = kRrmMax;
    // With no areas in the kernel the earlier saved set survives, so switching off twice in a row
    // does not wipe it.
    if (n) {
        memcpy(g_saved, areas, sizeof areas);
        g_savedCount = n;
    }
    // A count of 0 clears the kernel's list. The areas are already saved by now, so they are kept
    // even if this call fails.
    uint16_t none = 0;
    return int(CfgRRM(0, areas, &none));
}

int optSavedRrmAreas(uint32_t* pairs) {
    // PAIRS needs room for two values per saved area, 16 at most; pass null to get the count
    // alone.
    if (pairs) memcpy(pairs, g_saved, sizeof(uint32_t) * 2 * g_savedCount);
    return g_savedCount;
}

int optGetTraceRange(uint32_t* frames, uint16_t* second) {
    ExEnvInfo env{};
    const int rc = int(CmnGetEnv(&env));
    if (frames) *frames = env.trcmem_size;
    if (second) *second = env.btrcmem_size;
    return rc;
}

int optPreloadExtOption(const char* path) {
    g_debugMode = int(GetPrivateProfileIntA("Extended Option", "Debug", 0, path));
    // Mode 2 ends here with 0xFFFF whether or not a dump name was usable, and neither clock text
    // is read.
    if (g_debugMode == 2) {
        char name[128] = "";
        GetPrivateProfileStringA("Extended Option", "DevOutputFile", "devtest.log", name,
                                 sizeof name, path);
        const std::string out = dumpPath(path, name);
        // An existing file or link of that name is left as it is.
        if (!out.empty()) dbgWriteMapReportNew(appMainWnd(), out.c_str());
        return 0xFFFF;
    }
    // The board is known once the connection made the target-selection
    // block: only then can the text be checked against its list.
    if (confGetTargetInfo()) {
        char clock[10] = "";
        GetPrivateProfileStringA("Configuration", "SysClock", "5.00", clock, sizeof clock, path);
        // Must come before the list lookup, which would otherwise search for the old text. Both
        // texts have four characters, so the copy fits.
        if (std::strcmp(clock, "8.33") == 0) std::strcpy(clock, "8.38");
        confSetSysClockText(listedMainClock(clock).c_str());
    }
    char sub[10] = "";
    // The sub clock is set without a list check, and also when there is no target information yet.
    GetPrivateProfileStringA("Configuration", "SubClock", "----", sub, sizeof sub, path);
    confSetSubClockText(sub);
    return 0;
}
