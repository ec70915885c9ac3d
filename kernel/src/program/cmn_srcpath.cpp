// Source paths per program, the files found through them and their lines,
// read once into a cache; the common services' life cycle.
#include "cmn_srcpath.h"

#include "cmn_expr.h"
#include "err_codes.h"
#include "log.h"
#include "sym_tables.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps a list of source directories per program, finds source files through them and serves
// single lines and line counts from a cache. A request passes through fileLines, which resolves
// the program to its slot, checks that a path is set, looks the file up and reads it on first use.
// Failed searches are cached as well. A path must be set with CmnSetSrcPath before lines can be
// requested, and replacing or freeing it drops the cached files found through it.
constexpr size_t kDirMax = 260, kLineMax = 319, kFileMax = 256;

struct SrcFile {
    std::string name;
    uint32_t dirNumber = 0; // 1-based directory, or the count tried
    // False records a failed search; findFile then answers kCmnNotFound without trying the
    // directories again.
    bool found = false;
    bool read = false;
    std::vector<std::string> lines;
};

// Entries are held by pointer so that a SrcFile keeps its address when its bucket grows. The order
// of dirs is the search order, and dirNumber in the entries refers to it, so the two must be
// cleared together.
struct Slot {
    std::vector<std::string> dirs;
    bool set = false;
    std::vector<std::unique_ptr<SrcFile>> buckets[32];
};

Slot g_slots[21]; // programs 1-20, and [0] for the slot -1
int16_t g_sjis = 0;

// Program 0 has no slot here; callers that accept it as the current program must go through
// resolve first.
Slot* slotOf(uint32_t program) {
    if (program == 0xFFFFFFFFu) return &g_slots[0];
    if (program >= 1 && program <= 20) return &g_slots[program];
    return nullptr;
}

// Program 0 as the current program; 0xA007 for a number without a slot.
ErrCode resolve(uint32_t* program, Slot** slot) {
    if (*program == 0)
        if (ErrCode rc = symCurrentProgram(program)) return rc;
    *slot = slotOf(*program);
    return *slot ? 0 : kCmnBadProgram;
}

// Lower-casing puts names that differ only in case in one bucket, as the strcasecmp in findFile
// needs. "a.c" and "A.C" both sum to 242 and land in bucket 18.
uint32_t bucketOf(const std::string& name) {
    uint32_t sum = 0;
    for (char c : name)
        sum += uint8_t(tolower(uint8_t(c)));
    return sum % 32;
}

