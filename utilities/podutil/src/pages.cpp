#include "pages.h"

#include <emuusb.h>
#include <flash.h>
#include <seqctl.h>
#include <utilpath.h>

#include <mfc/commdlg.h>

#include <cstdio>

BOOL CEmuPage::HandOverKeys(MSG* msg) {
    if (msg->message != WM_KEYDOWN || (msg->wParam != VK_CONTROL && msg->wParam != 'O'))
        return FALSE;
    if (auto* host = dynamic_cast<CEmuPageHost*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
        host->KeyFilter(msg);
    return TRUE;
}

std::string CEmuPage::AskFile(const char* filter, DWORD index, const char* ext,
                             const std::string& folder) {
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = index;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = ext;
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    return GetOpenFileNameA(&ofn) ? std::string(file) : std::string();
}

std::string CEmuPage::ComboItem(int id, int index) const {
    if (index < 0) index = int(SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0));
    char text[MAX_PATH] = "";
    if (index >= 0 &&
        SendDlgItemMessageA(m_hWnd, id, CB_GETLBTEXTLEN, WPARAM(index), 0) < LRESULT(sizeof text))
        SendDlgItemMessageA(m_hWnd, id, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
    return text;
}

void CEmuPage::Box(const char* text, UINT icon) {
    MessageBoxA(m_hWnd, text, utilProgramName().c_str(), MB_OK | icon);
}

void CEmuPage::FlashReported(const FlashReport& r, SeqControl* seq, void (*release)(CEmuPage*),
                             void (*enable)(CEmuPage*, bool)) {
    char text[64];
    std::snprintf(text, sizeof text, "%3d %%", int(r.percent));
    SetDlgItemTextA(m_hWnd, IDC_PERCENT, text);
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, r.percent, 0);
    const char* dev = emuIsEmulator(usbConnectedKind()) ? "ORBPOD" : "TAPSTICK";
    char incomplete[64], complete[64];
    std::snprintf(incomplete, sizeof incomplete, "Incomplete. Please power off the %s.", dev);
    std::snprintf(complete, sizeof complete, "Complete. Please power off the %s.", dev);
    static const char* const kErrors[] = {nullptr,
                                          "Error on Send Address(retry %d)    ",
                                          "Error on Erase(retry %d)           ",
                                          "Error on Send Data(retry %d)       ",
                                          "Error on Write Data(retry %d)      "};
    if (r.error >= FLASH_ERR_ADDRESS && r.error <= FLASH_ERR_NO_IMAGE) {
        if (r.error <= FLASH_ERR_WRITE) {
            std::snprintf(text, sizeof text, kErrors[r.error], int(r.retries));
            Box(text, MB_ICONSTOP);
        }
        if (r.error == FLASH_ERR_ADDRESS) seqStop(seq);
        release(this);
        Box(incomplete, MB_ICONSTOP);
        return;
    }
    if (r.error == 0 && r.stage == FLASH_STAGE_COMPLETE) {
        Box(complete, 0);
        enable(this, true);
        release(this);
        seqStop(seq);
    }
}

