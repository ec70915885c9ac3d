// The device: CPU state, bus, memory map, instruction table and decoder.
#pragma once
#include "core.h"

namespace zjqsim {

struct Instruction_Entry {
    Kind* instruction = nullptr;
    uint32_t length = 0;
    uint32_t clocks = 0;
};

class Instruction_Table {
  public:
    Instruction_Table() = default;
    Instruction_Table(const Instruction_Table&) = delete;
    Instruction_Table& operator=(const Instruction_Table&) = delete;
    ~Instruction_Table();

    // Creates the 479 objects; false (and nothing kept) when one cannot be made.
    bool build() noexcept;
    void attach(Cpu_State& cpu, Memory_Map& map, Bus& bus, Instruction& decoder);
    const Instruction_Entry& operator[](unsigned kind) const { return entries_[kind]; }

  private:
    Instruction_Entry entries_[kKindCount];
};

class Decoder : public Instruction {
  public:
    explicit Decoder(const Instruction_Table& table) : table_(table) {}
    // Fetches and decodes the instruction at the PC; changes no CPU state.
    Kind& decode(Decode_Record& d) const;
    int32_t execute(const Decode_Record&) override;
    int32_t skip(const Decode_Record&) override;

  private:
    // The last decode at each address (by its low bits), used again only
    // when both fetches bring the same bytes: new code decodes anew, and
    // the fetches happen as always.
    struct Cached_Decode {
        uint32_t pc = ~0u; // no 20-bit address
        uint32_t word = 0;
        uint8_t fifth = 0;
        Kind* kind = nullptr;
        Decode_Record record;
    };
    static constexpr unsigned kCacheSize = 1024;

    Kind& decodeCached(Decode_Record& d) const;
    Kind& decodeWord(uint32_t w, uint8_t fifth, Decode_Record& d) const;

    const Instruction_Table& table_;
    mutable Cached_Decode cache_[kCacheSize];
};

struct Device {
    Cpu_State cpu;
    Bus bus;
    bool connected = false;
    Memory_Map map;
    Instruction_Table table;
    Decoder decoder{table};
};

} // namespace zjqsim
