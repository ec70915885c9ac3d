/*
 * Reads and stores the emulator's nickname over USB. A read fetches the name area and shows it at
 * once. A store is asynchronous: it reads the flash into an image, patches the name there and
 * starts a sequence thread, whose window message later makes the page mark the image ready and
 * post the write request. Flash reports come back the same way and lead to the release of the
 * jobs. The image must therefore outlive the button handler, so the page holds it in a member.
 */
#include "pages.h"

#include <emuusb.h>
#include <flash.h>
#include <imgload.h>
#include <seqctl.h>
#include <update.h>
#include <utilpath.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The area is one byte longer than the longest name, for its terminator. It ends at 0xDEC8, inside
// the 0xE000 bytes that a store reads back.
constexpr uint32_t kNameAddr = 0xDE00, kNameArea = 201, kNameMax = 200;
constexpr uint32_t kFlashArea = 0xE000;

bool isEmulator(EmuKind k) {
    return k == EMU_ORBPOD_ZJQ0 || k == EMU_ORBPOD_WYQ0 || k == EMU_TAPSTICK_WYQ0 ||
           k == EMU_ORBPOD_ZJQ0R || k == EMU_ORBPOD_ZJQ0S;
}

} // namespace

BEGIN_MESSAGE_MAP(CNickNamePage, CEmuPage)
    ON_BN_CLICKED(IDC_NICK_READ, OnRead)
    ON_BN_CLICKED(IDC_NICK_STORE, OnStore)
    ON_MESSAGE(WM_SEQ_REPORT, OnSeqReport)
    ON_MESSAGE(WM_FLASH_REPORT, OnFlashReport)
END_MESSAGE_MAP()

CNickNamePage::~CNickNamePage() {
    ReleaseJobs();
    seqDestroy(m_seq);
}

bool CNickNamePage::Writing() const {
    return flashWriting(m_flash);
}

BOOL CNickNamePage::OnInitDialog() {
    CEmuPage::OnInitDialog();
    SendDlgItemMessageA(m_hWnd, IDC_NICK_NAME, EM_LIMITTEXT, kNameMax, 0);
    return TRUE;
}

void CNickNamePage::EnableButtons(bool on) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NICK_STORE), on);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NICK_READ), on);
}

// On success the link stays open and the caller must disconnect it; a wrong device is disconnected
// here.
bool CNickNamePage::Admit() {
    if (!usbCheckIceFree(m_hWnd)) return false;
    if (!isEmulator(usbConnect(1))) {
        usbDisconnect();
        Box("ORBPOD(USB) connect error.", MB_ICONSTOP);
        return false;
    }
    return true;
}

// The pointers are cleared because the destructor calls this again after a report has already
// released the jobs.
void CNickNamePage::ReleaseJobs() {
    flashDestroy(m_flash);
    m_flash = nullptr;
    delete m_image;
    m_image = nullptr;
}

void CNickNamePage::OnRead() {
    if (!Admit()) return;
    // Bytes 3-4 carry the length and bytes 5-6 the address, high byte first: 0x0100 bytes, the
    // size of reply, from 0xDE00.
    const uint8_t cmd[8] = {0x0D, 0x01, 0x00, 0x01, 0x00, 0xDE, 0x00, 0x00};
    char reply[256];
    if (!usbSendRecv(cmd, sizeof cmd, 15000, reply, sizeof reply, 15000)) {
        usbDisconnect();
        Box("USB access failed.", MB_ICONSTOP);
        return;
    }
    usbDisconnect();
    // Erased flash reads as 0xFF, so an area of nothing else counts as an empty name.
    bool erased = true;
    for (uint32_t i = 0; i < kNameArea; ++i)
        erased = erased && uint8_t(reply[i]) == 0xFF;
    if (erased) reply[0] = 0;
    // Ends the text even when the stored bytes hold no terminator.
    reply[kNameMax] = 0;
    SetDlgItemTextA(m_hWnd, IDC_NICK_NAME, reply);
}

void CNickNamePage::OnStore() {
    if (!Admit()) return;
    m_busy = 1;
    EnableButtons(false);
    // Shared way out once the page is busy: link, image, busy flag and buttons are restored before
    // the box appears.
    auto fail = [this](const char* text, UINT icon) {
        usbDisconnect();
        delete m_image;
        m_image = nullptr;
        m_busy = 0;
        EnableButtons(true);
        Box(text, icon);
    };
    m_image = new (std::nothrow) ImageJob;
    if (m_image) m_image->image.resize(kFlashArea);
    if (!m_image || m_image->image.size() != kFlashArea) {
        fail("Error on Start Macro Sequence", 0);
        return;
    }
    const uint8_t cmd[8] = {0x0D, 0x01, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00};
    if (!usbSendRecv(cmd, sizeof cmd, 1000, m_image->image.data(), kFlashArea, 15000)) {
        fail("USB access failed.", MB_ICONSTOP);
        return;
    }
    m_image->start = 0;
    // The end address is inclusive, 0xDFFF.
    m_image->end = kFlashArea - 1;
    m_image->size = kFlashArea;
    char name[kNameMax + 1] = "";
    GetDlgItemTextA(m_hWnd, IDC_NICK_NAME, name, sizeof name);
    // Clearing the whole area first keeps the tail of a longer former name out. "Pod" then takes
    // four bytes with its terminator and leaves 197 at 0xFF; an empty name leaves all 201, which
    // OnRead shows as empty.
    std::memset(m_image->image.data() + kNameAddr, 0xFF, kNameArea);
    if (name[0]) std::memcpy(m_image->image.data() + kNameAddr, name, std::strlen(name) + 1);
    m_seq = seqCreate(m_hWnd, WM_SEQ_REPORT);
    Sleep(500);
    if (!m_seq || seqStart(m_seq) != 0) {
        seqDestroy(m_seq);
        m_seq = nullptr;
        fail("Error on Start Macro Sequence", 0);
        return;
    }
    m_busy = 0;
}

LRESULT CNickNamePage::OnSeqReport(WPARAM, LPARAM lp) {
    // A true result ends the handling here; otherwise the image gets its window and state before
    // the write message is posted.
    if (!m_seq ||
        updSequenceReport(*reinterpret_cast<const uint32_t*>(lp), m_seq, m_image, m_flash, m_hWnd,
                          WM_FLASH_REPORT, ::GetDlgItem(m_hWnd, IDC_PROGRESS), usbDisconnect))
        return 0;
    // The image is the flash read back with the name put in.
    SetEvent(m_seq->event);
    if (m_image) {
        m_image->window = m_hWnd;
        m_image->state = 1;
    }
    PostThreadMessageA(m_seq->threadId, TM_SEQ_WRITE, 0, 0);
    return 0;
}

LRESULT CNickNamePage::OnFlashReport(WPARAM, LPARAM lp) {
    const FlashReport r = *reinterpret_cast<const FlashReport*>(lp);
    FlashReported(
        r, m_seq, [](CEmuPage* p) { static_cast<CNickNamePage*>(p)->ReleaseJobs(); },
        [](CEmuPage* p, bool on) { static_cast<CNickNamePage*>(p)->EnableButtons(on); });
    return 0;
}
