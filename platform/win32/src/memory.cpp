// Movable global and local memory as counted heap blocks behind 4-byte
// handles, and the global atom table of the user.
#include "dev_internal.h"
#include "w32internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>

namespace {

// Serves movable memory and atoms from tables keyed by numbers. The Global and Local memory calls
// are thin wrappers over two separate Heap objects, each with its own mutex, where a handle leads
// to a Block whose lock count decides whether it may move. Global atoms pass through withAtoms,
// which loads the shared file, runs the caller's function on the table and saves it if changed;
// local atoms use an in-memory table under another mutex. Both atom families share the name checks
// and the lookup, and answer integer atoms such as "#5" without touching a table.
constexpr size_t kMaxBlock = size_t(1) << 31;

// size is what the caller asked for and room is what is allocated; room is never below size, so a
// shrunk block can grow back in place.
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
        // Counts every allocation attempt: 2 lets two calls pass and fails the third, after which
        // the value is -1 and the switch is off.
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
    // The caller must hold mx, and the pointer is good only while it does, since release may erase
    // the entry.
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
        // The pointer is used after the mutex is free; the raised count is what keeps realloc from
        // moving the bytes.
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
        // FALSE covers both the last unlock and a failure, so ERROR_SUCCESS is set to tell the
        // caller that the count fell to 0.
        if (--b->locks > 0) return TRUE;
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    // Shrinking, and growing up to room, happens in place and is allowed even while locked; only
    // growth past room moves the bytes. The handle stays the same either way, and 0 means failure
    // with the old block unchanged.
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
        // Clears just the gained bytes, offsets 10 to 15 when a block grows from 10 to 16; they
        // may hold old data after an earlier shrink.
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

// Allocated once and never destroyed, so calls made while the process exits still find it.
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
// next is where the search for a free number starts, not a promise that it is free; it stays
// within 0xC000 to 0xFFFF.
struct AtomTable {
    std::map<ATOM, AtomEntry> table;
    unsigned next = kFirstStringAtom;
};

// The table is the user's: the file "wnd/atoms" of the runtime folder,
// lines "next XXXX" and "ATOM REFS HEXNAME", read and rewritten under an
// exclusive lock. Without the runtime folder it is this process's own.
std::string hexOf(const std::string& s) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    // Hex keeps spaces and line breaks in a name from breaking the table's line format; unsigned
    // char keeps bytes above 127 from giving a negative index.
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

bool unhex(const std::string& h, std::string& out) {
    if (h.size() % 2 || h.empty() || h.size() > 510) return false;
    out.clear();
    for (size_t i = 0; i < h.size(); i += 2) {
        unsigned v = 0;
        if (sscanf(h.c_str() + i, "%2x", &v) != 1) return false;
        // A zero byte would cut the name short wherever it is compared as a C string.
        if (v == 0) return false;
        out += char(v);
    }
    return true;
}

// Lines that fit neither form are skipped, so an empty file gives an empty table starting at
// 0xC000. If an atom appears twice, the later line wins.
void parseTable(const std::string& text, AtomTable& t) {
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        unsigned atom = 0;
        int refs = 0;
        char hex[520] = "";
        std::string name;
        if (sscanf(line.c_str(), "next %x", &atom) == 1) {
            if (atom >= kFirstStringAtom && atom <= 0xFFFF) t.next = atom;
        } else if (sscanf(line.c_str(), "%x %d %519s", &atom, &refs, hex) == 3 &&
                   atom >= kFirstStringAtom && atom <= 0xFFFF && refs > 0 && unhex(hex, name)) {
            t.table[ATOM(atom)] = AtomEntry{name, refs};
        }
    }
}

std::string formatTable(const AtomTable& t) {
    char b[32];
    snprintf(b, sizeof b, "next %04x\n", t.next);
    std::string out = b;
    for (const auto& [atom, e] : t.table) {
        snprintf(b, sizeof b, "%04x %d ", unsigned(atom), e.refs);
        out += b + hexOf(e.name) + "\n";
    }
    return out;
}

std::mutex& atomMx() {
    static auto* m = new std::mutex;
    return *m;
}

AtomTable& ownAtoms() {
    static auto* a = new AtomTable;
    return *a;
}

