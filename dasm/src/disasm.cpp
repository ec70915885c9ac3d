// Disassembly text: objana decodes one instruction, genmne formats it in
// fixed columns with symbols, SFR names and bit names.
#include "dasm_state.h"
#include "kernel_calls.h"
#include "mvxdasm.h"
#include "zjq0_isa.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace zjq0;

DasmState g_dasm;

namespace {

constexpr int kLineLen = 2048;
constexpr int kColAddr = 0, kColBytes = 5, kColMnemonic = 20, kColOperands = 26;

// Option word bits.
constexpr uint16_t kOptOffset = 1, kOptFunctional = 2, kOptExact = 8;

// What genmne shows of the last decode: the address, the code bytes (byte 0
// lowest) and the form, 0 for "?". After an undefined first byte it is the
// byte after it, at its own address, shown as "?".
struct Decoded {
    uint32_t addr32 = 0;
    uint32_t bytes = 0;
    unsigned form = 0;
};

Decoded g_dec;
uint16_t g_options = kOptOffset | kOptFunctional;
// Room past the line's end for the short texts of a line that runs over:
// they are stored whole and cut at the end by the terminator at kLineLen,
// written after the text. Past a name that reaches the end, two operands
// add at most 40 characters in short pieces of at most 8.
constexpr int kSlack = 64;
char g_line[kLineLen + kSlack];
// The line's characters from here on are still the spaces of an earlier
// fill: a line is filled again only as far as the last one was written.
int g_lineDirty = kLineLen;
char* g_field[4] = {g_line + kColAddr, g_line + kColBytes, g_line + kColMnemonic,
                    g_line + kColOperands};
// Both are read in blocks of 32 past their text (textLength, putShort).
char g_name[kNameMax + 32];
char g_text[kNameMax + 32];

// The kernel's queries, each looked up once: a function the kernel lacks
// answers as kernel_calls.h says. C linkage, as the kernel's functions
// have: a pointer holds either.
extern "C" {
static uint16_t noSfrGetSym(uint32_t, uint8_t, uint16_t, char*) {
    return 0xFFFF;
}
static uint32_t noSymGetOffset(uint32_t, uint32_t, char*, uint32_t*) {
    return 0xFFFF;
}
static uint32_t noSymGetBitSymbol(uint32_t, uint32_t, uint32_t, char*) {
    return 0xFFFF;
}
static int32_t noSymIsInBkArea(uint32_t) {
    return 1;
}
static uint16_t noSymGetBkNo(uint16_t*) {
    return 0xFFFF;
}
}

struct Queries {
    decltype(&noSfrGetSym) sfrGetSym;
    decltype(&noSymGetOffset) symGetOffset;
    decltype(&noSymGetBitSymbol) symGetBitSymbol;
    decltype(&noSymIsInBkArea) symIsInBkArea;
    decltype(&noSymGetBkNo) symGetBkNo;
};

const Queries kKernel = {
    SfrGetSym ? SfrGetSym : noSfrGetSym,
    SymGetOffset ? SymGetOffset : noSymGetOffset,
    SymGetBitSymbol ? SymGetBitSymbol : noSymGetBitSymbol,
    SymIsInBkArea ? SymIsInBkArea : noSymIsInBkArea,
    SymGetBkNo ? SymGetBkNo : noSymGetBkNo,
};

// A text of at most 8 characters, padded with spaces to 8 (16 bytes, so
// that a table of them is indexed by a shift).
struct alignas(16) Piece {
    char text[8];
    uint8_t length;
};

Piece makePiece(const char* s) {
    Piece p;
    std::memset(p.text, ' ', sizeof p.text);
    const size_t n = std::strlen(s);
    std::memcpy(p.text, s, n < sizeof p.text ? n : sizeof p.text);
    p.length = static_cast<uint8_t>(n < sizeof p.text ? n : sizeof p.text);
    return p;
}

// The fixed texts, register names, PSW bit names and mnemonics as pieces;
// [0] functional, [1] absolute names.
struct Pieces {
    Piece fixed[2][32];
    Piece reg8[2][8];
    Piece reg16[2][4];
    Piece pswBit[8];
    Piece mnemonic[kMnemonicCount];
    bool pswNamed[8];
};

const char* const kPswBit[8] = {"CY", "ISP", nullptr, "RBS0", "AC", "RBS1", "Z", "IE"};

Pieces buildPieces() {
    Pieces t{};
    for (int a = 0; a < 2; ++a) {
        for (uint16_t c = 0; c < 32; ++c)
            t.fixed[a][c] = makePiece(fixedText(c, a != 0));
        for (unsigned c = 0; c < 8; ++c)
            t.reg8[a][c] = makePiece(reg8Name(c, a != 0));
        for (unsigned c = 0; c < 4; ++c)
            t.reg16[a][c] = makePiece(reg16Name(c, a != 0));
    }
    for (int i = 0; i < 8; ++i) {
        t.pswNamed[i] = kPswBit[i] != nullptr;
        t.pswBit[i] = makePiece(kPswBit[i] ? kPswBit[i] : "");
    }
    for (int i = 0; i < kMnemonicCount; ++i)
        t.mnemonic[i] = makePiece(kMnemonics[i].text);
    return t;
}

const Pieces kPieces = buildPieces();

// Appends to the operand field return the new end of the text. Names are
// cut at the line's end; short texts are stored whole, and what runs past
// the end stays in the slack (genmne holds the end at kLineLen).
char* lineEnd() {
    return g_line + kLineLen;
}
char* clip(char* p) {
    return p > lineEnd() ? lineEnd() : p;
}
char* put(char* p, const char* s, size_t n) {
    if (p >= lineEnd()) return p;
    const size_t room = static_cast<size_t>(lineEnd() - p);
    if (n > room) n = room;
    std::memcpy(p, s, n);
    return p + n;
}
char* put(char* p, const Piece& x) {
    std::memcpy(p, x.text, sizeof x.text);
    return p + x.length;
}
char* put(char* p, char c) {
    *p = c;
    return p + 1;
}

// The length of a terminated text in a buffer readable for 32 bytes past
// any point of its text.
size_t textLength(const char* s) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const auto hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const unsigned at = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16;
    if (at) return static_cast<size_t>(std::countr_zero(at));
    return 32 + std::strlen(s + 32);
#else
    return std::strlen(s);
#endif
}

