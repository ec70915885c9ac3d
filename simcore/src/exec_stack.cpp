// Kinds 424 to 436: calls, returns and stack.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {
namespace {

constexpr uint32_t kStackBase = 0xF0000;
constexpr uint32_t kBanksLow = 0xFFEE0; // lowest register-bank address
constexpr uint32_t kBreakVector = 0x0007E;
constexpr uint32_t kCallTable = 0x00080;

// Pushes and pops through SP at 0xFFFF8. A frame is written only when every
// byte of it lies in RAM below the register banks; SP moves in any case and
// a refused frame is reported by the step.
class Stack_Kind : public Kind {
  protected:
    static uint32_t stackAddr(uint32_t n) { return kStackBase | (n & 0xFFFF); }

    bool admitted(uint32_t n, unsigned bytes) const {
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t a = stackAddr(n + i);
            if (a >= kBanksLow || !map().isRam(a)) {
                cpu().status = kStepFrameRefused;
                return false;
            }
        }
        return true;
    }

    void pushWord(uint32_t v) const {
        const uint32_t n = (bus().read16(kSp) - 2) & 0xFFFF;
        if (admitted(n, 2)) bus().write16(stackAddr(n), v);
        bus().write16(kSp, n);
    }

    // Return address: word at SP, bits 16-19 in the byte above; the fourth
    // byte is left as it is.
    void pushCallFrame(uint32_t ret) const {
        const uint32_t n = (bus().read16(kSp) - 4) & 0xFFFF;
        if (admitted(n, 3)) {
            bus().write16(stackAddr(n), ret & 0xFFFF);
            bus().write8(stackAddr(n + 2), (ret >> 16) & 0xFF);
        }
        bus().write16(kSp, n);
    }

    uint32_t popWord() const {
        const uint32_t s = bus().read16(kSp);
        const uint32_t v = bus().read16(stackAddr(s));
        bus().write16(kSp, (s + 2) & 0xFFFF);
        return v;
    }

    // Pops a return frame into the PC; gives the upper word.
    uint32_t popReturn() const {
        const uint32_t lo = popWord();
        const uint32_t hi = popWord();
        setPc(((hi & 0x0F) << 16) + lo);
        return hi;
    }
};

enum Call_Target { kAbs16, kRel16, kAbs20, kPair, kTable };

template <Call_Target T> struct Call final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t ret = cpu().pc;
        pushCallFrame(ret);
        switch (T) {
        case kAbs16:
            setPc(imm);
            break;
        case kRel16:
            setPc(ret + uint32_t(int32_t(int16_t(addr))));
            break;
        case kAbs20:
            setPc(uint32_t(bit & 0x0F) << 16 | imm);
            break;
        case kPair: {
            const uint32_t target = bus().readPair(reg & 3);
            setPc(bus().csBase() + target);
            break;
        }
        case kTable:
            setPc(bus().read16(kCallTable + 2u * (addr & 0x1F)));
            break;
        }
        return end();
    }
};

// BRK: PSW and bits 16-19, then bits 0-15, as two guarded pushes.
struct Brk final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t ret = cpu().pc;
        const uint32_t p = bus().readPsw();
        pushWord(p << 8 | ((ret >> 16) & 0x0F));
        pushWord(ret & 0xFFFF);
        setPc(bus().read16(kBreakVector));
        bus().writePsw(bus().readPsw() & ~uint32_t{kIe});
        return end();
    }
};

struct Ret final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        popReturn();
        return end();
    }
};

// RETI and RETB: the fourth frame byte becomes the PSW.
struct Reti final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t hi = popReturn();
        bus().writePsw((hi >> 8) & 0xFF);
        return end();
    }
};

struct Push_Psw final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        pushWord(bus().readPsw() << 8);
        return end();
    }
};

struct Push_Pair final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        pushWord(bus().readPair(reg & 3));
        return end();
    }
};

// POP PSW: a plain byte write; the bank changes from the next step on.
struct Pop_Psw final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t v = popWord();
        bus().write8(0xFFF00 + (addr & 0xFF), v >> 8);
        return end();
    }
};

struct Pop_Pair final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t v = popWord();
        bus().writePair(reg & 3, v);
        return end();
    }
};

} // namespace

void installStack(Kind_Registry& r) {
    r.set<Call<kAbs16>>(kCallAbs16);
    r.set<Call<kRel16>>(kCallRel16);
    r.set<Call<kAbs20>>(kCallAbs20);
    r.set<Call<kPair>>(kCallPair);
    r.set<Call<kTable>>(kCallt);
    r.set<Brk>(kBrk);
    r.set<Ret>(kRet);
    r.set<Reti>(kReti);
    r.set<Reti>(kRetb);
    r.set<Push_Psw>(kPushPsw);
    r.set<Push_Pair>(kPushPair);
    r.set<Pop_Psw>(kPopPsw);
    r.set<Pop_Pair>(kPopPair);
}

} // namespace zjqsim
