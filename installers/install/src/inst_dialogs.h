// install's dialogs: the main dialog (products, device-file packages,
// destination, the run), the device search and the version box.
#pragma once
#include <mvxmfc.h>

#include "inst_list.h"
#include "inst_run.h"
#include "res/install_ids.h"

#include <string>
#include <vector>

class CInstallerDlg : public CDialog, public InstallUi {
  public:
    CInstallerDlg(InstallList& list, const std::string& args, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;

    int Show(const std::string& text, UINT type, bool restore) override;
    void Idle() override;

    void RunInstallation();
    void ChoosePackage(int i);
    std::string Destination() const;
    std::string Ticks() const;

  protected:
    void OnSysCommand(UINT id, LPARAM lp);
    void OnInstall() { RunInstallation(); }
    void OnGetNewSoftware();
    void OnSearch();
    void OnBrowse();
    void OnDevicePart();
    void OnToolPart();
    void OnPackage();
    void OnDestination();
    DECLARE_MESSAGE_MAP()

  private:
    InstallList& m_list;
    std::string m_args;
    CListCtrl m_products;
    CComboBox m_packages;
    std::vector<bool> m_stored;
    bool m_noTools = false, m_updating = false;
    unsigned m_free = 0, m_required = 0, m_deviceSize = 0, m_toolSize = 0;
    int m_current = -1; // the item (or -2 - package) whose explanation is shown
    HFONT m_font{};

    void FillProductList();
    void UpdateDriveSpace();
    void UpdateRequiredSpace(bool tools, bool device);
    void ShowProductExplanation();
    bool Checked(int id) const;
    bool ToolPart() const;
    void Enable(int id, bool on);
};

// The device search: every chip name of the packages; OK once one is chosen.
class CDeviceSearchDlg : public CDialog {
  public:
    CDeviceSearchDlg(const InstallList& list, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    std::string m_chosen;

  protected:
    void OnOK() override;
    void OnDevice();
    DECLARE_MESSAGE_MAP()

  private:
    const InstallList& m_list;
};

// The first package that supports CHIP, or -1.
int FindDevicePackage(const InstallList& l, const std::string& chip);
// The destination's mount point ("drive"): the nearest existing folder's
// file system root; empty for a path that is not absolute.
std::string MountPointOf(const std::string& path);
