// ocd_kclient: a program that debugs through the kernel and the on-chip-debug
// driver, one command a line on standard input, one answer a line (numbers
// in hex):
//   open [NAME]         -> rc of DbgOpenConnection(NAME, "ocddrv.DLL" by
//                          default)
//   init PATH [TYPE]    -> rc of DbgInit with the device file PATH, the
//                          driver type TYPE (default 0) and the program's
//                          frame window
//   rsu HEX20 [MODE]    -> rc result of CfgRsuReadEnable with ten ID bytes
//                          (MODE 0 by default: the check)
//   reset KIND          -> rc of ExcSysReset
//   go MODE [FIRST [SECOND]] -> rc of ExcSysGo
//   stop                -> rc of ExcSysStop
//   cpu                 -> rc of ExcGetCpuStatus
//   step COUNT [UNIT]   -> rc of ExcSingleStep (UNIT 2 instructions by
//                          default, 1 source lines)
//   next COUNT [UNIT]   -> rc of ExcNextStep
//   memset ADDR HEX     -> rc of MemSetValueBin (bytes)
//   memget FIRST LAST   -> rc HEX of MemGetValue
//   rrmset [ADDR SIZE]  -> rc of CfgRRM with one area (none: the areas removed)
//   rrmget ADDR N       -> rc HEX of MemGetRRM
//   regget ID           -> rc VALUE of RegGetData
//   download PATH TYPE FLAGS -> rc of FioDownLoadFile (offset 0)
//   pump                -> the frame window's notifications since the last
//                          pump: C for EX_WM_CPUSTAT, B for EX_WM_BRKSTAT
//   waitstop            -> ok once the kernel has been told of a stop (the
//                          last break notification without run bits), else
//                          timeout after 10 s
//   ver                 -> rc|EXECUTOR|HARDWARE: DbgGetVer's driver and
//                          adapter lines
//   exit                -> DbgExit
//   quit                -> ends the program
#include <exdrv.h>
#include <mvxcore.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_seen;
// The last EX_WM_BRKSTAT dispatched reported a stop (no run bits).
bool g_stopSeen = false;
constexpr UINT_PTR kGiveUp = 0x7E57;

LRESULT CALLBACK frameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == EX_WM_CPUSTAT) {
        g_seen += 'C';
        return 0;
    }
    if (msg == EX_WM_BRKSTAT) {
        g_seen += 'B';
        g_stopSeen = (w & 0x1B) == 0;
        DbgSyncCpuStat(uintptr_t(w), uintptr_t(l), nullptr);
        return 0;
    }
    if (msg == WM_TIMER && w == kGiveUp) return 0;
    return DefWindowProcA(h, msg, w, l);
}

void pumpMessages() {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Dispatches until the kernel has been told of a stop, at most 10 s.
bool waitStop(HWND frame) {
    pumpMessages();
    if (g_stopSeen) return true;
    SetTimer(frame, kGiveUp, 10000, nullptr);
    MSG m;
    bool done = false;
    while (!done && GetMessageA(&m, HWND(), 0, 0) > 0) {
        const bool giveUp = m.message == WM_TIMER && m.wParam == kGiveUp;
        DispatchMessageA(&m);
        done = g_stopSeen || giveUp;
    }
    KillTimer(frame, kGiveUp);
    return g_stopSeen;
}

uint32_t hex(const std::string& s) {
    return uint32_t(std::strtoul(s.c_str(), nullptr, 16));
}

std::vector<uint8_t> bytes(const std::string& s) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(uint8_t(hex(s.substr(i, 2))));
    return out;
}

