// The chip's flash self-programming library called through the monitor:
// the parameters written with checked writes, the call started with 46.
#pragma once
#include "packets.h"

#include <cstdint>

class ChkSelfProg {
  public:
    // KIND: the flash kind (2 and 3 use the FD layout); CLOCKHZ for _FlashEnv.
    ChkSelfProg(ChkCommands& cmd, ChkLogSink log, int kind, uint32_t clockHz)
        : cmd_(cmd), log_(std::move(log)), fd_(kind == 2 || kind == 3), clock_(clockHz) {}
    // 1 success, 0 failure (the line logged).
    int env();
    // 1 blank, 2 not blank, 0 failure.
    int blankCheck(uint8_t block);
    int erase(uint8_t block);
    // LEN bytes (a multiple of 4, at most 256) at ADDR.
    int write(uint32_t addr, const uint8_t* data, uint16_t len);
    int verify(uint8_t block);
    int read(uint32_t addr, uint8_t out[4]);
    int info(uint8_t option, uint8_t option2, uint8_t out[8]);

  private:
    // Function code, pointer, then ITEMS; the status byte of the 46 call
    // into STATUS. False when the call failed to run.
    bool call(uint8_t code, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items,
              uint8_t* status);
    uint16_t block() const { return fd_ ? 0xFD03 : 0xFE07; }
    uint16_t address() const { return fd_ ? 0xFD00 : 0xFE01; }
    uint16_t dataPtr() const { return fd_ ? 0xFD04 : 0xFE08; }
    uint16_t buffer() const { return fd_ ? 0xFD66 : 0xFE30; }
    void fail(const char* format, ...);

    ChkCommands& cmd_;
    ChkLogSink log_;
    bool fd_;
    uint32_t clock_;
};
