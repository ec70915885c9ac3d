// The real-time RAM monitor's side of the adapter: the monitor extension
// installed in flash block 0 (found by the signature its images end in) is
// run by the monitor on the CPU at every READREC, and READREC answers the
// bytes that it handed to the sample port.
#pragma once
#include "../chip0/chip0.h"
#include "../chip0/cpu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

class OcdRrm {
  public:
    // READREC's flag and 16 bytes (after the 4-byte header); the CPU's
    // lock held.
    void readrec(const Chip0& chip, Cpu& cpu, std::vector<uint8_t>& out) const;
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
