// Trace records walked and decoded, and decoded frames turned into view
// lines, over hand-made kernel records.
#include "trc_frames.h"
#include "trc_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Writes byte by byte, low byte first, so the records do not depend on the host's byte order or on
// alignment.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A bus record: content, bus code and cycle flags, the rest of the fields fixed.
struct Bus {
    // Zeroed first, so fields that the constructor does not set, such as the source bits at 8 and
    // the byte count at 52, read as 0.
    uint8_t r[64] = {};
    // Read and write each have their own address and value, 0xFB00 with 0x11 and 0xFB10 with 0x22,
    // so a mixed-up pair shows in the results. The fields hold values even when the content bits
    // leave them out, which lets a test see that the decoder ignores them.
    Bus(uint16_t content, uint16_t bus, uint16_t cycle = 0, uint32_t frame = 7) {
        put32(r, 1);
        put32(r + 4, frame);
        put16(r + 10, content);
        put16(r + 12, bus);
        put16(r + 14, cycle);
        put32(r + 16, 0x0040);
        put32(r + 20, 0x17F);
        put16(r + 24, 0xA5A5);
        put32(r + 28, 0xFB00);
        put32(r + 32, 0x11);
        put32(r + 36, 0xFB10);
        put32(r + 40, 0x22);
        put32(r + 44, 0x1234);
    }
};

// Expects a record that decodes; the refused type is tested by calling the decoder directly.
TrcDecodedFrame decode(const uint8_t* rec) {
    TrcDecodedFrame f;
    EXPECT_EQ(dbTrcDllDecodeRecord(rec, &f), 0);
    return f;
}

TEST(TraceDecode, BusCyclesByTheirBits) {
    // The bus code says what kind of cycle it was, and the content bits say which fields count. A
    // cycle may match several codes: 0x0030 has the bits of both BRM1 and M1 and decodes as BRM1,
    // status 2. Cycle bit 0x0004 turns a read with write into a vector cycle, status 14 instead of
    // 11.
    struct Case {
        const char* what;
        uint16_t content, bus, cycle;
        uint8_t status, contentFlags, accStatus;
        uint32_t fetchAddr, readData, writeData;
    } cases[] = {
        {"M1 in bits 4-7", 0x0003, 0x0010, 0, 3, 0x07, 0, 0x40, 0, 0},
        {"M1 in bits 0-3", 0x0003, 0x0001, 0, 3, 0x07, 0, 0x40, 0, 0},
        {"BRM1 before M1", 0x0001, 0x0030, 0, 2, 0x05, 0, 0x40, 0, 0},
        {"OP in bits 0-3", 0x0001, 0x0004, 0, 4, 0x05, 0, 0x40, 0, 0},
        {"IF: status 15, no address", 0x0000, 0x0080, 0, 15, 0x04, 0, 0, 0, 0},
        {"IF in bits 0-3", 0x0000, 0x0008, 0, 15, 0x04, 0, 0, 0, 0},
        {"read alone", 0x000C, 0x0100, 0, 0, 0xC0, 12, 0, 0x11, 0},
        {"write alone", 0x0030, 0x0800, 0, 0, 0xC0, 13, 0, 0, 0x22},
        {"both: RW, read A, write B", 0x001C, 0x0900, 0, 0, 0xC0, 11, 0, 0x11, 0x22},
        {"vector cycle", 0x001C, 0x0900, 0x0004, 0, 0xC0, 14, 0, 0x11, 0x22},
    };
    for (const Case& c : cases) {
        Bus b(c.content, c.bus, c.cycle);
        const TrcDecodedFrame f = decode(b.r);
        EXPECT_EQ(f.type, TRC_REC_BUS) << c.what;
        EXPECT_EQ(f.frame, 7u) << c.what;
        EXPECT_EQ(f.bus.fetchStatus, c.status) << c.what;
        EXPECT_EQ(f.bus.content, c.contentFlags) << c.what;
        EXPECT_EQ(f.bus.accStatus, c.accStatus) << c.what;
        EXPECT_EQ(f.bus.fetchAddr, c.fetchAddr) << c.what;
        EXPECT_EQ(f.bus.readData, c.readData) << c.what;
        EXPECT_EQ(f.bus.writeData, c.writeData) << c.what;
        // Bit 0 marks the start of an instruction and goes with BRM1 and M1, not with an OP or IF
        // fetch.
        EXPECT_EQ(f.flags & 1, c.status == 2 || c.status == 3 ? 1 : 0) << c.what;
    }
    // Access sizes by their bits, 32 by default.
    for (auto [bus, content, size] :
         {std::tuple{0x0200, 0x0004, 16}, {0x4000, 0x0004, 4}, {0x0000, 0x0004, 32},
          {0x1000, 0x0010, 16}, {0x8000, 0x0010, 4}, {0x2000, 0x0010, 32}}) {
        // Content 0x0004 makes it a read and 0x0010 a write; each has its own size bits, for
        // example 0x0200 and 0x1000 for 16.
        Bus b{uint16_t(content), uint16_t(bus)};
        EXPECT_EQ(decode(b.r).bus.accSize, size) << std::hex << bus;
    }
}

