// The hand-shake file through which the installer talks to a package's
// set-up program: what to install and where ([MODE]), and its answers
// ([RETURN]).
#pragma once
#include "inst_list.h"

#include <string>

// The Windows folder's "VURIRAVE.INI".
std::string HandshakePath();

// Writes [MODE] of FILE for the products FIRST to END - 1 of L (one package;
// their ticks are their default flags) and the destination DEST. False when
// none of them is ticked: the file is deleted then and nothing is to run.
bool WriteHandshakeMode(const InstallList& l, size_t first, size_t end, const std::string& dest,
                        const std::string& file);

struct SetupAnswer {
    bool installed = false; // INSTALL2, else INSTALL, is 1
    bool done = false;      // DONE2 or DONE present
    bool reboot = false;    // REBOOT2 or REBOOT present
};
SetupAnswer ReadSetupAnswer(const std::string& file);

// The set-up program of the package at PATH with its options: "-a2" once an
// earlier package of the run installed something, else "-a1". The
// program's path is quoted, so that blanks in it stay in the one argument.
std::string SetupCommandLine(const std::string& path, bool earlierInstalled);
