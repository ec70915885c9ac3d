// Host paths: split, join, relative and absolute forms, abbreviation; the
// project name and the work folder.
#include "utl.h"

#include <mvxcore.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits, joins and converts host paths as text, and chooses the folder the GUI works in.
// utlLastBackslash supplies the cut between folder and name on which the split and extension
// functions rest. Several builders assemble their result in a std::string and pass it to put(),
// which checks the length before it writes. The project name is the one piece of state kept here:
// while it is set it decides the work folder, and once it is cleared the last loaded program and
// then the current folder take over.
std::string g_projectName;

// Copies S into OUT (MAX_PATH bytes); refused when it does not fit.
int put(char* out, const std::string& s) {
    // The NUL needs a byte too, so MAX_PATH - 1 is the longest text that fits. Emptying OUT keeps
    // a caller that ignores the result from reading an old path.
    if (s.size() >= MAX_PATH) {
        out[0] = 0;
        return UTL_NAME_TOO_LONG;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

bool isNetwork(const char* p) {
    return p[0] == '/' && p[1] == '/';
}

// The start of the last UTF-8 character boundary at or before N.
size_t charBoundary(const std::string& s, size_t n) {
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    // Bytes of the form 10xxxxxx continue a character, so N has moved back to the byte that starts
    // one. With C3 A9 and N = 1 the result is 0, and the character is dropped whole instead of
    // halved.
    return n;
}

std::string stripSlash(const char* p) {
    CString s(p);
    utlStripTrailingBackslash(s);
    return std::string(s);
}

} // namespace

int utlIsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int utlSplitPath(const char* path, char* folder, char* name) {
    const int cut = utlLastBackslash(path);
    // The copy lets FOLDER or NAME be the same buffer as PATH. "/a/b.c" has its cut at 3 and gives
    // "/a/" and "b.c".
    const std::string p(path);
    int rc = 0;
    if (folder) rc = put(folder, p.substr(0, size_t(cut)));
    if (name && !rc) rc = put(name, p.substr(size_t(cut)));
    return rc;
}

int utlMakeFullPath(char* folder, const char* name) {
    std::string s(folder);
    if (!s.empty() && s.back() != '/') s += '/';
    // One leading '/' of the name gives way to the one that ends the folder: "/a" and "/b" make
    // "/a/b". With an empty folder it stays, so an absolute name remains absolute.
    if (!s.empty() && name[0] == '/') ++name;
    s += name;
    if (s.size() >= MAX_PATH) return UTL_NAME_TOO_LONG;
    memcpy(folder, s.c_str(), s.size() + 1);
    return 0;
}

CString utlMakeFullPathStr(const CString& folder, const char* name) {
    std::string s(folder);
    if (!s.empty() && s.back() != '/') s += '/';
    if (!s.empty() && name[0] == '/') ++name;
    s += name;
    return CString(s.c_str());
}

void utlGetExt(const char* path, char* out) {
    // The search starts after the last '/', so a dot in a folder name doesn't count: "/a.b/c" has
    // no extension.
    const char* name = path + utlLastBackslash(path);
    const char* dot = strrchr(name, '.');
    strcpy(out, dot ? dot : "");
}

int utlReplaceExt(char* out, const char* path, const char* ext) {
    const char* name = path + utlLastBackslash(path);
    const char* dot = strrchr(name, '.');
    // Without a dot the whole path is kept and EXT is appended. EXT has to bring its own dot.
    std::string s(path, dot ? size_t(dot - path) : strlen(path));
    return put(out, s + ext);
}

int utlMakeRelPath(char* out, const char* base, const char* path) {
    if (!*path) return put(out, "");
    if (isNetwork(base) || isNetwork(path)) return put(out, path);
    if (base[0] != '/' || path[0] != '/') return put(out, "");
    if (utlSameDir(base, path)) return put(out, ".");
    std::string b(base);
    // The closing '/' makes the last folder of the base count as a level of its own.
    if (b.back() != '/') b += '/';
    const std::string p(path);
    // Walk the common part; the end of the base counts as a difference.
    size_t i = 0, lastSlash = 0;
    int depth = 0;
    while (i < b.size() && i < p.size() && b[i] == p[i]) {
        if (b[i] == '/') {
            lastSlash = i;
            ++depth;
        }
        ++i;
    }
    // Each '/' of the base beyond the common part is one level to climb. For base "/a/b/" and path
    // "/a/c/d" the common part is "/a/" with depth 2, the base has 3 slashes, and the result is
    // "../c/d".
    int baseSlashes = depth;
    for (size_t j = i; j < b.size(); ++j)
        if (b[j] == '/') ++baseSlashes;
    const std::string rest = p.substr(lastSlash + 1);
    // Only the root is shared, so the path stays absolute instead of climbing all the way up. From
    // base "/" itself the path "/x" still becomes "x".
    if (depth == 1 && baseSlashes > 1) return put(out, "/" + rest);
    std::string s;
    for (int k = 0; k < baseSlashes - depth; ++k) s += "../";
    return put(out, s + rest);
}

int utlMakeAbsPath(char* out, const char* base, const char* rel) {
    if (!*rel || base[0] != '/') return put(out, "");
    if (rel[0] == '/') return put(out, rel);
    if (strcmp(rel, ".") == 0 || strcmp(rel, "./") == 0) return put(out, base);
    if (strncmp(rel, "..", 2) != 0) {
        char folder[MAX_PATH];
        // Whatever follows the last '/' of the base is dropped, which is why a base folder needs
        // its trailing '/'. "/p/q/" with "a" gives "/p/q/a", but "/p/q" gives "/p/a".
        if (int rc = utlSplitPath(base, folder, nullptr)) return rc;
        if (int rc = utlMakeFullPath(folder, rel)) return rc;
        return put(out, folder);
    }
    // Steps up: the first "..", then one for each "/.." that follows.
    int steps = 1;
    const char* r = rel + 2;
    while (r[0] == '/' && r[1] == '.' && r[2] == '.') {
        ++steps;
        r += 3;
    }
    // The rest keeps its leading '/', because the base is cut just before one.
    const std::string rest = (r[0] == '/') ? std::string(r) : std::string();
    const bool net = isNetwork(base);
    const std::string b(base);
    std::vector<size_t> slashes;
    // The two slashes that open a network path are not levels, so counting starts behind them.
    for (size_t i = net ? 2 : 0; i < b.size(); ++i)
        if (b[i] == '/') slashes.push_back(i);
    // Keep the base up to its slash number (slashes - steps); more steps than
    // levels stop at the root ("//server" for a network path).
    const int keep = int(slashes.size()) - steps;
    std::string s;
    if (keep >= 1) s = b.substr(0, slashes[size_t(keep - 1)]);
    else if (net) s = slashes.empty() ? b : b.substr(0, slashes[0]);
    s += rest;
    // Climbing to the top with nothing to add leaves an empty text: "/a/" with ".." ends here.
    if (s.empty()) s = "/";
    return put(out, s);
}

int utlAbbreviatePath(const char* path, char* out, int maxLen) {
    std::string p(path);
    if (int(p.size()) <= maxLen) {
        put(out, p);
        return 0;
    }
    // Without this the last component would be just the closing '/'.
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t last = p.rfind('/');
    if (last == std::string::npos) {
        put(out, path);
        return 0;
    }
    const std::string root = p[0] == '/' ? "/" : "";
    std::string comp = p.substr(last); // with its leading '/'
    // The 3 is for the dots. With maxLen 12 an absolute path has 12 - 1 - 3 = 8 bytes left, so
    // "/home/user/project/file" becomes "/.../file".
    const int room = maxLen - int(root.size()) - 3;
    // There is no room for the dots and even one byte of the component, so the start of the path
    // is shown instead, cut between characters.
    if (room < 1) {
        put(out, p.substr(0, charBoundary(p, size_t(maxLen > 0 ? maxLen : 0))));
        return 1;
    }
    if (int(comp.size()) > room) comp.resize(charBoundary(comp, size_t(room)));
    put(out, root + "..." + comp);
    return 1;
}

int utlStripTrailingBackslash(CString& path) {
    std::string s(path);
    const bool quoted = s.size() >= 2 && s.back() == '"';
    // START and END enclose the text inside the quotes, so "/a/" in quotes loses its slash and
    // keeps both quotes. A span of one character is the root and is left alone.
    const size_t end = quoted ? s.size() - 1 : s.size();
    const size_t start = (quoted && s[0] == '"') ? 1 : 0;
    // The root stays.
    if (end == 0 || s[end - 1] != '/' || end - start <= 1) return 0;
    s.erase(end - 1, 1);
    path = s.c_str();
    return 1;
}

int utlSameDir(const char* a, const char* b) {
    // The comparison is purely textual: links and ".." are not resolved, and neither folder has to
    // exist.
    return stripSlash(a) == stripSlash(b) ? 1 : 0;
}

int utlHasDriveLetter(const char* path) {
    return path && path[0] == '/' ? 1 : 0;
}

int utlLastBackslash(const char* path) {
    const char* s = strrchr(path, '/');
    // One past the slash serves both as the length of the folder part and as the index of the
    // name.
    return s ? int(s - path) + 1 : 0;
}

int utlDirPartLen(const char* path) {
    const int n = utlLastBackslash(path);
    if (n == 0) return 0;
    return n == 1 ? 1 : n - 1;
}

int utlFileExists(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return stat(path, &st) == 0 ? 1 : 0;
}

int utlIsDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int utlRenameReplace(const char* oldPath, const char* newPath) {
    // rename can't move a file to another file system, so both paths have to be on the same one.
    return rename(oldPath, newPath) == 0 ? 1 : 0;
}

int utlGetFullPath(char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    fclose(f);
    // realpath resolves links and "..", and allocates its result, which is freed below whether it
    // fits or not. PATH is changed only on success.
    char* full = realpath(path, nullptr);
    if (!full) return -1;
    const int rc = strlen(full) < MAX_PATH ? 0 : -1;
    if (!rc) strcpy(path, full);
    free(full);
    return rc;
}

void utlGetModuleDir(char* out) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    utlSplitPath(exe, out, nullptr);
}

