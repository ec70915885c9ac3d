// Target memory as the windows read and change it: addresses clamped to the
// highest target address, reads in pieces of at most 1024 bytes, no reads
// outside the RAM-monitor areas while the target runs, errors reported in
// the quiet form (reads) or left to the caller (writes, fills, copies).
#pragma once
#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdint>

enum : uint32_t {
    MM_PIECE = 1024, // bytes of one kernel read
};

// FIRST..LAST (both clamped) with MODE through MemGetValue. While the target
// runs both ends must lie in a RAM-monitor area, else 0x3006 silently; the
// mode is then 2 with the RAM monitor on, else 0.
ErrCode mmReadMem(uint32_t first, uint32_t last, uint16_t mode, uint8_t* buffer);
// COUNT bytes from ADDRESS in pieces; 0 and nothing read above the highest
// address; stops at the highest address (the buffer beyond stays as it
// was). The OR of the pieces' codes.
ErrCode mmReadBytes(uint32_t address, uint8_t* buffer, uint32_t count);
// Values and the RAM monitor's access attributes of FIRST..LAST. Running:
// outside a monitor area 0x3006 silently; stopped: 0x3000 silently.
ErrCode mmReadMemRrm(uint32_t first, uint32_t last, uint16_t mode, uint8_t* values,
                     uint8_t* attrs);
// mmReadBytes' loop over mmReadMemRrm, both buffers advancing.
ErrCode mmReadBytesRrm(uint32_t address, uint8_t* values, uint8_t* attrs, uint32_t count);
// The execution-monitoring marks (MemGetCCM); mode 1 (clear what is read)
// while running with the Accumulative switch off. No message.
ErrCode mmReadExecMarks(uint32_t address, uint32_t count, uint8_t* buf1, uint8_t* buf2);

// 1 when every address of FIRST..LAST is mapped (one kernel call an
// address); 1 for an empty range.
int mmIsRangeMapped(uint32_t first, uint32_t last);
// The map attribute of the clamped ADDRESS in the low 8 bits (0 when the
// call failed) under the call's code with its low 8 bits cleared.
uint32_t mmMapAttr4(uint32_t address);

// COUNT bytes at ADDRESS as one fill of one repetition, under the wait
// cursor: 0x3000 and nothing written when a byte is unmapped.
ErrCode mmWriteBytesAt(uint32_t address, const uint8_t* bytes, uint32_t count);
// 0x3000 when a byte of FIRST..LAST is unmapped, else MemFill.
ErrCode mmFillChecked(uint32_t first, uint32_t last, uint16_t length, const uint8_t* pattern);
// mmFillChecked with both ends clamped; -1 answers 0.
ErrCode mmFillRange(uint32_t first, uint32_t last, const uint8_t* pattern, uint16_t length);
// 0x3002 when the source is unmapped, 0x3003 when the destination of the
// same length is, else MemCopy of the clamped addresses.
ErrCode mmCopyRange(uint32_t first, uint32_t last, uint32_t destination);

// The stop flag of the long memory operations: a nonzero low byte raises
// the kernel's user-interrupt flag, 0 clears it.
void mmSetStopFlag(uint32_t flag);
// Sets the kept value alone (the kernel's flag stays).
void mmKeepStopFlag(uint32_t flag);
uint32_t mmGetStopFlag();

// The memory window's Access Monitoring Accumulative switch (1 at start);
// a running RRM read with it off clears the attributes it returns.
void mmSetAccessMonAccumulative(int on);
int mmGetAccessMonAccumulative();
