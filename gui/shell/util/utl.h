// Path, file and small text utilities shared by the GUI's windows, dialogs
// and the project file. Host paths: UTF-8, "/" separators, absolute from "/";
// a path beginning "//" passes through where a network path would. Out
// buffers are MAX_PATH bytes unless said otherwise; a result that does not
// fit is refused with UTL_NAME_TOO_LONG and the buffer left empty.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <cstdio>

enum { UTL_NAME_TOO_LONG = 0xF306 };

// 1 for a cp932 lead byte (0x81-0x9F, 0xE0-0xFC); for text that arrives in
// cp932, never for the UTF-8 paths.
int utlIsLeadByte(unsigned char c);

// ---- Paths ----
// FOLDER gets everything up to and including the last '/', NAME the rest;
// either may be null.
int utlSplitPath(const char* path, char* folder, char* name);
// FOLDER (MAX_PATH bytes, in and out) joined with NAME by exactly one '/'.
int utlMakeFullPath(char* folder, const char* name);
CString utlMakeFullPathStr(const CString& folder, const char* name);
// The extension of the file name with its dot ("" when none).
void utlGetExt(const char* path, char* out);
// PATH without its extension, followed by EXT.
int utlReplaceExt(char* out, const char* path, const char* ext);
// PATH relative to BASE (a folder, with its trailing '/').
int utlMakeRelPath(char* out, const char* base, const char* path);
// REL made absolute against BASE.
int utlMakeAbsPath(char* out, const char* base, const char* rel);
// 0 and PATH when it fits in MAXLEN; else 1 and the root, "..." and the last
// component, cut to fit.
int utlAbbreviatePath(const char* path, char* out, int maxLen);
// Removes one trailing '/' (also inside a closing '"'); the root stays.
int utlStripTrailingBackslash(CString& path);
// 1 when the two name the same folder (byte for byte, trailing '/' aside).
int utlSameDir(const char* a, const char* b);
// 1 when PATH is absolute.
int utlHasDriveLetter(const char* path);
// Length up to and including the last '/'; 0 when none.
int utlLastBackslash(const char* path);
// Length of the folder part without its '/' (with it for the root "/").
int utlDirPartLen(const char* path);
int utlFileExists(const char* path);
int utlIsDirectory(const char* path);
// One rename over an existing file; 1 on success.
int utlRenameReplace(const char* oldPath, const char* newPath);
// Replaces the text by the file's full path; -1 when it cannot be opened.
int utlGetFullPath(char* path);
// The program's folder, with its trailing '/'.
void utlGetModuleDir(char* out);
int pathResolveFromExeDir(char* path);
// The folder of win.ini joined with the file name.
int pathWinDir(char* name);
int pathMake(char* out, const char* folder, const char* name);
void utlGetCurDir(char* out);
// The project's folder, else the last loaded program's, else the current one.
void utlGetWorkDir(char* out);
void utlGetWorkDirStr(CString& out);

// ---- Project name and loaded programs ----
int utlHasProjectName();
int utlGetProjectName(char* out);
void utlSetProjectName(const char* path);
void utlClearProjectName();
// The highest of the consecutive program numbers from 1 and its full path.
void utlGetLastLoadPath(int* number, char* path);

// ---- The load-file list ----
// One file of the list: its folder (without the trailing '/', "/" for the
// root), its name and the download request's options.
struct utlLoadFileRec {
    char folder[256];
    char name[320];
    uint32_t kind, bank;
    char offsetText[2049];
    uint32_t offset, object, symbols, erase, resetSymbols, resetCpu;
};
struct dnlRequest;
// A request as the Tcl command hands it over: the path and its options.
struct utlLoadRequest {
    const char* path;
    const dnlRequest* options;
};
// Appends a record of PATH (offset text "0x0"); without REQ only the folder
// and name. 0; UTL_NAME_TOO_LONG (nothing added) when a part does not fit,
// -1 without memory.
int utlAddLoadFile(const char* path, const dnlRequest* req);
// REQ's six options and bank flag into REC, with the offset text "0x0"
// (the kind stays).
void utlSetLoadFileOptions(utlLoadFileRec* rec, const dnlRequest& req);
// utlAddLoadFile of the request; -1 for a null request.
int utlAddLoadFileRec(const utlLoadRequest* req);
// 0 and the record's movable block, or -1 and null outside the list.
int utlGetLoadFile(int index, HGLOBAL* mem);
// The last record whose folder and name joined are PATH (byte for byte,
// as host paths are): 0 and its index, else 1 and index 0.
int utlFindLoadFile(int* index, const char* path);
int utlCountLoadFiles();
void utlClearLoadFiles();

// ---- Files ----
enum : uint32_t {
    UTL_F_READ = 1, UTL_F_WRITE = 2, UTL_F_APPEND = 4, UTL_F_UPDATE = 8,
    UTL_F_TEXT = 0x10, UTL_F_BINARY = 0x20, UTL_F_COMMIT = 0x40, UTL_F_NOCOMMIT = 0x80,
};
FILE* utlFopen(HWND owner, const char* path, int* error, uint32_t flags);
// 0 and the mode text ("c" and "n" are left out: they mean nothing here).
int utlFopenMode(uint32_t flags, char* mode);
int utlAccessMode(const char* path, uint32_t flags);
int utlAccess(const char* path, int mode);

// ---- Texts and numbers ----
int utlSkipBlanks(const char* text);
int utlTrimRight(char* text);
int utlNextToken(const char* text, char sep, char* token);
int utlItoa(int value, char* out, int radix);
int utlLtoa(long value, char* out, int radix);
int utlUltoa(unsigned long value, char* out, int radix);
int utlI64toa(uint32_t low, uint32_t high, char* out, int radix);
long utlStrtol(const char* text, int radix);
unsigned long utlStrtoul(const char* text, int radix);
int utlStrCmpNoCase(const char* a, const char* b);
int utlInRange(uint32_t low, uint32_t value, uint32_t high);
int utlMaskValueText(uint32_t address, char* text, int check);
void utlReplaceZeros(char* text, char c);
// TEXT must hold WIDTH bytes and the NUL.
void utlPadString(char* text, int width, int right);
