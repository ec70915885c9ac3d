/*
 * Writes a firmware file to the emulator's flash or verifies the flash against it. FileCheck turns
 * a name, either a product section of the profile or a file, into the full path and the product
 * words. OnStart checks, asks and starts a sequence, then returns; the rest runs from window
 * messages: OnSeqReport starts loading the image, and OnLoadReport examines it and either calls
 * Verify or posts the write to the sequence's thread, whose flash reports reach OnFlashReport. The
 * sequence, image and flash pointers carry the state between these steps, so a cancelled load must
 * end the sequence, drop the image and enable the buttons again.
 */
#include "pages.h"

#include <emuusb.h>
#include <filelist.h>
#include <flash.h>
#include <imgload.h>
#include <profile.h>
#include <seqctl.h>
#include <update.h>
#include <utilpath.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kChunk = 512;
// The last address of the product block itself, not the one after it.
constexpr uint32_t kProductEnd = PRODUCT_BLOCK_ADDR + PRODUCT_BLOCK_SIZE - 1;

// Changes ASCII letters only, so the comparison of names does not depend on the locale.
char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool beginsWith(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerChar(s[i]) != lowerChar(prefix[i])) return false;
    return true;
}

// The firmware-name rule of a kind: must begin with one of MUST and with
// none of MUSTNOT.
struct NameRule {
    EmuKind kind;
    const char* must[2];
    const char* mustNot[2];
};
// The R and S names also begin with the plain ZJQ0 name, hence the second column:
// ORBPOD_Firmware_ZJQ0S_1 is refused for EMU_ORBPOD_ZJQ0 but fits EMU_ORBPOD_ZJQ0S. The EMU_NONE
// rule accepts either family.
const NameRule kRules[] = {
    {EMU_ORBPOD_ZJQ0, {"ORBPOD_Firmware_ZJQ0", nullptr}, {"ORBPOD_Firmware_ZJQ0R", "ORBPOD_Firmware_ZJQ0S"}},
    {EMU_ORBPOD_WYQ0, {"ORBPOD_Firmware_WYQ0", nullptr}, {nullptr, nullptr}},
    {EMU_TAPSTICK_ZJQ0, {"TAPSTICK_Firmware_ZJQ0", nullptr}, {"TAPSTICK_Firmware_ZJQ0S", nullptr}},
    {EMU_TAPSTICK_ZJQ0S, {"TAPSTICK_Firmware_ZJQ0S", nullptr}, {nullptr, nullptr}},
    {EMU_TAPSTICK_WYQ0, {"TAPSTICK_Firmware_WYQ0", nullptr}, {nullptr, nullptr}},
    {EMU_ORBPOD_ZJQ0R, {"ORBPOD_Firmware_ZJQ0R", nullptr}, {nullptr, nullptr}},
    {EMU_ORBPOD_ZJQ0S, {"ORBPOD_Firmware_ZJQ0S", nullptr}, {nullptr, nullptr}},
    {EMU_NONE, {"ORBPOD_Firmware_", "TAPSTICK_Firmware_"}, {nullptr, nullptr}},
};

bool nameFits(const std::string& stem, EmuKind kind) {
    for (const NameRule& r : kRules) {
        // The first rule that applies decides. The EMU_NONE rule also serves a kind that has no
        // product text.
        if (r.kind != kind && !(r.kind == EMU_NONE && !emuProductText(kind)[0])) continue;
        bool ok = false;
        for (const char* p : r.must)
            ok = ok || (p && beginsWith(stem, p));
        for (const char* p : r.mustNot)
            ok = ok && !(p && beginsWith(stem, p));
        return ok;
    }
    return false;
}

// Up to COUNT hexadecimal values of KEY in SECTION into V (0 where missing).
std::string fmt(const char* f, unsigned a = 0, unsigned b = 0, unsigned c = 0, unsigned d = 0,
                unsigned e = 0) {
    // Formats that use fewer than five values ignore the rest, and a longer result is cut to 127
    // characters.
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b, c, d, e);
    return buf;
}

} // namespace

