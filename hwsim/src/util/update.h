// The update mode of the emulators and adapters: the control flash that the
// utilities rewrite (range, erase, numbered 16-byte blocks) and the FPGA
// player that takes an XSVF file in blocks, with fault switches for the
// utilities' error paths.
#pragma once
#include "link/verbs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

// The control memory: 0x60000 bytes of flash, erased (0xFF) where never
// written. device-side choice: outside it reads 0xFF and takes no writes.
class ControlMemory {
  public:
    static constexpr uint32_t kSize = 0x60000;
    ControlMemory() : bytes_(kSize, 0xFF) {}
    uint8_t get(uint32_t a) const { return a < kSize ? bytes_[a] : 0xFF; }
    void set(uint32_t a, uint8_t v) {
        if (a < kSize) bytes_[a] = v;
    }
    // Flash programming: bits are only cleared.
    void program(uint32_t a, uint8_t v) {
        if (a < kSize) bytes_[a] &= v;
    }

  private:
    std::vector<uint8_t> bytes_;
};

class UpdateMode {
  public:
    explicit UpdateMode(ControlMemory& mem) : mem_(mem) {}
    // The request at P belongs to this mode: every request while the mode
    // runs, otherwise the enter command (07) and the FPGA start (06).
    bool owns(const uint8_t* p, size_t n) const;
    // The mode runs (from the enter command to the last block).
    bool active() const { return state_ != State::Off; }
    // The mode entered as the enter command would (a loader in the device).
    void enter() { state_ = State::Range; }
    // Its whole length, 0 while incomplete.
    size_t requestLength(const uint8_t* p, size_t n) const;
    void handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out);
    // The board commands "update ..." and "fwpoke ADDR HEX" (kVerbs); ""
    // when A is neither.
    std::string control(const std::vector<std::string>& a);

  private:
    using VerbFn = std::string (UpdateMode::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];
    std::string verbFwpoke(const std::vector<std::string>& a);
    std::string verbInfo(const std::vector<std::string>& a);
    std::string verbSwitch(const std::vector<std::string>& a);
    std::string verbWant(const std::vector<std::string>& a);
    std::string verbBlockFault(const std::vector<std::string>& a);
    std::string verbDelay(const std::vector<std::string>& a);
    std::string verbFpga(const std::vector<std::string>& a);
    std::string verbClear(const std::vector<std::string>& a);

    enum class State { Off, Range, Erase, Blocks, Fpga };
    void block(const uint8_t* q, std::vector<uint8_t>& out);
    void fpgaBlock(size_t n, std::vector<uint8_t>& out);

    ControlMemory& mem_;
    State state_ = State::Off;
    uint32_t start_ = 0, size_ = 0;
    // The index of the block expected next (its number is the low byte).
    uint32_t index_ = 0;
    uint32_t accepted_ = 0, received_ = 0;
    std::string range_;
    uint32_t fpgaLength_ = 0, fpgaRest_ = 0, fpgaReceived_ = 0, fpgaBlock_ = 0;
    // Fault switches; a block fault fires once, when the block of its index
    // is expected.
    bool refuse_ = false, silent_ = false, rangeFail_ = false, eraseFail_ = false;
    int64_t wantAt_ = -1, badNextAt_ = -1, noWriteAt_ = -1, fpgaAt_ = -1;
    uint8_t want_ = 0, fpgaCode_ = 0;
    // Milliseconds each block's reply is held back (a slow flash).
    uint32_t delayMs_ = 0;
};

} // namespace hwsim