// F(table) with the table locked; a change that F reports is written back.
template <class F> auto withAtoms(F f) {
    // Held while F runs, so F must not call withAtoms itself; it also guards the process's own
    // table, which has no file lock.
    std::lock_guard<std::mutex> lk(atomMx());
    std::string path;
    int fd = -1;
    if (mvxRuntimePath("wnd", path))
        fd = open((path + "/atoms").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // An F_OFD lock belongs to the open file, not the process, and goes when fd is closed. A
    // signal only repeats the wait; any other error falls back to the process's own table.
    while (fd >= 0 && fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        bool changed = false;
        return f(ownAtoms(), changed);
    }
    AtomTable t;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, off_t(text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    // The table is read afresh on each call, as another process may have changed the file in
    // between.
    parseTable(text, t);
    bool changed = false;
    auto r = f(t, changed);
    if (changed) {
        const std::string out = formatTable(t);
        // Emptied first, so that a shorter table leaves no old lines behind it.
        if (ftruncate(fd, 0) == 0) {
            size_t done = 0;
            while (done < out.size()) {
                ssize_t n = pwrite(fd, out.data() + done, out.size() - done, off_t(done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += size_t(n);
            }
        }
    }
    close(fd);
    return r;
}

// "#n" with n in 1..0xBFFF: the integer atom n; -1 when NAME is no such text.
int integerAtom(const char* name) {
    if (name[0] != '#' || !name[1]) return -1;
    unsigned long v = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + unsigned(*p - '0');
        // 0 marks a number out of range, such as "#0" or "#49152", and leaving here keeps v from
        // overflowing; -1 sends a text such as "#12a" on to the string atoms.
        if (v >= kFirstStringAtom) return 0;
    }
    return int(v);
}

// Ignores case, so "Foo" finds "foo"; the spelling first added is the one kept.
ATOM findIn(const AtomTable& a, const char* name) {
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
    // A null handle means success; on failure the caller gets its own handle back.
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

ATOM WINAPI GlobalAddAtomA(LPCSTR name) {
    if (!validName(name)) return 0;
    if (int v = integerAtom(name); v >= 0) {
        if (v == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return ATOM(v);
    }
    return withAtoms([name](AtomTable& a, bool& changed) -> ATOM {
        changed = true;
        if (ATOM found = findIn(a, name)) {
            ++a.table[found].refs;
            return found;
        }
        // The next free number; wraps within the string-atom range.
        for (unsigned tries = 0; tries < 0x4000; ++tries) {
            // The 0x4000 tries cover 0xC000 to 0xFFFF once. As next moves on past each number
            // tried, a deleted atom's number comes up again only after the count wraps.
            ATOM cand = ATOM(a.next);
            a.next = a.next == 0xFFFF ? kFirstStringAtom : a.next + 1;
            if (!a.table.count(cand)) {
                a.table[cand] = AtomEntry{name, 1};
                return cand;
            }
        }
        changed = false;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    });
}

ATOM WINAPI GlobalFindAtomA(LPCSTR name) {
    if (!validName(name)) return 0;
    if (int v = integerAtom(name); v >= 0) return ATOM(v);
    return withAtoms([name](AtomTable& a, bool&) -> ATOM {
        ATOM found = findIn(a, name);
        if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
        return found;
    });
}

UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    // Integer atoms have no entry, so the name is rebuilt: 5 gives "#5". Atom 0 goes to the table,
    // finds nothing there and fails.
    if (atom != 0 && atom < kFirstStringAtom) {
        name = "#" + std::to_string(atom);
    } else {
        // The name is copied inside, since a table read from the file is gone once withAtoms
        // returns.
        const bool found = withAtoms([&](AtomTable& a, bool&) {
            auto it = a.table.find(atom);
            if (it == a.table.end()) return false;
            name = it->second.name;
            return true;
        });
        if (!found) {
            buffer[0] = 0;
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // A long name is cut and still counts as success: "hello" with size 4 stores hel and returns
    // 3.
    size_t n = std::min(name.size(), size_t(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return UINT(n);
}

ATOM WINAPI GlobalDeleteAtom(ATOM atom) {
    // Integer atoms carry no count, so deleting one succeeds at once with 0; an unknown string
    // atom is handed back instead.
    if (atom != 0 && atom < kFirstStringAtom) return 0;
    return withAtoms([atom](AtomTable& a, bool& changed) -> ATOM {
        auto it = a.table.find(atom);
        if (it == a.table.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return atom;
        }
        if (--it->second.refs == 0) a.table.erase(it);
        changed = true;
        return 0;
    });
}

// The process's local atom table: the global table's rules, kept in this
// process only.
namespace {
std::mutex& localAtomMx() {
    static auto* m = new std::mutex;
    return *m;
}
AtomTable& localAtoms() {
    static auto* a = new AtomTable;
    return *a;
}
} // namespace

ATOM WINAPI AddAtomA(LPCSTR name) {
    if (!validName(name)) return 0;
    if (int v = integerAtom(name); v >= 0) {
        if (v == 0) SetLastError(ERROR_INVALID_PARAMETER);
        return ATOM(v);
    }
    std::lock_guard<std::mutex> lk(localAtomMx());
    // This table lives on between calls, so changes made under the mutex need no writing back.
    AtomTable& a = localAtoms();
    if (ATOM found = findIn(a, name)) {
        ++a.table[found].refs;
        return found;
    }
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

UINT WINAPI GetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    if (atom != 0 && atom < kFirstStringAtom) {
        name = "#" + std::to_string(atom);
    } else {
        // Held until the name is copied, as another thread may delete the entry afterwards.
        std::lock_guard<std::mutex> lk(localAtomMx());
        auto it = localAtoms().table.find(atom);
        if (it == localAtoms().table.end()) {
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

ATOM WINAPI DeleteAtom(ATOM atom) {
    if (atom != 0 && atom < kFirstStringAtom) return 0;
    std::lock_guard<std::mutex> lk(localAtomMx());
    auto it = localAtoms().table.find(atom);
    if (it == localAtoms().table.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    // Each call undoes one AddAtomA; the last one removes the entry and so frees its number for a
    // later search.
    if (--it->second.refs == 0) localAtoms().table.erase(it);
    return 0;
}
