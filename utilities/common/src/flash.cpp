/*
 * Writes a loaded image to the emulator over the USB link, on a thread of its own, and reports the
 * progress to a window. flashCreate copies what it needs from the image job and starts the thread;
 * transfer then sends, for the whole image or for one area after another, the range, the erase
 * command and the 16-byte blocks. The thread's state lives in the FlashJob, whose report record
 * the window reads through a pointer, so the job must outlive the messages. flashDestroy stops the
 * thread and frees the job, or leaves the job alone when the thread does not end in time.
 */
#include "flash.h"
#include "emuusb.h"
#include "imgload.h"
#include "seqctl.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

constexpr int kAttempts = 6;
constexpr uint32_t kData = 16;
constexpr DWORD kStopWait = 3000;

std::mutex g_orphanMx;
// Counts the jobs given up by flashDestroy; guarded by g_orphanMx.
int g_orphans = 0;

enum class Step { Go, Stop };

// At most one thread message of the flash range; TM_STOP ends the thread.
Step peekStop() {
    MSG m;
    // Another message of the range is removed as well and then ignored.
    if (PeekMessageA(&m, nullptr, WM_USER + 103, WM_USER + 105, PM_REMOVE) && m.message == TM_STOP)
        return Step::Stop;
    return Step::Go;
}

// SendMessage returns after the window has handled the message, so the record does not change
// while the window reads it.
void progress(FlashJob* j, uint32_t stage, uint32_t percent) {
    j->report.stage = stage;
    j->report.error = 0;
    j->report.percent = percent;
    j->report.complete = 100;
    if (j->window) SendMessageA(j->window, j->message, 0, reinterpret_cast<LPARAM>(&j->report));
}

// Fails without touching the USB once the job's link flag is down, so every later exchange of the
// job fails quickly.
bool sendRecv(FlashJob* j, const uint8_t* cmd, int32_t n, uint32_t wt, uint8_t* reply,
              int32_t m, uint32_t rt) {
    return j->link && usbSendRecv(cmd, n, wt, reply, m, rt);
}
bool readMore(FlashJob* j, uint8_t* reply, int32_t m, uint32_t rt) {
    return j->link && usbRead(reply, m, rt);
}

// The next block from the data pointer: number, 16 bytes, checksum.
void build(FlashJob* j, uint8_t* b) {
    b[0] = j->seq;
    std::copy_n(j->image.begin() + j->base + j->next, kData, b + 1);
    // Makes the 18 bytes add up to 0 modulo 256.
    b[17] = hexChecksum(b, 17);
    // The pointer and the count move when a block is built, not when it is acknowledged; sendBlock
    // has to take both back when the emulator asks for an earlier block.
    j->next += kData;
    ++j->blocks;
}

// One block with up to kAttempts attempts; 0 or the error (3 or 4).
uint32_t sendBlock(FlashJob* j, uint8_t* b) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        j->report.retries = uint32_t(attempt);
        uint8_t r[3];
        if (!sendRecv(j, b, 18, 5000, r, 2, 55000)) continue;
        // These three answers carry a third byte, which must be fetched before the next command or
        // it would be taken for the start of the next reply.
        const bool third = (r[0] == 0x55 && r[1] == 0x55) || (r[0] == 0xDD && r[1] == 0xDD) ||
                           (r[0] == 0xFF && r[1] == 0x00);
        if (third && !readMore(j, r + 2, 1, 55000)) continue;
        // The number after the block just sent, modulo 256: after block 255 comes 0.
        const uint8_t n = uint8_t(j->seq + 1);
        if (r[0] == 0x55 && r[1] == 0x55) {
            // An acknowledgement that names another number is not accepted, and the same block is
            // sent again.
            if (r[2] == n) return 0;
        } else if (r[0] == 0xDD && r[1] == 0xDD) {
            return 0;
        } else if (r[0] == 0xFF && r[1] == 0xFF) {
            return FLASH_ERR_WRITE;
        } else if (r[0] == 0xFF && r[1] == 0x00) {
            const uint8_t e = r[2];
            // The emulator may name only a block that was sent, and a block
            // to resend must lie in the image: else it is not trusted.
            const uint32_t d = uint8_t(n - e);
            // The test of d against the blocks sent comes first, since it keeps the subtraction
            // from running below zero.
            if (d > j->blocks || j->next - kData * d + kData > j->size) return FLASH_ERR_SEND;
            j->next -= kData * d;
            j->blocks -= d;
            j->seq = e;
            build(j, b);
        }
    }
    j->report.retries = kAttempts;
    return FLASH_ERR_SEND;
}

// The command is 0x5A, the start and the size, highest byte first, and a checksum. A start of
// 0x1C000 goes out as 00 01 C0 00. The emulator must echo 00 5A.
bool tryRange(FlashJob* j) {
    uint8_t c[10] = {0x5A};
    for (int i = 0; i < 4; ++i) {
        c[1 + i] = uint8_t(j->start >> (24 - 8 * i));
        c[5 + i] = uint8_t(j->size >> (24 - 8 * i));
    }
    c[9] = hexChecksum(c, 9);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        j->report.retries = uint32_t(attempt);
        uint8_t r[2];
        if (sendRecv(j, c, 10, 5000, r, 2, 55000) && r[0] == 0x00 && r[1] == 0x5A) return true;
    }
    j->report.retries = kAttempts;
    return false;
}

