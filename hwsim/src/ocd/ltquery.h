// The LT/PX-1's answer to the checker's two-byte firmware query (00 CE as
// a write of its own): 00 CE K K, K the firmware last selected with local
// service 01 (2 to 5), else the board's fwkind key. Other adapters take
// 00 CE as a 4-byte request only.
#pragma once
#include "../link/board.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hwsim {

class LtFirmwareQuery {
  public:
    LtFirmwareQuery(const BoardSpec& spec, bool serial) : serial_(serial) {
        auto it = spec.keys.find("fwkind");
        if (it != spec.keys.end()) fwkind_ = uint8_t(std::strtoul(it->second.c_str(), nullptr, 0));
    }
    // One host write: exactly 00 CE is the short query.
    void written(const uint8_t* p, size_t n) { pending_ = n == 2 && p[0] == 0 && p[1] == 0xCE; }
    // The length of the 00 CE request at P (N bytes have arrived).
    size_t length(const uint8_t* p, size_t n) const {
        if (serial_ && pending_ && n >= 2 && p[0] == 0 && p[1] == 0xCE) return 2;
        return n < 4 ? 0 : 4;
    }
    // A whole request: the short query is answered into OUT (true); a
    // firmware select (local service 01) is noted.
    bool take(const uint8_t* r, size_t n, std::vector<uint8_t>& out) {
        if (serial_ && n == 2 && r[0] == 0 && r[1] == 0xCE) {
            pending_ = false;
            const uint8_t k = selected_ ? selected_ : fwkind_;
            out = {0x00, 0xCE, k, k};
            return true;
        }
        if (n == 5 && r[1] == 0xCC && r[3] == 0x01) selected_ = r[4] >= 2 && r[4] <= 5 ? r[4] : 0;
        return false;
    }

  private:
    bool serial_;
    uint8_t fwkind_ = 4;
    uint8_t selected_ = 0;
    bool pending_ = false;
};

} // namespace hwsim
