// Flash download: the host-side images of the internal flash ROM and of the
// second flash area, their programming block by block, and the erase.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "cfg_target.h"

#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "err_text.h"
#include "fio_download.h"
#include "fio_flash.h"
#include "log.h"
#include "mvxcore.h"

#include <exdrv.h>

namespace {

// "Failed in writing flash memory".

struct Image {
    // Indexed by address minus base; null until the first piece arrives.
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t base = 0, end = 0; // addresses of the first and last byte
    uint32_t lo = 0, hi = 0;    // lowest and highest written
    bool written = false;
    // Leaves base, end, lo and hi stale; create() and the first put() set them again before they
    // are read.
    void drop() {
        bytes.reset();
        written = false;
    }
};

struct Collection {
    // Set apart from the images: flFinish() does nothing at all while this is false.
    bool active = false;
    uint8_t flags = 0;
    Image rom, area2;
} g_fl;

bool banked() {
    return devBank().lastBank != 0;
}

// The image's last address: the ROM area's end, or on a banked target the
// last flat ROM address.
bool romEnd(uint32_t* end) {
    uint32_t first = 0, last = 0;
    if (banked()) {
        FioGetRomEnd(end);
        return true;
    }
    if (!CfgGetIromArea(&first, &last)) return false;
    *end = last;
    return true;
}

// Copies one piece and widens the written range. The end check runs in 64 bits because a + n can
// wrap in 32. n must be at least 1, since the last address is a + n - 1.
int put(Image& img, uint32_t a, uint32_t n, const uint8_t* data) {
    if (a < img.base || uint64_t(a) + n > uint64_t(img.end) + 1) return kMapBadAddr;
    std::memcpy(img.bytes.get() + (a - img.base), data, n);
    const uint32_t last = a + n - 1;
    if (!img.written) {
        img.lo = a;
        img.hi = last;
        img.written = true;
    } else {
        // A gap between pieces stays inside the range: pieces at 0x100-0x10F and 0x200-0x20F give
        // lo 0x100 and hi 0x20F, and the bytes between go out as the 0xFF fill.
        img.lo = std::min(img.lo, a);
        img.hi = std::max(img.hi, last);
    }
    return 0;
}

bool create(Image& img, uint32_t base, uint32_t end) {
    img.bytes.reset(new (std::nothrow) uint8_t[uint64_t(end - base) + 1]);
    if (!img.bytes) return false;
    // 0xFF is the erased state of flash, so bytes no piece covers read as blank. Adding 1 after
    // the cast keeps a full 4 GB span from wrapping to 0.
    std::memset(img.bytes.get(), 0xFF, uint64_t(end - base) + 1);
    img.base = base;
    img.end = end;
    img.written = false;
    return true;
}

// Images are indexed by flat address, while the driver gets banked linear addresses.
uint32_t driverAddr(uint32_t a) {
    return banked() ? fioFlatToBanked(a) : a;
}

// Common path of programming and erasing. Both callers pass accSize 2 with a count of 4-byte
// units.
int32_t request(uint8_t mode, uint32_t addr, uint16_t accSize, uint32_t count, void* data) {
    // The request's count is 16 bits: a longer block would be cut short.
    if (count > 0xFFFF) {
        DbgSetErrAddr(driverAddr(addr));
        return kDrvFlashWrite;
    }
    ExMemReq r{};
    r.mode = mode;
    r.addr = driverAddr(addr);
    r.acc_size = accSize;
    r.data = data;
    r.count = uint16_t(count);
    r.verify = 0;
    const int32_t rc = KLOG_DRV("ex_memwrite()", call_ex_memwrite(&r));
    // For these two codes the driver's answer in addr2 becomes the reported error address.
    if (rc == kDrvOcdReserved || rc == kDrvOcdValue) DbgSetErrAddr(r.addr2);
    return rc;
}

// Sends one block. p of 3 marks the last block and selects mode 0x38. len has to be a multiple of
// 4, which program() ensures by aligning both ends.
int flsend_sub(uint32_t addr, uint32_t len, uint8_t* data, int p) {
    if (LogLevel() >= 3) {
        LogPrint("\tflsend_sub: addr = %#lx, len = %ld\n", static_cast<unsigned long>(addr),
                 static_cast<long>(len));
        // The text shown stops at the first zero byte or at len, as the data has no terminator of
        // its own.
        const void* z = std::memchr(data, 0, len);
        const int shown = int(z ? static_cast<const uint8_t*>(z) - data : len);
        LogPrint("\tdata = '%.*s'\n", shown, reinterpret_cast<const char*>(data));
    }
    return request(p == 3 ? 0x38 : 0x30, addr, 2, len / 4, data);
}

int flErase_sub(uint32_t addr, uint32_t len, int p, uint32_t unit, uint16_t size) {
    LogPrint("\tflErase_sub: addr = %#lx, len = %ld\n", static_cast<unsigned long>(addr),
             static_cast<long>(len));
    uint8_t scratch[8] = {};
    return request(p == 3 ? 0x39 : 0x31, addr, size, len / unit, scratch);
}

// Programs [lo, hi] of an image (the whole image with whole set) in the
// blocks of the table.
int program(Image& img, bool whole, const uint32_t* ends, uint32_t count) {
    // Cleared before any return, so a failed pass also leaves the image marked as not written.
    img.written = false;
    // Written bytes that no block holds would be left unprogrammed.
    const uint32_t tableEnd = count && ends ? ends[count - 1] : 0;
    if (count == 0 || !ends || img.hi > tableEnd || img.lo < img.base) {
        // Reports the first address past the table: with a table end of 0x3FFFF and lo 0x100, that
        // is 0x40000.
        DbgSetErrAddr(count && ends ? std::max(img.lo, tableEnd + 1) : img.lo);
        return kDrvFlashWrite;
    }
    uint32_t lo = whole ? img.base : img.lo;
    uint32_t hi = whole ? std::min(img.end, tableEnd) : img.hi;
    uint8_t* bytes = img.bytes.get() - img.base; // indexed by address
    // Programming works in 4-byte units, so the bytes below lo are filled from the target's
    // present contents. With lo 0x102, 0x100-0x101 are read and lo becomes 0x100.
    if (lo & 3) {
        MemGetValue(lo & ~3u, lo - 1, 1, bytes + (lo & ~3u));
        lo &= ~3u;
    }
    if ((hi & 3) != 3) {
        if ((hi | 3) <= img.end)
            MemGetValue(hi + 1, hi | 3, 1, bytes + hi + 1);
        else
            hi = img.end;
        hi |= 3;
    }
    if (lo < img.base || hi > img.end) return kMapBadAddr;
    uint32_t i = 0;
    while (i < count && ends[i] < lo)
        ++i;
    int p = 0;
    bool stopped = false;
    for (uint32_t start = lo; i < count;) {
        // With block ends 0x3FF, 0x7FF, 0xBFF and the range 0x500-0x9FF, the first block is
        // skipped, 0x500-0x7FF goes out with p 0, then 0x800-0x9FF with p 3.
        const uint32_t blockEnd = std::min(ends[i], hi);
        const uint32_t len = blockEnd - start + 1;
        if (blockEnd >= hi || i + 1 == count) p = 3;
        if (int rc = flsend_sub(start, len, bytes + start, p)) return rc;
        if (p == 3) break;
        p |= 1;
        // An interrupt does not break off here: one more block is sent with p 3, so the driver
        // still gets its closing request, and then -1 is returned.
        if (fioPump() != 0) {
            p = 3;
            stopped = true;
        }
        start = blockEnd + 1;
        ++i;
    }
    return stopped ? -1 : 0;
}

// Erases the blocks of a table that starts at first.
int eraseBlocks(uint32_t first, const uint32_t* ends, uint32_t count, uint32_t rel) {
    // The table holds last addresses only; each block starts right after the one before it.
    uint32_t start = first;
    for (uint32_t i = 0; i < count; ++i) {
        const bool quit = fioPump() != 0;
        // Three blocks get p 0, 1, 3 and a single block gets 3. After an interrupt the current
        // block is still erased, as the closing one.
        const int p = (i + 1 == count || quit) ? 3 : (i == 0 ? 0 : 1);
        const uint32_t last = ends[i] + rel;
        if (int rc = flErase_sub(start, last - start + 1, p, 4, 2)) return rc;
        if (quit) return -1;
        start = last + 1;
    }
    return 0;
}

} // namespace

