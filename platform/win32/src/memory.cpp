// Movable global and local memory as counted heap blocks behind 4-byte
// handles, and the global atom table of the process.
#include "w32internal.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

constexpr size_t kMaxBlock = size_t(1) << 31;

struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    size_t room = 0;
    int locks = 0;
};

// One table per family; handles count up and are never handed out twice,
// so a freed handle stays unknown.
struct Heap {
    std::mutex mx;
    std::map<uint32_t, Block> blocks;
    uint32_t next = 1;
    int failAfter = -1; // a test's out-of-memory switch

    uint32_t alloc(UINT flags, size_t size) {
        std::lock_guard<std::mutex> lk(mx);
        const bool fail = failAfter == 0;
        if (failAfter >= 0) --failAfter;
        if (size > kMaxBlock || fail) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        Block b;
        b.room = size ? size : 1;
        b.bytes.reset(new unsigned char[b.room]);
        // Zeroed in every case: stale bytes would make faults depend on the
        // heap's history.
        (void)flags;
        std::memset(b.bytes.get(), 0, b.room);
        b.size = size;
        uint32_t h = next++;
        blocks.emplace(h, std::move(b));
        return h;
    }
    Block* find(uint32_t h) {
        auto it = blocks.find(h);
        return it == blocks.end() ? nullptr : &it->second;
    }
    void* lock(uint32_t h) {
        std::lock_guard<std::mutex> lk(mx);
        Block* b = find(h);
        if (!b) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        ++b->locks;
        return b->bytes.get();
    }
    BOOL unlock(uint32_t h) {
        std::lock_guard<std::mutex> lk(mx);
        Block* b = find(h);
        if (!b) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (b->locks == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (--b->locks > 0) return TRUE;
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    uint32_t realloc(uint32_t h, size_t size, UINT flags) {
        if (size > kMaxBlock) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::lock_guard<std::mutex> lk(mx);
        Block* b = find(h);
        if (!b) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (size > b->room) {
            // A locked block cannot move under its lockers.
            if (b->locks > 0) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return 0;
            }
            std::unique_ptr<unsigned char[]> n(new unsigned char[size]);
            std::memcpy(n.get(), b->bytes.get(), b->size);
            b->bytes = std::move(n);
            b->room = size;
        }
        if (size > b->size && (flags & GMEM_ZEROINIT))
            std::memset(b->bytes.get() + b->size, 0, size - b->size);
        b->size = size;
        return h;
    }
    size_t size(uint32_t h) {
        std::lock_guard<std::mutex> lk(mx);
        Block* b = find(h);
        return b ? b->size : 0;
    }
    UINT flags(uint32_t h) {
        std::lock_guard<std::mutex> lk(mx);
        Block* b = find(h);
        if (!b) {
            SetLastError(ERROR_INVALID_HANDLE);
            return GMEM_INVALID_HANDLE;
        }
        return UINT(std::min(b->locks, 0xFF));
    }
    int count() {
        std::lock_guard<std::mutex> lk(mx);
        return int(blocks.size());
    }
    bool release(uint32_t h) {
        std::lock_guard<std::mutex> lk(mx);
        if (!blocks.erase(h)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return true;
    }
};

Heap& globalHeap() {
    static auto* h = new Heap;
    return *h;
}
Heap& localHeap() {
    static auto* h = new Heap;
    return *h;
}

// ---- Atoms ----

constexpr unsigned kFirstStringAtom = 0xC000;

struct AtomEntry {
    std::string name;
    int refs = 0;
};
struct Atoms {
    std::mutex mx;
    std::map<ATOM, AtomEntry> table;
    unsigned next = kFirstStringAtom;
};
// The global table, and the process-local one of AddAtomA.
Atoms& atoms() {
    static auto* a = new Atoms;
    return *a;
}
Atoms& localAtoms() {
    static auto* a = new Atoms;
    return *a;
}

// "#n" with n in 1..0xBFFF: the integer atom n; -1 when NAME is no such text.
int integerAtom(const char* name) {
    if (name[0] != '#' || !name[1]) return -1;
    unsigned long v = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + unsigned(*p - '0');
        if (v >= kFirstStringAtom) return 0;
    }
    return int(v);
}

ATOM findLocked(Atoms& a, const char* name) {
    for (auto& [atom, e] : a.table)
        if (strcasecmp(e.name.c_str(), name) == 0) return atom;
    return 0;
}

bool validName(const char* name) {
    size_t n = name ? strnlen(name, 256) : 0;
    if (n == 0 || n > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T size) {
    return HGLOBAL(globalHeap().alloc(flags, size));
}
LPVOID WINAPI GlobalLock(HGLOBAL mem) {
    return globalHeap().lock(mem.v);
}
BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
    return globalHeap().unlock(mem.v);
}
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T size, UINT flags) {
    return HGLOBAL(globalHeap().realloc(mem.v, size, flags));
}
SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
    return globalHeap().size(mem.v);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
    return globalHeap().release(mem.v) ? HGLOBAL() : mem;
}
UINT WINAPI GlobalFlags(HGLOBAL mem) {
    return globalHeap().flags(mem.v);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T size) {
    return HLOCAL(localHeap().alloc(flags, size));
}
LPVOID WINAPI LocalLock(HLOCAL mem) {
    return localHeap().lock(mem.v);
}
BOOL WINAPI LocalUnlock(HLOCAL mem) {
    return localHeap().unlock(mem.v);
}
HLOCAL WINAPI LocalReAlloc(HLOCAL mem, SIZE_T size, UINT flags) {
    return HLOCAL(localHeap().realloc(mem.v, size, flags));
}
SIZE_T WINAPI LocalSize(HLOCAL mem) {
    return localHeap().size(mem.v);
}
HLOCAL WINAPI LocalFree(HLOCAL mem) {
    return localHeap().release(mem.v) ? HLOCAL() : mem;
}
UINT WINAPI LocalFlags(HLOCAL mem) {
    return localHeap().flags(mem.v);
}
int MvxLocalBlockCount() {
    return localHeap().count();
}
void MvxFailLocalAllocAfter(int n) {
    std::lock_guard<std::mutex> lk(localHeap().mx);
    localHeap().failAfter = n;
}

