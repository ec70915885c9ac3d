// Resolution of a variable by scope and access path, shared by the
// advanced symbol queries and the listings.
#pragma once
#include <cstdint>

#include "sym_tables.h"

// A resolved object.
struct SymObject {
    std::string name;
    uint32_t addr = 0;
    uint16_t dims[4] = {};
    uint32_t size = 0;
    uint32_t type = 0;
    uint8_t bit = 0;
    uint8_t dimCount = 0;
    uint8_t sclass = 0;
    SymTagRec* tag = nullptr;
    uint32_t baseType = 0; // type word of the expression's first name
};

// Function search by file ("." current, "-" global) and name ("." current):
// 0, 0xB000, 0xB001, 0xB002, 0xB003, 0xB00B, 0xB00C (not ORed).
uint32_t symFuncSearch(uint32_t program, const char* file, const char* func, SymProgRec** prog,
                       SymFuncRec** out);
// Resolves an expression in a scope; mode 1 reads pointers from the target,
// mode 0 wants only types. 0 or the error (not ORed).
uint32_t symResolve(uint32_t program, const char* file, const char* func, const char* expr,
                    uint16_t frame, int mode, SymObject* out);
// Splits "name(i:j)" into the name and the bit range: false for a
// malformed slice.
bool symParseSlice(const std::string& e, std::string* base, bool* slice, uint32_t* first,
                   uint32_t* last);
// The size, bit and class that a listing gives object O, or its bits
// FIRST ... LAST with SLICE: a bit field's slice counts from the field's
// bit; any other slice starts at bit FIRST and has the class's bit 0x80
// set. A start above bit 255 gives 255.
void symSliceFields(const SymObject& o, bool slice, uint32_t first, uint32_t last, uint32_t* size,
                    uint8_t* bit, uint8_t* sclass);
// The size of a type word with its dimensions and tag.
uint32_t symSizeOf(uint32_t program, uint32_t type, const uint16_t dims[4], const SymTagRec* tag);
// The tag name output of a listing: "-" for none or an anonymous tag.
std::string symTagName(const SymTagRec* tag);
// Frame depth of the last resolution (1: the current frame, 0: none).
uint16_t symFrameDepth();
// The frame depth back to 0 (a resolution that finds no frame leaves it).
void symClearFrameDepth();
// The complement text of the last resolution.
const std::string& symComplement();
// The global pointer: always 0.
uint32_t SymGetVgp(uint32_t program, uint32_t* value);
