// hwsim_helper: holds named objects and device handles on command, one
// command a line on standard input, one answer a line (see hwsimtest.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Held {
    HANDLE h = nullptr;
    char* view = nullptr;
};
std::map<std::string, Held> g_held;

std::string rest(std::istringstream& in) {
    std::string s;
    std::getline(in, s);
    if (!s.empty() && s[0] == ' ') s.erase(0, 1);
    return s;
}

std::string made(const std::string& name, HANDLE h) {
    if (!h) return "err " + std::to_string(GetLastError());
    DWORD err = GetLastError();
    g_held[name].h = h;
    return "ok " + std::to_string(err);
}

HANDLE held(const std::string& name) {
    auto it = g_held.find(name);
    return it == g_held.end() ? nullptr : it->second.h;
}

std::string mapped(const std::string& name, HANDLE h) {
    std::string r = made(name, h);
    if (h) g_held[name].view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    return r;
}

std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "mutex") {
        std::string n = rest(in);
        return made(n, CreateMutexA(nullptr, FALSE, n.c_str()));
    }
    if (cmd == "openmutex") {
        std::string n = rest(in);
        return made(n, OpenMutexA(SYNCHRONIZE, FALSE, n.c_str()));
    }
    if (cmd == "own" || cmd == "wait") {
        DWORD ms;
        in >> ms;
        return "ok " + std::to_string(WaitForSingleObject(held(rest(in)), ms));
    }
    if (cmd == "release") return ReleaseMutex(held(rest(in))) ? "ok" : "err";
    if (cmd == "sem") {
        LONG init, max;
        in >> init >> max;
        std::string n = rest(in);
        return made(n, CreateSemaphoreA(nullptr, init, max, n.c_str()));
    }
    if (cmd == "opensem") {
        std::string n = rest(in);
        return made(n, OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, n.c_str()));
    }
    if (cmd == "post") {
        LONG count, prev = -1;
        in >> count;
        if (!ReleaseSemaphore(held(rest(in)), count, &prev))
            return "err " + std::to_string(GetLastError());
        return "ok " + std::to_string(prev);
    }
    if (cmd == "event") {
        int manual, init;
        in >> manual >> init;
        std::string n = rest(in);
        return made(n, CreateEventA(nullptr, manual, init, n.c_str()));
    }
    if (cmd == "openevent") {
        std::string n = rest(in);
        return made(n, OpenEventA(EVENT_ALL_ACCESS, FALSE, n.c_str()));
    }
    if (cmd == "set") return SetEvent(held(rest(in))) ? "ok" : "err";
    if (cmd == "reset") return ResetEvent(held(rest(in))) ? "ok" : "err";
    if (cmd == "map") {
        DWORD size;
        in >> size;
        std::string n = rest(in);
        return mapped(n, CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                            n.c_str()));
    }
    if (cmd == "openmap") {
        std::string n = rest(in);
        return mapped(n, OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, n.c_str()));
    }
    if (cmd == "poke" || cmd == "peek") {
        size_t off;
        std::string text;
        in >> off >> text;
        auto it = g_held.find(rest(in));
        if (it == g_held.end() || !it->second.view) return "err";
        if (cmd == "poke") {
            memcpy(it->second.view + off, text.data(), text.size());
            return "ok";
        }
        return "ok " + std::string(it->second.view + off, std::stoul(text));
    }
    if (cmd == "close") {
        auto it = g_held.find(rest(in));
        if (it == g_held.end()) return "err";
        if (it->second.view) UnmapViewOfFile(it->second.view);
        BOOL ok = CloseHandle(it->second.h);
        g_held.erase(it);
        return ok ? "ok" : "err";
    }
    if (cmd == "open") {
        std::string path = rest(in);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
        return made(path, h == INVALID_HANDLE_VALUE ? nullptr : h);
    }
    if (cmd == "poke32") {
        // A 32-bit little-endian value at OFF of a held view.
        size_t off;
        unsigned long value;
        in >> off >> value;
        auto it = g_held.find(rest(in));
        if (it == g_held.end() || !it->second.view) return "err";
        const uint32_t v = uint32_t(value);
        for (int i = 0; i < 4; ++i)
            it->second.view[off + size_t(i)] = char(v >> (8 * i));
        return "ok";
    }
    if (cmd == "window") {
        // A window that keeps what is posted to it, for getmsg.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "HelperWindow";
        RegisterClassA(&wc);
        HWND w = CreateWindowExA(0, "HelperWindow", "helper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
        if (!w) return "err " + std::to_string(GetLastError());
        return "ok " + std::to_string(w.v);
    }
    if (cmd == "getmsg") {
        // The next message posted to a window of this helper within MS.
        DWORD ms;
        in >> ms;
        const DWORD until = GetTickCount() + ms;
        MSG m;
        for (;;) {
            if (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE) && m.hwnd)
                return "ok " + std::to_string(m.message) + " " + std::to_string(m.wParam) + " " +
                       std::to_string(m.lParam);
            if (int(GetTickCount() - until) >= 0) return "err timeout";
            Sleep(1);
        }
    }
    if (cmd == "postwnd") {
        unsigned long hwnd, msg, wp, lp;
        in >> hwnd >> msg >> wp >> lp;
        if (!PostMessageA(HWND(uint32_t(hwnd)), UINT(msg), WPARAM(wp), LPARAM(lp)))
            return "err " + std::to_string(GetLastError());
        return "ok";
    }
    if (cmd == "tick") return "ok " + std::to_string(GetTickCount());
    if (cmd == "timer") {
        // A thread timer of MS, and the message loop until it fires.
        DWORD ms;
        in >> ms;
        UINT_PTR id = SetTimer(HWND(), 0, ms, nullptr);
        MSG m;
        while (GetMessageA(&m, HWND(), 0, 0) > 0)
            if (m.message == WM_TIMER && m.wParam == id) break;
        KillTimer(HWND(), id);
        return "ok";
    }
    if (cmd == "sleep") {
        DWORD ms;
        in >> ms;
        Sleep(ms);
        return "ok";
    }
    return "err unknown";
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string answer = run(line);
        fputs((answer + "\n").c_str(), stdout);
        fflush(stdout);
    }
    return 0;
}