std::string code(ErrCode rc) {
    char b[16];
    std::snprintf(b, sizeof b, "%04x", unsigned(rc));
    return b;
}

} // namespace

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = frameProc;
    wc.lpszClassName = "ocdkclient";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "ocdkclient", "", 0, 0, 0, 0, 0, HWND(), nullptr, nullptr,
                                 nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, a, b, c;
        in >> cmd >> a >> b >> c;
        std::string out = "err";
        if (cmd == "open") {
            DbgConnArg arg{};
            arg.drvname = a.empty() ? "ocddrv.DLL" : a.c_str();
            out = code(DbgOpenConnection(&arg));
        } else if (cmd == "init") {
            DbgInitArg arg{};
            arg.devfile = a.c_str();
            arg.drvtype = uint16_t(b.empty() ? 0 : hex(b));
            arg.hWnd = frame;
            arg.vdd_mode = 1;
            out = code(DbgInit(&arg));
        } else if (cmd == "rsu") {
            const std::vector<uint8_t> id = bytes(a);
            uint16_t result = 0xFFFF;
            out = code(CfgRsuReadEnable(uint16_t(b.empty() ? 0 : hex(b)), id.data(), &result));
            char r[16];
            std::snprintf(r, sizeof r, " %x", unsigned(result));
            out += r;
        } else if (cmd == "reset") {
            out = code(ExcSysReset(uint8_t(hex(a))));
        } else if (cmd == "go") {
            out = code(ExcSysGo(ExcGoReq{hex(a), hex(b), hex(c)}));
        } else if (cmd == "stop") {
            out = code(ExcSysStop());
        } else if (cmd == "cpu") {
            out = code(ExcGetCpuStatus());
        } else if (cmd == "step" || cmd == "next") {
            const uint8_t unit = uint8_t(b.empty() ? 2 : hex(b));
            const uint16_t count = uint16_t(hex(a));
            out = code(cmd == "step" ? ExcSingleStep(unit, count) : ExcNextStep(unit, count));
        } else if (cmd == "memset") {
            std::vector<uint8_t> data = bytes(b);
            out = code(MemSetValueBin(hex(a), 1, uint16_t(data.size()), data.data()));
        } else if (cmd == "rrmset") {
            uint32_t area[2] = {hex(a), hex(b)};
            uint16_t count = a.empty() ? 0 : 1;
            out = code(CfgRRM(0, area, &count));
        } else if (cmd == "rrmget") {
            std::vector<uint8_t> data(hex(b)), state(hex(b));
            out = code(MemGetRRM(0, hex(a), hex(b), uintptr_t(data.data()), uintptr_t(state.data()))) +
                  " ";
            for (uint8_t v : data) {
                char h[4];
                std::snprintf(h, sizeof h, "%02x", v);
                out += h;
            }
        } else if (cmd == "memget") {
            const uint32_t first = hex(a), last = hex(b);
            std::vector<uint8_t> data(last - first + 1);
            out = code(MemGetValue(first, last, 0, data.data())) + " ";
            for (uint8_t v : data) {
                char h[4];
                std::snprintf(h, sizeof h, "%02x", v);
                out += h;
            }
        } else if (cmd == "regget") {
            const uint16_t id = uint16_t(hex(a));
            uint32_t v = 0;
            out = code(RegGetData(0, 1, &id, &v));
            char h[16];
            std::snprintf(h, sizeof h, " %x", unsigned(v));
            out += h;
        } else if (cmd == "download") {
            out = code(ErrCode(FioDownLoadFile(a.c_str(), uint8_t(hex(b)), uint8_t(hex(c)), 0)));
        } else if (cmd == "pump") {
            pumpMessages();
            out = g_seen.empty() ? "-" : g_seen;
            g_seen.clear();
        } else if (cmd == "waitstop") {
            out = waitStop(frame) ? "ok" : "timeout";
        } else if (cmd == "ver") {
            DbgVerInfo v{};
            v.devPath = "";
            out = code(DbgGetVer(&v)) + "|" + v.executor + "|" + v.hardware;
        } else if (cmd == "exit") {
            DbgExit();
            out = "ok";
        } else if (cmd == "quit") {
            break;
        }
        std::cout << out << std::endl;
    }
    DestroyWindow(frame);
    return 0;
}
