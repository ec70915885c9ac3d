// File mappings backed by the page file: a named one is the data part of
// its object file in the runtime folder, an unnamed one a private memory
// file. Every view keeps its mapping alive until it is unmapped.
#include "win32/sync.h"
#include "dev_internal.h"
#include "w32internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace {

// Creates, opens and maps shared memory that has no user file behind it. Creating or opening
// yields a handle to a MappingObj, and mapping a view records its address in a process-wide table
// that unmapping and address queries search. A second table, keyed by object path, lets handles to
// one name in this process share a MappingObj. Each table has its own mutex, and the name table's
// stays held while the object file is opened.
struct MappingObj : KObject {
    MappingObj() : KObject(KKind::Mapping) {}
    ~MappingObj() override {
        if (memfd >= 0) close(memfd);
    }
    // A mapping in use has either nf or memfd, not both; size counts data bytes only, without the
    // header page of a named file.
    std::shared_ptr<NamedFile> nf;
    int memfd = -1;
    uint64_t size = 0;
    bool writable = true;
};

struct View {
    std::shared_ptr<MappingObj> mapping;
    size_t length;
};

struct Views {
    std::mutex mx;
    std::map<uintptr_t, View> byAddress;
};
Views& views() {
    static Views* v = new Views;
    return *v;
}

struct Named {
    std::mutex mx;
    std::map<std::string, std::weak_ptr<MappingObj>> byPath;
};
Named& named() {
    static Named* n = new Named;
    return *n;
}

HANDLE openMapping(LPCSTR name, bool create, uint64_t size, bool writable) {
    std::string dir;
    if (!mvxRuntimePath("obj", dir)) return nullptr;
    std::string key = dir + "/" + mvxEscapeName(name);
    Named& n = named();
    std::lock_guard<std::mutex> lk(n.mx);
    // Gives null for a name not seen before and for one whose mapping has died. The mutex covers
    // both lookup and opening, so two threads cannot open the same file side by side and end up
    // with separate objects.
    auto obj = n.byPath[key].lock();
    bool existed = obj != nullptr;
    if (!obj) {
        obj = std::make_shared<MappingObj>();
        obj->nf = NamedFile::open(name, KKind::Mapping, create, size, nullptr, nullptr, existed);
        if (!obj->nf) return nullptr;
        // The size comes from the file's header, not from the argument: joining a 10000-byte
        // mapping while asking for 500 gives 10000.
        obj->size = obj->nf->dataSize();
        obj->writable = writable;
        n.byPath[key] = obj;
    }
    HANDLE h = mvxAddHandle(obj);
    SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

} // namespace

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                                 DWORD sizeLow, LPCSTR name) {
    uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool writable = protect == PAGE_READWRITE;
    if (name) {
        if (!*name) {
            SetLastError(ERROR_INVALID_NAME);
            return nullptr;
        }
        return openMapping(name, true, size, writable);
    }
    auto obj = std::make_shared<MappingObj>();
    obj->memfd = memfd_create("mvx-mapping", MFD_CLOEXEC);
    if (obj->memfd < 0 || ftruncate(obj->memfd, static_cast<off_t>(size)) != 0) {
        mvxSetErrno(errno);
        return nullptr;
    }
    obj->size = size;
    obj->writable = writable;
    SetLastError(ERROR_SUCCESS);
    return mvxAddHandle(obj);
}

HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return openMapping(name, false, 0, (access & FILE_MAP_WRITE) != 0);
}

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                            SIZE_T bytes) {
    auto m = mvxGetHandleAs<MappingObj>(mapping, KKind::Mapping);
    if (!m) return nullptr;
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !m->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Once offset < size holds, size - offset cannot wrap, while offset + bytes could. With
    // 4096-byte pages and size 10000, offset 4096 and bytes 0 map the remaining 5904; bytes 6000
    // is access denied, and offset 100 is an invalid parameter.
    if (offset % NamedFile::headerSize() != 0 || offset >= m->size || bytes > m->size - offset) {
        SetLastError(offset >= m->size || bytes > m->size - offset ? ERROR_ACCESS_DENIED
                                                                   : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t length = bytes ? bytes : static_cast<size_t>(m->size - offset);
    int fd = m->nf ? m->nf->fd() : m->memfd;
    // A named file starts with its header page, so with 4096-byte pages view offset 4096 lies at
    // file offset 8192.
    off_t at = static_cast<off_t>(offset + (m->nf ? NamedFile::headerSize() : 0));
    void* p = mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, fd, at);
    if (p == MAP_FAILED) {
        mvxSetErrno(errno);
        return nullptr;
    }
    Views& v = views();
    std::lock_guard<std::mutex> lk(v.mx);
    v.byAddress[reinterpret_cast<uintptr_t>(p)] = View{m, length};
    return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
    // Declared outside the block so that what may be the last reference, whose release can wait on
    // file locks, is dropped after the table lock is released and the memory unmapped.
    View gone;
    {
        Views& v = views();
        std::lock_guard<std::mutex> lk(v.mx);
        auto it = v.byAddress.find(reinterpret_cast<uintptr_t>(view));
        if (it == v.byAddress.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        gone = std::move(it->second);
        // The entry goes before munmap: once the range is free, another thread may map a new view
        // at the same address, and a late erase would remove that view's entry.
        v.byAddress.erase(it);
    }
    munmap(const_cast<void*>(view), gone.length);
    return TRUE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length) {
    if (!info || length < sizeof *info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    Views& v = views();
    std::lock_guard<std::mutex> lk(v.mx);
    // Only the last view starting at or below the address can hold it. For a view at 0x10000 of
    // length 0x3000, address 0x11000 is found with 0x2000 bytes left to the end; 0x13000 is just
    // past it and fails.
    auto it = v.byAddress.upper_bound(at);
    if (it == v.byAddress.begin() || at - std::prev(it)->first >= std::prev(it)->second.length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    --it;
    auto* base = reinterpret_cast<LPVOID>(it->first);
    const DWORD protect = it->second.mapping->writable ? PAGE_READWRITE : PAGE_READONLY;
    *info = MEMORY_BASIC_INFORMATION{const_cast<LPVOID>(address),
                                     base,
                                     protect,
                                     it->second.length - (at - it->first),
                                     MEM_COMMIT,
                                     protect,
                                     MEM_MAPPED};
    return sizeof *info;
}