// Text s of length n, readable for 32 bytes: a short one is stored in
// blocks of 32 and the blocks' rest after it made spaces again (the line
// after the end is spaces, or the slack); a long one is cut at the line's
// end.
// A long text apart, so that the short path saves no registers.
[[gnu::noinline]] char* putLong(char* p, const char* s, size_t n) {
    return put(p, s, n);
}

char* putShort(char* p, const char* s, size_t n) {
    if (n > 32) return putLong(p, s, n);
    if (p >= lineEnd()) return p;
    static constexpr char kSpaces[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(p, s, 32);
    std::memcpy(p + n, kSpaces, 32);
    return clip(p + n);
}
// The two hexadecimal digits of every byte, [0] upper case, [1] lower case.
struct HexPairs {
    char digits[2][256][2];
};

constexpr HexPairs buildHexPairs() {
    HexPairs h{};
    for (unsigned b = 0; b < 256; ++b) {
        h.digits[0][b][0] = "0123456789ABCDEF"[b >> 4];
        h.digits[0][b][1] = "0123456789ABCDEF"[b & 15];
        h.digits[1][b][0] = "0123456789abcdef"[b >> 4];
        h.digits[1][b][1] = "0123456789abcdef"[b & 15];
    }
    return h;
}

constexpr HexPairs kHexPairs = buildHexPairs();

void putHexByte(char* dst, uint8_t b) {
    std::memcpy(dst, kHexPairs.digits[0][b], 2);
}

// The hexadecimal digits of v without leading zeros ("0" for 0) at p, upper
// or lower case; returns the end (not terminated).
inline char* putDigits(char* p, uint32_t v, bool lower) {
    const auto& pairs = kHexPairs.digits[lower];
    if (v < 0x10) {
        *p = pairs[v][1];
        return p + 1;
    }
    if (v < 0x100) {
        std::memcpy(p, pairs[v], 2);
        return p + 2;
    }
    const int n = (std::bit_width(v) + 3) / 4;
    char* end = p + n;
    char* q = end;
    for (; v >= 0x100; v >>= 8) {
        q -= 2;
        std::memcpy(q, pairs[v & 0xFF], 2);
    }
    if (v >= 0x10)
        std::memcpy(p, pairs[v], 2);
    else
        *p = pairs[v][1];
    return end;
}

// Upper-case hexadecimal with "H", a leading "0" before a letter (at most
// seven characters, stored whole).
char* putNumber(char* p, uint32_t v) {
    v &= 0xFFFFF;
    const int n = v ? (std::bit_width(v) + 3) / 4 : 1;
    if ((v >> (4 * (n - 1))) > 9) *p++ = '0';
    p = putDigits(p, v, false);
    *p++ = 'H';
    return p;
}

// The symbol text of an address, in one register: the name in g_text of
// length `length` and the offset `value` after it (0: the name alone), or
// the number `value` alone (kSymNumber), or none (kSymNone).
struct SymText {
    int32_t length;
    uint32_t value;
};
constexpr int32_t kSymNone = -1, kSymNumber = -2;

bool found(SymText t) {
    return t.length != kSymNone;
}
// The name alone or the number.
bool exact(SymText t) {
    return t.length == kSymNumber || (t.length >= 0 && t.value == 0);
}

// Symbol text of a 16-bit address.
[[gnu::always_inline]] inline SymText symbolOf(uint16_t address) {
    uint32_t key = address;
    if (kKernel.symIsInBkArea(address) == 0) {
        if (kKernel.symIsInBkArea(g_dec.addr32) == 0) {
            key |= g_dec.addr32 & 0xF0000;
        } else {
            uint16_t bank = 0;
            if (kKernel.symGetBkNo(&bank) != 0) return {kSymNone, 0};
            key |= static_cast<uint32_t>(bank) << 16;
        }
    }
    // The kernel writes the name straight into the symbol text.
    uint32_t offset = 0;
    if (g_options & (kOptExact | kOptOffset)) {
        g_text[0] = 0;
        if (kKernel.symGetOffset(1, key, g_text, &offset) != 0) return {kSymNone, 0};
        if (offset != 0 && (g_options & kOptExact)) return {kSymNone, 0};
        g_text[kNameMax - 1] = 0;
        return {static_cast<int32_t>(textLength(g_text)), offset};
    }
    return {kSymNumber, key};
}

// Lower-case hexadecimal with "0x", "0" alone for 0 (not terminated).
char* putHexText(char* p, uint32_t v) {
    if (v != 0) *p++ = '0', *p++ = 'x';
    return putDigits(p, v, true);
}

// The symbol text: "name", "name+0xOFFSET" or the number, cut at the
// line's end (the short number and offset are stored whole).
[[gnu::always_inline]] inline char* putText(char* p, SymText t) {
    const bool number = t.length == kSymNumber;
    if (!number) p = putShort(p, g_text, static_cast<size_t>(t.length));
    if (p >= lineEnd() || (!number && t.value == 0)) return p;
    if (!number) *p++ = '+';
    return clip(putHexText(p, t.value));
}

char* putName(char* p) {
    return putShort(p, g_name, textLength(g_name));
}

bool sfrQuery(uint32_t address, uint8_t bit, uint16_t kind) {
    g_name[0] = 0;
    if (kKernel.sfrGetSym(address, bit, kind, g_name) != 0) return false;
    g_name[kNameMax - 1] = 0;
    return true;
}

// SFR name of an address into g_name, chosen by the operand's access flags.
// A query already answered "none" (the byte name of the byte flag, the
// bit name when bitAsked) is not asked again.
bool sfrName(uint32_t address, uint8_t flags, uint8_t bit, bool bitAsked = false) {
    if (address < 0xF000) return false;
    if ((flags & kAfWord) && sfrQuery(address, 0, kSfrWord)) return true;
    const bool byteAsked = flags & kAfByte;
    if (byteAsked && sfrQuery(address, 0, kSfrByte)) return true;
    if ((flags & kAfBit) && !bitAsked && sfrQuery(address, bit, kSfrBit)) return true;
    return !byteAsked && sfrQuery(address, 0, kSfrByte);
}

// sfr, sfrp, saddr, saddrp: exact symbol, SFR name, symbol with offset, number.
[[gnu::noinline]] char* putDataAddress(char* p, uint16_t address, uint8_t flags) {
    const SymText s = symbolOf(address);
    if (exact(s)) return putText(p, s);
    if (sfrName(address, flags, 0)) return putName(p);
    if (found(s)) return putText(p, s);
    return putNumber(p, address);
}

// Code targets: symbol (with offset), else number.
[[gnu::noinline]] char* putCodeAddress(char* p, uint16_t address) {
    const SymText s = symbolOf(address);
    if (found(s)) return putText(p, s);
    return putNumber(p, address);
}

// Address part of a bit operand: SFR name, else symbol, else number.
char* putBitBase(char* p, uint16_t address, uint8_t flags, uint8_t bit, bool bitAsked) {
    if (sfrName(address, flags, bit, bitAsked)) return putName(p);
    return putCodeAddress(p, address);
}

char* putBitOperand(char* p, uint16_t address, uint8_t bit, uint8_t flags, bool saddr) {
    g_name[0] = 0;
    if (kKernel.symGetBitSymbol(1, address, bit, g_name) == 0) {
        g_name[kNameMax - 1] = 0;
        return putName(p);
    }
    const bool bitAsked = !saddr || address >= 0xFF00;
    if (bitAsked && sfrQuery(address, bit, kSfrBit)) return putName(p);
    p = putBitBase(p, address, flags, bit, bitAsked);
    p = put(p, '.');
    return put(p, static_cast<char>('0' + bit));
}

// Pieces for "B" and "C", "RB", "[HL+".
const Piece kBOrC[2] = {makePiece("C"), makePiece("B")};
const Piece kRb = makePiece("RB"), kHlPlus = makePiece("[HL+");
const Piece kDigits[8] = {makePiece("0"), makePiece("1"), makePiece("2"), makePiece("3"),
                          makePiece("4"), makePiece("5"), makePiece("6"), makePiece("7")};
const Piece kNothing[1] = {makePiece("")};

// An operand of a line form: its variable part, and the length of its
// fixed text, which the form's texts already hold. The line's code bytes
// come as one word, byte 0 lowest.
struct LineOp;
using OperandWriter = char* (*)(char* p, const LineOp& op, uint32_t bytes);

struct LineOp {
    union {
        // A piece chosen by a field of the code bytes (no name to look up):
        // (bytes >> shift) & mask.
        const Piece* pieces;
        // Any other: its writer, which finds its byte at bit shift.
        OperandWriter write;
    };
    uint8_t shift = 0, mask = 0;
    uint8_t access = 0; // the access flags the operand's look-ups use
    uint8_t textLength = 0;
    uint8_t length = 1;   // the instruction's (for a relative target)
    uint8_t pswShift = 0; // the PSW bit's field (the bit's name when it has one)
    bool piece = true;
};

uint8_t byteAt(const LineOp& op, uint32_t bytes) {
    return static_cast<uint8_t>(bytes >> op.shift);
}
// The operand's byte and the next one, byte[o] + 256 * byte[o+1].
uint16_t wordAt(const LineOp& op, uint32_t bytes) {
    return static_cast<uint16_t>(bytes >> op.shift);
}
uint8_t nextByteAt(const LineOp& op, uint32_t bytes) {
    return static_cast<uint8_t>(bytes >> (op.shift + 8));
}

// The writers of the operands that are no piece, one a kind.
char* writeNothing(char* p, const LineOp&, uint32_t) {
    return p;
}
char* writeSfr(char* p, const LineOp& op, uint32_t bytes) {
    return putDataAddress(p, static_cast<uint16_t>(0xFF00 + byteAt(op, bytes)), op.access);
}
char* writeSaddr(char* p, const LineOp& op, uint32_t bytes) {
    return putDataAddress(p, saddrOf(byteAt(op, bytes)), op.access);
}
char* writeAddr16(char* p, const LineOp& op, uint32_t bytes) {
    const uint16_t a = wordAt(op, bytes);
    if (sfrName(a, op.access, 0)) return putName(p);
    return putCodeAddress(p, a);
}
char* writeAddr11(char* p, const LineOp& op, uint32_t bytes) {
    const unsigned v = byteAt(op, bytes);
    return putCodeAddress(p,
                          static_cast<uint16_t>(0x800 + ((v & 0x70) << 4) + nextByteAt(op, bytes)));
}
char* writeAddr5(char* p, const LineOp& op, uint32_t bytes) {
    p = put(p, '[');
    p = putCodeAddress(p, static_cast<uint16_t>((byteAt(op, bytes) & 0x3E) + 0x40));
    return put(p, ']');
}
char* writeWord(char* p, const LineOp& op, uint32_t bytes) {
    return putNumber(p, wordAt(op, bytes));
}
char* writeByte(char* p, const LineOp& op, uint32_t bytes) {
    return putNumber(p, byteAt(op, bytes));
}
char* writePswBit(char* p, const LineOp& op, uint32_t bytes) {
    const unsigned named = (bytes >> op.pswShift) & 7;
    if (kPieces.pswNamed[named]) return put(p - op.textLength, kPieces.pswBit[named]);
    return put(p, static_cast<char>('0' + ((byteAt(op, bytes) >> 4) & 7)));
}
char* writeRbn(char* p, const LineOp& op, uint32_t bytes) {
    const unsigned v = byteAt(op, bytes);
    p = put(p, kRb);
    return put(p, static_cast<char>('0' + (((v >> 3) & 1) + ((v >> 4) & 2))));
}
char* writeSaddrBit(char* p, const LineOp& op, uint32_t bytes) {
    return putBitOperand(p, saddrOf(nextByteAt(op, bytes)), (byteAt(op, bytes) >> 4) & 7, op.access,
                         true);
}
char* writeSfrBit(char* p, const LineOp& op, uint32_t bytes) {
    return putBitOperand(p, static_cast<uint16_t>(0xFF00 + nextByteAt(op, bytes)),
                         (byteAt(op, bytes) >> 4) & 7, op.access, false);
}
char* writeRel(char* p, const LineOp& op, uint32_t bytes) {
    const int d = static_cast<int8_t>(byteAt(op, bytes));
    return putCodeAddress(p, static_cast<uint16_t>(g_dec.addr32 + op.length + d));
}
char* writeHlByte(char* p, const LineOp& op, uint32_t bytes) {
    p = put(p, kHlPlus);
    p = putNumber(p, nextByteAt(op, bytes));
    return put(p, ']');
}

// The writer of an operand kind that is no piece, and the access flags its
// look-ups use.
OperandWriter writerOf(uint8_t kind, uint8_t access, uint8_t* flags) {
    *flags = access;
    switch (kind) {
    case kOkSfr:
        *flags = access & kAfByte;
        return writeSfr;
    case kOkSfrp:
        *flags = access & kAfWord;
        return writeSfr;
    case kOkSaddr:
    case kOkSaddrp:
        return writeSaddr;
    case kOkAddr16:
        return writeAddr16;
    case kOkAddr11:
        return writeAddr11;
    case kOkAddr5:
        return writeAddr5;
    case kOkWord:
        return writeWord;
    case kOkByte:
        return writeByte;
    case kOkRbn:
        return writeRbn;
    case kOkSaddrBit:
        return writeSaddrBit;
    case kOkSfrBit:
        return writeSfrBit;
    case kOkRel:
        return writeRel;
    case kOkHlByte:
        return writeHlByte;
    default:
        return writeNothing;
    }
}

// A form's line from the mnemonic column: the mnemonic and the first
// operand's fixed text at the operand column (head), and the comma and the
// second operand's fixed text (mid), both padded with spaces.
struct LineForm {
    LineOp op[2];
    char head[16];
    char mid[8];
    uint8_t headLength = kColOperands - kColMnemonic;
    uint8_t midLength = 0;
    uint8_t length = 1;
    // A second operand; the first is written always (a missing one is the
    // empty piece).
    bool second = false;
};

// [0] functional, [1] absolute names.
struct LineForms {
    LineForm of[2][kFormCount];
};

LineForms buildLineForms() {
    LineForms t{};
    for (int a = 0; a < 2; ++a) {
        for (int i = 1; i < kFormCount; ++i) {
            const IsaForm& f = kForms[i];
            LineForm& l = t.of[a][i];
            std::memset(l.head, ' ', sizeof l.head);
            std::memset(l.mid, ' ', sizeof l.mid);
            const Piece& m = kPieces.mnemonic[f.mnemonic];
            std::memcpy(l.head, m.text, sizeof m.text);
            l.length = f.length;
            const bool bitMove = f.mnemonic >= kMnMov1 && f.mnemonic <= kMnClr1;
            const uint8_t pswByte = (f.mnemonic == kMnSet1 || f.mnemonic == kMnClr1) ? 0 : 1;
            for (int k = 0; k < 2; ++k) {
                const IsaOperand& op = f.op[k];
                if (k == 1) l.second = op.text || op.kind;
                LineOp& o = l.op[k];
                o.length = f.length;
                const uint8_t at = static_cast<uint8_t>(8 * op.offset);
                const bool psw = bitMove && op.text == kTxPswDot;
                auto field = [&o, at](const Piece* pieces, uint8_t shift, uint8_t mask) {
                    o.pieces = pieces, o.shift = static_cast<uint8_t>(at + shift), o.mask = mask;
                };
                if (op.kind == kOkR) {
                    field(kPieces.reg8[a], 0, 7);
                } else if (op.kind == kOkRp) {
                    field(kPieces.reg16[a], 1, 3);
                } else if (op.kind == kOkBOrC) {
                    field(kBOrC, 0, 1);
                } else if (op.kind == kOkBit && !psw) {
                    field(kDigits, 4, 7);
                } else if (op.kind == kOkNone) {
                    field(kNothing, 0, 0);
                } else {
                    o.piece = false;
                    o.shift = at;
                    o.write = psw ? writePswBit : writerOf(op.kind, op.access, &o.access);
                    o.pswShift = static_cast<uint8_t>(8 * pswByte + 4);
                }
                char* text = k == 0 ? l.head + (kColOperands - kColMnemonic) : l.mid + 1;
                if (k == 1) l.mid[0] = ',';
                if (op.text && op.text < 32) {
                    // Room for a text of 8 in the head, 7 in mid (no fixed
                    // text is longer than 6).
                    const Piece& x = kPieces.fixed[a][op.text];
                    const size_t room = k == 0 ? sizeof x.text : sizeof l.mid - 1;
                    std::memcpy(text, x.text, room);
                    o.textLength = static_cast<uint8_t>(x.length < room ? x.length : room);
                }
            }
            l.headLength = static_cast<uint8_t>(kColOperands - kColMnemonic + l.op[0].textLength);
            l.midLength = static_cast<uint8_t>(1 + l.op[1].textLength);
        }
    }
    return t;
}

const LineForms kLineForms = buildLineForms();
// The forms of the display mode.
const LineForm* g_forms = kLineForms.of[0];

// Every form's length.
struct FormLengths {
    uint8_t of[kFormCount];
};

FormLengths buildFormLengths() {
    FormLengths t{};
    for (int i = 0; i < kFormCount; ++i)
        t.of[i] = kForms[i].length;
    return t;
}

const FormLengths kFormLengths = buildFormLengths();

// A piece operand in place, any other through its writer.
char* putAnyOperand(char* p, const LineOp& op, uint32_t bytes) {
    if (op.piece) return put(p, op.pieces[(bytes >> op.shift) & op.mask]);
    return op.write(p, op, bytes);
}

} // namespace

