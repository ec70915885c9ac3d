// Files, temporary names, wsprintfA, path helpers and version records.
#include <mvxversion.h>
#include <windows.h>

#include "w32_test_util.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Checks the Win32 file, formatting and version calls on Linux, comparing their results with POSIX
// calls or fixed values. The tests that write files work in a TempDir, which makes a fresh
// directory and removes it with its content at scope end. The version tests load a module's block
// through Version and query it by sub-block path; the record declared here is the one read back
// through /proc/self/exe. The damaged-file test alters bytes of a real module, so w32t_mod.so must
// lie in exeDir().
MVX_MODULE_VERSION(3, 1, 0, 2, "", "win32 tests");

namespace {

using w32test::exeDir;

// Owns one directory for the length of a test. mkdtemp overwrites the X characters in place, so
// the template has to be a writable array. Whatever uses the directory must be finished before
// this object is destroyed.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/w32t.XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A /proc file's text; empty when it went away meanwhile (a descriptor
// closed while it was read), where the stream would throw.
std::string readProcFile(const std::string& p) {
    std::string text;
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fd);
    return text;
}

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// call sees the whole file.
void writeFile(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

TEST(File, TempPath) {
    const char* old = getenv("TMPDIR");
    // Copied because a later setenv may invalidate the pointer from getenv; after that, old only
    // tells whether the variable was set.
    std::string saved = old ? old : "";
    char buf[MAX_PATH];
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTempPathA(sizeof buf, buf), 9u);
    EXPECT_STREQ(buf, "/var/tmp/");
    EXPECT_EQ(GetTempPathA(9, buf), 10u); // too small: the size needed
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPathA(sizeof buf, buf), 5u);
    EXPECT_STREQ(buf, "/tmp/");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST(File, TempFileNameNeverUsesAnExistingNameOrLink) {
    TempDir dir;
    char name[MAX_PATH];
    // A nonzero number only forms the name.
    EXPECT_EQ(GetTempFileNameA(dir.path.c_str(), "abcdef", 0x12, name), 0x12u);
    // The prefix is cut to three characters and the number becomes four hex digits, so "abcdef"
    // and 0x12 give abc0012.TMP.
    EXPECT_EQ(std::string(name), dir.path + "/abc0012.TMP");
    EXPECT_NE(access(name, F_OK), 0);

    UINT n = GetTempFileNameA(dir.path.c_str(), "mv", 0, name);
    ASSERT_NE(n, 0u);
    struct stat st;
    ASSERT_EQ(lstat(name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    // Plant the next names: links to a victim, and an existing file.
    std::string victim = dir.path + "/victim";
    auto nameOf = [&](UINT k) {
        char b[MAX_PATH];
        GetTempFileNameA(dir.path.c_str(), "mv", k, b);
        return std::string(b);
    };
    std::vector<UINT> planted;
    // Numbers wrap at 16 bits and zero is skipped, since nameOf(0) would create a file instead of
    // just forming a name. With n = 0xFFFE the planted numbers are 0xFFFF, 1, 2 and 3.
    for (UINT k = n + 1; planted.size() < 4; ++k)
        if (k & 0xFFFF) planted.push_back(k & 0xFFFF);
    // The victim does not exist, so these links dangle: opening one for creation would bring the
    // victim into being, which is checked below.
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(symlink(victim.c_str(), nameOf(planted[i]).c_str()), 0);
    writeFile(nameOf(planted[3]), "keep");
    UINT m = GetTempFileNameA(dir.path.c_str(), "mv", 0, name);
    ASSERT_NE(m, 0u);
    for (UINT p : planted)
        EXPECT_NE(m, p);
    EXPECT_NE(m, n);
    EXPECT_NE(access(victim.c_str(), F_OK), 0); // no link was followed
    EXPECT_EQ(readFile(nameOf(planted[3])), "keep");
    EXPECT_EQ(GetTempFileNameA("/no/such/dir", "mv", 0, name), 0u);
}

TEST(File, CopyDeleteAndCurrentDirectory) {
    TempDir dir;
    std::string a = dir.path + "/a", b = dir.path + "/b";
    writeFile(a, "first");
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(readFile(b), "first");
    writeFile(a, "second");
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(readFile(b), "first");
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(readFile(b), "second");
    EXPECT_FALSE(CopyFileA((dir.path + "/none").c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(b.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    char cwd[PATH_MAX], buf[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    DWORD len = strlen(cwd);
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), len);
    EXPECT_STREQ(buf, cwd);
    EXPECT_EQ(GetCurrentDirectoryA(len, buf), len + 1);
}

// The copy's file descriptors are not inherited by a program that another
// thread starts meanwhile: watch them while a large copy runs.
TEST(File, CopyKeepsItsFilesFromChildPrograms) {
    TempDir dir;
    std::string a = dir.path + "/a", b = dir.path + "/b";
    writeFile(a, std::string(16 << 20, 'c'));
    // Copies again until the watcher has caught one in progress (a loaded
    // machine may finish a single copy before the watcher looks).
    std::atomic<bool> done{false}, caught{false};
    // Joined however the watcher's loop ends.
    std::jthread copier([&] {
        // The deadline ends the copying even if the watcher never sees a descriptor; seen then
        // stays 0 and the test fails.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!caught && std::chrono::steady_clock::now() < until)
            EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
        done = true;
    });
    int seen = 0, inherited = 0;
    while (!done) {
        // Set at the top of the next pass, so the scan that found the descriptor finishes first.
        // The copier then ends after its current copy and sets done, which ends this loop.
        if (seen > 0) caught = true;
        for (int fd = 3; fd < 256; ++fd) {
            char link[PATH_MAX];
            ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link,
                                 sizeof link - 1);
            // readlink adds no terminator, so the text is built from n. rfind at position 0
            // accepts only a leading match, which picks out descriptors open on files in the
            // test's directory.
            if (n <= 0 || std::string(link, size_t(n)).rfind(dir.path, 0) != 0) continue;
            std::string info = readProcFile("/proc/self/fdinfo/" + std::to_string(fd));
            size_t at = info.find("flags:");
            if (at == std::string::npos) continue;
            // The descriptor may have been closed and reused meanwhile:
            // parse without throwing, and count only a whole flags field.
            char* end = nullptr;
            // The kernel prints the flags in octal, hence base 8, and strtoul skips the tab after
            // the six characters of "flags:". On x86-64 Linux O_CLOEXEC is 02000000, so 02100000
            // has it set.
            const unsigned long flags = strtoul(info.c_str() + at + 6, &end, 8);
            if (end == info.c_str() + at + 6) continue;
            ++seen;
            if (!(flags & O_CLOEXEC)) ++inherited;
        }
    }
    copier.join();
    // Without a descriptor seen, the zero for inherited would pass although nothing had been
    // watched.
    EXPECT_GT(seen, 0);
    EXPECT_EQ(inherited, 0);
}

TEST(File, PathsAndNames) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\dir\\f.ext", "/dir/f.ext"},
        {"\\..\\LIB\\", "/../LIB/"},
        {"d:rel", "rel"},
        {"plain/x", "plain/x"},
    };
    char buf[32];
    for (auto& c : cases) {
        EXPECT_EQ(MvxHostPath(c.in, buf, sizeof buf), strlen(c.out)) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
    // The result /0123456789 has 11 characters and needs 12 bytes with its terminator.
    EXPECT_EQ(MvxHostPath("C:\\0123456789", buf, 11), 0u); // does not fit
    EXPECT_EQ(MvxNameCompare("OcdDrvR.UTL", "ocddrvr.utl"), 0);
    EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    SYSTEMTIME st;
    GetLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_LE(st.wMilliseconds, 999);
}

TEST(Format, Directives) {
    char buf[1100];
    // Takes the returned count, not the terminator, as the text's length, so each comparison
    // checks both the output and the return value.
    auto f = [&](int n) { return std::string(buf, size_t(n)); };
    EXPECT_EQ(f(wsprintfA(buf, "[%d][%i][%u]", 42, -7, 0xFFFFFFFFu)), "[42][-7][4294967295]");
    EXPECT_EQ(f(wsprintfA(buf, "%02X %04x %#lx %lX %x", 0xAu, 0xBEEFu, 0x1Fu, 0xABCDu, 0u)),
              "0A beef 0x1f ABCD 0");
    EXPECT_EQ(f(wsprintfA(buf, "%ld %lu %-4d| %5d %05d %+d % d", -5, 7u, 3, -12, -12, 9, 9)),
              "-5 7 3   |   -12 -0012 +9  9");
    EXPECT_EQ(f(wsprintfA(buf, "%s|%-6s|%6s|%.2s|%c%c|%%|%s", "ab", "cd", "ef", "ghij", 'x', 'y',
                          static_cast<const char*>(nullptr))),
              "ab|cd    |    ef|gh|xy|%|(null)");
    EXPECT_EQ(f(wsprintfA(buf, "%.3d %#06x %#x %08lX", 5, 0x1Fu, 0u, 0xDEADu)),
              "005 0x001f 0 0000DEAD");
    // A 64-bit argument under %lx shows its low 32 bits, as a DWORD would.
    EXPECT_EQ(f(wsprintfA(buf, "%lx", static_cast<unsigned long>(0x1234567890ul))), "34567890");

    // At most 1024 bytes: 1023 characters and the terminator.
    std::string big(2000, 'z');
    // Filled with a marker so that a write past the limit shows: the buffer has 1100 bytes, and
    // byte 1024 must still be '#'.
    memset(buf, '#', sizeof buf);
    int n = wsprintfA(buf, "ab%s%d", big.c_str(), 5);
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(buf[1023], '\0');
    EXPECT_EQ(buf[1024], '#');
    EXPECT_EQ(f(n), "ab" + std::string(1021, 'z'));
}

// Holds one file's version block. load must succeed before text is called, and pointers from
// VerQueryValueA lead into block, so a further load makes them stale.
struct Version {
    std::vector<char> block;
    bool load(const std::string& path) {
        DWORD handle = 1;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        if (!size) return false;
        block.assign(size, 0);
        return GetFileVersionInfoA(path.c_str(), handle, size, block.data());
    }
    std::string text(const char* sub) {
        LPVOID p = nullptr;
        UINT len = 0;
        if (!VerQueryValueA(block.data(), sub, &p, &len)) return "<none>";
        // The reported length of a string includes its terminator, which is taken off here; a
        // length of 0 gives an empty string.
        return std::string(static_cast<const char*>(p), len ? len - 1 : 0);
    }
};

TEST(Version, RoundTrip) {
    Version v;
    ASSERT_TRUE(v.load(exeDir() + "/w32t_mod.so"));
    LPVOID p;
    UINT len;
    ASSERT_TRUE(VerQueryValueA(v.block.data(), "\\", &p, &len));
    ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    auto* ffi = static_cast<VS_FIXEDFILEINFO*>(p);
    EXPECT_EQ(ffi->dwSignature, 0xFEEF04BDu);
    // Each half packs two 16-bit numbers, high word first: 0x00020005 is 2.5 and 0x00070009 is
    // 7.9, together 2.5.7.9.
    EXPECT_EQ(ffi->dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(ffi->dwFileVersionLS, 0x00070009u);
    EXPECT_EQ(ffi->dwProductVersionMS, 0x00020005u);
    ASSERT_TRUE(VerQueryValueA(v.block.data(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_EQ(len, 4u);
    // Language first, then code page (0x04E4 is 1252). The same two words in hex name the string
    // table below, where the letters' case does not matter.
    EXPECT_EQ(static_cast<WORD*>(p)[0], 0x0409);
    EXPECT_EQ(static_cast<WORD*>(p)[1], 0x04E4);
    EXPECT_EQ(v.text("\\StringFileInfo\\040904e4\\Comments"), "test comment");
    EXPECT_EQ(v.text("\\StringFileInfo\\040904E4\\FileDescription"), "Test module");
    EXPECT_EQ(v.text("\\StringFileInfo\\040904e4\\FileVersion"), "2.5.7.9");
    EXPECT_EQ(v.text("\\StringFileInfo\\040904e4\\ProductVersion"), "2.5.7.9");
    EXPECT_EQ(v.text("\\StringFileInfo\\04110000\\FileVersion"), "<none>");
    EXPECT_EQ(v.text("\\StringFileInfo\\040904e4\\CompanyName"), "<none>");
    // The program carries one too; its empty Comments count as absent.
    ASSERT_TRUE(v.load("/proc/self/exe"));
    EXPECT_EQ(v.text("\\StringFileInfo\\040904e4\\FileDescription"), "win32 tests");
    EXPECT_EQ(v.text("\\StringFileInfo\\040904e4\\Comments"), "<none>");
    // A block that is not ours is refused.
    std::vector<char> junk(v.block.size(), 0);
    EXPECT_FALSE(VerQueryValueA(junk.data(), "\\", &p, &len));
}

TEST(Version, NoRecordOrDamagedFile) {
    TempDir dir;
    std::string good = readFile(exeDir() + "/w32t_mod.so");
    ASSERT_GT(good.size(), 64u);
    // Overwrites exactly as many bytes as it is given, so the file keeps its size and the other
    // offsets stay valid. The size check above keeps the header offsets used below in range.
    auto patched = [&](size_t off, const std::string& bytes) {
        std::string s = good;
        s.replace(off, bytes.size(), bytes);
        return s;
    };
    size_t magic = good.find(std::string("MXVR\x02\x00\x05\x00", 8));
    ASSERT_NE(magic, std::string::npos);
    // The patches hit different steps of finding the record. In a 64-bit ELF header, 0x28 is the
    // section table's offset, 0x3A the size of one section header (16 here, where 64 is needed)
    // and 0x3E the index of the name table (0xFFFE here).
    std::string files[] = {
        "",                              // empty
        "not an ELF file at all",        // foreign
        good.substr(0, good.size() / 2), // section headers cut off
        patched(0x28, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)), // wild e_shoff
        patched(0x3A, std::string("\x10\x00", 2)),                         // short section headers
        patched(0x3E, std::string("\xfe\xff", 2)), // name table out of range
        patched(magic, "XXXX"),                    // wrong record magic
    };
    int i = 0;
    for (const std::string& data : files) {
        std::string p = dir.path + "/f" + std::to_string(i++);
        writeFile(p, data);
        // Cleared so that the code left by the previous file can't satisfy the check.
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(p.c_str(), nullptr), 0u) << i;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND)) << i;
    }
    EXPECT_EQ(GetFileVersionInfoSizeA((exeDir() + "/w32t_sub/w32t_near.so").c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(GetFileVersionInfoSizeA((dir.path + "/none").c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

} // namespace
