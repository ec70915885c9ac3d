// The Add Watch / Change Watch dialog (an expression with radix, size and
// element count into the watch window) and the Quick Watch dialog (one
// expression evaluated in the scope of the line it came from, shown, edited
// and copied into the watch window).
#pragma once
#include "res/va_dlg_ids.h"
#include "vv_base.h"

#include "app/dlgbase.h"

#include <cstdint>
#include <string>

enum : uint16_t { VA_E_MISSING = 0xF004 };
enum : int { VA_COUNT_MAX = 256, VA_DLG_TEXT_MAX = 2047 };

// A Number field as an element count: 1 when empty; 0xF006 for no number
// or 0, 0xF501 above 256 (negative numbers included).
ErrCode vaParseCount(const char* text, uint16_t* count);

// ---- Radix and size combo boxes ----
// The six radix names, "Proper" selected.
void vaFillFormatComboNames(HWND dialog, int combo);
// Selects the name of FORMAT (Proper for others); enabled unless FORMAT is 0.
void vaSelectFormat(HWND dialog, int combo, uint16_t format);
// The selected name's format; 0 when none fits.
uint16_t vaFormatFromCombo(HWND dialog, int combo);
// The entries of the ALLOWED size flags with the flag as item data, CURRENT
// selected; enabled only when there is a choice.
void vaFillSizeCombo(HWND dialog, int combo, uint32_t current, uint32_t allowed);
uint32_t vaComboItemData(HWND dialog, int combo);

class CAddWatchDlg : public CModalDlgBase {
  public:
    enum { IDD = IDD_VA_ADDWATCH };
    // REQUEST: what the fields start from (Change mode) and Restore refills.
    CAddWatchDlg(CWnd* parent, const vaEntryRec* request, int change);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The fields read into ENTRY; on an error *FAILED is the field's id.
    ErrCode ReadFields(vaEntryRec* entry, int* failed);
    // OK and Add: read, evaluate in the scope of the PC, add; 0 or the code.
    ErrCode Apply();

  protected:
    void Fill();
    void ApplyEntry(const vaEntryRec& e);
    void UpdateAdd();
    void OnAdd();
    void OnRestore();
    void OnNameDropDown();
    void OnNameSelChange();
    void OnNameChanged() { UpdateAdd(); }
    void OnSizeButton(UINT id);
    vaEntryRec m_request{};
    int m_change = 0;
    DECLARE_MESSAGE_MAP()
};

// Runs Add Watch (CHANGE 0) or Change Watch on REQUEST: 0 after OK, -1
// after Cancel.
int vaRunAddWatch(HWND owner, vaEntryRec* request, int change);
// The Change Watch request of the view's selected entry; -1 without one.
int vaEntryOfSelected(HWND view, vaEntryRec* entry);
// View > Add Watch of the main frame with TEXT as the expression.
void wchOpenAddDialog(const char* text);

// What Quick Watch opens with (kept in the dialog's user word).
struct vaQuickParam {
    const char* text;
    const char* file;
    uint16_t line;
};

class CQuickWatchDlg : public CVarViewBase {
  public:
    enum { IDD = IDD_VA_QUICKWATCH };
    CQuickWatchDlg(CWnd* parent, const vaQuickParam* param);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override {}
    // View: the expression evaluated as the only row; 0 or the code.
    ErrCode View();
    // Add: the rows copied into the watch window.
    void AddToWatch();

  protected:
    void Layout();
    void UpdateButtons();
    void SetDefButton(int id);
    void SyncBoxes();
    void Finish();
    ErrCode ReadFields(vaEntryRec* entry, int* failed);
    bool HasRows() const;
    bool NameHasText() const;
    LRESULT OnScrollOwnerQw(WPARAM wp, LPARAM lp);
    LRESULT OnEditsPendingQw(WPARAM wp, LPARAM lp);
    LRESULT OnEditsClearedQw(WPARAM wp, LPARAM lp);
    LRESULT OnEscapeQw(WPARAM wp, LPARAM lp);
    LRESULT OnSplitterQw(WPARAM wp, LPARAM lp);
    void OnSize(UINT type, int cx, int cy);
    void OnViewButton();
    void OnAddButton() { AddToWatch(); }
    void OnCloseButton() { Finish(); }
    void OnClose() { Finish(); }
    void OnWriteInQw();
    void OnRestoreQw();
    void OnNameDropDown();
    void OnNameSelChange();
    void OnNameChanged();
    void OnNameFocus() { UpdateButtons(); }
    void OnLoseFocus() { SetDefButton(0); }
    void OnBoxFocus() { SetDefButton(IDC_QW_CLOSE); }
    void OnNumberFocus() { SetDefButton(IDC_QW_VIEW); }
    void OnRadixChange();
    void OnSizeChange();
    vaQuickParam m_param{};
    std::string m_text, m_file;
    DECLARE_MESSAGE_MAP()
};

// The scope file of a Quick Watch from CALLINGVIEW: a source view writes
// its file's name into FILE, any other view leaves it.
void vaQuickWatchScope(HWND callingView, char* file, size_t fileSize);
// Runs Quick Watch from CALLINGVIEW on TEXT at LINE of the file in FILE
// (a source view writes its file's name there; others leave it).
int vaRunQuickWatch(HWND callingView, const char* text, char* file, size_t fileSize, uint16_t line);
