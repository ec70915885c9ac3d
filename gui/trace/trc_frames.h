// Trace frames: the kernel's records as the GUI reads them, the decoded
// frame and the view lines a frame becomes.
#pragma once
#include <cstddef>
#include <cstdint>

// Record types and lengths of the kernel's trace buffer.
enum { TRC_REC_BUS = 1, TRC_REC_SNAP = 2, TRC_REC_BREAK = 3 };
enum { TRC_SLOT_SIZE = 64, TRC_READ_MAX = 16 };
// Line kinds of a view line.
enum { TRC_LINE_EMPTY = 0, TRC_LINE_BUS = 1, TRC_LINE_SNAP = 2, TRC_LINE_BREAK = 3, TRC_LINE_SOURCE = 4 };
// Line-map flags of a frame's lines.
enum { TRC_LF_SOURCE = 0x100, TRC_LF_RESET = 0x200, TRC_LF_LINES = 0x400 };
// Mode-word bit that adds source-text lines.
inline constexpr uint16_t TRC_MODE_MIX = 0x40;
// A frame's lines and the entry after them.
enum { TRC_FRAME_LINES = 4 };

#pragma pack(push, 1)
struct TrcBusBody {
    uint32_t fetchAddr;
    uint32_t fetchData[3];
    uint8_t fetchSize;
    uint8_t fetchStatus;
    uint32_t accAddr;
    uint32_t accData;
    uint32_t readData;
    uint32_t writeData;
    uint8_t accSize;
    uint8_t accStatus;
    uint16_t probe;
    uint32_t time;
    uint8_t insCount;
    uint8_t ins[5];
    uint8_t resetCause;
    uint8_t content; // 1 fetch address, 2 fetch data, 4 fetch status, 0x40 access, 0x80 access data
    uint8_t more;    // 4 probe, 8 time stamp, 0x20 instruction bytes
    uint8_t resetFlag;
};
static_assert(sizeof(TrcBusBody) == 52);

struct TrcSnapBody {
    uint8_t kind; // 11 register, 12 SFR, 13 memory; 0 unknown
    union {
        struct {
            uint16_t id;
            uint32_t value;
            uint8_t width;
        } reg;
        struct {
            uint32_t addr;
            uint8_t size;
            uint32_t value;
            uint32_t value2;
        } mem;
    };
};
static_assert(sizeof(TrcSnapBody) == 14);

struct TrcDecodedFrame {
    uint32_t frame;
    uint32_t reserved;
    uint8_t source;
    uint8_t flags; // bit 0: an instruction starts here
    uint8_t type;
    union {
        TrcBusBody bus;
        TrcSnapBody snap;
        uint32_t brk;
    };
};
static_assert(sizeof(TrcDecodedFrame) == 63);

struct TrcBusLine {
    uint32_t frame;
    uint32_t fetchAddr;
    uint32_t fetchData[3];
    uint8_t fetchSize;
    uint8_t fetchStatus;
    uint32_t accAddr;
    uint32_t accData;
    uint32_t readData;
    uint32_t writeData;
    uint8_t accSize;
    uint8_t accStatus;
    uint16_t probe;
    uint32_t time;
    uint8_t insCount;
    uint8_t resetCause;
    uint8_t ins[21];
    uint8_t valid;     // 1 reset line, 2 frame, 4 fetch address, 8 fetch data, 0x10 fetch status,
                       // 0x20 access address, 0x40 access data, 0x80 access status
    uint8_t lineFlags; // 1 probe, 2 time stamp, 8 instruction bytes, 0x10 reset line
};
static_assert(sizeof(TrcBusLine) == 71);

struct TrcViewLine {
    uint32_t marks;
    uint8_t source;
    uint8_t kind;
    union {
        TrcBusLine bus;
        struct {
            uint32_t frame;
            TrcSnapBody body;
        } snap;
        struct {
            uint32_t frame;
            uint32_t bits;
        } brk;
        char text[320];
    };
};
static_assert(sizeof(TrcViewLine) == 326);
#pragma pack(pop)

// Little-endian fields of a record.
inline uint16_t trcLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t trcLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The length of a record of TYPE; 0 for a type outside 1-3.
uint32_t trcRecordLength(uint32_t type);
// Copies the records of BUF (BYTES long) into 64-byte slots, at most
// min(DELIVERED, 16), each zero-padded; stops at a type outside 1-3
// (reported "TraceType Error") or a record that does not fit. The number
// of records copied.
uint32_t dbTrcDllWalkRecords(const uint8_t* buf, size_t bytes, uint32_t delivered,
                             uint8_t (*slots)[TRC_SLOT_SIZE]);

// One record (type and frame number first) decoded into OUT.
void dbTrcDllDecodeBus(const uint8_t* rec, TrcDecodedFrame* out);
void dbTrcDllDecodeSnap(const uint8_t* rec, TrcDecodedFrame* out);
void dbTrcDllDecodeBreak(const uint8_t* rec, TrcDecodedFrame* out);
// By the record's type: 0, or -1 for another type (reported "type", OUT zeroed).
int dbTrcDllDecodeRecord(const uint8_t* rec, TrcDecodedFrame* out);

// The frame's lines into LINES (room for TRC_FRAME_LINES); their number
// (0-3) and in *FLAGS the line-map flags. Clears the frame's
// instruction-start flag unless a source line was added.
int dbTrcDllFrameToLines(uint16_t mode, TrcDecodedFrame* frame, TrcViewLine* lines,
                         uint16_t* flags);
// The bus line and, with a reset cause, the reset line after it: 1 when
// the second line was written.
int dbTrcDllBusLines(const TrcDecodedFrame* frame, TrcViewLine* lines);
// The text of the source line that begins at ADDRESS (320 bytes); "?" and
// a code when none begins there.
uint32_t dbTrcDllSourceText(uint32_t address, char* text);
