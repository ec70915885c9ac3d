// The DefaultIdCode setting: read from mvxgui.ini in the folder given, an
// absent or invalid one gives no code and so ten 0xFF bytes.
#include "idsetting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string hex(const uint8_t* b, size_t n) {
    std::string s;
    // Two hexadecimal digits and the terminator for one byte.
    char t[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, "%02x", b[i]);
        s += t;
    }
    return s;
}

TEST(IdSetting, DefaultCodeAndItsBytes) {
    struct Case {
        const char* ini; // null: no mvxgui.ini
        const char* code;
        const char* bytes;
    };
    // The refused texts are one with 21 digits, one over the limit, and one with a hyphen. A right
    // key in a wrong section counts as absent.
    const Case cases[] = {
        {"[Security]\nDefaultIdCode=5A3C1E7B9D2F4A6C8E0B\n", "5A3C1E7B9D2F4A6C8E0B",
         "5a3c1e7b9d2f4a6c8e0b"},
        {"[Security]\nDefaultIdCode=12ab\n", "12ab", "12abffffffffffffffff"},
        {"[Security]\nDefaultIdCode=5A3C1E7B9D2F4A6C8E0B0\n", "", "ffffffffffffffffffff"},
        {"[Security]\nDefaultIdCode=5A3C-E7B\n", "", "ffffffffffffffffffff"},
        {"[Other]\nDefaultIdCode=1234\n", "", "ffffffffffffffffffff"},
        {nullptr, "", "ffffffffffffffffffff"},
    };
    for (const Case& c : cases) {
        char tmpl[] = "/tmp/mvxid.XXXXXX";
        // mkdtemp writes the folder's name into its argument, so the template is a fresh writable
        // array in each round.
        ASSERT_TRUE(mkdtemp(tmpl));
        const std::string dir = tmpl, ini = dir + "/mvxgui.ini";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read.
        if (c.ini) std::ofstream(ini) << c.ini;
        const std::string code = idDefaultCode(dir);
        EXPECT_EQ(code, c.code) << (c.ini ? c.ini : "none");
        uint8_t b[11];
        idCodeToBytes(code, b);
        EXPECT_EQ(hex(b, 10), c.bytes);
        EXPECT_EQ(b[10], 0);
        // rmdir needs an empty folder.
        unlink(ini.c_str());
        rmdir(dir.c_str());
    }
}

} // namespace