TEST(TraceDecode, TimeProbeBytesResetAndSource) {
    // Content 0x0080 makes the time stamp count, and the other bits add the overflow, the probe
    // and related fields. Two reset causes are set in the cycle flags to see which is taken.
    Bus b(0x0080 | 0x0800 | 0x0040 | 0x0200, 0x0010, 0x0800 | 0x1000);
    put16(b.r + 52, 8);
    for (int i = 0; i < 8; ++i)
        b.r[56 + i] = uint8_t(0xA0 + i);
    put16(b.r + 8, 0x0006); // source bits 1 and 2: bit 1 wins
    TrcDecodedFrame f = decode(b.r);
    EXPECT_EQ(f.bus.time, 0xFFFFFFu) << "an overflowed time stamp";
    EXPECT_EQ(f.bus.probe, 0xA5A5);
    EXPECT_EQ(f.bus.more, 0x2C);
    EXPECT_EQ(f.bus.insCount, 5) << "five bytes kept of eight";
    EXPECT_EQ(f.bus.ins[4], 0xA4);
    EXPECT_EQ(f.bus.resetCause, 2) << "bit 11 before bit 12";
    EXPECT_EQ(f.bus.resetFlag, 1);
    EXPECT_EQ(f.source, 2);
    // The source field still holds bits 1 and 2, so this shows that the cycle flag outranks it.
    put16(b.r + 14, 0x0001);
    EXPECT_EQ(decode(b.r).source, 5) << "cycle flag bit 0";
    // With the overflow gone, the stored time stamp 0x1234 comes through.
    put16(b.r + 10, 0x0080);
    EXPECT_EQ(decode(b.r).bus.time, 0x1234u);
}

