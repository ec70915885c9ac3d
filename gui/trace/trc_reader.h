// The trace frame reader: GUI positions turned into kernel seeks, reads of
// at most 16 frames decoded, the position and read caches, counts,
// ranges and ordinals per read mode; and the diagnostic hook, the move
// and refresh-pending flags and the caret frame of the trace data manager.
#pragma once
#include "trc_frames.h"

#include <windows.h>

#include <exdrv.h>

#include <cstdint>

// GUI origins and directions of a position.
enum {
    DBTRC_ORG_FIRST = 1,
    DBTRC_ORG_TRIGGER = 2,
    DBTRC_ORG_LAST = 3,
    DBTRC_ORG_TOP = 4,
    DBTRC_ORG_BOTTOM = 5,
    DBTRC_ORG_FRAME = 6,
    DBTRC_ORG_LINE = 7,
};
enum { DBTRC_DIR_UP = 0, DBTRC_DIR_DOWN = 1 };
// Mode-word bits that choose a read mode and the cache.
inline constexpr uint16_t TRC_MODE_SELECT = 0x10, TRC_MODE_PICKUP = 0x20, TRC_MODE_CACHE = 0x100,
                         TRC_MODE_SEARCH = 0x200, TRC_MODE_SNAP = 0x800, TRC_MODE_FOURTH = 0x1000;
enum { TRC_READ_CACHE_SLOTS = 30 };

#pragma pack(push, 1)
struct TrcPosition {
    uint8_t origin;
    uint32_t count;
    uint8_t direction;
    uint32_t frame;
};
static_assert(sizeof(TrcPosition) == 10);

struct TrcPosCache {
    uint8_t state; // 1 range, 2 current position, 4 last seek, 8 caret memo
    uint32_t frames, first, last;
    uint32_t current;
    uint16_t seekMode, seekOrigin;
    uint32_t seekCount;
    uint16_t seekDirection;
    uint32_t seekFrame;
    uint16_t caretMode;
    uint32_t caretFrame, caretLine;
};
static_assert(sizeof(TrcPosCache) == 41);
#pragma pack(pop)

// The diagnostic hook: receives the trace modules' error texts, does nothing
// with them; the last text is kept for a look afterwards.
void dbTrcDiag(const char* function, const char* text);
const char* dbTrcDiagLastText();

// The move flag (a named target of the Trace move dialog) and the data
// manager's refresh-pending flag.
void trcSetMoveFlag(int on);
int trcGetMoveFlag();
void trcSetRefreshPending(int on);
int trcGetRefreshPending();
// Both pending flags cleared (the trace part's connection).
void dbTrcDatClearPending();

// Kernel read mode of a mode word; kernel origin and direction of GUI codes.
uint16_t dbTrcDllModeOf(uint16_t mode);
uint16_t dbTrcDllConvertOriginToDLLBody(uint8_t origin);
uint16_t dbTrcDllConvertDirectToDLLBody(uint8_t direction);
// POS moved by N frames in DIRECTION (GUI codes); the signed displacement
// from A to B of the same origin (down positive).
void trcPosMove(TrcPosition* pos, uint32_t n, uint8_t direction);
int64_t trcPosDisplacement(const TrcPosition& a, const TrcPosition& b);

// Counts and ranges of the word's read mode (cached until cleared).
int dbTrcDllGetCount(uint16_t mode, uint32_t* count);
int dbTrcDllGetRange(uint16_t mode, uint32_t* first, uint32_t* last);

// Seeks in kernel codes with the GUI's count (0 = the origin).
int dbTrcDllSeek(const ExTrcSeek* req, uint32_t* frame);
int dbTrcDllSeekOrigin(uint16_t mode, uint16_t origin, uint32_t* frame);
int dbTrcDllSeekCurrent(uint16_t mode, uint32_t* frame);
// The seek of a position; the result of the preparatory seek of origins 1-3.
int dbTrcDllPosToSeek(uint16_t mode, const TrcPosition& pos, ExTrcSeek* seek);
// Seek, then at most 16 frames into SLOTS (ascending frame order).
int dbTrcDllBrkTrcReadEx(const ExTrcSeek* seek, ExTrcReq* req, uint8_t (*slots)[TRC_SLOT_SIZE],
                         uint32_t frame, uint32_t* position);
// COUNT (at most 16) frames from POS in DIRECTION, decoded in ascending
// order: 0, -1 (the end that way; the frames got are valid), 1 or a code.
int dbTrcDllReadData(uint16_t mode, const TrcPosition& pos, uint32_t count, uint8_t direction,
                     TrcDecodedFrame* out, uint32_t* got);
// One frame through the read cache: 0 or -1 (zeroed frame).
int dbTrcDllReadFrame(uint16_t mode, const TrcPosition& pos, uint8_t direction,
                      TrcDecodedFrame* out);
// N frames one by one, in reading order.
int dbTrcDllReadFrameRun(uint16_t mode, TrcPosition* pos, uint32_t n, uint8_t direction,
                         TrcDecodedFrame* out, uint32_t* got);
// N frames: from the cache while it hits, else kernel reads of up to 16.
int dbTrcDllReadFrames(uint16_t mode, TrcPosition* pos, uint32_t n, uint8_t direction,
                       TrcDecodedFrame* out, uint32_t* got);
// The ordinal of *FRAME among the read mode's frames (*FRAME: the frame reached).
uint32_t dbTrcDllLineOfFrame(uint16_t mode, uint32_t* frame);
// The search pattern (24 bytes: status, size, start, end, mask, data, data mask).
int dbTrcDllSetSearch(const uint8_t* pattern);

void dbTrcDllCacheClear();
void dbTrcDllPosCacheClear();
void dbTrcDllCacheRelease();
// The position cache (a copy; false when it cannot be had).
bool dbTrcDllPosCacheGet(TrcPosCache* out);

// The data manager's reset: reason 4 clears the line map's state, the
// position cache and the read cache with its end memos; others change nothing.
void dbTrcDatReset(int reason, HWND pane);

// The trace pane's mode word.
void trcGetModeWord(HWND pane, uint16_t* word);
// The frame at the caret of the active trace pane; 0 without one.
uint32_t trcGetCaretFrame();
