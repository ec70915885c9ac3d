// The registry over one text file, and the locked file rewrite that the
// profiles share. File form:
//   [HKEY_CURRENT_USER\SOFTWARE\Key]
//   "name"=sz:"escaped text"      (also expand_sz:, multi_sz:)
//   @=dword:0000002a              (@ is the default value)
//   "blob"=hex:00,ff   "other"=hex(b):01,02
// Lines that do not parse are kept as they stand and otherwise ignored.
#include "win32/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "textstore.h"

namespace mvxw32 {

// Keeps the whole registry in one text file and shares its file functions with the profiles. The
// file is the one MVX_REGISTRY names, else mvx/registry.ini below XDG_CONFIG_HOME if that is
// absolute, else below .config in the home folder or /tmp. Calls that need keys or values parse
// the file into a fresh Hive; changes go through editHive and rewriteTextFile, which lock, read,
// edit and replace it. An open handle holds just a key path, checked against the set of live
// handles, so a deleted key shows up at the next use.
std::string registryPath() {
    const char* p = getenv("MVX_REGISTRY");
    if (p && *p) return p;
    std::string base;
    const char* x = getenv("XDG_CONFIG_HOME");
    if (x && *x == '/') {
        base = x;
    } else {
        const char* h = getenv("HOME");
        std::string home = h && *h ? h : "";
        if (home.empty()) {
            struct passwd pw, *res = nullptr;
            char buf[4096];
            if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir)
                home = res->pw_dir;
        }
        base = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    return base + "/mvx/registry.ini";
}

// Never returns an empty string: "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
static std::string folderOf(const std::string& path) {
    size_t s = path.rfind('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : path.substr(0, s);
}

std::string registryFolder() {
    return folderOf(registryPath());
}

bool makeFolders(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Makes each prefix in turn, for "/a/b" first "/a" and then "/a/b". Starting at 1 skips the
    // leading slash.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        // EEXIST is no error, since the folder may be there already or another process may have
        // just made it. The last stat tells a folder from a file of that name.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readTextFile(const std::string& path, std::string& text, bool* exists) {
    text.clear();
    if (exists) *exists = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file counts as success with empty text; exists tells the two apart. On failure
    // errno is left for the caller.
    if (fd < 0) return errno == ENOENT;
    if (exists) *exists = true;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, which the caller turns into a Windows error.
            int e = errno;
            close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
    }
    close(fd);
    return true;
}

static DWORD winError(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

static bool writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        // write may take less than asked, so the loop goes on from where it stopped.
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Writes text to a temporary file beside path and renames it over path.
static DWORD replaceFile(const std::string& path, const std::string& text) {
    std::string target = path;
    struct stat st;
    // A rename over a symbolic link would replace the link itself, so the file it points to
    // becomes the target.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* r = realpath(path.c_str(), nullptr)) {
            target = r;
            free(r);
        }
    }
    mode_t mode = 0644;
    // mkostemp creates the file with mode 0600; the old file's mode, or 0644 for a new one, is put
    // on it before the rename.
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // The same folder means the same file system in the ordinary case, which rename requires. The
    // swap is atomic, so a reader without the lock sees the old text or the new, never a mix.
    std::string tmp = folderOf(target) + "/.mvxtmp.XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return winError(errno);
    bool ok = writeAll(fd, text) && fchmod(fd, mode) == 0;
    int err = errno;
    // close can report a late write error, and then the old file must stay.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return winError(err);
    }
    return ERROR_SUCCESS;
}

