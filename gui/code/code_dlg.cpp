// The code windows' modeless dialog base.
#include "code_dlg.h"

#include "app/frame.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"

// Keeps the focus and the search buttons of the code windows' dialogs in step with the program.
// The control that had the focus on deactivation gets it back on activation if its window still
// exists, and RunNote greys two buttons according to the active child window and the run command.
void CCodeDlgBase::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CModelessDlgBase::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(m_hWnd, focus)) m_lastFocus = focus;
    } else if (m_lastFocus && ::IsWindow(m_lastFocus)) {
        ::SetFocus(m_lastFocus);
    }
}

void CCodeDlgBase::RunNote(WPARAM wp, int kind, int setFind) {
    CMvFrmCore* core = frmCore();
    int k = 0, mode = 0;
    CMdiWndBase* child = core ? core->GetActiveChild(&k, &mode) : nullptr;
    const bool stepping = wp == 0 || wp == ID_RUN_GO || wp == ID_RUN_STEPIN || wp == ID_RUN_GOGO ||
                          wp == ID_RUN_SLOWMOTION;
    if (child && k == kind && !stepping) {
        UpdateFindButtons();
        return;
    }
    // Here the command is a stepping one; a matching window in another mode keeps its buttons
    // unchanged.
    if (child && k == kind && mode != MDI_MODE_ACTIVE && mode != MDI_MODE_STATIC) return;
    dlgEnableItem(this, IDOK, 0);
    dlgEnableItem(this, setFind, 0);
}