bool isDir(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty directory leaves the name unchanged, and a trailing slash is not doubled.
std::string joined(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// The file's cache entry, found through the directories when not cached.
ErrCode findFile(uint32_t program, Slot& slot, const char* file, SrcFile** out,
                 std::string* path) {
    if (strlen(file) > kFileMax) return kCmnBadArg;
    auto& bucket = slot.buckets[bucketOf(file)];
    for (auto& f : bucket) {
        if (strcasecmp(f->name.c_str(), file) != 0) continue;
        if (!f->found) return kCmnNotFound;
        // Guards the index into dirs below.
        if (f->dirNumber < 1 || f->dirNumber > slot.dirs.size()) return kCmnBadSrcPath;
        *path = joined(slot.dirs[f->dirNumber - 1], file);
        *out = f.get();
        return 0;
    }
    // The slot -1 has no program to check the file against. A refusal here is not cached, so the
    // next request asks again.
    if (program != 0xFFFFFFFFu && IsSrcFile(program, file) != 1) return kCmnNotSource;
    auto entry = std::make_unique<SrcFile>();
    entry->name = file;
    // The first directory that holds the file wins.
    for (size_t i = 0; i < slot.dirs.size(); ++i) {
        const std::string p = joined(slot.dirs[i], file);
        if (!exists(p)) continue;
        entry->found = true;
        entry->dirNumber = uint32_t(i + 1);
        *path = p;
        *out = entry.get();
        bucket.push_back(std::move(entry));
        return 0;
    }
    entry->dirNumber = uint32_t(slot.dirs.size());
    bucket.push_back(std::move(entry));
    return kCmnNotFound;
}

bool printable(uint8_t c) {
    return isprint(c) || isspace(c);
}

// Shift-JIS lead and trail bytes, the multibyte code page of the target's sources.
bool sjisLead(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool sjisTrail(uint8_t c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}
bool singleByte(uint8_t c) {
    return c >= 0xA1 && c <= 0xDF;
}

// A text file begins printable: a byte-order mark, Shift-JIS or plain text.
bool textStart(const uint8_t* b) {
    // The tests look at up to three bytes, so b must hold three. Two-byte and three-byte UTF-8
    // sequences pass as well as Shift-JIS ones.
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return true;
    if (!printable(b[0]) && !sjisLead(b[0]) && (b[0] & 0xC0) != 0xC0) return false;
    if (sjisLead(b[0]) && sjisTrail(b[1])) return true;
    if ((b[0] & 0xE0) == 0xC0 && (b[1] & 0xC0) == 0x80) return true;
    if ((b[0] & 0xF0) == 0xE0 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80) return true;
    return printable(b[1]) || singleByte(b[1]) || (sjisLead(b[1]) && sjisTrail(b[2]));
}

ErrCode readLines(SrcFile& f, const std::string& path) {
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return kCmnOpen;
    uint8_t head[3];
    // A file shorter than three bytes is reported as a read error.
    if (fread(head, 1, 3, fp) < 3) {
        fclose(fp);
        return kCmnRead;
    }
    if (!textStart(head)) {
        fclose(fp);
        return kCmnBinary;
    }
    // The three bytes tested are also part of the first line, so reading starts over.
    if (fseek(fp, 0, SEEK_SET) != 0) {
        fclose(fp);
        return kCmnSeek;
    }
    std::vector<char> buf(4000);
    std::string line;
    // cut drops the rest of an overlong line, pending marks a line that has begun but not ended,
    // and ended stops the outer loop.
    bool cut = false, pending = false, ended = false;
    size_t n;
    while (!ended && (n = fread(buf.data(), 1, buf.size(), fp)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            // Byte 26 at the start of a line ends the file; after other characters it ends just
            // that line and reading goes on.
            if (c == 26) {
                if (!pending) {
                    ended = true;
                    break;
                }
                f.lines.push_back(line);
                line.clear();
                cut = pending = false;
                continue;
            }
            if (c == '\n') {
                f.lines.push_back(line);
                line.clear();
                cut = pending = false;
                continue;
            }
            pending = true;
            // A carriage return is dropped, but it still marks the line as begun.
            if (c == '\r' || cut) continue;
            // Characters past 319 are dropped up to the next line end, so a stored line fits a
            // 320-byte buffer.
            if (line.size() == kLineMax) {
                cut = true;
                continue;
            }
            line.push_back(c);
        }
    }
    // Keeps a last line without a newline; a file that ends in a newline gets no extra empty line.
    if (pending) f.lines.push_back(line);
    fclose(fp);
    // Set last, so a file that failed to open or to pass the checks is tried again on the next
    // request.
    f.read = true;
    return 0;
}

// EUC-JP to Shift-JIS in place.
void toSjis(char* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        const uint8_t c1 = uint8_t(text[i]);
        if (c1 < 0x80) {
            out.push_back(char(c1));
            continue;
        }
        // A lead byte without a second byte is dropped.
        if (!text[i + 1]) break;
        const uint8_t c2 = uint8_t(text[++i]);
        const unsigned j1 = c1 & 0x7F, j2 = c2 & 0x7F;
        // Two EUC rows share one Shift-JIS lead byte. For A4 A2, j1 is 36 and j2 is 34: the lead
        // is 17 + 0x71 = 0x82, and the even row gives the trail 0x22 + 0x7E = 0xA0. For odd rows
        // the step at 96 skips the trail 0x7F.
        out.push_back(char(((j1 - 1) >> 1) + (j1 > 94 ? 0xB1 : 0x71)));
        out.push_back(char(j1 % 2 == 0 ? j2 + 0x7E : j2 < 96 ? j2 + 0x1F : j2 + 0x20));
    }
    // Each pair becomes a pair, so the result is never longer than the input and fits in its
    // place.
    memcpy(text, out.c_str(), out.size() + 1);
}

// Destroys the entries, failed searches included, so SrcFile pointers from findFile are invalid
// afterwards.
void freeLines(Slot& s) {
    for (auto& b : s.buckets)
        b.clear();
}

// Steps shared by the line and count requests: the slot, its path, the file's lines.
ErrCode fileLines(uint32_t program, const char* file, SrcFile** out) {
    if (!file || !*file) return kCmnBadArg;
    Slot* slot = nullptr;
    if (ErrCode rc = resolve(&program, &slot)) return rc;
    char first[kDirMax + 1];
    // Called for its error codes alone: it stops the request when no path is set.
    if (ErrCode rc = CmnGetSrcPath(program, 1, first)) return rc;
    SrcFile* f = nullptr;
    std::string path;
    if (ErrCode rc = findFile(program, *slot, file, &f, &path)) return rc;
    if (!f->read)
        if (ErrCode rc = readLines(*f, path)) return rc;
    *out = f;
    return 0;
}

} // namespace

MVX_API ErrCode CmnSetSrcPath(uint32_t program, const char* list) {
    KLOG_API();
    if (!list) return kCmnBadArg;
    Slot* slot = nullptr;
    if (ErrCode rc = resolve(&program, &slot)) return rc;
    // The old path goes before the list is parsed, so a bad list leaves the program with no path
    // at all.
    CmnFreeSrcPath(program);
    std::vector<std::string> dirs;
    for (const char* p = list; *p;) {
        if (*p == ';' || *p == ',') {
            ++p;
            continue;
        }
        std::string entry;
        // Quotes let a directory contain separators: /a;"/b,c" gives /a and /b,c. Without a
        // closing quote the rest of the list is one entry.
        if (*p == '"') {
            const char* q = strchr(p + 1, '"');
            entry.assign(p + 1, q ? size_t(q - p - 1) : strlen(p + 1));
            p = q ? q + 1 : p + strlen(p);
        } else {
            const size_t n = strcspn(p, ";,");
            entry.assign(p, n);
            p += n;
        }
        if (entry.size() > kDirMax) return kCmnLongExpr;
        if (!isDir(entry) && !(entry.size() < kDirMax && isDir(entry + "/"))) return kCmnBadFolder;
        dirs.push_back(entry);
    }
    if (dirs.empty()) return kCmnBadArg;
    // Reached when every entry was a valid directory, so a partial list is never stored.
    slot->dirs = std::move(dirs);
    slot->set = true;
    return 0;
}

// The index starts at 1. The directory can have 260 characters, so out needs 261 bytes.
MVX_API ErrCode CmnGetSrcPath(uint32_t program, int32_t index, char* out) {
    KLOG_API();
    if (!out || index == 0) return kCmnBadArg;
    const Slot* slot = slotOf(program);
    if (!slot) return kCmnBadProgram;
    if (!slot->set) return kCmnNoSrcPath;
    if (index < 1 || size_t(index) > slot->dirs.size()) return kCmnBadSrcPath;
    strcpy(out, slot->dirs[size_t(index) - 1].c_str());
    return 0;
}

MVX_API ErrCode CmnFreeSrcPath(uint32_t program) {
    KLOG_API();
    Slot* slot = slotOf(program);
    if (!slot) return kCmnBadProgram;
    if (!slot->dirs.empty()) {
        slot->dirs.clear();
        slot->set = false;
        freeLines(*slot);
    }
    return 0;
}

// Drops the cached files but keeps the directories, so the next request searches and reads the
// disk again.
MVX_API ErrCode CmnFreeSrcLine(uint32_t program) {
    KLOG_API();
    Slot* slot = slotOf(program);
    if (!slot) return kCmnBadProgram;
    freeLines(*slot);
    return 0;
}

MVX_API ErrCode CmnGetSrcLine(uint32_t program, const char* file, uint16_t line, char* out) {
    KLOG_API();
    if (!out) return kCmnBadArg;
    SrcFile* f = nullptr;
    if (ErrCode rc = fileLines(program, file, &f)) return rc;
    if (line == 0 || line > f->lines.size()) return kCmnBadLine;
    // Lines hold at most 319 characters, so 320 bytes are enough for out.
    strcpy(out, f->lines[line - 1u].c_str());
    // Converts the caller's copy; the cache keeps the file's own bytes, so switching the
    // conversion needs no reread.
    if (g_sjis == 1) toSjis(out);
    return 0;
}

MVX_API ErrCode CmnGetSrcNum(uint32_t program, const char* file, uint16_t* count) {
    KLOG_API();
    SrcFile* f = nullptr;
    if (ErrCode rc = fileLines(program, file, &f)) return rc;
    // A count past 16 bits reads as the largest one, never wrapped.
    if (count) *count = uint16_t(std::min<size_t>(f->lines.size(), 0xFFFF));
    return 0;
}

// Mode 1 reads the setting and mode 0 stores it; values other than 0 and 1 are refused and change
// nothing.
MVX_API ErrCode CmnSrcSjisConv(int16_t mode, int16_t* value) {
    if (!value) return kCallFailed;
    if (mode == 1) {
        *value = g_sjis;
        return 0;
    }
    if (mode == 0 && (*value == 0 || *value == 1)) {
        g_sjis = *value;
        return 0;
    }
    return kCallFailed;
}

uint32_t cmnInit() {
    for (uint32_t p = 1; p <= 20; ++p) {
        g_slots[p].dirs.clear();
        g_slots[p].set = false;
        freeLines(g_slots[p]);
    }
    return 0;
}

// Frees the paths of programs 1 to 20 and turns the Shift-JIS conversion off.
uint32_t cmnReset() {
    for (uint32_t p = 1; p <= 20; ++p)
        CmnFreeSrcPath(p);
    cmnResetBase();
    int16_t off = 0;
    CmnSrcSjisConv(0, &off);
    return 0;
}

uint32_t cmnExit() {
    return cmnReset();
}
