/*
 * Lets the user pick a firmware image, as a profile product or a HEX file, and writes it to the
 * adapter or its radio unit or compares it with what is there. OnStart opens the link, asks for
 * confirmation and starts a sequence on its own thread; from then on window messages drive the
 * work. OnSeqReport starts the image load, and OnLoadReport either verifies on the GUI thread or
 * posts the write, whose progress reaches OnFlashReport. FileCheck and ListFill set the path,
 * product and flags these steps use, and m_seq, m_image and m_flash carry the run between
 * messages.
 */
#include "adpusb.h"
#include "app.h"
#include "loader.h"

#include <emuusb.h>
#include <filelist.h>
#include <flash.h>
#include <imgload.h>
#include <profile.h>
#include <seqctl.h>
#include <update.h>
#include <utilpath.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBlock = 256;
// Inclusive: the address of the product block's last byte, which Verify uses as an end address.
constexpr uint32_t kProductEnd = PRODUCT_BLOCK_ADDR + PRODUCT_BLOCK_SIZE - 1;
const char kAdapterPrefix[] = "TAPSTICK2_Firmware";
const char kRadioPrefix[] = "TAPSTICK2_RF_Firmware";
const char kConnected[] = "TAPSTICK2 was connected.\n";

// Case is ignored. The casts keep bytes above 0x7F from reaching tolower as negative values.
bool beginsWith(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(s[i])) != std::tolower(uint8_t(prefix[i]))) return false;
    return true;
}

} // namespace

// Each key fills a fixed slot of the block. A slot whose first word is still 0 counts as a board
// not given, so the block has to be cleared beforehand, as FileCheck does.
void fwReadProduct(const std::string& profile, const std::string& name, uint16_t* v) {
    auto put = [&](int at, const char* key, int n = 2) {
        utilProfileWords(profile, name, key, v + at, n);
    };
    put(0, "Product");
    const uint16_t code = v[0];
    if (code < 0x5000) {
        put(4, "Main Board");
        put(8, "I/O Board", 4);
        // Neither the main nor the I/O board gave a code, so the profile describes the product by
        // control and CPU board, which take over the same two slots.
        if (v[4] == 0 && v[8] == 0) {
            put(4, "Control Board");
            put(8, "CPU Board");
        } else {
            put(12, "Option1 Board", 4);
            put(16, "Option2 Board", 4);
            put(20, "Option3 Board", 4);
        }
        return;
    }
    put(4, "Control Board");
    // Both spellings of the key are tried, and if slot 8 is still 0 the CPU board takes it below.
    if (code >= 0x6000 && code <= 0x6FFF) {
        put(8, "T-lane Board");
        if (v[8] == 0) put(8, "T-Lane Board");
    }
    if (v[8] == 0) put(8, "CPU Board");
    put(12, "I/O Board");
    // The three boards share slot 16; the first one with a nonzero code keeps it.
    for (const char* key : {"Coverage Board", "Supertrace Board", "STP Board"})
        if (v[16] == 0) put(16, key);
    put(20, "E-MEM Board");
}

BEGIN_MESSAGE_MAP(CFirmwarePage, CDialog)
    ON_BN_CLICKED(IDC_FW_PATH, OnPath)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_BN_CLICKED(IDC_FW_RADIO, OnRadio)
    ON_CBN_SELCHANGE(IDC_FW_FILE, OnSelChange)
    ON_MESSAGE(WM_SEQ_REPORT, OnSeqReport)
    ON_MESSAGE(WM_LOAD_REPORT, OnLoadReport)
    ON_MESSAGE(WM_FLASH_REPORT, OnFlashReport)
END_MESSAGE_MAP()

CFirmwarePage::~CFirmwarePage() {
    ReleaseJobs();
    seqDestroy(m_seq);
}

bool CFirmwarePage::Writing() const {
    return flashWriting(m_flash);
}

int CFirmwarePage::Box(const char* text, UINT flags, const char* caption) {
    // The temporary title string lives until the whole call ends, so its pointer holds while the
    // box is open.
    return MessageBoxA(m_hWnd, text, caption ? caption : utilProgramName().c_str(), MB_OK | flags);
}

