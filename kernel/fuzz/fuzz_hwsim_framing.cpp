// hwsim's boards take a command stream as the link layer gives it: cut into
// requests by their form, each answered whole. The first byte picks the
// board (its low three bits); the rest is the stream of one write.
#include "link/board.h"

#include <memory>
#include <vector>

namespace {

std::unique_ptr<hwsim::Board> makeBoard(uint8_t pick) {
    hwsim::BoardSpec spec;
    switch (pick & 7) {
    case 0: spec.kind = "tapstick2"; return hwsim::makeTapsAny(spec);
    case 1: spec.kind = "xwa"; return hwsim::makeXwAny(spec);
    case 2: spec.kind = "xwd"; return hwsim::makeXwAny(spec);
    case 3: spec.kind = "ltpx1"; return hwsim::makeLtpxAny(spec);
    case 4: spec.kind = "tapstick2"; spec.keys["core"] = "r"; return hwsim::makeTapsAny(spec);
    case 5: spec.kind = "xwa"; spec.keys["core"] = "r"; return hwsim::makeXwAny(spec);
    case 6: spec.kind = "orbpod"; return hwsim::makeOrbpodBoard(spec);
    default: spec.kind = "loop"; return hwsim::makeLoopBoard(spec);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::unique_ptr<hwsim::Board> board = makeBoard(data[0]);
    // The request's own bytes only: a board that reads past them is caught.
    std::vector<uint8_t> in(data + 1, data + size);
    board->written(in.data(), in.size());
    size_t at = 0;
    std::vector<uint8_t> reply;
    while (at < in.size()) {
        const size_t left = in.size() - at;
        std::vector<uint8_t> req(in.begin() + long(at), in.end());
        const size_t need = board->requestLength(req.data(), left);
        if (need == 0 || left < need) break;
        req.resize(need);
        req.shrink_to_fit();
        reply.clear();
        board->handle(req.data(), need, reply);
        at += need;
    }
    return 0;
}
