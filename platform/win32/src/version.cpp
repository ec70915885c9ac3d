// Version records: read the ".mvxversion" section of a module's file (ELF64,
// little-endian, every offset checked) and answer VerQueryValueA from a
// self-contained block.
#include "mvxversion.h"
#include "win32/file.h"
#include "w32internal.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Parses a module file's section table for its version record and turns that into a block which
// queries then search in memory. GetFileVersionInfoSizeA and GetFileVersionInfoA each open and
// parse the file anew through readRecord, so neither relies on state left by the other.
// VerQueryValueA needs a block filled by GetFileVersionInfoA and hands out pointers into it, so
// the caller's buffer must outlive them.
MVX_MODULE_VERSION(1, 0, 0, 0, "", "Win32 stand-in library");

namespace {

constexpr uint32_t kBlockMagic = 0x42565850u; // "PXVB"
constexpr size_t kStringMax = 64;

// What GetFileVersionInfoA writes and VerQueryValueA reads back: an
// in-memory block in the caller's buffer, never a file record.
struct VersionBlock {
    // VerQueryValueA checks magic and size before it uses any other field, so a change of layout
    // must keep both at the front.
    uint32_t magic;
    uint32_t size;
    VS_FIXEDFILEINFO fixed;
    WORD translation[2];
    char comments[kStringMax];
    char description[kStringMax];
    // Fits the longest text exactly: "65535.65535.65535.65535" is 23 characters plus the
    // terminator.
    char fileVersion[24];
    char productVersion[24];
};

// Assembles bytes one by one, so neither the alignment of p nor the host's byte order matters: 34
// 12 gives 0x1234.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
}
uint64_t le64(const uint8_t* p) {
    return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

// Owns the descriptor and the size seen at opening. Anything opened but not confirmed as a regular
// file gets EISDIR, and once an error is set every read fails.
class File {
  public:
    explicit File(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
        struct stat st;
        if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<uint64_t>(st.st_size);
        else if (fd_ >= 0)
            err_ = EISDIR;
        else
            err_ = errno;
    }
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int error() const { return err_; }
    // Reads exactly N bytes at OFF, or nothing when they are not all in the file.
    bool read(uint64_t off, void* buf, size_t n) const {
        // Compares with the space left because off + n could wrap. With a size of 100 and off 90,
        // a read of 20 fails as only 10 bytes remain.
        if (err_ || off > size_ || n > size_ - off) return false;
        auto* p = static_cast<uint8_t*>(buf);
        while (n) {
            ssize_t r = pread(fd_, p, n, static_cast<off_t>(off));
            if (r < 0 && errno == EINTR) continue;
            // Zero means the file shrank after it was opened; without this exit the loop would
            // never end. The buffer may then be partly filled.
            if (r <= 0) return false;
            p += r;
            off += static_cast<uint64_t>(r);
            n -= static_cast<size_t>(r);
        }
        return true;
    }

  private:
    int fd_;
    int err_ = 0;
    uint64_t size_ = 0;
};

constexpr size_t kShdrSize = 64; // Elf64_Shdr
constexpr uint32_t kShtNobits = 8;

struct Section {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
};

// The caller must make sure that shoff + index * entsize cannot wrap. An entsize above 64 only
// widens the stride, since just the first 64 bytes are decoded.
bool readSection(const File& f, uint64_t shoff, uint64_t entsize, uint64_t index, Section* s) {
    uint8_t h[kShdrSize];
    if (!f.read(shoff + index * entsize, h, sizeof h)) return false;
    *s = Section{le32(h), le32(h + 4), le64(h + 0x18), le64(h + 0x20), le32(h + 0x28)};
    return true;
}

// Finds and decodes the record; false (with *err) when the file has none.
bool readRecord(const char* path, MvxVersionRecord* rec, DWORD* err) {
    *err = ERROR_RESOURCE_TYPE_NOT_FOUND;
    File f(path);
    if (f.error()) {
        *err = mvxErrnoToWin32(f.error());
        return false;
    }
    uint8_t eh[64];
    if (!f.read(0, eh, sizeof eh) ||
        memcmp(eh,
               "\x7f"
               "ELF",
               4) != 0 ||
        eh[4] != 2 || eh[5] != 1)
        return false;
    // These are e_shoff, e_shentsize, e_shnum and e_shstrndx of the ELF64 header.
    uint64_t shoff = le64(eh + 0x28);
    uint64_t entsize = le16(eh + 0x3A);
    uint64_t count = le16(eh + 0x3C);
    uint64_t strndx = le16(eh + 0x3E);
    if (entsize < kShdrSize || shoff == 0) return false;
    // Large counts live in the first section header.
    Section first;
    if (!readSection(f, shoff, entsize, 0, &first)) return false;
    // The header's count and name-table index are 16 bits wide. A count of 0 or an index of 0xFFFF
    // means that the real value is in section 0's size or link.
    if (count == 0) count = first.size;
    if (strndx == 0xFFFF) strndx = first.link;
    // The cap comes first: with count at most 2^20 and entsize at most 65535 the product cannot
    // wrap, which makes the shoff test valid for every index below count.
    if (count > (1u << 20) || strndx >= count || shoff > UINT64_MAX - count * entsize) return false;
    Section names;
    if (!readSection(f, shoff, entsize, strndx, &names)) return false;
    static const char kWanted[] = MVX_VERSION_SECTION; // with its terminator
    // Entry 0 is reserved and names no real section.
    for (uint64_t i = 1; i < count; ++i) {
        Section s;
        if (!readSection(f, shoff, entsize, i, &s)) return false;
        char name[sizeof kWanted];
        // The first test keeps the subtraction from wrapping. Comparing the terminator as well
        // stops a longer name with the same beginning from matching.
        if (s.name >= names.size || names.size - s.name < sizeof name) continue;
        if (names.offset > UINT64_MAX - s.name || !f.read(names.offset + s.name, name, sizeof name))
            continue;
        if (memcmp(name, kWanted, sizeof name) != 0) continue;
        uint8_t r[sizeof(MvxVersionRecord)];
        // A NOBITS section occupies no bytes in the file, so its offset leads to no record. Once
        // the name matches, a bad record ends the search instead of moving on to later sections.
        if (s.type == kShtNobits || s.size < sizeof r || !f.read(s.offset, r, sizeof r))
            return false;
        if (le32(r) != MVX_VERSION_MAGIC) return false;
        rec->magic = le32(r);
        rec->major = le16(r + 4);
        rec->minor = le16(r + 6);
        rec->build = le16(r + 8);
        rec->revision = le16(r + 10);
        // The texts start at byte 12, after the 4-byte magic and four 16-bit numbers.
        memcpy(rec->comments, r + 12, sizeof rec->comments);
        memcpy(rec->description, r + 12 + sizeof rec->comments, sizeof rec->description);
        // The file may fill a text completely, so the terminators are forced before anyone treats
        // them as strings.
        rec->comments[sizeof rec->comments - 1] = '\0';
        rec->description[sizeof rec->description - 1] = '\0';
        return true;
    }
    return false;
}

// The next '\\'-separated part of a sub-block path, empty parts skipped.
bool nextPart(const char*& p, const char** start, size_t* len) {
    while (*p == '\\')
        ++p;
    // p stays on the terminator, so further calls also return false; start and len are left unset.
    if (!*p) return false;
    *start = p;
    while (*p && *p != '\\')
        ++p;
    *len = static_cast<size_t>(p - *start);
    return true;
}

bool partIs(const char* s, size_t len, const char* word) {
    // The part is not terminated, so its length is compared first; otherwise a mere prefix of word
    // would match.
    return strlen(word) == len && strncasecmp(s, word, len) == 0;
}

} // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
    if (handle) *handle = 0;
    MvxVersionRecord rec;
    DWORD err;
    if (!path || !readRecord(path, &rec, &err)) {
        SetLastError(path ? err : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The size is the same for every module, but the record is read first so that a file without
    // one yields 0.
    return sizeof(VersionBlock);
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, LPVOID data) {
    if (!path || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (size < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    MvxVersionRecord rec;
    DWORD err;
    if (!readRecord(path, &rec, &err)) {
        SetLastError(err);
        return FALSE;
    }
    // Built locally and copied out at the end, so a failure leaves the caller's buffer untouched.
    VersionBlock b{};
    b.magic = kBlockMagic;
    b.size = sizeof b;
    b.fixed.dwSignature = 0xFEEF04BD;
    b.fixed.dwStrucVersion = 0x00010000;
    b.fixed.dwFileVersionMS = static_cast<DWORD>(rec.major) << 16 | rec.minor;
    b.fixed.dwFileVersionLS = static_cast<DWORD>(rec.build) << 16 | rec.revision;
    b.fixed.dwProductVersionMS = b.fixed.dwFileVersionMS;
    b.fixed.dwProductVersionLS = b.fixed.dwFileVersionLS;
    b.fixed.dwFileFlagsMask = 0x3F;
    // Callers format this pair as hex to build their string path, so it must stay in step with the
    // "040904e4" accepted by VerQueryValueA.
    b.translation[0] = 0x0409;
    b.translation[1] = 0x04E4;
    memcpy(b.comments, rec.comments, sizeof b.comments);
    memcpy(b.description, rec.description, sizeof b.description);
    snprintf(b.fileVersion, sizeof b.fileVersion, "%u.%u.%u.%u", rec.major, rec.minor, rec.build,
             rec.revision);
    memcpy(b.productVersion, b.fileVersion, sizeof b.productVersion);
    memcpy(data, &b, sizeof b);
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT len) {
    if (!block || !subBlock || !value) return FALSE;
    auto* b = static_cast<const VersionBlock*>(block);
    if (b->magic != kBlockMagic || b->size != sizeof(VersionBlock)) return FALSE;
    const char* p = subBlock;
    const char* part[3];
    size_t plen[3];
    int n = 0;
    const char* s;
    size_t l;
    while (nextPart(p, &s, &l)) {
        // A fourth part matches nothing, and storing it would overrun the arrays.
        if (n == 3) return FALSE;
        part[n] = s;
        plen[n++] = l;
    }
    const void* found = nullptr;
    UINT size = 0;
    // A path of only backslashes, or an empty one, asks for the fixed info.
    if (n == 0) {
        found = &b->fixed;
        size = sizeof b->fixed;
    } else if (n == 2 && partIs(part[0], plen[0], "VarFileInfo") &&
               partIs(part[1], plen[1], "Translation")) {
        found = b->translation;
        size = sizeof b->translation;
    } else if (n == 3 && partIs(part[0], plen[0], "StringFileInfo") &&
               (partIs(part[1], plen[1], "040904e4") || partIs(part[1], plen[1], "04090000") ||
                partIs(part[1], plen[1], "041104b0"))) {
        // The accepted language tables all share these same texts.
        const char* text = nullptr;
        if (partIs(part[2], plen[2], "Comments"))
            text = b->comments;
        else if (partIs(part[2], plen[2], "FileDescription"))
            text = b->description;
        else if (partIs(part[2], plen[2], "FileVersion"))
            text = b->fileVersion;
        else if (partIs(part[2], plen[2], "ProductVersion"))
            text = b->productVersion;
        // An empty text counts as absent.
        if (text && *text) {
            found = text;
            size = static_cast<UINT>(strnlen(text, kStringMax - 1) + 1);
        }
    }
    // On failure value and len keep what the caller had in them.
    if (!found) return FALSE;
    *value = const_cast<void*>(found);
    if (len) *len = size;
    return TRUE;
}
