// Coverage control: reads, clears, the window and the search of the
// emulator's coverage memory, and the coverage file (save, load, verify).
#include "cov_control.h"

#include <exdrv.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cmn_file.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"
#include "sym_file.h"

namespace {

// Answer of a load that stops because cmnPumpMessages returned nonzero between two pieces.
constexpr ErrCode kCovInterrupted = 0xFFFF;
constexpr uint32_t kMaxUnits = 2048; // units of one read, addresses of one write
constexpr uint32_t kFileBuf = 8192;  // file buffer of a save
// Flags are packed two units to a byte, so 2048 units need 1024 bytes.
constexpr uint32_t kXferBuf = kMaxUnits / 2;

// One segment header of the coverage file: little-endian u32 fields.
constexpr size_t kSegHeader = 32;
// The values are byte offsets into the header. Changing one changes the file format for both
// saveSegment and loadSegment.
enum SegField {
    kSegSaddr = 0,
    kSegEaddr = 4,
    kSegSize = 8,
    kSegExe = 12,
    kSegRead = 16,
    kSegWrite = 20,
    kSegUsed = 24,
    kSegReserved = 28
};
// Catches a field added or moved without adjusting the header size.
static_assert(kSegReserved + 4 == kSegHeader);

// Written byte by byte so that the file does not depend on the host's byte order or on the
// alignment of p.
void putLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

ErrCode driverRead(uint16_t kind, uint16_t mode, ExCovReq* req) {
    LogPrint("\t*** call ex_covread():flga=%d, mode=%d, address=%8lx-%8lx\t", kind, mode,
             static_cast<unsigned long>(req->saddr), static_cast<unsigned long>(req->eaddr));
    // The bit 0x2000 is added here for all reads, so callers pass the plain mode and the log shows
    // it without the bit.
    const ErrCode rc = ErrCode(call_ex_covread(kind, uint16_t(mode | 0x2000), req));
    LogPrint("\t ret=0x%x\n", rc);
    return rc;
}

// The work buffers of one save or load.
struct Buffers {
    // A failed allocation gives null instead of an exception, so ok() must be asked before either
    // buffer is used.
    std::unique_ptr<uint8_t[]> file{new (std::nothrow) uint8_t[kFileBuf]};
    std::unique_ptr<uint8_t[]> xfer{new (std::nothrow) uint8_t[kXferBuf]};
    uint32_t used = 0;
    bool ok() const { return file && xfer; }
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool flush(FILE* f, Buffers& b) {
    const size_t n = b.used;
    // Reset before the write, so a failed write does not leave the same bytes queued. With nothing
    // queued the function succeeds.
    b.used = 0;
    return std::fwrite(b.file.get(), 1, n, f) == n;
}

// A full buffer is written out only when more bytes arrive: eight pieces of 1024 bytes fill it and
// the ninth causes the write. The tail stays in memory until flush is called.
bool append(FILE* f, Buffers& b, const uint8_t* p, uint32_t n) {
    while (n) {
        if (b.used == kFileBuf && !flush(f, b)) return false;
        const uint32_t k = std::min(n, kFileBuf - b.used);
        std::memcpy(b.file.get() + b.used, p, k);
        b.used += k;
        p += k;
        n -= k;
    }
    return true;
}

// Writes one header and then the packed flags. The counts come from a kind 2 read, which needs no
// data buffer, and the flags from kind 1 reads in pieces of at most 2048 addresses.
ErrCode saveSegment(FILE* f, Buffers& b, uint32_t first, uint32_t last) {
    ExCovReq h{first, last, 0, 0, 0, 0, 0, nullptr};
    if (ErrCode rc = driverRead(2, 0, &h)) return rc;
    uint8_t head[kSegHeader] = {};
    putLe32(head + kSegSaddr, first);
    putLe32(head + kSegEaddr, last);
    putLe32(head + kSegSize, h.size);
    putLe32(head + kSegExe, h.exe_cnt);
    putLe32(head + kSegRead, h.read_cnt);
    putLe32(head + kSegWrite, h.write_cnt);
    putLe32(head + kSegUsed, h.used_cnt);
    // The header bypasses the buffer. The order in the file still holds because each segment ends
    // with a flush, leaving nothing queued here.
    if (std::fwrite(head, 1, kSegHeader, f) != kSegHeader) return kCovWrite;
    // The length is rounded up to an even number because a byte holds two addresses: 0 to 4 is
    // five addresses, read as six and stored in three bytes. The header keeps the exact end.
    uint32_t n = (last - first + 2) & ~1u;
    for (uint32_t a = first; n;) {
        const uint32_t piece = std::min(n, kMaxUnits);
        ExCovReq r{a, a + piece - 1, 0, 0, 0, 0, 0, b.xfer.get()};
        if (ErrCode rc = driverRead(1, 0, &r)) return rc;
        if (!append(f, b, b.xfer.get(), piece / 2)) return kCovWrite;
        a += piece;
        n -= piece;
    }
    return flush(f, b) ? 0 : kCovWrite;
}

// The banked linear address of a window address in a bank.
uint32_t banked(uint32_t addr, uint32_t bank) {
    // Preset to the window address, which is the answer if SymAddr2BK does not write to linear.
    uint32_t linear = addr;
    SymAddr2BK(addr, bank, &linear);
    return linear;
}

ErrCode saveFile(FILE* f, uint32_t first, uint32_t last) {
    Buffers b;
    if (!b.ok()) return kCovNoMemory;
    // A range from 0 to 0xFFFF or beyond stands for the whole memory: one segment for the first 64
    // KB, then one for each bank. Any other range becomes a single segment.
    const bool whole = first == 0 && last >= 0xFFFF;
    if (ErrCode rc = saveSegment(f, b, first, whole ? 0xFFFF : last)) return rc;
    if (!whole) return 0;
    const DevBank& bank = devBank();
    for (uint32_t i = 1; i <= bank.lastBank; ++i) {
        // The last bank may end earlier than the others, so it has an end of its own.
        const uint32_t end = i == bank.lastBank ? bank.lastEnd : bank.last;
        if (ErrCode rc = saveSegment(f, b, banked(bank.first, i), banked(end, i))) return rc;
    }
    return 0;
}

// Checks the header and the remaining file length first, then writes the flags piece by piece, and
// finally compares the emulator's counts with those in the header.
ErrCode loadSegment(FILE* f, Buffers& b, long fileSize) {
    uint8_t head[kSegHeader];
    if (std::fread(head, 1, kSegHeader, f) != kSegHeader) return kCovRead;
    const uint32_t saddr = le32(head + kSegSaddr), eaddr = le32(head + kSegEaddr);
    const uint32_t size = le32(head + kSegSize);
    // The file is outside input: a segment must describe one bank's range
    // and carry all its flag bytes before any of them goes to the emulator.
    if (saddr > eaddr || size != eaddr - saddr + 1 || (saddr >> 16) != (eaddr >> 16))
        return kCovRead;
    // Must round as saveSegment does, or the next header would be read from the wrong place. The
    // range lies within one 64 KB bank, so the size is at most 0x10000 and the addition cannot
    // overflow.
    uint32_t n = (size + 1) & ~1u;
    const long pos = std::ftell(f);
    if (pos < 0 || uint64_t(fileSize - pos) < n / 2) return kCovRead;
    for (uint32_t a = saddr; n;) {
        const uint32_t piece = std::min(n, kMaxUnits);
        if (std::fread(b.xfer.get(), 1, piece / 2, f) != piece / 2) return kCovRead;
        ExCovWriteReq w{a, a + piece - 1, b.xfer.get()};
        LogPrint("\t*** ex_covwrite()");
        const ErrCode rc = ErrCode(call_ex_covwrite(&w));
        LogPrint("\t ret=0x%x\n", rc);
        if (rc) return rc;
        // Messages are handled between pieces, so a long load can be broken off. The pieces
        // already sent stay in the emulator.
        if (cmnPumpMessages() != 0) return kCovInterrupted;
        a += piece;
        n -= piece;
    }
    // Reads the counts over the exact range of the header, not the rounded one, since the saved
    // counts were taken that way.
    ExCovReq v{saddr, eaddr, 0, 0, 0, 0, 0, nullptr};
    if (ErrCode rc = driverRead(2, 0, &v)) return rc;
    if (v.size != size || v.exe_cnt != le32(head + kSegExe) ||
        v.read_cnt != le32(head + kSegRead) || v.write_cnt != le32(head + kSegWrite) ||
        v.used_cnt != le32(head + kSegUsed))
        return kCovVerify;
    return 0;
}

ErrCode loadFile(FILE* f) {
    Buffers b;
    if (!b.ok()) return kCovNoMemory;
    if (std::fseek(f, 0, SEEK_END) != 0) return kCovSeek;
    const long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return kCovSeek;
    // Each segment that succeeds consumes at least its 32 header bytes, so the loop ends. An empty
    // file holds no segments and loads with success.
    while (std::ftell(f) < size)
        if (ErrCode rc = loadSegment(f, b, size)) return rc;
    return 0;
}

} // namespace

// Kinds 0 and 1 return flags along with the counts, kind 2 the counts alone. The driver packs two
// units into a byte; the caller receives one byte for each unit.
MVX_API ErrCode CovRead(uint16_t kind, uint16_t mode, ExCovReq* rec) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    if (!rec) return kBadArgument;
    if (rec->saddr > rec->eaddr) return kCovBadEnd;
    if (mode > 2) return kBadArgument;
    // Addresses covered by one unit: 1, 64 or 1024.
    const uint32_t unit = mode == 0 ? 1 : mode == 1 ? 64 : 1024;
    // Wraps to 0 for the full 32-bit range. The next line treats that as 2^32 addresses, and the
    // flag kinds refuse it below.
    const uint32_t n = rec->eaddr - rec->saddr + 1;
    const uint32_t units = n == 0 ? 0x100000000ull / unit : (uint64_t(n) + unit - 1) / unit;
    std::unique_ptr<uint8_t[]> packed;
    if (kind == 0 || kind == 1) {
        if (n == 0 || units > kMaxUnits) return kCovTooLarge;
        packed.reset(new (std::nothrow) uint8_t[(units + 1) / 2]);
        if (!packed) return kCovNoMemory;
    } else if (kind != 2) {
        return kBadArgument;
    }
    // The end is widened to whole units: 0x100 to 0x150 in mode 1 is 81 addresses, hence two
    // units, and is read up to 0x17F.
    ExCovReq req{rec->saddr, uint32_t(rec->saddr + units * unit - 1), 0, 0, 0, 0, 0, packed.get()};
    if (ErrCode rc = driverRead(kind, mode, &req)) return rc;
    rec->size = req.size;
    rec->exe_cnt = req.exe_cnt;
    rec->read_cnt = req.read_cnt;
    rec->write_cnt = req.write_cnt;
    rec->used_cnt = req.used_cnt;
    if (packed) {
        // The caller's data must have room for one byte per unit. Even units come from the low
        // half and odd ones from the high half, so a packed 0x5A gives 0x0A and then 0x05.
        auto* out = static_cast<uint8_t*>(rec->data);
        for (uint32_t l = 0; l < units; ++l)
            out[l] = uint8_t(l & 1 ? packed[l / 2] >> 4 : packed[l / 2] & 0x0F);
    }
    return 0;
}

