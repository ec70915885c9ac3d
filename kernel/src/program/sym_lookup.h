// What the symbol queries share: the current position, finding a source
// file and a function record, the line cache and the caller flavour of the
// address-to-line query.
#pragma once
#include <cstdint>
#include <vector>

#include "sym_tables.h"
#include "sym_walk.h"

struct SymLineRec;

// The current position's file and function (2048 bytes each, either may be
// null): 0, 0xB00B without a current program, 0xB00C when the position
// cannot be read or has no file.
uint32_t symCurrentPos(char* file, char* func);
// A source file of a program by name (any letter case; "." the current
// file): 0, 0xB00B, 0xB00C or 0xB002.
uint32_t symFindSrcFile(SymProgRec& p, const char* name, SymFileRec** out);
// A function record by name among the file's functions (file null: the
// program's global ones), read from the module when not yet read: 0 or
// 0xB003.
uint32_t symFindFuncRec(SymProgRec& p, SymFileRec* file, const char* name, SymFuncRec** out);
// Empties the line cache.
void symLineCacheReset();
// Loads a file's line records into the line cache: 0 (none: an empty
// list) or the codes of the program and file search and of the read.
uint32_t symFileLines(uint32_t program, const char* file, const std::vector<SymLineRec>** recs);
// The source position of an address with a line of an included part given
// as the line of its inclusion in the including file.
uint32_t symGetLineCaller(uint32_t program, uint32_t addr, char* file, char* func,
                          uint16_t* line);
// Last address of the line that holds an address: 0 or 0xB01D and the
// errors of the function search.
uint32_t SymGetLineEndAddr(uint32_t program, uint32_t addr, uint32_t* end);
// Copies a name into a caller's buffer of SYM_NAME_MAX bytes (null: none).
void symPutName(char* out, const std::string& name);