// The flags survive this; flFinish() clears them.
void flReset() {
    g_fl.active = false;
    g_fl.rom.drop();
    g_fl.area2.drop();
}

void flSetFlags(uint8_t flags) {
    g_fl.flags = flags;
}
void flSetActive(bool on) {
    g_fl.active = on;
}
bool flActive() {
    return g_fl.active;
}

int flImagePut(uint32_t a, uint32_t n, const uint8_t* data) {
    Image& img = g_fl.rom;
    // The image is created by the first piece and starts at 0, even when the ROM area starts
    // higher.
    if (!img.bytes) {
        uint32_t end = 0, first = 0, last = 0;
        if (!romEnd(&end)) return kMapBadAddr;
        if (!create(img, 0, end)) return kFioNoMemory;
        // This byte starts as 0x02 instead of the fill. It does not widen lo and hi, so it is sent
        // only if the programmed range covers it, and a piece that covers 0x84 replaces it.
        if (CfgGetIromArea(&first, &last) && first <= 0x84 && last >= 0x84 && end >= 0x84)
            img.bytes[0x84] = 0x02;
    }
    return put(img, a, n, data);
}

int flImagePut2(uint32_t a, uint32_t n, const uint8_t* data) {
    Image& img = g_fl.area2;
    if (!img.bytes) {
        uint32_t first = 0, last = 0;
        CfgGetFlselfArea(&first, &last, nullptr);
        // An area whose last address lies below its first counts as absent.
        if (last < first) return kMapBadAddr;
        if (!create(img, first, last)) return kFioNoMemory;
    }
    return put(img, a, n, data);
}

