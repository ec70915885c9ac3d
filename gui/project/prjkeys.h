// Settings by key templates: the key writer and reader over private-profile
// files and the per-user profile (prj...), and the line writer and reader
// over open text files (envf...). A key template is a string resource
// "Name=^0": the text before the first "=" (else the first ":"), trailing
// blanks removed, is the key; the rest is the value's pattern.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <cstdio>

enum { PRJ_TEXT_MAX = 4352 };

struct prjKeyCtx {
    char path[PRJ_TEXT_MAX];
    char section[PRJ_TEXT_MAX];
    char key[PRJ_TEXT_MAX];
    int32_t keyId;
};

struct prjWndPlacement {
    RECT rect;
    int16_t showState; // 0 normal, 1 iconic, 2 maximised, 3 hidden
    uint32_t address;
    uint8_t hasAddress;
};

// String ids of the forms.
enum : int {
    PRJS_SECTION_LINE = 4250, PRJS_GEOMETRY = 4254, PRJS_WINDOW = 4255, PRJS_ADDRESS = 4257,
    PRJS_ON = 4260, PRJS_OFF = 4261, PRJS_ICON = 4262, PRJS_MAX = 4263, PRJS_NORMAL = 4264,
    PRJS_HIDE = 4266, PRJS_RECT = 4281, PRJS_KEY_GEOMETRY = 4920, PRJS_KEY_WINDOW = 4921,
    PRJS_KEY_ADDRESS = 4922, PRJS_DELAY_COUNT = 3955,
};

// Filling: "^0", "^1", "^2" (the first of each; a null text leaves it).
void prjFillTemplate(const char* tmpl, const char* t0, const char* t1, const char* t2,
                     char* out);
// The key part of a template text (before the delimiter, trailing blanks off).
void prjKeyOfTemplate(const char* tmpl, char* key);

// ---- Private-profile writers (all 0) ----
int prjSetSection(prjKeyCtx* ctx, int sectionId);
int prjSetReadSection(prjKeyCtx* ctx, int sectionId);
int prjBeginFile(prjKeyCtx* ctx, const char* path);
int prjEndSection(prjKeyCtx* ctx);
int prjPutValue(prjKeyCtx* ctx, const char* value);
int prjWriteLine(prjKeyCtx* ctx, const char* line);
int prjWriteKey(prjKeyCtx* ctx, int tmplId, const char* value);
int prjWriteKeyRes(prjKeyCtx* ctx, int tmplId, int valueId);
int prjWriteTmpl(prjKeyCtx* ctx, int tmplId, const char* t0);
int prjWriteTmpl2(prjKeyCtx* ctx, int tmplId, const char* t0, const char* t1);
int prjWriteTmpl3(prjKeyCtx* ctx, int tmplId, const char* t0, const char* t1, const char* t2);
int prjWriteTmplRes(prjKeyCtx* ctx, int tmplId, int valueId);
int prjWriteHex32(prjKeyCtx* ctx, int tmplId, uint32_t value);
int prjWriteHex16(prjKeyCtx* ctx, int tmplId, uint16_t value);
int prjWriteOnOff(prjKeyCtx* ctx, int tmplId, int flag);
int prjWriteOnOffTmpl(prjKeyCtx* ctx, int tmplId, int flag);
int prjWriteIndexed(prjKeyCtx* ctx, int index, int tmplId, const char* t0,
                    const char* t1 = nullptr, const char* t2 = nullptr);
int prjWriteIndexed2(prjKeyCtx* ctx, int index, int index2, int tmplId, const char* t0,
                     const char* t1 = nullptr, const char* t2 = nullptr);
int prjWriteHex32Idx(prjKeyCtx* ctx, int index, int tmplId, uint32_t value);
int prjWriteHex16Idx(prjKeyCtx* ctx, int index, int tmplId, uint16_t value);
int prjWriteOnOffIdx(prjKeyCtx* ctx, int index, int tmplId, int flag);
int prjWriteNumKey(prjKeyCtx* ctx, int number, int tmplId, const char* t0,
                   const char* t1 = nullptr, const char* t2 = nullptr);
int prjWriteCount(prjKeyCtx* ctx, int count);
int prjWriteGeometry(prjKeyCtx* ctx, const RECT* rect);
int prjWriteShowState(prjKeyCtx* ctx, int state);
int prjWriteAddressKey(prjKeyCtx* ctx, uint32_t address);
int prjWriteWndPlacement(prjKeyCtx* ctx, int sectionId, const prjWndPlacement* p);

