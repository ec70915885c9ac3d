// The user program on the emulation CPU: the 64 KB bank-0 view is copied
// from the bus, run, and what changed is written back.
#include "podcpu.h"

#include "../chip0/cpu.h"

#include <cstring>

namespace hwsim {

namespace {

constexpr uint32_t kSave = 0x98000, kBreakBlock = 0x8001000;
constexpr uint32_t kPreAddr = 0x8010020, kPreCtl = 0x8010300;
constexpr uint32_t kExecAddr = 0x8010000, kExecCtl = 0x8010200, kMatrix = 0x8013000;
constexpr int kPreChannels = 16, kExecChannels = 8;
constexpr uint32_t kView = 0x10000;
// The chip CPU's detector bytes: execution bank, access kind, debug control
// and break status at 0xF8CF, 0xF8D6, 0xF8D7 and 0xF8D8.
constexpr uint32_t kDetectors = 0xF8CF;

} // namespace

PodCpu::PodCpu(PodSpace& s)
    : s_(s), bus_(s), chip_(std::make_unique<Chip0>()), before_(new uint8_t[kView]) {
    cpu_ = std::make_unique<Cpu>(*chip_);
    cpu_->setMonitorEntry(false);
}

PodCpu::~PodCpu() = default;

// device-side choice: a channel with address-equal control (1) matches its
// address exactly; linear addresses of bank 0 only, pass counts ignored.
// Pre-execution channels break before the instruction at their address;
// execution channels after it, when the action matrix gives them the break
// action.
void PodCpu::armChannels() {
    pre_.clear();
    exec_.clear();
    for (int ch = 0; ch < kPreChannels; ++ch)
        if ((s_.word(kPreCtl + 4u * ch) & 0xF) == 1)
            pre_.push_back({ch, s_.word(kPreAddr + 8u * ch)});
    for (int ch = 0; ch < kExecChannels; ++ch)
        if ((s_.word(kExecCtl + 4u * ch) & 0xF) == 1 && (s_.word(kMatrix) >> ch & 1))
            exec_.push_back({ch, s_.word(kExecAddr + 4u * ch)});
}

int PodCpu::Channel::match(const std::vector<Channel>& list, uint16_t pc) {
    for (const Channel& c : list)
        if (c.addr == pc) return c.n;
    return -1;
}

bool PodCpu::run(bool step, uint64_t budget) {
    Chip0& c = *chip_;
    for (uint32_t a = 0; a < kView; ++a)
        c.mem[a] = bus_.read8(a);
    std::memcpy(before_.get(), c.mem, kView);
    c.pc = uint16_t((s_.word(kSave) & 0xFF) | (s_.word(kSave + 4) & 0xFF) << 8);
    // The chip's own detectors stay off: the channels break here.
    c.mem[kDetectors] = 0x0F;
    c.mem[kDetectors + 7] = 0;
    c.mem[kDetectors + 8] = 0;
    armChannels();
    int pre = -1, exec = -1;
    bool stopped = step;
    {
        auto lk = cpu_->lock();
        for (uint64_t n = 0; n < (step ? 1 : budget); ++n) {
            const uint16_t at = c.pc;
            // device-side choice: an instruction the CPU cannot execute holds
            // it at its address until the break request.
            if (cpu_->execute(1) == 0) break;
            ++executed_;
            if (step) break;
            if ((exec = Channel::match(exec_, at)) >= 0 || (pre = Channel::match(pre_, c.pc)) >= 0) {
                stopped = true;
                break;
            }
        }
    }
    for (uint32_t a = kDetectors; a <= kDetectors + 9; ++a)
        c.mem[a] = before_[a];
    for (uint32_t a = 0; a < kView; ++a)
        if (c.mem[a] != before_[a]) bus_.write8(a, c.mem[a]);
    s_.setWord(kSave, c.pc & 0xFF);
    s_.setWord(kSave + 4, c.pc >> 8);
    if (stopped)
        for (uint32_t i = 0; i < 16; i += 4)
            s_.setWord(kBreakBlock + i, 0);
    if (exec >= 0) // B5 bit n: execution channel n
        s_.setWord(kBreakBlock + 4, s_.word(kBreakBlock + 4) | 1u << (8 + exec));
    if (pre >= 0) // B12 and B13 bit n: pre-execution channel n
        s_.setWord(kBreakBlock + 12, s_.word(kBreakBlock + 12) | 1u << pre);
    return stopped;
}

} // namespace hwsim
