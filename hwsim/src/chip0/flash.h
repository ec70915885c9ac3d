// The chip's flash programming service as the monitor calls it (FLASHSTAT):
// the command byte at 0xFEE2, the parameter area whose address is at
// 0xFEE6, the data buffer named in it. Erased flash is 0xFF.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

struct Chip0;

struct FlashService {
    int failCmd = -1; // the command that answers failStatus (-1: none)
    uint8_t failStatus = 0;
    long failAt = -1; // only at this write address or block number (-1: any)
    bool refuse = false;          // FLASHSTAT answered with the refusal E6
    bool drop = false;            // writes answer 0 and program nothing
    bool bootSwap = false;        // command 9 reports the boot swap on
    std::vector<std::string> log; // "e N" per erased block, "w ADDR WORDS" per write
};

// Runs the command for a monitor of VERSION (major x 100 + minor x 10; a
// monitor of the first family counts it as 300 at least); FIRST says the
// family of the monitor that the connection put in (-1: the chip's own, by
// its device file); OUT gets the reply (46 and the status, or E6 00).
void flash_run(Chip0& chip, FlashService& s, unsigned version, int first,
               std::vector<uint8_t>& out);
// The board commands "flash ..." (a table in flash.cpp; numbers in hex):
// fail CMD STATUS [AT] (AT: the write or read address, or the block, that
// fails), log answers ok and the entries.
bool flash_control(FlashService& s, const std::vector<std::string>& a, std::string& reply);

} // namespace hwsim
