// The texts of a watch row: value (in every format and radix notation), name
// and number, the row callbacks of the variable views' three grids and the
// character filter of their edits.
#pragma once
#include "va_eval.h"

#include <viewchar.h>

#include <cstdint>

enum : uint32_t { VA_NAME_MAX = 400 };
// A value text buffer: at least this many bytes.
enum : uint32_t { VA_VALUE_MAX = 404 };
// The text of a row whose value cannot be formed.
#define VA_NO_VALUE "--"

uint16_t vaValueType(const vaValueRec* rec);
// The display format with Proper (16) replaced by the default radix.
uint16_t vaResolvedFormat(uint16_t format);

ErrCode vaValueText(vaValueRec* rec, uint16_t format, char* text);
ErrCode vaOtherValueText(vaValueRec* rec, uint16_t format, char* text);
ErrCode vaFormatString(vaValueRec* rec, char* text);
// piece-03's form: (record, 0, format, text).
ErrCode vaFormatString(vaValueRec* rec, int unused, uint16_t format, char* text);
void vaFormatValue(const vaValueRec* rec, uint16_t format, char* text, ErrCode error);
// The whole value cell of a row shown in FORMAT (0: the grid's USERWORD):
// the string or value text, finished.
ErrCode vaCellValueText(vaValueRec* rec, uint16_t format, uint16_t userWord, char* text);
// TEXT holds at least VA_NAME_MAX + 1 bytes.
void vaNameText(const vaValueRec* rec, int level, char* text);
// The number column: MODE 0 the row number, 1 a stack-frame row's frame.
void vaNumberText(const vaValueRec* rec, int mode, uint32_t row, char* text);
ErrCode vaEnumNameOf(const vaValueRec* rec, char* text);
ErrCode vaEnumValueOf(const vaValueRec* rec, const char* text, int32_t* value);

// The character filter's decision for a row of FORMAT (Proper resolved)
// and TYPE; HASROW false without a selected row. 0 accepted (*CH may be
// changed), 0x8000 rejected.
int vaFilterChar(bool hasRow, uint16_t format, uint32_t type, uint16_t* ch);

// The row callbacks of the number, name and value grids in live mode.
int vaDrawValueCell(VcRowRequest* req, int code);
int vaDrawNameCell(VcRowRequest* req, int code);
int vaDrawNumberCell(VcRowRequest* req, int code);
int vaValueCharFilter(HWND grid, uint16_t* ch, VcEditKey* edit);
