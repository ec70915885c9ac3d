// The real-time RAM monitor's side of the adapter: the monitor extension
// installed in flash block 0 (found by the signature its images end in)
// names up to 16 addresses in its slots, and READREC answers their bytes.
#pragma once
#include "../chip0/chip0.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

class OcdRrm {
  public:
    // READREC's flag and 16 bytes (after the 4-byte header).
    void readrec(const Chip0& chip, std::vector<uint8_t>& out) const;
    void setrec(const uint8_t* four);
    // rrm [flag N]: "ok FLAG SETREC START" (START the extension's address,
    // "none" when none is installed).
    std::string control(const Chip0& chip, const std::vector<std::string>& a);

  private:
    // The installed extension's start and variant, or false.
    bool find(const Chip0& chip, uint32_t* start, int* variant) const;
    uint8_t flag_ = 0;
    uint8_t setrec_[4] = {};
};

} // namespace hwsim
