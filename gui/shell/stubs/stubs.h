// Stand-ins for calls into work that has not landed yet: the GUI modules
// of the later windows, dialogs, add-ons, Tcl and project files. Each records its call and answers
// success (or the least its caller needs); each is replaced by its own work.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <string>
#include <vector>

struct StubCall {
    std::string name;
    uint64_t a = 0, b = 0, c = 0;
};
void stubRecord(const char* name, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0);
std::vector<StubCall>& stubCalls();
// The names recorded, in order; and the calls of one name.
std::vector<std::string> stubNames();
std::vector<StubCall> stubCallsOf(const char* name);

// ---- Register model (register window) ----
// Reads the PC through RegGetData; 0 when it cannot be read.
uint32_t rgReadRegisterSet();
void rgBuildRegisterModel();

// ---- Tcl ----
// Whether a Tcl console window is open, and evaluating a script in its
// interpreter (the Tcl result code).
int dclConsoleIsOpen();
int dclConsoleEval(const char* script);
void stubSetConsoleOpen(int open);

// ---- Add-ons ----
int addonLoadAll();
void addonNotify(UINT msg, WPARAM wp, LPARAM lp);
void addonUnloadAll();

// ---- Tool bar, event and timer windows ----
void timNotify(UINT msg, WPARAM wp, LPARAM lp);
void covViewNotify(UINT msg, WPARAM wp, LPARAM lp);

// ---- Trace window ----
// The digits of trace frame numbers (5 when the trace size cannot be read).
int trcGetFrameDigits();

// Emulators only: the cleared flash self-programming record written.
void fspWriteCleared();

