// Disassembly text: objana decodes one instruction, genmne formats it in
// fixed columns with symbols, SFR names and bit names.
#include "dasm_state.h"
#include "kernel_calls.h"
#include "mvxdasm.h"
#include "zjq0_isa.h"

#include <cstring>

using namespace zjq0;

DasmState g_dasm;

namespace {

constexpr int kLineLen = 2048;
constexpr int kColAddr = 0, kColBytes = 5, kColMnemonic = 20, kColOperands = 26;

// Option word bits.
constexpr uint16_t kOptOffset = 1, kOptFunctional = 2, kOptExact = 8;

struct Decoded {
    uint16_t addr16 = 0;
    uint32_t addr32 = 0;
    uint8_t bytes[4] = {}; // copied from the caller: the skipped byte and the instruction
    unsigned skip = 0;
    unsigned form = 0;
};

Decoded g_dec;
uint16_t g_options = kOptOffset | kOptFunctional;
bool g_absolute = false;
char g_line[kLineLen + 1];
// The line's characters from here on are still the spaces of an earlier
// fill: a line is filled again only as far as the last one was written.
int g_lineDirty = kLineLen;
char* g_field[4];
char g_name[kNameMax];
char g_text[kNameMax + 32];

const char* const kPswBit[8] = {"CY", "ISP", nullptr, "RBS0", "AC", "RBS1", "Z", "IE"};

// Appends to the operand field without running past the line buffer.
struct Writer {
    char* p;
    char* end;
    void put(const char* s) {
        while (*s && p < end)
            *p++ = *s++;
    }
    void put(char c) {
        if (p < end) *p++ = c;
    }
};

// The two upper-case hexadecimal digits of every byte.
struct HexPairs {
    char digits[256][2];
};

constexpr HexPairs buildHexPairs() {
    HexPairs h{};
    for (unsigned b = 0; b < 256; ++b) {
        h.digits[b][0] = "0123456789ABCDEF"[b >> 4];
        h.digits[b][1] = "0123456789ABCDEF"[b & 15];
    }
    return h;
}

constexpr HexPairs kHexPairs = buildHexPairs();

void putHexByte(char* dst, uint8_t b) {
    dst[0] = kHexPairs.digits[b][0];
    dst[1] = kHexPairs.digits[b][1];
}

// The hexadecimal digits of v without leading zeros ("0" for 0) at p, in
// the case of digits; returns the end (not terminated).
char* putDigits(char* p, uint32_t v, const char* digits) {
    int n = 1;
    while (n < 8 && (v >> (4 * n)) != 0)
        ++n;
    for (int i = n - 1; i >= 0; --i, v >>= 4)
        p[i] = digits[v & 15];
    return p + n;
}

constexpr char kUpperHex[] = "0123456789ABCDEF", kLowerHex[] = "0123456789abcdef";

// Lower-case hexadecimal with "0x", "0" alone for 0; terminated.
char* putPrefixedHex(char* p, uint32_t v) {
    if (v != 0) *p++ = '0', *p++ = 'x';
    p = putDigits(p, v, kLowerHex);
    *p = 0;
    return p;
}

// Upper-case hexadecimal with "H", a leading "0" before a letter.
void putNumber(Writer& w, uint32_t v) {
    char buf[16];
    char* end = putDigits(buf, v & 0xFFFFF, kUpperHex);
    *end = 0;
    if (buf[0] > '9') w.put('0');
    w.put(buf);
    w.put('H');
}

enum SymFound { kSymNone, kSymExact, kSymOffset };

// Symbol text of a 16-bit address into g_text.
SymFound symbolOf(uint16_t address) {
    uint32_t key = address;
    if (kcSymIsInBkArea(address) == 0) {
        if (kcSymIsInBkArea(g_dec.addr32) == 0) {
            key |= g_dec.addr32 & 0xF0000;
        } else {
            uint16_t bank = 0;
            if (kcSymGetBkNo(&bank) != 0) return kSymNone;
            key |= static_cast<uint32_t>(bank) << 16;
        }
    }
    // The kernel writes the name straight into the symbol text.
    uint32_t offset = 0;
    if (g_options & kOptExact) {
        g_text[0] = 0;
        if (kcSymGetOffset(1, key, g_text, &offset) != 0 || offset != 0) return kSymNone;
        g_text[kNameMax - 1] = 0;
        return kSymExact;
    }
    if (g_options & kOptOffset) {
        g_text[0] = 0;
        if (kcSymGetOffset(1, key, g_text, &offset) != 0) return kSymNone;
        g_text[kNameMax - 1] = 0;
        if (offset == 0) return kSymExact;
        char* end = g_text + std::strlen(g_text);
        *end++ = '+';
        putPrefixedHex(end, offset);
        return kSymOffset;
    }
    putPrefixedHex(g_text, key);
    return kSymExact;
}

bool sfrQuery(uint32_t address, uint8_t bit, uint16_t kind) {
    g_name[0] = 0;
    if (kcSfrGetSym(address, bit, kind, g_name) != 0) return false;
    g_name[kNameMax - 1] = 0;
    return true;
}

// SFR name of an address into g_name, chosen by the operand's access flags.
bool sfrName(uint32_t address, uint8_t flags, uint8_t bit) {
    if (address < 0xF000) return false;
    if ((flags & kAfWord) && sfrQuery(address, 0, kSfrWord)) return true;
    if ((flags & kAfByte) && sfrQuery(address, 0, kSfrByte)) return true;
    if ((flags & kAfBit) && sfrQuery(address, bit, kSfrBit)) return true;
    return sfrQuery(address, 0, kSfrByte);
}

// sfr, sfrp, saddr, saddrp: exact symbol, SFR name, symbol with offset, number.
void putDataAddress(Writer& w, uint16_t address, uint8_t flags) {
    const SymFound s = symbolOf(address);
    if (s == kSymExact) return w.put(g_text);
    if (sfrName(address, flags, 0)) return w.put(g_name);
    if (s == kSymOffset) return w.put(g_text);
    putNumber(w, address);
}

// Code targets: symbol (with offset), else number.
void putCodeAddress(Writer& w, uint16_t address) {
    if (symbolOf(address) != kSymNone) return w.put(g_text);
    putNumber(w, address);
}

// Address part of a bit operand: SFR name, else symbol, else number.
void putBitBase(Writer& w, uint16_t address, uint8_t flags, uint8_t bit) {
    if (sfrName(address, flags, bit)) return w.put(g_name);
    putCodeAddress(w, address);
}

void putBitOperand(Writer& w, uint16_t address, uint8_t bit, uint8_t flags, bool saddr) {
    g_name[0] = 0;
    if (kcSymGetBitSymbol(1, address, bit, g_name) == 0) {
        g_name[kNameMax - 1] = 0;
        return w.put(g_name);
    }
    if ((!saddr || address >= 0xFF00) && sfrQuery(address, bit, kSfrBit)) return w.put(g_name);
    putBitBase(w, address, flags, bit);
    w.put('.');
    w.put(static_cast<char>('0' + bit));
}

void putOperand(Writer& w, const IsaForm& f, const IsaOperand& op, const uint8_t* b, int psw_bit) {
    if (op.text == kTxPswDot && psw_bit >= 0 && kPswBit[psw_bit]) return w.put(kPswBit[psw_bit]);
    w.put(fixedText(op.text, g_absolute));
    const uint8_t o = op.offset, v = b[o];
    switch (op.kind) {
    case kOkR:
        return w.put(reg8Name(v & 7, g_absolute));
    case kOkBOrC:
        return w.put((v & 1) ? "B" : "C");
    case kOkSfr:
        return putDataAddress(w, 0xFF00 + v, op.access & kAfByte);
    case kOkSfrp:
        return putDataAddress(w, 0xFF00 + v, op.access & kAfWord);
    case kOkSaddr:
    case kOkSaddrp:
        return putDataAddress(w, saddrOf(v), op.access);
    case kOkAddr16: {
        const uint16_t a = static_cast<uint16_t>(v + 256 * b[o + 1]);
        if (sfrName(a, op.access, 0)) return w.put(g_name);
        return putCodeAddress(w, a);
    }
    case kOkAddr11:
        return putCodeAddress(w, static_cast<uint16_t>(0x800 + ((v & 0x70) << 4) + b[o + 1]));
    case kOkAddr5:
        w.put('[');
        putCodeAddress(w, static_cast<uint16_t>((v & 0x3E) + 0x40));
        return w.put(']');
    case kOkWord:
        return putNumber(w, v + 256u * b[o + 1]);
    case kOkByte:
        return putNumber(w, v);
    case kOkBit:
        return w.put(static_cast<char>('0' + ((v >> 4) & 7)));
    case kOkRbn: {
        w.put("RB");
        return w.put(static_cast<char>('0' + (((v >> 3) & 1) + ((v >> 4) & 2))));
    }
    case kOkSaddrBit:
        return putBitOperand(w, saddrOf(b[o + 1]), (v >> 4) & 7, op.access, true);
    case kOkSfrBit:
        return putBitOperand(w, 0xFF00 + b[o + 1], (v >> 4) & 7, op.access, false);
    case kOkRp:
        return w.put(reg16Name((v >> 1) & 3, g_absolute));
    case kOkRel: {
        const int d = static_cast<int8_t>(v);
        return putCodeAddress(w, static_cast<uint16_t>(g_dec.addr16 + f.length + d));
    }
    case kOkHlByte:
        w.put("[HL+");
        putNumber(w, b[o + 1]);
        return w.put(']');
    default:
        return;
    }
}

} // namespace

