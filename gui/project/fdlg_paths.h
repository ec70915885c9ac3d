// Folders and files of the settings sections, relative to the project's
// folder (the current project's, else the settings file's).
#pragma once
#include <prjkeys.h>

#include <string>

// 0 and PATH relative to the project's folder; 0xF306 when it does not fit.
int fdlgRelativeToProject(const prjKeyCtx* ctx, const char* path, std::string* out);
// 0 and REL made absolute against the project's folder (without a trailing
// "/" but for the root); 0xF306 when it does not fit.
int fdlgAbsoluteToProject(const prjKeyCtx* ctx, const char* rel, std::string* out);
