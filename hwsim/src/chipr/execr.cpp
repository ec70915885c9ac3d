// Execution of the second core through zjqsim. The simulator's bus
// callbacks carry no context: they reach the chip of the thread that
// steps (one slice at a time per thread).
#include "execr.h"

#include <zjqsim.h>

namespace hwsim {

namespace {

constexpr uint32_t kServiceEntry = 0xEFFF8;

// The data break as FFF81-FFF88 hold it: address, compare bytes, mask
// bytes (1 = ignored) and control (bit 0 reads, bit 1 writes, bit 2 a
// 16-bit break, bit 7 on).
struct DataBreak {
    bool on = false;
    uint32_t addr = 0;
    uint8_t data[2] = {}, mask[2] = {};
    bool reads = false, writes = false, word = false;
};

struct Stepping {
    ChipR* chip = nullptr;
    DataBreak brk;
    bool hit = false;
};
thread_local Stepping t_run;

// One access of the simulated instruction against the data break.
void watch(uint32_t a, uint32_t v, int n, bool write) {
    const DataBreak& b = t_run.brk;
    if (!b.on || (write ? !b.writes : !b.reads)) return;
    bool touched = false, differs = false;
    for (int i = 0; i < n; ++i) {
        const uint32_t x = (a + uint32_t(i)) & 0xFFFFF;
        if (b.word ? (x & ~1u) != (b.addr & ~1u) : x != b.addr) continue;
        touched = true;
        const unsigned lane = x & 1;
        if ((uint8_t(v >> (8 * i)) ^ b.data[lane]) & ~b.mask[lane]) differs = true;
    }
    if (touched && !differs) t_run.hit = true;
}

uint32_t load(uint32_t a, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(t_run.chip->read((a + uint32_t(i)) & 0xFFFFF)) << (8 * i);
    return v;
}
uint32_t rd(uint32_t a, int n) {
    const uint32_t v = load(a, n);
    watch(a, v, n, false);
    return v;
}
uint32_t wr(uint32_t a, uint32_t v, int n) {
    ChipR& c = *t_run.chip;
    for (int i = 0; i < n; ++i)
        c.write((a + uint32_t(i)) & 0xFFFFF, uint8_t(v >> (8 * i)));
    if (a <= 0xFFFF9 && a + uint32_t(n) > 0xFFFF8)
        c.sp = uint16_t(c.read(0xFFFF8) | c.read(0xFFFF9) << 8);
    watch(a, v, n, true);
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
uint32_t f8(uint32_t a) {
    return load(a, 1);
}
uint32_t f16(uint32_t a) {
    return load(a, 2);
}
uint32_t f32(uint32_t a) {
    return load(a, 4);
}

const BcuCallbacks kBus{w8, w16, w32, r8, r16, r32, f8, f16, f32};

zjqsim::Device* dev(void* p) {
    return static_cast<zjqsim::Device*>(p);
}

// FFF81-FFF88: a data break when FFF88 bit 7 is set, else the execution
// break's address (FFFFF: none).
void breaks(const ChipR& chip, DataBreak* data, uint32_t* exec) {
    const uint32_t a = uint32_t(chip.read(0xFFF81)) | uint32_t(chip.read(0xFFF82)) << 8 |
                       uint32_t(chip.read(0xFFF83) & 0x0F) << 16;
    const uint8_t ctl = chip.read(0xFFF88);
    *data = DataBreak{};
    *exec = 0xFFFFFFFF;
    if (!(ctl & 0x80)) {
        if (a != 0xFFFFF) *exec = a;
        return;
    }
    data->on = true;
    data->addr = a;
    for (unsigned i = 0; i < 2; ++i) {
        data->data[i] = chip.read(0xFFF84 + i);
        data->mask[i] = chip.read(0xFFF86 + i);
    }
    data->reads = ctl & 1;
    data->writes = ctl & 2;
    data->word = ctl & 4;
}

// The flash-service entry answers at once: the call's return frame (the
// word at SP, bits 16-19 above it) is taken off the stack.
uint32_t serviceReturn(ChipR& chip) {
    const uint32_t s = 0xF0000u | chip.sp;
    const uint32_t ret = uint32_t(chip.read(s)) | uint32_t(chip.read(s + 1)) << 8 |
                         uint32_t(chip.read(s + 2) & 0x0F) << 16;
    chip.sp = uint16_t(chip.sp + 4);
    chip.write(0xFFFF8, uint8_t(chip.sp));
    chip.write(0xFFFF9, uint8_t(chip.sp >> 8));
    return ret;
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
    t_run = Stepping{&chip, {}, false};
    uint32_t execAt = 0;
    breaks(chip, &t_run.brk, &execAt);
    const bool single = (chip.read(0xFFF89) & 0x01) != 0;
    for (size_t i = 0; i < n; ++i) {
        if (pc == execAt) {
            stop(chip, 0x01); // before the instruction
            break;
        }
        if (chip.read(pc) == 0xFF) {
            // device-side choice: the break byte stops with the PC behind it.
            pc = (pc + 1) & 0xFFFFF;
            stop(chip, 0x10);
            break;
        }
        if (pc == kServiceEntry) {
            pc = serviceReturn(chip);
        } else {
            uint32_t next = pc;
            if (zjqsim::step(*dev(sim_), &next, chip.read(0xFFFFA)) == 0) pc = next & 0xFFFFF;
        }
        const uint8_t cause = uint8_t((t_run.hit ? 0x02 : 0) | (single ? 0x08 : 0));
        if (cause) {
            stop(chip, cause);
            break;
        }
    }
    t_run = Stepping{};
    return !chip.running;
}

} // namespace hwsim