// ---- Private-profile readers ----
// -1 when the value is empty (the empty text stays in BUF), else 0.
int prjGetValue(prjKeyCtx* ctx, char* buf, int size);
int prjReadKey(prjKeyCtx* ctx, int tmplId, char* buf, int size);
int prjReadKeyRes(prjKeyCtx* ctx, int keyId, char* buf);
int prjReadNumRes(prjKeyCtx* ctx, int keyId, int* value);
int prjReadIndexed(prjKeyCtx* ctx, int index, int tmplId, char* buf);
int prjReadIndexed2(prjKeyCtx* ctx, int index, int index2, int tmplId, char* buf);
int prjReadNumKey(prjKeyCtx* ctx, int number, char* buf);
int prjReadCount(prjKeyCtx* ctx, int* count);
int prjReadOnOff(prjKeyCtx* ctx, int tmplId);
int prjReadWndPlacement(prjKeyCtx* ctx, int sectionId, prjWndPlacement* p);
void prjParseRect(const char* text, RECT* rect);
int prjParseShowState(const char* text);
int prjMatchResText(const char* text, int firstId, int lastId);
int prjIsResText(int id, const char* text);
int prjParseOnOff(const char* text);

// ---- The per-user profile (the context's path unused) ----
int prjAppPutValue(prjKeyCtx* ctx, const char* value);
int prjAppWriteLine(prjKeyCtx* ctx, const char* line);
int prjAppWriteTmpl(prjKeyCtx* ctx, int tmplId, const char* t0);
int prjAppWriteTmpl3(prjKeyCtx* ctx, int tmplId, const char* t0, const char* t1, const char* t2);
int prjAppWriteTmplRes(prjKeyCtx* ctx, int tmplId, int valueId);
int prjAppGetValue(prjKeyCtx* ctx, char* buf, int size);
int prjAppReadKey(prjKeyCtx* ctx, int tmplId, char* buf, int size);

// ---- Environment text files (an open stream of the caller's) ----
enum { ENVF_WRITE_FAILED = 0xF100 };
int envfPutLine(FILE* f, const char* line);
int envfWriteEmptyLine(FILE* f);
int envfWriteSection(FILE* f, int sectionId);
void envfMakeSectionLine(const char* name, char* out);
int envfWriteKey(FILE* f, int tmplId, const char* t0);
int envfWriteKey2(FILE* f, int tmplId, const char* t0, const char* t1);
int envfWriteKey3(FILE* f, int tmplId, const char* t0, const char* t1, const char* t2);
int envfWriteTmplRes(FILE* f, int tmplId, int valueId);
int envfWriteKeyValue(FILE* f, const char* key, const char* value);
int envfWriteKeyRes(FILE* f, int keyId, const char* value);
int envfWriteGeometry(FILE* f, const RECT* rect);
int envfWriteShowState(FILE* f, int state);
int envfWriteAddress(FILE* f, uint32_t address);
int envfGetLine(FILE* f, char* buf, int size);
int envfGetKeyLine(FILE* f, char* buf, int size);
int envfFindSection(FILE* f, int sectionId);
int envfSeekSection(FILE* f, const char* name);
// The value of KEY in the current section: the whole key of a line (its
// text before "=", trailing blanks off) must equal KEY.
int envfReadKey(FILE* f, const char* key, char* buf, int size);
int envfReadKeyRes(FILE* f, int keyId, char* buf, int size);
int envfMatchKey(int tmplId, const char* delims, char* line);
int envfIsResText(int id, const char* text);
void envfParseRect(const char* text, RECT* rect);
int envfParseShowState(const char* text);
long envfTell(FILE* f);
int envfSeek(FILE* f, long pos);

// ---- Text functions ----
int resFindString(char* text, int firstId, int lastId);
int strIsOnText(const char* text);
void strSkipBlanks(char* text);
void strTrimRight(char* text);
int strCutField(const char* text, int width, char* field);
int strFindChar(const char* text, char c);
int strNCmpNoCase(const char* a, const char* b, int n);

// The trace settings' delay count (template 3955's value) and the address
// width of the environment files (5 digits with banked memory, else 4).
uint32_t prjTraceDelayCount();
int prjEnvAddrDigits();
void prjSetTraceDelayCount(uint32_t n);
void prjSetEnvAddrDigits(int digits);
