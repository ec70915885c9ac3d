// The memory windows' pending edits: typed rows shared by every memory
// window until Write in writes them or Refresh drops them; the typed
// characters' checks; writing only the typed units.
#pragma once
#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MmEditRow {
    uint32_t row = 0;
    uint8_t bytes[16] = {};
    uint32_t mask = 0; // bit i: byte i of the row was typed
};

enum : int {
    MM_REJECT = 0x8000, // the typed character is refused (with a beep)
};

// The shared list, oldest row first.
const std::vector<MmEditRow>& mmEditList();
const MmEditRow* mmFindEdit(uint32_t row);
bool mmEditsPending();
// Empties the list without writing.
void mmClearEdits();
// Called after the list changed (the windows redraw ROW; -1: every row).
void mmSetEditsChangedHook(std::function<void(int64_t row)> hook);

// The data grid's check of CH typed at CARET of the row TEXT: MM_REJECT, or
// 16 (caret on a digit), 17 (one blank follows), 19 (two blanks follow), 18
// (the last character). Hex letters become upper case in CH.
int mmDataCharCheck(const std::string& text, int caret, char& ch, uint16_t format);
// The ASCII grid's check: Backspace and Tab refused; 18 on the last column.
int mmAsciiCharCheck(int textLength, int caret, char ch);

// A data row typed: TEXT (the edit text with the new character in place)
// parsed into the row's edit (created zeroed), the unit at CARET marked.
// True when this is the first pending edit.
bool mmEditTypedData(uint32_t row, const std::string& text, int caret, uint16_t format);
// An ASCII character typed at COLUMN: a new edit starts from the row's
// current bytes. True when this is the first pending edit.
bool mmEditTypedAscii(uint32_t row, int column, uint8_t ch);

// The access size (1, 2 or 4) of the memory-map entry holding ADDRESS; 1
// when none holds it.
int mmAccessSize(uint32_t address);
// Writes the typed units of every pending row, each unit completed from the
// target's current bytes, at the map's access size; units the target already
// holds are not written. Written rows leave the list; on an error the rows
// not yet written stay pending and the code is returned. WRITTEN counts the
// bytes written.
ErrCode mmWritePending(uint32_t* written = nullptr);