int pathResolveFromExeDir(char* path) {
    char dir[MAX_PATH];
    utlGetModuleDir(dir);
    if (int rc = utlMakeFullPath(dir, path)) return rc;
    // PATH is both input and output, so it is overwritten only after the join has succeeded.
    strcpy(path, dir);
    return 0;
}

int pathWinDir(char* name) {
    char dir[MAX_PATH];
    // A buffer that is too small is reported by returning the size needed, hence the comparison
    // with MAX_PATH.
    if (GetWindowsDirectoryA(dir, MAX_PATH) >= MAX_PATH) return UTL_NAME_TOO_LONG;
    if (int rc = utlMakeFullPath(dir, name)) return rc;
    strcpy(name, dir);
    return 0;
}

int pathMake(char* out, const char* folder, const char* name) {
    std::string s(folder);
    if (!s.empty() && s.back() != '/') s += '/';
    return put(out, s + name);
}

void utlGetCurDir(char* out) {
    if (!getcwd(out, 256)) out[0] = 0;
}

int utlHasProjectName() {
    return g_projectName.empty() ? 0 : 1;
}

int utlGetProjectName(char* out) {
    put(out, g_projectName);
    return utlHasProjectName();
}

void utlSetProjectName(const char* path) {
    g_projectName = path ? path : "";
}