// Runs edit with the file's text under an exclusive lock and replaces the file when edit returns
// true; false leaves it alone and still counts as success.
DWORD rewriteTextFile(const std::string& path,
                      const std::function<bool(std::string& text, bool exists)>& edit) {
    // The lock sits on a file of its own, because replaceFile puts a new file at path and a lock
    // on the old one would no longer keep others out.
    std::string lockPath = path + ".lock";
    int lfd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lfd < 0) return winError(errno);
    // Each call opens its own descriptor, so the lock also holds between threads of one process.
    while (flock(lfd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            DWORD e = winError(errno);
            close(lfd);
            return e;
        }
    }
    DWORD result = ERROR_SUCCESS;
    std::string text;
    bool exists = false;
    if (!readTextFile(path, text, &exists))
        result = winError(errno);
    else if (edit(text, exists))
        result = replaceFile(path, text);
    close(lfd); // also releases the lock
    return result;
}

static char lower(char c) {
    // Plain ASCII without the C locale, so that names compare the same under every user's
    // settings.
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Ignores case for ASCII letters; other bytes must be equal.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

} // namespace mvxw32

using namespace mvxw32;

// An opened key: the key's full path.
struct HKEY__ {
    // No pointer into a Hive is kept, since each call loads its own.
    std::string path;
};

namespace {

struct RegValue {
    std::string name;
    DWORD type;
    // The raw bytes as a caller sees them: strings include their terminator, a DWORD is four bytes
    // with the lowest first.
    std::string data;
};

struct RegKey {
    std::string path;
    std::vector<RegValue> values;
    std::vector<std::string> kept; // lines that did not parse
};

bool lessName(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        // Compared as unsigned, so bytes above 0x7f sort after ASCII. On a common beginning the
        // shorter name comes first.
        if (x != y) return (unsigned char)x < (unsigned char)y;
    }
    return a.size() < b.size();
}

// The order matters: keyPath takes the index from the predefined handle, so 0x80000001 is
// HKEY_CURRENT_USER.
const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

bool isStringType(DWORD t) {
    return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ;
}

// ---- text form ----

