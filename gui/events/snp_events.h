// Snap events: the texts of their entries, their detail text and the "Snap"
// section of the project file. The trace/snap list (trc_events.h) keeps
// the events themselves.
#pragma once
#include "trc_events.h"

#include <cstdint>
#include <string>

struct prjKeyCtx;

enum : int {
    SNP_E_BADSFR = 8192,    // "Illegal SFR name"
    SNP_E_BADSTART = 16386, // "Illegal start address"
    SNP_E_BADEND = 16387,   // "Illegal end address"
    SNP_E_BADSIZE = 16393,  // "Illegal data size"
    SNP_E_NOSYMBOL = 45061, // "Symbol not found"
};
enum { SNP_PLACEMENT = 15 };

// "B", "W", "DW" for 8, 16 and 32 bits; "" for another size.
const char* snpSizeName(uint8_t bits);
// 8, 16, 32 for a size name ("Byte", "B", "Word", "W", "DWord", "DW", any
// case); 0 for another text.
uint8_t snpSizeOfName(const char* text);
// An address expression as the entry list shows it: "0x" and the value of
// a plain hex number, else the value and the expression in angle brackets.
std::string snpAddrText(const std::string& expr);
// A memory entry's line of the entry list.
std::string snpMemEntryText(const trcSnapMem& m);
// A register entry's line: the name in upper case and the bank in brackets.
std::string snpRegEntryText(const trcSnapReg& r);
// The entry list's lines read back; false when the line is not one.
bool snpParseMemEntry(const std::string& text, trcSnapMem* out);
bool snpParseRegEntry(const std::string& text, trcSnapReg* out);
// The section's values read: "bank,name" and "<start> - <end>,size".
bool snpParseRegKey(const std::string& text, trcSnapReg* out);
bool snpParseMemKey(const std::string& text, trcSnapMem* out);

// The detail text of snap NUMBER; -1 when it has no snap part.
int dbSnpFormatDetail(uint16_t number, char* out);

// ---- "Snap" section ----
int dbSnpSaveProject(prjKeyCtx* ctx);
int dbSnpLoadProject(prjKeyCtx* ctx);
// The Snap Shot dialog's pane settings kept for the section (snp_dialog.cpp).
void snpDlgGetSettings(uint16_t* last, int* pane, int* detail, int* sort);
void snpDlgSetSettings(uint16_t last, int pane, int detail, int sort);
