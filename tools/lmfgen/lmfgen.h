// Load-module generator: reads a small text description of a program and
// writes it as a COFF load module (magic 0x1148) or as a record stream.
//
// Description, one item a line, '#' starts a comment; numbers are decimal
// or 0x-hex:
//   chip 3148                      chip kind of the optional header
//   flags 0x3 / version 0x100 / program 0x1234 / order big
//   info naming=1 startup=0 cc=0 cap=1 rlc=0
//   section .text 0x0000 code [bank=2] [size=N]   (code, data or bss)
//     bytes 12 34 56 ...           appended to the section (a block each)
//   file main.c [kind=63]          a source file; what follows belongs to it
//                                  (kind=0: a COFF .file entry of type 0)
//   struct point 4 / union u 2 / enum color 2    ... end
//     member x int 0               name, type, byte offset (a member may
//                                  point to its own type: *struct:TAG)
//     field f uint 3 4             bit field: name, type, bit position, bits
//     value RED 0                  enumerator
//   var counter int 0xF400 [static]
//   func main int 0x0010 0x20 base=10 close=20 frame=4 [conv=11] [body=0x14] [static]
//                                  (conv: frame convention code of the COFF
//                                  type; body: the .bf address)
//     arg a int 2 [reg]            name, type, frame offset or register
//     local i int -2 [reg|static=ADDR]
//     block 0x0014 0x0018 ... endblock
//     line 11 0x0010               absolute source line, address
//   end
//   label start 0x0000
//   include util.h 0x0030 8 5      included code: file, address, size, line
//   include a.h 0x30 8 5 open      the same, holding what follows up to
//   endinclude                     its end (nested includes and macros)
//   macro MAX 0x0034 4 7 2 3       expansion: name, address, size, line,
//                                  first and last line of its definition
//   asm boot.asm 0x0000 16 3       assembler range: file, address, size, line
// Types: int uint char uchar short ushort long ulong float double ldouble
// void struct:TAG union:TAG enum:TAG, with prefixes outermost first:
// "*" pointer to, "[N]" array of N ("[4]*char" is an array of 4 pointers;
// up to eight derivations, so five array dimensions can be written).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Parses a description; false with a message naming the line on error.
bool LmfGenParse(const std::string& text, void** model, std::string* error);
void LmfGenFree(void* model);
// The module bytes: COFF (stream false) or record stream.
std::vector<uint8_t> LmfGenWrite(const void* model, bool stream);
// Parses and writes in one step: false with a message on error.
bool LmfGenBuild(const std::string& text, bool stream, std::vector<uint8_t>* out,
                 std::string* error);
