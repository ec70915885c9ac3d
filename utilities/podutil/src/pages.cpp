#include "pages.h"

BOOL CEmuPage::HandOverKeys(MSG* msg) {
    if (msg->message != WM_KEYDOWN || (msg->wParam != VK_CONTROL && msg->wParam != 'O'))
        return FALSE;
    if (auto* host = dynamic_cast<CEmuPageHost*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
        host->KeyFilter(msg);
    return TRUE;
}

BOOL CEmuFirmwarePage::PreTranslateMessage(MSG* msg) {
    return HandOverKeys(msg) || CEmuPage::PreTranslateMessage(msg);
}

BOOL CEmuFpgaPage::PreTranslateMessage(MSG* msg) {
    return HandOverKeys(msg) || CEmuPage::PreTranslateMessage(msg);
}
