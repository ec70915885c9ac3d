// Where the running utility lies: its program path (the folder holds its
// profile and the driver libraries it loads) and its name, the caption of
// its message boxes.
#pragma once
#include <string>

// The running program's path (GetModuleFileNameA), unless a test put its
// program folder in its place.
std::string utilProgramPath();
// The program's file name without its folder ("podutil").
std::string utilProgramName();
// The profile: the program path with ".INI" appended.
std::string utilProfilePath();
// Tests: PATH stands for the running program's path; empty restores it.
void utilSetProgramPath(const std::string& path);
