// The MDI window of kind 14: the Tcl console (tkcon in the toplevel
// ".tk1") or a tool window (a user's Tk script in ".dcl").
#pragma once
#include "dcl.h"

#include "app/mdiwnd.h"

// Tk's window token (tk.h brings X's macros along).
typedef struct Tk_Window_* Tk_Window;

#include <string>
#include <vector>

class CTclWnd : public CMdiWndBase {
  public:
    CTclWnd();
    ~CTclWnd() override;
    bool IsTool() const;

    int OnCreate(LPCREATESTRUCTA cs);
    // Embeds the Tk toplevel once the window exists; -1 on failure.
    int Embed();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnEraseBkgndMsg(WPARAM, LPARAM);
    void OnDestroy();
    LRESULT OnMdiActivateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnActivateViewMsg(WPARAM wp, LPARAM lp);
    void OnInitMenu(CMenu* menu);
    void OnFileSaveAs();
    void OnHelpKey();
    LRESULT OnSavePlacementMsg(WPARAM wp, LPARAM lp);
    LRESULT OnAfterStop(WPARAM wp, LPARAM lp);
    template <UINT M> LRESULT OnGuiNote(WPARAM, LPARAM) {
        dclOnGuiMessage(m_interp, int(M));
        return 0;
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

    std::string m_path;       // ".tk1" or ".dcl"
    Tk_Window m_tk = nullptr; // Tk's window of the path
    uintptr_t m_embedded = 0; // its X window ("winfo id")
    Tcl_Interp* m_interp = nullptr;
    std::string m_script;                   // a tool window's script (UTF-8)
    std::vector<unsigned long> m_ancestors; // the X windows holding the embedded one

  private:
    void FailCreate(const char* text);
    DECLARE_MESSAGE_MAP()
};

// A tool window as the project saves it.
struct dclToolWndRec {
    std::string script; // UTF-8
    Tcl_Interp* interp;
    HWND wnd;
};
// The tool windows in creation order.
const std::vector<dclToolWndRec>& dclGetToolList();
