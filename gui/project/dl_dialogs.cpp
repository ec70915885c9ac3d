// The Download dialog's options: the file dialog of kind 15 with the load
// and reset boxes and the offset, checked and remembered on OK.
#include "fdlg_dialogs.h"

#include "res/filedlg_ids.h"

#include <mvxcore.h>

namespace {

// The highest offset accepted, the last address of a 20-bit space; 0x100000 is refused.
constexpr uint32_t kOffsetMax = 0xFFFFF;

bool checked(HWND dlg, int id) {
    return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

void check(HWND dlg, int id, int on) {
    ::CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void enable(HWND dlg, int id, bool on) {
    // A control missing from the dialog is passed over.
    if (HWND h = ::GetDlgItem(dlg, id)) ::EnableWindow(h, on ? TRUE : FALSE);
}

} // namespace

int CDbgFileDlg::DownloadFormatOf(int index) const {
    return fdlgDownloadFormat(index, fdlgIsBanked());
}

void CDbgFileDlg::InitDownload() {
    const fdlgLoadSettings& s = fdlgGetLoadSettings();
    check(m_hWnd, IDC_DL_SYMBOL, s.symbol);
    check(m_hWnd, IDC_DL_OBJECT, s.object);
    check(m_hWnd, IDC_DL_RESET_SYMBOL, s.symbolReset);
    check(m_hWnd, IDC_DL_RESET_CPU, s.cpuReset);
    // Without erase support the box is cleared as well as greyed, so CheckDownload can't read a
    // remembered tick. DownloadTypeChange makes the same test and so never enables the box again.
    if (fdlgCanErase()) {
        check(m_hWnd, IDC_DL_ERASE, s.erase);
    } else {
        check(m_hWnd, IDC_DL_ERASE, 0);
        enable(m_hWnd, IDC_DL_ERASE, false);
    }
    ::SetDlgItemTextA(m_hWnd, IDC_DL_OFFSET, s.offset);
    ::SendDlgItemMessageA(m_hWnd, IDC_DL_OFFSET, EM_LIMITTEXT, 2048, 0);
    // Leads from a remembered format back to its entry in the type list, counted from 1. Format 7
    // on a banked target picks entry 4 with "*.bin". The entries must match what DownloadFormatOf
    // gives for the same index.
    struct Pick {
        int format, entry;
        const char* pattern;
    };
    static const Pick banked[] = {
        {9, 2, "*.hex"}, {10, 3, "*.hex"}, {7, 4, "*.bin"}, {8, 5, "*.bin"}, {4, 6, "*.cvb"}};
    static const Pick plain[] = {{6, 2, "*.hex"}, {3, 3, "*.bin"}, {4, 4, "*.cvb"}};
    // A format not in the table falls back to entry 1, for instance 6 remembered from a plain
    // target when the target is now banked.
    if (s.format != 5) {
        const bool bank = fdlgIsBanked() != 0;
        const Pick* first = bank ? banked : plain;
        const Pick* last = first + (bank ? std::size(banked) : std::size(plain));
        const Pick* p = first;
        while (p != last && p->format != s.format)
            ++p;
        if (p != last)
            Preselect(p->entry, p->pattern);
        else
            Preselect(1, "*.out");
    }
    ApplyType();
}

void CDbgFileDlg::DownloadTypeChange() {
    // Counted from 0 here, so 0 is the load module, and the numbers below are one less than the
    // entries in InitDownload's tables.
    const int i = TypeIndex() - 1;
    const bool bank = fdlgIsBanked() != 0;
    const bool module = i == 0;
    enable(m_hWnd, IDC_DL_SYMBOL, module);
    enable(m_hWnd, IDC_DL_OBJECT, module);
    enable(m_hWnd, IDC_DL_RESET_CPU, module);
    // 5 and 3 are the "*.cvb" entries, 6 and 4 in the tables, which have nothing to erase for.
    if (fdlgCanErase()) enable(m_hWnd, IDC_DL_ERASE, i != (bank ? 5 : 3));
    // The offset goes with the hex and binary entries. For the others the text is set to "0", so
    // an offset typed for an earlier type isn't remembered with them.
    const bool offset = bank ? i >= 1 && i <= 4 : i >= 1 && i <= 2;
    enable(m_hWnd, IDC_DL_OFFSET, offset);
    if (!offset) ::SetDlgItemTextA(m_hWnd, IDC_DL_OFFSET, "0");
}

// Works as a pair with OnErase: clearing the object box clears erase, and ticking erase ticks the
// object box, so clicks can't leave an erase without an object to load.
void CDbgFileDlg::OnObject() {
    if (!checked(m_hWnd, IDC_DL_OBJECT)) check(m_hWnd, IDC_DL_ERASE, 0);
}

void CDbgFileDlg::OnErase() {
    if (checked(m_hWnd, IDC_DL_ERASE)) check(m_hWnd, IDC_DL_OBJECT, 1);
}

// The options checked and remembered; false with the focus on the box or
// text at fault.
bool CDbgFileDlg::CheckDownload() {
    // Filled apart and stored at the very end, so a refused OK leaves the remembered settings as
    // they were.
    fdlgLoadSettings s;
    s.symbol = checked(m_hWnd, IDC_DL_SYMBOL);
    s.object = checked(m_hWnd, IDC_DL_OBJECT);
    s.erase = checked(m_hWnd, IDC_DL_ERASE);
    s.symbolReset = checked(m_hWnd, IDC_DL_RESET_SYMBOL);
    s.cpuReset = checked(m_hWnd, IDC_DL_RESET_CPU);
    // Room for the 2048 characters InitDownload allows in the box and the closing null.
    char offset[2100] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_DL_OFFSET, offset, sizeof offset);
    s.offset = offset;
    s.format = DownloadFormatOf(TypeIndex());
    // Format 5 needs at least one of symbols, object and erase, or there would be nothing to do.
    // The offset is tested for the other formats, where an empty text is accepted.
    if (s.format == 5) {
        if (!s.symbol && !s.object && !s.erase) {
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_DL_OBJECT));
            return false;
        }
    } else if (offset[0]) {
        uint32_t v = 0;
        // Text that can't be converted and a value above the limit are treated alike: the whole
        // text is selected, ready to be typed over.
        if (CmnChgAdr(offset, &v) != 0 || v > kOffsetMax) {
            HWND h = ::GetDlgItem(m_hWnd, IDC_DL_OFFSET);
            ::SendMessageA(h, EM_SETSEL, 0, -1);
            ::SetFocus(h);
            return false;
        }
    }
    fdlgSetLoadSettings(s);
    return true;
}
