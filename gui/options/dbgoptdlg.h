// The Debugger Option dialog (template 1035) and the font dialog of the
// text views it opens (template 1052).
#pragma once
#include "dbgopt.h"
#include "res/options_ids.h"

#include "app/dlgbase.h"

#include <string>

// The font dialog: fixed-pitch screen faces, the face and the size only.
class COpFntDlg {
  public:
    COpFntDlg(HWND owner, int32_t height, const char* face);
    INT_PTR DoModal();
    int32_t m_height;
    std::string m_face;

  private:
    HWND m_owner;
};

class CDbgOptDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_DBGOPT };
    explicit CDbgOptDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The font the OK hands to the block.
    int32_t m_fontHeight = 0;
    std::string m_fontFace;

  protected:
    void OnRestore();
    void OnAdd();
    void OnDelete();
    void OnBrowse();
    void OnFont();
    DECLARE_MESSAGE_MAP()

  private:
    void AddTabRow(const char* pattern, int size);
    void Refuse(int id);
    std::string m_lastFolder;
};
