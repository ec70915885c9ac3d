#include "board.h"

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

std::string Board::control(const std::vector<std::string>&) {
    return "err unknown board command";
}

std::unique_ptr<Board> makeSilentBoard(const BoardSpec&) {
    return std::make_unique<SilentBoard>();
}

} // namespace hwsim
