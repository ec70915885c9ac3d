// Execution of the second core through zjqsim. The simulator's bus
// callbacks carry no context: they reach the chip of the thread that
// steps (one slice at a time per thread).
#include "execr.h"

#include <zjqsim.h>

namespace hwsim {

namespace {

thread_local ChipR* t_chip = nullptr;

uint32_t rd(uint32_t a, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(t_chip->read((a + uint32_t(i)) & 0xFFFFF)) << (8 * i);
    return v;
}
uint32_t wr(uint32_t a, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        t_chip->write((a + uint32_t(i)) & 0xFFFFF, uint8_t(v >> (8 * i)));
    if (a <= 0xFFFF9 && a + uint32_t(n) > 0xFFFF8)
        t_chip->sp = uint16_t(t_chip->read(0xFFFF8) | t_chip->read(0xFFFF9) << 8);
    return 0;
}
uint32_t w8(uint32_t a, uint32_t v) {
    return wr(a, v, 1);
}
uint32_t w16(uint32_t a, uint32_t v) {
    return wr(a, v, 2);
}
uint32_t w32(uint32_t a, uint32_t v) {
    return wr(a, v, 4);
}
uint32_t r8(uint32_t a) {
    return rd(a, 1);
}
uint32_t r16(uint32_t a) {
    return rd(a, 2);
}
uint32_t r32(uint32_t a) {
    return rd(a, 4);
}

const BcuCallbacks kBus{w8, w16, w32, r8, r16, r32, r8, r16, r32};

zjqsim::Device* dev(void* p) {
    return static_cast<zjqsim::Device*>(p);
}

} // namespace

ExecR::ExecR() {
    zjqsim::Device* d = zjqsim::createDevice();
    if (d) zjqsim::connect(*d, kBus);
    sim_ = d;
}

ExecR::~ExecR() {
    if (sim_) zjqsim::destroyDevice(dev(sim_));
}

void ExecR::resume(ChipR& chip) {
    for (uint32_t i = 0; i < 8; ++i)
        chip.write(0xFFEF8 + i, chip.read(0xF07E0 + i));
    const uint16_t sp = uint16_t(chip.read(0xFFFF8) | chip.read(0xFFFF9) << 8);
    pc = uint32_t(chip.read(0xF07E8)) | uint32_t(chip.read(0xF07E9)) << 8 |
         uint32_t(chip.read(0xF0000 + sp) & 0x0F) << 16;
    chip.write(0xFFFFA, chip.read(0xF0000 + uint16_t(sp + 1)));
    chip.sp = uint16_t(sp + 2);
    chip.write(0xFFFF8, uint8_t(chip.sp));
    chip.write(0xFFFF9, uint8_t(chip.sp >> 8));
    chip.write(0xFFF8A, 0);
    executing = sim_ != nullptr;
    if (!sim_) return;
    zjqsim::Device& d = *dev(sim_);
    zjqsim::set_mapping(d, 16, 0, chip.laidOut ? chip.romEnd : 0xEFFFF);
    zjqsim::set_mapping(d, 17, chip.ramFirst, chip.ramLast);
    zjqsim::set_mapping(d, 18, 0xF0000, 0xF07FF);
    zjqsim::set_mapping(d, 18, 0xFFF00, 0xFFFFF);
}

void ExecR::stop(ChipR& chip, uint8_t cause) {
    chip.running = false;
    if (!executing) return;
    executing = false;
    chip.write(0xFFF8A, cause);
    chip.stopContext(pc, chip.read(0xFFFFA), chip.sp);
}

bool ExecR::slice(ChipR& chip, size_t n) {
    if (!executing) return false;
    if (!chip.running) {
        executing = false; // a reset ended the run
        return true;
    }
    t_chip = &chip;
    const bool single = (chip.read(0xFFF89) & 0x01) != 0;
    for (size_t i = 0; i < n; ++i) {
        if (chip.read(pc) == 0xFF) {
            // device-side choice: the break byte stops with the PC behind it.
            pc = (pc + 1) & 0xFFFFF;
            stop(chip, 0x10);
            break;
        }
        uint32_t next = pc;
        if (zjqsim::step(*dev(sim_), &next, chip.read(0xFFFFA)) == 0) pc = next & 0xFFFFF;
        if (single) {
            stop(chip, 0x08);
            break;
        }
    }
    t_chip = nullptr;
    return !chip.running;
}

} // namespace hwsim
