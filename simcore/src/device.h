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
    // 64 bytes, so that an entry's offset is its index shifted.
    struct Cached_Decode {
        Decode_Record record;
        Kind* kind = nullptr;
        uint64_t key = ~uint64_t{0}; // no key of a 20-bit address
        uint8_t unused[24] = {};
    };
    static_assert(sizeof(Cached_Decode) == 64, "an entry is 64 bytes");
    // The PC (20 bits), the four fetched bytes and the fifth in 60 bits.
    static uint64_t keyOf(uint32_t pc, uint32_t word, uint8_t fifth) {
        return uint64_t{fifth} << 52 | uint64_t{word} << 20 | pc;
    }
    static constexpr unsigned kCacheSize = 1024;

  public:
    // The step's path: decode at PC (from the cache when both fetches bring
    // the same bytes) and run the kind on the cached record, which nothing
    // changes while the kind runs (a skip decodes the next address, which
    // is another entry). The step passes the bus it holds itself.
    int32_t run(const uint32_t& pc, const Bus& bus) {
        const Decode_Record* d = nullptr;
        Kind& kind = decodeCached(pc, bus, d);
        return kind.execute(*d);
    }

  private:
    Kind& decodeCached(const uint32_t& pc, const Bus& bus, const Decode_Record*& d) const;
    Kind& decodeWord(uint32_t w, uint8_t fifth, Decode_Record& d) const;
    // Decodes anew into the entry of the key's PC; out of line, so that the
    // step holds no value across it.
    [[gnu::noinline]] const Cached_Decode& refill(uint64_t key, uint32_t w, uint8_t fifth) const;

    const Instruction_Table& table_;
    mutable Cached_Decode cache_[kCacheSize];
};

// PC: a 20-bit address, which no fetch changes. It is read again after each
// fetch, so that the step holds fewer values across the calls.
[[gnu::always_inline]] inline Kind& Decoder::decodeCached(const uint32_t& pc, const Bus& bus,
                                                         const Decode_Record*& d) const {
    const uint32_t w = bus.cb.fetch32(pc);
    const uint8_t fifth = static_cast<uint8_t>(bus.cb.fetch8((pc + 4) & kAddrMask));
    const uint64_t key = keyOf(pc, w, fifth);
    const Cached_Decode* c = &cache_[pc & (kCacheSize - 1)];
    if (c->key != key) c = &refill(key, w, fifth);
    d = &c->record;
    return *c->kind;
}

struct Device {
    Cpu_State cpu;
    Bus bus;
    bool connected = false;
    Memory_Map map;
    Instruction_Table table;
    Decoder decoder{table};
};

} // namespace zjqsim
