// The runtime folder and the files of named objects in its obj/.
#include "win32/sync.h"
#include "dev_internal.h"
#include "w32internal.h"
#include "mvxdevwire.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Finds and checks the user's runtime folder and runs the life of the files behind named objects.
// NamedFile::open and the destructor mirror each other: both take the in-process lock, then the
// guard byte, and only then judge by the presence byte whether anyone else holds the object. These
// locks hang on the open descriptor, so the kernel drops them when a process dies, and the next
// opener can tell a leftover file from a live one.
constexpr uint32_t kNamedMagic = 0x4F58564Du; // "MVXO"
// Byte-range locks of a named object's file: the guard serializes joining
// and leaving, every holder keeps a shared lock on the presence byte, and
// a mutex's owner process holds the owner byte.
constexpr off_t kGuardByte = 0;
// The locks are advisory, so they do not hinder access to the header words stored at the same
// bytes.
constexpr off_t kPresenceByte = 1;
constexpr off_t kOwnerByte = 2;

// Open-file-description locks belong to the descriptor's open file, not to the process: two
// NamedFiles on one path conflict even within a process, and closing one leaves the other's locks
// in place. Without WAIT a conflict returns false at once.
bool ofdLock(int fd, short type, off_t at, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// A folder that only the user may enter, made if missing.
bool checkedDir(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        mvxSetErrno(errno);
        return false;
    }
    struct stat st;
    // lstat does not follow a symbolic link in the last component, so a link fails the directory
    // test below even if it points to a good folder.
    if (lstat(dir.c_str(), &st) != 0) {
        mvxSetErrno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Joining and leaving in this process go one at a time, so that a handle
// closing while another opens the same name cannot take its file away.
std::mutex& namedLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

} // namespace

bool mvxRuntimePath(const char* sub, std::string& out) {
    const char* env = getenv("MVX_RUNTIME_DIR");
    std::string dir;
    if (env && *env) {
        dir = env;
    } else if ((env = getenv("XDG_RUNTIME_DIR")) && *env) {
        dir = std::string(env) + "/mvx";
    } else {
        dir = "/tmp/mvx-" + std::to_string(geteuid());
    }
    // A trailing slash would make lstat in checkedDir follow a link, so "/run/x//" becomes
    // "/run/x"; a lone "/" stays.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!checkedDir(dir)) return false;
    if (sub) {
        dir += '/';
        dir += sub;
        if (!checkedDir(dir)) return false;
    }
    out = dir;
    return true;
}

// "a/b" becomes "a%2Fb". Since '/' and '.' are escaped, a name cannot point outside its folder,
// and since '%' itself becomes "%25", two different names that are not cut cannot share a file.
std::string mvxEscapeName(const char* name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // A cut name is 180 bytes plus '~' and 16 hex digits, 197 in all. The hash runs over the whole
    // original name, so names that differ only past the cut still get different tails unless their
    // hashes collide. '~' does not occur in uncut names.
    if (out.size() > 200) {
        uint64_t h = 14695981039346656037ull;
        for (const char* p = name; *p; ++p)
            h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
        char tail[24];
        snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out.resize(180);
        out += tail;
    }
    return out;
}

DWORD MvxGetRuntimeDir(LPSTR buf, DWORD size) {
    std::string dir;
    if (!mvxRuntimePath(nullptr, dir)) return 0;
    return mvxCopyOrNeed(dir.c_str(), dir.size(), buf, size);
}

// One full page, because mmap offsets must be page multiples and a mapping's data starts right
// after the header.
size_t NamedFile::headerSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

std::shared_ptr<NamedFile> NamedFile::open(const char* name, KKind kind, bool create,
                                           uint64_t dataSize, void (*init)(uint32_t*, void*),
                                           void* ctx, bool& existed) {
    existed = false;
    if (!name || !*name || strlen(name) >= MAX_PATH) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string dir;
    if (!mvxRuntimePath("obj", dir)) return nullptr;
    std::string path = dir + "/" + mvxEscapeName(name);
    std::lock_guard<std::mutex> lk(namedLock());
    for (;;) {
        // Close-on-exec matters for the locks too: a descriptor inherited by a started program
        // would keep the object held after this process is gone.
        int fd =
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            mvxSetErrno(errno);
            return nullptr;
        }
        auto fail = [&](DWORD err) -> std::shared_ptr<NamedFile> {
            close(fd);
            SetLastError(err);
            return nullptr;
        };
        if (!ofdLock(fd, F_WRLCK, kGuardByte, true)) return fail(ERROR_GEN_FAILURE);
        // The last holder may have removed the file after we opened it.
        struct stat fst, pst;
        // An unlinked or replaced file would give this process an object nobody else can find, so
        // the open starts over; without CREATE it then fails if the path is gone.
        if (fstat(fd, &fst) != 0 || fst.st_nlink == 0 || lstat(path.c_str(), &pst) != 0 ||
            pst.st_ino != fst.st_ino || pst.st_dev != fst.st_dev) {
            close(fd);
            continue;
        }
        if (!S_ISREG(fst.st_mode) || fst.st_uid != geteuid()) return fail(ERROR_ACCESS_DENIED);
        // A write lock on the presence byte is only had when nobody holds
        // the object; it becomes our shared lock either way.
        bool present = !ofdLock(fd, F_WRLCK, kPresenceByte, false);
        size_t hdr = headerSize();
        if (present) {
            uint32_t head[2] = {0, 0};
            if (pread(fd, head, sizeof head, 0) != sizeof head || head[0] != kNamedMagic)
                return fail(ERROR_GEN_FAILURE);
            if (head[1] != static_cast<uint32_t>(kind)) return fail(ERROR_INVALID_HANDLE);
        } else {
            if (!create) {
                // Left behind by a process that died: nobody holds it.
                unlink(path.c_str());
                return fail(ERROR_FILE_NOT_FOUND);
            }
            // Cutting to zero first discards what a dead holder left, so the regrown file reads as
            // zeros. With a 4096-byte header and 10000 data bytes it is 14096 long.
            if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(hdr + dataSize)) != 0)
                return fail(ERROR_DISK_FULL);
        }
        if (!ofdLock(fd, F_RDLCK, kPresenceByte, false)) return fail(ERROR_GEN_FAILURE);
        void* m = mmap(nullptr, hdr, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) return fail(ERROR_NOT_ENOUGH_MEMORY);
        auto nf = std::shared_ptr<NamedFile>(new NamedFile);
        nf->path_ = path;
        nf->fd_ = fd;
        nf->words_ = static_cast<uint32_t*>(m);
        if (!present) {
            memset(m, 0, hdr);
            // The 64-bit slot 1 is bytes 8 to 15, that is words 2 and 3, clear of the magic in
            // word 0 and the kind in word 1. The magic is stored last, once the rest of the header
            // is complete.
            reinterpret_cast<uint64_t*>(nf->words_)[1] = dataSize;
            if (init) init(nf->word(0), ctx);
            nf->words_[1] = static_cast<uint32_t>(kind);
            __atomic_store_n(&nf->words_[0], kNamedMagic, __ATOMIC_RELEASE);
        }
        ofdLock(fd, F_UNLCK, kGuardByte, false);
        existed = present;
        return nf;
    }
}

