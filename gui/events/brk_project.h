// Section "Break" of the project and event files: the Break dialog's place
// and pane keys, then every break event with its conditions and set flag.
#pragma once

struct prjKeyCtx;

int dbBrkSaveProject(prjKeyCtx* ctx);
int dbBrkLoadProject(prjKeyCtx* ctx);
