// The "Load File" and "View File" sections of the settings file, and the
// File menu's Download, load-module list and Upload commands.
#pragma once
#include <prjkeys.h>

// "Load File" (the caller selected the section): the remembered download
// options, the upload settings and one key set per downloaded file but
// coverage data. 0 or the first writer error of the options; -1 when a
// record of the download list cannot be read.
int dlWriteLoadFileSection(prjKeyCtx* ctx);
// Restores the options and the upload settings and downloads the listed
// files (at most 20) again until one fails. 0.
int dlReadLoadFileSection(prjKeyCtx* ctx);
// "View File": the folder of the other kinds and File > Open's last type.
int fdlgWriteViewFileSection(prjKeyCtx* ctx);
int fdlgReadViewFileSection(prjKeyCtx* ctx);

// File > Download...: the Download dialog, then the download of the chosen
// file with its options.
void dlDownloadCommand();
// File > Upload...: the Upload dialog, then the upload of its range.
void dlUploadCommand();
// The load-module list dialog.
void dlLoadModuleListCommand();
