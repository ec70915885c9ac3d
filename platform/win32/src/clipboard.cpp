// Movable memory as counted heap blocks, and the clipboard of the process.
#include "w32internal.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Block {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

struct Clip {
    std::mutex mx;
    std::map<HGLOBAL, Block*> blocks;
    HWND owner;
    bool open = false;
    bool changed = false;
    std::map<UINT, HGLOBAL> data;
    const MvxClipboardMirror* mirror = nullptr;
};

Clip& clip() {
    static auto* c = new Clip;
    return *c;
}

Block* blockLocked(Clip& c, HGLOBAL mem) {
    auto it = c.blocks.find(mem);
    return it == c.blocks.end() ? nullptr : it->second;
}

void freeLocked(Clip& c, HGLOBAL mem) {
    auto it = c.blocks.find(mem);
    if (it == c.blocks.end()) return;
    delete it->second;
    c.blocks.erase(it);
}

void emptyLocked(Clip& c) {
    for (auto& [format, mem] : c.data)
        freeLocked(c, mem);
    c.data.clear();
}

HGLOBAL allocLocked(Clip& c, size_t size) {
    auto* b = new Block;
    b->bytes.assign(size ? size : 1, 0);
    // The handle is the block's address: unique while the block lives.
    HGLOBAL h = b;
    c.blocks[h] = b;
    return h;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT, size_t size) {
    if (size > (size_t(1) << 31)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    return allocLocked(c, size);
}

LPVOID WINAPI GlobalLock(HGLOBAL mem) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    Block* b = blockLocked(c, mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++b->locks;
    return b->bytes.data();
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    Block* b = blockLocked(c, mem);
    if (!b || b->locks == 0) return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

size_t WINAPI GlobalSize(HGLOBAL mem) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    Block* b = blockLocked(c, mem);
    return b ? b->bytes.size() : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    if (!blockLocked(c, mem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    freeLocked(c, mem);
    return nullptr;
}

BOOL WINAPI OpenClipboard(HWND owner) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    if (c.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.owner = owner;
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
            if (Block* b = it == c.data.end() ? nullptr : blockLocked(c, it->second))
                text.assign(
                    reinterpret_cast<const char*>(b->bytes.data()),
                    strnlen(reinterpret_cast<const char*>(b->bytes.data()), b->bytes.size()));
        }
    }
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

HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem) {
    Clip& c = clip();
    std::lock_guard<std::mutex> lk(c.mx);
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (!blockLocked(c, mem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (auto it = c.data.find(format); it != c.data.end() && it->second != mem)
        freeLocked(c, it->second);
    c.data[format] = mem;
    c.changed = true;
    return mem;
}

HANDLE WINAPI GetClipboardData(UINT format) {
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
            Block* b = it == c.data.end() ? nullptr : blockLocked(c, it->second);
            if (!b || std::strncmp(reinterpret_cast<const char*>(b->bytes.data()), text.c_str(),
                                   b->bytes.size()) != 0) {
                if (b) freeLocked(c, it->second);
                HGLOBAL h = allocLocked(c, text.size() + 1);
                std::memcpy(blockLocked(c, h)->bytes.data(), text.c_str(), text.size() + 1);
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
