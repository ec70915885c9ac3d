// The monitor's frame and context. The monitor works in register bank 0, so
// the registers it saves are bank 0's (X 0xFEF8 ... H 0xFEFF); C, E and D
// stay where they are.
#include "monitor.h"

namespace hwsim {

namespace {
constexpr uint16_t kX = 0xFEF8, kA = 0xFEF9, kB = 0xFEFB, kL = 0xFEFE, kH = 0xFEFF;
constexpr uint16_t kSp = 0xFF1C, kPsw = 0xFF1E, kWork = 0xFEDF;
} // namespace

void monitor_enter(Chip0& chip) {
    const uint16_t sp = uint16_t(chip.read(kSp) | chip.read(kSp + 1) << 8);
    const uint8_t frame[5] = {chip.read(kX), chip.read(kA), uint8_t(chip.pc), uint8_t(chip.pc >> 8),
                              chip.read(kPsw)};
    const uint16_t base = uint16_t(sp - 5);
    for (unsigned i = 0; i < 5; ++i)
        chip.write(uint16_t(base + i), frame[i]);
    chip.reg0 = base;
    chip.ctx[0] = chip.read(kH);
    chip.ctx[1] = chip.read(kL);
    chip.ctx[2] = chip.read(kB);
    chip.ctx[3] = chip.read(kWork);
    chip.running = false;
}

void monitor_resume(Chip0& chip, const uint8_t* operands, size_t n) {
    const uint16_t base = chip.reg0;
    chip.write(kX, chip.read(base));
    chip.write(kA, chip.read(uint16_t(base + 1)));
    chip.pc = uint16_t(chip.read(uint16_t(base + 2)) | chip.read(uint16_t(base + 3)) << 8);
    chip.write(kPsw, chip.read(uint16_t(base + 4)));
    const uint16_t sp = uint16_t(base + 5);
    chip.write(kSp, uint8_t(sp));
    chip.write(kSp + 1, uint8_t(sp >> 8));
    if (n >= 4) {
        chip.write(kH, operands[0]);
        chip.write(kL, operands[1]);
        chip.write(kB, operands[2]);
        chip.write(kWork, operands[3]);
    }
}

} // namespace hwsim
