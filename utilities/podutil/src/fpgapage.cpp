/*
 * Sends a chosen XSVF file to the connected emulator over USB and shows the progress. The list,
 * the path button and the selection handler settle the file through FileCheck, which sets the full
 * path, name and folder together. OnStart connects, checks the file again, asks the user and hands
 * the open file to Transfer, which announces the length and then waits for a two-byte reply after
 * each block. Transfer returns null or the message to show, and once OnStart has connected, every
 * way out of it disconnects.
 */
#include "pages.h"

#include <emuusb.h>
#include <filelist.h>
#include <utilpath.h>

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;

// Indexed by the first reply byte, 1 to 6; entry 0 is a filler because 0 means the block was
// accepted.
const char* const kPlayerErrors[] = {nullptr,
                                     "ERROR:  Unknown",
                                     "ERROR:  TDO mismatch",
                                     "ERROR:  TDO mismatch and exceeded max retries",
                                     "ERROR:  Unsupported XSVF command",
                                     "ERROR:  Illegal state specification",
                                     "ERROR:  Data overflows allocated MAX_LEN buffer size"};
const char kFailed[] = "Programming data failed. Please try again.";
const char kNoFile[] = "FPGA file does not exist.";

} // namespace

BEGIN_MESSAGE_MAP(CEmuFpgaPage, CEmuPage)
    ON_BN_CLICKED(IDC_FPGA_PATH, OnPath)
    ON_CBN_SELCHANGE(IDC_FPGA_FILE, OnSelChange)
    ON_BN_CLICKED(IDC_START, OnStart)
END_MESSAGE_MAP()

BOOL CEmuFpgaPage::PreTranslateMessage(MSG* msg) {
    return HandOverKeys(msg) || CEmuPage::PreTranslateMessage(msg);
}

BOOL CEmuFpgaPage::OnInitDialog() {
    CEmuPage::OnInitDialog();
    ListFill();
    return TRUE;
}

void CEmuFpgaPage::EnableButtons(bool on) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_START), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FPGA_PATH), on);
}

// Returns 2 for an .xsvf file that opens and 0 otherwise. With UPDATE the fields and controls take
// the name even when the file is missing.
int CEmuFpgaPage::FileCheck(const std::string& name, bool update, bool messages) {
    if (name.empty()) return 0;
    // NAME may be m_name itself, so the path is built before m_name and m_folder change.
    const std::string path = utilAbsolutePath(name, m_folder);
    if (update) {
        m_fullPath = path;
        m_name = utilNameOf(path);
        m_folder = utilFolderOf(path);
        SetDlgItemTextA(m_hWnd, IDC_FPGA_FILE, m_name.c_str());
        SetDlgItemTextA(m_hWnd, IDC_FPGA_FILE_LABEL, m_name.c_str());
        SetDlgItemTextA(m_hWnd, IDC_FPGA_FOLDER, m_folder.c_str());
    }
    if (FILE* f = utilHasExtension(path, "xsvf") ? std::fopen(path.c_str(), "rb") : nullptr) {
        std::fclose(f);
        return 2;
    }
    if (messages) Box(kNoFile, MB_ICONSTOP);
    return 0;
}

void CEmuFpgaPage::ListFill() {
    SendDlgItemMessageA(m_hWnd, IDC_FPGA_FILE, CB_RESETCONTENT, 0, 0);
    for (const std::string& s : utilListFiles(m_folder, "XSVF"))
        if (FileCheck(s, false, false) == 2)
            SendDlgItemMessageA(m_hWnd, IDC_FPGA_FILE, CB_ADDSTRING, 0, LPARAM(s.c_str()));
    if (m_name.empty() && SendDlgItemMessageA(m_hWnd, IDC_FPGA_FILE, CB_GETCOUNT, 0, 0) > 0)
        m_name = ComboItem(IDC_FPGA_FILE, 0);
    // Emptying the list also cleared the edit field; this writes the chosen name back.
    FileCheck(m_name, true, false);
    SetDlgItemTextA(m_hWnd, IDC_FPGA_COUNT, "           ");
    SetDlgItemTextA(m_hWnd, IDC_PERCENT, "  0 %");
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, 0, 0);
}

void CEmuFpgaPage::OnPath() {
    static const char kFilter[] = "FPGA File (*.xsvf)\0*.XSVF\0All Files\0*.*\0";
    const std::string file = AskFile(kFilter, 1, "xsvf", m_folder);
    if (file.empty()) return;
    FileCheck(file, true, true);
    ListFill();
}

void CEmuFpgaPage::OnSelChange() {
    // On this notification the edit field still holds the old text, so the name comes from the
    // list.
    m_name = ComboItem(IDC_FPGA_FILE, -1);
    FileCheck(m_name, true, true);
}