BOOL CFirmwarePage::OnInitDialog() {
    CDialog::OnInitDialog();
    ::CheckRadioButton(m_hWnd, IDC_FW_DOWNLOAD, IDC_FW_VERIFY, IDC_FW_DOWNLOAD);
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ListFill();
    return TRUE;
}

void CFirmwarePage::SetPercent(int percent) {
    char t[16];
    // The number is padded to three places, so 7 shows as "  7 %".
    std::snprintf(t, sizeof t, "%3d %%", percent);
    SetDlgItemTextA(m_hWnd, IDC_PERCENT, t);
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
}

void CFirmwarePage::EnableButtons(bool on) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_START), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FW_PATH), on);
}

// The pointers are cleared because handlers test them and this can run again, from a flash report
// and then from the destructor.
void CFirmwarePage::ReleaseJobs() {
    flashDestroy(m_flash);
    m_flash = nullptr;
    imgLoadDestroy(m_image);
    m_image = nullptr;
}

// NAME is first looked up as a profile section; a "Firmware" entry there makes it a product, with
// a path relative to the profile's folder. Otherwise it is a file relative to m_folder, and its
// prefix must fit the current m_radio. With APPLY the product, path and folder are stored before
// the name is judged, so a return of 0 does not mean they are unchanged.
int CFirmwarePage::FileCheck(const std::string& name, bool apply, bool messages, bool connected) {
    if (name.empty()) return 0;
    const std::string profile = utilProfilePath();
    char firmware[MAX_PATH] = "";
    GetPrivateProfileStringA(name.c_str(), "Firmware", "", firmware, sizeof firmware,
                             profile.c_str());
    const bool product = firmware[0] != 0;
    const std::string path = product ? utilAbsolutePath(firmware, utilFolderOf(profile))
                                     : utilAbsolutePath(name, m_folder);
    const std::string file = utilNameOf(path);
    // A plain file is named for the adapter or its radio unit.
    const bool named = product || (beginsWith(file, m_radio ? kRadioPrefix : kAdapterPrefix) &&
                                   (m_radio || !beginsWith(file, kRadioPrefix)));
    if (apply) {
        // The list's quiet checks keep the chosen product's block.
        std::memset(m_product, 0, sizeof m_product);
        m_productSet = product;
        if (product) fwReadProduct(profile, name, m_product);
        m_fullPath = path;
        m_folder = utilFolderOf(product ? profile : path);
        if (!named) {
            if (messages)
                Box((std::string(connected ? kConnected : "") + "Cannot use this file.").c_str(),
                    MB_ICONSTOP);
            return 0;
        }
        // The bare file name is enough from here on, since m_folder now names the folder it is
        // resolved against.
        m_text = product ? name : file;
        SetDlgItemTextA(m_hWnd, IDC_FW_FILE, m_text.c_str());
        SetDlgItemTextA(m_hWnd, IDC_FW_FOLDER, m_folder.c_str());
        SetDlgItemTextA(m_hWnd, IDC_FW_FILE_LABEL, file.c_str());
    } else if (!named) {
        return 0;
    }
    // Opening only proves that the file can be read; its content is judged later by the load job.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (messages) Box("F/W file does not exist.", MB_ICONINFORMATION);
        return 0;
    }
    std::fclose(f);
    return 2;
}

// Rebuilds the list, then applies the current choice again. The folder text stays blank unless
// FileCheck accepts the name.
void CFirmwarePage::ListFill() {
    SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_RESETCONTENT, 0, 0);
    SetDlgItemTextA(m_hWnd, IDC_FW_FOLDER, "");
    const std::string profile = utilProfilePath();
    m_runAfterPowerOn =
        GetPrivateProfileIntA("ControlFlags", "RunAfterPowerOn", 0, profile.c_str()) == 1;
    auto add = [&](const std::string& s) {
        SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_ADDSTRING, 0, LPARAM(s.c_str()));
    };
    if (GetPrivateProfileIntA("ControlFlags", "ShowProductList", 0, profile.c_str()) != 0) {
        for (const std::string& s : utilProfileSections(profile))
            if (MvxNameCompare(s.c_str(), "ControlFlags") != 0) add(s);
    } else {
        // Only files that FileCheck accepts for the current target, adapter or radio unit, are
        // listed.
        for (const std::string& s : utilListFiles(m_folder, "HEX"))
            if (FileCheck(s, false, false, false) == 2) add(s);
    }
    const LRESULT count = SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_GETCOUNT, 0, 0);
    // With no choice yet, the first entry of the list becomes the choice.
    if (m_text.empty() && count > 0) {
        char item[MAX_PATH] = "";
        SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_GETLBTEXT, 0, LPARAM(item));
        m_text = item;
    }
    // A copy is passed because FileCheck assigns m_text while it still uses its NAME reference.
    FileCheck(std::string(m_text), true, false, false);
    // Emptying the list emptied its field.
    SetDlgItemTextA(m_hWnd, IDC_FW_FILE, m_text.c_str());
    SetPercent(0);
}