int flFinish(int r) {
    if (!g_fl.active) return r;
    // After any other result the images are discarded unprogrammed.
    if (r == 0 || r == kFioBssUnmapped) {
        int rc = 0;
        if (g_fl.rom.bytes && g_fl.rom.written) {
            uint32_t count = 0;
            const uint32_t* ends = devFlashBlocks(&count);
            rc = program(g_fl.rom, (g_fl.flags & 0x04) != 0, ends, count);
        }
        // The second area has no block table in this system: nothing of it
        // can be programmed.
        if (rc == 0 && g_fl.area2.bytes && g_fl.area2.written) {
            if (g_fl.flags & 0x08) flEraseArea2(0x08);
            rc = kMapNoDataFlash;
        }
        // A programming error replaces r; without one, kFioBssUnmapped still reaches the caller.
        if (rc) r = rc;
    }
    flReset();
    g_fl.flags = 0;
    return r;
}

int flEraseRom(uint8_t flags) {
    if (!(flags & 0x04)) return 0;
    const int kind = DbgGetIEType();
    if ((kind != 6 && kind != 32) || !CfgIsFlashDev()) return kFioNoErase;
    uint32_t count = 0;
    const uint32_t* ends = devFlashBlocks(&count);
    // Without a block table nothing is erased and the result is still 0.
    if (!ends || count == 0) return 0;
    uint32_t first = 0, last = 0;
    if (!CfgGetIromArea(&first, &last)) first = 0;
    return eraseBlocks(first, ends, count, 0);
}

int flEraseArea2(uint8_t flags) {
    if (!(flags & 0x08)) return 0;
    const int kind = DbgGetIEType();
    if (kind != 6 && kind != 32 && kind != 7) return kFioNoErase;
    // No second-area block table exists.
    return kMapNoDataFlash;
}