MVX_API ErrCode CovClear(uint16_t kind, uint32_t first, uint32_t last) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    uint32_t range[2] = {first, last};
    switch (kind) {
    // Kind 1 has its range checked and then shares the call with kind 0, which accepts any range;
    // CovReset passes zeros.
    case 1:
        if (last < first) return kCovBadEnd;
        [[fallthrough]];
    case 0:
        LogPrint("\t*** call ex_covclear()\n");
        return ErrCode(call_ex_covclear(kind, range));
    case 16:
        LogPrint("\t*** call ex_ccmclear()\n");
        // This call takes a start and a length, not two ends, hence the added 1.
        return ErrCode(call_ex_ccmclear(1, first, last - first + 1));
    default:
        return kBadArgument;
    }
}

MVX_API ErrCode CovSave(const char* path, uint32_t first, uint32_t last) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    // Checked before the file is opened, because opening with "wb" empties an existing file.
    if (last < first) return kCovBadEnd;
    // A null path ends as kCovOpen, just like a failed open. The File owner closes the file on
    // every return.
    File f(path ? dbgFopen(path, "wb") : nullptr);
    if (!f) return kCovOpen;
    return saveFile(f.get(), first, last);
}

MVX_API ErrCode CovLoad(const char* path) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    File f(path ? dbgFopen(path, "rb") : nullptr);
    if (!f) return kCovOpen;
    return loadFile(f.get());
}