static ATOM addAtom(Atoms& a, LPCSTR name) {
    if (!validName(name)) return 0;
    if (int v = integerAtom(name); v >= 0) {
        if (v == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return ATOM(v);
    }
    std::lock_guard<std::mutex> lk(a.mx);
    if (ATOM found = findLocked(a, name)) {
        ++a.table[found].refs;
        return found;
    }
    // The next free number; wraps within the string-atom range.
    for (unsigned tries = 0; tries < 0x4000; ++tries) {
        ATOM cand = ATOM(a.next);
        a.next = a.next == 0xFFFF ? kFirstStringAtom : a.next + 1;
        if (!a.table.count(cand)) {
            a.table[cand] = AtomEntry{name, 1};
            return cand;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

ATOM WINAPI GlobalFindAtomA(LPCSTR name) {
    if (!validName(name)) return 0;
    if (int v = integerAtom(name); v >= 0) return ATOM(v);
    Atoms& a = atoms();
    std::lock_guard<std::mutex> lk(a.mx);
    ATOM found = findLocked(a, name);
    if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
    return found;
}

static UINT atomName(Atoms& a, ATOM atom, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    if (atom != 0 && atom < kFirstStringAtom) {
        name = "#" + std::to_string(atom);
    } else {
        std::lock_guard<std::mutex> lk(a.mx);
        auto it = a.table.find(atom);
        if (it == a.table.end()) {
            buffer[0] = 0;
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = it->second.name;
    }
    size_t n = std::min(name.size(), size_t(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return UINT(n);
}

static ATOM deleteAtom(Atoms& a, ATOM atom) {
    if (atom != 0 && atom < kFirstStringAtom) return 0;
    std::lock_guard<std::mutex> lk(a.mx);
    auto it = a.table.find(atom);
    if (it == a.table.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    if (--it->second.refs == 0) a.table.erase(it);
    return 0;
}

ATOM WINAPI GlobalAddAtomA(LPCSTR name) {
    return addAtom(atoms(), name);
}
UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    return atomName(atoms(), atom, buffer, size);
}
ATOM WINAPI GlobalDeleteAtom(ATOM atom) {
    return deleteAtom(atoms(), atom);
}
ATOM WINAPI AddAtomA(LPCSTR name) {
    return addAtom(localAtoms(), name);
}
UINT WINAPI GetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    return atomName(localAtoms(), atom, buffer, size);
}
ATOM WINAPI DeleteAtom(ATOM atom) {
    return deleteAtom(localAtoms(), atom);
}
