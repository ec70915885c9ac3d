/*
 * Checks reading and writing of INI files through the Win32 private-profile calls: which value a
 * lookup gives, how results are cut to a buffer, and what a write does to the rest of the file.
 * Each test runs on a fixture that makes a fresh temporary folder and points MVX_REGISTRY into it,
 * so files named without a folder land there too. A test fills the INI file with raw bytes or
 * through the API, then compares what the API reads back or the file's exact bytes. The last test
 * forks two writers onto one file.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The order of the lines matters, since the list tests expect names in file order. Main holds the
// odd forms: blanks around name and value, matching and mismatched quotes, an empty value, a name
// without "=", and a comment that must not show up as a key.
const char kSample[] = "; top comment\n"
                       "[Main]\n"
                       "  Key1  =  value one  \n"
                       "quoted=\"  spaced  \"\n"
                       "single='x'\n"
                       "mismatch=\"abc'\n"
                       "empty=\n"
                       "bare\n"
                       "; inner comment\n"
                       "\n"
                       "[other]\n"
                       "k=v\n";

// A literal with its inner terminators, without the last one.
template <size_t N> std::string bytes(const char (&s)[N]) {
    // The length is passed because building from the pointer alone would stop at the first inner
    // terminator. "Main\0other\0" is an array of 12, so 11 characters are kept.
    return std::string(s, N - 1);
}

class Profile : public ::testing::Test {
  protected:
    // SetUp only composes the path in ini and creates no file, so a test that writes first also
    // covers creating it.
    std::string dir, ini;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/mvxini.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        setenv("MVX_REGISTRY", (dir + "/registry.ini").c_str(), 1);
        ini = dir + "/t.ini";
    }
    void TearDown() override {
        unsetenv("MVX_REGISTRY");
        fs::remove_all(dir);
    }
    // Binary mode keeps "\r\n" as given. The temporary stream closes at the end of the statement,
    // so the text is on disk before the next API call.
    void put(const std::string& text) { std::ofstream(ini, std::ios::binary) << text; }
    std::string text() {
        std::ifstream in(ini, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string get(const char* app, const char* key, const char* def = "") {
        // Results over 63 characters would come back cut, so expected values must stay shorter.
        char buf[64];
        GetPrivateProfileStringA(app, key, def, buf, sizeof buf, ini.c_str());
        return buf;
    }
};

// Section and key names match in any case. A matching pair of quotes is stripped and the blanks
// inside it stay, while a mismatched pair is kept as text. A key that is present but empty gives
// "" and not the default. The default loses trailing blanks only, so " d " becomes " d", and a
// null default reads as "".
TEST_F(Profile, StringReadRules) {
    put(kSample);
    struct Case {
        const char *app, *key, *def, *expect;
    } cases[] = {
        {"main", "KEY1", "", "value one"},
        {"Main", "quoted", "", "  spaced  "},
        {"Main", "single", "", "x"},
        {"Main", "mismatch", "", "\"abc'"},
        {"Main", "empty", "d", ""},
        {"Main", "bare", "d", ""},
        {"Main", "k", "dflt  ", "dflt"},
        {"Main", "k", nullptr, ""},
        {"nosuch", "k", " d ", " d"},
        {"OTHER", "K", "", "v"},
        {"Main", "; inner comment", "d", "d"},
    };
    for (auto& c : cases)
        EXPECT_EQ(get(c.app, c.key, c.def), c.expect) << c.app << "/" << c.key;
    char buf[8];
    EXPECT_EQ(
        GetPrivateProfileStringA("a", "b", "def", buf, sizeof buf, (dir + "/missing.ini").c_str()),
        3u);
    EXPECT_STREQ(buf, "def");
}

// The count returned leaves out the terminator. With size 4, "value one" gives "val" and 3; with
// size 1 there is room for the terminator alone, so 0. A default is cut the same way.
TEST_F(Profile, StringTruncationCounts) {
    put(kSample);
    struct Case {
        const char *key, *def;
        DWORD size, ret;
        const char* expect;
    } cases[] = {
        {"Key1", "", 4, 3, "val"}, {"Key1", "", 10, 9, "value one"}, {"Key1", "", 9, 8, "value on"},
        {"Key1", "", 1, 0, ""},    {"none", "default", 3, 2, "de"},
    };
    for (auto& c : cases) {
        char buf[16];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetPrivateProfileStringA("Main", c.key, c.def, buf, c.size, ini.c_str()), c.ret)
            << c.key << c.size;
        EXPECT_STREQ(buf, c.expect);
        EXPECT_EQ(buf[c.size], 'x'); // nothing written past the buffer
    }
}

// Lists: each entry terminated, the list once more; cut lists end in two
// terminators and count size - 2.
TEST_F(Profile, ListFormsAndTheirTruncation) {
    put(kSample);
    using Fn = std::function<DWORD(char*, DWORD)>;
    const char* f = ini.c_str();
    struct Case {
        const char* what;
        Fn fn;
        std::string full;
    } cases[] = {
        {"section names", [&](char* b, DWORD n) { return GetPrivateProfileSectionNamesA(b, n, f); },
         bytes("Main\0other\0")},
        {"null app",
         [&](char* b, DWORD n) { return GetPrivateProfileStringA(0, "x", "d", b, n, f); },
         bytes("Main\0other\0")},
        {"null key",
         [&](char* b, DWORD n) { return GetPrivateProfileStringA("MAIN", 0, "d", b, n, f); },
         bytes("Key1\0quoted\0single\0mismatch\0empty\0bare\0")},
        {"section", [&](char* b, DWORD n) { return GetPrivateProfileSectionA("main", b, n, f); },
         bytes("Key1=value one\0quoted=\"  spaced  \"\0single='x'\0mismatch=\"abc'\0"
               "empty=\0bare\0")},
    };
    for (auto& c : cases) {
        char buf[128];
        memset(buf, 'x', sizeof buf);
        DWORD n = c.fn(buf, sizeof buf);
        EXPECT_EQ(n, c.full.size()) << c.what;
        // The closing extra terminator is written but not counted, hence n + 1: the section names
        // return 11 and fill 12 bytes.
        EXPECT_EQ(std::string(buf, n + 1), c.full + '\0') << c.what;
        // Cut inside the second entry.
        memset(buf, 'x', sizeof buf);
        // Size 8 leaves six characters and two terminators: "Main\0o" for the section names,
        // "Key1=v" for the section's lines.
        DWORD size = 8;
        EXPECT_EQ(c.fn(buf, size), size - 2) << c.what;
        EXPECT_EQ(std::string(buf, size), c.full.substr(0, size - 2) + std::string(2, '\0'))
            << c.what;
        EXPECT_EQ(buf[size], 'x');
    }
    char buf[4] = "xxx";
    // A section that is not there still gives a valid empty list, two terminators with a count of
    // 0.
    EXPECT_EQ(GetPrivateProfileSectionA("nosuch", buf, sizeof buf, f), 0u);
    EXPECT_EQ(std::string(buf, 2), std::string(2, '\0'));
}

// An empty value gives the default, 99, but text without leading digits gives 0. Parsing stops at
// the first character that does not fit, so "12abc" is 12. Negative numbers wrap into UINT,
// "-0x10" giving 4294967280.
TEST_F(Profile, IntParsing) {
    struct Case {
        const char* value;
        UINT expect;
    } cases[] = {
        {"42", 42},   {"-7", UINT(-7)},
        {"+5", 5},    {"0x1F", 31},
        {"0X10", 16}, {"12abc", 12},
        {"abc", 0},   {"", 99},
        {" 9 ", 9},   {"'3'", 3},
        {"0x", 0},    {"-0x10", UINT(-16)},
        {"0xg", 0},   {"4294967295", 4294967295u},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(WritePrivateProfileStringA("n", "v", c.value, ini.c_str()));
        EXPECT_EQ(GetPrivateProfileIntA("N", "V", 99, ini.c_str()), c.expect) << c.value;
    }
    EXPECT_EQ(GetPrivateProfileIntA("n", "missing", -3, ini.c_str()), UINT(-3));
}

TEST_F(Profile, WriteKeepsCommentsOrderAndLineEnds) {
    ASSERT_TRUE(WritePrivateProfileStringA("New", "a", "1", ini.c_str()));
    EXPECT_EQ(text(), "[New]\na=1\n");

    // A changed key keeps its spelling and place. A new key goes after the section's last
    // non-blank line, and a new section follows a blank line, all with the file's own "\r\n".
    put("; head\r\n[Main]\r\nKey=old\r\n; note\r\nweird line\r\n\r\n[Tail]\r\nt=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("MAIN", "KEY", "new value", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("main", "added", "2", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Third", "z", "3", ini.c_str()));
    EXPECT_EQ(text(), "; head\r\n[Main]\r\nKey=new value\r\n; note\r\nweird line\r\n"
                      "added=2\r\n\r\n[Tail]\r\nt=1\r\n\r\n[Third]\r\nz=3\r\n");
    // Names and values that would read back as other lines are refused.
    std::string before = text();
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "a=b", "1", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Main", "a", "1\n[x]", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("Ma]in", "a", "1", ini.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "a", "1", ini.c_str()));
    EXPECT_EQ(text(), before);
    // Names are read trimmed, so they are matched trimmed when written again.
    put("");
    ASSERT_TRUE(WritePrivateProfileStringA(" Pad ", " a ", "1", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA(" Pad ", " a ", "2", ini.c_str()));
    EXPECT_EQ(get("pad", "A"), "2");
    EXPECT_EQ(get(" pad", "a "), "2");
    // The header keeps the blanks it was first written with, while the key is stored trimmed.
    EXPECT_EQ(text(), "[ Pad ]\na=2\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Pad ", " A", nullptr, ini.c_str()));
    EXPECT_EQ(text(), "[ Pad ]\n");
}

TEST_F(Profile, DeleteWithNullKeyOrValue) {
    put(kSample);
    ASSERT_TRUE(WritePrivateProfileStringA("MAIN", "key1", nullptr, ini.c_str()));
    EXPECT_EQ(get("Main", "Key1", "gone"), "gone");
    EXPECT_EQ(get("Main", "single"), "x");
    // A null key removes the whole section with its comments and blank lines; the comment above
    // its header stays.
    ASSERT_TRUE(WritePrivateProfileStringA("main", nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(text(), "; top comment\n[other]\nk=v\n");
    // Deleting what is not there changes nothing and makes no file.
    std::string none = dir + "/none.ini";
    EXPECT_TRUE(WritePrivateProfileStringA("x", nullptr, nullptr, none.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("x", "y", nullptr, none.c_str()));
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(Profile, WriteSectionReplacesOrAppends) {
    put("[A]\na=1\n; c\n\n[B]\nb=2\n");
    // The literal's own terminator after the written "\0" supplies the double one that ends the
    // list. Replacing drops the old comment but keeps the blank line before the next section.
    ASSERT_TRUE(WritePrivateProfileSectionA("a", "x=9\0y=8\0", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileSectionA("C", "z=7\0", ini.c_str()));
    EXPECT_EQ(text(), "[A]\nx=9\ny=8\n\n[B]\nb=2\n\n[C]\nz=7\n");
    ASSERT_TRUE(WritePrivateProfileSectionA("b", nullptr, ini.c_str()));
    EXPECT_EQ(text(), "[A]\nx=9\ny=8\n\n[C]\nz=7\n");
    EXPECT_FALSE(WritePrivateProfileSectionA("A", "[evil]\0", ini.c_str()));
}

TEST_F(Profile, BareNamesLieInTheRegistryFolder) {
    ASSERT_TRUE(WritePrivateProfileStringA("windows", "device", "lpt", "win.ini"));
    EXPECT_TRUE(fs::exists(dir + "/win.ini"));
    char buf[16];
    // GetProfileStringA takes no file name and reads the same win.ini that was just written.
    EXPECT_EQ(GetProfileStringA("WINDOWS", "Device", "", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "lpt");
    ASSERT_TRUE(WritePrivateProfileStringA("windows", "n", "0x20", "win.ini"));
    EXPECT_EQ(GetProfileIntA("windows", "n", 0), 32u);
    fs::create_directories(dir + "/sub");
    // Backslashes in a path work as folder separators.
    std::string back = dir + "\\sub\\b.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", back.c_str()));
    EXPECT_TRUE(fs::exists(dir + "/sub/b.ini"));
}

// Both children add different keys to one section, so an update based on an outdated copy of the
// file would show as a missing key.
TEST_F(Profile, TwoProcessesWritingAtOnceLoseNothing) {
    const int kPerProcess = 100;
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            int bad = 0;
            for (int n = 0; n < kPerProcess; ++n) {
                std::string key = "p" + std::to_string(p) + "_" + std::to_string(n);
                bad += !WritePrivateProfileStringA("S", key.c_str(), std::to_string(n).c_str(),
                                                   ini.c_str());
            }
            // _exit ends the child here, so it never returns into the test or runs TearDown, which
            // would delete the folder the other processes use.
            _exit(bad ? 1 : 0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 2; ++p)
        for (int n = 0; n < kPerProcess; ++n) {
            std::string key = "p" + std::to_string(p) + "_" + std::to_string(n);
            // The default -1 becomes 4294967295, which no key holds, so a lost key cannot pass for
            // a stored 0.
            EXPECT_EQ(GetPrivateProfileIntA("S", key.c_str(), -1, ini.c_str()), UINT(n)) << key;
        }
}

} // namespace
