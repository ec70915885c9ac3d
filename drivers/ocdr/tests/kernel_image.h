// A 64 KB code-flash image of the sample chip dr1088 for downloads through
// the kernel: new contents for each seed, the monitor's reserved bytes left
// 0xFF, the security ID (as the board is programmed with it) and the user's
// reset vector kept.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace ocdrtest {

inline std::vector<uint8_t> kernelImage(uint8_t seed) {
    std::vector<uint8_t> img(0x10000);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t(seed + i * 7 + (i >> 8));
    const uint8_t head[4] = {0xD0, 0x00, 0xFF, 0xFF};
    std::copy(head, head + 4, img.begin());
    img[0xC3] = 0xFF;
    for (int i = 0; i < 10; ++i)
        img[0xC4 + i] = uint8_t(0x11 * (i + 1));
    img[0xCE] = 0x34;
    img[0xCF] = 0x12;
    std::fill(img.begin() + 206, img.begin() + 216, 0xFF);
    std::fill(img.end() - 1024, img.end(), 0xFF);
    return img;
}

} // namespace ocdrtest
