// The Memory Search: the process-wide search settings with their history,
// the pattern parser (also used by Fill and DMM), the modeless Memory Search
// dialog (template 1100), the search region from the memory window's caret
// and the search run in the kernel with its Stop, and the settings' keys in
// the project's "Memory" section.
#pragma once
#include "res/mm_ids.h"

#include "code_dlg.h"

#include <prjkeys.h>

#include <cstdint>

class CMmView;

enum {
    MMS_TEXT = 257,       // bytes of Find What and of a history entry
    MMS_HISTORY = 16,     // history entries
    MMS_ADDR_TEXT = 2049, // bytes of an address text
    MMS_TYPED = 150,      // characters the combo lets the user type
    MMS_PATTERN_MAX = 64, // bytes of a parsed pattern (16 double words)
};
// Settings flags.
enum : uint16_t { MMS_BINARY = 0x01, MMS_SCAN = 0x02, MMS_DOWN = 0x10 };
// Search states.
enum { MMS_IDLE = 0, MMS_STOPPING = 2, MMS_SEARCHING = 3 };

struct mmSearchSettings {
    char findWhat[MMS_TEXT];
    char history[MMS_HISTORY][MMS_TEXT]; // newest first; an empty entry ends it
    uint16_t flags;
    char startText[MMS_ADDR_TEXT];
    uint32_t start;
    char endText[MMS_ADDR_TEXT];
    uint32_t end;
    uint32_t unit; // string id: MMS_UNIT_BYTE, _WORD, _DWORD
};

// The settings, made with their defaults on first use; null without memory.
mmSearchSettings* mmGetSearchSettings();
void mmReleaseSearchSettings();
// Frees them (at the end and before a project is loaded).
void mmFreeSearchSettings();
// TEXT at the head of the history (an equal entry moves up).
void mmSearchHistAdd(mmSearchSettings* s, const char* text);

// One number of TEXT with an optional radix suffix (H, Q, T, Y; none:
// hexadecimal) into *VALUE; the text after it and its blanks, or null.
const char* mmParseValue(const char* text, uint32_t* value);
// The largest value of a pattern unit.
uint32_t mmUnitMax(uint32_t unit);
// Up to 16 numbers of TEXT as bytes of UNIT each, least significant first:
// 0, 0xF004 (empty), 0xF502 (more than 16), 0x3005 (a bad or too large
// number). COUNT and BYTES (MMS_PATTERN_MAX) may be null.
int mmParsePattern(const char* text, int* count, uint8_t* bytes, uint32_t unit);
// An address text (trimmed; empty leaves *ADDRESS): 0, 0xA001, 0x3000.
int mmParseAddrText(const char* text, uint32_t* address);

class CMemSearchDlg : public CCodeDlgBase {
  public:
    enum { IDD = IDD_MM_SEARCH };
    CMemSearchDlg();
    ~CMemSearchDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override; // Find Next
    void OnCancel() override;
    int32_t OnMdiChildActivate(CMDIChildWnd* child) override;
    void PostNcDestroy() override;
    CMmView* View() const;

  protected:
    void OnSetFind();
    void OnStop();
    void OnTextEdited();
    void OnTextChosen();
    LRESULT OnRunNote(WPARAM wp, LPARAM lp);
    void UpdateFindButtons() override;
    DECLARE_MESSAGE_MAP()
};

void mmOpenSearchDlg(CMmView* view);
CMemSearchDlg* mmGetSearchDlg();
// DIRECTION 1 down, 2 up, 0 the stored one; without a pattern the dialog.
void mmSearchNext(CMmView* view, int direction);
// Sets STATE (-1 only asks); the state before. 2 while searching raises
// the kernel's user interrupt.
int mmSearchState(int state);
void mmSearchUpdateButtons(CMemSearchDlg* dlg);
void mmSetSearchControls(int state);
// The dialog's fields into the settings: 0 or the code (shown by the caller).
int mmSearchStoreFields(CMemSearchDlg* dlg);
// One search from VIEW's caret: 0 after a search or a report, else the
// code that stopped it before the kernel was asked.
int mmDoSearch(CMmView* view, int direction, mmSearchSettings* s);
// The region of a search from VIEW's caret: 0, 0xF001 or 0xF003.
int mmSearchRange(CMmView* view, bool down, bool scanWhole, uint32_t* start, uint32_t* end);
// FIRST..LAST selected in VIEW's grids (the caret grid last).
void mmSearchShowHit(CMmView* view, uint32_t first, uint32_t last);

// The settings' keys in the "Memory" section.
int mmSaveSearchProject(prjKeyCtx* ctx);
int mmLoadSearchProject(prjKeyCtx* ctx);
