/*
 * Gives the windows checked access to target memory over the kernel's Mem calls. Block reads are
 * cut into pieces by readPieces, and each piece goes through mmReadMem or mmReadMemRrm, which
 * decide by the run state what may be read. Fills and byte writes pass mmFillChecked, which tests
 * the memory map first; copies test source and destination themselves. The file keeps two values
 * between calls: the stop flag, and the accumulative switch that mmReadMemRrm consults while the
 * program runs.
 */
#include "mm_access.h"

#include "bnk_rules.h"
#include "extopt.h"
#include "msg/msgreport.h"
#include "session/rrm.h"
#include "session/run.h"
#include "src_pos.h"
#include "util/values.h"

#include <algorithm>

namespace {

uint32_t g_stopFlag = 0;
int g_accessAccumulative = 1;

bool targetRunning() {
    // Starts at 0, so the target counts as stopped if the call stores nothing.
    int running = 0;
    runGetStateFlags(&running, nullptr, nullptr, nullptr);
    return running != 0;
}

// Reports a failure and hands the code on unchanged, so it can wrap a return value.
ErrCode quiet(ErrCode rc) {
    if (rc) CMsgCode(rc).Show(1);
    return rc;
}

// The piecewise loop of the two block reads: READ(first, last, offset).
template <typename Read> ErrCode readPieces(uint32_t address, uint32_t count, Read read) {
    const uint32_t top = bnkGetMaxAddrB();
    if (address > top || count == 0) return 0;
    ErrCode rc = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t start = bnkClampAddr(address + done);
        const uint32_t len = std::min<uint32_t>(MM_PIECE, count - done);
        // The sum needs 64 bits: 0xFFFFFFF0 plus 0x20 bytes ends at 0x10000000F, which 32 bits
        // would wrap to 0xF, below the start.
        const uint64_t end = uint64_t(start) + len - 1;
        const uint32_t last = end > top ? top : uint32_t(end);
        // A failed piece does not stop the rest. Different codes mix in the OR, so the result only
        // tells success from failure.
        rc = ErrCode(rc | read(start, last, done));
        // Bytes beyond the top address are not read, and their part of the buffer stays as it was.
        if (last >= top) break;
        done += last - start + 1;
    }
    return rc;
}

} // namespace

ErrCode mmReadMem(uint32_t first, uint32_t last, uint16_t mode, uint8_t* buffer) {
    first = bnkClampAddr(first);
    last = bnkClampAddr(last);
    if (targetRunning()) {
        // While the program runs, both ends must be monitored, and the caller's mode is replaced.
        // This refusal shows no message.
        if (!rrmIsAddrMonitored(first) || !rrmIsAddrMonitored(last)) return kMemRunning;
        mode = optGetRamMonitor() == 1 ? 2 : 0;
    }
    return quiet(MemGetValue(first, last, mode, buffer));
}

ErrCode mmReadBytes(uint32_t address, uint8_t* buffer, uint32_t count) {
    return readPieces(address, count, [&](uint32_t first, uint32_t last, uint32_t at) {
        return mmReadMem(first, last, 0, buffer + at);
    });
}

ErrCode mmReadMemRrm(uint32_t first, uint32_t last, uint16_t mode, uint8_t* values,
                     uint8_t* attrs) {
    first = bnkClampAddr(first);
    last = bnkClampAddr(last);
    const bool inArea = rrmIsValueInArea(CNumValue(first)) && rrmIsValueInArea(CNumValue(last));
    const uint32_t count = last >= first ? last - first + 1 : 0;
    if (targetRunning()) {
        if (!inArea) return kMemRunning;
        // Without accumulation each read during a run passes 1; a stopped target is read with 0
        // below.
        const uint16_t clear = mmGetAccessMonAccumulative() ? 0 : 1;
        return quiet(MemGetRRM(clear, first, count, uintptr_t(values), uintptr_t(attrs)));
    }
    if (!inArea) return kMemNotMapped;
    ErrCode rc = MemGetRRM(0, first, count, uintptr_t(values), uintptr_t(attrs));
    // The attributes come from the first call; this one overwrites the values with a read in the
    // caller's mode.
    if (!rc) rc = MemGetValue(first, last, mode, values);
    return quiet(rc);
}

