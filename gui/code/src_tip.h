// The code views' popups shown without activation: the data tip (the value
// of the selected text after the mouse rested on it) and the PC popup (the
// stop PC while the button is held on the PC row). One of each exists.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <functional>
#include <string>

enum : UINT { SRC_TIP_WAIT_MS = 1000, SRC_TIP_SHOW_MS = 5000, SRC_TIP_SLACK = 2 };

// The grid's note of a mouse move over a selection (WP 1, LP the position)
// or of a press on it (WP 0), reported to VIEW.
void srcTipHover(HWND view, WPARAM wp, LPARAM lp);
// A timer of VIEW: 1 when it was one of the data tip's. When the wait ends,
// TEXT gives what to show (empty: nothing).
int srcTipOnTimer(HWND view, UINT_PTR id, const std::function<std::string()>& text);
// The tip closed and its timers stopped.
void srcTipClose();
HWND srcTipWindow();
std::string srcTipText();
bool srcTipWaiting();

// The PC popup showing PC at the mouse cursor; VIEW captures the mouse
// until srcClosePcTip.
HWND srcShowPcTip(HWND view, uint32_t pc);
void srcClosePcTip(HWND view);
HWND srcPcTipWindow();
