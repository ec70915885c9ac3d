// The "Register" section of the project file and the register files of
// File > Save As.
#pragma once
#include <cstdint>

struct prjKeyCtx;
struct envStore;
class CRgView;

int rgSaveSettings(prjKeyCtx* ctx);
int rgLoadSettings(prjKeyCtx* ctx);
// The same over any settings store (the project file's or a text file's).
int rgSaveSection(envStore* store);
int rgLoadSection(envStore* store);
// Writes the register file PATH from a snapshot of the target's registers.
int rgSaveViewFile(CRgView* view, const char* path);
