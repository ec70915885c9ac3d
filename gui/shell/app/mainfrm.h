// The main frame window: the MDI frame whose messages go to the frame logic.
#pragma once
#include "frame.h"

class CMvFrmWnd : public CMDIFrameWnd, public IShellFrameHost {
  public:
    CMvFrmWnd();
    ~CMvFrmWnd() override;
    // Window class "FrameWindow", menu IDR_MAIN_MENU or IDR_MAIN_MENU_JP by the UI language,
    // accelerator table IDR_FRAME_ACCEL as the frame's own.
    BOOL CreateFrame(const char* title);
    HWND FrameHwnd() const override { return m_hWnd; }
    void RefreshToolBar() override;
    void MakeToolBar() override;
    CToolBar* ToolBar() const { return m_toolBar; }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    int OnCreate(LPCREATESTRUCTA cs);
    void OnDestroy();
    void OnClose();
    void OnExit();
    // The flags of the next close (the project manager request).
    int m_closeFlags = 0;
    // File > Download..., the load-module list and File > Upload... (greyed while running).
    void OnFileDownload();
    void OnFileLoadModules();
    void OnFileUpload();
    void OnUpdateStoppedOnly(CCmdUI* ui);
    // Project > Open..., the recent files, and their menus' rebuild.
    void OnProjectOpen();
    void OnUpdateProjectOpen(CCmdUI* ui);
    void OnRecentFile(UINT id);
    void OnBrowseConsole();
    void OnToolsCommand(UINT id);
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    void AddTitleHelpItem(HMENU bar);
    void OnDebuggerOption();
    void OnExtendedOption();
    // The Run commands through their command entries.
    void OnRunCommand(UINT id);
    void OnUpdateRunButton(CCmdUI* ui);
    CMvFrmCore m_core;

    DECLARE_MESSAGE_MAP()

  private:
    CToolBar* m_toolBar = nullptr;
    CStatusBar* m_statusBar = nullptr;
};
