// The project keys: any file read as a project settings file (by the key
// readers and the header check), as the per-user profile of an application
// object of this process, and as an environment file (by the line readers);
// the window placement read from it writes and reads back the same.
#include "fuzz_util.h"

#include <mvxmfc.h>
#include <prjheader.h>
#include <prjkeys.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Without a registry key its per-user profile is NAME.ini: fuzz.ini in the
// private folder.
struct FuzzApp : CWinApp {
    explicit FuzzApp(const std::string& name) : CWinApp(name.c_str()) {}
};

// The templates and value forms of the key readers (gui/project/res).
const int kTemplates[] = {PRJS_GEOMETRY, PRJS_WINDOW, PRJS_ADDRESS, PRJS_DELAY_COUNT, 4258, 4259};

// The NUL-separated list in BUF (a profile's names), at most MAX of them.
std::vector<std::string> names(const char* buf, size_t max) {
    std::vector<std::string> v;
    for (const char* s = buf; *s && v.size() < max; s += std::strlen(s) + 1) v.emplace_back(s);
    return v;
}

void readKeys(prjKeyCtx* ctx, const std::vector<std::string>& keys) {
    static char buf[PRJ_TEXT_MAX];
    for (int id : kTemplates) {
        prjReadKey(ctx, id, buf, sizeof buf);
        RECT r;
        prjParseRect(buf, &r);
        prjParseShowState(buf);
        prjParseOnOff(buf);
        prjMatchResText(buf, PRJS_ON, PRJS_HIDE);
        resFindString(buf, PRJS_ON, PRJS_HIDE);
        char field[PRJ_TEXT_MAX];
        strCutField(buf, 12, field);
        prjReadOnOff(ctx, id);
        prjReadIndexed(ctx, 1, id, buf);
        prjReadIndexed2(ctx, 2, 3, id, buf);
        prjAppReadKey(ctx, id, buf, sizeof buf);
    }
    for (int id : {PRJS_KEY_GEOMETRY, PRJS_KEY_WINDOW, PRJS_KEY_ADDRESS}) {
        int n = 0;
        prjReadNumRes(ctx, id, &n);
    }
    int count = 0;
    prjReadCount(ctx, &count);
    for (int i = 0; i < count && i < 64; ++i) prjReadNumKey(ctx, i, buf);
    // Every key of the section by its own name.
    for (const std::string& k : keys) {
        std::strcpy(ctx->key, k.c_str());
        prjGetValue(ctx, buf, sizeof buf);
        prjAppGetValue(ctx, buf, sizeof buf);
    }
}

void readEnvironment(const std::string& path, const std::vector<std::string>& sections) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return;
    static char line[PRJ_TEXT_MAX + 2];
    for (int i = 0; i < 4096 && envfGetLine(f, line, sizeof line) == 0; ++i) {
        envfMatchKey(PRJS_GEOMETRY, "=", line);
    }
    envfSeek(f, 0);
    envfFindSection(f, 3000);
    char buf[PRJ_TEXT_MAX];
    for (int id : {PRJS_KEY_GEOMETRY, PRJS_KEY_WINDOW, PRJS_KEY_ADDRESS}) {
        envfReadKeyRes(f, id, buf, sizeof buf);
        RECT r;
        envfParseRect(buf, &r);
        envfParseShowState(buf);
    }
    for (const std::string& s : sections) {
        if (envfSeekSection(f, s.c_str())) continue;
        for (int i = 0; i < 256 && envfGetKeyLine(f, line, sizeof line) == 0; ++i) {
        }
        envfSeekSection(f, s.c_str());
        envfReadKey(f, "Geometry", buf, sizeof buf);
        envfTell(f);
    }
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string* name = new std::string(FuzzDir() + "/fuzz");
    static FuzzApp* app = new FuzzApp(*name);
    (void)app;
    const std::string project = FuzzFile("project.pri", data, size);
    FuzzFile("fuzz.ini", data, size);
    static char buf[65536];
    GetPrivateProfileSectionNamesA(buf, sizeof buf, project.c_str());
    const std::vector<std::string> sections = names(buf, 32);

    // The key readers, in each section of the file.
    prjKeyCtx ctx{};
    std::strcpy(ctx.path, project.c_str());
    for (const std::string& s : sections) {
        if (s.size() >= sizeof ctx.section) continue;
        std::strcpy(ctx.section, s.c_str());
        GetPrivateProfileStringA(s.c_str(), nullptr, "", buf, sizeof buf, project.c_str());
        std::vector<std::string> keys;
        for (const std::string& k : names(buf, 64))
            if (k.size() < sizeof ctx.key) keys.push_back(k);
        readKeys(&ctx, keys);
    }
    prjCheckHeaderFor(project.c_str(), 0, "fuzz");
    char settings[MAX_PATH];
    prjGetSettingsPath(project.c_str(), settings, 0);
    readEnvironment(project, sections);

    // The window placement of the project section, written to a file of its
    // own, reads back the same (the address as its 16 bits are written).
    prjWndPlacement p{};
    prjReadWndPlacement(&ctx, 3000, &p);
    const std::string back = FuzzDir() + "/placement.pri";
    std::remove(back.c_str());
    prjKeyCtx out{};
    std::strcpy(out.path, back.c_str());
    p.hasAddress = 1;
    check(prjWriteWndPlacement(&out, 3000, &p) == 0);
    prjWndPlacement q{};
    prjReadWndPlacement(&out, 3000, &q);
    check(std::memcmp(&q.rect, &p.rect, sizeof p.rect) == 0);
    check(q.showState == p.showState);
    check(q.address == (p.address & 0xFFFF));
    return 0;
}
