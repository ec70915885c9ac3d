// Settings lookup: environment, INI file, registry.
#include "frame_test_util.h"

#include <drvframe.h>
#include <windows.h>

#include <cstring>
#include <optional>

namespace {

const char kRegKey[] = "SOFTWARE\\ORQ Electronics Tools\\DIDAVO\\ZJQ0.EX";

const FrameOps kOps{
    .name = "testdrv",
    .mutex_name = "testdrv mutex",
    .ini_section = "ZJQ0.EX",
    .reg_key = kRegKey,
    .env_prefix = "IEZJQ0_",
};

class Cfg : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_init(&kOps);
        cfg_set_module_path((dirs.dir + "/ocddrv.so").c_str());
        ini = dirs.dir + "/ocddrv.ini";
    }
    void iniSet(const std::string& key, const std::string& value) {
        ASSERT_TRUE(WritePrivateProfileStringA("ZJQ0.EX", key.c_str(), value.c_str(), ini.c_str()));
    }
    void regSet(const std::string& key, const void* data, DWORD size, DWORD type) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRegKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(k, key.c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    PrivateDirs dirs;
    std::string ini;
};

TEST_F(Cfg, IniPathIsTheLibraryPathWithIni) {
    char buf[MAX_PATH];
    ASSERT_EQ(cfg_inipath(buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), ini);
    char small[8];
    EXPECT_EQ(cfg_inipath(small, sizeof small), 0);
}

struct NumCase {
    const char* what;
    std::optional<std::string> env, ini;
    std::optional<uint32_t> reg;
    bool found;
    uint32_t value;
};

TEST_F(Cfg, NumbersLookedUpInOrder) {
    const NumCase cases[] = {
        {"environment beats the INI file", "12", "3", {}, true, 12},
        {"leading blanks and tabs are skipped", " \t7", "3", {}, true, 7},
        {"a trailing blank spoils the number", "12 ", "3", {}, true, 3},
        {"letters spoil the number", "5s", {}, 9u, true, 9},
        {"a blank variable is not set", "  ", "4", {}, true, 4},
        {"INI 0 is found", {}, "0", 9u, true, 0},
        {"INI 0x55555555 is found", {}, "1431655765", 9u, true, 1431655765},
        {"a missing key falls to the registry", {}, {}, 77u, true, 77},
        {"absent everywhere", {}, {}, {}, false, 0xDEADBEEF},
    };
    int i = 0;
    for (const NumCase& c : cases) {
        const std::string key = "Num" + std::to_string(i++);
        std::string env = "IEZJQ0_" + key;
        for (char& ch : env)
            ch = char(toupper(ch));
        if (c.env) setenv(env.c_str(), c.env->c_str(), 1);
        if (c.ini) iniSet(key, *c.ini);
        if (c.reg) regSet(key, &*c.reg, 4, REG_DWORD);
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(cfg_getnum(env.c_str(), key.c_str(), &v), c.found ? 1 : 0) << c.what;
        EXPECT_EQ(v, c.value) << c.what;
    }
}

struct StrCase {
    const char* what;
    std::optional<std::string> env, ini, reg;
    bool regTerminated;
    size_t size;
    bool found;
    const char* text;
};

TEST_F(Cfg, TextsEndAtBlankTabOrSemicolon) {
    const StrCase cases[] = {
        {"INI value with blanks and a comment", {}, " path ;c", "other", true, 64, true, "path"},
        {"INI value starting with ';' is absent", {}, ";x", "reg", true, 64, true, "reg"},
        {"environment first", "  env\tx", "ini", {}, true, 64, true, "env"},
        {"environment starting with ';' passes on", ";e", "ini", {}, true, 64, true, "ini"},
        {"bounded by the buffer", "abcdef", {}, {}, true, 4, true, "abc"},
        {"INI text bounded by the buffer", {}, "  abcdef", {}, true, 4, true, "abc"},
        {"registry text without terminator", {}, {}, "regtext", false, 64, true, "regtext"},
        {"registry text without terminator, bounded", {}, {}, "abcdef", false, 4, false, ""},
        {"registry ';' is absent", {}, {}, " ;r", true, 64, false, ""},
        {"absent everywhere", {}, {}, {}, true, 64, false, ""},
    };
    int i = 0;
    for (const StrCase& c : cases) {
        const std::string key = "Str" + std::to_string(i++);
        const std::string env = "IEZJQ0_STR" + std::to_string(i);
        if (c.env) setenv(env.c_str(), c.env->c_str(), 1);
        if (c.ini) iniSet(key, *c.ini);
        if (c.reg)
            regSet(key, c.reg->c_str(), DWORD(c.reg->size() + (c.regTerminated ? 1 : 0)), REG_SZ);
        char buf[80];
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(cfg_getstr(env.c_str(), key.c_str(), buf, c.size), c.found ? 1 : 0) << c.what;
        EXPECT_STREQ(buf, c.text) << c.what;
        EXPECT_EQ(buf[c.size], 'X') << c.what << ": wrote past the buffer";
    }
}

TEST_F(Cfg, MonTimeOutKeptWithDefaultFive) {
    EXPECT_EQ(cfg_montimeout_value(), 5u);
    iniSet("MonTimeOut", "0");
    cfg_montimeout();
    EXPECT_EQ(cfg_montimeout_value(), 0u);
    setenv("IEZJQ0_MONTIMEOUT", "12", 1);
    cfg_montimeout();
    EXPECT_EQ(cfg_montimeout_value(), 12u);
    std::filesystem::remove(ini);
    unsetenv("IEZJQ0_MONTIMEOUT");
    cfg_montimeout();
    EXPECT_EQ(cfg_montimeout_value(), 5u);
}

TEST(FrameText, CopiesAreBoundedAndTerminated) {
    char buf[5];
    std::memset(buf, 'X', sizeof buf);
    frame_copy_text(buf, 4, "abcdef");
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'X');
    frame_copy_text(buf, 4, nullptr);
    EXPECT_STREQ(buf, "");
}

} // namespace