BEGIN_MESSAGE_MAP(CEmuFirmwarePage, CEmuPage)
    ON_BN_CLICKED(IDC_FW_PATH, OnPath)
    ON_BN_CLICKED(IDC_START, OnStart)
    ON_CBN_SELCHANGE(IDC_FW_FILE, OnSelChange)
    ON_MESSAGE(WM_SEQ_REPORT, OnSeqReport)
    ON_MESSAGE(WM_LOAD_REPORT, OnLoadReport)
    ON_MESSAGE(WM_FLASH_REPORT, OnFlashReport)
END_MESSAGE_MAP()

CEmuFirmwarePage::~CEmuFirmwarePage() {
    ReleaseJobs();
    seqDestroy(m_seq);
}

// The main dialog asks this before it closes and stays open while it is true.
bool CEmuFirmwarePage::Writing() const {
    return flashWriting(m_flash);
}

BOOL CEmuFirmwarePage::PreTranslateMessage(MSG* msg) {
    return HandOverKeys(msg) || CEmuPage::PreTranslateMessage(msg);
}

BOOL CEmuFirmwarePage::OnInitDialog() {
    CEmuPage::OnInitDialog();
    ListFill();
    CheckRadioButton(IDC_FW_DOWNLOAD, IDC_FW_VERIFY, IDC_FW_DOWNLOAD);
    return TRUE;
}

// Also stores the text in m_text, from which ListFill restores the field after it has emptied the
// list.
std::string CEmuFirmwarePage::ComboText() {
    char text[MAX_PATH] = "";
    GetDlgItemTextA(m_hWnd, IDC_FW_FILE, text, sizeof text);
    return m_text = text;
}

void CEmuFirmwarePage::EnableButtons(bool on) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_START), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FW_PATH), on);
}

// The pointers are cleared because Writing and the report handlers go on reading them after the
// jobs are gone.
void CEmuFirmwarePage::ReleaseJobs() {
    flashDestroy(m_flash);
    m_flash = nullptr;
    imgLoadDestroy(m_image);
    m_image = nullptr;
}

