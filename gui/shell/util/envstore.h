// The window environment store: the keys a window writes into its section,
// either of an environment text file (kind 2) or of a project file (kind
// 6), with their value forms and the defaults on reading; and the GUI's
// layer over the low-level file functions.
#pragma once
#include <mvxmfc.h>
#include <prjkeys.h>

#include <cstdint>
#include <cstdio>

enum { ENV_STORE_TEXT = 2, ENV_STORE_PROJECT = 6, ENV_VALUE_MAX = 772 };

struct envStore {
    uint8_t kind;
    // Kind 2: the open environment text file and the start of its section.
    struct {
        FILE* file;
        long section;
    } text;
    // Kind 6: the project file's key context.
    prjKeyCtx prj;
};

// Key and value string ids.
enum : UINT {
    ENVS_GEOMETRY = 4920, ENVS_WINDOW = 4921, ENVS_ADDRESS = 4922, ENVS_STATUS = 4925,
    ENVS_DISPSTART = 4928, ENVS_CARETPOS = 4929, ENVS_CASE = 4942, ENVS_SCAN = 4943,
    ENVS_DIRECTION = 4944, ENVS_BINARY = 4950, ENVS_SAVERANGE = 4952, ENVS_UP = 4961,
    ENVS_DOWN = 4962, ENVS_ACTIVE = 4963, ENVS_STATIC = 4964, ENVS_HOLD = 4965, ENVS_ON = 4966,
    ENVS_OFF = 4967, ENVS_ALL = 4968, ENVS_SCREEN = 4969, ENVS_SPECIFY = 4970,
};

// What envWriteWndInfo writes and envReadWndInfo reads.
struct envWndInfo {
    RECT rect;
    uint8_t showState; // 0 normal, 1 minimised, 2 maximised, 3 hidden
    uint32_t dispStart;
    uint32_t caretColumn;
    int32_t caretLine;
};
struct envCaretPos {
    uint32_t column;
    int32_t line;
};
struct envChoiceList {
    int count;
    UINT dflt;
    const UINT* ids;
};

// A store over an open text file, or over the project file PATH.
void envOpenTextStore(envStore* s, FILE* file);
void envOpenProjectStore(envStore* s, const char* path);

// ---- Writing: 0 or the back end's error ----
int envSetSection(envStore* s, const char* name);
int envEndSection(envStore* s);
int envWriteKey(envStore* s, UINT keyId, const char* value);
int envWriteNamedKey(envStore* s, const char* key, const char* value);
int envWriteKeyRes(envStore* s, UINT keyId, UINT valueId);
int envWriteOnOff(envStore* s, UINT keyId, int16_t flag);
int envWriteNumber(envStore* s, UINT keyId, uint32_t value, int radix);
int envWriteU8(envStore* s, UINT keyId, uint8_t value);
int envWriteU16(envStore* s, UINT keyId, uint16_t value);
int envWriteU32(envStore* s, UINT keyId, uint32_t value);
int envWriteHex(envStore* s, UINT keyId, uint32_t value);
int envWriteGeometry(envStore* s, const RECT* rect);
int envWriteShowState(envStore* s, int state);
int envWriteAddress(envStore* s, uint32_t address);
int envWriteDispStart(envStore* s, uint32_t line);
int envWriteCaretPos(envStore* s, const envCaretPos* pos);
int envWriteWndInfo(envStore* s, UINT sectionId, const envWndInfo* info);
int envWriteWndInfoIdx(envStore* s, UINT sectionId, int32_t index, const envWndInfo* info);
int envWriteStatus(envStore* s, int16_t mode);
int envWriteCase(envStore* s, int16_t flag);
int envWriteScan(envStore* s, int16_t flag);
int envWriteBinary(envStore* s, int16_t flag);
int envWriteDirection(envStore* s, int16_t flag);
int envWriteSaveRange(envStore* s, int32_t mode);
int prjWriteSaveRange(prjKeyCtx* ctx, int32_t mode);

// ---- Reading: 0, the back end's error, or -1 for another store kind ----
int envSelectSection(envStore* s, const char* name);
int envReadKey(envStore* s, UINT keyId, char* buf);
int envReadNamedKey(envStore* s, const char* key, char* buf);
int envReadNumber(envStore* s, UINT keyId, uint32_t* out, int radix);
int envReadU8(envStore* s, UINT keyId, uint8_t* out);
int envReadU16(envStore* s, UINT keyId, uint16_t* out);
int envReadDec(envStore* s, UINT keyId, uint32_t* out);
int envReadHex(envStore* s, UINT keyId, uint32_t* out);
int envReadChoice(envStore* s, UINT keyId, UINT a, UINT b, UINT* out);
int envReadChoiceList(envStore* s, UINT keyId, const envChoiceList* list, UINT* out);
int envReadGeometry(envStore* s, RECT* rect);
int envReadShowState(envStore* s, uint8_t* state);
int envReadAddress(envStore* s, uint32_t* address);
int envReadDispStart(envStore* s, uint32_t* line);
int envReadCaretPos(envStore* s, envCaretPos* pos);
int envReadWndInfo(envStore* s, UINT sectionId, envWndInfo* info);
int envReadWndInfoIdx(envStore* s, UINT sectionId, int32_t index, envWndInfo* info);
int envReadStatus(envStore* s, int16_t* mode);
int envReadCase(envStore* s, int16_t* flag);
int envReadScan(envStore* s, int16_t* flag);
int envReadBinary(envStore* s, int16_t* flag);
int envReadDirection(envStore* s, int16_t* flag);
int envReadSaveRange(envStore* s, int32_t* mode);
int prjReadSaveRange(prjKeyCtx* ctx, int32_t* mode);

// ---- Files: FLAGS 0x01 read, 0x02 write, 0x04 append, 0x08 create,
// 0x10 exclusive, 0x20 truncate (0x40 and 0x80 change nothing here); a
// created file is readable and writable by its owner only ----
enum {
    FILE_READ = 0x01, FILE_WRITE = 0x02, FILE_APPEND = 0x04, FILE_CREATE = 0x08,
    FILE_EXCL = 0x10, FILE_TRUNC = 0x20, FILE_BINARY = 0x40, FILE_TEXT = 0x80,
};
int fileOpen(const char* path, uint32_t flags, int unused = 0);
long fileWrite(int fd, const void* data, unsigned size);
long fileRead(int fd, void* data, unsigned size);
int fileClose(int fd);