void CFirmwarePage::OnPath() {
    // The buffer must start empty, since the dialog takes its content as the initial file name.
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = m_radio ? "TAPSTICK2 RF Unit firmware\0TAPSTICK2_RF_Firmware_*.HEX\0"
                              : "TAPSTICK2 firmware\0TAPSTICK2_Firmware_*.HEX\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "hex";
    ofn.lpstrInitialDir = m_folder.empty() ? nullptr : m_folder.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn)) return;
    // FileCheck comes first: it moves m_folder to the picked file's folder, which ListFill then
    // lists.
    FileCheck(file, true, true, false);
    ListFill();
}

void CFirmwarePage::OnSelChange() {
    // The edit field does not hold the new choice yet when this notification arrives, so the text
    // is fetched from the list by index.
    const LRESULT sel = SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    char item[MAX_PATH] = "";
    SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_GETLBTEXT, WPARAM(sel), LPARAM(item));
    FileCheck(item, true, true, false);
}

void CFirmwarePage::OnRadio() {
    m_radio = ::IsDlgButtonChecked(m_hWnd, IDC_FW_RADIO) == BST_CHECKED;
    // The old name belongs to the other target; clearing it makes ListFill choose the first entry
    // for the new one.
    m_text.clear();
    ListFill();
}

// Takes back the 0x08 command with operand 1 from OnStart. It needs the open link, so it has to
// precede adpClose; its result is ignored.
void CFirmwarePage::LeaveRadio() {
    if (!m_radio) return;
    const uint8_t off = 0;
    uint8_t reply[5];
    adpControl(0x08, &off, 1, reply, sizeof reply);
}