// Takes two replies: 00 AA to the command, then 00 BB. When the second is missing or different,
// the whole command is sent again.
bool tryErase(FlashJob* j) {
    const uint8_t c[2] = {0xAA, 0xAA};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        j->report.retries = uint32_t(attempt);
        uint8_t r[2];
        if (!sendRecv(j, c, 2, 5000, r, 2, 55000) || r[0] != 0x00 || r[1] != 0xAA) continue;
        if (readMore(j, r, 2, 55000) && r[0] == 0x00 && r[1] == 0xBB) return true;
    }
    j->report.retries = kAttempts;
    return false;
}

// The reply time-outs: the area mode's are the same for every command.
uint32_t waitOut(const FlashJob* j, uint32_t t) {
    return j->areas ? 5000 : t;
}
uint32_t waitIn(const FlashJob* j, uint32_t t) {
    return j->areas ? 55000 : t;
}

// Success is a first reply byte of 0. The reply starts out as 0xFF, and a failed exchange sets it
// back to that, so a partly filled reply can't pass.
bool enterUpdate(FlashJob* j) {
    const uint8_t enter[6] = {0x07, 0x02, 0, 0, 0, 0};
    uint8_t r[2] = {0xFF, 0xFF};
    if (!sendRecv(j, enter, 6, waitOut(j, 15000), r, 2, waitIn(j, 15000))) r[0] = 0xFF;
    return r[0] == 0;
}

// Answers true because for its callers true means that a final report is ready, an error included.
// The stage is left as it stands and shows where the transfer broke off.
bool fail(FlashJob* j, uint32_t error) {
    j->link = false;
    j->report.error = error;
    j->report.percent = 0;
    j->report.complete = 0;
    return true;
}

// The percent of a single transfer at P (0-100), or in area mode
// (99 x areas done + part) / areas + 1 with part one below P.
uint32_t percent(const FlashJob* j, uint32_t done, uint32_t p) {
    if (!j->areas) return p;
    uint32_t n = 0;
    for (uint32_t i = 0; i < j->areas; ++i)
        n += j->areaSize[i] ? 1 : 0;
    // With two areas that hold data, the first ends at (0 + 99) / 2 + 1 = 50 and the second at (99
    // + 99) / 2 + 1 = 100.
    return (99 * done + (p ? p - 1 : 0)) / std::max(n, 1u) + 1;
}

// The range, erase and block stages of one transfer; false on TM_STOP,
// true with an error set on failure, true with stage complete when done.
bool stages(FlashJob* j, uint32_t done) {
    uint8_t b[18];
    j->report.stage = FLASH_STAGE_ADDRESS;
    while (j->report.stage != FLASH_STAGE_COMPLETE) {
        // The stop message is looked for between the steps, so a block with its attempts is
        // finished first.
        if (peekStop() == Step::Stop) {
            j->link = false;
            return false;
        }
        switch (j->report.stage) {
        case FLASH_STAGE_ADDRESS:
            progress(j, FLASH_STAGE_ADDRESS, percent(j, done, 0));
            if (!tryRange(j)) return fail(j, FLASH_ERR_ADDRESS);
            progress(j, FLASH_STAGE_ADDRESS, percent(j, done, 5));
            j->report.stage = FLASH_STAGE_ERASE;
            break;
        case FLASH_STAGE_ERASE:
            progress(j, FLASH_STAGE_ERASE, percent(j, done, 5));
            if (!tryErase(j)) return fail(j, FLASH_ERR_ERASE);
            progress(j, FLASH_STAGE_ERASE, percent(j, done, 20));
            j->report.stage = FLASH_STAGE_WRITE;
            j->seq = 0;
            j->blocks = 0;
            j->next = 0;
            break;
        default: {
            progress(j, FLASH_STAGE_WRITE,
                     percent(j, done,
                             20 + uint32_t(uint64_t(j->blocks) * kData * 80 /
                                           std::max(j->size, 1u))));
            // Checked before each build, which reads 16 bytes: the copy must reach one block
            // beyond the range.
            if (j->image.size() < j->base + j->size + kData || j->size == 0) {
                j->report.retries = 0;
                return fail(j, FLASH_ERR_NO_IMAGE);
            }
            build(j, b);
            if (uint32_t e = sendBlock(j, b)) return fail(j, e);
            if (j->blocks * kData >= j->size) {
                progress(j, FLASH_STAGE_WRITE, percent(j, done, 100));
                j->report.stage = FLASH_STAGE_COMPLETE;
            }
            j->seq = uint8_t(j->seq + 1);
            break;
        }
        }
    }
    return true;
}