void utlClearProjectName() {
    g_projectName.clear();
}

void utlGetLastLoadPath(int* number, char* path) {
    char name[MAX_PATH] = {};
    int n = 0;
    while (n < 20 && FioPno2Pname(uint32_t(n + 1), name) == 0) ++n;
    *number = n;
    path[0] = 0;
    if (n == 0) return;
    char dir[MAX_PATH] = {};
    // The counting loop may have ended with a failed query for n + 1, so the name of program n is
    // fetched again.
    FioPno2Pname(uint32_t(n), name);
    if (FioGetPpath(uint32_t(n), dir) != 0) return;
    if (utlMakeFullPath(dir, name) == 0) strcpy(path, dir);
}

void utlGetWorkDir(char* out) {
    char path[MAX_PATH];
    if (utlGetProjectName(path)) {
        utlSplitPath(path, out, nullptr);
        return;
    }
    int n = 0;
    utlGetLastLoadPath(&n, path);
    // A program can be loaded while its path stays empty, when its folder can't be had or the join
    // is too long. The current folder serves then.
    if (n > 0 && path[0]) {
        utlSplitPath(path, out, nullptr);
        return;
    }
    utlGetCurDir(out);
}

void utlGetWorkDirStr(CString& out) {
    char dir[MAX_PATH];
    utlGetWorkDir(dir);
    out = dir;
}
