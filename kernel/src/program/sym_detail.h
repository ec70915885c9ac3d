// Functions, variables, scopes and types read from the load module when
// they are first wanted, and kept in the program's tables.
#pragma once
#include <cstdint>
#include <string>

#include "lmf_format.h"
#include "sym_tables.h"

// A stored name matches a wanted one when equal, or when the stored one is
// "_" followed by the wanted one.
bool symNameMatch(const std::string& stored, const char* wanted);

// Each reader dispatches on the program's kind (any but 1 and 2: 0xB004)
// and appends what it read to its list; a failing reader appends nothing.
// The description of a function (file none: the address list's file):
// 0, 0xB003 (COFF) or -1 (stream) when not found, 0xB009, 0xB02C, 0xB026,
// or a read error.
uint32_t SymReadFunction(SymProgRec& p, SymFileRec* file, const char* name,
                         SymFuncRec** out = nullptr);
// A global variable of the address list: 0, 0xB005 when none.
uint32_t SymReadGlobalVar(SymProgRec& p, const char* name, SymVarRec** out = nullptr);
// A file-level variable: 0, 0xB005 when none.
uint32_t SymReadFileVar(SymProgRec& p, SymFileRec& file, const char* name,
                        SymVarRec** out = nullptr);
// The innermost local of that name whose scope holds addr (-1: any scope):
// 0, or 0xB005 (COFF) or -1 (stream) when none. COFF reads add the
// entries they find to the function's locals.
uint32_t SymReadBlockVar(SymProgRec& p, SymFuncRec& f, const char* name, uint32_t addr,
                         SymVarRec** out);

// ---- Types (sym_types.cpp) ----
// The size rule of a COFF type word: basic sizes, 2 for a pointer (4 for a
// pointer to a function when fptr4), arrays the product of their dims.
uint32_t symTypeSize(uint32_t type, const uint16_t dims[4], uint32_t tagSize, bool fptr4);
// Fills v from a COFF entry and its first auxiliary entry, reading the tag
// of a struct, union or enum: 0, 0xB026, or a read error.
uint32_t symCoffFill(SymProgRec& p, const LmfSymEntry& s, const uint8_t* aux, SymVarRec* v,
                     int depth = 0);
// A stream type index resolved: type word, size and dimensions (the type
// word is ORed into *type; size 0 counts as unset). 0, or -1 when a 'J'
// record is missing or a chain of them loops.
int32_t symResolveType(uint32_t cache, int16_t index, uint32_t* type, uint32_t* size,
                       uint16_t dims[4]);
// Fills v from a resolved type word, size and dimensions and the type
// index (for the tag): 0, or the code of a member's resolution.
int32_t symStreamFill(SymProgRec& p, uint32_t type, uint32_t size, const uint16_t dims[4],
                      int16_t index, uint8_t sclass, SymVarRec* v, int depth = 0);
