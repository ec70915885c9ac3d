// The emulators and adapters that only the utilities talk to (ORBPOD ZJQ0R,
// ZJQ0S and WYQ0, the first TAPSTICK generation): the USB driver's
// information and set-up requests, and what the host wrote. They answer no
// command yet.
#include "../link/board.h"

namespace hwsim {

namespace {

class UtilBoard : public Board {
  public:
    // device-side choice: every write is one request, answered by nothing.
    size_t requestLength(const uint8_t*, size_t n) override { return n; }
    void handle(const uint8_t*, size_t, std::vector<uint8_t>&) override {}
    void written(const uint8_t* p, size_t n) override {
        batches_.push_back(writeRecord(p, n));
        if (batches_.size() > 64) batches_.erase(batches_.begin());
    }
    uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t,
                   std::vector<uint8_t>& out) override {
        return emuDriverIoctl(code, in, out);
    }
    // batches: the writes since the last look ("N:HEX", the first 64 bytes).
    std::string control(const std::vector<std::string>& a) override {
        if (a[0] == "batches") {
            std::string s = "ok";
            for (const std::string& x : batches_)
                s += " " + x;
            batches_.clear();
            return s;
        }
        return "err unknown board command";
    }

  private:
    std::vector<std::string> batches_;
};

} // namespace

std::unique_ptr<Board> makeUtilBoard(const BoardSpec&) {
    return std::make_unique<UtilBoard>();
}

} // namespace hwsim
