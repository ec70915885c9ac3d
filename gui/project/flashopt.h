// The flash self-programming emulation of the emulator: its record as the
// target holds it, the Flash Option dialog and the "Flash Option" section.
#pragma once
#include <mvxmfc.h>

#include <prjkeys.h>

#include <cstdint>

// Ten words; the first nine travel to the target in two items, the last
// is the dialog's "Advanced" state, kept by the GUI only.
struct flashOptRecord {
    uint32_t flags;    // bit 0 emulation on; bit 1 FLMD0 forced by the board
    uint32_t security; // bits 0-4: chip erase, block erase, program, read, boot block
    uint32_t reserved1;
    uint32_t spec;                      // the flash macro kind the target reports
    uint32_t flmd0;                     // 0 generates an FLMD0 error
    uint32_t errors1, errors2, errors3; // one error code a byte
    uint32_t reserved2;
    uint32_t advanced;
};
static_assert(sizeof(flashOptRecord) == 40);

// The flash macro kinds with error tables.
enum : uint32_t { FLASH_SPEC_A = 0x30001, FLASH_SPEC_B = 0x40001 };

// Every word 0 but FLMD0 = 1.
void flashClearOptions(flashOptRecord* rec);
// The target's record, its advanced word the remembered state; 0 or the
// first error.
int flashReadTarget(flashOptRecord* rec);
// 1 when the target emulates flash self-programming (its record read with
// the emulation bit on), else 0.
int flashIsEmulating();
// REC to the target; on success its advanced word is remembered. 0 or the
// first error.
int flashWriteTarget(const flashOptRecord* rec);
// The session start on an emulator: the cleared record to the target (the
// remembered advanced state becomes 0); 0 or the error.
int flashWriteCleared();

// Option > Flash Option...: the modal dialog; IDOK when it wrote the record.
int flashRunOptionDlg(HWND parent);

// The "Flash Option" section, written and read only on an emulator; the
// reader writes what it read (a missing section switches the emulation
// off) and answers the write's error.
int flashSaveProject(prjKeyCtx* ctx);
int flashLoadProject(prjKeyCtx* ctx);
