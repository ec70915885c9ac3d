// Recording stand-ins (see stubs.h); each names the work that replaces it.
#include "stubs.h"

#include <mvxcore.h>

namespace {
std::vector<StubCall> g_calls;
int g_consoleOpen = 0;
} // namespace

void stubRecord(const char* name, uint64_t a, uint64_t b, uint64_t c) {
    g_calls.push_back({name, a, b, c});
}
std::vector<StubCall>& stubCalls() {
    return g_calls;
}
std::vector<std::string> stubNames() {
    std::vector<std::string> out;
    for (const StubCall& c : g_calls)
        out.push_back(c.name);
    return out;
}
std::vector<StubCall> stubCallsOf(const char* name) {
    std::vector<StubCall> out;
    for (const StubCall& c : g_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// Stand-in until the register window lands: the PC only.
uint32_t rgReadRegisterSet() {
    stubRecord("rgReadRegisterSet");
    uint16_t id = 0;
    uint32_t pc = 0;
    if (RegGetRegID(-1, "PC", &id) != 0 || RegGetData(2, 1, &id, &pc) != 0) return 0;
    return pc;
}
// Stand-in until the register window lands.
void rgBuildRegisterModel() {
    stubRecord("rgBuildRegisterModel");
}

// Stand-ins until the Tcl interpreter and console land.
int dclConsoleIsOpen() {
    return g_consoleOpen;
}
int dclConsoleEval(const char* script) {
    stubRecord("dclConsoleEval");
    g_calls.back().name += std::string(":") + script;
    return 0;
}
void stubSetConsoleOpen(int open) {
    g_consoleOpen = open;
}

// Stand-ins until the add-on interface lands.
int addonLoadAll() {
    stubRecord("addonLoadAll");
    return 0;
}
void addonNotify(UINT msg, WPARAM wp, LPARAM lp) {
    stubRecord("addonNotify", msg, wp, uint64_t(lp));
}
void addonUnloadAll() {
    stubRecord("addonUnloadAll");
}

// Stand-ins until the status bar lands.
// Stand-ins until the timer windows land.
void timNotify(UINT msg, WPARAM wp, LPARAM) {
    stubRecord("timNotify", msg, wp);
}
// Stand-in until the coverage window lands.
void covViewNotify(UINT msg, WPARAM wp, LPARAM) {
    stubRecord("covViewNotify", msg, wp);
}

// Stand-in until the trace window lands: the digits when the size cannot be read.
int trcGetFrameDigits() {
    stubRecord("trcGetFrameDigits");
    return 5;
}

// Stand-in until the flash self-programming option dialog lands.
void fspWriteCleared() {
    stubRecord("fspWriteCleared");
}

