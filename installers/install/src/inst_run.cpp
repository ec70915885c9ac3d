#include "inst_run.h"

#include "inst_handshake.h"

#include "res/install_ids.h"

#include <unistd.h>

#include <cstdio>

namespace {

bool inExec(const std::string& hs) {
    char buf[100] = "";
    GetPrivateProfileStringA("STATUS", "INEXEC", "", buf, sizeof buf, hs.c_str());
    return buf[0] != 0;
}

HANDLE start(const std::string& cmd, const std::string& dir) {
    std::string line = cmd;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool ended(HANDLE h) {
    return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

// The user's answer when the wait has lasted LIMIT_MS: true to wait on.
bool waitOn(DWORD limitMs, InstallUi& ui) {
    char text[512];
    std::snprintf(text, sizeof text, instString(IDS_WAIT_ON).c_str(),
                  unsigned((limitMs + 59999) / 60000));
    return ui.Show(text, MB_YESNO | MB_ICONQUESTION, true) == IDYES;
}

// The shutdown privilege, then the restart. Programs are asked to close,
// not forced (no EWX_FORCE), so that nothing unsaved is lost.
bool restart(InstallUi& ui) {
    HANDLE token{};
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        ui.Show("Windows reboot Error.(1)", MB_OK | MB_ICONSTOP, true);
        return false;
    }
    TOKEN_PRIVILEGES tp{};
    LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid);
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr)) {
        ui.Show("Windows reboot Error.(2)", MB_OK | MB_ICONSTOP, true);
        return false;
    }
    if (!ExitWindowsEx(EWX_REBOOT, 0)) {
        ui.Show("Windows reboot Error.(3)", MB_OK | MB_ICONSTOP, true);
        return false;
    }
    return true;
}

} // namespace

std::string instString(UINT id) {
    char buf[1024];
    const int n = LoadStringA(nullptr, UINT(instLangOffset) + id, buf, sizeof buf);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

SetupWait RunSetupProgram(const std::string& cmd, const std::string& dir, const std::string& hs,
                          DWORD limitMs, InstallUi& ui) {
    HANDLE h = start(cmd, dir);
    if (!h) return SetupWait::NotStarted;
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    while (!inExec(hs)) {
        // INEXEC may be written just before the program ends: look once more.
        if (ended(h)) {
            if (!inExec(hs)) return SetupWait::Ended;
            break;
        }
        ui.Idle();
        Sleep(50);
    }
    // The work may go on in a process of its own: the process, then INEXEC.
    DWORD since = GetTickCount();
    auto late = [&] { return GetTickCount() - since >= limitMs; };
    for (;;) {
        const DWORD left = late() ? 0 : limitMs - (GetTickCount() - since);
        if (WaitForSingleObject(h, left) == WAIT_OBJECT_0) break;
        if (!waitOn(limitMs, ui)) return SetupWait::GaveUp;
        since = GetTickCount();
    }
    while (inExec(hs)) {
        ui.Idle();
        Sleep(50);
        if (late()) {
            if (!waitOn(limitMs, ui)) return SetupWait::GaveUp;
            since = GetTickCount();
        }
    }
    Sleep(1000);
    return SetupWait::Ended;
}

bool RunLaunchProgram(const std::string& cmd, const std::string& dir) {
    HANDLE h = start(cmd, dir);
    if (!h) return false;
    bool done = false;
    for (int i = 0; i < 60 && !done; ++i) {
        Sleep(1000);
        done = ended(h);
    }
    CloseHandle(h);
    return done;
}

std::string LaunchCommandLine(const std::string& dest, const std::string& launch) {
    std::string program = launch, rest;
    if (!launch.empty() && launch[0] == '"') {
        const size_t close = launch.find('"', 1);
        program = launch.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? "" : launch.substr(close + 1);
    } else if (const size_t blank = launch.find(' '); blank != std::string::npos) {
        program = launch.substr(0, blank);
        rest = launch.substr(blank);
    }
    for (char& c : program)
        if (c == '\\') c = '/';
    std::string line = "\"";
    line += dest;
    line += '/';
    line += program;
    line += '"';
    line += rest;
    return line;
}

RunOutcome RunInstallationSteps(InstallList& l, const std::vector<bool>& ticks,
                                const RunRequest& r, bool& noTools, InstallUi& ui) {
    RunOutcome out;
    const std::string hs = HandshakePath();
    if (r.tools) {
        for (size_t i = 0; i < l.products.size(); ++i)
            l.products[i].defaultFlag.assign(1, i < ticks.size() && ticks[i] ? '1' : '0');
        unlink(hs.c_str());
        bool earlierInstalled = false;
        for (size_t first = 0; first < l.products.size() && !out.failed;) {
            size_t end = first + 1;
            while (end < l.products.size() && l.products[end].package == l.products[first].package)
                ++end;
            const ProductRecord& head = l.products[first];
            const size_t next = end;
            if (WriteHandshakeMode(l, first, end, r.dest, hs)) {
                const SetupWait w = RunSetupProgram(SetupCommandLine(head.path, earlierInstalled),
                                                    l.programDir, hs, r.inexecLimitMs, ui);
                if (w == SetupWait::NotStarted) {
                    ui.Show("SETUP.EXE Execution Error", MB_OK | MB_ICONSTOP, true);
                    out.failed = true;
                    break;
                }
                const SetupAnswer a = ReadSetupAnswer(hs);
                if (a.installed) earlierInstalled = true;
                if (!a.done || w == SetupWait::GaveUp) {
                    ui.Show(instString(IDS_INTERRUPTED), MB_OK, true);
                    out.failed = true;
                    break;
                }
                if (a.reboot) out.reboot = true;
                if (!head.launch.empty() && a.installed &&
                    !RunLaunchProgram(LaunchCommandLine(r.dest, head.launch), l.programDir))
                    ui.Show("Launch Error", MB_OK, false);
                unlink(hs.c_str());
            }
            first = next;
        }
    }
    if (!out.failed) GetToolRootDir(l.toolRoot, noTools);
    if (r.device && !out.failed) {
        if (noTools) {
            ui.Show(instString(IDS_SKIPPED), MB_OK, true);
        } else if (r.package >= 0 && size_t(r.package) < l.packages.size()) {
            const std::string program = l.programDir + l.devsetup;
            std::string cmd = "\"" + program + "\"";
            if (!r.args.empty()) cmd += " " + r.args;
            cmd += " /X\"" + l.packages[size_t(r.package)].description + "\"";
            HANDLE h = start(cmd, l.programDir);
            if (!h) {
                ui.Show(program + " Execution Error", MB_OK | MB_ICONSTOP, true);
                out.failed = true;
            } else {
                while (WaitForSingleObject(h, 50) == WAIT_TIMEOUT)
                    ui.Idle();
                DWORD code = 1;
                GetExitCodeProcess(h, &code);
                CloseHandle(h);
                if (code != 0) {
                    ui.Show(instString(IDS_INTERRUPTED), MB_OK, true);
                    out.failed = true;
                }
            }
        }
    }
    if (out.reboot) {
        if (ui.Show(instString(IDS_ASK_RESTART), MB_YESNO, true) == IDYES)
            out.restarted = restart(ui);
    } else if (!out.failed) {
        ui.Show(instString(IDS_FINISHED), MB_OK | MB_ICONINFORMATION, true);
    }
    char tmp[300] = "";
    if (GetTempPathA(sizeof tmp, tmp)) unlink((std::string(tmp) + "/OrqSetup.tmp").c_str());
    return out;
}
