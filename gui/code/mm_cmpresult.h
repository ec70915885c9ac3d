// The modeless Memory Compare result dialog (template 1021): the
// difference list in three grids that scroll together.
#pragma once
#include "res/mm_ids.h"

#include "code_dlg.h"

#include <cstdint>

class CMemCmpResultDlg : public CCodeDlgBase {
  public:
    enum { IDD = IDD_MM_CMPRESULT };
    CMemCmpResultDlg();
    ~CMemCmpResultDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void PostNcDestroy() override;

  protected:
    LRESULT OnGridScrolled(WPARAM wp, LPARAM lp);
    LRESULT OnScrollMaster(WPARAM wp, LPARAM lp);
    LRESULT OnGridEnter(WPARAM wp, LPARAM lp);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// The open result dialog's window, none when it is closed.
HWND mmCompareResultWnd();
// Shows the result dialog: an open one repainted and raised, else made.
void mmOpenCompareResult();
// The three grids of DIALOG over COUNT differences in FONT.
void mmDiffListSetup(HWND dialog, uint32_t count, HFONT font);
