/*
 * Holds what the dialog pages share: key forwarding, file choice, combo box text, message boxes
 * and the display of flash reports. Pages call these helpers from their own handlers. For a flash
 * report, the page passes in its own release and enable functions, which are bound to the page
 * here and handed to the update code.
 */
#include "pages.h"

#include <emuusb.h>
#include <flash.h>
#include <seqctl.h>
#include <update.h>
#include <utilpath.h>

#include <mfc/commdlg.h>

#include <cstdio>

BOOL CEmuPage::HandOverKeys(MSG* msg) {
    // The key counts as taken even when the parent is no CEmuPageHost and nothing receives it.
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

// A negative index means the current selection; with none, CB_GETCURSEL gives -1 and the text
// stays empty. The length check leaves room for the terminator: 259 characters fit, 260 give an
// empty result.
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
    // The lambdas capture this function's parameters by reference, so show must not be used after
    // it returns.
    const FlashShow show{m_hWnd,
                         ::GetDlgItem(m_hWnd, IDC_PERCENT),
                         ::GetDlgItem(m_hWnd, IDC_PROGRESS),
                         emuIsEmulator(usbConnectedKind()) ? "ORBPOD" : "TAPSTICK",
                         MB_ICONSTOP,
                         [&] { release(this); },
                         [&](bool on) { enable(this, on); }};
    updFlashReported(show, r, seq);
}

