// The About dialog: the program's and every component's version, and the
// [About] section of the project's settings file.
#pragma once
#include "dlgbase.h"

#include <string>

struct prjKeyCtx;


class CAboutDlg : public CModalDlgBase {
  public:
    explicit CAboutDlg(CWnd* parent);
    ~CAboutDlg() override;
    enum { IDD = IDD_ABOUT };
    BOOL OnInitDialog() override;
    // The context menu (command 426) and the text box's font.
    HMENU m_menu{};
    HFONT m_font{};
    // The rich text's lines as built.
    std::string m_text;

  protected:
    LRESULT OnContextMenu(WPARAM wp, LPARAM lp);
    LRESULT OnRButtonDblClk(WPARAM wp, LPARAM lp);
    LRESULT OnLogFlagDialog(WPARAM wp, LPARAM lp);
    LRESULT OnMapReport(WPARAM wp, LPARAM lp);
    void OnCopy();
    DECLARE_MESSAGE_MAP()
};

// Shows the dialog for the device file at PATH; 0.
int aboutShowDialog(HWND owner, const char* path);
// The "Comments" string of the program's version record (OUT, SIZE
// bytes); 0, or -1 without one.
int aboutGetVersionComment(char* out, int size);
// The [About] section: "Version=Program", or "Simulator" in edition 419.
int prjWriteAboutVersion(const char* path);
int prjReadAboutVersion(prjKeyCtx* ctx, const char* path);
int aboutEditionMode();
