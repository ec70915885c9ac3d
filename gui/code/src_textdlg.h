// The SourceText dialog (template 1135): a line, file#line, file name,
// symbol, address or address expression read into a file and a line.
#pragma once
#include "src_pos.h"
#include "res/code_ids.h"

#include "app/dlgbase.h"
#include "util/hist.h"

#include <cstdint>
#include <string>

enum { SRC_TEXT_READ = 772 }; // characters OK reads from the combo box

class CSrcTextDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_SRC_TEXT };
    CSrcTextDlg(CWnd* parent, srcPosRec* rec);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    void OnBrowse();
    void OnRestore();
    void OnChosen();
    void initChoiceAndText();
    srcPosRec* m_rec;
    DECLARE_MESSAGE_MAP()
};

// Runs the dialog on REC (its text first the PC's position when the view
// gave none): 0 after OK with REC's file and line, -1 otherwise.
int srcRunTextDlg(HWND parent, srcPosRec* rec);
// TEXT resolved into REC's file and line; ADDRESSMODE for Address/Symbol.
// 0, or the code to report (0xF500 for every address-mode failure).
uint32_t srcResolvePosText(const char* text, int addressMode, srcPosRec* rec);
// The dialog's history (input-history kind 258) and remembered choice (0
// never chosen, 1 Address/Symbol, 2 Line/File).
CInputHistory& srcTextHistory();
int srcGetTextChoice();
void srcSetTextChoice(int choice);
// History and choice as at program start.
void srcResetTextDlgState();
