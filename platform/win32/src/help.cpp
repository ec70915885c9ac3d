// Help calls: recorded, answered by script; no viewer.
#include "win32/helplog.h"

#include <mutex>

namespace {

// Keeps a record of help calls in a process-wide list that can be copied or cleared, and answers
// HtmlHelpA with a made-up window or null as g_window says; one mutex guards both.
std::mutex g_mx;
std::vector<MvxHelpCall> g_calls;
bool g_window = true;

void record(const char* api, LPCSTR file, UINT command, ULONG_PTR data) {
    std::lock_guard<std::mutex> lk(g_mx);
    g_calls.push_back(MvxHelpCall{api, file ? file : "", command, data});
}

} // namespace

HWND WINAPI HtmlHelpA(HWND, LPCSTR file, UINT command, DWORD_PTR data) {
    // record takes and frees g_mx itself, so it must run before the lock below: the mutex is not
    // recursive.
    record("HtmlHelpA", file, command, data);
    std::lock_guard<std::mutex> lk(g_mx);
    return g_window ? HWND(0x7FFF0001u) : HWND{};
}

BOOL WINAPI WinHelpA(HWND, LPCSTR file, UINT command, ULONG_PTR data) {
    record("WinHelpA", file, command, data);
    return TRUE;
}

std::vector<MvxHelpCall> MvxHelpCalls() {
    std::lock_guard<std::mutex> lk(g_mx);
    return g_calls;
}

void MvxClearHelpCalls() {
    std::lock_guard<std::mutex> lk(g_mx);
    g_calls.clear();
}

void MvxSetHelpAnswer(bool window) {
    std::lock_guard<std::mutex> lk(g_mx);
    g_window = window;
}
