/*
 * Finds the settings file that belongs to a project and decides whether this program may load it.
 * Both answers depend on the running program's name: it picks the option section that may redirect
 * the path, and it is compared with the target stored in the settings header. The two callbacks
 * are shared state and null until set; without them messages are dropped and the given project
 * stands in for the current one.
 */
#include "prjheader.h"

#include "prjkeys.h"

#include <cstring>
#include <strings.h>

namespace {

int (*reporter)(int, const char*) = nullptr;
int (*projectName)(char*) = nullptr;

void report(int code, const char* insert) {
    if (reporter) reporter(code, insert);
}

std::string keyOf(int tmplId) {
    char tmpl[256] = "", key[256] = "";
    LoadStringA(nullptr, UINT(tmplId), tmpl, sizeof tmpl);
    // The key is never longer than its template, so a KEY buffer of TMPL's size is enough.
    prjKeyOfTemplate(tmpl, key);
    return key;
}

std::string sectionText(int id) {
    char buf[256] = "";
    LoadStringA(nullptr, UINT(id), buf, sizeof buf);
    return buf;
}

// Saved by, accepted by.
const char* const prjCompatTargets[][2] = {
    {"Simtrel32", "Simtrel32H"},
    {"Dbtrel32M", "Dbtrel32N"},
};

} // namespace

std::string prjProgramName() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    const char* base = std::strrchr(path, '/');
    std::string name = base ? base + 1 : path;
    size_t dot = name.rfind('.');
    // A leading dot does not start an extension: "Abc.exe" gives "Abc", ".abc" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string prjGetOptionSection() { return "Option." + prjProgramName(); }

void prjSetHeaderReporter(int (*fn)(int, const char*)) { reporter = fn; }

void prjSetProjectNameSource(int (*get)(char*)) { projectName = get; }

int prjGetSettingsPath(const char* project, char* out, int forceDefault) {
    char current[MAX_PATH] = "";
    const char* consulted = projectName && projectName(current) && current[0] ? current : project;
    return prjSettingsPathFrom(consulted, project, out, forceDefault);
}

int prjGetSettingsPathOf(const char* project, char* out, int forceDefault) {
    return prjSettingsPathFrom(project, project, out, forceDefault);
}

int prjSettingsPathFrom(const char* consulted, const char* project, char* out, int forceDefault) {
    char value[MAX_PATH + 1] = "";
    GetPrivateProfileStringA(prjGetOptionSection().c_str(), "File", "", value, sizeof value, consulted);
    std::string path;
    if (forceDefault || !value[0]) {
        path = project;
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        // Only a dot behind the last slash is an extension: "/a.b/demo" becomes "/a.b/demo.pri".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
        path += ".pri";
    } else if (value[0] == '/') {
        path = value;
    } else {
        path = consulted;
        const size_t slash = path.rfind('/');
        path.erase(slash == std::string::npos ? 0 : slash + 1);
        path += value;
    }
    // The terminator needs a byte too, so at most MAX_PATH - 1 characters fit.
    if (path.size() >= MAX_PATH) {
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

int prjCheckHeader(const char* path, int report) {
    return prjCheckHeaderFor(path, report, prjProgramName().c_str());
}

int prjCheckHeaderFor(const char* path, int doReport, const char* program) {
    const std::string section = sectionText(3000);
    const int ver = int(GetPrivateProfileIntA(section.c_str(), keyOf(4258).c_str(), 0, path));
    if (ver != 200) {
        // A missing key reads as 0 and gets its own code, apart from a version other than 200.
        if (doReport) report(ver ? 0xF103 : 0xF104, nullptr);
        return 0;
    }
    char target[257] = "";
    GetPrivateProfileStringA(section.c_str(), keyOf(4259).c_str(), "", target, sizeof target, path);
    if (!target[0]) return 0;
    if (strcasecmp(target, program) == 0) return 1;
    // The pairs work in one direction only and match case exactly, unlike the direct comparison
    // above.
    for (const auto& row : prjCompatTargets)
        if (std::strcmp(row[0], target) == 0 && std::strcmp(row[1], program) == 0) return 1;
    report(0xF105, target);
    return 0;
}
