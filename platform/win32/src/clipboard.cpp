// Movable memory as counted heap blocks, and the clipboard of the process.
#include "w32internal.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps one process-wide table from format number to memory block, guarded by a mutex. A session
// runs from OpenClipboard to CloseClipboard; emptying, setting and getting data fail outside one.
// Blocks put in the table belong to it and are freed when replaced or emptied. An optional mirror
// links it to an outside clipboard: reading text may pull from it, and closing a session that
// changed something pushes the text out.
struct Clip {
    std::mutex mx;
    HWND owner;
    bool open = false;
    bool changed = false;
    std::map<UINT, HGLOBAL> data;
    const MvxClipboardMirror* mirror = nullptr;
};

// Allocated once and not deleted, so calls made while static objects are being destroyed still
// find it.
Clip& clip() {
    static auto* c = new Clip;
    return *c;
}

// A block of size zero is refused just like a null handle.
bool isBlock(HGLOBAL mem) {
    return mem && GlobalSize(mem) > 0;
}

// The block's text, at most its size.
std::string blockText(HGLOBAL mem) {
    std::string text;
    size_t n = GlobalSize(mem);
    if (auto* p = static_cast<const char*>(GlobalLock(mem))) {
        // The bound covers a block without a terminator: four bytes "abcd" give four characters,
        // while "ab", a zero and "x" give "ab".
        text.assign(p, strnlen(p, n));
        GlobalUnlock(mem);
    }
    return text;
}

// The caller must hold the mutex. Handles handed out earlier for these blocks are dead afterwards.
void emptyLocked(Clip& c) {
    for (auto& [format, mem] : c.data)
        GlobalFree(mem);
    c.data.clear();
}

} // namespace

BOOL WINAPI OpenClipboard(HWND owner) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    if (c.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.owner = owner;
    // Changes count per session, so text set in an earlier session can give way to the mirror's.
    c.changed = false;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
    Clip& c = clip();
    std::string text;
    const MvxClipboardMirror* mirror;
    bool tell;
    {
        std::lock_guard<std::mutex> lk(c.mx);
        if (!c.open) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        c.open = false;
        mirror = c.mirror;
        tell = c.changed && mirror && mirror->set;
        if (tell) {
            auto it = c.data.find(CF_TEXT);
            if (it != c.data.end()) text = blockText(it->second);
        }
    }
    // Called after the lock is released, since the mutex is not recursive and the callback may use
    // the clipboard. Without a CF_TEXT entry the mirror gets an empty string.
    if (tell) mirror->set(text.c_str());
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    emptyLocked(c);
    c.changed = true;
    return TRUE;
}

HGLOBAL WINAPI SetClipboardData(UINT format, HGLOBAL mem) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (!isBlock(mem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Setting the same handle again must not free it, or the table would keep a dead block.
    if (auto it = c.data.find(format); it != c.data.end() && it->second != mem)
        GlobalFree(it->second);
    c.data[format] = mem;
    c.changed = true;
    return mem;
}

HGLOBAL WINAPI GetClipboardData(UINT format) {
    Clip& c = clip();
    const MvxClipboardMirror* mirror;
    {
        std::lock_guard<std::mutex> lk(c.mx);
        if (!c.open) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        // What this session put there stands; else the toolkit's text.
        mirror = c.changed ? nullptr : c.mirror;
    }
    // What another program put on the toolkit's clipboard comes first.
    if (format == CF_TEXT && mirror && mirror->get) {
        std::string text;
        auto put = [](void* ctx, const char* t, size_t n) {
            static_cast<std::string*>(ctx)->assign(t, n);
        };
        if (mirror->get(&text, put) && !text.empty()) {
            std::lock_guard<std::mutex> lk(c.mx);
            auto it = c.data.find(CF_TEXT);
            bool have = it != c.data.end();
            // Equal text keeps the existing block, so a handle returned earlier stays valid.
            if (!have || blockText(it->second) != text) {
                if (have) GlobalFree(it->second);
                // One extra byte holds the terminator: "abc" takes 4.
                HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
                if (auto* p = static_cast<char*>(GlobalLock(h))) {
                    std::memcpy(p, text.c_str(), text.size() + 1);
                    GlobalUnlock(h);
                }
                c.data[CF_TEXT] = h;
            }
        }
    }
    std::lock_guard<std::mutex> lk(c.mx);
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    return c.data.count(format) ? TRUE : FALSE;
}

void MvxSetClipboardMirror(const MvxClipboardMirror* mirror) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    c.mirror = mirror;
}
