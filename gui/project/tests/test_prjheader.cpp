/*
 * Checks the project header code: whether a settings file belongs to a given program, and which
 * settings path a project leads to. The code under test calls back through function pointers, so
 * what those functions record or return, headerReports and currentProject, lives at file scope. A
 * test that sets such a function does so before its first call and puts null back at its end, or
 * later tests in the process would still reach it.
 */
#include "prj_test_util.h"
#include "prjheader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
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
    // The stream is a temporary, so the text is flushed and the file closed when this statement
    // ends, before the caller uses the path.
    std::ofstream(path) << "[Project.ID]\n" << body;
    return path;
}

} // namespace

TEST(PrjHeader, AcceptsOnlyItsOwnOrACompatibleProgram) {
    prjSetHeaderReporter(recordReport);
    // MVXGUI passes for mvxgui, so a program's own name compares without case, while simtrel32
    // fails for Simtrel32H: a compatible name must match exactly, and only in that direction. A
    // wrong target is reported even with report 0; the version error 0xF103 is not.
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

namespace {

std::string currentProject;

int currentProjectName(char* out) {
    std::snprintf(out, MAX_PATH, "%s", currentProject.c_str());
    // 0 says that there is no current project, and the given path is consulted instead.
    return currentProject.empty() ? 0 : 1;
}

std::string projectFile(const char* name, const char* fileKey) {
    const std::string path = testFile(name);
    std::ofstream f(path);
    if (fileKey) f << "[" << prjGetOptionSection() << "]\nFile=" << fileKey << "\n";
    return path;
}

} // namespace

TEST(PrjHeader, SettingsPathFromTheConsultedProject) {
    prjSetProjectNameSource(currentProjectName);
    const std::string dir = testFile("");
    const std::string plain = projectFile("plain.prj", nullptr);
    const std::string rel = projectFile("rel.prj", "sub/x.pri");
    const std::string abs = projectFile("abs.prj", "/elsewhere/y.pri");
    const std::string other = projectFile("other.prj", "o.pri");
    const struct {
        std::string project, current;
        int force;
        std::string want;
    } cases[] = {
        {plain, "", 0, dir + "plain.pri"},
        {rel, "", 0, dir + "sub/x.pri"},
        {rel, "", 1, dir + "rel.pri"},
        {abs, "", 0, "/elsewhere/y.pri"},
        // The current project is consulted; the default still follows the
        // given path.
        {plain, other, 0, dir + "o.pri"},
        {rel, plain, 0, dir + "rel.pri"},
        {"/no/such.dir/name", "", 0, "/no/such.dir/name.pri"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project + " / " + c.current);
        currentProject = c.current;
        // Starts as "x", so a call that leaves the buffer unwritten can't pass.
        char out[MAX_PATH] = "x";
        EXPECT_EQ(prjGetSettingsPath(c.project.c_str(), out, c.force), 0);
        EXPECT_EQ(std::string(out), c.want);
    }
    currentProject.clear();
    // MAX_PATH + 5 characters can't fit in out: the call must fail and leave an empty string, not
    // a cut path.
    const std::string longName = "/" + std::string(MAX_PATH, 'a') + ".prj";
    char out[MAX_PATH] = "x";
    EXPECT_EQ(prjGetSettingsPath(longName.c_str(), out, 0), -1);
    EXPECT_EQ(out[0], 0);
    prjSetProjectNameSource(nullptr);
}