std::string escape(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char ch : s) {
        unsigned char c = (unsigned char)ch;
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            // Other control characters become two hex digits, 0x1b as \x1b; bytes from 0x80 up are
            // written as they are.
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted, escaped string at s[pos] ('"'); pos ends past the quote.
bool unquote(std::string_view s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x': {
            // Both digits must lie inside s; the second is looked at only when the first is valid.
            int h = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
            int l = h >= 0 ? hexDigit(s[i + 2]) : -1;
            if (l < 0) return false;
            out += char(h * 16 + l);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Takes pairs of digits with single commas between them: "00,ff" gives two bytes, and empty text
// gives empty data.
bool parseHexBytes(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (i + 2 > s.size()) return false;
        int h = hexDigit(s[i]), l = hexDigit(s[i + 1]);
        if (h < 0 || l < 0) return false;
        out += char(h * 16 + l);
        i += 2;
        if (i < s.size() && s[i++] != ',') return false;
        // The comma was just stepped over, so reaching the end here means "00," with nothing after
        // it.
        if (i == s.size() && s.back() == ',') return false;
    }
    return true;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parseValue(std::string_view line, RegValue& v) {
    size_t pos = 0;
    if (line.substr(0, 1) == "@") {
        v.name.clear();
        pos = 1;
    } else if (!unquote(line, pos, v.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    std::string_view rest = trimRight(line.substr(pos + 1));
    // The first colon ends the type, so colons inside the quoted text do no harm.
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view kind = rest.substr(0, colon), body = rest.substr(colon + 1);
    if (kind == "sz" || kind == "expand_sz" || kind == "multi_sz") {
        v.type = kind == "sz" ? REG_SZ : kind == "expand_sz" ? REG_EXPAND_SZ : REG_MULTI_SZ;
        size_t p = 0;
        if (!unquote(body, p, v.data) || p != body.size()) return false;
        // The file leaves out the last terminator and formatValue strips it, so it is added back
        // here.
        v.data += '\0';
        return true;
    }
    if (kind == "dword") {
        // At most 8 hex digits fit the 32 bits, so the loop below cannot overflow.
        if (body.empty() || body.size() > 8) return false;
        uint32_t x = 0;
        for (char c : body) {
            int d = hexDigit(c);
            if (d < 0) return false;
            x = x * 16 + uint32_t(d);
        }
        v.type = REG_DWORD;
        // Lowest byte first: 0000002a becomes 2a 00 00 00.
        v.data.assign({char(x), char(x >> 8), char(x >> 16), char(x >> 24)});
        return true;
    }
    if (kind == "hex") {
        v.type = REG_BINARY;
    } else if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')' &&
               kind.size() <= 13) {
        uint32_t t = 0;
        for (char c : kind.substr(4, kind.size() - 5)) {
            int d = hexDigit(c);
            if (d < 0) return false;
            t = t * 16 + uint32_t(d);
        }
        v.type = t;
    } else {
        return false;
    }
    return parseHexBytes(body, v.data);
}

// Whatever is written here must be readable by parseValue, or the value would turn into a kept
// line at the next load.
std::string formatValue(const RegValue& v) {
    std::string s = v.name.empty() ? "@=" : "\"" + escape(v.name) + "\"=";
    const std::string& d = v.data;
    // A string without its terminator is written as hex instead, or the reader would add a byte:
    // "ab" as REG_SZ becomes hex(1):61,62.
    if (isStringType(v.type) && !d.empty() && d.back() == '\0') {
        s += v.type == REG_SZ ? "sz:\"" : v.type == REG_EXPAND_SZ ? "expand_sz:\"" : "multi_sz:\"";
        s += escape(std::string_view(d).substr(0, d.size() - 1));
        s += '"';
        return s;
    }
    char buf[16];
    // A REG_DWORD of another length keeps its bytes through the general form, hex(4).
    if (v.type == REG_DWORD && d.size() == 4) {
        uint32_t x = uint32_t((unsigned char)d[0]) | uint32_t((unsigned char)d[1]) << 8 |
                     uint32_t((unsigned char)d[2]) << 16 | uint32_t((unsigned char)d[3]) << 24;
        snprintf(buf, sizeof buf, "%08x", x);
        return s + "dword:" + buf;
    }
    if (v.type == REG_BINARY) {
        s += "hex:";
    } else {
        snprintf(buf, sizeof buf, "hex(%x):", v.type);
        s += buf;
    }
    for (size_t i = 0; i < d.size(); ++i) {
        snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", (unsigned char)d[i]);
        s += buf;
    }
    return s;
}

// Splits a key path; false on an unknown root or a bad name. Empty parts are
// dropped, so "A\\B\\" and "A\B" are the same key.
bool splitPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view p = path.substr(i, j - i);
        // A control character such as a line break would spoil the header line in the file.
        for (char c : p)
            if ((unsigned char)c < 0x20) return false;
        if (p.size() > 255) return false;
        if (!p.empty()) parts.emplace_back(p);
        i = j + 1;
    }
    if (parts.empty()) return false;
    for (const char* r : kRoots)
        if (sameName(parts[0], r)) {
            // Puts the root in its standard spelling, so that later paths start alike whatever
            // case the caller used.
            parts[0] = r;
            return true;
        }
    return false;
}

std::string joinPath(const std::vector<std::string>& parts, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += '\\';
        s += parts[i];
    }
    return s;
}

// The parsed file. find and ensure return pointers into keys, which are void once a key is added
// or removed.
struct Hive {
    std::vector<std::string> preamble;
    std::vector<RegKey> keys;