MVXDASM_API void sxadinit(void) {
    g_field[0] = g_line + kColAddr;
    g_field[1] = g_line + kColBytes;
    g_field[2] = g_line + kColMnemonic;
    g_field[3] = g_line + kColOperands;
    g_dasm.branchLimit = 0xFB00;
}

MVXDASM_API uint16_t objana(uint32_t address, const unsigned char* code) {
    g_dasm.message = 0;
    sxadinit();
    g_dec = Decoded{};
    g_dec.addr32 = address;
    g_dec.addr16 = static_cast<uint16_t>(address);
    if (!code) return 1;
    std::memcpy(g_dec.bytes, code, sizeof g_dec.bytes);
    for (;;) {
        bool first_undefined = false;
        const unsigned form = decode(g_dec.bytes + g_dec.skip, &first_undefined);
        if (!first_undefined) {
            if (form == 0) return 1;
            g_dec.form = form;
            return static_cast<uint16_t>(kForms[form].length + g_dec.skip);
        }
        // A second undefined byte ends the decode; the line then shows that
        // byte at its own address.
        if (++g_dec.skip == 2) {
            g_dec.skip = 1;
            return 1;
        }
        ++g_dec.addr32;
        ++g_dec.addr16;
    }
}

MVXDASM_API int32_t genmne(char** text) {
    std::memset(g_line, ' ', static_cast<size_t>(g_lineDirty));
    g_line[kLineLen] = 0;
    g_lineDirty = kColOperands;
    const uint8_t* b = g_dec.bytes + g_dec.skip;
    unsigned shown = 1;
    if (g_dec.form == 0 || g_dec.skip != 0) {
        g_line[kColMnemonic] = '?';
        g_line[kColMnemonic + 1] = 0;
    } else {
        const IsaForm& f = kForms[g_dec.form];
        const IsaMnemonic& m = kMnemonics[f.mnemonic];
        shown = f.length;
        std::memcpy(g_line + kColMnemonic, m.text, m.length);
        int psw_bit = -1;
        if (f.mnemonic >= kMnMov1 && f.mnemonic <= kMnClr1) {
            const uint8_t src = (f.mnemonic == kMnSet1 || f.mnemonic == kMnClr1) ? b[0] : b[1];
            psw_bit = (src >> 4) & 7;
        }
        Writer w{g_line + kColOperands, g_line + kLineLen};
        if (f.op[0].text || f.op[0].kind) putOperand(w, f, f.op[0], b, psw_bit);
        if (f.op[1].text || f.op[1].kind) {
            w.put(',');
            putOperand(w, f, f.op[1], b, psw_bit);
        }
        const int end = static_cast<int>(w.p - g_line);
        g_lineDirty = end > kColMnemonic + m.length ? end : kColMnemonic + m.length;
    }
    putHexByte(g_line + kColAddr, static_cast<uint8_t>(g_dec.addr16 >> 8));
    putHexByte(g_line + kColAddr + 2, static_cast<uint8_t>(g_dec.addr16));
    for (unsigned i = 0; i < shown; ++i)
        putHexByte(g_line + kColBytes + 2 * i, b[i]);
    if (text) *text = g_line;
    return g_dasm.message;
}

MVXDASM_API int32_t objsetmode(uint8_t operation, uint32_t* mask) {
    if (!mask) return -1;
    if (operation == 0) {
        uint32_t m = (g_options & kOptOffset) ? 1 : 2;
        m |= (g_options & kOptFunctional) ? 4 : 8;
        m |= 0x20;
        if (g_options & kOptExact) m = (m | 64) & ~3u;
        *mask = m;
        return 0;
    }
    if (operation != 1 || *mask > 127) return -1;
    const uint32_t m = *mask;
    if (m & 1) g_options = static_cast<uint16_t>((g_options | kOptOffset) & ~kOptExact);
    if (m & 2) g_options &= static_cast<uint16_t>(~(kOptOffset | kOptExact));
    if (m & 4) g_options |= kOptFunctional, g_absolute = false;
    if (m & 8) g_options &= static_cast<uint16_t>(~kOptFunctional), g_absolute = true;
    if (m & 64) g_options |= kOptExact;
    return 0;
}