uint64_t NamedFile::dataSize() const {
    return reinterpret_cast<const uint64_t*>(words_)[1];
}

// Does not wait. A repeated call on the same NamedFile succeeds again, because a lock does not
// conflict with its own open file; threads sharing this object are not kept apart by it, and one
// unlockOwner releases it.
bool NamedFile::tryLockOwner() {
    return ofdLock(fd_, F_WRLCK, kOwnerByte, false);
}

void NamedFile::unlockOwner() {
    ofdLock(fd_, F_UNLCK, kOwnerByte, false);
}

NamedFile::~NamedFile() {
    std::lock_guard<std::mutex> lk(namedLock());
    munmap(words_, headerSize());
    if (ofdLock(fd_, F_WRLCK, kGuardByte, true)) {
        // The write lock that follows succeeds only if no other holder is left. Unlinking happens
        // under the guard, so an opener waiting there sees the link count drop to zero and
        // retries. The final close releases the remaining locks.
        ofdLock(fd_, F_UNLCK, kPresenceByte, false);
        struct stat fst, pst;
        if (ofdLock(fd_, F_WRLCK, kPresenceByte, false) && fstat(fd_, &fst) == 0 &&
            lstat(path_.c_str(), &pst) == 0 && pst.st_ino == fst.st_ino && pst.st_dev == fst.st_dev)
            unlink(path_.c_str());
    }
    close(fd_);
}

bool mvxListFolder(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return true;
}

// Reads once, at most 256 bytes, so a longer first line is cut; an empty file gives an empty text
// and true.
bool mvxReadSmallFile(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n < 0) return false;
    text.assign(buf, static_cast<size_t>(n));
    size_t nl = text.find('\n');
    if (nl != std::string::npos) text.erase(nl);
    return true;
}

int mvxConnectUnix(int fd, const std::string& path) {
    return mvxwire::withSocketPath(
        path, [fd](const sockaddr* a, socklen_t l) { return connect(fd, a, l); });
}
