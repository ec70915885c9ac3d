// The debug monitor's entry and exit over the memory-mapped registers of
// bank 0 (X 0xFEF8, A 0xFEF9, B 0xFEFB, L 0xFEFE, H 0xFEFF), SP and PSW.
#include "monitor.h"

namespace hwsim {

namespace {

// Stopping turns the live registers into a five-byte stack frame plus four context bytes, and
// resuming undoes this. The link between the two is chip.reg0: resume reads the frame there rather
// than at SP, so it must hold a frame's base.
constexpr uint16_t kX = 0xFEF8, kA = 0xFEF9, kB = 0xFEFB, kL = 0xFEFE, kH = 0xFEFF;
constexpr uint16_t kSp = 0xFF1C, kPsw = 0xFF1E, kWork = 0xFEDF;

uint16_t sp(const Chip0& c) {
    return uint16_t(c.read(kSp) | c.read(kSp + 1) << 8);
}

void setSp(Chip0& c, uint16_t v) {
    c.write(kSp, uint8_t(v));
    c.write(kSp + 1, uint8_t(v >> 8));
}

} // namespace

void monitor_enter(Chip0& chip) {
    const uint16_t s = sp(chip);
    // With SP at FE00, PSW lands at FDFF, PC at FDFE and FDFD, A at FDFC and X at FDFB; reg0
    // becomes FDFB, and resume's f + 5 gives FE00 again.
    chip.write(uint16_t(s - 1), chip.read(kPsw));
    chip.write(uint16_t(s - 2), uint8_t(chip.pc >> 8));
    chip.write(uint16_t(s - 3), uint8_t(chip.pc));
    chip.write(uint16_t(s - 4), chip.read(kA));
    chip.write(uint16_t(s - 5), chip.read(kX));
    chip.reg0 = uint16_t(s - 5);
    setSp(chip, chip.reg0);
    chip.ctx[0] = chip.read(kH);
    chip.ctx[1] = chip.read(kL);
    chip.ctx[2] = chip.read(kB);
    chip.ctx[3] = chip.read(kWork);
    chip.running = false;
}

void monitor_resume(Chip0& chip, const uint8_t* operands, size_t n) {
    const uint16_t f = chip.reg0;
    chip.write(kX, chip.read(f));
    chip.write(kA, chip.read(uint16_t(f + 1)));
    chip.pc = uint16_t(chip.read(uint16_t(f + 2)) | chip.read(uint16_t(f + 3)) << 8);
    chip.write(kPsw, chip.read(uint16_t(f + 4)));
    setSp(chip, uint16_t(f + 5));
    // The context array is not consulted here; without four operands these registers keep their
    // current values.
    if (operands && n >= 4) {
        chip.write(kH, operands[0]);
        chip.write(kL, operands[1]);
        chip.write(kB, operands[2]);
        chip.write(kWork, operands[3]);
    }
    chip.running = true;
}

} // namespace hwsim
