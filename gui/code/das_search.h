// The search buttons of the disassembly and source views' button rows.
#pragma once
#include "app/mdiwnd.h"

#include <mvxmfc.h>

// The view of kind V that is WND or the view of the frame WND, null otherwise.
template <class V> V* codeViewOf(HWND wnd) {
    if (!wnd) return nullptr;
    if (auto* v = dynamic_cast<V*>(CWnd::FromHandlePermanent(wnd))) return v;
    auto* f = dynamic_cast<CMdiWndBase*>(CWnd::FromHandlePermanent(wnd));
    return f ? dynamic_cast<V*>(f->GetViewObject()) : nullptr;
}
// The view of kind V that is GRID's parent.
template <class V> V* codeViewOfGrid(HWND grid) {
    const HWND parent = grid ? ::GetParent(grid) : HWND();
    return parent ? dynamic_cast<V*>(CWnd::FromHandlePermanent(parent)) : nullptr;
}

// IDLE 1: "Search...", "<<", ">>", "Watch" and "Quick..." enabled, the two
// "Stop" buttons hidden; IDLE 0: those five disabled and a "Stop" shown in
// place of ">>" (FORWARD 1) or "<<" (FORWARD 0). While a Go && Go or
// Slowmotion run goes on and the active MDI window is Active, the search
// buttons and the "Stop" buttons are disabled.
void dasSetSearchButtons(HWND view, int idle, int forward);
// The disassembly search runs (its loop ends when this is cleared).
void dasSetSearching(int on);
int dasIsSearching();
// The code views' button row laid out along the top; the grids' top edge.
int dasLayoutButtonRow(HWND view);
