// Property sheets: pages (child dialogs) under a tab control with OK and
// Cancel, or in wizard mode with Back, Next, Finish and Cancel.
#pragma once
#include "wnd.h"

#include <vector>

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_CANCEL 5
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define PSH_WIZARD 0x00000020
#define PSH_HASHELP 0x00000200
#define PSP_HASHELP 0x00000020
// The tab control of a tabbed sheet.
#define AFX_IDC_TAB_CONTROL 0x3020

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
  public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    struct {
        DWORD dwFlags = PSP_HASHELP;
    } m_psp;

    // TRUE shows the page; FALSE (or -1) passes it over in the direction
    // of travel.
    virtual BOOL OnSetActive();
    // FALSE keeps the page (its data exchange failed, by default).
    virtual BOOL OnKillActive();
    virtual void OnOK();
    virtual void OnCancel();
    // FALSE refuses the cancel.
    virtual BOOL OnQueryCancel();
    // 0: the next (previous) page; -1: stay; a template id: that page.
    virtual LRESULT OnWizardNext();
    virtual LRESULT OnWizardBack();
    // FALSE refuses the finish.
    virtual BOOL OnWizardFinish();
    // Enter and Esc belong to the sheet.
    BOOL PreTranslateMessage(MSG* msg) override;
    UINT templateId() const { return m_templateId; }

  private:
    UINT m_templateId;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
  public:
    explicit CPropertySheet(LPCSTR caption = nullptr, CWnd* parent = nullptr, UINT startPage = 0);
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT startPage = 0);
    ~CPropertySheet() override;
    struct {
        DWORD dwFlags = PSH_HASHELP;
    } m_psh;

    void AddPage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }
    // Shows page INDEX (no activation refusal applies).
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    void SetWizardButtons(DWORD flags);
    void SetFinishText(LPCSTR text);
    void PressButton(int button);
    void SetTitle(LPCSTR caption);
    // A Win32 loop with the owner disabled: ID_WIZFINISH or IDOK, IDCANCEL.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  private:
    void build();
    bool makePage(int index);
    void placePages();
    // Activates from page FROM in direction DIR (+1, -1) over the pages
    // that refuse; stays on FROM when none accepts.
    bool activate(int index, int dir);
    void show(int index);
    void wizardNext(int dir);
    void finish();
    void cancel();
    int indexOfTemplate(UINT id) const;
    std::vector<CPropertyPage*> m_pages;
    CString m_caption;
    CWnd* m_parent;
    int m_start;
    int m_active = -1;
    DWORD m_buttons = PSWIZB_NEXT;
    RECT m_pageRect{};
    HWND m_tab;
};
