// Instruction decoder: eight opcode maps and one operand extraction per kind,
// all derived from the kind table at compile time.
#include "device.h"

namespace zjqsim {
namespace {

// Map entries: a kind, or 0x8000 | the next map for a prefix; 0x100 also
// takes the fifth code byte.
constexpr uint16_t kPrefix = 0x8000, kTakeFifth = 0x100;

// Map 0 takes the first code byte, maps 1 to 3 the byte after 0x61, 0x71 or 0x31, and map 4 the
// byte after 0x11. Maps 5 to 7 follow 0x11 plus one of those three prefixes.
struct Maps {
    uint16_t entry[8][256];
};

constexpr unsigned hexDigit(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    // The parser runs in constant evaluation, where reaching a throw stops the build, so a
    // malformed pattern cannot get into the maps.
    throw "pattern: not an opcode byte";
}

// Moves the caller's pointer past the digits; with no digit there it returns 0 and moves nothing.
constexpr unsigned numberAt(const char*& p) {
    unsigned v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + unsigned(*p++ - '0');
    return v;
}

// One opcode byte of a pattern: the base, and for the varying last byte
// its step and the values of its range.
struct Opcode_Byte {
    unsigned base = 0, step = 0;
    bool values[16] = {true};
};

// Reads two hex digits and, after a '+', a step letter or digit and a bracketed list of ranges.
// For example 50+r[1-3] gives base 0x50, step 1 and values 1 to 3, hence the opcodes 0x51, 0x52
// and 0x53.
constexpr const char* parseByte(const char* p, Opcode_Byte& b) {
    b = Opcode_Byte{};
    b.base = hexDigit(p[0]) * 16 + hexDigit(p[1]);
    p += 2;
    if (*p != '+') return p;
    ++p;
    b.step = *p == 'r' ? 1 : *p == '2' ? 2 : 0x10;
    while (*p != '[')
        ++p;
    // A fixed byte stands for value 0 alone; a range must name 0 itself to include it.
    b.values[0] = false;
    do {
        // Steps over '[' on the first round and over ',' on later ones.
        ++p;
        const unsigned lo = numberAt(p);
        // A number without '-' is a range of one.
        const unsigned hi = *p == '-' ? numberAt(++p) : lo;
        for (unsigned v = lo; v <= hi; ++v)
            b.values[v] = true;
    } while (*p == ',');
    return p + 1; // past ']'
}

// Enters the kind at every opcode sequence of its pattern, walking the
// prefixes from the first map.
constexpr void enter(Maps& m, uint16_t kind, const char* p) {
    // Alternatives are separated by '|', and each starts again from map 0.
    while (*p) {
        unsigned map = 0;
        bool have = false;
        Opcode_Byte last;
        for (; *p && *p != '|'; ++p) {
            if (*p == ' ' || (*p >= 'a' && *p <= 'z')) continue; // operand bytes
            // Another opcode byte follows, so the one before it must be a prefix that selects the
            // next map. Only its base is looked up, not its range.
            if (have) {
                const uint16_t e = m.entry[map][last.base];
                if (!(e & kPrefix)) throw "pattern: a byte before the last is no prefix";
                map = e & 7;
            }
            // One back, because the loop's own increment steps over the last character parsed.
            p = parseByte(p, last) - 1;
            have = true;
        }
        if (*p == '|') ++p;
        for (unsigned v = 0; v < 16; ++v) {
            if (!last.values[v]) continue;
            uint16_t& e = m.entry[map][(last.base + last.step * v) & 0xFF];
            // This also stops a pattern from overwriting a prefix entry, since those are filled in
            // first.
            if (e != kUndefined) throw "pattern: an opcode of two kinds";
            e = kind;
        }
    }
}

// The order matters: entries are cleared, then prefixes set, then patterns entered, because
// enter() follows the prefixes already in the maps.
constexpr Maps buildMaps() {
    Maps m{};
    for (auto& map : m.entry)
        for (uint16_t& e : map)
            e = kUndefined;
    m.entry[0][0x61] = kPrefix | 1;
    m.entry[0][0x71] = kPrefix | 2;
    m.entry[0][0x31] = kPrefix | 3;
    m.entry[0][0x11] = kPrefix | kTakeFifth | 4;
    m.entry[4][0x61] = kPrefix | 5;
    m.entry[4][0x71] = kPrefix | 6;
    m.entry[4][0x31] = kPrefix | 7;
    for (uint16_t k = 0; k < kKindCount; ++k)
        enter(m, k, kKindRows[k].pattern);
    return m;
}

constexpr Maps kMaps = buildMaps();

// The extractions by kind, one byte each.
struct Extractions {
    Extraction of[kKindCount];
};

constexpr Extractions buildExtractions() {
    Extractions x{};
    for (unsigned k = 0; k < kKindCount; ++k)
        x.of[k] = kKindRows[k].extraction;
    return x;
}

constexpr Extractions kExtractions = buildExtractions();

// Returns the clocks that the extraction adds.
uint32_t extract(unsigned kind, uint32_t cw, Decode_Record& d) {
    // The first code byte is the lowest. Prefixes are already shifted out, so op is the opcode
    // proper and b1 to b3 are the bytes after it.
    const uint32_t op = cw & 0xFF, b1 = (cw >> 8) & 0xFF, b2 = (cw >> 16) & 0xFF, b3 = cw >> 24;
    const uint16_t w12 = static_cast<uint16_t>(b1 | b2 << 8);
    const uint8_t bit = static_cast<uint8_t>((op >> 4) & 7);
    // Fields that a case does not set keep the zero that decodeWord gave them.
    switch (kExtractions.of[kind]) {
    case Extraction::None:
        break;
    case Extraction::Reg:
        d.reg = op & 7;
        break;
    case Extraction::RegImm:
        d.reg = op & 7, d.imm = b1;
        break;
    case Extraction::Pair:
        // The pair number sits in opcode bits 1 and 2: 0x16 gives pair 3.
        d.reg = (op >> 1) & 3;
        break;
    case Extraction::PairImm16:
        d.reg = (op >> 1) & 3, d.imm = w12;
        break;
    case Extraction::PairHi:
        d.reg = (op >> 4) & 3;
        break;
    case Extraction::Imm:
        d.imm = b1;
        break;
    case Extraction::Imm16:
        d.imm = w12;
        break;
    case Extraction::ImmOp7:
        d.imm = (op >> 4) & 7;
        break;
    case Extraction::ImmOpF:
        d.imm = (op >> 4) & 0xF;
        break;
    case Extraction::Imm16Seg:
        // The low 16 bits of the target go to imm and the top four to bit, where the 20-bit branch
        // joins them again.
        d.imm = w12, d.bit = b3 & 0xF;
        break;
    case Extraction::Addr:
        d.addr = b1;
        break;
    case Extraction::Addr16:
        d.addr = w12;
        break;
    case Extraction::AddrImm:
        d.addr = b1, d.imm = b2;
        break;
    case Extraction::AddrImmPsw:
        d.addr = b1, d.imm = b2;
        // 0xFA is the low byte of the PSW address; that destination costs two more clocks.
        return b1 == 0xFA ? 2 : 0;
    case Extraction::AddrImm16:
        d.addr = b1, d.imm = static_cast<uint16_t>(b2 | b3 << 8);
        break;
    case Extraction::Addr16Imm:
        d.addr = w12, d.imm = b3;
        break;
    case Extraction::Psw:
        d.addr = 0xFA;
        break;
    case Extraction::PswBank:
        d.addr = 0xFA, d.imm = (op >> 4) & 3;
        break;
    case Extraction::Callt:
        // Table index 0 to 31: opcode 0x95 gives 1 * 8 + 1 = 9.
        d.addr = (op & 3) * 8 + ((op >> 4) & 7);
        break;
    case Extraction::Bit:
        d.bit = bit;
        break;
    case Extraction::BitAddr:
        d.bit = bit, d.addr = b1;
        break;
    case Extraction::BitAddr16:
        d.bit = bit, d.addr = w12;
        break;
    case Extraction::BitAddrImm:
        d.bit = bit, d.addr = b1, d.imm = b2;
        break;
    case Extraction::BitImm:
        d.bit = bit, d.imm = b1;
        break;
    }
    return 0;
}

// Indexed by instruction length. Lengths 4 and 5 both keep the whole word, as the fifth byte has
// its own field.
constexpr uint32_t kCodeMask[6] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

} // namespace

[[gnu::noinline]] Kind& Decoder::decodeWord(uint32_t w, uint8_t fifth, Decode_Record& d) const {
    // The record may be a reused cache entry, so fields of the previous decode must go first.
    d = Decode_Record{};
    d.fifth = fifth;
    uint32_t cw = w;
    uint16_t e = kMaps.entry[0][cw & 0xFF];
    // Runs at most twice, since only maps 0 and 4 hold prefixes. Each round drops one prefix from
    // the low end.
    while (e & kPrefix) {
        cw >>= 8;
        // Behind 0x11 the fifth byte fills the freed top byte, so the extraction still sees four
        // code bytes.
        if (e & kTakeFifth) cw |= uint32_t{d.fifth} << 24;
        e = kMaps.entry[e & 7][cw & 0xFF];
    }
    const uint32_t added = extract(e, cw, d);
    const Instruction_Entry& entry = table_[e];
    d.length = entry.length;
    d.clocks = entry.clocks + added;
    // Taken from the unshifted word, so the prefix stays visible: the common skip tests the low
    // byte for 0x11.
    d.code = w & kCodeMask[entry.length <= 5 ? entry.length : 5];
    return *entry.instruction;
}

const Decoder::Cached_Decode& Decoder::refill(uint64_t key, uint32_t w, uint8_t fifth) const {
    // The PC is the low 20 bits of the key, and its low 10 bits choose the entry. 0x00400 and
    // 0x00800 share entry 0, so each replaces the other.
    Cached_Decode& c = cache_[key & kAddrMask & (kCacheSize - 1)];
    c.kind = &decodeWord(w, fifth, c.record);
    c.key = key;
    return c;
}

Kind& Decoder::decode(Decode_Record& d) const {
    const Decode_Record* cached = nullptr;
    Kind& kind = decodeCached(cpu().pc & kAddrMask, bus(), cached);
    // A copy, so the caller's record outlasts a later refill of the same entry.
    d = *cached;
    return kind;
}

// The record passed in is ignored; what runs is decided by the PC alone.
int32_t Decoder::execute(const Decode_Record&) {
    return run(cpu().pc & kAddrMask, bus());
}

int32_t Decoder::skip(const Decode_Record&) {
    const Decode_Record* d = nullptr;
    Kind& kind = decodeCached(cpu().pc & kAddrMask, bus(), d);
    // The kind decides what passing over it costs and how far the PC moves.
    return kind.skip(*d);
}

} // namespace zjqsim
