// The device layer's test board. A request is an op byte, 3 zero bytes and
// a u32 count n; op 0 is followed by n bytes and echoes them, op 1 answers
// n bytes of i & 0xFF, op 2 answers nothing.
#include "../link/board.h"

#include "mvxdevwire.h"

#include <algorithm>

namespace hwsim {

namespace {

// device-side choice: an echo or an op 1 reply larger than this is taken
// as 0 bytes, so a damaged count cannot make the board wait for 4 GB or
// answer it.
constexpr uint32_t kMaxEcho = 16u << 20;

class LoopBoard : public Board {
  public:
    size_t requestLength(const uint8_t* p, size_t n) override {
        if (n < 8) return 0;
        uint32_t count = mvxwire::get32(p + 4);
        return p[0] == 0 && count <= kMaxEcho ? 8 + count : 8;
    }
    void handle(const uint8_t* req, size_t n, std::vector<uint8_t>& out) override {
        uint32_t count = mvxwire::get32(req + 4);
        if (req[0] == 0) {
            out.assign(req + 8, req + n);
        } else if (req[0] == 1 && count <= kMaxEcho) {
            static const std::vector<uint8_t> block = [] {
                std::vector<uint8_t> b(4096);
                for (size_t i = 0; i < b.size(); ++i)
                    b[i] = static_cast<uint8_t>(i & 0xFF);
                return b;
            }();
            out.reserve(count);
            for (uint32_t left = count; left;) {
                uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(block.size()));
                out.insert(out.end(), block.begin(), block.begin() + n);
                left -= n;
            }
        }
        // device-side choice: other ops, like op 2, answer nothing.
    }
    // device-side choice: every control code echoes its input.
    uint32_t ioctl(uint32_t, const std::vector<uint8_t>& in, uint32_t outSize,
                   std::vector<uint8_t>& out) override {
        out.assign(in.begin(), in.begin() + std::min<size_t>(in.size(), outSize));
        return 0;
    }
};

} // namespace

std::unique_ptr<Board> makeLoopBoard(const BoardSpec&) {
    return std::make_unique<LoopBoard>();
}

} // namespace hwsim