    RegKey* find(std::string_view path) {
        for (auto& k : keys)
            if (sameName(k.path, path)) return &k;
        return nullptr;
    }
    // Finds or makes the key and its parents; created tells whether it was new.
    RegKey* ensure(const std::vector<std::string>& parts, bool* created = nullptr) {
        RegKey* k = nullptr;
        if (created) *created = false;
        // roots exist without a line of their own
        for (size_t n = std::min<size_t>(2, parts.size()); n <= parts.size(); ++n) {
            std::string p = joinPath(parts, n);
            k = find(p);
            if (!k) {
                keys.push_back(RegKey{p, {}, {}});
                k = &keys.back();
                // Set for the last part alone, so new parents do not count as a new key.
                if (created && n == parts.size()) *created = true;
            }
        }
        return k;
    }
    // Names of the direct subkeys, in order of name.
    std::vector<std::string> children(const std::string& path) const {
        std::vector<std::string> out;
        // Below R\A, "R\A\B" counts as B; "R\AB" lacks the backslash at that place, and "R\A\B\C"
        // has one too many. Since ensure makes all parents, B has an entry of its own.
        for (auto& k : keys)
            if (k.path.size() > path.size() + 1 && k.path[path.size()] == '\\' &&
                sameName(std::string_view(k.path).substr(0, path.size()), path) &&
                k.path.find('\\', path.size() + 1) == std::string::npos)
                out.push_back(k.path.substr(path.size() + 1));
        std::sort(out.begin(), out.end(), lessName);
        return out;
    }

    void parse(std::string_view text) {
        RegKey* cur = nullptr;
        bool skipping = false; // below a header that did not parse
        std::vector<std::string> parts;
        size_t i = 0;
        while (i < text.size()) {
            size_t e = text.find('\n', i);
            if (e == std::string_view::npos) e = text.size();
            std::string_view line = text.substr(i, e - i);
            i = e + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Blank lines are dropped, and format puts its own between the keys.
            if (trimRight(line).empty()) continue;
            // Chosen before a header is read, so a header that does not parse is kept with the key
            // above it.
            std::vector<std::string>& keep = cur ? cur->kept : preamble;
            if (line[0] == '[') {
                std::string_view t = trimRight(line);
                if (t.size() > 2 && t.back() == ']' &&
                    splitPath(t.substr(1, t.size() - 2), parts)) {
                    // A header that appears twice leads to the same key, so its values are merged.
                    cur = ensure(parts);
                    skipping = false;
                    continue;
                }
                // The lines below a bad header are then kept as text too; otherwise its values
                // would slip into the key above.
                skipping = true;
            }
            RegValue v;
            if (!skipping && cur && parseValue(line, v)) {
                // For a name given twice the later line wins.
                setValue(*cur, std::move(v));
                continue;
            }
            keep.emplace_back(line);
        }
    }

    static void setValue(RegKey& k, RegValue v) {
        for (auto& o : k.values)
            if (sameName(o.name, v.name)) {
                // Replaced in place, so the value keeps its position, and with it its enumeration
                // index, and its first spelling.
                o.type = v.type;
                o.data = std::move(v.data);
                return;
            }
        k.values.push_back(std::move(v));
    }

    std::string format() const {
        std::string s;
        for (auto& l : preamble)
            s += l + "\n";
        for (auto& k : keys) {
            if (!s.empty()) s += '\n';
            s += "[" + k.path + "]\n";
            for (auto& v : k.values)
                s += formatValue(v) + "\n";
            for (auto& l : k.kept)
                s += l + "\n";
        }
        return s;
    }
};

LONG loadHive(Hive& h) {
    std::string text;
    // A registry file that does not exist yet loads as an empty hive. No lock is needed, because
    // writers swap the file whole.
    if (!readTextFile(registryPath(), text)) return ERROR_ACCESS_DENIED;
    h.parse(text);
    return ERROR_SUCCESS;
}

// Read-modify-write of the hive; edit returns a Win32 error, and the file is
// written only when edit succeeds and says it changed something.
LONG editHive(const std::function<LONG(Hive&, bool& changed)>& edit) {
    std::string path = registryPath();
    if (!makeFolders(folderOf(path))) return ERROR_PATH_NOT_FOUND;
    LONG result = ERROR_SUCCESS;
    DWORD io = rewriteTextFile(path, [&](std::string& text, bool) {
        Hive h;
        h.parse(text);
        bool changed = false;
        result = edit(h, changed);
        // A false return leaves the file untouched; the edit's own error still reaches the caller
        // through result.
        if (result != ERROR_SUCCESS || !changed) return false;
        text = h.format();
        return true;
    });
    // A file error outranks the edit's result, since the change was then not stored.
    return io != ERROR_SUCCESS ? LONG(io) : result;
}