MVX_API ErrCode CovMap(uint16_t function, uint32_t* a, uint32_t* b) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    if (!a || !b) return kBadArgument;
    if (function == 0) {
        if (*a < 0x100000 || *a > 0xFFFFFF) return kCovBadStart;
        // Widens the start to its 1 MB block: 0x234567 gives 0x200000 to 0x2FFFFF. The driver gets
        // these local values, so *a and *b keep what the caller put there, and the incoming *b
        // plays no part.
        uint32_t s = *a & ~0xFFFFFu, e = s + 0xFFFFF;
        LogPrint("\t*** call ex_covmapping()");
        const ErrCode rc = ErrCode(call_ex_covmapping(0, uintptr_t(&s), uintptr_t(&e)));
        LogPrint("\t ret=0x%x\n", rc);
        LogPrint("\t\tfunc=0x%x  saddr=0x%x  eaddr=0x%x\n", 0, s, e);
        return rc;
    }
    if (function == 1) {
        LogPrint("\t*** call ex_covmapping()\n");
        // Here the caller's own pointers are handed over, so the values are logged after the call.
        const ErrCode rc = ErrCode(call_ex_covmapping(1, uintptr_t(a), uintptr_t(b)));
        LogPrint("\t\tfunc=0x%x  saddr=0x%x  eaddr=0x%x\n", 1, *a, *b);
        LogPrint("\t ret=0x%x\n", rc);
        return rc;
    }
    return kBadArgument;
}

MVX_API ErrCode CovSearch(uint16_t function, ExCovSearch* rec) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    if (!rec) return kBadArgument;
    // Function 0 accepts a count of up to 8, the others up to 64. The test comes before the call,
    // so an oversized record does not reach the driver.
    if (rec->count > (function == 0 ? 8 : 64)) return kDrvSearchTooLarge;
    LogPrint("\t*** call ex_covsearch()");
    const ErrCode rc = ErrCode(call_ex_covsearch(function, rec));
    LogPrint("\tret=0x%x\n", rc);
    return rc;
}

MVX_API ErrCode CovInit(void) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    return ExcCovSW(0);
}

MVX_API ErrCode CovReset(void) {
    KLOG_API();
    if (!dbgCoverageAvailable()) return kCovNoFeature;
    // Kind 0 skips the range check, so the zeros are mere placeholders.
    return CovClear(0, 0, 0);
}

// Plain wrappers that let the session include a header free of driver types.
uint32_t covInit() {
    return CovInit();
}
uint32_t covReset() {
    return CovReset();
}
