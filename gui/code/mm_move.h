// The memory window's Move dialog and its address history.
#pragma once
#include "res/mm_ids.h"

#include "app/dlgbase.h"
#include "util/hist.h"

#include <cstdint>

// The recent addresses of all memory windows (at most 16, newest first).
CInputHistory& mmAddrHistory();

struct mmMoveRec {
    uint32_t address;        // out: the chosen one
    const char* initialText; // may be null
    uint32_t defaultAddress; // proposed without an initial text
};

enum : int { MMMV_MISSING = 0xF004, MMMV_BAD_EXPR = 0xF008, MMMV_BAD_VALUE = 0xF501,
             MMMV_TEXT_MAX = 512 };

// TEXT as an address: 0, 0xF004 empty, 0xF008 not evaluable, 0xF501 above
// the highest target address.
int mmMoveParseText(const char* text, uint32_t* address);

class CMemMoveDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_MM_MOVE };
    CMemMoveDlg(CWnd* parent, mmMoveRec* rec);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    void OnRestore();
    LRESULT OnPropose(WPARAM wp, LPARAM lp);
    mmMoveRec* m_rec;
    DECLARE_MESSAGE_MAP()
};

// Proposes the record's text (or its default address as "0x%lX") in
// DIALOG's combo; stopped, a history entry beginning with it is selected.
void mmMoveInitText(HWND dialog, const mmMoveRec* rec);
// The combo's text as an address: 0 or the message code.
int mmMoveParse(HWND dialog, uint32_t* address);
// Runs the dialog over OWNER: 0 and *ADDRESS after OK, -1 after Cancel.
int mmMoveDlg(HWND owner, mmMoveRec* rec, uint32_t* address);
