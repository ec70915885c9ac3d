// hwsim_helper: holds named objects and device handles on command, one
// command a line on standard input, one answer a line (see hwsimtest.h).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A handle and, for file mappings, the address where it is mapped; view stays null for other
// objects.
struct Held {
    HANDLE h = nullptr;
    char* view = nullptr;
};
// Keyed by the name given in the command. Only the command thread uses it, so it has no lock.
std::map<std::string, Held> g_held;

// The pumping window: its thread answers what is sent or posted to it,
// by the answers set for each message number, and keeps a record of each.
struct Seen {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    DWORD sender;
    std::string atom; // the name of the atom in wParam at receipt, "-" for none
};
// Guards g_seen and g_answers, which the pump threads and the command thread share.
std::mutex g_seenMx;
std::condition_variable g_seenCv;
std::deque<Seen> g_seen;
std::map<UINT, LRESULT> g_answers;

LRESULT CALLBACK pumpProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // System messages, among them those sent during window creation, need the default handling;
    // answering 0 to WM_NCCREATE would make the creation fail. They are not recorded.
    if (msg < WM_USER) return DefWindowProcA(hwnd, msg, wp, lp);
    char name[300] = "-";
    // 0xC000 to 0xFFFF is the range of string atoms. The name is looked up now because the sender
    // may delete the atom once its message is answered.
    if (wp >= 0xC000 && wp <= 0xFFFF && !GlobalGetAtomNameA(ATOM(wp), name, sizeof name))
        strcpy(name, "-");
    std::lock_guard<std::mutex> lk(g_seenMx);
    g_seen.push_back(Seen{msg, wp, lp, MvxMessageSender(), name});
    g_seenCv.notify_all();
    auto it = g_answers.find(msg);
    return it == g_answers.end() ? 0 : it->second;
}

// The window is created on the thread that runs the loop, since Windows delivers a window's
// messages to its creating thread. That thread is detached and goes on pumping after the answer is
// given.
std::string pumpWindow() {
    std::mutex mx;
    std::condition_variable cv;
    HWND made{};
    bool done = false;
    std::thread([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = pumpProc;
        wc.lpszClassName = "HelperPumpWindow";
        RegisterClassA(&wc);
        HWND w = CreateWindowExA(0, "HelperPumpWindow", "pump", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lk(mx);
            made = w;
            // Separate from the window handle, so that a failed creation also ends the wait.
            done = true;
        }
        cv.notify_all();
        MSG m;
        while (w && GetMessageA(&m, HWND(), 0, 0) > 0)
            DispatchMessageA(&m);
    }).detach();
    std::unique_lock<std::mutex> lk(mx);
    cv.wait(lk, [&] { return done; });
    return made ? "ok " + std::to_string(made.v) : "err " + std::to_string(GetLastError());
}

// Takes what is left of the line as a name, without the one separating space. Names may therefore
// hold spaces, and must come after the numbers: "wait 500 My Name" leaves "My Name".
std::string rest(std::istringstream& in) {
    std::string s;
    std::getline(in, s);
    if (!s.empty() && s[0] == ' ') s.erase(0, 1);
    return s;
}

std::string made(const std::string& name, HANDLE h) {
    if (!h) return "err " + std::to_string(GetLastError());
    // Read before the map is touched, so that nothing in between can change it. After a create
    // call it tells a new object from one that was there already (ERROR_ALREADY_EXISTS).
    DWORD err = GetLastError();
    g_held[name].h = h;
    return "ok " + std::to_string(err);
}

// An unknown name gives a null handle, and the answer is then whatever the API call makes of it.
HANDLE held(const std::string& name) {
    auto it = g_held.find(name);
    return it == g_held.end() ? nullptr : it->second.h;
}

std::string mapped(const std::string& name, HANDLE h) {
    // The answer is formed first because MapViewOfFile may change the last error. A size of 0 maps
    // the whole object.
    std::string r = made(name, h);
    if (h) g_held[name].view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    return r;
}

