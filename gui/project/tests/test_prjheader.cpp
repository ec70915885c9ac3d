#include "prj_test_util.h"
#include "prjheader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

std::vector<std::pair<int, std::string>> headerReports;

int recordReport(int code, const char* insert) {
    headerReports.emplace_back(code, insert ? insert : "");
    return 0;
}

// A new file each time: no profile text is reused.
std::string headerFile(const char* body) {
    static int n = 0;
    const std::string path = testFile(("header" + std::to_string(++n) + ".pri").c_str());
    std::ofstream(path) << "[Project.ID]\n" << body;
    return path;
}

} // namespace

TEST(PrjHeader, AcceptsOnlyItsOwnOrACompatibleProgram) {
    prjSetHeaderReporter(recordReport);
    const struct {
        const char* body;
        int report;
        const char* program;
        int ok;
        int code; // reported, 0 none
        const char* insert;
    } cases[] = {
        {"Ver=200\n", 1, "mvxgui", 0, 0, ""},
        {"Ver=200\nTarget=MVXGUI\n", 1, "mvxgui", 1, 0, ""},
        {"Ver=200\nTarget=Simtrel32\n", 1, "Simtrel32H", 1, 0, ""},
        {"Ver=200\nTarget=simtrel32\n", 1, "Simtrel32H", 0, 0xF105, "simtrel32"},
        {"Ver=200\nTarget=Simtrel32H\n", 1, "Simtrel32", 0, 0xF105, "Simtrel32H"},
        {"Ver=200\nTarget=other\n", 0, "mvxgui", 0, 0xF105, "other"},
        {"Ver=100\nTarget=mvxgui\n", 1, "mvxgui", 0, 0xF103, ""},
        {"Ver=100\nTarget=mvxgui\n", 0, "mvxgui", 0, 0, ""},
        {"Target=mvxgui\n", 1, "mvxgui", 0, 0xF104, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        headerReports.clear();
        EXPECT_EQ(prjCheckHeaderFor(headerFile(c.body).c_str(), c.report, c.program), c.ok);
        if (c.code) {
            ASSERT_EQ(headerReports.size(), 1u);
            EXPECT_EQ(headerReports[0].first, c.code);
            EXPECT_EQ(headerReports[0].second, c.insert);
        } else {
            EXPECT_TRUE(headerReports.empty());
        }
    }
    prjSetHeaderReporter(nullptr);
}

TEST(PrjHeader, OptionSectionNamesTheProgram) {
    EXPECT_EQ(prjGetOptionSection(), "Option.project_tests");
    const std::string own = headerFile("Ver=200\nTarget=project_tests\n");
    EXPECT_EQ(prjCheckHeader(own.c_str(), 1), 1);
}
