// The "View File" section, and the project-relative paths of the sections.
#include "dl_project.h"
#include "fdlg_model.h"
#include "fdlg_paths.h"
#include "prjtext.h"

#include "util/utl.h"

#include <cstring>
#include <string>

namespace {

// Saves and restores the folder and type of File > Open in a section of the settings file. The
// folder is stored relative to projectFolder's answer and made absolute against the same base on
// reading. Writing stops at the first error; reading keeps the remembered value of a key it does
// not find and still answers 0.
enum : int { S_VIEW_FILE = 504, S_DIR = 505, S_FILTER = 506 };

std::string projectFolder(const prjKeyCtx* ctx) {
    char project[MAX_PATH] = {};
    // With no current project the settings file itself gives the folder.
    const char* file = utlGetProjectName(project) ? project : ctx->path;
    char folder[MAX_PATH] = {};
    utlSplitPath(file, folder, nullptr);
    return folder;
}

} // namespace

int fdlgRelativeToProject(const prjKeyCtx* ctx, const char* path, std::string* out) {
    char rel[MAX_PATH] = {};
    if (strlen(path) >= MAX_PATH) return UTL_NAME_TOO_LONG;
    if (const int rc = utlMakeRelPath(rel, projectFolder(ctx).c_str(), path)) return rc;
    *out = rel;
    return 0;
}

int fdlgAbsoluteToProject(const prjKeyCtx* ctx, const char* rel, std::string* out) {
    char abs[MAX_PATH] = {};
    if (strlen(rel) >= MAX_PATH) return UTL_NAME_TOO_LONG;
    if (const int rc = utlMakeAbsPath(abs, projectFolder(ctx).c_str(), rel)) return rc;
    std::string a = abs;
    // Size 1 is the root and keeps its slash; "/a/b/" becomes "/a/b".
    if (a.size() > 1 && a.back() == '/') a.pop_back();
    *out = a;
    return 0;
}

int fdlgWriteViewFileSection(prjKeyCtx* ctx) {
    prjSetSection(ctx, S_VIEW_FILE);
    std::string dir;
    int rc = fdlgRelativeToProject(ctx, fdlgGetKindDir(FDLG_OPEN), &dir);
    if (!rc) rc = prjWriteTmpl(ctx, S_DIR, dir.c_str());
    if (!rc) rc = prjWriteTmpl(ctx, S_FILTER, fdlgOpenTypeName(fdlgGetLastOpenType()));
    return rc;
}

int fdlgReadViewFileSection(prjKeyCtx* ctx) {
    prjSetReadSection(ctx, S_VIEW_FILE);
    char buf[PRJ_TEXT_MAX] = {};
    std::string abs;
    if (prjReadKey(ctx, S_DIR, buf, sizeof buf) == 0 && fdlgAbsoluteToProject(ctx, buf, &abs) == 0)
        fdlgSetKindDir(FDLG_OPEN, abs.c_str());
    char filter[PRJ_TEXT_MAX] = "\x01";
    const std::string key = [] {
        char k[PRJ_TEXT_MAX];
        prjKeyOfTemplate(prjRes(S_FILTER).c_str(), k);
        return std::string(k);
    }();
    // The byte 1 comes back only when the key is absent, so an empty filter still counts as
    // present and goes through fdlgOpenTypeOfName.
    GetPrivateProfileStringA(ctx->section, key.c_str(), "\x01", filter, sizeof filter, ctx->path);
    if (strcmp(filter, "\x01") != 0) fdlgSetLastOpenType(fdlgOpenTypeOfName(filter));
    return 0;
}
