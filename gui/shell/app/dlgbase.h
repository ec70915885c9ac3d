// The dialog bases: modal dialogs centred on the main window, modeless ones
// entered in the open-dialog registry by their fixed number, placed at
// their last rectangle and listed with the main frame; both open their help
// topic on F1 or Help and turn the close box into Cancel.
#pragma once
#include "res/shell_ids.h"

#include <mvxmfc.h>

#include <cstdint>

enum { DLG_NUMBER_MAX = 24 };

class CModalDlgBase : public CDialog {
  public:
    CModalDlgBase();
    CModalDlgBase(LPCSTR templateName, CWnd* parent);
    CModalDlgBase(UINT templateId, CWnd* parent);
    ~CModalDlgBase() override;
    CModalDlgBase* SetParam(void* param) {
        m_param = param;
        return this;
    }
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    void* m_param = nullptr;
    int32_t m_helpId = 0;
};

class CModelessDlgBase : public CDialog {
  public:
    CModelessDlgBase();
    CModelessDlgBase(LPCSTR templateName, CWnd* parent);
    CModelessDlgBase(UINT templateId, CWnd* parent);
    ~CModelessDlgBase() override;
    void SetOwnerPtr(void* param) { m_param = param; }
    BOOL Create(UINT templateId, CWnd* parent);
    BOOL CreateOnHandle(UINT templateId, HWND parent);
    // Called for every open modeless dialog when an MDI window is activated
    // (null: none is active any more); 1 by default.
    virtual int32_t OnMdiChildActivate(CMDIChildWnd* child);
    // WM_ACTIVATE: the dialog becomes (or stops being) the active one.
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void CloseDialog() { DestroyWindow(); }
    BOOL OnInitDialog() override;
    void OnOK() override = 0;
    // Ends the dialog the way OK does.
    void OnCancel() override { OnOK(); }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // Deletes the object.
    void PostNcDestroy() override;

    void* m_param = nullptr;
    int32_t m_helpId = 0;
    int32_t m_dlgNumber = 0;

  private:
    void OnDestroyDialog();
};

// The open dialog of NUMBER (1-24), or null.
CModelessDlgBase* dlgGetOpenDialog(int number);
// The last rectangle of dialog NUMBER (empty before it was first closed).
RECT dlgGetLastRect(int number);
// Forgets the last rectangles (a new process's state).
void dlgResetLastRects();
// The dialog (or view) that the message loop gives the dialog keys to.
HWND dlgGetActiveModeless();
void dlgSetActiveModeless(HWND wnd);

// Dialog controls; each does nothing when the control is missing.
int dlgEnableItem(CWnd* dlg, int id, int enable);
void dlgSelectEditText(CWnd* dlg, CWnd* edit);
void dlgFocusEdit(CWnd* dlg, int id);
void dlgSelectComboText(CWnd* dlg, CWnd* combo);
void dlgFocusCombo(CWnd* dlg, int id);
