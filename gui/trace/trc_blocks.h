// The trace windows' connection-long blocks: root slot 7 with the line map,
// the search condition and the position cache; the display items; the
// connection, exit and reset hooks; and the trace window's small queries.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

enum { TRC_ROOT_SLOT = 7 };
enum { TRC_KIND_LINEMAP = 1, TRC_KIND_SEARCH = 2, TRC_KIND_POSCACHE = 3 };
enum { TRC_LINEMAP_SIZE = 7229, TRC_SEARCH_SIZE = 8453, TRC_POSCACHE_SIZE = 41 };
// Radix codes of the data columns.
enum { TRC_RADIX_HIDDEN = 0, TRC_RADIX_HEX = 2, TRC_RADIX_OCT = 3, TRC_RADIX_DEC = 4, TRC_RADIX_BIN = 5 };
// The pane's pick-up commands and the Mix command.
enum {
    TRC_CMD_MIX = 12359,
    TRC_CMD_PICKUP_OFF = 12425,
    TRC_CMD_PICKUP_SEARCH = 12426,
    TRC_CMD_PICKUP_SNAP = 12427,
    TRC_CMD_PICKUP_FOURTH = 12428,
};
enum { TRC_WIDTH_HIDDEN = 0xFFFF };

#pragma pack(push, 1)
struct TrcDisplayItems {
    uint16_t frame;
    uint16_t fetchAddr;
    uint16_t fetchRadix;
    uint16_t fetchStatus;
    uint16_t accAddr;
    uint16_t accRadix;
    uint16_t accStatus;
    uint16_t disasm;
    uint16_t pickUp;
    uint16_t frameWidth;
    uint16_t fetchAddrWidth;
    uint16_t fetchDataWidth;
    uint16_t fetchStatusWidth;
    uint16_t accAddrWidth;
    uint16_t readDataWidth;
    uint16_t writeDataWidth;
    uint16_t accStatusWidth;
    uint16_t disasmWidth;
    uint16_t reserved;
    uint8_t titleFrame;
    uint8_t titleAddr;
    uint8_t titles[6]; // Data, Status, Address, R.Data, W.Data, Status
    uint8_t titleDisasm;
};
static_assert(sizeof(TrcDisplayItems) == 47);

struct TrcSearchCond {
    uint32_t pane;
    uint8_t mode; // 1 Pick Up, 2 Find, 3 snap pick-up
    uint32_t lastMatch;
    uint8_t addrKind;
    char startText[2050];
    char endText[2050];
    uint8_t addrMaskGiven;
    char addrMaskText[64];
    uint8_t dataKind;
    char dataText[2050];
    uint8_t dataMaskGiven;
    char dataMaskText[64];
    uint8_t probeKind;
    char probeText[2050];
    uint8_t probeMaskGiven;
    char probeMaskText[64];
    uint8_t wholeRegion;
    uint8_t direction;
    uint8_t startKind;
    char startFrame[9];
    uint8_t endKind;
    char endFrame[9];
    // The search pattern.
    uint16_t status;
    uint16_t size;
    uint32_t start;
    uint32_t end;
    uint32_t addrMask;
    uint32_t data;
    uint32_t dataMask;
};
static_assert(sizeof(TrcSearchCond) == TRC_SEARCH_SIZE);
static_assert(offsetof(TrcSearchCond, status) == 8429);

// The trace pane's window data (kind 7 of the window registry).
struct TrcWndData {
    uint16_t pickUp; // TRC_CMD_PICKUP_*
    uint16_t mix;    // 8 on, 0 off
    uint16_t sync[4];
};
static_assert(sizeof(TrcWndData) == 12);

// A request of trcSlotBlock.
struct TrcSlotRequest {
    uint8_t kind;
    uint32_t handle;
    uint32_t size;
    uint32_t flags;
};
static_assert(sizeof(TrcSlotRequest) == 13);
#pragma pack(pop)

// Get (0): the handle of REQ's kind (1 when there is none). Set (1): a new
// block of REQ's size with its flags (none for size 0) replaces the kind's
// block; 1 on failure or for a kind outside 1-3.
enum { TRC_SLOT_GET = 0, TRC_SLOT_SET = 1 };
int trcSlotBlock(int op, TrcSlotRequest* req);
// The kind's block, made zeroed with SIZE bytes when there is none.
HGLOBAL trcSlotBlockGetOrMake(uint8_t kind, uint32_t size);

// Display items.
void trcDispItemsGet(HWND pane, TrcDisplayItems* items);
void trcDispItemsPut(const TrcDisplayItems* items);
void trcDispItemsClear();
void trcDispItemsFree();
void trcDispItemsWidths(HWND pane, TrcDisplayItems* items);
void trcDispItemsDefaults(HWND pane, TrcDisplayItems* items);
void trcPickUpFromPane(HWND pane, TrcDisplayItems* items);
void trcPickUpToPane(HWND pane, const TrcDisplayItems* items);
void trcSetPaneCommand(HWND pane, uint16_t command);
// The pane's window data, or the defaults (a copy).
TrcWndData trcPaneData(HWND pane);

// The search condition.
void trcSearchCondGet(HWND wnd, TrcSearchCond* out);
void trcSearchCondPut(HWND wnd, const TrcSearchCond* in);
void trcSearchCondReset();

// The application shell's hooks.
void trcOnConnect();
void trcOnExit();
void trcOnDebuggerReset();

// Digits of the frame column from the trace range; 1 when the device has
// trace memory; the active MDI view when it is a trace view.
int trcGetFrameDigits();
// The digits for a trace memory of FRAMES frames.
int trcFrameDigitsOf(uint32_t frames);
int trcIsTraceAvailable();
HWND trcGetActiveView();