ErrCode mmReadBytesRrm(uint32_t address, uint8_t* values, uint8_t* attrs, uint32_t count) {
    return readPieces(address, count, [&](uint32_t first, uint32_t last, uint32_t at) {
        return mmReadMemRrm(first, last, 0, values + at, attrs + at);
    });
}

ErrCode mmReadExecMarks(uint32_t address, uint32_t count, uint8_t* buf1, uint8_t* buf2) {
    const uint16_t mode = targetRunning() && !srcGetExecMonAccumulative() ? 1 : 0;
    return MemGetCCM(mode, address, count, uintptr_t(buf1), uintptr_t(buf2));
}

int mmIsRangeMapped(uint32_t first, uint32_t last) {
    // An empty range counts as mapped.
    if (last < first) return 1;
    // The 64-bit counter lets the loop end when last is 0xFFFFFFFF. There is one kernel call per
    // byte, so long ranges take time.
    for (uint64_t a = first; a <= last; ++a) {
        uint8_t info[2] = {};
        if (MemGetMapInfo(uint32_t(a), uint32_t(a), info)) return 0;
        if (info[0] == 0 || (info[0] & 0x0F) == 7) return 0;
    }
    return 1;
}

uint32_t mmMapAttr4(uint32_t address) {
    const uint32_t a = bnkClampAddr(address);
    uint8_t info[8] = {};
    const ErrCode rc = MemGetMapInfo(a, a + 3, info);
    // Success returns the first attribute byte; failure returns the code with its low byte
    // cleared, 0x2103 becoming 0x2100.
    return (uint32_t(rc) & ~0xFFu) | (rc ? 0u : info[0]);
}

ErrCode mmFillChecked(uint32_t first, uint32_t last, uint16_t length, const uint8_t* pattern) {
    // The whole range is tested first, so an unmapped byte prevents a partial fill.
    if (!mmIsRangeMapped(first, last)) return kMemNotMapped;
    return MemFill(first, last, length, pattern);
}

ErrCode mmWriteBytesAt(uint32_t address, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return 0;
    // The pattern length is 16 bits wide.
    if (count > 0xFFFF) return kMemBadCondition;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const uint32_t a = bnkClampAddr(address);
    // The pattern is as long as the range and so lands once: 3 bytes at 0x100 fill 0x100 to 0x102.
    const ErrCode rc = mmFillChecked(a, a + count - 1, uint16_t(count), bytes);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return rc;
}

ErrCode mmFillRange(uint32_t first, uint32_t last, const uint8_t* pattern, uint16_t length) {
    const ErrCode rc = mmFillChecked(bnkClampAddr(first), bnkClampAddr(last), length, pattern);
    // A result of -1 is passed on as success.
    return rc == ErrCode(-1) ? 0 : rc;
}

ErrCode mmCopyRange(uint32_t first, uint32_t last, uint32_t destination) {
    // Separate codes tell the caller which side is unmapped.
    if (!mmIsRangeMapped(first, last)) return kMemBadSource;
    if (last >= first && !mmIsRangeMapped(destination, destination + (last - first)))
        return kMemBadDest;
    return MemCopy(bnkClampAddr(first), bnkClampAddr(last), bnkClampAddr(destination));
}

void mmSetStopFlag(uint32_t flag) {
    // Only the low byte decides: 0x100 resets the interrupt, yet is stored whole.
    if (flag & 0xFF)
        CmnSetInterrupt();
    else
        CmnResetInterrupt();
    g_stopFlag = flag;
}

// Stores the flag without touching the interrupt, unlike mmSetStopFlag.
void mmKeepStopFlag(uint32_t flag) {
    g_stopFlag = flag;
}

uint32_t mmGetStopFlag() {
    return g_stopFlag;
}

void mmSetAccessMonAccumulative(int on) {
    g_accessAccumulative = on;
}

int mmGetAccessMonAccumulative() {
    return g_accessAccumulative;
}