MVXDASM_API void sxadinit(void) {
    g_field[0] = g_line + kColAddr;
    g_field[1] = g_line + kColBytes;
    g_field[2] = g_line + kColMnemonic;
    g_field[3] = g_line + kColOperands;
    g_dasm.branchLimit = 0xFB00;
}

namespace {

// The decode after an undefined first byte: the next byte is tried at its
// own address; a second undefined byte ends the decode with that byte.
[[gnu::noinline]] uint16_t decodeAfterUndefined(uint32_t word) {
    Decoded& d = g_dec;
    ++d.addr32;
    d.bytes = word >> 8;
    d.form = 0;
    uint8_t next[4];
    std::memcpy(next, &d.bytes, sizeof next);
    bool first_undefined = false;
    const unsigned form = decode(next, &first_undefined);
    if (first_undefined || form == 0) return 1;
    return static_cast<uint16_t>(kFormLengths.of[form] + 1);
}

} // namespace

MVXDASM_API uint16_t objana(uint32_t address, const unsigned char* code) {
    g_dasm.message = 0;
    g_dasm.branchLimit = 0xFB00; // the fields point into the line from the start
    Decoded& d = g_dec;
    d.addr32 = address;
    uint32_t word = 0;
    if (code) std::memcpy(&word, code, sizeof word);
    d.bytes = word;
    if (!code) {
        d.form = 0;
        return 1;
    }
    uint8_t b[4];
    std::memcpy(b, &word, sizeof b);
    if (kDecodeSteps.next[0][b[0]] == 0) return decodeAfterUndefined(word);
    const unsigned form = decode(b);
    d.form = form;
    return form ? kFormLengths.of[form] : 1;
}

