// The trace data manager: view lines numbered over the frames of a read
// mode, the line map of up to 1024 frames near the shown lines, the grids'
// line range, the lines the grids paint, and the move text.
#pragma once
#include "trc_frames.h"
#include "trc_reader.h"

#include <windows.h>

#include <cstdint>

// Pane lines count from here; a pane line below TRC_PANE_BASE + 1 is view line 0.
enum { TRC_PANE_BASE = 100000, TRC_MAP_ENTRIES = 1024 };
inline constexpr uint16_t TRC_MODE_RANGE_ONLY = 0x400, TRC_MODE_EXTRA = 0x80;
enum { TRC_PLACE_TOP = 0, TRC_PLACE_BOTTOM = 2 };
enum { TRC_DIR_BOTH = 3 };
// Read ends: the start reached going up, the end going down, both.
enum { TRC_END_TOP = 10, TRC_END_BOTTOM = 11, TRC_END_BOTH = 12 };
enum { TRC_E_ILLEGAL_VALUE = 0xF501, TRC_E_MISSING = 0xF004, TRC_E_MEMORY = 0xF000 };

#pragma pack(push, 1)
struct TrcViewRequest {
    uint8_t origin;
    uint32_t value;
    uint32_t pageLines;
    uint8_t placement;
};
struct TrcViewRange {
    uint32_t first;
    uint32_t count;
    uint32_t posLine;
};
struct TrcReadWindow {
    uint8_t direction;
    uint32_t lines;
    uint32_t after;
};
struct TrcLineRef {
    uint8_t flags;
    uint32_t line;
    TrcPosition pos;
};
// A find: the start going down (origin 4 or 6), going up (origin 5 or 6),
// and the direction.
struct TrcFindRec {
    TrcPosition down;
    TrcPosition up;
    uint16_t direction;
};
struct TrcMapEntry {
    uint32_t frame;
    uint16_t flags;
    uint8_t extra;
};
struct TrcLineMap {
    uint16_t state; // 4 range record, 0x10 anchor, 0x60 map
    TrcViewRange range;
    TrcLineRef anchor;
    uint32_t head, tail;
    TrcMapEntry ring[TRC_MAP_ENTRIES];
};
#pragma pack(pop)

// Pane line and view line.
inline uint32_t trcPaneToView(uint32_t pane) {
    return pane < TRC_PANE_BASE + 1 ? 0 : pane - TRC_PANE_BASE;
}
inline uint32_t trcViewToPane(uint32_t view) {
    return view + TRC_PANE_BASE;
}

// The lines of a map entry under MODE.
uint32_t dbTrcDatEntryLines(uint16_t mode, const TrcMapEntry& e);

// Prepares the grids' range for REQ (view lines): 0 or 1 (invalid request
// or no count). RANGE's count comes in as the page size.
int dbTrcDatPrepare(uint16_t mode, TrcViewRequest* req, HWND pane, TrcViewRange* range);
// The same in pane lines.
int dbTrcDatPrepareView(uint16_t mode, TrcViewRequest* req, HWND pane, TrcViewRange* range);
// The view line at a pane line; zeroed and an error when it cannot be read.
int dbTrcDatGetLine(uint16_t mode, uint32_t paneLine, HWND pane, TrcViewLine* line);
// Lines around POS (origin 7: POS's count is the view line): 0, 10, 11,
// 12 or an error; POS becomes the frame position of the first frame read.
int dbTrcDatReadLines(uint16_t mode, TrcPosition* pos, TrcReadWindow* win, HWND pane,
                      TrcViewLine* lines, uint32_t* got);
// Up to N lines from FRAME downwards, whole frames only; the last frame read in *LAST.
int dbTrcDatReadFrameLines(uint16_t mode, uint32_t frame, uint32_t n, HWND pane, TrcViewLine* lines,
                           uint32_t* number, uint32_t* last);
int dbTrcDatMngViewDecideLine(uint16_t mode, const TrcLineRef* ref, const TrcViewRange* range,
                              uint32_t* line);
int dbTrcDatViewLineFramePosGet(uint16_t mode, const TrcPosition* pos, HWND pane, uint32_t* line);
// The next search hit from REC's start: 0, 10 or 11 at an end of the trace,
// or an error; *AT the hit's frame position (origin 0 when none came).
int dbTrcDatFind(uint16_t mode, const TrcFindRec* rec, HWND pane, TrcPosition* at);
// The frame at a pane line: 0 or -1 (then the last frame).
int dbTrcDatLineToFrame(uint16_t mode, uint32_t* paneLine, HWND pane, uint32_t* frame);
// The map emptied (its range record kept), or everything cleared.
void dbTrcDatMapClear();
// A copy of the line map; false when there is none.
bool dbTrcDatMapGet(TrcLineMap* out);

// Move text: kinds 1-4 by name or letter, 6 a frame number (+n / -n from
// CARET), clamped to FIRST..LAST: 0 or 62721 (also for any other text, kind 0).
int trcParseMoveTextAt(const char* text, uint32_t caret, uint32_t first, uint32_t last,
                       uint32_t* frame, uint32_t* kind);
// The same against the active pane; a named kind seeks the newest frame
// and sets the move flag, anything else clears it.
int trcParseMoveText(HWND dlg, const char* text, uint32_t* frame, uint32_t* kind);
// Kind 4 the first, 5 the last frame of the trace memory: 0 or a code.
int trcGetFrameNo(int mode, int kind, uint32_t* frame);
