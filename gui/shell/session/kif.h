// Wrappers of the kernel's symbol and load-module calls.
#pragma once
#include <cstdint>

enum : uint32_t {
    KIF_NO_MAIN = 64000,    // 0xFA00: the main function was not found
    KIF_NO_LINE_AT_PC = 64001, // 0xFA01: no line information at the PC
};

uint32_t kifGetLocal(uint32_t program, const char* file, const char* func);
uint32_t kifGetLocalCur();
uint32_t kifRetLocal(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                     char* tag, uint16_t* dims);
uint32_t kifGetArg(uint32_t program, const char* file, const char* func);
uint32_t kifRetArg(char* name, uint32_t* value, uint32_t* type, uint8_t* sclass, uint32_t* size,
                   char* tag);
uint32_t kifGetFuncinfoCur(uint32_t* start, uint32_t* size);
uint32_t kifGetAdvinfo(uint32_t program, const char* file, const char* func, const char* expr,
                       uint16_t frame);
uint32_t kifGetAdvinfoCur(const char* expr);
uint32_t kifRetAdvinfo(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass, uint32_t* size,
                       uint32_t* bit, uint16_t* dims);
uint32_t kifGetStruct(uint32_t program, const char* file, const char* func, const char* expr,
                      uint16_t frame);
uint32_t kifRetStruct(char* name, uint32_t* addr, uint32_t* type, uint8_t* sclass, uint32_t* size,
                      uint32_t* bit, uint16_t* dims, char* tag);
uint32_t kifGetType(uint32_t program, const char* file, const char* func, const char* name,
                    uint16_t frame, uint32_t* type, uint8_t* sclass, uint32_t* size, char* tag);
// The start-up range set; the run control's start-up cache cleared.
uint32_t kifSetStartup(uint32_t program, const char* start, const char* end);

// Reads the symbols of the load module PATH as program PROGRAM (a file
// name) at the download offset OPTION, its earlier records dropped first,
// and sets its start-up range from the debugger options' labels. The
// read's code.
int32_t kifLoadSymbols(const char* program, const char* path, uint32_t option);

// The program of the main frame's stop PC; 1 without a main frame.
uint32_t kifCurProg();
// The program that holds ADDR; 1 when the kernel cannot tell.
uint32_t kifAddrToProg(uint32_t addr);
// The line of ADDR; in the start-up routine without line information,
// main's first line (KIF_NO_MAIN without main); elsewhere without it
// KIF_NO_LINE_AT_PC.
uint32_t kifGetLine(uint32_t program, uint32_t addr, char* file, uint16_t* line, char* func);
// 0 and the line's address in the first program that has it, else 1.
uint32_t kifFindFileProg(const char* path, uint16_t line, uint32_t* addr);
// Where FUNC's body begins: asked with the file "-", then with PATH's base
// name; for the main symbol the address of the name itself.
uint32_t kifGetFuncBody(uint32_t program, const char* path, const char* func, uint32_t* addr);
// The file and symbol records of every program reset.
uint32_t kifResetSymbols();
