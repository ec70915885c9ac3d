// The boards cut a command stream into requests by their form and answer
// each from its own bytes: short forms, ranges and counts that once read
// past a request, looped over 4 GB or asked a 4 GB reply.
#include "link/board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>


using namespace hwsim;

namespace {

using Bytes = std::vector<uint8_t>;

// Each request of STREAM, cut as the link layer cuts it, in a copy of its
// own bytes; the replies in order.
std::vector<Bytes> drive(Board& b, const Bytes& stream) {
    std::vector<Bytes> replies;
    size_t at = 0;
    while (at < stream.size()) {
        Bytes req(stream.begin() + long(at), stream.end());
        const size_t need = b.requestLength(req.data(), req.size());
        if (need == 0 || req.size() < need) break;
        req.resize(need);
        req.shrink_to_fit();
        Bytes out;
        b.handle(req.data(), need, out);
        replies.push_back(out);
        at += need;
    }
    return replies;
}

Bytes kept(const char* name) {
    const std::string p = std::string("kernel/fuzz/regressions/hwsim_framing/") + name;
    std::ifstream in(mvx_test_paths_detail::path(p.c_str(), true), std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(b.empty()) << name;
    return b.empty() ? b : Bytes(b.begin() + 1, b.end()); // the board-picking byte
}

TEST(Framing, ShortFirstCoreFormsAnswerFromTheirOwnBytes) {
    BoardSpec spec{"tapstick2", {}};
    auto b = makeTapsAny(spec);
    auto r = drive(*b, kept("hwsim-ocd-monitor-5byte.bin"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].size(), 6u) << "00 01 and the 4 context bytes";
    r = drive(*b, kept("hwsim-ocd-local09-5byte.bin"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Bytes{0x00, 0xCC, 0x00, 0x09, 0x09}));
    // The 13-byte radio supply form and a 6-byte monitor command.
    r = drive(*b, {0x00, 0xCC, 0x00, 0x09, 0x09, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00,
                   0x00, 0x4B, 0x00});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].back(), 0x09);
    EXPECT_EQ(r[1].size(), 4u);
    // A programming-mode packet whose count leaves out its command byte.
    r = drive(*b, kept("hwsim-ocd-prg-count0.bin"));
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(r[0].empty());
    // A boot frame with no status to copy answers its zero-filled frame.
    spec.kind = "xwa";
    auto xw = makeXwAny(spec);
    drive(*xw, kept("hwsim-boot-null-memcpy.bin"));
}

TEST(Framing, OrbpodFillIsBoundedAndFillsAsWords) {
    BoardSpec spec{"orbpod", {}};
    auto b = makeOrbpodBoard(spec);
    drive(*b, kept("hwsim-orbpod-fill-hang.bin"));
    // Fill 0x1001-0x1006 with 0x44332211, then read 0x1000-0x1007.
    auto r = drive(*b, {0x0A, 0x00, 0x0C, 0x00, 0x01, 0x10, 0, 0, 0x06, 0x10, 0, 0, 0x11, 0x22,
                        0x33, 0x44, 0x00, 0x00, 0x08, 0x00, 0x00, 0x10, 0x00, 0x00});
    ASSERT_EQ(r.size(), 2u);
    ASSERT_GE(r[1].size(), 8u);
    EXPECT_EQ(Bytes(r[1].begin(), r[1].begin() + 8),
              (Bytes{0x00, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x00}));
    // A whole 32-bit range fills nothing.
    drive(*b, {0x0A, 0x00, 0x0C, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 1, 1});
    r = drive(*b, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_GE(r[0].size(), 1u);
    EXPECT_EQ(r[0][0], 0x00);
}

TEST(Framing, LoopOpOneAnswersAtMost16MB) {
    BoardSpec spec{"loop", {}};
    auto b = makeLoopBoard(spec);
    auto r = drive(*b, kept("hwsim-loop-op1-4g.bin"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].empty());
    r = drive(*b, {0x01, 0, 0, 0, 0x05, 0, 0, 0});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Bytes{0, 1, 2, 3, 4}));
}

} // namespace