void CFirmwarePage::OnStart() {
    m_busy = 0;
    char text[MAX_PATH] = "";
    GetDlgItemTextA(m_hWnd, IDC_FW_FILE, text, sizeof text);
    // Asked before the open but reported after it, so a missing adapter is named first.
    const bool busy = adpDebuggerBusy();
    if (adpOpen(0) != ADP_TAPSTICK2) {
        Box("TAPSTICK2(USB) connect error.", MB_ICONSTOP);
        return;
    }
    if (busy) {
        adpClose();
        Box("Communication with ICE is already performed.", MB_ICONSTOP, "tapsutl");
        ListFill();
        return;
    }
    auto connectError = [this] {
        adpClose();
        Box("TAPSTICK2(USB) connect error.", MB_ICONSTOP);
    };
    if (!adpConnect()) return connectError();
    // Sized for the radio unit's version reply; the other commands here use only the first 5
    // bytes.
    uint8_t reply[59];
    const uint8_t own = 0;
    if (!adpControl(0x01, &own, 1, reply, 5, 1000, 5000)) return connectError();
    m_radio = ::IsDlgButtonChecked(m_hWnd, IDC_FW_RADIO) == BST_CHECKED;
    if (m_radio) {
        const uint8_t on = 1, sub = 1;
        if (!adpControl(0x08, &on, 1, reply, 5) || reply[4] != 1) return connectError();
        // The unit's firmware version ("V1.23" from byte 11: 0x0123).
        m_unitVersion = 0;
        // If the command fails or the text has another form, the version stays 0 and
        // OnLoadReport's downgrade check refuses nothing.
        if (adpControl(0x09, &sub, 1, reply, 59) && reply[11] == 'V' && reply[13] == '.')
            m_unitVersion = uint16_t((reply[12] - '0') << 8 | (reply[14] - '0') << 4 |
                                     (reply[15] - '0'));
    }
    if (FileCheck(text, true, true, true) == 0) {
        LeaveRadio();
        adpClose();
        ListFill();
        return;
    }
    // Also reads RunAfterPowerOn again, so the run uses the profile's present setting.
    ListFill();
    m_mode = ::IsDlgButtonChecked(m_hWnd, IDC_FW_VERIFY) == BST_CHECKED ? 1 : 0;
    std::string question =
        std::string(kConnected) + (m_mode ? "Start verify ?" : "Start download ?");
    if (m_productSet) {
        char block[MAX_PATH + 64];
        // The second product word is shown as a letter: 1 gives 'A', 2 gives 'B', and 0 shows as
        // '0'.
        std::snprintf(block, sizeof block, "\n\n [%s]    \n  Product    \t:%04X %c",
                      m_text.c_str(), unsigned(m_product[0]),
                      m_product[1] ? char(0x40 + m_product[1]) : '0');
        question += block;
    }
    // Cancel is the default button, so a stray Enter starts nothing.
    if (MessageBoxA(m_hWnd, question.c_str(), utilProgramName().c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
        LeaveRadio();
        adpClose();
        return;
    }
    m_busy = 1;
    EnableButtons(false);
    m_seq = seqCreate(m_hWnd, WM_SEQ_REPORT);
    Sleep(500);
    if (!m_seq || seqStart(m_seq) != 0) {
        seqDestroy(m_seq);
        m_seq = nullptr;
        adpClose();
        MessageBoxA(m_hWnd, "Error on Start Macro Sequence", "", MB_OK);
        EnableButtons(true);
    }
    // The flag covers only the start. After it the message loop runs again and Writing tells
    // whether the flash job is active.
    m_busy = 0;
}

LRESULT CFirmwarePage::OnSeqReport(WPARAM, LPARAM lp) {
    // A true return ends the handling here; false is the cue to load the image.
    if (!m_seq ||
        updSequenceReport(*reinterpret_cast<const uint32_t*>(lp), m_seq, m_image, m_flash, m_hWnd,
                          WM_FLASH_REPORT, ::GetDlgItem(m_hWnd, IDC_PROGRESS), adpClose,
                          &kAdapterAreaHooks))
        return 0;
    SetEvent(m_seq->event);
    uint8_t block[PRODUCT_BLOCK_SIZE];
    updProductBytes(m_product, block);
    imgLoadDestroy(m_image);
    // A plain file passes no product block, so only a profile product brings its own.
    m_image = imgLoadCreateAreas(m_fullPath.c_str(), m_productSet ? block : nullptr,
                                 m_runAfterPowerOn, m_radio, m_hWnd, WM_LOAD_REPORT);
    if (!m_image) {
        seqEnd(m_seq);
        EnableButtons(true);
    }
    return 0;
}

LRESULT CFirmwarePage::OnLoadReport(WPARAM, LPARAM lp) {
    const ImageResult r = *reinterpret_cast<const ImageResult*>(lp);
    auto cancel = [this] {
        seqEnd(m_seq);
        imgLoadDestroy(m_image);
        m_image = nullptr;
        EnableButtons(true);
    };
    if (updLoadFailed(m_hWnd, r)) {
        cancel();
        return 0;
    }
    if (r.code != 4 || !m_image || !imgJobImage(m_image)) return 0;
    // This refers into m_image, which cancel destroys, so each path that calls cancel must return
    // at once.
    const ImageJob& job = *m_image;
    if (m_mode == 0) {
        if (!updImageClean(job)) {
            Box("Appointed file is abnormal.", MB_ICONSTOP);
            cancel();
            return 0;
        }
        if (m_radio) {
            // The version is stored low byte first: 0x23 at 0x7F80 and 0x01 at 0x7F81 give 0x0123,
            // the form of m_unitVersion. A short image or an erased 0xFFFF counts as 0 and is
            // refused once the unit's version is known; an equal version passes.
            uint16_t v = job.image.size() > 0x7F81 ? uint16_t(job.image[0x7F81] << 8 | job.image[0x7F80])
                                                   : 0xFFFF;
            if (v == 0xFFFF) v = 0;
            if (v < m_unitVersion) {
                Box("The version down is not supported.", MB_ICONSTOP);
                cancel();
                return 0;
            }
        }
    }
    if (!updConfirmImage(m_hWnd, job, m_fullPath)) {
        cancel();
        return 0;
    }
    if (m_mode == 1)
        Verify();
    else
        PostThreadMessageA(m_seq->threadId, TM_SEQ_WRITE, 0, 0);
    return 0;
}

// Reads each area back in blocks and stops at the first difference or failed exchange. It runs on
// the GUI thread, then ends the sequence and frees the image itself.
void CFirmwarePage::Verify() {
    const ImageJob& job = *m_image;
    SetDlgItemTextA(m_hWnd, IDC_PERCENT, "  1 %");
    // Empty areas are left out so that each remaining one gets an equal share of the percentage.
    std::vector<uint32_t> areas;
    for (uint32_t i = 0; i < job.areas; ++i) {
        uint32_t s = 0, n = 0;
        if (imgJobArea(&job, i, &s, &n) == 0 && n) areas.push_back(i);
    }
    const char* result = nullptr;
    std::vector<uint8_t> reply(kBlock);
    for (size_t k = 0; k < areas.size() && !result; ++k) {
        uint32_t start = 0, size = 0;
        imgJobArea(&job, areas[k], &start, &size);
        uint32_t last = start + size - 1;
        // A first area that ends before the product block is extended, so that the block is read
        // back too.
        if (k == 0 && areas[k] == 0 && m_productSet && last < kProductEnd) last = kProductEnd;
        const uint32_t total = last - start + 1;
        for (uint32_t addr = start; addr <= last && !result;) {
            const uint32_t n = std::min(kBlock, last - addr + 1);
            // The request is rounded up to whole 4-byte words, 5 becoming 8, but only N bytes are
            // compared. kBlock is a multiple of 4, so the result still fits the reply buffer.
            const uint32_t ask = (n + 3) & ~3u;
            // Length and address go low byte first: 256 is sent as 00 01.
            const uint8_t cmd[8] = {0x0D, 0x01, uint8_t(ask), uint8_t(ask >> 8),
                                    uint8_t(addr), uint8_t(addr >> 8), uint8_t(addr >> 16),
                                    uint8_t(addr >> 24)};
            if (!usbSendRecv(cmd, sizeof cmd, 15000, reply.data(), int32_t(ask), 15000)) {
                result = "USB access failed.";
                break;
            }
            // For the radio unit, blocks starting in this range are read but not compared.
            const bool skip = m_radio && addr >= 0x8000 && addr <= 0xFFFF;
            for (uint32_t i = 0; i < n && !skip && !result; ++i) {
                // Image data begins at job.start: with a start of 0x100, address 0x180 is index
                // 0x80. Bytes outside the data are not compared.
                const size_t at = size_t(addr - job.start) + i;
                if (at < job.image.size() && job.image[at] != reply[i]) result = "Verify error.";
            }
            addr += n;
            const uint32_t remaining = last >= addr ? last - addr + 1 : 0;
            // With two areas and half of the first left, (99 - 50) / 2 + 1 gives 25; at the end of
            // the second, 198 / 2 + 1 gives 100. At least one block is done by now, so the
            // quotient is at most 99 and the unsigned subtraction cannot wrap.
            SetPercent(int(((k + 1) * 99 - uint64_t(remaining) * 100 / total) / areas.size() + 1));
        }
    }
    LeaveRadio();
    seqEnd(m_seq);
    imgLoadDestroy(m_image);
    m_image = nullptr;
    if (!result) {
        SetPercent(100);
        Box("Completed.", 0);
    } else {
        // The first letter tells the USB failure, shown with a stop icon, from a mismatch; changed
        // texts must keep that difference.
        Box(result, result[0] == 'U' ? MB_ICONSTOP : 0);
    }
    EnableButtons(true);
}

LRESULT CFirmwarePage::OnFlashReport(WPARAM, LPARAM lp) {
    // A copy, so the report stays valid even when the ReleaseJobs callback destroys the jobs.
    const FlashReport r = *reinterpret_cast<const FlashReport*>(lp);
    // After a failure START and PATH stay off.
    const FlashShow show{m_hWnd,
                         ::GetDlgItem(m_hWnd, IDC_PERCENT),
                         ::GetDlgItem(m_hWnd, IDC_PROGRESS),
                         "TAPSTICK2",
                         0,
                         [this] { ReleaseJobs(); },
                         [this](bool on) { EnableButtons(on); }};
    updFlashReported(show, r, m_seq);
    return 0;
}