TEST(TraceDecode, SnapshotsAndBreaks) {
    uint8_t s[24] = {};
    put32(s, 2);
    put32(s + 4, 9);
    // Byte 9 is the snap kind: 2 decodes to 13, 1 to 12, and others such as 7 to 0.
    s[9] = 2;
    put16(s + 10, 2);
    put32(s + 12, 0xFB04);
    put32(s + 16, 0x55);
    put32(s + 20, 0x66);
    TrcDecodedFrame f = decode(s);
    EXPECT_EQ(f.snap.kind, 13);
    EXPECT_EQ(f.snap.mem.addr, 0xFB04u);
    EXPECT_EQ(f.snap.mem.size, 32);
    EXPECT_EQ(f.snap.mem.value2, 0x66u);
    s[9] = 1;
    // An unknown size code falls back to 8 bits, where code 2 gave 32.
    put16(s + 10, 9);
    f = decode(s);
    EXPECT_EQ(f.snap.kind, 12);
    EXPECT_EQ(f.snap.mem.size, 8);
    s[9] = 7;
    f = decode(s);
    EXPECT_EQ(f.type, TRC_REC_SNAP);
    EXPECT_EQ(f.snap.kind, 0) << "an unknown kind leaves the body empty";
    EXPECT_EQ(f.snap.mem.addr, 0u);
    TrcViewLine lines[TRC_FRAME_LINES];
    uint16_t flags = 0;
    // A snap with an unknown body still takes a line, so its frame does not vanish from the view.
    EXPECT_EQ(dbTrcDllFrameToLines(0, &f, lines, &flags), 1);
    EXPECT_EQ(lines[0].kind, TRC_LINE_SNAP);
    EXPECT_EQ(lines[0].snap.frame, 9u);
    EXPECT_EQ(flags, TRC_LF_LINES);

    uint8_t k[12] = {};
    put32(k, 3);
    put32(k + 4, 11);
    put32(k + 8, 0x80000);
    f = decode(k);
    EXPECT_EQ(f.brk, 0x80000u);
    EXPECT_EQ(dbTrcDllFrameToLines(TRC_MODE_MIX, &f, lines, &flags), 1);
    EXPECT_EQ(lines[0].kind, TRC_LINE_BREAK);
    EXPECT_EQ(lines[0].brk.bits, 0x80000u);

    uint8_t t[64] = {};
    put32(t, 4);
    // f still holds the break from before. The checks after this show that a refused record clears
    // it, so the old break cannot turn into a line again.
    EXPECT_EQ(dbTrcDllDecodeRecord(t, &f), -1) << "type 4 gives no frame";
    EXPECT_STREQ(dbTrcDiagLastText(), "type");
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(dbTrcDllFrameToLines(0, &f, lines, &flags), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(lines[0].kind, TRC_LINE_EMPTY);
}

TEST(TraceLines, BusLineAndResetLine) {
    // An M1 fetch with a read at the same time, a time stamp, and a reset cause in cycle bit
    // 0x0400.
    Bus b(0x0003 | 0x0004 | 0x0008 | 0x0080, 0x0110, 0x0400);
    TrcDecodedFrame f = decode(b.r);
    TrcViewLine lines[TRC_FRAME_LINES];
    // A pattern no line would hold, so the checks on lines[2] show that slots beyond the returned
    // count are cleared too.
    std::memset(lines, 0xEE, sizeof lines);
    uint16_t flags = 0;
    // Without Mix: the bus line and the reset line; the start flag goes.
    ASSERT_EQ(dbTrcDllFrameToLines(0, &f, lines, &flags), 2);
    EXPECT_EQ(flags, TRC_LF_LINES | TRC_LF_RESET);
    const TrcBusLine& l = lines[0].bus;
    EXPECT_EQ(lines[0].kind, TRC_LINE_BUS);
    EXPECT_EQ(l.valid, 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80);
    // The record holds 0x17F; cut to 8 bits this is 0x7F.
    EXPECT_EQ(l.fetchData[0], 0x7Fu) << "masked to the fetch data size";
    EXPECT_EQ(l.readData, 0x11u);
    EXPECT_EQ(l.accStatus, 12);
    EXPECT_EQ(l.lineFlags, 0x02);
    EXPECT_EQ(lines[1].kind, TRC_LINE_BUS);
    // The reset line has none of the bus line's valid bits, so the address and data are not shown
    // twice.
    EXPECT_EQ(lines[1].bus.valid, 0x01);
    EXPECT_EQ(lines[1].bus.lineFlags, 0x10);
    EXPECT_EQ(lines[1].bus.resetCause, 1);
    EXPECT_EQ(lines[2].marks, 0u);
    EXPECT_EQ(lines[2].source, 0);
    // The conversion changes the frame passed to it, so a caller that needs the flag must read it
    // first.
    EXPECT_EQ(f.flags & 1, 0) << "no Mix: the instruction-start flag is cleared";
}

TEST(TraceWalk, OnlyTheDeliveredRecordsOfKnownTypes) {
    // Bus, snap, break, bus ... back to back.
    std::vector<uint8_t> buf;
    // Appends a record of its type's own length, zeroed beyond the type and frame, since the
    // walker finds the next record by that length.
    auto add = [&](uint32_t type, uint32_t frame) {
        const size_t at = buf.size();
        buf.resize(at + trcRecordLength(type));
        put32(&buf[at], type);
        put32(&buf[at + 4], frame);
    };
    for (uint32_t i = 0; i < 20; ++i)
        add(1 + i % 3, 100 + i);
    uint8_t slots[TRC_READ_MAX][TRC_SLOT_SIZE];
    // The pattern tells a slot that was written and padded from one that was never touched.
    std::memset(slots, 0xEE, sizeof slots);
    EXPECT_EQ(dbTrcDllWalkRecords(buf.data(), buf.size(), 2, slots), 2u);
    EXPECT_EQ(trcLe32(slots[1] + 4), 101u);
    // A snap record is 24 bytes long, so byte 24 is the first one of the padding.
    EXPECT_EQ(slots[1][24], 0) << "a snap record's slot is zero-padded";
    EXPECT_EQ(trcLe32(slots[2] + 4), 0xEEEEEEEEu) << "nothing past the delivered count";
    EXPECT_EQ(dbTrcDllWalkRecords(buf.data(), buf.size(), 20, slots), 16u) << "at most 16";
    EXPECT_EQ(trcLe32(slots[15] + 4), 115u);
    // A type outside 1-3 ends the walk: its length is unknown.
    put32(&buf[64 + 24], 9);
    // Clears the last text, so the check below sees what this walk reported.
    dbTrcDiag("", "");
    EXPECT_EQ(dbTrcDllWalkRecords(buf.data(), buf.size(), 5, slots), 2u);
    EXPECT_STREQ(dbTrcDiagLastText(), "TraceType Error");
    // A record cut off by the buffer's end is not read.
    EXPECT_EQ(dbTrcDllWalkRecords(buf.data(), 64 + 20, 5, slots), 1u);
}

TEST(TracePositions, MovesAndDisplacements) {
    // A position is a distance from an origin with its direction held apart. Opposite moves
    // subtract, and the direction flips when the move is longer: up 5, then down 2, leaves up 3,
    // and down 10 from there gives down 7.
    TrcPosition p{DBTRC_ORG_TOP, 0, DBTRC_DIR_DOWN, 0};
    trcPosMove(&p, 5, DBTRC_DIR_UP);
    EXPECT_EQ(p.direction, DBTRC_DIR_UP) << "a count of 0 takes the direction";
    EXPECT_EQ(p.count, 5u);
    trcPosMove(&p, 2, DBTRC_DIR_DOWN);
    EXPECT_EQ(p.count, 3u);
    trcPosMove(&p, 10, DBTRC_DIR_DOWN);
    EXPECT_EQ(p.direction, DBTRC_DIR_DOWN);
    EXPECT_EQ(p.count, 7u);
    const TrcPosition up{DBTRC_ORG_TOP, 4, DBTRC_DIR_UP, 0};
    // The displacement counts down as positive: from 4 up to 7 down is 11, and the other way round
    // is -11.
    EXPECT_EQ(trcPosDisplacement(up, p), 11);
    EXPECT_EQ(trcPosDisplacement(p, up), -11);
    EXPECT_EQ(dbTrcDllModeOf(0x100), 1);
    // Several mode bits can be set together and one result comes out: beside 0x20, the bits 0x300
    // give 4, 0x800 gives 3 and 0x1000 gives 5.
    EXPECT_EQ(dbTrcDllModeOf(0x320), 4);
    EXPECT_EQ(dbTrcDllModeOf(0x820), 3);
    EXPECT_EQ(dbTrcDllModeOf(0x1020), 5);
    EXPECT_EQ(dbTrcDllModeOf(0x30), 4);
    EXPECT_EQ(dbTrcDllModeOf(0x210), 1);
    // An origin outside the known ones still converts, to 5, and leaves a diagnostic text as the
    // sign of it.
    EXPECT_EQ(dbTrcDllConvertOriginToDLLBody(9), 5);
    EXPECT_STREQ(dbTrcDiagLastText(), "Origin Type Error");
    EXPECT_EQ(dbTrcDllConvertDirectToDLLBody(DBTRC_DIR_UP), 1);
}

} // namespace