// ---- handles ----

std::mutex& handleLock() {
    static std::mutex m;
    return m;
}

// Lets a handle be checked before it is followed, so that a closed or made-up pointer is never
// read.
std::set<HKEY__*>& liveHandles() {
    static std::set<HKEY__*> s;
    return s;
}

// The full path of a root or opened key; false for an invalid handle.
bool keyPath(HKEY key, std::string& path) {
    uintptr_t v = uintptr_t(key);
    // The predefined roots are plain numbers, not pointers, and are never in the set.
    if (v >= 0x80000000u && v <= 0x80000002u) {
        path = kRoots[v - 0x80000000u];
        return true;
    }
    std::lock_guard<std::mutex> g(handleLock());
    if (!liveHandles().count(key)) return false;
    // Copied under the lock, because another thread may close and free the key right after.
    path = key->path;
    return true;
}

LONG subPath(HKEY key, LPCSTR sub, std::vector<std::string>& parts) {
    std::string base;
    if (!keyPath(key, base)) return ERROR_INVALID_HANDLE;
    // A null or empty name means the key itself.
    if (sub && *sub) base += std::string("\\") + sub;
    return splitPath(base, parts) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

HKEY newHandle(const std::string& path) {
    auto* k = new HKEY__{path};
    std::lock_guard<std::mutex> g(handleLock());
    liveHandles().insert(k);
    return k;
}

// Copies a value's data to a caller's buffer by the RegQueryValueEx rules.
LONG fillData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (type) *type = v.type;
    if (!size) return ERROR_SUCCESS;
    DWORD need = DWORD(v.data.size());
    LONG r = ERROR_SUCCESS;
    if (data) {
        if (*size < need)
            r = ERROR_MORE_DATA;
        else
            memcpy(data, v.data.data(), need);
    }
    *size = need;
    return r;
}

// Copies a name to a buffer of *len chars; *len becomes its length.
LONG fillName(const std::string& s, LPSTR name, LPDWORD len) {
    if (!name || !len) return ERROR_INVALID_PARAMETER;
    // On entry *len counts room for the terminator, on return it does not: "Run" needs 4 and
    // reports 3. On ERROR_MORE_DATA it is left unchanged.
    if (*len < s.size() + 1) return ERROR_MORE_DATA;
    memcpy(name, s.c_str(), s.size() + 1);
    *len = DWORD(s.size());
    return ERROR_SUCCESS;
}

// The key at PATH in H; a root always exists (added when H lacks it).
RegKey* keyOrRoot(Hive& h, const std::string& path) {
    RegKey* k = h.find(path);
    // No backslash means a root. The entry made here lives in memory and reaches the file only if
    // the caller's edit is written.
    if (!k && path.find('\\') == std::string::npos) {
        h.keys.push_back(RegKey{path, {}, {}});
        k = &h.keys.back();
    }
    return k;
}

