// Symbol tables of the loaded programs: the records one program owns, the
// program table and its lifecycle. Each program owns all of its records, so
// releasing one program leaves the others whole.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvxcore.h"

struct SymFileRec;

// One symbol of a program's address list.
struct SymAddrEntry {
    uint32_t addr;
    std::string name;
    SymFileRec* file; // none for classes 0, 6 and 38
    uint32_t index;   // COFF entry index, or record offset of a stream
    uint32_t type;    // base type word | derived-type word << 16
    uint16_t dims[4];
    uint32_t size;
    uint8_t sclass;
    SymAddrEntry* link; // duplicate index chain
};

struct SymCodeRange {
    uint32_t first, last;
};

struct SymInclRec {
    std::string file, outer, holder;
    uint32_t first, last;
    uint16_t line;
    SymFileRec* nested;
};

struct SymMacroRec {
    std::string name;
    uint16_t defFirst, defLast;
    std::string defFile, inFile;
    uint32_t first, last;
    uint16_t line;
};

struct SymTagRec;

// An argument, variable or member read from the module.
struct SymVarRec {
    std::string name;
    uint32_t value = 0; // address, frame offset, register number or member offset
    uint16_t dims[4] = {};
    uint32_t size = 0;
    uint32_t type = 0;
    uint8_t bitPos = 0;
    uint8_t dimCount = 0;
    uint8_t sclass = 0;
    SymTagRec* tag = nullptr;
};

// A local variable with the addresses of its scope.
struct SymLocalEntry {
    std::unique_ptr<SymVarRec> var;
    uint32_t first = 0, last = 0;
};

struct SymEnumRec {
    std::string name;
    uint32_t value = 0;
};

// A structure, union or enumeration tag read from the module, with its
// members in declaration order; each program keeps its own.
struct SymTagRec {
    uint32_t index = 0; // COFF entry index, or record offset of the 'J' record
    std::vector<std::unique_ptr<SymVarRec>> members;
    std::vector<SymEnumRec> enums;
    std::string name;
    uint8_t kind = 0; // storage class 10 struct, 12 union, 15 enum
    uint32_t size = 0;
};

// A function read from the module.
struct SymFuncRec {
    std::string name;
    std::vector<SymLocalEntry> locals;
    std::vector<SymVarRec> args;
    uint8_t sclass = 0; // 2 global, 3 file-level
    uint32_t size = 0;
    uint32_t type = 0;
    uint32_t start = 0, bodyStart = 0, bodyEnd = 0;
    uint16_t frame = 0;
    uint8_t convention = 0;
    SymFileRec* file = nullptr;
    uint32_t index = 0; // COFF entry index, or record offset of the 'L' record
};

struct SymFileRec {
    std::string name;
    std::string dir;
    uint32_t lineStart = 0; // offset of the first line record in the work file
    uint32_t lineCount = 0;
    std::vector<std::unique_ptr<SymMacroRec>> macros;
    std::vector<std::unique_ptr<SymInclRec>> incls;
    std::vector<SymCodeRange> ranges;
    SymInclRec* owner = nullptr;
    std::vector<std::unique_ptr<SymVarRec>> vars;   // file-level variables read
    std::vector<std::unique_ptr<SymFuncRec>> funcs; // file-level functions read
    uint32_t firstEntry = 0, endEntry = 0;
    uint32_t kind = 0; // source-kind word
};

struct SymProgRec {
    uint32_t number = 0;
    std::vector<std::unique_ptr<SymFileRec>> buckets[32];
    std::vector<std::unique_ptr<SymAddrEntry>> addrs;    // ascending by address
    std::vector<std::unique_ptr<SymFuncRec>> funcs;      // global functions read
    std::vector<std::unique_ptr<SymVarRec>> vars;        // global variables read
    std::map<uint32_t, std::unique_ptr<SymTagRec>> tags; // by definition index
    uint32_t fileIndex = 0;                              // file-cache entry of the module
    uint32_t kind = 0;                                   // 1 COFF, 2 record stream
    uint32_t valueOffset = 0;
};

// Bucket of a name: its byte sum modulo 32.
uint32_t symBucket(const char* name);

// The program record of a number (0: the current program): 0, or 0xB001.
uint32_t SymGetProg(uint32_t number, SymProgRec** rec);
// 0 when the program's symbols are loaded, else 0xB001.
uint32_t SymChkProg(uint32_t number);
// Enters a filled record into the program table in number order (an entry
// with the same number is replaced); the table takes it over.
void symInsertProg(std::unique_ptr<SymProgRec> rec);
// Count of loaded programs.
uint32_t symProgCount();

// What the symbol tables need of the rest of the kernel; a hook left null
// calls the kernel function it stands for. Tests set one to stand in for a
// position or a source path the session cannot give them.
struct SymHooks {
    ErrCode (*currentProgram)(uint32_t* program); // CrnGetCrnt's program
    // CmnGetSrcPath and CmnSetSrcPath (null: those functions).
    ErrCode (*getSrcPath)(uint32_t program, int32_t index, char* out);
    ErrCode (*setSrcPath)(uint32_t program, const char* list);
    // The current position's program, file and function (CrnGetCrnt; a null
    // hook asks CrnGetCrnt itself).
    ErrCode (*currentPosition)(uint32_t* program, char* file, char* func);
};
// The hooks in force.
const SymHooks& symHooks();
void symSetHooks(const SymHooks& hooks);
// The current position's program (CrnGetCrnt's): 0, or its code.
ErrCode symCurrentProgram(uint32_t* program);

// Reader of one module kind: fills rec from the module of its file-cache
// entry and enters it into the program table. 0, 0xB01E, -1 or an error.
typedef uint32_t (*SymModuleReader)(std::unique_ptr<SymProgRec>& rec);
// Installs the reader of a kind (1 or 2); null restores the built-in one.
void symSetModuleReader(uint32_t kind, SymModuleReader reader);
// The built-in readers: files, address list, line records, code ranges,
// includes and macro expansions.
uint32_t symReadCoffModule(std::unique_ptr<SymProgRec>& rec);
uint32_t symReadStreamModule(std::unique_ptr<SymProgRec>& rec);
// A stream name was cut to 31 characters (SymLoadLd then answers 0xB335).
void symMarkShortened();
