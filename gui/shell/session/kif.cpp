// Wrappers of the kernel's symbol and load-module calls.
#include "kif.h"

#include "app/frame.h"
#include "programs.h"
#include "runstart.h"
#include "stubs/stubs.h"

#include <dbgopt.h>

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstring>

namespace {

// Passes symbol queries to the kernel and adds lookup rules where one plain call is not enough.
// The wrappers ending in Cur ask with program 0 and "." for the file and the function. The longer
// functions build on each other: kifGetLine finds programs through kifAddrToProg, and
// kifLoadSymbols finishes with kifSetStartup. Most results are kernel codes with 0 for success,
// but kifAddrToProg and kifCurProg return a program number.
constexpr uint32_t kSymbolNotFound = 45061;
constexpr uint32_t kAddressNotFound = kSymNoAddress;

const char* baseName(const char* path) {
    // strrchr cannot take null, so a null path is handed on as it is.
    if (!path) return path;
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

} // namespace

uint32_t kifGetLocal(uint32_t program, const char* file, const char* func) {
    // The file is cut to its base name here; kifGetArg and the wrappers after it pass the file as
    // given.
    return SymGetLocal(program, baseName(file), func);
}
uint32_t kifGetLocalCur() {
    return SymGetLocal(0, ".", ".");
}
uint32_t kifRetLocal(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                     char* tag, uint16_t* dims) {
    return SymRetLocal(name, value, type, sclass, size, tag, dims);
}
uint32_t kifGetArg(uint32_t program, const char* file, const char* func) {
    return SymGetArg(program, file, func);
}
uint32_t kifRetArg(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                   char* tag) {
    return SymRetArg(name, value, type, sclass, size, tag);
}
uint32_t kifGetFuncinfoCur(uint32_t* start, uint32_t* size) {
    return SymGetFuncinfo(0, ".", ".", start, size);
}
uint32_t kifGetAdvinfo(uint32_t program, const char* file, const char* func, const char* expr,
                       uint16_t frame) {
    return SymGetAdvinfo(program, file, func, expr, frame);
}
uint32_t kifGetAdvinfoCur(const char* expr) {
    return SymGetAdvinfo(0, ".", ".", expr, 0);
}
uint32_t kifRetAdvinfo(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass, uint32_t* size,
                       uint32_t* bit, uint16_t* dims) {
    return SymRetAdvinfo(name, addr, type, sclass, size, bit, dims);
}
uint32_t kifGetStruct(uint32_t program, const char* file, const char* func, const char* expr,
                      uint16_t frame) {
    return SymGetStruct(program, file, func, expr, frame);
}
uint32_t kifRetStruct(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass, uint32_t* size,
                      uint32_t* bit, uint16_t* dims, char* tag) {
    return SymRetStruct(name, addr, type, sclass, size, bit, dims, tag);
}
uint32_t kifGetType(uint32_t program, const char* file, const char* func, const char* name,
                    uint16_t frame, uint32_t* type, uint8_t* sclass, uint32_t* size, char* tag) {
    return SymGetType(program, file, func, name, frame, type, sclass, size, tag);
}
uint32_t kifSetStartup(uint32_t program, const char* start, const char* end) {
    uint32_t rc = SymSetStartup(program, start, end);
    // The cache is cleared even when the kernel refuses the new range.
    runClearStepCache();
    return rc;
}

// Programs are numbered from 1, so a result of 1 can be a real answer or the fallback; the caller
// cannot tell which.
uint32_t kifAddrToProg(uint32_t addr) {
    uint32_t program = 0;
    if (FioGetAddr2Prog(addr, &program) != 0) return 1;
    return program;
}

uint32_t kifCurProg() {
    CMvFrmCore* frame = frmCore();
    return frame ? kifAddrToProg(frame->GetStopPc()) : 1;
}

uint32_t kifGetLine(uint32_t program, uint32_t addr, char* file, uint16_t* line, char* func) {
    uint32_t rc = SymGetLine(program, addr, file, func, line);
    // Only the two not-found codes lead to the fallback; success and other errors go back at once.
    if (rc != kSymbolNotFound && rc != kAddressNotFound) return rc;
    if (!runIsStartupAddr(addr)) return KIF_NO_LINE_AT_PC;
    uint32_t start = 0, size = 0;
    // The file "-" goes with the main symbol's name. The start address found here replaces ADDR,
    // so the caller gets main's line and not that of the start-up code.
    if (SymGetFuncinfo(kifAddrToProg(addr), "-", optGetMainSymbol(), &start, &size) != 0)
        return KIF_NO_MAIN;
    return SymGetLine(kifAddrToProg(start), start, file, func, line);
}

uint32_t kifFindFileProg(const char* path, uint16_t line, uint32_t* addr) {
    // The callback is a plain function pointer and can capture nothing, so the question and the
    // answer travel in this struct.
    struct Ask {
        const char* name;
        uint16_t line;
        uint32_t addr;
        bool found;
    } ask{baseName(path), line, 0, false};
    utlForEachLoadModule(
        [](uint32_t program, const char*, void* data) {
            auto* a = static_cast<Ask*>(data);
            uint32_t at = 0;
            // An error means "not in this program": 1 carries the walk on to the next one, 0 below
            // ends it at the first match.
            if (SymGetAddr(program, a->name, a->line, &at) != 0) return 1;
            a->addr = at;
            a->found = true;
            return 0;
        },
        &ask);
    // ADDR is not written when no program has the line.
    if (!ask.found) return 1;
    *addr = ask.addr;
    return 0;
}

uint32_t kifGetFuncBody(uint32_t program, const char* path, const char* func, uint32_t* addr) {
    if (SymGetFBody(program, "-", func, addr) == 0) return 0;
    uint32_t rc = SymGetFBody(program, baseName(path), func, addr);
    if (rc == 0) return 0;
    // Only the main symbol gets this last try, as a name looked up directly. If that fails too,
    // the code is 45061; for other functions it is the second query's code.
    if (func && std::strcmp(func, optGetMainSymbol()) == 0)
        return CmnChgAdr(func, addr) == 0 ? 0 : kSymbolNotFound;
    return rc;
}

uint32_t kifResetSymbols() {
    if (uint32_t rc = FioReset(-1, nullptr)) return rc;
    return SymReset(-1, nullptr);
}

int32_t kifLoadSymbols(const char* program, const char* path, uint32_t option) {
    uint32_t number = 0;
    // A program that is already known loses its own records first; those of the other programs
    // stay.
    if (FioPname2Pno(program, &number) == 0) {
        FioReset(1, &number);
        SymReset(1, &number);
    }
    // Mode 2 is the symbol read; the object loads in download.cpp use 1 or 5.
    const int32_t rc = FioDownLoadFile(path, 0, 2, option);
    // The number is asked for again because the read may have just made the program known. The
    // range is set even if the read gave a warning or an error, and that code is still what is
    // returned.
    if (FioPname2Pno(program, &number) == 0) kifSetStartup(number, optGetStartupBegin(), optGetStartupEnd());
    return rc;
}
