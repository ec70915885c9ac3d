// Stand-ins for calls into work that has not landed yet: the GUI modules
// of the later windows, dialogs, Tcl and project files. Each records its call and answers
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


// ---- Windows and dialogs of the Browse and text commands ----
void dasOpenAt(uint32_t address);

// ---- Environment files ----
// Loads PATH as the environment file of filter TYPE; 0, -1 when it cannot
// be opened, or a code.
int envLoadSettingsFile(const char* path, int type);


