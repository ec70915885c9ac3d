// The second-core chip's flash routines as the monitor starts them in its
// resident mode: command 05 runs the command byte at FFEE2 with its
// parameters at F0800 and data at FFC00 and answers a status.
#pragma once
#include "chipr.h"

#include <map>
#include <string>

namespace hwsim {

struct FlashR {
    // Code-flash blocks: the chip's table, else (or when set by the
    // fblock switch) this size each.
    uint32_t blockSize = 0x4000;
    bool fixedSize = false;
    int flashType = -1; // the mailbox's block-number form; -1: the chip's
    uint8_t security = 0;        // the security flags byte
    uint16_t winFirst = 0, winLast = 0xFFFF; // 0xFFFF: the last block
    // Switched statuses: the next N runs of a command answer S unworked.
    struct Forced {
        uint8_t status = 0;
        int count = 0;
    };
    std::map<uint8_t, Forced> forced;
    // Runs the command; *token says what was done (for the trail).
    uint8_t run(ChipR& chip, std::string* token);
    // Block n's first address and size; false beyond the last block.
    bool block(const ChipR& chip, uint32_t n, uint32_t* first, uint32_t* size) const;
    // Data flash: the routine entries the monitor calls (F0C12 ... F0C84)
    // with their parameters at F0FF0; false for another address.
    std::map<uint32_t, Forced> dforced; // by entry address
    bool call(ChipR& chip, uint32_t entry, uint8_t* result, std::string* token);
};

} // namespace hwsim
