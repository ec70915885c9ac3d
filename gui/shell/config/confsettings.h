// The target configuration record: everything decided about the target
// before the session opens, handed around as a local-memory handle (the
// configuration handle) with the memory-map areas after its fixed fields.
#pragma once
#include "confmap.h"
#include "confrec.h"
#include "util/lmem.h"

#include <exdrv.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct confSettings {
    char chip[257];          // without the part-number prefix
    int32_t ramBytes;        // high-speed RAM; -2 not set
    int32_t romKb;           // -2 not set
    int32_t bankKb;
    int32_t xramBytes;
    uint8_t useBank;
    uint8_t monitorClock;    // 1 System, 0 User
    uint16_t mainSource;     // 0 System, 1 External, 2 Clock Board
    uint16_t subSource;
    uint32_t mask;           // bit 0 WAIT, 2 NMI, 14 TARGET RESET, 15 INTERNAL RESET
    uint32_t pinControl;     // bits 1 and 2 as the session has them
    char mainText[10];
    uint32_t mainKhz;
    char subText[10];
    uint32_t subHz;
    uint8_t breakArea;
    uint8_t targetAtConnect; // as used when the session opens
    uint8_t periBreak;       // 0 Break, 1 Non Break
    int32_t areaCount;
    uint8_t targetConnected; // as shown and saved
    uint8_t powerOff;        // 1 Permit
    uint16_t failSafeMask;
    uint16_t portIndex;
    // confMapArea[areaCount], then one zeroed slot.
};
#pragma pack(pop)
static_assert(offsetof(confSettings, ramBytes) == 257);
static_assert(offsetof(confSettings, useBank) == 273);
static_assert(offsetof(confSettings, mainSource) == 275);
static_assert(offsetof(confSettings, mask) == 279);
static_assert(offsetof(confSettings, mainText) == 287);
static_assert(offsetof(confSettings, subHz) == 311);
static_assert(offsetof(confSettings, breakArea) == 315);
static_assert(offsetof(confSettings, areaCount) == 318);
static_assert(offsetof(confSettings, targetConnected) == 322);
static_assert(offsetof(confSettings, portIndex) == 326);
static_assert(sizeof(confSettings) == 328);

inline confMapArea* confSettingsAreas(confSettings* s) {
    return reinterpret_cast<confMapArea*>(s + 1);
}
inline const confMapArea* confSettingsAreas(const confSettings* s) {
    return reinterpret_cast<const confMapArea*>(s + 1);
}

// ---- The board as the configuration sees it ----
struct confBoard {
    bool adapter;      // an on-chip-debug adapter
    uint16_t code;     // the adapter's model code
    uint32_t flags;    // board flags
    int hwKind;        // of the start options
    bool externalClock;
};
// The present board (the board information kept at connection).
confBoard confCurrentBoard();
// Adapters with a port choice: not EX_MODEL_NO_PORT_CHOICE.
inline bool confHasPorts(const confBoard& b) { return b.adapter && b.code != EX_MODEL_NO_PORT_CHOICE; }

// ---- Clock lists ----
// The first string of the main clock list of BOARD (410, 426 or 428).
int confMainListId(const confBoard& b);
// The value of main clock TEXT in BOARD's list (kHz); -1 when not listed.
int32_t confMainClockValue(const confBoard& b, const char* text);
// Sub clock TEXT in Hz on emulators ("32.768" is 32765); -1 when not listed.
int32_t confSubClockValue(const char* text);

// ---- Module state ----
// The extended options' "SysClock" and "SubClock" texts ("5.00", "----").
const char* confSysClockText();
const char* confSubClockText();
void confSetSysClockText(const char* text);
void confSetSubClockText(const char* text);
// Set at start-up when the project's port was refused: the dialog's port
// index and main frequency are recorded and the next project read takes them.
void confSetUseDialogValues(int on);
int confUseDialogValues();
// The port warning of a project read shows once until set again.
void confSetPortWarnOnce();
// The Configuration dialog's map-changed flag and current fail-safe mask.
void confSetMapChanged(int on);
int confMapChanged();
void confSetDialogFailSafeMask(uint16_t mask);
uint16_t confDialogFailSafeMask();
// What the last apply recorded while the use-dialog-values state was set.
uint16_t confRecordedPort();
uint32_t confRecordedKhz();

// ---- The record ----
void confDefaultSettings(confSettings* rec, HLST* list);
// A handle with REC's fields and LIST's areas (then a zeroed slot); 0 when
// memory runs out.
LMEMH confBuildSettings(const confSettings* rec, HLST list);
confSettings* confLockSettings(LMEMH h);
void confUnlockSettings(LMEMH h);
void confReleaseSettings(LMEMH h);
// The record as the open session has it; the first kernel error.
uint16_t confReadCurrentSettings(confSettings* rec, HLST* list);
// Mode bit 0: a new session (chip and at-connection byte taken over); bit
// 1: the areas applied whatever changed.
uint16_t confApplySettings(LMEMH h, int mode);
uint16_t confInitMapList(int newSession, LMEMH h);
// The connection record of the handle's configuration; 0.
int confFillConnectInfo(LMEMH h, confConnectRec* rec);

// ---- The settings file ----
struct prjKeyCtx;
// The two sections into a new handle; 0 or the first error.
int confReadProjectSections(prjKeyCtx* ctx, LMEMH* out);
int confWriteProjectSections(prjKeyCtx* ctx, LMEMH h);
// The start-up read of PROJECT's configuration (PROJECT, MAX_PATH bytes, is
// cleared when its settings file is missing: 61441); 0 with no handle when
// the header is refused.
int prjLoadConfiguration(char* project, LMEMH* out);
// The project loader's read (applied with mode 2) and the saver's write.
int confLoadProjectConfig(prjKeyCtx* ctx);
int confSaveProjectConfig(prjKeyCtx* ctx);
