// Symbol tables of the loaded programs: the records one program owns, the
// program table and its lifecycle. Each program owns all of its records, so
// releasing one program leaves the others whole.
#pragma once
#include <cstdint>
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

// A structure, union or enumeration tag read from the module, with its
// members; each program keeps its own.
struct SymTagRec {
    std::string name;
    uint32_t kind; // basic type 8, 9 or 10
    uint32_t size;
    struct Member {
        std::string name;
        uint32_t type;
        int32_t value; // offset, bit position or enumerator value
    };
    std::vector<Member> members;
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
    uint32_t firstEntry = 0, endEntry = 0;
    uint32_t kind = 0; // source-kind word
};

struct SymProgRec {
    uint32_t number = 0;
    std::vector<std::unique_ptr<SymFileRec>> buckets[32];
    std::vector<std::unique_ptr<SymAddrEntry>> addrs; // ascending by address
    std::vector<std::unique_ptr<SymTagRec>> tags;
    uint32_t fileIndex = 0; // file-cache entry of the module
    uint32_t kind = 0;      // 1 COFF, 2 record stream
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
// answers "none": no current position (0x8002), no source path (0xA008).
struct SymHooks {
    ErrCode (*currentProgram)(uint32_t* program);                      // CrnGetCrnt's program
    void (*resetPosition)();                                           // CrnResetLine, CrnResetCrnt
    ErrCode (*getSrcPath)(uint32_t program, int32_t index, char* out); // CmnGetSrcPath
    ErrCode (*setSrcPath)(uint32_t program, const char* list);         // CmnSetSrcPath
};
void symSetHooks(const SymHooks& hooks);
// The current position's program (the hook): 0, or its code.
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
