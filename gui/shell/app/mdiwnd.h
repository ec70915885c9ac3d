// The MDI child base of every window in the main frame: kind and mode,
// its view, creation and placement (saved placement per kind, cascading,
// fitting into the frame), the numbered title and the messages it passes
// to its view.
#pragma once
#include "wndkinds.h"

#include <mvxmfc.h>

#include <cstdint>

// Window modes; 0 means no frame in the view's answers.
enum { MDI_MODE_ACTIVE = 1, MDI_MODE_STATIC = 2, MDI_MODE_HOLD = 3 };
enum { MDI_DMM_TEXT_MAX = 256, MDI_MIN_TRACK = 150 };

class CMdiViewBase;

class CMdiWndBase : public CMDIChildWnd {
  public:
    explicit CMdiWndBase(int kind = 0, int mode = MDI_MODE_ACTIVE) : m_kind(kind), m_mode(mode) {}

    // Creates the frame in the MDI client: Static with STATICFLAG, at RECT
    // (null: the kind's saved placement, cascaded and fitted), minimised
    // with MINIMIZED. The frame's HWND, or null (the caller deletes it).
    HWND CreateChild(uint16_t staticFlag, const RECT* rect, int32_t minimized);
    // The creation of the Register, SFR, Stack, Watch, Local Variable,
    // Memory and Coverage windows: class and title by string id, placement
    // from the GUI placement table entry PLACEMENT unless RECT is given
    // (screen coordinates); MODE 0 Active, 1 Static, 2 Hold.
    HWND CreateFromRes(HWND parent, UINT classId, UINT titleId, uint16_t placement,
                       const RECT* rect, uint16_t showState, uint16_t mode);
    // The kind's title, " [n]" for a Static window of a numbered kind,
    // " (EXTRA)" when given.
    void UpdateTitle(const char* extra);

    int GetKind() const { return m_kind; }
    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    void SetView(HWND view);
    void SetViewObject(CMdiViewBase* view) { m_viewObject = view; }
    CMdiViewBase* GetViewObject() const { return m_viewObject; }
    HWND GetViewHwnd() const { return m_viewHwnd; }
    LRESULT SendToView(UINT msg, WPARAM wp, LPARAM lp);

    int GetSavedRect(RECT* out) const;
    int GetSavedSize(int32_t out[2]) const;
    void SaveRect(const RECT* rect) const;
    static void SetPlacementValid(int kind);
    void SavePlacement();
    void SaveActivePlacement(const RECT* rect);
    void GetNormalRect(RECT* out);
    int HasStaticNo() const { return m_instance != 0; }
    void ClearStaticNo() { m_instance = 0; }
    int GetStaticNo() const { return m_instance; }

    // The DMM targets: Memory (kind 3), Register (6) and SFR (7) windows only.
    void SetMemoryWndValue(int32_t addr);
    int32_t GetMemoryWndValue() const;
    void SetRegisterWndText(const char* text);
    void GetRegisterWndText(char* out) const;
    void SetSfrWndText(const char* text);
    void GetSfrWndText(char* out) const;

    // Passes message M to the view; its answer (0 without a view).
    template <UINT M> LRESULT OnForwardToView(WPARAM wp, LPARAM lp) { return SendToView(M, wp, lp); }
    LRESULT OnActivateView(WPARAM wp, LPARAM lp);
    LRESULT OnSavePlacement(WPARAM wp, LPARAM lp);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnSize(UINT type, int cx, int cy);
    void OnClose();
    void OnDestroy();
    void OnInitMenu(CMenu* menu);
    void OnMove(int x, int y);

    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void PostNcDestroy() override;

    int32_t m_dmmAddress = 0;
    char m_dmmRegister[MDI_DMM_TEXT_MAX + 1] = {};
    char m_dmmSfr[MDI_DMM_TEXT_MAX + 1] = {};
    int m_kind;
    int m_mode;

  protected:
    CMdiViewBase* m_viewObject = nullptr;
    HWND m_viewHwnd;
    int32_t m_instance = 0;

    DECLARE_MESSAGE_MAP()
};

// The placement table of the MDI windows, one entry a kind 1-14.
int mdiGetSavedRect(int32_t kind, RECT* out);
void mdiSetSavedRect(int32_t kind, const RECT* rect, int32_t markValid);
void mdiResetSavedRects();
// Moves RECT by the cascade step (0 to 5 steps, then 0 again).
void mdiCascadeOffset(RECT* rect);
// The cascade counter back to 0 and the title numbers back to 1 (tests).
void mdiResetCounters();
