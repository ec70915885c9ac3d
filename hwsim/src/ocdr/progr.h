// The second-core chip's flash-programming firmware behind the adapter's
// programming mode (adapter mode 1): the adapter's own 00 01 requests and
// the 00 02 requests that carry the chip's command and data frames.
#pragma once
#include "../chipr/chipr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hwsim {

struct ProgR {
    bool active = false; // adapter mode 1
    bool serial = false; // LT/PX-1: one reply for all frames
    // device-side choice: a chip of no named series, firmware 3.30, the
    // adapter's programming firmware 2.10.
    std::string name = "KZ9R100";
    uint8_t digits[3] = {3, 3, 0};
    uint16_t fwVersion = 0x0210;
    // The next N runs of chip command CMD answer first status S (an
    // adapter request: byte 4 = S).
    struct Forced {
        uint8_t status = 0;
        int count = 0;
    };
    std::map<uint16_t, Forced> forced; // 0x1XX: the adapter request XX

    // The request is the programming mode's (00 01 or 00 02 while active).
    bool owns(const uint8_t* p, size_t n) const;
    // *token says what was done (for the trail).
    void handle(ChipR& chip, const uint8_t* r, size_t n, std::vector<uint8_t>& out,
                std::string* token);

  private:
    void command(ChipR& chip, const uint8_t* f, size_t n, uint8_t st[2], std::string* token);
    uint32_t at_ = 0, end_ = 0; // the range that data frames program
    bool pending_ = false;
    uint8_t last_ = 0; // the last command byte
};

} // namespace hwsim
