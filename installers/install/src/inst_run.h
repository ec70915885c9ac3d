// The installation run: each package's set-up program through the
// hand-shake file, the device-file installer, and the restart.
#pragma once
#include "inst_list.h"

#include <string>
#include <vector>

// What the run shows and asks; the main dialog shows message boxes.
struct InstallUi {
    virtual ~InstallUi() = default;
    // A box with TEXT and TYPE, the dialog restored first when RESTORE; the
    // button chosen.
    virtual int Show(const std::string& text, UINT type, bool restore) = 0;
    // Called while a wait goes on: the message queue is looked at.
    virtual void Idle() {}
};

// String ID + the language offset.
std::string instString(UINT id);

enum class SetupWait { Ended, NotStarted, GaveUp };
// Starts CMD in DIR and waits: until it ends when it never sets [STATUS]
// INEXEC of HS; once it has, until it ended and INEXEC is gone, then one
// second. After LIMIT_MS clock milliseconds of that the user is asked
// whether to wait on; No gives up.
SetupWait RunSetupProgram(const std::string& cmd, const std::string& dir, const std::string& hs,
                          DWORD limitMs, InstallUi& ui);
// Starts CMD in DIR: true when it ended within 60 seconds.
bool RunLaunchProgram(const std::string& cmd, const std::string& dir);
// The follow-up program's line: DEST + "/" + the program of LAUNCH, quoted,
// then LAUNCH's arguments.
std::string LaunchCommandLine(const std::string& dest, const std::string& launch);

struct RunRequest {
    std::string dest;     // the destination folder
    std::string args;     // the installer's own arguments, upper case
    bool tools = false;   // the tool part is ticked
    bool device = false;  // the device part exists and is ticked
    int package = -1;     // the chosen device-file package
    DWORD inexecLimitMs = 10 * 60 * 1000;
};

struct RunOutcome {
    bool failed = false;
    bool reboot = false;    // a package asked for a restart
    bool restarted = false; // the restart was asked for and recorded
};

// Steps from the ticks on: TICKS become the products' default flags, the
// packages run, NO_TOOLS is read again, devsetup runs, and the restart
// question or "Installation finished." follows.
RunOutcome RunInstallationSteps(InstallList& l, const std::vector<bool>& ticks,
                                const RunRequest& r, bool& noTools, InstallUi& ui);
