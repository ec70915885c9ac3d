// The adapter's port table straight from the driver, the chip list of the
// Configuration dialog and the remembered last chip.
#pragma once
#include <exdrv.h>

#include <string>
#include <vector>

// The driver's ex_boardinfo2 for REC, whose device-file pointer holds the
// chip name on the call and that chip's device-file path during it; 2 when
// there is no chip name, no loaded driver or no such export.
int confGetBoardInfo(BoardInfo2* rec);
// The port table of CHIP into OUT; 0 or the driver's result.
int confReadPortTable(const char* chip, ExToolPin out[9]);
// An entry's name: its 12-byte field, terminated or not.
std::string confPortName(const ExToolPin& pin);
// The index of the entry named NAME (its first 12 characters); -1.
int confPortIndexOf(const ExToolPin pins[9], const char* name);

// The chips for the dialog's list: the registered names (each once, any
// case) when the common device directory, else the program's, holds a
// device file. With PRESELECTED only that chip, and *FIXED becomes 1.
std::vector<std::string> confChipList(const char* preselected, int* fixed);

// The last chip chosen ("SELCHIP" of the program's per-user key); nothing
// is stored while that key is missing. 1 when stored or read.
int confSaveSelChip(const char* chip);
int confReadSelChip(char* out, int size);