void CEmuFirmwarePage::SetPercent(int percent) {
    SetDlgItemTextA(m_hWnd, IDC_PERCENT, percent == 100 ? "100 %" : fmt("%3d %%", percent).c_str());
    SendDlgItemMessageA(m_hWnd, IDC_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
}

// NAME is first tried as a profile section: with a Firmware entry it is a product, whose path is
// relative to the profile's folder; otherwise it is a file relative to m_folder. Returns 2 when
// the file opens, else 0. Any name that is not empty clears the product words, even without
// UPDATE, so a caller that merely probes has to save them.
int CEmuFirmwarePage::FileCheck(const std::string& name, bool update, bool messages,
                                unsigned kind) {
    if (name.empty()) return 0;
    std::memset(m_product, 0, sizeof m_product);
    m_productSet = false;
    const std::string profile = utilProfilePath();
    const std::string profileDir = utilFolderOf(profile);
    char firmware[MAX_PATH] = "";
    GetPrivateProfileStringA(name.c_str(), "Firmware", "", firmware, sizeof firmware,
                             profile.c_str());
    const bool product = firmware[0] != 0;
    std::string path;
    if (product) {
        path = utilAbsolutePath(firmware, profileDir);
        utilProfileWords(profile, name, "Product", m_product, 2);
        const uint16_t code = m_product[0];
        if (code != 0) {
            // Word 0 holds the product code and word 1 its letter; the boards follow in slots of
            // four words from word 4 to word 35. A board takes two words unless put is given 4.
            uint16_t* v = m_product;
            auto put = [&](int at, const char* key, int n = 2) { utilProfileWords(profile, name, key, v + at, n); };
            if (code >= 0x5000) {
                put(4, "Control Board");
                // A first word of 0 means the key gave nothing, so the next key is tried for the
                // same slot. Code 0x6012 masks to 0x6000 and looks for the T-Lane Board first,
                // then the CPU Board; a code of 0x5012 goes straight to the CPU Board.
                if ((code & 0xF000) == 0x6000) put(8, "T-Lane Board");
                if (v[8] == 0) put(8, "CPU Board");
                put(12, "I/O Board");
                put(16, "Coverage Board");
                if (v[16] == 0) put(16, "Supertrace Board");
                if (v[16] == 0) put(16, "STP Board");
                put(20, "E-MEM Board");
            } else {
                put(4, "Main Board");
                if (v[4] == 0) put(4, "Control Board");
                put(8, "I/O Board", 4);
                if (v[8] == 0) put(8, "CPU Board");
                put(12, "Option1 Board", 4);
                put(16, "Option2 Board", 4);
                put(20, "Option3 Board", 4);
            }
            put(24, "Ext1 Board");
            put(28, "Ext2 Board");
            put(32, "Ext3 Board");
            m_productSet = true;
        } else {
            // Without a product code the section still supplies the firmware path, but
            // m_productSet stays false and no product block is used.
            std::memset(m_product, 0, sizeof m_product);
        }
    } else {
        path = utilAbsolutePath(name, m_folder);
    }
    if (update) {
        m_fullPath = path;
        std::string shown;
        if (product) {
            shown = name;
            m_folder = profileDir;
        } else {
            shown = utilNameOf(path);
            m_folder = utilFolderOf(path);
            // The name rule is applied to plain files and only when messages are wanted; a silent
            // refill of the list skips it, and so does a product, whose section names its
            // firmware.
            if (messages) {
                std::string stem = shown;
                const size_t dot = stem.find_last_of('.');
                if (dot != std::string::npos) stem.erase(dot);
                if (!nameFits(stem, kind)) {
                    std::string text = emuProductText(kind);
                    if (!text.empty()) text += " is connected.\n";
                    Box((text + "Cannot use this file.").c_str(), MB_ICONSTOP);
                    return 0;
                }
            }
        }
        m_text = shown;
        SetDlgItemTextA(m_hWnd, IDC_FW_FILE, shown.c_str());
        SetDlgItemTextA(m_hWnd, IDC_FW_FOLDER, m_folder.c_str());
        SetDlgItemTextA(m_hWnd, IDC_FW_FILE_LABEL, utilNameOf(path).c_str());
    }
    // Opened just to learn whether the file exists; the load job is given the path later.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (messages) Box("F/W file does not exist.", MB_ICONINFORMATION);
        return 0;
    }
    std::fclose(f);
    return 2;
}

void CEmuFirmwarePage::ListFill() {
    SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_RESETCONTENT, 0, 0);
    const std::string profile = utilProfilePath();
    auto add = [&](const std::string& s) {
        SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_ADDSTRING, 0, LPARAM(s.c_str()));
    };
    // With ShowProductList set, the list offers the profile's sections as products, without the
    // ControlFlags section; otherwise it offers the HEX files of m_folder that open.
    if (GetPrivateProfileIntA("ControlFlags", "ShowProductList", 0, profile.c_str()) != 0) {
        for (const std::string& s : utilProfileSections(profile))
            if (MvxNameCompare(s.c_str(), "ControlFlags") != 0) add(s);
    } else {
        // The check must not lose the chosen product's block.
        uint16_t saved[44];
        std::memcpy(saved, m_product, sizeof saved);
        const bool savedSet = m_productSet;
        for (const std::string& s : utilListFiles(m_folder, "HEX"))
            if (FileCheck(s, false, false, EMU_NONE) == 2) add(s);
        std::memcpy(m_product, saved, sizeof saved);
        m_productSet = savedSet;
    }
    const LRESULT count = SendDlgItemMessageA(m_hWnd, IDC_FW_FILE, CB_GETCOUNT, 0, 0);
    // The first entry is taken only when no name has been chosen yet; a chosen name stays even if
    // the new list lacks it.
    if (m_text.empty() && count > 0) FileCheck(ComboItem(IDC_FW_FILE, 0), true, false, EMU_NONE);
    // Emptying the list emptied its field.
    SetDlgItemTextA(m_hWnd, IDC_FW_FILE, m_text.c_str());
    SetPercent(0);
}

