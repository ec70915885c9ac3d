// The first-core CPU that every board with a first-core target runs: the
// shared emulator's semantics, the instructions only a running CPU has
// (RETI, RETB and BRK; HALT and STOP, after which it stands by; 0xC0, 0xD0
// and 0xE0, which the emulator refuses and which change nothing), the
// register banks and the stack, and the run thread that executes slices of
// instructions at a bounded rate. A board fills the hooks: its bus (how the
// CPU's reads and writes reach its stores, and what it traces of them), its
// events (what stops the program before or after an instruction, and what
// an access does to the detectors), and its monitor (the instructions it
// takes over).
#pragma once
#include <zjq0emu.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace hwsim {

class Core0 {
  public:
    Core0(const Core0&) = delete;
    Core0& operator=(const Core0&) = delete;

    // Guards the board against the run thread; board requests hold it.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mx_); }
    // Locked: the program runs or stands by.
    bool running() const { return state_ != State::Stopped; }
    // Locked: instructions executed since the CPU was made.
    uint64_t executed() const { return executed_; }

  protected:
    enum class State { Stopped, Running, Standby };
    // PC is where the board keeps the program counter; RATE instructions
    // run a millisecond on the run thread.
    Core0(uint16_t& pc, unsigned rate) : Core0(&pc, rate) {}
    // The program counter is the CPU's own.
    explicit Core0(unsigned rate) : Core0(nullptr, rate) {}
    // The board's destructor ends the run thread first, while its hooks
    // still have their board.
    ~Core0();
    void endThread();

  private:
    // PC null: the CPU's own, taken once the members exist.
    Core0(uint16_t* pc, unsigned rate);

  protected:

    // ---- the bus ----
    // A read by an instruction (FETCH: an operand or opcode byte).
    virtual uint8_t read(uint16_t a, bool fetch) = 0;
    // The read of a bit operation's read-modify-write, unobserved.
    virtual uint8_t peek(uint16_t a) = 0;
    // A write by an instruction.
    virtual void write(uint16_t a, uint8_t v) = 0;
    // The register file (banks, SP, PSW): unobserved reads and writes.
    virtual uint8_t reg(uint16_t a) = 0;
    virtual void setReg(uint16_t a, uint8_t v) = 0;

    // ---- the events ----
    // Before the instruction at AT (FIRST: the first since a start): its
    // opcode byte into OP, or false when the program stops before it.
    virtual bool before(uint16_t at, bool first, uint8_t& op) = 0;
    // A data access of an instruction, done (WORD: V is a word at A).
    virtual void accessed(uint16_t a, uint16_t v, bool write, bool word) = 0;
    // After an instruction; false when the program stopped.
    virtual bool after() = 0;
    // The emulator refused the instruction at the PC.
    virtual void refused() = 0;

    // ---- the monitor ----
    // An instruction the board executes itself; false for any other.
    virtual bool special(uint8_t op) { return (void)op, false; }

    // Locked: one instruction with the hooks; false when the program
    // stopped or stands by.
    bool stepOne();
    // Locked: the instruction OP at the PC, with no event checked and
    // nothing counted; false when the emulator refuses it.
    bool stepBare(uint8_t op);
    // Locked: the run thread is there and sees the new state.
    void wake();
    uint16_t word(uint16_t a) {
        return uint16_t(read(a, false) | read(uint16_t(a + 1), false) << 8);
    }
    // SIZE bytes (1 or 2) of V pushed below the stack pointer.
    void push(uint16_t v, unsigned size);

    // The emulator's access: instruction reads and writes go to the bus,
    // then to the events; registers to the register file.
    class Access final : public zjq0emu::Access {
      public:
        explicit Access(Core0& cpu) : cpu_(cpu) {}
        bool readBit(uint16_t addr, unsigned bit, uint8_t& v, unsigned space) override;
        bool readByte(uint16_t addr, uint8_t& v, unsigned space) override;
        bool readWord(uint16_t addr, uint16_t& v, unsigned space) override;
        bool writeBit(uint16_t addr, unsigned bit, uint8_t v, unsigned space) override;
        bool writeByte(uint16_t addr, uint8_t v, unsigned space) override;
        bool writeWord(uint16_t addr, uint16_t v, unsigned space) override;
        bool readReg(uint16_t id, uint16_t& v) override;
        bool writeReg(uint16_t id, uint16_t v) override;
        bool stackPointer(uint16_t& sp) override;
        bool moveStack(uint16_t sp) override;

      private:
        uint16_t regAddr(uint16_t id) const;
        uint16_t regWord(uint16_t a) const;
        Core0& cpu_;
    };

  private:
    uint16_t ownPc_ = 0;

  protected:
    uint16_t& pc_;
    State state_ = State::Stopped;
    bool first_ = false; // the next instruction is the first since a start
    unsigned rate_;
    uint64_t executed_ = 0;
    std::mutex mx_;
    std::condition_variable cv_;
    Access access_{*this};

  private:
    bool native(uint8_t op);
    uint16_t sp();
    uint16_t pop(unsigned size);
    void loop();

    zjq0emu::Emulator emu_{access_};
    std::thread thread_;
    bool quit_ = false;
};

} // namespace hwsim