MVXDASM_API int32_t genmne(char** text) {
    // The globals are read before the line is written (its stores could
    // change any of them as far as the compiler knows).
    const Decoded& dec = g_dec;
    const unsigned form = dec.form;
    const uint32_t bytes = dec.bytes;
    const uint16_t addr16 = static_cast<uint16_t>(dec.addr32);
    const int dirty = g_lineDirty;
    const LineForm* l = form ? g_forms + form : nullptr;
    char* const line = g_line;
    if (text) *text = line;
    // Most lines end within the first kHead characters: those are filled by
    // a fixed-size store, the rest only as far as the last line reached
    // (the head and mnemonic lie within them).
    constexpr int kHead = 64;
    std::memset(line, ' ', kHead);
    if (dirty > kHead) std::memset(line + kHead, ' ', static_cast<size_t>(dirty - kHead));
    putHexByte(line + kColAddr, static_cast<uint8_t>(addr16 >> 8));
    putHexByte(line + kColAddr + 2, static_cast<uint8_t>(addr16));
    int newDirty = kColOperands;
    if (!l) {
        putHexByte(line + kColBytes, static_cast<uint8_t>(bytes));
        line[kColMnemonic] = '?';
        line[kColMnemonic + 1] = 0;
    } else {
        const unsigned shown = l->length;
        char* const col = line + kColBytes;
        putHexByte(col, static_cast<uint8_t>(bytes));
        if (shown > 1) {
            putHexByte(col + 2, static_cast<uint8_t>(bytes >> 8));
            if (shown > 2) {
                putHexByte(col + 4, static_cast<uint8_t>(bytes >> 16));
                if (shown > 3) putHexByte(col + 6, static_cast<uint8_t>(bytes >> 24));
            }
        }
        std::memcpy(line + kColMnemonic, l->head, sizeof l->head);
        char* p = line + kColMnemonic + l->headLength;
        p = putAnyOperand(p, l->op[0], bytes);
        if (l->second) {
            std::memcpy(p, l->mid, sizeof l->mid);
            p = putAnyOperand(p + l->midLength, l->op[1], bytes);
        }
        newDirty = static_cast<int>(clip(p) - line);
    }
    line[kLineLen] = 0;
    g_lineDirty = newDirty;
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
    if (m & 4) g_options |= kOptFunctional, g_forms = kLineForms.of[0];
    if (m & 8) g_options &= static_cast<uint16_t>(~kOptFunctional), g_forms = kLineForms.of[1];
    if (m & 64) g_options |= kOptExact;
    return 0;
}