// Runs one command on the main thread and returns its answer. Mutex ownership belongs to a thread,
// so "own" and "release" work as a pair only because both run here.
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
        // The answer is the raw wait code: 0 when signalled or acquired, 258 for a timeout, 128
        // for an abandoned mutex.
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
        // The count before the release: posting 2 to a semaphore at 1 answers "ok 1".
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
    // Both take OFF, a word and NAME. The word is the text for poke, so it cannot hold spaces and
    // is stored without a terminator; for peek it is the number of bytes.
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
        // CreateFileA reports failure as INVALID_HANDLE_VALUE, which made would take for a good
        // handle. The path serves as the name for a later "close".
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
    if (cmd == "peek32") {
        size_t off;
        in >> off;
        auto it = g_held.find(rest(in));
        if (it == g_held.end() || !it->second.view) return "err";
        uint32_t v = 0;
        // The cast to uint8_t keeps a byte such as FF from being sign-extended over the higher
        // bytes.
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(it->second.view[off + size_t(i)])) << (8 * i);
        return "ok " + std::to_string(v);
    }
    if (cmd == "window") {
        // A window that keeps what is posted to it, for getmsg.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "HelperWindow";
        // The result is ignored because a second "window" command finds the class registered
        // already.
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
            // Looking before the time check lets "getmsg 0" still return a message that is already
            // queued. Messages without a window are taken off and dropped.
            if (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE) && m.hwnd)
                return "ok " + std::to_string(m.message) + " " + std::to_string(m.wParam) + " " +
                       std::to_string(m.lParam);
            // The signed difference survives the wrap of the tick count: with until at 5 and the
            // tick at 0xFFFFFFFB it is -10, so the wait goes on.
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
    if (cmd == "pumpwindow") return pumpWindow();
    if (cmd == "answer") {
        unsigned long msg;
        long long value;
        in >> msg >> value;
        std::lock_guard<std::mutex> lk(g_seenMx);
        // Stays in force until replaced; it has to be set before the message arrives, since
        // pumpProc looks it up on receipt.
        g_answers[UINT(msg)] = LRESULT(value);
        return "ok";
    }
    if (cmd == "seen") {
        // The first record of MSG within MS (taken off the record).
        DWORD ms;
        unsigned long msg;
        in >> ms >> msg;
        std::unique_lock<std::mutex> lk(g_seenMx);
        std::deque<Seen>::iterator it;
        // The predicate also leaves the iterator at the match. It runs under the lock, which is
        // held until the record is erased, so the iterator stays valid.
        auto found = [&] {
            it = std::find_if(g_seen.begin(), g_seen.end(),
                              [&](const Seen& x) { return x.msg == UINT(msg); });
            return it != g_seen.end();
        };
        if (!g_seenCv.wait_for(lk, std::chrono::milliseconds(ms), found)) return "err timeout";
        const std::string r = "ok " + std::to_string(it->wp) + " " + std::to_string(it->lp) + " " +
                              std::to_string(it->sender) + " " + it->atom;
        g_seen.erase(it);
        return r;
    }
    if (cmd == "sendwnd") {
        unsigned long hwnd, msg, wp;
        long long lp;
        in >> hwnd >> msg >> wp >> lp;
        // Cleared so that a send that failed can be told from a window that answered 0.
        SetLastError(0);
        const LRESULT r = SendMessageA(HWND(uint32_t(hwnd)), UINT(msg), WPARAM(wp), LPARAM(lp));
        return "ok " + std::to_string(r) + " " + std::to_string(GetLastError());
    }
    if (cmd == "addatom") return "ok " + std::to_string(GlobalAddAtomA(rest(in).c_str()));
    if (cmd == "delatom") {
        unsigned long a;
        in >> a;
        return "ok " + std::to_string(GlobalDeleteAtom(ATOM(a)));
    }
    if (cmd == "atomname") {
        unsigned long a;
        in >> a;
        char name[300] = "";
        GlobalGetAtomNameA(ATOM(a), name, sizeof name);
        return std::string("ok ") + name;
    }
    if (cmd == "tick") return "ok " + std::to_string(GetTickCount());
    if (cmd == "timer") {
        // A thread timer of MS, and the message loop until it fires.
        DWORD ms;
        in >> ms;
        UINT_PTR id = SetTimer(HWND(), 0, ms, nullptr);
        MSG m;
        // Other messages taken here are dropped, so posts that arrive during "timer" are lost to a
        // later getmsg.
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
        // Standard output to a pipe is buffered in full; without the flush the caller would wait
        // for an answer that has not left.
        fflush(stdout);
    }
    return 0;
}