// Loads the hive and finds the key of a handle.
LONG openedKey(HKEY key, Hive& h, RegKey*& k, std::string& path) {
    if (!keyPath(key, path)) return ERROR_INVALID_HANDLE;
    if (LONG r = loadHive(h)) return r;
    k = keyOrRoot(h, path);
    return k ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The key of a handle that an enumeration reads; NAME and NAMELEN are
// required.
LONG enumeratedKey(HKEY key, LPSTR name, LPDWORD nameLen, Hive& h, RegKey*& k) {
    std::string path;
    // A bad handle or deleted key is reported before a missing name buffer.
    if (LONG r = openedKey(key, h, k, path)) return r;
    return name && nameLen ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// The user's regional settings, which the system keeps whether or not
// anything wrote them: an unset "Locale" is the user's locale (LC_ALL,
// LC_MESSAGES, LANG), Japanese as "00000411", anything else as "00000409".
const char kIntlKey[] = "HKEY_CURRENT_USER\\Control Panel\\International";

bool isIntlKey(const std::string& path) {
    return sameName(path, kIntlKey);
}

RegValue userLocale() {
    const char* lang = nullptr;
    // An empty variable counts as unset, and the next one is asked.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if ((lang = getenv(v)) && *lang) break;
    // The character after "ja" must end the language code: "ja_JP.UTF-8" matches, "jam" does not.
    const bool ja = lang && strncmp(lang, "ja", 2) == 0 && (lang[2] == 0 || lang[2] == '_' ||
                                                             lang[2] == '.' || lang[2] == '@');
    // The terminator is part of the data, as with stored strings.
    return RegValue{"Locale", REG_SZ, std::string(ja ? "00000411" : "00000409") + '\0'};
}

template <class F> LONG guarded(F f) {
    try {
        return f();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

// Access rights are not looked at, and a malformed path is reported as a key that was not found.
WINBASEAPI LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub, DWORD, REGSAM, PHKEY result) {
    return guarded([&]() -> LONG {
        if (!result) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        std::vector<std::string> parts;
        if (LONG r = subPath(key, sub, parts))
            return r == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : r;
        Hive h;
        if (LONG r = loadHive(h)) return r;
        std::string path = joinPath(parts, parts.size());
        if (parts.size() > 1) {
            RegKey* k = h.find(path);
            // The regional settings key opens even when the file lacks it, so that its Locale can
            // be queried.
            if (!k && !isIntlKey(path)) return ERROR_FILE_NOT_FOUND;
            // Takes the spelling of the file, not that of the caller.
            if (k) path = k->path;
        }
        *result = newHandle(path);
        return ERROR_SUCCESS;
    });
}

WINBASEAPI LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub, DWORD, LPSTR, DWORD, REGSAM,
                                       LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    return guarded([&]() -> LONG {
        if (!result) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        std::vector<std::string> parts;
        if (LONG r = subPath(key, sub, parts)) return r;
        std::string path = joinPath(parts, parts.size());
        bool created = false;
        LONG r = ERROR_SUCCESS;
        // A bare root is always there, so it is opened without touching the file.
        if (parts.size() > 1) {
            r = editHive([&](Hive& h, bool& changed) -> LONG {
                RegKey* k = h.ensure(parts, &created);
                path = k->path;
                // Opening an existing key leaves the file unwritten.
                changed = created;
                return ERROR_SUCCESS;
            });
        }
        if (r) return r;
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = newHandle(path);
        return ERROR_SUCCESS;
    });
}

WINBASEAPI LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                        LPDWORD size) {
    return guarded([&]() -> LONG {
        Hive h;
        RegKey* k;
        std::string path;
        std::string_view want = name ? name : "";
        // The error is held back, because the regional settings key may answer without being in
        // the file.
        LONG r = openedKey(key, h, k, path);
        if (r == ERROR_SUCCESS)
            for (auto& v : k->values)
                if (sameName(v.name, want)) return fillData(v, type, data, size);
        // Reached when no stored value matched, so a Locale in the file goes before the user's
        // environment.
        if ((r == ERROR_SUCCESS || r == ERROR_KEY_DELETED) && isIntlKey(path) &&
            sameName(want, "Locale"))
            return fillData(userLocale(), type, data, size);
        return r ? r : ERROR_FILE_NOT_FOUND;
    });
}

WINBASEAPI LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                                      DWORD size) {
    return guarded([&]() -> LONG {
        std::string path;
        if (!keyPath(key, path)) return ERROR_INVALID_HANDLE;
        if (!data && size) return ERROR_INVALID_PARAMETER;
        RegValue v{name ? name : "", type, std::string((const char*)data, data ? size : 0)};
        // Strings are kept terminated, so that a reader always gets the terminator.
        if (isStringType(type) && (v.data.empty() || v.data.back() != '\0')) v.data += '\0';
        return editHive([&](Hive& h, bool& changed) -> LONG {
            // A value set on a root not yet in the file adds that root; any other absent key was
            // deleted after the handle was opened.
            RegKey* k = keyOrRoot(h, path);
            if (!k) return ERROR_KEY_DELETED;
            // Moving v is fine, since rewriteTextFile runs the edit at most once.
            Hive::setValue(*k, std::move(v));
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

WINBASEAPI LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLen, LPDWORD,
                                     LPSTR cls, LPDWORD clsLen, PFILETIME lastWrite) {
    return guarded([&]() -> LONG {
        Hive h;
        RegKey* k;
        if (LONG r = enumeratedKey(key, name, nameLen, h, k)) return r;
        // The list is built anew for each call, so deleting a key during an enumeration shifts the
        // indexes of those after it.
        std::vector<std::string> subs = h.children(k->path);
        if (index >= subs.size()) return ERROR_NO_MORE_ITEMS;
        if (LONG r = fillName(subs[index], name, nameLen)) return r;
        // Classes and write times are not stored, so they read as empty and zero.
        if (cls && clsLen && *clsLen) *cls = '\0';
        if (clsLen) *clsLen = 0;
        if (lastWrite) *lastWrite = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

WINBASEAPI LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLen, LPDWORD,
                                     LPDWORD type, LPBYTE data, LPDWORD size) {
    return guarded([&]() -> LONG {
        Hive h;
        RegKey* k;
        if (LONG r = enumeratedKey(key, name, nameLen, h, k)) return r;
        if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
        // Values come in the order of the file, not sorted like subkeys.
        const RegValue& v = k->values[index];
        // The name is copied first, so it is already filled in when the data then gives
        // ERROR_MORE_DATA.
        if (LONG r = fillName(v.name, name, nameLen)) return r;
        return fillData(v, type, data, size);
    });
}

WINBASEAPI LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    return guarded([&]() -> LONG {
        std::string path;
        if (!keyPath(key, path)) return ERROR_INVALID_HANDLE;
        std::string_view want = name ? name : "";
        return editHive([&](Hive& h, bool& changed) -> LONG {
            // Uses find and not keyOrRoot, as a root without an entry has no values to delete.
            RegKey* k = h.find(path);
            if (!k)
                return path.find('\\') == std::string::npos ? ERROR_FILE_NOT_FOUND
                                                            : ERROR_KEY_DELETED;
            for (size_t i = 0; i < k->values.size(); ++i)
                if (sameName(k->values[i].name, want)) {
                    k->values.erase(k->values.begin() + long(i));
                    changed = true;
                    return ERROR_SUCCESS;
                }
            return ERROR_FILE_NOT_FOUND;
        });
    });
}

WINBASEAPI LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub) {
    return guarded([&]() -> LONG {
        if (!sub) return ERROR_INVALID_PARAMETER;
        std::vector<std::string> parts;
        if (LONG r = subPath(key, sub, parts)) return r;
        if (parts.size() == 1) return ERROR_ACCESS_DENIED; // a root stays
        std::string path = joinPath(parts, parts.size());
        return editHive([&](Hive& h, bool& changed) -> LONG {
            RegKey* k = h.find(path);
            if (!k) return ERROR_FILE_NOT_FOUND;
            // A key with subkeys is refused, as on Windows, so no child is left without its
            // parent.
            if (!h.children(k->path).empty()) return ERROR_ACCESS_DENIED;
            // Handles still open on the key stay valid as handles but answer ERROR_KEY_DELETED
            // from now on, unless the key is made again.
            h.keys.erase(h.keys.begin() + (k - h.keys.data()));
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

WINBASEAPI LONG WINAPI RegCloseKey(HKEY key) {
    uintptr_t v = uintptr_t(key);
    if (v >= 0x80000000u && v <= 0x80000002u) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> g(handleLock());
    // An unknown or already closed handle is not in the set, so it is never deleted twice.
    if (!liveHandles().erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
