// The main dialog of interactive mode: the install wizard, the source list
// of unregistered device files, the registry list, and help, version and
// download page.
#pragma once
#include <mvxmfc.h>

#include "dfregister.h"
#include "res/devsetup_ids.h"

#include <string>
#include <vector>

class CDeviceFileSetupDlg : public CDialog {
  public:
    enum { IDD = IDD_MAIN };
    explicit CDeviceFileSetupDlg(CWnd* parent = nullptr);
    bool m_askInAuto = false; // /B

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The commands, also for the tests.
    void FillRegistryList();
    void ResetSourceList();
    void FillSourceList(const std::string& dir);
    void Register();
    void UnRegister();
    void Move();
    // Move without the question (the automatic mode).
    void DoMove();
    void RegisterDropped(const std::vector<std::string>& paths);
    void Help();
    void OpenDownloadPage();
    std::string DownloadAddress() const;
    std::string SourceDir() const;
    const std::string& RootDir() const { return m_ctx.rootDir; }
    DfRegContext& Context() { return m_ctx; }

  protected:
    void OnSysCommand(UINT id, LPARAM lp);
    void OnDropFiles(HDROP drop);
    void OnDestroy();
    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;
    void OnDirChange();
    void OnBrowse();
    void OnInstall();
    void OnChangeDir();
    void OnAbout();
    void OnSourceNames();
    void OnRegistryNames();
    void OnSourceNamesDbl();
    void OnRegistryNamesDbl();
    DECLARE_MESSAGE_MAP()

  private:
    CComboBox m_dirs;
    CListCtrl m_srcList, m_regList;
    CListBox m_srcNames, m_regNames;
    CToolTipCtrl m_tips;
    DfRegContext m_ctx;
    int m_sel = 0, m_prevSel = 0;
    bool m_filledOnce = false;
    std::vector<std::string> m_srcText, m_regText;

    void Enable(int id, bool on);
    void SyncSelection(bool source, int row, bool selected);
    void AfterChange();
    std::vector<std::string> Selected(CListBox& box) const;
    bool Ask(UINT id, UINT type = MB_OKCANCEL | MB_ICONQUESTION);
};
