#include "board.h"

#include <cstdio>

namespace hwsim {

namespace {

// Takes every write whole and never answers: the kinds whose protocols come
// later.
class SilentBoard : public Board {
  public:
    size_t requestLength(const uint8_t*, size_t n) override { return n; }
    void handle(const uint8_t*, size_t, std::vector<uint8_t>&) override {}
};

} // namespace

uint32_t Board::ioctl(uint32_t, const std::vector<uint8_t>&, uint32_t, std::vector<uint8_t>&) {
    return 1; // ERROR_INVALID_FUNCTION
}

uint32_t emuDriverIoctl(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    switch (code) {
    case 0x8094206C:
        out.assign(12, 0);
        return 0;
    case 0x80942024:
        return in.size() == 260 ? 0 : 87; // ERROR_INVALID_PARAMETER
    case 0x80942078:
        return in.size() == 1 ? 0 : 87;
    case 0x80942084:
        return 0;
    default:
        return 1; // ERROR_INVALID_FUNCTION
    }
}

std::string writeRecord(const uint8_t* p, size_t n) {
    std::string s = std::to_string(n) + ":";
    char b[3];
    // device-side choice: the read-back keeps the first 64 bytes of each.
    for (size_t i = 0; i < n && i < 64; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string Board::control(const std::vector<std::string>&) {
    return "err unknown board command";
}

std::unique_ptr<Board> makeSilentBoard(const BoardSpec&) {
    return std::make_unique<SilentBoard>();
}

} // namespace hwsim
