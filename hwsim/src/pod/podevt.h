// The ORBPOD's event detectors as its CPU sees them: execution, byte and
// word access and pre-execution channels with their pass counts, the two
// integrated conditions, and the action matrix's break word. Armed from
// the channel registers at every start.
#pragma once
#include "podbus.h"

#include <cstdint>

namespace hwsim {

class PodEvents {
  public:
    // Reads the channel registers, the integrated registers and the
    // action matrix; pass counters and sequences start afresh.
    void arm(const PodSpace& s);
    // The number of the first pre-execution channel whose condition holds
    // at the linear address LIN, or -1.
    int preMatch(uint32_t lin) const;
    // A data access of the running instruction: linear address, value,
    // WRITE or read, WORD (16-bit value) or byte.
    void access(uint32_t lin, uint16_t v, bool write, bool word);
    // The instruction at linear address AT ended: counts the channels that
    // hit in it. True when the break word of the matrix holds one of the
    // channels that fired.
    bool retire(uint32_t at);
    // The hit bytes of the last retire() that broke, for the break block:
    // execution (B5), byte access (B7), word access (B9) and integrated
    // (B10 bits 4 + c) channels.
    uint8_t hitExec() const { return uint8_t(broke_); }
    uint8_t hitByte() const { return uint8_t(broke_ >> 10); }
    uint8_t hitWord() const { return uint8_t(broke_ >> 18 & 3); }
    uint8_t hitIntegrated() const { return uint8_t((broke_ >> 20 & 3) << 4); }
    // The channel bits (matrix layout) that fired in the last retire(), and
    // matrix word N as armed.
    uint32_t fired() const { return fired_; }
    uint32_t matrix(int n) const { return matrix_[n]; }

  private:
    struct Chan {
        uint8_t cond = 0, dcond = 0, access = 0;
        uint32_t start = 0, end = 0;
        uint16_t value = 0, lower = 0, upper = 0, mask = 0;
        uint16_t pass = 1, count = 0;
        bool hit = false;
        bool addrOk(uint32_t a) const;
        bool dataOk(uint16_t v) const;
    };
    struct Integrated {
        bool on = false;
        bool resets = false; // input 0 restarts the sequence (control bit 8 clear)
        uint32_t qualifier = 0, stage[4] = {};
        int stages = 0, at = 0;
        uint16_t pass = 1, count = 0;
    };
    static void readCtl(Chan& c, uint32_t ctl);
    // Counts a hit of channel C; true when its pass count is reached.
    static bool fires(Chan& c);

    Chan exec_[8], byte_[8], word_[2], pre_[16];
    Integrated intg_[2];
    uint32_t matrix_[25] = {};
    uint32_t breakWord_ = 0, broke_ = 0, fired_ = 0;
};

} // namespace hwsim