void CEmuFirmwarePage::OnPath() {
    static const char kFilter[] = "ORBPOD firmware\0ORBPOD_Firmware_*.HEX\0"
                                  "TAPSTICK firmware\0TAPSTICK_Firmware_*.HEX\0";
    const EmuKind k = usbConnect(0);
    const bool adapter = k == EMU_TAPSTICK_ZJQ0 || k == EMU_TAPSTICK_ZJQ0S || k == EMU_TAPSTICK_WYQ0;
    // Filter numbers start at 1, so 2 preselects the TAPSTICK pattern and any other kind, or none,
    // gets the ORBPOD one.
    const std::string file = AskFile(kFilter, adapter ? 2 : 1, "hex", m_folder);
    if (file.empty()) return;
    // EMU_NONE asks merely for one of the two family prefixes here; OnStart checks the name
    // against the kind that is really connected.
    FileCheck(file, true, true, EMU_NONE);
    ListFill();
}

void CEmuFirmwarePage::OnSelChange() {
    m_text = ComboItem(IDC_FW_FILE, -1);
    SetDlgItemTextA(m_hWnd, IDC_FW_FILE, m_text.c_str());
    FileCheck(m_text, true, true, EMU_NONE);
}

// Appends the product and its boards to T, and returns true when a control board entry needed for
// a download is missing. It reads m_mode, so OnStart has to set that first.
bool CEmuFirmwarePage::Describe(std::string& t) const {
    const uint16_t* v = m_product;
    auto board = [&](const char* f, int at) {
        // The slot's second word is printed as two hexadecimal bytes, so 0x0103 gives 01.03.
        // Formats with three fields leave out the last two words.
        t += fmt(f, v[at], unsigned(v[at + 1] >> 8), unsigned(v[at + 1] & 0xFF), v[at + 2], v[at + 3]);
    };
    char head[300];
    // The second word counts letters from 1: 1 prints A and 3 prints C, while 0 prints the digit
    // 0.
    std::snprintf(head, sizeof head, "\n\n [%s]    \n  Product    \t:%04X %c", m_text.c_str(),
                  unsigned(v[0]), v[1] ? char('A' + v[1] - 1) : '0');
    t += head;
    // The top hexadecimal digit selects the board layout, as it selected the keys in FileCheck:
    // 0x2345 gives 0x2000.
    const unsigned cls = v[0] & 0xF000;
    bool error = false;
    auto options = [&] {
        board("\n  Option1 Board\t:%04X %02X.%02X %04X %04X", 12);
        board("\n  Option2 Board\t:%04X %02X.%02X %04X %04X", 16);
        board("\n  Option3 Board\t:%04X %02X.%02X %04X %04X", 20);
    };
    const bool noOptions = v[12] == 0 && v[16] == 0 && v[20] == 0;
    if (cls == 0x2000 || cls == 0x4000) {
        board("\n  Control Board\t:%04X %02X.%02X", 4);
        if (v[8] != 0) {
            if (v[10] || v[11])
                board("\n  I/O Board\t:%04X %02X.%02X %04X %04X    ", 8);
            else
                board("\n  I/O Board\t:%04X %02X.%02X    ", 8);
        }
        if (!noOptions) options();
    } else if (cls == 0x1000 || cls == 0x3000) {
        board("\n  Main Board\t:%04X %02X.%02X", 4);
        board("\n  I/O Board\t:%04X %02X.%02X %04X %04X    ", 8);
        options();
    } else {
        board("\n  Control Board\t:%04X %02X.%02X", 4);
        // Only a download is stopped by a 0x5000 product without a control board entry; a verify
        // writes nothing and goes on.
        if (m_mode == 0 && cls == 0x5000 && (v[4] == 0 || v[5] == 0)) {
            t += " <== ERROR ?  Check the ini file. ";
            error = true;
        }
        if (cls == 0x6000 && noOptions) {
            board("\n  T-Lane Board\t:%04X %02X.%02X", 8);
        } else {
            board("\n  CPU Board\t:%04X %02X.%02X", 8);
            board("\n  I/O Board\t:%04X %02X.%02X", 12);
            // Three different keys can fill this slot, so the label is chosen by the board's own
            // number.
            board(v[16] == 0x12 ? "\n  STP Board\t:%04X %02X.%02X" : "\n  Coverage Board\t:%04X %02X.%02X", 16);
            board("\n  Memory Board\t:%04X %02X.%02X", 20);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (v[24 + 4 * i] != 0) {
            const std::string f = "\n  Ext" + std::to_string(i + 1) + " Board\t:%04X %02X.%02X";
            board(f.c_str(), 24 + 4 * i);
        }
    return error;
}

void CEmuFirmwarePage::OnStart() {
    m_busy = 0;
    // Read before any ListFill, which would otherwise put the older m_text back into the field.
    const std::string text = ComboText();
    if (!usbCheckIceFree(m_hWnd)) {
        ListFill();
        return;
    }
    const EmuKind kind = usbConnect(1);
    if (!emuProductText(kind)[0]) {
        usbDisconnect();
        Box("ORBPOD(USB) connect error.", MB_ICONSTOP);
        return;
    }
    // This check is given the connected kind, so firmware for another emulator is refused before
    // the question.
    if (FileCheck(text, true, true, kind) == 0) {
        usbDisconnect();
        ListFill();
        return;
    }
    ListFill();
    m_mode = ::IsDlgButtonChecked(m_hWnd, IDC_FW_VERIFY) ? 1 : 0;
    std::string question = std::string(emuProductText(kind)) + " is connected.\n" +
                           (m_mode ? "Start verify ?" : "Start download ?");
    // The board lines are added to the question itself; on an error the same text is shown with a
    // stop icon and nothing starts.
    if (m_productSet && Describe(question)) {
        Box(question.c_str(), MB_ICONSTOP);
        usbDisconnect();
        return;
    }
    if (MessageBoxA(m_hWnd, question.c_str(), utilProgramName().c_str(),
                    MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
        usbDisconnect();
        return;
    }
    m_busy = 1;
    EnableButtons(false);
    m_seq = seqCreate(m_hWnd, WM_SEQ_REPORT);
    Sleep(500);
    // When the start succeeds, this handler returns with the buttons still disabled, and the
    // report handlers enable them at the end of the run.
    if (!m_seq || seqStart(m_seq) != 0) {
        seqDestroy(m_seq);
        m_seq = nullptr;
        usbDisconnect();
        Box("Error on Start Macro Sequence", 0);
        EnableButtons(true);
    }
    m_busy = 0;
}

LRESULT CEmuFirmwarePage::OnSeqReport(WPARAM, LPARAM lp) {
    // A report that arrives without a sequence is dropped, and one that updSequenceReport takes
    // care of needs nothing more; what remains starts the load.
    if (!m_seq ||
        updSequenceReport(*reinterpret_cast<const uint32_t*>(lp), m_seq, m_image, m_flash, m_hWnd,
                          WM_FLASH_REPORT, ::GetDlgItem(m_hWnd, IDC_PROGRESS), usbDisconnect))
        return 0;
    SetEvent(m_seq->event);
    uint8_t block[PRODUCT_BLOCK_SIZE];
    updProductBytes(m_product, block);
    // An image from an earlier report is destroyed first, or its job would be lost when m_image is
    // assigned.
    imgLoadDestroy(m_image);
    // The product block goes along only when FileCheck found a product; a plain file passes null.
    m_image = imgLoadCreate(m_fullPath.c_str(), m_productSet ? block : nullptr, m_hWnd,
                            WM_LOAD_REPORT);
    if (!m_image) {
        seqEnd(m_seq);
        EnableButtons(true);
    }
    return 0;
}

LRESULT CEmuFirmwarePage::OnLoadReport(WPARAM, LPARAM lp) {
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
    // Reports with another code that are not failures are ignored; the run goes on from code 4
    // once the job has its image.
    if (r.code != 4 || !m_image || !imgJobImage(m_image)) return 0;
    const ImageJob& job = *m_image;
    // Asked only for a download, since a verify does not change the flash.
    if (m_mode == 0 && !updImageClean(job)) {
        Box("Appointed file is abnormal.", MB_ICONSTOP);
        cancel();
        return 0;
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

void CEmuFirmwarePage::Verify() {
    const ImageJob& job = *m_image;
    uint32_t last = job.end;
    // With a product, the range is stretched to the end of the product block if the image ends
    // before it.
    if (m_productSet && last < kProductEnd) last = kProductEnd;
    const uint32_t total = last - job.start + 1;
    SetPercent(0);
    const char* result = nullptr;
    std::vector<uint8_t> reply(kChunk);
    for (uint32_t addr = job.start; addr <= last && !result;) {
        const uint32_t n = std::min(kChunk, last - addr + 1);
        // The request is rounded up to a multiple of 4: 5 bytes ask for 8 and 510 ask for 512.
        // Since 512 is itself a multiple, the answer fits the buffer.
        const uint32_t ask = (n + 3) & ~3u;
        // Length and address go low byte first: a request of 512 is 00 02, and address 0x00012345
        // is 45 23 01 00.
        const uint8_t cmd[8] = {0x0D, 0x01, uint8_t(ask), uint8_t(ask >> 8),
                                uint8_t(addr), uint8_t(addr >> 8), uint8_t(addr >> 16),
                                uint8_t(addr >> 24)};
        if (!usbSendRecv(cmd, sizeof cmd, 15000, reply.data(), int32_t(ask), 15000)) {
            result = "USB access failed.";
            break;
        }
        for (uint32_t i = 0; i < n && !result; ++i) {
            const size_t at = size_t(addr - job.start) + i;
            // Just the N bytes wanted are compared, not the rounding, and addresses beyond the
            // image's data are read but not judged.
            if (at < job.image.size() && job.image[at] != reply[i]) result = "Verify error.";
        }
        // Taken before ADDR moves on, so the share excludes the current chunk: of 2048 bytes the
        // second chunk leaves 1536, which is 75, and 25 is shown. 100 appears only after the loop
        // has ended without an error.
        const uint32_t remaining = last - addr + 1;
        SetPercent(int(100 - uint64_t(remaining) * 100 / total));
        addr += n;
    }
    // The sequence and the image are finished before the message box, which would hold them until
    // the user answers.
    seqEnd(m_seq);
    imgLoadDestroy(m_image);
    m_image = nullptr;
    if (!result) {
        SetPercent(100);
        Box("Completed.", 0);
    } else {
        Box(result, MB_ICONSTOP);
    }
    EnableButtons(true);
}

LRESULT CEmuFirmwarePage::OnFlashReport(WPARAM, LPARAM lp) {
    const FlashReport r = *reinterpret_cast<const FlashReport*>(lp);
    // The callbacks receive the page as a CEmuPage, so they cast it back to reach this class's
    // jobs and buttons.
    FlashReported(
        r, m_seq, [](CEmuPage* p) { static_cast<CEmuFirmwarePage*>(p)->ReleaseJobs(); },
        [](CEmuPage* p, bool on) { static_cast<CEmuFirmwarePage*>(p)->EnableButtons(on); });
    return 0;
}
