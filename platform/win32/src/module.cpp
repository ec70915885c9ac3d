// Loadable modules on dlopen: the Windows name rules and search order.
#include "win32/module.h"
#include "w32internal.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t npos = std::string::npos;

std::string exePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string dirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == npos ? path : path.substr(slash + 1);
}

std::string currentDir() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// The file that a module name means: '\\' becomes '/', ".DLL" (any case)
// or no extension becomes ".so", a trailing dot means "no extension".
std::string mapName(const char* name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    size_t slash = s.rfind('/');
    size_t base = slash == npos ? 0 : slash + 1;
    size_t dot = s.rfind('.');
    if (dot == npos || dot < base) {
        s += ".so";
    } else if (dot + 1 == s.size()) {
        s.pop_back();
    } else if (strcasecmp(s.c_str() + dot, ".dll") == 0) {
        s.replace(dot, npos, ".so");
    }
    return s;
}

// DIR/FILE if it exists, else the entry of DIR whose name matches FILE
// without regard to case (the smallest such name, so the choice is stable).
std::string findIn(const std::string& dir, const std::string& file) {
    std::string path = dir + "/" + file;
    if (access(path.c_str(), F_OK) == 0) return path;
    DIR* d = opendir(dir.c_str());
    if (!d) return std::string();
    std::string best;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, file.c_str()) == 0 && (best.empty() || best > e->d_name))
            best = e->d_name;
    }
    closedir(d);
    return best.empty() ? std::string() : dir + "/" + best;
}

// The folder of the module that holds CODE (the main program's for its own code).
std::string moduleDirOf(const void* code) {
    Dl_info info;
    link_map* lm = nullptr;
    if (code && dladdr1(code, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) && lm &&
        lm->l_name && lm->l_name[0]) {
        char real[PATH_MAX];
        if (realpath(lm->l_name, real)) return dirOf(real);
        return dirOf(lm->l_name);
    }
    return dirOf(exePath());
}

void* mainHandle() {
    static void* const handle = dlopen(nullptr, RTLD_NOW);
    return handle;
}

link_map* firstLinkMap() {
    static link_map* const first = [] {
        link_map* lm = nullptr;
        if (dlinfo(mainHandle(), RTLD_DI_LINKMAP, &lm) != 0) return static_cast<link_map*>(nullptr);
        while (lm && lm->l_prev)
            lm = lm->l_prev;
        return lm;
    }();
    return first;
}

// Runs FN(first link map) while the loader's list cannot change:
// dl_iterate_phdr holds the loader lock while it calls back.
template <class Fn> void withLoadedList(Fn fn) {
    struct Ctx {
        Fn* fn;
        link_map* first;
        bool done;
    } ctx{&fn, firstLinkMap(), false};
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* p) -> int {
            Ctx* c = static_cast<Ctx*>(p);
            if (!c->done) (*c->fn)(c->first);
            c->done = true;
            return 1;
        },
        &ctx);
}

// A module handle is the loader's link map: accept only one that is loaded,
// and copy its file name (empty for the main program).
bool isLoaded(HMODULE module, std::string* name = nullptr) {
    bool found = false;
    withLoadedList([&](link_map* first) {
        for (link_map* lm = first; lm; lm = lm->l_next) {
            if (static_cast<void*>(lm) != static_cast<void*>(module)) continue;
            found = true;
            if (name && lm->l_name) *name = lm->l_name;
            break;
        }
    });
    return found;
}

HMODULE openFile(const std::string& path) {
    void* h = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW);
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(h);
}

} // namespace

__attribute__((noinline)) HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    const void* caller = __builtin_return_address(0);
    if (!name || !*name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string file = mapName(name);
    if (file.find('/') != npos) {
        if (file[0] != '/') file = currentDir() + "/" + file;
        return openFile(findIn(dirOf(file), baseOf(file)));
    }
    const std::string dirs[] = {dirOf(exePath()), moduleDirOf(caller), currentDir()};
    for (const std::string& dir : dirs) {
        std::string path = findIn(dir, file);
        if (!path.empty()) return openFile(path);
    }
    void* h = dlopen(file.c_str(), RTLD_NOW);
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(h);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    void* h = module ? static_cast<void*>(module) : mainHandle();
    if (!isLoaded(static_cast<HMODULE>(h))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An ordinal (a small integer in place of the name) is the export
    // "mvx_ordinal_<n>"; ordinal 0 does not exist.
    const uintptr_t ordinal = reinterpret_cast<uintptr_t>(name);
    char byOrdinal[32];
    if (ordinal < 0x10000) {
        if (ordinal == 0) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        std::snprintf(byOrdinal, sizeof byOrdinal, "mvx_ordinal_%u", unsigned(ordinal));
        name = byOrdinal;
    }
    void* p = dlsym(h, name);
    if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
    return p;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (!module || !isLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buf, DWORD size) {
    std::string path;
    if (module && static_cast<void*>(module) != mainHandle()) {
        if (!isLoaded(module, &path)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    if (path.empty()) path = exePath();
    return mvxCopyTruncated(path.c_str(), path.size(), buf, size);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) return static_cast<HMODULE>(mainHandle());
    std::string file = mapName(name);
    bool byPath = file.find('/') != npos;
    if (byPath && file[0] != '/') file = currentDir() + "/" + file;
    std::string exe = exePath();
    if (byPath ? file == exe : strcasecmp(baseOf(exe).c_str(), file.c_str()) == 0)
        return static_cast<HMODULE>(mainHandle());
    // The main program has no extension here: "x.exe" names the program x.
    const size_t dot = file.rfind('.');
    if (!byPath && dot != npos && strcasecmp(file.c_str() + dot, ".exe") == 0 &&
        strcasecmp(baseOf(exe).c_str(), file.substr(0, dot).c_str()) == 0)
        return static_cast<HMODULE>(mainHandle());
    std::string found;
    withLoadedList([&](link_map* first) {
        for (link_map* lm = first; lm && found.empty(); lm = lm->l_next) {
            if (!lm->l_name || !lm->l_name[0]) continue;
            std::string loaded = lm->l_name;
            if (byPath ? loaded == file : strcasecmp(baseOf(loaded).c_str(), file.c_str()) == 0)
                found = loaded;
        }
    });
    // RTLD_NOLOAD answers the handle of a loaded object; drop the reference
    // that it takes.
    if (void* h = found.empty() ? nullptr : dlopen(found.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(h);
        return static_cast<HMODULE>(h);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

LPSTR WINAPI GetCommandLineA() {
    static const std::string line = [] {
        if (const char* given = mvxGivenCommandLine()) return std::string(given);
        std::string all, out;
        if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                all.append(buf, n);
            std::fclose(f);
        }
        if (!all.empty() && all.back() == '\0') all.pop_back();
        for (char c : all)
            out += c == '\0' ? ' ' : c;
        return out;
    }();
    return const_cast<LPSTR>(line.c_str());
}
