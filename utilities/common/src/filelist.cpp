/*
 * Lists files by extension and takes paths apart with POSIX calls, while accepting both slash and
 * backslash as separators. The listing filters a folder's entries through the extension test and
 * keeps regular files. The path functions work on text alone and don't ask whether the file
 * exists.
 */
#include "filelist.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds ASCII letters alone, so the result does not depend on the locale.
char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

bool utilHasExtension(const std::string& name, const char* ext) {
    const size_t n = std::strlen(ext);
    // EXT is given without its dot, and at least one character must stand before the dot: for
    // "hex" the name "a.hex" passes and ".hex" does not.
    if (name.size() < n + 2 || name[name.size() - n - 1] != '.') return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerChar(name[name.size() - n + i]) != lowerChar(ext[i])) return false;
    return true;
}

// Answers names without their folder, sorted by byte value. A folder that can't be opened gives an
// empty list, and an empty folder name means the current one.
std::vector<std::string> utilListFiles(const std::string& folder, const char* ext) {
    std::vector<std::string> names;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (!utilHasExtension(name, ext)) continue;
        struct stat st {};
        const std::string full = dir + (dir.back() == '/' ? "" : "/") + name;
        // stat follows symbolic links, so a link to a regular file is listed.
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A relative BASE is itself put behind the current folder. "../x.hex" with base "/a/b" becomes
// "/a/x.hex".
std::string utilAbsolutePath(const std::string& path, const std::string& base) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || p[0] != '/') {
        std::string b = base;
        std::replace(b.begin(), b.end(), '\\', '/');
        if (b.empty() || b[0] != '/') {
            char cwd[4096];
            const std::string here = getcwd(cwd, sizeof cwd) ? cwd : "/";
            b = b.empty() ? here : here + "/" + b;
        }
        p = b + "/" + p;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        const size_t j = std::min(p.find('/', i), p.size());
        const std::string part = p.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root is dropped, so the result can't climb above "/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // At the last part j equals the size, so this step ends the loop.
        i = j + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// Keeps the trailing separator, so folder and name joined give the path again.
std::string utilFolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string utilNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
