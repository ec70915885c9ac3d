// A list box filled with the names of a folder that match a pattern
// (LB_DIR, DlgDirListA). Read-only is a file this user cannot write (for
// the super-user: one without write bits),
// hidden a name with a leading '.'; there are no system files or drives.
#include "mfc/commctl.h"

#include "mfcinternal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Wildcards '*' and '?', any case; "*.*" takes every name.
bool matches(const char* pat, const char* name) {
    if (std::strcmp(pat, "*.*") == 0) return true;
    if (!*pat) return !*name;
    if (*pat == '*') {
        for (const char* n = name;; ++n) {
            if (matches(pat + 1, n)) return true;
            if (!*n) return false;
        }
    }
    if (!*name) return false;
    if (*pat != '?' && std::tolower(static_cast<unsigned char>(*pat)) !=
                           std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return matches(pat + 1, name + 1);
}

struct Spec {
    std::string folder;  // host form, "." for the current one
    std::string pattern; // "*" when none was given
};

bool splitSpec(LPCSTR spec, Spec* out) {
    char host[MAX_PATH * 2];
    if (!spec || !*spec) {
        out->folder = ".";
        out->pattern = "*";
        return true;
    }
    if (!MvxHostPath(spec, host, sizeof host)) return false;
    std::string p = host;
    struct stat st{};
    // A bare folder lists everything in it.
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        out->folder = p;
        out->pattern = "*";
        return true;
    }
    size_t slash = p.rfind('/');
    out->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    out->pattern = slash == std::string::npos ? p : p.substr(slash + 1);
    if (out->pattern.empty()) out->pattern = "*";
    return stat(out->folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Entry {
    std::string name;
    bool dir;
};

// The names of SPEC that TYPE takes, in name order; false when the folder
// cannot be read.
bool listSpec(const Spec& spec, UINT type, std::vector<std::string>* out) {
    DIR* d = opendir(spec.folder.c_str());
    if (!d) return false;
    std::vector<Entry> entries;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        if (!matches(spec.pattern.c_str(), n)) continue;
        std::string path = spec.folder + "/" + n;
        struct stat st{};
        if (stat(path.c_str(), &st) != 0) continue;
        bool dir = S_ISDIR(st.st_mode);
        if (!dir && !S_ISREG(st.st_mode)) continue; // devices, sockets: system files
        UINT attrs = 0;
        if (n[0] == '.') attrs |= DDL_HIDDEN;
        if (!dir && (access(path.c_str(), W_OK) != 0 ||
                     (geteuid() == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))))
            attrs |= DDL_READONLY; // the super-user goes by the mode bits
        if (dir) {
            if (!(type & DDL_DIRECTORY) || (attrs & ~type)) continue;
        } else {
            // Every attribute the file has must be asked for; exclusive
            // takes only files with one of them.
            if (attrs & ~type & (DDL_HIDDEN | DDL_READONLY)) continue;
            if ((type & DDL_EXCLUSIVE) && !(attrs & type & (DDL_HIDDEN | DDL_READONLY))) continue;
        }
        entries.push_back(Entry{n, dir});
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return MvxNameCompare(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (const Entry& e : entries)
        out->push_back(e.dir ? "[" + e.name + "]" : e.name);
    return true;
}

} // namespace

LRESULT mvxListBoxDir(HWND list, WPARAM type, LPARAM spec) {
    Spec s;
    std::vector<std::string> names;
    if (!splitSpec(reinterpret_cast<LPCSTR>(spec), &s) ||
        !listSpec(s, static_cast<UINT>(type), &names))
        return LB_ERR;
    LRESULT last = LB_ERR;
    for (const std::string& n : names) {
        LRESULT r = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        if (r < 0) return LB_ERR;
        last = r;
    }
    return last;
}

int WINAPI DlgDirListA(HWND dlg, LPSTR spec, int listId, int staticId, UINT type) {
    Spec s;
    if (!splitSpec(spec, &s)) return FALSE;
    if (listId) {
        HWND list = GetDlgItem(dlg, listId);
        if (!list) return FALSE;
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        std::string pattern = s.folder + "/" + s.pattern;
        if (mvxListBoxDir(list, type, reinterpret_cast<LPARAM>(pattern.c_str())) == LB_ERR &&
            SendMessageA(list, LB_GETCOUNT, 0, 0) != 0)
            return FALSE;
    }
    if (staticId) {
        char full[PATH_MAX];
        SetDlgItemTextA(dlg, staticId, realpath(s.folder.c_str(), full) ? full : s.folder.c_str());
    }
    // The caller's text keeps only the pattern.
    if (spec && s.pattern.size() <= std::strlen(spec)) std::strcpy(spec, s.pattern.c_str());
    return TRUE;
}
