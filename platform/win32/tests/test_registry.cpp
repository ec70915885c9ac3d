/*
 * Runs the registry calls against a registry kept as a text file, whose path comes from
 * MVX_REGISTRY. The fixture gives each test its own temporary folder and names a file in it that
 * does not exist yet, so a test starts from an empty registry or seeds the text itself. Tests make
 * keys through the fixture, write values, read them back through the calls and, where the format
 * matters, look at the raw text. The last two tests cover forked processes writing at once and the
 * path used when the variable is unset.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Registry : public ::testing::Test {
  protected:
    std::string dir, file;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/mvxreg.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        file = dir + "/cfg/registry.ini"; // the folder is made on first write
        // Must be set before the test body makes its first registry call, which would otherwise go
        // to the default file under the user's config folder.
        setenv("MVX_REGISTRY", file.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("MVX_REGISTRY");
        // Takes along whatever a test made below dir, such as the config folders of the
        // default-path test.
        fs::remove_all(dir);
    }
    // Opens or makes the key and returns a handle that the caller has to close. With an open key
    // as root, sub is relative to that key. A failure is recorded but does not stop the test.
    HKEY create(const char* sub, HKEY root = HKEY_CURRENT_USER) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
    std::string text() {
        // Binary mode keeps line ends as they are on disk; a file that does not exist reads as an
        // empty string.
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// One value to store; data holds the exact bytes, including the terminators a string type carries.
struct TypedValue {
    const char* name;
    DWORD type;
    std::string data;
};

TEST_F(Registry, EachTypeRoundTripsThroughTheFile) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // Lengths are spelled out because a plain literal would stop at its first zero byte: "text\0"
    // is 5 bytes with its terminator. The awkward row puts quotes, backslashes, control characters
    // and the file's own punctuation into name and data, and the short dword row has 2 bytes where
    // the type suggests 4.
    const TypedValue cases[] = {
        {"plain", REG_SZ, std::string("text\0", 5)},
        {"awkward \"n\\a=m]e\"\n", REG_SZ,
         std::string("q\"b\\s\nn\rr\tt\x01\x1f\x7f caf\xc3\xa9 [x] ;=@\0", 29)},
        {"expand", REG_EXPAND_SZ, std::string("%HOME%\\dir\0", 11)},
        {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"dword", REG_DWORD, std::string("\xef\xbe\xad\xde", 4)},
        {"short dword", REG_DWORD, std::string("\x01\x02", 2)},
        {"bytes", REG_BINARY, all},
        {"empty", REG_BINARY, ""},
        {"qword", 11, std::string("\x01\0\0\0\0\0\0\x80", 8)},
        {"", REG_SZ, std::string("default\0", 8)},
    };
    HKEY k = create("Software\\ORQ Tools");
    for (auto& c : cases)
        ASSERT_EQ(
            RegSetValueExA(k, c.name, 0, c.type, (const BYTE*)c.data.data(), DWORD(c.data.size())),
            ERROR_SUCCESS)
            << c.name;
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ORQ Tools", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    for (auto& c : cases) {
        // Neither start value can pass by accident: 99 is no type in the table, and 300 is more
        // than the longest value, 256 bytes.
        DWORD type = 99, size = 300;
        BYTE buf[300];
        ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        // Built with the returned size, so zero bytes inside the data are compared too and the
        // empty value must report 0.
        EXPECT_EQ(std::string((char*)buf, size), c.data) << c.name;
    }
    // A null name is the default value too; an unterminated string gets its terminator.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    ASSERT_EQ(RegSetValueExA(k, "unterminated", 0, REG_SZ, (const BYTE*)"abc", 3), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(k, "unterminated", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    RegCloseKey(k);
    // The file is text: one line a value.
    std::string t = text();
    EXPECT_NE(t.find("[HKEY_CURRENT_USER\\Software\\ORQ Tools]\n"), std::string::npos) << t;
    // The stored bytes ef be ad de are a little-endian number, hence deadbeef in the text.
    EXPECT_NE(t.find("\"dword\"=dword:deadbeef\n"), std::string::npos) << t;
    // The value with the empty name is written as @, and its terminator does not show in the text.
    EXPECT_NE(t.find("@=sz:\"default\"\n"), std::string::npos) << t;
}

TEST_F(Registry, SizeQueryAndMoreData) {
    HKEY k = create("S");
    ASSERT_EQ(RegSetValueExA(k, "v", 0, REG_SZ, (const BYTE*)"hello", 6), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null buffer with a size pointer is a pure size query: it succeeds and reports 6, five
    // letters and the zero.
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    char buf[8] = "xxxxxxx";
    // One byte too few: the call must fail, report the 6 bytes needed and leave the x at the start
    // of the buffer.
    size = 5;
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buf[0], 'x');
    size = 6;
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "hello");
    // A buffer without a size pointer is refused, since the call cannot know how much fits.
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, (BYTE*)buf, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(k, "missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

TEST_F(Registry, NamesAreCaseInsensitiveAndCasePreserving) {
    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ORQ Tools\\Deep", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(k, "Name", 0, REG_DWORD, (const BYTE*)&one, 4), ERROR_SUCCESS);
    RegCloseKey(k);
    // Every part of the path differs in case, yet the disposition must say that the existing key
    // was opened.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\orq tools\\DEEP", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
    DWORD two = 2, got = 0, size = 4;
    // Replaces the value stored as "Name"; the enumeration below must then find one entry, still
    // in its first spelling.
    ASSERT_EQ(RegSetValueExA(k, "NAME", 0, REG_DWORD, (const BYTE*)&two, 4), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(k, "name", nullptr, nullptr, (BYTE*)&got, &size), ERROR_SUCCESS);
    EXPECT_EQ(got, 2u);
    char name[32];
    DWORD len = sizeof name;
    EXPECT_EQ(RegEnumValueA(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);
    // The intermediate key was made, with the case first given.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, &k), ERROR_SUCCESS);
    len = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "ORQ Tools");
    EXPECT_EQ(len, 9u);
    RegCloseKey(k);
    // The predefined roots are separate trees, so the key made under the current user is not found
    // here. The failed open also has to null k, which still held the closed handle.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
}

TEST_F(Registry, EnumerationByIndexAndItsEnd) {
    HKEY k = create("E");
    for (const char* s : {"b", "A", "ccc"})
        RegCloseKey(create(s, k));
    char name[8];
    std::vector<std::string> keys;
    DWORD i = 0, len = sizeof name;
    LONG r;
    while ((r = RegEnumKeyExA(k, i++, name, &len, nullptr, nullptr, nullptr, nullptr)) ==
           ERROR_SUCCESS) {
        keys.push_back(name);
        // len goes in as the buffer size and comes out as the name length. Without the reset, "A"
        // would leave 1, and "b", which needs 2 with its terminator, would end the loop with
        // ERROR_MORE_DATA.
        len = sizeof name;
    }
    EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
    // The keys were made as b, A, ccc but come back sorted; the values below keep the order in
    // which they were set.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "b", "ccc"}));
    len = 3; // "ccc" needs 4 with its terminator
    EXPECT_EQ(RegEnumKeyExA(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    RegSetValueExA(k, "second", 0, REG_SZ, (const BYTE*)"12345", 6);
    RegSetValueExA(k, "first", 0, REG_BINARY, (const BYTE*)"\x01\x02", 2);
    DWORD type = 0, size = 0;
    BYTE data[8];
    len = sizeof name;
    size = sizeof data;
    EXPECT_EQ(RegEnumValueA(k, 0, name, &len, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "second");
    // The name length leaves out the terminator, while the data size of a string counts it:
    // "12345" gives 6.
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 6u);
    len = sizeof name;
    size = 1;
    EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 2u);
    len = 5; // "first" needs 6
    EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    len = sizeof name;
    EXPECT_EQ(RegEnumValueA(k, 2, name, &len, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);
}

TEST_F(Registry, DeleteRulesAndHandles) {
    HKEY parent = create("P");
    HKEY child = create("P\\C");
    DWORD v = 7;
    RegSetValueExA(parent, "v", 0, REG_DWORD, (const BYTE*)&v, 4);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P"), ERROR_ACCESS_DENIED); // has a subkey
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P\\missing"), ERROR_FILE_NOT_FOUND);
    // The path is relative to the handle and matched without regard to case, so "c" removes the
    // key made as "C".
    EXPECT_EQ(RegDeleteKeyA(parent, "c"), ERROR_SUCCESS);
    // The handle outlives its key: until it is closed, its use gives ERROR_KEY_DELETED, and
    // afterwards ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegSetValueExA(child, "x", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExA(child, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueA(parent, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(parent, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P"), ERROR_SUCCESS);
    // An empty path means the root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(child, "x", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_INVALID_HANDLE);
    // A number that no call handed out has to give an error, not a crash.
    HKEY bogus = (HKEY)(uintptr_t)0x1234;
    EXPECT_EQ(RegQueryValueExA(bogus, "x", nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(bogus, "x", 0, KEY_READ, &child), ERROR_INVALID_HANDLE);
    RegCloseKey(parent);
}

TEST_F(Registry, DamagedLinesAreSkippedAndKept) {
    // ofstream does not make folders, so this one must exist before the file is seeded.
    fs::create_directories(dir + "/cfg");
    // The stream is a temporary, so the text is flushed and closed before the first registry call.
    // Among the faults are digits that are not hex, an unknown escape, half a byte of hex, an
    // unknown root and a header without its closing bracket.
    std::ofstream(file) << "; hand-written\n"
                           "[HKEY_CURRENT_USER\\K]\n"
                           "\"ok\"=dword:00000001\n"
                           "\"bad\"=dword:zz\n"
                           "\"open=sz:\"x\n"
                           "\"esc\"=sz:\"bad\\q\"\n"
                           "\"hex\"=hex:0\n"
                           "garbage\n"
                           "[HKEY_NOWHERE\\X]\n"
                           "\"under\"=sz:\"bad header\"\n"
                           "[HKEY_CURRENT_USER\\K\n";
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    DWORD got = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(k, "ok", nullptr, nullptr, (BYTE*)&got, &size), ERROR_SUCCESS);
    EXPECT_EQ(got, 1u);
    // "under" follows a header that is not understood, so it must not end up in K, the last good
    // key.
    for (const char* n : {"bad", "open", "esc", "hex", "under"})
        EXPECT_EQ(RegQueryValueExA(k, n, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
            << n;
    char name[16];
    DWORD len = sizeof name;
    EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    DWORD two = 2;
    // Storing a value updates the file, which is the moment when lines that were not understood
    // could get lost.
    ASSERT_EQ(RegSetValueExA(k, "new", 0, REG_DWORD, (const BYTE*)&two, 4), ERROR_SUCCESS);
    RegCloseKey(k);
    std::string t = text();
    for (const char* line :
         {"; hand-written\n", "garbage\n", "\"bad\"=dword:zz\n", "[HKEY_NOWHERE\\X]\n",
          "\"ok\"=dword:00000001\n", "\"new\"=dword:00000002\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line << t;
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    // Made before the fork, so that both children only open the key.
    RegCloseKey(create("Shared"));
    const int kPerProcess = 150;
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            HKEY k = nullptr;
            int bad = RegOpenKeyExA(HKEY_CURRENT_USER, "Shared", 0, KEY_ALL_ACCESS, &k) != 0;
            for (DWORD n = 0; n < kPerProcess; ++n) {
                // The processes use different names, p0_0 to p0_149 and p1_0 to p1_149, so an
                // update lost by either shows up as a missing value.
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(n);
                bad += RegSetValueExA(k, name.c_str(), 0, REG_DWORD, (const BYTE*)&n, 4) != 0;
            }
            // Ends the child before it can return into the test runner, whose TearDown would
            // delete the folder the other process is still writing to. The exit status carries the
            // result to the parent.
            _exit(bad ? 1 : 0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (int p = 0; p < 2; ++p)
        for (DWORD n = 0; n < kPerProcess; ++n) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(n);
            DWORD got = ~0u, size = 4;
            ASSERT_EQ(RegQueryValueExA(k, name.c_str(), nullptr, nullptr, (BYTE*)&got, &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(got, n);
        }
    RegCloseKey(k);
}

TEST_F(Registry, DefaultFileLiesUnderTheConfigFolder) {
    unsetenv("MVX_REGISTRY");
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // Copied, because changing the environment may invalidate the pointer from getenv; later xdg
    // is only tested for null.
    std::string oldXdg = xdg ? xdg : "";
    struct Case {
        const char* xdg;
        std::string expect;
    } cases[] = {{"/cfg-xdg", dir + "/cfg-xdg/mvx/registry.ini"},
                 {nullptr, dir + "/.config/mvx/registry.ini"}};
    // Keeps the second case, which falls back to .config below HOME, inside the temporary folder.
    setenv("HOME", dir.c_str(), 1);
    for (auto& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", (dir + c.xdg).c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Making a key is enough to write the file, and the second round shows that the path
        // follows the changed environment.
        RegCloseKey(create("X"));
        EXPECT_TRUE(fs::exists(c.expect)) << c.expect;
    }
    setenv("HOME", home.c_str(), 1);
    if (xdg)
        setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
