// Kinds 424 to 436: calls, returns and stack.
#include "kinds.h"
#include "operands.h"

namespace zjqsim {
namespace {

constexpr uint32_t k_stack_base = 0xF0000;
constexpr uint32_t k_banks_low = 0xFFEE0; // lowest register-bank address
constexpr uint32_t k_break_vector = 0x0007E;
constexpr uint32_t k_call_table = 0x00080;

// Pushes and pops through SP at 0xFFFF8. A frame is written only when every
// byte of it lies in RAM below the register banks; SP moves in any case and
// a refused frame is reported by the step.
class Stack_Kind : public Kind {
  protected:
    static uint32_t stack_addr(uint32_t n) { return k_stack_base | (n & 0xFFFF); }

    bool admitted(uint32_t n, unsigned bytes) const {
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t a = stack_addr(n + i);
            if (a >= k_banks_low || !map().is_ram(a)) {
                cpu().status = k_step_frame_refused;
                return false;
            }
        }
        return true;
    }

    void push_word(uint32_t v) const {
        const uint32_t n = (bus().read16(k_sp) - 2) & 0xFFFF;
        if (admitted(n, 2)) bus().write16(stack_addr(n), v);
        bus().write16(k_sp, n);
    }

    // Return address: word at SP, bits 16-19 in the byte above; the fourth
    // byte is left as it is.
    void push_call_frame(uint32_t ret) const {
        const uint32_t n = (bus().read16(k_sp) - 4) & 0xFFFF;
        if (admitted(n, 3)) {
            bus().write16(stack_addr(n), ret & 0xFFFF);
            bus().write8(stack_addr(n + 2), (ret >> 16) & 0xFF);
        }
        bus().write16(k_sp, n);
    }

    uint32_t pop_word() const {
        const uint32_t s = bus().read16(k_sp);
        const uint32_t v = bus().read16(stack_addr(s));
        bus().write16(k_sp, (s + 2) & 0xFFFF);
        return v;
    }

    // Pops a return frame into the PC; gives the upper word.
    uint32_t pop_return() const {
        const uint32_t lo = pop_word();
        const uint32_t hi = pop_word();
        set_pc(((hi & 0x0F) << 16) + lo);
        return hi;
    }
};

enum Call_Target { k_abs16, k_rel16, k_abs20, k_pair, k_table };

template <Call_Target T> struct Call final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t ret = cpu().pc;
        push_call_frame(ret);
        switch (T) {
        case k_abs16:
            set_pc(imm);
            break;
        case k_rel16:
            set_pc(ret + uint32_t(int32_t(int16_t(addr))));
            break;
        case k_abs20:
            set_pc(uint32_t(bit & 0x0F) << 16 | imm);
            break;
        case k_pair: {
            const uint32_t target = bus().read_pair(reg & 3);
            set_pc(bus().cs_base() + target);
            break;
        }
        case k_table:
            set_pc(bus().read16(k_call_table + 2u * (addr & 0x1F)));
            break;
        }
        return end(d);
    }
};

// BRK: PSW and bits 16-19, then bits 0-15, as two guarded pushes.
struct Brk final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t ret = cpu().pc;
        const uint32_t p = bus().read_psw();
        push_word(p << 8 | ((ret >> 16) & 0x0F));
        push_word(ret & 0xFFFF);
        set_pc(bus().read16(k_break_vector));
        bus().write_psw(bus().read_psw() & ~uint32_t{k_ie});
        return end(d);
    }
};

struct Ret final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        pop_return();
        return end(d);
    }
};

// RETI and RETB: the fourth frame byte becomes the PSW.
struct Reti final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t hi = pop_return();
        bus().write_psw((hi >> 8) & 0xFF);
        return end(d);
    }
};

struct Push_Psw final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        push_word(bus().read_psw() << 8);
        return end(d);
    }
};

struct Push_Pair final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        push_word(bus().read_pair(reg & 3));
        return end(d);
    }
};

// POP PSW: a plain byte write; the bank changes from the next step on.
struct Pop_Psw final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t v = pop_word();
        bus().write8(0xFFF00 + (addr & 0xFF), v >> 8);
        return end(d);
    }
};

struct Pop_Pair final : Stack_Kind {
    int32_t execute(const Decode_Record& d) override {
        begin(d);
        const uint32_t v = pop_word();
        bus().write_pair(reg & 3, v);
        return end(d);
    }
};

} // namespace

void install_stack(Kind_Registry& r) {
    r.set<Call<k_abs16>>(kCallAbs16);
    r.set<Call<k_rel16>>(kCallRel16);
    r.set<Call<k_abs20>>(kCallAbs20);
    r.set<Call<k_pair>>(kCallPair);
    r.set<Call<k_table>>(kCallt);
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