// Runs the stages; false on TM_STOP (no final report), else true with the
// report record final.
bool transfer(FlashJob* j) {
    j->link = usbIsOpen();
    if (!j->areas) {
        if (!enterUpdate(j)) {
            j->report.retries = 0;
            return fail(j, FLASH_ERR_ADDRESS);
        }
        if (!stages(j, 0)) return false;
        if (j->report.error) return true;
    } else {
        uint32_t done = 0;
        // Areas are written from the highest index down, so area 0 comes last. Areas without data
        // are passed over and don't count as done.
        for (uint32_t i = j->areas; i-- > 0;) {
            if (!j->areaSize[i]) continue;
            j->area = i;
            j->start = j->areaStart[i];
            j->size = j->areaSize[i];
            // The image copy starts at the image's lowest address, so the area's offset is the
            // difference: 0x1C000 in an image from 0x4000 gives 0x18000.
            j->base = j->areaStart[i] - j->imageStart;
            // A caller's hook takes the place of the plain update command.
            if (!(j->openArea ? j->openArea(j) : enterUpdate(j))) {
                j->report.retries = 0;
                return fail(j, FLASH_ERR_ADDRESS);
            }
            if (!stages(j, done)) return false;
            if (j->report.error) return true;
            if (j->closeArea && !j->closeArea(j)) {
                j->report.retries = 0;
                return fail(j, FLASH_ERR_ADDRESS);
            }
            ++done;
        }
        // Data in no area: a defined end.
        if (done == 0) {
            j->report.retries = 0;
            return fail(j, FLASH_ERR_NO_IMAGE);
        }
        j->report.stage = FLASH_STAGE_COMPLETE;
    }
    j->report.error = 0;
    j->report.percent = 100;
    j->report.complete = 100;
    return true;
}

// After the final report the thread waits for TM_STOP. The posted message holds a pointer into the
// job, which flashDestroy frees.
DWORD WINAPI flashThreadProc(LPVOID arg) {
    auto* j = static_cast<FlashJob*>(arg);
    const bool reported = transfer(j);
    j->transferred = true;
    if (reported) {
        if (j->window)
            PostMessageA(j->window, j->message, 0, reinterpret_cast<LPARAM>(&j->report));
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0 && m.message != TM_STOP) {
        }
    }
    j->link = false;
    j->ended = true;
    return 0;
}

} // namespace

// Runs the transfer on the caller's thread, without the final posted message; the caller reads the
// outcome from the job's report.
void flashRun(FlashJob* job) {
    transfer(job);
}

bool flashEnterUpdate(FlashJob* job) {
    return enterUpdate(job);
}

// Answers null when the image has not finished loading well, or when memory or the thread can't be
// had. The bytes and area ranges are copied, so the thread does not use IMAGE afterwards.
FlashJob* flashCreate(const ImageJob* image, HWND window, UINT message,
                      const FlashAreaHooks* hooks) {
    uint32_t start = 0, size = 0;
    if (!image || imgJobInfo(image, &start, &size) != 0) return nullptr;
    auto* j = new (std::nothrow) FlashJob;
    if (!j) return nullptr;
    j->start = start;
    j->size = size;
    // The image buffer is at least IMAGE_MIN_BUFFER long; one spare block
    // keeps the last build inside the copy.
    const uint8_t* bytes = imgJobImage(image);
    const size_t have = std::max<size_t>(size, IMAGE_MIN_BUFFER);
    if (bytes) {
        j->image.assign(bytes, bytes + have);
        j->image.resize(have + kData, 0xFF);
    }
    j->imageStart = start;
    j->areas = image->areas;
    j->radio = image->radio;
    if (hooks) {
        j->openArea = hooks->open;
        j->closeArea = hooks->close;
    }
    for (uint32_t i = 0; i < j->areas; ++i)
        imgJobArea(image, i, &j->areaStart[i], &j->areaSize[i]);
    j->window = window;
    j->message = message;
    // Started last, because the thread reads the fields set above from its first step.
    j->thread = CreateThread(nullptr, 0, flashThreadProc, j, 0, &j->threadId);
    if (!j->thread) {
        delete j;
        return nullptr;
    }
    return j;
}

// A thread that waits for a reply may not see the stop message within 3 seconds. Its job and
// handle are then kept and counted, since freeing them would pull the memory from under it.
void flashDestroy(FlashJob* job) {
    if (!job) return;
    PostThreadMessageA(job->threadId, TM_STOP, 0, 0);
    if (WaitForSingleObject(job->thread, kStopWait) != WAIT_OBJECT_0 && !job->ended) {
        std::lock_guard<std::mutex> lk(g_orphanMx);
        ++g_orphans;
        return;
    }
    CloseHandle(job->thread);
    delete job;
}

// True from creation until the transfer is over, whatever its outcome; the wait for TM_STOP after
// the report no longer counts.
bool flashWriting(const FlashJob* job) {
    return job && !job->transferred && !job->ended;
}

int flashOrphans() {
    std::lock_guard<std::mutex> lk(g_orphanMx);
    return g_orphans;
}
