// What the Configuration dialog's controls do to the memory map and the
// configuration record, by control id (template 1022).
#pragma once
#include "confmap.h"
#include "util/lmem.h"

#include <windows.h>

enum : int {
    IDC_CONF_CHIP = 102, IDC_CONF_RAM = 207, IDC_CONF_ROM = 208, IDC_CONF_XRAM = 361,
    IDC_CONF_BANK = 385, IDC_CONF_USEBANK = 383, IDC_CONF_IDCODE = 363,
    IDC_CONF_MAIN_BOARD = 364, IDC_CONF_MAIN_EXT = 365, IDC_CONF_MAIN_SYS = 366,
    IDC_CONF_MAIN_LIST = 118, IDC_CONF_SUB_BOARD = 369, IDC_CONF_SUB_EXT = 370,
    IDC_CONF_SUB_SYS = 371, IDC_CONF_SUB_LIST = 119, IDC_CONF_PORT = 411,
    IDC_CONF_PERI_BREAK = 254, IDC_CONF_PERI_NONBREAK = 255, IDC_CONF_MON_SYS = 131,
    IDC_CONF_MON_USER = 132, IDC_CONF_CONNECT = 374, IDC_CONF_NOTCONNECT = 375,
    IDC_CONF_PERMIT = 381, IDC_CONF_NOTPERMIT = 382, IDC_CONF_WAIT = 143,
    IDC_CONF_TRESET = 378, IDC_CONF_IRESET = 379, IDC_CONF_NMI = 141,
    IDC_CONF_ATTR = 168, IDC_CONF_START = 169, IDC_CONF_END = 170, IDC_CONF_ADD = 160,
    IDC_CONF_DELETE = 161, IDC_CONF_AREAS = 162,
};

// The attribute list (168) from strings 400-409 as the target offers them;
// the shown text again, else position 0. Unless FORCE, only when the
// chip's having an extended memory range changed since the last build.
void confBuildAttributeList(HWND dlg, int force);
// The Add input: 0, 1 a bad start (or end below start), 2 a bad end.
int confReadAddInput(HWND dlg, confMapArea* area);
// Clipping against the chip and size lists of the dialog; 0 or 2.
int confClipArea(HWND dlg, confMapArea* area, confMapArea* second);
// "&Add", "&Delete", the list box refresh and a line's display.
void confDlgAdd(HWND dlg, HLST* list);
void confDlgDelete(HWND dlg, HLST* list);
void confShowAreaList(HWND dlg, HLST list);
void confShowEntry(HWND dlg, HLST list);
// Every area clipped again; the rejected dropped. Sets the map-changed flag.
void confReclipAll(HWND dlg, HLST* list);
// ID the default push button (the old default loses the style).
void confSetDefaultButton(HWND dlg, int id);
// "&Add" the default button while the map controls have the focus, else OK.
void confDefaultButtonRule(HWND dlg);

// The record from the controls into a new handle with LIST's areas: 0, the
// id of the offending control, or 102 when memory runs out (reported).
int confCollectSettings(HWND dlg, HLST list, LMEMH* out);
