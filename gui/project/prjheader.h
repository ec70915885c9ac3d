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
// The settings file of PROJECT into OUT (MAX_PATH bytes): the "File" key of
// the option section of the current project (else PROJECT), made absolute
// against that file's folder; PROJECT with the extension ".pri" when the
// key is empty or FORCE_DEFAULT is set. -1 (OUT empty) when it does not fit.
int prjGetSettingsPath(const char* project, char* out, int forceDefault);
// The same with the project file CONSULTED for the "File" key (PROJECT
// gives the default); prjGetSettingsPathOf consults PROJECT itself.
int prjSettingsPathFrom(const char* consulted, const char* project, char* out, int forceDefault);
int prjGetSettingsPathOf(const char* project, char* out, int forceDefault);
// Where the current project name comes from (copies it into a MAX_PATH
// buffer, returns 1 when one is set); none at first.
void prjSetProjectNameSource(int (*get)(char* out));
// The running program's file name without folder and extension.
std::string prjProgramName();
