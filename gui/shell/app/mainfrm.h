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
    // Add-ons, then the frame's own map, then the active child.
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    void OnInitMenu(CMenu* menu);
    BOOL OnQueryEndSession();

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
    void OnBrowseSfr();
    void OnBrowseWatch();
    void OnEventManager();
    void OnEventEvent();
    void OnEventBreak();
    void OnEventTrace();
    void OnEventSnap();
    void OnEventTimer();
    void OnEventLink();
    void OnEventStub();
    void OnEventDelayCount();
    void OnEventDmm();
    void OnEventManagerCmd(UINT id);
    void OnToolsCommand(UINT id);
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    void AddTitleHelpItem(HMENU bar);
    void OnDebuggerOption();
    void OnExtendedOption();
    void OnMaskOption();
    void OnEditDmm();
    void OnFlashOption();
    void OnPseudoEmulation();
    void OnRrmSetting();
    void OnBrowseLocal();
    void OnBrowseStack();
    // The Run commands through their command entries.
    void OnRunCommand(UINT id);
    void OnUpdateRunButton(CCmdUI* ui);
    // The project manager's requests (mainfrm_pm.cpp) and Edit Source.
    LRESULT OnPmProjectChanged(WPARAM wp, LPARAM lp);
    LRESULT OnPmDownload(WPARAM wp, LPARAM lp);
    LRESULT OnPmReset(WPARAM wp, LPARAM lp);
    LRESULT OnPmReloadSource(WPARAM wp, LPARAM lp);
    LRESULT OnPmResetStopped(WPARAM wp, LPARAM lp);
    LRESULT OnPmClose(WPARAM wp, LPARAM lp);
    LRESULT OnPmAlive(WPARAM wp, LPARAM lp);
    LRESULT OnPmProjectChangedStopped(WPARAM wp, LPARAM lp);
    LRESULT OnPmIsRunning(WPARAM wp, LPARAM lp);
    void OnEditSource();
    // Project > Save, Save As; File > Open; Environment > Open.
    void OnProjectSave();
    void OnProjectSaveAs();
    void OnFileOpen();
    void OnWindowNew();
    void OnEnvOpen();
    // Cut, Copy, Paste of the menu and of the keys.
    void OnEditCommand(UINT id);
    // Edit > Memory > Fill..., Copy..., Compare... (the active memory window's when there is one).
    void OnMemoryRangeOp(UINT id);
    // Option: the Close-button row, the step unit; Run: trace and tracer modes.
    void OnCloseRow();
    void OnTraceClear();
    void OnStepUnit(UINT id);
    void OnTraceMode(UINT id);
    void OnDeleteAllBreaks();
    void OnDeleteSwBreaks();
    void OnSwBreakManager();
    void OnTracerMode(UINT id);
    void OnTracerSwitch();
    void OnWindowLayout(UINT id);
    void OnUpdateInsert(CCmdUI* ui);
    // The Browse and text commands (adrOnTextCmd).
    void OnTextCommand(UINT id);
    // The coverage commands: measuring, Start/Stop, Code Coverage, the
    // coverage options and Jump > Coverage of the active window.
    void OnCoverageMeasure();
    void OnTimerMeasure();
    void OnCoverageRun();
    void OnCodeCoverage();
    void OnCoverageOption(UINT id);
    void OnJumpCoverage();
    CMvFrmCore m_core;

    DECLARE_MESSAGE_MAP()

  private:
    CToolBar* m_toolBar = nullptr;
    CStatusBar* m_statusBar = nullptr;
};
