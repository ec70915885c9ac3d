// What the firmware pages of the utilities do alike in an update: the
// write phase started on the loaded image, the sequence's end, the loaded
// image checked and shown before it is written, and the flash job's reports.
#pragma once
#include <flash.h>
#include <imgload.h>
#include <seqctl.h>

#include <functional>
#include <string>

// A sequence report other than the load (109, the page's own): 108 starts
// the write (updStartWrite), 100 and 102 end it (updSequenceEnded), others
// are acknowledged. False for the load report, which is left to the page.
bool updSequenceReport(uint32_t code, SeqControl*& seq, ImageJob*& image, FlashJob*& flash,
                       HWND page, UINT flashMsg, HWND bar, void (*close)(),
                       const FlashAreaHooks* hooks = nullptr);
// The product block's 44 words as the loader takes them (little-endian).
void updProductBytes(const uint16_t* words, uint8_t* bytes);
// A load report's failure: "HEX file process error." told on PAGE (true),
// or false when the report carries no error.
bool updLoadFailed(HWND page, const ImageResult& r);
// Report 108: the flash job on IMAGE (areas opened and closed by HOOKS)
// started and the progress bar BAR shown; without an image, or when the
// job does not start, the image is freed and the sequence cancelled. The
// report is acknowledged.
void updStartWrite(SeqControl* seq, ImageJob*& image, FlashJob*& flash, HWND page, UINT flashMsg,
                   HWND bar, const FlashAreaHooks* hooks = nullptr);
// Reports 100 and 102: acknowledged, the sequence freed and the link
// closed by CLOSE.
void updSequenceEnded(SeqControl*& seq, void (*close)());
// A download image begins at 0 and its bytes 0x70-0x79 are all 0xFF.
bool updImageClean(const ImageJob& job);
// The loaded image's file name (of PATH), time stamp and extent, asked
// about on PAGE; true for OK.
bool updConfirmImage(HWND page, const ImageJob& job, const std::string& path);

// How a page shows a flash job's reports.
struct FlashShow {
    HWND page;
    HWND percent, bar;
    // "TAPSTICK2": "Complete. Please power off the TAPSTICK2." and so on.
    const char* device;
    // The icon of the "Incomplete." box.
    UINT incompleteIcon;
    // Frees the page's flash and image jobs; gives back its buttons.
    std::function<void()> release;
    std::function<void(bool)> enable;
};
// A flash report: the percent shown; a failure told (the sequence stopped
// after a failed range) and the jobs freed; the end told, the buttons given
// back, the jobs freed and the sequence stopped.
void updFlashReported(const FlashShow& show, const FlashReport& r, SeqControl* seq);
