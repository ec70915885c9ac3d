// Loading modules by name: name mapping, search order, failures, lookups.
#include <windows.h>

#include "w32_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

using w32test::exeDir;

typedef int (*IdFn)();

int idOf(HMODULE m) {
    IdFn f = m ? MvxProc<IdFn>(m, "w32t_id") : nullptr;
    return f ? f() : -1;
}

// Runs the test body in another current folder and goes back after.
struct InDir {
    std::string old;
    explicit InDir(const std::string& dir) {
        char buf[PATH_MAX];
        old = getcwd(buf, sizeof buf);
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDir() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

TEST(Module, NameMapping) {
    InDir cwd("/");
    const std::string bin = exeDir();
    struct Case {
        std::string name;
        int id;
    } cases[] = {
        {"w32t_mod", 1},        {"w32t_mod.DLL", 1},
        {"w32t_mod.dll", 1},    {"W32T_MOD.Dll", 1}, // case of the base name does not matter either
        {"w32t_mod.so", 1},     {"w32t_mod.utl", 3},
        {bin + "/w32t_mod", 1}, {bin + "\\w32t_cwd\\w32t_mod.DLL", 2},
        {"w32t_mod.xyz", -1},   {"no_such_module", -1},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        HMODULE m = LoadLibraryA(c.name.c_str());
        EXPECT_EQ(idOf(m), c.id) << c.name;
        if (m)
            EXPECT_TRUE(FreeLibrary(m));
        else
            EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << c.name;
    }
}

TEST(Module, SearchOrder) {
    InDir cwd(exeDir() + "/w32t_cwd");
    // The program's folder wins over the current folder...
    HMODULE a = LoadLibraryA("w32t_mod");
    EXPECT_EQ(idOf(a), 1);
    // ...which is searched for what the program's folder lacks.
    HMODULE b = LoadLibraryA("w32t_onlycwd");
    EXPECT_EQ(idOf(b), 4);
    // The calling module's folder: only a module there finds its neighbour.
    EXPECT_EQ(LoadLibraryA("w32t_near"), nullptr);
    HMODULE loader = LoadLibraryA(("../w32t_sub/w32t_loader"));
    ASSERT_NE(loader, nullptr);
    auto load = MvxProc<HMODULE (*)(const char*)>(loader, "w32t_load");
    ASSERT_NE(load, nullptr);
    HMODULE c = load("w32t_near");
    EXPECT_EQ(idOf(c), 5);
    for (HMODULE m : {a, b, c, loader})
        if (m) FreeLibrary(m);
}

TEST(Module, FailuresLeaveNothing) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("w32t_bad"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA("w32t_bad"), nullptr);

    HMODULE m = LoadLibraryA("w32t_mod");
    ASSERT_NE(m, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, "no_such_symbol"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    int junk = 0;
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&junk), "w32t_id"), nullptr);
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&junk)));
    FreeLibrary(m);
}

// A number below 0x10000 in place of the name is an ordinal.
TEST(Module, OrdinalIsItsNumberedExport) {
    HMODULE m = LoadLibraryA("w32t_mod");
    ASSERT_NE(m, nullptr);
    auto seven = MvxProc<int (*)()>(m, reinterpret_cast<LPCSTR>(uintptr_t(7)));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven(), 71);
    EXPECT_EQ(GetProcAddress(m, "mvx_ordinal_7"), reinterpret_cast<FARPROC>(seven));
    for (uintptr_t missing : {uintptr_t(0), uintptr_t(8), uintptr_t(0xFFFF)}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(missing)), nullptr) << missing;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    }
    FreeLibrary(m);
}

TEST(Module, HandlesAndFileNames) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    char buf[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), DWORD(n));
    EXPECT_STREQ(buf, exe);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buf, sizeof buf), DWORD(n));

    // Truncated as Win32 does it: size returned, text cut and terminated.
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 5), 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(buf), std::string(exe, 4));

    EXPECT_EQ(GetModuleHandleA("w32t_mod"), nullptr);
    HMODULE m = LoadLibraryA("w32t_mod.DLL");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetModuleHandleA("w32t_mod"), m);
    EXPECT_EQ(GetModuleHandleA("W32T_MOD.DLL"), m);
    EXPECT_NE(GetModuleHandleA("mvxwin32"), nullptr);
    DWORD len = GetModuleFileNameA(m, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, len), exeDir() + "/w32t_mod.so");
    // GetModuleHandleA took no reference: one FreeLibrary unloads it.
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandleA("w32t_mod"), nullptr);

    // The main program, named without extension, answers to NAME.exe.
    std::string base = std::string(exe).substr(std::string(exe).rfind('/') + 1);
    EXPECT_EQ(GetModuleHandleA((base + ".EXE").c_str()), GetModuleHandleA(nullptr));
    EXPECT_EQ(GetModuleHandleA((base + "x.exe").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA("w32t_mod.exe"), nullptr);
}

TEST(Module, CommandLineJoinsTheArguments) {
    std::string want;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            want += c ? char(c) : ' ';
        std::fclose(f);
    }
    if (!want.empty()) want.pop_back();
    ASSERT_NE(GetCommandLineA(), nullptr);
    EXPECT_EQ(std::string(GetCommandLineA()), want);
    EXPECT_EQ(GetCommandLineA(), GetCommandLineA()) << "the same text each time";
}

} // namespace
