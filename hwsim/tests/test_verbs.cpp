// Every row of the control-verb tables in hwsim/src is written in
// hwsim/README.md as the row gives it: `NAME ARGS`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// TEXT with every run of white space as one space.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\t')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

TEST(Verbs, EveryTableRowIsInTheReadme) {
    const std::string readme =
        squeezed(slurp(mvx_test_paths_detail::path("hwsim/README.md", true)));
    ASSERT_FALSE(readme.empty());
    // A row: {"NAME", "ARGS", MIN, MAX, &Class::verbFn} (or a free function).
    const std::regex row(R"re(\{\s*"([a-z0-9 ]+)",\s*"([^"]*)",\s*\w+,\s*\w+,\s*&?[\w:]+\s*\})re");
    int rows = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(
             mvx_test_paths_detail::path("hwsim/src", true))) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        const std::string text = slurp(e.path());
        for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
            const std::string args = (*it)[2];
            const std::string usage = (*it)[1].str() + (args.empty() ? "" : " " + args);
            ++rows;
            EXPECT_NE(readme.find("`" + usage + "`"), std::string::npos)
                << e.path().filename() << ": " << usage;
        }
    }
    EXPECT_GE(rows, 40); // the hub's and the first-core CPU's and adapter's tables at least
}

} // namespace
