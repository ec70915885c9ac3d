// Pending edits of the variable views: typed values kept (red) until they
// are written to the target or dropped.
#pragma once
#include "va_rows.h"

#include <viewchar.h>

#include <cstdint>

#pragma pack(push, 1)
// The data of a pending-edit node (after the list's link and key).
struct vaEditRec {
    uint32_t value[2]; // converted value; after a write-in, the value read before it
    char rowText[VA_ENTRY_TEXT];
    uint8_t status;
    uint32_t address; // element address (a pointer row's own)
    uint32_t type;
    uint16_t format;
    union {
        struct {
            uint8_t sclass;
            int32_t size;
            uint32_t bitOffset;
        } var;
        struct {
            uint8_t sizeCode;
            int8_t bit;
            uint16_t index;
        } adr;
        struct {
            char name[17]; // the whole SFR name and its terminator
            uint16_t access;
            uint8_t bit;
        } sfr;
        struct {
            uint16_t id;
            uint8_t bitOffset;
            uint8_t bitCount;
            uint8_t sizeCode;
        } reg;
    };
    uint16_t attr;
    uint16_t dims0;
    char typed[VA_ENTRY_TEXT];
};
#pragma pack(pop)

enum : uint16_t { VA_E_NOCONVERT = 0xFFFF, VA_E_NOMEMORY = 0xF000 };

int vaCanEditValue(HWND valueGrid, HGLOBAL tree, int32_t row);
// 0 when a pending edit was filed for ROW, -1 otherwise.
int vaCommitEdit(HWND view, int32_t row, const char* text);
int vaDrawEditedValue(VcRowRequest* req, int code);
ErrCode vaWriteIn(HWND view);
void vaWriteEdits(HWND view, HLST list);
void vaDropEdits(HWND view);
void vaRestoreEdits(HWND view, HLST list);
int vaEditListNotEmpty(HWND view);
// The selected row's expression for a break event; 0 without one.
int vaSelectedVarExpr(HWND view, char* addressText, size_t addressSize, char* name,
                      size_t nameSize);
int vaIsFileLevelVar(HWND view, const char* text);
