// The memory map as a list of areas: add rules, display entries, clipping
// against the chip, project-file lines and the kernel's map.
#pragma once
#include "util/hlst.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct confMapArea {
    uint16_t kind;      // 1
    uint16_t flags;     // 2 Stack, 4 I/O Protect; others from the kernel's map
    uint16_t attribute; // 0x40 Emulation ROM, 0x20 Emulation RAM, 0x10 Target
    uint32_t start;
    uint32_t end;
    uint32_t reqStart;  // the entered range when clipping changed it, else 0
    uint32_t reqEnd;
    uint16_t userArg;   // CfgSetUserArea's fourth argument
};
struct confMapEntry {
    hlstNode node;
    confMapArea area;
};
#pragma pack(pop)
static_assert(sizeof(confMapArea) == 24);
static_assert(sizeof(confMapEntry) == 32);

enum : uint16_t {
    CONF_FLAG_STACK = 2,
    CONF_FLAG_PROTECT = 4,
    CONF_ATTR_EMROM = 0x40,
    CONF_ATTR_EMRAM = 0x20,
    CONF_ATTR_TARGET = 0x10,
};

// The area's name string (400 Emulation ROM ... 408 Stack), 0 for none.
int confAreaNameId(const confMapArea& a);
// The list's node count afterwards.
int confAddArea(const confMapArea* area, HLST* list);
// 0, or -1 when there is no N-th area.
int confGetArea(HLST list, int n, confMapArea* area);
void confResetSequence();

// One line of the list box: neighbours merged.
struct confDisplayEntry {
    int nameId;
    uint32_t start;
    uint32_t end;
};
std::vector<confDisplayEntry> confDisplayEntries(HLST list);
// "Target        8000 - 9FFF".
std::string confEntryText(const confDisplayEntry& e);
// Removes every area lying wholly inside display entry LINE; false when
// there is no such line.
bool confDeleteEntry(HLST* list, int line);

// An address edit's text: hexadecimal, leading blanks allowed; a value 0
// only from blanks, "0"s and at most one "x" right after the first "0".
bool confParseAddrText(const char* text, uint32_t* value);

// What clipping needs of the chip and the dialog's selections.
struct confChipLimits {
    uint32_t xs, xe;        // the device's extended memory range (0, 0: none)
    uint32_t romEnd;        // the end of the device's internal ROM
    bool romOwn;            // internal ROM selection is the device's own
    uint32_t romKb;         // selected internal ROM size in KB
    bool xramOwn;           // expansion RAM selection is the device's own
    uint32_t xramBytes;     // selected expansion RAM bytes
    uint32_t hsRam;         // selected high-speed RAM size (0: none)
};
// 0 accepted, 2 rejected; SECOND (may be null) gets a piece from 0x10000
// (its kind 0 when none).
int confClipAreaTo(const confChipLimits& chip, confMapArea* area, confMapArea* second);

// Project-file value of an area ("Target       =8000 - 8FFF").
std::string confMapLineText(const confMapArea& a);
// Adds the area a "Mapping" value describes; false when its name is unknown.
bool confReadMapLine(const char* value, HLST* list);

struct prjKeyCtx;
// The "Mapping" section of the context's file: "Count" and one indexed
// value an area; reading stops at the first missing index.
int confWriteMapSection(prjKeyCtx* ctx, HLST list);
int confReadMapSection(prjKeyCtx* ctx, HLST* list);

// The kernel's map read into LIST; the first error other than the end.
uint16_t confReadKernelMap(HLST* list);
uint16_t confApplyAreaArray(const confMapArea* areas, int count);
uint16_t confResetAreas();