const char* CEmuFpgaPage::Transfer(FILE* f, bool* done) {
    *done = false;
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (end < 0) return kNoFile;
    const uint32_t length = uint32_t(end);
    char text[96];
    std::snprintf(text, sizeof text, "       0 / %8u", length);
    SetDlgItemTextA(m_hWnd, IDC_FPGA_COUNT, text);
    SetDlgItemTextA(m_hWnd, IDC_PERCENT, "  0 %");
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, 0, 0);
    // The length goes low byte first: 0x00012345 is sent as 45 23 01 00.
    const uint8_t start[6] = {0x06, 0x02, uint8_t(length), uint8_t(length >> 8),
                              uint8_t(length >> 16), uint8_t(length >> 24)};
    uint8_t reply[2];
    if (!usbSendRecv(start, sizeof start, 15000, reply, sizeof reply, 15000))
        return "USB access failed.";
    if (reply[0] != 0) return kFailed;
    std::vector<uint8_t> block(kBlock);
    uint32_t remaining = length;
    bool first = true;
    while (remaining > 0) {
        const size_t n = std::fread(block.data(), 1, std::min(kBlock, remaining), f);
        if (n == 0) return kNoFile;
        remaining -= uint32_t(n);
        std::snprintf(text, sizeof text,
                      first ? "%8u / %8u (Now erasing, please wait a minute)" : "%8u / %8u",
                      length - remaining, length);
        first = false;
        SetDlgItemTextA(m_hWnd, IDC_FPGA_COUNT, text);
        // The share counts the block about to be sent: with 2000 bytes the first 512 leave 1488,
        // 1488 * 100 / 2000 gives 74, and 26 is shown. The 64-bit product cannot overflow, and
        // length is not 0 inside the loop.
        const int percent = int(100 - uint64_t(remaining) * 100 / length);
        std::snprintf(text, sizeof text, "%3d %%", percent);
        SetDlgItemTextA(m_hWnd, IDC_PERCENT, text);
        SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
        MSG msg;
        // Handling one waiting message per block keeps the window alive during the transfer;
        // m_busy and the disabled buttons hold back a tab change and a second start meanwhile.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!usbSendRecv(block.data(), int32_t(n), 1550000, reply, sizeof reply, 155000))
            return "USB access failed.";
        if (reply[0] == 0) continue;
        if (reply[0] <= 6) return kPlayerErrors[reply[0]];
        // A code above 6 is a failure while data remains; after the last block it ends the loop as
        // a success.
        if (remaining > 0) return kFailed;
    }
    *done = true;
    std::snprintf(text, sizeof text, "%8u / %8u", length, length);
    SetDlgItemTextA(m_hWnd, IDC_FPGA_COUNT, text);
    return nullptr;
}

void CEmuFpgaPage::OnStart() {
    m_busy = 0;
    if (!usbCheckIceFree(m_hWnd)) {
        ListFill();
        return;
    }
    const EmuKind kind = usbConnect(1);
    // A kind without a product text counts as no connection, and a TAPSTICK ZJQ0 is refused as
    // well.
    if (kind == EMU_TAPSTICK_ZJQ0 || !emuProductText(kind)[0]) {
        usbDisconnect();
        Box("ORBPOD(USB) connect error.", MB_ICONSTOP);
        return;
    }
    char name[MAX_PATH] = "";
    GetDlgItemTextA(m_hWnd, IDC_FPGA_FILE, name, sizeof name);
    m_name = name;
    // The file may have gone since it was listed, so it is checked again before the question.
    if (FileCheck(m_name, true, true) == 0) {
        usbDisconnect();
        ListFill();
        return;
    }
    ListFill();
    const std::string question = std::string(emuProductText(kind)) + " is connected.\nStart download ?";
    // Cancel is the default button, so a stray Enter does not start the download.
    if (MessageBoxA(m_hWnd, question.c_str(), utilProgramName().c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
        usbDisconnect();
        return;
    }
    m_busy = 1;
    EnableButtons(false);
    FILE* f = std::fopen(m_fullPath.c_str(), "rb");
    if (!f) {
        Box(kNoFile, MB_ICONSTOP);
    } else {
        bool done = false;
        const char* failure = Transfer(f, &done);
        std::fclose(f);
        if (failure) {
            Box(failure, MB_ICONSTOP);
        } else {
            SetDlgItemTextA(m_hWnd, IDC_PERCENT, "100 %");
            SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, 100, 0);
            Box(kind == EMU_TAPSTICK_ZJQ0S  ? "Complete. Please power off the target."
                : kind == EMU_TAPSTICK_WYQ0 ? "Complete. Please power off the TAPSTICK."
                                            : "Complete. Please power off the ORBPOD.",
                0);
        }
    }
    usbDisconnect();
    EnableButtons(true);
    m_busy = 0;
}
