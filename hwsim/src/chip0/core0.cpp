/*
 * Executes the core's program on a worker thread, in timed slices that hold the mutex and release
 * it between them. Each step first asks before(), then offers the opcode to native() and
 * special(), and leaves the rest to the emulator. The emulator has its own program counter, loaded
 * from pc_ before a step and copied back only on success. It reaches memory, registers and the
 * stack through Access, which leads back into this core and reports data accesses through
 * accessed(). The handlers in native() use the same path for their stack work.
 */
#include "core0.h"

#include <algorithm>
#include <chrono>

namespace hwsim {

namespace {

constexpr uint16_t kPsw = 0xFF1E, kSp = 0xFF1C;
constexpr uint8_t kIe = 0x80;

} // namespace

// With a null PC the core falls back on its own ownPc_.
Core0::Core0(uint16_t* pc, unsigned rate) : pc_(pc ? *pc : ownPc_), rate_(rate) {}

Core0::~Core0() {
    endThread();
}

// Setting quit_ under the mutex keeps the loop from missing it between its test and its wait. The
// caller must not hold the mutex, or the join would never return. A second call finds nothing to
// join.
void Core0::endThread() {
    {
        std::lock_guard<std::mutex> lk(mx_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The thread is started on first use. The loop looks at state_ again after waking, so a
// notification alone starts nothing.
void Core0::wake() {
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    cv_.notify_all();
}

// Slices of rate_ instructions, one a millisecond, with the lock free
// between; a slice ends where the program stops.
void Core0::loop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lk(mx_);
    Clock::time_point next = Clock::now();
    while (!quit_) {
        if (state_ != State::Running) {
            cv_.wait(lk);
            // Restarts the schedule, so that time spent idle is not made up with a burst of
            // slices.
            next = Clock::now();
            continue;
        }
        for (unsigned i = 0; i < rate_ && stepOne(); ++i) {
        }
        // A slice that overran its millisecond moves the schedule to now instead of leaving a
        // backlog. The wait below still gives up the lock, so other threads can get in.
        next = std::max(next + std::chrono::milliseconds(1), Clock::now());
        cv_.wait_until(lk, next, [this] { return quit_ || state_ != State::Running; });
    }
}

// True only if the next step may follow at once. When before() declines, nothing is executed or
// counted, and first_ keeps its value.
bool Core0::stepOne() {
    const uint16_t at = pc_;
    uint8_t op = 0;
    if (!before(at, first_, op)) return false;
    first_ = false;
    if (!native(op) && !special(op)) {
        emu_.setPc(at);
        if (emu_.step() != zjq0emu::Result::Done) {
            refused();
            return false;
        }
        pc_ = emu_.pc();
    }
    ++executed_;
    // An instruction that stopped the core is counted, but after() is not asked about it.
    if (state_ == State::Stopped || !after()) return false;
    return state_ == State::Running;
}

// One instruction without before(), after(), the count or refused(). OP must be the opcode at pc_,
// since native() acts on it unchecked.
bool Core0::stepBare(uint8_t op) {
    if (native(op) || special(op)) return true;
    emu_.setPc(pc_);
    if (emu_.step() != zjq0emu::Result::Done) return false;
    pc_ = emu_.pc();
    return true;
}

uint16_t Core0::sp() {
    uint16_t v;
    access_.stackPointer(v);
    return v;
}

// SP moves down first and the value goes to the new top: with SP at 0xFE20, pushing the word
// 0x1234 leaves SP at 0xFE1E, 0x34 there and 0x12 at 0xFE1F.
void Core0::push(uint16_t v, unsigned size) {
    const uint16_t at = uint16_t(sp() - size);
    access_.moveStack(at);
    if (size == 2)
        access_.writeWord(at, v, zjq0emu::kSpaceData);
    else
        access_.writeByte(at, uint8_t(v), zjq0emu::kSpaceData);
}

uint16_t Core0::pop(unsigned size) {
    const uint16_t at = sp();
    uint16_t v = 0;
    if (size == 2) {
        access_.readWord(at, v, zjq0emu::kSpaceData);
    } else {
        uint8_t b = 0;
        access_.readByte(at, b, zjq0emu::kSpaceData);
        v = b;
    }
    access_.moveStack(uint16_t(at + size));
    return v;
}

// False leaves pc_ and state_ as they were, so the next handler can take the same opcode.
bool Core0::native(uint8_t op) {
    const uint16_t next = uint16_t(pc_ + 1);
    switch (op) {
    case 0x8F: // RETI
    case 0x9F: // RETB
        // The reverse of BRK's order: PC comes off first, then PSW, three bytes in all.
        pc_ = pop(2);
        write(kPsw, uint8_t(pop(1)));
        return true;
    case 0xBF: // BRK
        // PSW is saved before its IE bit is cleared, so the return restores the old setting.
        push(read(kPsw, false), 1);
        push(next, 2);
        write(kPsw, uint8_t(read(kPsw, false) & ~kIe));
        pc_ = word(0x003E);
        return true;
    case 0xC0: // MOVW AX,AX
    case 0xD0:
    case 0xE0: // XCHW AX,AX
        pc_ = next;
        return true;
    case 0x71: { // STOP, HALT
        const uint8_t s = read(next, true);
        // Other second bytes are not handled here. pc_ is moved past both bytes before standby, so
        // execution would go on behind the instruction.
        if (s != 0x00 && s != 0x10) return false;
        pc_ = uint16_t(pc_ + 2);
        state_ = State::Standby;
        return true;
    }
    default:
        return false;
    }
}

// ---- the emulator's access: every access succeeds ----

bool Core0::Access::readBit(uint16_t addr, unsigned bit, uint8_t& v, unsigned) {
    const uint8_t b = cpu_.read(addr, false);
    cpu_.accessed(addr, b, false, false);
    v = (b >> bit) & 1;
    return true;
}

bool Core0::Access::readByte(uint16_t addr, uint8_t& v, unsigned space) {
    const bool fetch = space == zjq0emu::kSpaceFetch;
    v = cpu_.read(addr, fetch);
    // Instruction fetches are not reported as data accesses.
    if (!fetch) cpu_.accessed(addr, v, false, false);
    return true;
}

bool Core0::Access::readWord(uint16_t addr, uint16_t& v, unsigned) {
    v = cpu_.word(addr);
    cpu_.accessed(addr, v, false, true);
    return true;
}

bool Core0::Access::writeBit(uint16_t addr, unsigned bit, uint8_t v, unsigned) {
    // The whole byte is rewritten and reported: setting bit 3 of 0x10 writes 0x18. The read half
    // is not reported.
    uint8_t b = cpu_.peek(addr);
    b = uint8_t(v ? b | 1u << bit : b & ~(1u << bit));
    cpu_.write(addr, b);
    cpu_.accessed(addr, b, true, false);
    return true;
}

bool Core0::Access::writeByte(uint16_t addr, uint8_t v, unsigned) {
    cpu_.write(addr, v);
    cpu_.accessed(addr, v, true, false);
    return true;
}

bool Core0::Access::writeWord(uint16_t addr, uint16_t v, unsigned) {
    cpu_.write(addr, uint8_t(v));
    // The high byte's address wraps from 0xFFFF to 0. Both bytes are written before the single
    // word report.
    cpu_.write(uint16_t(addr + 1), uint8_t(v >> 8));
    cpu_.accessed(addr, v, true, true);
    return true;
}

// Bank n's X ... H lie at 0xFEF8 - 8n ... 0xFEFF - 8n; bank 31 stands for
// the one PSW selects.
uint16_t Core0::Access::regAddr(uint16_t id) const {
    unsigned bank = id >> 11;
    if (bank == 31) {
        const uint8_t psw = cpu_.reg(kPsw);
        // The bank number is PSW bit 3 plus twice bit 5, so a PSW of 0x28 selects bank 3.
        bank = ((psw >> 3) & 1) | ((psw >> 4) & 2);
    }
    const unsigned r = id & 0x7FF;
    // Numbers below 8 are byte registers, those from 256 on are pairs: 257 in bank 1 gives offset
    // 2, address 0xFEF2.
    const unsigned offset = r < 8 ? r : 2 * ((r - 256) & 3);
    return uint16_t(0xFEF8 - 8 * (bank & 3) + offset);
}

uint16_t Core0::Access::regWord(uint16_t a) const {
    return uint16_t(cpu_.reg(a) | cpu_.reg(uint16_t(a + 1)) << 8);
}

bool Core0::Access::readReg(uint16_t id, uint16_t& v) {
    const uint16_t a = regAddr(id);
    v = (id & 0x7FF) < 8 ? cpu_.reg(a) : regWord(a);
    return true;
}

bool Core0::Access::writeReg(uint16_t id, uint16_t v) {
    const uint16_t a = regAddr(id);
    cpu_.setReg(a, uint8_t(v));
    if ((id & 0x7FF) >= 8) cpu_.setReg(uint16_t(a + 1), uint8_t(v >> 8));
    return true;
}

bool Core0::Access::stackPointer(uint16_t& sp) {
    sp = regWord(kSp);
    return true;
}

bool Core0::Access::moveStack(uint16_t sp) {
    cpu_.setReg(kSp, uint8_t(sp));
    cpu_.setReg(uint16_t(kSp + 1), uint8_t(sp >> 8));
    return true;
}

} // namespace hwsim
