// Passing data between windows: message tokens that carry a small number
// or a parked pointer through a 32-bit message parameter, and blocks of
// bytes hung on a window as window properties.
#pragma once
#include <windows.h>

#include <cstdint>

// Kinds below 3 give 0x10000 | the low 16 bits of VALUE; other kinds park
// VALUE (a pointer) in the one cell (the previous pointer's cell freed)
// and give the cell's number, 0.
uint32_t tokPackPointer(int32_t kind, uintptr_t value);
// A number token (high word 1) gives its low 16 bits in *NUMBER; a cell
// token gives the parked pointer in *POINTER and frees the cell. 0, or -1
// when the cell is empty (already unpacked) or unknown.
int tokUnpackPointer(uint32_t token, uint16_t* number, uintptr_t* pointer);
// Whether a parked pointer is waiting (tests).
bool tokHasParked();

// 0; -1 when the block cannot be made or hung on, -2 when it cannot be
// locked, -3 when WND has a block under KEY already.
int wdatPut(HWND wnd, uint16_t key, uint32_t size, const void* data);
// Takes the block off WND and copies its bytes to DEST (when given): 0;
// -1 without one, -2 when it cannot be locked.
int wdatTake(HWND wnd, uint16_t key, void* dest);
// The stored bytes, locked; null without a block.
void* wdatLock(HWND wnd, uint16_t key);
int wdatUnlock(HWND wnd, uint16_t key);
// The number of consecutive keys from 0 that have a block.
uint16_t wdatCount(HWND wnd);
// The bytes stored under KEY (0 without a block).
uint32_t wdatSize(HWND wnd, uint16_t key);
