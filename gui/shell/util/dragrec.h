// The record that a grid's drag-and-drop delivers (one at a time).
#pragma once
#include <mvxmfc.h>

#include <cstdint>

#pragma pack(push, 1)
struct VcDragRecord {
    uint16_t kind; // high byte the source window, low byte the item kind
    HWND window;
    char text[401];
    char sourceData[513];
    uint32_t value;
};
#pragma pack(pop)
