// The project settings file's header and option section.
#pragma once
#include <string>

// "Option." followed by the program name.
std::string prjGetOptionSection();
// 1 when the settings file at PATH may be loaded by this program, else 0;
// with REPORT, a wrong version or format is reported.
int prjCheckHeader(const char* path, int report);
// The same for a program named PROGRAM.
int prjCheckHeaderFor(const char* path, int report, const char* program);
// Where the header check's messages go (code, "^0" insert); none at first.
void prjSetHeaderReporter(int (*report)(int code, const char* insert));
// The running program's file name without folder and extension.
std::string prjProgramName();
