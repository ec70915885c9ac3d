// The content view of an MDI window: a child dialog from a template that
// fills its frame, with a "Close" button row (IDC_VIEW_CLOSE) on top that
// can be hidden; it turns the frame's broadcasts into its notifications.
#pragma once
#include "res/shell_ids.h"

#include <mvxmfc.h>

#include <cstdint>

class CMdiWndBase;

class CMdiViewBase : public CDialog {
  public:
    CMdiViewBase();
    CMdiViewBase(LPCSTR templateName, CWnd* parent);
    CMdiViewBase(UINT templateId, CWnd* parent);

    BOOL CreateView(HWND frame, int32_t param);
    BOOL Create(CWnd* parent, int32_t param);
    int SetCreateParam(int32_t param) {
        m_createParam = param;
        return 1;
    }
    int32_t GetCreateParam() const { return m_createParam; }
    int32_t GetInitState() const { return m_initState; }
    // The parent frame's mode (0 without one), and setting it.
    int GetFrameMode() const;
    void SetFrameMode(int mode);
    CMdiWndBase* GetFrame() const;

    BOOL OnInitDialog() override;
    // Enter and Esc close no view.
    void OnOK() override {}
    void OnCancel() override {}
    void PostNcDestroy() override;

    virtual void OnFrBeforeRun() {}
    virtual void OnFrAfterStop() {}
    virtual int32_t OnFrReserved(int32_t, int32_t) { return 0; }
    // After a download (1343) and a write into the target (1344).
    virtual int32_t FrAfter(uint32_t, uint32_t, int32_t) { return 0; }
    // A Source view's file (its full path); null when it names none.
    virtual const char* GetSourceFile() const { return nullptr; }

    int32_t m_helpId = 0;

  protected:
    LRESULT OnBeforeRunMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStopMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterDownloadMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterWriteInMsg(WPARAM wp, LPARAM lp);
    LRESULT OnShowCloseRow(WPARAM wp, LPARAM lp);
    void OnCloseButton();
    void OnHelpCurrentWindow();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    bool inTraceFrame() const;
    void scrollContents(int dy);

    int32_t m_creationKind = 0; // 1 template by name, 2 by id
    LPCSTR m_templateName = nullptr;
    UINT m_templateId = 0;
    int32_t m_createParam = 0;
    int32_t m_initState = 2;
    int32_t m_closeRowHeight = 0;
    int32_t m_pendingScroll = 0;

    DECLARE_MESSAGE_MAP()
};
