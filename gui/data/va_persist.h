// The watch list in the project file and in watch environment files (".wch"),
// and the expression history of the watch dialogs.
#pragma once
#include "va_eval.h"

#include <prjkeys.h>

#include <cstdint>
#include <string>

enum : uint16_t { VA_E_BADPROJECT = 0xF104, VA_E_NOFILE = 0xF101 };
enum : int { VA_HIST_MAX = 16 };

// ---- Letters of the saved lines ----
// The format letter of a row ("." for a struct, union or pointer).
char vaFormatLetter(const vaValueRec* rec);
// The format letter of a display format alone.
char vaFormatLetterOf(uint16_t format);
char vaKindLetter(uint8_t kind);
char vaSizeLetter(uint8_t sizeCode);
// A format field: its first letter, or a long name ("Hex"); Proper otherwise.
uint16_t vaFormatFromField(const std::string& field);
uint8_t vaKindFromLetter(char c);
uint8_t vaSizeFromLetter(char c);

// LINE split into its last FIXED fields (at the last FIXED commas) and the
// text before them, commas included; false when it has fewer commas.
bool vaSplitFields(const std::string& line, int fixed, std::string* text, std::string* fields);

// ---- Expression history (oldest first) ----
// ENTRY's text, format, size and count as the newest entry: an equal text
// goes first, else the oldest when the list is full. 0 or 0xF000.
ErrCode vaHistAdd(const vaEntryRec* entry);
// 0 and the entry at INDEX (0 the oldest), -1 without one.
int vaHistGet(int index, vaEntryRec* entry);
int vaHistCount();
int vaHistRemove(int index);
void vaHistClear();
// The combo's list: the history texts, newest first; its edit text kept.
void vaHistFillCombo(HWND dialog, int combo);
// The entry of the combo's selected item; -1 without one.
int vaHistSelected(HWND dialog, int combo, vaEntryRec* entry);
// "text,format,size,count" of entry INDEX; -1 without one.
int vaHistToText(std::string* text, int index);
// A saved entry added; -1 when it holds no text.
int vaHistFromText(const char* text);

// ---- Watch rows ----
// The saved line of the top-level row at visible row *ROW; *ROW moves past
// its visible descendants. -1 when there is no such row.
int vaRowToText(std::string* text, int32_t* row);
// A saved line appended to the watch rows: 0; 0xF104 for an empty line;
// 0xF000 when the row cannot be added; a line missing fields is skipped (0).
ErrCode vaRowFromLine(const char* line);
// The same for key NUMBER of the context's section.
ErrCode vaRowFromText(prjKeyCtx* ctx, int number);

// Sections "Variable" and (without WATCHONLY) "Quick Watch" into the file
// of CTX's path; 0 or the writer's code.
ErrCode vaSaveList(const prjKeyCtx* ctx, int watchOnly);
// Reads them back over the current rows and history (WHOLEPROJECT: the
// placement, column widths and history too).
ErrCode vaLoadList(const prjKeyCtx* ctx, int wholeProject);
// File > Environment > Open of a watch file: 0xF101 when it cannot be read.
ErrCode vaOpenEnvFile(const char* path);
// The watch section alone into PATH.
ErrCode vaSaveEnvFile(const char* path);

// The section table's writer and reader.
int wchSaveProject(prjKeyCtx* ctx);
int wchLoadProject(prjKeyCtx* ctx, int wholeProject);
