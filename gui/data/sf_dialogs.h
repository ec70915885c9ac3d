// The SFR window's Move dialog: an SFR name, bit name or address to show.
#pragma once
#include "res/data_ids.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int { SF_MISSING_PARAM = 0xF004, SF_BAD_EXPR = 0xF008, SF_BAD_VALUE = 0xF501,
             SF_MOVE_TEXT_MAX = 512 };

// TEXT as an address (bit 255) or an SFR name with its address and bit:
// 0, 0xF004 empty, 0xF008 not evaluable, 0xF501 above the highest address.
int sfResolveMoveText(const std::string& text, uint32_t* address, uint8_t* bit);

struct sfRow;
// The Select dialog's OK: the DISPLAY rows shown in that order, the
// NODISPLAY rows hidden (both empty: nothing changes); an open SFR window
// takes the line count, turns Pick Up on and sorts again.
void sfApplySelection(const std::vector<sfRow*>& display, const std::vector<sfRow*>& noDisplay);

class CSfMoveDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_SF_MOVE };
    CSfMoveDlg(CWnd* parent, const char* initial);
    BOOL OnInitDialog() override;
    void OnOK() override;
    uint32_t m_address = 0;
    uint8_t m_bit = 0xFF;

  protected:
    void OnRestore();
    std::string m_initial;
    DECLARE_MESSAGE_MAP()
};

class CSfSelectDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_SF_SELECT };
    explicit CSfSelectDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

  protected:
    void Build();
    void Fill();
    void UpdateButtons();
    std::vector<int> Selected(int id) const;
    void SortNoDisplay();
    void OnShow();
    void OnHide();
    void OnShowAll();
    void OnHideAll();
    void Move(int how);
    void OnTop() { Move(0); }
    void OnUp() { Move(1); }
    void OnDown() { Move(2); }
    void OnBottom() { Move(3); }
    void OnByName();
    void OnByAddr();
    void OnRestore();
    void OnSelChange() { UpdateButtons(); }
    std::vector<sfRow*> m_display, m_noDisplay;
    int m_startSort = 0;
    DECLARE_MESSAGE_MAP()
};
