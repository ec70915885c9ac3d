// Movable global and local memory, and global atoms.
#pragma once
#include "types.h"

// Handles are C++ classes of one plain 32-bit value; only C++ calls these
// functions.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

typedef size_t SIZE_T;

// Handles of movable memory are 4-byte values of their own kinds, so that
// window words and record fields can hold them.
typedef MvxHandle32<13> HGLOBAL;
typedef MvxHandle32<14> HLOCAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define ERROR_NOT_LOCKED 158L
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define LMEM_INVALID_HANDLE 0x8000
#define LMEM_LOCKCOUNT 0x00FF

// A block of SIZE bytes (zeroed with GMEM_ZEROINIT), null when out of memory.
WINBASEAPI HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T size);
// The block's bytes, counted: as many unlocks as locks; null for a freed
// or unknown handle.
WINBASEAPI LPVOID WINAPI GlobalLock(HGLOBAL mem);
// TRUE while the block stays locked; FALSE at the last unlock or when it
// was not locked (ERROR_NOT_LOCKED).
WINBASEAPI BOOL WINAPI GlobalUnlock(HGLOBAL mem);
// The block resized (new bytes zeroed with GMEM_ZEROINIT), same handle; a
// locked block only while it need not move. Null on failure.
WINBASEAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T size, UINT flags);
WINBASEAPI SIZE_T WINAPI GlobalSize(HGLOBAL mem);
// Null on success, else the block.
WINBASEAPI HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
// The lock count in the low byte (GMEM_LOCKCOUNT); GMEM_INVALID_HANDLE for
// a freed or unknown handle.
WINBASEAPI UINT WINAPI GlobalFlags(HGLOBAL mem);

// The local family: the same rules in a table of its own.
WINBASEAPI HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T size);
WINBASEAPI LPVOID WINAPI LocalLock(HLOCAL mem);
WINBASEAPI BOOL WINAPI LocalUnlock(HLOCAL mem);
WINBASEAPI HLOCAL WINAPI LocalReAlloc(HLOCAL mem, SIZE_T size, UINT flags);
WINBASEAPI SIZE_T WINAPI LocalSize(HLOCAL mem);
WINBASEAPI HLOCAL WINAPI LocalFree(HLOCAL mem);
WINBASEAPI UINT WINAPI LocalFlags(HLOCAL mem);
// Tests: the local blocks alive now, and the local allocation after N more
// that fails as out of memory (-1 switches it off).
WINBASEAPI int MvxLocalBlockCount();
WINBASEAPI void MvxFailLocalAllocAfter(int n);

// Global atoms of this process: names of 1 to 255 characters compared
// without case, counted by adds and deletes; "#n" (n below 0xC000) is the
// integer atom n. 0 on failure.
WINBASEAPI ATOM WINAPI GlobalAddAtomA(LPCSTR name);
WINBASEAPI ATOM WINAPI GlobalFindAtomA(LPCSTR name);
// The name as first added, cut to SIZE - 1 characters; its length, 0 when
// the atom is unknown.
WINBASEAPI UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// 0 on success, else the atom.
WINBASEAPI ATOM WINAPI GlobalDeleteAtom(ATOM atom);
// The process's local atom table: the same rules, apart from the global one.
WINBASEAPI ATOM WINAPI AddAtomA(LPCSTR name);
WINBASEAPI UINT WINAPI GetAtomNameA(ATOM atom, LPSTR buffer, int size);
WINBASEAPI ATOM WINAPI DeleteAtom(ATOM atom);

#ifdef __clang__
#pragma clang diagnostic pop
#endif
