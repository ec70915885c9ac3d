// The memory window's display cache: the map attributes, values, RAM-monitor
// flags and access marks of the rows a paint pass shows, read once per pass
// and only for rows that scrolled in; the rows' texts and colour runs.
#pragma once
#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdint>
#include <string>
#include <vector>

struct MmRowCache {
    bool valid = false;
    uint32_t first = 0, last = 0; // cached rows
    // Indexed by address - first * 16.
    std::vector<uint8_t> attr, value, rrm, access;
    uint32_t rowsRead = 0;    // rows read since the cache was made
    uint32_t kernelCalls = 0; // map and memory calls since then
};

struct MmRun {
    int start;
    int length;
    uint32_t text; // COLORREF
    uint32_t back;
};

struct MmRowText {
    std::string text;
    std::vector<MmRun> runs;
    bool red = false; // the whole row's text red
};

// The frozen rows of a Hold window.
struct MmSnapshot {
    uint32_t first = 0, last = 0; // rows
    int digits = 4;               // address digits
    bool running = false;         // taken while the target ran
    std::vector<uint8_t> value, attr; // 16 a row
};

// How a row is drawn beyond its bytes.
struct MmRowContext {
    bool running = false;    // the target runs: unmonitored cells show "*"
    bool emulator = false;   // in-circuit emulator: access marks in Byte rows
    bool snapshot = false;   // the view is in the snapshot state (grey runs)
    bool japanese = false;   // katakana in the ASCII column
    uint32_t background = 0; // the view's background colour
};

enum : uint32_t {
    MM_RED = 0x0000FF,
    MM_GREY = 0xA0A0A0,
    MM_WHITE = 0xFFFFFF,
    MM_MARK_BOTH = 0xBF0000,
    MM_MARK_READ = 0x00AA00,
    MM_MARK_WRITE = 0x0000BF,
};

// A byte's map attribute as the window counts it: 1 beyond its bank's end
// is 0.
uint8_t mmEffectiveAttr(uint8_t attr, uint32_t address);
bool mmAttrReadable(uint8_t attr);
// Brings the cache up to date for rows FIRST..LAST, reading only rows that
// are not cached yet.
void mmCacheUpdate(MmRowCache& cache, uint32_t first, uint32_t last);
inline void mmCacheInvalidate(MmRowCache& cache) {
    cache.valid = false;
}
// The cached text of ROW (cached by mmCacheUpdate) in FORMAT (the ASCII
// grid with MMF_ASCII), with its unmapped and access-mark runs.
MmRowText mmCachedRowText(const MmRowCache& cache, uint32_t row, uint16_t format,
                          const MmRowContext& ctx);
// The pending values of a typed row with red runs over its typed cells.
MmRowText mmPendingRowText(const uint8_t* bytes, uint32_t mask, uint16_t format,
                           const MmRowContext& ctx);
// Rows FIRST..LAST read once: their values and map attributes.
MmSnapshot* mmTakeSnapshot(uint32_t first, uint32_t last, bool running);
// ROW of the snapshot in FORMAT (the ASCII grid with MMF_ASCII): unreadable
// units "?" and the row red; units not readable while running "*".
MmRowText mmSnapshotText(const MmSnapshot& s, uint32_t row, uint16_t format, bool japanese);
