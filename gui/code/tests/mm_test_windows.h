// Memory windows in a test session: opened by Browse > Memory, all closed.
#pragma once
#include "mm_settings.h"
#include "mm_view.h"

#include "app/globals.h"
#include "app/mdiwnd.h"
#include "res/shell_ids.h"

#include <guisession.h>
#include <guitest.h>

namespace mmtest {

// Browse > Memory at ADDRESS; the new window's view.
inline CMmView* openMemory(guitest::GuiSession& s, uint32_t address) {
    guiSetMemWndAddr(int32_t(address));
    s.chooseMenu(ID_BROWSE_MEMORY);
    mvxtest::pumpPending();
    return mmViewAt(mmViewCount() - 1);
}

// Every memory window closed, the global settings back to their defaults.
inline void closeMemoryWindows() {
    while (mmViewCount())
        ::SendMessageA(mmViewAt(0)->GetFrame()->m_hWnd, WM_CLOSE, 0, 0);
    mvxtest::pumpPending();
    mmResetGlobalSettings();
}

} // namespace mmtest
