/*
 * Runs the page's side of a flash update: it answers the sequence thread's reports, starts the
 * flash job and shows its progress and result. The thread blocks after each report until
 * seq->event is set. updSequenceReport sets it for every code but SEQ_REPORT_LOAD, which it leaves
 * to the caller. When flashing completes, updFlashReported stops the sequence; the thread then
 * reports its end, and updSequenceEnded destroys it and calls close.
 */
#include "update.h"

#include "filelist.h"
#include "utilpath.h"

#include <mvxmfc.h>

#include <cstdio>

void updStartWrite(SeqControl* seq, ImageJob*& image, FlashJob*& flash, HWND page, UINT flashMsg,
                   HWND bar, const FlashAreaHooks* hooks) {
    if (image) {
        // The previous job must go first, since its pointer is overwritten by the new one.
        flashDestroy(flash);
        flash = flashCreate(image, page, flashMsg, hooks);
        if (flash) {
            ::ShowWindow(bar, SW_SHOW);
        } else {
            imgLoadDestroy(image);
            image = nullptr;
        }
    }
    // The cancel waits in the thread's message queue. SetEvent then frees the thread from its
    // write report, and it goes idle in state 6 and picks the cancel up.
    if (!flash) seqCancel(seq);
    SetEvent(seq->event);
}

void updSequenceEnded(SeqControl*& seq, void (*close)()) {
    // Without this the thread would still be waiting inside its last report, unable to read the
    // quit message, and seqDestroy would sit out its full kQuitWait.
    SetEvent(seq->event);
    seqDestroy(seq);
    seq = nullptr;
    close();
}

bool updSequenceReport(uint32_t code, SeqControl*& seq, ImageJob*& image, FlashJob*& flash,
                       HWND page, UINT flashMsg, HWND bar, void (*close)(),
                       const FlashAreaHooks* hooks) {
    switch (code) {
    case SEQ_REPORT_LOAD:
        return false;
    case SEQ_REPORT_WRITE:
        updStartWrite(seq, image, flash, page, flashMsg, bar, hooks);
        break;
    case SEQ_REPORT_ENDED:
    case SEQ_REPORT_CANCELLED:
        updSequenceEnded(seq, close);
        break;
    default:
        SetEvent(seq->event);
        break;
    }
    return true;
}

void updProductBytes(const uint16_t* words, uint8_t* bytes) {
    for (size_t i = 0; i < PRODUCT_BLOCK_SIZE / 2; ++i) {
        // Low byte first: 0x1234 becomes 34, 12.
        bytes[2 * i] = uint8_t(words[i]);
        bytes[2 * i + 1] = uint8_t(words[i] >> 8);
    }
}

bool updLoadFailed(HWND page, const ImageResult& r) {
    if (r.error == 0) return false;
    MessageBoxA(page, "HEX file process error.", utilProgramName().c_str(), MB_OK | MB_ICONSTOP);
    return true;
}

bool updImageClean(const ImageJob& job) {
    // At least 0x7A bytes are needed for index 0x79 to exist.
    if (job.start != 0 || job.image.size() < 0x7A) return false;
    for (uint32_t a = 0x70; a <= 0x79; ++a)
        if (job.image[a] != 0xFF) return false;
    return true;
}

bool updConfirmImage(HWND page, const ImageJob& job, const std::string& path) {
    char info[512];
    // The end address is inclusive, hence the + 1 in the size: 0 to DFFF gives E000. A very long
    // file name is cut to the buffer.
    std::snprintf(info, sizeof info,
                  "File Name \t:%s\nTime Stamp\t:%4d/%02d/%02d  %02d:%02d:%02d    \n"
                  "Start Address\t:%06Xh\nEnd Address\t:%06Xh\nSize\t\t:%06Xh\n",
                  utilNameOf(path).c_str(), job.year, job.month, job.day, job.hour, job.minute,
                  job.second, job.start, job.end, job.end - job.start + 1);
    return MessageBoxA(page, info, utilProgramName().c_str(), MB_OKCANCEL | MB_ICONINFORMATION) ==
           IDOK;
}

void updFlashReported(const FlashShow& show, const FlashReport& r, SeqControl* seq) {
    char text[64];
    std::snprintf(text, sizeof text, "%3d %%", int(r.percent));
    SetWindowTextA(show.percent, text);
    SendMessageA(show.bar, PBM_SETPOS, r.percent, 0);
    const std::string caption = utilProgramName();
    auto box = [&](const std::string& t, UINT icon) {
        MessageBoxA(show.page, t.c_str(), caption.c_str(), MB_OK | icon);
    };
    // Indexed by the error code; slot 0 stays empty because 0 means no error.
    static const char* const kErrors[] = {nullptr,
                                          "Error on Send Address(retry %d)    ",
                                          "Error on Erase(retry %d)           ",
                                          "Error on Send Data(retry %d)       ",
                                          "Error on Write Data(retry %d)      "};
    if (r.error >= FLASH_ERR_ADDRESS && r.error <= FLASH_ERR_NO_IMAGE) {
        // Codes past FLASH_ERR_WRITE have no retry text and get only the Incomplete box.
        if (r.error <= FLASH_ERR_WRITE) {
            std::snprintf(text, sizeof text, kErrors[r.error], int(r.retries));
            box(text, MB_ICONSTOP);
        }
        if (r.error == FLASH_ERR_ADDRESS && seq) seqStop(seq);
        show.release();
        box(std::string("Incomplete. Please power off the ") + show.device + ".",
            show.incompleteIcon);
        return;
    }
    if (r.error == 0 && r.stage == FLASH_STAGE_COMPLETE) {
        box(std::string("Complete. Please power off the ") + show.device + ".", 0);
        show.enable(true);
        show.release();
        if (seq) seqStop(seq);
    }
}
